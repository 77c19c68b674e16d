"""Callbacks as Python callables: refusals, exceptions taken as approval,
interrupts raised after the call, the rule that a callback may read but not
change its clip space, and the library's log lines in Python's logging."""
import logging

import pytest

import reelbin
from conftest import fill


@pytest.mark.parametrize("answer, stored", [(False, False), (None, True), (True, True), (0, True), ("no", True)])
def test_only_false_refuses_an_add(space, answer, stored):
    asked = []
    space.on_add = lambda clip: asked.append(clip) or answer
    if stored:
        space.add("NEWS", "/media/news.mxf", 10, 60)
    else:
        with pytest.raises(reelbin.ReelbinError) as raised:
            space.add("NEWS", "/media/news.mxf", 10, 60)
        assert raised.value.status == reelbin.RBN_E_NOT_ADDED
    assert [(clip.name, clip.file, clip.src_in, clip.src_out) for clip in asked] == [
        ("NEWS", "/media/news.mxf", 10, 60)]
    assert ("NEWS" in space) == stored


def test_switching_the_add_callback_off_stops_the_calls(space):
    asked = []
    space.on_add = asked.append
    fill(space, "A")
    space.on_add = None
    fill(space, "B")
    assert [clip.name for clip in asked] == ["A"] and len(space) == 2


def test_a_raising_callback_is_logged_and_taken_as_approval(space, caplog):
    def refuse_loudly(clip):
        raise RuntimeError(f"no room for {clip.name}")

    space.on_add = refuse_loudly
    space.on_delete = refuse_loudly
    with caplog.at_level(logging.ERROR, logger="reelbin"):
        fill(space, "NEWS")
        assert "NEWS" in space
        space.delete("NEWS")
        assert "NEWS" not in space
    raised = [record for record in caplog.records if record.name == "reelbin"]
    assert [record.exc_info[1].args[0] for record in raised] == ["no room for NEWS"] * 2
    assert "add callback" in raised[0].getMessage() and "delete callback" in raised[1].getMessage()


def test_the_delete_callback_sees_deletes_replacements_and_commands(space):
    deleted = []
    space.on_delete = lambda clip: deleted.append((clip.name, clip.file))
    fill(space, "A", "B", "C")
    space.delete("A")
    space.add("B", "/media/b.mxf", 0, 5)
    space.command.delete_all()
    assert deleted == [("A", "/media/a.mxf"), ("B", "/media/b.mxf"), ("B", "/media/b.mxf"), ("C", "/media/c.mxf")]


def test_marking_calls_no_callback(space):
    calls = []
    fill(space, "A", "B")
    space.on_add = space.on_delete = calls.append
    space.mark_all()
    space.delete_marked()
    assert calls == [] and len(space) == 0


def test_a_callback_may_read_its_clip_space_but_not_change_it(space):
    seen = []

    def look_then_meddle(clip):
        seen.append([other.name for other in space])
        seen.append(space.find("A") is not None)
        for change in (lambda: space.add("Z", "/z", 0, 1), lambda: space.delete("A"), space.mark_all,
                       lambda: space.command.delete_all(), space.close,
                       lambda: setattr(space, "spacing", 1)):
            with pytest.raises(reelbin.ReelbinError) as raised:
                change()
            seen.append(raised.value.status)

    fill(space, "A")
    space.on_add = look_then_meddle
    fill(space, "B")
    assert seen == [["A"], True] + [reelbin.RBN_FAILED] * 6
    assert [clip.name for clip in space] == ["A", "B"] and space.spacing == 300


def test_a_callback_may_change_another_clip_space(space):
    with reelbin.ClipSpace() as other:
        space.on_add = lambda clip: other.add(clip.name, clip.file, clip.src_in, clip.src_out)
        fill(space, "A", "B")
        assert [clip.name for clip in other] == ["A", "B"]


def test_the_library_log_lines_reach_logging(space, caplog):
    with caplog.at_level(logging.WARNING, logger="reelbin.library"):
        with pytest.raises(reelbin.ReelbinError):
            space.delete_by_key("MISSING")
        with pytest.raises(reelbin.ReelbinError):
            space.add(" BLANK", "/x", 0, 1)
    lines = [(record.levelno, record.getMessage()) for record in caplog.records if record.name == "reelbin.library"]
    assert (logging.ERROR, "rbnDelClip(0xE809E01C)") in lines
    assert (logging.ERROR, "ERROR(reelbin): Attempting to add clip with no name") in lines


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
@pytest.mark.parametrize("call", ["add", "delete", "replace", "close"])
def test_an_interrupt_in_a_callback_is_raised_after_the_call(call, error):
    def interrupt(clip):
        raise error(clip.name)

    space = reelbin.ClipSpace()
    try:
        fill(space, "NEWS")
        space.on_add = interrupt if call == "add" else None
        space.on_delete = interrupt if call != "add" else None
        with pytest.raises(error) as raised:
            if call == "add":
                fill(space, "SPORT")
            elif call == "delete":
                space.delete("NEWS")
            elif call == "replace":
                space.add("NEWS", "/media/news.mxf", 5, 50)
            else:
                space.close()
        assert raised.value.args == ("SPORT" if call == "add" else "NEWS",)
        # The library took the callback as approving, as it takes every one that throws.
        expected = {"add": ["NEWS", "SPORT"], "delete": [], "replace": ["NEWS"], "close": None}[call]
        if expected is None:
            assert space.closed
        else:
            space.on_add = space.on_delete = None
            assert [clip.name for clip in space] == expected
            fill(space, "WEATHER")  # raised once, not again
    finally:
        space.on_delete = None
        space.close()


def test_a_refusal_is_told_apart_from_a_bad_name_and_logs_no_error(space, caplog):
    space.on_add = lambda clip: False
    with caplog.at_level(logging.DEBUG, logger="reelbin.library"):
        with pytest.raises(reelbin.AddRefused) as refused:
            space.add("NEWS", "/media/news.mxf", 0, 10)
        with pytest.raises(reelbin.ReelbinError) as bad:
            space.add(" NEWS", "/media/news.mxf", 0, 10)
        with pytest.raises(reelbin.AddRefused):
            space.command.add("NEWS", "/media/news.mxf", 0, 10)
    assert refused.value.status == bad.value.status == reelbin.RBN_E_NOT_ADDED
    assert not isinstance(bad.value, reelbin.AddRefused)
    lines = [(record.levelno, record.getMessage()) for record in caplog.records if record.name == "reelbin.library"]
    assert (logging.DEBUG, "rbnAddClip(0xE809E01A)") in lines
    errors = [text for level, text in lines if level >= logging.ERROR]
    # Only the blank-led name is an error the library reports.
    assert errors == ["ERROR(reelbin): Attempting to add clip with no name", "rbnAddClip(0xE809E01A)"]
    assert len(space) == 0
