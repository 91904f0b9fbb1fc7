// The library session: rows from the game library and the screen's actions.
#include "quelvara_app/session.h"

#include "quelvara_app/disc_help.h"
#include "quelvara_app/first_start.h"
#include "quelvara_app/game_open.h"
#include "quelvara_app/installations.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara_app::session {

namespace fs = std::filesystem;

namespace {

// Turns the actions of the library screen into changes of a saved list of game folders and of the
// rows shown for it. An action enters through run, which passes it to the method for its kind;
// those that change the list save it and then rebuild the rows with refresh. Rows are built in the
// order of the library's folders, so a row number serves as an index into both. Opening,
// describing, searching and picking folders go through the functions in Services, which can be
// replaced as a set. Only a game that opens or a request to quit gives the caller a filled
// outcome.
constexpr char kTarget[] = "quelvara_app::session";

// The same path, compared component by component.
bool same_path(fs::path const& a, fs::path const& b) { return a.compare(b) == 0; }

} // namespace

Services Services::system()
{
    Services s;
    s.describe = [](fs::path const& folder) { return desktop::describe(folder); };
    s.open_any = [](fs::path const& folder) { return desktop::open_any(folder); };
    // The dialogs object is made for one pick and lives until that pick returns.
    s.pick_game_folder = [](std::string_view giving_up) {
        auto dialogs = desktop::system_dialogs();
        return desktop::pick_game_folder(*dialogs, giving_up);
    };
    s.find_installations = [] { return desktop::find_installations(); };
    s.open_url = [](std::string_view url) { setup::open_url(url); };
    return s;
}

// The count is part of the text: 0 gives "0 installations", 1 gives "1 installation".
std::string installations(std::size_t n) { return n == 1 ? std::string("1 installation") : fmt::format("{} installations", n); }

// The library loads from m_data_dir, not from the parameter, which has been moved from by then;
// this needs m_data_dir declared before m_library in the class.
Session::Session(fs::path data_dir, Services services)
    : m_data_dir(std::move(data_dir)), m_services(std::move(services)), m_library(library::Library::load(m_data_dir))
{
}

// Describes a folder anew only when no earlier row for it was marked found, so a folder that was
// missing is looked at again each time. Rows on the screen are searched before those in m_known
// and win when both hold the folder.
void Session::refresh(std::size_t focus)
{
    std::vector<desktop::LauncherEntry> known = m_screen.entries();
    known.insert(known.end(), m_known.begin(), m_known.end());
    std::vector<desktop::LauncherEntry> rows;
    for (auto const& folder : m_library.folders()) {
        auto it = std::find_if(known.begin(), known.end(), [&](auto const& e) { return e.found && same_path(e.folder, folder); });
        rows.push_back(it != known.end() ? *it : m_services.describe(folder));
    }
    // Copied before the rows are moved into the screen below.
    m_known = rows;
    m_screen.copying = false;
    m_screen.set_entries(std::move(rows), focus);
}

void Session::add_games(std::vector<fs::path> const& folders)
{
    for (auto const& folder : folders)
        m_library.add(folder);
    m_library.save_logged(m_data_dir);
}

void Session::message(std::string text) { m_screen.status = std::move(text); }

void Session::played(fs::path const& folder)
{
    m_library.played(folder);
    m_library.save_logged(m_data_dir);
}

// Every kind returns from inside the switch except Support, which breaks out to open the page
// below it.
Outcome Session::run(launcher::Action action)
{
    using Kind = launcher::Action::Kind;
    switch (action.kind) {
    case Kind::None:
        return {};
    case Kind::Play:
        return play(action.row);
    case Kind::Locate:
        locate(action.row);
        return {};
    case Kind::AddFolder:
        add();
        return {};
    case Kind::FindInstallations:
        search();
        return {};
    case Kind::Remove:
        remove(action.row);
        return {};
    case Kind::Copy:
        if (action.row < m_library.folders().size())
            message("The copy cannot start: this build copies no game from the library yet");
        return {};
    case Kind::CancelCopy:
        return {};
    case Kind::Quit:
        return { Outcome::Kind::Quit, std::nullopt };
    case Kind::Support:
        break;
    }
    m_services.open_url(support::kDonationUrl);
    return {};
}

Outcome Session::play(std::size_t row)
{
    if (row >= m_library.folders().size())
        return {};
    // A copy, so that the path stays usable whatever played does to the library's list.
    fs::path folder = m_library.folders()[row];
    auto opened = m_services.open_any(folder);
    if (opened) {
        quelvara_base::log::info(kTarget, "game folder {}", folder.string());
        played(folder);
        return { Outcome::Kind::Play, Chosen { std::move(*opened), folder } };
    }
    quelvara_base::log::warn(kTarget, "{}: {}", folder.string(), desktop::message(opened.error()));
    // Only the failed row is described again. Calling refresh here would reuse its old entry if
    // that was marked found.
    auto rows = m_screen.entries();
    if (row < rows.size())
        rows[row] = m_services.describe(folder);
    // m_known must be replaced too, or the next refresh could bring back the entry from before the
    // failure.
    m_known = rows;
    m_screen.set_entries(std::move(rows), row);
    // Null when the error holds another kind of reason, which then gets the general message.
    auto const* g1 = std::get_if<quelvara_data::GameError>(&opened.error().reason);
    if (g1 && g1->kind == quelvara_data::GameError::Kind::OtherSide)
        message("This version is on the other side of the DVD: turn the disc over");
    else
        message("This folder no longer opens: locate it or remove it");
    return {};
}

void Session::locate(std::size_t row)
{
    auto candidates = m_services.pick_game_folder("Cancel");
    if (!candidates || candidates->empty())
        return;
    // A pick can give several candidates. The first with the same language folder and disc side as
    // the old row is taken: if only the third matches, taken becomes 2. With no match, or no
    // language known for the old folder, it stays 0.
    std::size_t taken = 0;
    if (row < m_library.folders().size()) {
        if (auto old = desktop::dvd_language_of(m_library.folders()[row])) {
            for (std::size_t i = 0; i < candidates->size(); ++i) {
                auto language = desktop::dvd_language_of((*candidates)[i].second);
                if (language && language->first.folder == old->first.folder && language->first.side == old->first.side) {
                    taken = i;
                    break;
                }
            }
        }
    }
    auto const& [opened, folder] = (*candidates)[taken];
    // The row to focus comes from the library, and the list is saved before refresh reads it.
    std::size_t focus = m_library.relocate(row, folder);
    m_library.save_logged(m_data_dir);
    refresh(focus);
    message(fmt::format("Found again: {}", opened.label()));
}

void Session::add()
{
    auto candidates = m_services.pick_game_folder("Cancel");
    if (!candidates || candidates->empty())
        return;
    // Holds indices into candidates, not rows. If the first of three is in the list already, added
    // is {1, 2}: the focus goes to candidate 1 and the message counts 2 editions. If none is new,
    // the focus goes to the first candidate's existing row.
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < candidates->size(); ++i)
        if (m_library.add((*candidates)[i].second))
            added.push_back(i);
    m_library.save_logged(m_data_dir);
    auto const& first = (*candidates)[added.empty() ? 0 : added.front()].second;
    refresh(m_library.position(first).value_or(0));
    if (added.empty())
        message(candidates->size() == 1 ? "This game is in the list already" : "These games are in the list already");
    else if (added.size() == 1)
        message(fmt::format("Added: {}", (*candidates)[added.front()].first.label()));
    else
        message(fmt::format("Added {} editions of the DVD: choose the language to play", added.size()));
}

void Session::search()
{
    auto found = m_services.find_installations();
    std::vector<fs::path> fresh;
    for (auto const& folder : found)
        if (m_library.add(folder))
            fresh.push_back(folder);
    m_library.save_logged(m_data_dir);
    // With nothing new the player's focus stays where it was. Three folders found with one new
    // give "3 installations found, 1 added to the list".
    std::size_t focus = fresh.empty() ? m_screen.focus() : m_library.position(fresh.front()).value_or(0);
    refresh(focus);
    std::string text;
    if (found.empty())
        text = "No installation found: use Add a game folder to choose yours";
    else if (fresh.empty())
        text = fmt::format("{} found, all in the list already", installations(found.size()));
    else
        text = fmt::format("{} found, {} added to the list", installations(found.size()), fresh.size());
    quelvara_base::log::info(kTarget, "{}", text);
    message(std::move(text));
}

void Session::remove(std::size_t row)
{
    // An empty result means nothing was taken off, so the file, the rows and the last message stay
    // as they are.
    auto removed = m_library.remove(row);
    if (!removed)
        return;
    quelvara_base::log::info(kTarget, "{}: taken off the library", removed->string());
    m_library.save_logged(m_data_dir);
    refresh(row);
    message("Removed from the list (no file was deleted)");
}

} // namespace quelvara_app::session
