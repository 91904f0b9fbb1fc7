#!/usr/bin/env python3
"""Damaged-file sweep over the made-up games, and the kill test of saves.

The sweep generates each made-up game (tools/g*world), damages one of its
files at a time in a copy (cut to a third, emptied, a FIFO, a folder, a link
to /dev/zero, a loop of links, 2 GiB sparse), runs the game without a window
(the 3D edition, which has none, in a window on an Xvfb display of the run's
own, its pointer moved over the window, until the timeout)
and sorts each run by how it ended and whether any line the player sees
names the damaged file. Log lines do not count: a file named only in the
log was shown to nobody.

The kill test plays game 2 without a window up to the fatal error that
writes its emergency save, kills the program at a random moment of the run
again and again over a save folder that already holds that save, and checks
after each kill that the folder still holds a save the game loads.

Standard library only. See README.md beside this file.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import json
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
PYTHON = "/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable

DAMAGES = ("cut", "empty", "fifo", "folder", "device", "loop", "2gib")

# Sorts of run, in the table's order.
OUTCOMES = ("crash", "hang", "exit1-told", "exit1-untold", "exit0-told", "exit0-untold", "other-told", "other-untold")

# A log line starts with its time stamp in brackets; the player never sees it.
LOG_LINE = re.compile(r"^\[\d{4}-\d\d-\d\dT")


# ---------------------------------------------------------------- the games


@dataclasses.dataclass
class Game:
    name: str
    generate: list[str]            # the generator's command, {out} and {builds} filled in
    run: list[str]                 # the program's arguments, {game} filled in
    builds: bool = False           # QUELVARA_BRISEL_EXTRA_BUILDS names {builds}
    window: bool = False           # no headless run: a window under Xvfb until the timeout
    skip: tuple[str, ...] = ()     # files of the generator's that the game never reads (notes)
    # (pattern of a file, damage) that a whole copy of the game may hold as
    # it is, so that the game rightly says nothing of it
    whole: tuple[tuple[str, str], ...] = ()


GAMES = {
    "1": Game("1", ["tools/g1world/g1world.py", "--build", "quelvara-cd-en-687104", "--out", "{out}"], ["--headless", "{game}", "300"]),
    "2": Game("2", ["tools/g2world/g2world.py", "--out", "{out}", "--builds", "{builds}"], ["--headless", "{game}", "120"], builds=True),
    "3": Game("3", ["tools/g3world/g3world.py", "--out", "{out}", "--builds", "{builds}"], ["--headless", "{game}", "120", "--no-intro"],
              builds=True),
    "2004": Game("2004", ["tools/g3world/g3world.py", "--out", "{out}", "--builds", "{builds}", "--edition", "2004"],
                 ["--headless", "{game}", "120", "--no-intro"]),
    "5": Game("5", ["tools/g5world/g5world.py", "--out", "{out}"], ["--quelvara5", "{game}", "--headless"]),
    # A place's own script may be empty: a place with nothing to do.
    "3d": Game("3d", ["tools/g4world/g4world.py", "--out", "{out}"], ["--quelvara4-view", "{game}", "--node", "Test/Hall", "--cpu"],
               builds=True, window=True, whole=((r"3D/[^/]+/[^/]+\.lua", "empty"),)),
}


# The fixed slice the ctest runs: a few files of each headless game, each
# damaged in every way, that every run must tell.
SLICE = [
    "1:QUELVARA.EXE", "1:BIGCD2.BIG",
    "2:quelvara2.exe", "2:wam/tibet.wam", "2:datas_q2/warp/tib001.hnm",
    "3:Datas/wam/hoggar.wam", "3:Datas/warp/Warp512/hoggar/hg0101.hnm", "3:Datas/scenar/chapi000.con", "3:Datas/scenar/defnames.con",
    "3:Datas/mesh/scars1.db", "3:Datas/scenar/Coordhoggar.txt",
    "2004:cd0/datas/wam/hoggar.wam", "2004:cd1/datas/warp/view.jp6", "2004:cd0/datas/scenar/defnames.con",
    "5:datas/scenes/village.wam", "5:datas/warps/village_0.jp6",
]


def generate(game: Game, root: Path) -> tuple[Path, Path | None]:
    """Writes the made-up game under root (once: a folder already there is kept)."""
    out = root / f"q{game.name}"
    builds = root / f"q{game.name}.builds"
    if not (out / ".complete").exists():
        shutil.rmtree(out, ignore_errors=True)
        cmd = [PYTHON] + [a.format(out=out, builds=builds) for a in game.generate]
        cmd[1] = str(REPO / cmd[1])
        done = subprocess.run(cmd, cwd=REPO, capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(f"game {game.name}: the generator failed:\n{done.stdout}{done.stderr}")
        (out / ".complete").write_text("")
    if game.name == "3d":
        builds = Path(str(out) + ".builds")  # g4world writes it beside its folder
    return out, builds if game.builds else None


def game_files(folder: Path) -> list[str]:
    files = []
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink() and path.name != ".complete":
            files.append(path.relative_to(folder).as_posix())
    return files


# ---------------------------------------------------------------- running the program


@dataclasses.dataclass
class Run:
    code: int | None        # None: stopped at the timeout
    out: str
    err: str
    seconds: float


def run_program(program: Path, args: list[str], env: dict[str, str], timeout: float, alongside=None) -> Run:
    """Runs the program to its end or the timeout; `alongside`, when given,
    is called with the process in a thread of its own while it runs."""
    start = time.monotonic()
    proc = subprocess.Popen([str(program)] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    helper = None
    if alongside:
        helper = threading.Thread(target=alongside, args=(proc,), daemon=True)
        helper.start()
    try:
        out, err = proc.communicate(timeout=timeout)
        code = proc.returncode
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        out, err = proc.communicate()
        code = None
    if helper:
        helper.join()
    return Run(code, out.decode(errors="replace"), err.decode(errors="replace"), time.monotonic() - start)


def base_env(display: str | None) -> dict[str, str]:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QUELVARA_BRISEL_EXTRA_BUILDS")}
    env["QUELVARA_LOG"] = "warn"
    env["SDL_AUDIODRIVER"] = "dummy"
    if display:
        env["DISPLAY"] = display
    return env


class Xvfb:
    """An X server of one window run's own: the runs side by side never
    share a display, so that each run's pointer is over its own window."""

    def __init__(self):
        self.proc = None
        self.display = None

    def start(self) -> str:
        if not shutil.which("Xvfb"):
            raise SystemExit("the 3D edition's runs need Xvfb")
        # Xvfb chooses a free display itself and writes its number to the
        # descriptor given, so that runs side by side never race for one.
        read_end, write_end = os.pipe()
        try:
            self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,),
                                         start_new_session=True)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], 0.2)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        break
                    number += chunk
                elif self.proc.poll() is not None:
                    break
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        if not number.strip().isdigit():
            self.stop()
            raise SystemExit("no Xvfb display could be started")
        self.display = ":" + number.strip().decode()
        return self.display

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


def pointer_over_window(display: str):
    """What a window run does beside the program: it moves the pointer over
    the program's window every half second, a pixel each way, so that the
    game shows its pointer (and reads the pointer's picture, which it does
    only once the pointer is over the window)."""
    xdotool = shutil.which("xdotool")
    env = dict(os.environ, DISPLAY=display)

    def move(proc: subprocess.Popen):
        if not xdotool:
            return
        step = 0
        while proc.poll() is None:
            time.sleep(0.5)
            try:
                found = subprocess.run([xdotool, "search", "--onlyvisible", "--pid", str(proc.pid)], env=env, capture_output=True,
                                       text=True, timeout=10)
                windows = found.stdout.split()
                # A point of the window, or the middle of the screen (where
                # the window opens) when it cannot be found by the process
                # (a run under strace).
                where = ["--window", windows[-1]] if windows else []
                x, y = (200, 150) if windows else (512, 384)
                subprocess.run([xdotool, "mousemove"] + where + [str(x + step % 2), str(y + step % 2)], env=env,
                               capture_output=True, timeout=10)
            except subprocess.TimeoutExpired:
                pass
            step += 1

    return move


# ---------------------------------------------------------------- damage


def damage(path: Path, kind: str, original: Path):
    """Replaces path (a hard link into the generated game) by a damaged file."""
    path.unlink()
    if kind == "cut":
        data = original.read_bytes()
        path.write_bytes(data[: len(data) // 3])
    elif kind == "empty":
        path.write_bytes(b"")
    elif kind == "fifo":
        os.mkfifo(path, 0o600)
    elif kind == "folder":
        (path / "inside").mkdir(parents=True)
    elif kind == "device":
        path.symlink_to("/dev/zero")
    elif kind == "loop":
        path.symlink_to(path.name)
    elif kind == "2gib":
        with open(path, "wb") as f:
            f.write(b"MZ<")
            f.truncate(2 << 30)
    else:
        raise ValueError(kind)


def link_copy(source: Path, target: Path):
    """A copy of the game whose files are hard links: cheap, and the damaged
    file is unlinked before it is damaged, so the generated game stays whole."""
    shutil.copytree(source, target, copy_function=os.link, symlinks=True)


def name_forms(rel: str, files: list[str]) -> list[str]:
    """The shortest tail of the file's path that no other file of the game
    shares (its name alone when that is the game's only file of the name),
    lower case with '/'."""
    parts = rel.lower().split("/")
    others = [f.lower() for f in files if f != rel]
    for n in range(1, len(parts) + 1):
        tail = "/".join(parts[-n:])
        if not any(o == tail or o.endswith("/" + tail) for o in others):
            return [tail]
    return ["/".join(parts)]


def names_file(text: str, forms: list[str]) -> tuple[bool, bool, bool]:
    """(a player's line names it, only a log line does, a line calls it not found)."""
    told = logged = not_found = False
    for line in text.splitlines():
        low = line.lower().replace("\\", "/")
        if not any(f in low for f in forms):
            continue
        if LOG_LINE.match(line):
            logged = True
            continue
        told = True
        if "not found" in low or "introuvable" in low:
            not_found = True
    return told, logged and not told, not_found


def classify(run: Run, window: bool, told: bool) -> str:
    if run.code is None:
        if not window:
            return "hang"
        code = 0  # a window run still playing at the timeout went on
    else:
        code = run.code
    if code < 0 or code >= 128:
        return "crash"
    suffix = "told" if told else "untold"
    if code == 0:
        return "exit0-" + suffix
    if code == 1:
        return "exit1-" + suffix
    return "other-" + suffix


@dataclasses.dataclass
class Case:
    game: str
    file: str
    damage: str


@dataclasses.dataclass
class Result:
    game: str
    file: str
    damage: str
    outcome: str
    code: int | None
    read: bool            # the intact game's run opened the file
    logged_only: bool
    not_found: bool
    seconds: float
    err_tail: str
    whole: bool = False   # a whole copy may hold the file so


class Sweep:
    def __init__(self, args):
        self.args = args
        self.program = Path(args.program).resolve()
        self.work = Path(args.work).resolve()
        self.games_root = self.work / "games"
        self.runs_root = self.work / "runs"
        self.games_root.mkdir(parents=True, exist_ok=True)
        shutil.rmtree(self.runs_root, ignore_errors=True)
        self.runs_root.mkdir(parents=True)
        self.folders: dict[str, tuple[Path, Path | None]] = {}
        self.files: dict[str, list[str]] = {}
        self.read: dict[str, set[str]] = {}
        self.counter = 0
        self.lock = threading.Lock()

    def env_for(self, builds: Path | None, display: str | None = None) -> dict[str, str]:
        env = base_env(display)
        if builds:
            env["QUELVARA_BRISEL_EXTRA_BUILDS"] = str(builds)
        return env

    def play(self, game: Game, program: Path, args: list[str], builds: Path | None, timeout: float) -> Run:
        """One run of the program: a window run on an X server of its own,
        its pointer moved over its window."""
        if not game.window:
            return run_program(program, args, self.env_for(builds), timeout)
        xvfb = Xvfb()
        display = xvfb.start()
        try:
            return run_program(program, args, self.env_for(builds, display), timeout, pointer_over_window(display))
        finally:
            xvfb.stop()

    def args_for(self, game: Game, folder: Path, data: Path) -> list[str]:
        return [f"--data-dir={data}"] + [a.format(game=folder) for a in game.run]

    def timeout_for(self, game: Game) -> float:
        return self.args.window_timeout if game.window else self.args.timeout

    def fresh_dir(self) -> Path:
        with self.lock:
            self.counter += 1
            n = self.counter
        d = self.runs_root / f"r{n}"
        d.mkdir()
        return d

    def baseline(self, game: Game):
        """The intact game's run: it must end well; with strace, which files it opens."""
        folder, builds = self.folders[game.name]
        d = self.fresh_dir()
        args = self.args_for(game, folder, d / "data")
        trace = d / "trace"
        program = self.program
        prefix: list[str] = []
        if shutil.which("strace") and not self.args.no_strace:
            prefix = ["-f", "-qq", "-e", "trace=open,openat,openat2", "-o", str(trace), str(self.program)]
            program = Path(shutil.which("strace"))
        run = self.play(game, program, prefix + args, builds, self.timeout_for(game) * 3)
        if run.code not in (0, None) or (run.code is None and not game.window):
            print(f"game {game.name}: the intact game's run ended with {run.code}:\n{run.err[-2000:]}", file=sys.stderr)
        opened: set[str] = set()
        if trace.exists():
            root = str(folder) + "/"
            for m in re.finditer(r'"([^"]+)"', trace.read_text(errors="replace")):
                p = m.group(1)
                if p.startswith(root):
                    opened.add(p[len(root):])
        else:
            opened = set(self.files[game.name])
        self.read[game.name] = opened
        shutil.rmtree(d, ignore_errors=True)

    def choose(self, game: Game) -> list[str]:
        files = self.files[game.name]
        if self.args.files:
            wanted = [f.split(":", 1)[1] for f in self.args.files if f.split(":", 1)[0] == game.name]
            for f in wanted:
                if f not in files:
                    raise SystemExit(f"game {game.name} has no file {f}")
            return wanted
        per_kind = self.args.window_per_kind if game.window else self.args.per_kind
        if per_kind <= 0:
            return files
        kinds: dict[str, list[str]] = {}
        for f in files:
            kinds.setdefault(Path(f).suffix.lower() or "(none)", []).append(f)
        chosen = []
        read = self.read.get(game.name, set())
        for kind, members in sorted(kinds.items()):
            # The files the game reads first, then evenly through the others.
            ordered = [f for f in members if f in read] + [f for f in members if f not in read]
            chosen += ordered[:per_kind]
        return sorted(chosen)

    def one(self, case: Case) -> Result:
        game = GAMES[case.game]
        folder, builds = self.folders[case.game]
        d = self.fresh_dir()
        copy = d / "game"
        link_copy(folder, copy)
        damage(copy / case.file, case.damage, folder / case.file)
        run = self.play(game, self.program, self.args_for(game, copy, d / "data"), builds, self.timeout_for(game))
        forms = name_forms(case.file, self.files[case.game])
        told, logged_only, not_found = names_file(run.out + "\n" + run.err, forms)
        outcome = classify(run, game.window, told)
        shutil.rmtree(d, ignore_errors=True)
        tail = "\n".join(l for l in run.err.splitlines() if not LOG_LINE.match(l) and "ALSA lib" not in l)[-600:]
        whole = any(re.fullmatch(pattern, case.file) and damage_kind == case.damage for pattern, damage_kind in game.whole)
        return Result(case.game, case.file, case.damage, outcome, run.code, case.file in self.read.get(case.game, set()), logged_only,
                      not_found, run.seconds, tail, whole)

    def prepare(self, names: list[str]):
        if any(GAMES[n].window for n in names):
            if not shutil.which("Xvfb"):
                raise SystemExit("the 3D edition's runs need Xvfb")
            if not shutil.which("xdotool"):
                print("no xdotool: the window runs leave the pointer where it is, and a pointer's picture may go unread",
                      file=sys.stderr)
        for n in names:
            self.folders[n] = generate(GAMES[n], self.games_root)
            self.files[n] = game_files(self.folders[n][0])
            self.baseline(GAMES[n])

    def cases(self, names: list[str]) -> list[Case]:
        damages = self.args.damages.split(",") if self.args.damages else list(DAMAGES)
        out = []
        for n in names:
            for f in self.choose(GAMES[n]):
                for k in damages:
                    out.append(Case(n, f, k))
        return out

    def run_all(self, cases: list[Case]) -> list[Result]:
        results = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.args.jobs) as pool:
            for i, r in enumerate(pool.map(self.one, cases), 1):
                results.append(r)
                if self.args.progress and i % 50 == 0:
                    print(f"  {i}/{len(cases)} runs", file=sys.stderr)
        return results


def table(results: list[Result], names: list[str]) -> str:
    lines = []
    head = f"{'game':6} {'damage':7} " + " ".join(f"{o:>12}" for o in OUTCOMES) + f" {'not-found':>10} {'runs':>5}"
    lines.append(head)
    for n in names:
        for k in DAMAGES:
            rs = [r for r in results if r.game == n and r.damage == k]
            if not rs:
                continue
            counts = [sum(1 for r in rs if r.outcome == o) for o in OUTCOMES]
            lines.append(f"{n:6} {k:7} " + " ".join(f"{c:>12}" for c in counts) + f" {sum(r.not_found for r in rs):>10} {len(rs):>5}")
        rs = [r for r in results if r.game == n]
        if rs:
            counts = [sum(1 for r in rs if r.outcome == o) for o in OUTCOMES]
            lines.append(f"{n:6} {'all':7} " + " ".join(f"{c:>12}" for c in counts) + f" {sum(r.not_found for r in rs):>10} {len(rs):>5}")
    counts = [sum(1 for r in results if r.outcome == o) for o in OUTCOMES]
    lines.append(f"{'all':6} {'all':7} " + " ".join(f"{c:>12}" for c in counts) + f" {sum(r.not_found for r in results):>10} {len(results):>5}")
    return "\n".join(lines)


def untold(r: Result) -> bool:
    return r.outcome.endswith("-untold")


def bad(r: Result) -> bool:
    return r.outcome in ("crash", "hang") or (untold(r) and not r.whole) or r.not_found


# ---------------------------------------------------------------- the kill test of saves


# Game 2 meets a name its definitions lack: the fatal error saves the game in
# player 9's lowest free slot from 8 (an earlier save is never overwritten),
# then the run ends with exit code 1.
KILL_ARGS = ["--headless", "{game}", "30", "--view", "1", "--command", "(sacados=NOSUCH)"]
SAVE_FOLDER = "quelvara2/save"
OLD_SAVE = "QVL09_08.SAV"
NEW_SAVE = "QVL09_09.SAV"


ZAP_MAGIC = b"ZAPFILE 1.0\0"


def u32(b: bytes, at: int) -> int:
    return int.from_bytes(b[at:at + 4], "little")


def whole_save(b: bytes, size: int) -> bool:
    """True when b is a packed save of `size` bytes exactly as the game
    writes it: the magic, the unpacked size, then runs of literal bytes each
    followed by a repeated byte, nothing missing and nothing after them."""
    if len(b) < 20 or b[:12] != ZAP_MAGIC or u32(b, 16) != size:
        return False
    at, produced = 20, 0
    while True:
        if at + 4 > len(b):
            return False
        literal = u32(b, at)
        at += 4
        if at + literal > len(b) or produced + literal > size:
            return False
        at += literal
        produced += literal
        if at + 5 > len(b):
            return False
        produced += u32(b, at)
        at += 5
        if produced >= size:
            return produced == size and at == len(b)


def reference_save(program: Path, folder: Path, env: dict[str, str], data: Path, timeout: float) -> tuple[bytes, int, float]:
    """An unkilled run's save, its unpacked size and the run's time."""
    run = run_program(program, [f"--data-dir={data}"] + [a.format(game=folder) for a in KILL_ARGS], env, timeout)
    saved = data / SAVE_FOLDER / OLD_SAVE
    if run.code != 1 or not saved.is_file():
        raise SystemExit(f"the reference run wrote no save ({run.code}):\n{run.err[-1500:]}")
    b = saved.read_bytes()
    if not whole_save(b, u32(b, 16)):
        raise SystemExit("the reference run's save is not read as whole")
    return b, u32(b, 16), run.seconds


def kill_test(args) -> int:
    program = Path(args.program).resolve()
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    folder, builds = generate(GAMES["2"], work / "games")
    env = base_env(None)
    env["QUELVARA_BRISEL_EXTRA_BUILDS"] = str(builds)
    base = Path(tempfile.mkdtemp(prefix="kills-", dir=work))
    reference, size, whole = reference_save(program, folder, env, base / "reference", args.timeout)
    rng = random.Random(args.seed)
    # Runs side by side are slower than the reference alone: the kills
    # reach past its length, so that some come after the save.
    delays = [rng.uniform(0.0, whole * 2.0) for _ in range(args.kills)]
    lock = threading.Lock()
    tally = {"killed": 0, "ended": 0, "lost": 0, "new": 0, "old only": 0, "temporary": 0}
    lost: list[str] = []

    def one(i: int):
        data = base / f"k{i}"
        saves = data / SAVE_FOLDER
        saves.mkdir(parents=True)
        # An earlier save, as a player's folder holds one.
        (saves / OLD_SAVE).write_bytes(reference)
        proc = subprocess.Popen([str(program), f"--data-dir={data}"] + [a.format(game=folder) for a in KILL_ARGS], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            proc.wait(timeout=delays[i])
            ended = True
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            ended = False
        faults = []
        old = saves / OLD_SAVE
        if not old.is_file() or old.read_bytes() != reference:
            faults.append(f"{OLD_SAVE} is gone or changed")
        new = saves / NEW_SAVE
        new_whole = new.is_file() and whole_save(new.read_bytes(), size)
        if new.exists() and not new_whole:
            faults.append(f"{NEW_SAVE} is there but not a whole save")
        others = sorted(p.name for p in saves.iterdir() if p.name not in (OLD_SAVE, NEW_SAVE))
        with lock:
            tally["ended" if ended else "killed"] += 1
            if faults:
                tally["lost"] += 1
                lost.append(f"run {i} stopped after {delays[i]:.3f} s: " + "; ".join(faults))
            elif new_whole:
                tally["new"] += 1
            else:
                tally["old only"] += 1
            if others:
                tally["temporary"] += 1
        shutil.rmtree(data, ignore_errors=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(one, range(args.kills)))
    shutil.rmtree(base, ignore_errors=True)
    print(f"kill test of saves (game 2's emergency save over an earlier one, a run of {whole:.2f} s): {tally['killed']} kills and "
          f"{tally['ended']} runs that ended first; {tally['lost']} saves lost; {tally['new']} folders hold the new save whole, "
          f"{tally['old only']} the earlier one alone; {tally['temporary']} kept a temporary file")
    for line in lost:
        print("  lost: " + line)
    return 1 if tally["lost"] else 0


# ---------------------------------------------------------------- main


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--program", default=str(REPO / "build/libs/quelvara_app/quelvara-brisel"))
    p.add_argument("--work", default=str(Path(tempfile.gettempdir()) / "quelvara-damage-sweep"),
                   help="folder of the generated games (kept between runs) and the runs' copies")
    p.add_argument("--games", default="1,2,3,2004,5,3d", help="of 1,2,3,2004,5,3d")
    p.add_argument("--damages", default="", help="of " + ",".join(DAMAGES) + " (all when left out)")
    p.add_argument("--files", nargs="*", default=[], help="game:path pairs instead of every file (e.g. 3:Datas/wam/hoggar.wam)")
    p.add_argument("--slice", action="store_true", help="the ctest's fixed slice: its files of games 1, 2, 3, 2004 and 5, no strace")
    p.add_argument("--per-kind", type=int, default=0, help="files of each extension per headless game (0: every file)")
    p.add_argument("--window-per-kind", type=int, default=2, help="files of each extension for the window runs (0: every file)")
    p.add_argument("-j", "--jobs", type=int, default=4)
    p.add_argument("--timeout", type=float, default=20.0, help="seconds before a headless run counts as a hang")
    p.add_argument("--window-timeout", type=float, default=5.0, help="seconds a window run plays before it is stopped")
    p.add_argument("--no-strace", action="store_true", help="count every file as read by the intact game's run")
    p.add_argument("--json", help="write every run's result to this file")
    p.add_argument("--progress", action="store_true")
    p.add_argument("--expect-clean", action="store_true", help="exit 1 when a run crashed, hung, told nothing or said not found")
    p.add_argument("--kills", type=int, default=0, help="the kill test of saves: this many kills (0: no kill test)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--no-damage", action="store_true", help="only the kill test")
    args = p.parse_args()

    if not Path(args.program).is_file():
        print(f"{args.program}: no program (build the target quelvara-brisel)", file=sys.stderr)
        return 2
    if args.slice:
        args.games = "1,2,3,2004,5"
        args.files = SLICE
        args.no_strace = True
    status = 0
    if not args.no_damage:
        names = [n for n in args.games.split(",") if n]
        for n in names:
            if n not in GAMES:
                p.error(f"no game {n}")
        sweep = Sweep(args)
        sweep.prepare(names)
        cases = sweep.cases(names)
        print(f"{len(cases)} runs: " + ", ".join(
            f"game {n} {len({c.file for c in cases if c.game == n})} of {len(sweep.files[n])} files" for n in names))
        results = sweep.run_all(cases)
        print(table(results, names))
        shown = [r for r in results if bad(r)]
        for r in sorted(shown, key=lambda r: (r.game, r.file, DAMAGES.index(r.damage))):
            what = r.outcome + (", named only in the log" if r.logged_only else "") + (", said not found" if r.not_found else "")
            what += "" if r.read else ", not opened by the intact game's run"
            print(f"  game {r.game} {r.file} {r.damage}: {what}")
            if args.progress and r.err_tail:
                print("      " + r.err_tail.replace("\n", "\n      "))
        for r in sorted((r for r in results if untold(r) and r.whole), key=lambda r: (r.game, r.file, DAMAGES.index(r.damage))):
            print(f"  game {r.game} {r.file} {r.damage}: {r.outcome}, a whole copy may hold it so")
        if args.json:
            Path(args.json).write_text(json.dumps([dataclasses.asdict(r) for r in results], indent=1))
        if args.expect_clean and shown:
            status = 1
    if args.kills:
        status = max(status, kill_test(args))
    return status


if __name__ == "__main__":
    sys.exit(main())
