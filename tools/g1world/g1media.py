#!/usr/bin/env python3
"""Films and sounds of the synthetic game-1 world: HNM6 transition films of
flat key frames, a stereo APC music track and mono APC ambient sounds. The
HNM6 and APC layouts are written the way the engine tests' writer
(libs/quelvara_test_support/hnm6_writer.h) writes them.

Nothing here is taken from a real game: every byte is made up.
"""
import math
import struct

# ---------------------------------------------------------------------------
# HNM6


class BitWriter:
    """Bits most significant first, packed into 32-bit little-endian words."""

    def __init__(self):
        self.words = bytearray()
        self.word = 0
        self.count = 0

    def code(self, bits):
        for c in bits:
            self.word = ((self.word << 1) | (c == '1')) & 0xFFFFFFFF
            self.count += 1
            if self.count == 32:
                self.words += struct.pack('<I', self.word)
                self.word = 0
                self.count = 0

    def finish(self):
        out = bytearray(self.words)
        if self.count:
            out += struct.pack('<I', (self.word << (32 - self.count)) & 0xFFFFFFFF)
        return bytes(out)


class NibbleWriter:
    """Nibbles, low nibble of each byte first."""

    def __init__(self):
        self.data = bytearray()
        self.half = False

    def nibble(self, n):
        n &= 15
        if not self.half:
            self.data.append(n)
        else:
            self.data[-1] |= n << 4
        self.half = not self.half

    def dc_only(self, dc):
        b = dc & 0xFF
        self.nibble(b >> 4)
        self.nibble(b & 15)
        self.nibble(0)


def flat_key_frame(width, height, luma, blue=0, red=0):
    """A key frame whose 8x8 blocks are all DC-only with these values."""
    bits = BitWriter()
    coeffs = NibbleWriter()
    for _ in range((width // 8) * (height // 8)):
        bits.code('110')
        coeffs.dc_only(luma)
        coeffs.dc_only(blue)
        coeffs.dc_only(red)
    b = bits.finish()
    c = bytes(coeffs.data)
    o0 = 24
    o1 = o0 + len(b)
    o2 = o1  # no motion
    o3 = o2  # no short motion
    length = o3 + len(c)
    return struct.pack('<iIIIII', -50, o0, o1, o2, o3, length) + b + c


def hnm6_file(width, height, superchunks, frame_count=None, sound_flags=0):
    """superchunks: lists of (tag, payload)."""
    largest = 24
    for sc in superchunks:
        for tag, payload in sc:
            if tag in ('IX', 'IW'):
                largest = max(largest, len(payload))
    header = bytearray(64)
    header[0:4] = b'HNM6'
    header[6] = sound_flags
    struct.pack_into('<HH', header, 8, width, height)
    struct.pack_into('<I', header, 16, len(superchunks) if frame_count is None else frame_count)
    struct.pack_into('<I', header, 28, largest)
    out = bytearray(header)
    for sc in superchunks:
        body = bytearray()
        for tag, payload in sc:
            start = len(body)
            body += struct.pack('<I', 8 + len(payload)) + tag.encode('ascii') + b'\0\0' + payload
            while (len(body) - start) % 4:
                body.append(0)
        size = 4 + len(body)
        out += struct.pack('<I', size & 0xFFFFFF) + body
    return bytes(out)


def warp_frame(width, height, shade):
    """A warp ("IW") frame whose 8x8 blocks each carry only DC values:
    `shade(bx, by)` gives (Y, U, V) as signed bytes per block."""
    bits = BitWriter()
    coeffs = NibbleWriter()
    for by in range(height // 8):
        for bx in range(width // 8):
            bits.code('11')
            for dc in shade(bx, by):
                coeffs.dc_only(dc)
    b = bits.finish()
    c = bytes(coeffs.data)
    return struct.pack('<6I', 50, 24, 24 + len(b), 24 + len(b), 24 + len(b), 24 + len(b) + len(c)) + b + c


def hnm6_picture(width, height, shade):
    """An HNM6 file of one warp frame (see warp_frame): game 1's panoramas."""
    return hnm6_file(width, height, [[('IW', warp_frame(width, height, shade))]])


def hnm6_pictures(width, height, shades):
    """An HNM6 file of one warp frame per shade: game 2's cube faces."""
    return hnm6_file(width, height, [[('IW', warp_frame(width, height, shade))] for shade in shades])


def transition_film(frames=8, width=640, height=480, shift=0):
    """A film that brightens frame by frame, tinted by `shift`."""
    return hnm6_file(width, height, [[('IX', flat_key_frame(width, height, -60 + 12 * k + shift, 10 - shift, shift - 10))]
                                     for k in range(frames)])


# ---------------------------------------------------------------------------
# APC

STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
]
INDEXES = [-1, -1, -1, -1, 2, 4, 6, 8]


class ImaEncoder:
    def __init__(self):
        self.predictor = 0
        self.index = 0

    def encode(self, sample):
        step = STEPS[self.index]
        diff = sample - self.predictor
        code = 0
        if diff < 0:
            code = 8
            diff = -diff
        delta = step >> 3
        if diff >= step:
            code |= 4
            diff -= step
            delta += step
        if diff >= step >> 1:
            code |= 2
            diff -= step >> 1
            delta += step >> 1
        if diff >= step >> 2:
            code |= 1
            delta += step >> 2
        self.predictor += -delta if code & 8 else delta
        self.index = min(max(self.index + INDEXES[code & 7], 0), 88)
        return code


def apc_file(left, right=None, rate=22050):
    """Mono (left only) or stereo APC of the given samples."""
    stereo = right is not None
    out = bytearray(b'ZELK_APC1.20')
    out += struct.pack('<IIiiI', len(left), rate, 0, 0, 1 if stereo else 0)
    el, er = ImaEncoder(), ImaEncoder()
    if stereo:
        for a, b in zip(left, right):
            out.append(el.encode(a) << 4 | er.encode(b))
    else:
        for i in range(0, len(left), 2):
            hi = el.encode(left[i])
            lo = el.encode(left[i + 1]) if i + 1 < len(left) else 0
            out.append(hi << 4 | lo)
    return bytes(out)


def music_track(seconds=3.0, rate=22050):
    """Two slow chords, one per channel."""
    n = int(seconds * rate)
    left = [int(6000 * math.sin(2 * math.pi * 220 * i / rate) + 3000 * math.sin(2 * math.pi * 330 * i / rate)) for i in range(n)]
    right = [int(6000 * math.sin(2 * math.pi * 277 * i / rate) + 3000 * math.sin(2 * math.pi * 415 * i / rate)) for i in range(n)]
    return apc_file(left, right, rate)


def crackle(samples=11025, seed=5):
    """A made-up fire: noise from a small linear congruential generator."""
    x = seed
    out = []
    for _ in range(samples):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(((x >> 8) % 8001) - 4000)
    return apc_file(out)


def voice(samples=11025):
    """A short made-up voice: a falling tone, mono."""
    return apc_file([int(5000 * math.sin(2 * math.pi * (300 - i / 100) * i / 22050)) for i in range(samples)])


def ubb_film(frames=6, width=640, height=480):
    """A UBB2 face video whose frames change nothing: a 64-byte header (size,
    picture bytes, frame count) and one empty superchunk a frame."""
    header = bytearray(64)
    header[0:4] = b'UBB2'
    struct.pack_into('<HH', header, 8, width, height)
    struct.pack_into('<I', header, 16, frames)
    struct.pack_into('<I', header, 28, width * height)
    return bytes(header) + struct.pack('<I', 4) * frames


# ---------------------------------------------------------------------------
# The members the world generator adds


def media_members(variant):
    """Films of both exits, music track 1, the fire's ambient sound and the
    start-up films and credits music of the normal variant
    (startup_members); the
    hostile variant cuts a film inside its last frame, leaves the music
    track empty and leaves the ambient sound out."""
    if variant == 'noworld':
        return []
    there = transition_film(8, shift=0)
    back = transition_film(6, shift=6)
    if variant == 'hostile':
        return [
            (b'UBB_VUE\\Q1Q2.HNM', there[:len(there) - 500]),
            (b'WAV\\MUSIC00.APC', b''),
        ]
    return [
        (b'UBB_VUE\\Q1Q2.HNM', there),
        (b'UBB_VUE\\Q2Q1.HNM', back),
        (b'WAV\\MUSIC00.APC', music_track()),
        (b'WAV\\FIRE.APC', crackle()),
    ] + (startup_members() if variant == 'normal' else [])


def startup_members():
    """What a plain start meets first: the two start-up films every build
    plays (the studio logo and the film before the player screen) and the
    credits' music, track 26 of the program's list."""
    return [
        (b'UBB_VUE\\LOGO15N.HNM', transition_film(3, shift=4)),
        (b'UBB_VUE\\PREINTRO.HNM', transition_film(3, shift=8)),
        (b'WAV\\MUSIC25.APC', music_track(seconds=1.0)),
    ]
