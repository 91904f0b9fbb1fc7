// The engine's side of the spider web: the host operations, and the calls
// that move the web out of the engine, run one of its operations and move
// it back.
#include "quelvara2_engine/engine/puzzles/web/engine_host.h"

#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {
constexpr std::string_view kEngineHostLog = "quelvara2_engine::engine::web";
namespace dn = quelvara2_data::defnames;
} // namespace

// While f runs, the web's state must be reached through its argument. Anything written to the
// engine's own web in the meantime is overwritten by the move back, and a nested call would work
// on the empty one.
void Engine::with_web(quelvara_base::FunctionRef<void(web::Web&, web::WebHost&)> f)
{
    // The web leaves the engine while it runs, so that it may lend the
    // engine to the script; the engine holds an empty web meanwhile.
    web::Web taken = std::exchange(m_web, web::Web {});
    // The host refers to the engine and lives only for this call, so f must not keep a pointer to
    // it.
    web::EngineHost host(*this);
    f(taken, host);
    m_web = std::move(taken);
}

namespace web {

// An unknown variable reads as 0 without a report, unlike the lookup of the star map, so callers
// cannot tell it from a true 0.
std::int32_t EngineHost::var(std::string_view name) { return m_engine.script_var_or_lent(name).value_or(0); }

void EngineHost::run(std::string_view command) { m_engine.run_command(command); }

void EngineHost::run_after(std::string_view command)
{
    // The command is queued on the script here, where run() hands it to the engine directly.
    m_engine.with_script([&](Script& s, script::host::Host&) { s.queue_command(command); });
}

bool EngineHost::in_bag(std::string_view object)
{
    auto id = m_engine.m_defnames.id(dn::kObjects, object);
    if (!id)
        return false;
    auto const wanted = static_cast<std::int32_t>(*id);
    // The script's bag decides when there is a script; the list of taken objects is consulted only
    // without one.
    if (m_engine.m_script)
        return std::ranges::any_of(m_engine.m_script->bag, [&](auto const& entry) { return entry.object == wanted; });
    return std::ranges::find(m_engine.m_ui.taken_objects, wanted) != m_engine.m_ui.taken_objects.end();
}

std::int32_t EngineHost::object_id(std::string_view object)
{
    auto id = m_engine.m_defnames.id(dn::kObjects, object);
    return id ? static_cast<std::int32_t>(*id) : -1;
}

std::int32_t EngineHost::hand() { return m_engine.object_in_hand(); }

void EngineHost::hold(std::string_view object)
{
    auto id = m_engine.m_defnames.id(dn::kObjects, object);
    // An unknown object leaves the hand as it was. Otherwise the variable and the hand's sprite
    // pair change together, so that what is shown matches what is held.
    if (!id)
        return;
    m_engine.set_objetenmain(static_cast<std::int32_t>(*id));
    m_engine.set_hand_pair(m_engine.m_defnames.param(dn::kObjects, object), true);
}

std::int32_t EngineHost::view() { return static_cast<std::int32_t>(m_engine.m_world.view); }

bool EngineHost::view_is_yu()
{
    auto const* v = m_engine.m_world.wam.view(static_cast<std::int32_t>(m_engine.m_world.view));
    return v && puzzles::view_prefix(v->name, "yu");
}

std::optional<std::vector<std::int32_t>> EngineHost::destinations(std::int32_t view)
{
    // Only the first place is searched. A view found without destinations gives an empty list,
    // while nullopt means the view was not found, which chase() reports as fatal.
    auto const& places = m_engine.m_world.wam.places;
    if (places.empty())
        return std::nullopt;
    for (auto const& v : places.front().views) {
        if (v.number != view)
            continue;
        std::vector<std::int32_t> out;
        out.reserve(v.destinations.size());
        for (auto const& d : v.destinations)
            out.push_back(d.view);
        return out;
    }
    return std::nullopt;
}

void EngineHost::set_view_now(std::int32_t view)
{
    Engine& e = m_engine;
    // An unknown view clears entered_view, but the current view and its copy still take the
    // number.
    if (e.m_world.wam.view(view))
        e.m_world.entered_view = static_cast<std::uint32_t>(view);
    else
        e.m_world.entered_view.reset();
    e.m_world.view = static_cast<std::uint32_t>(view);
    e.m_copies.vue = view;
    if (e.m_script) {
        // LastVue has to be written before current_view is replaced, or it would receive the new
        // view. Going from 215 to 216 leaves LastVue at 215 and Vue at 216; with no current view
        // LastVue becomes 0.
        e.m_script->set_key(script::key::LastVue, e.m_script->current_view.value_or(0));
        e.m_script->current_view = view;
        e.m_script->set_key(script::key::Vue, view);
    }
}

// This only raises the flag; no view changes during the call.
void EngineHost::move_pending() { m_engine.m_move.move_ready = true; }

std::int32_t EngineHost::mode() { return m_engine.puzzle_key(); }

void EngineHost::set_mode(std::int32_t mode) { m_engine.set_puzzle_key(mode); }

std::optional<std::vector<std::uint8_t>> EngineHost::read_3d(std::string_view name)
{
    return m_engine.m_files.read(quelvara2_data::Folder::ThreeD, name);
}

void EngineHost::fatal(std::string const& message)
{
    m_engine.puzzle_fatal(kEngineHostLog, message);
}

void EngineHost::warn(std::string const& message) { quelvara_base::log::warn(kEngineHostLog, "{}", message); }

// Read from the camera at each call, so the web's arithmetic follows the precision setting the
// camera has at that moment.
std::uint8_t EngineHost::fpu() { return m_engine.m_camera.fpu; }

} // namespace web
} // namespace quelvara2_engine::engine
