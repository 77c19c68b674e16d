"""The clip space.

Clips cross the interface as rows (reelbin_batch.h): packed here with
`struct` into buffers of each thread's own, one library call a clip or a
batch. The clip objects the library hands to callbacks (CMasterClip) are
read through the part table at their offset 0, as hxclipctl.h lays down,
and never leave this module.
"""
from __future__ import annotations

import contextlib
import logging
import os
import struct
import sys
import threading
import warnings
import weakref
from array import array
from ctypes import addressof, byref, c_char, c_int32, c_size_t, c_uint8, c_uint32, create_string_buffer, string_at
from itertools import accumulate, islice, repeat
from operator import gt, itemgetter, sub
from typing import Any, Callable, Iterable, Iterator, Optional, Sequence, Union, overload

from . import _edl, _load
from . import _native as N
from ._clip import AddedClip, Clip
from ._commands import Commands
from ._errors import AddRefused, ReelbinError, check
from ._load import LoadResult, Notice, Source
from ._native import HXCLIP, HXCLIPHEAD, CTCRange, native
from ._text import NameLike, PathLike, check_i64, check_u32, clip_name, decode, encode

logger = logging.getLogger("reelbin")
_get_ident = threading.get_ident
_new = tuple.__new__
_FS_UTF8 = sys.getfilesystemencoding() == "utf-8" and sys.getfilesystemencodeerrors() == "surrogateescape"

_ROW = struct.Struct(N.ROW_FORMAT)
_ROW_SIZE = N.ROW_SIZE
_U32 = N.UINT32_MAX
_I64_LOW, _I64_HIGH = -(1 << 63), (1 << 63) - 1
_WALK_FIRST, _WALK_MOST = 64, 4096  # rows of a walk's first batch, and of the later ones
_TEXT_PER_ROW = 96                  # text room a row of a walk has, on average
_TEXT_ROOM = 512                    # text room of one clip's row (a longer file name takes a second call)
_TEXT_ROOM_SIZE = c_size_t(_TEXT_ROOM)
_NO_FILE = N.RBN_ROW_NO_FILE
# A row without its clip name: what a lookup by name reads back.
_NAMED_ROW = struct.Struct("<12x" + N.ROW_FORMAT[4:])
# What an add carries back in its row: the name stored and the timeline place.
_ADDED_ROW = struct.Struct("<I8s16xII20x")
_KEY = struct.Struct(f"{N.RBN_NAME_LENGTH}sx")
# The head of a common add's row: the name, the file's length (at offset 0 of
# its text), the points and the timeline duration; timeline_in 0, not read.
_PLAIN_HEAD = struct.Struct("<I8s4xIII4xI")
_ZERO, _MINUS_ONE = 0, -1
# The text sizes of one file name, made once: a c_size_t costs more to make than to pass.
_SIZES = tuple(c_size_t(size) for size in range(_TEXT_ROOM + 1))
# A walk's rows as columns: the clip names, then the 32-bit words of the
# fields before the creation time (src_in, src_out, timeline_in,
# timeline_dur) and after it (mark first: Clip has it after the time;
# user1, user2), and the creation time's 64-bit word.
_NAMES = struct.Struct("<I8s44x")
_ROW_WORDS = _ROW_SIZE // 4
_WORDS_BEFORE = (5, 6, 7, 8)
_WORDS_AFTER = (9, 12, 13)
_CREATED_LONG = 5


def read_clip(address: int) -> Clip:
    """The Clip of the clip object at address, read through its part table."""
    lib = native()
    head = HXCLIPHEAD.from_address(address)
    table = head.pvbTable
    place = CTCRange.from_address(address + table[1])
    record = HXCLIP.from_address(address + table[2])
    return Clip(decode(lib.hxClipGetClipName(address)), decode(lib.hxClipGetFileName(address)),
                record.dwSrcIn, record.dwSrcOut, place.dwIn, place.dwDur, record.llCreated, head.dwMark,
                record.dwUser1, record.dwUser2)


class ClipObject:
    """One CMasterClip in memory of its own, released with `release` or when collected."""
    __slots__ = ("_memory", "address")

    def __init__(self) -> None:
        lib = native()
        size, align = lib.master_clip_size, lib.master_clip_align
        self._memory: Optional[Any] = (c_uint8 * (size + align))()
        self.address = -(-addressof(self._memory) // align) * align
        lib.hxMasterClipInit(self.address)

    def read(self) -> Clip:
        return read_clip(self.address)

    def release(self) -> None:
        if self._memory is not None:
            native().hxClipDestroy(self.address)
            self._memory = None

    def __del__(self) -> None:
        if getattr(self, "_memory", None) is not None and not sys.is_finalizing():
            self.release()


class _LookupClip(ClipObject):
    """A thread's clip object for the library's lookup, read quickly: its part
    offsets read from its table once (they are its class's and never change),
    the fields a Clip carries read by one unpack of its memory, in the order
    of the Clip's fields, and the key in a buffer of its own (the lookup strips
    the key's trailing blanks in place, and reads eight bytes at most)."""
    __slots__ = ("ref", "view", "fields", "in_clip_order", "key", "key_view")

    def __init__(self) -> None:
        super().__init__()
        lib = native()
        self.ref = byref(c_char.from_address(self.address))
        self.view = memoryview((c_char * lib.master_clip_size).from_address(self.address)).cast("B")
        table = HXCLIPHEAD.from_address(self.address).pvbTable
        place, record = table[1], table[2]
        # (offset, format) of each field in Clip order after the two names.
        wanted: list[tuple[int, str]] = [
            (record + HXCLIP.dwSrcIn.offset, "I"), (record + HXCLIP.dwSrcOut.offset, "I"),
            (place + CTCRange.dwIn.offset, "I"), (place + CTCRange.dwDur.offset, "I"),
            (record + HXCLIP.llCreated.offset, "q"), (HXCLIPHEAD.dwMark.offset, "I"),
            (record + HXCLIP.dwUser1.offset, "I"), (record + HXCLIP.dwUser2.offset, "I")]
        # One unpack in the order of the memory, then one reorder.
        by_offset = sorted(range(len(wanted)), key=lambda i: int(wanted[i][0]))
        layout, at = "<", 0
        for i in by_offset:
            offset, kind = wanted[i]
            layout += f"{offset - at}x{kind}"
            at = offset + struct.calcsize(kind)
        self.fields = struct.Struct(layout)
        self.in_clip_order = itemgetter(*[by_offset.index(i) for i in range(len(wanted))])
        self.key = create_string_buffer(N.RBN_NAME_LENGTH + 1)
        self.key_view = memoryview(self.key).cast("B")


class _Buffers(threading.local):
    """What one thread's calls fill: a row with its status, a count, clip objects.
    `added`, `added_plain` and `named` are a row and its companions as the
    add and the lookup by name use them, in one tuple so that one read of
    this thread's state gives them all: the row and the text by reference
    (ctypes passes a reference as it is, where a buffer takes one more
    object a call), the row as a view (struct reads a memoryview faster
    than a ctypes buffer), and this thread's ident, under which the count
    of calls in flight keeps a call."""

    def __init__(self) -> None:
        self.row = create_string_buffer(_ROW_SIZE)
        self.status = c_uint32()
        self.status_ref = byref(self.status)
        self.text = create_string_buffer(_TEXT_ROOM)
        self.count = c_uint32()
        self.count_ref = byref(self.count)
        self.clip: Optional[ClipObject] = None
        self.lookup_clip: Optional[_LookupClip] = None
        self.ident = threading.get_ident()
        self.added = (byref(self.row), memoryview(self.row), self.status, self.status_ref, self.ident)
        self.named = (byref(self.row), memoryview(self.row), self.text, byref(self.text), self.ident)
        # A row of its own for the common add, whose fields after the timeline place
        # hold the defaults for good: the library writes back only the name and the
        # timeline place, and that add packs only the fields before them.
        plain = create_string_buffer(_ROW_SIZE)
        _ROW.pack_into(plain, 0, 0, b"", 0, 0, 0, 0, 0, 0, 0, -1, 0, 0)
        self.added_plain = (byref(plain), memoryview(plain), self.status, self.status_ref, self.ident)

    def clip_object(self) -> ClipObject:
        if self.clip is None:
            self.clip = ClipObject()
        return self.clip

    def lookup_object(self) -> _LookupClip:
        if self.lookup_clip is None:
            self.lookup_clip = _LookupClip()
        return self.lookup_clip


_buffers = _Buffers()


# ---- Callbacks ----------------------------------------------------------------
# One trampoline per kind serves every clip space; the user value is the clip
# space's key in _spaces. They live as long as the module, so the library never
# calls a freed thunk. Nothing may escape a trampoline into the library (ctypes
# would print it and answer with a value it leaves unset), so each catches
# everything: an exception is logged and the callback counts as approving; an
# interrupt or exit is kept and raised in this thread once the library call
# that caused the callback has returned.
_spaces: "weakref.WeakValueDictionary[int, ClipSpace]" = weakref.WeakValueDictionary()
_keys = iter(range(1, 1 << 62))
class _CallState(threading.local):
    """This thread's callbacks under way (the keys of their clip spaces) and
    the collectors of the add under way; set up once a thread, so that
    reading them costs no failed lookup."""

    def __init__(self) -> None:
        self.callbacks: list[int] = []
        self.replaced: Optional[tuple[int, list[Clip]]] = None
        self.refused: Optional[list[bytes]] = None


_local = _CallState()


def _in_callback_of(space: "ClipSpace") -> bool:
    return bool(_local.callbacks) and space._key in _local.callbacks


_keep_pending = N.keep_pending
_raise_pending = N.raise_pending
_pending = N.pending


def _run_callback(space: "ClipSpace", kind: str, function: Callable[[Clip], object], clip: Clip) -> object:
    stack = _local.callbacks
    stack.append(space._key)
    try:
        return function(clip)
    except Exception:
        logger.exception("the %s callback of %r raised; taken as approval", kind, space)
        return None
    finally:
        stack.pop()


def _add_trampoline(user: int, _handle: object, clip: Optional[int]) -> int:
    try:
        space = _spaces.get(user)
        function = space.on_add if space is not None else None
        if space is None or function is None or clip is None:
            return 0
        asked = read_clip(clip)
        if _run_callback(space, "add", function, asked) is False:
            # A refusal the host asked for: the library's "rbnAddClip(0xE809E01A)" is no error then.
            N.note_refusal()
            refused = _local.refused
            if refused is not None:
                refused.append(asked.name_bytes)
            return 1
        return 0
    except BaseException as error:
        _keep_pending(error)
        return 0


def _delete_trampoline(user: int, _handle: object, clip: Optional[int]) -> int:
    try:
        space = _spaces.get(user)
        if space is None or clip is None:
            return 0
        gone: Optional[Clip] = None
        collector = _local.replaced
        if collector is not None and collector[0] == user:
            gone = read_clip(clip)
            collector[1].append(gone)
        if space.on_delete is not None:
            _run_callback(space, "delete", space.on_delete, gone or read_clip(clip))
        return 0
    except BaseException as error:
        _keep_pending(error)
        return 0


_ADD_THUNK = N.RBNCALLBACK(_add_trampoline)
_DELETE_THUNK = N.RBNCALLBACK(_delete_trampoline)


@contextlib.contextmanager
def _collecting(key: int) -> Iterator[tuple[list[Clip], list[bytes]]]:
    """The clips an add replaces and the names its add callback refused, while it runs."""
    collector: tuple[int, list[Clip]] = (key, [])
    outer, outer_refused = _local.replaced, _local.refused
    refused: list[bytes] = []
    _local.replaced, _local.refused = collector, refused
    try:
        yield collector[1], refused
    finally:
        _local.replaced, _local.refused = outer, outer_refused
        N.quiet.refusals = 0  # the library has logged what it logs for them


def _not_added(status: int, requested: str, refused: bool) -> ReelbinError:
    if refused:
        return AddRefused(status, f"clip {requested!r} refused by the add callback")
    return ReelbinError(status, f"clip {requested!r} not added")


def _check_points(src_in: object, src_out: object, timeline_dur: object, mark: object, user1: object,
                  user2: object, created: object) -> None:
    for value, what in ((src_in, "src_in"), (src_out, "src_out"), (timeline_dur, "timeline_dur"),
                        (mark, "mark"), (user1, "user1"), (user2, "user2")):
        check_u32(value, what)
    check_i64(created, "created")
    if src_out < src_in:  # type: ignore[operator]
        raise ValueError(f"src_out {src_out} is before src_in {src_in}")


class ClipSpace:
    """An open clip space: `with ClipSpace() as space: ...` opens and closes it.

    A clip space holds clips in name order, keyed by names of at most eight
    bytes, laid end to end on a timeline with the clip spacing between them.
    It reads as a mapping of exact clip names: `len()` (constant time),
    `space[name]`, `name in space`, `get`, `del space[name]`, and iteration
    in name order (lazy: clips are read in batches as the loop goes, so a
    change made during a loop shows in the clips not read yet). The
    library's own lookup, which takes a short key as a prefix, is `lookup`.
    `add`, `add_many`, `delete`, marking and the command packets of
    `command` change it.

    Closing costs time: the library empties a clip space with a pause of a
    millisecond after each clip (its design paces the delete callbacks of a
    host that passes each removal on), so closing n clips takes n ms. Where
    no `on_delete` is set, `close` first deletes the clips without callbacks,
    which takes no pause, so the close is quick; with `on_delete` set, it
    takes its millisecond a clip. A clip space that is not closed is closed
    when collected, as soon as its last reference goes (it keeps no
    reference cycle).

    Threads: every call releases the GIL while the library works, and the
    library serialises the calls on one clip space with its lock, so threads
    may share a clip space. Callbacks run on the thread whose call caused
    them, with that lock held: they may read this clip space, but a change
    of this one from a callback raises ReelbinError. They may call another
    clip space only when no thread calls back the other way: a callback of X
    that calls Y holds X's lock while it waits for Y's, and one of Y that
    calls X at the same time waits the other way, and both stall for good.
    Keep one order of your clip spaces (X before Y) and call from a callback
    only into clip spaces later in that order.
    `close` waits for the calls under way in other threads and then refuses
    new ones. Iteration, `first`/`next` of cursor 0, `write_edl` and
    `lookup(first_if_missing=True)` walk cursor 0; keep walks of your own on
    cursor 1.
    """

    def __init__(self, watched_file: Optional[PathLike] = None, *,
                 on_add: Optional[Callable[[Clip], object]] = None,
                 on_delete: Optional[Callable[[Clip], object]] = None):
        lib = self._lib = native()
        path = encode(os.fspath(watched_file), "file") if watched_file is not None else None
        self._watched = os.fsdecode(path) if path is not None else None
        opened = lib.rbnOpen(None, None, path)
        if not opened:
            raise MemoryError("reelbin: rbnOpen found no memory for a clip space")
        # The handle as a pointer argument ctypes passes on as it is, with or
        # without argument types: the cheapest argument a quick call can take.
        self._handle: Optional[Any] = byref(c_char.from_address(opened))
        self._get_named = lib.quick_rbnGetNamedClip
        self._add_clips = lib.quick_rbnAddClips
        self._calls: dict[object, int] = {}
        self._idle = threading.Condition(threading.Lock())
        self._walk_lock = threading.RLock()
        self._walks = 0  # counts the uses of cursor 0, so that a lazy walk sees when another moved it
        self._key = next(_keys)
        self._on_add: Optional[Callable[[Clip], object]] = None
        self.on_delete: Optional[Callable[[Clip], object]] = on_delete
        """Called with each clip the clip space removes (deletes, replacements, close); its result is not used."""
        _spaces[self._key] = self
        lib.rbnSetDelCallback(self._handle, self._key, _DELETE_THUNK)
        self.on_add = on_add

    @property
    def command(self) -> Commands:
        """The command packets of rbnSetMode as methods."""
        return Commands(self)

    # ---- life ----
    def __enter__(self) -> "ClipSpace":
        """The clip space itself; the `with` block closes it."""
        return self

    def __exit__(self, *_exc: object) -> None:
        """Closes the clip space (see `close`)."""
        self.close()

    @property
    def closed(self) -> bool:
        """True once `close` has begun."""
        return self._handle is None

    @property
    def watched_file(self) -> Optional[str]:
        """The file the clip space watches (its change poll), or None."""
        return self._watched

    def close(self) -> None:
        """Closes the clip space: every clip is removed, with on_delete for each
        in name order. With on_delete set the library pauses a millisecond after
        each clip (n clips take n ms); without it the clips go first without a
        callback or a pause. A second close does nothing."""
        if _in_callback_of(self):
            raise ReelbinError(N.RBN_FAILED, "a callback may not close the clip space that called it")
        me = threading.get_ident()
        handle, self._handle = self._handle, None
        with self._idle:
            # A call of this thread cannot be under way while it closes: an entry of
            # its own is one that an interrupt cut off before it was counted out.
            while any(thread != me and thread in _live_threads() for thread in list(self._calls.values())):
                self._idle.wait(0.05)
        if handle is None:
            return
        lib = native()
        try:
            if self.on_delete is None:
                lib.rbnMarkAllClips(handle)
                lib.rbnDeleteMarkedClips(handle)
        finally:
            with N.interrupts_held(self.on_delete is not None):
                lib.rbnClose(handle)
            _spaces.pop(self._key, None)
        _raise_pending()

    def __del__(self) -> None:
        # A clip space left open is closed when collected; at the interpreter's
        # exit the process ends instead.
        if getattr(self, "_handle", None) is not None and not sys.is_finalizing():
            warnings.warn(f"unclosed {self!r}", ResourceWarning, source=self)
            self.on_delete = None
            self.close()

    def __repr__(self) -> str:
        where = f" {self._watched!r}" if getattr(self, "_watched", None) else ""
        if self.closed:
            return f"<reelbin.ClipSpace{where} closed>"
        try:
            count = f"{len(self)} clips"
        except ReelbinError:
            count = "closed"
        return f"<reelbin.ClipSpace{where} {count}>"

    def _enter(self, token: object, change: bool = False) -> Any:
        """The handle, with token counted as a call in use until `_leave(token)`;
        raises on a closed clip space. The caller's `try` begins before this
        call, so that an interrupt at any point leaves nothing counted that its
        `finally` does not count out.

        The count is a dict of tokens, each entry put and taken in one step
        under the GIL: the token goes in before the handle is read, and close
        takes the handle before it looks at the tokens, so a call either sees
        the clip space closed or is waited for."""
        if change and _in_callback_of(self):
            raise ReelbinError(N.RBN_FAILED, "a callback may not change the clip space that called it")
        self._calls[token] = _get_ident()
        handle = self._handle
        if handle is None:
            del self._calls[token]
            raise _closed()
        return handle

    def _leave(self, token: object) -> None:
        self._calls.pop(token, None)
        if self._handle is None:
            with self._idle:
                self._idle.notify_all()
        if N.pending.errors:
            _raise_pending()

    @contextlib.contextmanager
    def _walking(self) -> Iterator[None]:
        """Holds the lock of walks of cursor 0. A callback only tries it: the thread
        holding it may be waiting for the library's lock that the callback holds."""
        if _in_callback_of(self):
            if not self._walk_lock.acquire(blocking=False):
                raise ReelbinError(N.RBN_FAILED, "another thread is walking the clip space's cursor 0")
        else:
            self._walk_lock.acquire()
        try:
            self._walks += 1
            yield
        finally:
            self._walk_lock.release()

    # ---- callbacks ----
    @property
    def on_add(self) -> Optional[Callable[[Clip], object]]:
        """Asked before each add (`add`, `add_many`, EDL lines, loads, command
        packets) with the clip to add; returning False refuses it (`add` then
        raises AddRefused), any other result lets it go on, and so does an
        exception it raises (logged to "reelbin"). An interrupt or exit it
        raises is raised once the call that caused it returns. Set it while
        no other thread works on the clip space."""
        return self._on_add

    @on_add.setter
    def on_add(self, function: Optional[Callable[[Clip], object]]) -> None:
        token = object()
        try:
            handle = self._enter(token)
            self._on_add = function
            native().rbnSetAddCallback(handle, self._key if function else 0,
                                       _ADD_THUNK if function else N.NO_CALLBACK)
        finally:
            self._leave(token)

    # ---- adds ----
    def add(self, name: NameLike, file: PathLike, src_in: int, src_out: int, *,
            timeline_dur: Optional[int] = None, created: int = -1, mark: int = 0, user1: int = 0,
            user2: int = 0) -> AddedClip:
        """Adds a clip and returns it as stored. A name longer than eight bytes is
        cut there, never inside a UTF-8 character; a taken name is replaced when
        both clips come from the same file (`replaced`), renamed otherwise
        (`renamed`, and see `AddedClip.name_is_text`). The store places the clip
        after the last one; its timeline duration is the source length unless
        given (the store keeps a duration it is given that fits the source).
        ValueError for points out of their range or src_out before src_in;
        AddRefused when the add callback refuses; ReelbinError RBN_E_NOT_ADDED
        for an empty or blank-led name."""
        raw_name = name.encode("utf-8", "surrogateescape") if type(name) is str else encode(name, "clip")
        if len(raw_name) > 8 or 0 in raw_name:
            raw_name = clip_name(name)
        raw_file = file.encode("utf-8", "surrogateescape") if type(file) is str and _FS_UTF8 else \
            encode(os.fspath(file), "file")
        if 0 in raw_file:
            raise ValueError(f"a file name holds a zero byte: {file!r}")
        if timeline_dur is None and created is _MINUS_ONE and mark is _ZERO and user1 is _ZERO and user2 is _ZERO \
                and type(src_in) is int and type(src_out) is int and 0 <= src_in <= src_out <= _U32:
            # The common add: its points checked, the rest the defaults, which its row already holds.
            # (The defaults by identity: an int 0 or -1 is the interpreter's one object, and anything
            # else, 0.0 or False, takes the full check below.)
            timeline_dur = src_out - src_in
            row, row_view, status_box, status_ref, ident = _buffers.added_plain
            _PLAIN_HEAD.pack_into(row_view, 0, len(raw_name), raw_name, len(raw_file), src_in, src_out, timeline_dur)
        else:
            if timeline_dur is None:
                timeline_dur = (src_out - src_in) & _U32 if type(src_in) is int and type(src_out) is int else src_in
            _check_points(src_in, src_out, timeline_dur, mark, user1, user2, created)
            row, row_view, status_box, status_ref, ident = _buffers.added
            try:
                _ROW.pack_into(row_view, 0, len(raw_name), raw_name, 0, len(raw_file), src_in, src_out, 0,
                               timeline_dur, mark, created, user1, user2)
            except struct.error:  # a value of another type that the quick test let by
                _check_points(src_in, src_out, timeline_dur, mark, user1, user2, created)
                raise
        requested = name if type(name) is str else str(name) if isinstance(name, str) else decode(name)
        size = len(raw_file) + 1
        text_size = _SIZES[size] if size <= _TEXT_ROOM else c_size_t(size)
        calls = self._calls
        token = object()
        try:
            # _enter and _leave written out, as in `find`.
            calls[token] = ident
            if _local.callbacks and self._key in _local.callbacks:
                raise ReelbinError(N.RBN_FAILED, "a callback may not change the clip space that called it")
            handle = self._handle
            if handle is None:
                raise _closed()
            if self._on_add is not None or self.on_delete is not None:
                with _collecting(self._key) as (replaced, refused), N.interrupts_held():
                    status = self._add_clips(handle, row, 1, raw_file, text_size, status_ref)
                if _pending.errors:
                    _raise_pending()
            else:
                # Without callbacks only a failing add can leave something to raise
                # (its log line, through a handler), so the check waits for a failure.
                replaced = refused = ()  # type: ignore[assignment]
                status = self._add_clips(handle, row, 1, raw_file, text_size, status_ref)
            if status:
                if _pending.errors:
                    _raise_pending()
                raise _not_added(check(status, "rbnAddClips", N.RBN_E_NOT_ADDED) and status_box.value,
                                 requested, bool(refused))
            # The row carries back only the name and the timeline place; the rest is as given.
            length, stored, timeline_in, timeline_dur = _ADDED_ROW.unpack_from(row_view)
            # The name given, unless the store keeps it otherwise (cut or renamed).
            text = requested if stored[:length] == raw_name and len(requested) == length else decode(stored[:length])
            return _new(AddedClip, (text, file if type(file) is str else decode(raw_file), src_in, src_out,
                                    timeline_in, timeline_dur, created, mark, user1, user2, requested,
                                    tuple(replaced) if replaced else ()))
        finally:
            calls.pop(token, None)
            if self._handle is None:
                with self._idle:
                    self._idle.notify_all()

    def add_many(self, clips: Iterable[Union[Clip, tuple[Any, ...]]]) -> "AddedClips":
        """Adds clips in order, each as `add` adds it (the same callbacks,
        renames and replacements), in batches of one library call. Each clip
        is a `Clip` or a tuple (name, file, src_in, src_out[, timeline_in,
        timeline_dur, created, mark, user1, user2]); timeline_in is not used,
        and a timeline_dur of None is the source length. Returns a sequence
        with one entry a clip: the AddedClip stored, or the ReelbinError
        (AddRefused for a refusal) that `add` would have raised for it; the
        entries are built as they are read. A clip with bad points raises
        ValueError before any clip of its batch is added."""
        results = AddedClips()
        given = iter(clips)
        while True:
            batch = list(islice(given, _WALK_MOST))
            if not batch:
                return results
            results._batches.append(self._add_batch(batch))

    def _add_batch(self, batch: list[Any]) -> "_AddedBatch":
        n = len(batch)
        plain = _pack_plain(batch) if _FS_UTF8 else None
        if plain is not None:
            rows, text = plain
            return self._add_rows(batch, rows, text, None, None, self._lib.rbnAddClipsText)
        rows = create_string_buffer(n * _ROW_SIZE)
        names: list[bytes] = []
        files: list[bytes] = []
        at = 0
        pack_into = _ROW.pack_into
        fast_files = _FS_UTF8
        for i, clip in enumerate(batch):
            count = len(clip)
            if count == 4:
                name, file, src_in, src_out = clip
                if type(src_in) is int and type(src_out) is int and 0 <= src_in <= src_out <= _U32 and \
                        type(name) is str and type(file) is str and fast_files:
                    # The common clip, checked in one test: names, the points and nothing else.
                    raw_name = name.encode("utf-8", "surrogateescape")
                    if len(raw_name) > 8 or 0 in raw_name:
                        raw_name = clip_name(name)
                    raw_file = file.encode("utf-8", "surrogateescape")
                    if 0 in raw_file:
                        raise ValueError(f"a file name holds a zero byte: {file!r}")
                    pack_into(rows, i * _ROW_SIZE, len(raw_name), raw_name, at, len(raw_file), src_in, src_out, 0,
                              src_out - src_in, 0, -1, 0, 0)
                    names.append(raw_name)
                    files.append(raw_file)
                    at += len(raw_file) + 1
                    continue
                timeline_dur, created, mark, user1, user2 = None, -1, 0, 0, 0
            elif 4 < count <= 10:
                name, file, src_in, src_out = clip[0], clip[1], clip[2], clip[3]
                timeline_dur = clip[5] if count > 5 else None
                created = clip[6] if count > 6 else -1
                mark = clip[7] if count > 7 else 0
                user1 = clip[8] if count > 8 else 0
                user2 = clip[9] if count > 9 else 0
            else:
                raise ValueError(f"a clip is (name, file, src_in, src_out, ...): {clip!r}")
            raw_name = name.encode("utf-8", "surrogateescape") if type(name) is str else encode(name, "clip")
            if len(raw_name) > 8 or 0 in raw_name:
                raw_name = clip_name(name)
            raw_file = file.encode("utf-8", "surrogateescape") if type(file) is str and fast_files else \
                encode(os.fspath(file), "file")
            if 0 in raw_file:
                raise ValueError(f"a file name holds a zero byte: {file!r}")
            if timeline_dur is None:
                timeline_dur = (src_out - src_in) & _U32 if type(src_in) is int and type(src_out) is int else src_in
            if not (type(src_in) is int and type(src_out) is int and type(timeline_dur) is int
                    and 0 <= src_in <= src_out <= _U32 and 0 <= timeline_dur <= _U32
                    and ((mark == 0 and user1 == 0 and user2 == 0 and created == -1 and type(mark) is int)
                         or (type(mark) is int and type(user1) is int and type(user2) is int
                             and type(created) is int and 0 <= mark <= _U32 and 0 <= user1 <= _U32
                             and 0 <= user2 <= _U32 and _I64_LOW <= created <= _I64_HIGH))):
                _check_points(src_in, src_out, timeline_dur, mark, user1, user2, created)
            pack_into(rows, i * _ROW_SIZE, len(raw_name), raw_name, at, len(raw_file), src_in, src_out, 0,
                      timeline_dur, mark, created, user1, user2)
            names.append(raw_name)
            files.append(raw_file)
            at += len(raw_file) + 1
        return self._add_rows(batch, rows, b"\0".join(files) + b"\0", names, files, self._lib.rbnAddClips)

    def _add_rows(self, batch: list[Any], rows: Any, text: bytes, names: Optional[list[bytes]],
                  files: Optional[list[bytes]], add: Any) -> "_AddedBatch":
        n = len(batch)
        statuses = (c_uint32 * n)()
        calls = self._on_add is not None or self.on_delete is not None
        token = object()
        try:
            handle = self._enter(token, change=True)
            if calls:
                with _collecting(self._key) as (replaced, refused), N.interrupts_held():
                    status = add(handle, rows, n, text, len(text), statuses)
            else:
                replaced, refused = [], []
                status = add(handle, rows, n, text, len(text), statuses)
            check(status, add.__name__, N.RBN_E_NOT_ADDED)
        finally:
            self._leave(token)
        return _AddedBatch(rows, batch, names, files, statuses, replaced, refused)

    # ---- lookups ----
    def find(self, name: NameLike) -> Optional[Clip]:
        """The clip of exactly this name, else None (as `get`)."""
        # The lookups by exact name all come here: one quick call, one unpack
        # of the row in this thread's buffers, one tuple.
        raw = name.encode("utf-8", "surrogateescape") if type(name) is str else encode(name, "clip")
        if len(raw) > 8 or 0 in raw:
            if 0 in raw:
                raise ValueError(f"a clip name holds a zero byte: {name!r}")
            return None
        row, row_view, text, text_ref, ident = _buffers.named
        calls = self._calls
        token = object()
        try:
            # _enter and _leave, written out: this is the hottest path of all.
            calls[token] = ident
            handle = self._handle
            if handle is None:
                raise _closed()
            status = self._get_named(handle, raw, row, text_ref, _TEXT_ROOM_SIZE)
            if status:
                if _pending.errors:  # only a failing call logs
                    _raise_pending()
                if status == N.RBN_NOT_FOUND:
                    return None
                check(status, "rbnGetNamedClip")
            offset, size, src_in, src_out, timeline_in, timeline_dur, mark, created, user1, user2 = \
                _NAMED_ROW.unpack_from(row_view)
            # The file name is the text's first, and it holds no zero byte.
            file = text.value.decode("utf-8", "surrogateescape") if offset != _NO_FILE \
                else self._file_of(handle, raw)
            return _new(Clip, (name if type(name) is str else decode(raw), file, src_in,
                               src_out, timeline_in, timeline_dur, created, mark, user1, user2))
        finally:
            calls.pop(token, None)
            if self._handle is None:
                with self._idle:
                    self._idle.notify_all()

    _named = find

    @overload
    def get(self, name: NameLike) -> Optional[Clip]: ...
    @overload
    def get(self, name: NameLike, default: Any) -> Any: ...

    def get(self, name: NameLike, default: Any = None) -> Any:
        """The clip of exactly this name, else default."""
        found = self._named(name)
        return default if found is None else found

    def __getitem__(self, name: NameLike) -> Clip:
        """The clip of exactly this name; KeyError when none has it."""
        found = self._named(name)
        if found is None:
            raise KeyError(name)
        return found

    def __contains__(self, name: object) -> bool:
        """True when a clip has exactly this name."""
        if not isinstance(name, (str, bytes)):
            return False
        try:
            return self._named(name) is not None
        except ValueError:  # a zero byte: no clip has such a name
            return False

    def lookup(self, key: NameLike, *, first_if_missing: bool = False) -> Optional[Clip]:
        """The clip the library's own name lookup finds, else None, or the first
        clip with first_if_missing. That lookup compares a key shorter than
        eight bytes over its own length, and only with one candidate: "AB" finds
        "ABAAAAAA" when that is the candidate, and a stored "NEWSROOM" may or
        may not answer "NEWS" depending on the names around it. Trailing
        blanks of the key are ignored."""
        if not first_if_missing:
            return self._lookup(key)
        raw = encode(key, "clip")
        buffer = create_string_buffer(raw, max(len(raw) + 1, N.RBN_NAME_LENGTH + 1))
        flags = N.RBN_SELECT_TIMELINE_IN | (N.RBN_FIND_FIRST_IF_MISSING if first_if_missing else 0)
        # The fallback to the first clip moves cursor 0.
        with self._walking() if first_if_missing else contextlib.nullcontext():
            clip = _buffers.clip_object()
            token = object()
            try:
                handle = self._enter(token)
                result = native().rbnFindClip(handle, flags, buffer, clip.address)
                found = clip.read()
            finally:
                self._leave(token)
        # Timeline in points stay at most RBN_MAX_TIMELINE_IN, so RBN_NOT_FOUND is no clip's value;
        # the fallback answers 1 with a clip, 0 in an empty store.
        if result == N.RBN_NOT_FOUND or (first_if_missing and result == 0 and not found.name):
            return None
        return found

    def _lookup(self, key: NameLike) -> Optional[Clip]:
        """`lookup` without the fallback to the first clip: no cursor moves."""
        raw = key.encode("utf-8", "surrogateescape") if type(key) is str else b""
        if not raw or 0 in raw:
            raw = encode(key, "clip")  # says what is wrong with the key, if anything
        clip = _buffers.lookup_clip or _buffers.lookup_object()
        _KEY.pack_into(clip.key_view, 0, raw)  # cut to eight bytes, a zero after them
        calls = self._calls
        token = object()
        try:
            calls[token] = _get_ident()
            handle = self._handle
            if handle is None:
                raise _closed()
            lib = self._lib
            ref = clip.ref
            result = lib.quick_rbnFindClip(handle, N.RBN_SELECT_TIMELINE_IN, clip.key, ref)
            if result == N.RBN_NOT_FOUND or result == N.RBN_FAILED:
                if _pending.errors:  # only a lookup that fails may log
                    _raise_pending()
                if result == N.RBN_NOT_FOUND:
                    return None
            return _new(Clip, ((lib.quick_hxClipGetClipName(ref) or b"").decode("utf-8", "surrogateescape"),
                               (lib.quick_hxClipGetFileName(ref) or b"").decode("utf-8", "surrogateescape"),
                               *clip.in_clip_order(clip.fields.unpack_from(clip.view))))
        finally:
            calls.pop(token, None)
            if self._handle is None:
                with self._idle:
                    self._idle.notify_all()

    # ---- deletes ----
    def delete(self, name: NameLike) -> Optional[Clip]:
        """Deletes the clip of exactly this name and returns it; None for a
        special clip (::Black, ...), which is never deleted. ReelbinError
        RBN_E_DELETE_NOT_FOUND when no clip has the name."""
        raw = encode(name, "clip")
        found = self._named(raw) if len(raw) <= N.RBN_NAME_LENGTH else None
        if native().IsSpecialClip(raw[:N.RBN_NAME_LENGTH]):
            return None
        if found is None:
            raise ReelbinError(N.RBN_E_DELETE_NOT_FOUND, f"clip {decode(raw)!r} not deleted")
        return self._delete_key(raw)

    def delete_by_key(self, key: NameLike) -> Optional[Clip]:
        """Deletes the clip the library's own lookup finds for key (see
        `lookup`: "AB" may delete "ABAAAAAA") and returns it; None for a
        special clip. ReelbinError RBN_E_DELETE_NOT_FOUND when none matches."""
        raw = encode(key, "clip")
        if native().IsSpecialClip(raw[:N.RBN_NAME_LENGTH]):
            return None
        return self._delete_key(raw)

    def _delete_key(self, raw: bytes) -> Clip:
        clip = ClipObject()
        token = object()
        try:
            handle = self._enter(token, change=True)
            if native().hxClipSetClipName(clip.address, raw):
                raise MemoryError("reelbin: no memory for a clip's name")
            with N.interrupts_held(self.on_delete is not None):
                status = native().rbnDelClip(handle, clip.address)
            check(status, f"clip {decode(raw)!r} not deleted")
            return clip.read()
        finally:
            clip.release()
            self._leave(token)

    def __delitem__(self, name: NameLike) -> None:
        """Deletes the clip of exactly this name; KeyError when none has it."""
        try:
            self.delete(name)
        except ReelbinError as error:
            if error.status == N.RBN_E_DELETE_NOT_FOUND:
                raise KeyError(name) from None
            raise

    # ---- walks ----
    def _rows(self, handle: Any, rows: Any, n: int, text: Any, restart: int, cursor: int,
              names_in_text: bool = False) -> tuple[int, int]:
        copied = c_uint32()
        copy = native().rbnGetClipsText if names_in_text else native().rbnGetClips
        status = copy(handle, rows, n, text, len(text), restart, cursor, byref(copied))
        check(status, copy.__name__, N.RBN_NO_MORE_CLIPS)
        return status, copied.value

    def _clips_of(self, handle: Any, rows: Any, copied: int, text: Any, lazy: bool = False,
                  names_in_text: bool = False) -> Iterable[Clip]:
        """The clips of copied rows (names_in_text: as rbnGetClipsText fills
        them, each clip name in the text before its file name). lazy: a batch
        whose file names all fit comes as an iterator that builds each Clip
        as it is taken, so that a loop that drops each clip keeps no more
        than one alive: the cyclic collector then finds no new objects to
        look through, where a list of thousands makes it run every few
        hundred. The iterator reads rows after the call; the walk fills them
        again only once it is done."""
        if not copied:
            return []
        last_offset, last_size = _ROW.unpack_from(rows, (copied - 1) * _ROW_SIZE)[2:4]
        raw = string_at(text, last_offset + last_size) if last_offset != N.RBN_ROW_NO_FILE else text.raw
        clips: list[Clip] = []
        append = clips.append
        # Text of ASCII alone (the common case) is decoded once; its byte offsets are its character offsets.
        files: Union[str, bytes] = raw.decode("ascii") if raw.isascii() else raw
        ascii_files = isinstance(files, str)
        no_file = N.RBN_ROW_NO_FILE
        view = memoryview(rows)[:copied * _ROW_SIZE]
        if last_offset != no_file:
            # The common batch, every file name in the text: the files one after
            # the other (each after its clip name, with names_in_text), each
            # ended by a zero, so one split gives them; the numbers as columns
            # of the rows read as 32- and 64-bit words.
            bytes_view = view.cast("B")
            words, longs = bytes_view.cast("I"), bytes_view.cast("q")
            texts = (files if isinstance(files, str) else raw.decode("utf-8", "surrogateescape")).split("\0")
            if names_in_text:
                names, files_of = texts[0::2], texts[1::2]
            else:
                names = [name[:length].decode("utf-8", "surrogateescape")
                         for length, name in _NAMES.iter_unpack(view)]
                files_of = texts
            columns = zip(names, files_of, *[words[i::_ROW_WORDS] for i in _WORDS_BEFORE],
                          longs[_CREATED_LONG::_ROW_SIZE // 8], *[words[i::_ROW_WORDS] for i in _WORDS_AFTER])
            made: Iterator[Clip] = map(_new, repeat(Clip), columns)
            return made if lazy else list(made)
        for length, name, offset, size, src_in, src_out, timeline_in, timeline_dur, mark, created, user1, user2 in \
                _ROW.iter_unpack(view):
            if offset == no_file:
                file = self._file_of(handle, name[:length])
            elif ascii_files:
                file = files[offset:offset + size]  # type: ignore[assignment]
            else:
                file = raw[offset:offset + size].decode("utf-8", "surrogateescape")
            append(_new(Clip, (name[:length].decode("utf-8", "surrogateescape"), file, src_in, src_out, timeline_in,
                               timeline_dur, created, mark, user1, user2)))
        return clips

    def _file_of(self, handle: Any, name: bytes) -> str:
        """The file name of the clip of this name, of whatever length."""
        row = create_string_buffer(_ROW_SIZE)
        check(self._lib.rbnGetNamedClip(handle, name, row, None, 0), "rbnGetNamedClip")
        size = _ROW.unpack_from(row)[3]
        text = create_string_buffer(size + 1)
        check(self._lib.rbnGetNamedClip(handle, name, row, text, size + 1), "rbnGetNamedClip")
        return decode(string_at(text, size))

    def _step(self, restart: bool, cursor: int) -> Optional[Clip]:
        rows = create_string_buffer(_ROW_SIZE)
        text = create_string_buffer(4096)
        token = object()
        try:
            handle = self._enter(token)
            status, copied = self._rows(handle, rows, 1, text, 1 if restart else 0, cursor)
            return next(iter(self._clips_of(handle, rows, copied, text))) if copied else None
        finally:
            self._leave(token)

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
        with self._walking() if cursor == 0 else contextlib.nullcontext():
            return self._step(restart, cursor)

    def _walk(self) -> Iterator[Clip]:
        """The clips in name order, batch by batch on cursor 0. When another walk
        moved cursor 0 meanwhile, the walk starts it again and passes over the
        names it has given."""
        n = _WALK_FIRST
        rows = create_string_buffer(n * _ROW_SIZE)
        text = create_string_buffer(n * _TEXT_PER_ROW)
        last: Optional[bytes] = None  # the name of the last clip given
        seen = 0                      # the count of cursor-0 uses after this walk's last batch
        skipping = False              # passing over names given before a restart
        while True:
            with self._walking():
                restart = last is None or self._walks != seen + 1
                token = object()
                try:
                    handle = self._enter(token)
                    status, copied = self._rows(handle, rows, n, text, 1 if restart else 0, 0, names_in_text=True)
                    clips = self._clips_of(handle, rows, copied, text, lazy=True, names_in_text=True)
                finally:
                    self._leave(token)
                seen = self._walks
            skipping = skipping or (restart and last is not None)
            if skipping:
                # Passing over what was given, over as many batches as it takes.
                # Names sort as bytes do in Python: unsigned, a prefix first.
                passed = [clip for clip in clips if clip.name_bytes > last]  # type: ignore[operator]
                skipping = not passed
                if passed:
                    last = passed[-1].name_bytes
                clips = passed
            elif copied:
                length, name = _NAMES.unpack_from(rows, (copied - 1) * _ROW_SIZE)
                last = name[:length]
            yield from clips
            if status == N.RBN_NO_MORE_CLIPS:
                return
            if n < _WALK_MOST:
                n = _WALK_MOST
                rows = create_string_buffer(n * _ROW_SIZE)
                text = create_string_buffer(n * _TEXT_PER_ROW)

    def __iter__(self) -> Iterator[Clip]:
        """The clips in name order, read lazily in batches (the first clip comes
        at once); a change during the loop shows in the clips not read yet."""
        if self.closed:
            raise ReelbinError(N.RBN_E_NULL_HANDLE, "the clip space is closed")
        return self._walk()

    def __reversed__(self) -> Iterator[Clip]:
        """The clips in reverse name order (read whole first: the library walks forward only)."""
        return reversed(self.clips())

    def clips(self) -> list[Clip]:
        """Every clip in name order, as a list."""
        return list(iter(self))

    def __len__(self) -> int:
        """The number of clips, in constant time."""
        buffers = _buffers
        token = object()
        try:
            handle = self._enter(token)
            check(self._lib.quick_rbnGetNumClips(handle, buffers.count_ref), "rbnGetNumClips")
            return buffers.count.value
        finally:
            self._leave(token)

    def __bool__(self) -> bool:
        """True when the clip space holds a clip."""
        return len(self) > 0

    def translate(self, frame: int) -> Optional[int]:
        """The source frame the timeline shows at frame: the first clip in name order
        whose timeline range holds it answers its source in point plus the offset; None
        when no clip does."""
        check_u32(frame, "frame")
        token = object()
        try:
            handle = self._enter(token)
            result: int = native().rbnTranslate(handle, 0, frame)
        finally:
            self._leave(token)
        return None if result == N.RBN_NOT_FOUND else result

    @property
    def spacing(self) -> int:
        """The clip spacing in frames (300 in a new clip space); setting it lays the
        timeline out again, RBN_SPACING_OFF leaves every in point where it is."""
        token = object()
        try:
            handle = self._enter(token)
            return c_int32(native().rbnSetClipSpacing(handle, N.RBN_SPACING_READ)).value
        finally:
            self._leave(token)

    @spacing.setter
    def spacing(self, frames: int) -> None:
        if type(frames) is not int or frames == N.RBN_SPACING_READ or not -(1 << 31) <= frames < (1 << 31):
            raise ValueError(f"a clip spacing is a signed 32-bit frame count other than -1: {frames!r}")
        token = object()
        try:
            handle = self._enter(token, change=True)
            check(native().rbnSetClipSpacing(handle, frames), "rbnSetClipSpacing")
        finally:
            self._leave(token)

    # ---- marking ----
    def _mark_call(self, function: Any, *arguments: Any) -> None:
        token = object()
        try:
            handle = self._enter(token, change=True)
            check(function(handle, *arguments), function.__name__)
        finally:
            self._leave(token)

    def mark_all(self) -> None:
        """Marks every clip (mark 1), special clips too; no callback is called."""
        self._mark_call(native().rbnMarkAllClips)

    def unmark(self, name: NameLike) -> None:
        """Takes the mark off the clip the name finds if its mark is exactly 1."""
        self._mark_call(native().rbnUnMarkClip, encode(name, "clip"))

    def mark(self, name: NameLike) -> None:
        """Marks the clip of exactly this name (mark 1); KeyError when none has it.
        The library marks only all clips at once, so this marks all and takes
        the mark off again from each clip that had none: a walk of the clip
        space. ReelbinError, with nothing changed, when another clip carries a
        mark other than 0 or 1, which marking all would lose."""
        target = self[name]
        if target.mark:
            return
        unmarked = []
        for clip in self:
            if clip.mark not in (0, 1) and clip.name != target.name:
                raise ReelbinError(N.RBN_FAILED, f"clip {clip.name!r} has mark {clip.mark}, which mark would lose")
            if clip.mark == 0 and clip.name != target.name:
                unmarked.append(clip.name_bytes)
        self.mark_all()
        for raw in unmarked:
            self._mark_call(native().rbnUnMarkClip, raw)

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
        record = _edl.settings(fps, drop_frame, title, start)
        pieces: list[bytes] = []
        failure: list[BaseException] = []

        def take(_user: object, data: int, length: int) -> int:
            try:
                pieces.append(string_at(data, length))
                return 1
            except BaseException as error:  # raised again once the library has returned
                failure.append(error)
                return 0

        writer = N.RBLWRITEPROC(take)
        with self._walking():
            token = object()
            try:
                handle = self._enter(token)
                with N.interrupts_held():
                    status = N.loader().rblWriteOtio(handle, byref(record), writer, N.NO_NOTICES, None)
            finally:
                self._leave(token)
        if failure:
            raise failure[0]
        check(status, "the clip space was not written as OTIO")
        return b"".join(pieces)

    def to_otio(self, **settings: Any) -> Any:
        """The clip space as an `opentimelineio.schema.Timeline`, through
        `otio_bytes(**settings)`. Needs the opentimelineio package, which this
        package does not depend on: ImportError without it."""
        import opentimelineio  # type: ignore[import]  # optional, and only here

        return opentimelineio.adapters.read_from_string(self.otio_bytes(**settings).decode("utf-8"), "otio_json")

    def write_otio(self, path: PathLike, **settings: Any) -> None:
        """Writes `otio_bytes(**settings)` to path, replacing it whole or not at all."""
        data = self.otio_bytes(**settings)
        target = os.fsdecode(os.fspath(path))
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
        raw_path = encode(os.fspath(path), "file")
        record = _edl.settings(fps, drop_frame, title, start)
        with self._walking():
            token = object()
            try:
                handle = self._enter(token)
                status = native().rbnWriteEdl(handle, raw_path, None, byref(record))
            finally:
                self._leave(token)
        check(status, f"EDL {os.fsdecode(raw_path)!r} not written")


def _pack_plain(batch: list[Any]) -> Optional[tuple[Any, bytes]]:
    """The rows and text of a batch of plain clips for rbnAddClipsText, or
    None when it is not one. A plain clip is (name, file, src_in, src_out):
    an ASCII name of at most eight characters and an ASCII file name, neither
    holding a zero, and points in order. Such a batch is checked and packed a
    column at a time, each step one of the interpreter's built-in loops: the
    names and files joined into the text, the numbers in arrays, each array
    written into the rows at once through a strided view of them; the
    library reads the names and files from the text. Any other batch goes
    clip by clip, which also says what is wrong."""
    n = len(batch)
    if set(map(len, batch)) != _FOUR:
        return None
    names, files, ins, outs = zip(*batch)
    texts: list[Any] = [None] * (2 * n)
    texts[0::2], texts[1::2] = names, files
    try:
        text = "\0".join(texts).encode("ascii")
    except (TypeError, UnicodeEncodeError):
        return None
    if not (max(map(len, names)) <= N.RBN_NAME_LENGTH and text.count(0) == 2 * n - 1
            and set(map(type, ins)) == _INT and set(map(type, outs)) == _INT):
        return None
    try:
        src_in, src_out = array("I", ins), array("I", outs)
    except OverflowError:
        return None
    if any(map(gt, ins, outs)):
        return None
    rows = create_string_buffer(n * _ROW_SIZE)
    row_bytes = memoryview(rows).cast("B")
    words = row_bytes.cast("I")
    words[5::_ROW_WORDS] = src_in
    words[6::_ROW_WORDS] = src_out
    words[8::_ROW_WORDS] = array("I", map(sub, outs, ins))  # the timeline duration: the source length
    row_bytes.cast("q")[_CREATED_LONG::_ROW_SIZE // 8] = array("q", [-1]) * n
    return rows, text + b"\0"


_INT = {int}
_FOUR = {4}


def _closed() -> ReelbinError:
    return ReelbinError(N.RBN_E_NULL_HANDLE, "the clip space is closed")


def _live_threads() -> set[int]:
    return {thread.ident for thread in threading.enumerate() if thread.ident is not None}


class _AddedBatch:
    """The rows of one batch add as the library left them, read into results on demand."""
    __slots__ = ("rows", "clips", "names", "files", "statuses", "replaced", "refused", "count")

    def __init__(self, rows: Any, clips: list[Any], names: Optional[list[bytes]], files: Optional[list[bytes]],
                 statuses: Any, replaced: list[Clip], refused: list[bytes]) -> None:
        # names and files are None for a batch of plain clips (see _pack_plain): their ASCII
        # strs are their bytes.
        self.rows, self.clips, self.names, self.files = rows, clips, names, files
        self.statuses = memoryview(statuses).cast("B").cast("I").tolist()
        self.count = len(clips)
        # What each row replaced and whether the callback refused it: in row order, so one pass gives them.
        self.replaced: dict[int, tuple[Clip, ...]] = {}
        self.refused: set[int] = set()
        gone = refusal = 0
        if replaced or refused:
            for i, status in enumerate(self.statuses):
                if status != N.RBN_OK:
                    if refusal < len(refused) and refused[refusal] == self.raw_name(i):
                        self.refused.add(i)
                        refusal += 1
                    continue
                length, stored = _ROW.unpack_from(rows, i * _ROW_SIZE)[:2]
                taken = []
                while gone < len(replaced) and replaced[gone].name_bytes == stored[:length]:
                    taken.append(replaced[gone])
                    gone += 1
                if taken:
                    self.replaced[i] = tuple(taken)

    def raw_name(self, i: int) -> bytes:
        """The name of row i as it went to the library."""
        if self.names is not None:
            return self.names[i]
        name: str = self.clips[i][0]
        return name.encode("ascii")

    def entry(self, i: int) -> Union[AddedClip, ReelbinError]:
        clip = self.clips[i]
        name = clip[0]
        requested = name if type(name) is str else str(name) if isinstance(name, str) else decode(name)
        if self.statuses[i] != N.RBN_OK:
            return _not_added(self.statuses[i], requested, i in self.refused)
        length, stored, _, _, src_in, src_out, timeline_in, timeline_dur, mark, created, user1, user2 = \
            _ROW.unpack_from(self.rows, i * _ROW_SIZE)
        stored_name = stored[:length]
        text = requested if stored_name == self.raw_name(i) and len(requested) == length else decode(stored_name)
        file = clip[1]
        return _new(AddedClip, (text, file if type(file) is str or self.files is None else decode(self.files[i]),
                                src_in, src_out,
                                timeline_in, timeline_dur, created, mark, user1, user2, requested,
                                self.replaced.get(i, ())))


class AddedClips(Sequence[Union[AddedClip, ReelbinError]]):
    """What `add_many` did, one entry a clip given: the AddedClip stored, or the
    ReelbinError (AddRefused for a refusal) that `add` would have raised.
    Entries are built as they are read; `failed` counts the clips not added."""

    def __init__(self) -> None:
        self._batches: list[_AddedBatch] = []

    def __len__(self) -> int:
        """The number of clips given."""
        return sum(batch.count for batch in self._batches)

    @overload
    def __getitem__(self, index: int) -> Union[AddedClip, ReelbinError]: ...
    @overload
    def __getitem__(self, index: slice) -> list[Union[AddedClip, ReelbinError]]: ...

    def __getitem__(self, index: Union[int, slice]) -> Any:
        """The entry of the clip at index (a slice: a list of them)."""
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        if index < 0:
            index += len(self)
        for batch in self._batches:
            if 0 <= index < batch.count:
                return batch.entry(index)
            index -= batch.count
        raise IndexError("add_many result index out of range")

    def __iter__(self) -> Iterator[Union[AddedClip, ReelbinError]]:
        """The entries in the order of the clips given."""
        for batch in self._batches:
            for i in range(batch.count):
                yield batch.entry(i)

    @property
    def failed(self) -> int:
        """How many of the clips given were not added."""
        return sum(sum(1 for status in batch.statuses if status != N.RBN_OK) for batch in self._batches)

    def __repr__(self) -> str:
        return f"<reelbin.AddedClips {len(self)} clips, {self.failed} not added>"
