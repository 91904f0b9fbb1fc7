#!/usr/bin/env python3
"""Prints where the last build and test run of a build folder spent their time.

    tools/test_times.py [BUILD] [--most N]

From BUILD/.ninja_log (the last build of each file) the slowest files to
compile and link, and the sums per kind (library, test, fuzz, benchmark);
from BUILD/Testing/Temporary/CTestCostData.txt (CTest's record of each test's
last time) the slowest tests and the sums per test program. BUILD defaults
to build/.
"""

import argparse
import collections
import os
import sys


def kind_of(path):
    if '/tests/' in path or path.endswith('_tests') or '_tests.dir' in path:
        return 'test'
    if path.startswith('fuzz/') or '/fuzz_' in path or path.startswith('fuzz_'):
        return 'fuzz'
    if path.startswith('bench/') or 'bench_' in path:
        return 'benchmark'
    return 'library and program'


def ninja_times(build):
    """(seconds, output) for the last build of each output of the log."""
    path = os.path.join(build, '.ninja_log')
    if not os.path.exists(path):
        return []
    last = {}
    with open(path) as f:
        for line in f:
            if line.startswith('#'):
                continue
            parts = line.rstrip('\n').split('\t')
            if len(parts) < 4:
                continue
            start, end, output = int(parts[0]), int(parts[1]), parts[3]
            last[output] = (end - start) / 1000.0
    return sorted(((s, o) for o, s in last.items()), reverse=True)


def test_times(build):
    """(seconds, test name) of CTest's last run of each test."""
    path = os.path.join(build, 'Testing', 'Temporary', 'CTestCostData.txt')
    if not os.path.exists(path):
        return []
    times = []
    with open(path) as f:
        for line in f:
            if line.startswith('---'):
                break
            parts = line.split()
            if len(parts) >= 3:
                try:
                    times.append((float(parts[-1]), ' '.join(parts[:-2])))
                except ValueError:
                    pass
    return sorted(times, reverse=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build', nargs='?', default='build')
    parser.add_argument('--most', type=int, default=20)
    args = parser.parse_args()

    steps = ninja_times(args.build)
    if steps:
        sums = collections.Counter()
        for seconds, output in steps:
            sums[kind_of(output)] += seconds
        print(f'build: {len(steps)} steps, {sum(s for s, _ in steps) / 60:.1f} core-minutes')
        for kind, seconds in sums.most_common():
            print(f'  {kind:20} {seconds / 60:7.1f} min')
        print(f'slowest {args.most} steps:')
        for seconds, output in steps[:args.most]:
            print(f'  {seconds:7.1f} s  {output}')
    else:
        print(f'no build log in {args.build}')

    tests = test_times(args.build)
    if tests:
        programs = collections.Counter()
        for seconds, name in tests:
            programs[name.split('.', 1)[0]] += seconds
        print(f'tests: {len(tests)}, {sum(s for s, _ in tests) / 60:.1f} minutes of test time')
        for program, seconds in programs.most_common():
            print(f'  {program:24} {seconds / 60:7.1f} min')
        print(f'slowest {args.most} tests:')
        for seconds, name in tests[:args.most]:
            print(f'  {seconds:7.1f} s  {name}')
    else:
        print(f'no test times in {args.build}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
