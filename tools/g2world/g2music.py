#!/usr/bin/env python3
"""The music and place sounds of the synthetic game-2 installation.

Music: two mono APC tracks on the discs ("datas_q2/apc/music/"), muzik03
and muzik15, whose samples tell where they were decoded from: every
32nd ADPCM code steps the predictor by one (step index 0, step 7) and every
other code leaves it, so sample n of track 3 decodes exactly to
(n + 1) >> 5 and sample n of track 15 to -((n + 1) >> 5). A ring sample
thus names its track (its sign) and its byte offset in the track's PCM
(about 64 times its size). Track 3 holds 280,000 samples (a file of
140,032 bytes: 2 please-wait frames), track 15 524,416 samples (262,240
bytes: 4 frames).

Marks: "muzik03.spp" holds two 56-byte records (112 bytes), at data
offsets 40,000 and 80,000 with the predictors the track has there;
"muzik15.spp" holds 100 bytes, which count as no marks.

The start section copies "3,15" (LOADMUSIK) and starts the music list
START_LIST (STARTMUSIK).

Place sounds: two ambient objects (chunk kind 11, 124 bytes each) and the
views' sound lists, and the listener tables written into the synthetic
program: the place name "tibet.wam" and one listening position for each
of views 1, 2 and 3. LISTENER_ADDRESSES are the three virtual addresses
the build row names (first name, first record, end of the records).

Nothing here is taken from a real game: every byte is made up.
"""
import struct

MUSIC_FOLDER = 'datas_q2/apc/music/'
SLOPE_CODES = 32  # one predictor step every 32 samples
TRACKS = {3: (140000, 1), 15: (262208, -1)}  # ADPCM bytes, direction
MARK_OFFSETS = (40000, 80000)
START_LIST = '15-0*2)'  # one entry: the engine's seed (from the clock) chooses nothing

# The listener tables sit at this offset of the program file, inside its
# one ".data" section (file 0x200 is virtual address 0x401000).
TABLE_AT = 0x2000
SECTION_FILE = 0x200
SECTION_VA = 0x401000
PLACE = 'tibet.wam'
LISTENERS = {1: (0.0, 0.0, 0.0), 2: (0.0, 0.0, 5.0), 3: (0.0, 0.0, -5.0)}


def va(file_offset):
    return SECTION_VA + file_offset - SECTION_FILE


NAMES_AT = TABLE_AT
RECORDS_AT = TABLE_AT + 32  # one name field, then the empty one that ends the names
LISTENER_ADDRESSES = (va(NAMES_AT), va(RECORDS_AT), va(RECORDS_AT + 20 * len(LISTENERS)))


def track_value(track, n):
    """What sample n of a track decodes to."""
    _, direction = TRACKS[track]
    return direction * ((n + 1) >> 5)


def track(number):
    data_bytes, direction = TRACKS[number]
    code = 0x01 if direction > 0 else 0x09
    period = bytes(SLOPE_CODES // 2 - 1) + bytes([code])
    data = period * (data_bytes // len(period))
    header = b'ZELK_APC1.20' + struct.pack('<IIiiI', 2 * data_bytes, 22050, 0, 0, 0)
    return header + data


def marks_03():
    out = b''
    for offset in MARK_OFFSETS:
        predictor = track_value(3, 2 * offset - 1)
        record = struct.pack('<IB23xiiii12x', offset, 0, predictor, predictor, 0, 0)
        assert len(record) == 56
        out += record
    return out


def music_files():
    out = {}
    for number in TRACKS:
        out[MUSIC_FOLDER + 'muzik%02d.apc' % number] = track(number)
    out[MUSIC_FOLDER + 'muzik03.spp'] = marks_03()
    out[MUSIC_FOLDER + 'muzik15.spp'] = bytes(100)
    return out


def start_lines():
    return ['/set (LOADMUSIK=3,15)', '/set (STARTMUSIK=%s' % START_LIST]


# ---------------------------------------------------------------------------
# Place sounds


def word(value):
    return struct.unpack('<I', struct.pack('<f', value))[0]


def ambient(number, position, level, chances, names):
    body = struct.pack('<i', number) + b'ambient'.ljust(16, b'\0')
    body = body.ljust(20, b'\0') + struct.pack('<ffff', *position, level)
    body = body.ljust(56, b'\0') + struct.pack('<4b', *chances)
    for k in range(4):
        name = names[k].encode('latin-1') if k < len(names) else b''
        body += name[:16].ljust(16, b'\0')
    assert len(body) == 124
    return body


def ambient_chunks(chunk):
    """Object 1: the wind to the right, always looping; object 2: a bell
    ahead, heard 60 times in 100."""
    return (chunk(11, ambient(1, (10.0, 0.0, 0.0), 2000.0, (100, 0, 0, 0), ['vent.apc']))
            + chunk(11, ambient(2, (0.0, 0.0, 10.0), 1000.0, (60, 0, 0, 0), ['cloche.apc'])))


# The views' sound lists: object number, omni, gain, extra.
VIEW_SOUNDS = {
    1: [(1, word(0.5), word(1.0), 0), (2, word(0.0), word(1.0), 0)],
    2: [(1, word(1.0), word(0.5), 0)],
}


def sound_files(voice):
    return {'datas_q2/apc/cloche.apc': voice(6000)}


def with_listeners(program):
    """The program with its listener tables written in."""
    out = bytearray(program)
    names = PLACE.encode('latin-1').ljust(16, b'\0') + bytes(16)
    records = b''.join(struct.pack('<iifff', 0, view, *spot) for view, spot in sorted(LISTENERS.items()))
    out[NAMES_AT:NAMES_AT + len(names)] = names
    out[RECORDS_AT:RECORDS_AT + len(records)] = records
    return bytes(out)
