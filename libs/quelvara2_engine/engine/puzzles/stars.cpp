// The star map of view 121 of the Yucatan world: star objects laid on and
// taken back from seventeen positions held in script variables, the board
// redrawn from them on entry, and the win on seven positions.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kStarsLog = "quelvara2_engine::engine::stars";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;
// Positions run from 0 to 16, and the same number serves as the script variable's suffix and as
// the animation frame: a star on position 5 is a non-zero etat_etoile5 and frame 5 on the owner.
constexpr std::int32_t kPositions = 17;
constexpr std::array<std::int32_t, 7> kWinning { 0, 2, 6, 8, 11, 13, 16 };
constexpr std::uint32_t kWinTest = 0x494F60;

std::string position_var(std::int32_t n) { return fmt::format("etat_etoile{}", n); }
} // namespace

// An unknown name is reported as fatal and comes back as nullopt, so a caller can tell it from a
// variable holding 0, which here means an empty position or an empty hand.
std::optional<std::int32_t> Engine::stars_var(std::string_view name)
{
    if (auto v = script_var_or_lent(name))
        return v;
    puzzle_fatal(kStarsLog, "DefName_GetIdName: Nom de #VARIABLES# inconnu:" + std::string(name));
    return std::nullopt;
}

void Engine::stars_entry()
{
    auto owner = object_index("Etoiles_Puz");
    if (!owner)
        return;
    m_puzzles.stars_owner = *owner;
    auto slot = std::find_if(m_anims.slots.begin(), m_anims.slots.end(), [&](AnimSlot const& s) { return s.id == *owner; });
    if (slot == m_anims.slots.end()) {
        puzzle_fatal(kStarsLog, fmt::format("QvlSpw_find_index(): vue {} ! QvlSpw_find_index({}) introuvable", m_world.view, *owner));
        return;
    }
    // The frames are emptied before the loop below adds the occupied ones again; otherwise a
    // position whose variable has gone back to 0 would keep its old star.
    slot->frame = 0;
    slot->visible = true;
    slot->running = false;
    for (auto& s : m_anims.slots)
        if (s.id == *owner)
            s.frames.fill(kFreeFrame);
    for (std::int32_t n = 0; n < kPositions; ++n) {
        auto v = stars_var(position_var(n));
        if (!v)
            return;
        if (*v != 0)
            (void)m_anims.add_frame(*owner, n);
    }
}

void Engine::stars_click(std::int32_t kind, std::int32_t position)
{
    if (kind != static_cast<std::int32_t>(kSetPieceZone))
        return;
    auto done = stars_var("etoiles_fini");
    if (!done || *done == 1)
        return;
    auto hand = stars_var("ObjetEnMain");
    if (!hand)
        return;
    auto lying = stars_var(position_var(position));
    if (!lying)
        return;
    std::int32_t const owner = m_puzzles.stars_owner.value_or(-1);
    auto set_position = [&](std::int32_t value) {
        with_script([&](Script& s, script::host::Host&) { (void)s.set_var(position_var(position), value); });
    };
    // An occupied position only gives its star to an empty hand. With something already held
    // nothing moves, yet the win test still runs.
    if (*lying != 0) {
        if (*hand == 0) {
            std::int32_t const star = *lying;
            (void)m_anims.sub_frame(owner, position);
            set_position(0);
            // A negative star would become a huge index once cast to size_t, so it takes sprite 0
            // without a lookup.
            std::int32_t const sprite = star < 0 ? 0 : m_defnames.param_of(dn::kObjects, static_cast<std::size_t>(star));
            with_script([&](Script& s, script::host::Host& host) { s.bag_add(host, star, sprite); });
            set_objetenmain(star);
            set_hand_pair(sprite, true);
            run_command("(NewSound=114)");
            puzzle_event(event::PuzzleStep::StarTaken, 0x494E80, position, star);
        }
        stars_win_test();
        return;
    }
    // Only objects numbered from ETOILE102 to ETOILE115, both included, may be laid down. Anything
    // else in hand leaves the position empty and goes straight to the win test.
    auto lo = object_index("ETOILE102");
    if (!lo)
        return;
    if (*hand < *lo) {
        stars_win_test();
        return;
    }
    auto hi = object_index("ETOILE115");
    if (!hi)
        return;
    if (*hand > *hi) {
        stars_win_test();
        return;
    }
    std::int32_t const star = *hand;
    (void)m_anims.add_frame(owner, position);
    set_position(star);
    set_objetenmain(0);
    set_hand_pair(0, false);
    with_script([&](Script& s, script::host::Host&) { s.bag_remove(star); });
    run_command("(pz_etoile_started=1)");
    run_command("(NewSound=115)");
    puzzle_event(event::PuzzleStep::StarPlaced, 0x494E80, position, star);
    stars_win_test();
}

void Engine::stars_win_test()
{
    routine_event(kWinTest);
    // Any star will do on a winning position, and the other ten positions are not looked at. With
    // six of the seven filled, the test stops at the empty one.
    for (std::int32_t n : kWinning) {
        auto v = stars_var(position_var(n));
        if (!v || *v == 0)
            return;
    }
    // The variable is set first, so that it already holds 1 when ctrl_scenar_in runs.
    with_script([](Script& s, script::host::Host& host) {
        (void)s.set_var("Etoiles_JustFinished", 1);
        s.ctrl_scenar_in(host);
    });
}

} // namespace quelvara2_engine::engine
