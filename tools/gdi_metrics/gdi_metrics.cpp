// Writes the two GDI metric tables of game 3's texts (charset 0 and charset
// 238): per byte the ABC widths and per height the text metrics, in the
// text form the engine embeds. The games measured their Arial with GDI; the
// widths here are measured on Liberation Sans (metric-compatible), hinted
// by FreeType at the em size GDI used for each cell height, and the text
// metrics and a few rows known from the games are then set to their values.
//
//   gdi_metrics LiberationSans-Regular.ttf OUT_DIR       writes OUT_DIR/gdi_abc_{0,238}.txt
//   gdi_metrics --check LiberationSans-Regular.ttf DIR   exits 1 when DIR's tables differ
//
// The check ignores the two comment lines, which name the FreeType version.
#include "quelvara_data/text.h"
#include "quelvara_formats/md5.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quelvara_data::TextCodePage;

// The text metrics GDI gave at each requested height.
struct Metrics {
    int h, height, ascent, descent, internal, external, ave, max;
};
constexpr std::array<Metrics, 13> kMetrics { {
    { 16, 16, 13, 3, 3, 0, 6, 35 },
    { 17, 17, 14, 3, 2, 0, 7, 40 },
    { 18, 18, 15, 3, 2, 1, 7, 43 },
    { 19, 19, 15, 4, 2, 1, 8, 46 },
    { 20, 19, 15, 4, 2, 1, 8, 46 },
    { 21, 21, 17, 4, 3, 1, 8, 48 },
    { 22, 22, 18, 4, 3, 1, 8, 51 },
    { 23, 23, 19, 4, 3, 1, 9, 54 },
    { 24, 24, 19, 5, 3, 1, 9, 57 },
    { 26, 26, 21, 5, 3, 1, 10, 62 },
    { 53, 53, 43, 10, 6, 2, 21, 127 },
    { 60, 60, 48, 12, 8, 2, 23, 140 },
    { 66, 66, 53, 13, 8, 2, 26, 156 },
} };

struct Abc {
    int a = 0, b = 0, c = 0;
};

// Rows the games' own measurements fix: (height, charset or -1 for both,
// byte, a, b, c).
struct Known {
    int h;
    int charset;
    int byte;
    Abc abc;
};
constexpr Known kKnown[] = {
    { 16, -1, 32, { 0, 1, 3 } }, { 18, -1, 32, { 0, 1, 3 } }, { 26, -1, 32, { 0, 1, 5 } }, { 66, -1, 32, { 0, 1, 15 } },
    { 16, -1, 65, { 0, 9, 0 } }, { 18, -1, 65, { 1, 9, 1 } }, { 26, -1, 65, { 0, 15, 0 } }, { 66, -1, 65, { -1, 39, 1 } },
    { 16, -1, 86, { -1, 11, -1 } }, { 18, -1, 86, { 1, 9, 1 } }, { 26, -1, 86, { 0, 15, 0 } }, { 66, -1, 86, { -1, 40, 0 } },
    { 16, -1, 87, { 0, 13, 0 } }, { 18, -1, 87, { 0, 15, 0 } }, { 26, -1, 87, { 0, 23, 0 } }, { 66, -1, 87, { 1, 57, 0 } },
    { 16, -1, 102, { 0, 4, -1 } }, { 18, -1, 102, { 0, 4, 0 } }, { 26, -1, 102, { 0, 7, 0 } }, { 66, -1, 102, { 1, 17, -2 } },
    { 16, -1, 106, { -1, 3, 1 } }, { 18, -1, 106, { -1, 3, 1 } }, { 26, -1, 106, { -1, 4, 1 } }, { 66, -1, 106, { -3, 12, 4 } },
    { 16, -1, 233, { 1, 5, 1 } }, { 18, -1, 233, { 1, 7, 1 } }, { 26, -1, 233, { 1, 11, 1 } }, { 66, -1, 233, { 2, 28, 2 } },
    { 16, 0, 165, { 0, 7, 0 } }, { 16, 238, 165, { 0, 11, -2 } },
};
// The default character's widths at height 16 (bytes without a glyph).
constexpr Abc kDefault16 { 1, 7, 2 };

std::optional<std::vector<std::uint8_t>> read_file(char const* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The ABC widths of a glyph hinted for one-bit output at the face's size.
std::optional<Abc> measure(FT_Face face, FT_UInt glyph)
{
    if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0)
        return std::nullopt;
    int const advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    FT_Outline& outline = face->glyph->outline;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_points == 0)
        return Abc { 0, 1, advance - 1 };
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    auto floor_px = [](FT_Pos v) { return static_cast<int>(v >= 0 ? v / 64 : -((-v + 63) / 64)); };
    auto ceil_px = [](FT_Pos v) { return static_cast<int>(v >= 0 ? (v + 63) / 64 : -((-v) / 64)); };
    int const a = floor_px(box.xMin);
    int const b = ceil_px(box.xMax) - a;
    return Abc { a, b, advance - a - b };
}

bool defined(TextCodePage page, int byte)
{
    if (byte < 32 || byte == 127)
        return false;
    return quelvara_data::text::char_of(page, static_cast<std::uint8_t>(byte)) != 0;
}

std::optional<std::string> table(FT_Face face, std::string_view md5, std::string_view file, int charset)
{
    TextCodePage const page = charset == 238 ? TextCodePage::Windows1250 : TextCodePage::Windows1252;
    std::string out;
    out += fmt::format("# tools/gdi_metrics stands in for GDI GetTextMetricsA + GetCharABCWidthsA(0..255) on the font made by "
                       "CreateFontA(h,0,0,0,400,0,0,0,{},0,0,4,2,face): FreeType hinting of a metric-compatible face\n",
        charset);
    out += fmt::format("# face {} md5 {}, FreeType {}.{}.{}\n", file, md5, FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH);
    for (auto const& m : kMetrics) {
        int const em = m.height - m.internal;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0)
            return std::nullopt;
        out += fmt::format("FONT Arial {} face {} tm {} {} {} {} {} {} {} 0 break 32 first 30 last 255 default 31 charset {} pitch 39\n",
            m.h, file, m.height, m.ascent, m.descent, m.internal, m.external, m.ave, m.max, charset);
        auto fallback = measure(face, 0);
        if (!fallback)
            return std::nullopt;
        Abc const missing = m.h == 16 ? kDefault16 : *fallback;
        for (int byte = 0; byte < 256; ++byte) {
            Abc abc = missing;
            if (defined(page, byte)) {
                char32_t const c = quelvara_data::text::char_of(page, static_cast<std::uint8_t>(byte));
                if (FT_UInt const glyph = FT_Get_Char_Index(face, c); glyph != 0) {
                    auto measured = measure(face, glyph);
                    if (!measured)
                        return std::nullopt;
                    abc = *measured;
                }
            }
            for (auto const& k : kKnown)
                if (k.h == m.h && k.byte == byte && (k.charset < 0 || k.charset == charset))
                    abc = k.abc;
            out += fmt::format("ABC {} {} {} {}\n", byte, abc.a, abc.b, abc.c);
        }
    }
    return out;
}

// The text without its comment lines.
std::string values_of(std::string_view text)
{
    std::string out;
    std::istringstream in { std::string(text) };
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with('#'))
            out += line + '\n';
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    bool const check = argc == 4 && std::string_view(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::fprintf(stderr, "usage: gdi_metrics [--check] FACE.ttf DIR\n");
        return 2;
    }
    char const* face_path = argv[check ? 2 : 1];
    std::string const dir = argv[check ? 3 : 2];
    auto bytes = read_file(face_path);
    FT_Library library;
    FT_Face face;
    if (!bytes || FT_Init_FreeType(&library) != 0
        || FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0) {
        std::fprintf(stderr, "gdi_metrics: cannot read %s\n", face_path);
        return 1;
    }
    std::string const md5 = quelvara_formats::md5::hex(quelvara_formats::md5::digest(*bytes));
    std::string file = face_path;
    if (auto slash = file.find_last_of('/'); slash != std::string::npos)
        file = file.substr(slash + 1);
    int status = 0;
    for (int charset : { 0, 238 }) {
        auto text = table(face, md5, file, charset);
        if (!text) {
            std::fprintf(stderr, "gdi_metrics: %s cannot be hinted\n", face_path);
            return 1;
        }
        std::string const path = fmt::format("{}/gdi_abc_{}.txt", dir, charset);
        if (check) {
            auto kept = read_file(path.c_str());
            if (!kept || values_of(std::string(kept->begin(), kept->end())) != values_of(*text)) {
                std::fprintf(stderr, "gdi_metrics: %s differs from a fresh measurement\n", path.c_str());
                status = 1;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary);
        out << *text;
        if (!out.flush()) {
            std::fprintf(stderr, "gdi_metrics: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return status;
}
