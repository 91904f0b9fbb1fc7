#!/usr/bin/python3
"""The differential check of the brine driver against lua5.1: the programs
of a range of seeds (tools/lua_diff/lua_gen.py) run under lua5.1, under
brine and under brine with the collector's stress mode, and every run must
print what lua5.1 prints and end as it ends.

  lua_diff.py --brine PATH [--lua lua5.1] [--jobs N] [--stopped] [--keep DIR] FIRST LAST

Seeds FIRST to LAST (both included) are checked. The first difference of
each failing seed is reported with the seed, the mode, the line number and
both lines; the exit status is 1 when any seed differs, 2 when the check
cannot run. --keep writes each failing seed's program to DIR, to be run by
hand. The stress modes are the values of BRINEVM_GC_STRESS that a new
state takes from the environment.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lua_gen  # noqa: E402

# How brine runs: its environment's stress setting, and a name for reports.
MODES = [("plain", None), ("gc-step", "step")]

# A program of the generator ends in well under a second; one that takes
# this long has hung.
TIMEOUT_SECONDS = 120


def run(command, path, stress):
    env = dict(os.environ)
    env.pop("BRINEVM_GC_STRESS", None)
    if stress:
        env["BRINEVM_GC_STRESS"] = stress
    try:
        done = subprocess.run(command + [path], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "timed out after %d seconds" % TIMEOUT_SECONDS
    if done.returncode != 0:
        return done.stdout.decode("latin-1"), "exit %d: %s" % (done.returncode, done.stderr.decode("latin-1").strip())
    return done.stdout.decode("latin-1"), ""


def first_difference(expected, got):
    """The 1-based number of the first line where two outputs differ, and the two lines."""
    want = expected.split("\n")
    have = got.split("\n")
    for i in range(max(len(want), len(have))):
        a = want[i] if i < len(want) else "<no line>"
        b = have[i] if i < len(have) else "<no line>"
        if a != b:
            return i + 1, a, b
    return None


def check_seed(seed, args, folder):
    """None when every mode agrees with lua5.1, else the report's lines."""
    text = lua_gen.program(seed, args.stopped)
    path = os.path.join(folder, "seed%d.lua" % seed)
    with open(path, "w") as f:
        f.write(text)
    expected, expected_end = run([args.lua], path, None)
    if expected is None or not expected.endswith("end\n"):
        return ["seed %d: lua5.1 itself fails (%s)" % (seed, expected_end)]
    report = []
    for name, stress in MODES:
        got, end = run([args.brine], path, stress)
        if got is None:
            report.append("seed %d, brine %s: %s" % (seed, name, end))
            continue
        diff = first_difference(expected, got)
        if not diff and end:
            report.append("seed %d, brine %s: the same output, but %s" % (seed, name, end))
        elif diff:
            line, want, have = diff
            report.append("seed %d, brine %s: line %d differs: lua5.1 printed %r, brine printed %r%s"
                          % (seed, name, line, want, have, " (" + end + ")" if end else ""))
    if report and args.keep:
        os.makedirs(args.keep, exist_ok=True)
        with open(os.path.join(args.keep, "seed%d.lua" % seed), "w") as f:
            f.write(text)
    return report or None


def main(argv):
    parser = argparse.ArgumentParser(description="brine against lua5.1 on generated programs")
    parser.add_argument("--brine", required=True)
    parser.add_argument("--lua", default="lua5.1")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--stopped", action="store_true", help="stop the collector in every program")
    parser.add_argument("--keep", help="a folder for the programs of failing seeds")
    parser.add_argument("first", type=int)
    parser.add_argument("last", type=int)
    args = parser.parse_args(argv[1:])
    for tool in (args.brine, args.lua):
        if subprocess.run(["sh", "-c", 'command -v "$0" >/dev/null', tool]).returncode != 0:
            sys.stderr.write("lua_diff: %s cannot be found; run the test command\n" % tool)
            return 2
    failures = 0
    with tempfile.TemporaryDirectory(prefix="lua_diff_") as folder:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            seeds = range(args.first, args.last + 1)
            for report in pool.map(lambda s: check_seed(s, args, folder), seeds):
                if report:
                    failures += 1
                    for line in report:
                        print(line)
    count = args.last - args.first + 1
    print("%d of %d seeds agree with lua5.1 (seeds %d to %d)" % (count - failures, count, args.first, args.last))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
