#!/usr/bin/python3
"""Every edition's CPU use in a still view, paused, and in the background.

Writes each edition's generated game (tools/g1world .. g5world), starts a
virtual X display of the case's size, starts the program on that game in
a window as a player would (each edition's own default renderer: OpenGL
for the 3D edition, with `--cpu` measured beside it), leads it past its
films to a still view, waits until the picture stops changing and reads
the program's CPU time (user + system, all threads) from /proc over some
seconds, three times:

- still: the view, nothing pressed;
- paused: the edition's menu page open (F10 or Escape) where it has one;
- background: another window holds the keyboard's focus.

The cases: game 1 plain and in HD; game 2 at 640x480 (turned away from its
animations, and with them in view) and in HD at
1920x1080 and 2560x1440; game 3; the 2004 edition; the 3D edition after
"New game" in the hall (its torch animates behind the player) on OpenGL
and on the processor; game 5. Prints the share of one core per case and
state against its goal, with the machine's load after the case: at most
3 % still (5 % for game 2 at 2560x1440 facing its animations), 1 %
paused or in the background (game 1 plays on in the
background: no goal there). A still view that settles into a cycle of a
few pictures (an animated pointer or place) is measured all the same and
said to be not still.

    bench/quelvara_app/editions_idle.py [--program build/libs/quelvara_app/quelvara-brisel] [--seconds 10]
        [--only game2,game2-hd1080,...] [--pictures folder]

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


# The goals, as shares of one core.
GOALS = {"still": 0.03, "paused": 0.01, "background": 0.01}
# Game 1 goes on playing in the background, as the original does (its
# "background run"): no goal there.
# Game 2's view in HD at 2560x1440 facing its animations: they change more
# window pixels there, and its goal is 5 % of a core.
STILL_GOALS = {"game2-hd1440-animated": 0.05}
NO_GOAL = {("game1", "background"), ("game1-animated", "background"), ("game1-hd", "background"),
           ("game1-hd-animated", "background")}


# Each case: its name, how its game is written (the folder named after the
# game, so that cases of one game share it), the program's arguments on it,
# its extra builds file (or None), the keys that lead past its films to a
# still view (pointer moves as (dx, dy), a place in the window as ("at",
# x fraction, y fraction), "click" for the left button, or clicks until
# the picture changes; "wait" waits a second, "settle" until the picture
# stands still), the key that opens its menu page (None: it has none of
# its own) and the X screen's size.
def editions(work):
    def folder(name):
        return os.path.join(work, name)

    def builds(name):
        return os.path.join(work, name + ".builds")

    def game1():
        generate("g1world/g1world.py", folder("game1"), "--build", "quelvara-cd-en-687104")

    def game2():
        generate("g2world/g2world.py", folder("game2"), "--builds", builds("game2"))

    def game4():
        generate("g4world/g4world.py", os.path.join(folder("g4"), "game"))

    # "New game", the front page's first button, at a tenth of the height;
    # then the hall, the torch and its marker behind the player.
    new_game = ["settle", ("at", 0.5, 0.1), "settle", "click until the picture changes", "wait", "wait"]
    g4_builds = os.path.join(folder("g4"), "game.builds")
    return [
        # Game 1's first view shows the place's animation; turned away from
        # it with the pointer, nothing moves on screen but the pointer.
        ("game1-animated", game1, ["--new-game", folder("game1")], None, [], "F10", "1280x800"),
        ("game1", game1, ["--new-game", folder("game1")], None, [(1, 1), (-400, 0), (-400, 0)], "F10", "1280x800"),
        ("game1-hd-animated", game1, ["--new-game", "--hd", folder("game1")], None, [], "F10", "1280x800"),
        ("game1-hd", game1, ["--new-game", "--hd", folder("game1")], None, [(1, 1), (-400, 0), (-400, 0)], "F10", "1280x800"),
        # The first view at once: no intro films, no player screen. Its
        # place animations blink in view ("game2-animated"); the pointer
        # moved to the right turns the view away from them, where nothing
        # moves ("game2"), paused there on the game's own menu page.
        ("game2", game2, ["--view", "1", folder("game2")], builds("game2"), [(250, 0), "settle"], "Escape", "1280x800"),
        ("game2-animated", game2, ["--view", "1", folder("game2")], builds("game2"), [], "F10", "1280x800"),
        # In HD the same turn, the pointer's move scaled to the wider picture.
        ("game2-hd1080-animated", game2, ["--view", "1", "--hd", "--size", "1920x1080", folder("game2")], builds("game2"), [],
         "F10", "1920x1080"),
        ("game2-hd1080", game2, ["--view", "1", "--hd", "--size", "1920x1080", folder("game2")], builds("game2"),
         [(337, 0), "settle"], "F10", "1920x1080"),
        ("game2-hd1440-animated", game2, ["--view", "1", "--hd", "--size", "2560x1440", folder("game2")], builds("game2"), [],
         "F10", "2560x1440"),
        ("game2-hd1440", game2, ["--view", "1", "--hd", "--size", "2560x1440", folder("game2")], builds("game2"),
         [(450, 0), "settle"], "F10", "2560x1440"),
        ("game3", lambda: generate("g3world/g3world.py", folder("game3"), "--builds", builds("game3")),
         ["--new-game", folder("game3")], builds("game3"), [], "Escape", "1280x800"),
        ("2004", lambda: generate("g3world/g3world.py", folder("e2004"), "--builds", builds("e2004"), "--edition", "2004"),
         ["--tidefall2004", folder("e2004")], builds("e2004"), ["space"] * 4, None, "1280x800"),
        ("3D", game4, ["--quelvara4-view", os.path.join(folder("g4"), "game")], g4_builds, new_game, "Escape",
         "1280x800"),
        ("3D-cpu", game4, ["--quelvara4-view", os.path.join(folder("g4"), "game"), "--cpu"], g4_builds, new_game,
         "Escape", "1280x800"),
        ("game5", lambda: generate("g5world/g5world.py", folder("game5")),
         # Past the logos, "New game" on the start page (the pointer taken
         # from the middle to it), past its film: the village.
         ["--quelvara5", folder("game5")], None, ["space"] * 4 + [(1, 1), (-237, -31), "click"] + ["space"] * 3, None,
         "1280x800"),
    ]


def xdotool(env, *arguments):
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True)


def share(pid, seconds):
    before, started = game1_idle.cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (game1_idle.cpu_seconds(pid) - before) / (time.monotonic() - started)


def pictures_shown(env, window, seconds=2.0):
    """How many different pictures the window shows over some seconds: 1
    for a still one (a view whose animation cycles through a few pictures
    counts as settled, but is not still)."""
    seen = set()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        picture = game1_idle.window_picture(env, window)
        if picture is not None:
            seen.add(picture)
        time.sleep(0.1)
    return len(seen)


def load_now():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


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
            elif key == "click until the picture changes":
                # A page may not take a click before it has settled.
                before = game1_idle.window_picture(env, window)
                for _ in range(30):
                    xdotool(env, "click", "1")
                    time.sleep(1.0)
                    if game1_idle.window_picture(env, window) != before:
                        break
            elif key == "wait":
                pass
            elif key == "settle":
                game1_idle.settle(env, window, limit=30.0, still=1.5)
            elif isinstance(key, tuple) and key[0] == "at":  # a place in the window
                geometry = xdotool(env, "getwindowgeometry", "--shell", window).stdout
                size = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
                x = int(int(size.get("WIDTH", "0")) * key[1])
                y = int(int(size.get("HEIGHT", "0")) * key[2])
                xdotool(env, "mousemove", "--window", window, str(x), str(y))
            elif isinstance(key, tuple):  # the pointer moved by so many pixels
                xdotool(env, "mousemove_relative", "--", str(key[0]), str(key[1]))
            else:
                xdotool(env, "key", "--window", window, key)
            time.sleep(1.0)
        settled = game1_idle.settle(env, window)
        shown = pictures_shown(env, window) if settled else 0
        save_picture(env, window, pictures, name + "-still")
        note = " (the picture kept changing)" if not settled else f" (not still: {shown} pictures in 2 s)" if shown > 1 else ""
        figures["still"] = (share(program.pid, seconds), note)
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


def verdict(name, state, value):
    if (name, state) in NO_GOAL:
        return f"{state} {value * 100:5.1f} % (it plays on: no goal)"
    goal = STILL_GOALS.get(name, GOALS[state]) if state == "still" else GOALS[state]
    return f"{state} {value * 100:5.1f} % (goal {goal * 100:.0f} %: {'met' if value <= goal else 'MISSED'})"


def main():
    options = game1_idle.options_of(
        __doc__.splitlines()[0], "", ("Xvfb", "xdotool", "import", "xmessage"),
        lambda parser: (parser.add_argument("--only", default="",
                                            help="comma-separated cases (game1,game1-animated,game1-hd,game1-hd-animated,game2,"
                                                 "game2-animated,game2-hd1080,game2-hd1080-animated,game2-hd1440,"
                                                 "game2-hd1440-animated,game3,2004,3D,3D-cpu,game5)"),
                        parser.add_argument("--pictures", default="", help="a folder for the pictures measured")))
    only = {name for name in options.only.split(",") if name}
    written = set()
    with tempfile.TemporaryDirectory(prefix="editions_idle_") as work:
        for name, write, arguments, builds, keys, pause_key, screen in editions(work):
            if only and name not in only:
                continue
            if write not in written:
                try:
                    write()
                except subprocess.CalledProcessError as error:
                    print(f"{name:12}: the game was not written ({error})")
                    continue
                written.add(write)
            width, height = (int(v) for v in (options.size or screen).split("x"))
            xvfb, display = game1_idle.start_xvfb(width, height)
            try:
                env = dict(os.environ, DISPLAY=display)
                figures, note = measure(options.program, os.path.join(work, "data-" + name), env, options.seconds,
                                        arguments, builds, keys, pause_key, name, options.pictures)
            finally:
                xvfb.terminate()
                xvfb.wait()
            if figures is None:
                print(f"{name:12}: {note}")
                continue
            parts = [verdict(name, state, value) + extra for state, (value, extra) in figures.items()]
            print(f"{name:12}: " + ", ".join(parts) + f"; load {load_now()}", flush=True)
    game1_idle.print_load()


if __name__ == "__main__":
    main()
