#!/usr/bin/env python3
"""Writes small Ogg Vorbis files with the parts of the format that oggenc never
uses: floor type 0, residue type 0 and codebooks of lookup type 1 (with
residue types 1 and 2 and channel coupling beside them).

The headers are written field by field; the audio packets carry valid floor-0
data followed by random bits, which every complete codebook decodes to some
entry, so any conforming decoder must produce the same samples. The test
suite decodes the files with our decoder and with oggdec and compares.

usage: make_vorbis.py OUT [--channels N] [--rate HZ] [--packets N] [--seed S]
                          [--trim N] [--residue2]
       make_vorbis.py --batch DIR   (the test suite's set of files, at once)
"""
import argparse
import random
import struct


class BitWriter:
    """Packs values least significant bit first, as Vorbis does."""

    def __init__(self):
        self.bytes = bytearray()
        self.bit = 0

    def put(self, value, bits):
        for i in range(bits):
            if self.bit == 0:
                self.bytes.append(0)
            if (value >> i) & 1:
                self.bytes[-1] |= 1 << self.bit
            self.bit = (self.bit + 1) & 7
        return self

    def code(self, codeword, length):
        for i in reversed(range(length)):
            self.put((codeword >> i) & 1, 1)
        return self

    def text(self, s):
        for c in s.encode():
            self.put(c, 8)
        return self


def float_field(value_mantissa, exponent, negative=False):
    """A codebook float: mantissa * 2^(exponent - 788)."""
    return (0x80000000 if negative else 0) | (exponent << 21) | value_mantissa


def complete_lengths(entries):
    """Codeword lengths of a complete code for `entries` entries."""
    if entries == 1:
        return [1]
    depth = (entries - 1).bit_length()
    short = (1 << depth) - entries
    return [depth - 1] * short + [depth] * (entries - short)


def canonical_codes(lengths):
    """Each entry takes the lowest free codeword of its length."""
    taken = []
    codes = []
    for length in lengths:
        for c in range(1 << length):
            clash = False
            for tc, tl in taken:
                s = min(tl, length)
                if tc >> (tl - s) == c >> (length - s):
                    clash = True
                    break
            if not clash:
                taken.append((c, length))
                codes.append(c)
                break
    return codes


def write_book(w, dimensions, entries, lookup, minimum=0, delta=0, value_bits=0, multiplicands=()):
    w.put(0x564342, 24).put(dimensions, 16).put(entries, 24)
    w.put(0, 1)  # not ordered
    w.put(0, 1)  # not sparse
    for length in complete_lengths(entries):
        w.put(length - 1, 5)
    w.put(lookup, 4)
    if lookup:
        w.put(minimum, 32).put(delta, 32).put(value_bits - 1, 4).put(0, 1)
        for m in multiplicands:
            w.put(m, value_bits)


CRC_TABLE = []
for i in range(256):
    r = i << 24
    for _ in range(8):
        r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
    CRC_TABLE.append(r & 0xFFFFFFFF)


def ogg_page(serial, sequence, flags, granule, packets):
    laces = bytearray()
    body = bytearray()
    for p in packets:
        n = len(p)
        while n >= 255:
            laces.append(255)
            n -= 255
        laces.append(n)
        body += p
    assert len(laces) <= 255
    header = bytearray(b"OggS") + bytes([0, flags]) + struct.pack("<qII", granule, serial, sequence) + b"\0\0\0\0"
    page = header + bytes([len(laces)]) + laces + body
    crc = 0
    for b in page:
        crc = (CRC_TABLE[((crc >> 24) ^ b) & 0xFF] ^ (crc << 8)) & 0xFFFFFFFF
    page[22:26] = struct.pack("<I", crc)
    return bytes(page)


SHORT, LONG = 256, 2048
FLOOR_ORDER = 6
FLOOR_BOOK_DIMS = 1
FLOOR_BOOK_ENTRIES = 4    # steps between successive line spectral frequencies
CLASS_BOOK_ENTRIES = 4    # 2 classes, 2 per word
RESIDUE_BOOK_ENTRIES = 81 # 3 values per dimension, 4 dimensions
FINE_BOOK_ENTRIES = 25    # 5 values per dimension, 2 dimensions


def headers(channels, rate, residue2):
    ident = BitWriter().put(1, 8).text("vorbis").put(0, 32).put(channels, 8).put(rate, 32)
    ident.put(0, 32).put(0, 32).put(0, 32).put(8, 4).put(11, 4).put(1, 1)
    comment = BitWriter().put(3, 8).text("vorbis").put(4, 32).text("test").put(0, 32).put(1, 1)

    s = BitWriter().put(5, 8).text("vorbis")
    s.put(4 - 1, 8)  # four codebooks
    # 0: floor-0 line spectral frequencies, lookup type 1, one dimension:
    # steps of 0.125 to 0.5 whose running sum rises through (0, pi) as the
    # frequencies of a real envelope do.
    write_book(s, FLOOR_BOOK_DIMS, FLOOR_BOOK_ENTRIES, 1, float_field(1, 788 - 3), float_field(1, 788 - 3), 2,
               [0, 1, 2, 3])
    # 1: partition classes, no values.
    write_book(s, 2, CLASS_BOOK_ENTRIES, 0)
    # 2: coarse residue values -q, 0, q in four dimensions, lookup type 1.
    q = RESIDUE_SCALE
    write_book(s, 4, RESIDUE_BOOK_ENTRIES, 1, float_field(1, 788 - q, True), float_field(1, 788 - q), 2, [0, 1, 2])
    # 3: fine residue values in steps of q/8 in two dimensions, lookup type 1.
    write_book(s, 2, FINE_BOOK_ENTRIES, 1, float_field(1, 788 - q - 2, True), float_field(1, 788 - q - 3), 3,
               [0, 1, 2, 3, 4])
    s.put(0, 6).put(0, 16)  # one time value of 0
    # One floor 0.
    s.put(0, 6).put(0, 16)
    s.put(FLOOR_ORDER, 8).put(rate, 16).put(256, 16).put(AMPLITUDE_BITS, 6).put(AMPLITUDE_OFFSET, 8).put(0, 4).put(0, 8)
    # Residues: 0 (type 0, short blocks), 1 (type 1 or 2, long blocks).
    s.put(2 - 1, 6)
    for kind, end, size in ((0, SHORT // 2, 16), (2 if residue2 else 1, (LONG // 2) * (channels if residue2 else 1), 32)):
        s.put(kind, 16).put(0, 24).put(end, 24).put(size - 1, 24).put(2 - 1, 6).put(1, 8)
        s.put(0, 3).put(0, 1)  # class 0: no books
        s.put(3, 3).put(0, 1)  # class 1: passes 0 and 1
        s.put(2, 8).put(3, 8)
    # Mappings: 0 for short blocks, 1 for long blocks with coupling in stereo.
    s.put(2 - 1, 6)
    for residue in (0, 1):
        s.put(0, 16).put(0, 1)
        if channels == 2 and residue == 1:
            s.put(1, 1).put(0, 8).put(0, 1).put(1, 1)
        else:
            s.put(0, 1)
        s.put(0, 2)
        s.put(0, 8).put(0, 8).put(residue, 8)
    # Modes: 0 short, 1 long.
    s.put(2 - 1, 6)
    s.put(0, 1).put(0, 16).put(0, 16).put(0, 8)
    s.put(1, 1).put(0, 16).put(0, 16).put(1, 8)
    s.put(1, 1)
    return bytes(ident.bytes), bytes(comment.bytes), bytes(s.bytes)


def audio_packet(rng, channels, long_flags, index):
    floor_lengths = complete_lengths(FLOOR_BOOK_ENTRIES)
    floor_codes = canonical_codes(floor_lengths)
    w = BitWriter().put(0, 1)
    flag = long_flags[index]
    w.put(flag, 1)
    if flag:
        w.put(long_flags[index - 1] if index > 0 else 0, 1)
        w.put(long_flags[index + 1] if index + 1 < len(long_flags) else 0, 1)
    for c in range(channels):
        amplitude = 0 if rng.random() < 0.08 else rng.randrange(1, AMPLITUDE_MAX + 1)
        w.put(amplitude, AMPLITUDE_BITS)
        if amplitude:
            w.put(0, 1)  # book index
            for _ in range(FLOOR_ORDER // FLOOR_BOOK_DIMS):
                e = rng.randrange(FLOOR_BOOK_ENTRIES)
                w.code(floor_codes[e], floor_lengths[e])
    data = bytearray(w.bytes)
    size = 180 if not flag else 900 * channels
    if len(data) < size:
        data += rng.randbytes(size - len(data))
    return bytes(data)


RESIDUE_SCALE = 4       # residue values are multiples of 2^-RESIDUE_SCALE
# The amplitude is kept so low that the floor never rises above 0 dB: oggdec
# computes the floor-0 curve exactly (no 0-dB ceiling) where our decoder uses
# interpolated tables, and the two agree only below that ceiling.
AMPLITUDE_BITS = 16
AMPLITUDE_OFFSET = 60
AMPLITUDE_MAX = 40


# The files the test suite compares with oggdec: name and arguments.
BATCH = {
    "mono.ogg": ["--channels", "1", "--seed", "7"],
    "stereo_44100.ogg": ["--channels", "2", "--seed", "4", "--rate", "44100"],
    "stereo_residue2_trimmed.ogg": ["--channels", "2", "--seed", "9", "--residue2", "--trim", "100"],
    "mono_8000_trimmed.ogg": ["--channels", "1", "--seed", "11", "--rate", "8000", "--trim", "37"],
}


def main(argv=None):
    import sys
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) == 2 and argv[0] == "--batch":
        import os
        os.makedirs(argv[1], exist_ok=True)
        for name, args in BATCH.items():
            main([os.path.join(argv[1], name)] + args)
        return
    global RESIDUE_SCALE, AMPLITUDE_OFFSET, AMPLITUDE_MAX
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--channels", type=int, default=1)
    ap.add_argument("--rate", type=int, default=22050)
    ap.add_argument("--packets", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--trim", type=int, default=0, help="samples cut from the end by the last granule position")
    ap.add_argument("--residue2", action="store_true", help="type 2 residue for long blocks")
    ap.add_argument("--residue-scale", type=int, default=RESIDUE_SCALE)
    ap.add_argument("--amplitude-offset", type=int, default=AMPLITUDE_OFFSET)
    ap.add_argument("--amplitude-max", type=int, default=AMPLITUDE_MAX)
    args = ap.parse_args(argv)
    RESIDUE_SCALE = args.residue_scale
    AMPLITUDE_OFFSET = args.amplitude_offset
    AMPLITUDE_MAX = args.amplitude_max
    rng = random.Random(args.seed)
    serial = 0x51E0 + args.seed
    ident, comment, setup = headers(args.channels, args.rate, args.residue2)
    pages = [ogg_page(serial, 0, 2, 0, [ident]), ogg_page(serial, 1, 0, 0, [comment, setup])]
    flags = [rng.randrange(2) for _ in range(args.packets)]
    packets = [audio_packet(rng, args.channels, flags, i) for i in range(args.packets)]
    sizes = [LONG if f else SHORT for f in flags]
    granule = 0
    sequence = 2
    batch = []
    for i, p in enumerate(packets):
        if i > 0:
            granule += sizes[i - 1] // 4 + sizes[i] // 4
        batch.append(p)
        last = i + 1 == len(packets)
        if len(batch) == 5 or last:
            g = granule - (args.trim if last else 0)
            pages.append(ogg_page(serial, sequence, 4 if last else 0, g, batch))
            sequence += 1
            batch = []
    with open(args.out, "wb") as f:
        f.write(b"".join(pages))


if __name__ == "__main__":
    main()
