#!/usr/bin/env python3
"""Writes an InstallShield cabinet set (version 6 and later layout) for the
tests of the installer-set reader: one header file and numbered volumes.

No free tool writes these sets, so this writer is checked against unshield
("unshield l" and "unshield x") before the reader is compared with it.

usage: make_set.py SPEC.json OUT_DIR

SPEC (JSON):
  version          the common header's version word (default 0x0100600C)
  header_name      the header file's name (default "data1.hdr")
  volume_capacity  data bytes per volume file before a file continues into
                   the next volume (default: unlimited)
  chunk_size       expanded bytes per compressed chunk (default 32768)
  directories      directory names, '\\' separated ("" for the top)
  files            list of {"name", "dir" (index), "source" (path of the
                   bytes), "compressed", "obfuscated", "invalid",
                   "link" (index of an earlier entry whose bytes it shares),
                   "cut_final_block" (each chunk ends with a sync flush and
                   a final empty block missing its last zero byte)}
  groups           list of {"name", "first", "last"}; "chain" (default 3)
                   groups share a slot's chain before the next slot is used
The volumes hold the files' stored bytes one after another in table order.
"""

import hashlib
import json
import os
import struct
import sys
import zlib

COMMON = 20
VOLUME_HEADER = 84
DESCRIPTOR_AT = 0x200
GROUP_SLOTS = 71
COMPONENT_SLOTS = 71
FILE_RECORD = 87

FLAG_SPLIT = 1
FLAG_OBFUSCATED = 2
FLAG_COMPRESSED = 4
FLAG_INVALID = 8


def compress(data, chunk_size, cut_final_block=False):
    out = b""
    for i in range(0, len(data), chunk_size):
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        if cut_final_block:
            # As some installer tools wrote it: a sync flush ("00 00 FF FF"),
            # then a final empty fixed block without its last zero byte.
            packed = c.compress(data[i:i + chunk_size]) + c.flush(zlib.Z_SYNC_FLUSH) + b"\x03"
        else:
            packed = c.compress(data[i:i + chunk_size]) + c.flush()
        out += struct.pack("<H", len(packed)) + packed
    return out


def common_header(version, descriptor_offset, descriptor_size):
    return b"ISc(" + struct.pack("<IIII", version, 0, descriptor_offset, descriptor_size)


def main(spec_path, out_dir):
    with open(spec_path) as f:
        spec = json.load(f)
    version = spec.get("version", 0x0100600C)
    header_name = spec.get("header_name", "data1.hdr")
    capacity = spec.get("volume_capacity", 1 << 62)
    chunk_size = spec.get("chunk_size", 32768)
    lower = header_name.lower()
    prefix = header_name[:lower.rfind("1.hdr")] if "1.hdr" in lower else header_name
    files = spec["files"]

    # Stored streams, laid out across the volumes.
    records = []
    volumes = [bytearray()]  # data after each volume's 84-byte header
    pieces = {}  # volume number -> list of (file index, offset in volume, stored length, expanded part)
    for index, entry in enumerate(files):
        flags = 0
        if entry.get("obfuscated"):
            flags |= FLAG_OBFUSCATED
        if entry.get("invalid"):
            flags |= FLAG_INVALID
        if "link" in entry:
            target = records[entry["link"]]
            records.append(dict(target, flags=target["flags"] & ~FLAG_SPLIT | flags, name=entry["name"],
                                dir=entry.get("dir", 0), link_prev=entry["link"], link_flags=1))
            records[entry["link"]]["link_next"] = index
            continue
        with open(entry["source"], "rb") as f:
            data = f.read()
        if entry.get("compressed") and data:
            flags |= FLAG_COMPRESSED
            stored = compress(data, chunk_size, entry.get("cut_final_block", False))
        else:
            stored = data
        if stored and len(volumes[-1]) >= capacity:
            volumes.append(bytearray())
        record = dict(flags=flags, expanded=len(data), compressed=len(stored), md5=hashlib.md5(data).digest(),
                      name=entry["name"], dir=entry.get("dir", 0), link_prev=0, link_next=0, link_flags=0,
                      volume=len(volumes), data_offset=VOLUME_HEADER + len(volumes[-1]))
        rest = stored
        while rest:
            part = rest[:capacity - len(volumes[-1])]
            pieces.setdefault(len(volumes), []).append((index, VOLUME_HEADER + len(volumes[-1]), len(part),
                                                        len(data) if len(part) == len(stored) else len(part)))
            volumes[-1] += part
            rest = rest[len(part):]
            if rest:
                record["flags"] |= FLAG_SPLIT
                volumes.append(bytearray())
        records.append(record)

    os.makedirs(out_dir, exist_ok=True)
    for number, body in enumerate(volumes, start=1):
        ps = pieces.get(number, [])
        if ps:
            first, last = ps[0], ps[-1]
        else:
            first = last = (0, 0, 0, 0)
        header = common_header(version, 0, 0)
        header += struct.pack("<QII", VOLUME_HEADER, first[0], last[0])
        header += struct.pack("<QQQ", first[1], first[3], first[2])
        header += struct.pack("<QQQ", last[1], last[3], last[2])
        assert len(header) == VOLUME_HEADER
        with open(os.path.join(out_dir, f"{prefix}{number}.cab"), "wb") as f:
            f.write(header + bytes(body))

    # The header file: the descriptor, the file table and the file groups.
    directories = spec.get("directories", [""])
    table = bytearray()
    table += b"\0" * (4 * (len(directories) + len(files)))
    for i, name in enumerate(directories):
        struct.pack_into("<I", table, 4 * i, len(table))
        table += name.encode("latin-1") + b"\0"
    name_offsets = []
    for r in records:
        name_offsets.append(len(table))
        table += r["name"].encode("latin-1") + b"\0"
    descriptors_at = len(table)
    for r, name_offset in zip(records, name_offsets):
        rec = struct.pack("<HQQQ", r["flags"], r["expanded"], r["compressed"], r["data_offset"])
        rec += r["md5"] + b"\0" * 16
        rec += struct.pack("<IH", name_offset, r["dir"]) + b"\0" * 12
        rec += struct.pack("<IIBH", r["link_prev"], r["link_next"], r["link_flags"], r["volume"])
        assert len(rec) == FILE_RECORD
        table += rec

    descriptor = bytearray(62 + 4 * (GROUP_SLOTS + COMPONENT_SLOTS))
    chain = spec.get("chain", 3)
    slot_tails = {}
    for i, group in enumerate(spec.get("groups", [])):
        name_at = len(descriptor)
        descriptor += group["name"].encode("latin-1") + b"\0"
        group_at = len(descriptor)
        descriptor += struct.pack("<I", name_at) + b"\0" * 18 + struct.pack("<II", group["first"], group["last"])
        descriptor += b"\0" * 16
        entry_at = len(descriptor)
        descriptor += struct.pack("<III", name_at, group_at, 0)
        slot = (i // chain) * 5 % GROUP_SLOTS
        if slot in slot_tails:
            struct.pack_into("<I", descriptor, slot_tails[slot] + 8, entry_at)
        else:
            struct.pack_into("<I", descriptor, 62 + 4 * slot, entry_at)
        slot_tails[slot] = entry_at
    file_table_at = len(descriptor)
    struct.pack_into("<I", descriptor, 12, file_table_at)
    struct.pack_into("<II", descriptor, 20, len(table), len(table))
    struct.pack_into("<I", descriptor, 28, len(directories))
    struct.pack_into("<II", descriptor, 40, len(files), descriptors_at)
    descriptor += table

    head = common_header(version, DESCRIPTOR_AT, len(descriptor))
    head += b"\0" * (DESCRIPTOR_AT - len(head))
    with open(os.path.join(out_dir, header_name), "wb") as f:
        f.write(head + bytes(descriptor))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
