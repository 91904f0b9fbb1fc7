// The help text of the program, printed by -h and --help.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvara_app::cli {

// Holds the program's help and answers questions about options by searching that same text, so an
// option is described in one place. help_line finds the line an option opens, and known_option
// finds a word anywhere in the text, within another option's form too. Both depend on the layout:
// an option's line starts with exactly two spaces and has a space after the name, and inside a
// form names are set off by spaces, brackets or bars. A change of layout can therefore change
// their answers.
inline constexpr char kHelpText[] = R"HELP(usage: quelvara-brisel [options] [<game folder>]

Without a game folder the game library opens (or its one game starts);
with one, that game is played (Quelvara, Quelvara II, Quelvara III or
Quelvara Tidefall, told apart by the folder's files).

Options:
  -h, --help                 print this help and end
  --data-dir <folder>        keep the saves, settings, game library and log in <folder>
  --fullscreen               open in full screen for this run
  --original                 every enhancement and bug fix off: the original game
  --hd                       start in the HD mode (Quelvara, Quelvara II)
  --widescreen               start in the HD mode with the widescreen option (Quelvara, Quelvara II)
  --new-game                 skip the start-up videos and the player screen (Quelvara)
  --launcher                 show the game library even with one game (or hold Shift)
  --list-games               print the games found on this computer and end
  --discs <folder>           another folder to look for the CD images or copies in (Quelvara II, III)
  --no-intro                 skip the intro videos (Quelvara II, III; the 2004 logos)
  --size <w>x<h>             the window's size (Quelvara II)
  --resolution <640x480|800x600>  the original's screen size option (Quelvara II)
  --tidefall2004 <install folder> [--fullscreen] [--no-intro] [--original]
                             play Quelvara Tidefall's 2004 CD installation
  --quelvara5 <disc, image or folder> [--fullscreen] [--headless [frames]] [--screenshot <file.png>] [--original]
                             Hollowmere (2006): its logos, main menu and game
  --quelvara5-install <disc or image>
                             copy Hollowmere's DVD to this computer (about 1.4 GB)
                             and play it from there (the game library's Copy to this computer)

Data folder (saves, settings, game library, log), the first that applies:
  1. --data-dir <folder>
  2. the folder the QUELVARA_BRISEL_DATA environment variable names
  3. portable mode: when a file portable.txt or a folder data is beside
     the executable (on macOS, beside the .app too), the folder data there
  4. the per-user folder: %APPDATA%\quelvara-brisel (Windows),
     ~/Library/Application Support/quelvara-brisel (macOS),
     $XDG_DATA_HOME/quelvara-brisel or ~/.local/share/quelvara-brisel (Linux)

Development and testing:
  --headless <game folder> [frames]  run without a window and print what happened
  --screenshot <file.png>    with --headless: write the last screen (Quelvara, Quelvara II, III)
  --puzzle <n> [--object <id>]  play puzzle n at once, object id in hand (Quelvara)
  --support-screen           show the support screen at once (Quelvara)
  --intro                    play the intro in a headless run (Quelvara II)
  --view <id>[,<yaw>,<pitch>]  start in that view (Quelvara II)
  --dialog <n>               play dialog n at once (Quelvara II)
  --menu <page>              show a menu page: player, main, options, sound, load, credits (Quelvara II)
  --take <names>             put objects in the bag, comma separated (Quelvara II)
  --hold <name>              put an object in the hand (Quelvara II)
  --bag                      open the bag bar (Quelvara II)
  --pointer <x>,<y>          move the pointer (Quelvara II)
  --talk                     click the character under the centre (Quelvara II)
  --command <commands>       run script commands at the start (Quelvara II)
  --seed <n>                 the start-up random seed (Quelvara II)
  --options-menu             show the options menu in a headless screenshot (Quelvara II)
  --options-keys <keys>      press keys in it first: up, down, left, right, enter, escape (Quelvara II)
  --quelvara4-view <folder> [--node <node> | --save <file>] [--lang <de|en|es|fr|it>] [--cpu] [--gpu-check] [--fullscreen]
                             Quelvara Tidefall's development viewer
)HELP";

// The help's line of an option that opens a line ("--discs" gives the line
// "  --discs <folder>  ..."), without its line feed; none for a word the
// help lists no line for.
inline std::optional<std::string_view> help_line(std::string_view option)
{
    // The views returned point into the constant text, so they stay valid after the call; the
    // string built for the search is needed only during it.
    std::string_view const help = kHelpText;
    // The line feed and two spaces tie the match to the start of a line, so "--cpu", named only
    // within the viewer's form, gives none. The space after the name keeps "--quelvara5" from
    // matching the line of "--quelvara5-install". "--help" gives none as well, because its line
    // opens with "-h,".
    auto const at = help.find("\n  " + std::string(option) + " ");
    // An empty option would leave three spaces to search for, which the indented continuation
    // lines contain, so it is refused by itself.
    if (option.empty() || at == std::string_view::npos)
        return std::nullopt;
    // Steps over the line feed that the search matched; the two leading spaces stay in the result.
    auto const line = help.substr(at + 1);
    return line.substr(0, line.find('\n'));
}

// Whether the help names the word as an option anywhere (its own line, or
// within another's form, as "--cpu" in the viewer's): a word it never names
// is an unknown option, not one in the wrong place.
inline bool known_option(std::string_view word)
{
    std::string_view const help = kHelpText;
    // Refuses the empty word, which would be found everywhere, and also "--" and short forms such
    // as "-h".
    if (word.size() < 3)
        return false;
    // One hit is not enough, as the word may be the beginning of a longer option. "--options" is
    // found in "--options-menu" and "--options-keys", fails both times on the "-" that follows,
    // and is unknown. Going on from `at + 1` lets a later whole occurrence still count.
    for (auto at = help.find(word); at != std::string_view::npos; at = help.find(word, at + 1)) {
        // Outside the text a line feed stands in for the missing neighbour. It is accepted after a
        // word but not before one, which suits the options here, as their lines are indented.
        char const before = at == 0 ? '\n' : help[at - 1];
        char const after = at + word.size() < help.size() ? help[at + word.size()] : '\n';
        // Both neighbours must be separators. "[--cpu]" passes with its brackets, and "--help"
        // with the spaces around it; the "--headless:" in the description of "--screenshot" fails
        // on the colon, but that option passes at its other places.
        if (std::string_view(" [|,").find(before) != std::string_view::npos && std::string_view(" ]\n,").find(after) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace quelvara_app::cli
