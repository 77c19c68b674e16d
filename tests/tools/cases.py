"""What the tool's case scripts share: the checks, and running the case a
script is asked for in a fresh work folder."""
import os
import shutil


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def equal(got, want, what):
    if got != want:
        raise Failure("%s:\n  got:  %r\n  want: %r" % (what, got, want))


def read_terminal(fd):
    """All a pseudo-terminal's main end gives until its other end is closed."""
    seen = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # Linux reports the closed other end as EIO
            break
        if not chunk:
            break
        seen += chunk
    return seen


def run_case(work, case, cases):
    """Runs cases["case_" + case] in an emptied work folder; the exit status."""
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    try:
        cases["case_" + case]()
    except Failure as failure:
        print("FAILED %s: %s" % (case, failure))
        return 1
    print("ok %s" % case)
    return 0
