// The game as the scripts see it: the engine operations the runtime calls,
// the bindings behind the scripts' globals, and loading a save into a new
// script state over the game's own cell.
#include "quelvara4_engine/game/game.h"

#include "quelvara_base/log.h"

#include "quelvara4_script/tolua.h"

#include <cctype>

namespace quelvara4_engine::game {

namespace {

constexpr std::string_view kTarget = "quelvara4_engine::game";

namespace engine = quelvara4_script::engine;

bool is_texts_folder(std::string_view folder)
{
    static constexpr std::string_view kTexts = "texts";
    if (folder.size() != kTexts.size())
        return false;
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(folder[i])) != kTexts[i])
            return false;
    return true;
}

} // namespace

engine::EngineHandle Game::share(std::shared_ptr<Game> const& game)
{
    engine::EngineHandle cell { std::shared_ptr<engine::Engine>(game) };
    game->m_cell = cell.weak();
    return cell;
}

std::optional<engine::Bytes> Game::read_script(std::string_view path)
{
    auto bytes = m_files.read(path);
    if (!bytes)
        return std::nullopt;
    return engine::Bytes(bytes->begin(), bytes->end());
}

std::string Game::resolve(std::string_view path)
{
    auto const slash = path.find('/');
    if (slash != 5 || !is_texts_folder(path.substr(0, 5)))
        return std::string(path);
    auto const rest = path.substr(6);
    for (std::string_view folder : { "Texts/Full/", "Texts/PC/", "Texts/" }) {
        std::string candidate = std::string(folder) + std::string(rest);
        if (m_files.exists(candidate))
            return candidate;
    }
    return std::string(path);
}

void Game::save_game(std::string_view name, std::vector<engine::SavedGlobal> const& globals)
{
    save_to(name, globals);
}

void Game::event(engine::Notice const& notice)
{
    using engine::NoticeKind;
    switch (notice.kind) {
    case NoticeKind::LoadFailed:
    case NoticeKind::FileFailed:
    case NoticeKind::CallbackFailed:
    case NoticeKind::EngineReport:
        quelvara_base::log::warn(kTarget, "Lua error in {}: {}", notice.name, notice.message);
        break;
    case NoticeKind::FileMissing:
        quelvara_base::log::warn(kTarget, "missing script {}", notice.name);
        break;
    case NoticeKind::CallbackStarted:
        quelvara_base::log::debug(kTarget, "callback {}", notice.name);
        break;
    case NoticeKind::FunctionMissing:
        quelvara_base::log::debug(kTarget, "[TeLuaScript::Execute] La fonction : \"{}\" n'existe pas.", notice.name);
        break;
    case NoticeKind::EnteringWarp:
        quelvara_base::log::info(kTarget, "entering {}", notice.name);
        break;
    case NoticeKind::FileStarted:
    case NoticeKind::GameStarting:
    case NoticeKind::BootValueRead:
        break;
    }
}

std::vector<engine::Callback> Game::take_callbacks()
{
    route_sound_events();
    std::vector<engine::Callback> taken;
    for (auto& callback : std::exchange(m_callbacks, {}))
        taken.push_back({ std::move(callback.name), std::move(callback.args) });
    for (auto& callback : m_dialogs.take_callbacks())
        taken.push_back({ std::move(callback.function), std::move(callback.args) });
    for (auto& callback : std::exchange(m_gui_callbacks, {}))
        taken.push_back({ std::move(callback.name), std::move(callback.args) });
    return taken;
}

bool Game::look_allowed() const
{
    if (m_planks)
        return false;
    if (!m_screens)
        return true;
    return m_screens->flags().scene_clicks_pass && !m_documents.shown().has_value();
}

engine::Reply Game::call(engine::Call const& call)
{
    // Not built yet: the bindings. ChangeWarp's reply lets the runtime
    // change the warp.
    if (call.binding == quelvara4_script::tolua::Binding::ChangeWarp)
        return engine::Reply::warp();
    return engine::Reply::none();
}

std::expected<quelvara4_script::runtime::Script, quelvara4_script::runtime::ScriptError> Game::load_from(
    quelvara4_script::runtime::ErrorMode mode, std::uint32_t flags, std::string_view name)
{
    auto cell = m_cell.lock();
    if (!cell)
        return std::unexpected(quelvara4_script::runtime::ScriptError::state("the game is not shared with a script side"));
    leave_game();
    auto const first = start_loaded_game();
    return quelvara4_script::runtime::load_game(engine::EngineHandle(std::move(cell)), mode, flags, name, first);
}

} // namespace quelvara4_engine::game
