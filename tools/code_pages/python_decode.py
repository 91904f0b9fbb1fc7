#!/usr/bin/env python3
"""Decodes byte strings with Python's codecs, the second opinion on our code
page decoding.

usage: python_decode.py CODEC IN OUT

IN holds byte strings, each as a 2-byte little-endian length and the bytes.
OUT gets, for each, a 4-byte little-endian count and that many 4-byte code
points of bytes.decode(CODEC, "replace"), with every U+FFFD written as 0 (the
rule our decoder follows).
"""

import struct
import sys


def main():
    codec, src, dst = sys.argv[1:4]
    data = open(src, "rb").read()
    out = bytearray()
    pos = 0
    while pos < len(data):
        (n,) = struct.unpack_from("<H", data, pos)
        pos += 2
        text = data[pos:pos + n].decode(codec, "replace").replace("\ufffd", "\0")
        pos += n
        out += struct.pack("<I", len(text))
        out += b"".join(struct.pack("<I", ord(c)) for c in text)
    open(dst, "wb").write(out)


if __name__ == "__main__":
    main()
