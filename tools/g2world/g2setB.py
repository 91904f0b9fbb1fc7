"""The fireflies, the marble grids and the octopus fight in the synthetic
game-2 installation's puzzles variant (g2puzzles.py calls this module):

- "voiles.wam", view 1 ("sh001.hnm"): move zones of the values 1 to 6 (the
  fireflies), 0, 8 and 200 beside the view's move zone of value 2;
- "yucatan.wam": views 64 and 75 beside view 55, the three boards
  "SPW_BASE5A" to "SPW_BASE5C" (80 frames shown through their frame
  tables), the marble bank "spr\\sprboul.spr" and the sounds 100 to 102;
- "quelvara.wam": views 1 to 19 ("qv001.hnm" ...), each with a move zone to
  the next view; view 3 also has two zones of kind 1967. The world's octopus
  entities: "GDP_CORPS_V1" (the view-16 body, two frames) and "GDP_TENTA1"
  (six parts of 64 frames), both shown in view 16; "PTP_CORPS_V2" and
  "PTP_TENTA2" in view 3, which the fight never takes; the sight bank
  "spr\\viseur.spr";
- "annulair.wam": view 16 ("qv016.hnm") whose tentacle "GDP_FUITE1" has
  the sprite stem "..\\": its sprite name would leave the sprite folder,
  where "datas_q2\\A1016000.SPW" waits to show it is never read.

Nothing here is taken from a real game.
"""
import g2sprites

CHARACTERS = ['GDP_CORPS_V1', 'GDP_TENTA1', 'PTP_CORPS_V2', 'PTP_TENTA2', 'GDP_FUITE1']
BOARDS = ['SPW_BASE5A', 'SPW_BASE5B', 'SPW_BASE5C']
OBJECTS = [b + ',0' for b in BOARDS] + ['CRISTAL_ENGLOUTI,5']
VARIABLES = (['NbLucioleAllumed'] + ['OrdreMandala%d' % n for n in (0, 1, 2, 3, 4, 5, 6, 40)]
             + ['resetmaya%d' % n for n in (1, 2, 3)] + ['finmaya%d' % n for n in (1, 2, 3)]
             + ['EnergieJoueur'] + ['BigTenta%dDied' % n for n in range(1, 7)] + ['PoulpeWarp%d' % n for n in range(1, 20)])
FIREFLY_ZONES = [1, 3, 4, 5, 6, 0, 8, 200]
GRID_VIEWS = [55, 64, 75]
PART_FRAMES = 64
OPEN_ZONE = 1967
SET_PIECE = 50


def sections(characters, objects, variables):
    """The names this module adds to three sections of the definitions."""
    return characters + CHARACTERS, objects + OBJECTS, variables + VARIABLES


def firefly_zones(w):
    """The fireflies' move zones, every 30 degrees from behind the view."""
    return [w.zone(w.MOVE, value, None, 180.0 + 30.0 * k, 0.0, 10.0) for k, value in enumerate(FIREFLY_ZONES)]


def grid_views(w, plain):
    """Views 64 and 75 of the Yucatan world (view 55 is g2puzzles')."""
    return [plain('yu', v, [w.zone(w.MOVE, 121, None, 90.0), w.zone(SET_PIECE, 3, None, 0.0)]) for v in GRID_VIEWS[1:]]


def grid_entities(w):
    return [w.entity(name, 'SB%02d' % k, 2, name, [('A', 1, view, 0, '', 0, 0, 1, 0)])
            for k, (name, view) in enumerate(zip(BOARDS, GRID_VIEWS))]


def octopus_entities(w, hostile=False):
    body = w.entity('GDP_CORPS_V1', 'GCV1', 1, 'GDP_CORPS_V1', [('A', 1, 16, 0, '', 0, 0, 1, 1)])
    if hostile:
        return [body, w.entity('GDP_FUITE1', '..\\', 1, 'GDP_FUITE1', [('A', 1, 16, 0, '', 0, 0, 1, 1)])]
    parts = [('A', n, 16, 0, '', 0, 0, 1, 1) for n in range(1, 7)]
    return [body, w.entity('GDP_TENTA1', 'GTE1', 1, 'GDP_TENTA1', parts),
            w.entity('PTP_CORPS_V2', 'PCV2', 1, 'PTP_CORPS_V2', [('A', 1, 3, 0, '', 0, 0, 1, 1)]),
            w.entity('PTP_TENTA2', 'PTE2', 1, 'PTP_TENTA2', [('A', 1, 3, 0, '', 0, 0, 1, 1)])]


def worlds(w, wam, plain):
    """The octopus's two worlds by file name; `wam` and `plain` are
    g2puzzles' world and view writers."""
    views = []
    for v in range(1, 20):
        zones = [w.zone(w.MOVE, v % 19 + 1, None, 90.0)]
        if v == 3:
            zones += [w.zone(OPEN_ZONE, 4, None, 180.0), w.zone(OPEN_ZONE, 5, None, 270.0)]
        views.append(plain('qv', v, zones))
    return {
        'quelvara.wam': wam('QUELVARA', (views, octopus_entities(w))),
        'annulair.wam': wam('ANNEAU', ([plain('qv', 16, [w.zone(w.MOVE, 16, None, 90.0)])], octopus_entities(w, True))),
    }


def view_names():
    return ['yu%03d.hnm' % v for v in GRID_VIEWS[1:]] + ['qv%03d.hnm' % v for v in range(1, 20)]


def files(w):
    """The sprites, banks and sounds this module adds, by path."""
    out = {}
    for k, view in enumerate(GRID_VIEWS):
        out['datas_q2/spw/' + w.spw_name('SB%02d' % k, 'A', 1, view, 0)] = g2sprites.blinking(2, 100 + 30 * k, 100, 80, 100)
    out['datas_q2/spw/' + w.spw_name('GCV1', 'A', 1, 16, 0)] = g2sprites.blinking(0, 200, 200, 2, 60)
    for n in range(1, 7):
        out['datas_q2/spw/' + w.spw_name('GTE1', 'A', n, 16, 0)] = g2sprites.blinking(0, 40 * n, 100, PART_FRAMES, 100)
    for stem in ('PCV2', 'PTE2'):
        out['datas_q2/spw/' + w.spw_name(stem, 'A', 1, 3, 0)] = g2sprites.blinking(0, 100, 300, 2, 70)
    out['datas_q2/' + w.spw_name('', 'A', 1, 16, 0)] = g2sprites.blinking(0, 0, 0, 2, 90)
    out['spr/sprboul.spr'] = g2sprites.spr_bank([(12, 12, 20 + k, 6, 6) for k in range(5)])
    out['spr/viseur.spr'] = g2sprites.spr_bank([(20, 20, 40 + k, 10, 10) for k in range(3)])
    for number in (100, 101, 102, 300, 301, 302, 303, 304):
        out['datas_q2/apc/sound%03d.apc' % number] = w.g1media.voice(2000 + number)
    return out
