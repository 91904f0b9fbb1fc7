// Saving and loading whole games: the file from a snapshot and the timers,
// and a game restored from a file.
#include "quelvara5_script/game.h"

#include "quelvara5_script/save.h"

#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <cmath>

namespace quelvara5_script::game {

namespace {

constexpr char kAutoslot[] = "autoslot";

// The file of a snapshot with the timers of the moment of writing.
std::vector<std::uint8_t> save_file(script::Element db, std::vector<script::Element> sections, std::map<std::string, Timer> const& timers)
{
    auto root = save::element("QVL_FILE");
    root.attributes.emplace_back("type", "quelvara_5_save");
    root.children.push_back(std::move(db));
    for (auto& s : sections)
        root.children.push_back(std::move(s));
    if (!timers.empty()) {
        auto manager = save::element("CALLBACK_SHOOTER_MANAGER");
        for (auto const& [name, t] : timers) {
            auto shooter = save::element("CALLBACK_SHOOTER");
            shooter.attributes.emplace_back("name", save::game_text(name));
            save::attr_f32(shooter, "duration", static_cast<float>(t.duration));
            save::attr_f32(shooter, "remaining_time", static_cast<float>(t.remaining(t.last_check)));
            shooter.attributes.emplace_back("repeat", std::to_string(t.repeat));
            auto callback = save::element("CALLBACK");
            callback.attributes.emplace_back("name", "OnTimeOut");
            shooter.children.push_back(std::move(callback));
            manager.children.push_back(std::move(shooter));
        }
        root.children.push_back(std::move(manager));
    }
    std::vector<std::uint8_t> out;
    save::write(root, 0, out);
    return out;
}

} // namespace

namespace {

bool write_snapshot(Game& game, script::SavedGame saved, std::string_view name, engine::EngineHandle const& engine,
    std::map<std::string, Timer> const& timers)
{
    if (auto const* error = std::get_if<std::string>(&saved.database)) {
        game.lua_error(*error);
        return false;
    }
    auto bytes = save_file(std::move(std::get<script::Element>(saved.database)), std::move(saved.sections), timers);
    if (engine.borrow()->write_save(name, bytes))
        return true;
    engine.log("Qvl_Save: the save could not be written");
    return false;
}

} // namespace

bool Game::save_as(std::string_view name)
{
    auto& saves = m_script.shared().saves;
    if (saves.empty())
        return false;
    script::SavedGame saved = std::move(saves.front());
    saves.erase(saves.begin());
    return write_snapshot(*this, std::move(saved), name, m_engine, m_timers);
}

bool Game::save_now(std::string_view name)
{
    (void)m_script.save_db_now();
    // The snapshot just taken, not an older one a script's save left behind.
    auto& saves = m_script.shared().saves;
    script::SavedGame saved = std::move(saves.back());
    saves.pop_back();
    return write_snapshot(*this, std::move(saved), name, m_engine, m_timers);
}

void Game::load()
{
    m_load_damage.reset();
    auto bytes = m_engine.borrow()->read_save(kAutoslot);
    if (!bytes) {
        log(std::string("Qvl_Load: the file saves/") + kAutoslot + " is missing");
        return;
    }
    // A file that cannot be a save changes nothing: it is looked at before
    // the running game is ended.
    auto root = save::parse(*bytes);
    if (!root) {
        log("CSaveFileReader :: Read -> not an QVL_FILE");
        m_autoslot_refused = true;
        return;
    }
    if (!root->child("LUA_DB")) {
        log("CSerialisableLuaDB :: Deserialize: no <LUA_DB> element");
        m_autoslot_refused = true;
        return;
    }
    end_game();
    (void)request(engine::requests::GameReset {});
    if (!read_save(*bytes))
        m_autoslot_refused = true;
}

bool Game::load_file(std::string_view name)
{
    auto bytes = m_engine.borrow()->read_save(name);
    if (!bytes) {
        log("Qvl_Load: the file saves/" + std::string(name) + " is missing");
        return false;
    }
    return read_save(*bytes);
}

bool Game::read_save(std::span<const std::uint8_t> bytes)
{
    m_load_damage.reset();
    auto root = save::parse(bytes);
    if (!root) {
        log("CSaveFileReader :: Read -> not an QVL_FILE");
        return false;
    }
    auto const* db = root->child("LUA_DB");
    if (!db) {
        log("CSerialisableLuaDB :: Deserialize: no <LUA_DB> element");
        return false;
    }
    // From here on the running game is being replaced: a failure ends it
    // rather than leave it half restored.
    auto failed = [&] {
        end_game();
        (void)request(engine::requests::GameEnded {});
        queue_request(kMenu);
        next_request();
        return false;
    };
    auto task = m_script.needed_file_task(scripts_path("quelvara.lua"));
    if (!task) {
        log("CSaveFileReader :: Read -> quelvara.lua did not load");
        return failed();
    }
    std::uint64_t errors_before = m_errors;
    Run r;
    r.task = std::move(*task);
    m_runs.push_back(std::move(r));
    run();
    if (m_errors != errors_before) {
        log("CSaveFileReader :: Read -> quelvara.lua raised");
        return failed();
    }
    // The main script has run without an error: what fails from here on
    // fails on the save's values (a key of NaN, a place that is no table).
    if (auto e = m_script.load_lua_db(*db)) {
        lua_error(*e);
        m_load_damage = "its values cannot be restored: " + *e;
        return failed();
    }
    m_engine.borrow()->load_sections(*root);
    rebuild_timers(*root);
    auto address = m_script.address_get_current();
    if (!address) {
        lua_error(address.error());
        m_load_damage = "its place cannot be read: " + address.error();
        return failed();
    }
    // The view comes from the save: one that is not a number or past any
    // view a world file holds is the save's damage, which would otherwise
    // be blamed on the world file the view is looked for in.
    if (!std::isfinite(address->second) || address->second <= -2147483648.0 || address->second >= 2147483648.0) {
        log(fmt::format("CSaveFileReader :: Read -> the saved view {} is out of range", address->second));
        m_load_damage = "its place is out of the game's range";
        return failed();
    }
    Transition t;
    t.scene = address->first;
    t.view = quelvara_base::to_i32(address->second);
    t.fov = fov;
    t.fx = Fx::NoFx;
    m_transitions.push_back(std::move(t));
    continue_transition(0.0f);
    queue_request(kPlaying);
    return true;
}

} // namespace quelvara5_script::game
