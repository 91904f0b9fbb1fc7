#!/usr/bin/env python3
"""The window tests under load: `ctest -R OnX` run on two given cores with
busy processes beside them, round after round, and the tests that failed
in each round named at the end.

    tools/window_stress/onx_rounds.py --cores 0,1 --rounds 3
    tools/window_stress/onx_rounds.py --cores 2,3 --rounds 5 --jobs 3 --build build

A window test that fails here is a fault to find (a step that does not wait
for the program's own sign, a close the program loses), never one to run
again until it passes. Needs a build with its tests (bash tools/setup.sh
test makes one). Standard library only.
"""

from __future__ import annotations

import argparse
import os
import signal
import re
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cores", default="0,1", help="the cores the tests and the busy processes share")
    parser.add_argument("--busy", type=int, default=2, help="busy processes beside the tests")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=2, help="tests run at once (ctest -j)")
    parser.add_argument("--build", type=Path, default=REPO / "build")
    parser.add_argument("--regex", default="OnX", help="the tests (ctest -R)")
    parser.add_argument("--log", type=Path, help="a folder for each round's ctest output (default: none kept)")
    args = parser.parse_args()
    # A stop ends the run as an error does, so that the busy processes,
    # which run in sessions of their own, are stopped with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))
    if not (args.build / "CTestTestfile.cmake").exists():
        raise SystemExit(f"{args.build}: no test build; run bash tools/setup.sh test first")
    busy = [subprocess.Popen(["taskset", "-c", args.cores, "sh", "-c", "while :; do :; done"], start_new_session=True)
            for _ in range(args.busy)]
    failures: list[tuple[int, str]] = []
    try:
        for round_ in range(1, args.rounds + 1):
            start = time.monotonic()
            done = subprocess.run(["taskset", "-c", args.cores, "ctest", "--test-dir", str(args.build), "-R", args.regex, "-j", str(args.jobs),
                                   "--timeout", "600", "--output-on-failure"], capture_output=True, text=True)
            out = done.stdout + done.stderr
            if args.log:
                args.log.mkdir(parents=True, exist_ok=True)
                (args.log / f"round-{round_}.log").write_text(out)
            failed = re.findall(r"^\s*\d+ - (\S+) \(", out, re.M)
            ran = re.search(r"tests passed, (\d+) tests failed out of (\d+)", out)
            total = ran.group(2) if ran else "?"
            print(f"round {round_}: {len(failed)} of {total} failed in {time.monotonic() - start:.0f} s", flush=True)
            for name in failed:
                print(f"  {name}", flush=True)
                failures.append((round_, name))
            if not ran:
                print(out[-3000:], flush=True)
                failures.append((round_, "(ctest gave no summary)"))
    finally:
        for p in busy:
            os.killpg(p.pid, 9)
            p.wait()
    print(f"{len(failures)} failures in {args.rounds} rounds")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
