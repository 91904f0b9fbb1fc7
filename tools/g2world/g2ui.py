#!/usr/bin/env python3
"""The interface part of the synthetic game-2 world (tools/g2world): the
objects that open overlays or become the dowsing rod, the script variables
the overlays and the rod read, the sprite banks of the rod ("baton.spr"),
the overlays ("form.spr", "anneau.spr", "boule.spr"), the subject icons of
the world ("sujtibet.spr") and a big picture ("grande.spr"), the chapter
sections that show a message, a big picture and take an object into the
bag (each waits for its value of the variable UIROW, set by a test before a
click), and the message lines of "loc\\Messages.txt".

Nothing here is taken from a real game: every byte is made up.
"""
import g2sprites

# Appended to the world's #OBJETS#: ids 3 to 7 after RIEN, CHEVAL, CLOCHE.
# The shaman ball names its bank and its hotspot (the altar's zone).
OBJECTS = ['BATON_SOURCE,3', 'FORMULAIRE_1,4', 'EVENTAIL,5', 'ANNEAU_GRAVE,6', 'BOULE_SHAMAN,7,boule.spr,AUTEL']
# Appended to the world's #VARIABLES#.
VARIABLES = ['essai_laby1', 'essai_laby2', 'essai_laby3', 'soluce_laby', 'SOURCIER', 'UIROW']

# The row a test asks for with (UIROW=n), and the command its section runs.
ROWS = [
    (1, 'MESSAGE_CLIC=MSG_BONJOUR'),
    (2, 'MESSAGE_CLIC=MSG_LONG'),
    (3, 'ViewBigSpr=grande.spr'),
    (4, 'ViewBigSpr=..\\spr\\grande.spr'),
    (5, 'SACADOS=CLOCHE'),
]

LONG_MESSAGE = ' '.join(['The long made-up message goes on'] * 6)


def chapter_lines():
    """Sections 20 and on: each clears its row and runs its command."""
    lines = []
    for row, command in ROWS:
        lines += ['/%d' % (19 + row), '/con (UIROW=%d)' % row, '/set (UIROW=0)', '/set (%s)' % command]
    return lines


def messages():
    """Message lines after the object names, ended by CR LF."""
    lines = ['MSG_BONJOUR=Welcome to the made-up monastery', 'MSG_LONG=' + LONG_MESSAGE]
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def squares(side, n, base):
    """A bank of n squares of their own colours, centred on their origin."""
    return g2sprites.spr_bank([(side, side, base + k, side // 2, side // 2) for k in range(n)])


def files():
    """The interface banks, by path."""
    return {
        'spr/baton.spr': squares(12, 6, 30),
        'spr/form.spr': squares(24, 8, 40),
        'spr/anneau.spr': squares(24, 1, 50),
        'spr/boule.spr': squares(10, 4, 60),
        'spr/sujtibet.spr': squares(20, 12, 70),
        'spr/grande.spr': squares(64, 1, 90),
    }
