"""Clip records: what a host sees of a clip, as immutable tuples with named fields.

A `Clip` is a tuple of its ten fields in the order of `Clip.FIELDS`, built
in a few hundred nanoseconds, so that a walk of a million clips stays close
to the library's own speed. Subclasses (`AddedClip`, `EdlEvent`) carry more
fields after those ten; two clips are equal when their ten fields are,
whatever a subclass carries besides.
"""
from __future__ import annotations

import collections
from operator import itemgetter
from typing import TYPE_CHECKING, Any, Callable, ClassVar

from . import _native as N

_CLIP_FIELDS = (
    ("name", "The clip name (as stored: at most eight bytes; bytes that are not UTF-8 as surrogates)."),
    ("file", "The file name of the clip's media."),
    ("src_in", "The source in point, in frames."),
    ("src_out", "The source out point, in frames (exclusive)."),
    ("timeline_in", "The timeline in point, in frames."),
    ("timeline_dur", "The timeline duration, in frames."),
    ("created", "The creation time, a signed 64-bit value, -1 when unset."),
    ("mark", "The mark flag: 1 marked, 0 not; any other value counts as marked but is never taken off."),
    ("user1", "The first extra value."),
    ("user2", "The second extra value."),
)
_CLIP_DEFAULTS = (0, 0, -1, 0, 0, 0)
_CLIP_COUNT = len(_CLIP_FIELDS)


def _property(index: int, doc: str) -> Any:
    return property(itemgetter(index), doc=doc)


# The field reader of namedtuple, written in C: a read through it costs about
# half one through a property, and a walk that reads every field makes ten.
# An interpreter without it gets properties.
_field: Callable[[int, str], Any] = getattr(collections, "_tuplegetter", _property)


def add_fields(cls: type, fields: tuple[tuple[str, str], ...], start: int) -> None:
    """Gives cls one read-only field reader per field, item start on."""
    for index, (name, doc) in enumerate(fields, start):
        setattr(cls, name, _field(index, doc))


class Clip(tuple):  # type: ignore[type-arg]
    """A clip as a host sees it: its names, source points, timeline place,
    creation time, mark and the two extra values. Immutable; equal to another
    clip of the same ten fields.

    `src_out` is exclusive; `duration` is ``src_out - src_in`` wrapping at
    2^32, as the library reads it.
    """
    __slots__ = ()
    FIELDS: ClassVar[tuple[str, ...]] = tuple(name for name, _ in _CLIP_FIELDS)

    if TYPE_CHECKING:
        name: str
        file: str
        src_in: int
        src_out: int
        timeline_in: int
        timeline_dur: int
        created: int
        mark: int
        user1: int
        user2: int

    def __new__(cls, name: str, file: str, src_in: int, src_out: int, timeline_in: int = 0, timeline_dur: int = 0,
                created: int = -1, mark: int = 0, user1: int = 0, user2: int = 0) -> "Clip":
        return tuple.__new__(cls, (name, file, src_in, src_out, timeline_in, timeline_dur, created, mark, user1, user2))

    @property
    def duration(self) -> int:
        """The source length, ``src_out - src_in`` wrapping at 2^32."""
        return (self.src_out - self.src_in) & N.UINT32_MAX

    @property
    def timeline_out(self) -> int:
        """The exclusive end on the timeline, ``timeline_in + timeline_dur`` wrapping at 2^32."""
        return (self.timeline_in + self.timeline_dur) & N.UINT32_MAX

    @property
    def name_bytes(self) -> bytes:
        """The clip name's bytes as the clip space holds them."""
        return self.name.encode("utf-8", "surrogateescape")

    def fields(self) -> dict[str, Any]:
        """Every field by name, those of a subclass too."""
        return dict(zip(self._all_fields(), self))

    def replace(self, **changes: Any) -> "Clip":
        """A copy with the fields named changed."""
        values = self.fields()
        unknown = set(changes) - set(values)
        if unknown:
            raise TypeError(f"{type(self).__name__} has no field {sorted(unknown)[0]!r}")
        values.update(changes)
        return type(self)(**values)

    @classmethod
    def _all_fields(cls) -> tuple[str, ...]:
        return cls.FIELDS

    def _key(self) -> tuple[Any, ...]:
        return tuple.__getitem__(self, slice(0, _CLIP_COUNT))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Clip):
            return NotImplemented
        return self._key() == other._key()

    def __ne__(self, other: object) -> bool:
        if not isinstance(other, Clip):
            return NotImplemented
        return self._key() != other._key()

    def __hash__(self) -> int:
        return hash(self._key())

    def __repr__(self) -> str:
        return f"{type(self).__name__}({', '.join(f'{k}={v!r}' for k, v in zip(self._all_fields(), self))})"

    def __getnewargs__(self) -> tuple[Any, ...]:
        return tuple(self)

    def __reduce__(self) -> tuple[Any, ...]:
        return (type(self), tuple(self))


add_fields(Clip, _CLIP_FIELDS, 0)


class AddedClip(Clip):
    """The clip as `ClipSpace.add` stored it: `requested` is the name it was
    given, `replaced` the stored clips of the same name and file it replaced."""
    __slots__ = ()
    FIELDS = Clip.FIELDS + ("requested", "replaced")

    if TYPE_CHECKING:
        requested: str
        replaced: tuple[Clip, ...]

    def __new__(cls, name: str, file: str, src_in: int, src_out: int, timeline_in: int = 0,
                timeline_dur: int = 0, created: int = -1, mark: int = 0, user1: int = 0, user2: int = 0,
                requested: str = "", replaced: tuple[Clip, ...] = ()) -> "AddedClip":
        return tuple.__new__(cls, (name, file, src_in, src_out, timeline_in, timeline_dur, created, mark, user1, user2,
                                   requested, replaced))

    @property
    def renamed(self) -> bool:
        """True when the clip was stored under another name than `requested`:
        cut to eight bytes (never inside a UTF-8 character) or renamed by the
        store because another file holds the name."""
        return self.name != self.requested

    @property
    def name_is_text(self) -> bool:
        """False when the stored name is not valid UTF-8: the store's rename
        works on bytes, so renaming a name that ends in a character of several
        bytes can split it ("ABCDE€" stored as b"ABCDE\\xe2\\x82A"). Such a
        name still finds its clip; `name_bytes` shows its bytes."""
        try:
            self.name.encode("utf-8")
        except UnicodeEncodeError:
            return False
        return True


add_fields(AddedClip, (("requested", "The name the clip was added with."),
                       ("replaced", "The stored clips of the same name and file that the add replaced.")),
           _CLIP_COUNT)


def make(cls: type, values: tuple[Any, ...]) -> Any:
    """An instance of a Clip class from its values in order, without argument checks."""
    return tuple.__new__(cls, values)


