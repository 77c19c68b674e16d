"""Clip records, clip objects and the clip space.

A `Clip` is a frozen copy of everything a host sees of a clip; the clip
objects the library reads and writes (CMasterClip, allocated here by the size
the clip-control layer reports) never leave this module. Every field of a
clip object is reached through the part table at its offset 0, as
hxclipctl.h lays down, and names only through the layer's getters and setters.
"""
from __future__ import annotations

import contextlib
import dataclasses
import logging
import os
import sys
import threading
import warnings
import weakref
from ctypes import addressof, byref, c_int32, c_uint8, create_string_buffer
from typing import Callable, Iterator, Optional, Union

from . import _load
from . import _native as N
from ._commands import Commands
from ._errors import ReelbinError
from ._load import LoadResult, Notice, Source
from ._native import HXCLIP, HXCLIPHEAD, CTCRange, PathLike, check_u32, decode, encode, native

logger = logging.getLogger("reelbin")


@dataclasses.dataclass(frozen=True, eq=False, slots=True)
class Clip:
    """A clip as a host sees it: its names, source points, timeline place,
    creation time, mark and the two extra values.

    `src_out` is exclusive; `duration` is ``src_out - src_in`` wrapping at
    2^32, as the library reads it. Two clips are equal when these fields are,
    whatever the subclass (`AddedClip`, `EdlEvent`) carries besides.
    """
    name: str
    file: str
    src_in: int
    src_out: int
    timeline_in: int = 0
    timeline_dur: int = 0
    created: int = -1
    mark: int = 0
    user1: int = 0
    user2: int = 0

    @property
    def duration(self) -> int:
        return (self.src_out - self.src_in) & N.UINT32_MAX

    @property
    def timeline_out(self) -> int:
        return (self.timeline_in + self.timeline_dur) & N.UINT32_MAX

    def _key(self) -> tuple:
        return tuple(getattr(self, name) for name in CLIP_FIELDS)

    def __eq__(self, other: object) -> bool:
        return self._key() == other._key() if isinstance(other, Clip) else NotImplemented

    def __hash__(self) -> int:
        return hash(self._key())


@dataclasses.dataclass(frozen=True, eq=False, slots=True)
class AddedClip(Clip):
    """The clip as `ClipSpace.add` stored it: `requested` is the name it was
    given, `replaced` the stored clips of the same name and file it replaced."""
    requested: str = ""
    replaced: tuple[Clip, ...] = ()

    @property
    def renamed(self) -> bool:
        """True when the store gave the clip another name than the one asked for (cut to eight)."""
        return self.name != self.requested[:N.RBN_NAME_LENGTH]


CLIP_FIELDS = tuple(f.name for f in dataclasses.fields(Clip))


def read_clip(address: int, record_type: type = Clip, *more) -> Clip:
    """A Clip (or record_type, with more fields after the Clip's) of the clip
    object at address, read through its part table."""
    lib = native()
    head = HXCLIPHEAD.from_address(address)
    table = head.pvbTable
    place = CTCRange.from_address(address + table[1])
    record = HXCLIP.from_address(address + table[2])
    return record_type(decode(lib.hxClipGetClipName(address)), decode(lib.hxClipGetFileName(address)),
                       record.dwSrcIn, record.dwSrcOut, place.dwIn, place.dwDur, record.llCreated, head.dwMark,
                       record.dwUser1, record.dwUser2, *more)


class ClipObject:
    """One CMasterClip in memory of its own, released with `release` or when collected."""
    __slots__ = ("_memory", "address")

    def __init__(self) -> None:
        lib = native()
        size, align = lib.master_clip_size, lib.master_clip_align
        self._memory = (c_uint8 * (size + align))()
        self.address = -(-addressof(self._memory) // align) * align
        lib.hxMasterClipInit(self.address)

    def read(self) -> Clip:
        return read_clip(self.address)

    def reader(self) -> Callable[[], Clip]:
        """A faster `read` for walks: an object's own table never changes, so its parts are looked up once."""
        lib = native()
        head = HXCLIPHEAD.from_address(self.address)
        place = CTCRange.from_address(self.address + head.pvbTable[1])
        record = HXCLIP.from_address(self.address + head.pvbTable[2])
        clip_name, file_name, address = lib.hxClipGetClipName, lib.hxClipGetFileName, self.address

        def read() -> Clip:
            # The getters answer "" for an unset name of a live clip, never null.
            return Clip(clip_name(address).decode("utf-8", "surrogateescape"),
                        file_name(address).decode("utf-8", "surrogateescape"), record.dwSrcIn, record.dwSrcOut,
                        place.dwIn, place.dwDur, record.llCreated, head.dwMark, record.dwUser1, record.dwUser2)
        return read

    def write(self, name: bytes, file: bytes, src_in: int, src_out: int, timeline_dur: int,
              created: int, mark: int, user1: int, user2: int) -> None:
        lib = native()
        if lib.hxClipSetClipName(self.address, name) or lib.hxClipSetName(self.address, file) \
                or lib.hxClipSetCreationTime(self.address, created):
            raise MemoryError("reelbin: no memory for a clip's names")
        head = HXCLIPHEAD.from_address(self.address)
        table = head.pvbTable
        record = HXCLIP.from_address(self.address + table[2])
        record.dwSrcIn, record.dwSrcOut = src_in, src_out
        record.dwUser1, record.dwUser2 = user1, user2
        CTCRange.from_address(self.address + table[1]).dwDur = timeline_dur
        head.dwMark = mark

    def release(self) -> None:
        if self._memory is not None:
            native().hxClipDestroy(self.address)
            self._memory = None

    def __del__(self) -> None:
        if getattr(self, "_memory", None) is not None and not sys.is_finalizing():
            self.release()


# ---- Callbacks ----------------------------------------------------------------
# One trampoline per kind serves every clip space; the user value is the clip
# space's key in _spaces. They live as long as the module, so the library never
# calls a freed thunk.
_spaces: "weakref.WeakValueDictionary[int, ClipSpace]" = weakref.WeakValueDictionary()
_keys = iter(range(1, 1 << 62))
_local = threading.local()


def _in_callback_of(space: "ClipSpace") -> bool:
    return space._key in getattr(_local, "callbacks", ())


def _run_callback(space: "ClipSpace", kind: str, function: Callable, clip: Clip):
    stack = _local.__dict__.setdefault("callbacks", [])
    stack.append(space._key)
    try:
        return function(clip)
    except Exception:
        # The library takes a throwing callback as one that approved.
        logger.exception("the %s callback of %r raised; taken as approval", kind, space)
        return None
    except BaseException as error:
        # An interrupt or exit must not vanish in the library: approved there,
        # raised again once the call that caused the callback returns.
        _local.__dict__.setdefault("pending", []).append(error)
        return None
    finally:
        stack.pop()


def _raise_pending() -> None:
    """Raises the first interrupt or exit a callback of this thread met, if any."""
    pending = getattr(_local, "pending", None)
    if pending:
        error = pending[0]
        pending.clear()
        raise error


def _add_trampoline(user: int, _handle, clip) -> int:
    space = _spaces.get(user)
    function = space.on_add if space is not None else None
    if function is None or clip is None:
        return 0
    return 1 if _run_callback(space, "add", function, read_clip(clip)) is False else 0


def _delete_trampoline(user: int, _handle, clip) -> int:
    space = _spaces.get(user)
    if space is None or clip is None:
        return 0
    gone = None
    collector = getattr(_local, "replaced", None)
    if collector is not None and collector[0] == user:
        gone = read_clip(clip)
        collector[1].append(gone)
    if space.on_delete is not None:
        _run_callback(space, "delete", space.on_delete, gone or read_clip(clip))
    return 0


_ADD_THUNK = N.RBNCALLBACK(_add_trampoline)
_DELETE_THUNK = N.RBNCALLBACK(_delete_trampoline)


class ClipSpace:
    """An open clip space: `with ClipSpace() as space: ...` opens and closes it.

    A clip space holds clips in name order, keyed by names of at most eight
    significant characters, laid end to end on a timeline with the clip
    spacing between them. `len()`, iteration (in name order) and `in` (by exact
    clip name) read it; `add`, `delete`, marking and the command packets of
    `command` change it.

    Threads: every call releases the GIL while the library works, and the
    library serialises the calls on one clip space with its lock, so threads
    may share a clip space. Callbacks run on the thread whose call caused
    them, with that lock held: they may read this clip space, but a change
    of this one from a callback raises ReelbinError. They may call another
    clip space only when no thread calls back the other way: a callback of X
    that calls Y holds X's lock while it waits for Y's, and one of Y that
    calls X at the same time waits the other way, and both stall for good
    (two spaces whose callbacks read each other deadlock). Keep one order of
    your clip spaces (X before Y) and call from a callback only into clip
    spaces later in that order.
    `close` waits for the calls under way in other threads and then refuses
    new ones. Iteration, `len`, `write_edl` and `find(first_if_missing=True)`
    walk cursor 0; keep walks of your own on cursor 1.
    """

    def __init__(self, watched_file: Optional[PathLike] = None, *,
                 on_add: Optional[Callable[[Clip], object]] = None,
                 on_delete: Optional[Callable[[Clip], object]] = None):
        lib = native()
        path = encode(os.fspath(watched_file), "file") if watched_file is not None else None
        self._handle: Optional[int] = lib.rbnOpen(None, None, path)
        if not self._handle:
            raise MemoryError("reelbin: rbnOpen found no memory for a clip space")
        self._calls = 0
        self._idle = threading.Condition(threading.Lock())
        self._walk = threading.RLock()
        self._key = next(_keys)
        self._on_add: Optional[Callable[[Clip], object]] = None
        self.on_delete: Optional[Callable[[Clip], object]] = on_delete
        """Called with each clip the clip space removes (deletes, replacements, close); its result is not used."""
        _spaces[self._key] = self
        lib.rbnSetDelCallback(self._handle, self._key, _DELETE_THUNK)
        self.on_add = on_add
        self.command = Commands(self)
        """The command packets of rbnSetMode as methods."""

    # ---- life ----
    def __enter__(self) -> "ClipSpace":
        return self

    def __exit__(self, *_exc) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._handle is None

    def close(self) -> None:
        """Closes the clip space: every clip is removed (on_delete for each, in name
        order; the library pauses a millisecond per clip). A second close does nothing."""
        if _in_callback_of(self):
            raise ReelbinError(N.RBN_FAILED, "a callback may not close the clip space that called it")
        with self._idle:
            handle, self._handle = self._handle, None
            while self._calls:
                self._idle.wait()
        if handle is not None:
            native().rbnClose(handle)
            _spaces.pop(self._key, None)
            _raise_pending()

    def __del__(self) -> None:
        # A clip space left open is closed when collected, without its callbacks;
        # at the interpreter's exit the process ends instead.
        if getattr(self, "_handle", None) is not None and not sys.is_finalizing():
            warnings.warn(f"unclosed {self!r}", ResourceWarning, source=self)
            self.close()

    def __repr__(self) -> str:
        return f"<reelbin.ClipSpace {'closed' if self.closed else hex(self._handle)}>"

    def _enter(self, change: bool = False) -> int:
        """The handle, counted as in use until `_leave`; raises on a closed clip space."""
        if change and _in_callback_of(self):
            raise ReelbinError(N.RBN_FAILED, "a callback may not change the clip space that called it")
        with self._idle:
            if self._handle is None:
                raise ReelbinError(N.RBN_E_NULL_HANDLE, "the clip space is closed")
            self._calls += 1
            return self._handle

    def _leave(self) -> None:
        with self._idle:
            self._calls -= 1
            if not self._calls:
                self._idle.notify_all()
        _raise_pending()

    @contextlib.contextmanager
    def _walking(self) -> Iterator[None]:
        """Holds the lock of walks of cursor 0. A callback only tries it: the thread
        holding it may be waiting for the library's lock that the callback holds."""
        if _in_callback_of(self):
            if not self._walk.acquire(blocking=False):
                raise ReelbinError(N.RBN_FAILED, "another thread is walking the clip space's cursor 0")
        else:
            self._walk.acquire()
        try:
            yield
        finally:
            self._walk.release()

    # ---- callbacks ----
    @property
    def on_add(self) -> Optional[Callable[[Clip], object]]:
        """Asked before each add (rbnAddClip, EDL lines, command packets) with the clip
        to add; returning False refuses it, any other result lets it go on. Set it
        while no other thread works on the clip space."""
        return self._on_add

    @on_add.setter
    def on_add(self, function: Optional[Callable[[Clip], object]]) -> None:
        handle = self._enter()
        try:
            self._on_add = function
            native().rbnSetAddCallback(handle, self._key if function else 0,
                                       _ADD_THUNK if function else N.RBNCALLBACK())
        finally:
            self._leave()

    # ---- clips ----
    def add(self, name: Union[str, bytes], file: PathLike, src_in: int, src_out: int, *,
            timeline_dur: Optional[int] = None, created: int = -1, mark: int = 0, user1: int = 0,
            user2: int = 0) -> AddedClip:
        """Adds a clip and returns it as stored: a taken name is replaced when both
        clips come from the same file (`replaced`), renamed otherwise (`renamed`);
        names are cut to eight characters. The store places the clip after the last
        one; its timeline duration is the source length unless given (the store
        keeps a duration it is given that fits the source). Raises ReelbinError
        RBN_E_NOT_ADDED for an empty or blank-led name or a refusal."""
        if timeline_dur is None and isinstance(src_in, int) and isinstance(src_out, int):
            timeline_dur = (src_out - src_in) & N.UINT32_MAX
        raw_name = encode(name, "clip")
        raw_file = encode(os.fspath(file), "file")
        if not all(type(value) is int and 0 <= value <= N.UINT32_MAX
                   for value in (src_in, src_out, timeline_dur, mark, user1, user2)):
            for value, what in ((src_in, "src_in"), (src_out, "src_out"), (timeline_dur, "timeline_dur"),
                                (mark, "mark"), (user1, "user1"), (user2, "user2")):
                check_u32(value, what)
        if not -(1 << 63) <= created < (1 << 63):
            raise ValueError(f"created must be a signed 64-bit time: {created!r}")
        handle = self._enter(change=True)
        clip = ClipObject()
        collector = (self._key, [])
        outer = getattr(_local, "replaced", None)
        _local.replaced = collector
        try:
            clip.write(raw_name, raw_file, src_in, src_out, timeline_dur, created, mark, user1, user2)
            status = native().rbnAddClip(handle, clip.address)
            if status != N.RBN_OK:
                raise ReelbinError(status, f"clip {decode(raw_name)!r} not added")
            return read_clip(clip.address, AddedClip, decode(raw_name), tuple(collector[1]))
        finally:
            _local.replaced = outer
            clip.release()
            self._leave()

    def find(self, name: Union[str, bytes], *, first_if_missing: bool = False) -> Optional[Clip]:
        """The clip the library's name lookup finds (a key shorter than eight
        characters matches over its own length: "AB" finds "ABAAAAAA"), else None,
        or the first clip with first_if_missing."""
        raw = encode(name, "clip")
        key = create_string_buffer(raw, max(len(raw) + 1, N.RBN_NAME_LENGTH + 1))
        flags = N.RBN_SELECT_TIMELINE_IN | (N.RBN_FIND_FIRST_IF_MISSING if first_if_missing else 0)
        # The fallback to the first clip moves cursor 0.
        with self._walking() if first_if_missing else contextlib.nullcontext():
            handle = self._enter()
            clip = ClipObject()
            try:
                result = native().rbnFindClip(handle, flags, key, clip.address)
                found = clip.read()
            finally:
                clip.release()
                self._leave()
        # Timeline in points stay at most RBN_MAX_TIMELINE_IN, so RBN_NOT_FOUND is no clip's value;
        # the fallback answers 1 with a clip, 0 in an empty store.
        if result == N.RBN_NOT_FOUND or (first_if_missing and result == 0 and not found.name):
            return None
        return found

    def __contains__(self, name: object) -> bool:
        if not isinstance(name, (str, bytes)) or "\0" in (name if isinstance(name, str) else name.decode("latin-1")):
            return False
        found = self.find(name)
        return found is not None and native().strcmpClip(encode(found.name, "clip"), encode(name, "clip")) == 0

    def delete(self, name: Union[str, bytes]) -> Optional[Clip]:
        """Deletes the clip the name lookup finds and returns it; None for a special
        clip (::Black, ...), which is never deleted. Raises ReelbinError
        RBN_E_DELETE_NOT_FOUND when no clip matches."""
        raw = encode(name, "clip")
        handle = self._enter(change=True)
        clip = ClipObject()
        try:
            if native().hxClipSetClipName(clip.address, raw):
                raise MemoryError("reelbin: no memory for a clip's name")
            status = native().rbnDelClip(handle, clip.address)
            if status != N.RBN_OK:
                raise ReelbinError(status, f"clip {decode(raw)!r} not deleted")
            gone = clip.read()
        finally:
            clip.release()
            self._leave()
        # A special clip is never deleted; the library answers RBN_OK and leaves the key as it was.
        return None if native().IsSpecialClip(raw[:N.RBN_NAME_LENGTH]) else gone

    def _step(self, restart: bool, cursor: int, clip: ClipObject) -> bool:
        handle = self._enter()
        try:
            status = native().rbnGetClip(handle, clip.address, 1 if restart else 0, 1 if cursor else 0)
        finally:
            self._leave()
        if status not in (N.RBN_OK, N.RBN_NO_MORE_CLIPS):
            raise ReelbinError(status, "rbnGetClip")
        return status == N.RBN_OK

    def first(self, cursor: int = 0) -> Optional[Clip]:
        """The first clip in name order, moving the cursor (0 or 1) past it; None when empty."""
        return self._cursor_step(True, cursor)

    def next(self, cursor: int = 0) -> Optional[Clip]:
        """The clip under the cursor, moving it on; None past the last clip, after
        which the cursor starts again at the first clip."""
        return self._cursor_step(False, cursor)

    def _cursor_step(self, restart: bool, cursor: int) -> Optional[Clip]:
        if cursor not in (0, 1):
            raise ValueError(f"cursor is 0 or 1: {cursor!r}")
        clip = ClipObject()
        try:
            with self._walking() if cursor == 0 else contextlib.nullcontext():
                return clip.read() if self._step(restart, cursor, clip) else None
        finally:
            clip.release()

    def clips(self) -> list[Clip]:
        """Every clip in name order, read in one walk of cursor 0."""
        with self._walking():
            handle = self._enter()
            clip = ClipObject()
            lib = native()
            try:
                found: list[Clip] = []
                read, step, address = clip.reader(), lib.rbnGetClip, clip.address
                restart = 1
                while step(handle, address, restart, 0) == N.RBN_OK:
                    found.append(read())
                    restart = 0
                return found
            finally:
                clip.release()
                self._leave()

    def __iter__(self) -> Iterator[Clip]:
        """The clips in name order as they stood when the iteration began."""
        return iter(self.clips())

    def __len__(self) -> int:
        """The number of clips, counted in one walk of cursor 0 (the library has no count of its own)."""
        with self._walking():
            handle = self._enter()
            clip = ClipObject()
            lib = native()
            try:
                count = 0
                while lib.rbnGetClip(handle, clip.address, 1 if count == 0 else 0, 0) == N.RBN_OK:
                    count += 1
                return count
            finally:
                clip.release()
                self._leave()

    def __bool__(self) -> bool:
        """True when the clip space holds a clip; one step of cursor 0."""
        with self._walking():
            clip = ClipObject()
            try:
                return self._step(True, 0, clip)
            finally:
                clip.release()

    def translate(self, frame: int) -> Optional[int]:
        """The source frame the timeline shows at frame: the first clip in name order
        whose timeline range holds it answers its source in point plus the offset; None
        when no clip does."""
        check_u32(frame, "frame")
        handle = self._enter()
        try:
            result = native().rbnTranslate(handle, 0, frame)
        finally:
            self._leave()
        return None if result == N.RBN_NOT_FOUND else result

    @property
    def spacing(self) -> int:
        """The clip spacing in frames (300 in a new clip space); setting it lays the
        timeline out again, RBN_SPACING_OFF leaves every in point where it is."""
        handle = self._enter()
        try:
            return c_int32(native().rbnSetClipSpacing(handle, N.RBN_SPACING_READ)).value
        finally:
            self._leave()

    @spacing.setter
    def spacing(self, frames: int) -> None:
        if not isinstance(frames, int) or frames == N.RBN_SPACING_READ or not -(1 << 31) <= frames < (1 << 31):
            raise ValueError(f"a clip spacing is a signed 32-bit frame count other than -1: {frames!r}")
        handle = self._enter(change=True)
        try:
            status = native().rbnSetClipSpacing(handle, frames)
        finally:
            self._leave()
        if status != N.RBN_OK:
            raise ReelbinError(status, "rbnSetClipSpacing")

    # ---- marking ----
    def _mark_call(self, function, *arguments) -> None:
        handle = self._enter(change=True)
        try:
            status = function(handle, *arguments)
        finally:
            self._leave()
        if status != N.RBN_OK:
            raise ReelbinError(status, function.__name__)

    def mark_all(self) -> None:
        """Marks every clip (mark 1), special clips too; no callback is called."""
        self._mark_call(native().rbnMarkAllClips)

    def unmark(self, name: Union[str, bytes]) -> None:
        """Takes the mark off the clip the name finds if its mark is exactly 1."""
        self._mark_call(native().rbnUnMarkClip, encode(name, "clip"))

    def delete_marked(self) -> None:
        """Deletes every marked clip (any nonzero mark) but the special ones; no callback is called."""
        self._mark_call(native().rbnDeleteMarkedClips)

    # ---- lists ----
    def load(self, source: Source, *, fps: int = 30, drop_frame: bool = False, spacing: Optional[int] = None,
             keep_going: bool = False, kind: str = "auto", name: Optional[str] = None,
             on_notice: Optional[Callable[[Notice], object]] = None) -> LoadResult:
        """`reelbin.load(self, ...)`: loads a clip list (a CSV or an EDL, a path
        or its bytes) into the clip space as the reelbin tool does; raises
        LoadError when the load fails."""
        return _load.load(self, source, fps=fps, drop_frame=drop_frame, spacing=spacing, keep_going=keep_going,
                          kind=kind, name=name, on_notice=on_notice)

    # ---- EDL ----
    def otio_bytes(self, *, fps: int = N.EDL_DEFAULT_RATE, drop_frame: bool = False, title: str = "",
                   start: Union[int, str] = 0) -> bytes:
        """The clip space as an OpenTimelineIO timeline (.otio, its JSON form), as
        `reelbin otio` writes it: one video track, each clip that an EDL would
        carry a Clip in name order at its timeline place, the spacing as Gaps (or
        Transitions where clips overlap), the fields OTIO has no slot for under
        the "reelbin" metadata key. Loaded back (`load(..., kind="otio")`) it
        gives the same clips."""
        from ._edl import settings
        record = settings(fps, drop_frame, title, start)
        pieces: list[bytes] = []
        failure: list[BaseException] = []

        def take(_user, data, length) -> int:
            try:
                pieces.append(N.ctypes.string_at(data, length))
                return 1
            except BaseException as error:  # raised again once the library has returned
                failure.append(error)
                return 0

        writer = N.RBLWRITEPROC(take)
        with self._walking():
            handle = self._enter()
            try:
                status = N.loader().rblWriteOtio(handle, byref(record), writer, N.RBLNOTICEPROC(), None)
            finally:
                self._leave()
        if failure:
            raise failure[0]
        if status != N.RBL_OK:
            raise ReelbinError(status, "the clip space was not written as OTIO")
        return b"".join(pieces)

    def to_otio(self, **settings):
        """The clip space as an `opentimelineio.schema.Timeline`, through
        `otio_bytes(**settings)`. Needs the opentimelineio package, which this
        package does not depend on: ImportError without it."""
        import opentimelineio  # optional, and only here

        return opentimelineio.adapters.read_from_string(self.otio_bytes(**settings).decode("utf-8"), "otio_json")

    def write_otio(self, path: PathLike, **settings) -> None:
        """Writes `otio_bytes(**settings)` to path, replacing it whole or not at all."""
        data = self.otio_bytes(**settings)
        target = os.fspath(path)
        temporary = f"{target}.{os.getpid()}.tmp"
        with open(temporary, "wb") as out:
            out.write(data)
        os.replace(temporary, target)

    def write_edl(self, path: PathLike, *, fps: int = N.EDL_DEFAULT_RATE, drop_frame: bool = False,
                  title: str = "", start: Union[int, str] = 0) -> None:
        """Writes the clip space as a CMX 3600 EDL: one event a clip in name order at
        its timeline place, special clips and names beginning "::" or "~~" left out.
        `start` (frames or a timecode) moves every record point on; an empty title
        is the file's base name. The file is replaced whole or not at all."""
        from ._edl import settings
        raw_path = encode(os.fspath(path), "file")
        record = settings(fps, drop_frame, title, start)
        with self._walking():
            handle = self._enter()
            try:
                status = native().rbnWriteEdl(handle, raw_path, None, byref(record))
            finally:
                self._leave()
        if status != N.RBN_OK:
            raise ReelbinError(status, f"EDL {os.fsdecode(raw_path)!r} not written")
