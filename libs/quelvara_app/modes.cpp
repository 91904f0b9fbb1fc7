// The entries' makers, the walk that hands a run to the first entry of a
// table that takes it, and what every host's entries share.
#include "quelvara_app/modes.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/folder_check.h"
#include "quelvara_app/help_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace quelvara_app::modes {

namespace fs = std::filesystem;

// Routes a run to one entry of a table of modes and holds the option handling those entries share.
// The run functions walk the table in order and stop at the first entry that takes the folder, so
// the table's order decides between modes that recognise the same one. A mode's refusals are
// reported before its own code starts. One-shot modes go another way: one_shot_in finds the entry
// by its flag and take_one_shot parses the words strictly. Errors go through fail or fail_box,
// which end the process, so code after such a call relies on the check having passed.
Mode game_mode(bool (*recognises)(fs::path const&, bool), Refusal (*refusals)(Request const&), int (*command_line)(Request const&),
    int (*headless)(Request const&), int (*from_library)(fs::path const&, bool, PlayOptions const&, DevOptions const&))
{
    Mode mode;
    mode.recognises = recognises;
    mode.refusals = refusals;
    mode.command_line = command_line;
    mode.headless = headless;
    mode.from_library = from_library;
    return mode;
}

// Sets no command_line, the member by which run tells the entries it may start; such a mode is
// found by its flag in one_shot_in instead.
Mode one_shot_mode(std::string_view flag, void (*run)(Args& args, bool show_box), bool terminal)
{
    Mode mode;
    mode.one_shot = flag;
    mode.terminal = terminal;
    mode.run_one_shot = run;
    return mode;
}

namespace {

// The game folder the leftover arguments name: the only one, or the one
// after "--headless".
std::optional<std::string> named_folder(Args const& args, bool headless)
{
    // "--headless" alone names no folder, and neither do two plain words without it; run then
    // skips each mode that has a recognises function.
    if (headless && args.size() >= 2)
        return args[1];
    if (!headless && args.size() == 1)
        return args[0];
    return std::nullopt;
}

// A headless run is "--headless <game folder> [frames]" once the options are
// taken: a word before "--headless", a frame count that is no number, and
// any word after it end the run with the word named, rather than being left
// unused.
void check_headless_words(Args const& args)
{
    auto const refuse_word = [](std::string const& word, std::string_view why) {
        fail(2, fmt::format("{}: {}; a headless run is --headless <game folder> [frames]\n", word, why));
    };
    auto const why_not = [](std::string const& word) { return starts_with_double_dash(word) ? "unknown option" : "not understood"; };
    auto const at = std::ranges::find(args, "--headless");
    if (at == args.end())
        return;
    // run sees a headless run only when the flag comes first, so "game --headless" would otherwise
    // go on as a run with a window.
    if (at != args.begin())
        refuse_word(args.front(), why_not(args.front()));
    // The word after "--headless" is not looked at here, since run has already refused an option
    // in that place. "--headless game 12x" ends with "12x" named.
    if (args.size() >= 3 && !q2::parse_u32(args[2]))
        refuse_word(args[2], starts_with_double_dash(args[2]) ? "unknown option" : "not a frame count (0 to 4294967295)");
    if (args.size() >= 4)
        refuse_word(args[3], why_not(args[3]));
}

} // namespace

int run(std::span<Mode const> table, Args const& args, PlayOptions const& play, DevOptions const& dev)
{
    bool const headless = !args.empty() && args[0] == "--headless";
    auto const folder = named_folder(args, headless);
    // An option word where the folder goes is never taken for a folder.
    if (folder && starts_with_double_dash(*folder)) {
        // fail does not return, so the second message is reached only by options the program
        // knows.
        if (!cli::known_option(*folder))
            fail(2, fmt::format("{}: unknown option\n", *folder));
        fail(2, fmt::format("{}: an option where the game folder goes: the game folder comes {}\n", *folder,
                    headless ? "right after --headless" : "alone or first"));
    }
    check_headless_words(args);
    for (auto const& mode : table) {
        if (!mode.command_line)
            continue;
        // A mode that recognises no folder takes every run that reaches it.
        if (mode.recognises && !(folder && mode.recognises(*folder, headless)))
            continue;
        // The mode is settled here: refuse returns only when no option was refused, and no later
        // entry is tried whatever the mode returns.
        Request const request { table, args, headless, folder.value_or(std::string()), play, dev };
        if (mode.refusals)
            refuse(mode.refusals(request), headless);
        return headless ? mode.headless(request) : mode.command_line(request);
    }
    return 0;
}

// Entries with a from_library function are tried first. A folder none of them recognises goes
// through run as if it were the only argument, and shift_grace is not passed on there.
int run_from_library(std::span<Mode const> table, fs::path const& folder, bool shift_grace, PlayOptions const& play, DevOptions const& dev)
{
    for (auto const& mode : table) {
        if (mode.from_library && mode.recognises && mode.recognises(folder, false))
            return mode.from_library(folder, shift_grace, play, dev);
    }
    return run(table, Args { folder.string() }, play, dev);
}

// ---------------------------------------------------------------- for the hosts

void fail(int code, std::string const& text)
{
    // std::exit runs the atexit handlers, among them the SDL_Quit that the program's main
    // registers, but not the destructors of the callers' local objects.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    std::exit(code);
}

void fail_box(int code, std::string const& text)
{
    desktop::error_box(text);
    std::fflush(stdout);
    std::exit(code);
}

namespace {
// Null until a step is set; usage_box runs it just before the box shows. Setting another replaces
// it, and null turns it off.
void (*s_before_usage_box)() = nullptr;
}

void before_usage_box(void (*step)()) { s_before_usage_box = step; }

void usage_box(std::string const& text)
{
    if (s_before_usage_box)
        s_before_usage_box();
    fail_box(2, text);
}

// Three outcomes: an error shows its text in a box and exits with 1, true gives kBackToLibrary,
// and false gives 0. Reading *back is valid because fail_box never returns.
int library_exit(std::expected<bool, std::string> const& back)
{
    if (!back)
        fail_box(1, back.error());
    return *back ? kBackToLibrary : 0;
}

// Returns only when the list is empty. Names "--seed" and "--hd" give "--seed, --hd: not an option
// of" and the mode's name, so one message covers them all.
void refuse(Refusal const& refusal, bool headless)
{
    if (refusal.names.empty())
        return;
    usage_error(fmt::format("{}: not an option of {}", join(refusal.names, ", "), refusal.mode), headless);
}

// Exits with 2 either way; a headless run gets the text on stderr, where no box would be waiting
// for an answer.
void usage_error(std::string const& text, bool headless)
{
    if (headless)
        fail(2, text + "\n");
    usage_box(text);
}

namespace {

using Named = std::pair<char const*, bool>;

// Keeps the order of the list, which is therefore the order of the names in the refusal message.
std::vector<std::string> given_names(std::span<Named const> list)
{
    std::vector<std::string> names;
    for (auto const& [name, on] : list) {
        if (on)
            names.push_back(name);
    }
    return names;
}

} // namespace

std::vector<std::string> game1_only(PlayOptions const& play, Given const& given)
{
    Named const list[] = {
        { "--new-game", play.new_game },
        { "--launcher", play.launcher },
        { "--support-screen", play.support_screen },
        { "--puzzle", given.puzzle },
        { "--object", given.object },
    };
    return given_names(list);
}

std::vector<std::string> game2_only(Given const& given)
{
    Named const list[] = {
        { "--discs", given.discs },
        { "--screenshot", given.screenshot },
        { "--dialog", given.dialog },
        { "--view", given.view },
        { "--menu", given.menu },
        { "--take", given.take },
        { "--hold", given.hold },
        { "--bag", given.bag },
        { "--pointer", given.pointer },
        { "--talk", given.talk },
        { "--intro", given.intro },
        { "--no-intro", given.no_intro },
        { "--size", given.size },
        { "--resolution", given.resolution },
        { "--options-menu", given.options_menu },
        { "--options-keys", given.options_keys },
        { "--command", given.command },
        { "--seed", given.seed },
    };
    return given_names(list);
}

// At most one name is added: with both settings on, only "--widescreen" is reported.
void hd_refusals(std::vector<std::string>& refused, PlayOptions const& play)
{
    if (play.widescreen)
        refused.push_back("--widescreen");
    else if (play.hd)
        refused.push_back("--hd");
}

std::vector<std::string> options_of_other_games(PlayOptions const& play, Given const& given, std::string_view taken)
{
    auto refused = game2_only(given);
    // Only game 2's names are filtered, as game 1's are added afterwards: a game 1 option passed
    // as taken would still be refused.
    std::erase(refused, taken);
    auto const game1 = game1_only(play, given);
    refused.insert(refused.end(), game1.begin(), game1.end());
    hd_refusals(refused, play);
    return refused;
}

// A missing word and one that is no number both give 600. With "--headless game 300", index 2
// gives 300.
std::uint32_t frame_count(Args const& args, std::size_t index)
{
    if (index >= args.size())
        return 600;
    return q2::parse_u32(args[index]).value_or(600);
}

std::vector<fs::path> disc_folders(DevOptions const& dev, bool headless)
{
    for (auto const& folder : dev.disc_folders) {
        // The first folder that fails its check ends the run, so the list returned holds only
        // folders that passed.
        if (auto checked = folder_check::check(folder); !checked)
            usage_error(fmt::format("--discs {}: {}", folder, folder_check::message(checked.error())), headless);
    }
    return { dev.disc_folders.begin(), dev.disc_folders.end() };
}

// Removes the first occurrence only; a repeated flag stays among the arguments.
bool take_flag(Args& args, std::string_view name)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

// The value is written only when Taken::Value is returned. With "--seed 7 game", value becomes "7"
// and "game" is left.
Taken take_value(Args& args, std::string_view name, std::string& value)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return Taken::Absent;
    auto index = static_cast<std::size_t>(it - args.begin());
    // A following option is not eaten as the value: only the name is removed, and that option
    // stays for its own reader.
    if (index + 1 >= args.size() || starts_with_double_dash(args[index + 1])) {
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(index));
        return Taken::Missing;
    }
    value = args[index + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(index), args.begin() + static_cast<std::ptrdiff_t>(index + 2));
    return Taken::Value;
}

bool starts_with_double_dash(std::string const& arg) { return arg.size() >= 2 && arg.starts_with("--"); }

// ---------------------------------------------------------------- one-shot command lines

bool OneShotLine::has(std::string_view flag) const { return std::ranges::find(flags, flag) != flags.end(); }

// The first occurrence wins when an option was given twice.
std::optional<std::string> OneShotLine::value(std::string_view name) const
{
    for (auto const& [given, value] : values) {
        if (given == name)
            return value;
    }
    return std::nullopt;
}

// The arguments are the outer loop, so the earliest argument that is a flag decides, not the
// table's order. The pointer refers into the table and lasts no longer than it does.
Mode const* one_shot_in(std::span<Mode const> table, Args const& args)
{
    for (auto const& arg : args) {
        for (auto const& mode : table) {
            if (!mode.one_shot.empty() && arg == mode.one_shot)
                return &mode;
        }
    }
    return nullptr;
}

OneShotLine take_one_shot(Args const& args, OneShotForm const& form)
{
    auto const refused = [&](std::string const& why) { fail(2, fmt::format("{}: {}\n{}", form.flag, why, form.usage)); };
    auto const listed = [](std::vector<std::string_view> const& names, std::string const& word) { return std::ranges::find(names, word) != names.end(); };
    // Equals args.size() when the flag is absent; no word then counts as coming after it, and a
    // plain word is refused.
    auto const flag_at = static_cast<std::size_t>(std::ranges::find(args, form.flag) - args.begin());
    OneShotLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto const& word = args[i];
        bool const next_is_word = i + 1 < args.size() && i + 1 != flag_at && !starts_with_double_dash(args[i + 1]);
        if (i == flag_at)
            continue;
        if (listed(form.values, word)) {
            // Told as the other options' missing values are.
            if (!next_is_word)
                fail(2, fmt::format("{} needs a value\n{}", word, form.usage));
            line.values.emplace_back(word, args[++i]);
        } else if (listed(form.flags, word)) {
            // The count is taken only once the folder is known; before that, a number after the
            // counted flag becomes the folder. A word after it that does not parse is refused on
            // the next turn.
            line.flags.push_back(word);
            // The frame count comes after the folder, as in "--headless <folder> [frames]".
            if (word == form.counted && !line.folder.empty() && next_is_word && q2::parse_u32(args[i + 1]))
                line.count = args[++i];
        } else if (starts_with_double_dash(word)) {
            refused(fmt::format("unknown option {}", word));
        } else if (i > flag_at && line.folder.empty()) {
            // Only the first plain word after the flag is the folder; one before the flag, or a
            // second one, is refused.
            line.folder = word;
        } else {
            refused(fmt::format("'{}' not understood", word));
        }
    }
    if (line.folder.empty())
        fail(2, std::string(form.usage));
    return line;
}

std::string join(std::vector<std::string> const& names, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // No separator before the first name, so one name stands alone and an empty list gives an
        // empty text.
        if (i)
            out += separator;
        out += names[i];
    }
    return out;
}

} // namespace quelvara_app::modes
