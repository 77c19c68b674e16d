"""The package where a user gets it: from `cmake --install`, beside the
libraries it loads (libreelbin and libreelbin_load), and from `pip install
--no-build-isolation` offline into a fresh virtual environment."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

BUILD = os.environ.get("REELBIN_TEST_BUILD")
SOURCE = Path(os.environ.get("REELBIN_TEST_SOURCE", Path(__file__).resolve().parents[1]))

pytestmark = pytest.mark.skipif(not BUILD, reason="needs the CMake build tree (REELBIN_TEST_BUILD), as CTest gives it")

# Opens a clip space, loads a list into it and prints where the package and
# every library it uses came from.
PROBE = """
import reelbin
with reelbin.ClipSpace() as space:
    space.add("NEWS", "/media/news.mxf", 0, 250)
    assert reelbin.load(space, b"name,file,in,out\\nNEWS,/media/news-late.mxf,0,50\\n").renamed == 1
    assert [clip.name for clip in space] == ["NEWS", "NEWSAAAA"]
print(reelbin.__file__)
print(reelbin.library_path())
print(reelbin.load_library_path())
maps = open("/proc/self/maps").read().split()
for name in ("libreelbin.so", "libreelbin_load.so", "libhxclipctl.so", "libhxutil.so", "libhxedlconv.so"):
    print(sorted({word for word in maps if "/" + name in word}))
"""


def environment(**extra):
    env = {key: value for key, value in os.environ.items()
           if key not in ("REELBIN_LIBRARY", "REELBIN_LOAD_LIBRARY", "PYTHONPATH")}
    env.update(extra)
    return env


def probe(python, cwd, **extra):
    run = subprocess.run([str(python), "-c", PROBE], cwd=cwd, env=environment(**extra), capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    root = tmp_path_factory.mktemp("install") / "prefix"
    subprocess.run([os.environ.get("REELBIN_TEST_CMAKE", "cmake"), "--install", BUILD, "--prefix", str(root)], check=True, capture_output=True,
                   timeout=300)
    return root


def test_the_installed_package_finds_the_libraries_beside_it(prefix, tmp_path):
    package = prefix / "lib" / "python" / "reelbin"
    assert (package / "__init__.py").is_file() and (package / "py.typed").is_file()
    lines = probe(sys.executable, tmp_path, PYTHONPATH=str(prefix / "lib" / "python"))
    assert lines[0] == str(package / "__init__.py")
    assert lines[1] == str(prefix / "lib" / "libreelbin.so")
    assert lines[2] == str(prefix / "lib" / "libreelbin_load.so")
    for loaded in lines[3:]:
        files = eval(loaded)
        assert len(files) == 1 and files[0].startswith(str(prefix / "lib") + "/"), loaded


def test_pip_installs_the_package_offline_into_a_fresh_venv(prefix, tmp_path):
    if subprocess.run([sys.executable, "-c", "import ensurepip"], capture_output=True).returncode:
        pytest.skip("this interpreter has no venv support (apt-get install python3-venv)")
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    venv = tmp_path / "venv"
    # Debian's setuptools and wheel are the build backend: the venv sees the system's packages.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=120)
    python = venv / "bin" / "python"
    install = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                              "--no-deps", str(source)], env=environment(), capture_output=True, text=True,
                             timeout=300)
    assert install.returncode == 0, install.stdout + install.stderr
    lines = probe(python, tmp_path, REELBIN_LIBRARY=str(prefix / "lib" / "libreelbin.so"))
    assert lines[0].startswith(str(venv)) and lines[0].endswith("site-packages/reelbin/__init__.py")
    assert lines[1:3] == [str(prefix / "lib" / "libreelbin.so"), str(prefix / "lib" / "libreelbin_load.so")]


def test_a_pip_install_finds_the_libraries_of_the_prefix_it_was_built_against(prefix, tmp_path):
    if subprocess.run([sys.executable, "-c", "import ensurepip"], capture_output=True).returncode:
        pytest.skip("this interpreter has no venv support (apt-get install python3-venv)")
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=120)
    python = venv / "bin" / "python"
    install = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                              "--no-deps", str(source)], env=environment(REELBIN_PREFIX=str(prefix)),
                             capture_output=True, text=True, timeout=300)
    assert install.returncode == 0, install.stdout + install.stderr
    lines = probe(python, tmp_path)   # no REELBIN_LIBRARY, no PYTHONPATH
    assert lines[0].startswith(str(venv)) and lines[0].endswith("site-packages/reelbin/__init__.py")
    assert lines[1:3] == [str(prefix / "lib" / "libreelbin.so"), str(prefix / "lib" / "libreelbin_load.so")]


def test_the_tests_run_from_the_package_folder_without_settings(tmp_path):
    # python3 -m pytest in python/ of a built tree finds the package and the default build's libraries.
    run = subprocess.run(["/usr/bin/python3", "-m", "pytest", "-q", "-p", "no:cacheprovider", "tests/test_clips.py"],
                         cwd=SOURCE, env=environment(PYTHONDONTWRITEBYTECODE="1"), capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stdout[-2000:] + run.stderr[-2000:]
