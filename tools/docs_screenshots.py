#!/usr/bin/env python3
"""Makes the pictures of docs/playing.md from the made-up games, so that they
show what the program draws today.

    python3 tools/docs_screenshots.py [--program PATH] [--out DIR] [--work DIR] [--keep] [NAME ...]

Each generator under tools/ (g1world to g5world) writes its game into a work
folder; the program (by default build/libs/quelvara_app/quelvara-brisel)
then shows each game's first view: headless with --screenshot where the
edition has it (games 1, 2, 3, 5 and the 2004 edition), otherwise in its
window on a private Xvfb display, photographed with ImageMagick's `import`
(the game library and the 3D edition). Every picture is scaled to at most
640 x 480, given a palette of 256 colours or fewer until its PNG file holds
at most 64 KB, and written to DIR (by default docs/images) as NAME.png:
library, game1, game2, game3, tidefall2004, tidefall3d, game5. Naming some
of them makes only those.

The program runs with a data folder and a home folder of its own inside
the work folder and searches no other folder for games. Needs Xvfb,
xdotool and ImageMagick (convert, import) besides the generators' own
tools. The games and the runs' logs go to the work folder, by default
/tmp/quelvara-brisel-pictures (emptied first; removed after a run that
succeeded, unless --keep): the library's picture shows the games' folders
there, so that it stays the same from one run to the next. --work names
another, which is kept.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

TOOLS = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(TOOLS)
LIMIT = 64 * 1024
# The largest picture written: a 4:3 window at the original games' size.
MOST = '640x480>'
# Colour counts tried in turn until the file is small enough.
PALETTES = [256, 128, 64, 32, 16]
# A window whose picture has more colours than this shows its view, not a
# black or grey start (the 3D edition's plain menu page has few).
SHOWN_COLOURS = 16
# The work folder unless --work names one; its path shows in the library's
# picture.
DEFAULT_WORK = '/tmp/quelvara-brisel-pictures'
PYTHON = '/usr/bin/python3' if os.path.exists('/usr/bin/python3') else sys.executable

# ---- The games ----

# Each generated game: its name, its generator and arguments (the folder
# comes after --out), and whether the generator asks where to write its
# identification rows (--builds). Each game's rows end up in the file
# FOLDER.builds beside it (the 3D edition's generator puts them there by
# itself; game 1, game 5 and the 2004 edition have none).
GAMES = {
    'q1': (['g1world/g1world.py', '--build', 'quelvara-cd-en-687104'], False),
    'q2': (['g2world/g2world.py'], True),
    'q3': (['g3world/g3world.py'], True),
    'q4-2004': (['g3world/g3world.py', '--edition', '2004'], True),
    'q4': (['g4world/g4world.py'], False),
    'q5': (['g5world/g5world.py'], False),
}


def folder_of(work, name):
    return os.path.join(work, 'games', 'quelvara-' + name)


def generate(work, name):
    """Writes game `name` into the work folder once; its folder."""
    folder = folder_of(work, name)
    if os.path.isdir(folder):
        return folder
    script, takes_builds = GAMES[name]
    command = [PYTHON, os.path.join(TOOLS, script[0])] + script[1:] + ['--out', folder]
    if takes_builds:
        command += ['--builds', folder + '.builds']
    print('generating', name, flush=True)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.exit('%s failed:\n%s' % (' '.join(command), done.stdout.decode(errors='replace')))
    return folder


def builds_file(work, names):
    """One file of the identification rows of the games `names`; none when
    they have no rows."""
    rows = b''
    for name in names:
        path = folder_of(work, name) + '.builds'
        if os.path.exists(path):
            with open(path, 'rb') as f:
                rows += f.read().rstrip(b'\n') + b'\n'
    if not rows:
        return None
    path = os.path.join(work, '-'.join(names) + '.builds')
    with open(path, 'wb') as f:
        f.write(rows)
    return path


# ---- Running the program ----

class Run:
    """The program's environment for one picture: a data and a home folder of
    its own, no search roots, the made-up builds known."""

    def __init__(self, program, work, name, builds):
        self.program = program
        self.data = os.path.join(work, 'data-' + name)
        self.home = os.path.join(work, 'home-' + name)
        self.log = os.path.join(work, name + '.log')
        for folder in (self.data, self.home):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, '.local', 'share'),
                        QUELVARA_BRISEL_SEARCH_ROOTS='', QUELVARA_LOG='info',
                        SDL_AUDIODRIVER='dummy', SDL_RENDER_DRIVER='software', SDL_FRAMEBUFFER_ACCELERATION='0')
        self.env.pop('QUELVARA_BRISEL_DATA', None)
        self.env.pop('QUELVARA_BRISEL_EXTRA_BUILDS', None)
        if builds:
            self.env['QUELVARA_BRISEL_EXTRA_BUILDS'] = builds

    def command(self, arguments):
        return [self.program, '--data-dir', self.data] + arguments

    def headless(self, arguments, picture):
        """The program without a window, writing `picture`."""
        with open(self.log, 'wb') as log:
            done = subprocess.run(self.command(arguments), env=self.env, stdout=log, stderr=subprocess.STDOUT, timeout=300)
        if done.returncode != 0 or not os.path.exists(picture):
            sys.exit('the headless run failed (exit code %d), see %s' % (done.returncode, self.log))


class Display:
    """A private Xvfb display for the window pictures."""

    def __init__(self, width=1280, height=1024):
        read, write = os.pipe()
        self.process = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '%dx%dx24' % (width, height),
                                         '-nolisten', 'tcp', '-noreset'], pass_fds=(write,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b''
        with os.fdopen(read, 'rb') as pipe:
            while not number.endswith(b'\n'):
                byte = pipe.read(1)
                if not byte:
                    break
                number += byte
        if not number.strip():
            self.close()
            sys.exit('Xvfb did not start')
        self.name = ':' + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


def ppm_colours(data):
    """The number of distinct colours of a binary PPM (8 bits a sample)."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    pixels = data[at + 1:]
    return len({pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)})


def window_picture(run, display, arguments, title, picture, shown=SHOWN_COLOURS, settle=3.0, limit=120.0):
    """Starts the program in a window on `display`, waits until the window
    titled `title` (a regular expression) shows more than `shown` colours
    and then `settle` seconds more, and writes its picture to
    `picture` (a PPM file); the program is then asked to close."""
    env = dict(run.env, DISPLAY=display.name)
    with open(run.log, 'wb') as log:
        process = subprocess.Popen(run.command(arguments), env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        window = None
        shown_at = None
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if process.poll() is not None:
                sys.exit('the program ended (exit code %d), see %s' % (process.returncode, run.log))
            if window is None:
                found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', title], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                lines = found.stdout.split()
                window = lines[0].decode() if lines else None
            if window is not None:
                shot = subprocess.run(['import', '-window', window, '-depth', '8', 'ppm:-'], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
                if shot.returncode == 0 and shot.stdout and ppm_colours(shot.stdout) > shown:
                    if shown_at is None:
                        shown_at = time.monotonic()
                    elif time.monotonic() - shown_at >= settle:
                        with open(picture, 'wb') as f:
                            f.write(shot.stdout)
                        subprocess.run(['xdotool', 'windowclose', window], env=env, stderr=subprocess.DEVNULL)
                        return
            time.sleep(0.5)
        sys.exit('no picture of the window "%s" in %d s, see %s' % (title, limit, run.log))
    finally:
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.terminate()
            process.wait()


# ---- Writing the pictures ----

def small_png(source, target):
    """`source` as a PNG of at most LIMIT bytes: scaled to MOST, then with
    fewer colours until it fits."""
    for colours in PALETTES:
        subprocess.run(['convert', source, '-resize', MOST, '-dither', 'None', '-colors', str(colours), '-strip',
                        '-define', 'png:compression-level=9', '-define', 'png:exclude-chunks=date,time', 'png8:' + target],
                       check=True)
        size = os.path.getsize(target)
        if size <= LIMIT:
            print('%s: %d bytes, %d colours' % (os.path.relpath(target, TOP), size, colours), flush=True)
            return
    sys.exit('%s stays over %d bytes' % (target, LIMIT))


# ---- The pictures ----

def shoot(name, program, work, out, display):
    # The program's own picture: a PPM from the window, a PNG from a headless run.
    windowed = name in ('library', 'tidefall3d')
    raw = os.path.join(work, name + ('-window.ppm' if windowed else '-screen.png'))
    if name == 'library':
        names = list(GAMES)
        folders = [generate(work, game) for game in names]
        run = Run(program, work, name, builds_file(work, names))
        with open(os.path.join(run.data, 'games.txt'), 'w') as f:
            f.write(''.join(folder + '\n' for folder in folders))
        window_picture(run, display(), [], '^Quelvara Brisel$', raw)
    elif name == 'game1':
        folder = generate(work, 'q1')
        run = Run(program, work, name, builds_file(work, []))
        run.headless(['--headless', folder, '120', '--screenshot', raw], raw)
    elif name == 'game2':
        folder = generate(work, 'q2')
        run = Run(program, work, name, builds_file(work, ['q2']))
        run.headless(['--headless', folder, '120', '--screenshot', raw], raw)
    elif name == 'game3':
        folder = generate(work, 'q3')
        run = Run(program, work, name, builds_file(work, ['q3']))
        run.headless(['--headless', folder, '120', '--no-intro', '--screenshot', raw], raw)
    elif name == 'tidefall2004':
        folder = generate(work, 'q4-2004')
        run = Run(program, work, name, builds_file(work, ['q4-2004']))
        run.headless(['--headless', folder, '120', '--no-intro', '--screenshot', raw], raw)
    elif name == 'tidefall3d':
        folder = generate(work, 'q4')
        run = Run(program, work, name, builds_file(work, ['q4']))
        # The processor draws: the picture does not depend on a graphics card.
        os.makedirs(os.path.join(run.data, 'quelvara4'))
        with open(os.path.join(run.data, 'quelvara4', 'settings.ini'), 'w') as f:
            f.write('renderer = cpu\nfullscreen = false\n')
        window_picture(run, display(), [folder], '^Quelvara Tidefall - Quelvara Brisel$', raw, shown=1)
    elif name == 'game5':
        folder = generate(work, 'q5')
        run = Run(program, work, name, builds_file(work, []))
        run.headless(['--quelvara5', folder, '--headless', '--screenshot', raw], raw)
    small_png(raw, os.path.join(out, name + '.png'))


NAMES = ['library', 'game1', 'game2', 'game3', 'tidefall2004', 'tidefall3d', 'game5']


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--program', default=os.path.join(TOP, 'build', 'libs', 'quelvara_app', 'quelvara-brisel'))
    parser.add_argument('--out', default=os.path.join(TOP, 'docs', 'images'))
    parser.add_argument('--work', help='the work folder (kept); %s, emptied first and removed afterwards, by default' % DEFAULT_WORK)
    parser.add_argument('--keep', action='store_true', help='keep the default work folder')
    parser.add_argument('names', nargs='*', metavar='NAME', help=', '.join(NAMES))
    args = parser.parse_args(argv)
    unknown = [name for name in args.names if name not in NAMES]
    if unknown:
        parser.error('no picture named %s (the pictures: %s)' % (', '.join(unknown), ', '.join(NAMES)))
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit('%s: no program; build it first (ninja -C build quelvara-brisel) or name it with --program' % program)
    for tool in ('convert', 'import', 'Xvfb', 'xdotool'):
        if not shutil.which(tool):
            sys.exit('%s is needed (ImageMagick, Xvfb, xdotool)' % tool)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    # The library shows the games' folders: the same work folder every time
    # keeps its picture the same.
    work = os.path.abspath(args.work or DEFAULT_WORK)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    # The generators' own cache is left out: each game is written here once.
    os.environ.pop('QUELVARA_GEN_CACHE', None)
    opened = []

    def display():
        if not opened:
            opened.append(Display())
        return opened[0]

    done = False
    try:
        for name in args.names or NAMES:
            shoot(name, program, work, out, display)
        done = True
    finally:
        for d in opened:
            d.close()
        # A failed run keeps the logs its message points to.
        if done and not args.work and not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
