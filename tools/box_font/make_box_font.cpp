// Writes the built-in face of the options box: the printable ASCII glyphs of
// a TrueType face rendered one bit per pixel at 13 pixels, as a C++ table.
//
//   g++ -std=c++20 make_box_font.cpp $(pkg-config --cflags --libs freetype2) -o make_box_font
//   ./make_box_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf > box_font_glyphs.h
//
// The table in the tree was made from DejaVu Sans (Bitstream Vera licence,
// which allows derived bitmaps).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_box_font FACE.ttf\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face) || FT_Set_Pixel_Sizes(face, 0, 13)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    int const ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    std::printf("// The options box's built-in face: printable ASCII at 13 pixels, one bit\n");
    std::printf("// per pixel, made by tools/box_font/make_box_font.cpp. Do not edit.\n");
    std::printf("#pragma once\n\n#include <cstdint>\n\nnamespace quelvara_engine::options_menu::box_font_data {\n\n");
    std::printf("inline constexpr int kAscent = %d;\n\n", ascent);
    std::printf("struct Glyph {\n    std::int8_t advance;\n    std::int8_t left;   // from the pen to the first column\n");
    std::printf("    std::int8_t top;    // from the line's top to the first row\n    std::uint8_t width;\n    std::uint8_t height;\n");
    std::printf("    std::uint16_t first_row; // index into kRows\n};\n\n");
    std::printf("// Bit 15 is a glyph's first column.\ninline constexpr std::uint16_t kRows[] = {\n");
    struct Out {
        int advance, left, top, width, height, first;
    } out[95];
    int row_index = 0;
    for (int c = 0x20; c < 0x7F; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
            std::fprintf(stderr, "no glyph for %d\n", c);
            return 1;
        }
        auto const* g = face->glyph;
        auto const& bm = g->bitmap;
        int const width = static_cast<int>(bm.width) > 16 ? 16 : static_cast<int>(bm.width);
        out[c - 0x20] = { static_cast<int>((g->advance.x + 32) >> 6), g->bitmap_left, ascent - g->bitmap_top, width,
            static_cast<int>(bm.rows), row_index };
        std::printf("    // '%c'\n   ", c == '\\' ? '/' : c);
        for (unsigned y = 0; y < bm.rows; ++y) {
            unsigned bits = 0;
            for (int x = 0; x < width; ++x) {
                unsigned char byte = bm.buffer[static_cast<int>(y) * bm.pitch + x / 8];
                if (byte & (0x80 >> (x % 8)))
                    bits |= 0x8000u >> x;
            }
            std::printf(" 0x%04x,", bits);
            ++row_index;
        }
        std::printf("\n");
    }
    std::printf("};\n\n// Printable ASCII from the space.\ninline constexpr Glyph kGlyphs[95] = {\n");
    for (auto const& o : out)
        std::printf("    { %d, %d, %d, %d, %d, %d },\n", o.advance, o.left, o.top, o.width, o.height, o.first);
    std::printf("};\n\n} // namespace quelvara_engine::options_menu::box_font_data\n");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
