// The modes the command line hands a run to: each game host makes entries
// that name the game kind it recognises (or the one-shot flag that selects
// it), the options it refuses, and how it runs from the command line,
// headless and from the game library. This file holds the entries' shape,
// the walk over a table of them and what every host's entries share; it
// knows no host. The table itself is listed in mode_table.h. The shell
// parses the command line and walks the table; no host knows the command
// line's parser.
#pragma once

#include "quelvara_app/game2/q2_start.h"

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app {

// The command-line start handed to the game-1 engine and the library.
struct CommandStart {
    std::uint8_t mode = 0; // 0 none, 1 new game, 2 puzzle
    std::int32_t puzzle = 0;
    std::int32_t object = 0;
};

// What a game chosen in the library gives when it led back to the library.
inline constexpr int kBackToLibrary = -1;

namespace modes {

using Args = std::vector<std::string>;

// The options every game mode is offered.
struct PlayOptions {
    bool original = false;
    bool widescreen = false;
    bool hd = false;
    bool new_game = false;
    bool launcher = false;
    bool support_screen = false;
    bool fullscreen = false;
    bool list_games = false;
};

// Which development options were given, for the lists of refused options.
struct Given {
    bool discs = false, screenshot = false, dialog = false, view = false, menu = false, take = false, hold = false,
         bag = false, pointer = false, talk = false, intro = false, no_intro = false, size = false,
         resolution = false, options_menu = false, options_keys = false, command = false, seed = false;
    bool puzzle = false, object = false;
};

// The development options and the disc folders, as they were given.
struct DevOptions {
    Given given;
    std::vector<std::string> disc_folders;
    std::optional<std::string> screenshot;
    std::optional<std::int32_t> puzzle, object, dialog;
    q2::Q2Start start;
    std::optional<q2::Size> window_size;
};

struct Mode;

// A game mode's run as the command line asked for it.
struct Request {
    std::span<Mode const> table; // every mode, for a game that leads to another
    Args const& args;            // the arguments the options left: "[--headless] <game dir> [frames]"
    bool headless;      // the first of them is "--headless"
    std::string folder; // the named game folder; empty when none is named
    PlayOptions const& play;
    DevOptions const& dev;
};

// The options a mode refuses, and the mode's name in the refusal.
struct Refusal {
    std::vector<std::string> names;
    std::string mode;
};

struct Mode {
    // A one-shot mode: the first argument that selects it. Empty for a game mode.
    std::string_view one_shot;
    // A one-shot mode that answers on the terminal rather than in boxes.
    bool terminal = false;
    // Runs a one-shot mode on all the arguments; it ends the run.
    void (*run_one_shot)(Args& args, bool show_box) = nullptr;

    // A game mode: whether the named folder is its game.
    bool (*recognises)(std::filesystem::path const& folder, bool headless) = nullptr;
    Refusal (*refusals)(Request const& request) = nullptr;
    // The run in a window, and without one; each gives the exit code or ends the run.
    int (*command_line)(Request const& request) = nullptr;
    int (*headless)(Request const& request) = nullptr;
    // The game chosen in the library; its exit code, or kBackToLibrary. None:
    // the library's folder is run as if named on the command line.
    int (*from_library)(std::filesystem::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const& dev) = nullptr;

    // Set-up every run needs before the command line is read.
    void (*at_start)() = nullptr;
};

// A game mode's entry, and a one-shot mode's.
Mode game_mode(bool (*recognises)(std::filesystem::path const&, bool), Refusal (*refusals)(Request const&),
    int (*command_line)(Request const&), int (*headless)(Request const&),
    int (*from_library)(std::filesystem::path const&, bool, PlayOptions const&, DevOptions const&));
Mode one_shot_mode(std::string_view flag, void (*run)(Args& args, bool show_box), bool terminal = false);

// The first game mode in the table that recognises the leftover arguments'
// folder runs: its refusals end the run with code 2, then it runs.
int run(std::span<Mode const> table, Args const& args, PlayOptions const& play, DevOptions const& dev);

// A game of another kind than game 1 chosen in the library runs as if named.
int run_from_library(std::span<Mode const> table, std::filesystem::path const& folder, bool shift_grace, PlayOptions const& play,
    DevOptions const& dev);

// ---------------------------------------------------------------- for the hosts

// Ends the run with the text on standard error, or in a box.
[[noreturn]] void fail(int code, std::string const& text);
[[noreturn]] void fail_box(int code, std::string const& text);
// Ends the run after a usage error: the text in a box, code 2. The step
// given to `before_usage_box` runs first: the shell lets go of the data
// folder there, so that a start made while the box waits is not told that
// the program is already running.
[[noreturn]] void usage_box(std::string const& text);
void before_usage_box(void (*step)());
// A usage error of a headless run on standard error, else in the box.
[[noreturn]] void usage_error(std::string const& text, bool headless);

// Ends a run in a window: code 0 after it went well, else code 1 with the
// player's text in a box.
template <typename T> [[noreturn]] void end_window(std::expected<T, std::string> const& ran)
{
    if (!ran)
        fail_box(1, ran.error());
    std::exit(0);
}

// The same for a run that answers on the terminal: the text on standard error.
template <typename T> [[noreturn]] void end_on_terminal(std::expected<T, std::string> const& ran)
{
    if (!ran)
        fail(1, ran.error() + "\n");
    std::exit(0);
}

// The exit code of a game started from the library: kBackToLibrary when
// the player asked for the library again; a failure ends the run in a box.
int library_exit(std::expected<bool, std::string> const& back);

// Ends the run with code 2 when there are refused options.
void refuse(Refusal const& refusal, bool headless);

// The given options only game 1, or only game 2, takes.
std::vector<std::string> game1_only(PlayOptions const& play, Given const& given);
std::vector<std::string> game2_only(Given const& given);
// "--widescreen", or else "--hd", when given.
void hd_refusals(std::vector<std::string>& refused, PlayOptions const& play);
// The refusals of a game that takes neither game 1's nor game 2's options
// nor the HD ones: those given, but for `taken` (one game-2 option it takes).
std::vector<std::string> options_of_other_games(PlayOptions const& play, Given const& given, std::string_view taken = {});

// An unsigned frame count (an optional '+', then digits) at the index; 600
// when absent or not such a number.
std::uint32_t frame_count(Args const& args, std::size_t index);

// The folders of "--discs". One that is no folder to look in (not there, a
// file) ends the run with code 2, named with why, rather than being passed
// over: on standard error headless, else in a box.
std::vector<std::filesystem::path> disc_folders(DevOptions const& dev, bool headless);

// Removes the first occurrence of a flag; true when it was there.
bool take_flag(Args& args, std::string_view name);

enum class Taken { Absent, Missing, Value };

// Removes the first occurrence of an option with the argument after it.
// Absent: no such option. Missing: the option was the last argument, or
// another option follows it, which is never taken as its value (the option
// is removed all the same).
Taken take_value(Args& args, std::string_view name, std::string& value);

bool starts_with_double_dash(std::string const& arg);

// ---------------------------------------------------------------- one-shot command lines

// What a one-shot mode's command line holds besides "<flag> <folder>": the
// flags and the options with a value that its usage lists, given in any
// order before or after those two, and a flag that a number may follow once
// the folder is named ("--headless [frames]").
struct OneShotForm {
    std::string_view flag;
    std::string_view usage; // the usage line, ended by a line feed
    std::vector<std::string_view> flags;
    std::vector<std::string_view> values;
    std::string_view counted = {};
};

struct OneShotLine {
    std::string folder;
    std::vector<std::string> flags;                          // the flags given
    std::vector<std::pair<std::string, std::string>> values; // the options given with their values
    std::optional<std::string> count;                        // the number after the counted flag

    bool has(std::string_view flag) const;
    std::optional<std::string> value(std::string_view name) const;
};

// The first argument that is a one-shot mode's flag, wherever it stands
// (the options its usage lists may come first); none when no argument is.
Mode const* one_shot_in(std::span<Mode const> table, Args const& args);

// A one-shot mode's words read by its form; a line that does not fit ends
// the run with code 2: the usage alone when no folder follows the flag, else
// the refused word named above it.
OneShotLine take_one_shot(Args const& args, OneShotForm const& form);

std::string join(std::vector<std::string> const& names, std::string_view separator);

} // namespace modes
} // namespace quelvara_app
