// The play operations of game 1's puzzles, one per puzzle, as the runner
// starts them.
#pragma once

#include "quelvara_engine/game1/hooks.h"
#include "quelvara_engine/game1/task.h"

#include <cstdint>

namespace quelvara_engine::engine {
class Engine;
}

namespace quelvara_engine::puzzle {

Task<std::int32_t> play_eclipse(engine::Engine& engine, hooks::ScriptHooks& hooks);
Task<std::int32_t> play_rat(engine::Engine& engine, hooks::ScriptHooks& hooks);
Task<std::int32_t> play_crab(engine::Engine& engine, hooks::ScriptHooks& hooks);
// The meta board of level 1 to 4.
Task<std::int32_t> play_meta(engine::Engine& engine, hooks::ScriptHooks& hooks, std::int32_t level);
Task<std::int32_t> play_hexa(engine::Engine& engine, hooks::ScriptHooks& hooks);
Task<std::int32_t> play_hens(engine::Engine& engine, hooks::ScriptHooks& hooks);

// The snakes, the throne and the rotating pieces.
Task<std::int32_t> play_snakes(engine::Engine& engine, hooks::ScriptHooks& hooks);
Task<std::int32_t> play_throne(engine::Engine& engine, hooks::ScriptHooks& hooks);
Task<std::int32_t> play_pieces(engine::Engine& engine, hooks::ScriptHooks& hooks);
// The ogre board (id 2), the sliding tiles (ids 6, 7 and 14 choose the
// board) and the Muria puzzle (id 16).
Task<std::int32_t> play_ogre(engine::Engine& engine, hooks::ScriptHooks& hooks);
Task<std::int32_t> play_taquin(engine::Engine& engine, hooks::ScriptHooks& hooks, std::uint32_t id);
Task<std::int32_t> play_muria(engine::Engine& engine, hooks::ScriptHooks& hooks);

} // namespace quelvara_engine::puzzle
