#!/usr/bin/env python3
"""Writes a single Microsoft cabinet for the tests of the cabinet reader.

Unlike gcab, whose MSZIP blocks are each compressed on their own, this
writer can deflate every block with the previous 32 KiB of the folder preset
as the compressor's dictionary, so that blocks really refer back into the
blocks before them, as the cabinets written by Microsoft's tools do.

usage: make_cab.py OUT [--compression stored|mszip|mszip-history]
                   [--block-size N] [--reserve HEADER,FOLDER,DATA]
                   NAME=PATH ... [--folder NAME=PATH ...]

Each NAME=PATH stores the file at PATH under NAME (backslashes separate
folders inside a cabinet); "--folder" starts a new cabinet folder.
"""

import argparse
import struct
import sys
import zlib

HISTORY = 32768


def blocks_of(data, size):
    if not data:
        return [b""]
    return [data[i:i + size] for i in range(0, len(data), size)]


def encode_folder(data, compression, block_size):
    """The (stored bytes, expanded size) of each data block of a folder."""
    out = []
    history = b""
    for chunk in blocks_of(data, block_size):
        if compression == "stored":
            out.append((chunk, len(chunk)))
            continue
        if compression == "mszip-history" and history:
            c = zlib.compressobj(6, zlib.DEFLATED, -15, 9, zlib.Z_DEFAULT_STRATEGY, history)
        else:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = c.compress(chunk) + c.flush()
        out.append((b"CK" + packed, len(chunk)))
        history = (history + chunk)[-HISTORY:]
    return out


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--compression", default="mszip-history", choices=["stored", "mszip", "mszip-history"])
    parser.add_argument("--block-size", type=int, default=32768)
    parser.add_argument("--reserve", default=None)
    # Members follow the options; "--folder" among them is a separator.
    split = next((i for i, a in enumerate(argv) if "=" in a and not a.startswith("--")), len(argv))
    args = parser.parse_args(argv[:split])
    args.members = argv[split:]

    folders = [[]]
    for item in args.members:
        if item == "--folder":
            folders.append([])
            continue
        name, _, path = item.partition("=")
        with open(path, "rb") as f:
            folders[-1].append((name, f.read()))
    folders = [f for f in folders if f]

    reserve = None
    if args.reserve:
        reserve = tuple(int(x) for x in args.reserve.split(","))

    header_size = 36 + (4 + reserve[0] if reserve else 0)
    folder_entry = 8 + (reserve[1] if reserve else 0)
    data_reserve = reserve[2] if reserve else 0

    files = []
    encoded = []
    for index, members in enumerate(folders):
        offset = 0
        expanded = bytearray()
        for name, data in members:
            raw_name = name.encode("utf-8")
            attributes = 0x20 | (0x80 if any(b >= 0x80 for b in raw_name) else 0)
            files.append((len(data), offset, index, attributes, raw_name))
            offset += len(data)
            expanded += data
        encoded.append(encode_folder(bytes(expanded), args.compression, args.block_size))

    first_file = header_size + folder_entry * len(folders)
    table = b""
    for size, offset, index, attributes, raw_name in files:
        table += struct.pack("<IIHHHH", size, offset, index, 0x5821, 0x6000, attributes) + raw_name + b"\0"

    data_start = first_file + len(table)
    folder_table = b""
    data = bytearray()
    kind = 0 if args.compression == "stored" else 1
    for blocks in encoded:
        folder_table += struct.pack("<IHH", data_start + len(data), len(blocks), kind) + b"\0" * (folder_entry - 8)
        for stored, expanded in blocks:
            data += struct.pack("<IHH", 0, len(stored), expanded) + b"\0" * data_reserve + stored

    total = data_start + len(data)
    flags = 4 if reserve else 0
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, first_file, 0, 3, 1, len(folders), len(files), flags, 0x1234, 0)
    if reserve:
        header += struct.pack("<HBB", reserve[0], reserve[1], reserve[2]) + b"\0" * reserve[0]
    out = header + folder_table + table + bytes(data)
    assert len(out) == total
    with open(args.out, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1:])
