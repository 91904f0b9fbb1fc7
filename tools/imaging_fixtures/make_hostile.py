#!/usr/bin/env python3
"""Writes the hostile inputs of the picture and XML readers of quelvara4_data.

Each file is named after what it exercises; the loop test in
libs/quelvara4_data/tests/hostile_test.cpp names the error each must give.
Usage: make_hostile.py <output folder>
"""
import struct
import sys
import zlib
from pathlib import Path


def segment(code, payload):
    return bytes([0xFF, code]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg_tables():
    dqt = segment(0xDB, bytes([0]) + bytes([1] * 64))
    dc = bytes([0x00, 1]) + bytes(15) + bytes([8])
    ac = bytes([0x10, 1]) + bytes(15) + bytes([0])
    return dqt + segment(0xC4, dc + ac)


def sof(width, height, comps):
    payload = bytes([8]) + struct.pack(">HH", height, width) + bytes([len(comps)])
    for cid, hv in comps:
        payload += bytes([cid, hv, 0])
    return segment(0xC0, payload)


def sos(ids):
    payload = bytes([len(ids)])
    for cid in ids:
        payload += bytes([cid, 0])
    return segment(0xDA, payload + bytes([0, 63, 0]))


SOI = b"\xFF\xD8"
EOI = b"\xFF\xD9"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, idat):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


def noisy_rows(rows, width):
    """Filter type 0 and pseudo-random samples, so the data does not compress away."""
    data = bytearray()
    state = 1
    for _ in range(rows):
        data.append(0)
        for _ in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            data.append(state >> 23)
    return bytes(data)


def tga(kind, width, height, depth, data):
    header = bytes([0, 0, kind]) + bytes(9) + struct.pack("<HH", width, height) + bytes([depth, 0])
    return header + data


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rgb = [(1, 0x11), (2, 0x11), (3, 0x11)]
    files = {
        # A frame of 65535 x 65535 pixels declared by a few hundred bytes.
        "jpeg_frame_above_pixel_cap.jpg": SOI + jpeg_tables() + sof(65535, 65535, rgb) + sos([1, 2, 3]) + b"\x00" * 8 + EOI,
        # The frame header's length runs past the end of the file.
        "jpeg_truncated_frame_header.jpg": SOI + jpeg_tables() + sof(64, 64, rgb)[:9],
        # 3 codes of length 1: would write past the 9-bit lookup table.
        "jpeg_overfull_huffman_table.jpg": SOI + segment(0xC4, bytes([0x00, 3]) + bytes(15) + bytes([1, 2, 3])),
        # 30000 x 30000 RGBA: 3.6 GB of pixels behind a 60-byte file.
        "png_frame_above_memory_limit.png": png(30000, 30000, 8, 6, zlib.compress(b"\x00" * 64)),
        # A 64 x 64 picture whose compressed data stops after a few lines.
        "png_truncated_image_data.png": png(64, 64, 8, 2, zlib.compress(noisy_rows(64, 192))[:200]),
        # Run-length TGA asking for 65535 x 65535 x 4 bytes with one packet.
        "tga_run_length_huge_header.tga": tga(10, 65535, 65535, 32, bytes([0xFF, 1, 2, 3, 4])),
        # Uncompressed TGA asking for 65535 x 65535 x 3 bytes.
        "tga_raw_huge_header.tga": tga(2, 65535, 65535, 24, bytes(12)),
        # Elements nested 1000 deep, far past the limit of 256.
        "xml_nesting_past_limit.xml": b"<a>" * 1000 + b"</a>" * 1000,
    }
    for name, data in files.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
