"""Fixtures of the package's tests: a clip space of its own per test, closed after it."""
import os
from pathlib import Path

import pytest

import reelbin


@pytest.fixture
def space():
    with reelbin.ClipSpace() as opened:
        yield opened


@pytest.fixture
def scratch(tmp_path):
    """A scratch folder; under CTest one inside the build tree."""
    root = os.environ.get("REELBIN_TEST_TMP")
    if not root:
        return tmp_path
    folder = Path(root) / os.environ.get("PYTEST_CURRENT_TEST", "test").split(" ")[0].replace("/", "_").replace(":", "_")
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        if old.is_file():
            old.unlink()
    return folder


def fill(space, *names, file="/media/{}.mxf", length=100):
    """Adds one clip a name, each of `length` frames from its own file."""
    return [space.add(name, file.format(name.lower()), 0, length) for name in names]
