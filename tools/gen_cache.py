"""A build's cache of generated games, shared by every test process.

The generators under tools/ take seconds to a minute; a test program run case
by case would make the same game once per case. With QUELVARA_GEN_CACHE set
(the tests' environment sets it to a folder of the build), a generator's run
is looked up by a key made of its script, its arguments (output paths left
out) and every file under tools/; the first run generates into the cache and
each run gets a private copy at the paths it asked for, so a test may change
its copy freely. Paths of the cache written into the generated files are
rewritten to the asked paths. Without the variable the generator runs as
before.

    if __name__ == '__main__':
        gen_cache.main(main, ('--out', '--builds'))
"""

import fcntl
import hashlib
import os
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
VARIABLE = 'QUELVARA_GEN_CACHE'


def _tools_digest():
    """A digest of every file below tools/ but caches of compiled Python."""
    digest = hashlib.sha256()
    for root, dirs, files in os.walk(TOOLS):
        dirs[:] = sorted(d for d in dirs if d != '__pycache__')
        for name in sorted(files):
            if name.endswith('.pyc'):
                continue
            path = os.path.join(root, name)
            digest.update(os.path.relpath(path, TOOLS).encode() + b'\0')
            with open(path, 'rb') as f:
                digest.update(f.read())
            digest.update(b'\0')
    return digest.hexdigest()


def _split(argv, path_options):
    """The arguments with each output path replaced by its option's name, and
    the paths in their order."""
    keyed, paths = [], []
    i = 0
    while i < len(argv):
        arg = argv[i]
        name, eq, value = arg.partition('=')
        if eq and name in path_options:
            keyed.append(name + '=@')
            paths.append((name, value))
        elif arg in path_options and i + 1 < len(argv):
            keyed += [arg, '@']
            paths.append((arg, argv[i + 1]))
            i += 1
        else:
            keyed.append(arg)
        i += 1
    return keyed, paths


def _siblings(path):
    """What a generator wrote for an output path: the path itself and the
    entries beside it whose names start with its name (DIR.builds, ...)."""
    parent, base = os.path.split(os.path.abspath(path))
    if not os.path.isdir(parent):
        return []
    return sorted(n for n in os.listdir(parent) if n == base or n.startswith(base + '.'))


def _rewrite(root, pairs):
    """Replaces the cache's paths by the asked ones in every file below root."""
    pairs = [(old.encode(), new.encode()) for old, new in pairs]
    targets = [root] if os.path.isfile(root) else [os.path.join(r, f) for r, _, fs in os.walk(root) for f in fs]
    for path in targets:
        if os.path.islink(path):
            continue
        with open(path, 'rb') as f:
            data = f.read()
        changed = data
        for old, new in pairs:
            changed = changed.replace(old, new)
        if changed != data:
            with open(path, 'wb') as f:
                f.write(changed)


def _copy(src, dst):
    if os.path.isdir(src):
        shutil.copytree(src, dst, symlinks=True, dirs_exist_ok=True)
    else:
        shutil.copy2(src, dst, follow_symlinks=False)


def main(generate, path_options):
    """Runs `generate()` directly, or through the cache when the tests ask."""
    cache = os.environ.get(VARIABLE)
    argv = sys.argv[1:]
    keyed, paths = _split(argv, path_options)
    if not cache or not paths or '-h' in argv or '--help' in argv:
        generate()
        return
    script = os.path.relpath(os.path.abspath(sys.argv[0]), TOOLS)
    key = hashlib.sha256('\0'.join([script, sys.version] + keyed + [_tools_digest()]).encode()).hexdigest()[:24]
    entry = os.path.join(cache, key)
    os.makedirs(cache, exist_ok=True)
    with open(entry + '.lock', 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(entry, 'done')):
            shutil.rmtree(entry, ignore_errors=True)
            made = []
            gen_argv = list(argv)
            for n, (option, path) in enumerate(paths):
                slot = os.path.join(entry, str(n))
                os.makedirs(slot)
                cached = os.path.join(slot, os.path.basename(os.path.abspath(path)))
                made.append(cached)
                for j, arg in enumerate(gen_argv):
                    if arg == option and j + 1 < len(gen_argv) and gen_argv[j + 1] == path:
                        gen_argv[j + 1] = cached
                        break
                    if arg == option + '=' + path:
                        gen_argv[j] = option + '=' + cached
                        break
            env = dict(os.environ)
            del env[VARIABLE]
            done = subprocess.run([sys.executable, os.path.abspath(sys.argv[0])] + gen_argv, env=env, capture_output=True)
            if done.returncode != 0:
                sys.stdout.buffer.write(done.stdout)
                sys.stderr.buffer.write(done.stderr)
                shutil.rmtree(entry, ignore_errors=True)
                sys.exit(done.returncode)
            for stream, data in (('stdout', done.stdout), ('stderr', done.stderr)):
                with open(os.path.join(entry, stream), 'wb') as f:
                    f.write(data)
            with open(os.path.join(entry, 'done'), 'w') as f:
                f.write('\n'.join(made) + '\n')
    with open(os.path.join(entry, 'done')) as f:
        made = f.read().split('\n')
    copied, pairs = [], []
    for n, (option, path) in enumerate(paths):
        cached = made[n]
        slot = os.path.dirname(cached)
        base = os.path.basename(cached)
        wanted = os.path.abspath(path)
        parent, wanted_base = os.path.split(wanted)
        os.makedirs(parent, exist_ok=True)
        pairs.append((cached, wanted))
        for name in _siblings(cached):
            target = os.path.join(parent, wanted_base + name[len(base):])
            _copy(os.path.join(slot, name), target)
            copied.append(target)
    # Only after every copy: one output may name another's files.
    for target in copied:
        _rewrite(target, pairs)
    # What the generator printed, as if it had just run.
    for stream, out in (('stdout', sys.stdout), ('stderr', sys.stderr)):
        with open(os.path.join(entry, stream), 'rb') as f:
            data = f.read()
        for old, new in pairs:
            data = data.replace(old.encode(), new.encode())
        out.flush()
        out.buffer.write(data)
        out.flush()
