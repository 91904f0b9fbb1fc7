#!/usr/bin/env python3
"""Writes libs/quelvara_data/text_tables.h: the 8-bit code page tables of the
game texts, taken from the system's iconv (glibc's published mappings) byte by
byte. Bytes a page leaves undefined become 0. The tests check the tables
against Python's codecs, a second, independent transcription.

usage: code_page_tables.py > libs/quelvara_data/text_tables.h
"""

import subprocess


def code_point(page, byte):
    result = subprocess.run(["iconv", "-f", page, "-t", "UTF-16BE"], input=bytes([byte]), capture_output=True)
    if result.returncode != 0 or len(result.stdout) != 2:
        return 0
    return int.from_bytes(result.stdout, "big")


def rows(values):
    out = []
    for i in range(0, len(values), 8):
        out.append("    " + ", ".join(f"0x{v:04X}" for v in values[i:i + 8]) + ",")
    return "\n".join(out)


def main():
    w1252 = [code_point("CP1252", b) for b in range(0x80, 0xA0)]
    cp850 = [code_point("CP850", b) for b in range(0x80, 0x100)]
    w1250 = [code_point("CP1250", b) for b in range(0x80, 0x100)]
    print(f"""// The 8-bit code pages of the game texts: Windows-1252 bytes 0x80 to 0x9F,
// then code page 850 and Windows-1250 bytes 0x80 to 0xFF. Undefined bytes are 0.
// Written by tools/code_pages/code_page_tables.py; do not edit by hand.
#pragma once

#include <array>
#include <cstdint>

namespace quelvara_data::text_tables {{

inline constexpr std::size_t kWindows1252Start = 0;   // 32 entries for 0x80 to 0x9F
inline constexpr std::size_t kCp850Start = 32;        // 128 entries for 0x80 to 0xFF
inline constexpr std::size_t kWindows1250Start = 160; // 128 entries for 0x80 to 0xFF

inline constexpr std::array<std::uint16_t, 288> kEightBitPages = {{
    // Windows-1252, 0x80 to 0x9F
{rows(w1252)}
    // Code page 850, 0x80 to 0xFF
{rows(cp850)}
    // Windows-1250, 0x80 to 0xFF
{rows(w1250)}
}};

static_assert(kWindows1250Start + 128 == kEightBitPages.size());

}} // namespace quelvara_data::text_tables""")


if __name__ == "__main__":
    main()
