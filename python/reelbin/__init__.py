"""Reelbin from Python: clip spaces, their command packets, clip lists and
EDLs, over the libraries' C interfaces (libreelbin.so and libreelbin_load.so,
reelbin.dll and reelbin_load.dll) through ctypes.

    import reelbin

    with reelbin.ClipSpace() as space:
        result = reelbin.load(space, "bulletin.edl")
        for notice in result.notices:
            print(notice)
        for clip in space:
            print(clip.name, clip.timeline_in, clip.duration)
        space.write_edl("copy.edl", title=result.title or "", start=result.record_start or 0)

The library's log lines go to the logger "reelbin.library"; exceptions that
a callback raises are logged to "reelbin". REELBIN_LIBRARY names the library
file to load instead of the one installed beside this package,
REELBIN_LOAD_LIBRARY the loading library's instead of the one beside it.
"""
from ._clip import AddedClip, Clip
from ._clips import AddedClips, ClipSpace
from ._commands import Answer, Commands, Poll
from ._edl import DROP_FRAME_RATES, RATES, Edl, EdlEvent, EdlMessage, frames_timecode, read_edl, read_edl_text, \
    timecode_frames
from ._errors import AddRefused, LoadError, ReelbinError
from ._load import LoadResult, Notice, from_otio, load
from ._native import (EDL_MSG_ERROR, EDL_MSG_NOT_APPLIED, EDL_MSG_WARNING, RBL_E_ARGUMENT, RBL_E_LAYOUT,
                      RBL_E_LINES, RBL_E_NO_MEMORY, RBL_E_NOT_CLIPS, RBL_E_OPTIONS, RBL_E_UNREADABLE, RBL_OK,
                      RBL_SEVERITY_ERROR, RBL_SEVERITY_INFO, RBL_SEVERITY_WARNING, RBN_E_BAD_COMMAND,
                      RBN_E_BAD_PACKET, RBN_E_DELETE_NOT_FOUND, RBN_E_EDL_LINE, RBN_E_MISSING_ARG, RBN_E_NOT_ADDED,
                      RBN_E_NULL_HANDLE, RBN_FAILED, RBN_MAX_TIMELINE_IN, RBN_NO_MORE_CLIPS, RBN_NOT_FOUND, RBN_OK,
                      RBN_SPACING_DEFAULT, RBN_SPACING_OFF, library_path, load_library_path, status_name)

__version__ = "0.1.0"

__all__ = [
    "AddRefused", "AddedClip", "AddedClips", "Answer", "DROP_FRAME_RATES", "RATES", "frames_timecode", "read_edl_text", "Clip", "ClipSpace", "Commands", "Edl", "EdlEvent", "EdlMessage", "LoadError",
    "LoadResult", "Notice", "Poll", "ReelbinError", "load", "from_otio", "read_edl", "timecode_frames", "library_path",
    "load_library_path", "status_name",
    "RBL_E_ARGUMENT", "RBL_E_LAYOUT", "RBL_E_LINES", "RBL_E_NO_MEMORY", "RBL_E_NOT_CLIPS", "RBL_E_OPTIONS",
    "RBL_E_UNREADABLE", "RBL_OK", "RBL_SEVERITY_ERROR", "RBL_SEVERITY_INFO", "RBL_SEVERITY_WARNING",
    "EDL_MSG_ERROR", "EDL_MSG_NOT_APPLIED", "EDL_MSG_WARNING", "RBN_E_BAD_COMMAND", "RBN_E_BAD_PACKET",
    "RBN_E_DELETE_NOT_FOUND", "RBN_E_EDL_LINE", "RBN_E_MISSING_ARG", "RBN_E_NOT_ADDED", "RBN_E_NULL_HANDLE",
    "RBN_FAILED", "RBN_MAX_TIMELINE_IN", "RBN_NO_MORE_CLIPS", "RBN_NOT_FOUND", "RBN_OK", "RBN_SPACING_DEFAULT",
    "RBN_SPACING_OFF",
]
