// What the player is told of a game script file (a scene's, a page's, the
// diary's) that would not compile, raised while its top level ran, or whose
// function raised later in play: the scene or page it sets up is left
// without what the file makes.
#pragma once

#include "quelvara4_script/engine.h"

#include "quelvara4_data/files.h"

#include "quelvara_data/files.h"

#include "quelvara_base/file_notice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara4_engine::script_notice {

// The notice of a script file that failed to load or to run, or whose
// function raised when the game called it; none for the runtime's other
// notices, nor for a function that no file made.
std::optional<quelvara_base::FileNotice> of(quelvara4_script::engine::Notice const& notice);

// The notice of a script file that is there but that the reader refuses (a
// folder, a FIFO, a device, too large); none for one that is not there,
// which the game's own scenes may leave out.
std::optional<quelvara_base::FileNotice> unreadable(quelvara_data::FileSource const& source, std::string_view path);

// What an emptied script is to the player.
enum class Emptied : std::uint8_t {
    Told,  // a script the game needs something of (a page, the game's entry, a boot value)
    Quiet, // a place's own script, which a place with nothing to do may leave empty
};

// A game script's text as the scene and page readers take it: none for one
// that is not there or cannot be read (told, but for a missing one); an
// emptied one runs as the nothing it holds, as before, told or not as
// `emptied` says.
std::optional<std::string> read(quelvara4_data::files::Q4Files const& files, std::string_view path, Emptied emptied = Emptied::Told);

} // namespace quelvara4_engine::script_notice
