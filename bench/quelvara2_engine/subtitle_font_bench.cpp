// Game 2's subtitle font made over a TrueType file: the 256 Windows-1252
// glyph bitmaps through our hinter and scan converter, at pixel sizes 10 to
// 40, beside FreeType rendering the same glyphs in mono from the same bytes.
// The goal is at most 20 ms a font (the hitch of a world change).
#include "quelvara2_engine/subtitle/font.h"

#include "quelvara_data/text.h"
#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace {

using quelvara2_engine::subtitle::FontTxt;
using quelvara2_engine::subtitle::SubtitleFont;
using quelvara_data::TextCodePage;

constexpr char const* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr TextCodePage kPage = TextCodePage::Windows1252;

std::vector<std::uint8_t> const& font_bytes()
{
    static std::vector<std::uint8_t> const bytes
        = std::filesystem::exists(kFontPath) ? quelvara_testing::read_file(kFontPath) : std::vector<std::uint8_t> {};
    return bytes;
}

// A "Font.txt" of one font of that cell height.
FontTxt font_txt(std::int32_t height)
{
    FontTxt fonts;
    quelvara2_data::dialog::FontEntry entry;
    entry.name_id = "QvlFT_Default";
    entry.name = "DejaVuSans.ttf";
    entry.height = height;
    fonts.fonts.push_back(entry);
    fonts.partition_codes = { 0x20 };
    fonts.charset = quelvara2_data::dialog::kCharsetSingleByte;
    return fonts;
}

std::optional<SubtitleFont> make_font(std::int32_t height)
{
    return SubtitleFont::named_in(font_bytes(), font_txt(height), "QvlFT_Default", true, kPage);
}

// The cell height whose font has the pixel size; none when no height does.
std::optional<std::int32_t> height_for(std::uint16_t pixel_size)
{
    static std::map<std::uint16_t, std::optional<std::int32_t>> found;
    if (auto at = found.find(pixel_size); at != found.end())
        return at->second;
    std::optional<std::int32_t> height;
    for (std::int32_t h = 1; h <= 4 * pixel_size && !height; ++h) {
        auto font = make_font(h);
        if (font && font->pixel_size() == pixel_size)
            height = h;
    }
    found[pixel_size] = height;
    return height;
}

// FreeType's mono bitmaps of the code page's 256 bytes from a new face over
// the bytes; the number of bitmaps with rows (FreeType hands a blank glyph
// back as 1 x 1), none on a FreeType failure.
std::optional<int> freetype_font(FT_Library library, std::uint16_t pixel_size)
{
    auto const& bytes = font_bytes();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
        return std::nullopt;
    int drawn = 0;
    bool ok = FT_Set_Pixel_Sizes(face, 0, pixel_size) == 0;
    for (int b = 0; ok && b < 256; ++b) {
        FT_ULong const c = quelvara_data::text::char_of(kPage, static_cast<std::uint8_t>(b));
        ok = FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
        if (ok && face->glyph->bitmap.rows != 0)
            ++drawn;
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
    return ok ? std::optional<int>(drawn) : std::nullopt;
}

// Each iteration makes our font and FreeType's glyphs once; the benchmark's
// time is ours, the counters give both in ms a font, ours / FreeType's, and
// the glyphs each made a bitmap for (ours leaves blank glyphs out).
void subtitle_font(benchmark::State& state)
{
    auto const pixel_size = static_cast<std::uint16_t>(state.range(0));
    if (font_bytes().empty()) {
        state.SkipWithError("DejaVuSans.ttf missing: install fonts-dejavu-core (tools/deps/g1engine.test.debian)");
        return;
    }
    auto const height = height_for(pixel_size);
    if (!height) {
        state.SkipWithError("no cell height gives this pixel size");
        return;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("FreeType could not start");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double ours = 0;
    double theirs = 0;
    int our_glyphs = 0;
    int their_glyphs = 0;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        auto font = make_font(*height);
        benchmark::DoNotOptimize(font);
        auto const t1 = Clock::now();
        auto drawn = freetype_font(library, pixel_size);
        auto const t2 = Clock::now();
        if (!font || !font->has_bitmaps() || !drawn) {
            state.SkipWithError(!drawn ? "FreeType failed on the font" : "our font was not made");
            break;
        }
        our_glyphs = 0;
        for (int b = 0; b < 256; ++b)
            our_glyphs += font->bitmap(static_cast<std::uint8_t>(b)) != nullptr;
        their_glyphs = *drawn;
        double const our_time = std::chrono::duration<double>(t1 - t0).count();
        ours += our_time;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(our_time);
    }
    FT_Done_FreeType(library);
    auto const n = static_cast<double>(state.iterations());
    if (n == 0 || theirs == 0)
        return;
    state.counters["ms_per_font"] = ours / n * 1e3;
    state.counters["freetype_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = ours / theirs;
    state.counters["glyphs"] = our_glyphs;
    state.counters["freetype_glyphs"] = their_glyphs;
}
BENCHMARK(subtitle_font)->Arg(10)->Arg(16)->Arg(24)->Arg(32)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
