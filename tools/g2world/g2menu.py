#!/usr/bin/env python3
"""The in-game menu of the synthetic game-2 world: the sprite banks of
"spr/menu/" (every widget, the save pictures, the cursor, the disc
buttons), the five 640x480 page backgrounds and the sixteen credits
pictures (run-length TGA files, 24 bits, top row first), "loc/Menu.txt"
with every section and line the pages ask for, and "loc/Credits.txt".

Bank number k (its place in BANKS) draws sprite s as a 40x40 square of
palette colour 20 + 3k + min(s, 2), centred on its hot spot; a page
background n (its place in BACKGROUNDS) is one colour, blue 40n, green
0x80, red 0x10; credits picture n is red 8n.

Nothing here is taken from a real game: every byte is made up.
"""
import struct

import g2sprites

BANKS = [
    'a_load.spr', 'a_save.spr', 'c_opt.spr', 'c_son.spr', 'c_load.spr', 'a_exit.spr', 'a_toolbx.spr', 'a_baffle.spr',
    'a_disc.spr', 'c_yn.spr', 'b_oui.spr', 'b_non.spr', 'c_player.spr', 'b_gala.spr', 'b_lune.spr', 'b_sol.spr',
    'b_star.spr', 'b_ter.spr', 'b_back.spr', 's_sub.spr', 's_cross.spr', 's_xyinv.spr', 'b_rezo.spr', 'm_son.spr',
    'g_son.spr', 'a_harpe.spr', 'a_hp.spr', 'a_cloche.spr', 'save.spr', 'g_load.spr', 'm_load.spr', 'b_erase.spr',
    'b_cd1.spr', 'b_cd2.spr', 'b_cd3.spr', 'b_cd4.spr', 'a_wait.spr', 'b_dfull.spr', 'b_derr.spr', 'curseur.spr',
]
BACKGROUNDS = ['f_player.tga', 'f_main.tga', 'f_option.tga', 'f_son.tga', 'f_load.tga']
SIDE = 40
FRAMES = 20  # the menu's animations have 20 frames

# Sections of "Menu.txt" and how many lines the pages read of each.
SECTIONS = [('MainMenu', 11), ('PlayerMenu', 7), ('OptionsMenu', 10), ('SoundMenu', 6), ('LoadMenu', 5),
            ('CDMenu', 4), ('Messages', 4)]


def bank(k):
    return g2sprites.spr_bank([(SIDE, SIDE, 20 + 3 * k + min(s, 2), SIDE // 2, SIDE // 2) for s in range(FRAMES)])


def tga(width, height, bgr):
    """A type-10 TGA of one colour: runs of at most 128 pixels."""
    out = bytearray(struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0x20))
    left = width * height
    while left:
        n = min(left, 128)
        out += bytes([0x80 | (n - 1)]) + bytes(bgr)
        left -= n
    return bytes(out)


def background(n):
    return tga(640, 480, (40 * n, 0x80, 0x10))


def menu_txt():
    lines = ['; menu texts of the synthetic game']
    for name, count in SECTIONS:
        lines.append('[%s]' % name)
        lines += ['%s %d' % (name, n) for n in range(count)]
    return ('\r\n'.join(lines) + '\r\n').encode('latin-1')


def credits_txt():
    return b'[BeginPage]\r\nMade-up credits\r\n\r\n#The synthetic game\r\n[EndPage]\r\n'


def files():
    """The menu's files, by path."""
    out = {}
    for k, name in enumerate(BANKS):
        out['spr/menu/' + name] = bank(k)
    for n, name in enumerate(BACKGROUNDS):
        out['spr/menu/' + name] = background(n)
    for n in range(1, 17):
        out['spr/menu/f_cred%02d.tga' % n] = tga(640, 480, (0, 0, 8 * n))
    out['loc/Credits.txt'] = credits_txt()
    return out
