#!/usr/bin/env python3
"""reelbin scan and conform run as a user runs them, on media the ffmpeg
program makes in a scratch folder (no media is kept with the sources).

    reelbin_media_test.py TOOL WORK CASE
"""
import base64
import json
import os
import shutil
import subprocess
import sys

from cases import check, equal, read_terminal, run_case

TOOL, WORK, CASE = sys.argv[1:4]

# 2024-05-06T07:08:09Z as 100 ns ticks since 1601, as the clip keeps it.
TAGGED = 133594528890000000
TAG = "2024-05-06T07:08:09Z"


def run(*args, cwd=None):
    done = subprocess.run([TOOL] + [str(a) for a in args], capture_output=True, timeout=600, cwd=cwd or WORK)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + list(args), check=True, cwd=WORK, timeout=120)


def make_media():
    """The media folder every case uses, under WORK/media."""
    os.makedirs(os.path.join(WORK, "media", "seq"))
    os.makedirs(os.path.join(WORK, "media", "inner"))
    pattern = lambda rate: ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=" + rate, "-f", "lavfi", "-i", "sine=sample_rate=48000"]
    ffmpeg(*pattern("25"), "-t", "3", "-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00",
           "-metadata", "reel_name=TAPE01", "-metadata", "creation_time=" + TAG, "-f", "mxf", "media/news.mxf")
    ffmpeg(*pattern("30000/1001"), "-t", "3", "-c:v", "mpeg4", "-c:a", "aac", "-timecode", "01:00:00;00",
           "-metadata", "creation_time=" + TAG, "media/ntsc.mov")
    ffmpeg(*pattern("24"), "-t", "2", "-c:v", "mpeg4", "-c:a", "aac", "media/film.mp4")
    ffmpeg("-f", "lavfi", "-i", "sine", "-t", "2", "media/tone.wav")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "12", "media/seq/shot_%04d.png")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "3", "-c:v", "mpeg4", "-movflags", "+faststart",
           "media/whole.mov")
    ffmpeg(*pattern("25"), "-t", "1", "-c:v", "mpeg4", "-c:a", "aac", "media/Überfahrt Nacht.mp4")
    ffmpeg(*pattern("25"), "-t", "1", "-c:v", "mpeg4", "-c:a", "aac", "media/inner/deep.mov")
    with open(os.path.join(WORK, "media", "whole.mov"), "rb") as f:
        whole = f.read()
    with open(os.path.join(WORK, "media", "cut.mov"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    os.remove(os.path.join(WORK, "media", "whole.mov"))
    with open(os.path.join(WORK, "media", "junk.mov"), "w") as f:
        f.write("not a movie\n")
    with open(os.path.join(WORK, "media", "notes.txt"), "w") as f:
        f.write("shot list\n")


def file_time(name):
    """A file's modification time as the clip's ticks."""
    return int((os.stat(os.path.join(WORK, name)).st_mtime + 11644473600) * 10**7)


def csv_rows(text):
    lines = [line for line in text.splitlines() if not line.startswith("#")]
    equal(lines[0], "name,file,in,out,dur,created,mark", "the CSV's header line")
    return [line.split(",") for line in lines[1:]]


def case_scan_makes_a_clip_of_each_file():
    make_media()
    code, out, err = run("scan", "media", "--fps", "25", "--recursive")
    equal(code, 1, "scan of a folder with a file that is not media (stderr %r)" % err)
    check(out.startswith("# scanned at 25 fps: load with --fps 25\n"), out[:80])
    rows = {row[1]: row for row in csv_rows(out)}
    # name, in, out, created: tagged, else the file's own time (checked below)
    want = {
        "media/news.mxf": ("news", "900000", "900075", str(TAGGED)),
        # 01:00:00;00 drop frame is frame 107892 at 30, an hour: 90000 at 25;
        # its 90 frames at 29.97 last 75.075 frames at 25
        "media/ntsc.mov": ("ntsc", "90000", "90075", str(TAGGED)),
        "media/film.mp4": ("film", "0", "50", None),
        "media/tone.wav": ("tone", "0", "50", None),
        "media/seq/shot_%04d.png": ("shot", "0", "12", None),
        "media/cut.mov": ("cut", "0", None, None),
        "media/Überfahrt Nacht.mp4": ("Überfah", "0", "25", None),
        "media/inner/deep.mov": ("deep", "0", "25", None),
    }
    equal(sorted(rows), sorted(want), "the files scanned into clips")
    for file, (name, src_in, src_out, created) in want.items():
        row = rows[file]
        equal(row[0], name, file + ": name")
        equal(row[2], src_in, file + ": in")
        if src_out is not None:
            equal(row[3], src_out, file + ": out")
        if created is not None:
            equal(row[5], created, file + ": created")
        else:
            shown = file if "%" not in file else "media/seq/shot_0001.png"
            check(abs(int(row[5]) - file_time(shown)) < 5 * 10**7, "%s: created %s is the file's" % (file, row[5]))
    # Half a copy holds fewer pictures than its header says.
    check(0 < int(rows["media/cut.mov"][3]) < 75, "cut.mov's out: %s" % rows["media/cut.mov"][3])
    for line in [
        "reelbin: media/junk.mov: not read as media: not a media file FFmpeg reads",
        "reelbin: media/cut.mov: cut short: its header gives 75 frames, it holds %s whole" % rows["media/cut.mov"][3],
        "reelbin: media/news.mxf: reel TAPE01",
        "reelbin: media/ntsc.mov: its 30000/1001 fps does not convert to whole frames at 25 fps: "
        "its range is rounded to the nearest frames",
        "reelbin: scan: 9 files, 8 clips at 25 fps, 1 not media, 2 converted from another rate (1 rounded), 1 cut short, "
        "1 other files skipped; reels: TAPE01 (news)",
    ]:
        check(line in err.splitlines(), "stderr has %r:\n%s" % (line, err))


def case_scan_counts_at_the_first_pictures_rate_and_drop_frame():
    make_media()
    for file, first, clip in [
        ("media/ntsc.mov", "# scanned at 30 fps drop frame: load with --fps 30 --drop-frame", "107892,107982"),
        ("media/news.mxf", "# scanned at 25 fps: load with --fps 25", "900000,900075"),
        ("media/film.mp4", "# scanned at 24 fps: load with --fps 24", "0,48"),
        # Sound alone has no rate of its own: the tool's default.
        ("media/tone.wav", "# scanned at 30 fps: load with --fps 30", "0,60"),
    ]:
        code, out, err = run("scan", file)
        equal(code, 0, "scan %s (stderr %r)" % (file, err))
        equal(out.splitlines()[0], first, file + ": the list's counting")
        check(("," + clip + ",") in out.splitlines()[2], file + ": " + out)
    # A drop-frame list's EDL says so, and loads back to the same clip.
    code, out, err = run("scan", "media/ntsc.mov", "-o", "ntsc.edl")
    equal(code, 0, "scan -o ntsc.edl (stderr %r)" % err)
    with open(os.path.join(WORK, "ntsc.edl")) as f:
        edl = f.read()
    check("FCM: DROP FRAME" in edl and "01:00:00;00 01:00:03;00" in edl, edl)
    code, out, err = run("list", "ntsc.edl", "--frames")
    check("107892" in out and "107982" in out, out)


def case_scan_writes_each_output():
    make_media()
    code, out, err = run("scan", "media/news.mxf", "media/film.mp4", "--fps", "25", "-o", "list.otio")
    equal(code, 0, "scan -o list.otio (stderr %r)" % err)
    with open(os.path.join(WORK, "list.otio")) as f:
        timeline = json.load(f)
    clips = [item for item in timeline["tracks"]["children"][0]["children"] if item["OTIO_SCHEMA"].startswith("Clip")]
    equal([(c["name"], c["media_references"]["DEFAULT_MEDIA"]["target_url"]) for c in clips],
          [("film", "media/film.mp4"), ("news", "media/news.mxf")], "the .otio's clips")
    # The MXF's reel, where OpenTimelineIO's CMX 3600 adapter keeps one.
    equal([c["metadata"].get("cmx_3600") for c in clips], [None, {"reel": "TAPE01"}], "the .otio's reels")
    code, out, err = run("list", "list.otio", "--frames")
    equal(code, 0, "the .otio loads back (stderr %r)" % err)
    code, out, err = run("scan", "media", "-o", "page.html")
    with open(os.path.join(WORK, "page.html"), encoding="utf-8") as f:
        page = f.read()
    data = json.loads(page.split('<script type="application/json" id="reelbin-data">')[1].split("</script>")[0])
    equal((data["title"], data["count"], data["fps"]), ("media", 6, 25), "the page's list")
    # A CSV written by scan loads back as the same clips.
    run("scan", "media", "--fps", "25", "-o", "list.csv")
    code, listed, err = run("list", "list.csv", "--fps", "25", "--frames")
    equal(code, 0, "list of the scanned CSV (stderr %r)" % err)
    check(["news", "media/news.mxf", "900000", "900075"] in [line.split()[:4] for line in listed.splitlines()], listed)


def case_scan_walks_folders_inside_only_with_recursive():
    make_media()
    os.symlink("..", os.path.join(WORK, "media", "inner", "loop"))
    code, out, err = run("scan", "media", "--fps", "25")
    check("media/inner/deep.mov" not in out, "no --recursive: " + out)
    code, out, err = run("scan", "media", "--fps", "25", "--recursive")
    equal([row[1] for row in csv_rows(out) if row[1].startswith("media/inner")], ["media/inner/deep.mov"],
          "--recursive, a link to a folder not followed")
    # A file named by the user is probed whatever its name; nothing named
    # is ever a command or one of FFmpeg's protocols.
    shutil.copy(os.path.join(WORK, "media", "news.mxf"), os.path.join(WORK, "concat:news.mxf|x"))
    shutil.copy(os.path.join(WORK, "media", "news.mxf"), os.path.join(WORK, "$(touch pwned);x.mxf"))
    code, out, err = run("scan", "concat:news.mxf|x", "$(touch pwned);x.mxf", "media/notes.txt", "gone.mov")
    equal(code, 1, "scan of odd names (stderr %r)" % err)
    equal([row[1] for row in csv_rows(out)], ["$(touch pwned);x.mxf", "concat:news.mxf|x"], "files scanned")
    check(not os.path.exists(os.path.join(WORK, "pwned")), "a name ran as a command")
    for line in ["reelbin: gone.mov: no such file or folder",
                 "reelbin: media/notes.txt: not read as media: not a media file FFmpeg reads"]:
        check(line in err.splitlines(), "stderr has %r:\n%s" % (line, err))


def write(name, text):
    with open(os.path.join(WORK, name), "w", encoding="utf-8") as f:
        f.write(text)
    return name


def case_conform_a_list_that_fits():
    make_media()
    run("scan", "media", "--fps", "25", "-o", "media-list.csv")
    fits = write("fits.csv", "name,file,in,out\n"
                             "NEWS,media/news.mxf,900000,900075\n"
                             "TONE,media/tone.wav,10,50\n"
                             "SHOT,media/seq/shot_%04d.png,0,12\n")
    code, out, err = run("conform", fits, "--fps", "25", "--media", "media")
    equal((code, out), (0, ""), "conform of a list that fits (stderr %r)" % err)
    equal(err.splitlines()[-1], "reelbin: conform: 3 clips, 3 fit, 0 missing, 0 past the media, 0 rates disagree",
          "summary")
    # An EDL of the media, found by its source file comments.
    run("scan", "media/news.mxf", "media/tone.wav", "--fps", "25", "-o", "media.edl")
    # An EDL carries no rate: the list's is --fps.
    code, out, err = run("conform", "media.edl", "--fps", "25", "--media", "media")
    equal(code, 0, "conform of the scan's own EDL (stderr %r)" % err)
    check(err.splitlines()[-1].startswith("reelbin: conform: 2 clips, 2 fit, 0 missing"), err)


def case_conform_reports_what_does_not_fit():
    make_media()
    lines = write("bad.csv", "name,file,in,out\n"
                             "NEWS,media/news.mxf,900000,900075\n"
                             "GONE,media/gone.mov,0,50\n"
                             "LONG,media/news.mxf,900000,900100\n"
                             "EARLY,media/news.mxf,899990,900010\n"
                             "FILM,media/film.mp4,0,40\n"
                             "MOVED,elsewhere/tone.wav,0,50\n"
                             "TAPE01,tapes/unknown.mxf,900000,900010\n"
                             "JUNK,media/junk.mov,0,10\n")
    code, out, err = run("conform", lines, "--fps", "25", "--media", "media")
    equal((code, out), (1, ""), "conform of a list that does not fit (stderr %r)" % err)
    want = [
        "reelbin: bad.csv:3: GONE: media missing: no file 'media/gone.mov' (by path or file name), nor reel 'GONE'",
        "reelbin: bad.csv:4: LONG: range: its source 10:00:00:00 to 10:00:04:00 runs past the media's "
        "10:00:00:00 to 10:00:03:00 ('media/news.mxf')",
        "reelbin: bad.csv:5: EARLY: range: its source 09:59:59:15 to 10:00:00:10 runs past the media's "
        "10:00:00:00 to 10:00:03:00 ('media/news.mxf')",
        "reelbin: bad.csv:6: FILM: rate: the list counts 25 fps, 'media/film.mp4' 24 fps",
        "reelbin: bad.csv:7: MOVED: fits (found by file name as media/tone.wav)",
        "reelbin: bad.csv:8: TAPE01: fits (found by reel as media/news.mxf)",
        "reelbin: bad.csv:9: JUNK: media 'media/junk.mov' not read: not a media file FFmpeg reads",
        "reelbin: conform: 8 clips, 3 fit, 1 missing, 2 past the media, 1 rate disagrees, 1 media not read",
    ]
    equal(err.splitlines()[1:], want, "what conform reports")


def case_timeline_posters_in_the_page():
    make_media()
    listed = write("posters.csv", "name,file,in,out\n"
                                  "NEWS,media/news.mxf,900025,900075\n"
                                  "SHOT,media/seq/shot_%04d.png,3,12\n"
                                  "TONE,media/tone.wav,0,50\n"
                                  "GONE,media/gone.mov,0,50\n")
    code, out, err = run("timeline", listed, "--fps", "25", "--posters", "-o", "page.html")
    equal(code, 0, "timeline --posters (stderr %r)" % err)
    for line in ["reelbin: posters.csv: TONE: no poster: media 'media/tone.wav' missing or without pictures",
                 "reelbin: posters.csv: GONE: no poster: media 'media/gone.mov' missing or without pictures",
                 "reelbin: 2 of 4 clips without a poster"]:
        check(line in err.splitlines(), "stderr has %r:\n%s" % (line, err))
    with open(os.path.join(WORK, "page.html"), encoding="utf-8") as f:
        page = f.read()
    data = json.loads(page.split('<script type="application/json" id="reelbin-data">')[1].split("</script>")[0])
    posters = [base64.b64decode(p) for p in data["posters"]]
    # In name order: GONE, NEWS, SHOT, TONE.
    equal([p[:3] == b"\xff\xd8\xff" for p in posters], [False, True, True, False], "JPEG posters in name order")
    equal([len(p) for p in posters][0::3], [0, 0], "no poster where the media is missing or has no pictures")
    # Without --posters the page carries none; an SVG takes none.
    run("timeline", listed, "--fps", "25", "-o", "plain.html")
    with open(os.path.join(WORK, "plain.html"), encoding="utf-8") as f:
        plain = f.read()
    plain = json.loads(plain.split('<script type="application/json" id="reelbin-data">')[1].split("</script>")[0])
    check("posters" not in plain, "a page without --posters")
    code, out, err = run("timeline", listed, "--posters", "-o", "x.svg")
    equal(code, 2, "--posters with an SVG")
    check(err.startswith("reelbin: --posters needs -o OUT.html"), err)


def case_scan_of_many_files_shows_progress_on_a_terminal():
    import pty
    os.makedirs(os.path.join(WORK, "many"))
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "1", "-c:v", "mpeg4", "many/c000.mov")
    for i in range(1, 30):
        shutil.copy(os.path.join(WORK, "many", "c000.mov"), os.path.join(WORK, "many", "c%03d.mov" % i))
    main_end, tty_end = pty.openpty()
    done = subprocess.Popen([TOOL, "scan", "many", "-o", "many.csv"], stderr=tty_end, cwd=WORK)
    os.close(tty_end)
    seen = read_terminal(main_end)
    equal(done.wait(timeout=120), 0, "exit status (stderr %r)" % seen[-300:])
    os.close(main_end)
    check(b"\rscanning 30 of 30 files" in seen, "progress line: %r" % seen[-300:])
    check(seen.rstrip().endswith(b"reelbin: scan: 30 files, 30 clips at 25 fps"), "summary after the progress: %r" % seen[-200:])
    # Not on a pipe.
    code, out, err = run("scan", "many", "-o", "many.csv")
    check("scanning" not in err, err)


def case_scan_and_conform_usage():
    for args, message in [
        (["scan"], "reelbin: no PATH given"),
        (["scan", ".", "--bogus"], "reelbin: unknown option '--bogus'"),
        (["conform", "x.csv"], "reelbin: conform needs --media PATH"),
        (["conform", "--media", "."], "reelbin: no INPUT given"),
    ]:
        code, out, err = run(*args)
        equal(code, 2, "exit status of %s" % args)
        check(err.startswith(message), "%s: %r" % (args, err))
    for command in ("scan", "conform"):
        code, out, err = run(command, "--help")
        equal(code, 0, command + " --help")
        check(out.startswith("usage: reelbin " + command), out)


def main():
    global WORK, TOOL
    WORK = os.path.abspath(WORK)
    TOOL = os.path.abspath(TOOL)
    return run_case(WORK, CASE, globals())


if __name__ == "__main__":
    sys.exit(main())
