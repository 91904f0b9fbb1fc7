// A vector font face read from bytes (TrueType or OpenType, single or in a
// collection): metrics, tables, names, glyph ids, outlines and anti-aliased
// coverage. The text drawing of the subtitles is built on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_engine::hd {

// One outline curve in font units, y up: a line (2 points), a quadratic
// (3 points) or a cubic Bezier segment (4 points).
struct Curve {
    enum class Kind : std::uint8_t { Line, Quad, Cubic };
    Kind kind = Kind::Line;
    std::array<float, 8> points {}; // x0, y0, x1, y1, ...
};

// One step of an outline's pen: move to, line to, quadratic or cubic curve
// to (controls first, the end point last), or the end of a contour.
struct PenStep {
    enum class Kind : std::uint8_t { Move, Line, Quad, Cubic, Close };
    Kind kind = Kind::Move;
    std::array<float, 6> points {}; // x, y pairs
};

// The anti-aliased coverage of an outlined glyph: its pixel bounds (y down)
// and one value per pixel of them, 0 (paper) to 255 (fully covered).
struct Coverage {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> values;
};

class FontReader {
public:
    // The face at `index` of the bytes, which must outlive the reader; none
    // when it does not parse.
    static std::optional<FontReader> parse(std::span<const std::uint8_t> bytes, std::uint32_t index);

    FontReader(FontReader&&) noexcept;
    FontReader& operator=(FontReader&&) noexcept;
    ~FontReader();

    std::int32_t units_per_em() const { return m_units_per_em; }
    // The horizontal header's ascender and descender, or the OS/2 typographic
    // ones when the face asks for them.
    std::int32_t ascender() const { return m_ascender; }
    std::int32_t descender() const { return m_descender; }

    // The raw bytes of a table by its tag ("head", "OS/2"); none when absent.
    std::optional<std::vector<std::uint8_t>> table(char const (&tag)[5]) const;
    // Every name record of the id that decodes to text (UTF-8), in order.
    std::vector<std::string> names(std::uint16_t name_id) const;

    // The glyph of a character, 0 when the face has none.
    std::uint32_t glyph_id(char32_t c) const;
    // The horizontal advance in font units.
    std::int32_t advance(std::uint32_t glyph) const;
    // The outline in font units; empty for a glyph without one.
    std::vector<Curve> outline(std::uint32_t glyph) const;
    // The glyph scaled by scale / (ascender - descender) with its origin at
    // the pen (pixel coordinates, y down); none when it has no outline.
    std::optional<Coverage> coverage(std::uint32_t glyph, float scale_x, float scale_y, float pen_x, float pen_y) const;

    // Sets the pixels per em of hinted outlines; false when the face cannot
    // be scaled there.
    bool set_hinting(std::uint16_t pixels);
    // The glyph at that size, hinted by the font's own instructions for
    // one-bit output, as pen steps in pixels (y up); none when the glyph
    // cannot be loaded or is no outline.
    std::optional<std::vector<PenStep>> hinted_outline(std::uint32_t glyph) const;

private:
    struct Handles;
    explicit FontReader(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> m_handles;
    std::int32_t m_units_per_em = 0;
    std::int32_t m_ascender = 0;
    std::int32_t m_descender = 0;
};

} // namespace quelvara_engine::hd
