"""Clip lists loaded through reelbin_load: the clips, notices and summary of
small lists, the same clips and notices as the reelbin tool's for each of
them and for every sample EDL, the sources and options a load takes, the
errors it raises and the callbacks it calls."""
import os
import re
import subprocess
from pathlib import Path

import pytest

import reelbin

BUILD = os.environ.get("REELBIN_TEST_BUILD")
TOOL = Path(BUILD) / "bin" / "reelbin" if BUILD else None
SAMPLES = Path(os.environ.get("REELBIN_TEST_SOURCE", Path(__file__).resolve().parents[1])).parent / "samples" / "edl"

needs_tool = pytest.mark.skipif(TOOL is None or not TOOL.is_file(),
                                reason="needs the reelbin tool of the build tree (REELBIN_TEST_BUILD)")


def clips_of(space):
    """(name, file, src_in, src_out, timeline_in, timeline_dur) of each clip in name order."""
    return [(clip.name, clip.file, clip.src_in, clip.src_out, clip.timeline_in, clip.timeline_dur) for clip in space]


def notices_of(notices):
    return [(notice.kind, notice.line, notice.text) for notice in notices]


def outcome(space, source, **options):
    """What a load did: (result or None, notices, LoadError status name or None)."""
    try:
        result = reelbin.load(space, source, **options)
    except reelbin.LoadError as error:
        return error.result, error.notices, error.name
    return result, result.notices, None


# ---- the tool ---------------------------------------------------------------------
TOOL_OPTIONS = {"keep_going": lambda value: ["--keep-going"] if value else [],
                "spacing": lambda value: ["--spacing", str(value)],
                "fps": lambda value: ["--fps", str(value)],
                "drop_frame": lambda value: ["--drop-frame"] if value else []}


def run_tool(command, path, options):
    arguments = [str(TOOL), command, str(path)] + [word for key, value in options.items()
                                                   for word in TOOL_OPTIONS[key](value)]
    if command == "list":
        arguments.append("--frames")
    # The tool carries its own sanitizer runtime where it has one; the one
    # preloaded into this interpreter must not reach it.
    environment = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    run = subprocess.run(arguments, capture_output=True, timeout=120, env=environment)
    return (run.returncode, run.stdout.decode("utf-8", "surrogateescape"),
            run.stderr.decode("utf-8", "surrogateescape").splitlines())


def tool_line(notice):
    """The tool's line for a notice: "reelbin: " and the notice, with the tool's own hint for its option."""
    hint = " (--keep-going uses the rest)" if notice.kind == "nothing loaded" else ""
    return f"reelbin: {notice}{hint}"


def tool_table(text):
    """The clips of `reelbin list --frames` as clips_of gives them, and its last line's count and spacing."""
    lines = text.splitlines()
    file_column = lines[0].index("FILE")
    rows = []
    for line in lines[1:-1]:
        name = line[:file_column].rstrip(" ")
        file, src_in, src_out, tl_in, tl_out, duration = line[file_column:].rsplit(None, 5)
        rows.append((name, file.rstrip(" "), int(src_in), int(src_out), int(tl_in), int(duration)))
        assert int(tl_out) == int(tl_in) + int(duration), line
    count, spacing = re.fullmatch(r"(\d+) clips?, spacing (-?\d+) frames", lines[-1]).groups()
    assert int(count) == len(rows)
    return rows, int(spacing)


def assert_as_the_tool_loads(path, scratch, **options):
    """Loads path here and with `reelbin list` and `reelbin edl`: the same clips,
    spacing and notices, and the same EDL written of them (into scratch); the
    LoadError status name of a load that fails, else None."""
    with reelbin.ClipSpace() as space:
        result, notices, failed = outcome(space, str(path), **options)
        expected_lines = [tool_line(notice) for notice in notices]
        status, table, said = run_tool("list", path, options)
        assert said == expected_lines
        assert (status != 0) == (failed is not None), said
        if failed:
            return failed
        assert tool_table(table) == (clips_of(space), space.spacing)

        status, edl, said = run_tool("edl", path, options)
        # The write check's own notices come after the load's.
        assert said[:len(expected_lines)] == expected_lines
        if status == 0:
            written = scratch / "written-by-python.edl"
            title = result.title if result.title is not None else path.stem
            space.write_edl(written, title=title, start=result.record_start or 0, drop_frame=result.drop_frame,
                            **({"fps": options["fps"]} if "fps" in options else {}))
            assert written.read_bytes().decode("utf-8", "surrogateescape") == edl
    return None


# ---- small lists -------------------------------------------------------------------
TAKES = b"""TITLE: takes
FCM: NON-DROP FRAME

001  CAM2     V     C        00:00:10:00 00:00:12:00 01:00:00:00 01:00:02:00
002  CAM2     V     C        00:00:20:00 00:00:21:00 01:00:02:00 01:00:03:00
002  CAM2     A     C        00:00:20:00 00:00:21:00 01:00:02:00 01:00:03:00
"""

NAMES = """TITLE: crossings
FCM: NON-DROP FRAME

001  AX       V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00
* FROM CLIP NAME: \u00dcberfahrt nach Hiddensee
002  AX       V     C        00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00
* FROM CLIP NAME: \u00dcberfahrt zur\u00fcck
* SOURCE FILE: /media/r\u00fcgen/zur\u00fcck.mov
""".encode()

SPACED = b"""TITLE: three
FCM: NON-DROP FRAME

001  NEWS     V     C        00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00
002  SPORT    V     C        00:00:00:00 00:00:02:00 01:00:01:10 01:00:03:10
003  WEATHER  V     C        00:00:00:00 00:00:01:00 01:00:03:20 01:00:04:20
"""

RENAMES = b"""name,file,in,out
NEWS,/media/news-early.mov,0,100
NEWS,/media/news-late.mov,0,50
SPORT,/media/sport.mxf,0,600
SPORT,/media/sport.mxf,60,600
"""

BAD_ROW = b"name,file,in,out\nA,/a.mxf,0,10\nB,/b.mxf,xx,10\nC,/c.mxf,0,10\n"

BAD_EVENT = b"""TITLE: bad
FCM: NON-DROP FRAME

001  A        V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00
002  B        V     C        00:00:00:00 00:00:01:30 00:00:01:00 00:00:02:00
003  C        V     C        00:00:00:00 00:00:01:00 00:00:02:00 00:00:03:00
"""

# (list, file name, options, clips, notices but the summary, summary fields)
LISTS = {
    "a repeated take is a clip of its own, a repeated event merges": (
        TAKES, "takes.edl", {},
        [("CAM2", "CAM2", 300, 360, 0, 60), ("CAM2~2", "CAM2", 600, 630, 60, 30)],
        [("renamed", 5, "CAM2 from CAM2 stored as CAM2~2 (CAM2 is taken)"),
         ("merged", 6, "event 002 (A) repeats the take of line 5, merged into CAM2~2"),
         ("not applied", 6, "channels other than V not applied (A the first): a clip holds one source range, "
                            "not its channels (1 line)")],
        {"kind": "edl", "read": 3, "stored": 2, "renamed": 1, "merged": 1, "not_applied": 1, "spacing": 0,
         "record_start": 108000, "title": "takes"}),
    "a name is cut on a UTF-8 character and its repeat keeps eight bytes": (
        NAMES, "crossings.edl", {},
        [("\u00dcberfah", "AX", 0, 30, 0, 30), ("\u00dcberf~2", "/media/r\u00fcgen/zur\u00fcck.mov", 30, 60, 30, 30)],
        [("renamed", 4, "\u00dcberfahrt nach Hiddensee from AX stored as \u00dcberfah (a clip name keeps 8 bytes)"),
         ("renamed", 6, "\u00dcberfahrt zur\u00fcck from /media/r\u00fcgen/zur\u00fcck.mov stored as \u00dcberf~2 "
                        "(\u00dcberfah is taken)")],
        {"kind": "edl", "read": 2, "stored": 2, "renamed": 2, "spacing": 0, "record_start": 0}),
    "an EDL lays its clips out at its own spacing": (
        SPACED, "three.edl", {},
        [("NEWS", "NEWS", 0, 30, 0, 30), ("SPORT", "SPORT", 0, 60, 40, 60), ("WEATHER", "WEATHER", 0, 30, 110, 30)],
        [],
        {"kind": "edl", "read": 3, "stored": 3, "spacing": 10, "record_start": 108000, "title": "three"}),
    "a spacing given lays an EDL out at it instead": (
        SPACED, "three.edl", {"spacing": 5},
        [("NEWS", "NEWS", 0, 30, 0, 30), ("SPORT", "SPORT", 0, 60, 35, 60), ("WEATHER", "WEATHER", 0, 30, 100, 30)],
        [("not applied", 5, "record gaps and overlaps not applied: the clip space lays clips 5 frames apart "
                            "(2 lines)")],
        {"spacing": 5, "not_applied": 2, "record_start": 108000}),
    "a CSV renames a taken name and replaces a clip of the same name and file": (
        RENAMES, "renames.csv", {},
        [("NEWS", "/media/news-early.mov", 0, 100, 0, 100), ("NEWSAAAA", "/media/news-late.mov", 0, 50, 400, 50),
         ("SPORT", "/media/sport.mxf", 60, 600, 750, 540)],
        [("renamed", 3, "NEWS from /media/news-late.mov stored as NEWSAAAA"),
         ("replaced", 5, "SPORT from /media/sport.mxf replaced SPORT from /media/sport.mxf")],
        {"kind": "csv", "read": 4, "stored": 3, "renamed": 1, "replaced": 1, "spacing": 300, "record_start": None,
         "title": None}),
    "keep_going loads the rows around a bad one": (
        BAD_ROW, "bad.csv", {"keep_going": True},
        [("A", "/a.mxf", 0, 10, 0, 10), ("C", "/c.mxf", 0, 10, 310, 10)],
        [("error", 3, "in 'xx' is neither frames nor a timecode at 30 fps")],
        {"kind": "csv", "read": 2, "stored": 2, "error_lines": 1}),
    "keep_going loads the events around a bad one": (
        BAD_EVENT, "bad.edl", {"keep_going": True},
        [("A", "A", 0, 30, 0, 30), ("C", "C", 0, 30, 60, 30)],
        [("error", 5, "source out frame 30 too large for 30 fps")],
        {"kind": "edl", "read": 2, "stored": 2, "error_lines": 1}),
    "a CSV counts timecodes at the rate asked for": (
        b"name,file,in,out\nA,/a.mxf,00:00:01:00,00:00:02:05\n", "rate.csv", {"fps": 25},
        [("A", "/a.mxf", 25, 55, 0, 30)], [], {"kind": "csv", "read": 1, "drop_frame": False}),
    "an EDL's FCM: counts drop frame": (
        b"FCM: DROP FRAME\n\n001  CAM1     V     C        00:00:00;00 00:01:00;02 00:00:00;00 00:01:00;02\n",
        "drop.edl", {}, [("CAM1", "CAM1", 0, 1800, 0, 1800)], [], {"kind": "edl", "drop_frame": True}),
}


@pytest.fixture(params=sorted(LISTS), ids=lambda key: key.replace(" ", "-"))
def small_list(request, scratch):
    text, file_name, options, clips, notices, summary = LISTS[request.param]
    path = scratch / file_name
    path.write_bytes(text)
    return path, options, clips, notices, summary


def test_a_small_list_loads_its_clips_notices_and_summary(space, small_list):
    path, options, clips, notices, summary = small_list
    result = reelbin.load(space, path, **options)
    assert clips_of(space) == clips
    assert notices_of(result.notices[:-1]) == notices
    assert [str(notice) for notice in result.notices[:-1]] == [f"{path}:{line}: {text}" for _, line, text in notices]
    assert {key: getattr(result, key) for key in summary} == summary
    last = result.notices[-1]
    assert (last.kind, last.line, last.severity, str(last)) == ("summary", 0, reelbin.RBL_SEVERITY_INFO,
                                                                f"{path}: {last.text}")
    assert space.spacing == result.spacing and result.stored == len(space)


@needs_tool
def test_a_small_list_loads_as_the_tool_loads_it(small_list, scratch):
    path, options, *_ = small_list
    assert assert_as_the_tool_loads(path, scratch, **options) is None


SAMPLE_PATHS = sorted(SAMPLES.glob("*.edl"))
SUMMARY = re.compile(r"(\d+) (?:events?|rows?) read, (\d+) clips? stored, (\d+) renamed, (\d+) merged, "
                     r"(\d+) replaced, (\d+) not applied(?:, (\d+) files? from the source table)?"
                     r"(?:, (\d+) lines? with errors left out)?(?:, (\d+) special clips? left out)?")


@needs_tool
@pytest.mark.parametrize("options", [{}, {"keep_going": True}, {"spacing": 7}], ids=["as-is", "keep-going", "spacing"])
@pytest.mark.parametrize("sample", SAMPLE_PATHS, ids=[path.name for path in SAMPLE_PATHS])
def test_every_sample_loads_as_the_tool_loads_it(sample, options, scratch):
    assert_as_the_tool_loads(sample, scratch, **options)


# Samples no load reads a line of, kept going or not.
UNREADABLE_SAMPLES = {"utf16.edl"}


@pytest.mark.parametrize("sample", SAMPLE_PATHS, ids=[path.name for path in SAMPLE_PATHS])
def test_every_sample_s_summary_is_its_summary_line(space, sample):
    result, notices, failed = outcome(space, sample, keep_going=True)
    if sample.name in UNREADABLE_SAMPLES:
        assert failed == "RBL_E_UNREADABLE" and [notice.kind for notice in notices] == ["unreadable"], notices
        return
    assert failed is None, notices
    counts = SUMMARY.fullmatch(notices[-1].text)
    assert counts, notices[-1].text
    numbers = [int(value or 0) for value in counts.groups()]
    assert numbers == [result.read, result.stored, result.renamed, result.merged, result.replaced,
                       result.not_applied, result.from_table, result.error_lines, result.left_out_of_edl]
    assert result.kind == "edl" and result.stored == len(space) and result.spacing == space.spacing


TABLE = b"""TITLE: table
FCM: NON-DROP FRAME

001  A001C003 V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00
* FROM CLIP NAME:  INTERVIEW
002  B002C010 V     C        02:00:00:00 02:00:01:00 00:00:01:00 00:00:02:00
* FROM CLIP NAME:  CUTAWAY
* SOURCE FILE: B002C010_GRADED.MXF
>>> SOURCE A001C003 A001C003_220101_R1AB 060A2B340101010101010F0013000000
* SOURCE FILE: A001C003_220101_R1AB.MOV
>>> SOURCE B002C010 B002C010_220102_R2CD 060A2B340101010101010F0013000001
* SOURCE FILE: B002C010_220102_R2CD.MOV
"""


def test_an_event_without_a_file_takes_its_reel_s_from_the_source_table(space):
    result = reelbin.load(space, TABLE)
    assert [(clip.name, clip.file) for clip in space] == [("CUTAWAY", "B002C010_GRADED.MXF"),
                                                          ("INTERVIE", "A001C003_220101_R1AB.MOV")]
    assert result.from_table == 1
    assert result.notices[-1].text.endswith(", 1 file from the source table")


# ---- failures ------------------------------------------------------------------------
@pytest.mark.parametrize("text, file_name, line", [(BAD_ROW, "bad.csv", 3), (BAD_EVENT, "bad.edl", 5)])
def test_a_list_with_an_error_line_loads_nothing(space, scratch, text, file_name, line):
    space.add("KEEP", "/media/keep.mxf", 0, 10)
    path = scratch / file_name
    path.write_bytes(text)
    with pytest.raises(reelbin.LoadError) as raised:
        reelbin.load(space, path)
    error = raised.value
    assert (error.status, error.name) == (reelbin.RBL_E_LINES, "RBL_E_LINES")
    assert isinstance(error, reelbin.ReelbinError)
    assert [(notice.kind, notice.line, notice.severity) for notice in error.notices] == [
        ("error", line, reelbin.RBL_SEVERITY_ERROR), ("nothing loaded", 0, reelbin.RBL_SEVERITY_ERROR)]
    assert error.notices[-1].text == "1 line with errors, nothing loaded"
    assert str(error) == f"{path}: 1 line with errors, nothing loaded: RBL_E_LINES"
    assert error.result.error_lines == 1 and error.result.read == 0
    assert [clip.name for clip in space] == ["KEEP"]


def unreadable_sources(scratch):
    (scratch / "folder.csv").mkdir(exist_ok=True)
    (scratch / "empty.csv").write_bytes(b"")
    (scratch / "headless.csv").write_bytes(b"NEWS,/media/news.mxf,0,100\n")
    return {"missing": scratch / "missing.csv", "folder": scratch / "folder.csv", "empty": scratch / "empty.csv",
            "headless": scratch / "headless.csv"}


@pytest.mark.parametrize("which", ["missing", "folder", "empty", "headless"])
def test_an_unreadable_input_raises_and_loads_nothing(space, scratch, which):
    space.add("KEEP", "/media/keep.mxf", 0, 10)
    path = unreadable_sources(scratch)[which]
    seen = []
    with pytest.raises(reelbin.LoadError) as raised:
        reelbin.load(space, path, on_notice=seen.append)
    error = raised.value
    assert (error.status, error.name) == (reelbin.RBL_E_UNREADABLE, "RBL_E_UNREADABLE")
    assert [(notice.kind, notice.file, notice.severity) for notice in error.notices] == [
        ("unreadable", str(path), reelbin.RBL_SEVERITY_ERROR)]
    assert seen == list(error.notices)
    assert [clip.name for clip in space] == ["KEEP"]


@needs_tool
@pytest.mark.parametrize("which", ["missing", "folder", "empty", "headless"])
def test_an_unreadable_input_fails_as_in_the_tool(scratch, which):
    assert assert_as_the_tool_loads(unreadable_sources(scratch)[which], scratch) == "RBL_E_UNREADABLE"


@pytest.mark.parametrize("options", [{"fps": 29}, {"fps": 25, "drop_frame": True}, {"spacing": -1}])
def test_options_the_library_refuses_raise_with_its_notice(space, options):
    with pytest.raises(reelbin.LoadError) as raised:
        reelbin.load(space, RENAMES, **options)
    assert raised.value.status == reelbin.RBL_E_OPTIONS and len(raised.value.notices) == 1
    assert raised.value.notices[0].severity == reelbin.RBL_SEVERITY_ERROR
    assert len(space) == 0


@pytest.mark.parametrize("options", [{"fps": 0}, {"fps": True}, {"fps": "30"}, {"spacing": 1 << 31},
                                     {"spacing": -(1 << 31) - 1}, {"spacing": 2.5}, {"kind": "xml"},
                                     {"name": "a\0b"}])
def test_options_no_load_can_take_raise_value_error(space, options):
    with pytest.raises(ValueError):
        reelbin.load(space, RENAMES, **options)


def test_a_closed_clip_space_is_not_loaded():
    space = reelbin.ClipSpace()
    space.close()
    with pytest.raises(reelbin.ReelbinError) as raised:
        reelbin.load(space, RENAMES)
    assert raised.value.status == reelbin.RBN_E_NULL_HANDLE


# ---- sources -------------------------------------------------------------------------
def test_a_path_or_the_bytes_load_the_same_clips(scratch):
    path = scratch / "renames.csv"
    path.write_bytes(RENAMES)
    (scratch / "-").write_bytes(RENAMES)
    sources = {"bytes": (RENAMES, "<text>"), "bytearray": (bytearray(RENAMES), "<text>"),
               "memoryview": (memoryview(RENAMES), "<text>"), "str": (str(path), str(path)),
               "Path": (path, str(path)), "a file named -": ("-", "-")}
    loaded = {}
    cwd = os.getcwd()
    os.chdir(scratch)
    try:
        for what, (source, shown) in sources.items():
            with reelbin.ClipSpace() as space:
                result = reelbin.load(space, source)
                assert {notice.file for notice in result.notices} == {shown}, what
                loaded[what] = clips_of(space)
    finally:
        os.chdir(cwd)
    assert all(clips == loaded["bytes"] for clips in loaded.values()), loaded
    assert len(loaded["bytes"]) == 3


def test_name_is_how_notices_name_the_input(space):
    result = reelbin.load(space, RENAMES, name="bulletin\tlist")
    assert {notice.file for notice in result.notices} == {"bulletin\\tlist"}
    assert str(result.notices[0]) == "bulletin\\tlist:3: NEWS from /media/news-late.mov stored as NEWSAAAA"


@pytest.mark.parametrize("file_name, text, kind, read_as, failed", [
    ("list.txt", SPACED, "auto", "edl", None),         # begins like an EDL
    ("list.txt", RENAMES, "auto", "csv", None),
    ("list.edl", RENAMES, "auto", "edl", "RBL_E_LINES"),  # named like one
    ("list.edl", RENAMES, "csv", "csv", None),
    ("list.csv", SPACED, "csv", "csv", "RBL_E_UNREADABLE"),
    ("list.csv", SPACED, "edl", "edl", None),
])
def test_kind_says_what_to_read_the_input_as(space, scratch, file_name, text, kind, read_as, failed):
    path = scratch / file_name
    path.write_bytes(text)
    result, _, name = outcome(space, path, kind=kind)
    assert (result.kind, name) == (read_as, failed)


def test_clip_space_load_is_reelbin_load(scratch):
    with reelbin.ClipSpace() as one, reelbin.ClipSpace() as other:
        first = reelbin.load(one, TAKES, spacing=3, name="t")
        second = other.load(TAKES, spacing=3, name="t")
        assert first == second and clips_of(one) == clips_of(other) and other.spacing == 3


@pytest.mark.parametrize("held, text, named, renamed, replaced", [
    pytest.param([("NEWS", "/x.mxf"), ("SPORT", "/media/sport.mxf")], RENAMES,
                 [("renamed", 2, "NEWSAAAA"), ("renamed", 3, "NEWSAAAB"), ("replaced", 4, None),
                  ("replaced", 5, None)], 2, 2),
    ([("CAM2", "/media/cam2.mxf")], TAKES, [("renamed", 4, "CAM2AAAA"), ("renamed", 5, "CAM2~2")], 2, 0),
], ids=["csv", "edl"])
def test_a_load_into_clips_held_reports_the_names_the_store_gave(space, held, text, named, renamed, replaced):
    for name, file in held:
        space.add(name, file, 0, 10)
    result = reelbin.load(space, text)
    stored_as = [(notice.kind, notice.line, (re.search(r" stored as (\S+)", notice.text) or [None, None])[1])
                 for notice in result.notices if notice.kind in ("renamed", "replaced")]
    assert stored_as == named
    assert {name for _, _, name in named if name} <= {clip.name for clip in space}
    assert (result.renamed, result.replaced, result.stored) == (renamed, replaced, len(space))


# ---- callbacks ---------------------------------------------------------------------
def test_on_notice_gets_each_notice_as_it_comes(space):
    seen = []
    result = reelbin.load(space, TAKES, on_notice=lambda notice: seen.append((notice, clips_of(space))))
    assert [notice for notice, _ in seen] == list(result.notices)
    # It may read the clip space it is called for.
    assert seen[-1][1] == clips_of(space)


def test_on_notice_sees_the_notices_of_a_failed_load(space):
    seen = []
    with pytest.raises(reelbin.LoadError) as raised:
        reelbin.load(space, BAD_ROW, on_notice=seen.append)
    assert seen == list(raised.value.notices) and len(seen) == 2


@pytest.mark.parametrize("error", [RuntimeError, KeyboardInterrupt, SystemExit])
def test_what_on_notice_raises_is_raised_after_the_load(space, error):
    calls = []

    def fail(notice):
        calls.append(notice)
        raise error("stop")

    with pytest.raises(error) as raised:
        reelbin.load(space, TAKES, on_notice=fail)
    assert raised.value.args == ("stop",)
    assert len(calls) == 1 and calls[0].kind == "renamed"
    # The load ran to its end: the library cannot stop halfway.
    assert [clip.name for clip in space] == ["CAM2", "CAM2~2"]


@pytest.mark.parametrize("kind_of_list, text, line", [
    ("csv", b"name,file,in,out\nA,/a.mxf,0,10\nB,/b.mxf,0,10\n", 3),
    ("edl", b"001  A        V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
            b"002  B        V     C        00:00:00:00 00:00:01:00 00:00:01:00 00:00:02:00\n", 2),
])
def test_a_clip_the_add_callback_refuses_is_a_refused_notice(space, kind_of_list, text, line):
    space.on_add = lambda clip: clip.name != "B"
    result = reelbin.load(space, text)
    assert [clip.name for clip in space] == ["A"]
    assert [(notice.kind, notice.line) for notice in result.notices[:-1]] == [("refused", line)]
    assert result.not_applied == 1 and result.stored == 1


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
def test_an_interrupt_in_the_add_callback_is_raised_after_the_load(space, error):
    def interrupt(clip):
        if clip.name == "CAM2~2":
            raise error("stop")

    space.on_add = interrupt
    with pytest.raises(error):
        reelbin.load(space, TAKES)
    # The library took the callback as approving, as it takes every one that throws.
    assert [clip.name for clip in space] == ["CAM2", "CAM2~2"]
    space.on_add = None
    assert reelbin.load(space, RENAMES).stored == 5


def test_a_callback_may_not_load_into_its_own_clip_space(space):
    refused = []

    def meddle(clip):
        with pytest.raises(reelbin.ReelbinError) as raised:
            reelbin.load(space, RENAMES)
        refused.append(raised.value.status)

    space.on_add = meddle
    space.add("A", "/a.mxf", 0, 10)
    assert refused == [reelbin.RBN_FAILED] and [clip.name for clip in space] == ["A"]
