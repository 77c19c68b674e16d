"""Clip spaces as Python containers: adds with the store's renames and
replacements, lookups, cursors, the timeline, marking and a closed clip space."""
import os
import pickle
import tempfile

import pytest

import reelbin
from conftest import fill


def test_a_clip_keeps_every_field_a_host_sees(space):
    added = space.add("NEWS", "/media/news.mxf", 100, 350, created=123456789, mark=2, user1=7, user2=0xFFFFFFFF)
    expected = reelbin.Clip("NEWS", "/media/news.mxf", 100, 350, 0, 250, 123456789, 2, 7, 0xFFFFFFFF)
    assert added == expected
    assert space.find("NEWS") == expected
    assert list(space) == [expected]
    assert (added.duration, added.timeline_out, added.renamed, added.replaced) == (250, 250, False, ())


@pytest.mark.parametrize("file", [
    "/media/{i}.mxf",                 # ASCII file names
    "/media/é{i}.mxf",                # UTF-8 ones
    "/media/\udcff{i}.mxf",          # bytes that are not UTF-8
    "/media/" + "long/" * 30 + "{i}",  # more text than a batch keeps room for
])
def test_a_walk_gives_every_field_of_every_clip_across_batches(space, file):
    # Enough clips for the walk's first batch and two more; every field its own value.
    # Names of ASCII, of UTF-8 and of bytes that are not UTF-8, of up to eight bytes.
    names = [("W{:05d}", "É{:05d}", "\udcff{:06d}", "{:08d}")[i % 4].format(i) for i in range(5000)]
    clips = [reelbin.Clip(names[i], file.format(i=i), i, i + 10, 0, i % 7 + 1, 1000 + i, i % 2, 3 * i,
                          0xFFFFFFFF - i) for i in range(5000)]
    space.add_many(clips)
    walked = list(space)
    assert sorted(clip.name_bytes for clip in walked) == [clip.name_bytes for clip in walked]
    given = {name: i for i, name in enumerate(names)}
    walked.sort(key=lambda clip: given[clip.name])
    assert [clip.name for clip in walked] == names
    for clip, seen in zip(clips, walked):
        found = space.find(clip.name)   # the timeline place is the store's
        assert seen == clip.replace(timeline_in=found.timeline_in, timeline_dur=found.timeline_dur), clip.name
        assert seen.fields() == found.fields()


def test_adds_with_and_without_their_own_values_keep_them_apart(space):
    # One after the other on one thread, each as stored and as found again.
    adds = [
        (("A", "/a", 0, 10), {}, (0, 10, -1, 0, 0, 0)),
        (("B", "/b", 5, 9), {"created": 77, "mark": 2, "user1": 3, "user2": 4}, (5, 9, 77, 2, 3, 4)),
        (("C", "/c", 1, 2), {}, (1, 2, -1, 0, 0, 0)),
        (("D", "/d", 0, 4), {"timeline_dur": 4}, (0, 4, -1, 0, 0, 0)),
        (("E", "/e", 0, 6), {"user2": 9}, (0, 6, -1, 0, 0, 9)),
        (("F", "/f", 3, 3), {}, (3, 3, -1, 0, 0, 0)),
    ]
    for arguments, keywords, expected in adds:
        for clip in (space.add(*arguments, **keywords), space.find(arguments[0])):
            assert (clip.src_in, clip.src_out, clip.created, clip.mark, clip.user1, clip.user2) == expected, arguments


def test_a_clip_lies_on_the_timeline_with_its_source_length_unless_told(space):
    space.add("A", "/a.mxf", 0, 100)
    assert space.add("B", "/b.mxf", 1000, 10000).timeline_dur == 9000
    assert space.add("C", "/c.mxf", 0, 10000, timeline_dur=50).timeline_dur == 50
    assert [(clip.timeline_in, clip.timeline_dur) for clip in space] == [(0, 100), (400, 9000), (9700, 50)]


def test_long_names_and_files_cross_whole(space):
    path = "/media/" + "deep/" * 200 + "clip-é.mxf"
    added = space.add("INTERVIEWS", path, 0, 10)
    assert (added.name, added.file, added.renamed) == ("INTERVIE", path, True)
    assert space.find("INTERVIE").file == path


@pytest.mark.parametrize("name, file, stored, replaced", [
    ("NEWS", "/media/late.mov", "NEWSAAAA", []),          # another file: renamed
    ("NEWS", "/media/early.mov", "NEWS", ["NEWS"]),       # the same file: replaced
    ("NEWS", "/MEDIA/EARLY.MOV", "NEWS", ["NEWS"]),       # file names compared without letter case
    ("SPORT", "/media/sport.mov", "SPORT", []),           # free name
])
def test_an_add_shows_the_rename_or_replacement_the_store_made(space, name, file, stored, replaced):
    space.add("NEWS", "/media/early.mov", 0, 100)
    deleted = []
    space.on_delete = deleted.append
    added = space.add(name, file, 0, 50)
    assert added.name == stored
    assert added.renamed == (stored != name)
    assert [clip.name for clip in added.replaced] == replaced
    assert [clip.file for clip in added.replaced] == ["/media/early.mov"] * len(replaced)
    assert added.replaced == tuple(deleted)
    assert space.find(stored) == added


@pytest.mark.parametrize("name", ["", " NEWS", "\0", "A\0B"])
def test_an_add_without_a_name_raises_and_stores_nothing(space, name):
    error = ValueError if "\0" in name else reelbin.ReelbinError
    with pytest.raises(error) as raised:
        space.add(name, "/media/x.mxf", 0, 10)
    if error is reelbin.ReelbinError:
        assert (raised.value.status, raised.value.name) == (reelbin.RBN_E_NOT_ADDED, "RBN_E_NOT_ADDED")
        assert "RBN_E_NOT_ADDED" in str(raised.value)
    assert len(space) == 0


@pytest.mark.parametrize("field, value", [
    ("src_in", -1), ("src_out", 1 << 32), ("timeline_dur", 2.5), ("mark", True), ("created", 1 << 63),
    ("mark", 0.0), ("mark", False), ("user1", None), ("user2", "x"), ("created", -1.0), ("src_in", 1.0)])
def test_values_out_of_their_range_are_refused_before_the_library_sees_them(space, field, value):
    arguments = {"name": "NEWS", "file": "/media/x.mxf", "src_in": 0, "src_out": 10, field: value}
    with pytest.raises(ValueError):
        space.add(**arguments)
    assert len(space) == 0


def test_lookup_is_the_library_lookup_and_in_is_an_exact_name(space):
    fill(space, "ABAAAAAA", "NEWS")
    assert space.lookup("AB").name == "ABAAAAAA"   # a short key matches over its own length
    assert space.lookup("ZZ") is None
    assert space.find("AB") is None
    assert "AB" not in space
    assert "ABAAAAAA" in space and "NEWS" in space and "NEWS    " not in space
    assert 42 not in space and "NEWS\0" not in space


@pytest.mark.parametrize("key, name", [
    ("NEWS", "NEWS"),
    ("NEWS   ", "NEWS"),          # trailing blanks stripped
    (b"NEWS", "NEWS"),
    ("SPORTDESK", "SPORTDES"),    # eight bytes of the key read, no more
    ("SPORTDES", "SPORTDES"),
    ("ÉTÉ", "ÉTÉ"),
])
def test_lookup_gives_every_field_of_the_clip_it_finds(space, key, name):
    space.add("NEWS", "/media/é.mxf", 10, 20, created=5, mark=2, user1=3, user2=4)
    space.add("SPORTDES", "/media/s.mxf", 1, 9, created=-7, user1=0xFFFFFFFF)
    space.add("ÉTÉ", "/media/\udcffe.mxf", 0, 1 << 31, timeline_dur=7, created=(1 << 63) - 1, user2=1)
    for _ in range(2):   # the thread's clip object, used again
        found = space.lookup(key)
        assert found == space.find(name) and type(found) is reelbin.Clip, key


def test_lookup_falls_back_to_the_first_clip_only_when_asked(space):
    assert space.lookup("NEWS", first_if_missing=True) is None
    fill(space, "SPORT", "ARTS")
    assert space.lookup("NEWS") is None
    assert space.lookup("NEWS", first_if_missing=True).name == "ARTS"
    assert space.lookup("SPORT", first_if_missing=True).name == "SPORT"


def test_delete_by_key_returns_the_removed_clip(space):
    fill(space, "ABAAAAAA", "NEWS")
    gone = space.delete_by_key("AB")
    assert (gone.name, gone.file) == ("ABAAAAAA", "/media/abaaaaaa.mxf")
    assert [clip.name for clip in space] == ["NEWS"]
    with pytest.raises(reelbin.ReelbinError) as raised:
        space.delete_by_key("AB")
    assert raised.value.status == reelbin.RBN_E_DELETE_NOT_FOUND


def test_a_special_clip_is_never_deleted(space):
    fill(space, "::Black", "NEWS")
    assert space.delete("::Black") is None
    assert [clip.name for clip in space] == ["::Black", "NEWS"]


def test_iteration_len_and_bool_see_name_order(space):
    assert len(space) == 0 and not space and list(space) == []
    names = ["WEATHER", "ARTS", "NEWS", "CLOSE", "SPORT"]
    fill(space, *names)
    assert [clip.name for clip in space] == sorted(names)
    assert len(space) == 5 and space
    # Each iteration is a snapshot of its own: nested walks and changes during a walk stay whole.
    pairs = [(a.name, b.name) for a in space for b in space]
    assert len(pairs) == 25
    for clip in space:
        space.delete(clip.name)
    assert len(space) == 0


def test_the_two_cursors_step_independently_and_restart_after_the_end(space):
    fill(space, "A", "B", "C")
    assert space.first(0).name == "A"
    assert space.first(1).name == "A"
    assert space.next(1).name == "B"
    assert space.next(0).name == "B"
    assert [space.next(1).name, space.next(1)] == ["C", None]
    assert space.next(1).name == "A"
    with pytest.raises(ValueError):
        space.first(2)


def test_translate_answers_the_source_frame_the_timeline_shows(space):
    space.add("A", "/a.mxf", 1000, 1100)   # timeline 0..100
    space.add("B", "/b.mxf", 50, 150)      # timeline 400..500 after the spacing of 300
    assert [space.translate(frame) for frame in (0, 99, 100, 399, 400, 450)] == [1000, 1099, None, None, 50, 100]
    with pytest.raises(ValueError):
        space.translate(-1)


def test_the_spacing_lays_the_timeline_out_again(space):
    assert space.spacing == reelbin.RBN_SPACING_DEFAULT == 300
    fill(space, "A", "B")
    space.spacing = 10
    assert (space.spacing, space.find("B").timeline_in) == (10, 110)
    space.spacing = -20
    assert (space.spacing, space.find("B").timeline_in) == (-20, 80)
    for bad in (-1, 1 << 31, "10"):
        with pytest.raises(ValueError):
            space.spacing = bad
    assert space.spacing == -20


def test_marking_marks_unmarks_and_deletes_the_marked_clips(space):
    fill(space, "::Black", "A", "B", "C")
    space.add("D", "/d.mxf", 0, 10, mark=2)
    space.mark_all()
    assert [clip.mark for clip in space] == [1, 1, 1, 1, 1]
    space.unmark("B")
    space.unmark("NONE")
    assert {clip.name: clip.mark for clip in space} == {"::Black": 1, "A": 1, "B": 0, "C": 1, "D": 1}
    space.delete_marked()
    assert [clip.name for clip in space] == ["::Black", "B"]


def test_a_mark_other_than_one_counts_as_marked_but_is_not_taken_off(space):
    space.add("A", "/a.mxf", 0, 10, mark=2)
    fill(space, "B")
    space.unmark("A")
    assert space.find("A").mark == 2
    space.delete_marked()
    assert [clip.name for clip in space] == ["B"]


CALLS = [
    ("add", ("X", "/x", 0, 1)), ("find", ("X",)), ("delete", ("X",)), ("first", ()), ("next", (1,)),
    ("clips", ()), ("translate", (0,)), ("mark_all", ()), ("unmark", ("X",)), ("delete_marked", ()),
    ("write_edl", ("never.edl",)), ("__len__", ()), ("__iter__", ()), ("__bool__", ()), ("__contains__", ("X",)),
]


@pytest.mark.parametrize("method, arguments", CALLS)
def test_a_closed_clip_space_raises_and_never_reaches_the_library(method, arguments, scratch):
    space = reelbin.ClipSpace()
    space.add("X", "/x", 0, 1)
    space.close()
    space.close()
    assert space.closed and "closed" in repr(space)
    with pytest.raises(reelbin.ReelbinError) as raised:
        getattr(space, method)(*arguments)
    assert raised.value.name == "RBN_E_NULL_HANDLE"
    for action in (lambda: space.spacing, lambda: setattr(space, "spacing", 5),
                   lambda: setattr(space, "on_add", print), lambda: space.command.first()):
        with pytest.raises(reelbin.ReelbinError):
            action()
    assert not (scratch / "never.edl").exists()


def test_closing_deletes_every_clip_in_name_order(scratch):
    deleted = []
    with reelbin.ClipSpace(scratch / "watched.txt", on_delete=lambda clip: deleted.append(clip.name)) as space:
        fill(space, "C", "A", "B")
    assert deleted == ["A", "B", "C"]


def test_the_mapping_view_of_a_clip_space(space, scratch):
    assert repr(space) == "<reelbin.ClipSpace 0 clips>"
    fill(space, "WEATHER", "ARTS", "NEWS")
    assert repr(space) == "<reelbin.ClipSpace 3 clips>"
    assert [clip.name for clip in reversed(space)] == ["WEATHER", "NEWS", "ARTS"]
    assert len(space) == len(list(space)) == 3
    del space["NEWS"]
    assert len(space) == 2 and "NEWS" not in space
    with reelbin.ClipSpace(scratch / "watched.txt") as watched:
        assert repr(watched) == f"<reelbin.ClipSpace {str(scratch / 'watched.txt')!r} 0 clips>"
    assert repr(watched).endswith(" closed>")


def test_the_first_clip_of_a_walk_comes_before_the_rest_is_read(space):
    space.add_many([(f"C{i:05d}", "/media/c.mxf", 0, 10) for i in range(5000)])
    walk = iter(space)
    assert next(walk).name == "C00000"
    # The walk has read its first batch: a clip added there is not seen, one added further on is.
    space.add("C00001A", "/media/early.mxf", 0, 10)
    space.add("C04000A", "/media/late.mxf", 0, 10)
    names = [clip.name for clip in walk]
    assert "C00001A" not in names and "C04000A" in names
    assert len(names) == 5000 and names == sorted(names)


def test_walks_that_interleave_each_see_every_clip_once(space):
    names = [f"C{i:05d}" for i in range(300)]
    space.add_many([(name, "/media/c.mxf", 0, 10) for name in names])
    outer, inner = iter(space), iter(space)
    seen_outer, seen_inner = [], []
    for _ in range(300):
        seen_outer.append(next(outer).name)
        seen_inner.append(next(inner).name)
        space.first(0)   # and another user of cursor 0 between them
    assert seen_outer == seen_inner == names
    assert list(outer) == list(inner) == []


@pytest.mark.parametrize("marks, name, after", [
    ({"A": 0, "B": 0, "C": 0}, "B", {"A": 0, "B": 1, "C": 0}),
    ({"A": 1, "B": 0, "C": 0}, "C", {"A": 1, "B": 0, "C": 1}),
    ({"A": 0, "B": 1}, "B", {"A": 0, "B": 1}),
])
def test_mark_marks_one_clip(space, marks, name, after):
    for clip, mark in marks.items():
        space.add(clip, f"/{clip}", 0, 10, mark=mark)
    space.mark(name)
    assert {clip.name: clip.mark for clip in space} == after


def test_mark_refuses_to_lose_a_mark_it_cannot_keep(space):
    space.add("A", "/a", 0, 10, mark=2)
    space.add("B", "/b", 0, 10)
    with pytest.raises(reelbin.ReelbinError):
        space.mark("B")
    assert {clip.name: clip.mark for clip in space} == {"A": 2, "B": 0}
    with pytest.raises(KeyError):
        space.mark("NONE")


def test_add_many_is_add_for_each_clip(space):
    deleted = []
    space.on_delete = deleted.append
    space.on_add = lambda clip: clip.name != "NO"
    space.add("KEEP", "/media/keep.mxf", 0, 100)
    results = space.add_many([
        ("ALPHA", "/media/a.mxf", 0, 50), ("KEEP", "/media/keep.mxf", 10, 90), ("KEEP", "/media/other.mxf", 0, 40),
        ("NO", "/media/no.mxf", 0, 10), (" LEAD", "/media/l.mxf", 0, 10),
        reelbin.Clip("INTERVIEWS", "/media/i.mxf", 0, 30, 0, 30, 7, 1, 2, 3)])
    alpha, kept, renamed, refused, blank, cut = results
    assert (alpha.name, alpha.renamed, alpha.replaced) == ("ALPHA", False, ())
    assert (kept.name, [c.src_in for c in kept.replaced]) == ("KEEP", [0])
    assert renamed.renamed and renamed.name != "KEEP" and renamed.replaced == ()
    assert isinstance(refused, reelbin.AddRefused) and refused.status == reelbin.RBN_E_NOT_ADDED
    assert type(blank) is reelbin.ReelbinError and blank.status == reelbin.RBN_E_NOT_ADDED
    assert (cut.name, cut.renamed, cut.timeline_dur, cut.created, cut.mark, cut.user1, cut.user2) == \
        ("INTERVIE", True, 30, 7, 1, 2, 3)
    assert [clip.name for clip in deleted] == ["KEEP"]
    assert sorted(clip.name for clip in space) == sorted(["ALPHA", "KEEP", renamed.name, "INTERVIE"])


def outcome(entry):
    """What an add gave, comparable across clip spaces."""
    if isinstance(entry, reelbin.ReelbinError):
        return (type(entry), entry.status)
    return (entry.fields(), [clip.fields() for clip in entry.replaced])


@pytest.mark.parametrize("batch", [
    # Plain clips, each batch all of them four fields of ASCII text.
    [("ALPHA", "/media/a.mxf", 0, 50), ("KEEP", "/media/keep.mxf", 10, 90), ("KEEP", "/media/other.mxf", 0, 40),
     ("NO", "/media/no.mxf", 0, 10), (" LEAD", "/media/l.mxf", 0, 10), ("", "/media/e.mxf", 0, 1),
     ("EIGHTCHR", "", 0, 0), ("MAX", "/m", 0xFFFFFFFF, 0xFFFFFFFF)],
    [(f"P{i:07d}", f"/media/{i}.mxf", i, 2 * i) for i in range(300)],
    # Batches that go clip by clip: a long name, UTF-8, a longer clip, a str subclass.
    [("INTERVIEWS", "/media/i.mxf", 0, 30), ("A", "/a", 0, 1)],
    [("ÉTÉ", "/media/é.mxf", 0, 30), ("A", "/a", 0, 1)],
    [("A", "/a", 0, 1, 0, 1, 5, 1, 2, 3), ("B", "/b", 0, 1)],
    [(type("Name", (str,), {})("A"), "/a", 0, 1)],
])
def test_add_many_gives_what_add_gives_for_each_clip(batch):
    outcomes, lists = [], []
    for add_all in (False, True):
        with reelbin.ClipSpace() as space:
            replaced = []
            space.on_delete = lambda clip: replaced.append(clip.name)
            space.on_add = lambda clip: clip.name != "NO"
            space.add("KEEP", "/media/keep.mxf", 0, 100)
            if add_all:
                entries = list(space.add_many(batch))
            else:
                entries = []
                for clip in batch:
                    try:
                        entries.append(space.add(*clip[:4], **dict(zip(
                            ("timeline_dur", "created", "mark", "user1", "user2"), clip[5:]))))
                    except reelbin.ReelbinError as error:
                        entries.append(error)
            outcomes.append([outcome(entry) for entry in entries])
            lists.append(([clip.fields() for clip in space], replaced))
    assert outcomes[1] == outcomes[0]
    assert lists[1] == lists[0]


@pytest.mark.parametrize("bad", [
    ("B", "/b", 5, 4),              # out before in
    ("B", "/b", -1, 4),
    ("B", "/b", 0, 1 << 32),
    ("B", "/b", True, 4),           # a bool is no frame count
    ("B", "/b", 0.0, 4),
    ("B\0", "/b", 0, 4),            # a zero byte in a name
    ("B", "/b\0", 0, 4),
])
def test_a_bad_clip_in_a_plain_batch_stops_the_batch(space, bad):
    with pytest.raises(ValueError):
        space.add_many([("A", "/a", 0, 1), bad, ("C", "/c", 0, 1)])
    assert len(space) == 0


@pytest.mark.parametrize("meddle", [
    lambda space: space.command.trim(4250),
    lambda space: space.load(b"name,file,in,out\nZZZ,/z,0,1\n"),
    lambda space: space.write_edl(os.path.join(tempfile.mkdtemp(), "walk.edl")),
    lambda space: space.lookup("NONE", first_if_missing=True),
])
def test_a_lazy_walk_goes_on_after_calls_that_step_cursor_0(space, meddle):
    # More clips than the walk's first two batches, so that a third is read after the meddling.
    space.add_many([(f"C{i:05d}", "/media/c.mxf", 0, 10, 0, 10, i) for i in range(4300)])
    walk = iter(space)
    first = [next(walk).name for _ in range(100)]
    meddle(space)
    rest = [clip.name for clip in walk]
    names = first + rest
    assert names == sorted(set(names)) and names[:100] == [f"C{i:05d}" for i in range(100)]
    assert set(rest) <= {clip.name for clip in space}
    assert names[-1] in ("C04299", "ZZZ") and len(names) >= 4250


def test_a_clip_is_an_immutable_record(space):
    added = space.add("NEWS", "/media/news.mxf", 0, 250, user1=5)
    plain = reelbin.Clip("NEWS", "/media/news.mxf", 0, 250, 0, 250, -1, 0, 5, 0)
    assert added == plain and hash(added) == hash(plain) and not (added != plain)
    assert added != plain.replace(user2=1) and plain.replace(user2=1).user2 == 1
    assert added.fields()["requested"] == "NEWS" and list(plain.fields()) == list(reelbin.Clip.FIELDS)
    assert pickle.loads(pickle.dumps(added)) == added and type(pickle.loads(pickle.dumps(added))) is reelbin.AddedClip
    with pytest.raises(AttributeError):
        added.name = "OTHER"
    with pytest.raises(TypeError):
        plain.replace(colour="red")
    assert repr(plain).startswith("Clip(name='NEWS', file='/media/news.mxf', src_in=0")
