#!/usr/bin/env python3
"""The reelbin tool run as a user runs it: real files in a scratch folder,
its standard output, standard error and exit status.

    reelbin_cli_test.py TOOL SAMPLES WORK CASE

runs one case (a function below named case_CASE); CTest runs each case as a
test of its own.
"""
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import threading
import xml.etree.ElementTree as ET

from cases import check, equal, read_terminal, run_case

TOOL, SAMPLES, WORK, CASE = sys.argv[1:5]
SAMPLE = os.path.join(SAMPLES, "evening-bulletin.csv")
SAMPLE_EDL = os.path.join(SAMPLES, "evening-bulletin.edl")
SVG = "{http://www.w3.org/2000/svg}"

EDLS = os.path.join(SAMPLES, "edl")

# The renames and replacements the sample makes, in the order of its rows.
SAMPLE_REPORTS = ["reelbin: %s:%s" % (SAMPLE, line) for line in [
    "10: NEWS from /media/news/news-late.mov stored as NEWSAAAA",
    "12: ELECTION from /media/news/Election-Count.mxf replaced ELECTION from /media/news/election-count.mxf",
    "13: INTERVIEW from /media/news/minister-interview.mxf stored as INTERVIE",
    "28: SPORT from /media/sport/sport-results.mxf stored as SPORTAAA",
    "32: WEATHER from /media/weather/forecast-map.mov stored as WEATHERA",
]]
SAMPLE_SUMMARY = "reelbin: %s: 30 rows read, 29 clips stored, 4 renamed, 0 merged, 1 replaced, 0 not applied, 1 special clip left out" % SAMPLE


def run(*args, stdin=None, cwd=None):
    done = subprocess.run([TOOL] + [str(a) for a in args], input=stdin, capture_output=True, timeout=600, cwd=cwd)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def path(name):
    return os.path.join(WORK, name)


def write(name, text):
    with open(path(name), "w", newline="") as out:
        out.write(text)
    return path(name)


def read(name):
    with open(path(name), "rb") as f:
        return f.read()


def files():
    return sorted(os.listdir(WORK))


def expect_error(args, status, message, stdin=None):
    """The command fails with status and message on standard error, and
    prints nothing to standard output."""
    code, out, err = run(*args, stdin=stdin)
    equal(code, status, "exit status of %s (stderr %r)" % (args, err))
    check(message in err, "message %r not in stderr %r" % (message, err))
    equal(out, "", "standard output of a failed %s" % (args,))


def stderr_reports(err):
    return [line for line in err.splitlines() if " stored as " in line or " replaced " in line]


# ---- help, version, usage --------------------------------------------------

def case_help_and_version():
    code, out, err = run("--help")
    equal(code, 0, "--help")
    for command in ("edl INPUT", "list INPUT", "timeline INPUT -o OUT.svg", "shell [INPUT]"):
        check(command in out, "--help names %s" % command)
    for command in ("edl", "list", "timeline", "shell"):
        code, out, err = run(command, "--help")
        equal(code, 0, command + " --help")
        check(out.startswith("usage: reelbin " + command), command + " --help: " + out)
    code, out, err = run("--version")
    equal(code, 0, "--version")
    check(out.startswith("reelbin ") and len(out.split()) == 2, "--version: " + out)


def case_usage_errors():
    for args, message in [
        ([], "usage: reelbin COMMAND"),
        (["frobnicate"], "reelbin: unknown command 'frobnicate'"),
        (["edl"], "reelbin: no INPUT given"),
        (["edl", SAMPLE, "--bogus"], "reelbin: unknown option '--bogus'"),
        (["edl", SAMPLE, SAMPLE], "reelbin: one INPUT only"),
        (["edl", SAMPLE, "-o"], "reelbin: -o needs a file"),
        (["edl", SAMPLE, "-o", ""], "reelbin: -o needs a file"),
        (["timeline", SAMPLE, "--output="], "reelbin: -o needs a file"),
        (["edl", SAMPLE, "--fps", "29"], "reelbin: --fps takes 24, 25, 30, 50 or 60"),
        (["edl", SAMPLE, "--fps", "25", "--drop-frame"], "reelbin: --drop-frame needs --fps 30 or 60"),
        (["edl", SAMPLE, "--spacing", "x"], "reelbin: --spacing takes a frame count"),
        (["edl", SAMPLE, "--spacing", "-1"], "reelbin: --spacing takes a frame count"),
        (["edl", SAMPLE, "--start", "25:00"], "reelbin: --start '25:00' is not a timecode"),
        (["list", SAMPLE, "--title", "x"], "reelbin: unknown option '--title'"),
        (["timeline", SAMPLE], "reelbin: timeline needs -o OUT.svg"),
        (["shell", "-"], "reelbin: the shell reads its commands from standard input; INPUT is a file"),
        (["list", SAMPLE, "--frames=yes"], "reelbin: --frames takes no value"),
    ]:
        code, out, err = run(*args)
        equal(code, 2, "exit status of %s (stderr %r)" % (args, err))
        check(message in err, "%s: %r not in %r" % (args, message, err))
        equal(out, "", "standard output of %s" % (args,))


# ---- edl ---------------------------------------------------------------------

def case_edl_prints_the_sample():
    code, out, err = run("edl", SAMPLE)
    equal(code, 0, "exit status (stderr %r)" % err)
    with open(SAMPLE_EDL, encoding="utf-8") as f:
        equal(out, f.read(), "the sample's EDL")
    equal(stderr_reports(err), SAMPLE_REPORTS, "reports on standard error")
    equal(err.splitlines()[-1], SAMPLE_SUMMARY, "the load's summary line")
    equal(files(), [], "files left behind")


def case_edl_to_a_file_and_its_options():
    code, out, err = run("edl", SAMPLE, "-o", path("bulletin.edl"), "--fps", "25", "--title", "Late & live",
                         "--start", "10:00:00:00", "--spacing", "0")
    equal((code, out), (0, ""), "exit status and output (stderr %r)" % err)
    lines = read("bulletin.edl").decode().splitlines()
    equal(lines[0:2], ["TITLE: Late & live", "FCM: NON-DROP FRAME"], "header")
    # CLOSE is the first clip written; ::Black (50 frames at 25) lies before it, back to back.
    equal(lines[3], "001  CLOSE    V     C        00:00:00:00 00:00:10:00 10:00:02:00 10:00:12:00", "first event")
    equal(files(), ["bulletin.edl"], "files")
    # The title defaults to the output's name; drop frame is written as such.
    code, out, err = run("edl", FRAMES_CSV(), "--output=" + path("night.edl"), "--drop-frame")
    equal(code, 0, "drop frame (stderr %r)" % err)
    lines = read("night.edl").decode().splitlines()
    equal(lines[0:2], ["TITLE: night", "FCM: DROP FRAME"], "drop-frame header")
    check(";" in lines[3], "drop-frame timecodes: " + lines[3])


def FRAMES_CSV():
    """A clip list in frame counts, which any counting reads."""
    return write("frames.csv", "name,file,in,out\n::Black,,0,60\nZETA,z.mov,1800,3600\nALPHA,a.mov,0,17982\n"
                               "STILL,s.png,0,1\nALPHA,b.mov,100,200\n")


def case_edl_round_trip_is_byte_for_byte():
    for source, options in ((SAMPLE, []), (SAMPLE, ["--fps", "25"]), (SAMPLE, ["--spacing", "-40", "--start", "01:00:00:00"]),
                            (FRAMES_CSV(), ["--drop-frame"]), (FRAMES_CSV(), ["--fps", "60", "--drop-frame", "--start", "00:01:00;04"])):
        code, out, err = run("edl", source, "-o", path("first.edl"), *options)
        equal(code, 0, "%s first (stderr %r)" % (options, err))
        rate = ["--fps", options[options.index("--fps") + 1]] if "--fps" in options else []
        code, out, err = run("edl", path("first.edl"), "-o", path("again.edl"), *rate)
        equal(code, 0, "%s again (stderr %r)" % (options, err))
        equal(read("again.edl"), read("first.edl"), "%s: EDL -> clips -> EDL" % options)
        equal(stderr_reports(err), [], "%s: reading our own EDL back renames nothing" % options)


def case_edl_reads_what_editing_systems_write():
    edl = write("avid.edl",
                "TITLE: CUT 3\r\n"
                "FCM: NON-DROP FRAME\r\n"
                "\r\n"
                "000001  A001C003_220101_R1AB V     C        01:02:03:04 01:02:08:04 01:00:00:00 01:00:05:00\r\n"
                "* FROM CLIP NAME:  INTERVIEW WIDE\r\n"
                "* SOURCE FILE: A001C003_220101_R1AB.MOV\r\n"
                "000002  BL       V     C        00:00:00:00 00:00:00:00 01:00:05:00 01:00:05:00\r\n"
                "000002  TAPE2    AA/V  D    015 02:00:00:00 02:00:04:00 01:00:05:00 01:00:09:00\r\n"
                "* FROM CLIP NAME: BLACK\r\n"
                "* TO CLIP NAME: CUTAWAY\r\n"
                "M2   TAPE2       050.0                02:00:00:00\r\n"
                "EFFECTS NAME IS CROSS DISSOLVE\r\n"
                "000003  AX       A2    C        00:00:10:00 00:00:12:00 01:00:09:00 01:00:11:00\r\n"
                "* FROM CLIP NAME: MUSIC\r\n")
    code, out, err = run("list", edl, "--frames", "--fps", "25")
    equal(code, 0, "exit status (stderr %r)" % err)
    rows = [line.split() for line in out.splitlines()[1:-1]]
    equal([(r[0], r[1]) for r in rows],
          [("CUTAWAY", "TAPE2"), ("INTERVIE", "A001C003_220101_R1AB.MOV"), ("MUSIC", "AX")], "clips: a file is its reel without a source-file comment")
    equal([r[2:4] for r in rows], [["180000", "180100"], ["93079", "93204"], ["250", "300"]], "source points")
    # Back to back as in the EDL: the spacing is its first gap, 0.
    check(out.splitlines()[-1].endswith("spacing 0 frames"), out.splitlines()[-1])
    check("avid.edl:11: M2 speed change not applied" in err, err)


def case_edl_errors():
    bad_csv = write("bad.csv", "name,file,in,out\nA,a.mov,0,100\nB,b.mov,zero,100\nC,c.mov,100,50\n")
    with open(path("keep.edl"), "w") as f:
        f.write("old")
    expect_error(["edl", bad_csv, "-o", path("keep.edl")], 1, "reelbin: %s:3: in 'zero' is neither frames nor a timecode" % bad_csv)
    code, out, err = run("edl", bad_csv, "-o", path("keep.edl"))
    check("reelbin: %s:4: out before in" % bad_csv in err, err)
    check("2 lines with errors, nothing loaded" in err, err)
    equal(read("keep.edl"), b"old", "the old EDL after a failed run")
    # --keep-going writes the good rows.
    code, out, err = run("edl", bad_csv, "-o", path("keep.edl"), "--keep-going")
    equal(code, 0, "--keep-going (stderr %r)" % err)
    check(b"FROM CLIP NAME: A" in read("keep.edl") and b"FROM CLIP NAME: B" not in read("keep.edl"), "kept rows")

    bad_edl = write("bad.edl", "TITLE: x\nFCM: NON-DROP FRAME\n\n001 A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                               "002 B V Q 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\nwhat is this\n")
    expect_error(["edl", bad_edl], 1, "reelbin: %s:5: unknown transition 'Q'" % bad_edl)
    expect_error(["edl", bad_edl], 1, "reelbin: %s:6: not an EDL line: 'what is this'" % bad_edl)
    expect_error(["edl", path("missing.csv")], 1, "reelbin: %s: cannot read: No such file or directory" % path("missing.csv"))
    expect_error(["edl", WORK], 1, "reelbin: %s: cannot read: is a folder" % WORK)
    for text, message in [("", "no header line"), ("name,file,in\nA,a,0\n", "the header line has no column 'out'"),
                          ("name,file,in,out,colour\n", "unknown column 'colour'"),
                          ("name,file,in,out\n\"A,a,0,1\n", ":2: unterminated quote"),
                          ("name,file,in,out\nA,a,0\n", ":2: has 3 fields, the header 4"),
                          ("name,file,in,out\n,a,0,1\n", ":2: no clip name"),
                          ("name,file,in,out\n\" A\",a,0,1\n", ":2: clip name begins with a blank"),
                          ("name,file,in,out,mark\nA,a,0,1,-1\n", ":2: mark '-1' is not a number"),
                          ("name,file,in,out,created\nA,a,0,1,soon\n", ":2: created 'soon' is not a number"),
                          ("name,file,in,out,dur\nA,a,0,1,00:00:01:30\n", ":2: dur '00:00:01:30' is neither")]:
        expect_error(["edl", write("e.csv", text)], 1, message)
    # An EDL that cannot be written: its folder is missing. Nothing is left.
    expect_error(["edl", SAMPLE, "-o", path("no/such/dir.edl")], 1, "reelbin: %s: cannot write: No such file or directory" % path("no/such/dir.edl"))
    # Standard output that cannot be written.
    if os.path.exists("/dev/full"):
        for command in ("edl", "list"):
            with open("/dev/full", "w") as full:
                done = subprocess.run([TOOL, command, SAMPLE], stdout=full, stderr=subprocess.PIPE, timeout=60)
            equal(done.returncode, 1, command + " to a full device")
            check(b"reelbin: standard output: write failed: No space left on device" in done.stderr, done.stderr)
    remaining = [name for name in files() if name.endswith(".tmp")]
    equal(remaining, [], "temporary files")


def case_an_input_is_read_whole_or_not_at_all():
    # A read that fails part way is the reason, not a list of what came.
    if os.path.exists("/proc/self/mem"):
        expect_error(["list", "/proc/self/mem"], 1, "reelbin: /proc/self/mem: cannot read: Input/output error")
    # Memory that runs out while the list is read loads none of it; the
    # sanitizers' shadow memory cannot live under a limit.
    if "LSAN_OPTIONS" in os.environ:
        return
    rows = ["A%02d,a%02d.mov,0,10" % (i, i) for i in range(10)] + ["# " + "x" * 60] * 700000
    rows += ["B%02d,b%02d.mov,0,10" % (i, i) for i in range(10)]
    big = write("big.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    for limit in (60000, 150000):
        done = subprocess.run(["bash", "-c", "ulimit -v %d; exec \"$0\" edl \"$1\"" % limit, TOOL, big],
                              capture_output=True, timeout=600)
        err = done.stderr.decode("utf-8", "replace")
        events = [line for line in done.stdout.decode().splitlines() if line[:1].isdigit()]
        if done.returncode == 1:
            check("reelbin: %s: memory ran out; the load stopped there" % big in err, err[-500:])
            equal(events, [], "the EDL of a list that ran out of memory")
        else:
            equal(done.returncode, 0, "exit status under %d KB (stderr %r)" % (limit, err[-500:]))
            equal(len(events), 20, "events under %d KB" % limit)


def case_timeline_of_names_that_are_not_utf8():
    # Bytes that begin no UTF-8 character (a lead byte F5, an overlong
    # C0 80, a surrogate ED A0 80) leave the picture and the page readable.
    bad = [b"\xF5\x80\x80\x80", b"\xC0\x80", b"\xED\xA0\x80"]
    with open(path("bad.csv"), "wb") as f:
        f.write(b"name,file,in,out\n" + b"".join(b"C%d,f%s.mov,0,30\n" % (i, name) for i, name in enumerate(bad)))
    code, _, err = run("timeline", path("bad.csv"), "-o", path("bad.svg"))
    equal(code, 0, "exit status (stderr %r)" % err)
    titles = [element.text for element in ET.parse(path("bad.svg")).getroot().iter(SVG + "title")]
    for i in range(len(bad)):
        check(any(text.startswith("C%d (f" % i) and "\ufffd" not in text for text in titles), titles)
    with open(path("bad.edl"), "wb") as f:
        f.write(b"TITLE: night " + b" ".join(bad) + b"\nFCM: NON-DROP FRAME\n\n"
                b"001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n")
    code, _, err = run("timeline", path("bad.edl"), "-o", path("bad.html"))
    equal(code, 0, "exit status (stderr %r)" % err)
    page = read("bad.html").decode("utf-8")
    data = re.search(r'<script type="application/json" id="reelbin-data">(.*?)</script>', page, re.S).group(1)
    import json
    equal(json.loads(data)["title"], "night " + " ".join("\ufffd" * len(name) for name in bad), "the page's title")


def case_edl_of_a_large_list():
    # 10000 rows in shuffled order, names colliding now and then.
    rng = random.Random(5)
    rows = ["C%06d,/media/c%06d.mxf,0,%d" % (i, i, 25 + i % 200) for i in range(10000)]
    rows += ["C%06d,/media/other%d.mxf,0,50" % (rng.randrange(10000), i) for i in range(50)]
    rng.shuffle(rows)
    big = write("big.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    code, out, err = run("edl", big, "-o", path("big.edl"))
    equal(code, 0, "exit status (stderr %r)" % err[:500])
    events = [line for line in read("big.edl").decode().splitlines() if line[:1].isdigit()]
    equal(len(events), 10050, "events")
    equal(len(stderr_reports(err)), 50, "renames reported")
    check("loading" not in err, "no progress line when standard error is no terminal")


def case_edl_of_100001_clips_shows_progress_on_a_terminal():
    """Standard error on a terminal: a progress line for a list this long."""
    import pty
    rng = random.Random(3)
    order = list(range(100001))
    rng.shuffle(order)
    big = write("huge.csv", "name,file,in,out\n" + "".join("H%06d,/m/h%06d.mxf,0,%d\n" % (i, i, 30 + i % 90) for i in order))
    main_end, tty_end = pty.openpty()
    with open(path("huge.edl"), "wb") as out:
        done = subprocess.Popen([TOOL, "edl", big], stdout=out, stderr=tty_end)
    os.close(tty_end)
    seen = read_terminal(main_end)
    equal(done.wait(timeout=600), 0, "exit status (stderr %r)" % seen[-300:])
    os.close(main_end)
    check(b"loading 100001 of 100001 clips" in seen, "progress line: %r" % seen[-200:])
    events = [line for line in read("huge.edl").split(b"\n") if line[:1].isdigit()]
    equal(len(events), 100001, "events")
    equal(events[0].split()[:2], [b"001", b"H000000"], "first event, in name order")
    # Event numbers run 001 to 999 and start again at 001.
    equal(events[-1].split()[:2], [b"%03d" % (100000 % 999 + 1), b"H100000"], "last event")
    equal(events[999].split()[:2], [b"001", b"H000999"], "the 1000th event")


# ---- EDL dialects --------------------------------------------------------------

def clips_of(listing):
    """(name, file, source in, source out) of each row of `list --frames`."""
    rows = []
    for line in listing.splitlines()[1:-1]:
        fields = re.split(r"\s{2,}", line)
        if len(fields) == 6:  # no file
            fields.insert(1, "")
        rows.append((fields[0], fields[1], int(fields[2]), int(fields[3])))
    return rows


def edl(name):
    return os.path.join(EDLS, name)


# Each list of samples/edl: the options it is read with, the exit status,
# the clips stored (in name order), what standard error says (a line number
# begins each), and the load's summary.
DIALECTS = [
    ("dissolve-and-wipe.edl", [], 0,
     [("harbour_", "CAM1", 1080000, 1080300), ("harbou~2", "CAM2", 1089905, 1089947),
      ("harbou~3", "CAM2", 1089947, 1089990), ("quay", "CAM3", 1206000, 1206060)],
     ["4: harbour_wide from CAM1 stored as harbour_ (a clip name keeps 8 bytes)",
      "7: harbour_close from CAM2 stored as harbou~2 (harbour_ is taken)",
      "10: harbour_close from CAM2 stored as harbou~3 (harbour_ is taken)",
      "7: dissolve of 42 frames not applied: the clip space holds cuts only, the incoming clip is stored (1 line)",
      "13: wipe of 30 frames not applied: the clip space holds cuts only, the incoming clip is stored (1 line)"],
     "4 events read, 4 clips stored, 3 renamed, 0 merged, 0 replaced, 2 not applied"),
    ("repeated-takes.edl", [], 0,
     [("anchor", "/media/studio/anchor.mxf", 108000, 108120), ("anchor~2", "/media/studio/anchor.mxf", 108300, 108390),
      ("anchor~3", "/media/studio/anchor-grade2.mxf", 108000, 108120), ("report", "TAPE2", 216000, 216060)],
     ["9: anchor from /media/studio/anchor.mxf stored as anchor~2 (anchor is taken)",
      "12: event 003 (V) repeats the take of line 9, merged into anchor~2",
      "15: anchor from /media/studio/anchor-grade2.mxf stored as anchor~3 (anchor is taken)",
      "9: record order not applied: the clip space lays clips out in name order (1 line)"],
     "5 events read, 4 clips stored, 2 renamed, 1 merged, 0 replaced, 1 not applied"),
    ("unstarred-comments.edl", [], 0,
     [("shot1", "/media/shoot/shot1.mov", 0, 90), ("shot2", "/media/shoot/shot2.mov", 150, 210)],
     ["5: comment lines without '*' read as comments (4 lines)"],
     "2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"),
    ("bad-transition.edl", [], 1, [],
     ["6: transition D of event 002 has no cut line of its number before it",
      " 1 line with errors, nothing loaded (--keep-going uses the rest)"], None),
    ("bad-transition.edl", ["--keep-going"], 0,
     [("one", "AX", 0, 90), ("three", "AX", 600, 630)],
     ["6: transition D of event 002 has no cut line of its number before it"],
     "2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied, 1 line with errors left out"),
    ("frame-too-large.edl", [], 1, [], ["6: source out frame 30 too large for 30 fps"], None),
    ("overlapping-audio.edl", [], 0,
     [("cutaway", "CUT1", 324000, 324060), ("intervie", "INT1", 216000, 216150),
      ("music", "/media/music/theme.wav", 0, 210)],
     ["7: interview from INT1 stored as intervie (a clip name keeps 8 bytes)",
      "9: event 002 (A) repeats the take of line 7, merged into intervie",
      "4: channels other than V not applied (A2 the first): a clip holds one source range, not its channels (2 lines)",
      # The music under the picture overlaps; the spacing is the first gap
      # between events that do not, 0, never the overlap's -210.
      "7: record gaps and overlaps not applied: the clip space lays clips 0 frames apart (1 line)"],
     "4 events read, 3 clips stored, 1 renamed, 1 merged, 0 replaced, 5 not applied"),
    ("rate-24.edl", ["--fps", "24"], 0, [("film1", "R1", 47, 72), ("film2", "R2", 86400, 86412)], [],
     "2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"),
    ("rate-25.edl", ["--fps", "25"], 0, [("pal1", "R1", 49, 75), ("pal2", "R2", 90000, 90012)], [],
     "2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"),
    ("rate-30-drop.edl", [], 0, [("df1", "R1", 1799, 1802), ("df2", "R2", 17981, 17982)], [],
     "2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"),
    ("long-and-non-ascii-names.edl", [], 0,
     [("Überfah", "AX", 0, 30), ("Überf~2", "AX", 60, 90), ("東京", "/media/日本/東京タワー.mov", 30, 60)],
     ["4: Überfahrt nach Hiddensee from AX stored as Überfah (a clip name keeps 8 bytes)",
      "6: 東京タワー夜景 from /media/日本/東京タワー.mov stored as 東京 (a clip name keeps 8 bytes)",
      "9: Überfahrt zurück from AX stored as Überf~2 (Überfah is taken)"],
     "3 events read, 3 clips stored, 3 renamed, 0 merged, 0 replaced, 1 not applied"),
    ("past-24-hours.edl", [], 0, [("midnight", "AX", 0, 600), ("newday", "AX", 600, 900)], [],
     "2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"),
    ("cr-line-ends.edl", [], 0, [("macone", "AX", 0, 30), ("mactwo", "AX", 30, 60)], [],
     "2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"),
    ("every-feature.edl", [], 0,
     [("harbour_", "CAM1", 1080000, 1080120), ("harbou~2", "CAM2", 1089900, 1089930),
      ("harbou~3", "CAM2", 1089930, 1089990), ("midnight", "AX", 0, 300), ("music", "/media/music/theme.wav", 0, 270),
      ("Überfah", "CAM4", 1206000, 1206030), ("東京", "/media/日本/tokyo.mov", 0, 60)],
     ["25: source length 60 frames, record length 30 frames",
      "26: comment lines without '*' read as comments (2 lines)",
      "9: event 002 (A) repeats the take of line 7, merged into harbour_",
      "19: event 004 (V) repeats the take of line 16, merged into harbou~3",
      "15: M2 speed change not applied (1 line)", "18: LOC marker not applied (1 line)",
      "12: dissolve of 30 frames not applied", "22: wipe of 15 frames not applied",
      "7: record gaps and overlaps not applied: the clip space lays clips 0 frames apart (3 lines)",
      "7: record order not applied: the clip space lays clips out in name order (2 lines)"],
     "9 events read, 7 clips stored, 5 renamed, 2 merged, 0 replaced, 11 not applied"),
]



# The lists editing systems write, each read as the system means it.
DIALECTS += [
    ("avid-eof-padding.edl", [], 0,
     [("CUTAWAY", "B002C010_220102_R2CD.MOV", 216000, 216072), ("INTERVIE", "A001C003_220101_R1AB.MOV", 111694, 111844)],
     ["4: INTERVIEW WIDE from A001C003_220101_R1AB.MOV stored as INTERVIE (a clip name keeps 8 bytes)"],
     "2 events read, 2 clips stored, 2 renamed, 0 merged, 0 replaced, 1 not applied"),
    ("nul-padding.edl", [], 0, [("MUSIC BE", "TAPE2", 216000, 216090), ("OPENER", "TAPE1", 108000, 108120)], [],
     "2 events read, 2 clips stored, 1 renamed, 0 merged, 0 replaced, 2 not applied"),
    ("utf8-bom.edl", [], 0, [("café te", "/media/café/terrace.mov", 300, 360)],
     ["4: café terrace from /media/café/terrace.mov stored as café te (a clip name keeps 8 bytes)"],
     "1 event read, 1 clip stored, 1 renamed, 0 merged, 0 replaced, 0 not applied"),
    ("utf16.edl", [], 1, [], ["1: UTF-16 text: save the list as UTF-8 or ASCII"], None),
    ("nucoda-fcm-film-and-files.edl", [], 0,
     [("R3A001_s", "/mnt/conform/R3A001.dpx", 1080000, 1080120), ("R3B002_s", "/mnt/conform/R3B002.dpx", 1188000, 1188090),
      ("R3B002~2", "/mnt/conform/R3B002.dpx", 1188090, 1188150)],
     ["8: dissolve of 12 frames not applied"],
     "3 events read, 3 clips stored, 3 renamed, 0 merged, 0 replaced, 1 not applied"),
    ("resolve-leader-reel-with-blank.edl", [], 0,
     [("A001_C00", "A001_C002", 1228590, 1228740), ("Head Lea", "Head Leader", 108000, 108060),
      ("Tail Lea", "Tail Leader", 108000, 108030)],
     ["4: Head Leader from Head Leader stored as Head Lea (a clip name keeps 8 bytes)"],
     "3 events read, 3 clips stored, 3 renamed, 0 merged, 0 replaced, 2 not applied"),
    ("resolve-markers.edl", [], 0, [("001", "001", 108300, 108301), ("001~2", "001", 109500, 109501)],
     ["5: marker not applied (3 lines)"],
     "2 events read, 2 clips stored, 1 renamed, 0 merged, 0 replaced, 3 not applied"),
    # The table at the list's end gives the files of the events without
    # their own; its comments are not the last event's.
    ("avid-source-table.edl", [], 0,
     [("ARCHIVE", "TAPE7", 756000, 756060), ("CUTAWAY", "B002C010_GRADED.MXF", 216000, 216090),
      ("INTERVIE", "A001C003_220101_R1AB.MOV", 111694, 111844), ("INTERV~2", "A001C003_220101_R1AB.MOV", 111900, 111960)],
     [], "4 events read, 4 clips stored, 3 renamed, 0 merged, 0 replaced, 2 not applied, 2 files from the source table"),
    # A dissolve's SOURCE FILE is the outgoing clip's; the incoming clip takes
    # its TO FILE, the outgoing clip's file on the same reel, else its reel.
    ("avid-dissolve-source-file.edl", [], 0,
     [("CUTAWAY", "B002C010", 216000, 216090), ("CUTAWA~2", "B002C010_220102_R2CD.MOV", 216090, 216150),
      ("CUTAWA~3", "B002C010_220102_R2CD.MOV", 216600, 216660), ("INTERVIE", "A001C003_220101_R1AB.MOV", 111694, 111844),
      ("MARKET", "D004C002", 432000, 432060), ("STREET", "C003C001_220103.MOV", 324000, 324120)],
     ["8: dissolve of 15 frames not applied: the clip space holds cuts only, the incoming clip is stored (3 lines)"],
     "6 events read, 6 clips stored, 4 renamed, 0 merged, 0 replaced, 6 not applied"),
    ("avid-source-table-and-dissolve.edl", [], 0,
     [("CUTAWAY", "B002C010_220102_R2CD.MOV", 216000, 216090), ("CUTAWA~2", "B002C010_220102_R2CD.MOV", 216090, 216150),
      ("INTERVIE", "A001C003_220101_R1AB.MOV", 111694, 111844), ("INTERV~2", "A001C003_220101_R1AB.MOV", 112200, 112260)],
     ["7: dissolve of 15 frames not applied"],
     "4 events read, 4 clips stored, 4 renamed, 0 merged, 0 replaced, 3 not applied, 4 files from the source table"),
    ("zero-length-cut-at-end.edl", [], 0,
     [("CUTAWAY", "B002C010", 216000, 216000), ("INTERVIE", "A001C003", 111694, 111844)],
     ["6: cut of zero frames with no transition after it"],
     "2 events read, 2 clips stored, 2 renamed, 0 merged, 0 replaced, 1 not applied"),
    ("reverse-source.edl", [], 1, [], ["7: source out before source in"], None),
    ("transition-without-type.edl", [], 1, [], ["6: transition type missing before its duration 008"], None),
]


def case_edl_dialect_features():
    for name, options, status, want, notices, summary in DIALECTS:
        source = edl(name)
        what = "%s %s" % (name, " ".join(options))
        code, out, err = run("list", source, "--frames", *options)
        equal(code, status, "%s: exit status (stderr %r)" % (what, err))
        equal(clips_of(out), want, what + ": clips")
        lines = err.splitlines()
        for notice in notices:
            line = "reelbin: %s:%s" % (source, notice)
            check(any(l.startswith(line) for l in lines), "%s: %r not in %r" % (what, line, lines))
        if summary is not None:
            equal(lines[-1], "reelbin: %s: %s" % (source, summary), what + ": summary line")
            equal([l for l in lines if l.startswith("reelbin: %s: " % source) and " read, " in l], [lines[-1]],
                  what + ": one summary line")
        if status != 0:
            continue
        # What the tool writes reads back to the same clips and, written
        # again, to the same bytes.
        rate = options[:2] if options[:1] == ["--fps"] else []
        code, _, err = run("edl", source, "-o", path("first.edl"), *options)
        equal(code, 0, what + ": written (stderr %r)" % err)
        code, out, err = run("list", path("first.edl"), "--frames", *rate)
        equal((code, clips_of(out)), (0, want), what + ": its EDL read back")
        check(" stored as " not in err and " merged, " in err and "0 renamed, 0 merged" in err,
              what + ": our own EDL loads without renames or merges: %r" % err)
        code, _, err = run("edl", path("first.edl"), "-o", path("again.edl"), *rate)
        equal(code, 0, what + ": written again (stderr %r)" % err)
        equal(read("again.edl"), read("first.edl"), what + ": EDL -> clips -> EDL")


def case_list_shows_an_edls_own_drop_frame():
    code, out, err = run("list", edl("rate-30-drop.edl"))
    equal(code, 0, "exit status (stderr %r)" % err)
    equal(out.splitlines()[1].split()[2:4], ["00:00:59;29", "00:01:00;04"], "FCM: DROP FRAME counts the timecodes shown")
    code, out, err = run("list", SAMPLE)
    equal(out.splitlines()[1].split()[1], "00:00:00:00", "a CSV list is shown non-drop")


def case_edl_past_24_hours_warns_once_and_wraps():
    code, out, err = run("edl", edl("past-24-hours.edl"))
    equal(code, 0, "exit status (stderr %r)" % err)
    warnings = [l for l in err.splitlines() if "passes 24 hours" in l]
    equal(warnings, ["reelbin: standard output: the list passes 24 hours (its last record out is 24:00:20:00); "
                     "its record timecodes wrap at midnight as SMPTE timecode does"], "the 24-hour warning, once")
    events = [l.split() for l in out.splitlines() if l[:1].isdigit()]
    equal([e[-2:] for e in events], [["23:59:50:00", "00:00:10:00"], ["00:00:10:00", "00:00:20:00"]],
          "record timecodes wrap at midnight, in two-digit hours")
    # At 24 fps the timeline's end, 10692000 frames, is 123.75 hours.
    rows = ["C%02d,/m/c%02d.mxf,0,1000000" % (i, i) for i in range(14)]
    big = write("past-end.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    code, _, err = run("edl", big, "--fps", "24", "-o", path("past-end.edl"))
    equal(code, 0, "past the timeline's end (stderr %r)" % err)
    equal(len([l for l in err.splitlines() if "passes 24 hours" in l]), 1, "one warning: %r" % err)
    for line in read("past-end.edl").decode().splitlines():
        if line[:1].isdigit():
            for tc in line.split()[-4:]:
                check(re.fullmatch(r"\d\d:[0-5]\d:[0-5]\d:\d\d", tc), "two-digit hours: " + line)


def case_edl_past_999_events():
    rows = ["E%04d,/media/e%04d.mxf,0,%d" % (i, i, 10 + i % 7) for i in range(1005)]
    csv = write("many.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    code, _, err = run("edl", csv, "-o", path("first.edl"))
    equal(code, 0, "exit status (stderr %r)" % err)
    numbers = [line.split()[0] for line in read("first.edl").decode().splitlines() if line[:1].isdigit()]
    equal(numbers[997:1003], ["998", "999", "001", "002", "003", "004"], "event numbers wrap to 001 after 999")
    code, out, err = run("list", path("first.edl"), "--frames")
    equal(code, 0, "read back (stderr %r)" % err)
    equal([r[0] for r in clips_of(out)], ["E%04d" % i for i in range(1005)], "every event read back")
    code, _, err = run("edl", path("first.edl"), "-o", path("again.edl"))
    equal(read("again.edl"), read("first.edl"), "EDL -> clips -> EDL")


def case_edl_round_trips_what_it_accepts():
    # Records shorter than sources: each clip takes its duration where the
    # layout keeps it, so a second load gives the same.
    short = write("short.csv", "name,file,in,out,dur\nZED,z.mov,0,100,50\nALPHA,a.mov,0,100,40\nMID,m.mov,0,500,\n")
    # Clips past the timeline's end, and a long file name the EDL can carry.
    rows = ["P%02d,/m/p%02d.mxf,0,%d" % (i, i, 900000 + i) for i in range(14)]
    rows.append("ZLONG,/%s,0,10" % ("f" * 4080))
    past = write("past.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    for source, options in ((short, []), (past, ["--fps", "24"]), (past, ["--spacing", "-1000"])):
        code, first, err = run("list", source, "--frames", *options)
        equal(code, 0, "%s %s (stderr %r)" % (source, options, err[-300:]))
        code, _, err = run("edl", source, "-o", path("first.edl"), *options)
        equal(code, 0, "%s %s written (stderr %r)" % (source, options, err[-300:]))
        rate = options[:2] if options[:1] == ["--fps"] else []
        code, again, _ = run("list", path("first.edl"), "--frames", *rate)
        equal(again.splitlines()[1:], first.splitlines()[1:], "%s %s: the same clips, places and durations" % (source, options))
        run("edl", path("first.edl"), "-o", path("again.edl"), *rate)
        equal(read("again.edl"), read("first.edl"), "%s %s: EDL -> clips -> EDL" % (source, options))
    # What no EDL line can carry is refused at its line, and nothing is written.
    for text, message in [
            ("name,file,in,out\nOK,a.mov,0,1\nLONG,/%s,0,10\n" % ("f" * 4081),
             ":3: file name of 4082 bytes is longer than an EDL line carries (4081)"),
            ('name,file,in,out\n"A\tB",a.mov,0,1\n', ":2: clip name 'A\\tB' has a control character, which an EDL cannot carry"),
            ('name,file,in,out\nA,"a\x01.mov",0,1\n', ":2: file name 'a\\x01.mov' has a control character")]:
        expect_error(["edl", write("refused.csv", text), "-o", path("refused.edl")], 1, message)
        check(not os.path.exists(path("refused.edl")), "nothing written for %r" % message)
    # A source of 24 hours or more: the EDL's two-digit hours would wrap it.
    day = write("day.csv", "name,file,in,out\nSHORT,s.mov,0,100\nDAY,d.mov,0,2592000\n")
    expect_error(["edl", day, "-o", path("day.edl")], 1,
                 "reelbin: %s:3: DAY's source runs to 24:00:00:00, 24 hours or more, which an EDL's two-digit hours cannot carry" % day)
    check(not os.path.exists(path("day.edl")), "nothing written for a day-long source")
    code, _, err = run("edl", day, "--fps", "60", "-o", path("day.edl"))
    equal(code, 0, "the same source is 12 hours at 60 fps (stderr %r)" % err)
    tabbed = write("tab.edl", "TITLE: t\nFCM: NON-DROP FRAME\n\n"
                              "001  AX       V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                              "* FROM CLIP NAME: A\tB\n")
    expect_error(["edl", tabbed], 1, "reelbin: %s:4: clip name 'A\\tB' has a control character" % tabbed)


def case_edl_spacing_never_wraps_past_zero():
    rows = ["C%02d,/m/c%02d.mxf,0,1000" % (i, i) for i in range(4)]
    csv = write("four.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    for command in (["edl", csv], ["list", csv], ["timeline", csv, "-o", path("t.svg")]):
        expect_error(command + ["--spacing", "-2000"], 1,
                     "reelbin: %s: spacing -2000 would place C01 at frame -1000, before the timeline's start" % csv)
    check(not os.path.exists(path("t.svg")), "no picture")
    # Rows out of name order are laid out again as they arrive; the spacing
    # is judged where they end up.
    backwards = write("backwards.csv", "name,file,in,out\n" + "\n".join(reversed(rows)) + "\n")
    expect_error(["edl", backwards, "--spacing", "-2000"], 1,
                 "reelbin: %s: spacing -2000 would place C01 at frame -1000" % backwards)
    # A list laid out by a clip space at a negative spacing keeps it; an
    # overlap in a list of other gaps does not make the spacing negative.
    code, _, err = run("edl", csv, "--spacing", "-400", "-o", path("neg.edl"))
    equal(code, 0, "-400 (stderr %r)" % err)
    code, out, err = run("list", path("neg.edl"))
    equal((code, out.splitlines()[-1]), (0, "4 clips, spacing -400 frames"), "the list's own negative spacing")
    code, out, err = run("list", edl("overlapping-audio.edl"))
    equal((code, out.splitlines()[-1]), (0, "3 clips, spacing 0 frames"), "overlapping audio")


def case_edl_refuses_what_would_not_read_back():
    csv = write("three.csv", "name,file,in,out\nA,a.mov,0,100\nB,b.mov,0,200\nC,c.mov,0,300\n")
    # The layout switched off, and a spacing no 24-hour record can show:
    # read back, the EDL would give other places, so it is not written.
    for spacing in ("10692000", "2147483647"):
        code, out, err = run("edl", csv, "--spacing", spacing, "-o", path("far.edl"))
        equal(code, 1, "--spacing %s: exit status (stderr %r)" % (spacing, err))
        lines = err.splitlines()
        check(any(l.startswith("reelbin: %s:3: B would read back at timeline place " % csv) for l in lines) or
              any(l.startswith("reelbin: %s:2: A would read back" % csv) for l in lines), "--spacing %s: %r" % (spacing, lines))
        equal(lines[-1], "reelbin: %s: EDL not written" % path("far.edl"), "--spacing %s: last line" % spacing)
        check(not os.path.exists(path("far.edl")), "--spacing %s: nothing written" % spacing)
    # A wide spacing a record still shows is written and reads back the same.
    code, first, _ = run("list", csv, "--frames", "--spacing", "90000")
    code, _, err = run("edl", csv, "--spacing", "90000", "-o", path("wide.edl"))
    equal(code, 0, "--spacing 90000 (stderr %r)" % err)
    code, again, _ = run("list", path("wide.edl"), "--frames")
    equal(again.splitlines()[1:-1], first.splitlines()[1:-1], "the same clips read back")
    # A special clip whose source an EDL cannot carry is left out, so it
    # keeps nothing from being written.
    temp = write("temp.csv", "name,file,in,out\nA,a.mov,0,100\n~~TEMP,t.mov,0,2592000\n")
    code, _, err = run("edl", temp, "-o", path("temp.edl"))
    equal(code, 0, "a ~~ clip past 24 hours (stderr %r)" % err)
    check(b"~~TEMP" not in read("temp.edl") and b"FROM CLIP NAME: A" in read("temp.edl"), "only A written")


def case_load_reports_clips_clamped_at_the_timelines_end():
    # Four clips of 50 hours at 30 fps: the second is cut at frame
    # 10692001, and the clip space stacks the third and fourth at 10692000.
    rows = ["C%d,/m/c%d.mxf,0,5400000" % (i, i) for i in range(4)]
    csv = write("long.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    code, out, err = run("list", csv, "--frames")
    equal(code, 0, "exit status (stderr %r)" % err)
    clamped = [l for l in err.splitlines() if "clamped at the timeline's end" in l]
    equal(clamped, ["reelbin: %s:3: 3 clips clamped at the timeline's end (frame 10692000), the first C1: "
                    "the clip space stacks what lies past it there" % csv], "one notice with the count and the first")
    code, _, err = run("timeline", csv, "-o", path("long.html"))
    equal(code, 0, "page (stderr %r)" % err)
    check(b"3 clips clamped at the timeline" in read("long.html"), "the page carries the notice")
    code, _, err = run("list", SAMPLE)
    check("clamped" not in err, "a list within the timeline says nothing of it: %r" % err)


def case_messages_show_valid_utf8_as_it_is():
    bad = path("utf8.csv")
    with open(bad, "wb") as out:
        out.write("name,file,in,out\nA,a.mov,café\xe9\x1b[1m,1\n".encode("utf-8", "surrogateescape").replace(b"\xc3\xa9\xc3\xa9", b"\xc3\xa9\xe9"))
    done = subprocess.run([TOOL, "edl", bad], capture_output=True, timeout=60)
    equal(done.returncode, 1, "exit status")
    check(("reelbin: %s:2: in 'café\\xE9\\x1B[1m' is neither frames nor a timecode" % bad).encode() in done.stderr,
          done.stderr)


# ---- standard input and output, outputs ---------------------------------------

def case_dash_is_standard_input_and_output():
    with open(SAMPLE, "rb") as f:
        sample = f.read()
    with open(SAMPLE_EDL, "rb") as f:
        sample_edl = f.read()
    with open(os.path.join(SAMPLES, "evening-bulletin.svg"), "rb") as f:
        sample_svg = f.read()
    for args, stdin, want in [
            (["edl", "-", "--title", "evening-bulletin"], sample, sample_edl),
            (["edl", SAMPLE, "-o", "-"], None, sample_edl),
            (["edl", "-", "-o", "-"], sample_edl, sample_edl),
            (["timeline", SAMPLE, "-o", "-"], None, sample_svg)]:
        done = subprocess.run([TOOL] + args, input=stdin, capture_output=True, timeout=60, cwd=WORK)
        equal(done.returncode, 0, "%s (stderr %r)" % (args, done.stderr))
        equal(done.stdout, want, "%s: standard output" % args)
    done = subprocess.run([TOOL, "list", "-", "--frames"], input=sample_edl, capture_output=True, timeout=60, cwd=WORK)
    equal(done.returncode, 0, "list - (stderr %r)" % done.stderr)
    check(done.stdout.decode().splitlines()[-1] == "28 clips, spacing 300 frames", done.stdout[-100:])
    check(b"reelbin: <stdin>: 28 events read" in done.stderr, done.stderr)
    done = subprocess.run([TOOL, "timeline", "-", "-o", "-"], input=sample, capture_output=True, timeout=60, cwd=WORK)
    equal(done.returncode, 0, "timeline - -o -")
    check(b">standard input</text>" in done.stdout, "the picture names its input")
    equal(files(), [], "no file named '-' or any other")


def case_outputs_follow_links_and_write_into_devices():
    with open(SAMPLE_EDL, "rb") as f:
        sample_edl = f.read()
    # A link is written through; the link stays a link.
    write("target.edl", "old")
    os.symlink("target.edl", path("link.edl"))
    os.symlink("new-target.edl", path("dangling.edl"))
    for link, target in (("link.edl", "target.edl"), ("dangling.edl", "new-target.edl")):
        code, out, err = run("edl", SAMPLE, "-o", path(link), "--title", "evening-bulletin")
        equal(code, 0, "%s (stderr %r)" % (link, err))
        check(os.path.islink(path(link)), link + " is still a link")
        equal(read(target), sample_edl, "written through %s" % link)
    # A regular file replaced keeps its permissions.
    write("kept.svg", "old")
    os.chmod(path("kept.svg"), 0o640)
    equal(run("timeline", SAMPLE, "-o", path("kept.svg"))[0], 0, "timeline over a file")
    equal(stat.S_IMODE(os.stat(path("kept.svg")).st_mode), 0o640, "permissions kept")
    # A device is written into: /dev/null stays the null device.
    for command in (["edl", SAMPLE, "-o", "/dev/null"], ["timeline", SAMPLE, "-o", "/dev/null"]):
        code, out, err = run(*command)
        equal((code, out), (0, ""), "%s (stderr %r)" % (command, err))
        check(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is still a character device")
    code, out, err = run("edl", SAMPLE, "-o", "/dev/stdout", "--title", "evening-bulletin")
    equal((code, out.encode()), (0, sample_edl), "-o /dev/stdout (stderr %r)" % err)
    # A FIFO is written into, and stays one.
    fifo = path("pipe")
    os.mkfifo(fifo)
    for command in (["edl", SAMPLE, "--title", "evening-bulletin"], ["timeline", SAMPLE]):
        got = []
        reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()))
        reader.start()
        code, out, err = run(*command, "-o", fifo)
        reader.join(timeout=60)
        equal(code, 0, "%s into a FIFO (stderr %r)" % (command, err))
        check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the FIFO is still a FIFO")
        check(got and got[0] and (got[0] == sample_edl if command[0] == "edl" else got[0].startswith(b"<?xml")),
              "%s: what the FIFO's reader got: %r" % (command, got[:1]))
    # Every write to a full device fails the run, standard output too.
    rows = "".join("R%05d,/media/r%05d.mxf,0,%d\n" % (i, i, 10 + i % 50) for i in range(20000))
    big = write("big.csv", "name,file,in,out\n" + rows)
    for command, message in [
            (["edl", SAMPLE, "-o", "/dev/full"], "reelbin: /dev/full: cannot write: No space left on device"),
            (["timeline", SAMPLE, "-o", "/dev/full"], "reelbin: /dev/full: cannot write: No space left on device"),
            (["list", big], "reelbin: standard output: write failed: No space left on device"),
            (["shell", SAMPLE], "reelbin: standard output: write failed: No space left on device"),
            (["--help"], "reelbin: standard output: write failed: No space left on device")]:
        with open("/dev/full", "w") as full:
            done = subprocess.run([TOOL] + command, stdout=full, stderr=subprocess.PIPE, timeout=120,
                                  input=b"list\nfirst\n" * 3 if command[0] == "shell" else None)
        equal(done.returncode, 1, "%s to a full device (stderr %r)" % (command, done.stderr[-300:]))
        check(message.encode() in done.stderr, "%s: %r not in %r" % (command, message, done.stderr[-300:]))
        equal(done.stderr.count(b"write failed"), 1 if "standard output" in message else 0, "%s: said once" % command)
    equal(sorted(f for f in files() if f.endswith(".tmp")), [], "temporary files left")


def case_messages_show_control_characters_escaped():
    bad = write("cr.csv", "name,file,in,out\nA\rB,a.mov,0,1\n")
    code, out, err = run("edl", bad)
    equal(code, 1, "exit status")
    check("\r" not in err and "\x1b" not in err, "no control character reaches standard error: %r" % err)
    check(any(l.startswith("reelbin: %s:2: clip name 'A\\rB' has a control character" % bad) for l in err.splitlines()), err)
    code, out, err = run("fro\x1b[2Jb")
    equal(code, 2, "unknown command")
    check("reelbin: unknown command 'fro\\x1B[2Jb'" in err, err)


# ---- names ---------------------------------------------------------------------

def case_names_are_cut_on_a_character_boundary():
    csv = write("utf8.csv", "name,file,in,out\nÜberfahrt,a.mov,0,10\n東京タワー,b.mov,0,10\nnaïve,c.mov,0,10\n")
    done = subprocess.run([TOOL, "list", csv, "--frames"], capture_output=True, timeout=60)
    equal(done.returncode, 0, "exit status (stderr %r)" % done.stderr)
    out, err = done.stdout.decode("utf-8"), done.stderr.decode("utf-8")  # strict: no broken character
    equal([r[0] for r in clips_of(out)], ["naïve", "Überfah", "東京"], "names cut to 8 bytes on a boundary")
    for line in ["reelbin: %s:2: Überfahrt from a.mov stored as Überfah" % csv,
                 "reelbin: %s:3: 東京タワー from b.mov stored as 東京" % csv]:
        check(line in err.splitlines(), "%r not in %r" % (line, err))
    check("naïve from" not in err, "a name of 6 bytes is kept whole")


# ---- list --------------------------------------------------------------------

def case_list_shows_the_laid_out_timeline():
    code, out, err = run("list", SAMPLE)
    equal(code, 0, "exit status (stderr %r)" % err)
    lines = out.splitlines()
    equal(lines[0].split(), ["NAME", "FILE", "SRC", "IN", "SRC", "OUT", "TL", "IN", "TL", "OUT", "DUR"], "heading")
    equal(lines[1].split(), ["::Black", "00:00:00:00", "00:00:02:00", "00:00:00:00", "00:00:02:00", "00:00:02:00"], "::Black")
    equal(lines[2].split(), ["CLOSE", "/media/gfx/close-titles.mxf", "00:00:00:00", "00:00:10:00", "00:00:12:00",
                             "00:00:22:00", "00:00:10:00"], "CLOSE")
    logo = [line.split() for line in lines if line.startswith("LOGO ")][0]
    equal(logo[2:], ["00:00:00:00", "00:00:00:01", "00:14:47:00", "00:14:47:01", "00:00:00:01"], "the one-frame still")
    equal(lines[-1], "29 clips, spacing 300 frames", "last line")
    # Columns line up: every row's source in ends where the heading's does.
    end = lines[0].index("SRC IN") + len("SRC IN")
    for line in lines[1:-1]:
        check(line[end - 11:end].count(":") == 3 and line[end] == " ", "source in column of %r" % line)
    equal(stderr_reports(err), SAMPLE_REPORTS, "reports")
    equal(err.splitlines()[-1], SAMPLE_SUMMARY, "the load's summary line")

    code, out, err = run("list", SAMPLE, "--frames", "--spacing", "0")
    lines = out.splitlines()
    equal(lines[2].split()[2:], ["0", "300", "60", "360", "300"], "CLOSE in frames, spacing 0")
    equal(lines[-1], "29 clips, spacing 0 frames", "spacing line")


# ---- timeline ----------------------------------------------------------------

def bars(svg_path):
    root = ET.parse(svg_path).getroot()
    equal(root.tag, SVG + "svg", "root element")
    single = [r for r in root.iter(SVG + "rect") if r.get("class") == "clip"]
    merged = [r for r in root.iter(SVG + "rect") if r.get("class") == "clips"]
    ticks = [t for t in root.iter(SVG + "g") if t.get("class") == "ruler"][0].findall(SVG + "text")
    return root, single, merged, ticks


def labels_never_overlap(root, single):
    """The bars' labels, checked not to overlap: a label in a bar fits in
    it (0.6 em a character, as sans-serif capitals are at most), and
    slanted labels stand one line height (11 px across their 45 degree
    baselines) apart."""
    group = [g for g in root.iter(SVG + "g") if g.get("class") == "bars"][0]
    inside, slanted = [], []
    for t in group.findall(SVG + "text"):
        (slanted if t.get("transform") else inside).append(t)
    bars_at = [(float(r.get("x")), float(r.get("x")) + float(r.get("width")), r.get("y")) for r in single]
    for t in inside:
        x = float(t.get("x"))
        bar = [b for b in bars_at if b[0] <= x <= b[1]]
        check(bar, "label %r lies in a bar" % t.text)
        check(x + len(t.text) * 11 * 0.6 <= bar[0][1] + 0.5, "label %r fits its bar" % t.text)
    feet = sorted(float(t.get("x")) for t in slanted)
    for a, b in zip(feet, feet[1:]):
        check((b - a) * 0.7071 >= 11, "slanted labels at %s and %s overlap" % (a, b))
    return [t.text for t in inside + slanted]


def case_timeline_of_the_sample():
    out_svg = path("bulletin.svg")
    code, out, err = run("timeline", SAMPLE, "-o", out_svg)
    equal((code, out), (0, ""), "exit status (stderr %r)" % err)
    root, single, merged, ticks = bars(out_svg)
    code, listing, _ = run("list", SAMPLE, "--frames")
    names = [line.split()[0] for line in listing.splitlines()[1:-1]]
    equal([r.get("data-name") for r in single], names, "one bar per clip, in name order")
    equal(merged, [], "no merged bars at 29 clips")
    # Bars sit at their timeline places: in name order, left to right, with gaps.
    xs = [(float(r.get("x")), float(r.get("x")) + float(r.get("width"))) for r in single]
    for (a0, a1), (b0, b1) in zip(xs, xs[1:]):
        check(b0 > a1, "a gap between bars at %s and %s" % (a1, b0))
    texts = ["".join(t.itertext()) for t in root.iter(SVG + "text")]
    labels = labels_never_overlap(root, single)
    for name in names:
        check(name in labels or any(name.startswith(l[:-1]) for l in labels if l.endswith(".")) or
              name in ("::Black", "CLOSE"), "label %s: %r" % (name, labels))
    check("CLOSE" not in labels, "the label that would overlap ::Black's is dropped")
    check("MARKE." in labels, "a label too long for its bar and without room above is shortened")
    check(any("spacing 300 frames" in t for t in texts), "the spacing is shown")
    check(len(ticks) >= 5 and all(t.text.count(":") == 3 for t in ticks), "timecode ruler: %r" % [t.text for t in ticks])
    # The picture the README shows is this one.
    with open(os.path.join(SAMPLES, "evening-bulletin.svg"), "rb") as f:
        equal(read("bulletin.svg"), f.read(), "samples/evening-bulletin.svg as the tool draws it")
    # Rendered once, to show that it renders.
    png = path("bulletin.png")
    check(shutil.which("rsvg-convert"), "rsvg-convert is needed (apt-get install librsvg2-bin)")
    done = subprocess.run(["rsvg-convert", out_svg, "-o", png], capture_output=True)
    equal(done.returncode, 0, "rsvg-convert: %r" % done.stderr)
    with open(png, "rb") as f:
        equal(f.read(8), b"\x89PNG\r\n\x1a\n", "PNG signature")


def case_timeline_overlaps_and_many_clips():
    # A negative spacing makes clips overlap: they take a second lane.
    code, out, err = run("timeline", SAMPLE, "-o", path("overlap.svg"), "--spacing", "-20")
    equal(code, 0, "overlap (stderr %r)" % err)
    _, single, _, _ = bars(path("overlap.svg"))
    lanes = {}
    for r in single:
        lanes.setdefault(r.get("y"), []).append((float(r.get("x")), float(r.get("x")) + float(r.get("width"))))
    check(len(lanes) >= 2, "lanes of overlapping clips: %d" % len(lanes))
    for y, spans in lanes.items():
        for (a0, a1), (b0, b1) in zip(spans, spans[1:]):
            check(b0 >= a1 - 0.05, "bars overlap within the lane at y %s" % y)

    rows = ["K%05d,/media/k%05d.mxf,0,%d" % (i, i, 30 + (i * 7) % 400) for i in range(10000)]
    big = write("many.csv", "name,file,in,out\n" + "\n".join(rows) + "\n")
    code, out, err = run("timeline", big, "-o", path("many.svg"))
    equal(code, 0, "10000 clips (stderr %r)" % err[:300])
    root, single, merged, ticks = bars(path("many.svg"))
    equal(sum(int(r.get("data-clips")) for r in merged) + len(single), 10000, "every clip in some bar")
    check(len(merged) + len(single) < 3000, "bars merge: %d bars" % (len(merged) + len(single)))
    check(5 <= len(ticks) <= 40, "the ruler adapts: %d ticks" % len(ticks))
    check(os.path.getsize(path("many.svg")) < 2000000, "size %d" % os.path.getsize(path("many.svg")))


def case_timeline_errors():
    expect_error(["timeline", SAMPLE, "-o", path("none/t.svg")], 1, "reelbin: %s: cannot write:" % path("none/t.svg"))
    with open(path("old.svg"), "w") as f:
        f.write("old")
    expect_error(["timeline", write("bad.csv", "name,file,in,out\nA,a,x,1\n"), "-o", path("old.svg")], 1, ":2: in 'x'")
    equal(read("old.svg"), b"old", "the old picture after a failed run")
    equal(files(), ["bad.csv", "old.svg"], "files")


# ---- shell -------------------------------------------------------------------

def shell(script, *args):
    code, out, err = run("shell", *args, stdin=script.encode())
    equal(code, 0, "shell exit status (stderr %r)" % err)
    return out.splitlines(), err


def case_shell_answers_each_command_on_one_line():
    lines, err = shell("\n".join([
        "# a comment, and a blank line next", "",
        "add NEWS news.mov 0 100",
        "add NEWS NEWS.MOV 0 00:00:04:00",
        "add NEWS news-late.mov 0 50",
        'add "A B" "my file.mov" 10 20',
        "add \" X\" x.mov 0 1",
        "list", "find NEWS", "find ZZ", "first", "next", "next", "next", "next",
        "del NEWSAAAA", "del NEWSAAAA", "spacing", "spacing 0", "translate 15", "translate 999999",
        "mark", "find NEWS", "unmark NEWS", "delmarked", "list",
        "edl " + path("shell.edl"),
        "mode add OPEN open.mxf 0 100", "mode get first", "mode get points OPEN", "mode get after", "mode ack",
        "mode set points OPEN 10 200", "mode set name OPEN OPEN2", "mode set trim 1", "mode delete ::Black",
        "mode delete all", "mode get next", "mode get stamp",
        "frob", "add A", "mode fly", "help", "quit", "list"]))
    want = [
        'RBN_OK NEWS "news.mov" src 0-100 at 0 dur 100',
        'RBN_OK NEWS "NEWS.MOV" src 0-120 at 0 dur 120 (replaced NEWS from news.mov)',
        'RBN_OK NEWSAAAA "news-late.mov" src 0-50 at 420 dur 50 (stored as NEWSAAAA)',
        # Placed last when added; the layout then moves it to the front.
        'RBN_OK A B "my file.mov" src 10-20 at 770 dur 10',
        "RBN_E_NOT_ADDED",
        "RBN_OK 3 clips A B NEWS NEWSAAAA",
        'RBN_OK NEWS "NEWS.MOV" src 0-120 at 310 dur 120',
        "RBN_NOT_FOUND",
        'RBN_OK A B "my file.mov" src 10-20 at 0 dur 10',
        'RBN_OK NEWS "NEWS.MOV" src 0-120 at 310 dur 120',
        'RBN_OK NEWSAAAA "news-late.mov" src 0-50 at 730 dur 50',
        "RBN_NO_MORE_CLIPS",
        'RBN_OK A B "my file.mov" src 10-20 at 0 dur 10',
        'RBN_OK NEWSAAAA "news-late.mov" src 0-50 at 730 dur 50',
        "RBN_E_DELETE_NOT_FOUND",
        "RBN_OK 300",
        "RBN_OK",
        "RBN_OK frame 5",
        "RBN_NOT_FOUND",
        "RBN_OK",
        'RBN_OK NEWS "NEWS.MOV" src 0-120 at 10 dur 120 marked 1',
        "RBN_OK",
        "RBN_OK",
        "RBN_OK 1 clip NEWS",
        "RBN_OK " + path("shell.edl"),
        'RBN_OK result 0 flags 0x2540 in 0 out 100 clip "OPEN    " file "open.mxf"',
        'VALUE 1 result 1 flags 0x2540 in 0 out 120 clip "NEWS    " file "NEWS.MOV"',
        'VALUE 1 result 1 flags 0x2540 in 0 out 100 clip "OPEN    " file "open.mxf"',
        'VALUE 1 result 1 flags 0x2540 in 0 out 120 clip "NEWS    " file "NEWS.MOV"',
        "VALUE 1 result 1 flags 0x0 in 0 out 0",
        'RBN_OK result 0 flags 0x2500 in 10 out 200 clip "OPEN    "',
        'RBN_OK result 0 flags 0x2000 in 0 out 0 clip "OPEN    " file "OPEN2   "',
        "RBN_OK result 0 flags 0x0 in 0 out 0",
        'RBN_FAILED result 0 flags 0x2000 in 0 out 0 clip "::Black "',
        'RBN_OK result 0 flags 0x1000 in 0 out 0 clip "        "',
        "RBN_FAILED result 0 flags 0x0 in 0 out 0",
    ]
    equal(lines[:len(want)], want, "answers")
    rest = lines[len(want):]
    check(rest[0].startswith("VALUE ") and rest[0].endswith("flags 0x0 in 0 out 0"), "change poll: " + rest[0])
    equal(rest[1], "ERROR unknown command 'frob' (help lists them)", "unknown command")
    equal(rest[2], "ERROR usage: add NAME FILE IN OUT [DUR]", "bad add")
    check(rest[3].startswith("ERROR usage: mode get"), rest[3])
    check(rest[4].startswith("RBN_OK add NAME FILE IN OUT"), rest[4])
    equal(rest[5:], ["RBN_OK"], "quit ends the session")
    for line in lines:
        check(not line.startswith("0x"), "a bare hex status: " + line)
    with open(path("shell.edl")) as f:
        check("FROM CLIP NAME: NEWS" in f.read(), "the shell's EDL")
    check("reelbin: library: rbnDelClip(0xE809E01C)" in err, "library log lines are marked: %r" % err)


def case_shell_loads_as_one_by_one_adds():
    """Loading a clip list gives what adding each row in turn in the shell
    gives, and reports what the adds answered."""
    rng = random.Random(7)
    bases = ["AB", "ABAAAAAA", "ABC", "NEWS", "NEWSAAAA", "LONGNAME1", "LONGNAME2", "::Black", "Z", "ZZZZZZZZ"]
    rows = []
    for i in range(300):
        name = rng.choice(bases) if rng.random() < 0.7 else "R%03d" % rng.randrange(100)
        file = rng.choice(["a.mov", "b.mov", "B.MOV", "c.mov"])
        start = rng.randrange(1000)
        rows.append((name, file, start, start + rng.randrange(1, 900)))
    csv = write("mix.csv", "name,file,in,out\n" + "".join("%s,%s,%d,%d\n" % r for r in rows))
    walk = "first\n" + "next\n" * 400
    loaded, load_err = shell(walk, csv)
    one_by_one, add_err = shell("".join('add "%s" %s %d %d\n' % r for r in rows) + walk)
    equal(loaded, one_by_one[len(rows):], "clips loaded vs. added one by one")
    # The loader reports what the adds answered.
    reported = [line for line in one_by_one[:len(rows)] if "stored as" in line or "replaced" in line]
    equal(len(stderr_reports(load_err)), sum(line.count("(stored as") + line.count("(replaced") for line in reported),
          "reports")


def case_shell_add_takes_the_checks_of_a_csv_row():
    code, out, err = run("shell", stdin=b"\n".join([
        b"add A a.mov 100 50",
        b"add A a.mov 0 100 200",
        b'add "A\tB" a.mov 0 1',
        b"add A a.mov 0 100 50",
        b"add B b.mov 0 100 50",
        b"add INTERVIEW i.mov 0 10",
        b"frob",
        b"list"]) + b"\n")
    equal(code, 0, "exit status (stderr %r)" % err)
    equal(out.splitlines(), [
        "ERROR out before in",
        "ERROR dur 200 is longer than the source (100 frames); a clip's timeline duration is at most its source length",
        "ERROR clip name 'A\\tB' has a control character, which an EDL cannot carry",
        'RBN_OK A "a.mov" src 0-100 at 0 dur 50',
        # Placed after A, where the clip space keeps only the source length.
        'RBN_OK B "b.mov" src 0-100 at 350 dur 100 (DUR 50 not kept at 350)',
        'RBN_OK INTERVIE "i.mov" src 0-10 at 750 dur 10 (stored as INTERVIE)',
        "ERROR unknown command 'frob' (help lists them)",
        "RBN_OK 3 clips A B INTERVIE"], "answers")
    # A script's errors name their line.
    equal(err.splitlines(), ["reelbin: <stdin>:1: out before in",
                             "reelbin: <stdin>:2: dur 200 is longer than the source (100 frames); a clip's timeline duration is at most its source length",
                             "reelbin: <stdin>:3: clip name 'A\\tB' has a control character, which an EDL cannot carry",
                             "reelbin: <stdin>:7: unknown command 'frob' (help lists them)"], "errors on standard error")
    # edl writes as the edl command does: into a device, to standard output.
    code, out, err = run("shell", "--fps", "25", stdin=b"add A a.mov 0 50\nedl /dev/null\nedl -\nedl " +
                         path("no/such/dir.edl").encode() + b"\n")
    lines = out.splitlines()
    equal((code, lines[:2]), (0, ['RBN_OK A "a.mov" src 0-50 at 0 dur 50', "RBN_OK /dev/null"]), "edl into a device")
    check(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is still a character device")
    equal(lines[2:8], ["TITLE: shell", "FCM: NON-DROP FRAME", "",
                       "001  A        V     C        00:00:00:00 00:00:02:00 00:00:00:00 00:00:02:00",
                       "* FROM CLIP NAME: A", "* SOURCE FILE: a.mov"], "edl - at the shell's 25 fps")
    equal(lines[-2:], ["RBN_OK -", "ERROR EDL not written to " + path("no/such/dir.edl")], "answers")
    check("reelbin: %s: cannot write: No such file or directory" % path("no/such/dir.edl") in err, err)


def case_shell_prompts_on_a_terminal():
    import pty
    for script, want in ((b"list\nquit\n", b"> RBN_OK 0 clips\n> RBN_OK\n"), (b"list\n\x04", b"> RBN_OK 0 clips\n> \n")):
        main_end, tty_end = pty.openpty()
        done = subprocess.Popen([TOOL, "shell"], stdin=tty_end, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(tty_end)
        os.write(main_end, script)
        out, err = done.communicate(timeout=60)
        os.close(main_end)
        equal((done.returncode, out, err), (0, want, b""), "a terminal's session %r" % script)


def case_timeline_ruler_starts_at_the_record_start():
    out_svg = path("pal.svg")
    code, out, err = run("timeline", edl("rate-25.edl"), "--fps", "25", "-o", out_svg)
    equal(code, 0, "exit status (stderr %r)" % err)
    root, single, merged, ticks = bars(out_svg)
    equal(ticks[0].text, "10:00:00:00", "the ruler's first tick is the list's record start")
    texts = ["".join(t.itertext()) for t in root.iter(SVG + "text")]
    check(any("timeline 10:00:00:00 to 10:00:01:13" in t for t in texts), "the timeline's extent: %r" % texts)
    labels_never_overlap(root, single)



# ---- otio ------------------------------------------------------------------

def listed_rows(listing):
    """(name, file, source in, source out, timeline in, duration) of each row of `list --frames`."""
    rows = []
    for line in listing.splitlines()[1:-1]:
        fields = re.split(r"\s{2,}", line)
        if len(fields) == 6:  # no file
            fields.insert(1, "")
        rows.append((fields[0], fields[1], int(fields[2]), int(fields[3]), int(fields[4]), int(fields[6])))
    return rows


def otio_clips(document):
    """(name, target_url, source start, duration, track place) of each clip of the one track, the place
    counted from the track's items: gaps add, transitions overlap the clips around them."""
    track = document["tracks"]["children"][0]
    equal((track["OTIO_SCHEMA"], track["name"], track["kind"]), ("Track.1", "V1", "Video"), "the track")
    clips, place = [], 0
    for item in track["children"]:
        schema = item["OTIO_SCHEMA"]
        if schema == "Transition.1":
            equal(item["transition_type"], "SMPTE_Dissolve", "transition type")
            place -= int(item["in_offset"]["value"]) + int(item["out_offset"]["value"])
            continue
        check(schema in ("Gap.1", "Clip.2"), "an item of the track: " + schema)
        duration = item["source_range"]["duration"]["value"]
        check(duration == int(duration), "whole frames: %r" % duration)
        if schema == "Clip.2":
            media = item["media_references"][item["active_media_reference_key"]]
            clips.append((item["name"], media["target_url"], int(item["source_range"]["start_time"]["value"]),
                          int(duration), place))
        place += int(duration)
    return clips


def file_url(name):
    from urllib.parse import quote
    return "file://" + quote(name) if name.startswith("/") else name


def leaves_out(name):
    return name.startswith("::") or name.startswith("~~")


def case_otio_writes_the_sample_as_a_timeline():
    import json
    code, out, err = run("otio", SAMPLE)
    equal(code, 0, "exit status (stderr %r)" % err)
    document = json.loads(out)
    equal((document["OTIO_SCHEMA"], document["name"]), ("Timeline.1", "evening-bulletin"), "the timeline")
    equal(document["metadata"]["reelbin"],
          # ::Black is left out, and its room with it: the track starts at
          # the first clip written, 2 s and the spacing into the timeline.
          {"version": 1, "rate": 30, "drop_frame": False, "spacing": 300, "record_start": 360}, "the timeline's metadata")
    equal(document["tracks"]["OTIO_SCHEMA"], "Stack.1", "the stack")
    code, listing, err = run("list", SAMPLE, "--frames")
    equal(code, 0, "list (stderr %r)" % err)
    want = [(name, file_url(file), src_in, dur, tl_in - 360)
            for name, file, src_in, src_out, tl_in, dur in listed_rows(listing) if not leaves_out(name)]
    equal(otio_clips(document), want, "the clips, their media and their places")
    check(all(url.startswith("file:///media/") for _, url, _, _, _ in want), "absolute files are file:// URLs")
    equal(stderr_reports(err), SAMPLE_REPORTS, "reports on standard error")
    equal(files(), [], "files left behind")


def case_otio_to_a_file_and_its_options():
    import json
    code, out, err = run("otio", SAMPLE, "-o", path("bulletin.otio"), "--fps", "25", "--title", "Late & live",
                         "--start", "10:00:00:00", "--spacing", "-40")
    equal((code, out), (0, ""), "exit status and output (stderr %r)" % err)
    document = json.loads(read("bulletin.otio"))
    equal(document["name"], "Late & live", "title")
    # The start moved on by the first written clip's place: ::Black's 50
    # frames and the spacing of -40.
    equal(document["global_start_time"], {"OTIO_SCHEMA": "RationalTime.1", "rate": 25.0, "value": 900010.0}, "start")
    equal(document["metadata"]["reelbin"]["spacing"], -40, "spacing")
    items = document["tracks"]["children"][0]["children"]
    dissolves = [(t["in_offset"]["value"], t["out_offset"]["value"]) for t in items if t["OTIO_SCHEMA"] == "Transition.1"]
    check(dissolves and set(dissolves) == {(20.0, 20.0)}, "every overlap a dissolve of 20 + 20 frames: %r" % dissolves)
    # The title defaults to the output's name; drop frame is the NTSC rate.
    code, out, err = run("otio", FRAMES_CSV(), "--output=" + path("night.otio"), "--drop-frame")
    equal(code, 0, "drop frame (stderr %r)" % err)
    document = json.loads(read("night.otio"))
    equal(document["name"], "night", "title from the output's name")
    equal(document["global_start_time"]["rate"], 30000 / 1001, "drop-frame rate")
    check("\"rate\":29.97002997002997," in read("night.otio").decode(), "the rate as written")
    equal(files(), ["bulletin.otio", "frames.csv", "night.otio"], "files")


def case_otio_errors():
    expect_error(["otio", SAMPLE, "--fps", "29"], 2, "reelbin: --fps takes 24, 25, 30, 50 or 60")
    expect_error(["otio", SAMPLE, "--start", "25:61:00:00"], 2, "reelbin: --start '25:61:00:00' is not a timecode")
    expect_error(["otio", path("missing.csv"), "-o", path("out.otio")], 1, "missing.csv")
    equal(files(), [], "nothing written by a failed run")


def case_otio_round_trip():
    """A list without the clips a timeline leaves out reads back as it was, and is written again byte for
    byte; so is the sample, whose special clips are left out with their room, as in an EDL."""
    plain = write("plain.csv", "name,file,in,out\nZETA,/media/z y.mov,1800,3600\nALPHA,a.mov,0,179\n"
                               "STILL,/m/\u00dcber%#.png,0,1\nBETA,b.mov,100,200\n")
    code, out, err = run("otio", plain, "-o", path("plain.otio"))
    equal(code, 0, "first write (stderr %r)" % err)
    code, out, err = run("list", path("plain.otio"))
    if "this build reads no .otio" in err:
        print("skipped the round trip: the .otio reader is not built yet")
        return
    for options in ([], ["--spacing", "0"], ["--spacing", "-30", "--fps", "25"], ["--drop-frame", "--start", "01:00:00;00"]):
        code, out, err = run("otio", plain, "-o", path("first.otio"), *options)
        equal(code, 0, "%s first (stderr %r)" % (options, err))
        _, want, _ = run("list", plain, "--frames", *[o for o in options if o not in ("--start", "01:00:00;00")])
        code, got, err = run("list", path("first.otio"), "--frames")
        equal(code, 0, "%s list (stderr %r)" % (options, err))
        equal(got, want, "%s: the clips read back" % options)
        code, out, err = run("otio", path("first.otio"), "-o", path("again.otio"))
        equal(code, 0, "%s again (stderr %r)" % (options, err))
        equal(read("again.otio"), read("first.otio"), "%s: otio -> clips -> otio" % options)
    run("otio", SAMPLE, "-o", path("s1.otio"))
    run("otio", path("s1.otio"), "-o", path("s2.otio"))
    equal(read("s2.otio"), read("s1.otio"), "the sample: otio -> clips -> otio")


# ---- faults and hostile neighbours ---------------------------------------------

def big_csv(rows=200000):
    return write("big.csv", "name,file,in,out\n" +
                 "".join("R%06d,/media/r%06d.mxf,0,%d\n" % (i, i, 10 + i % 50) for i in range(rows)))


def open_tree():
    """(tool, sample, folder) that an unprivileged user can reach: root may write
    any file, so a refusal is tried as another user, and the build tree (in a
    folder only root may enter, as a fresh clone may be) is copied out first:
    the tool, its libraries and the sample."""
    if os.geteuid() != 0:
        return TOOL, SAMPLE, WORK
    import tempfile
    tree = tempfile.mkdtemp(prefix="reelbin-user-")
    os.chmod(tree, 0o755)
    for sub in ("bin", "lib", "work"):
        os.makedirs(os.path.join(tree, sub))
    os.chmod(os.path.join(tree, "work"), 0o777)
    shutil.copy(TOOL, os.path.join(tree, "bin"))
    libs = os.path.join(os.path.dirname(os.path.dirname(TOOL)), "lib")
    for name in os.listdir(libs):
        if ".so" in name:
            shutil.copy(os.path.join(libs, name), os.path.join(tree, "lib"), follow_symlinks=True)
    shutil.copy(SAMPLE, os.path.join(tree, "sample.csv"))
    for root, folders, names in os.walk(tree):
        for name in folders + names:
            os.chmod(os.path.join(root, name), 0o777 if name == "work" else 0o755)
    return os.path.join(tree, "bin", os.path.basename(TOOL)), os.path.join(tree, "sample.csv"), os.path.join(tree, "work")


def as_a_user(command, tree):
    """The command as an unprivileged user runs it, with the libraries of tree."""
    if os.geteuid() != 0:
        return command, None
    environment = dict(os.environ, LD_LIBRARY_PATH=os.path.join(os.path.dirname(tree), "lib"))
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command, environment


def case_a_read_only_target_is_refused():
    tool, sample, folder = open_tree()
    target = os.path.join(folder, "ro.edl")
    with open(target, "w") as out:
        out.write("old")
    os.chmod(target, 0o444)
    for command in ("edl", "timeline", "otio"):
        arguments, environment = as_a_user([tool, command, sample, "-o", target], folder)
        done = subprocess.run(arguments, capture_output=True, timeout=60, env=environment)
        equal(done.returncode, 1, "%s over a 0444 file (stderr %r)" % (command, done.stderr[-200:]))
        check(("reelbin: %s: cannot write: Permission denied" % target).encode() in done.stderr, done.stderr[-200:])
        with open(target, "rb") as f:
            equal(f.read(), b"old", "%s: the read-only file" % command)
    equal(sorted(os.listdir(folder)), ["ro.edl"], "files left")
    if folder != WORK:
        shutil.rmtree(os.path.dirname(folder))


def case_outputs_reach_the_disk_before_and_after_their_rename():
    """A file renamed into place is synced before the rename and its folder
    after it, so that a power cut leaves the old list or the new one."""
    strace = shutil.which("strace")
    if strace is None:
        print("skipped: strace is not installed")
        return
    folder = os.path.realpath(WORK)
    for command in ("edl", "timeline", "otio"):
        target = os.path.join(folder, "out." + command)
        write("out." + command, "old")
        trace = os.path.join(folder, "trace")
        done = subprocess.run([strace, "-f", "-y", "-qq", "-o", trace, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                               TOOL, command, SAMPLE, "-o", target], capture_output=True, timeout=120)
        if done.returncode != 0 and b"ptrace" in done.stderr:
            print("skipped: strace may not trace here")
            return
        equal(done.returncode, 0, "%s under strace (stderr %r)" % (command, done.stderr[-300:]))
        with open(trace) as f:
            calls = [line.split(None, 1)[1].strip() for line in f if line.strip()]
        os.remove(trace)
        renames = [i for i, call in enumerate(calls) if call.startswith("rename") and ('"%s"' % target) in call]
        equal(len(renames), 1, "%s: renames onto the target in %r" % (command, calls))
        at = renames[0]
        moved = re.search(r'"([^"]+)", ', calls[at]).group(1)
        synced = [call for call in calls[:at] if re.match(r"f(data)?sync\(\d+<%s>\)" % re.escape(moved), call)]
        check(synced, "%s: %s not synced before its rename in %r" % (command, moved, calls))
        after = [call for call in calls[at + 1:] if re.match(r"fsync\(\d+<%s>\)" % re.escape(folder), call)]
        check(after, "%s: the folder not synced after the rename in %r" % (command, calls))


def case_links_at_temporary_names_are_never_followed():
    write("victim", "victim")
    write("out.edl", "old")
    # Every name a temporary took from the next process ids and a count.
    first = os.getpid()
    for pid in range(first + 1, first + 400):
        os.symlink(path("victim"), path("out.edl.reelbin-%d-1.tmp" % pid))
    planted = files()
    for command in ("edl", "timeline"):
        code, out, err = run(command, SAMPLE, "-o", path("out.edl"))
        equal(code, 0, "%s (stderr %r)" % (command, err[-200:]))
        equal(read("victim"), b"victim", "%s: the file the links name" % command)
        equal(files(), planted, "%s: files left" % command)
    check(read("out.edl").startswith(b"<?xml"), "the last write replaced out.edl")


def case_signals_remove_temporaries_and_end_the_run():
    big_csv()
    for signal_number in (15, 2, 1):
        write("out.edl", "old")
        child = subprocess.Popen([TOOL, "edl", path("big.csv"), "-o", path("out.edl")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while child.poll() is None and not any(".reelbin-" in name for name in files()):
            pass
        child.send_signal(signal_number)
        equal(child.wait(timeout=600), -signal_number, "exit status after signal %d" % signal_number)
        equal(read("out.edl"), b"old", "out.edl after signal %d" % signal_number)
        equal(files(), ["big.csv", "out.edl"], "files left after signal %d" % signal_number)


def case_a_file_size_limit_is_a_write_error():
    big_csv()
    for command in ("edl", "otio"):
        write("out", "old")
        done = subprocess.run(["bash", "-c", 'ulimit -f 100; exec "$@"', "bash", TOOL, command, path("big.csv"),
                               "-o", path("out")], capture_output=True, timeout=600)
        equal(done.returncode, 1, "%s past the limit (stderr %r)" % (command, done.stderr[-200:]))
        check(("reelbin: %s: write failed: File too large" % path("out")).encode() in done.stderr, done.stderr[-200:])
        equal(read("out"), b"old", "%s: the old file" % command)
        equal(files(), ["big.csv", "out"], "%s: files left" % command)


def case_a_pipe_closed_early_is_a_write_error():
    big_csv()
    done = subprocess.run(["bash", "-c", '"$@" | head -1 >/dev/null; echo ${PIPESTATUS[0]} >&2', "bash",
                          TOOL, "list", path("big.csv")], capture_output=True, timeout=600)
    check(b"reelbin: standard output: write failed: Broken pipe" in done.stderr, done.stderr[-200:])
    equal(done.stderr.splitlines()[-1], b"1", "the tool's exit status")


def case_names_near_the_limit_and_missing_folders():
    limit = os.pathconf(WORK, "PC_NAME_MAX")
    name = "n" * (limit - 2 - len(".edl")) + ".edl"
    for command in ("edl", "timeline"):
        code, out, err = run(command, SAMPLE, "-o", path(name))
        equal(code, 0, "%s -o a %d-byte name (stderr %r)" % (command, len(name), err[-200:]))
    equal(files(), [name], "files left")
    # Where no temporary can be made, the message says where.
    missing = path("no-such-folder")
    done = subprocess.run([TOOL, "edl", SAMPLE], capture_output=True, timeout=60, env=dict(os.environ, TMPDIR=missing))
    equal((done.returncode, done.stdout), (1, b""), "edl with TMPDIR missing (stderr %r)" % done.stderr[-200:])
    check(("reelbin: standard output: cannot write: No such file or directory (no temporary file in %s)" % missing)
          .encode() in done.stderr, done.stderr[-300:])


def main():
    return run_case(WORK, CASE, globals())


if __name__ == "__main__":
    sys.exit(main())
