#!/usr/bin/env python3
"""Game 3's full screens in the synthetic installation (`--variant screens`):

- the new game's chapter sets FLAG147 at once, so that the unicorn board
  opens on the first frame of the game (its figure files are not written:
  the board is missing and the screen stays open, drawing the view);
- the objects and variables the place hooks and the screens name
  (LDM_CARTELIEUX, BAG_MAP_TOUR, CHF_ECRIN_SCARABEE, the remote controls,
  the skulls, the three jewels; GP_PAS_VU, TROP_DE_PLUMES and the map's
  chapter variables);
- copies of the world file under the names of the places that have hooks
  ("jardin.wam", "ldmorts.wam", "tourmagi.wam", "rhea.wam", "pmagi.wam",
  "cfuner.wam", "interdim.wam", "paleo.wam"), so that a test can enter them;
- the screens' sprite banks under "spr/" (kind 120, palette indices, both
  depths), each sprite a filled rectangle with its hot spot at the top left
  unless said otherwise:
  Carte.spr: 0 the map (300x200, hot spot in its middle), 1-5 the
  destinations (20x20 of index 51-55), 6-10 their lit sprites;
  Ecrin16.spr and Ecrin32.spr: 0 the case (120x80, hot spot in its middle),
  1-3 the jewels, three 30x30 squares over each other with the hot spot in
  their middle;
  Telecommande.spr: 61 sprites of 10x10; 59 and 60 the remote (100x200);
  GBoy.spr: 241 sprites of 4x4; Boitier.spr: 9 sprites of 8x8;
  GrandCrane.spr: one 50x50; Scarabee.spr: 25 sprites of 16x16;
  CarteTour800.spr: the tower (400x300); PionsTour.spr: 158 sprites of 4x4.

Nothing here is taken from a real game. g3world.py calls `add_files`.
"""
import g2world
import g3spr

KIND = 120
OBJECTS = ['LDM_CARTELIEUX', 'BAG_MAP_TOUR', 'CHF_ECRIN_SCARABEE', 'CMP_TELECOMMANDE', 'BAG_TELECOMMANDE', 'PAL_TELECOMMANDE',
           'HOG_OBJ_CRANE', 'PMA_CRANE', 'PAL_CRANE', 'CMP_OMEGA', 'BAG_SAPHIR', 'BAG_RUBIS', 'BAG_EMERAUDE',
           'BAG_BOULE_LAITEUSE', 'BAG_BOULE_LAITEUSEPOSEE']
VARIABLES = ['GP_PAS_VU', 'TROP_DE_PLUMES', 'LDM_CHAPITRE_DEPART', 'LDM_CHAPITRE_ARRIVEE']
PLACES = ['jardin.wam', 'ldmorts.wam', 'tourmagi.wam', 'rhea.wam', 'pmagi.wam', 'cfuner.wam', 'interdim.wam', 'paleo.wam']


def rect(width, height, value, hot=(0, 0)):
    return (g3spr.rectangle(width, height, value), hot)


def banks():
    carte = [rect(300, 200, 50, (150, 100))] + [rect(20, 20, 51 + k) for k in range(5)] + [rect(20, 20, 61 + k) for k in range(5)]
    ecrin = [rect(120, 80, 70, (60, 40))] + [rect(30, 30, 71 + k, (15, 15)) for k in range(3)]
    tele = [rect(10, 10, 80 + k % 40) for k in range(59)] + [rect(100, 200, 121), rect(100, 200, 122)]
    return {
        'Carte.spr': g3spr.bank(KIND, carte),
        'Ecrin16.spr': g3spr.bank(KIND, ecrin),
        'Ecrin32.spr': g3spr.bank(KIND, ecrin),
        'Telecommande.spr': g3spr.bank(KIND, tele),
        'GBoy.spr': g3spr.bank(KIND, [rect(4, 4, 1 + k % 200) for k in range(241)]),
        'Boitier.spr': g3spr.bank(KIND, [rect(8, 8, 130 + k) for k in range(9)]),
        'GrandCrane.spr': g3spr.bank(KIND, [rect(50, 50, 140)]),
        'Scarabee.spr': g3spr.bank(KIND, [rect(16, 16, 150 + k) for k in range(25)]),
        'CarteTour800.spr': g3spr.bank(KIND, [rect(400, 300, 180)]),
        'PionsTour.spr': g3spr.bank(KIND, [rect(4, 4, 1 + k % 200) for k in range(158)]),
    }


def add_files(out, world, board=True):
    """Changes the installation's files by path; `world` is g3world, whose
    definitions and new-game chapter are written again (with the unicorn
    board's flag unless `board` is false)."""
    world.OBJECTS = world.OBJECTS + ['%s,0' % name for name in OBJECTS]
    world.WORLD_VARIABLES = world.WORLD_VARIABLES + VARIABLES
    out['Datas/scenar/defnames.con'] = world.defnames()
    chapter = world.chapter(world.NEW_GAME_CHAPTER)
    marker = b'/FININIT'
    assert marker in chapter
    if board:
        out['Datas/scenar/chapi%03d.con' % world.NEW_GAME_CHAPTER] = chapter.replace(marker, b'/set (FLAG147=1)\r\n' + marker, 1)
    for place in PLACES:
        out['Datas/wam/' + place] = out['Datas/wam/' + world.WAM]
    for name, data in banks().items():
        out['Datas/spr/' + name] = data
