// The corridor of doors ("couloir.wam"): six doors to open in one order.
// A door click (flag 920: 30 left, 31 right) plays the door's opening; at
// its end the door is compared with the sequence, a wrong one restarts it
// and sends the player back to view 15. Six right doors and five flags of
// the rest of the game solve the corridor.
#include "quelvara3_engine/hooks/places.h"

#include <algorithm>
#include <array>

namespace quelvara3_engine::core::hooks::couloir {

namespace {

using quelvara_base::log::Level;

constexpr std::int64_t kFirstVisit = 918;
constexpr std::int64_t kDoorRequest = 920; // 30 the left door, 31 the right one
constexpr std::int64_t kOpening = 872;     // a door is opening
constexpr std::int64_t kStepCopy = 871;    // the sequence position, kept for saves
constexpr std::int64_t kClickCopy = 906;   // the door clicks, kept for saves
constexpr std::int64_t kSecondClick = 17;  // set at the second door click
constexpr std::int64_t kSolvedCopy = 870;  // solved, as the saves keep it
constexpr std::int64_t kSolvedFlag = 873;  // the script reacts to it
constexpr std::array<std::int64_t, 5> kConditions { 159, 866, 867, 908, 605 };
constexpr std::int32_t kLeft = 30, kRight = 31;
constexpr std::int32_t kDoorFrames = 20;

constexpr std::array<std::string_view, 6> kSequence {
    "COU_PORTE15G", "COU_PORTE17D", "COU_PORTE18G", "COU_PORTE17G", "COU_PORTE15D", "COU_PORTE20G",
};

void door_click(Hx& hx, State& c)
{
    hx.set_input_lock(true);
    std::string name = fmt::format("COU_PORTE{}{}", hx.view(), hx.flag(kDoorRequest) == kLeft ? 'G' : 'D');
    hx.log(Level::Info, fmt::format("clic sur porte {}", name));
    c.door_name = name;
    hx.set_flag(kOpening, 1);
    c.door_idle = false;
    std::int32_t const obj = hx.obj(name);
    for (std::int32_t k = 0; k < kDoorFrames; ++k)
        hx.subf_if_listed(obj, k);
    c.door_anim = FrameAnim { obj, kDoorFrames, 0, c.door_anim.running };
    // The count saturates rather than wrap on a save that restored a huge one.
    if (c.door_clicks < INT32_MAX)
        ++c.door_clicks;
    hx.set_flag(kClickCopy, c.door_clicks);
    if (c.door_clicks == 2)
        hx.set_flag(kSecondClick, 1);
    hx.set_flag(kDoorRequest, 0);
}

void door_opened(Hx& hx, State& c)
{
    bool const expected = c.door_step >= 0 && c.door_step < static_cast<std::int32_t>(kSequence.size())
        && c.door_name == kSequence[static_cast<std::size_t>(c.door_step)];
    if (expected) {
        hx.log(Level::Info, fmt::format("Etape validée : {}", c.door_step));
        ++c.door_step;
        hx.set_flag(kStepCopy, c.door_step);
        bool const conditions = std::ranges::all_of(kConditions, [&](std::int64_t f) { return hx.flag(f) != 0; });
        if (c.door_step == static_cast<std::int32_t>(kSequence.size()) && conditions) {
            hx.log(Level::Info, "Puzzle Résolu");
            c.solved = true;
        }
    } else if (c.door_name == kSequence[0]) {
        // The wrong door is the sequence's first one: it starts it again.
        hx.log(Level::Info, "Etape validée : 0");
        c.door_step = 1;
        hx.set_flag(kStepCopy, c.door_step);
    } else {
        c.door_step = 0;
        hx.set_flag(kStepCopy, c.door_step);
    }
    hx.set_input_lock(false);
    c.door_idle = true;
    hx.set_flag(kOpening, 0);
    if (!c.solved) {
        hx.run("(AngleWarpX=180)");
        hx.run("(Vue=15)");
    }
}

void doors(Hx& hx, State& c)
{
    std::int32_t const request = hx.flag(kDoorRequest);
    if (!c.solved && hx.flag(kOpening) == 0 && (request == kLeft || request == kRight))
        door_click(hx, c);
    if (!c.door_idle && ldmorts::anim_step(hx, c.door_anim))
        door_opened(hx, c);
}

} // namespace

void view(Hx& hx)
{
    auto& c = hx.puzzles().couloir;
    auto& reload = hx.puzzles().rearm.couloir_reload;
    if (hx.flag(kFirstVisit) == 0) {
        hx.set_flag(kFirstVisit, 1);
        c.door_idle = true;
        c.door_step = 0;
        c.door_clicks = 0;
        hx.set_flag(kStepCopy, 0);
        hx.set_flag(kClickCopy, 0);
        c.solved = false;
    }
    if (reload) {
        c.door_clicks = hx.flag(kClickCopy);
        c.door_step = hx.flag(kStepCopy);
        c.solved = hx.flag(kSolvedCopy) != 0;
        c.door_idle = true;
        // No door is opening after a load: a save made while one was would
        // otherwise keep every later door click waiting for good.
        hx.set_flag(kOpening, 0);
    }
    reload = false;
}

bool frame(Hx& hx, ClickedZone const&)
{
    auto& c = hx.puzzles().couloir;
    if (c.solved)
        return false;
    doors(hx, c);
    if (c.solved) {
        hx.set_flag(kSolvedFlag, 1);
        hx.script.ctrl_scenar_in(hx.game);
    }
    return true;
}

} // namespace quelvara3_engine::core::hooks::couloir
