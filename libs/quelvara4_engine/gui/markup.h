// The GUI's text markup: plain text bytes with the positions of colour,
// font, line-break and alignment tags; character entities, integer
// attributes and "%s" templates. Texts stay bytes of the game's code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_engine::gui::text {

enum class Alignment : std::uint8_t {
    Left = 0,
    Right = 1,
    Justify = 2,
    Center = 3,
};

// A colour change: from the text byte at `position` onward.
struct ColourChange {
    std::size_t position = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(ColourChange const&, ColourChange const&) = default;
};

// A font change: the font file (UTF-8) from the text byte at `position` on.
struct FontChange {
    std::size_t position = 0;
    std::string file;
    friend bool operator==(FontChange const&, FontChange const&) = default;
};

struct Markup {
    std::string text; // plain bytes, tags removed and entities replaced
    std::vector<ColourChange> colours;
    std::vector<FontChange> fonts;
    std::vector<std::size_t> line_breaks; // positions, in text order (repeats for runs of breaks)
    Alignment alignment = Alignment::Left; // of the last "section" tag
    friend bool operator==(Markup const&, Markup const&) = default;
};

// Parses marked-up bytes; never fails. A "<" without a ">" after it ends the
// text there.
Markup parse_markup(std::string_view bytes);

// Replaces the entities lt, gt, amp, quot, apos, &#N; and &#xN; (values below
// 256, one byte each); anything else stays as written.
std::string unescape(std::string_view bytes);

// The template with every "%s" replaced by the argument and "%%" by "%".
std::string format(std::string_view format_template, std::string_view argument);

// An integer attribute: the default when absent, else the leading signed
// decimal number (saturating; 0 when there is none).
std::int64_t atoi(std::optional<std::string_view> value, std::int64_t fallback);

} // namespace quelvara4_engine::gui::text
