"""OpenTimelineIO interchange from Python: a clip space written as .otio and
loaded back, and the opentimelineio package's own objects where it is there."""
import json

import pytest

import reelbin

CLIPS = [("OPEN", "/media/gfx/open titles.mxf", 0, 360), ("NEWS", "/media/news/news-early.mov", 150, 2850),
         ("WEATHER", "relative/forecast.mov", 0, 600)]


def clips_of(space):
    return [(clip.name, clip.file, clip.src_in, clip.src_out, clip.timeline_in, clip.timeline_dur) for clip in space]


@pytest.fixture
def filled():
    with reelbin.ClipSpace() as space:
        for name, file, src_in, src_out in CLIPS:
            space.add(name, file, src_in, src_out)
        space.spacing = 50
        yield space


def test_otio_bytes_are_a_timeline_of_the_clips(filled):
    document = json.loads(filled.otio_bytes(fps=25, title="bulletin"))
    assert document["OTIO_SCHEMA"].startswith("Timeline.") and document["name"] == "bulletin"
    (track,) = document["tracks"]["children"]
    clips = [item for item in track["children"] if item["OTIO_SCHEMA"].startswith("Clip.")]
    assert [clip["name"] for clip in clips] == ["NEWS", "OPEN", "WEATHER"]
    urls = [clip["media_references"]["DEFAULT_MEDIA"]["target_url"] for clip in clips]
    assert urls == ["file:///media/news/news-early.mov", "file:///media/gfx/open%20titles.mxf", "relative/forecast.mov"]


@pytest.mark.parametrize("settings", [{}, {"fps": 25}, {"fps": 30, "drop_frame": True, "start": "01:00:00;00"}])
def test_a_written_otio_loads_back_to_the_same_clips_and_bytes(filled, tmp_path, settings):
    path = tmp_path / "space.otio"
    filled.write_otio(path, **settings)
    with reelbin.ClipSpace() as again:
        result = reelbin.load(again, path)
        assert result.kind == "otio" and result.spacing == 50
        assert clips_of(again) == clips_of(filled)
        assert again.otio_bytes(**settings) == path.read_bytes()


def test_a_write_the_clip_space_refuses_raises(filled):
    with pytest.raises(ValueError):
        filled.otio_bytes(fps=29)


def test_opentimelineio_objects_go_both_ways(filled):
    otio = pytest.importorskip("opentimelineio", reason="the opentimelineio package is not installed")
    timeline = filled.to_otio(fps=25)
    assert isinstance(timeline, otio.schema.Timeline)
    with reelbin.ClipSpace() as again:
        reelbin.from_otio(timeline, again)
        assert clips_of(again) == clips_of(filled)
