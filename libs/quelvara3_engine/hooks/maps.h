// The map of the worlds and the tower map, two of game 3's full screens:
// their drawing, the map's hit tests and refusal rule, and the tower map's
// pawn animation and pawn placement on the spiral of cells.
#pragma once

#include "quelvara3_data/spr.h"
#include "quelvara3_engine/inventory/aff.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quelvara3_engine::maps {

using inventory::Aff;
using quelvara3_data::spr::Bank;

// A hit test's answer: whether a destination was hit, and which (1 to 5;
// 5 when nothing was hit).
struct Hit {
    bool hit = false;
    std::int32_t destination = 5;
    friend bool operator==(Hit const&, Hit const&) = default;
};

// The destination whose sprite, placed at its click offset from the frame
// centre, is opaque under (px, py); the first of 1 to 5 wins.
Hit carte_click(Bank const& bank, std::int32_t w, std::int32_t h, std::int32_t px, std::int32_t py);
// The same test at the hover offsets (still on sprites 1 to 5).
Hit carte_hover(Bank const& bank, std::int32_t w, std::int32_t h, std::int32_t px, std::int32_t py);

// Why the map may not be used, from the script's flags (a flag past the
// table reads 0).
enum class Refusal : std::uint8_t {
    TooManyFeathers = 0, // "TROP_DE_PLUMES"
    NotSeen = 1,         // "GP_PAS_VU"
    Allowed = 2,
};
Refusal carte_refusal(std::span<const std::int32_t> flags);

// The tower map's pawn animation.
struct TourAnim {
    double last = 0.0;             // clock of the last step
    std::int32_t demon_sprite = 0; // 0-29 while the player is below the demon, else 30-74
    std::int32_t player_sprite = 0; // 75-157

    // Restarts at `now`, as the tower map opens.
    void restart(double now, std::int32_t demon_cell, std::int32_t player_cell);
    // One step when more than 1/15 s passed since the last, in the
    // precision mode `mode`; whether it stepped.
    bool step(std::uint8_t mode, std::int32_t demon_cell, std::int32_t player_cell, double now);
};

// Where a pawn of cell `cell` (39 to 99) stands on a tower map scaled by
// `scale`, lifted by `lift` pixels of the 800-wide layout.
struct PawnPos {
    bool found = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(PawnPos const&, PawnPos const&) = default;
};
PawnPos pawn_pos(std::uint8_t mode, std::int32_t cell, float scale, std::int32_t lift);

// The tower game's pawns as the tower map shows them.
struct TourPawns {
    std::int32_t demon = 0;
    std::int32_t player = 0;
    bool shown = false;
};

// The scale of the tower map for a frame `w` pixels wide (w / 800 in f32).
float tour_scale(std::uint8_t mode, std::int32_t w);

// The map picture, its five destinations, the lit destination under the
// pointer and, with an interface bank, the cursor; the draw records.
template<class P>
std::vector<Aff> draw_carte(std::span<P> pixels, std::int32_t w, std::int32_t h, Bank const& carte, Bank const* interface,
    std::int32_t px, std::int32_t py);

// The tower picture and, when shown, the two pawns (after one animation
// step); the draw records.
template<class P>
std::vector<Aff> draw_tour(std::span<P> pixels, std::int32_t w, std::int32_t h, Bank const& tour, Bank const* pawns, TourAnim& anim,
    std::uint8_t mode, double now, TourPawns const& tower);

extern template std::vector<Aff> draw_carte(std::span<std::uint16_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, std::int32_t,
    std::int32_t);
extern template std::vector<Aff> draw_carte(std::span<std::uint32_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, std::int32_t,
    std::int32_t);
extern template std::vector<Aff> draw_tour(std::span<std::uint16_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, TourAnim&,
    std::uint8_t, double, TourPawns const&);
extern template std::vector<Aff> draw_tour(std::span<std::uint32_t>, std::int32_t, std::int32_t, Bank const&, Bank const*, TourAnim&,
    std::uint8_t, double, TourPawns const&);

} // namespace quelvara3_engine::maps
