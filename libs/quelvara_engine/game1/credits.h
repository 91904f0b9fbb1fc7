// The credits of game 1: the timed events made from "SPRLIST\CREDITS.TXT".
#pragma once

#include "quelvara_engine/game1/menus.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara_engine::ui {

// One step of the credits.
struct CreditEvent {
    enum class Kind : std::uint8_t { Picture = 0, Letter = 1, Page = 2, End = 3 };
    Kind kind = Kind::Picture;
    bool blue = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t value = 0; // picture number, glyph (byte - 33) or time in 5 ms units
    friend bool operator==(CreditEvent const&, CreditEvent const&) = default;

    static CreditEvent picture(std::int32_t n) { return { Kind::Picture, false, 0, 0, n }; }
    static CreditEvent letter(bool blue, std::int32_t x, std::int32_t y, std::int32_t glyph)
    {
        return { Kind::Letter, blue, x, y, glyph };
    }
    static CreditEvent page(std::int32_t t) { return { Kind::Page, false, 0, 0, t }; }
    static CreditEvent end(std::int32_t t) { return { Kind::End, false, 0, 0, t }; }
};

// Each page shows this many 5 ms units.
inline constexpr std::int32_t kCreditPageTime = 1366;

// The credits text as a list of events, with the build's letter widths.
std::vector<CreditEvent> credits_events(std::span<const std::uint8_t> text, std::array<std::uint8_t, 256> const& widths);

// The credits' own copy of the bar and menu flags: what a frame's input
// does to them; true when the credits end.
struct CreditInput {
    bool right = false;
    bool escape = false;
};
bool credits_input_ends(CreditFlags& flags, bool bow_mode, CreditInput input);

} // namespace quelvara_engine::ui
