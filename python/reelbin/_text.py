"""Text across the interface: how names and paths become the library's bytes
and come back, the one name rule of clip names, and the checks of the numbers
a clip carries.

Clip names and file names are UTF-8 bytes to the library. What comes back is
decoded with "surrogateescape", so that a name of bytes that are not UTF-8
comes back as a str that encodes to the very same bytes (and finds its clip
again); `Clip.name_bytes` gives those bytes.
"""
from __future__ import annotations

import os
from typing import Optional, Union

from . import _native as N

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
NameLike = Union[str, bytes]


def encode(text: Union[str, bytes], what: str) -> bytes:
    """Text as the library takes it: UTF-8 (file names as the file system has them), no zero byte."""
    data = text if isinstance(text, bytes) else os.fsencode(text) if what == "file" else \
        text.encode("utf-8", "surrogateescape")
    # `0 in data` asks for the byte 0: `b"\0" in data` first tries its argument
    # as an int, and raising and dropping that TypeError costs more than the search.
    if 0 in data:
        raise ValueError(f"a {what} name holds a zero byte: {text!r}")
    return data


def decode(data: Optional[bytes]) -> str:
    """The library's bytes as a str; bytes that are not UTF-8 as surrogates (see the module's comment)."""
    return (data or b"").decode("utf-8", "surrogateescape")


def encodes(text: str) -> bool:
    """True when text is valid Unicode that UTF-8 carries (no escaped bytes)."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def _cut_length(raw: bytes) -> int:
    try:
        return int(N.loader().rblCutLength(raw, len(raw), N.RBN_NAME_LENGTH))
    except ImportError:
        # Without the loading library, the same rule: back over UTF-8 continuation bytes.
        cut = N.RBN_NAME_LENGTH
        while cut > 0 and 0x80 <= raw[cut] < 0xC0:
            cut -= 1
        return cut if cut > 0 else N.RBN_NAME_LENGTH


def clip_name(name: NameLike) -> bytes:
    """A clip name as the clip space keeps it: at most eight bytes, cut where
    the loading library (and so every list load and the reelbin tool) cuts
    it, never inside a UTF-8 character ("ABCDEFG€" keeps "ABCDEFG")."""
    raw = encode(name, "clip")
    if len(raw) <= N.RBN_NAME_LENGTH:
        return raw
    return raw[:_cut_length(raw)]


def check_u32(value: object, what: str) -> int:
    """value when it is a 32-bit unsigned frame count, else ValueError."""
    if type(value) is not int or not 0 <= value <= N.UINT32_MAX:  # bool is no frame count
        raise ValueError(f"{what} must be a frame count from 0 to {N.UINT32_MAX}: {value!r}")
    return value


def check_i64(value: object, what: str) -> int:
    if type(value) is not int or not -(1 << 63) <= value < (1 << 63):
        raise ValueError(f"{what} must be a signed 64-bit time: {value!r}")
    return value
