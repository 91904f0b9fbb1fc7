// Game 3 without a window: the engine stepped at 60 frames a second on a
// simulated clock, its sound drained as a 22,050 Hz stereo device would,
// and what happened printed on standard output.
#pragma once

#include "quelvara3_engine/core/game.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvara_app::q3 {

struct HeadlessRun {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> discs;
    std::filesystem::path data_folder;
    std::uint64_t frames = 600;
    std::optional<std::filesystem::path> screenshot; // the last picture as PNG
    bool new_game = false;                           // no intro: the start page, or a new game
    bool no_fixes = false;
};

// Prints the edition line, runs the frames and prints
// "{frames} frames, mode {mode}, {w}x{h}", then writes the screenshot when
// asked; the player's text when the game does not open or the picture
// cannot be written.
std::expected<void, std::string> headless(HeadlessRun const& run);

// The start page, or a new game when there is none.
void start_page_or_new_game(quelvara3_engine::core::Game& game);

// The game's screen as PNG at its own size (the screenshots of both runs).
std::vector<std::uint8_t> screen_png(quelvara3_engine::core::Game const& game);

} // namespace quelvara_app::q3
