// HD text layers: the texts of a frame drawn into the 640×480 game picture
// while recording which pixels they covered, what lay under them, their ink,
// and the lines themselves, so that the HD presentation can lift the blocky
// letters out of the scaled picture and draw the same lines sharp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara2_engine::hd {

inline constexpr std::size_t kTextWidth = 640;
inline constexpr std::size_t kTextHeight = 480;
inline constexpr std::size_t kTextPixels = kTextWidth * kTextHeight;

// A laid-out line of the game font.
struct TextLine {
    std::string bytes;     // in the game's text code page
    std::int32_t x = 0;    // left edge, game pixels
    std::int32_t y = 0;    // row top, game pixels
    std::uint32_t colour = 0; // 0x00BBGGRR: red in the low byte
    friend bool operator==(TextLine const&, TextLine const&) = default;
};

// A recorded line, kept for drawing again at window resolution.
struct HdTextRun {
    std::string bytes;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;
    std::uint8_t font = 0;  // 0 subtitles, 1 the interface font, 2 messages
    std::uint8_t style = 0; // 255 for lines drawn through HdTexts::draw
    friend bool operator==(HdTextRun const&, HdTextRun const&) = default;
};

inline constexpr std::uint8_t kFontSubtitle = 0;
inline constexpr std::uint8_t kFontInterface = 1;
inline constexpr std::uint8_t kFontMessage = 2;
inline constexpr std::uint8_t kDrawnStyle = 255;

// A one-byte-per-pixel glyph of a font's bitmap table: bit 0 of a byte set
// means ink.
struct BitmapGlyph {
    std::span<const std::uint8_t> bytes; // rows of `width` bytes; empty draws nothing
    std::int32_t width = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0; // rows above the baseline
};

// Signed coverage of an outline over whole pixels: `values` holds width ×
// height entries for the pixels from (left, top), y down.
struct GlyphCoverage {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> values;
};

// What the text layers need of a subtitle font.
class TextFont {
public:
    virtual ~TextFont() = default;
    // The line's bytes decoded into characters in the font's code page.
    virtual std::vector<char32_t> chars(std::string_view bytes) const = 0;
    // Pixels from a line's top to its baseline.
    virtual std::int32_t ascent() const = 0;
    // For a character the bitmap table draws: its entry (empty bytes when the
    // entry has no glyph); none when the outline draws it.
    virtual std::optional<BitmapGlyph> bitmap(char32_t c) const = 0;
    virtual std::uint32_t glyph_of(char32_t c) const = 0;
    // The face's ascender, descender and units per em, and the pixel size.
    virtual std::int32_t ascender() const = 0;
    virtual std::int32_t descender() const = 0;
    virtual std::int32_t units_per_em() const = 0;
    virtual float size() const = 0;
    // The outline of a glyph scaled by `scale` on both axes with its origin
    // at (pen_x, baseline), y down, rasterised over its bounding box rounded
    // outward to whole pixels; none for a glyph without an outline.
    virtual std::optional<GlyphCoverage> coverage(std::uint32_t glyph, float scale, float pen_x, float baseline) const = 0;
    // The pen's advance after a character, in pixels.
    virtual std::int32_t advance(char32_t c) const = 0;
    // The font's own drawing of a line into a picture of width × height.
    virtual void draw(std::span<std::uint16_t> picture, std::size_t width, std::size_t height, TextLine const& line) const = 0;
};

enum class TextError : std::uint8_t {
    PictureTooSmall, // a picture shorter than width × height pixels
};

std::string message(TextError error);

// A 0x00BBGGRR colour as RGB565.
std::uint16_t rgb565_of(std::uint32_t colour);

class HdTexts {
public:
    // Starts a frame: the runs are dropped; with `on` the layers become
    // 640×480 zero pixels, without it the under and ink layers empty.
    void begin(bool on);

    // Draws the lines into the picture (width × height pixels); when the
    // layers are on and the picture is 640×480 it records every text pixel
    // and the lines as runs of `font` in style 255.
    std::expected<void, TextError> draw(std::uint8_t font, TextFont const& face, std::span<std::uint16_t> picture, std::size_t width,
        std::size_t height, std::span<const TextLine> lines);

    // Records lines as runs without drawing them.
    void push(std::span<const TextLine> lines, std::uint8_t font, std::uint8_t style);

    // Replaces both layers with whole 640×480 pictures, the picture without
    // texts and the one with them (a text pixel is one where they differ);
    // nothing when the layers are off or a picture has another size.
    void take_layers(std::span<const std::uint16_t> under, std::span<const std::uint16_t> drawn);

    bool on() const { return m_on; }
    std::span<const HdTextRun> runs() const { return m_runs; }
    // The picture's pixel before the first text pixel drawn there.
    std::span<const std::uint16_t> under() const { return m_under; }
    // The text colour last drawn at each text pixel.
    std::span<const std::uint16_t> ink() const { return m_ink; }
    // 1 where a text pixel was drawn.
    std::span<const std::uint8_t> mask() const { return m_mask; }
    // On with no text pixel recorded since `begin`: every layer all zeros.
    bool blank() const { return m_on && m_blank; }

private:
    void mark(std::span<std::uint16_t> picture, std::int64_t column, std::int64_t row, std::uint16_t colour);

    std::vector<HdTextRun> m_runs;
    std::vector<std::uint16_t> m_under;
    std::vector<std::uint16_t> m_ink;
    std::vector<std::uint8_t> m_mask;
    bool m_on = false;
    // The layers hold nothing but zeros, so that a frame without texts
    // need not clear them again (1.5 MB a pass).
    bool m_blank = false;
};

} // namespace quelvara2_engine::hd
