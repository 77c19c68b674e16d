"""Clip names as Python users read them: exact names for get, [], in and
delete, the library's prefix lookup under its own name, names cut on a UTF-8
character, the store's byte-wise renames, and names that are not UTF-8."""
import json

import pytest

import reelbin
from conftest import fill


@pytest.mark.parametrize("stored, name, found", [
    (["NEWSROOM", "AAAA"], "NEWS", None),
    (["NEWS", "NEWSROOM", "AAAA"], "NEWS", "NEWS"),
    (["NEWSROOM"], "NEWS", None),
    (["NEWS"], "NEWSROOM", None),
    (["ABAAAAAA", "NEWS"], "AB", None),
    (["NEWS"], "NEWS    ", None),
])
def test_the_names_users_read_as_exact_are_exact(space, stored, name, found):
    fill(space, *stored)
    assert (space.get(name).name if found else space.get(name)) == found
    assert space.get(name, "none") == (space[found] if found else "none")
    assert (name in space) == (found is not None)
    if found is None:
        with pytest.raises(KeyError):
            space[name]
        with pytest.raises(KeyError):
            del space[name]
        with pytest.raises(reelbin.ReelbinError) as raised:
            space.delete(name)
        assert raised.value.status == reelbin.RBN_E_DELETE_NOT_FOUND
        assert sorted(clip.name for clip in space) == sorted(stored)   # nothing else was deleted
    else:
        assert space[name].file == f"/media/{found.lower()}.mxf"
        assert space.delete(name).name == found
        assert sorted(clip.name for clip in space) == sorted(set(stored) - {found})


def test_the_library_lookup_keeps_its_name_and_its_rule(space):
    fill(space, "NEWSROOM", "AAAA")
    # The library's lookup takes a short key as a prefix of its one candidate.
    assert space.lookup("NEWSROOM").name == "NEWSROOM"
    assert space.lookup("AA").name == "AAAA"
    assert space.delete_by_key("AA").name == "AAAA"
    assert [clip.name for clip in space] == ["NEWSROOM"]


@pytest.mark.parametrize("name, stored", [
    ("ABCDEFG€", "ABCDEFG"),        # the cut lands inside "€": it goes whole
    ("INTERVIEWS", "INTERVIE"),
    ("Überfahrt", "Überfah"),
    ("ABCDEFGH", "ABCDEFGH"),
    ("NEWS", "NEWS"),
])
def test_names_are_cut_on_a_character_and_say_so(space, scratch, name, stored):
    added = space.add(name, "/media/x.mxf", 0, 10)
    assert (added.name, added.requested, added.renamed, added.name_is_text) == (stored, name, stored != name, True)
    assert json.dumps(added.name) and space[stored] == added
    path = scratch / "cut.edl"
    space.write_edl(path)
    path.read_bytes().decode("utf-8")   # valid UTF-8 throughout
    assert [event.name for event in reelbin.read_edl(path).events] == [stored]


def test_a_store_rename_that_splits_a_character_is_shown_with_its_bytes(space):
    first = space.add("ABCDE€", "/media/one.mxf", 0, 10)
    second = space.add("ABCDE€", "/media/two.mxf", 0, 10)
    assert (first.name, first.renamed, first.name_is_text) == ("ABCDE€", False, True)
    assert second.renamed and not second.name_is_text
    assert second.name_bytes == b"ABCDE\xe2\x82A"
    assert space[second.name].file == space[second.name_bytes].file == "/media/two.mxf"
    assert space["ABCDE€"].file == "/media/one.mxf"


@pytest.mark.parametrize("raw", [b"\xfft\xfe", b"caf\xe9", b"A\x80"])
def test_names_that_are_not_utf8_cross_whole(space, scratch, raw):
    added = space.add(raw, "/media/raw.mxf", 0, 10)
    assert added.name_bytes == raw and added.name == raw.decode("utf-8", "surrogateescape")
    assert not added.renamed
    for found in (space[raw], space[added.name], next(iter(space)), space.first(1), space.lookup(raw)):
        assert found.name_bytes == raw
    assert raw in space and added.name in space
    path = scratch / "raw.edl"
    space.write_edl(path)
    assert [event.name_bytes for event in reelbin.read_edl(path).events] == [raw]
    assert space.delete(added.name).name_bytes == raw and len(space) == 0


@pytest.mark.parametrize("src_in, src_out", [(10, 9), (1, 0), (0xFFFFFFFF, 0)])
def test_a_source_out_before_its_in_is_refused(space, src_in, src_out):
    with pytest.raises(ValueError):
        space.add("NEWS", "/media/x.mxf", src_in, src_out)
    results = None
    with pytest.raises(ValueError):
        results = space.add_many([("GOOD", "/g", 0, 1), ("NEWS", "/media/x.mxf", src_in, src_out)])
    assert results is None and len(space) == 0
    space.add("NEWS", "/media/x.mxf", src_in, src_in)   # an empty clip is a clip
