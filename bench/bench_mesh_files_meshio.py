#!/usr/bin/python3
"""Times Debian's meshio on the files of bench_mesh_files, beside this library.

Runs the benchmark program once with its files kept (both sizes; its own
table of ratios and the 1/8-size scaling are printed first), then
times meshio.read and meshio.write of the same .meshb and .mesh files in the
same folder (best of a few runs, each writing a fresh file) and prints the
library's times, meshio's, and how many times slower meshio is.

usage: bench_mesh_files_meshio.py BENCH_PROGRAM [FOLDER] [RUNS]
"""
import json
import os
import subprocess
import sys
import time

import meshio


def best_of(runs, action):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else "/tmp"
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    env = dict(os.environ, QUORVANE_BENCH_DIR=folder, QUORVANE_BENCH_KEEP="1")
    out = subprocess.run([program, "--benchmark_format=json"],
                         env=env, check=True, capture_output=True, text=True).stdout
    end = out.rindex("}") + 1
    report = json.loads(out[:end])
    print(out[end:].strip("\n"))
    print()
    library = {}
    for b in report["benchmarks"]:
        name, size = b["name"].split("/")[:2]
        if size == "100":
            library[name] = b["lib_ms"] / 1e3
        if "peak_MB" in b:
            print("%s/%s: peak %.1f MB for %.1f MB of raw data (%+.2f %%)"
                  % (name, size, b["peak_MB"], b["raw_MB"], b["extra_peak_pct"]))
    print()
    rows = []
    for ext, tag in ((".meshb", "meshb"), (".mesh", "mesh_ascii")):
        path = os.path.join(folder, "quorvane_bench_mesh_files_100" + ext)
        mesh = meshio.read(path)
        read_s = best_of(runs, lambda: meshio.read(path))
        copy = os.path.join(folder, "quorvane_bench_mesh_files_meshio" + ext)

        def write():
            if os.path.exists(copy):
                os.remove(copy)
            meshio.write(copy, mesh)

        write_s = best_of(runs, write)
        os.remove(copy)
        os.remove(path)
        rows.append(("read " + ext, library["BM_read_" + tag], read_s))
        rows.append(("write " + ext, library["BM_write_" + tag], write_s))
    print("%-14s %12s %12s %16s" % ("operation", "library ms", "meshio ms", "meshio/library"))
    for name, ours, theirs in rows:
        print("%-14s %12.1f %12.1f %16.2f" % (name, ours * 1e3, theirs * 1e3, theirs / ours))


if __name__ == "__main__":
    main()
