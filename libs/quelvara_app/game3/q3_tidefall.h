// The 2004 edition of game 4 on the game-3 host: what is checked of an
// installation before it opens (the second disc's data), its windowless
// run, and its window, from the command line or from the game library.
#pragma once

#include "quelvara3_data/tidefall2004.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara_app/game4/q4_label.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_data/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quelvara_app::q3 {

// The label of an installation whose program is of no known build.
inline constexpr char kUnknownBuild2004[] = "Quelvara Tidefall (2004), unknown build";

// What the start learns of the edition's program from reading it once: why
// it cannot be read when it is listed but is no file to read (not read
// then), the edition it is (none when the folder holds no program), and
// whether it is empty or cut short.
struct Program2004 {
    std::optional<quelvara_base::OpenError> unreadable;
    quelvara3_data::tidefall2004::Identified identified;
    bool empty = false;
    std::optional<std::string> cut; // what a program cut short lacks, in the player's words
};
Program2004 read_program_2004(quelvara_data::FileSource const& source,
    quelvara3_data::tidefall2004::BuildTable const& builds = q4::Builds::shipped().tidefall_2004);

// "<folder>: <what the second disc lacks>" when the folder holds an
// identified 2004 edition whose cd2 folders are not all installed, or
// "<folder>: Quelvara Tidefall.exe: <why>: ..." when its program is listed
// but cannot be read; none for a complete installation and for one that
// cannot be identified.
std::optional<std::string> tidefall_2004_incomplete_in(quelvara_data::FileSource const& source, std::filesystem::path const& folder,
    quelvara3_data::tidefall2004::BuildTable const& builds = q4::Builds::shipped().tidefall_2004);
// The same of the program read from the source already.
std::optional<std::string> tidefall_2004_incomplete_with(quelvara_data::FileSource const& source, std::filesystem::path const& folder,
    Program2004 const& program);

// The label of the installation in `folder`: its edition's, or
// `kUnknownBuild2004` for a Windows program of no known build. Or the
// player's text when the folder's program is missing or no Windows program.
std::expected<std::string, std::string> tidefall_2004_label(std::filesystem::path const& folder);
// The same of the folder's program read already.
std::expected<std::string, std::string> tidefall_2004_label_of(std::filesystem::path const& folder, Program2004 const& program);

// "<folder>: Quelvara Tidefall.exe: <why>: ..." when the folder's program is
// there but is no Windows program (empty, cut inside its headers, or other
// bytes): every start refuses it, in a window as without one.
std::optional<std::string> tidefall_2004_program_refused(std::filesystem::path const& folder, Program2004 const& program);

struct TidefallHeadlessRun {
    std::filesystem::path folder;
    std::filesystem::path data_folder;
    std::uint64_t frames = 600;
    std::optional<std::filesystem::path> screenshot; // the last picture as PNG
    bool skip = false;                               // every logo film is skipped as it plays
    bool original = false;                           // --original: every fix switch off
};

// The 2004 edition without a window: prints the edition line, plays the
// logos (then the start page or a new game) for the frames and prints
// "{frames} frames, mode {mode}, {w}x{h}, logos {running|done}", then writes
// the screenshot when asked; the player's text when the game does not open
// or the picture cannot be written.
std::expected<void, std::string> headless_tidefall_2004(TidefallHeadlessRun const& run);

// The edition in a window of its own until the window closes or the game
// ends, its opening logos skipped when asked, every fix switch off with
// `original` (--original). The player's text when it does not open or no
// window can be opened.
std::expected<void, std::string> run_tidefall_2004(std::filesystem::path const& folder, bool fullscreen, bool skip_logos = false,
    bool original = false);

// The same for an edition chosen in the game library: Shift just after the
// start (with `shift_grace`) leads back there. True when the player asked
// for the library.
std::expected<bool, std::string> run_tidefall_2004_on(std::filesystem::path const& folder, bool fullscreen, bool shift_grace, bool original);
std::expected<bool, std::string> run_tidefall_2004_game_on(quelvara3_engine::core::Game game, bool fullscreen, bool shift_grace);

} // namespace quelvara_app::q3
