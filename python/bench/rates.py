#!/usr/bin/env python3
"""Rates of the package at N clips (10^5 by default), one run, beside the
same calls from C when the C program's path is given:

    cmake --build --preset default --target reelbin reelbin_python_rates_c
    REELBIN_LIBRARY=build/default/lib/libreelbin.so PYTHONPATH=python taskset -c 3 \\
        /usr/bin/python3 python/bench/rates.py 100000 build/default/bin/reelbin_python_rates_c

The Python and the C side each add N clips in the same shuffled name order
one by one (`add`, rbnAddClip) into one clip space and all at once
(`add_many`; rbnAddClips in batches, and in C also rbnAddClipsText, the
batch add of names in the text that `add_many` calls for plain clips) into
another, walk the first reading
every field a Clip carries (iteration; rbnGetClip, rbnGetClips and
rbnGetClipsText, the batch copy the package's walk calls), and
find each clip by its exact name (`find`, rbnGetNamedClip) and by the
library's lookup (`lookup`, rbnFindClip). Both run in this process's turn,
one after the other, so that they meet the same machine; the table gives
clips per second and Python's time as a multiple of C's. The clip spaces
are not closed: emptying them pauses a millisecond a clip, so the process
ends instead.
"""
import os
import subprocess
import sys
import time

import reelbin


def shuffled(n: int) -> list[int]:
    """The C program's xorshift shuffle of 0..n-1."""
    order = list(range(n))
    state = 0x9E3779B97F4A7C15
    mask = (1 << 64) - 1
    for i in range(n - 1, 0, -1):
        state ^= (state << 13) & mask
        state ^= state >> 7
        state ^= (state << 17) & mask
        j = state % (i + 1)
        order[i], order[j] = order[j], order[i]
    return order


def python_rates(n: int) -> dict[str, float]:
    order = shuffled(n)
    names = [(f"C{i:07d}", f"/media/bench/clip-{i:07d}.mxf") for i in order]
    rates = {}
    space = reelbin.ClipSpace()
    add = space.add
    start = time.perf_counter()
    for name, file in names:
        add(name, file, 0, 250)
    rates["add"] = n / (time.perf_counter() - start)

    batched = reelbin.ClipSpace()
    start = time.perf_counter()
    added = batched.add_many([(name, file, 0, 250) for name, file in names])
    rates["add_batch"] = n / (time.perf_counter() - start)
    assert len(added) == n and len(batched) == n

    start = time.perf_counter()
    total = 0
    for clip in space:
        total += clip.src_in + clip.src_out + clip.timeline_in + clip.timeline_dur + clip.created + clip.mark \
            + clip.user1 + clip.user2 + len(clip.name) + len(clip.file)
    rates["iterate"] = n / (time.perf_counter() - start)

    find = space.find
    start = time.perf_counter()
    for name, _ in names:
        total += find(name).timeline_in
    rates["find"] = n / (time.perf_counter() - start)

    lookup = space.lookup
    start = time.perf_counter()
    for name, _ in names:
        total += lookup(name).timeline_in
    rates["lookup"] = n / (time.perf_counter() - start)
    return rates


LABELS = {
    "add": ("add one by one", "rbnAddClip"), "add_batch": ("add_many", "rbnAddClips"),
    "iterate": ("iteration, every field read", "rbnGetClip"), "find": ("find (exact name)", "rbnGetNamedClip"),
    "lookup": ("lookup (the library's)", "rbnFindClip"),
}


def main() -> None:
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    rates = python_rates(n)
    c_rates: dict[str, float] = {}
    if len(sys.argv) > 2:
        out = subprocess.run([sys.argv[2], str(n)], check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] == "c":
                c_rates[parts[1]] = float(parts[2])
    print(f"| at {n} clips | Python, clips/s | C, clips/s | Python / C |")
    print("| --- | --- | --- | --- |")
    for key, (what, call) in LABELS.items():
        c = c_rates.get(key)
        ratio = f"{c / rates[key]:.1f}x" if c else ""
        print(f"| {what} | {rates[key]:,.0f} | {f'{c:,.0f} ({call})' if c else ''} | {ratio} |")
        if key == "add_batch" and "add_text" in c_rates:
            print(f"| add_many against C's names in the text | {rates[key]:,.0f} | {c_rates['add_text']:,.0f} "
                  f"(rbnAddClipsText) | {c_rates['add_text'] / rates[key]:.1f}x |")
        if key == "add_batch" and "add" in c_rates:
            print(f"| add_many against C one by one | {rates[key]:,.0f} | {c_rates['add']:,.0f} (rbnAddClip) | "
                  f"{c_rates['add'] / rates[key]:.1f}x |")
        if key == "iterate" and "iterate_batch" in c_rates:
            print(f"| iteration against C in batches | {rates[key]:,.0f} | {c_rates['iterate_batch']:,.0f} "
                  f"(rbnGetClips) | {c_rates['iterate_batch'] / rates[key]:.1f}x |")
        if key == "iterate" and "iterate_text" in c_rates:
            print(f"| iteration against C's names in the text | {rates[key]:,.0f} | {c_rates['iterate_text']:,.0f} "
                  f"(rbnGetClipsText) | {c_rates['iterate_text'] / rates[key]:.1f}x |")
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
