// Builders of cube panorama files for the tests: game 3's HNM6 cubes (flat
// warp frames, one grey a frame) and JP6 containers of tagged blocks around
// the faces' JPEG files.
#pragma once

#include "quelvara_test_support/hnm6_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <utility>
#include <vector>

namespace quelvara_test_support::q3cube {

// A warp frame of DC-only key blocks, all of luma `dc`.
inline std::vector<std::uint8_t> flat_warp_frame(int side, int dc)
{
    hnm6_writer::FrameWriter f;
    for (int i = 0; i < (side / 8) * (side / 8); ++i) {
        f.bits.code("11");
        f.coeffs.dc_only(dc);
        f.coeffs.dc_only(0);
        f.coeffs.dc_only(0);
    }
    return f.finish();
}

// A cube film of `frames` flat warp frames of `side` pixels, frame i of luma
// 10 × i − 30.
inline std::vector<std::uint8_t> hnm_cube(int side, int frames)
{
    hnm6_writer::FileWriter w;
    w.width = std::uint16_t(side);
    w.height = std::uint16_t(side);
    w.frame_count = std::uint32_t(frames);
    for (int i = 0; i < frames; ++i)
        w.superchunks.push_back({ { "IW", flat_warp_frame(side, 10 * i - 30) } });
    return w.finish();
}

struct Jp6Block {
    std::uint32_t tag;
    std::vector<std::uint8_t> payload;
    std::optional<std::uint32_t> length; // the length field, when not payload + 4
};

inline constexpr std::uint32_t kJpgTag = 0x0047504A;

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// A JP6 file: header, face table (entry i with tags i and 100 + i), then the
// blocks of table entry 0 to 5 in turn. `faces` is in table order.
inline std::vector<std::uint8_t> jp6_file(std::uint32_t version, std::uint16_t width, std::uint16_t height,
    std::array<std::vector<Jp6Block>, 6> const& faces)
{
    std::vector<std::uint8_t> out = { 'J', 'P', '6', 0 };
    put_u32(out, version);
    for (std::uint16_t v : { width, height, std::uint16_t(7) }) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
    out.resize(110);
    for (std::size_t i = 0; i < 6; ++i) {
        std::size_t const start = out.size();
        for (auto const& b : faces[i]) {
            put_u32(out, b.tag);
            put_u32(out, b.length.value_or(std::uint32_t(b.payload.size() + 4)));
            out.insert(out.end(), b.payload.begin(), b.payload.end());
        }
        std::vector<std::uint8_t> entry;
        put_u32(entry, std::uint32_t(i));
        put_u32(entry, std::uint32_t(start));
        put_u32(entry, std::uint32_t(out.size() - start));
        put_u32(entry, std::uint32_t(100 + i));
        std::copy(entry.begin(), entry.end(), out.begin() + 14 + 16 * std::ptrdiff_t(i));
    }
    return out;
}

// A JP6 file whose six faces are the given JPEG files, face k of the
// engine's order taken from `jpegs[k]`.
inline std::vector<std::uint8_t> jp6_of_jpegs(std::uint16_t width, std::uint16_t height, std::array<std::vector<std::uint8_t>, 6> const& jpegs)
{
    // List position k holds table entry 2, 0, 5, 1, 3, 4.
    constexpr std::array<std::size_t, 6> kEntry = { 2, 0, 5, 1, 3, 4 };
    std::array<std::vector<Jp6Block>, 6> table;
    for (std::size_t k = 0; k < 6; ++k)
        table[kEntry[k]] = { Jp6Block { 0x41424344, { 1, 2, 3 }, std::nullopt }, Jp6Block { kJpgTag, jpegs[k], std::nullopt } };
    return jp6_file(0x20001, width, height, table);
}

} // namespace quelvara_test_support::q3cube
