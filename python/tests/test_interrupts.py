"""Interrupts and exits: wherever they land, the clip space stays closeable
and the interrupt reaches the calling thread, after the library call."""
import logging
import os
import signal
import threading
import time

import pytest

import reelbin
import reelbin._clips
from conftest import fill

CALLS = [
    ("add", lambda space: space.add("NEW", "/n", 0, 1)),
    ("add_many", lambda space: space.add_many([("NEW", "/n", 0, 1)])),
    ("get", lambda space: space.get("A")),
    ("lookup", lambda space: space.lookup("A")),
    ("delete", lambda space: space.delete("A")),
    ("len", len),
    ("iteration", list),
    ("first", lambda space: space.first(1)),
    ("spacing", lambda space: space.spacing),
    ("mark_all", lambda space: space.mark_all()),
    ("command", lambda space: space.command.first()),
    ("load", lambda space: space.load(b"name,file,in,out\nL,/l,0,1\n")),
    ("on_add", lambda space: setattr(space, "on_add", None)),
]


class InterruptedWhenCounted(dict):
    """A clip space's calls in flight, interrupted just after a call is counted in."""

    def __init__(self, what):
        super().__init__()
        self.what = what

    def __setitem__(self, token, thread):
        super().__setitem__(token, thread)
        raise KeyboardInterrupt(self.what)


@pytest.mark.parametrize("what, call", CALLS, ids=[what for what, _ in CALLS])
def test_an_interrupt_just_after_a_call_is_counted_in_leaves_close_quick(what, call):
    space = reelbin.ClipSpace()
    fill(space, "A")
    space._calls = InterruptedWhenCounted(what)
    with pytest.raises(KeyboardInterrupt, match=what):
        call(space)
    space._calls = dict(space._calls)   # what the interrupted call left counted stays counted
    closing = threading.Thread(target=space.close, daemon=True)
    closing.start()
    closing.join(10)
    assert not closing.is_alive() and space.closed


class FailingSpaces(dict):
    """The trampolines' table of clip spaces, failing where they look their clip space up."""

    def __init__(self, real, error):
        super().__init__()
        self.real, self.error = real, error

    def get(self, key, default=None):
        raise self.error("in the trampoline")

    def __setitem__(self, key, value):
        self.real[key] = value

    def pop(self, key, default=None):
        return self.real.pop(key, default)


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit, MemoryError])
@pytest.mark.parametrize("kind", ["add", "delete"])
def test_an_interrupt_in_a_trampoline_reaches_the_caller(monkeypatch, kind, error):
    # The trampoline's own work, before the callback runs, is where ctypes would drop what it raises.

    with reelbin.ClipSpace() as space:
        fill(space, "A")
        if kind == "add":
            space.on_add = lambda clip: False
        else:
            space.on_delete = lambda clip: None
        monkeypatch.setattr(reelbin._clips, "_spaces", FailingSpaces(reelbin._clips._spaces, error))
        with pytest.raises(error):
            if kind == "add":
                fill(space, "B")
            else:
                space.delete("A")
        monkeypatch.undo()
        space.on_add = space.on_delete = None
        # The library was answered as documented: the callback counts as approving.
        assert [clip.name for clip in space] == (["A", "B"] if kind == "add" else [])
        fill(space, "C")   # raised once, not again


def test_ctrl_c_during_a_close_with_callbacks_is_raised_after_it():
    deleted = []
    space = reelbin.ClipSpace(on_delete=lambda clip: deleted.append(clip.name))
    space.add_many([(f"C{i:05d}", "/media/c.mxf", 0, 10) for i in range(400)])
    started = threading.Event()

    def interrupt():
        started.wait()
        time.sleep(0.05)   # the close pauses a millisecond a clip: it is under way
        os.kill(os.getpid(), signal.SIGINT)

    sender = threading.Thread(target=interrupt)
    sender.start()
    with pytest.raises(KeyboardInterrupt):
        started.set()
        space.close()
    sender.join()
    assert space.closed
    assert len(deleted) == 400


class Interrupting(logging.Handler):
    def emit(self, record):
        raise KeyboardInterrupt(record.getMessage())


@pytest.mark.parametrize("what, call, line", [
    ("delete_by_key", lambda space: space.delete_by_key("MISSING"), "rbnDelClip(0xE809E01C)"),
    ("add", lambda space: space.add(" LEAD", "/media/l.mxf", 0, 1), None),
    ("add_many", lambda space: space.add_many([(" LEAD", "/media/l.mxf", 0, 1)]), None),
], ids=["delete_by_key", "add", "add_many"])
def test_an_interrupt_in_a_log_handler_is_raised_after_the_call(space, what, call, line):
    handler = Interrupting()
    library = logging.getLogger("reelbin.library")
    library.addHandler(handler)
    try:
        with pytest.raises(KeyboardInterrupt) as raised:
            call(space)   # the library logs the refusal from inside the call
        if line is not None:
            assert raised.value.args == (line,)
    finally:
        library.removeHandler(handler)
    fill(space, "A")   # raised once, not again
    assert [clip.name for clip in space] == ["A"]
