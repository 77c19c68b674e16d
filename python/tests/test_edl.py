"""EDLs through hxedlconv: a clip space written and read back equal, the
reader's messages passed on, and bad settings refused before a file is made."""
import os
from pathlib import Path

import pytest

import reelbin
from conftest import fill


@pytest.mark.parametrize("fps, drop_frame, start", [
    (30, False, 0), (25, False, "01:00:00:00"), (30, True, "01:00:00;00"), (24, False, 48)])
def test_an_edl_written_reads_back_as_the_clips(space, scratch, fps, drop_frame, start):
    space.add("NEWS", "/media/news/news-late.mov", 150, 2850)
    space.add("INTERVIEW", "/media/a b/interview é.mxf", 0, 9000)
    space.add("::Black", "", 0, 60)
    space.add("~~HIDDEN", "/media/hidden.mxf", 0, 10)
    space.add(":ONE", "/media/one.mxf", 5, 6)
    path = scratch / "bulletin.edl"
    space.write_edl(path, fps=fps, drop_frame=drop_frame, title="Evening bulletin", start=start)
    edl = reelbin.read_edl(path, fps=fps)
    offset = reelbin.timecode_frames(start, fps, drop_frame) if isinstance(start, str) else start
    kept = [clip for clip in space if clip.name in (":ONE", "INTERVIE", "NEWS")]
    assert [(event.name, event.file, event.src_in, event.src_out, event.timeline_in - offset, event.timeline_dur)
            for event in edl.events] == \
        [(clip.name, clip.file, clip.src_in, clip.src_out, clip.timeline_in, clip.timeline_dur) for clip in kept]
    assert edl.events[0].reel == ":ONE" and edl.events[0].channels == "V" and edl.events[0].transition == "C"
    assert (edl.title, edl.drop_frame, edl.complete, edl.messages) == ("Evening bulletin", drop_frame, True, ())
    if offset == 0:
        assert list(edl.events) == kept  # records compare as clips


def test_read_edl_takes_a_path_and_read_edl_text_the_text(scratch):
    text = ("TITLE: t\nFCM: NON-DROP FRAME\n\n"
            "001  NEWS     V     C        00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
            "* FROM CLIP NAME: NEWS\n* SOURCE FILE: /media/news.mxf\n")
    path = scratch / "t.edl"
    path.write_text(text)
    results = [reelbin.read_edl_text(text), reelbin.read_edl_text(text.encode())] + \
        [reelbin.read_edl(source) for source in (path, str(path), bytes(path))]
    assert all(result == results[0] for result in results)
    assert results[0].events[0] == reelbin.Clip("NEWS", "/media/news.mxf", 30, 60, 0, 30)
    with pytest.raises(FileNotFoundError):
        reelbin.read_edl(scratch / "missing.edl")


def test_the_reader_messages_are_passed_on():
    text = ("TITLE: t\n\n"
            "001  NEWS     V     C        00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
            "002  BROKEN   V     C        00:00:xx:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
            "M2   NEWS       050.0                00:00:01:00\n")
    edl = reelbin.read_edl_text(text)
    assert [event.name for event in edl.events] == ["NEWS"]
    assert not edl.complete
    kinds = {message.kind_name for message in edl.messages}
    assert {"error", "not applied"} <= kinds
    assert any(message.line == 4 and message.kind == reelbin.EDL_MSG_ERROR for message in edl.messages)
    assert reelbin.EdlMessage(9, 1, "new").kind_name == "kind 9"


@pytest.mark.parametrize("options, error", [
    ({"fps": 29}, ValueError), ({"fps": 25, "drop_frame": True}, ValueError),
    ({"title": "x" * 256}, ValueError), ({"start": "25:61:00:00"}, ValueError), ({"start": -1}, ValueError),
    ({"fps": 0}, ValueError)])
def test_bad_settings_write_no_file(space, scratch, options, error):
    fill(space, "NEWS")
    path = scratch / "bad.edl"
    with pytest.raises(error):
        space.write_edl(path, **options)
    assert list(scratch.iterdir()) == []


def test_bad_settings_are_refused_for_a_read_too():
    with pytest.raises(ValueError):
        reelbin.read_edl_text("TITLE: t\n", fps=29)


def test_a_write_that_cannot_make_its_file_raises(space, scratch):
    fill(space, "NEWS")
    with pytest.raises(reelbin.ReelbinError) as raised:
        space.write_edl(scratch / "no-such-folder" / "x.edl")
    assert raised.value.status == reelbin.RBN_FAILED


def test_read_edl_reads_paths_of_every_kind_and_never_text(scratch):
    text = "TITLE: one line\n"
    path = scratch / "one.edl"
    path.write_text("TITLE: t\n\n001  NEWS     V     C        00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n")
    for source in (path, str(path), bytes(path)):
        assert [event.name for event in reelbin.read_edl(source).events] == ["NEWS"]
    assert reelbin.read_edl_text(text).title == "one line"              # a text of one line is text
    assert reelbin.read_edl_text(text.encode()).title == "one line"
    with pytest.raises(FileNotFoundError):
        reelbin.read_edl(text)                                          # and is no path
    with pytest.raises(FileNotFoundError):
        reelbin.read_edl(bytes(scratch / "missing.edl"))
    with pytest.raises(IsADirectoryError):
        reelbin.read_edl(scratch)
    with pytest.raises(TypeError):
        reelbin.read_edl_text(path)


@pytest.mark.parametrize("drop_frame, src_in, src_out", [(False, 1802, 1830), (True, 1800, 1828)])
def test_the_counting_asked_for_counts_an_edl_without_fcm(drop_frame, src_in, src_out):
    text = "001  NEWS     V     C        00:01:00;02 00:01:01;00 00:00:00;00 00:00:00;28\n"
    event = reelbin.read_edl_text(text, drop_frame=drop_frame).events[0]
    assert (event.src_in, event.src_out, event.drop_frame) == (src_in, src_out, drop_frame)


def test_dissolves_and_wipes_carry_their_kind_and_length():
    source = Path(os.environ.get("REELBIN_TEST_SOURCE", Path(__file__).resolve().parents[1])).parent
    edl = reelbin.read_edl(source / "samples" / "edl" / "dissolve-and-wipe.edl")
    assert [(event.number, event.name, event.transition, event.transition_frames) for event in edl.events] == [
        (1, "harbour_wide", "C", 0), (2, "harbour_close", "D", 42), (3, "harbour_close", "C", 0),
        (4, "quay", "W", 30)]


@pytest.mark.parametrize("frames, fps, drop_frame, timecode", [
    (0, 30, False, "00:00:00:00"), (1800, 30, True, "00:01:00;02"), (1799, 30, True, "00:00:59;29"),
    (90000, 25, False, "01:00:00:00"), (86399, 24, False, "00:59:59:23"), (108000, 30, False, "01:00:00:00")])
def test_timecodes_go_both_ways(frames, fps, drop_frame, timecode):
    assert reelbin.frames_timecode(frames, fps, drop_frame) == timecode
    assert reelbin.timecode_frames(timecode, fps, drop_frame) == frames


def test_the_rates_the_edl_layer_counts():
    assert reelbin.RATES == (24, 25, 30, 50, 60) and reelbin.DROP_FRAME_RATES == (30, 60)
    for fps in reelbin.RATES:
        reelbin.frames_timecode(1, fps)
    for bad in ((29, False), (25, True)):
        with pytest.raises(ValueError):
            reelbin.frames_timecode(1, *bad)
