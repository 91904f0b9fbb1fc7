// The puzzle runner and its table from puzzle id to puzzle.
#include "quelvara_engine/puzzles/runner.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

namespace quelvara_engine::puzzle {

namespace {

// Runs one puzzle for the scripts and reports how it ended. play_puzzle lets check refuse first;
// otherwise it seeds the puzzles, awaits the task that play_by_id picks, corrects the result after
// a stop and may silence the samples. Refused or played, the result reaches both the story
// variable and the event.
constexpr char kRunnerLog[] = "quelvara_engine::puzzle";

Task<std::int32_t> no_such_puzzle(std::uint32_t id)
{
    quelvara_base::log::warn(kRunnerLog, "there is no puzzle {}", id);
    co_return kNotStarted;
}

Task<std::int32_t> play_by_id(engine::Engine& engine, hooks::ScriptHooks& hooks, std::uint32_t id)
{
    switch (id) {
    case 0:
        return play_eclipse(engine, hooks);
    case 2:
        return play_ogre(engine, hooks);
    case 3:
        return play_pieces(engine, hooks);
    case 5:
        return play_throne(engine, hooks);
    case 6: case 7: case 14:
        return play_taquin(engine, hooks, id);
    case 8:
        return play_snakes(engine, hooks);
    case 16:
        return play_muria(engine, hooks);
    case 4:
        return play_rat(engine, hooks);
    case 15:
        return play_crab(engine, hooks);
    case 9: case 10: case 11: case 12:
        // Ids 9 to 12 become variants 1 to 4.
        return play_meta(engine, hooks, static_cast<std::int32_t>(id) - 8);
    case 13:
        return play_hexa(engine, hooks);
    case 1:
        return play_hens(engine, hooks);
    default:
        return no_such_puzzle(id);
    }
}

} // namespace

// Id 15 clears the object before any test. An id past the last puzzle never plays and reports 1
// with an object in hand, else 0. The listed ids are refused only with an object; the rest play
// either way.
std::optional<std::int32_t> check(std::uint32_t id, std::int32_t& object)
{
    if (id == 15)
        object = 0;
    if (id > kLastPuzzle)
        return object != 0 ? 1 : 0;
    switch (id) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 8: case 9: case 16:
        if (object != 0)
            return 1;
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool stops_sounds_after(std::uint32_t id, std::int32_t result)
{
    switch (id) {
    case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12: case 13:
        return true;
    case 1:
        return result != kSolved;
    default:
        return false;
    }
}

Task<std::int32_t> play_puzzle(engine::Engine& engine, hooks::ScriptHooks& hooks, std::int32_t signed_id)
{
    // A negative id wraps to a huge one, so check refuses it as past the last puzzle.
    auto const id = static_cast<std::uint32_t>(signed_id);
    std::int32_t object = engine.story().vars.get("objetenmain");
    auto refused = check(id, object);
    // check cleared only the local copy, so the story's own variable is emptied here.
    if (id == 15 && engine.story().vars.get("objetenmain") != 0)
        engine.story().vars.set("objetenmain", 0);
    std::int32_t result = 0;
    if (refused) {
        result = *refused;
    } else {
        engine.flow().puzzles.seed = static_cast<std::uint16_t>(engine.sys().time & 0xFFFFu);
        result = co_await play_by_id(engine, hooks, id);
        // The rat maze alone keeps its 2 for a run whose time ran out.
        if (engine.stop_or_exit() && !(id == 4 && result == 2))
            result = kNotStarted;
        // This comes after the correction above, so for id 1 the choice depends on the result
        // actually reported.
        if (stops_sounds_after(id, result))
            stop_samples(engine);
    }
    engine.story().vars.set("finpuzzle", result);
    engine.emit(engine::event::Puzzle { signed_id, result });
    co_return result;
}

} // namespace quelvara_engine::puzzle
