// The state behind the library screen for one run: the stored game library,
// the screen with its rows and message line, and what each of the screen's
// actions does to them (play, locate, add, search, remove, copy, quit).
#pragma once

#include "quelvara_app/library/library.h"
#include "quelvara_app/library/library_screen.h"
#include "quelvara_app/library/opened.h"
#include "quelvara_app/shift_grace.h"
#include "quelvara_app/library/support.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_app::session {

using Candidates = std::vector<std::pair<desktop::Opened, std::filesystem::path>>;

// How a copy of a game-5 disc to this computer ended.
struct CopyEnd {
    enum class Kind : std::uint8_t {
        Copied,    // the copy folder opens as the game
        Cancelled, // the player cancelled; the files copied whole are kept
        NextCd,    // one CD copied, others still needed
        Failed,
    };
    Kind kind = Kind::Copied;
    std::vector<std::string> still_needed; // NextCd: the files of the other CDs
    std::string error;                     // Failed: the copy's error text
};

// A running copy of a game-5 disc, on a thread of its own; the session
// polls it.
class CopyJob {
public:
    virtual ~CopyJob() = default;
    // The status line: the progress, or that the copy is being cancelled.
    virtual std::string status() const = 0;
    virtual void cancel() = 0;
    // None while the copy runs; then, once, how it ended.
    virtual std::optional<CopyEnd> result() = 0;
};

// What the session asks of the rest of the program; tests fake each one.
struct Services {
    std::function<desktop::LauncherEntry(std::filesystem::path const&)> describe;
    std::function<std::expected<desktop::Opened, desktop::AnyOpenError>(std::filesystem::path const&)> open_any;
    // The folder dialogue with its giving-up label; none when given up.
    std::function<std::optional<Candidates>(std::string_view)> pick_game_folder;
    std::function<std::vector<std::filesystem::path>()> find_installations;
    std::function<void(std::string_view)> open_url;
    // Game 5's disc copy: the copy folder of a place, starting a copy from
    // a place into a folder (or the copy error's text), and pointing the
    // library's entries of a place at the finished copy (the row to focus).
    std::function<std::filesystem::path(std::filesystem::path const&)> copy_dir_for;
    std::function<std::expected<std::unique_ptr<CopyJob>, std::string>(std::filesystem::path const&, std::filesystem::path const&)> start_copy;
    std::function<std::size_t(library::Library&, std::filesystem::path const&, std::filesystem::path const&)> move_entries_to_copy;

    // The program's own services.
    static Services system();
};

// "1 installation", else "{} installations".
std::string installations(std::size_t n);

// A game chosen on the library screen, opened and ready for its host.
struct Chosen {
    desktop::Opened opened;
    std::filesystem::path folder;
};

// What the host does after an action.
struct Outcome {
    enum class Kind : std::uint8_t { Stay, Quit, Play };
    Kind kind = Kind::Stay;
    std::optional<Chosen> chosen; // for Play
};

class Session {
public:
    Session(std::filesystem::path data_dir, Services services);

    // Rebuilds the rows from the library (found rows are reused, the others
    // described again) and focuses the row.
    void refresh(std::size_t focus);
    // Adds the folders the library does not hold yet, and saves it.
    void add_games(std::vector<std::filesystem::path> const& folders);
    // The message line of the screen.
    void message(std::string text);
    // Carries out what the screen returned.
    Outcome run(launcher::Action action);
    // A game picked elsewhere (first start): recorded as played.
    void played(std::filesystem::path const& folder);
    // The library started its only game by itself: that game's window gives
    // Shift a short grace to call the library back (ShiftGrace).
    void shift_grace() { m_shift_grace = true; }
    // Whether the next game gets that grace; only the first game run does.
    bool take_shift_grace() { return std::exchange(m_shift_grace, false); }
    // A disc copy runs: the host polls it every quarter of a second.
    bool copying() const { return m_copy != nullptr; }
    // Shows the running copy's progress, or carries out how it ended.
    void poll_copy();

    launcher::Launcher& screen() { return m_screen; }
    library::Library const& library() const { return m_library; }
    std::filesystem::path const& data_dir() const { return m_data_dir; }

private:
    Outcome play(std::size_t row);
    void locate(std::size_t row);
    void add();
    void search();
    void remove(std::size_t row);
    void copy(std::size_t row);
    void cancel_copy();

    std::filesystem::path m_data_dir;
    Services m_services;
    library::Library m_library;
    launcher::Launcher m_screen;
    std::vector<desktop::LauncherEntry> m_known;
    bool m_shift_grace = false;
    std::unique_ptr<CopyJob> m_copy;
    std::filesystem::path m_copy_source, m_copy_target;
};

} // namespace quelvara_app::session
