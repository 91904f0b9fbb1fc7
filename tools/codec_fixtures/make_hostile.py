#!/usr/bin/env python3
"""Writes the hostile HNM6, UBB2 and APC inputs that the codec tests keep as
fixtures (libs/quelvara_codecs/tests/fixtures). Each file is named after what
it exercises; run with the output folder as argument."""
import os
import struct
import sys


def hnm_header(width=16, height=8, largest=4096, flags=0, frames=0):
    h = bytearray(64)
    h[0:4] = b"HNM6"
    h[6] = flags
    struct.pack_into("<HH", h, 8, width, height)
    struct.pack_into("<I", h, 16, frames)
    struct.pack_into("<I", h, 28, largest)
    return bytes(h)


def chunk(tag, payload, size=None):
    size = 8 + len(payload) if size is None else size
    out = struct.pack("<I", size) + tag + b"\0\0" + payload
    while len(out) % 4:
        out += b"\0"
    return out


def superchunk(*chunks, size=None):
    body = b"".join(chunks)
    size = 4 + len(body) if size is None else size
    return struct.pack("<I", size & 0xFFFFFF)[:3] + b"\0" + body


def frame(quality, bits=b"", motion=b"", shorts=b"", coeffs=b"", offsets=None, length=None):
    o0 = 24
    o1 = o0 + len(bits)
    o2 = o1 + len(motion)
    o3 = o2 + len(shorts)
    n = o3 + len(coeffs)
    if offsets is not None:
        o0, o1, o2, o3 = offsets
    if length is not None:
        n = length
    return struct.pack("<iIIIII", quality, o0, o1, o2, o3, n) + bits + motion + shorts + coeffs


def bits(code):
    """Bits most significant first in 32-bit little-endian words."""
    out = b""
    for i in range(0, len(code), 32):
        word = code[i:i + 32].ljust(32, "0")
        out += struct.pack("<I", int(word, 2))
    return out


def ubb_header(width=8, height=2, picture=16, frames=0):
    h = bytearray(64)
    h[0:4] = b"UBB2"
    struct.pack_into("<HH", h, 8, width, height)
    struct.pack_into("<I", h, 16, frames)
    struct.pack_into("<I", h, 28, picture)
    return bytes(h)


def ubb_chunk(tag, payload):
    return struct.pack("<I", 8 + len(payload)) + tag + b"\0\0" + payload


def ubb_super(*chunks, size=None):
    body = b"".join(chunks)
    size = 4 + len(body) if size is None else size
    return struct.pack("<I", size & 0xFFFFFF)[:3] + b"\0" + body


def apc(samples, data, stereo=False):
    return b"ZELK_APC1.20" + struct.pack("<IIiiI", samples, 22050, 0, 0, 1 if stereo else 0) + data


FIXTURES = {
    # HNM6 headers that would size huge buffers.
    "hnm_frame_65535_square.hnm": hnm_header(65535, 65535) + superchunk(),
    "hnm_frame_65528_square.hnm": hnm_header(65528, 65528) + superchunk(),
    "hnm_largest_frame_4gib.hnm": hnm_header(largest=0xFFFFFFFF) + superchunk(),
    # Superchunks and chunks whose sizes leave the file.
    "hnm_superchunk_past_end.hnm": hnm_header() + superchunk(size=0xFFFFFF),
    "hnm_chunk_size_4gib.hnm": hnm_header() + superchunk(chunk(b"AL", b"", size=0xFFFFFFFF)),
    "hnm_chunk_size_wraps_alignment.hnm": hnm_header() + superchunk(chunk(b"AL", b"xxxx"), chunk(b"AL", b"", size=0xFFFFFFFD)),
    # Frame headers.
    "hnm_frame_offsets_beyond_length.hnm": hnm_header() + superchunk(chunk(b"IX", frame(-1, offsets=(24, 24, 24, 0xFFFFFFF0), length=24))),
    "hnm_frame_length_beyond_payload.hnm": hnm_header() + superchunk(chunk(b"IX", frame(-1, length=4000))),
    "hnm_frame_length_beyond_largest.hnm": hnm_header(largest=30) + superchunk(chunk(b"IX", frame(-1, length=31) + b"\0" * 7)),
    # Streams that run dry.
    "hnm_bits_exhausted.hnm": hnm_header() + superchunk(chunk(b"IX", frame(-1, bits=b"\xff\xff"))),
    "hnm_motion_exhausted.hnm": hnm_header() + superchunk(chunk(b"IX", frame(-1, bits=bits("111"), motion=b"\x01"))),
    "hnm_short_motion_exhausted.hnm": hnm_header() + superchunk(chunk(b"IX", frame(5, bits=bits("00"), shorts=b"\x01"))),
    "hnm_coefficients_exhausted.hnm": hnm_header() + superchunk(chunk(b"IX", frame(-1, bits=bits("110"), coeffs=b"\x11"))),
    "hnm_too_many_coefficients.hnm": hnm_header() + superchunk(chunk(b"IX", frame(-1, bits=bits("110"), coeffs=bytes([0x00] + [0x11] * 6 + [0xEE, 0x02])))),
    # Motion vectors that would read outside the frame, negative indices included.
    "hnm_motion_index_minus_one.hnm": hnm_header() + superchunk(chunk(b"IX", frame(-1, bits=bits("1011"), motion=bytes([64, 3])))),
    "hnm_short_motion_below_frame.hnm": hnm_header() + superchunk(chunk(b"IX", frame(5, bits=bits("00"), shorts=b"\xff\x0f"))),
    "hnm_warp_motion_above_frame.hnm": hnm_header() + superchunk(chunk(b"IW", frame(5, bits=bits("1000"), motion=bytes([0x7F, 0x40])))),
    "hnm_interframe_motion_far_right.hnm": hnm_header() + superchunk(chunk(b"IX", frame(5, bits=bits("010111"), motion=bytes([0x00, 0x00])))),
    # Sound chunks.
    "hnm_sound_header_short.hnm": hnm_header(flags=0x21) + superchunk(chunk(b"AA", b"ZELK_APC")),
    "hnm_sound_not_apc.hnm": hnm_header(flags=0x21) + superchunk(chunk(b"AA", b"\0" * 40)),
    "hnm_unexpected_chunk.hnm": hnm_header() + superchunk(chunk(b"\x07'", b"")),
    # UBB2.
    "ubb_picture_65535_square.ubb": ubb_header(65535, 65535, 0xFFFFFFFF) + ubb_super(),
    "ubb_negative_superchunk.ubb": ubb_header() + ubb_super(size=0x800000),
    "ubb_chunk_size_4gib.ubb": ubb_header() + ubb_super(struct.pack("<I", 0xFFFFFFFF) + b"IV\0\0"),
    "ubb_palette_past_256.ubb": ubb_header() + ubb_super(ubb_chunk(b"PL", bytes([200, 100]) + b"\0" * 300)),
    "ubb_motion_before_buffer.ubb": ubb_header() + ubb_super(ubb_chunk(b"IV", bytes([0xE0, 0x20, 0x01, 0x00, 0x00]))),
    "ubb_motion_after_buffer.ubb": ubb_header() + ubb_super(ubb_chunk(b"IV", bytes([0xE0, 0x02, 0x01, 0xFF, 0xFF]))),
    "ubb_fill_past_buffer.ubb": ubb_header() + ubb_super(ubb_chunk(b"IV", bytes([0xE0, 0x04, 0xE0, 0x00, 0xFF, 0x01]))),
    "ubb_literal_block_short.ubb": ubb_header() + ubb_super(ubb_chunk(b"IV", bytes([0xE0, 0x02, 0xA0, 0xFF, 1, 2]))),
    # APC.
    "apc_header_short.apc": b"ZELK_APC1.20" + b"\0" * 8,
    "apc_count_4g_samples.apc": apc(0xFFFFFFFF, b"\x12\x34", stereo=True),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(FIXTURES.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
