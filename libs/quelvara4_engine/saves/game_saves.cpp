// The save-slot store of a running game.
#include "quelvara4_engine/saves/game_saves.h"

#include <fmt/format.h>

namespace quelvara4_engine::game_saves {

namespace {

// Maps slot names to entries of the game's backup folder and passes saving and loading on to the
// game object. Queries and deletion go straight to the folder, while save and load go through the
// game, whose errors become texts that name the slot.
std::string entry(std::string_view slot) { return std::string(saves::kBackupPrefix) + std::string(slot); }

} // namespace

bool GameSaves::exists(std::string_view slot) const
{
    return std::as_const(*m_game).backup_folder().exists(entry(slot));
}

std::optional<double> GameSaves::played_time(std::string_view slot) const
{
    auto bytes = std::as_const(*m_game).backup_folder().read(entry(slot));
    if (!bytes)
        return std::nullopt;
    // The span only views bytes, which stays alive until the call returns.
    return saves::played_time_of(std::span(reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size()));
}

void GameSaves::delete_save(std::string_view slot) { m_game->backup_folder().remove(entry(slot)); }

std::optional<std::string> GameSaves::save(quelvara4_script::runtime::Script& script, std::string_view slot)
{
    // The globals are collected before anything is written, so a failure here leaves an earlier
    // save in that slot untouched.
    auto globals = script.globals();
    if (!globals)
        return fmt::format("SaveGame({}): {}", slot, globals.error().display());
    if (!m_game->save_to(slot, *globals))
        return fmt::format("SaveGame({}): nothing written", slot);
    return std::nullopt;
}

std::expected<quelvara4_script::runtime::Script, std::string> GameSaves::load(std::string_view slot)
{
    auto script = m_game->load_from(m_mode, m_flags, slot);
    if (!script)
        return std::unexpected(fmt::format("load {}: {}", slot, script.error().display()));
    return std::move(*script);
}

} // namespace quelvara4_engine::game_saves
