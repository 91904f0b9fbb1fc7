// The picture of a game-3 film on the screen: a 4:3 window of the film,
// centred vertically, stretched over the whole screen, with the travel
// films' transition sprites drawn over the frame first.
#pragma once

#include "quelvara3_engine/core/travel.h"

#include <cstdint>
#include <span>

namespace quelvara3_engine::film {

// Fills the `screen_w` × `screen_h` screen from the `w` × `h` film frame:
// the source window is trunc(w × 0.75) rows tall (a 32-bit float product),
// its top (h − that) / 2; rows of the window outside the film are black;
// column j shows film column j × w / screen_w. Buffers shorter than their
// sizes say are left alone.
void stretch_video(std::span<const std::uint16_t> frame, std::uint32_t w, std::uint32_t h, std::span<std::uint16_t> screen,
    std::uint64_t screen_w, std::uint64_t screen_h);
void stretch_video(std::span<const std::uint32_t> frame, std::uint32_t w, std::uint32_t h, std::span<std::uint32_t> screen,
    std::uint64_t screen_w, std::uint64_t screen_h);

// A film frame on the screen: stretched directly without banks; with them
// a copy of the frame gets the transition sprites of frame number `number`
// and is stretched instead.
void video_frame(std::span<const std::uint16_t> frame, std::uint32_t w, std::uint32_t h, std::span<const core::travel::BankRef> banks,
    std::uint32_t number, std::span<std::uint16_t> screen, std::uint64_t screen_w, std::uint64_t screen_h);
void video_frame(std::span<const std::uint32_t> frame, std::uint32_t w, std::uint32_t h, std::span<const core::travel::BankRef> banks,
    std::uint32_t number, std::span<std::uint32_t> screen, std::uint64_t screen_w, std::uint64_t screen_h);

} // namespace quelvara3_engine::film
