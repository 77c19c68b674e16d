"""Loading clip lists (a CSV or a CMX 3600 EDL) into a clip space through
reelbin_load, the library every host loads lists with, so that a list gives
the same clips and the same notices here as in the reelbin tool.

This module relies on the clip space for its handle only (`_enter` and
`_leave` with a token of the call, which count it and refuse a change from
the clip space's own callbacks);
it imports no module of the package's nouns.
"""
from __future__ import annotations

import dataclasses
import os
from ctypes import byref
from typing import Any, Callable, Optional, Union

from . import _native as N
from ._errors import LoadError
from ._native import RBLNOTICEPROC, RBLOPTIONS, RBLSUMMARY, loader
from ._text import decode, encode

KINDS = {"auto": N.RBL_INPUT_AUTO, "csv": N.RBL_INPUT_CSV, "edl": N.RBL_INPUT_EDL, "otio": N.RBL_INPUT_OTIO}
INPUT_NAMES = {N.RBL_INPUT_CSV: "csv", N.RBL_INPUT_EDL: "edl", N.RBL_INPUT_OTIO: "otio"}
Source = Union[str, bytes, bytearray, memoryview, "os.PathLike[str]", "os.PathLike[bytes]"]


@dataclasses.dataclass(frozen=True)
class Notice:
    """One thing a load reports. `severity` is RBL_SEVERITY_INFO, _WARNING or
    _ERROR; `kind` a stable name to count by ("renamed", "merged", "error",
    "not applied", "summary", ...); `file` the input as notices name it;
    `line` the line it is about, 0 for the whole input; `text` one line with
    every byte that is not valid UTF-8 and every control character escaped.
    `str()` reads as the tool's line on standard error without "reelbin: "."""
    severity: int
    kind: str
    file: str
    line: int
    text: str

    def __str__(self) -> str:
        where = f"{self.file}:{self.line}" if self.line else self.file
        return f"{where}: {self.text}"


@dataclasses.dataclass(frozen=True)
class LoadResult:
    """What a load did: the counts of its summary, the layout it left and its notices."""
    kind: Optional[str]
    """"csv" or "edl": what the input was read as (None when it could not be read at all)."""
    read: int
    """Rows or events read."""
    stored: int
    """Clips in the clip space after the load."""
    renamed: int
    merged: int
    replaced: int
    not_applied: int
    """Lines and events not applied, and clips refused."""
    error_lines: int
    """Lines with errors (left out with keep_going)."""
    clamped: int
    """Clips clamped at the timeline's end."""
    from_table: int
    """Events whose file came from the EDL's source table."""
    left_out_of_edl: int
    """Stored clips an EDL of the clip space leaves out."""
    spacing: int
    """The spacing the clips were laid out at."""
    record_start: Optional[int]
    """An EDL's first record in point in frames, None when the list had none."""
    drop_frame: bool
    """The list's counting: an EDL's first FCM:, else the one asked for."""
    title: Optional[str]
    """An EDL's TITLE:, None when it had none."""
    notices: tuple[Notice, ...]


def _result(summary: RBLSUMMARY, notices: list[Notice]) -> LoadResult:
    return LoadResult(
        INPUT_NAMES.get(summary.dwInput), summary.qwRead, summary.qwStored, summary.qwRenamed, summary.qwMerged,
        summary.qwReplaced, summary.qwNotApplied, summary.qwErrorLines, summary.qwClamped, summary.qwFromTable,
        summary.qwLeftOutOfEdl, summary.lSpacing, summary.dwRecordStart if summary.dwHasRecordStart else None,
        summary.dwDropFrame != 0, decode(summary.szTitle) if summary.dwHasTitle else None, tuple(notices))


def _options(fps: int, drop_frame: bool, spacing: Optional[int], keep_going: bool, kind: str,
             shown: Optional[bytes]) -> RBLOPTIONS:
    if not isinstance(fps, int) or isinstance(fps, bool) or not 0 < fps <= N.UINT32_MAX:
        raise ValueError(f"fps is a frame rate: {fps!r}")
    if kind not in KINDS:
        raise ValueError(f"kind is 'auto', 'csv', 'edl' or 'otio': {kind!r}")
    options = RBLOPTIONS()
    options.dwInput, options.dwFrameRate, options.pszShownName = KINDS[kind], fps, shown
    options.dwFlags = (N.RBL_DROP_FRAME if drop_frame else 0) | (N.RBL_KEEP_GOING if keep_going else 0)
    if spacing is not None:
        if not isinstance(spacing, int) or isinstance(spacing, bool) or not -(1 << 31) <= spacing < (1 << 31):
            raise ValueError(f"a clip spacing is a signed 32-bit frame count other than -1: {spacing!r}")
        options.dwFlags |= N.RBL_SPACING_GIVEN
        options.lSpacing = spacing
    return options


def from_otio(timeline: Any, space: Any, **options: Any) -> LoadResult:
    """Loads an opentimelineio Timeline (or any object OTIO serializes) into the
    clip space, as `load` loads an .otio file with the same options."""
    return load(space, timeline.to_json_string().encode("utf-8"), kind="otio", **options)


def load(space: Any, source: Source, *, fps: int = 30, drop_frame: bool = False, spacing: Optional[int] = None,
         keep_going: bool = False, kind: str = "auto", name: Optional[str] = None,
         on_notice: Optional[Callable[[Notice], object]] = None) -> LoadResult:
    """Loads a clip list into the clip space, adding to what it holds, as the
    reelbin tool loads it: the same clips under the same names, the same notices.

    `source` is a path (str or path object; "-" is a file of that name, not
    standard input) or the list's bytes (bytes, bytearray, memoryview). `kind`
    "auto" reads an EDL when the path ends in .edl or the text begins like
    one, else a CSV. fps and drop_frame count timecodes (an EDL's FCM: says it
    for its own); `spacing` lays the clips out at that many frames instead of
    the list's own (an EDL's, else the clip space's); `keep_going` loads the
    good lines of a list that has bad ones. `name` is how notices name the
    input: by default the path as given, "<text>" for bytes.

    Each notice goes to on_notice as it comes, on the thread of the call and
    with the clip space's lock held (it must not change the clip space). A
    status other than RBL_OK raises LoadError with the notices so far; an
    exception on_notice raises (an interrupt too) stops the calls of
    on_notice and is raised once the load has run to its end."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        text: Optional[bytes] = bytes(source)
        path = None
    else:
        text = None
        path = encode(os.fspath(source), "file")
    shown = encode(name, "input") if name is not None else path
    options = _options(fps, drop_frame, spacing, keep_going, kind, shown)
    notices: list[Notice] = []
    failure: list[BaseException] = []

    def on_notice_from_c(_user: object, pointer: Any) -> None:
        # Whatever goes wrong here is raised again after the call: the library
        # takes no answer from a notice, and nothing may unwind into it.
        try:
            record = pointer.contents
            notice = Notice(record.dwSeverity, decode(record.pszKind), decode(record.pszFile), record.dwLine,
                            decode(record.pszText))
            notices.append(notice)
            if on_notice is not None and not failure:
                on_notice(notice)
        except BaseException as error:
            if not failure:
                failure.append(error)

    thunk = RBLNOTICEPROC(on_notice_from_c)
    summary = RBLSUMMARY()
    library = loader()
    token = object()
    try:
        handle = space._enter(token, change=True)
        # A load steps cursor 0 to count what an EDL would leave out.
        with space._walking(), N.interrupts_held():
            if text is not None:
                status = library.rblLoadBuffer(handle, text, len(text), byref(options), thunk, None, byref(summary))
            else:
                # The library reads "-" as standard input; a file of that name is "./-".
                status = library.rblLoadFile(handle, b"./-" if path == b"-" else path, byref(options), thunk,
                                             None, byref(summary))
    finally:
        space._leave(token)
    if failure:
        raise failure[0]
    if status != N.RBL_OK:
        raise LoadError(status, tuple(notices), None if status == N.RBL_E_ARGUMENT else _result(summary, notices))
    return _result(summary, notices)
