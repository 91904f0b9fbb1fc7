"""What the synthetic 2004 edition of game 4 needs to boot the game-3
engine and start a new game (called from g3e2004.py):

- "cd0/datas/scenar/defnames.con": game 3's sections (characters with
  COSMO and TANE, objects, subjects, variables, the click zones) with the
  2004 edition's empty #SONS# section, ended by "#END_OF_FILE#";
- "cd0/datas/scenar/chapi000.con" and the new-game chapter: game 3's
  chapter, which loads "hoggar.wam" and enters view 1;
- "cd0/datas/wam/hoggar.wam": two views on the JP6 cube "view.jp6" (768 x 768
  faces, written by g3e2004), each
  with a move to the other (its trajectory film named by g3e2004_start)
  and the click zone PORTE, and the guide's
  animation in view 1 (its bank in "cd1/datas/spw", four frames);
- "cd0/datas/spr/Interface.spr" (game 3's cursors) and "cd0/datas/spr/carte.spr",
  a full-screen sprite bank;
- the dialogue tables in the 2004 layout: "scenar/info.txt" (Cosmo with two
  head films, a background and neutral heads 3 and 4; Tane with nothing but
  [Spw]), "scenar/com.txt" (heads 101 and 102 for dialogue 5 line 2, one
  line for a missing dialogue) and the English "dial.txt" (dialogue 5: lines
  by Cosmo and HERO, one by an unknown speaker).

Every byte here is made up.
"""
import struct

import g3e2004_start
import g3e2004_zones

WORLD_FILE = 'hoggar.wam'
# The views' cube in "cd1/datas/warp" (g3e2004 writes it): faces of the
# edition's size.
CUBE = 'view.jp6'
VIEW_FACE = 768
CHARACTERS_2004 = ['COSMO', 'TANE']
# The guide's one animation state in view 1: (letter, number, view, n,
# successor, start, end, visible, mode).
GUIDE_STATE = ('A', 1, 1, 0, '', 0, 0, 1, 1)


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def defnames(game3):
    lines = ['// made-up definitions of the 2004 edition']
    lists = [game3.CHARACTERS + CHARACTERS_2004, game3.OBJECTS + g3e2004_zones.OBJECTS, game3.SUBJECTS,
             game3.g2world.KEY_VARIABLES + game3.Q3_VARIABLES + game3.WORLD_VARIABLES, game3.ZONES]
    for header, entries in zip(('#PERSONNAGES#', '#OBJETS#', '#SUJETS#', '#VARIABLES#', '#ZONES_CLIC#'), lists):
        lines.append(header)
        lines += entries
    lines += ['#SONS#', '#END_OF_FILE#']
    return crlf(lines)


def world(game3):
    g2world = game3.g2world
    out = g2world.header()
    out += g2world.entity('GUIDE', 'GUID', 1, 'GUIDE', [GUIDE_STATE])
    out += g2world.chunk(2, g2world.name('PONT', 16) + struct.pack('<i', 1))
    out += g2world.view(CUBE, 1, [g2world.zone(game3.MOVE, 2, None, 90.0), g2world.zone(game3.CLICK, 0, 'PORTE', 0.0)],
                        [g2world.destination(g3e2004_start.TRAJECTORY_1_2, 2)])
    out += g2world.view(CUBE, 2, [g2world.zone(game3.MOVE, 1, None, 270.0), g2world.zone(game3.CLICK, 0, 'PORTE', 180.0)]
                        + g3e2004_zones.extra_zones(game3),
                        [g2world.destination(g3e2004_start.TRAJECTORY_2_1, 1)])
    return out + g2world.chunk(1, b'')


INFO = ['// characters of the dialogues', '[Perso] Cosmo', '[Nom] CosmoA', '[Nom] CosmoB', '[Fond] FondCosmo',
        '[IdText] COSMO', '[Neutre] 3 4', '[FinPerso]', '[Perso] Tane', '[Spw]', '[FinPerso]']
COM = ['// talking heads', '5 2 101 102', '9 1 7']
DIAL = ['// dialogue lines', '5 1 Cosmo Welcome aboard.', '5 2 HERO Where are we going?', '5 3 Nobody A lost line.']


def files(game3, language):
    return {
        'cd0/datas/scenar/defnames.con': defnames(game3),
        'cd0/datas/scenar/chapi%03d.con' % game3.FIRST_CHAPTER: game3.chapter(game3.FIRST_CHAPTER),
        'cd0/datas/scenar/chapi%03d.con' % game3.NEW_GAME_CHAPTER: game3.chapter(game3.NEW_GAME_CHAPTER),
        'cd0/datas/wam/' + WORLD_FILE: world(game3),
        'cd0/datas/spr/Interface.spr': game3.interface_bank(),
        'cd1/datas/spw/' + game3.spw_name('GUID', 'A', 1, 1, 0): game3.animation_bank(120, 4, 20),
        'cd0/datas/spr/carte.spr': game3.interface_bank(),
        'cd0/datas/scenar/info.txt': crlf(INFO),
        'cd0/datas/scenar/com.txt': crlf(COM),
        'cd0/datas/loc/text/%s/dial.txt' % language: crlf(DIAL),
    }
