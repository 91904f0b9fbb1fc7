#!/usr/bin/python3
"""A once-a-process benchmark run in fresh processes, one after the other.

Some goals concern what a process does the first time (game 1's first
place entry with the HD view, game 2's first view in HD): they are timed
once in a new process, so one run gives one figure. This runs the
benchmark program N times with the filter given, each run a new process,
and prints each run's counter (the iteration's time when none is named),
the lowest, the median, the highest and how many were within the goal,
with the machine's load before and after.

    bench/fresh_processes.py build/bench/bench_quelvara_engine G1FirstPlaceEntry/36 --goal 50
    bench/fresh_processes.py build/bench/bench_quelvara2_engine first_hd_frame_first --counter slowest_ms --goal 50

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


def one_run(program, pattern, counter):
    out = subprocess.run([program, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if len(runs) != 1:
        sys.exit(f"the filter {pattern!r} chose {len(runs)} benchmarks, not one")
    run = runs[0]
    if run.get("error_occurred"):
        sys.exit(f"{run['name']}: {run.get('error_message', 'failed')}")
    if counter:
        return run[counter]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
    return run["real_time"] * scale


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("filter", help="a --benchmark_filter choosing one benchmark")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--counter", help="the counter to report (default: the time in ms)")
    parser.add_argument("--goal", type=float, help="the figure a run should stay within")
    args = parser.parse_args()
    print("load average before:", load())
    figures = []
    for _ in range(args.runs):
        figures.append(one_run(args.program, args.filter, args.counter))
        print(f"{figures[-1]:.1f}", flush=True)
    print("load average after:", load())
    line = f"lowest {min(figures):.1f}, median {statistics.median(figures):.1f}, highest {max(figures):.1f}"
    if args.goal is not None:
        line += f"; within {args.goal:g}: {sum(f <= args.goal for f in figures)} of {len(figures)}"
    print(line)


if __name__ == "__main__":
    main()
