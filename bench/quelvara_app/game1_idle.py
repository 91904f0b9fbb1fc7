#!/usr/bin/python3
"""Game 1's CPU use while it stands still in a place, in a window.

Writes the generated game-1 folder (tools/g1world), starts a virtual X
display, starts the program on that folder straight into the first place
(--new-game), waits until the window's picture stops changing and then
reads the program's CPU time (user + system, all threads) from /proc over
some seconds. Prints the share of one core, plain and with --hd.

    bench/quelvara_app/game1_idle.py [--program build/libs/quelvara_app/quelvara-brisel] [--seconds 10]

The figure is a benchmark, not a test: it depends on the machine's load
(printed beside it).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The generators run on the system's python, whichever python runs this
# script (a python of the user's own may lack what they import).
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def start_xvfb(width, height):
    """Xvfb on a display it picks itself: (process, display name)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def print_load():
    """The machine's load, printed beside the figures it sways."""
    with open("/proc/loadavg") as f:
        print("load average:", " ".join(f.read().split()[:3]))


def cpu_seconds(pid):
    """User and system time of the process and its threads so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def window_picture(env, window):
    shot = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=env, capture_output=True)
    return shot.stdout if shot.returncode == 0 else None


def find_window(env, program, limit=60.0):
    """The program's visible window, found by its process id (every
    edition titles its window differently)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if program.poll() is not None:
            return None
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.pid)], env=env,
                           capture_output=True, text=True)
        if r.returncode == 0 and r.stdout.strip():
            return r.stdout.split()[0]
        time.sleep(0.1)
    return None


def settle(env, window, limit=60.0, still=3.0):
    """Waits until the window showed no picture it had not shown before for
    `still` seconds (an animated cursor may keep switching between a few)."""
    end = time.monotonic() + limit
    seen, since = set(), time.monotonic()
    while time.monotonic() < end:
        picture = window_picture(env, window)
        if picture is not None and picture not in seen:
            seen.add(picture)
            since = time.monotonic()
        elif time.monotonic() - since >= still:
            return True
        time.sleep(0.2)
    return False


def measure(program_path, game, data, display_env, seconds, hd):
    args = [program_path, "--data-dir", data, "--new-game"] + (["--hd"] if hd else []) + [game]
    env = dict(display_env, SDL_AUDIODRIVER="dummy", QUELVARA_LOG="warn")
    program = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(env, program)
        if window is None:
            return None, "the window did not appear"
        settled = settle(env, window)
        before, started = cpu_seconds(program.pid), time.monotonic()
        time.sleep(seconds)
        used, passed = cpu_seconds(program.pid) - before, time.monotonic() - started
        note = "" if settled else " (the picture kept changing)"
        return used / passed, note
    finally:
        stop(program)


def stop(program):
    """Asks the program to end, and ends it after ten seconds."""
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


def options_of(description, size, tools, more=None):
    """The command line of an idle benchmark: the program, the seconds
    measured and the screen's size (`more` adds arguments); exits when one
    of `tools` is missing."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--program", default=os.path.join(ROOT, "build/libs/quelvara_app/quelvara-brisel"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--size", default=size, help="the virtual screen's size")
    if more:
        more(parser)
    options = parser.parse_args()
    for tool in tools:
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    return options


def main():
    options = options_of(__doc__.splitlines()[0], "960x720", ("Xvfb", "xdotool", "import"))
    width, height = (int(v) for v in options.size.split("x"))
    with tempfile.TemporaryDirectory(prefix="game1_idle_") as work:
        game = os.path.join(work, "game")
        subprocess.run([PYTHON, os.path.join(ROOT, "tools/g1world/g1world.py"), "--build", "quelvara-cd-en-687104",
                        "--out", game], check=True, stdout=subprocess.DEVNULL)
        xvfb, display = start_xvfb(width, height)
        try:
            env = dict(os.environ, DISPLAY=display)
            for hd in (False, True):
                data = os.path.join(work, "data-hd" if hd else "data")
                share, note = measure(options.program, game, data, env, options.seconds, hd)
                label = "HD   " if hd else "plain"
                if share is None:
                    print(f"game 1 idle {label}: {note}")
                else:
                    print(f"game 1 idle {label}: {share * 100:.1f} % of a core over {options.seconds:g} s{note}")
        finally:
            xvfb.terminate()
            xvfb.wait()
    print_load()


if __name__ == "__main__":
    main()
