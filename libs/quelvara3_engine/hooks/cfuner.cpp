// The star wheel of "cfuner.wam": five positions shown as frames 0 to 4 of
// "CHF_ETOILE01", kept in flag 500 for saves; the turns of the last five
// clicks, oldest first, left, right, right, left, right set flag 45.
#include "quelvara3_engine/hooks/cfuner.h"

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::core::hooks::cfuner {

namespace {

using quelvara_base::log::Level;

constexpr std::int64_t kSolved = 45, kPosition = 500;
constexpr std::int32_t kPositions = 5;
constexpr std::array<std::int32_t, 5> kSolution { kLeft, kRight, kRight, kLeft, kRight };
constexpr std::string_view kLeftZone = "CHF_ETOILEZONEG", kRightZone = "CHF_ETOILEZONED";
// The place name the wheel is shown for, compared with its letters.
constexpr std::string_view kStoredName = "CFuner.wam";

void push(State& wheel, std::int32_t move)
{
    std::shift_left(wheel.moves.begin(), wheel.moves.end(), 1);
    wheel.moves.back() = move;
}

} // namespace

void view(Hx& hx)
{
    auto& wheel = hx.puzzles().wheel;
    auto& first = hx.puzzles().rearm.cfuner_first;
    if (first) {
        wheel.obj = hx.obj("CHF_ETOILE01");
        for (std::int32_t k = 0; k < kPositions; ++k)
            hx.subf_if_listed(wheel.obj, k);
        wheel.moves = State {}.moves;
        wheel.pos = hx.flag(kPosition);
    }
    auto const& name = hx.game.wam_name();
    if (name == kStoredName) {
        hx.game.add_frame(wheel.obj, wheel.pos);
    } else if (!wheel.case_warned) {
        // The game shows the wheel only when the place file is written with
        // these letters, though every other hook folds them.
        wheel.case_warned = true;
        hx.log(Level::Warn, fmt::format("CFuner: place file \"{}\" is not written \"{}\": the star wheel is not shown", name, kStoredName));
    }
    first = false;
}

void frame(Hx& hx)
{
    if (hx.flag(kSolved) == 1) {
        hx.consume_click();
        return;
    }
    auto& wheel = hx.puzzles().wheel;
    auto const& zone = hx.puzzles().zone;
    if (zone && zone->value != 0 && zone->name.size() == kLeftZone.size()) {
        bool const left = zone->name == kLeftZone;
        bool const right = zone->name == kRightZone;
        if (left || right) {
            hx.game.sub_frame(wheel.obj, wheel.pos);
            // A position read back from a save may be anything: it steps
            // with the 32-bit wrap of the game's arithmetic.
            auto const step = [](std::int32_t pos, std::int32_t by) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(pos) + static_cast<std::uint32_t>(by));
            };
            if (left) {
                push(wheel, kLeft);
                wheel.pos = wheel.pos == 0 ? kPositions - 1 : step(wheel.pos, -1);
            } else {
                push(wheel, kRight);
                wheel.pos = wheel.pos == kPositions - 1 ? 0 : step(wheel.pos, 1);
            }
            hx.set_flag(kPosition, wheel.pos);
            hx.run(left ? "(PlaySound = 101)" : "(PlaySound = 102)");
            hx.game.add_frame(wheel.obj, wheel.pos);
        }
    }
    if (wheel.moves == kSolution) {
        hx.run("(flag45=1)");
        hx.script.ctrl_scenar_in(hx.game);
    }
    hx.consume_click();
}

} // namespace quelvara3_engine::core::hooks::cfuner
