// The library screen's software art: the painted night-sky background,
// translucent panels, the star and flourish ornaments, and texts in the two
// library fonts with solid, gold or silver inks, drawn into the RGB565
// picture or straight into the window's pixels.
#pragma once

#include "quelvara_data/system_fonts.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara_app::launcher_art {

struct Ink {
    enum class Tag : std::uint8_t { Solid, Gold, Silver };
    Tag tag = Tag::Solid;
    std::uint8_t r = 0, g = 0, b = 0; // used by Solid only

    static constexpr Ink solid(std::uint32_t rgb)
    {
        return Ink { Tag::Solid, std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb) };
    }
    static constexpr Ink gold() { return Ink { Tag::Gold }; }
    static constexpr Ink silver() { return Ink { Tag::Silver }; }
};

struct TextStyle {
    float size = 12.0f;     // pixels per em at picture scale
    float tracking = 0.0f;  // extra space between characters, in em
    Ink ink;
    bool italic = false;    // the italic face instead of the roman
    bool capitals = false;  // upper-cased before use
};

struct TextItem {
    std::string text;
    TextStyle style;
    float x = 0, y = 0; // left end and baseline, picture pixels
};
struct StarItem {
    float x = 0, y = 0; // centre
    float size = 0;     // half the side of its square
};
struct FlourishItem {
    float x = 0, y = 0; // top-left corner
    float length = 0;   // the box is length x length/3
    bool mirrored = false;
};
using Item = std::variant<TextItem, StarItem, FlourishItem>;

// Exact equality of laid-out items (floats compared exactly; the colour of
// an ink counts only for solid inks).
bool same_item(Item const& a, Item const& b);
bool same_items(std::span<const Item> a, std::span<const Item> b);

struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// Where a canvas shows the picture: offset and scale of picture pixels.
struct View {
    double left = 0, top = 0; // viewport corner in canvas pixels
    double sx = 1, sy = 1;    // canvas pixels per picture pixel
};

// Something the art is drawn on: one operation, mixing a pixel toward a
// colour (packed 0x00BBGGRR) by alpha (clamped to 1; nothing when <= 0 or
// outside).
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void blend(std::int32_t x, std::int32_t y, std::uint32_t colour, float alpha) = 0;
    virtual View view() const = 0;
};

// The RGB565 picture, width x 480.
class Frame565 : public Canvas {
public:
    Frame565(std::span<std::uint16_t> pixels, std::uint32_t width) : m_pixels(pixels), m_width(width) { }
    void blend(std::int32_t x, std::int32_t y, std::uint32_t colour, float alpha) override;
    View view() const override { return {}; }

private:
    std::span<std::uint16_t> m_pixels;
    std::uint32_t m_width;
};

// The window's 32-bit pixels (0x00RRGGBB) with the viewport of the picture.
class Window : public Canvas {
public:
    Window(std::span<std::uint32_t> pixels, std::size_t stride, std::uint64_t left, std::uint64_t top, std::uint64_t width,
        std::uint64_t height, std::uint32_t picture_width)
        : m_pixels(pixels), m_stride(stride), m_left(left), m_top(top), m_width(width), m_height(height),
          m_picture_width(picture_width)
    {
    }
    void blend(std::int32_t x, std::int32_t y, std::uint32_t colour, float alpha) override;
    View view() const override;

private:
    std::span<std::uint32_t> m_pixels;
    std::size_t m_stride;
    std::uint64_t m_left, m_top, m_width, m_height;
    std::uint32_t m_picture_width;
};

// ---------------------------------------------------------------- background

using Background = std::shared_ptr<const std::vector<std::uint16_t>>;

// The shared background for the width: 640 is painted once per process;
// one other width is kept and replaced when another is asked for.
Background background_for(std::uint32_t width);
// Paints a new width x 480 background.
std::vector<std::uint16_t> paint_background(std::uint32_t width);
// How many backgrounds were painted in this process (for tests).
std::uint64_t backgrounds_painted();

// Mixes every pixel of the rectangle toward the colour (0xRRGGBB) by alpha.
void shade(std::span<std::uint16_t> frame, std::uint32_t width, Rect rect, std::uint32_t rgb, float alpha);

// ---------------------------------------------------------------- text

// Replaces how the two library fonts are found (tests hand in a folder of
// their own); an empty finder restores the system's font folders. Fonts
// already loaded are forgotten.
void set_font_finder(quelvara_data::system_fonts::FontFinder finder);
// True when both library faces were found and parse.
bool fonts_available();

// The characters that are drawn: upper-cased for capitals, characters
// missing from the face replaced by '?'.
std::u32string shown(TextStyle const& style, std::string_view text);
struct Layout {
    std::vector<float> positions;
    float width = 0;
};
Layout layout(TextStyle const& style, std::u32string_view characters);
float width(TextStyle const& style, std::string_view text);
// The text, or its longest start (trailing spaces dropped) followed by "…"
// that fits; empty when nothing fits.
std::string fit_right(TextStyle const& style, std::string_view text, float max_width);
// The text, or "…" followed by its longest end that fits; empty when none.
std::string fit_left(TextStyle const& style, std::string_view text, float max_width);

// ---------------------------------------------------------------- drawing

struct Stop {
    float position;
    std::uint8_t r, g, b;
};
// The gradient's colour at t, packed 0x00BBGGRR.
std::uint32_t gradient(std::span<const Stop> stops, float t);
std::span<const Stop> gold_stops();
std::span<const Stop> silver_stops();
std::span<const Stop> ornament_stops();

// One pass of a box filter of 2 * radius + 1 samples over every row or column.
void box_blur(std::span<const float> source, std::span<float> destination, std::size_t width, std::size_t height,
    std::size_t radius, bool horizontal);

void draw(Canvas& canvas, Item const& item);

} // namespace quelvara_app::launcher_art
