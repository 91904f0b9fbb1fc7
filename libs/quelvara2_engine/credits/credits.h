// Game 2's credits roll: "Credits.txt" cut into pages, the pages laid out as
// shadowed lines in the right part of the screen, and the slide show that
// shows each page over its picture for five seconds and cross-fades to the
// next in two, ending in black.
#pragma once

#include "quelvara2_engine/hd/texts.h"
#include "quelvara2_engine/subtitle/font.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quelvara2_engine::credits {

using subtitle::TextOut;

inline constexpr std::size_t kWidth = 640;
inline constexpr std::size_t kHeight = 480;
inline constexpr std::size_t kPictureBytes = kWidth * kHeight * 3; // blue, green, red
inline constexpr std::size_t kPictures = 16;

using Line = std::vector<std::uint8_t>;
using Page = std::vector<Line>;
using Picture = std::vector<std::uint8_t>;

// The pages between "[BeginPage]" and "[EndPage]"; lines outside a page and
// an unclosed last page are logged. Never fails.
std::vector<Page> parse(std::span<const std::uint8_t> bytes);

// Each page's lines: text at x 405 (or centred around the right part for a
// line starting with '#'), one row of `line_height` a line, each a black
// shadow and the white text. Without a font nothing is measured.
std::vector<std::vector<TextOut>> layout(std::span<const Page> pages, std::int32_t line_height, std::int32_t width,
    subtitle::SubtitleFont const* font);

// A text pixel of a page at 640×480: its index y × 640 + x and its colour.
struct TextPixel {
    std::uint32_t index = 0;
    std::array<std::uint8_t, 3> bgr {};
    friend bool operator==(TextPixel const&, TextPixel const&) = default;
};

// The pixels the lines set, in drawing order, inside 640×480.
std::vector<TextPixel> text_pixels(subtitle::SubtitleFont const& font, std::span<const TextOut> lines);

// The clock in seconds from milliseconds, as the game divided its counter.
double counter_seconds(std::uint8_t mode, std::uint64_t milliseconds, double divisor);
// The weight of the incoming page at `now`, and whether the fade has ended.
std::pair<std::uint8_t, bool> alpha(std::uint8_t mode, double now, double switch_time);
// The cross-fade of two pictures into an RGB565 frame (green keeps 5 bits).
void blend(std::span<const std::uint8_t> from, std::span<const std::uint8_t> to, std::uint8_t alpha, std::span<std::uint16_t> frame);

class Credits {
public:
    // Pictures of the wrong size become black; there are always 16.
    static Credits make(std::vector<Picture> pictures, std::vector<std::vector<TextOut>> pages, subtitle::SubtitleFont const* font);
    // Made again as `make` makes it, its pictures written over the memory
    // of the ones it had.
    void restart(std::vector<Picture> pictures, std::vector<std::vector<TextOut>> pages, subtitle::SubtitleFont const* font);

    // Composes page i over its picture into the incoming picture.
    void load(std::size_t page);
    // One frame: switches pages when due, then the fade's alpha and whether
    // it has ended.
    std::pair<std::uint8_t, bool> update(std::uint8_t mode, std::uint64_t milliseconds);
    // The cross-fade into the frame; at 640×480 with the HD texts on, the
    // text-free pictures and both pages' lines go to the HD texts too.
    void draw_hd(std::span<std::uint16_t> frame, hd::HdTexts& texts) const;

    bool finished() const { return m_finished; }
    std::uint8_t alpha() const { return m_alpha; }
    std::size_t page_counter() const { return m_counter; }
    std::size_t pages() const { return m_page_pixels.size(); }
    std::span<const std::uint8_t> shown() const { return m_shown; }
    std::span<const std::uint8_t> next() const { return m_next; }

private:
    Credits() = default;
    std::span<const std::uint8_t> picture_or_black(std::size_t page) const;
    // The picture of a slot; an empty one is the black picture.
    std::span<const std::uint8_t> slot_picture(std::size_t slot) const;

    std::vector<Picture> m_pictures;
    std::vector<std::vector<TextPixel>> m_page_pixels;
    std::vector<std::vector<TextOut>> m_page_lines;
    Picture m_shown;
    Picture m_next;
    Picture m_black;
    std::size_t m_counter = 0;
    double m_switch_time = 0;
    bool m_switch_pending = true;
    bool m_finished = false;
    std::uint8_t m_alpha = 0;
};

} // namespace quelvara2_engine::credits
