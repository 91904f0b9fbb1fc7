#!/usr/bin/env python3
"""Writes one cooked ISO 9660 image in the other sector layouts a disc image
can have, with a cue sheet per layout so that bchunk can check each one.

usage: iso_layouts.py COOKED.iso OUTDIR

Written to OUTDIR:
  mode1.bin     raw 2352-byte sectors, Mode 1 (sync, header, data, EDC, ECC)
  mode2.bin     raw 2352-byte sectors, Mode 2 Form 1 (sync, header, subheader)
  form2336.img  2336-byte sectors: subheader, data, EDC, ECC
  image.nrg     150 cooked sectors of header, the cooked image, a NER5 footer
  image.mdf     150 raw Mode 1 sectors of pregap, then raw Mode 1 sectors
  <name>.cue    one cue sheet per image above

The EDC and ECC fields are left zero: neither our reader nor bchunk checks
them, and computing them here would make the tests slow.
"""

import os
import struct
import sys

SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
PREGAP = 150


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def header(lba, mode):
    a = lba + PREGAP
    return bytes([bcd(a // 4500), bcd(a // 75 % 60), bcd(a % 75), mode])


SUBHEADER = bytes([0, 0, 0x08, 0]) * 2  # file 0, channel 0, data, Form 1


def mode1_sector(lba, data):
    body = SYNC + header(lba, 1) + data
    return body + b"\x00" * (4 + 8 + 276)


def mode2_sector(lba, data):
    return SYNC + header(lba, 2) + form1_body(data)


def form1_body(data):
    return SUBHEADER + data + b"\x00" * (4 + 276)


def sectors(cooked):
    for i in range(0, len(cooked), 2048):
        yield i // 2048, cooked[i:i + 2048].ljust(2048, b"\x00")


def nrg_footer(first_chunk):
    chunks = b"END!" + struct.pack(">I", 0)
    return chunks + b"NER5" + struct.pack(">Q", first_chunk)


def cue(image, mode, start_frames=0):
    m, s, f = start_frames // 4500, start_frames // 75 % 60, start_frames % 75
    return (f'FILE "{image}" BINARY\n  TRACK 01 {mode}\n'
            f"    INDEX 01 {m:02d}:{s:02d}:{f:02d}\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        cooked = f.read()
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    mode1 = b"".join(mode1_sector(lba, d) for lba, d in sectors(cooked))
    write("mode1.bin", mode1)
    write("mode1.cue", cue("mode1.bin", "MODE1/2352"))
    write("mode2.bin", b"".join(mode2_sector(lba, d) for lba, d in sectors(cooked)))
    write("mode2.cue", cue("mode2.bin", "MODE2/2352"))
    write("form2336.img", b"".join(form1_body(d) for _, d in sectors(cooked)))
    write("form2336.cue", cue("form2336.img", "MODE2/2336"))

    body = b"\x00" * (PREGAP * 2048) + cooked
    write("image.nrg", body + nrg_footer(len(body)))
    write("image.nrg.cue", cue("image.nrg", "MODE1/2048", PREGAP))
    pregap = b"".join(mode1_sector(lba, b"\x00" * 2048) for lba in range(-PREGAP, 0))
    write("image.mdf", pregap + mode1)
    write("image.mdf.cue", cue("image.mdf", "MODE1/2352", PREGAP))


if __name__ == "__main__":
    main()
