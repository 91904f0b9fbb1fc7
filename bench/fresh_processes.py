#!/usr/bin/python3
"""A once-a-process benchmark run in fresh processes, one after the other.

Some goals concern what a process does the first time (game 1's first
place entry with the HD view, game 2's first view in HD): they are timed
once in a new process, so one run gives one figure. This runs the
benchmark program N times with the filter given, each run a new process,
and prints each run's counters (the iteration's time when none is named),
for each the lowest, the median, the highest and how many were within the
goal, with the machine's load before and after. `--counter` may be given
more than once (the first frame and the switching on of HD, say).

    bench/fresh_processes.py build/bench/bench_quelvara_engine G1FirstPlaceEntry/36/0 --counter real_time --counter hd_on_ms --goal 50
    bench/fresh_processes.py build/bench/bench_quelvara2_engine first_hd_frame_first --counter slowest_ms --counter hd_on_ms --goal 50

The figures are a benchmark, not a test: they depend on the machine's load.
"""
import argparse
import json
import statistics
import subprocess
import sys


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def one_run(program, pattern, counters):
    out = subprocess.run([program, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if len(runs) != 1:
        sys.exit(f"the filter {pattern!r} chose {len(runs)} benchmarks, not one")
    run = runs[0]
    if run.get("error_occurred"):
        sys.exit(f"{run['name']}: {run.get('error_message', 'failed')}")
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
    return [run[c] * (scale if c.endswith("_time") else 1.0) for c in counters]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("filter", help="a --benchmark_filter choosing one benchmark")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--counter", action="append",
                        help="a counter to report, or real_time (the time in ms, the default); may be repeated")
    parser.add_argument("--goal", type=float, help="the figure a run should stay within")
    args = parser.parse_args()
    counters = args.counter or ["real_time"]
    print("load average before:", load())
    print("  ".join(counters))
    runs = []
    for _ in range(args.runs):
        runs.append(one_run(args.program, args.filter, counters))
        print("  ".join(f"{f:.1f}" for f in runs[-1]), flush=True)
    print("load average after:", load())
    for k, name in enumerate(counters):
        figures = [r[k] for r in runs]
        line = f"{name}: lowest {min(figures):.1f}, median {statistics.median(figures):.1f}, highest {max(figures):.1f}"
        if args.goal is not None:
            line += f"; within {args.goal:g}: {sum(f <= args.goal for f in figures)} of {len(figures)}"
        print(line)


if __name__ == "__main__":
    main()
