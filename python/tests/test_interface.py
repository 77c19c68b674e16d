"""The package against the headers it stands for: every constant and the
command packet's layout as reelbin.h's table gives them, the records field
for field, the functions and callbacks as declared, the clip size the
library reports, the status names and where the libraries are found."""
import os
import re
import subprocess
import sys
from ctypes import c_char, c_char_p, c_int, c_int32, c_int64, c_size_t, c_uint8, c_uint32, c_uint64, c_void_p, sizeof
from pathlib import Path

import pytest

import reelbin
from reelbin import _native as N

HEADERS = Path(os.environ.get("REELBIN_TEST_HEADERS", Path(__file__).resolve().parents[2] / "include" / "reelbin"))
TABLE_LINE = re.compile(r"^#define (\w+) +(0x[0-9A-Fa-f]+u|[0-9]+u?|\(-[0-9]+\)) +/\* ([a-z]+)( [\w\[\]]+)?: .+ \*/$")


def table():
    lines = (HEADERS / "reelbin.h").read_text().splitlines()
    inside = lines[lines.index("// RBN TABLE BEGIN") + 1:lines.index("// RBN TABLE END")]
    rows = []
    for line in inside:
        match = TABLE_LINE.match(line)
        assert match, f"not a table line: {line}"
        name, value, kind, field_type = match.groups()
        rows.append((name, int(value.strip("()").rstrip("u"), 0), kind, (field_type or "").strip()))
    return rows


def defines(header):
    found = {}
    for name, value in re.findall(r"^#define (\w+) +(0x[0-9A-Fa-f]+u?|[0-9]+u?)\b", (HEADERS / header).read_text(), re.M):
        found[name] = int(value.rstrip("u"), 0)
    return found


CTYPES = {"uint32_t": c_uint32, "int32_t": c_int32}


def test_every_constant_of_the_table_is_the_package_s():
    rows = table()
    assert len(rows) > 60
    for name, value, kind, field_type in rows:
        if kind != "field":
            assert getattr(N, name) == value, name
            continue
        field = getattr(N.MODECMD, name[len("MODECMD_AT_"):])
        assert field.offset == value, name
        array = re.fullmatch(r"(uint8_t|char)\[(\d+)\]", field_type)
        expected = sizeof(c_uint8 if array[1] == "uint8_t" else c_char) * int(array[2]) if array \
            else sizeof(CTYPES[field_type])
        assert field.size == expected, name
    assert N.MODECMD_FILE_OFFSET == dict((row[0], row[1]) for row in rows)["MODECMD_AT_szFile"]


@pytest.mark.parametrize("header, names", [
    ("hxclipctl.h", ["HXCLIP_SIZE", "HXMASTERCLIP_SIZE", "HXCLIP_HEAD_SIZE"]),
    ("hxutil.h", ["HX_LEVEL_ERROR", "HX_LEVEL_WARNING"]),
    ("hxedlconv.h", ["EDL_FORMAT_DEFAULT", "EDL_FORMAT_CMX3600", "EDL_SETTINGS_SIZE", "EDL_TITLE_SIZE",
                     "EDL_DEFAULT_RATE", "EDL_LINE_VIDEO", "EDL_LINE_MAX", "EDL_TIMECODE_SIZE", "EDL_MSG_ERROR",
                     "EDL_MSG_NOT_APPLIED", "EDL_MSG_WARNING", "EDL_FILE_COMMENT", "EDL_FILE_TABLE",
                     "EDL_FILE_OUTGOING", "EDL_FILE_REEL"]),
    ("reelbin_load.h", sorted(defines("reelbin_load.h"))),
])
def test_the_house_headers_constants_are_the_package_s(header, names):
    found = defines(header)
    for name in names:
        assert getattr(N, name) == found[name], name


FIELD_TYPES = {"uint8_t": c_uint8, "uint32_t": c_uint32, "int32_t": c_int32, "uint64_t": c_uint64, "int64_t": c_int64, "char": c_char,
               "const char*": c_char_p}


def records(header):
    """{record: [(field, C type, array length or None)]} of the header's typedef structs."""
    text = re.sub(r"/\*.*?\*/|//[^\n]*", "", (HEADERS / header).read_text(), flags=re.S)
    found = {}
    for name, body in re.findall(r"typedef struct (\w+) \{(.*?)\} \1;", text, re.S):
        found[name] = [(field, c_type, length) for c_type, field, length in
                       re.findall(r"((?:const )?\w+\*?) (\w+)(?:\[(\w+)\])?;", body)]
    return found


@pytest.mark.parametrize("header, names", [
    ("hxedlconv.h", ["EDLLISTSTRUCT", "EDLTIMECODE", "EDLEVENT", "EDLREADRESULT"]),
    ("reelbin_load.h", ["RBLNOTICE", "RBLOPTIONS", "RBLSUMMARY", "RBLWRITECHECK", "RBLMEDIA"]),
])
def test_the_records_are_the_headers_field_for_field(header, names):
    declared = records(header)
    assert sorted(declared) == sorted(names)
    for name in names:
        ours = getattr(N, name)._fields_
        assert [field for field, _ in ours] == [field for field, _, _ in declared[name]], name
        for (field, ctype), (_, c_type, length) in zip(ours, declared[name]):
            base = FIELD_TYPES.get(c_type) or getattr(N, c_type)
            if length:
                count = int(length) if length.isdigit() else getattr(N, length)
                assert (ctype._type_, ctype._length_) == (base, count), (name, field)
            else:
                assert ctype is base, (name, field)


def test_the_records_lie_where_the_headers_say():
    source = (HEADERS / "hxclipctl.h").read_text()
    for field, offset in re.findall(r"offsetof\(HXCLIP, (\w+)\) == (\d+)", source):
        assert getattr(N.HXCLIP, field).offset == int(offset), field
    edl = (HEADERS / "hxedlconv.h").read_text()
    for field, offset in re.findall(r"offsetof\(EDLLISTSTRUCT, (\w+)\) == (\d+)", edl):
        assert getattr(N.EDLLISTSTRUCT, field).offset == int(offset), field


def test_the_library_reports_the_clip_size_the_header_documents():
    lib = N.native()
    assert (lib.hxMasterClipSize(), lib.hxClipSize()) == (N.HXMASTERCLIP_SIZE, N.HXCLIP_SIZE)
    assert lib.master_clip_align <= 16


def test_errors_carry_the_status_and_its_name():
    statuses = [(name, value) for name, value, kind, _ in table() if kind == "status"]
    for name, value in statuses:
        error = reelbin.ReelbinError(value, "what failed")
        assert (error.status, error.name, str(error)) == (value, name, f"what failed: {name}")
        assert reelbin.status_name(value) == name
    assert reelbin.ReelbinError(0x1234).name == "0x00001234"
    assert reelbin.status_name(0x1234) is None


def run_python(code, **environment):
    env = {key: value for key, value in os.environ.items() if key != "REELBIN_LIBRARY"}
    env.update(environment, PYTHONPATH=str(Path(reelbin.__file__).parents[1]))
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=120)


def test_reelbin_library_names_the_file_to_load(tmp_path):
    missing = run_python("import reelbin; reelbin.ClipSpace()", REELBIN_LIBRARY=str(tmp_path / "nothing.so"))
    assert missing.returncode != 0
    assert "ImportError" in missing.stderr and "REELBIN_LIBRARY" in missing.stderr
    named = run_python("import reelbin; reelbin.ClipSpace().close(); print(reelbin.library_path())",
                       REELBIN_LIBRARY=os.environ.get("REELBIN_LIBRARY", reelbin.library_path()))
    assert named.returncode == 0, named.stderr
    assert named.stdout.strip() == os.environ.get("REELBIN_LIBRARY", reelbin.library_path())


def test_an_open_clip_space_at_exit_is_left_to_the_process_end():
    # Emptying it would call on_delete 2000 times into a finishing interpreter.
    done = run_python("import reelbin\nspace = reelbin.ClipSpace(on_delete=print)\n"
                      "for i in range(2000): space.add(f'C{i:05d}', '/x', 0, 1)\nprint('done')",
                      REELBIN_LIBRARY=reelbin.library_path())
    assert (done.returncode, done.stdout, done.stderr) == (0, "done\n", "")


def test_the_readme_example_prints_what_the_readme_says(tmp_path):
    readme = (Path(os.environ.get("REELBIN_TEST_SOURCE", Path(__file__).resolve().parents[1])).parent
              / "README.md").read_text()
    section = readme[readme.index("\n## Python\n"):]
    code = section.split("```python\n", 1)[1].split("```", 1)[0]
    printed = section.split("prints\n\n```\n", 1)[1].split("```", 1)[0]
    env = dict(os.environ, REELBIN_LIBRARY=reelbin.library_path(), PYTHONPATH=str(Path(reelbin.__file__).parents[1]))
    run = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == printed
    assert run.stderr == ""  # an exact delete of a missing name is refused before the library logs it
    assert (tmp_path / "bulletin.edl").read_text().startswith("TITLE: bulletin\n")


SCALARS = {"void": None, "uint32_t": c_uint32, "int32_t": c_int32, "int": c_int, "int64_t": c_int64,
           "uint64_t": c_uint64, "size_t": c_size_t, "intptr_t": N.c_intptr}
POINTERISH = (c_void_p, c_char_p)


def prototypes(headers=("reelbin.h", "reelbin_batch.h", "hxclipctl.h", "hxutil.h", "hxedlconv.h", "reelbin_load.h")):
    found = {}
    for header in headers:
        text = re.sub(r"//[^\n]*", "", (HEADERS / header).read_text())
        for result, name, arguments in re.findall(r"[A-Z]+_API\s+([\w\s\*]+?)\s*\b(\w+)\(([^)]*)\);", text):
            found[name] = (result, [] if arguments.strip() in ("", "void") else arguments.split(","))
    return found


def c_type(declaration):
    """The ctypes type a C declaration ("const char* name") maps to, or "pointer"."""
    words = declaration.replace("const ", "").strip()
    if "*" in words:
        return "pointer"
    base = words.split()[0]
    return SCALARS.get(base, "pointer")  # a typedef'd function pointer or handle


def test_every_declared_function_matches_its_prototype():
    headers = prototypes()
    tables = (N._REELBIN, N._HXCLIPCTL, N._HXUTIL, N._HXEDLCONV, N._REELBIN_LOAD)
    for table in tables:
        for name, (result, arguments) in table.items():
            assert name in headers, name
            c_result, c_arguments = headers[name]
            assert len(arguments) == len(c_arguments), name
            for ours, theirs in [(result, c_result)] + list(zip(arguments, c_arguments)):
                expected = c_type(theirs)
                if expected == "pointer" and theirs.split()[0] not in ("HXEDL",):
                    assert ours in POINTERISH or hasattr(ours, "_type_") or hasattr(ours, "_argtypes_"), \
                        (name, theirs)
                elif expected == "pointer":
                    assert ours in (c_size_t, c_void_p), (name, theirs)
                else:
                    assert ours is expected, (name, theirs)


def test_every_function_of_the_loading_library_is_declared():
    assert sorted(prototypes(["reelbin_load.h"])) == sorted(N._REELBIN_LOAD)


def callback_types(header):
    text = re.sub(r"//[^\n]*", "", (HEADERS / header).read_text())
    return {name: (result, [argument.strip() for argument in arguments.split(",")])
            for result, name, arguments in re.findall(r"typedef (\w+) \(\*(\w+)\)\(([^)]*)\);", text)}


def callback_argument(declaration):
    """The ctypes type a callback's C argument ("const RBLNOTICE* notice") maps to."""
    words, name = declaration.replace("const ", "").rsplit(" ", 1)
    # Bytes counted by the next argument are an address, read with string_at:
    # a c_char_p would read on to a zero past them.
    if words == "void*" or (words == "char*" and name == "bytes"):
        return c_void_p
    if words == "char*":
        return c_char_p
    if words.endswith("*"):
        return ("pointer to", words[:-1])
    return SCALARS[words]


@pytest.mark.parametrize("header", ["hxedlconv.h", "reelbin_load.h"])
def test_every_callback_type_matches_its_typedef(header):
    declared = callback_types(header)
    assert declared
    for name, (result, arguments) in declared.items():
        ours = getattr(N, name)
        assert ours._restype_ is SCALARS[result], name
        assert len(ours._argtypes_) == len(arguments), name
        for argument, declaration in zip(ours._argtypes_, arguments):
            expected = callback_argument(declaration)
            if isinstance(expected, tuple):
                assert argument._type_.__name__ == expected[1], (name, declaration)
            else:
                assert argument is expected, (name, declaration)


def test_the_loading_library_s_statuses_have_their_names():
    statuses = {name: value for name, value in defines("reelbin_load.h").items() if name.startswith("RBL_E_")}
    assert statuses
    for name, value in statuses.items():
        assert reelbin.status_name(value) == name
        assert reelbin.LoadError(value).name == name


LIBRARIES_PROBE = """
import reelbin
with reelbin.ClipSpace() as space:
    print(reelbin.load_library_path())
    try:
        print(reelbin.load(space, b"name,file,in,out\\nNEWS,/media/news.mxf,0,250\\n").stored)
    except ImportError as error:
        print("ImportError", error)
    space.add("SPORT", "/media/sport.mxf", 0, 10)
    print(len(space))
maps = open("/proc/self/maps").read().split()
print(len({word for word in maps if "/libreelbin.so" in word}))
"""


def test_the_loading_library_is_found_beside_the_library_or_where_named(tmp_path):
    library = os.environ.get("REELBIN_LIBRARY", reelbin.library_path())
    beside = Path(library).parent / "libreelbin_load.so"
    if not beside.is_file():
        pytest.skip(f"no {beside}")
    env = {key: value for key, value in os.environ.items() if key != "REELBIN_LOAD_LIBRARY"}
    found = subprocess.run([sys.executable, "-c", LIBRARIES_PROBE], capture_output=True, text=True, timeout=120,
                           env=dict(env, REELBIN_LIBRARY=library, PYTHONPATH=str(Path(reelbin.__file__).parents[1])))
    assert found.returncode == 0, found.stderr
    assert found.stdout.splitlines() == [str(beside), "1", "2", "1"]

    missing = tmp_path / "nothing.so"
    named = run_python(LIBRARIES_PROBE, REELBIN_LIBRARY=library, REELBIN_LOAD_LIBRARY=str(missing))
    assert named.returncode == 0, named.stderr
    lines = named.stdout.splitlines()
    # Without the loading library a clip space still works; a load says which variable names it.
    assert lines[0] == str(missing) and lines[1].startswith("ImportError") and "REELBIN_LOAD_LIBRARY" in lines[1]
    assert lines[2:] == ["1", "1"]


def test_the_package_passes_mypy_strict():
    mypy = pytest.importorskip("mypy.api", reason="mypy is not installed (apt-get install python3-mypy)")
    package = Path(reelbin.__file__).parent
    out, err, status = mypy.run(["--strict", "--no-incremental", "--cache-dir", os.devnull, str(package)])
    assert status == 0, out + err


SPECIAL = {"__enter__", "__exit__", "__contains__", "__iter__", "__len__", "__getitem__", "__delitem__",
           "__reversed__", "__bool__"}


def test_help_shows_a_docstring_for_every_public_name():
    import inspect
    missing = []
    for name in reelbin.__all__:
        value = getattr(reelbin, name)
        if not (inspect.isclass(value) or inspect.isfunction(value)):
            continue
        if not (value.__doc__ or "").strip():
            missing.append(name)
        if inspect.isclass(value):
            for attribute, member in vars(value).items():
                if attribute.startswith("_") and attribute not in SPECIAL:
                    continue
                if callable(member) or isinstance(member, property):
                    if not (getattr(member, "__doc__", None) or "").strip():
                        missing.append(f"{name}.{attribute}")
    assert missing == []
