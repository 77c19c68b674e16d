"""The end of a program: daemon threads that are inside callbacks when the
interpreter exits, and clip spaces that are never closed."""
import gc
import os
import subprocess
import sys
import time
import weakref
from pathlib import Path

import pytest

import reelbin

WORKERS = r"""
import threading, time, reelbin
space = reelbin.ClipSpace({callbacks})
for i in range(200):
    space.add("K%05d" % i, "/k", 0, 10)

def work(which):
    i = 0
    while True:
        i += 1
        space.add("T%d%05d" % (which, i % 500), "/t%d" % which, 0, 10)
        len(space)
        for clip in space:
            break
        try:
            space.delete("T%d%05d" % (which, (i + 250) % 500))
        except reelbin.ReelbinError:
            pass

for which in range(4):
    threading.Thread(target=work, args=(which,), daemon=True).start()
time.sleep(0.05)
"""

CALLBACKS = {
    "with callbacks": "on_add=lambda clip: time.sleep(0.0002), on_delete=lambda clip: time.sleep(0.0002)",
    "without callbacks": "",
}


@pytest.mark.parametrize("callbacks", sorted(CALLBACKS))
def test_daemon_threads_inside_callbacks_end_with_the_program(callbacks):
    env = dict(os.environ, PYTHONPATH=str(Path(reelbin.__file__).parents[1]), REELBIN_LIBRARY=reelbin.library_path())
    code = WORKERS.format(callbacks=CALLBACKS[callbacks])
    runs = [subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for _ in range(20)]
    outcomes = []
    for run in runs:
        _, stderr = run.communicate(timeout=120)
        outcomes.append((run.returncode, stderr.decode(errors="replace")[-300:]))
    assert [code for code, _ in outcomes] == [0] * 20, [text for code, text in outcomes if code][:1]


def test_an_unclosed_clip_space_goes_with_its_last_reference():
    gc.disable()
    try:
        deleted = []
        space = reelbin.ClipSpace(on_delete=lambda clip: deleted.append(clip.name))
        space.add("A", "/a", 0, 1)
        space.command.first()       # the command view holds no cycle either
        gone = weakref.ref(space)
        with pytest.warns(ResourceWarning):
            del space
        assert gone() is None
    finally:
        gc.enable()


def test_a_close_without_a_delete_callback_takes_no_pause_a_clip():
    # The library pauses 1 ms after each clip it empties; 3000 clips would take 3 s.
    space = reelbin.ClipSpace()
    space.add_many([(f"C{i:05d}", "/media/c.mxf", 0, 10) for i in range(3000)])
    start = time.monotonic()
    space.close()
    assert time.monotonic() - start < 1.5
