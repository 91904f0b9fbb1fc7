#!/usr/bin/env python3
"""The menu pages of the synthetic game-3 installation (`--variant menus`):
the layouts "Datas/menu/desc/{page}.qvl" of the start page i_debut, the main
page i_princ, the load and save pages i_load and i_save, the tools and
options pages i_outil and i_option, the language pages i_langue_eng,
i_langue_fr and i_langue_dvd and the credits i_credit; their English
tooltips "Datas/loc/text/eng/{page}.txt"; their sprite banks for the widths
640, 800 and 1024 under "Datas/menu/spr_{width}/32bits/"; and a save folder
"save/" (beside "Datas", for the tests to hand to the game as its data
folder) with the saves 1, 2 and 4 of game slots 1 and 2 and their
thumbnails "save/spr_{width}/{save}.spr".

Elements carry no "pos": every sprite brings its own position (flag 0x800),
scaled to the bank's width from a 1024 x 768 page, so that one layout
serves the three widths as the game's do. Button banks hold four sprites
(rest, hover, pressed, greyed), each a rectangle of its own palette index;
the volume sliders twenty, one per step of five, the load page's block
slider SL_LOAD ten; the size button BT_RESOLUTION three (640, 800, 1024).
The pages draw sprite 40 of the interface bank as their pointer: `pointer`
gives it (an arrow 12 x 17 of palette index 41, light, edged with index
208, dark, its hot spot at the tip), which g3world.py puts in the bank of
this variant. g3world.py calls `files`.
"""


import g3spr

LANGUAGE = 'eng'
WIDTHS = {640: 480, 800: 600, 1024: 768}
KIND = 120  # state-coded runs, palette indices: the kind the menus' hit test reads
THUMB_KIND = 104  # the thumbnail encoder's kind
SLOTS = (1, 2)
SAVE_NUMBERS = (1, 2, 4)
THUMBS = {1024: (85, 65), 800: (65, 50), 640: (52, 40)}


# The interface bank's sprite that the menu pages draw as their pointer, and
# its palette indices (g3spr's made-up palette: light and dark).
POINTER = 40
POINTER_FILL = 41
POINTER_EDGE = 208


def pointer():
    """The menu pointer (rows, hot spot): an arrow whose tip is its hot spot,
    a triangle of 12 rows over a stem of 5."""
    rows = []
    for y in range(17):
        row = [None] * 12
        if y < 12:
            for x in range(y + 1):
                row[x] = POINTER_EDGE if x in (0, y) or y == 11 else POINTER_FILL
        else:
            for x in range(4, 8):
                row[x] = POINTER_EDGE if x in (4, 7) or y == 16 else POINTER_FILL
        rows.append(row)
    return rows, (0, 0)


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def element(name, kind, bank=None, extra=()):
    lines = ['#ELEMENT', '{', '  nomref ' + name, '  type ' + kind]
    if bank:
        lines.append('  nomspr ' + bank)
    lines += ['  ' + line for line in extra]
    return lines + ['}']


def button(name, extra=()):
    return element(name, 'BT_ANIME', 'bt\\' + name.lower(), ('soundOnClickUp clic', 'bulle on') + tuple(extra))


# Each page: its elements as (name, type, bank, extra lines); every bank
# named here is written at the place `PLACES` gives (x, y, w, h on a
# 1024 x 768 page).
def pages():
    fond = element('FOND', 'IMG', 'fond\\menu')
    out = {}
    out['i_debut'] = fond + sum((button('BT_LOAD%d' % n) for n in range(1, 6)), []) + button('BT_QUIT')
    greyed = ('selectable off', 'clickable off')
    out['i_princ'] = (fond + button('BT_LOAD', greyed) + button('BT_SAVE', greyed) + button('BT_OUTIL') + button('BT_OPTION')
                      + button('BT_QUIT') + button('BT_BACK', greyed)
                      + element('BT_CONFIRMATION', 'IMG_ANIME', 'bt\\bt_confirmation', ('clickable off', 'selectable off', 'fps 15')))
    load = list(fond)
    for n in range(1, 7):
        load += element('SAVE%d' % n, 'BT_ANIME', 'bt\\save%d' % n)
        load += element('SPR_SAVE%d' % n, 'IMG', None, ('displayed off',))
    load += element('SL_LOAD', 'SLIDER', 'bt\\sl_load', ('xmin 100', 'xmax 500'))
    out['i_load'] = load + button('BT_UP') + button('BT_DN') + button('BT_BACK')
    out['i_save'] = fond + button('BT_YES') + button('BT_NO')
    tools = list(fond)
    for n, name in enumerate(('SL_MASTER', 'SL_SFX', 'SL_VOICE', 'SL_MUSIC')):
        tools += element(name, 'SLIDER', 'bt\\slider%d' % n, ('xmin 100', 'xmax 500'))
    out['i_outil'] = tools + button('BT_BACK')
    options = list(fond)
    for name in ('BT_SMOOTH', 'BT_NOSMOOTH', 'BT_16BITS', 'BT_32BITS', 'BT_TEXTURE', 'BT_VISEUR', 'BT_SOURIS', 'BT_TITRE'):
        options += element(name, 'BT_LOCK', 'bt\\' + name.lower())
    options += element('BT_RESOLUTION', 'BT_LOCK1', 'bt\\bt_resolution')
    options += element('LED_text', 'IMG', 'bt\\led_text')
    out['i_option'] = options + button('BT_LANGUE') + button('BT_BACK')
    for variant in ('eng', 'fr', 'dvd'):
        page = list(fond)
        for n, code in enumerate(('eng', 'fr', 'de'), 1):
            page += element('LANGUE%d' % n, 'IMG', 'lan_%s_' % code)
            page += element('SOUSTITRE%d' % n, 'IMG', 'st_%s_' % code)
        page += element('LED_LG', 'IMG', 'bt\\led_lg') + element('LED_ST', 'IMG', 'bt\\led_st')
        out['i_langue_' + variant] = page + button('BT_LG_UP') + button('BT_LG_DN') + button('BT_ST_UP') + button('BT_ST_DN') + button('BT_BACK')
    credit = []
    for n in range(1, 4):
        credit += element('IMGFOND%d' % n, 'IMG', 'fond\\credit%d' % n)
    out['i_credit'] = credit + element('BT_BACK', 'BT_ANIME', 'bt\\bt_back')
    return out


def places():
    """Every bank name with its place on a 1024 x 768 page and its sprite count."""
    out = {'fond\\menu': ((0, 0, 1024, 768), 1)}
    for n in range(1, 4):
        out['fond\\credit%d' % n] = ((0, 0, 1024, 768), 1)
    grid = ['bt_load1', 'bt_load2', 'bt_load3', 'bt_load4', 'bt_load5', 'bt_quit', 'bt_load', 'bt_save', 'bt_outil',
            'bt_option', 'bt_back', 'bt_yes', 'bt_no', 'bt_up', 'bt_dn', 'bt_langue', 'bt_lg_up', 'bt_lg_dn', 'bt_st_up',
            'bt_st_dn', 'bt_smooth', 'bt_nosmooth', 'bt_16bits', 'bt_32bits', 'bt_texture', 'bt_viseur', 'bt_souris', 'bt_titre',
            'led_text', 'led_lg', 'led_st']
    for k, name in enumerate(grid):
        out['bt\\' + name] = ((40 + 120 * (k % 8), 80 + 64 * (k // 8), 100, 40), 4)
    out['bt\\bt_confirmation'] = ((400, 600, 200, 40), 4)
    out['bt\\bt_resolution'] = ((40, 400, 100, 40), 3)
    out['bt\\sl_load'] = ((100, 700, 400, 40), 10)
    for n in range(1, 7):
        out['bt\\save%d' % n] = ((540, 200 + 90 * (n - 1), 400, 60), 4)
    for n in range(4):
        out['bt\\slider%d' % n] = ((100, 400 + 60 * n, 400, 40), 20)
    for n, code in enumerate(('eng', 'fr', 'de')):
        out['lan_%s_' % code] = ((100 + 200 * n, 500, 160, 40), 3)
        out['st_%s_' % code] = ((100 + 200 * n, 600, 160, 40), 3)
    return out


def tooltips(page):
    names = {
        'i_debut': ['BT_LOAD%d' % n for n in range(1, 6)] + ['BT_QUIT'],
        'i_princ': ['BT_LOAD', 'BT_SAVE', 'BT_OUTIL', 'BT_OPTION', 'BT_QUIT', 'BT_BACK'],
        'i_save': ['BT_YES', 'BT_NO'],
        'i_outil': ['BT_BACK'],
        'i_option': ['BT_LANGUE', 'BT_BACK'],
        'i_langue': ['BT_BACK'],
    }[page]
    lines = []
    for name in names:
        lines += ['#ELEMENT ' + name, '{', 'bulle ' + name.replace('BT_', '').capitalize(), '}']
    return crlf(lines)


def bank_for(width, place, count):
    """`count` sprites of the place scaled to `width`, sprite k in palette index 20 + k."""
    (x, y, w, h), scale = place, width / 1024.0
    sx, sy, sw, sh = int(x * scale), int(y * scale), max(2, int(w * scale)), max(2, int(h * scale))
    sprites = [(g3spr.rectangle(sw, sh, 20 + k), (0, 0)) for k in range(count)]
    return g3spr.bank(KIND, sprites, positions=[(sx, sy)] * count, magic=b'SPRZELK1')


def save_text(slot, number):
    date = '%02d/%02d/26 10:%02d:00' % (slot, number, number)
    lines = ['CurrentCD = 1', 'DateAndTime = ' + date, 'Wam = hoggar.wam', 'Monde = 1', 'Vue = 1', 'Chapitre = 1',
             'NBFlag = 1', '%d = %d' % (slot, number), 'NBObjet = 0', '//== Sauvegarde des dialogues ==', 'NBPersoAvecDial = 0']
    lines += ['Quaternion%d = 0.000000' % k for k in range(4)]
    return ''.join(line + '\n' for line in lines).encode('latin-1')


def thumbnail(slot, number, width):
    w, h = THUMBS[width]
    return g3spr.bank(THUMB_KIND, [(g3spr.rectangle(w, h, 10 * slot + number), (0, 0))], magic=b'SPRZELK1')


def files():
    """The menu pages' files, by path."""
    out = {}
    for page, lines in pages().items():
        out['Datas/menu/desc/%s.qvl' % page] = crlf(lines)
    for page in ('i_debut', 'i_princ', 'i_save', 'i_outil', 'i_option', 'i_langue'):
        out['Datas/loc/text/%s/%s.txt' % (LANGUAGE, page)] = tooltips(page)
    for width in WIDTHS:
        for name, (place, count) in places().items():
            out['Datas/menu/spr_%d/32bits/%s.spr' % (width, name.replace('\\', '/'))] = bank_for(width, place, count)
    for slot in SLOTS:
        for number in SAVE_NUMBERS:
            name = 'game%d_%d.sav' % (slot, number)
            out['save/' + name] = save_text(slot, number)
            for width in THUMBS:
                out['save/spr_%d/%s.spr' % (width, name)] = thumbnail(slot, number, width)
    return out



