// The texts of one language of game 3 and the 2004 edition: the font
// definitions, the game's TrueType face, the dialogue lines and the Big5
// face of the Chinese editions, and the one way these games print a text
// into a 16-bit or 32-bit frame: laid out by the GDI metrics, each glyph
// blended by its coverage. `Glyphs` is the drawing face, shared with game 5.
#pragma once

#include "quelvara3_engine/text/layout.h"

#include "quelvara3_data/files.h"
#include "quelvara3_data/font_txt.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_engine::hd {
class FontReader;
}

namespace quelvara3_engine::text {

class Rera;

// A pixel box, the maximum exclusive.
struct PixelBox {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    friend bool operator==(PixelBox const&, PixelBox const&) = default;
};

// A TrueType face that owns its bytes; it measures nothing (positions come
// from the metric fonts) and draws glyph outlines.
class Glyphs {
public:
    // Face 0 of the bytes; none when it does not parse.
    static std::optional<Glyphs> make(std::vector<std::uint8_t> bytes);

    // Draws laid-out lines into a W x H target (row length W), clipping to
    // it; colour 0xRRGGBB.
    void draw_in(GdiFont const& font, std::span<const Line> lines, std::uint32_t colour, std::span<std::uint32_t> target,
        std::int32_t width, std::int32_t height) const;
    void draw_in(GdiFont const& font, std::span<const Line> lines, std::uint32_t colour, std::span<std::uint16_t> target,
        std::int32_t width, std::int32_t height) const;
    // The union of the pixels `draw_in` would touch; none without ink.
    std::optional<PixelBox> bounds(GdiFont const& font, std::span<const Line> lines) const;

private:
    struct CoverageCache;

    template<class Visit>
    void walk(GdiFont const& font, std::span<const Line> lines, Visit&& visit) const;
    template<class Visit>
    void coverage_at(quelvara_engine::hd::FontReader const& face, std::shared_ptr<const std::vector<std::uint8_t>> const& bytes,
        std::uint32_t index, std::uint32_t glyph, float scale, float pen, std::int64_t baseline, Visit&& visit) const;

    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
    std::shared_ptr<const quelvara_engine::hd::FontReader> m_face;
    std::shared_ptr<CoverageCache> m_cache; // glyphs rasterised at the origin, shared by copies
};

// One channel blend of coverage c (0 to 1) of a colour over a target.
std::uint32_t blend32(std::uint32_t target, std::uint32_t colour, float c);
std::uint16_t blend16(std::uint16_t target, std::uint32_t colour, float c);
// The same blends, with the same results, in integers for a rasteriser's
// coverage byte v: 255 covers the whole pixel, any other v covers v / 256.
std::uint32_t blend32_coverage(std::uint32_t target, std::uint32_t colour, std::uint8_t v);
std::uint16_t blend16_coverage(std::uint16_t target, std::uint32_t colour, std::uint8_t v);
// The first `coverage.size()` pixels (at most all of them) blended each by
// its byte, as drawing does a glyph's row; a pixel of coverage 0 is left as
// it was. The 32-bit row takes four pixels a step with SSE2.
void blend_row(std::span<std::uint32_t> pixels, std::span<const std::uint8_t> coverage, std::uint32_t colour);
void blend_row(std::span<std::uint16_t> pixels, std::span<const std::uint8_t> coverage, std::uint32_t colour);

// The font kinds callers pass: QvlFont_Default, _Bulle, _Special, _Titre, _Credit.
enum FontKind : std::uint8_t { Default = 0, Bulle = 1, Special = 2, Titre = 3, Credit = 4 };

class Texts {
public:
    // The texts of the language from the game's files (the 2004 edition's
    // own folders when the files carry it). Never fails: what is missing
    // stays empty, and without a usable face nothing is drawn.
    static Texts load(quelvara3_data::Q3Files const& files, std::string_view language);
    // The same from parts, for tests and for game 5.
    static Texts from_parts(std::optional<Glyphs> glyphs, quelvara3_data::font_txt::FontTxt fonts, std::string language,
        std::optional<FontFace> big5 = std::nullopt, bool central_european = false);

    // The metric font of a kind at the screen width 640, 800 or 1024; null
    // for any other width, a kind without definition or a height without
    // table.
    GdiFont const* gdi(std::uint8_t kind, std::int32_t width) const;
    // The text of a dialogue line; null when dial.txt lacks it.
    std::vector<std::uint8_t> const* dial(std::int32_t group, std::int32_t line) const;
    // The same for a line the game is about to show. One that dial.txt
    // lacks past the last line it holds is told (the file may be cut
    // short); one missing between its lines is a gap of the file as
    // written, as the game's own lists have, and is not.
    std::vector<std::uint8_t> const* dial_asked(std::int32_t group, std::int32_t line) const;
    void set_dial(std::int32_t group, std::int32_t line, std::vector<std::uint8_t> text);

    // Lays out and draws a text (colour 0xRRGGBB) into a W x H frame.
    void print(std::span<std::uint32_t> target, std::int32_t width, std::int32_t height, std::uint8_t kind, Bytes text,
        TextBox const& box, std::uint32_t colour) const;
    void print(std::span<std::uint16_t> target, std::int32_t width, std::int32_t height, std::uint8_t kind, Bytes text,
        TextBox const& box, std::uint32_t colour) const;

    // The faces of Big5 and GB2312 texts: the player's "mingliu.ttc" or
    // "simsun.ttc" at the top of the installation, else the program's own.
    static FontFace big5_face(quelvara3_data::Q3Files const& files);
    static FontFace gb_face(quelvara3_data::Q3Files const& files);

    bool has_glyphs() const { return m_glyphs.has_value(); }
    bool has_big5_face() const { return m_big5.has_value(); }
    std::string const& language() const { return m_language; }
    quelvara3_data::font_txt::FontTxt const& fonts() const { return m_fonts; }

    // The Simplified-Chinese edition's text substitution (rera.h), used by
    // every print; none in the other editions.
    void set_rera(std::shared_ptr<const Rera> rera) { m_rera = std::move(rera); }
    Rera const* rera() const { return m_rera.get(); }

private:
    template<class Pixel>
    void print_into(std::span<Pixel> target, std::int32_t width, std::int32_t height, std::uint8_t kind, Bytes text,
        TextBox const& box, std::uint32_t colour) const;

    std::optional<FontFace> m_big5;
    std::string m_language;
    quelvara3_data::font_txt::FontTxt m_fonts;
    std::optional<Glyphs> m_glyphs;
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint8_t>> m_dial;
    std::string m_dial_file; // dial.txt as the player finds it, read with bytes; empty otherwise
    bool m_central_european = false;
    std::shared_ptr<const Rera> m_rera; // Chinese text substitution
};

} // namespace quelvara3_engine::text
