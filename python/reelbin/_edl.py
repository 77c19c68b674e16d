"""EDLs through hxedlconv: the settings of a write, the reader's events and
timecodes both ways."""
from __future__ import annotations

import dataclasses
import os
from ctypes import byref, c_uint32, create_string_buffer
from typing import TYPE_CHECKING, Any, Callable, Optional, Union

from . import _native as N
from ._clip import Clip, add_fields, make
from ._native import EDLEVENTPROC, EDLLISTSTRUCT, EDLMESSAGEPROC, EDLREADRESULT, EDLTIMECODE, native
from ._text import PathLike, decode, encode

RATES = (24, 25, 30, 50, 60)
"""The frame rates the EDL reader and writer count; drop frame at 30 and 60 only."""
DROP_FRAME_RATES = (30, 60)

MESSAGE_KINDS = {N.EDL_MSG_ERROR: "error", N.EDL_MSG_NOT_APPLIED: "not applied", N.EDL_MSG_WARNING: "warning"}


def timecode_frames(text: str, fps: int = N.EDL_DEFAULT_RATE, drop_frame: bool = False) -> int:
    """The frame count of a timecode HH:MM:SS:FF (';' for drop-frame) at fps."""
    raw = encode(text, "timecode")
    frames = c_uint32()
    counting = EDLTIMECODE(fps, 1 if drop_frame else 0)
    if native().edlParseTimecode(byref(counting), raw, len(raw), byref(frames)) != 1:
        raise ValueError(f"not a timecode at {fps} fps{' drop-frame' if drop_frame else ''}: {text!r}")
    return frames.value


def frames_timecode(frames: int, fps: int = N.EDL_DEFAULT_RATE, drop_frame: bool = False) -> str:
    """The timecode HH:MM:SS:FF (HH:MM:SS;FF for drop frame) of a frame count at fps."""
    if type(frames) is not int or not 0 <= frames < (1 << 64):
        raise ValueError(f"frames is a count of frames: {frames!r}")
    counting = EDLTIMECODE(fps, 1 if drop_frame else 0)
    text = create_string_buffer(N.EDL_TIMECODE_SIZE)
    if native().edlFormatTimecode(byref(counting), frames, text, len(text)) == 0:
        raise ValueError(f"no timecode counts {fps} fps{' drop-frame' if drop_frame else ''}")
    return text.value.decode("ascii")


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


class EdlEvent(Clip):
    """One event of an EDL read as a clip: the clip-name comment (else the reel) as
    name, the reader's file (the source-file comment, else the reel), the source
    points, the record points as timeline place; besides, what the line says."""
    __slots__ = ()
    FIELDS = Clip.FIELDS + ("number", "line", "reel", "channels", "transition", "transition_frames", "drop_frame")

    if TYPE_CHECKING:
        number: int
        line: int
        reel: str
        channels: str
        transition: str
        transition_frames: int
        drop_frame: bool

    def __new__(cls, name: str, file: str, src_in: int, src_out: int, timeline_in: int = 0,
                timeline_dur: int = 0, created: int = -1, mark: int = 0, user1: int = 0, user2: int = 0,
                number: int = 0, line: int = 0, reel: str = "", channels: str = "", transition: str = "C",
                transition_frames: int = 0, drop_frame: bool = False) -> "EdlEvent":
        return tuple.__new__(cls, (name, file, src_in, src_out, timeline_in, timeline_dur, created, mark, user1, user2,
                                   number, line, reel, channels, transition, transition_frames, drop_frame))


add_fields(EdlEvent, (
    ("number", "The event number."), ("line", "The line of the event in the EDL."), ("reel", "The reel."),
    ("channels", "The channels (V, A, ...)."), ("transition", "The transition: C cut, D dissolve, W wipe..."),
    ("transition_frames", "The length of the transition in frames (0 for a cut)."),
    ("drop_frame", "True when the event's timecodes count drop frame.")), len(Clip.FIELDS))


@dataclasses.dataclass(frozen=True)
class EdlMessage:
    """A line the reader reports: `kind` is EDL_MSG_* (an unknown kind is passed on as it is)."""
    kind: int
    line: int
    text: str

    @property
    def kind_name(self) -> str:
        """The kind as a word: "error", "not applied", "warning", or "kind N"."""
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


def _read(call: Callable[[Any, Any, Any], int], fps: int, drop_frame: bool, where: str) -> Edl:
    events: list[EdlEvent] = []
    messages: list[EdlMessage] = []
    failure: list[BaseException] = []

    def on_event(_user: object, pointer: Any) -> None:
        try:
            event = pointer.contents
            rec_in, rec_out = event.dwRecIn, event.dwRecOut
            events.append(make(EdlEvent, (
                decode(event.pszClip), decode(event.pszFile), event.dwSrcIn, event.dwSrcOut, rec_in,
                (rec_out - rec_in) & N.UINT32_MAX, -1, 0, 0, 0, event.dwNumber, event.dwLine, decode(event.pszReel),
                decode(event.pszChannels), chr(event.dwTransition) if 0 < event.dwTransition < 0x110000 else "",
                event.dwTransitionFrames, event.dwDropFrame == 1)))
        except BaseException as error:  # raised again once the reader has returned
            failure.append(error)

    def on_message(_user: object, kind: int, line: int, text: Optional[bytes]) -> None:
        try:
            messages.append(EdlMessage(kind, line, decode(text)))
        except BaseException as error:
            failure.append(error)

    event_thunk, message_thunk = EDLEVENTPROC(on_event), EDLMESSAGEPROC(on_message)
    record = settings(fps, drop_frame, "", 0)
    result = EDLREADRESULT()
    with N.interrupts_held():
        status = call(byref(record), (event_thunk, message_thunk), byref(result))
    if failure:
        raise failure[0]
    if status == -1:
        raise ValueError(f"{where} cannot be read at {fps} fps{' drop-frame' if drop_frame else ''}")
    return Edl(tuple(events), tuple(messages), decode(result.szTitle) if result.dwHasTitle else None,
               result.dwDropFrame == 1, result.dwLines, status == 1)


def read_edl(path: PathLike, *, fps: int = N.EDL_DEFAULT_RATE, drop_frame: bool = False) -> Edl:
    """Reads the CMX 3600 EDL file at path (str, bytes or a path object, all
    of them paths; `read_edl_text` reads an EDL's text). fps and drop_frame
    count the timecodes until an FCM: line says otherwise.
    FileNotFoundError for a missing file, IsADirectoryError for a folder."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"read_edl takes a path; read_edl_text takes the text: {type(path).__name__}")
    raw = os.fsencode(path)
    if 0 in raw:
        raise ValueError(f"a path holds a zero byte: {path!r}")
    where = os.fsdecode(raw)
    if os.path.isdir(raw):
        raise IsADirectoryError(f"{where!r} is a folder, not an EDL file")
    if not os.path.exists(raw):
        raise FileNotFoundError(f"no EDL file {where!r}")

    def call(record: Any, thunks: Any, result: Any) -> int:
        return int(native().edlReadFile(raw, record, thunks[0], thunks[1], None, result))
    return _read(call, fps, drop_frame, where)


def read_edl_text(text: Union[str, bytes, bytearray, memoryview], *, fps: int = N.EDL_DEFAULT_RATE,
                  drop_frame: bool = False) -> Edl:
    """Reads a CMX 3600 EDL from its text (str, or its bytes). fps and
    drop_frame count the timecodes until an FCM: line says otherwise."""
    if isinstance(text, str):
        data = text.encode("utf-8", "surrogateescape")
    elif isinstance(text, (bytes, bytearray, memoryview)):
        data = bytes(text)
    else:
        raise TypeError(f"read_edl_text takes str or bytes: {type(text).__name__}")

    def call(record: Any, thunks: Any, result: Any) -> int:
        return int(native().edlReadBuffer(data, len(data), record, thunks[0], thunks[1], None, result))
    return _read(call, fps, drop_frame, "the EDL text")
