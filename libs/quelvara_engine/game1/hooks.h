// The two pluggable services of the game-1 engine: the loader through which
// it makes game files ready, and the script hooks through which it runs the
// chapter's scripts at fixed moments of the game.
#pragma once

#include "quelvara_engine/game1/con_script.h"
#include "quelvara_engine/game1/con_vars.h"
#include "quelvara_engine/game1/game_data.h"
#include "quelvara_engine/game1/task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvara_engine::engine {
class Engine;
}

namespace quelvara_engine::scripts {
// The scripts' own state kept in checkpoints.
struct ScriptState;
}

namespace quelvara_engine::hooks {

using engine::ByteVec;
using engine::Engine;

// Asynchronous file access: a loader may fetch files over several frames.
class Loader {
public:
    virtual ~Loader() = default;
    // Completes when the named game files may be read.
    virtual Task<void> prefetch(engine::GameData& game, std::vector<std::string> names) = 0;
    // A file next to the game's own files.
    virtual Task<std::optional<ByteVec>> read_beside(quelvara_data::SharedSource source, std::string name) = 0;
};

// The desktop loader: every file is ready at once.
class DirectLoader final : public Loader {
public:
    Task<void> prefetch(engine::GameData& game, std::vector<std::string> names) override;
    Task<std::optional<ByteVec>> read_beside(quelvara_data::SharedSource source, std::string name) override;
};

using SharedLoader = std::shared_ptr<Loader>;

// What the departure scan decides about a move.
enum class Departure : std::uint8_t { Leave = 0, Stay = 1, GameOver = 2 };

// The scripts as the engine calls them; each operation but the last is a
// routine the caller awaits.
class ScriptHooks {
public:
    virtual ~ScriptHooks() = default;
    virtual Task<void> chapter_loaded(Engine& engine, std::int32_t chapter, bool keep) = 0;
    virtual Task<void> arrival_scan(Engine& engine, std::uint16_t place, std::int32_t arrival) = 0;
    virtual Task<void> reload_con_text(Engine& engine) = 0;
    virtual Task<bool> warp_frame(Engine& engine) = 0;
    virtual Task<void> npc_click(Engine& engine, std::int32_t sprite) = 0;
    virtual Task<void> zone_click(Engine& engine) = 0;
    virtual Task<void> zone_999(Engine& engine) = 0;
    virtual Task<bool> puzzle_zone(Engine& engine, std::int32_t puzzle) = 0;
    virtual Task<void> sel_scan(Engine& engine) = 0;
    virtual Task<Departure> departure_scan(Engine& engine, std::uint16_t target) = 0;
    virtual Task<bool> bar_timers(Engine& engine) = 0;
    virtual Task<void> talk_to_guest(Engine& engine, std::int32_t guest) = 0;
    virtual void restore_script_state(Engine& engine, scripts::ScriptState const& state) = 0;
};

} // namespace quelvara_engine::hooks
