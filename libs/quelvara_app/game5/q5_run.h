// Game 5 in a window and without one: the command line's "--quelvara5" and
// the game library's start of a game-5 place.
#pragma once

#include "quelvara_app/game5/q5.h"
#include "quelvara_app/game5/q5_host.h"
#include "quelvara3_engine/quelvara5/fixes.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quelvara_app::q5 {

// Opens the game at the place and plays it in a window until the window
// closes or the game ends; the player's text when it cannot.
std::expected<void, std::string> run(std::filesystem::path const& path, bool full_screen, quelvara3_engine::quelvara5_play::Fixes fixes);

// The same for a place chosen in the game library: Shift just after the
// start (`from_library`) leads back there. True when the player asked for
// the library.
std::expected<bool, std::string> run_window_on(std::filesystem::path const& path, bool full_screen, bool from_library,
    quelvara3_engine::quelvara5_play::Fixes fixes);

// Plays an opened game in a window: the information line logged, the sound
// output and the warm-up started, the host run to its end.
std::expected<bool, std::string> run_source_on(Opened opened, bool full_screen, bool from_library,
    quelvara3_engine::quelvara5_play::Fixes fixes);

// The windowless run: prints the information line with the version, starts
// a new game (no logo films, no saves), steps it up to 600 times 1/30 s
// until it plays, prints "first view: {scene} view {n}, 1024x576" and, with
// a screenshot path, writes the picture there as PNG.
std::expected<void, std::string> headless(std::filesystem::path const& path, std::optional<std::filesystem::path> const& screenshot,
    quelvara3_engine::quelvara5_play::Fixes fixes, PlayFactory const& factory = play_factory());

// The game-5 host's name for an SDL key.
Q5Key key_of(std::int32_t sdl_keycode);

} // namespace quelvara_app::q5
