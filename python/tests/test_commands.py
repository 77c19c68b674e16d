"""The command packets as methods: each fills MODECMD and reads its answer."""
import pytest

import reelbin


def stored(space, name):
    """The clip stored under a padded name; rbnFindClip strips a key's blanks, so iteration finds it."""
    return next((clip for clip in space if clip.name == name.ljust(8)), None)


@pytest.fixture
def packed(space):
    """A clip space of clips added by packets, so stored under padded names."""
    for position, (name, file, src_in, src_out) in enumerate(
            [("NEWS", "/media/news.mxf", 100, 400), ("ARTS", "/media/arts.mxf", 0, 50),
             ("SPORT", "/media/sport.mxf", 10, 20)]):
        space.command.add(name, file, src_in, src_out, position * 1000)
    return space


def test_first_next_walk_cursor_one_and_restart(packed):
    command = packed.command
    walk = [command.first()] + [command.next() for _ in range(3)]
    assert [answer and answer.name for answer in walk] == ["ARTS", "NEWS", "SPORT", None]
    assert walk[1] == reelbin.Answer("NEWS", "/media/news.mxf", 300)
    assert command.next().name == "ARTS"
    assert packed.first(1).name.rstrip() == "ARTS"  # the same cursor as rbnGetClip's selector 1


def test_after_answers_the_following_clip(packed):
    assert packed.command.after("").name == "ARTS"
    assert packed.command.after("ARTS    ").name == "NEWS"
    assert packed.command.after("SPORT   ") is None


def test_points_finds_by_padded_name(packed):
    assert packed.command.points("NEWS") == reelbin.Answer("NEWS", "/media/news.mxf", 300, 100)
    assert packed.command.points("NONE") is None
    packed.add("ALPHA", "/a", 0, 1)          # stored unpadded: a packet does not find it
    packed.add("ALPHABET", "/b", 0, 1)       # eight characters: padding changes nothing
    assert packed.command.points("ALPHA") is None
    assert packed.command.points("ALPHABET").file == "/b"
    with pytest.raises(ValueError):
        packed.command.points("   ")


def test_add_clamps_the_position_and_fills_a_blank_first_letter(space):
    asked = []
    space.on_add = asked.append
    name = space.command.add(" EWS", "/media/news.mxf", 0, 10, position=0xFFFFFFFF)
    assert len(name) == 4 and name[0].isupper() and name[1:] == "EWS"
    assert asked[0].timeline_in == reelbin.RBN_MAX_TIMELINE_IN
    assert space.find(name + "    ").file == "/media/news.mxf"
    for bad in (("NAMETOOLONG", "/x", 0, 1), ("A", "/x", -1, 1), ("A", "x" * 5000, 0, 1)):
        with pytest.raises(ValueError):
            space.command.add(*bad)


def test_add_without_a_name_is_refused(space):
    with pytest.raises(reelbin.ReelbinError) as raised:
        space.command.add("", "/x", 0, 1)
    assert raised.value.status == reelbin.RBN_E_BAD_COMMAND
    assert len(space) == 0


def test_delete_keeps_the_protected_names(space):
    for name in ("::Film", "::Black", "::Bars", "NEWS", "SPORT"):
        space.command.add(name, "/x/" + name, 0, 10)
    space.command.delete("NEWS")
    space.command.delete("NONE")
    with pytest.raises(reelbin.ReelbinError) as raised:
        space.command.delete("::film")
    assert raised.value.status == reelbin.RBN_FAILED
    assert [clip.name.rstrip() for clip in space] == ["::Bars", "::Black", "::Film", "SPORT"]
    space.command.delete_all()
    assert [clip.name.rstrip() for clip in space] == ["::Bars", "::Black"]


def test_set_points_moves_in_points_and_only_later_out_points(packed):
    assert packed.command.set_points("NEWS", src_in=150) is True
    assert packed.command.points("NEWS").src_in == 150
    packed.command.set_points("NEWS", src_out=300)                   # earlier: kept
    assert packed.command.points("NEWS").duration == 250
    packed.command.set_points("NEWS", src_out=500, extra=(7, 8))
    clip = stored(packed, "NEWS")
    assert (clip.src_in, clip.src_out, clip.user1, clip.user2) == (150, 500, 7, 8)
    assert packed.command.set_points("NONE", src_in=1) is False
    with pytest.raises(reelbin.ReelbinError):
        packed.command.set_points("", src_in=1)


def test_copy_as_adds_a_copy_with_points_counted_from_the_clip(packed):
    packed.command.copy_as("NEWS", "NEWS2", src_in=0, src_out=100)
    copy, original = stored(packed, "NEWS2"), stored(packed, "NEWS")
    assert (copy.src_in, copy.src_out, copy.timeline_dur, copy.file) == (100, 200, 100, "/media/news.mxf")
    assert (original.src_in, original.src_out) == (100, 400)
    packed.command.copy_as("NONE", "OTHER")
    assert stored(packed, "OTHER") is None and len(packed) == 4
    with pytest.raises(reelbin.ReelbinError):
        packed.command.copy_as("NEWS", "   ")


def test_trim_deletes_the_oldest_clips(space):
    for name, created in (("A", 50), ("B", 10), ("C", 40), ("D", 20), ("E", 30)):
        space.add(name, "/" + name, 0, 10, created=created)
    space.command.trim(2)
    assert [clip.name for clip in space] == ["A", "C"]
    space.command.trim(0)
    assert len(space) == 2


def test_the_poll_counts_clips_and_reports_a_set_stamp(packed):
    packed.command.set_stamp(-12345)
    poll = packed.command.poll()
    assert poll == reelbin.Poll(-12345, False, 3)
    with pytest.raises(ValueError):
        packed.command.set_stamp(1 << 31)
