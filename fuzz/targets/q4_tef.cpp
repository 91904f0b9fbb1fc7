// Fuzz target: the 3D edition's .tef fonts.
#include "fuzz_input.h"

#include "quelvara4_data/font.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    auto font = quelvara4_data::font::Font::parse(bytes);
    // A rejected font is a normal outcome; an accepted one must give at least 8 atlas bytes and a
    // glyph list matching its count.
    if (font) {
        auto atlas = font->atlas(bytes);
        if (atlas.size() < 8 || font->glyphs.size() != font->glyph_count)
            std::abort();
    }
    return 0;
}
