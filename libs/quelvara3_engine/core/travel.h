// Moves between game 3's views: the destination of a move in the world
// file, the aim toward a zone, the names of the transition film and of the
// sprite banks shown over it, and the drawing of those sprites per frame.
#pragma once

#include "quelvara2_data/wam.h"
#include "quelvara3_data/spr.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::core::travel {

using quelvara2_data::wam::Destination;
using quelvara2_data::wam::Wam;
using BankRef = std::shared_ptr<const quelvara3_data::spr::Bank>;

// The first destination numbered `to` among the views numbered `from`,
// searching the places in order and each place's views in order; a view
// numbered `from` without such a destination does not end the search.
Destination const* destination(Wam const& world, std::int32_t from, std::int32_t to);

// The aim (yaw, pitch) toward a zone: the direction of the sum of its
// points, summed as the precision mode sums (64-bit then narrowed in mode 0,
// 32-bit in mode 1, 64-bit toward zero in mode 2).
std::pair<float, float> zone_aim_q3(std::uint8_t mode, std::span<const quelvara2_data::wam::Point> points);

// The transition film of a destination: "hnmtraj/HNM800" (warp resolution
// 1024) or "hnmtraj/HNM640", then "/", the world folder, "/" and its name.
std::string film_path(std::int64_t warp_res, std::string_view world_folder, std::string_view name);

// The sprite bank of an entity during the move from view `from` to `to`:
// "spf/SPF800" or "spf/SPF640", the world folder, the sprite base name and
// both views on at least three digits, ".spr".
std::string bank_path(std::int64_t warp_res, std::string_view world_folder, std::string_view base, std::int32_t from, std::int32_t to);

// Draws sprite `frame` − 1 of every bank parsed for this depth that is not a
// cube-face bank, at its stored position or at (0, 0), clipped to the
// picture. Frame 0 or no banks draw nothing.
void draw_transition_sprites(std::span<std::uint16_t> pixels, std::uint32_t width, std::uint32_t height, std::span<const BankRef> banks,
    std::uint32_t frame);
void draw_transition_sprites(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, std::span<const BankRef> banks,
    std::uint32_t frame);

} // namespace quelvara3_engine::core::travel
