// The puzzle hooks of the game-2 engine: the entry, click and tick hooks
// that route the current view to its set piece, the Irish and Chinese
// routing tables, the not-ported fallback and what leaving the game writes.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {

// Turns a view name, a view number and a zone kind into routine numbers, then switches on each
// number to call the set piece's handler. The routing functions work on their arguments alone; the
// Engine methods feed them the current view and record most of the routines they run as events.
// Handlers and clicks share the active-puzzle key in the save record, and that key alone decides
// which set piece puzzle_tick() runs. A number without a case is reported by puzzle_not_ported()
// and play goes on.
constexpr std::string_view kPuzzlesLog = "quelvara2_engine::engine::puzzles";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;

// The set pieces' zones that click handlers take: kinds 3, 4 and 50.
bool handler_kind(std::uint32_t kind) { return kind == 3 || kind == 4 || kind == kSetPieceZone; }
bool move_kind(std::uint32_t kind) { return kind == kMoveZone || kind == kLinkZone; }
// Both ends are included: in(view, 1, 7) holds for 1 and for 7.
bool in(std::uint32_t view, std::uint32_t lo, std::uint32_t hi) { return view >= lo && view <= hi; }

} // namespace

// ---- Routing tables ----

namespace puzzles {

bool view_prefix(std::string_view view_name, std::string_view two)
{
    return view_name.size() >= 2 && quelvara_base::ascii_iequals(view_name.substr(0, 2), two);
}

// The conditions don't overlap, so a view gets one list at most, and entry_hooks() runs that list
// from front to back.
std::vector<std::uint32_t> chinese_entry_hooks(std::string_view view_name, std::uint32_t view)
{
    if (view_prefix(view_name, "ch") && in(view, 40, 64))
        return { 0x49C340 };
    if (view_prefix(view_name, "la") && in(view, 1, 60))
        return { 0x48DF10 };
    if (view_prefix(view_name, "ss")) {
        if (view == 31)
            return { 0x4944A0 };
        // The one view range with two routines: chest_entry() runs before figurines_entry().
        if (in(view, 1, 7))
            return { 0x4938F0, 0x48D680 };
        if (view == 12 || view == 13)
            return { 0x48D080 };
    }
    return {};
}

// The tests run from the widest to the narrowest. In "ss" views 1 to 7 the kind is not looked at,
// so even a move zone reaches the chest; elsewhere the kind decides. In "ss" view 31 a zone of
// kind 1 gives 0x4945F0, which clears the puzzle key, while kind 3 gives 0x494600, the dragon's
// click.
std::vector<std::uint32_t> chinese_click_hooks(std::string_view view_name, std::uint32_t view, std::uint32_t kind)
{
    bool const ss = view_prefix(view_name, "ss");
    // View 6 also holds the figurines, whose routine follows the chest's on the same click.
    if (ss && in(view, 1, 7))
        return view == 6 ? std::vector<std::uint32_t> { 0x493960, 0x48DA20 } : std::vector<std::uint32_t> { 0x493960 };
    if (move_kind(kind))
        return ss && view == 31 ? std::vector<std::uint32_t> { 0x4945F0 } : std::vector<std::uint32_t> {};
    if (handler_kind(kind)) {
        if (view_prefix(view_name, "ch") && in(view, 40, 64))
            return { 0x49C290 };
        if (ss && view == 13)
            return { 0x48D170 };
        if (ss && view == 31)
            return { 0x494600 };
    }
    return {};
}

// The kind is unsigned, so a negative kind of the world file becomes a huge number and fails the
// upper bound. Kinds 1 to 3 fall below the range; kind 50 lies inside it.
bool irish_plain_value_zone(std::string_view view_name, std::uint32_t view, std::uint32_t kind)
{
    return view_prefix(view_name, "ir") && (view == 2 || view == 6) && kind >= 4 && kind <= 88887;
}

// One pass over kTickRows. If the octopus row's handler sets the key to 4, the dragon's row comes
// later and runs in the same pass; a dragon handler setting the key to 6 has to wait for the next
// call, as the octopus row is already behind. Key 5, the chest, has no row, so nothing runs for
// it.
std::optional<std::uint32_t> run_tick_rows(std::function<std::int32_t()> const& key, std::function<void(TickRow const&)> const& run)
{
    std::optional<std::uint32_t> first;
    for (auto const& row : kTickRows) {
        // Read afresh: a handler that hands over to a later row's set piece
        // makes that one tick in the same pass.
        if (key() != row.key)
            continue;
        // Set once, so the result names the first routine even when a handover makes a second row
        // run.
        if (!first)
            first = row.routine;
        run(row);
    }
    return first;
}

std::string not_ported_text(std::uint32_t routine) { return fmt::format("puzzle hook FUN_{:08x}: not ported", routine); }

} // namespace puzzles

// ---- The engine's side ----

std::int32_t Engine::puzzle_key() const { return m_saves.record.i32(kKeyBlock); }

// Writes straight into the save record, so the next puzzle_key() sees the value, including the
// read that run_tick_rows() makes before each row.
void Engine::set_puzzle_key(std::int32_t key) { m_saves.record.set_i32(kKeyBlock, key); }

// An unknown view gives an empty name, which matches no prefix, so the prefix tests simply route
// nothing. The name is returned by value and stays good if a handler changes the view.
std::string Engine::current_view_name() const
{
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(m_world.view));
    return view ? view->name : std::string();
}

// While a script is loaded its own key is the live value; the engine's copy serves only without
// one. cliczone_now() follows the same rule.
std::int32_t Engine::object_in_hand() const { return m_script ? m_script->key_value(script::key::ObjetEnMain) : m_copies.objetenmain; }

std::int32_t Engine::cliczone_now() const { return m_script ? m_script->key_value(script::key::ClicZone) : m_copies.cliczone; }

void Engine::puzzle_event(event::PuzzleStep step, std::uint32_t routine, std::int32_t a, std::int32_t b, std::string name)
{
    emit(event::Puzzle { step, routine, a, b, std::move(name) });
}

void Engine::routine_event(std::uint32_t routine) { puzzle_event(event::PuzzleStep::Routine, routine); }

void Engine::puzzle_not_ported(std::uint32_t routine)
{
    quelvara_base::log::debug(kPuzzlesLog, "{}", not_ported_text(routine));
    puzzle_event(event::PuzzleStep::NotPorted, routine);
}

// Gives up a cursor drawn for a held object. Used when a move zone leads out of the cross, ogham
// or skull view, and once a skull is laid. Without a script only the interface's cursor changes.
void Engine::drop_cursor_override()
{
    m_ui.cursor.shown = false;
    if (m_script) {
        m_script->hand_drawn = false;
        m_script->hand_slot = 0;
    }
}

// ---- Entry ----

void Engine::entry_hooks()
{
    // Asked again before each stage, since a handler of an earlier stage may have changed the
    // world or the view.
    auto has_view = [&] { return m_world.wam.view(static_cast<std::int32_t>(m_world.view)) != nullptr; };
    // Read once: all the stages compare this number, while the name is fetched anew each time.
    std::uint32_t const view = m_world.view;
    // 1. The Yucatan views (and the web, in any view while it runs).
    if (has_view()) {
        // The list is built before its first handler runs, so a key changed by a handler does not
        // alter the rest of this loop.
        for (std::uint32_t routine : yucatan_entry_hooks(current_view_name(), view, puzzle_key())) {
            routine_event(routine);
            switch (routine) {
            case 0x494E00:
                stars_entry();
                break;
            case 0x492F60:
            case 0x493070:
            case 0x493100:
                // The three grids share one handler and are told apart by index 0, 1 or 2.
                grid_entry(routine == 0x492F60 ? 0 : routine == 0x493070 ? 1 : 2);
                break;
            case 0x48F9A0:
                with_web([](web::Web& w, web::WebHost& host) { w.entry(host); });
                break;
            case 0x48F530:
                with_web([](web::Web& w, web::WebHost& host) { w.open(host); });
                break;
            default:
                // A routine without a handler is reported as not ported.
                puzzle_not_ported(routine);
                break;
            }
        }
    }
    // 2. The Irish views.
    if (has_view() && view_prefix(current_view_name(), "ir")) {
        // Three views show the niche and fill it on entry, but only view 42 takes clicks on it.
        if (in(view, 40, 42)) {
            routine_event(0x493CB0);
            skull_entry();
        } else if (view == 2) {
            routine_event(0x494120);
            cross_entry();
        } else if (view == 6) {
            routine_event(0x496020);
            ogham_entry();
        } else if (view == 73) {
            routine_event(0x4958F0);
            blackbird_entry();
        }
    }
    // 3. The Chinese views.
    if (has_view()) {
        for (std::uint32_t routine : chinese_entry_hooks(current_view_name(), view)) {
            routine_event(routine);
            switch (routine) {
            case 0x4938F0:
                chest_entry();
                break;
            case 0x4944A0:
                dragon_entry();
                break;
            case 0x48D080:
                wheels_entry();
                break;
            case 0x49C340:
                turtle_entry(view);
                break;
            case 0x48DF10:
                souls_entry(view);
                break;
            case 0x48D680:
                figurines_entry();
                break;
            default:
                puzzle_not_ported(routine);
                break;
            }
        }
    }
    // 4. The octopus fight keeps no routine event of its entry.
    if (has_view() && view_prefix(current_view_name(), "qv") && in(view, 1, 19))
        octopus_entry();
}

// ---- Click ----

bool Engine::puzzle_hooks(std::size_t zone_ref, quelvara2_data::wam::Zone const& zone)
{
    std::string const name = current_view_name();
    std::uint32_t const view = m_world.view;
    auto const kind = static_cast<std::uint32_t>(zone.kind);
    // Must come first: when it takes the click, no other set piece may see it. This is the only
    // path that returns true; the handlers below run and still return false.
    if (yucatan_click_on(true, zone_ref, name, view, zone))
        return true;
    if (view_prefix(name, "ti") && view == 10 && handler_kind(kind)) {
        puzzle_event(event::PuzzleStep::ZoneClick, 0, cliczone_now(), static_cast<std::int32_t>(zone_ref));
        mandala_hook(zone.name);
    }
    // Stays false when the object has no id, so the ogham stones then ignore clicks.
    bool knife = false;
    if (auto id = m_defnames.id(dn::kObjects, "COUTEAU_AILILL"))
        knife = object_in_hand() == static_cast<std::int32_t>(*id);
    if (view_prefix(name, "ir")) {
        if (view == 2 && handler_kind(kind)) {
            puzzle_event(event::PuzzleStep::ZoneClick, 0, cliczone_now(), static_cast<std::int32_t>(zone_ref));
            routine_event(0x494190);
            cross_click(zone.id);
        } else if (view == 2 && move_kind(kind)) {
            drop_cursor_override();
            routine_event(0x494170);
        } else if (view == 6 && handler_kind(kind)) {
            // Without the knife in hand the click on a stone leaves no event and changes nothing.
            if (knife) {
                routine_event(0x4960A0);
                (void)ogham_click(zone.id);
            }
        } else if (view == 6 && move_kind(kind)) {
            drop_cursor_override();
            routine_event(0x496080);
        } else if (view == 42 && handler_kind(kind)) {
            routine_event(0x493D40);
            skull_click(zone);
        } else if (view == 42 && move_kind(kind)) {
            drop_cursor_override();
            routine_event(0x493D20);
        } else if (view == 73 && handler_kind(kind)) {
            // The panorama pass gave it this click already.
            blackbird_click();
        } else if (view == 73 && move_kind(kind)) {
            routine_event(0x4959F0);
            blackbird_leave();
        }
    }
    // The routine number is not switched on, because the table's only entry is the fireflies'
    // routine.
    for (std::uint32_t routine : shamballa_click_hooks(name, view, kind)) {
        routine_event(routine);
        fireflies_click(zone);
    }
    // The result can be dropped, as chinese_click() returns false on every path.
    chinese_click(zone_ref, name, view, zone);
    return false;
}

bool Engine::chinese_click(std::size_t zone_ref, std::string_view view_name, std::uint32_t view, quelvara2_data::wam::Zone const& zone)
{
    // The first click in an "ss" view outside 1 to 7 only ends the chest. With key 5 in view 31, a
    // click on a dragon zone sets the key to 0 and returns before the routing, so dragon_click()
    // is not reached by that click.
    if (puzzle_key() == kKeyChest && view_prefix(view_name, "ss") && !in(view, 1, 7)) {
        set_puzzle_key(kKeyNone);
        return false;
    }
    for (std::uint32_t routine : chinese_click_hooks(view_name, view, static_cast<std::uint32_t>(zone.kind))) {
        switch (routine) {
        case 0x493960:
            routine_event(routine);
            chest_click(zone.id);
            break;
        case 0x4945F0:
            routine_event(routine);
            // Leaving the dragon by a move zone clears the key, which stops dragon_tick().
            set_puzzle_key(kKeyNone);
            break;
        case 0x48D170:
            puzzle_event(event::PuzzleStep::ZoneClick, 0, cliczone_now(), static_cast<std::int32_t>(zone_ref));
            routine_event(routine);
            wheels_click(zone);
            break;
        case 0x494600:
            routine_event(routine);
            dragon_click(zone);
            break;
        case 0x48DA20:
            routine_event(routine);
            figurines_click(zone);
            break;
        case 0x49C290:
            routine_event(routine);
            turtle_click(view, zone.id);
            break;
        default:
            puzzle_not_ported(routine);
            break;
        }
    }
    return false;
}

// ---- Tick ----

std::pair<bool, std::uint32_t> Engine::puzzle_tick()
{
    auto first = run_tick_rows([&] { return puzzle_key(); },
        [&](TickRow const& row) {
            // Only these two rows record a routine event on each tick; the others run without one.
            if (row.key == kKeyTurtle || row.key == kKeyGrids)
                routine_event(row.routine);
            if (row.key == kKeyWeb)
                with_web([](web::Web& w, web::WebHost& host) { w.tick(host); });
            else if (row.key == kKeyDragon)
                dragon_tick();
            else if (row.key == kKeyGrids)
                grids_cursor();
            else if (row.key == kKeyOctopus)
                octopus_tick();
            else if (row.key == kKeyTurtle)
                turtle_tick(m_world.view);
            else if (row.key == kKeySouls)
                souls_tick(m_world.view);
            else
                puzzle_not_ported(row.routine);
        });
    // The flag tells whether a row ran; the routine is 0 when none did.
    return { first.has_value(), first.value_or(0) };
}

// ---- Leaving the game ----

void Engine::at_exit()
{
    // Does not depend on the store, so these lines are logged even when no options record can be
    // written.
    for (auto const& line : mandala_solution_log())
        quelvara_base::log::info(kPuzzlesLog, "{}", line);
    // The options record is written whatever became of the game; a failed
    // write is logged there.
    if (m_store)
        (void)write_cfg();
}

} // namespace quelvara2_engine::engine
