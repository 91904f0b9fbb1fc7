// The prehistoric place's tiger (view 26): the stone held in the hand, its
// throw at the zone, its 20-step flight with the camera and the right click
// locked, and the judgement of the aim and of the tiger's frame after it.
#include "quelvara3_engine/hooks/paleo.h"

#include "quelvara3_engine/hooks/paleo_common.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara3_engine::core::hooks::paleo {

namespace {

constexpr std::int64_t kTigerDone = 111; // 1 hit, 2 missed
constexpr std::int32_t kLastStep = 20;
constexpr double kStepPeriod = 0.05;
constexpr float kDegrees = 57.29747f;
// The tiger's frames in which it stands at the spot aimed at.
constexpr std::int32_t kFirstFrame = 86;
constexpr std::int32_t kLastFrame = 134;

bool hits(Hx& hx)
{
    auto const [yaw, pitch] = hx.game.camera().angles();
    float const pitch_deg = pitch * kDegrees;
    float const yaw_deg = yaw * kDegrees + 180.0f;
    if (!(pitch_deg > -6.0f && pitch_deg < -1.0f) || !(yaw_deg > 230.0f && yaw_deg < 240.0f))
        return false;
    auto const* tiger = nth_slot(hx, hx.character("PAL_TIGRE"), 0);
    return tiger && tiger->frame >= kFirstFrame && tiger->frame <= kLastFrame;
}

} // namespace

void view_tiger(Hx& hx)
{
    auto& s = state(hx);
    if (!s.tiger_bank_name.empty()) {
        close_bank(hx.game, s.tiger_bank_name);
        s.tiger_bank.reset();
    }
    load_width_bank(hx, "CaillouTigre", WidthExt::Upper, s.tiger_bank, s.tiger_bank_name);
    s.tiger_time = hx.now();
    s.stone_held = false;
    s.stone_flying = false;
}

void tiger_draw(Hx& hx)
{
    if (!quelvara_base::ascii_iequals(hx.game.wam_name(), "paleo.wam") || hx.view() != 26)
        return;
    auto const& s = state(hx);
    hx.game.draw_spr_maybe(s.tiger_bank_name, s.tiger_bank.get(), static_cast<std::uint32_t>(std::max(s.tiger_step, 0)), std::nullopt, 0,
        1.0f);
}

void frame_tiger(Hx& hx, ClickedZone const& zone)
{
    auto& s = state(hx);
    if (hx.flag(kTigerDone) != 0)
        return;

    std::int32_t const stone = hx.obj("PAL_CAILLOU");
    if (stone != -1 && hx.in_hand() == stone) {
        if (!s.stone_held) {
            s.stone_held = true;
            s.tiger_step = 0;
        }
        tiger_draw(hx);
    } else {
        s.stone_held = false;
        if (s.stone_flying)
            tiger_draw(hx);
    }

    if (zone.value != 0 && s.stone_held && zone.name == "PAL_ZONE_LANCER") {
        hx.empty_hand();
        s.stone_held = false;
        s.stone_flying = true;
        hx.game.tr("lock 1");
        hx.set_input_lock(true);
        hx.set_camera_lock(true);
    }
    if (!s.stone_flying)
        return;

    if (hx.now() - s.tiger_time <= kStepPeriod)
        return;
    s.tiger_time = hx.now();
    if (s.tiger_step < kLastStep) {
        ++s.tiger_step;
        return;
    }

    // The tick after the last step: the throw is judged.
    hx.game.tr("lock 0");
    hx.set_input_lock(false);
    hx.set_camera_lock(false);
    s.stone_flying = false;
    s.tiger_step = 0;
    if (hits(hx)) {
        hx.set_flag(kTigerDone, 1);
        tiger_success(hx);
    } else {
        hx.set_flag(kTigerDone, 2);
        hx.game.clear_right_click();
        hx.script.ctrl_scenar_in(hx.game);
    }
}

void tiger_success(Hx& hx)
{
    auto& s = state(hx);
    close_bank(hx.game, s.tiger_bank_name);
    s.tiger_bank.reset();
    hx.game.clear_right_click();
    trace_lock(hx, false);
    hx.script.ctrl_scenar_in(hx.game);
}

} // namespace quelvara3_engine::core::hooks::paleo
