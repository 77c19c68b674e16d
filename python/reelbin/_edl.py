"""EDLs through hxedlconv: the settings of a write and the reader's events."""
from __future__ import annotations

import dataclasses
import os
from ctypes import byref, c_uint32
from typing import Optional, Union

from . import _native as N
from ._clips import Clip
from ._native import EDLEVENTPROC, EDLLISTSTRUCT, EDLMESSAGEPROC, EDLREADRESULT, EDLTIMECODE, PathLike, decode, \
    encode, native

MESSAGE_KINDS = {N.EDL_MSG_ERROR: "error", N.EDL_MSG_NOT_APPLIED: "not applied", N.EDL_MSG_WARNING: "warning"}


def timecode_frames(text: str, fps: int = N.EDL_DEFAULT_RATE, drop_frame: bool = False) -> int:
    """The frame count of a timecode HH:MM:SS:FF (';' for drop-frame) at fps."""
    raw = encode(text, "timecode")
    frames = c_uint32()
    counting = EDLTIMECODE(fps, 1 if drop_frame else 0)
    if native().edlParseTimecode(byref(counting), raw, len(raw), byref(frames)) != 1:
        raise ValueError(f"not a timecode at {fps} fps{' drop-frame' if drop_frame else ''}: {text!r}")
    return frames.value


def settings(fps: int, drop_frame: bool, title: str, start: Union[int, str]) -> EDLLISTSTRUCT:
    """The settings record of a write or read; ValueError for a rate or drop-frame the EDL layer refuses."""
    record = EDLLISTSTRUCT()
    native().edlInitEdlListStruct(byref(record))
    record.dwFormat = N.EDL_FORMAT_CMX3600
    if not isinstance(fps, int) or not 0 < fps <= N.UINT32_MAX:
        raise ValueError(f"fps is a frame rate: {fps!r}")
    record.dwFrameRate, record.dwDropFrame = fps, 1 if drop_frame else 0
    if native().edlSettingsValid(byref(record)) != 1:
        raise ValueError(f"no EDL counts {fps} fps{' drop-frame' if drop_frame else ''}")
    raw_title = encode(title, "title")
    if len(raw_title) >= N.EDL_TITLE_SIZE:
        raise ValueError(f"an EDL title has at most {N.EDL_TITLE_SIZE - 1} bytes")
    record.szTitle = raw_title
    frames = timecode_frames(start, fps, drop_frame) if isinstance(start, str) else start
    if not isinstance(frames, int) or not 0 <= frames <= N.UINT32_MAX:
        raise ValueError(f"start is a frame count or a timecode: {start!r}")
    record.dwRecordStart = frames
    return record


@dataclasses.dataclass(frozen=True, eq=False, slots=True)
class EdlEvent(Clip):
    """One event of an EDL read as a clip: the clip-name comment (else the reel) as
    name, the reader's file (the source-file comment, else the reel), the source
    points, the record points as timeline place; besides, what the line says."""
    number: int = 0
    line: int = 0
    reel: str = ""
    channels: str = ""
    transition: str = "C"
    transition_frames: int = 0
    drop_frame: bool = False


@dataclasses.dataclass(frozen=True)
class EdlMessage:
    """A line the reader reports: `kind` is EDL_MSG_* (an unknown kind is passed on as it is)."""
    kind: int
    line: int
    text: str

    @property
    def kind_name(self) -> str:
        return MESSAGE_KINDS.get(self.kind, f"kind {self.kind}")


@dataclasses.dataclass(frozen=True)
class Edl:
    """What `read_edl` found: the events in file order and the reader's messages."""
    events: tuple[EdlEvent, ...]
    messages: tuple[EdlMessage, ...]
    title: Optional[str]
    drop_frame: bool
    lines: int
    complete: bool
    """False when some line could not be read (its event is left out)."""


def read_edl(source: Union[PathLike, bytes], *, fps: int = N.EDL_DEFAULT_RATE, drop_frame: bool = False) -> Edl:
    """Reads a CMX 3600 EDL: `source` is a path (str without a line break, or a
    path object) or the EDL's text (bytes, or str with a line break). fps and
    drop_frame count the timecodes until an FCM: line says otherwise."""
    events: list[EdlEvent] = []
    messages: list[EdlMessage] = []
    failure: list[BaseException] = []

    def on_event(_user, pointer) -> None:
        try:
            event = pointer.contents
            rec_in, rec_out = event.dwRecIn, event.dwRecOut
            events.append(EdlEvent(decode(event.pszClip), decode(event.pszFile), event.dwSrcIn, event.dwSrcOut,
                                   rec_in, (rec_out - rec_in) & N.UINT32_MAX, -1, 0, 0, 0,
                                   event.dwNumber, event.dwLine, decode(event.pszReel), decode(event.pszChannels),
                                   chr(event.dwTransition) if 0 < event.dwTransition < 0x110000 else "",
                                   event.dwTransitionFrames, event.dwDropFrame == 1))
        except BaseException as error:  # raised again once the reader has returned
            failure.append(error)

    def on_message(_user, kind: int, line: int, text: Optional[bytes]) -> None:
        try:
            messages.append(EdlMessage(kind, line, decode(text)))
        except BaseException as error:
            failure.append(error)

    event_thunk, message_thunk = EDLEVENTPROC(on_event), EDLMESSAGEPROC(on_message)
    record = settings(fps, drop_frame, "", 0)
    result = EDLREADRESULT()
    if isinstance(source, bytes) or (isinstance(source, str) and ("\n" in source or "\r" in source)):
        text = source if isinstance(source, bytes) else source.encode("utf-8", "surrogateescape")
        status = native().edlReadBuffer(text, len(text), byref(record), event_thunk, message_thunk, None,
                                        byref(result))
        where = "the EDL text"
    else:
        path = encode(os.fspath(source), "file")
        status = native().edlReadFile(path, byref(record), event_thunk, message_thunk, None, byref(result))
        where = os.fsdecode(path)
        if status == -1 and not os.path.isfile(path):
            raise FileNotFoundError(f"no EDL file {where!r}")
    if failure:
        raise failure[0]
    if status == -1:
        raise ValueError(f"{where} cannot be read at {fps} fps{' drop-frame' if drop_frame else ''}")
    return Edl(tuple(events), tuple(messages), decode(result.szTitle) if result.dwHasTitle else None,
               result.dwDropFrame == 1, result.dwLines, status == 1)
