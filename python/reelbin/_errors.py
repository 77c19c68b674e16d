"""The package's errors and the one status check: a call the library
refused, an add the add callback refused, and a load that failed."""
from __future__ import annotations

from typing import Any, Optional

from . import _native as N


class ReelbinError(Exception):
    """A call the library refused: `status` is its status code, `name` the code's name."""

    def __init__(self, status: int, message: str = ""):
        self.status = status & N.UINT32_MAX
        self.name = N.status_name(self.status) or f"0x{self.status:08X}"
        super().__init__(f"{message}: {self.name}" if message else self.name)


class AddRefused(ReelbinError):
    """An add that the add callback refused (status RBN_E_NOT_ADDED, as the library
    answers); a bad name raises ReelbinError itself, or ValueError."""


class LoadError(ReelbinError):
    """A load that answered another status than RBL_OK (`name` is "RBL_E_LINES",
    "RBL_E_UNREADABLE", ...). `notices` are the load's notices up to its end,
    the last saying why; `result` is what the load did (None for
    RBL_E_ARGUMENT, which fills nothing)."""

    def __init__(self, status: int, notices: tuple[Any, ...] = (), result: Optional[Any] = None):
        self.notices = tuple(notices)
        self.result = result
        super().__init__(status, str(self.notices[-1]) if self.notices else "the load failed")


def check(status: int, message: str, *allowed: int) -> int:
    """status when it is RBN_OK or one of allowed; else ReelbinError with message."""
    if status != N.RBN_OK and status not in allowed:
        raise ReelbinError(status, message)
    return status
