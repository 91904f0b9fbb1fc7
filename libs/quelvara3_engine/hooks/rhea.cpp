// The rhea place ("rhea.wam"): the old man and the old woman offer the same
// six subjects, to be chosen in one order. The dialogue script gives the
// chosen subject's code in flag 877; the step reached is flag 875. A wrong
// choice plays a reproach and sets everything up again from view 10. The
// views 10 to 13 also stage the dialogue camera of the two speakers.
#include "quelvara3_engine/hooks/places.h"

#include <array>

namespace quelvara3_engine::core::hooks::rhea {

namespace {

using quelvara_base::log::Level;

constexpr std::int64_t kFirstVisit = 919;
constexpr std::int64_t kSetUp = 874;  // the subjects are offered
constexpr std::int64_t kStep = 875;   // step of the order, 0 to 8
constexpr std::int64_t kReset = 876;  // a reset is due
constexpr std::int64_t kChoice = 877; // code of the subject last chosen, 0 none
constexpr std::int32_t kFirstCameraView = 10;
constexpr std::int32_t kLastStep = 8;

// Views 10 to 13: the headings and fields of view of "dame" and "mons".
constexpr std::array<RheaCameras, 4> kCameras { {
    { 485.0f, 100.0f, 50.0f, 50.0f },
    { 165.0f, 100.0f, 60.0f, 80.0f },
    { 115.0f, 15.0f, 80.0f, 60.0f },
    { 90.0f, 20.0f, 40.0f, 40.0f },
} };

constexpr std::array<std::string_view, 6> kSubjects {
    "DIAL_INT_OMEGA", "DIAL_INT_VIEUX", "DIAL_INT_HUMANITE", "DIAL_INT_EXPAND", "DIAL_INT_CRANE", "DIAL_INT_HEROINE",
};

// The right subject of a step and the dialogue it plays.
struct Right {
    std::int32_t code;
    std::int32_t step;
    std::string_view dialogue;
};
constexpr std::array<Right, 6> kRight { {
    { 22, 0, "(Dial=251)" },
    { 15, 2, "(Dial=259)" },
    { 16, 3, "(Dial=260)" },
    { 13, 4, "(Dial=261)" },
    { 24, 6, "(Dial=262)" },
    { 21, 7, "(Dial=263)" },
} };

// The reproach of a wrong choice at step g: (codes 21-26, codes 11-16).
std::pair<std::string_view, std::string_view> reproach(std::int32_t g)
{
    switch (g) {
    case 0:
    case 6:
    case 7:
        return { "(Dial=250)", "(Dial=249)" };
    case 1:
    case 5:
    case 8:
        return { "(Dial=256)", "(Dial=257)" };
    default:
        return { "(Dial=265)", "(Dial=264)" };
    }
}

void reset(Hx& hx)
{
    hx.log(Level::Info, "** Reset Puzzle Rhéa **");
    for (std::string_view who : { std::string_view("INT_VIEUX"), std::string_view("INT_VIEILLE") }) {
        for (auto subject : kSubjects)
            hx.run(fmt::format("(EnableSuj,{},{})", who, subject));
    }
    hx.set_flag(kSetUp, 1);
    hx.set_flag(kStep, 0);
    hx.run("(AngleWarpXNow=100.0f)");
    hx.run("(Dial=242)");
}

} // namespace

void view(Hx& hx)
{
    hx.log(Level::Info, "Init Puzzle Rhéa");
    if (static_cast<std::size_t>(kFirstVisit) < hx.script.flags.size() && hx.flag(kFirstVisit) == 0)
        hx.set_flag(kFirstVisit, 1);
    std::int32_t const v = hx.view();
    if (v < kFirstCameraView || v >= kFirstCameraView + static_cast<std::int32_t>(kCameras.size())) {
        hx.log(Level::Warn, fmt::format("PuzzleRhea_Init : Vue invalide !!! ({})", v));
        return;
    }
    auto const& c = kCameras[static_cast<std::size_t>(v - kFirstCameraView)];
    hx.puzzles().rhea = c;
    hx.game.set_staged_cameras({ c.dame_heading, c.dame_fov, c.mons_heading, c.mons_fov });
}

void fatal(Hx& hx, std::string_view message)
{
    hx.log(Level::Error, message);
    if (!hx.script.error)
        hx.script.error = std::string(message);
}

void frame(Hx& hx, ClickedZone const&)
{
    if (hx.flag(kReset) != 0) {
        hx.set_flag(kReset, 0);
        hx.set_flag(kSetUp, 0);
        hx.run("(Vue=10)");
    }
    if (hx.flag(kSetUp) == 0) {
        reset(hx);
        return;
    }
    std::int32_t const v = hx.view();
    std::int32_t const g = hx.flag(kStep);
    if (v == 11 && g == 1) {
        hx.set_flag(kStep, 2);
        hx.run("(Dial=252)");
        return;
    }
    std::int32_t const c = hx.flag(kChoice);
    if (c == 0)
        return;
    for (auto const& r : kRight) {
        if (r.code == c && r.step == g) {
            hx.set_flag(kStep, g + 1);
            hx.run(r.dialogue);
            hx.set_flag(kChoice, 0);
            return;
        }
    }
    if (c < 11 || c > 26 || (c >= 17 && c <= 20)) {
        fatal(hx, fmt::format("PuzzleRhea_Continue : flag877 possède une valeur non autorisée : {}", c));
        hx.set_flag(kChoice, 0);
        return;
    }
    if (g >= 0 && g <= kLastStep) {
        auto const [first, second] = reproach(g);
        hx.run(c <= 16 ? second : first);
    } else {
        fatal(hx, fmt::format("PuzzleRhea_Continue : flag875 possède une valeur non autorisée : {}", g));
    }
    hx.set_flag(kReset, 1);
    hx.set_flag(kChoice, 0);
}

} // namespace quelvara3_engine::core::hooks::rhea
