#!/usr/bin/env python3
"""Start-and-close check: the game library and every edition started in a
window on a display of its own, driven a few seconds, then asked to close
as a window manager's close button asks (WM_DELETE_WINDOW), again and again,
on given cores with busy processes beside them. Counts the closes that did
not end the program within --grace seconds, and prints how long the others
took.

    tools/window_stress/close_check.py --cores 0,1 --times 50
    tools/window_stress/close_check.py --cores 0,1 --times 5 --only library 3d

The made-up games are written by their generators once (in --work). Needs
Xvfb, xdotool and python3-xlib (the test command installs them) and a
built program (--program, default build/libs/quelvara_app/quelvara-brisel).
Standard library and python3-xlib only.
"""

from __future__ import annotations

import argparse
import os
import signal
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "damage_sweep"))
import damage_sweep  # noqa: E402  (the made-up games and a display of a run's own)

REPO = damage_sweep.REPO

# Each case: the game it plays (a key of damage_sweep.GAMES, or None for the
# library), the program's arguments ({game} filled in) and its window's title.
CASES = {
    "library": (None, ["--launcher"], "^Quelvara Brisel$"),
    "game1": ("1", ["--new-game", "{game}"], "^Quelvara Brisel - "),
    "game2": ("2", ["{game}"], "^Quelvara II - Quelvara Brisel$"),
    "game3": ("3", ["--no-intro", "{game}"], "^Quelvara III - Quelvara Brisel$"),
    "2004": ("2004", ["--tidefall2004", "{game}"], r"^Quelvara Tidefall \(2004\) - Quelvara Brisel$"),
    "3d": ("3d", ["{game}"], "^Quelvara Tidefall - Quelvara Brisel$"),
    "3d-cpu": ("3d", ["--quelvara4-view", "{game}", "--node", "Test/Hall", "--cpu"], "^Quelvara Tidefall - Quelvara Brisel$"),
    "game5": ("5", ["--quelvara5", "{game}"], r"^Hollowmere: Embervow \(2006\) - Quelvara Brisel$"),
}

CLOSE = """import sys
from Xlib import display, X, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1], 0))
message = protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),
    data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
w.send_event(message, event_mask=X.NoEventMask)
d.sync()
"""


def busy(cores: str, count: int) -> list[subprocess.Popen]:
    """Processes that keep the cores busy until they are stopped."""
    return [subprocess.Popen(["taskset", "-c", cores, "sh", "-c", "while :; do :; done"], start_new_session=True) for _ in range(count)]


def x(display: str, *args: str, timeout: float = 20) -> subprocess.CompletedProcess:
    return subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), capture_output=True, text=True, timeout=timeout)


def find_window(display: str, title: str, limit: float, proc: subprocess.Popen) -> str | None:
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and proc.poll() is None:
        r = x(display, "xdotool", "search", "--onlyvisible", "--name", title)
        if r.returncode == 0 and r.stdout.strip():
            return r.stdout.split()[0]
        time.sleep(0.1)
    return None


def drive(display: str, window: str, seconds: float, rng: random.Random):
    """Moves the pointer over the window and now and then clicks it."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        args = ["xdotool", "mousemove", "--window", window, str(rng.randrange(40, 600)), str(rng.randrange(40, 440))]
        if rng.random() < 0.2:
            args += ["click", "1"]
        x(display, *args)
        time.sleep(rng.uniform(0.05, 0.3))


def one(case: str, program: Path, game: Path | None, builds: Path | None, cores: str, grace: float, rng: random.Random,
        work: Path) -> tuple[str, float | None, str]:
    """One start, drive and close: ("ok", seconds to end), ("lost", None)
    when the program was still there after `grace`, or ("no window", None)."""
    _, arguments, title = CASES[case]
    screen = damage_sweep.Xvfb()
    display = screen.start()
    data = Path(tempfile.mkdtemp(prefix="close-", dir=work))
    env = damage_sweep.base_env(display)
    env["QUELVARA_LOG"] = "info"
    env["HOME"] = str(data / "home")
    (data / "home").mkdir()
    if builds:
        env["QUELVARA_BRISEL_EXTRA_BUILDS"] = str(builds)
    args = [a.format(game=game) for a in arguments]
    log = open(data / "log", "wb")
    proc = subprocess.Popen(["taskset", "-c", cores, str(program), "--data-dir", str(data / "data")] + args, env=env,
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    try:
        window = find_window(display, title, 60, proc)
        if window is None:
            return "no window", None, (data / "log").read_text(errors="replace")[-2000:]
        drive(display, window, rng.uniform(1.0, 4.0), rng)
        sent = time.monotonic()
        said = x(display, "/usr/bin/python3", "-c", CLOSE, window)
        try:
            proc.wait(timeout=grace)
            return "ok", time.monotonic() - sent, ""
        except subprocess.TimeoutExpired:
            tree = x(display, "xwininfo", "-root", "-tree").stdout
            x(display, "/usr/bin/python3", "-c", CLOSE, window)
            try:
                proc.wait(timeout=grace)
                again = "a second close ended it"
            except subprocess.TimeoutExpired:
                again = "a second close did not end it either"
            return "lost", None, (f"close sent to {window}: exit code {said.returncode} {said.stdout}{said.stderr}\n{tree}\n{again}\n"
                                  + (data / "log").read_text(errors="replace")[-6000:])
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, 9)
            proc.wait()
        log.close()
        screen.stop()
        shutil.rmtree(data, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cores", default="0,1", help="the cores the program and the busy processes share")
    parser.add_argument("--busy", type=int, default=2, help="busy processes beside the program")
    parser.add_argument("--times", type=int, default=50, help="starts of each case")
    parser.add_argument("--grace", type=float, default=10.0, help="seconds after the close within which the program must end")
    parser.add_argument("--only", nargs="*", choices=sorted(CASES), help="these cases only")
    parser.add_argument("--program", type=Path, default=REPO / "build/libs/quelvara_app/quelvara-brisel")
    parser.add_argument("--work", type=Path, default=Path(tempfile.gettempdir()) / "quelvara-close-check")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    # A stop ends the run as an error does, so that the busy processes,
    # which run in sessions of their own, are stopped with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))
    if not args.program.exists():
        raise SystemExit(f"{args.program}: no program; build it first")
    args.work.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    cases = args.only or list(CASES)
    games = {}
    for case in cases:
        name = CASES[case][0]
        if name and name not in games:
            games[name] = damage_sweep.generate(damage_sweep.GAMES[name], args.work)
    helpers = busy(args.cores, args.busy)
    lost = no_window = 0
    try:
        for case in cases:
            name = CASES[case][0]
            game, builds = games[name] if name else (None, None)
            times, failures = [], []
            for i in range(args.times):
                outcome, seconds, log = one(case, args.program, game, builds, args.cores, args.grace, rng, args.work)
                if outcome == "ok":
                    times.append(seconds)
                else:
                    failures.append(outcome)
                    lost += outcome == "lost"
                    no_window += outcome == "no window"
                    print(f"{case} start {i + 1}: {outcome}\n{log}", flush=True)
            times.sort()
            spread = f"median {times[len(times) // 2]:.2f} s, slowest {times[-1]:.2f} s" if times else "none ended"
            print(f"{case}: {len(times)} of {args.times} closes ended the program ({spread}); {failures.count('lost')} lost, {failures.count('no window')} without a window", flush=True)
    finally:
        for p in helpers:
            os.killpg(p.pid, 9)
            p.wait()
    print(f"lost closes: {lost}; starts without a window: {no_window}")
    return 1 if lost or no_window else 0


if __name__ == "__main__":
    sys.exit(main())
