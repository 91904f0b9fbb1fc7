// The prehistoric place's hunt (view 4): the spear taken into the hand, its
// throw at a zone, its 25-step flight with the camera locked, and at step 12
// the hit on the first animal, not yet hunted, that the camera aims at.
#include "quelvara3_engine/hooks/paleo.h"

#include "quelvara3_engine/hooks/paleo_common.h"

#include <algorithm>

namespace quelvara3_engine::core::hooks::paleo {

namespace {

namespace key = quelvara2_engine::script::key;

enum class Band : std::uint8_t { High, Low };

struct Animal {
    std::string_view object;
    std::string_view heart;
    std::int64_t flag;
    Band band;
    float lo; // yaw window, degrees
    float hi;
    float degrees_per_frame; // 360 / the animal's frames per turn
};

constexpr std::array<Animal, kAnimals> kAnimalTable { {
    { "PAL_CERF", "PAL_COEUR_CERF", 608, Band::High, 132.0f, 160.0f, 2.5531914f },
    { "PAL_AVROCH", "PAL_COEUR_AVROCH", 609, Band::Low, -104.0f, -76.0f, 2.7480917f },
    { "PAL_CHEVAL", "PAL_COEUR_CHEVAL", 610, Band::High, -158.0f, -130.0f, 2.9752066f },
    { "PAL_BOUQUETIN", "PAL_COEUR_BOUQUETIN", 611, Band::Low, 91.0f, 111.0f, 2.1176472f },
} };

constexpr std::int64_t kThrower = 614;   // the spear-thrower is in play
constexpr std::int64_t kSpearOut = 620;  // the spear is out of the bag
constexpr std::int64_t kHuntOver = 91;
constexpr std::int32_t kHitStep = 12;
constexpr std::int32_t kLastStep = 25;
constexpr double kStepPeriod = 0.04;
// The game's radians-to-degrees factor (not 180/pi).
constexpr float kDegrees = 57.29747f;
constexpr std::string_view kThrowZone = "PAL_ZONE_LANCE";

bool all_hunted(State const& s) { return std::ranges::all_of(s.hunted, [](bool h) { return h; }); }

bool in_band(Band band, float pitch)
{
    return band == Band::High ? (pitch > 1.0f && pitch < 10.0f) : (pitch > -23.0f && pitch < -12.0f);
}

float wrap(float v) { return v < -180.0f ? v + 360.0f : v; }

bool throw_zone(std::string_view name)
{
    for (char digit = '1'; digit <= '5'; ++digit)
        if (name.size() == kThrowZone.size() + 1 && name.starts_with(kThrowZone) && name.back() == digit)
            return true;
    return false;
}

void draw_spear(Hx& hx, State const& s)
{
    hx.game.draw_spr_maybe(s.hunt_bank_name, s.hunt_bank.get(), static_cast<std::uint32_t>(std::max(s.hunt_step, 0)), std::nullopt,
        hx.height() / 2, 1.0f);
}

// The hit test of step 12: true when an animal was hit.
bool hit_test(Hx& hx, State& s)
{
    if (hx.flag(kThrower) != 1)
        return false;
    auto const [yaw, pitch] = hx.game.camera().angles();
    float const pitch_deg = pitch * kDegrees;
    float const yaw_deg = yaw * kDegrees + 180.0f;
    auto const slots = hx.game.slots().slots();
    for (std::size_t i = 0; i < kAnimalTable.size(); ++i) {
        auto const& a = kAnimalTable[i];
        if (s.hunted[i] || !in_band(a.band, pitch_deg))
            continue;
        float const off = slots.size() > i ? static_cast<float>(slots[i].frame) * a.degrees_per_frame : 0.0f;
        float const lo = wrap(a.lo - off) + 180.0f;
        float const hi = wrap(a.hi - off) + 180.0f + 5.0f;
        if (lo < yaw_deg && yaw_deg < hi) {
            hx.run(fmt::format("(HideObjet={})", a.object));
            s.hunted[i] = true;
            hx.run(fmt::format("(SacADos={})", a.heart));
            hx.set_flag(a.flag, 1);
            return true;
        }
    }
    return false;
}

} // namespace

void view_hunt(Hx& hx)
{
    auto& s = state(hx);
    auto& due = hx.puzzles().rearm.hunt_setup_due;
    if (due) {
        for (std::size_t i = 0; i < kAnimals; ++i)
            s.hunted[i] = hx.flag(kAnimalTable[i].flag) == 1;
        if (hx.view() == 4) {
            if (!s.hunt_bank_name.empty()) {
                close_bank(hx.game, s.hunt_bank_name);
                s.hunt_bank.reset();
            }
            if (hx.flag(kThrower) == 1)
                load_width_bank(hx, "propulseur", WidthExt::Upper, s.hunt_bank, s.hunt_bank_name);
            else
                load_width_bank(hx, "Lance", WidthExt::Lower, s.hunt_bank, s.hunt_bank_name);
            for (std::size_t i = 0; i < kAnimals; ++i) {
                auto const& a = kAnimalTable[i];
                s.hunted[i] = hx.flag(a.flag) == 1;
                hx.run(fmt::format("({}={})", s.hunted[i] ? "HideObjet" : "ShowObjet", a.object));
            }
        }
    }
    s.hunt_time = hx.now();
    due = false;
}

void frame_hunt(Hx& hx, ClickedZone const& zone)
{
    auto& s = state(hx);
    if (!all_hunted(s)) {
        // Arming: the spear taken into the hand.
        std::int32_t const spear = hx.obj("PAL_LANCE");
        if (spear != -1 && hx.in_hand() == spear) {
            hx.script.set_key(key::ObjetEnMain, 0);
            hx.set_flag(kSpearOut, 1);
            hx.run("(sacados=NOT_PAL_LANCE)");
            s.spear_waiting = true;
            s.spear_visible = true;
            s.hunt_step = 0;
            draw_spear(hx, s);
        } else if (s.spear_visible) {
            draw_spear(hx, s);
        }

        if (s.spear_waiting) {
            // The throw.
            if (zone.value != 0 && throw_zone(zone.name)) {
                hx.run("(PlaySound=201)");
                hx.script.set_key(key::ObjetEnMain, 0);
                s.spear_waiting = false;
                trace_lock(hx, true);
            }
        } else if (hx.now() - s.hunt_time > kStepPeriod) {
            // The flight, one step a tick.
            s.hunt_time = hx.now();
            bool returned_now = false;
            if (s.hunt_step >= kLastStep) {
                trace_lock(hx, false);
                s.spear_visible = false;
            } else {
                ++s.hunt_step;
                if (s.hunt_step == kHitStep && hit_test(hx, s))
                    return;
                returned_now = s.hunt_step == kLastStep;
            }
            if (s.hunt_step == kLastStep) {
                // The spear back in the bag. While the spear stays back the
                // step repeats; the bag is asked again only when it lost
                // the spear meanwhile, so that "already taken" is not
                // warned of every tick.
                if (returned_now || !hx.bag_holds(spear))
                    hx.run("(sacados=PAL_LANCE)");
                hx.set_flag(kSpearOut, 0);
            }
        }
    }

    // The end checks.
    if (all_hunted(s) && hx.flag(kHuntOver) == 0)
        hunt_end(hx);
    if (hx.game.right_click_flag())
        hunt_end(hx);
}

void hunt_end(Hx& hx)
{
    auto& s = state(hx);
    close_bank(hx.game, s.hunt_bank_name);
    s.hunt_bank.reset();
    hx.game.clear_right_click();
    trace_lock(hx, false);
    hx.run("(sacados=NOT_PAL_LANCE)");
    hx.set_flag(kSpearOut, 0);
    hx.set_flag(kHuntOver, 1);
    hx.script.ctrl_scenar_in(hx.game);
}

} // namespace quelvara3_engine::core::hooks::paleo
