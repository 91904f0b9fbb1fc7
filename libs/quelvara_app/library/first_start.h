// The conversations before a game runs: the question boxes, the system
// folder picker, the first start (find or ask for the games) and the folder
// dialogue that explains a wrong folder until one opens.
#pragma once

#include "quelvara_app/library/opened.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara_app::desktop {

// The guide's pages the dialogues open.
inline constexpr std::string_view kGuideGetGameUrl = "https://github.com/quelvara-brisel/quelvara-brisel/wiki/Getting-the-game-files";
inline constexpr std::string_view kGuideGame2Url = "https://github.com/quelvara-brisel/quelvara-brisel/wiki/Quelvara-II";
inline constexpr std::string_view kGuideGame3Url = "https://github.com/quelvara-brisel/quelvara-brisel/wiki/Quelvara-III";
inline constexpr std::string_view kGuideGame4Url = "https://github.com/quelvara-brisel/quelvara-brisel/wiki/Quelvara-Tidefall";

inline constexpr std::string_view kPickerTitle =
    "Choose the folder of your game (the one with quelvara.exe, quelvara2.exe for Quelvara II, Game.exe, Quelvara3.exe or Farshore "
    "2.exe for Quelvara III, Quelvara Tidefall.exe, or DATAS.cab for Hollowmere)";

// The message boxes, the folder picker and the web opener, behind one
// interface so that every answer path can be tested with them faked.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An information box with three buttons: 0, 1, or 2 (also for closing).
    virtual int ask(std::string_view text, std::string_view first, std::string_view second, std::string_view third) = 0;
    // Two buttons: true for the first.
    virtual bool ask2(std::string_view text, std::string_view first, std::string_view second) = 0;
    // The system folder picker; none when cancelled.
    virtual std::optional<std::filesystem::path> pick_folder(std::string_view title) = 0;
    virtual void open_url(std::string_view address) = 0;
    // An error box (also logged and written to standard error).
    virtual void error(std::string_view text) = 0;
};

// SDL's message boxes; the folder picker of the desktop (the portal's
// chooser, zenity or kdialog on Linux, the open panel on macOS).
std::unique_ptr<Dialogs> system_dialogs();

using Candidates = std::vector<std::pair<Opened, std::filesystem::path>>;

struct Quelvara5CdCopy;

// The folder dialogue, with the label of its giving-up button ("Quit" at
// the first start, "Cancel" from the library). None when given up. Game 5's
// CD copy is the system's unless one is given.
std::optional<Candidates> pick_game_folder(Dialogs& dialogs, std::string_view giving_up, Quelvara5CdCopy const* cd_copy = nullptr);

// After a wrong folder is explained: pick again, or give up.
enum class Pass { Again, GiveUp };

// The folder dialogue's pass over a game-4 folder: the game with its label,
// or the explanation of what the folder lacks and the player's answer.
std::variant<Candidates, Pass> open_quelvara4_chosen(Dialogs& dialogs, std::filesystem::path const& root, std::string_view giving_up,
    q4::Builds const& builds = q4::Builds::shipped());

struct FirstStartOutcome {
    struct Play {
        std::filesystem::path folder;
        Opened opened;
    };
    struct AddAll {
        std::vector<std::filesystem::path> folders;
    };
    struct Quit { };
    std::variant<Play, AddAll, Quit> value;
};

// Work that may take long (walking a folder the player chose). While the
// library window shows, it runs on a thread of its own and the window keeps
// answering; closing the window asks the work to stop. False when it was
// asked to stop.
using BusyWork = std::function<void(std::stop_token)>;
bool run_busy(BusyWork const& work);
// The window's way of running such work (installed while it shows); without
// one the work runs at once on the caller's thread.
void set_busy_runner(std::function<bool(BusyWork const&)> runner);

// The welcome box's text.
std::string welcome_text();

// The first start over the candidate install folders: offers what it finds,
// else greets the player and asks for the game folder.
FirstStartOutcome first_start(Dialogs& dialogs, std::vector<std::filesystem::path> const& candidates);

} // namespace quelvara_app::desktop
