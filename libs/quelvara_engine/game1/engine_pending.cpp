// The engine operations of the game's later parts (error box, menus
// and player screen, game step, credits, puzzles) as they stand
// until each part is built: each one logs what is missing and halts the game,
// so that the main sequence ends cleanly instead of pretending to go on.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

namespace quelvara_engine::engine {

Task<void> Engine::error_box(std::string text)
{
    emit(event::ErrorBox { text });
    halt("the original error box");
    co_return;
}

Task<std::optional<std::size_t>> Engine::player_screen()
{
    halt("the player screen");
    co_return std::nullopt;
}

Task<void> Engine::game_step(hooks::ScriptHooks&)
{
    halt("the game step");
    co_return;
}

Task<void> Engine::load_ui_assets()
{
    // Missing interface banks only leave them empty, so the start-up goes on.
    quelvara_base::log::warn("quelvara_engine::engine", "the interface assets are not built yet; none loaded");
    co_return;
}

void Engine::load_picture(std::string name)
{
    halt("the picture loader (" + name + ")");
}

std::optional<sys::Input> Engine::poll_menu_input()
{
    return m_sys->poll_event();
}

void Engine::present() { }

Task<void> Engine::play_credits(bool)
{
    halt("the credits");
    co_return;
}

} // namespace quelvara_engine::engine

namespace quelvara_engine::puzzle {

Task<std::int32_t> play_puzzle(engine::Engine& engine, hooks::ScriptHooks&, std::int32_t id)
{
    engine.halt("the puzzle runner (puzzle " + std::to_string(id) + ")");
    co_return 0;
}

} // namespace quelvara_engine::puzzle
