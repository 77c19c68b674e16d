"""The libraries' C interface as ctypes sees it: where the libraries are, the
functions' signatures, the records that cross the interface, the constants
of the public headers and how text crosses it.

The library is found, in this order, at the file REELBIN_LIBRARY names; beside
this package as ``cmake --install`` lays it out (``<prefix>/lib/python/reelbin``
next to ``<prefix>/lib/libreelbin.so``); in the folders a pip install recorded
(setup.py: REELBIN_PREFIX's, or the source tree's default build); in a
source tree, its default build (build/default/lib); by the system's loader. The house
libraries are reached through the library's own handle on POSIX systems, so
that the log sink and the clip functions are those of the very copies the
library was linked with; on Windows they are the DLLs already loaded beside it.

The loading library reelbin_load is loaded at its first use, so that a
package without it still opens clip spaces: at the file REELBIN_LOAD_LIBRARY
names, else beside the library file loaded, else by the system's loader. It
is linked with libreelbin, whose copy already loaded it shares (by soname on
POSIX systems, by module name on Windows), so its loads reach the very clip
spaces this package opens.
"""
from __future__ import annotations

import atexit
import contextlib
import signal
import ctypes
import logging
import os
import struct
import sys
import threading
from ctypes import (CFUNCTYPE, POINTER, Structure, c_char, c_char_p, c_int, c_int32, c_int64,
                    c_size_t, c_uint8, c_uint32, c_uint64, c_void_p)
from pathlib import Path
from typing import TYPE_CHECKING, Any, Iterator

# ---- Constants of reelbin.h, reelbin_batch.h, hxclipctl.h, hxedlconv.h and reelbin_load.h
# Each name and value as the headers have them; the package's tests compare
# them with the installed headers.
RBN_OK = 0x00000000
RBN_NO_MORE_CLIPS = 0x08090000
RBN_NOT_FOUND = 0x80000001
RBN_E_EDL_LINE = 0xA8092005
RBN_E_NULL_HANDLE = 0xE8090004
RBN_E_MISSING_ARG = 0xE8090005
RBN_E_BAD_PACKET = 0xE8097004
RBN_E_BAD_COMMAND = 0xE8097013
RBN_E_NOT_ADDED = 0xE809E01A
RBN_E_DELETE_NOT_FOUND = 0xE809E01C
RBN_FAILED = 0xFFFFFFFF

RBN_NAME_LENGTH = 8
RBN_MAX_TIMELINE_IN = 10692000
RBN_MAX_TIMELINE_END = 10692001
RBN_SPACING_DEFAULT = 300
RBN_SPACING_OFF = 10692000
RBN_SPACING_READ = -1

RBN_FIND_FIRST_IF_MISSING = 0x01
RBN_SELECT_MASK = 0x70
RBN_SELECT_SOURCE_OUT = 0x00
RBN_SELECT_SOURCE_IN = 0x10
RBN_SELECT_OUT_PLUS_ONE = 0x20
RBN_SELECT_LENGTH = 0x30
RBN_SELECT_SOURCE_IN_TOO = 0x40
RBN_SELECT_TIMELINE_IN = 0x50

MODECMD_TAG = 0xFA250200
MODECMD_MIN_SIZE = 85
MODECMD_SNAPSHOT = 4188

MC_ADD = 7
MC_DELETE = 8
MC_DELETE2 = 9
MC_GET = 14
MC_SET = 15
MC_ACK = 16

MCF_EXTRA = 0x00020
MCF_POS = 0x00040
MCF_IN = 0x00100
MCF_OUT = 0x00400
MCF_ALL = 0x01000
MCF_NAME = 0x02000
MCF_POS_CODE = 0x10000
MCF_ANSWER = 0x02540

MC_CODE_AFTER = 90
MC_CODE_FIRST = 91
MC_CODE_NEXT = 92
MC_CODE_POINTS = 95
MC_CODE_NAME = 96
MC_CODE_TRIM = 50020
MC_CODE_STAMP = 0x10004
MC_CODE_STAMP_IN = 0x10008
MC_CODE_CLEAR = 0x10009

HXCLIP_SIZE = 416
HXMASTERCLIP_SIZE = 1968
HXCLIP_HEAD_SIZE = 48

HX_LEVEL_ERROR = 0xC0000000
HX_LEVEL_WARNING = 0x80000000

EDL_FORMAT_DEFAULT = 0
EDL_FORMAT_CMX3600 = 2
EDL_SETTINGS_SIZE = 856
EDL_TITLE_SIZE = 256
EDL_DEFAULT_RATE = 30
EDL_LINE_VIDEO = 0x100
EDL_LINE_MAX = 4096
EDL_TIMECODE_SIZE = 32
EDL_MSG_ERROR = 1
EDL_MSG_NOT_APPLIED = 2
EDL_MSG_WARNING = 3
EDL_FILE_COMMENT = 1
EDL_FILE_TABLE = 2
EDL_FILE_OUTGOING = 3
EDL_FILE_REEL = 4

RBL_OK = 0x00000000
RBL_E_ARGUMENT = 0xE80A0001
RBL_E_OPTIONS = 0xE80A0002
RBL_E_UNREADABLE = 0xE80A0003
RBL_E_LINES = 0xE80A0004
RBL_E_LAYOUT = 0xE80A0005
RBL_E_NO_MEMORY = 0xE80A0006
RBL_E_NOT_CLIPS = 0xE80A0007
RBL_E_UNWRITABLE = 0xE80A0008
RBL_E_CLIP = 0xE80A0009
RBL_E_NO_OTIO = 0xE80A000A
RBL_E_WRITE = 0xE80A000B
RBL_E_NO_MEDIA = 0xE80A000C
RBL_E_MEDIA = 0xE80A000D
RBL_E_RATE = 0xE80A000E

RBL_INPUT_AUTO = 0
RBL_INPUT_CSV = 1
RBL_INPUT_EDL = 2
RBL_INPUT_OTIO = 3

RBL_DROP_FRAME = 0x01
RBL_SPACING_GIVEN = 0x02
RBL_KEEP_GOING = 0x04
RBL_NO_ADD_CALLBACK = 0x08

RBL_MEDIA_VIDEO = 0x01
RBL_MEDIA_AUDIO = 0x02
RBL_MEDIA_TIMECODE = 0x04
RBL_MEDIA_DROP_FRAME = 0x08
RBL_MEDIA_CREATED = 0x10
RBL_MEDIA_SEQUENCE = 0x20
RBL_MEDIA_COUNTED = 0x40
RBL_MEDIA_CUT_SHORT = 0x80

RBL_SEVERITY_INFO = 0
RBL_SEVERITY_WARNING = 1
RBL_SEVERITY_ERROR = 2

UINT32_MAX = 0xFFFFFFFF

# reelbin_batch.h: a row is RBNCLIPROW, in the order of its fields.
RBN_ROW_NO_FILE = 0xFFFFFFFF
ROW_FORMAT = "<I8sIIIIIIIqII"
ROW_SIZE = 56


# ---- Records ----------------------------------------------------------------
class HXCLIP(Structure):
    """The clip record, 188 bytes at 4-byte alignment."""
    _pack_ = 4
    _fields_ = [
        ("dwSrcIn", c_uint32), ("dwSrcOut", c_uint32), ("dwRangeIn", c_uint32), ("dwRangeOut", c_uint32),
        ("lOneFrame", c_int32), ("dwReserved20", c_uint32), ("dwUser1", c_uint32), ("dwUser2", c_uint32),
        ("dwReserved32", c_uint32), ("pszClip", c_void_p), ("pszFile", c_void_p),
        ("bReserved52", c_uint8 * 16), ("llCreated", c_int64), ("dwLineFlags", c_uint32),
        ("dwReserved80", c_uint32), ("dwRecIn", c_uint32), ("dwRecOut", c_uint32),
        ("bReserved92", c_uint8 * 96),
    ]


class CTCRange(Structure):
    """A clip's place on the timeline: in point plus duration is the exclusive end."""
    _fields_ = [("pOps", c_void_p), ("dwIn", c_uint32), ("dwDur", c_uint32), ("bReserved", c_uint8 * 160)]


class HXCLIPHEAD(Structure):
    """The first 48 bytes of every clip object; offset 0 points at the part table."""
    _fields_ = [
        ("pvbTable", POINTER(c_int32)), ("qwValue", c_uint64), ("dwReserved16", c_uint32),
        ("dwMark", c_uint32), ("pUser", c_void_p), ("dwNameTag", c_uint32), ("dwNameHeap", c_uint32),
        ("bReserved40", c_uint8 * 8),
    ]


class MODECMD(Structure):
    """The fixed part of a command packet; szFile runs on from offset 85 to dwSize."""
    _fields_ = [
        ("bHost0", c_uint8 * 24), ("dwTag", c_uint32), ("dwSize", c_uint32), ("bHost32", c_uint8 * 4),
        ("dwClass", c_uint32), ("dwFlags", c_uint32), ("dwSrcIn", c_uint32), ("dwUser1", c_uint32),
        ("dwUser2", c_uint32), ("bHost56", c_uint8 * 4), ("dwCode", c_uint32), ("lResult", c_int32),
        ("dwIn", c_uint32), ("dwOut", c_uint32), ("szClip", c_char * 9), ("szFile", c_char * 1),
    ]


MODECMD_FILE_OFFSET = MODECMD.szFile.offset


class EDLLISTSTRUCT(Structure):
    """The EDL settings record, 856 bytes."""
    _fields_ = [
        ("dwFormat", c_uint32), ("dwFrameRate", c_uint32), ("dwDropFrame", c_uint32),
        ("szTitle", c_char * EDL_TITLE_SIZE), ("dwRecordStart", c_uint32), ("bReserved", c_uint8 * 584),
    ]


class EDLTIMECODE(Structure):
    _fields_ = [("dwFrameRate", c_uint32), ("dwDropFrame", c_uint32)]


class EDLEVENT(Structure):
    """One event as the EDL reader hands it over; its strings live for the call only."""
    _fields_ = [
        ("dwLine", c_uint32), ("dwNumber", c_uint32), ("dwSrcIn", c_uint32), ("dwSrcOut", c_uint32),
        ("dwRecIn", c_uint32), ("dwRecOut", c_uint32), ("dwDropFrame", c_uint32),
        ("dwTransition", c_uint32), ("dwTransitionFrames", c_uint32),
        ("pszReel", c_char_p), ("pszChannels", c_char_p), ("pszClip", c_char_p), ("pszFile", c_char_p),
        ("dwFileFrom", c_uint32),
    ]


class EDLREADRESULT(Structure):
    """What a read found besides its events. The two counts at the end are those
    of readers that report them; a reader without them leaves them zero, and no
    reader writes past them."""
    _fields_ = [
        ("dwEvents", c_uint32), ("dwErrors", c_uint32), ("dwLines", c_uint32), ("dwHasTitle", c_uint32),
        ("dwDropFrame", c_uint32), ("szTitle", c_char * EDL_TITLE_SIZE), ("dwNotApplied", c_uint32),
        ("dwWarnings", c_uint32),
    ]


assert struct.calcsize(ROW_FORMAT) == ROW_SIZE
for _record, _size in ((HXCLIP, 188), (CTCRange, 176), (HXCLIPHEAD, HXCLIP_HEAD_SIZE),
                       (EDLLISTSTRUCT, EDL_SETTINGS_SIZE)):
    assert ctypes.sizeof(_record) == _size, _record.__name__


class RBLNOTICE(Structure):
    """One notice of a load or check; its strings live for the call only."""
    _fields_ = [
        ("dwSize", c_uint32), ("dwSeverity", c_uint32), ("pszKind", c_char_p), ("pszFile", c_char_p),
        ("dwLine", c_uint32), ("pszText", c_char_p),
    ]


# ---- Callback types -----------------------------------------------------------
c_intptr = ctypes.c_ssize_t
RBNCALLBACK = CFUNCTYPE(c_intptr, c_intptr, c_void_p, c_void_p)
HXLOGSINK = CFUNCTYPE(None, c_void_p, c_uint32, c_char_p)
EDLEVENTPROC = CFUNCTYPE(None, c_void_p, POINTER(EDLEVENT))
EDLMESSAGEPROC = CFUNCTYPE(None, c_void_p, c_uint32, c_uint32, c_char_p)
RBLNOTICEPROC = CFUNCTYPE(None, c_void_p, POINTER(RBLNOTICE))
RBLPROGRESSPROC = CFUNCTYPE(None, c_void_p, c_uint64, c_uint64)
RBLSTOREDPROC = CFUNCTYPE(None, c_void_p, c_char_p, c_uint32)
RBLLINEPROC = CFUNCTYPE(c_uint32, c_void_p, c_char_p)
RBLWRITEPROC = CFUNCTYPE(c_int32, c_void_p, c_void_p, c_size_t)

# Null callbacks: a callback type called without a function is the null pointer.
NO_LOG_SINK = HXLOGSINK()  # type: ignore[call-overload]
NO_CALLBACK = RBNCALLBACK()  # type: ignore[call-overload]
NO_NOTICES = RBLNOTICEPROC()  # type: ignore[call-overload]


class RBLOPTIONS(Structure):
    """How a load reads its input; dwSize is set here, the rest is zero (CSV or EDL by the input, 30 fps)."""
    _fields_ = [
        ("dwSize", c_uint32), ("dwInput", c_uint32), ("dwFrameRate", c_uint32), ("dwFlags", c_uint32),
        ("lSpacing", c_int32), ("dwReserved", c_uint32), ("pszShownName", c_char_p),
        ("pfnProgress", RBLPROGRESSPROC), ("pfnStored", RBLSTOREDPROC),
    ]

    def __init__(self, *arguments: Any, **fields: Any) -> None:
        super().__init__(*arguments, **fields)
        self.dwSize = ctypes.sizeof(self)


class RBLSUMMARY(Structure):
    """What a load did."""
    _fields_ = [
        ("dwSize", c_uint32), ("dwInput", c_uint32), ("qwRead", c_uint64), ("qwStored", c_uint64),
        ("qwRenamed", c_uint64), ("qwMerged", c_uint64), ("qwReplaced", c_uint64), ("qwNotApplied", c_uint64),
        ("qwErrorLines", c_uint64), ("qwClamped", c_uint64), ("qwFromTable", c_uint64),
        ("qwLeftOutOfEdl", c_uint64), ("lSpacing", c_int32), ("dwHasRecordStart", c_uint32),
        ("dwRecordStart", c_uint32), ("dwDropFrame", c_uint32), ("dwHasTitle", c_uint32),
        ("szTitle", c_char * EDL_TITLE_SIZE), ("dwFrameRate", c_uint32),
    ]

    def __init__(self, *arguments: Any, **fields: Any) -> None:
        super().__init__(*arguments, **fields)
        self.dwSize = ctypes.sizeof(self)


class RBLWRITECHECK(Structure):
    """What a write check found."""
    _fields_ = [
        ("dwSize", c_uint32), ("dwPassesDay", c_uint32), ("qwEvents", c_uint64), ("qwLeftOut", c_uint64),
        ("qwUncarried", c_uint64), ("qwLastRecordOut", c_uint64),
    ]

    def __init__(self, *arguments: Any, **fields: Any) -> None:
        super().__init__(*arguments, **fields)
        self.dwSize = ctypes.sizeof(self)


class RBLMEDIA(Structure):
    """What a probe of one media file found."""
    _fields_ = [
        ("dwSize", c_uint32), ("dwFlags", c_uint32), ("dwRateNum", c_uint32), ("dwRateDen", c_uint32),
        ("dwFrameRate", c_uint32), ("dwStart", c_uint32), ("dwFrames", c_uint32), ("dwHeaderFrames", c_uint32),
        ("dwWidth", c_uint32), ("dwHeight", c_uint32), ("dwFirst", c_uint32), ("llCreated", c_int64),
        ("szTimecode", c_char * 16), ("szReel", c_char * 64), ("szFormat", c_char * 32), ("szWhy", c_char * 160),
    ]

    def __init__(self, *arguments: Any, **fields: Any) -> None:
        super().__init__(*arguments, **fields)
        self.dwSize = ctypes.sizeof(self)


# ---- Signatures ----------------------------------------------------------------
# name: (result, arguments), per library.
_REELBIN: dict[str, Any] = {
    "rbnOpen": (c_void_p, [c_void_p, c_void_p, c_char_p]),
    "rbnClose": (c_uint32, [c_void_p]),
    "rbnAddClip": (c_uint32, [c_void_p, c_void_p]),
    "rbnDelClip": (c_uint32, [c_void_p, c_void_p]),
    "rbnFindClip": (c_uint32, [c_void_p, c_uint32, c_char_p, c_void_p]),
    "rbnGetClip": (c_uint32, [c_void_p, c_void_p, c_uint32, c_uint32]),
    "rbnTranslate": (c_uint32, [c_void_p, c_uint32, c_uint32]),
    "rbnSetClipSpacing": (c_uint32, [c_void_p, c_int32]),
    "rbnSetAddCallback": (c_uint32, [c_void_p, c_intptr, RBNCALLBACK]),
    "rbnSetDelCallback": (c_uint32, [c_void_p, c_intptr, RBNCALLBACK]),
    "rbnMarkAllClips": (c_uint32, [c_void_p]),
    "rbnUnMarkClip": (c_uint32, [c_void_p, c_char_p]),
    "rbnDeleteMarkedClips": (c_uint32, [c_void_p]),
    "rbnSetMode": (c_uint32, [c_void_p, c_void_p]),
    "rbnWriteEdl": (c_uint32, [c_void_p, c_char_p, c_void_p, c_void_p]),
    # reelbin_batch.h
    "rbnGetNumClips": (c_uint32, [c_void_p, POINTER(c_uint32)]),
    "rbnAddClips": (c_uint32, [c_void_p, c_void_p, c_uint32, c_char_p, c_size_t, c_void_p]),
    "rbnAddClipsText": (c_uint32, [c_void_p, c_void_p, c_uint32, c_char_p, c_size_t, c_void_p]),
    "rbnGetClips": (c_uint32, [c_void_p, c_void_p, c_uint32, c_void_p, c_size_t, c_uint32, c_uint32,
                               POINTER(c_uint32)]),
    "rbnGetClipsText": (c_uint32, [c_void_p, c_void_p, c_uint32, c_void_p, c_size_t, c_uint32, c_uint32,
                                   POINTER(c_uint32)]),
    "rbnGetNamedClip": (c_uint32, [c_void_p, c_char_p, c_void_p, c_void_p, c_size_t]),
}
_HXCLIPCTL: dict[str, Any] = {
    "hxMasterClipSize": (c_uint32, []),
    "hxMasterClipAlign": (c_uint32, []),
    "hxClipSize": (c_uint32, []),
    "hxClipAlign": (c_uint32, []),
    "hxMasterClipInit": (c_int, [c_void_p]),
    "hxClipDestroy": (c_int, [c_void_p]),
    "hxClipGetClipName": (c_char_p, [c_void_p]),
    "hxClipGetFileName": (c_char_p, [c_void_p]),
    "hxClipSetClipName": (c_int, [c_void_p, c_char_p]),
    "hxClipSetName": (c_int, [c_void_p, c_char_p]),
    "hxClipSetCreationTime": (c_int, [c_void_p, c_int64]),
    "strcmpClip": (c_int, [c_char_p, c_char_p]),
    "IsSpecialClip": (c_int, [c_char_p]),
}
_HXUTIL: dict[str, Any] = {
    "hxSetLogSink": (None, [HXLOGSINK, c_void_p]),
    "hxStatusName": (c_char_p, [c_uint32]),
}
_HXEDLCONV: dict[str, Any] = {
    "edlInitEdlListStruct": (None, [POINTER(EDLLISTSTRUCT)]),
    "edlSettingsValid": (c_int32, [POINTER(EDLLISTSTRUCT)]),
    "edlParseTimecode": (c_int32, [POINTER(EDLTIMECODE), c_char_p, c_size_t, POINTER(c_uint32)]),
    "edlFormatTimecode": (c_size_t, [POINTER(EDLTIMECODE), c_uint64, c_char_p, c_size_t]),
    "edlReadBuffer": (c_int32, [c_char_p, c_size_t, POINTER(EDLLISTSTRUCT), EDLEVENTPROC, EDLMESSAGEPROC,
                                c_void_p, POINTER(EDLREADRESULT)]),
    "edlReadFile": (c_int32, [c_char_p, POINTER(EDLLISTSTRUCT), EDLEVENTPROC, EDLMESSAGEPROC, c_void_p,
                              POINTER(EDLREADRESULT)]),
}

_REELBIN_LOAD: dict[str, Any] = {
    "rblLoadFile": (c_uint32, [c_void_p, c_char_p, POINTER(RBLOPTIONS), RBLNOTICEPROC, c_void_p,
                               POINTER(RBLSUMMARY)]),
    "rblLoadBuffer": (c_uint32, [c_void_p, c_char_p, c_size_t, POINTER(RBLOPTIONS), RBLNOTICEPROC, c_void_p,
                                 POINTER(RBLSUMMARY)]),
    "rblCheckEdlWrite": (c_uint32, [c_void_p, POINTER(EDLLISTSTRUCT), c_char_p, c_char_p, RBLLINEPROC,
                                    RBLNOTICEPROC, c_void_p, POINTER(RBLWRITECHECK)]),
    "rblCheckClip": (c_uint32, [c_char_p, c_char_p, c_uint32, c_uint32, POINTER(c_uint32), POINTER(c_char),
                                c_size_t]),
    "rblParseFrames": (c_int32, [c_char_p, c_size_t, c_uint32, c_uint32, POINTER(c_uint32)]),
    "rblCutLength": (c_size_t, [c_char_p, c_size_t, c_size_t]),
    "rblCharacterLength": (c_size_t, [c_char_p, c_size_t]),
    "rblEscape": (c_size_t, [c_char_p, c_size_t, POINTER(c_char), c_size_t]),
    "rblStatusName": (c_char_p, [c_uint32]),
    "rblWriteOtio": (c_uint32, [c_void_p, POINTER(EDLLISTSTRUCT), RBLWRITEPROC, RBLNOTICEPROC, c_void_p]),
    "rblProbeMedia": (c_uint32, [c_char_p, c_uint32, POINTER(RBLMEDIA)]),
    "rblProbeSequence": (c_uint32, [c_char_p, c_uint32, c_uint32, POINTER(RBLMEDIA)]),
    "rblMediaRange": (c_uint32, [POINTER(RBLMEDIA), c_uint32, POINTER(c_uint32), POINTER(c_uint32)]),
    "rblMediaPoster": (c_uint32, [c_char_p, POINTER(RBLMEDIA), c_uint32, c_uint32, RBLWRITEPROC, c_void_p]),
}

library_logger = logging.getLogger("reelbin.library")


def _file_names(stem: str) -> list[str]:
    if sys.platform == "win32":
        return [f"{stem}.dll"]
    if sys.platform == "darwin":
        return [f"lib{stem}.dylib"]
    return [f"lib{stem}.so", f"lib{stem}.so.0"]


def _built_against() -> list[Path]:
    """The library folders a pip install recorded (setup.py), else none."""
    try:
        from ._location import LIBRARY_FOLDERS  # type: ignore[import]  # written into a built package only
    except ImportError:
        return []
    return [Path(folder) for folder in LIBRARY_FOLDERS]


def library_path() -> str:
    """The library file this process loads: REELBIN_LIBRARY, the install tree's
    beside this package, the one a pip install was built against, or a name
    for the loader."""
    named = os.environ.get("REELBIN_LIBRARY")
    if named:
        return named
    here = Path(__file__).resolve().parent
    # <prefix>/lib/python/reelbin -> <prefix>/lib, and <prefix>/bin for Windows DLLs.
    # Last, in a source tree (python/reelbin), that tree's default build.
    for folder in [here.parent.parent, here.parent.parent.parent / "bin"] + _built_against() + \
            [here.parent.parent / "build" / "default" / "lib"]:
        for name in _file_names("reelbin"):
            if (folder / name).is_file():
                return str(folder / name)
    return _file_names("reelbin")[-1]


def load_library_path() -> str:
    """The loading library file this process loads: REELBIN_LOAD_LIBRARY, the
    one beside the library loaded, or a name for the loader."""
    named = os.environ.get("REELBIN_LOAD_LIBRARY")
    if named:
        return named
    folder = os.path.dirname(native().path)
    if folder:
        for name in _file_names("reelbin_load"):
            if os.path.isfile(os.path.join(folder, name)):
                return os.path.join(folder, name)
    return _file_names("reelbin_load")[-1]


# The calls of the hot paths a second time, without argument types: ctypes
# converts each argument against `argtypes` on every call, which costs about
# as much as such a call's own work in the library. Their callers pass only
# what converts by itself to the C type: ctypes objects (a c_void_p handle,
# a c_size_t size, buffers, byref), bytes for a `const char*`, and Python
# ints below 2**31 for a uint32_t.
_QUICK = ("rbnAddClips", "rbnGetClips", "rbnGetNamedClip", "rbnGetNumClips", "rbnFindClip", "hxClipGetClipName",
          "hxClipGetFileName")


def _declare(target: object, module: ctypes.CDLL, table: dict[str, Any], path: str) -> None:
    for name, (result, arguments) in table.items():
        try:
            function = getattr(module, name)
        except AttributeError as error:
            raise ImportError(f"reelbin: {path} lacks the function {name}") from error
        function.restype = result
        function.argtypes = arguments
        setattr(target, name, function)
        if name in _QUICK:
            quick = module[name]  # a function object of its own, not the one above
            quick.restype = result
            setattr(target, f"quick_{name}", quick)


class Loader:
    """The loaded loading library: one attribute per function of its signature table."""

    if TYPE_CHECKING:  # the functions are set from the signature tables
        def __getattr__(self, name: str) -> Any: ...

    def __init__(self, path: str):
        self.path = path
        try:
            module = ctypes.CDLL(path)
        except OSError as error:
            raise ImportError(f"reelbin: cannot load the loading library {path!r} ({error}); "
                              "set REELBIN_LOAD_LIBRARY to the file libreelbin_load.so") from error
        _declare(self, module, _REELBIN_LOAD, path)


class Native:
    """The loaded libraries: one attribute per function of the signature tables."""

    if TYPE_CHECKING:  # the functions are set from the signature tables
        def __getattr__(self, name: str) -> Any: ...

    def __init__(self, path: str):
        self.path = path
        try:
            reelbin = ctypes.CDLL(path)
        except OSError as error:
            raise ImportError(f"reelbin: cannot load the library {path!r} ({error}); "
                              "set REELBIN_LIBRARY to the file libreelbin.so") from error
        if sys.platform == "win32":
            folder = os.path.dirname(path)
            def house(stem: str) -> ctypes.CDLL:
                name = f"{stem}.dll"
                return ctypes.CDLL(os.path.join(folder, name) if folder else name)
            modules = [(reelbin, _REELBIN), (house("hxclipctl"), _HXCLIPCTL), (house("hxutil"), _HXUTIL),
                       (house("hxedlconv"), _HXEDLCONV)]
        else:
            # dlsym on the library's handle also searches the libraries it was linked with.
            modules = [(reelbin, table) for table in (_REELBIN, _HXCLIPCTL, _HXUTIL, _HXEDLCONV)]
        for module, table in modules:
            _declare(self, module, table, path)
        self.master_clip_size = self.hxMasterClipSize()
        self.master_clip_align = self.hxMasterClipAlign()
        if self.master_clip_size != HXMASTERCLIP_SIZE or self.master_clip_align not in (1, 2, 4, 8, 16):
            raise ImportError(f"reelbin: {path} has clip objects of {self.master_clip_size} bytes at "
                              f"alignment {self.master_clip_align}; this package knows {HXMASTERCLIP_SIZE}")
        self._sink = HXLOGSINK(_log_line)
        self.hxSetLogSink(self._sink, None)
        atexit.register(self.hxSetLogSink, NO_LOG_SINK, None)


_LEVELS = {HX_LEVEL_ERROR: logging.ERROR, HX_LEVEL_WARNING: logging.WARNING}


# The refusals of add callbacks on this thread whose "rbnAddClip(0xE809E01A)"
# has not come yet: a refusal the host asked for is logged as DEBUG, not ERROR.
class _Refusals(threading.local):
    def __init__(self) -> None:
        self.refusals = 0  # refusals whose line has not come yet
        self.total = 0     # refusals so far


quiet = _Refusals()
_REFUSAL_LINE = b"rbnAddClip(0xE809E01A)"


def note_refusal() -> None:
    """Counts a refusal by an add callback on this thread."""
    quiet.refusals += 1
    quiet.total += 1


def refused_on_this_thread() -> int:
    """How many adds the add callbacks of this thread have refused so far."""
    return quiet.total


# Interrupts and exits that a callback of this thread met inside a library
# call, raised in this thread once the call has returned.
class _Pending(threading.local):
    def __init__(self) -> None:
        self.errors: list[BaseException] = []


pending = _Pending()


def keep_pending(error: BaseException) -> None:
    """Keeps an interrupt or exit a callback met, to raise after the library call."""
    pending.errors.append(error)


def raise_pending() -> None:
    """Raises the first interrupt or exit a callback of this thread met, if any."""
    errors = pending.errors
    if errors:
        error = errors[0]
        errors.clear()
        raise error


def _log_line(_user: object, level: int, text: bytes | None) -> None:
    # Runs on whichever thread the library logs from, once that thread holds no
    # clip space's lock. Nothing may escape into the library.
    try:
        line = (text or b"").rstrip(b"\n")
        severity = _LEVELS.get(level, logging.INFO)
        if line == _REFUSAL_LINE and quiet.refusals > 0:
            quiet.refusals -= 1
            severity = logging.DEBUG
        library_logger.log(severity, "%s", line.decode("utf-8", "replace"))
    except Exception:  # a log handler's failure must not unwind into the library
        pass
    except BaseException as error:  # nor an interrupt: it is raised after the call
        keep_pending(error)


_native: Native | None = None


def native() -> Native:
    """The loaded library, loaded at the first call."""
    global _native
    if _native is None:
        _native = Native(library_path())
    return _native


_loader: Loader | None = None


def loader() -> Loader:
    """The loaded loading library, loaded at the first call (after the library)."""
    global _loader
    if _loader is None:
        _loader = Loader(load_library_path())
    return _loader


def status_name(status: int) -> str | None:
    """The name of a status code of reelbin.h ("RBN_E_NOT_ADDED") or of
    reelbin_load.h ("RBL_E_LINES"), or None for another value."""
    status &= UINT32_MAX
    name = native().hxStatusName(status)
    if name is None and status != RBN_OK:
        try:
            name = loader().rblStatusName(status)
        except ImportError:  # without the loading library its codes have no names
            name = None
    return name.decode("ascii") if name is not None else None


# ---- Interrupts around calls that call back -------------------------------------
@contextlib.contextmanager
def interrupts_held(needed: bool = True) -> Iterator[None]:
    """Holds Ctrl-C back while a library call that calls Python back runs on
    the main thread: Python raises KeyboardInterrupt as a function begins,
    also a callback of ours before any handler of ours can catch it, and
    ctypes would drop it there. Meanwhile a handler of SIGINT only notes the
    signal; once the call has returned, the handler that was set before
    gets it (the default one raises KeyboardInterrupt). Other threads get no
    signals in Python, so nothing is held there."""
    if not needed or threading.current_thread() is not threading.main_thread():
        yield
        return
    previous = signal.getsignal(signal.SIGINT)
    if not callable(previous):  # SIG_IGN, SIG_DFL or a handler set outside Python
        yield
        return
    caught: list[tuple[int, Any]] = []
    signal.signal(signal.SIGINT, lambda number, frame: caught.append((number, frame)))
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)
        if caught:
            previous(*caught[0])
