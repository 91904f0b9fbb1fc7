"""Discs, click zones and saves of the 2004 edition as tools/g3world writes
it (--edition 2004, called from g3e2004.py and g3e2004_boot.py):

- the disc-dependent sprite banks in "cd0/datas/spr": "invent02.spr" (9
  sprites; the first disc's "invent01.spr" with 7, "fleche.SPR" and
  "suiveurs.spr" come with the inventory, g3e2004_inventory.py), the subjects
  banks of the 800-pixel screen "suj0164.spr" (2) and "suj0264.spr" (4);
  disc 3 has none of its banks;
- the objects DISQUE_1 and DISQUE_2, whose names have the same letters;
- the click zone TRAPPE in view 2, disabled in the world file;
- a save folder "save" with "game1_1.sav", a game on disc 2 in view 1 with
  DISQUE_2 in the bag, PORTE of view 2 and the already disabled TRAPPE
  switched off, the guide hidden, the full-screen sprite given with a folder
  part, PLAYERNAME 3 and the ship rolling; "game1_2.sav", damaged: disc 9,
  a zone table for zones the world lacks, an unknown object, a PLAYERNAME
  past the player table and a sprite name ".."; and "game1_3.sav", whose
  object count says a million.

Every byte here is made up.
"""
import g3spr

OBJECTS = ['DISQUE_1,3', 'DISQUE_2,4']
# TRAPPE in the world file: zone number 5, a click zone's value disabled.
TRAPPE_NUMBER = 5
DISABLED = 88888
VARIABLE_COUNT = 300


def banks():
    def sprites(n, colour):
        return g3spr.bank(120, [(g3spr.rectangle(10 + k, 8, colour + k), (0, 0)) for k in range(n)])
    spr = 'cd0/datas/spr/'
    return {
        spr + 'invent02.spr': sprites(9, 40),
        spr + 'suj0164.spr': sprites(2, 60),
        spr + 'suj0264.spr': sprites(4, 80),
    }


def extra_zones(game3):
    """The zones appended to view 2."""
    return [game3.g2world.zone(DISABLED + game3.CLICK, TRAPPE_NUMBER, 'TRAPPE', 90.0)]


def save_text(game3, fields):
    """A save in the 2004 text layout (LF line ends)."""
    names = game3.g2world.KEY_VARIABLES + game3.Q3_VARIABLES + game3.WORLD_VARIABLES
    variables = [0] * VARIABLE_COUNT
    for name, value in fields.get('variables', {}).items():
        variables[names.index(name)] = value
    lines = ['CurrentCD = %d' % fields['cd'], 'DateAndTime = 03/09/04 14:05:07', 'Wam = ' + fields['wam'],
             'Monde = 1', 'Vue = %d' % fields['vue'], 'Chapitre = %d' % game3.NEW_GAME_CHAPTER]
    lines += [str(v) for v in variables]
    lines += ['NBFlag = 0', 'NBObjet = %d' % fields.get('object_count', len(fields['objects']))] + fields['objects']
    lines += ['//== Sauvegarde des dialogues ==', 'NBPersoAvecDial = 0']
    lines.append('NBSpwHideTable = %d' % len(fields['hide']))
    for entry in fields['hide']:
        lines += ['Id = %d' % entry[0], 'Type = %d' % entry[1], 'Etat = %d' % entry[2]]
    lines.append('NBZoneTable = %d' % fields.get('zone_count', len(fields['zones'])))
    for entry in fields['zones']:
        lines += ['Id = %d' % entry[0], 'Type = %d' % entry[1], 'Vue = %d' % entry[2], 'Etat = %d' % entry[3]]
    lines.append('SprPleinEcran = ' + fields['sprite'])
    lines += ['Quaternion0 = 0.000000', 'Quaternion1 = 0.000000', 'Quaternion2 = 0.000000', 'Quaternion3 = 1.000000']
    return ''.join(line + '\n' for line in lines).encode('latin-1')


def saves(game3):
    guide = game3.CHARACTERS.index('GUIDE')
    porte = game3.ZONES.index('PORTE')  # PORTE's zone number: its definitions id
    good = save_text(game3, {
        'cd': 2, 'wam': 'hoggar.wam', 'vue': 1,
        'variables': {'PLAYERNAME': 3, 'TANGAGEWARP': 1, 'VISITE': 4},
        'objects': ['DISQUE_2', 'CLE'],
        'hide': [(guide, 1, 0)],
        'zones': [(porte, game3.CLICK, 2, 0), (porte, game3.CLICK, 1, 1), (TRAPPE_NUMBER, game3.CLICK, 2, 0)],
        'sprite': '..\\spr\\carte.spr  ',
    })
    damaged = save_text(game3, {
        'cd': 9, 'wam': 'hoggar.wam', 'vue': 1,
        'variables': {'PLAYERNAME': 16},
        'objects': ['DISQUE_9', 'LAMPE'], 'object_count': 2,
        'hide': [(77, 1, 1)],
        'zones': [(41, game3.CLICK, 9, 0), (porte, 7, 1, 0)],
        'sprite': '..',
    })
    lying = save_text(game3, {
        'cd': 1, 'wam': 'hoggar.wam', 'vue': 1,
        'objects': ['CLE'], 'object_count': 1000000,
        'hide': [], 'zones': [(porte, game3.CLICK, 1, 0)], 'zone_count': -5,
        'sprite': '',
    })
    return {'save/game1_1.sav': good, 'save/game1_2.sav': damaged, 'save/game1_3.sav': lying}


def files(game3):
    return banks() | saves(game3)
