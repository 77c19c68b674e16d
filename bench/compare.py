#!/usr/bin/env python3
"""Runs each benchmark beside its anchor, in one run, and prints the ratios.

    python3 bench/compare.py [--build build/release] [--cpu 1] [--only WORD]

Every line of the table is a figure of ours, the anchor it is held against
(or none, where the goal is a plain bound) and the bound it must stay
within. The benchmarks of one binary run in one process, pinned to one core
with taskset where it is there, so a figure and its anchor see the same
machine. The exit status is 1 when a figure misses its bound, so the script
can gate a change; the figures are a measurement, never a test.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# (goal, binary, figure, anchor or None, what is compared, bound)
# What is compared: "time" is the real time of one iteration; "ns/step" the
# time of one iteration divided by the benchmark's "steps" counter (absent:
# by 1); a counter's name compares that counter. A bound with an anchor is a
# ratio; without, the figure's own value in the unit printed.
TABLE = [
    ("main job", "edl_bench", "ToolEdl/1000000", "HostEdl/1000000", "time", 1.2),
    ("main job, absolute (s)", "edl_bench", "ToolEdl/1000000", None, "seconds", 1.5),
    ("main job, peak memory", "edl_bench", "ToolEdl/1000000", "HostEdl/1000000", "peak_MB", 1.2),
    ("rbnWriteEdl 10^6", "edl_bench", "WriteEdl/1000000", "WriteAnchor/1000000", "time", 3.0),
    ("walk 10^6", "reelbin_bench", "BM_Walk/1000000", "BM_AnchorBtreeWalk/1000000", "time", 2.0),
    ("walk 10^3 (ns a step)", "reelbin_bench", "BM_Walk/1000", None, "ns/step", 25.0),
    ("rbnGetClip, one clip (ns)", "reelbin_bench", "BM_GetClipOneClip", None, "ns", 25.0),
    ("rbnFindClip, one clip (ns)", "reelbin_bench", "BM_FindClipOneClip", None, "ns", 40.0),
    ("random add 10^3", "reelbin_bench", "BM_StoreAdd/1000", "BM_AnchorBtreeAdd/1000", "time", 2.0),
    ("random find 10^3", "reelbin_bench", "BM_StoreFind/1000", "BM_AnchorBtreeFind/1000", "time", 2.0),
    ("random delete 10^3", "reelbin_bench", "BM_StoreDelete/1000", "BM_AnchorBtreeDelete/1000", "time", 2.0),
    ("random add 10^6", "reelbin_bench", "BM_StoreAdd/1000000", "BM_AnchorBtreeAdd/1000000", "time", 1.5),
    ("random find 10^6", "reelbin_bench", "BM_StoreFind/1000000", "BM_AnchorBtreeFind/1000000", "time", 1.5),
    ("random delete 10^6", "reelbin_bench", "BM_StoreDelete/1000000", "BM_AnchorBtreeDelete/1000000", "time", 1.5),
    ("colliding adds 400k / 200k", "names_bench", "BM_Adds<CollidingNames>/400000",
     "BM_Adds<CollidingNames>/200000", "time", 2.2),
    ("bytes a clip, 1,000 folders", "names_bench", "BM_BytesPerClip<SharedFolderPath>/1000000", None,
     "bytes_per_clip", 120.0),
    ("bytes a clip, distinct paths", "names_bench", "BM_BytesPerClip<OwnFolderPath>/1000000", None,
     "bytes_per_clip", 200.0),
    (".otio write 10^5 (s)", "otio_bench", "BM_WriteOtio/100000", None, "seconds", 0.2),
    (".otio write 10^6 (s)", "otio_bench", "BM_WriteOtio/1000000", None, "seconds", 2.0),
    (".otio read 10^5 (s)", "otio_bench", "BM_ReadOtio/100000", None, "seconds", 0.2),
    (".otio read 10^6 (s)", "otio_bench", "BM_ReadOtio/1000000", None, "seconds", 2.0),
    # Memory the read adds to the file's own text: at most 3x in all.
    (".otio read 10^6, added / file", "otio_bench", "BM_ReadOtio/1000000", None, "peak_added_per_file", 2.0),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def run(binary, names, cpu):
    """The named benchmarks of one binary, one run: name -> its JSON entry."""
    pattern = "^(" + "|".join(re.escape(n) for n in sorted(names)) + ")(/|$)"
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "run.json")
        # The JSON goes to a file: a benchmark may print a table of its own.
        command = [binary, "--benchmark_out_format=json", "--benchmark_out=" + out, "--benchmark_filter=" + pattern]
        if cpu is not None and shutil.which("taskset"):
            command = ["taskset", "-c", str(cpu)] + command
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        with open(out) as f:
            entries = json.load(f)["benchmarks"]
    # A benchmark of several repetitions or threads: its first line.
    found = {}
    for entry in entries:
        found.setdefault(plain(entry.get("run_name", entry["name"])), entry)
    return found


def plain(name):
    """A benchmark's name without the settings Google Benchmark appends."""
    return re.sub(r"(/(iterations|min_time|repeats|threads):[^/]*|/manual_time|/real_time)+$", "", name)


def value(entry, what):
    ns = entry["real_time"] * UNIT_NS[entry.get("time_unit", "ns")]
    if what == "time" or what == "ns":
        return ns
    if what == "seconds":
        return ns / 1e9
    if what == "ns/step":
        return ns / entry.get("steps", 1.0)
    if what not in entry:
        raise KeyError(f"{entry['name']} has no counter {what}")
    return float(entry[what])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release", help="the build folder (default: build/release)")
    parser.add_argument("--cpu", type=int, default=1, help="the core to pin to (default: 1)")
    parser.add_argument("--only", help="only the lines whose goal holds this word")
    args = parser.parse_args()

    table = [line for line in TABLE if args.only is None or args.only in line[0]]
    wanted = {}
    for _, binary, figure, anchor, _, _ in table:
        wanted.setdefault(binary, set()).add(figure)
        if anchor:
            wanted[binary].add(anchor)
    results = {}
    for binary, names in wanted.items():
        path = os.path.join(args.build, "bin", binary)
        if not os.access(path, os.X_OK):
            sys.exit(f"compare: {path} is not built (cmake --preset release && cmake --build --preset release)")
        results[binary] = run(path, names, args.cpu)

    missed = 0
    print(f"{'goal':34} {'figure':>14} {'anchor':>14} {'ratio':>7} {'bound':>7}")
    for goal, binary, figure, anchor, what, bound in table:
        got = results[binary]
        if figure not in got or (anchor and anchor not in got):
            print(f"{goal:34} {'not run':>14}")
            missed += 1
            continue
        mine = value(got[figure], what)
        if anchor:
            theirs = value(got[anchor], what)
            ratio = mine / theirs if theirs else float("inf")
            ok = ratio <= bound
            print(f"{goal:34} {mine:14.4g} {theirs:14.4g} {ratio:7.2f} {bound:7.2f}{'' if ok else '  missed'}")
        else:
            ok = mine <= bound
            print(f"{goal:34} {mine:14.4g} {'':>14} {'':>7} {bound:7.4g}{'' if ok else '  missed'}")
        missed += 0 if ok else 1
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
