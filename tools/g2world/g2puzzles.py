"""The set pieces' worlds of the synthetic game-2 installation
(g2world.py --variant puzzles): the definitions the puzzles look up, a
chapter that starts in the Irish world and answers the puzzles' arrival and
click scans, and four small worlds from the table of ported worlds whose
views are named like the original's ("ir…", "yu…", "ss…", "sh…"):

- "bigile1.wam": view 2 (Brigid's cross: places 1 to 4 as set-piece zones,
  place 1 straight ahead, the cross's frame-table animation), 6 (ogham: a
  click zone of each of kinds 3 and 4, the stones' animation), 42 and 73 (a
  click zone below and one above the view's centre);
- "yucatan.wam": view 121 (the star map: positions 0 to 16, the board's
  frame-table animation), 122 (the statue), 402 (the canoe), 55 (grid 0) and
  198 (the web's start);
- "miniature.wam": views 1 to 7 of the chest (the chest in each, the
  chopstick hidden in view 5 with the zone "PRENDRE_BAGUETTE"), 12, 13 (the
  axle's five places "AXE_5ROUES1" to "5", the five discs) and 31 (the
  dragon, its clouds and pearls, and their click zones);
- "voiles.wam": view 1 of the fireflies.

Zone directions follow g2world.zone: yaw 0 is straight ahead of a view
entered without angles. Nothing here is taken from a real game.
"""
import struct

import g2setB
import g2setA
import g2sprites

CHARACTERS = ['TEZ_STATUE', 'POETE_ASSIS']
DRAGON = ['NUAGE_BAS1', 'NUAGE_BAS2', 'NUAGE_BAS3', 'NUAGE_BAS4', 'NUAGE_BAS5', 'DRAGON_NUAGE', 'NUAGE_GAUCHE', 'NUAGE_DROITE',
          'PERLE_NUAGE_GAUCHE', 'PERLE_NUAGE_DROITE', 'PERLE_TROU']
DISCS = ['DISQUE%d' % n for n in range(1, 6)]
BRIDGES = ['Pont_Leve', 'Pont_Moitie', 'Pont_Baisse']
STARS = ['ETOILE%d,%d' % (102 + k, 20 + k) for k in range(14)]
OBJECTS = ['CROIX_BRIGID,7', 'CROIXBRIGIT_SPRITE,0', 'COFFRE_CHINE,0', 'BAGUETTE,6', 'Etoiles_Puz,0', 'COUTEAU_AILILL,9',
           'OGHAM_SPRITE,0'] + STARS + [name + ',0' for name in DRAGON] + ['%s,%d' % (d, 40 + k) for k, d in enumerate(DISCS)] \
    + [name + ',0' for name in BRIDGES]
VARIABLES = (['FINCROIX', 'FINOGHAM', 'FINMERLE', 'Perle_cachee', 'Num_sequence_dragon', 'Time_nuage_transparent',
              'NuageTransparent', 'Action_nuage_bas', 'State_nuages_bas', 'FINPERLE', 'findisque1', 'findisque2']
             + ['pos_roue%d' % n for n in range(1, 6)]
             + [ 'frame_coffre_chine', 'BAGUETTE_PRISE', 'etoiles_fini', 'Etoiles_JustFinished', 'pz_etoile_started',
              'enable_pz_pirog', 'Puzzle_Lucioles_Fini', 'Puzzle_Lucioles_AutoWin', 'STATUE_VUE']
             + ['etat_etoile%d' % n for n in range(17)])
AXLE = ['AXE_5ROUES%d' % n for n in range(1, 6)]
ZONES = ['PRENDRE_BAGUETTE', 'ClicTezStatue', 'PIERRE_OGAM', 'CLIC_DRAGON', 'CLIC_NUAGE_GAUCHE', 'CLIC_NUAGE_DROITE'] + AXLE

SET_PIECE = 50
# The sounds the set pieces start: the cross laid (8) and any click on the
# stone (9), a star taken (114) and laid (115), the chest's four steps.
# The ogham stones' (4), the low clouds' (205 to 210).
SOUNDS = [4, 8, 9, 114, 115, 211, 212, 213, 214] + list(range(205, 211))
# The blackbird's answers and its ten songs.
BLACKBIRD_SOUNDS = ['merlem.apc', 'merleb.apc'] + ['merle%d.apc' % n for n in range(1, 11)]
STAR_POSITIONS = 17


def sections(lists):
    """The definitions' five sections with the puzzles' names appended."""
    characters, objects, subjects, variables, zones = lists
    characters, objects, subjects, variables, zones = g2setA.sections(
        [characters + CHARACTERS, objects + OBJECTS, subjects, variables + VARIABLES, zones + ZONES])
    characters, objects, variables = g2setB.sections(characters, objects, variables)
    return [characters, objects, subjects, variables, zones]


def chapter_lines():
    """Start in view 2 of the Irish world. The arrival scan after the cross
    lies on place 1 turns FINCROIX to 2, after the star map is won
    Etoiles_JustFinished to 2, after the fireflies Puzzle_Lucioles_AutoWin
    to 2; a click on the statue's character counts in STATUE_VUE."""
    return [
        '# chapter 0 of the synthetic set pieces',
        '/INIT',
        '/set (MONDE=1)',
        '/set (CHANGEWAM=bigile1.wam)',
        '/set (VUE=2)',
        '/FININIT',
        '/1', '/con (FINCROIX=1)', '/set (FINCROIX=2)',
        '/2', '/con (Etoiles_JustFinished=1)', '/set (Etoiles_JustFinished=2)',
        '/3', '/con (Puzzle_Lucioles_AutoWin=1)', '/set (Puzzle_Lucioles_AutoWin=2)',
        '/4', '/con (CLICPERSO=TEZ_STATUE)', '/set (STATUE_VUE++)',
    ]


def owned(w, entity_name, stem, definition, states):
    """An object entity whose id is written in the world file: the id of
    `definition` in #OBJETS#, which a definitions name longer than the
    file's 16 bytes cannot give when the world is loaded."""
    out = bytearray(w.entity(entity_name, stem, 2, definition, states))
    ident = len(w.OBJECTS) + [o.split(',')[0] for o in OBJECTS].index(definition)
    struct.pack_into('<i', out, 8 + 16 + 4, ident)
    return bytes(out)


def worlds(w):
    """The four worlds by file name; `w` is g2world (its chunk writers)."""
    def wam(place, views):
        return w.header() + b''.join(extra for extra in views[1]) + w.chunk(2, w.name(place, 16) + b'\x01\0\0\0') + b''.join(views[0]) \
            + w.chunk(1, b'')

    def plain(prefix, number, zones=()):
        return w.view('%s%03d.hnm' % (prefix, number), number, list(zones), [])

    # Irish: the cross's places straight ahead (1), right (2), behind (3)
    # and left (4); a move down to view 6.
    cross_zones = [w.zone(SET_PIECE, place, None, yaw) for place, yaw in ((1, 0.0), (2, 90.0), (3, 270.0), (4, 180.0))]
    cross_zones.append(w.zone(w.MOVE, 6, None, 90.0, 60.0))
    irish = [plain('ir', 2, cross_zones),
             plain('ir', 6, [w.zone(w.CLICK, 0, 'PIERRE_OGAM', 90.0), w.zone(4, 0, 'PIERRE_OGAM', 0.0), w.zone(w.MOVE, 2, None, 270.0)]),
             plain('ir', 42, [w.zone(w.CLICK, 0, 'PIERRE_OGAM', 90.0)]), plain('ir', 73, [w.zone(w.CLICK, 0, 'PIERRE_OGAM', 90.0), w.zone(w.CLICK, 0, 'PIERRE_OGAM', 0.0, 60.0),
                               w.zone(w.CLICK, 0, 'PIERRE_OGAM', 0.0, -60.0)])]
    irish_entities = [owned(w, 'CROIXBRIGIT', 'CROI', 'CROIXBRIGIT_SPRITE', [('A', 1, 2, 0, '', 0, 0, 1, 0)]),
                      owned(w, 'OGHAM', 'OGHA', 'OGHAM_SPRITE', [('A', 1, 6, 0, '', 0, 0, 1, 0)])]
    # Yucatan: star positions every 20 degrees from straight ahead.
    stars = [w.zone(SET_PIECE, n, None, 90.0 + 20.0 * n, 0.0, 9.0) for n in range(STAR_POSITIONS)]
    yucatan = [plain('yu', 121, stars),
               plain('yu', 122, [w.zone(w.CLICK, 0, 'ClicTezStatue', 0.0), w.zone(w.CLICK, 0, 'PRENDRE_BAGUETTE', 90.0)]),
               plain('yu', 402, [w.zone(w.CLICK, 0, 'ClicTezStatue', 90.0)]),
               plain('yu', 55, [w.zone(w.MOVE, 121, None, 90.0), w.zone(SET_PIECE, 3, None, 0.0)]),
               plain('yu', 198, [w.zone(w.MOVE, 121, None, 90.0)])] + g2setB.grid_views(w, plain)
    yucatan_entities = [owned(w, 'ETOILES', 'ETOI', 'Etoiles_Puz', [('A', 1, 121, 0, '', 0, 0, 1, 0)])] + g2setB.grid_entities(w)
    # The chest's place: the chest in each of views 1 to 7, the chopstick
    # hidden in view 5 where the chest is opened.
    chest = [plain('ss', v, [w.zone(w.CLICK, 0, 'PRENDRE_BAGUETTE', 90.0), w.zone(w.MOVE, 1, None, 270.0)] + g2setA.floor_zones(w, v))
             for v in range(1, 8)]
    axle = [w.zone(SET_PIECE, 1, None, 90.0)] + [w.zone(w.CLICK, 0, name, 180.0 + 20.0 * k, 0.0, 9.0) for k, name in enumerate(AXLE)]
    axle.append(w.zone(w.CLICK, 0, 'AXE_5ROUES', 0.0, 60.0))
    dragon_zones = [w.zone(w.MOVE, 5, None, 90.0), w.zone(w.CLICK, 0, 'CLIC_DRAGON', 0.0), w.zone(w.CLICK, 0, 'CLIC_NUAGE_GAUCHE', 180.0),
                    w.zone(w.CLICK, 0, 'CLIC_NUAGE_DROITE', 270.0)]
    chest += [plain('ss', 12), plain('ss', 13, axle), plain('ss', 31, dragon_zones)]
    chest_entities = [owned(w, 'COFFRE', 'COFF', 'COFFRE_CHINE', [('A', v, v, 0, '', 0, 0, 1, 1) for v in range(1, 8)]),
                      owned(w, 'BAGUETTE', 'BAGU', 'BAGUETTE', [('A', 1, 5, 0, '', 0, 0, 0, 1)])]
    # The dragon's view: its clouds and pearls, one frame each but the dragon's 60.
    chest_entities += [owned(w, name, 'DR%02d' % k, name, [('A', 1, 31, 0, '', 0, 0, 1, 1)]) for k, name in enumerate(DRAGON)]
    # The axle's view: the five discs, a frame a place.
    chest_entities += [owned(w, name, 'DI%02d' % k, name, [('A', 1, 13, 0, '', 0, 0, 0, 1)]) for k, name in enumerate(DISCS)]
    chest_entities.append(g2setA.statue_entities(w))
    fireflies = [plain('sh', 1, [w.zone(w.MOVE, 2, None, 90.0)] + g2setB.firefly_zones(w))]
    return {
        'bigile1.wam': wam('ILE', (irish, irish_entities)),
        'yucatan.wam': wam('TEMPLE', (yucatan, yucatan_entities)),
        'miniature.wam': wam('SALLE', (chest, chest_entities)),
        'voiles.wam': wam('VOILES', (fireflies, [])),
        **g2setB.worlds(w, wam, plain),
    }


def view_names():
    names = ['ir%03d.hnm' % v for v in (2, 6, 42, 73)] + ['yu%03d.hnm' % v for v in (121, 122, 402, 55, 198)]
    names += ['ss%03d.hnm' % v for v in list(range(1, 8)) + [12, 13, 31]] + ['sh001.hnm'] + g2setB.view_names()
    return names


def animations(w):
    """The set pieces' animated sprites: the cross (one frame per place),
    the star board (one per position), the chest (its five steps) and the
    chopstick."""
    out = {
        w.spw_name('CROI', 'A', 1, 2, 0): g2sprites.blinking(2, 100, 100, 4, 10),
        w.spw_name('OGHA', 'A', 1, 6, 0): g2sprites.blinking(2, 100, 100, 60, 100),
        w.spw_name('ETOI', 'A', 1, 121, 0): g2sprites.blinking(2, 100, 100, STAR_POSITIONS, 30),
        w.spw_name('BAGU', 'A', 1, 5, 0): g2sprites.blinking(2, 300, 100, 1, 60),
    }
    for v in range(1, 8):
        out[w.spw_name('COFF', 'A', v, v, 0)] = g2sprites.blinking(2, 200, 200, 5, 70)
    for k, name in enumerate(DRAGON):
        frames = 60 if name == 'DRAGON_NUAGE' else 2
        out[w.spw_name('DR%02d' % k, 'A', 1, 31, 0)] = g2sprites.blinking(2, 10 + 30 * k, 300, frames, 100)
    for k in range(len(DISCS)):
        out[w.spw_name('DI%02d' % k, 'A', 1, 13, 0)] = g2sprites.blinking(2, 10 + 30 * k, 300, 5, 170)
    return out


def piece_files(w, panorama, piece_worlds, names, sprites, sounds):
    """Set pieces' files by path: their worlds, their views' panoramas, their
    animated sprites and their numbered sounds."""
    out = {'wam/' + name: data for name, data in piece_worlds.items()}
    for name in names:
        out['datas_q2/warp/' + name] = panorama
    for name, data in sprites.items():
        out['datas_q2/spw/' + name] = data
    for number in sounds:
        out['datas_q2/apc/sound%03d.apc' % number] = w.g1media.voice(1000 + number)
    return out


def files(w, panorama):
    """Every file the set pieces add, by path."""
    out = piece_files(w, panorama, worlds(w), view_names(), animations(w), SOUNDS)
    for k, name in enumerate(BLACKBIRD_SOUNDS):
        out['datas_q2/apc/' + name] = w.g1media.voice(3000 + 100 * k)
    out.update(g2setB.files(w))
    out.update(piece_files(w, panorama, g2setA.worlds(w), g2setA.view_names(), g2setA.animations(w), g2setA.SOUNDS))
    return out
