// A small font for the text tests: 5 × 7 glyph pictures for a few letters
// in a 128 × 64 alpha atlas, as parts or as a whole .tef file with a PNG.
#pragma once

#include "quelvara4_engine/gui/text.h"

#include "quelvara_formats/png_writer.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace q4_text_fixtures {

using Bytes = std::vector<std::uint8_t>;
namespace text = quelvara4_engine::gui::text;
namespace kernmap = quelvara4_engine::gui::kernmap;

inline constexpr std::uint32_t kAtlasWidth = 128;
inline constexpr std::uint32_t kAtlasHeight = 64;

// Printable bytes: width 5, height 7, bearings (0, 7), advance 6; the space:
// no picture, advance 3. Ascent 8, descent 2, line height 10.
inline std::vector<quelvara4_data::font::Glyph> glyphs()
{
    std::vector<quelvara4_data::font::Glyph> out(128);
    for (std::uint32_t c = 33; c < 127; ++c) {
        auto& g = out[c];
        g.width = 5;
        g.height = 7;
        g.bearing_x = 0;
        g.bearing_y = 7;
        g.advance = 6;
        g.atlas_x = static_cast<float>((c % 16) * 8);
        g.atlas_y = static_cast<float>((c / 16 - 2) * 8); // from the atlas's bottom row
    }
    out[' '].advance = 3;
    return out;
}

// The letters' pictures, rows from the top; other printable bytes are a
// hollow box.
inline std::array<char const*, 7> shape(char c)
{
    switch (c) {
    case 'Q': return { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" };
    case 'U': return { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." };
    case 'E': return { "#####", "#....", "#....", "####.", "#....", "#....", "#####" };
    case 'L': return { "#....", "#....", "#....", "#....", "#....", "#....", "#####" };
    case 'V': return { "#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.." };
    case 'A': return { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" };
    case 'R': return { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" };
    case '4': return { "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#." };
    default: return { "#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####" };
    }
}

inline Bytes alpha_atlas()
{
    Bytes alpha(kAtlasWidth * kAtlasHeight, 0);
    auto gs = glyphs();
    for (std::uint32_t c = 33; c < 127; ++c) {
        auto rows = shape(static_cast<char>(c));
        auto const& g = gs[c];
        // Top row of the glyph in the atlas's top-down rows.
        std::uint32_t top = kAtlasHeight - static_cast<std::uint32_t>(g.atlas_y) - 7;
        for (std::uint32_t y = 0; y < 7; ++y)
            for (std::uint32_t x = 0; x < 5; ++x)
                if (rows[y][x] == '#')
                    alpha[(top + y) * kAtlasWidth + static_cast<std::uint32_t>(g.atlas_x) + x] = 255;
    }
    return alpha;
}

inline text::Font font(std::vector<quelvara4_data::font::Kerning> const& kerning = {})
{
    return text::Font::from_parts(glyphs(), kernmap::KernTable(kernmap::KernMap::from_pairs(kerning)), alpha_atlas(),
        kAtlasWidth, kAtlasHeight, 8, 2, 10);
}

// A PNG of the given colour type (0 grey, 4 grey and alpha, 6 RGBA) whose
// alpha (or grey) is `alpha`.
inline Bytes png(Bytes const& alpha, std::uint32_t width, std::uint32_t height, std::uint8_t colour_type)
{
    std::uint32_t const channels = colour_type == 0 ? 1 : colour_type == 4 ? 2 : 4;
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t a = alpha[y * width + x];
            for (std::uint32_t k = 0; k + 1 < channels; ++k)
                raw.push_back(static_cast<std::uint8_t>(200 - 50 * k));
            raw.push_back(a);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packed_size);
    compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packed_size);
    Bytes out { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    Bytes header;
    for (std::uint32_t v : { width, height })
        for (int i = 3; i >= 0; --i)
            header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    for (std::uint8_t b : { std::uint8_t(8), colour_type, std::uint8_t(0), std::uint8_t(0), std::uint8_t(0) })
        header.push_back(b);
    quelvara_formats::png::chunk(out, { 'I', 'H', 'D', 'R' }, header);
    quelvara_formats::png::chunk(out, { 'I', 'D', 'A', 'T' }, packed);
    quelvara_formats::png::chunk(out, { 'I', 'E', 'N', 'D' }, {});
    return out;
}

inline void put_u32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void put_f32(Bytes& b, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(b, v);
}

// The fixture font as a .tef file with its atlas as a PNG of that colour type.
inline Bytes tef(std::vector<quelvara4_data::font::Kerning> const& kerning, std::uint8_t colour_type = 4)
{
    auto gs = glyphs();
    Bytes b { 'T', 'E', 'S', 'F' };
    put_u32(b, static_cast<std::uint32_t>(gs.size()));
    put_u32(b, 0);
    put_u32(b, 0);
    put_f32(b, 8);
    put_f32(b, 2);
    put_f32(b, 10);
    b.push_back(kerning.empty() ? 0 : 1);
    if (!kerning.empty()) {
        put_u32(b, static_cast<std::uint32_t>(kerning.size()));
        for (auto const& k : kerning) {
            put_u32(b, k.first);
            put_u32(b, k.second);
            put_f32(b, k.x);
            put_f32(b, k.y);
        }
    }
    for (auto const& g : gs) {
        for (float f : { g.width, g.height, g.bearing_x, g.bearing_y, g.advance })
            put_f32(b, f);
        for (int i = 0; i < 3; ++i)
            put_u32(b, 0);
        put_f32(b, g.atlas_x);
        put_f32(b, g.atlas_y);
        put_u32(b, 0);
    }
    Bytes atlas = png(alpha_atlas(), kAtlasWidth, kAtlasHeight, colour_type);
    b.insert(b.end(), atlas.begin(), atlas.end());
    return b;
}

} // namespace q4_text_fixtures
