// The Yucatan views' routing: the entry and click tables, the click
// dispatch that may swallow a click, and the statue of view 122 that
// answers as the character it stands for.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

namespace quelvara2_engine::engine {

namespace {

constexpr std::string_view kYucatanLog = "quelvara2_engine::engine::yucatan";
namespace dn = quelvara2_data::defnames;
using namespace puzzles;

struct Grid {
    std::uint32_t view;
    std::uint32_t entry;
    std::uint32_t leave;
    std::uint32_t click;
};
// The order gives each grid its index for grid_leave and grid_click: view 55 is 0, 64 is 1 and 75
// is 2. The table has to stay constexpr, as its routine numbers serve as case labels in
// yucatan_click_on.
constexpr std::array<Grid, 3> kGrids { { { 55, 0x492F60, 0x492D60, 0x4931A0 }, { 64, 0x493070, 0x492E80, 0x493490 },
    { 75, 0x493100, 0x492EF0, 0x493510 } } };

constexpr std::uint32_t kStarsEntry = 0x494E00, kStarsClick = 0x494E80, kStatue = 0x49BB62, kCanoeStart = 0x49C010, kWebEntry = 0x48F9A0,
                        kWebStart = 0x48F530, kWebMoveClick = 0x48FDD0;
constexpr std::uint32_t kStarsView = 121, kStatueView = 122, kCanoeView = 402, kWebStartView = 198;
constexpr std::int32_t kStatueCursor = 40;

// The result points into kGrids itself, which lets the caller turn it back into an index by
// subtraction. Other views give null.
Grid const* grid_of(std::uint32_t view)
{
    for (auto const& g : kGrids)
        if (g.view == view)
            return &g;
    return nullptr;
}

} // namespace

namespace puzzles {

// The web's entry depends on the key alone and is added before the name test, so it comes first
// and also applies to views whose name lacks the "yu" prefix. After it at most one more routine
// follows.
std::vector<std::uint32_t> yucatan_entry_hooks(std::string_view view_name, std::uint32_t view, std::int32_t key)
{
    std::vector<std::uint32_t> out;
    if (key == kKeyWeb)
        out.push_back(kWebEntry);
    if (!view_prefix(view_name, "yu"))
        return out;
    if (auto const* g = grid_of(view))
        out.push_back(g->entry);
    else if (key != kKeyWeb && view == kWebStartView)
        out.push_back(kWebStart);
    else if (view == kStarsView)
        out.push_back(kStarsEntry);
    return out;
}

ClickRoutines yucatan_click_hooks(std::string_view view_name, std::uint32_t view, std::uint32_t kind, std::int32_t key, bool canoe_allowed)
{
    ClickRoutines out;
    if (!view_prefix(view_name, "yu"))
        return out;
    auto const* grid = grid_of(view);
    // A canoe that is not allowed adds no routine but marks the click as taken, so it is swallowed
    // without effect.
    auto canoe = [&] {
        if (canoe_allowed)
            out.routines.push_back(kCanoeStart);
        else
            out.taken = true;
    };
    if (kind == kMoveZone || kind == kLinkZone) {
        // Both tests can hold, and then the grid is left before the web sees the move.
        if (grid)
            out.routines.push_back(grid->leave);
        if (key == kKeyWeb)
            out.routines.push_back(kWebMoveClick);
    } else if (kind == 3 || kind == 4) {
        if (view == kStatueView)
            out.routines.push_back(kStatue);
        else if (view == kCanoeView)
            canoe();
    } else if (kind == kSetPieceZone) {
        if (grid)
            out.routines.push_back(grid->click);
        if (view == kCanoeView)
            canoe();
        else if (view == kStatueView)
            out.routines.push_back(kStatue);
        else if (view == kStarsView)
            out.routines.push_back(kStarsClick);
    }
    return out;
}

} // namespace puzzles

// Runs the routines in table order and returns whether the click is swallowed. That answer comes
// from the table, unless the web's move_click replaces it.
bool Engine::yucatan_click_on(bool record_click, std::size_t zone_ref, std::string_view view_name, std::uint32_t view, quelvara2_data::wam::Zone const& zone)
{
    // Without a script, or with any value other than 1, the canoe counts as not allowed.
    bool const pirog = m_script && m_script->var("enable_pz_pirog") == 1;
    auto table = yucatan_click_hooks(view_name, view, static_cast<std::uint32_t>(zone.kind), puzzle_key(), pirog);
    for (std::uint32_t routine : table.routines) {
        switch (routine) {
        case kStarsClick:
            // record_click governs only this event; stars_click runs either way.
            if (record_click)
                puzzle_event(event::PuzzleStep::ZoneClick, 0, cliczone_now(), static_cast<std::int32_t>(zone_ref));
            routine_event(routine);
            stars_click(zone.kind, zone.id);
            break;
        case kStatue:
            statue_click(zone);
            break;
        case kCanoeStart:
            start_canoe();
            break;
        // Each grid needs its own labels here. A row added to kGrids without them would end in the
        // default case and be reported as not ported.
        case kGrids[0].leave:
        case kGrids[1].leave:
        case kGrids[2].leave:
        case kGrids[0].click:
        case kGrids[1].click:
        case kGrids[2].click:
            routine_event(routine);
            if (auto const* g = grid_of(view)) {
                // The distance from the start of the table is the grid's number, so view 64 gives
                // 1.
                auto const grid = static_cast<std::size_t>(g - kGrids.data());
                if (routine == g->leave)
                    grid_leave(grid);
                else
                    grid_click(grid, zone.id);
            }
            break;
        case kWebMoveClick:
            routine_event(routine);
            with_web([&](web::Web& w, web::WebHost& host) { table.taken = w.move_click(host, zone.id); });
            break;
        default:
            // A routine without a handler is reported as not ported.
            routine_event(routine);
            puzzle_not_ported(routine);
            break;
        }
    }
    return table.taken;
}

// An unknown name is reported as fatal and gives no value, so callers only have to stop.
// section_name serves the message alone.
std::optional<std::int32_t> Engine::statue_name_id(std::uint8_t section, std::string_view section_name, std::string_view name)
{
    if (auto id = m_defnames.id(section, name))
        return static_cast<std::int32_t>(*id);
    puzzle_fatal(kYucatanLog, "DefName_GetIdName: Nom de " + std::string(section_name) + " inconnu:" + std::string(name));
    return std::nullopt;
}

// Turns a click on the statue's zone into a click on the character TEZ_STATUE. Other zones, a
// hidden statue or an unknown name end it before any state changes.
void Engine::statue_click(quelvara2_data::wam::Zone const& zone)
{
    auto zone_id = statue_name_id(dn::kClickZones, "#ZONES_CLIC#", "ClicTezStatue");
    if (!zone_id || zone.id != *zone_id)
        return;
    if (perso_hidden("TEZ_STATUE"))
        return;
    auto character = statue_name_id(dn::kCharacters, "#PERSONNAGES#", "TEZ_STATUE");
    if (!character)
        return;
    routine_event(kStatue);
    // The clicked character is kept twice, in the engine's copy and in the script's key, and both
    // have to agree. The cursor below is likewise set in the interface and in the script.
    m_copies.clicperso = *character;
    if (m_script)
        m_script->set_key(script::key::ClicPerso, *character);
    m_ui.cursor.shown = true;
    m_ui.cursor.bank = 0;
    m_ui.cursor.frame = kStatueCursor;
    if (m_script) {
        m_script->hand_drawn = true;
        m_script->hand_slot = kStatueCursor;
    }
    m_puzzles.character_click = true;
    // The subject count is looked up only for numbers from 0 to 255; any other character is
    // reported with 0.
    std::int32_t record = 0;
    if (m_script && *character >= 0 && *character <= 255)
        record = static_cast<std::int32_t>(m_script->subjects.count(static_cast<std::uint32_t>(*character)));
    puzzle_event(event::PuzzleStep::CharacterClick, kStatue, *character, record);
}

} // namespace quelvara2_engine::engine
