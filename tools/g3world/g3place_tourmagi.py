#!/usr/bin/env python3
"""The tower game in the places variant: "tourmagi.wam" with a view for
every cell 39 to 99 (the player is taken to the view of its cell), the
throw zone "TAS_ZONE_CASESUIV" in the definitions, and the demon's four
markers "TAS_DEMONPLUS1", "TAS_DEMONPLUS2", "TAS_DEMONMOINS1" and
"TAS_DEMONMOINS2" as entities of two tracks each, whose banks
"pd" + letter + track + "000000.spw" lie in world 1's bank folder.

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import g2world
import g3anims
import g3place_couloir as place

MARKERS = [('TAS_DEMONPLUS1', 'a'), ('TAS_DEMONPLUS2', 'b'), ('TAS_DEMONMOINS1', 'c'), ('TAS_DEMONMOINS2', 'd')]
CELLS = list(range(39, 100))


def add_files(out, world):
    place.add_names(out, world, objects=[name for name, _ in MARKERS])
    zones = list(world.ZONES)
    if 'TAS_ZONE_CASESUIV' not in zones:
        world.ZONES = zones + ['TAS_ZONE_CASESUIV']
        out['Datas/scenar/defnames.con'] = world.defnames()
    entities = [(name, 'TD%s' % letter.upper(), 2, name, [('A', 1, 0, place.SHOWN_PLAYING), ('A', 2, 0, place.SHOWN_PLAYING)])
                for name, letter in MARKERS]
    out['Datas/wam/tourmagi.wam'] = place.place_world('tourmagi', [(c, [g2world.zone(3, 1, 'TAS_ZONE_CASESUIV', 0.0)]) for c in CELLS],
                                                      entities)
    for k, (_name, letter) in enumerate(MARKERS):
        for track in (1, 2):
            out[place.SPW + 'pd%s%d000000.spw' % (letter, track)] = g3anims.face_bank(2, 60 + 4 * k, (40, 40))
