#!/usr/bin/env python3
"""The synthetic game-2 program and the identification rows that name it.

The program is a PE32 image that is never run: a DOS header, the PE
headers with a chosen time stamp, and one ".data" section holding the rest
of the file (the layout of libs/quelvara_test_support/pe_programs.h). A
row names the addresses of the program's place-sound listener tables (0
when it holds none).

The rows go to the file that QUELVARA_BRISEL_EXTRA_BUILDS names: one row a
line, tab-separated, the row's kind first ("quelvara2-build",
"quelvara2-menu"), then key=value fields; "#" starts a comment line.

Nothing here is taken from a real game: every byte is made up.
"""
import hashlib
import os
import struct

FILE_ALIGN = 0x200
SECTION_RVA = 0x1000
IMAGE_BASE = 0x400000
PE_AT = 0x80


def pe_program(size, timestamp, fill):
    raw = size - FILE_ALIGN
    virtual_size = (raw + 0xFFF) & ~0xFFF
    out = bytearray(size)
    out[0:2] = b'MZ'
    struct.pack_into('<I', out, 60, PE_AT)
    out[PE_AT:PE_AT + 4] = b'PE\0\0'
    # COFF header: i386, one section, time stamp, optional header size, a 32-bit executable.
    struct.pack_into('<HHIIIHH', out, PE_AT + 4, 0x14C, 1, timestamp, 0, 0, 224, 0x0102)
    o = PE_AT + 24
    struct.pack_into('<HBB', out, o, 0x10B, 6, 0)
    struct.pack_into('<I', out, o + 4, raw)            # SizeOfCode
    struct.pack_into('<III', out, o + 16, SECTION_RVA, SECTION_RVA, SECTION_RVA)
    struct.pack_into('<III', out, o + 28, IMAGE_BASE, 0x1000, FILE_ALIGN)
    struct.pack_into('<H', out, o + 40, 4)              # MajorOperatingSystemVersion
    struct.pack_into('<H', out, o + 48, 4)              # MajorSubsystemVersion
    struct.pack_into('<II', out, o + 56, SECTION_RVA + virtual_size, FILE_ALIGN)
    struct.pack_into('<H', out, o + 68, 2)              # Subsystem: Windows GUI
    struct.pack_into('<IIII', out, o + 72, 0x100000, 0x1000, 0x100000, 0x1000)
    struct.pack_into('<I', out, o + 92, 16)             # NumberOfRvaAndSizes
    s = o + 224
    struct.pack_into('<8sIIIIIIHHI', out, s, b'.data', virtual_size, SECTION_RVA, raw, FILE_ALIGN, 0, 0, 0, 0,
                     0xC0000040)
    pattern = fill.encode('latin-1')
    for i in range(raw):
        out[FILE_ALIGN + i] = pattern[i % len(pattern)]
    return bytes(out)


def md5(data):
    return hashlib.md5(data).hexdigest()


def row_line(kind, fields):
    for key, value in fields:
        text = str(value)
        if '\t' in text or '\n' in text or '=' in key:
            raise SystemExit('a row field may not hold a tab or a line end: %s' % key)
    return '\t'.join([kind] + ['%s=%s' % (key, value) for key, value in fields])


def build_row(build_id, label, version, program, timestamp, listeners=(0, 0, 0)):
    return row_line('quelvara2-build', [
        ('id', build_id),
        ('label', label),
        ('version', version),
        ('size', len(program)),
        ('timestamp', '0x%08x' % timestamp),
        ('md5', md5(program)),
        ('name_records_at', listeners[0]),
        ('records_from', listeners[1]),
        ('records_to', listeners[2]),
        ('flag_a', 1),
        ('flag_b', 0),
        ('flag_c', 0),
    ])


def menu_row(menu_txt, language):
    return row_line('quelvara2-menu', [('size', len(menu_txt)), ('md5', md5(menu_txt)), ('language', language)])


def add_rows(path, lines):
    """Appends the rows the file does not hold yet, so that several
    generated folders can share one file."""
    known = set()
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            known = set(line.rstrip('\n') for line in f)
    fresh = [line for line in lines if line not in known]
    if not known:
        fresh.insert(0, '# Made-up game builds for tests (tools/g2world); not real editions.')
    with open(path, 'a', encoding='utf-8') as f:
        for line in fresh:
            f.write(line + '\n')
