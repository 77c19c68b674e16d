"""The package's build: pyproject.toml says what it is; this only records,
in the package built, where the libraries it was built against live, so that
a pip install finds them without REELBIN_LIBRARY.

    REELBIN_PREFIX=<prefix of cmake --install> pip install --no-build-isolation ./python

Without REELBIN_PREFIX the folders recorded are those of this source tree's
default build (build/default/lib), if it has one.
"""
import os
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py


def library_folders() -> list[str]:
    prefix = os.environ.get("REELBIN_PREFIX")
    if prefix:
        root = Path(prefix).resolve()
        return [str(root / "lib"), str(root / "bin")]
    built = Path(__file__).resolve().parent.parent / "build" / "default" / "lib"
    return [str(built)] if built.is_dir() else []


class BuildWithLocation(build_py):
    def run(self) -> None:
        super().run()
        target = Path(self.build_lib) / "reelbin" / "_location.py"
        target.write_text('"""Where the libraries this package was built against live (written by setup.py)."""\n'
                          f"LIBRARY_FOLDERS = {library_folders()!r}\n")


setup(cmdclass={"build_py": BuildWithLocation})
