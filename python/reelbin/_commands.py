"""The command packets of rbnSetMode as typed methods.

Each method fills one MODECMD packet of MODECMD_SNAPSHOT bytes, so that the
library copies it whole and answers file names of up to 4102 bytes, runs it
and reads the answer. Names in packets are eight characters padded with
blanks: a query finds a clip by its padded name, so it finds the clips that
`Commands.add` stored and those added by `ClipSpace.add` with eight-character
names, not "ALPHA" added by `ClipSpace.add` (stored unpadded).
"""
from __future__ import annotations

import dataclasses
import os
from ctypes import addressof, c_uint8, memmove, string_at
from typing import TYPE_CHECKING, Optional, Union

from . import _native as N
from ._errors import AddRefused, check
from ._native import MODECMD, native
from ._text import PathLike, check_u32, decode, encode

if TYPE_CHECKING:
    from ._clips import ClipSpace

PACKET_SIZE = N.MODECMD_SNAPSHOT
FILE_ROOM = PACKET_SIZE - N.MODECMD_FILE_OFFSET


@dataclasses.dataclass(frozen=True)
class Answer:
    """A query's answer: the clip name as the packet carries it (padded to eight,
    a leading control character or blank shown as '!' by first and next), the
    file name, the duration (source out - in) and, for `points`, the source in point."""
    name: str
    file: Optional[str]
    duration: int
    src_in: Optional[int] = None


@dataclasses.dataclass(frozen=True)
class Poll:
    """The change poll: the last-change stamp, whether the watched file changed, the clip count."""
    stamp: int
    changed: bool
    count: int


class Packet:
    """One zeroed packet with its tag and size; `fields` is the MODECMD view of it."""
    __slots__ = ("memory", "fields")

    def __init__(self, command_class: int, code: int = 0, flags: int = 0) -> None:
        self.memory = (c_uint8 * PACKET_SIZE)()
        self.fields = MODECMD.from_buffer(self.memory)
        self.fields.dwTag, self.fields.dwSize = N.MODECMD_TAG, PACKET_SIZE
        self.fields.dwClass, self.fields.dwCode, self.fields.dwFlags = command_class, code, flags

    def set_name(self, name: Union[str, bytes]) -> None:
        raw = encode(name, "clip")
        if len(raw) > N.RBN_NAME_LENGTH:
            raise ValueError(f"a packet's clip name has at most 8 bytes: {name!r}")
        self.fields.szClip = raw

    def set_file(self, text: bytes) -> None:
        if len(text) >= FILE_ROOM:
            raise ValueError(f"a packet's file name has at most {FILE_ROOM - 1} bytes")
        memmove(addressof(self.memory) + N.MODECMD_FILE_OFFSET, text, len(text))

    def set_points(self, src_in: Optional[int], src_out: Optional[int]) -> int:
        """Fills the in and out points that are given; the flags that say so."""
        flags = 0
        if src_in is not None:
            flags |= N.MCF_IN
            self.fields.dwIn = check_u32(src_in, "src_in")
        if src_out is not None:
            flags |= N.MCF_OUT
            self.fields.dwOut = check_u32(src_out, "src_out")
        return flags

    @property
    def name(self) -> str:
        return decode(self.fields.szClip).rstrip(" ")

    @property
    def file(self) -> str:
        raw = string_at(addressof(self.memory) + N.MODECMD_FILE_OFFSET, FILE_ROOM)
        return decode(raw.split(b"\0", 1)[0])

    def answer(self, with_source: bool = False) -> Answer:
        return Answer(self.name, self.file, self.fields.dwOut, self.fields.dwSrcIn if with_source else None)


class Commands:
    """`space.command`: the packets of rbnSetMode on one clip space."""

    def __init__(self, space: "ClipSpace") -> None:
        self._space = space

    def run(self, packet: Packet, change: bool = True, walks: bool = False) -> int:
        """Carries the packet out; the library's result. `walks`: the command
        steps cursor 0 (the delete of all clips, the trim), which the clip
        space's walks must know."""
        if walks:
            with self._space._walking():
                return self.run(packet, change)
        token = object()
        try:
            handle = self._space._enter(token, change=change)
            with N.interrupts_held(change):
                result: int = native().rbnSetMode(handle, packet.memory)
            return result
        finally:
            self._space._leave(token)

    def _query(self, code: int, name: Optional[Union[str, bytes]] = None) -> Optional[Answer]:
        packet = Packet(N.MC_GET, code)
        if name is not None:
            packet.set_name(name)
        return packet.answer() if self.run(packet, change=False) == 1 else None

    # ---- queries ----
    def first(self) -> Optional[Answer]:
        """The first clip, by cursor 1; None in an empty clip space."""
        return self._query(N.MC_CODE_FIRST)

    def next(self) -> Optional[Answer]:
        """The clip under cursor 1, which moves on; None past the last clip (cursor 1 then restarts)."""
        return self._query(N.MC_CODE_NEXT)

    def after(self, name: Union[str, bytes]) -> Optional[Answer]:
        """The clip after the one named (the first clip for a blank name), or None."""
        return self._query(N.MC_CODE_AFTER, name)

    def points(self, name: Union[str, bytes]) -> Optional[Answer]:
        """The clip of the padded name with its source in point and file name, or None."""
        if not encode(name, "clip").strip(b" "):
            raise ValueError("points needs a clip name")
        packet = Packet(N.MC_GET, N.MC_CODE_POINTS)
        packet.set_name(name)
        return packet.answer(with_source=True) if self.run(packet, change=False) == 1 else None

    def poll(self) -> Poll:
        """The change poll (it may move the stamps, as every poll does)."""
        packet = Packet(N.MC_GET, N.MC_CODE_STAMP)
        self.run(packet, change=False)
        return Poll(packet.fields.lResult, packet.fields.dwIn == 1, packet.fields.dwOut)

    # ---- edits ----
    def add(self, name: Union[str, bytes], file: PathLike, src_in: int, src_out: int, position: int = 0) -> str:
        """Adds a clip at a timeline position (clamped to RBN_MAX_TIMELINE_IN) and
        returns its name as the packet carries it back (padded, a blank first letter
        made a random capital). AddRefused when the add callback refuses it (the
        packet's own answer does not say so: the clip is then not stored)."""
        packet = Packet(N.MC_ADD, flags=N.MCF_NAME | N.MCF_IN | N.MCF_OUT | N.MCF_POS_CODE)
        packet.set_name(name)
        packet.set_file(encode(os.fspath(file), "file"))
        packet.fields.dwIn, packet.fields.dwOut = check_u32(src_in, "src_in"), check_u32(src_out, "src_out")
        packet.fields.dwCode = check_u32(position, "position")
        refused_before = N.refused_on_this_thread()
        check(self.run(packet), "MC_ADD")
        if N.refused_on_this_thread() > refused_before:
            raise AddRefused(N.RBN_E_NOT_ADDED, f"MC_ADD of {packet.name!r} refused by the add callback")
        return packet.name

    def delete(self, name: Union[str, bytes]) -> None:
        """Deletes the clip of the padded name, if stored; a kept name (::Film, ::Black, ...) raises."""
        packet = Packet(N.MC_DELETE, flags=N.MCF_NAME)
        packet.set_name(name)
        check(self.run(packet), f"MC_DELETE of {name!r}")

    def delete_all(self) -> None:
        """Deletes every clip but those of the kept prefixes ::Test, ::VTR_TC, ::Black and ::Bars."""
        check(self.run(Packet(N.MC_DELETE, flags=N.MCF_ALL), walks=True), "MC_DELETE of all clips")

    def set_points(self, name: Union[str, bytes], src_in: Optional[int] = None, src_out: Optional[int] = None,
                   extra: Optional[tuple[int, int]] = None) -> bool:
        """Sets a clip's source in point and moves its out point later (never
        earlier), with `extra` its two extra values; False when no clip has the name."""
        packet = Packet(N.MC_SET, N.MC_CODE_POINTS)
        packet.set_name(name)
        flags = N.MCF_NAME | packet.set_points(src_in, src_out)
        if extra is not None:
            flags |= N.MCF_EXTRA
            packet.fields.dwUser1, packet.fields.dwUser2 = (check_u32(value, "extra") for value in extra)
        packet.fields.dwFlags = flags
        return check(self.run(packet), f"setting the points of {name!r}", 1) == 0

    def copy_as(self, name: Union[str, bytes], new_name: Union[str, bytes], src_in: Optional[int] = None,
                src_out: Optional[int] = None) -> None:
        """Adds a copy of a clip under new_name with new points (0 counts from the
        clip's own in point); the clip stays. Nothing happens when no clip has the name."""
        flags = N.MCF_NAME
        packet = Packet(N.MC_SET, N.MC_CODE_NAME)
        packet.set_name(name)
        raw_new = encode(new_name, "clip")
        if len(raw_new) > N.RBN_NAME_LENGTH:
            raise ValueError(f"a packet's clip name has at most 8 bytes: {new_name!r}")
        packet.set_file(raw_new)
        flags |= packet.set_points(src_in, src_out)
        packet.fields.dwFlags = flags
        check(self.run(packet), f"copying {name!r} as {new_name!r}")

    def trim(self, keep: int) -> None:
        """Deletes the oldest clips (by creation time; special clips never) until `keep` are left."""
        packet = Packet(N.MC_SET, N.MC_CODE_TRIM)
        packet.fields.lResult = check_u32(keep, "keep") - (1 << 32 if keep >= 1 << 31 else 0)
        self.run(packet, walks=True)

    def set_stamp(self, stamp: int) -> None:
        """Sets both change stamps to a value of the host's (a signed 32-bit stamp)."""
        if not -(1 << 31) <= stamp < (1 << 31):
            raise ValueError(f"a stamp is a signed 32-bit value: {stamp!r}")
        packet = Packet(N.MC_SET, N.MC_CODE_STAMP)
        packet.fields.lResult = stamp
        self.run(packet, change=False)
