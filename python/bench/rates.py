#!/usr/bin/env python3
"""Add and iteration rates of the package at N clips (10^5 by default), one
run, beside the same in C when the C program's path is given:

    REELBIN_LIBRARY=build/default/lib/libreelbin.so PYTHONPATH=python \\
        /usr/bin/python3 python/bench/rates.py [N] [build/default/bin/reelbin_python_rates_c]

The adds follow the C program's shuffled name order; iteration reads every
clip as a Clip record. The clip space is not closed: emptying it pauses a
millisecond a clip, so the process ends instead.
"""
import os
import subprocess
import sys
import time

import reelbin


def shuffled(n: int) -> list[int]:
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


def main() -> None:
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    order = shuffled(n)
    space = reelbin.ClipSpace()
    start = time.perf_counter()
    for i in order:
        space.add(f"C{i:07d}", f"/media/bench/clip-{i:07d}.mxf", 0, 250)
    added = time.perf_counter() - start
    start = time.perf_counter()
    seen = sum(1 for _clip in space)
    walked = time.perf_counter() - start
    assert seen == n, (seen, n)
    print(f"python add {n / added:.0f}\npython iterate {n / walked:.0f}")
    if len(sys.argv) > 2:
        print(subprocess.run([sys.argv[2], str(n)], check=True, capture_output=True, text=True).stdout, end="")
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
