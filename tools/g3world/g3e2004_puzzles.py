"""The puzzles of the synthetic 2004 edition of game 4 (called from
g3e2004.py):

- `--start-puzzle-id N` (0 to 7): the new game's start section builds that
  puzzle with "INITPUZZLE" (the script names of the eight puzzles below), so
  that the game goes straight into it;
- each puzzle's files come from its own module "g3e2004_pz_<name>.py", when
  it exists, through its `add_files(out, e2004)`: sprite banks, sounds,
  backgrounds and level files under the data root "cd0/datas".

Every byte here is made up.
"""
import argparse
import importlib
import sys

# The puzzles by id: module name and script name.
NAMES = ['bulle', 'defender', 'frogger', 'tron', 'pong', 'hanoi', 'caisses', 'catapulte']
SCRIPT_NAMES = ['PUZ_' + name.upper() for name in NAMES]
DATA = 'cd0/datas/'
# The variables through which the puzzles report (added to #VARIABLES# when
# a puzzle starts the game) and the one the chapter's "/puz" line ends each
# puzzle on.
VARIABLES = ['BULLE_DEBUT', 'BULLE_ETOILE', 'BULLE_PERDU', 'BULLE_NB_MORTS', 'BULLE_GAGNE', 'TRON_GAGNE', 'TRON_QUIT',
             'HANOI_GAGNE', 'HANOI_QUIT', 'CAISSES_GAGNE', 'CAISSES_QUIT']
END_VARIABLE = {'bulle': 'BULLE_PERDU', 'tron': 'TRON_QUIT', 'hanoi': 'HANOI_QUIT', 'caisses': 'CAISSES_QUIT'}
# A won puzzle builds another from its own frame: the towers the duel, the
# others the towers.
WIN_VARIABLE = {'bulle': 'BULLE_GAGNE', 'tron': 'TRON_GAGNE', 'hanoi': 'HANOI_GAGNE', 'caisses': 'CAISSES_GAGNE'}
# The shooter's, the crossing game's and the two duels' variables.
VARIABLES += ['DEFENDER_GAGNE', 'DEFENDER_PERDU', 'FROG_DEBUT', 'FROG_GAGNE', 'FROG_QUIT', 'FROG_TRAVERSE_UNE_RUE',
              'FROG_PREMIER_SYMB', 'FROG_DEUXIEME_SYMB', 'FROG_TROISIEME_SYMB', 'FROG_QUATRIEME_SYMB', 'PONG_GAGNE',
              'PONG_PERDU', 'PONG_FRAPPE_SARCOPHAGE', 'PONG_ENNA_DESACTIVE', 'PONG_COSMO_DESACTIVE', 'PONG_KAMA_DESACTIVE',
              'PONG_SAMA_DESACTIVE', 'CATA_CLIC_EXIT']
END_VARIABLE.update({'defender': 'DEFENDER_PERDU', 'frogger': 'FROG_QUIT', 'pong': 'PONG_PERDU', 'catapulte': 'CATA_CLIC_EXIT'})
# The catapult duel reports its win in a flag: CATA_GAGNE is the script's own.
VARIABLES += ['CATA_GAGNE']
WIN_VARIABLE.update({'defender': 'DEFENDER_GAGNE', 'frogger': 'FROG_GAGNE', 'pong': 'PONG_GAGNE', 'catapulte': 'CATA_GAGNE'})


def add_arguments(parser):
    parser.add_argument('--start-puzzle-id', type=int, choices=range(len(NAMES)), default=None)


def start_puzzle_id(argv=None):
    """The --start-puzzle-id of the command line (g3e2004.write is given no
    parsed arguments)."""
    parser = argparse.ArgumentParser(add_help=False)
    add_arguments(parser)
    known, _ = parser.parse_known_args(sys.argv[1:] if argv is None else argv)
    return known.start_puzzle_id


def start_chapter(chapter, puzzle_id):
    """The chapter text with "INITPUZZLE" of the puzzle at the end of its
    start section, a "/puz" line that ends the puzzle once its end variable
    is 1 and one that builds another puzzle once it is won."""
    lines = chapter.decode('latin-1').split('\r\n')
    at = lines.index('/FININIT')
    lines.insert(at, '/set (INITPUZZLE=%s)' % SCRIPT_NAMES[puzzle_id])
    end = END_VARIABLE.get(NAMES[puzzle_id])
    if end:
        while lines and lines[-1] == '':
            lines.pop()
        following = 'PUZ_TRON' if NAMES[puzzle_id] == 'hanoi' else 'PUZ_HANOI'
        # A section runs on to the next label: each "/puz" line has one of its own.
        lines += ['/98', '/puz (%s=1)' % end, '/set (FINPUZZLE=%s)' % SCRIPT_NAMES[puzzle_id],
                  '/99', '/puz (%s=1)' % WIN_VARIABLE[NAMES[puzzle_id]], '/set (INITPUZZLE=%s)' % following, '']
    return '\r\n'.join(lines).encode('latin-1')


def with_variables(defnames):
    """The definitions with the puzzles' variables at the end of #VARIABLES#."""
    lines = defnames.decode('latin-1').split('\r\n')
    at = lines.index('#ZONES_CLIC#')
    return '\r\n'.join(lines[:at] + VARIABLES + lines[at:]).encode('latin-1')


def modules():
    """The puzzle modules that exist, in id order."""
    found = []
    for name in NAMES:
        try:
            found.append(importlib.import_module('g3e2004_pz_' + name))
        except ModuleNotFoundError as e:
            if e.name != 'g3e2004_pz_' + name:
                raise
    return found


def extend(out, game3, e2004):
    """Adds the puzzles' files to `out` (path -> bytes) and, with
    --start-puzzle-id, the start of that puzzle to the new game's chapter."""
    for module in modules():
        module.add_files(out, e2004)
    puzzle_id = start_puzzle_id()
    if puzzle_id is not None:
        for number in (game3.FIRST_CHAPTER, game3.NEW_GAME_CHAPTER):
            path = 'cd0/datas/scenar/chapi%03d.con' % number
            out[path] = start_chapter(game3.chapter(number), puzzle_id)
        out[DATA + 'scenar/defnames.con'] = with_variables(out[DATA + 'scenar/defnames.con'])
    return out
