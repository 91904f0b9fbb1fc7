// The magic palace (the place "pmagi.wam"): the star room of view 10, the
// chest of drawers of views 11 and 12 and the pull-buttons of views 111 and
// 112. The dispatcher's entries (`view_stars`, `view_rooms`, `frame`) are
// declared with the other places; these are the steps behind them.
#pragma once

#include "quelvara3_engine/hooks/hx.h"

#include <cstdint>
#include <optional>

namespace quelvara3_engine::core::hooks::pmagi {

// ---- The star room ----
// Speaks hint n of dialogue 216 with its subtitle in `rgb` (0xRRGGBB).
void tip_start(Hx& hx, std::int32_t n, std::uint32_t rgb);
bool tip_playing(Hx& hx);
// Flag 154, the hint silenced, and the scenario told.
void stars_solved(Hx& hx);
// Solves the one constellation whose stars are all lit (and none other lit).
void check_constellations(Hx& hx);
// The path back to star 33 alone.
void reset_path(Hx& hx);
// The frame of the link between two stars (either order), if they are linked.
std::optional<std::int32_t> link_frame(std::int32_t a, std::int32_t b);
void frame_stars(Hx& hx, ClickedZone const& zone);

// ---- The drawers ----
void view_tt(Hx& hx);
// The chest click: the drawer that a click on object "PMA_TT{row}{col}" moves.
void tt_clicks(Hx& hx);
void frame_tt(Hx& hx, ClickedZone const& zone);

// ---- The pull-buttons ----
void view_tr(Hx& hx);
void frame_tr(Hx& hx);

} // namespace quelvara3_engine::core::hooks::pmagi
