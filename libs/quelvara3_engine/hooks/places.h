// The entries of game 3's place puzzles that the place hooks call: one group
// per place file, each place's logic in files of its own.
#pragma once

#include "quelvara3_engine/hooks/cfuner.h"
#include "quelvara3_engine/hooks/hoggar.h"
#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/ldmorts.h"
#include "quelvara3_engine/hooks/paleo.h"

#include <cstdint>
#include <string_view>

namespace quelvara3_engine::core::hooks {

namespace rhea {
// Views 10 to 13 give the dialogue camera of "dame" and "mons".
void view(Hx& hx);
// The dialogue order: the subjects chosen (flag 877) against the step
// reached (flag 875).
void frame(Hx& hx, ClickedZone const& zone);
// A flag value no subject can give: logged as an error and kept as the
// script's error when it has none yet.
void fatal(Hx& hx, std::string_view message);
} // namespace rhea

// paleo: hooks/paleo.h

namespace pmagi {
void view_stars(Hx& hx);
// The star room's entry steps of views 11, 12, 111 and 112.
void view_rooms(Hx& hx, std::int32_t view);
void frame(Hx& hx, ClickedZone const& zone);
} // namespace pmagi

namespace jardin {
// The soldiers, the first visit's voice, the monkey, the houris and the
// bananas' state on entering a view of the garden.
void view(Hx& hx, std::int32_t view);
// The objects the soldiers leave (views 3 and 6) and the bananas' fall (19).
void frame(Hx& hx, std::int32_t view);
// Plays animation `number` of an entity's slots of `kind`: mode 1 shows it
// at once, mode 2 lets the visible slot end first and then hands over.
void play_anim_c(Hx& hx, std::int32_t entity, std::int32_t number, std::int32_t kind, std::int32_t mode);
} // namespace jardin

namespace mmarchd {
void view(Hx& hx);
void frame(Hx& hx, ClickedZone const& zone);
} // namespace mmarchd

namespace couloir {
// The first visit's set-up and, after a load, the sequence from the flags.
void view(Hx& hx);
// The doors' frame while the corridor is not solved, with the solved check;
// whether it ran (the click is then consumed).
bool frame(Hx& hx, ClickedZone const& zone);
} // namespace couloir

namespace tourmagi {
void view(Hx& hx);
void frame(Hx& hx, ClickedZone const& zone);
// The player's move, the landing's ladder or snake, the throw click and
// the hand-held game's result.
void player_part(Hx& hx, ClickedZone const& zone);
// The demon's throw from its cell (draws one random number at 90 and 91).
std::int32_t demon_die(Hx& hx);
// The demon's markers beside the player's pawn.
void pawns(Hx& hx);
// A cell past 99 bounces back: 198 - cell.
constexpr std::int32_t bounce(std::int32_t cell) { return cell > 99 ? 198 - cell : cell; }
} // namespace tourmagi

namespace interdim {
void view(Hx& hx);
void frame(Hx& hx);
// The jump into the interdimension.
void enter(Hx& hx);
// The dolphin's subjects by the world the player came from.
void dolphin_subjects(Hx& hx);
// Offers a subject of the dolphin; one already discussed (flag set) is
// offered and at once disabled.
void offer(Hx& hx, std::string_view subject, std::int64_t flag);
} // namespace interdim

} // namespace quelvara3_engine::core::hooks
