// A script game 5 could not run, as the stage records it and the play loop
// hands it to the host when the game stops on it.
#pragma once

#include <string>

namespace quelvara3_engine::quelvara5_play {

// The script's path in the game's files (or the text run, or the manager's
// own site) and the error: the Lua error's text, or "not found".
struct ScriptFault {
    std::string script;
    std::string error;
    friend bool operator==(ScriptFault const&, ScriptFault const&) = default;
};

} // namespace quelvara3_engine::quelvara5_play
