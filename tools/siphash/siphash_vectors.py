#!/usr/bin/env python3
"""Prints the SipHash expectations used by libs/quelvara_base/tests/siphash_test.cpp.

A small implementation written straight from the algorithm's definition
(Aumasson and Bernstein, "SipHash: a fast short-input PRF", 2012), kept apart
from the C++ one so that the two check each other:

  * SipHash-2-4 with the key 00 01 .. 0f over the messages 00 01 .. (n-1)
    for n = 0 .. 63 (the published table of the reference code);
  * SipHash-1-3 with both key words zero over the same messages, the
    hasher the frame key uses.
"""

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sip_round(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(c, d, k0, k1, message):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    whole = len(message) - len(message) % 8
    blocks = [int.from_bytes(message[i:i + 8], 'little') for i in range(0, whole, 8)]
    last = int.from_bytes(message[whole:], 'little') | ((len(message) & 0xFF) << 56)
    for m in blocks + [last]:
        v[3] ^= m
        for _ in range(c):
            v = sip_round(v)
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(d):
        v = sip_round(v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def main():
    key = bytes(range(16))
    k0 = int.from_bytes(key[:8], 'little')
    k1 = int.from_bytes(key[8:], 'little')
    for name, c, d, a, b in (('kSip24', 2, 4, k0, k1), ('kSip13Zero', 1, 3, 0, 0)):
        print(f'constexpr std::array<std::uint64_t, 64> {name} {{')
        for n in range(64):
            print(f'    0x{siphash(c, d, a, b, bytes(range(n))):016x}ULL,')
        print('};')


if __name__ == '__main__':
    main()
