// The save-slot store of a running game: the slots in the game's backup
// folder, saved and loaded through the game object.
#pragma once

#include "quelvara4_engine/saves/saves.h"

#include <memory>

namespace quelvara4_engine::game_saves {

// The game object's side of the store. The game object implements it; it
// writes a save (the save text with CR LF line ends, through its backup
// folder) and loads one into a new script state.
class SaveGame {
public:
    virtual ~SaveGame() = default;
    virtual saves::BackupFolder const& backup_folder() const = 0;
    virtual saves::BackupFolder& backup_folder() = 0;
    // Writes the save `name` with these globals; false when nothing was
    // written.
    virtual bool save_to(std::string_view name, std::vector<quelvara4_script::engine::SavedGlobal> const& globals) = 0;
    // Leaves the running game and loads the save `name`.
    virtual std::expected<quelvara4_script::runtime::Script, quelvara4_script::runtime::ScriptError> load_from(
        quelvara4_script::runtime::ErrorMode mode, std::uint32_t flags, std::string_view name)
        = 0;
};

// `SaveStore` over the game object's backup folder: slot "n.xml" is the
// entry "Backup/n.xml".
class GameSaves final : public saves::SaveStore {
public:
    explicit GameSaves(std::shared_ptr<SaveGame> game, quelvara4_script::runtime::ErrorMode mode = quelvara4_script::runtime::ErrorMode::Report,
        std::uint32_t flags = 0)
        : m_game(std::move(game))
        , m_mode(mode)
        , m_flags(flags)
    {
    }

    bool exists(std::string_view slot) const override;
    std::optional<double> played_time(std::string_view slot) const override;
    void delete_save(std::string_view slot) override;
    // "SaveGame({slot}): {error}" when the globals cannot be collected,
    // "SaveGame({slot}): nothing written" when the game wrote nothing.
    std::optional<std::string> save(quelvara4_script::runtime::Script& script, std::string_view slot) override;
    // "load {slot}: {error}".
    std::expected<quelvara4_script::runtime::Script, std::string> load(std::string_view slot) override;

private:
    std::shared_ptr<SaveGame> m_game;
    quelvara4_script::runtime::ErrorMode m_mode;
    std::uint32_t m_flags;
};

} // namespace quelvara4_engine::game_saves
