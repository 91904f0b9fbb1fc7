// The Shamballa views' routing (the fireflies' moves), the fireflies lit in
// the order the script keeps, and the end of a move that reaches no view,
// which in the fireflies' world hands the player back to the script's
// arrival scan once the fireflies are done.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
using namespace puzzles;
// Counts the fireflies the player clicks and compares the count with a script variable chosen by
// the clicked zone's number. The zone number picks a byte of kWindow, and that byte completes the
// variable's name. When the sixth click matches, fireflies_click() sets a script variable that
// move_end_without_view() reads later, at the end of the move, to hand control to the script.
constexpr std::string_view kShamballaLog = "quelvara2_engine::engine::shamballa";
constexpr std::uint32_t kFirefliesClick = 0x495210, kMoveWithoutView = 0x4952D0;
constexpr std::int32_t kFireflies = 6;

// The original's data around the order table, from 16 bytes before it to
// 159 bytes after: the byte read for zone n is at n + 16.
constexpr std::int32_t kWindowBefore = 16, kWindowAfter = 159;
using Window = std::array<std::uint8_t, kWindowBefore + kWindowAfter + 1>;

// Starts from zeros, so the gaps between the texts read as 0. Positions are the zone number plus
// 16.
constexpr Window make_window()
{
    Window w {};
    auto put = [&w](std::size_t at, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            w[at + i] = static_cast<std::uint8_t>(text[i]);
    };
    put(0, "etat_etoile%d");
    std::array<std::uint8_t, 6> const order { 4, 1, 2, 5, 3, 6 };
    // Zone 1 reads position 17. Zone 4 reads position 20, which holds 5, and so leads to
    // "OrdreMandala5".
    for (std::size_t i = 0; i < order.size(); ++i)
        w[17 + i] = order[i];
    put(24, "(NewSound=300)");
    put(40, "Puzzle_Lucioles_Fini");
    put(64, "OrdreMandala%d");
    put(80, "pz_lucioles_gere_clic(): zone_clicked->numero=%d");
    put(132, "NbLucioleAllumed");
    // 23 characters from 152 end at 174, leaving the last byte, 175, as the closing zero.
    put(152, "Puzzle_Lucioles_AutoWin");
    return w;
}
constexpr Window kWindow = make_window();
static_assert(kWindow[17] == 4 && kWindow[22] == 6 && kWindow[24] == '(' && kWindow[174] == 'n' && kWindow[175] == 0);

} // namespace

std::vector<std::uint32_t> puzzles::shamballa_click_hooks(std::string_view view_name, std::uint32_t view, std::uint32_t kind)
{
    if (view_prefix(view_name, "sh") && view == 1 && (kind == kMoveZone || kind == kLinkZone))
        return { kFirefliesClick };
    return {};
}

bool shamballa::fireflies_place(std::string_view world_name) { return quelvara_base::ascii_iequals(world_name, "voiles.wam"); }

// Takes -16 to 159 and gives none outside, which keeps the index within the 176 bytes. Zone 8
// reads position 24, the character '(', and gives 40.
std::optional<std::int8_t> shamballa::order_byte(std::int32_t n)
{
    if (n < -kWindowBefore || n > kWindowAfter)
        return std::nullopt;
    return static_cast<std::int8_t>(kWindow[static_cast<std::size_t>(n + kWindowBefore)]);
}

// The flag is false when the number lies outside the window; the name then serves only the error
// text, as in "OrdreMandala<byte 0x005e1d38+200>" for 200.
std::pair<std::string, bool> shamballa::order_variable(std::int32_t n)
{
    if (auto byte = order_byte(n))
        return { fmt::format("OrdreMandala{}", *byte), true };
    return { fmt::format("OrdreMandala<byte 0x005e1d38{:+}>", n), false };
}

void Engine::fireflies_click(quelvara2_data::wam::Zone const& zone)
{
    // Link zones are routed here too, but stop at this test with only their routine event
    // recorded.
    if (zone.kind != static_cast<std::int32_t>(kMoveZone))
        return;
    std::int32_t const n = zone.id;
    // Other numbers leave the count alone and are only warned about, yet still go on to the lookup
    // below.
    if (n >= 1 && n <= kFireflies) {
        with_script([](Script& s, script::host::Host&) { (void)s.add_var("NbLucioleAllumed", 1); });
        m_look.yaw_speed = 0.0f;
        m_look.pitch_speed = 0.0f;
    } else {
        with_script([n](Script& s, script::host::Host&) { s.warn("pz_lucioles_gere_clic(): zone_clicked->numero=%d", std::to_string(n)); });
    }
    auto const [name, in_window] = shamballa::order_variable(n);
    if (!m_script)
        return;
    bool const fatal = with_script([&](Script& s, script::host::Host& host) {
        // Read after the addition above, so the count includes this click.
        auto const count = s.var("NbLucioleAllumed");
        auto const order = in_window ? s.var(name) : std::nullopt;
        // An unknown variable fails the script before the sound is played or the click's event
        // recorded.
        if (!order) {
            std::string const text = "DefName_GetIdName: Nom de #VARIABLES# inconnu:" + name;
            quelvara_base::log::error(kShamballaLog, "{}", text);
            s.fail(text);
            return true;
        }
        // A match on clicks one to five sets nothing; both values must be 6.
        if (count && *count == *order && *count == kFireflies)
            (void)s.set_var("Puzzle_Lucioles_Fini", 1);
        s.run_command(host, "(NewSound=300)");
        // When the script could not be run, value_or(true) counts as fatal and no event is
        // recorded.
        return false;
    }).value_or(true);
    if (!fatal)
        puzzle_event(event::PuzzleStep::FirefliesClick, kFirefliesClick, n);
}

void Engine::move_end_without_view()
{
    if (!shamballa::fireflies_place(m_world.world_name))
        return;
    routine_event(kMoveWithoutView);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
    with_script([](Script& s, script::host::Host& host) {
        // An unset variable compares unequal to 1, so the scan is then not started.
        if (s.var("Puzzle_Lucioles_Fini") == 1) {
            (void)s.set_var("Puzzle_Lucioles_AutoWin", 1);
            s.ctrl_scenar_in(host);
        }
    });
}

} // namespace quelvara2_engine::engine
