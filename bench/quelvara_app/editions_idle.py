#!/usr/bin/python3
"""Every edition's CPU use in a still view, paused, and in the background.

Writes each edition's generated game (tools/g1world .. g5world), starts a
virtual X display, starts the program on that game in a window, waits until
the picture stops changing and reads the program's CPU time (user + system,
all threads) from /proc over some seconds, three times:

- still: the first view, nothing pressed;
- paused: the options overlay open (F10) where the edition has one;
- background: another window holds the keyboard's focus.

Prints the share of one core per edition and state; the goals are at most
5 % still and 1 % paused or in the background.

    bench/quelvara_app/editions_idle.py [--program build/libs/quelvara_app/quelvara-brisel] [--seconds 10]
        [--only game2,game3,...] [--pictures folder]

The figures are a benchmark, not a test: they depend on the machine's load
(printed beside them).
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game1_idle  # noqa: E402  (the display, window and CPU helpers)

ROOT = game1_idle.ROOT
TOOLS = os.path.join(ROOT, "tools")


def generate(script, out, *arguments):
    subprocess.run([game1_idle.PYTHON, os.path.join(TOOLS, script), "--out", out, *arguments], check=True,
                   stdout=subprocess.DEVNULL)


# Each edition: how its game is written, the program's arguments on it, its
# extra builds file (or None), the keys (pointer moves as (dx, dy) and
# "click" for the left button) that lead past its films to a still view, and the key that pauses it
# (None: it has no overlay of its own).
def editions(work):
    def folder(name):
        return os.path.join(work, name)

    def builds(name):
        return os.path.join(work, name + ".builds")

    return [
        ("game1", lambda: generate("g1world/g1world.py", folder("game1"), "--build", "quelvara-cd-en-687104"),
         ["--new-game", folder("game1")], None, [], "F10"),
        ("game2", lambda: generate("g2world/g2world.py", folder("game2"), "--builds", builds("game2")),
         # The first view at once: no intro films, no player screen.
         ["--view", "1", folder("game2")], builds("game2"), [], "F10"),
        ("game3", lambda: generate("g3world/g3world.py", folder("game3"), "--builds", builds("game3")),
         ["--new-game", folder("game3")], builds("game3"), [], None),
        ("2004", lambda: generate("g3world/g3world.py", folder("e2004"), "--builds", builds("e2004"), "--edition", "2004"),
         ["--tidefall2004", folder("e2004")], builds("e2004"), ["space"] * 4, None),
        ("3D", lambda: generate("g4world/g4world.py", os.path.join(folder("g4"), "game")),
         ["--quelvara4-view", os.path.join(folder("g4"), "game"), "--node", "Test/Hall", "--cpu"],
         os.path.join(folder("g4"), "game.builds"), [], None),
        ("game5", lambda: generate("g5world/g5world.py", folder("game5")),
         # Past the logos, "New game" on the start page (the pointer taken
         # from the middle to it), past its film: the village.
         ["--quelvara5", folder("game5")], None, ["space"] * 4 + [(1, 1), (-237, -31), "click"] + ["space"] * 3, None),
    ]


def xdotool(env, *arguments):
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True)


def share(pid, seconds):
    before, started = game1_idle.cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (game1_idle.cpu_seconds(pid) - before) / (time.monotonic() - started)


def save_picture(env, window, pictures, name):
    """The window's picture as `pictures`/`name`.png, to see what was measured."""
    if pictures:
        os.makedirs(pictures, exist_ok=True)
        subprocess.run(["import", "-window", window, os.path.join(pictures, name + ".png")], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def measure(program_path, data, display_env, seconds, arguments, builds, keys, pause_key, name="", pictures=""):
    # No presenter is forced on SDL: the program chooses its own as it does
    # for a player (SDL_RENDER_DRIVER would route the picture through OpenGL).
    env = dict(display_env, SDL_AUDIODRIVER="dummy", QUELVARA_LOG="warn")
    if builds:
        env["QUELVARA_BRISEL_EXTRA_BUILDS"] = builds
    program = subprocess.Popen([program_path, "--data-dir", data, *arguments], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    figures = {}
    other = None
    try:
        window = game1_idle.find_window(env, program)
        if window is None:
            return None, "the window did not appear"
        xdotool(env, "windowfocus", "--sync", window)
        for key in keys:
            if key == "click":
                xdotool(env, "click", "1")
            elif isinstance(key, tuple):  # the pointer moved by so many pixels
                xdotool(env, "mousemove_relative", "--", str(key[0]), str(key[1]))
            else:
                xdotool(env, "key", "--window", window, key)
            time.sleep(1.0)
        settled = game1_idle.settle(env, window)
        save_picture(env, window, pictures, name + "-still")
        figures["still"] = (share(program.pid, seconds), "" if settled else " (the picture kept changing)")
        if pause_key:
            xdotool(env, "key", "--window", window, pause_key)
            time.sleep(1.0)
            save_picture(env, window, pictures, name + "-paused")
            figures["paused"] = (share(program.pid, seconds), "")
            xdotool(env, "key", "--window", window, "Escape")
            time.sleep(1.0)
        # The background: a window of another program takes the focus.
        other = subprocess.Popen(["xmessage", "-name", "elsewhere", "elsewhere"], env=display_env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        found = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "^elsewhere$")
        if found.returncode == 0 and found.stdout.strip():
            xdotool(env, "windowfocus", "--sync", found.stdout.split()[0])
        time.sleep(1.0)
        figures["background"] = (share(program.pid, seconds), "")
        return figures, ""
    finally:
        if other is not None:
            other.terminate()
            other.wait()
        game1_idle.stop(program)


def main():
    options = game1_idle.options_of(
        __doc__.splitlines()[0], "1280x800", ("Xvfb", "xdotool", "import", "xmessage"),
        lambda parser: (parser.add_argument("--only", default="", help="comma-separated editions (game1,game2,game3,2004,3D,game5)"),
                        parser.add_argument("--pictures", default="", help="a folder for the pictures measured")))
    only = {name for name in options.only.split(",") if name}
    width, height = (int(v) for v in options.size.split("x"))
    with tempfile.TemporaryDirectory(prefix="editions_idle_") as work:
        xvfb, display = game1_idle.start_xvfb(width, height)
        try:
            env = dict(os.environ, DISPLAY=display)
            for name, write, arguments, builds, keys, pause_key in editions(work):
                if only and name not in only:
                    continue
                try:
                    write()
                except subprocess.CalledProcessError as error:
                    print(f"{name:6}: the game was not written ({error})")
                    continue
                figures, note = measure(options.program, os.path.join(work, "data-" + name), env, options.seconds,
                                        arguments, builds, keys, pause_key, name, options.pictures)
                if figures is None:
                    print(f"{name:6}: {note}")
                    continue
                parts = [f"{state} {value * 100:5.1f} %{extra}" for state, (value, extra) in figures.items()]
                print(f"{name:6}: " + ", ".join(parts), flush=True)
        finally:
            xvfb.terminate()
            xvfb.wait()
    game1_idle.print_load()


if __name__ == "__main__":
    main()
