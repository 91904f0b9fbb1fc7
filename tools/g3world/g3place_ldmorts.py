#!/usr/bin/env python3
"""The land of the dead in the places variant: "ldmorts.wam" with the
animations its four puzzles look for (g3place_kit.py's world file), and
the names of its objects, of the psychopomp and of his subjects.

Slots by view, in load order (F: frame table, 1: one frame at a time):

- views 2, 3, 4 and 20, the chest: 0 LDM_COUVERCLE F, 1 LDM_PLUMES F,
  2 LDM_BALANCE F, 3 LDM_OUVERTURE F (the lid's opening, which ends after
  4 frames once a hook plays it), 4-13 LDM_PLUME0 to LDM_PLUME9 F;
- views 7 to 10, the Isis board: LDM_ISISKI0-11 then LDM_ISISKS0-11, F;
- view 11, the fisherman: 0 LDM_BALANCEPE F, 1 LDM_POISSON2 F hidden,
  2 LDM_PECHEUR 1 (clickable), 3 LDM_PESEE F (the weighing, 4 frames),
  4 LDM_PESEE_G F, 5 LDM_FILET F, 6 LDM_PESEE_D F;
- views 28 and 30, the ankh coffer: 0 ANK_MUR F, 1 ANK_SOL F,
  2 ANK_SCARABEE F, 3 ANK_COUVERCLE F (its opening ends after 5 frames).

Nothing here is taken from a real game. g3places.py calls `add_files`.
"""
import g3place_kit as kit

PLACE = 'ldmorts.wam'
FEATHERS = ['LDM_PLUME%d' % k for k in range(10)]
LOWER = ['LDM_ISISKI%d' % k for k in range(12)]
UPPER = ['LDM_ISISKS%d' % k for k in range(12)]
CHEST = ['LDM_COUVERCLE', 'LDM_PLUMES', 'LDM_BALANCE', 'LDM_OUVERTURE']
FISHERMAN = ['LDM_BALANCEPE', 'LDM_POISSON2', 'LDM_PECHEUR', 'LDM_PESEE', 'LDM_PESEE_G', 'LDM_FILET', 'LDM_PESEE_D']
COFFER = ['ANK_MUR', 'ANK_SOL', 'ANK_SCARABEE', 'ANK_COUVERCLE']
OBJECTS = CHEST + FEATHERS + ['LDM_CLEFCOFFRE', 'LDM_BALANCE_PR'] + LOWER + UPPER + FISHERMAN + COFFER
SUBJECTS = ['DIAL_TOUTES_PLUMES', 'DIAL_PLUME_CHOISIE', 'DIAL_CLEF_PLUMES', 'DIAL_COFFRE_PLUMES', 'DIAL_BALANCE',
            'DIAL_PLACE_BALANCE', 'DIAL_GP']


def views():
    chest = [kit.slot(name) for name in CHEST[:3]] + [kit.slot('LDM_OUVERTURE', end=5)] + [kit.slot(f) for f in FEATHERS]
    isis = [kit.slot(name) for name in LOWER + UPPER]
    fisherman = [kit.slot('LDM_BALANCEPE'), kit.slot('LDM_POISSON2', shown=0),
                 kit.slot('LDM_PECHEUR', mode=kit.ONE_FRAME, click=1), kit.slot('LDM_PESEE', end=5),
                 kit.slot('LDM_PESEE_G', end=5), kit.slot('LDM_FILET'), kit.slot('LDM_PESEE_D', end=5)]
    coffer = [kit.slot(name) for name in COFFER[:3]] + [kit.slot('ANK_COUVERCLE', end=6)]
    out = {view: chest for view in (2, 3, 4, 20)}
    out.update({view: isis for view in (7, 8, 9, 10)})
    out[11] = fisherman
    out.update({view: coffer for view in (28, 30)})
    return out


def add_files(out, world):
    kit.add_names(out, world, objects=OBJECTS, characters=['CHF_PSYCHOP'],
                  subjects=['%s,%d' % (name, 2 + k) for k, name in enumerate(SUBJECTS)], variables=['LDM_CARREAUENMAIN'])
    kit.add_place(out, world, PLACE, views())
