"""Reelbin from Python: clip spaces, their command packets and EDLs, over the
library's C interface (libreelbin.so, reelbin.dll) through ctypes.

    import reelbin

    with reelbin.ClipSpace() as space:
        space.add("NEWS", "/media/news.mxf", 0, 250)
        for clip in space:
            print(clip.name, clip.timeline_in, clip.duration)
        space.write_edl("bulletin.edl", title="bulletin")

The library's log lines go to the logger "reelbin.library"; exceptions that
a callback raises are logged to "reelbin". REELBIN_LIBRARY names the library
file to load instead of the one installed beside this package.
"""
from ._clips import AddedClip, Clip, ClipSpace
from ._commands import Answer, Commands, Poll
from ._edl import Edl, EdlEvent, EdlMessage, read_edl, timecode_frames
from ._errors import ReelbinError
from ._native import (EDL_MSG_ERROR, EDL_MSG_NOT_APPLIED, EDL_MSG_WARNING, RBN_E_BAD_COMMAND, RBN_E_BAD_PACKET,
                      RBN_E_DELETE_NOT_FOUND, RBN_E_EDL_LINE, RBN_E_MISSING_ARG, RBN_E_NOT_ADDED,
                      RBN_E_NULL_HANDLE, RBN_FAILED, RBN_MAX_TIMELINE_IN, RBN_NO_MORE_CLIPS, RBN_NOT_FOUND, RBN_OK,
                      RBN_SPACING_DEFAULT, RBN_SPACING_OFF, library_path, status_name)

__version__ = "0.1.0"

__all__ = [
    "AddedClip", "Answer", "Clip", "ClipSpace", "Commands", "Edl", "EdlEvent", "EdlMessage", "Poll",
    "ReelbinError", "read_edl", "timecode_frames", "library_path", "status_name",
    "EDL_MSG_ERROR", "EDL_MSG_NOT_APPLIED", "EDL_MSG_WARNING", "RBN_E_BAD_COMMAND", "RBN_E_BAD_PACKET",
    "RBN_E_DELETE_NOT_FOUND", "RBN_E_EDL_LINE", "RBN_E_MISSING_ARG", "RBN_E_NOT_ADDED", "RBN_E_NULL_HANDLE",
    "RBN_FAILED", "RBN_MAX_TIMELINE_IN", "RBN_NO_MORE_CLIPS", "RBN_NOT_FOUND", "RBN_OK", "RBN_SPACING_DEFAULT",
    "RBN_SPACING_OFF",
]
