#!/usr/bin/env python3
"""The menu page files of the synthetic game-3 installation: the main menu's
layout "Datas/menu/desc/i_princ.qvl" (CR LF lines, as the game's), its
English tooltips "Datas/loc/text/eng/i_princ.txt" and the background bank
it names, "Datas/menu/spr_800/32bits/fond/menu.spr" (one 64x48 sprite of
kind 104). g3world.py calls `files`.

The hostile variant's layout names a bank that climbs out of the data
folder and ends inside an element's text block; its tooltips end inside an
open block.
"""
import g3spr

LANGUAGE = 'eng'
PAGE = 'i_princ'


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def layout(variant):
    background = '..\\..\\escape' if variant == 'hostile' else 'fond\\menu'
    lines = [
        '#SOUND_WHEN_OPENED menu_open',
        '#ELEMENT',
        '{',
        '  nomref fond',
        '  nomspr ' + background,
        '  type IMG',
        '  pos 0 0 0 0',
        '}',
        '#ELEMENT',
        '{',
        '  nomref bt_load',
        '  nomspr fond\\menu',
        '  type BT_ANIME',
        '  link i_load',
        '  soundOnClickUp clic',
        '  pos 100.5 200 0 0',
        '  fps 25',
        '  bulle on',
        '  text on',
        '  {',
        '    font QvlFont_Bulle',
        '    color 255 224 0',
        '    align center top',
        '  }',
        '}',
        '#ELEMENT',
        '{',
        '  nomref bt_quit',
        '  type CLICK_TEXT',
    ]
    if variant == 'hostile':
        lines += ['  text on', '  {', '    color 1 2 3']
    else:
        lines += ['}']
    return crlf(lines)


def tooltips(variant):
    lines = [
        '#ELEMENT bt_load',
        '{',
        'bulle Charger une partie',
        'texte',
        '{',
        '  Reprendre une partie',
        '',
        'sauvegard\xe9e',
        '}',
        '}',
        '#ELEMENT bt_none',
        '{',
        'bulle nobody',
        '}',
    ]
    if variant == 'hostile':
        lines += ['#ELEMENT bt_quit', '{', 'texte', '{', 'never closed']
    return crlf(lines)


def files(variant):
    """The menu page's files, by path."""
    rows = g3spr.rectangle(64, 48, 7, (8, 8, 16, 8))
    return {
        'Datas/menu/desc/%s.qvl' % PAGE: layout(variant),
        'Datas/loc/text/%s/%s.txt' % (LANGUAGE, PAGE): tooltips(variant),
        'Datas/menu/spr_800/32bits/fond/menu.spr': g3spr.bank(104, [(rows, (0, 0))], magic=b'SPRZELK1'),
    }
