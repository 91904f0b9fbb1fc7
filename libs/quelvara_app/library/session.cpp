// The library session: rows from the game library and the screen's actions.
#include "quelvara_app/library/session.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/library/first_start.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/library/installations.h"
#include "quelvara_app/game5/q5_copy.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara_app::session {

namespace fs = std::filesystem;

namespace {

// Carries out the library screen's actions on the stored library and on the screen's rows,
// reaching the rest of the program through the functions in Services. run() hands an action to one
// of the methods below; when such a method changes the library, it saves it, and after a change to
// the list it rebuilds the rows with refresh(). Row n of the screen stands for folder n of the
// library, so a changed list needs a refresh before a row number is used again. A disc copy
// outlasts the action that starts it: copy() stores the job in m_copy, and the host has to call
// poll_copy() while copying() is true, because the end of the job is acted on there.
constexpr char kSessionLog[] = "quelvara_app::session";

// The same path, compared component by component.
bool same_path(fs::path const& a, fs::path const& b) { return a.compare(b) == 0; }

// Game 5's copy job as the session polls it. Dropping it cancels a copy
// still running and waits for its thread.
class Quelvara5Job final : public CopyJob {
public:
    explicit Quelvara5Job(q5_copy::Job job)
        : m_job(std::move(job))
    {
    }
    std::string status() const override { return m_job.status(); }
    // Only raises a flag on the job's progress and returns at once; the end still has to be
    // collected through result().
    void cancel() override { m_job.progress().cancel = true; }
    std::optional<CopyEnd> result() override
    {
        // Two layers to unwrap: the outer optional is empty while the copy runs, and the value
        // inside it holds either success or a copy error. Hence the test of outcome first and of
        // *outcome after it.
        auto outcome = m_job.result();
        if (!outcome)
            return std::nullopt;
        if (*outcome)
            return CopyEnd { CopyEnd::Kind::Copied, {}, {} };
        auto const& error = outcome->error();
        switch (error.kind) {
        case q5_copy::CopyErrorKind::Cancelled:
            return CopyEnd { CopyEnd::Kind::Cancelled, {}, {} };
        case q5_copy::CopyErrorKind::NextCd:
            return CopyEnd { CopyEnd::Kind::NextCd, error.names, {} };
        // Error kinds without an ending of their own become Failed, the one case that carries the
        // error's text.
        default:
            return CopyEnd { CopyEnd::Kind::Failed, {}, q5_copy::message(error) };
        }
    }

private:
    q5_copy::Job m_job;
};

} // namespace

Services Services::system()
{
    Services s;
    s.describe = [](fs::path const& folder) { return desktop::describe(folder); };
    s.open_any = [](fs::path const& folder) { return desktop::open_any(folder); };
    s.pick_game_folder = [](std::string_view giving_up) {
        // Held in a local so that the dialogs live until the chooser has returned.
        auto dialogs = desktop::system_dialogs();
        return desktop::pick_game_folder(*dialogs, giving_up);
    };
    s.find_installations = [] { return desktop::find_installations(); };
    s.open_url = [](std::string_view url) { setup::open_url(url); };
    s.copy_dir_for = [](fs::path const& source) { return q5_copy::copy_dir_for(source); };
    // The return type is spelled out because the two returns differ in type, an unexpected text
    // and a pointer to the derived job, so none could be deduced.
    s.start_copy = [](fs::path const& source, fs::path const& target) -> std::expected<std::unique_ptr<CopyJob>, std::string> {
        auto job = q5_copy::Job::start(source, target);
        if (!job)
            return std::unexpected(q5_copy::message(job.error()));
        return std::make_unique<Quelvara5Job>(std::move(*job));
    };
    s.move_entries_to_copy = [](library::Library& library, fs::path const& source, fs::path const& target) {
        return q5_copy::move_entries_to_copy(library, source, target);
    };
    return s;
}

std::string installations(std::size_t n) { return n == 1 ? std::string("1 installation") : fmt::format("{} installations", n); }

// The library is loaded from the member m_data_dir, since the parameter has been moved from by
// then. This relies on m_data_dir being declared before m_library in the class, as members are
// initialised in declaration order.
Session::Session(fs::path data_dir, Services services)
    : m_data_dir(std::move(data_dir)), m_services(std::move(services)), m_library(library::Library::load(m_data_dir))
{
}

// Describes only the folders with no found row to reuse. A row that was not found is described
// again on every refresh, so a disc inserted since then can show up.
void Session::refresh(std::size_t focus)
{
    std::vector<desktop::LauncherEntry> known = m_screen.entries();
    // The screen's rows come before the remembered ones and the search takes the first match, so
    // the screen's row wins when both hold the folder.
    known.insert(known.end(), m_known.begin(), m_known.end());
    std::vector<desktop::LauncherEntry> rows;
    for (auto const& folder : m_library.folders()) {
        auto it = std::find_if(known.begin(), known.end(), [&](auto const& e) { return e.found && same_path(e.folder, folder); });
        rows.push_back(it != known.end() ? *it : m_services.describe(folder));
    }
    // Copied here because the rows are moved into the screen below.
    m_known = rows;
    m_screen.copying = false;
    m_screen.first_played = m_library.first_played();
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
        copy(action.row);
        return {};
    case Kind::CancelCopy:
        cancel_copy();
        return {};
    case Kind::Quit:
        return { Outcome::Kind::Quit, std::nullopt };
    case Kind::Support:
        // Leaves the switch for the call after it; the other kinds listed return from inside the
        // switch.
        break;
    }
    m_services.open_url(support::kDonationUrl);
    return {};
}

Outcome Session::play(std::size_t row)
{
    if (row >= m_library.folders().size())
        return {};
    // A copy, not a reference into the library's list, because played() works on that same library
    // before the folder goes into the outcome.
    fs::path folder = m_library.folders()[row];
    auto opened = m_services.open_any(folder);
    if (opened) {
        quelvara_base::log::info(kSessionLog, "game folder {}", folder.string());
        played(folder);
        return { Outcome::Kind::Play, Chosen { std::move(*opened), folder } };
    }
    quelvara_base::log::warn(kSessionLog, "{}: {}", folder.string(), desktop::message(opened.error()));
    auto rows = m_screen.entries();
    // The row was checked against the library, not against the screen's rows, so it is checked
    // again before it indexes them. Describing the folder anew makes the row show its present
    // state.
    if (row < rows.size())
        rows[row] = m_services.describe(folder);
    m_known = rows;
    m_screen.set_entries(std::move(rows), row);
    // The reason holds one alternative at a time, so at most one of these two pointers is set;
    // with neither, the general message below is shown.
    auto const* g1 = std::get_if<quelvara_data::GameError>(&opened.error().reason);
    auto const* g5 = std::get_if<setup::Quelvara5Refusal>(&opened.error().reason);
    if (g1 && g1->kind == quelvara_data::GameError::Kind::OtherSide)
        message("This version is on the other side of the DVD: turn the disc over");
    else if (g5 && g5->still_needed)
        message("This is one of the three CDs: choose Copy to this computer to copy them, one after the other");
    else
        message("This folder no longer opens: locate it or remove it");
    return {};
}

// Replaces the row's folder with one the player picks. A pick may give several candidates: if the
// old folder matches the second of three, taken becomes 1; with no match, or a row outside the
// library, it stays 0.
void Session::locate(std::size_t row)
{
    auto candidates = m_services.pick_game_folder("Cancel");
    if (!candidates || candidates->empty())
        return;
    // The candidate of the old folder's language (game 1's DVD or game 5's
    // language place), else the first.
    std::size_t taken = 0;
    if (row < m_library.folders().size()) {
        auto const& old_folder = m_library.folders()[row];
        auto old = desktop::dvd_language_of(old_folder);
        auto old_place = setup::quelvara5_place_language(old_folder);
        for (std::size_t i = 0; i < candidates->size(); ++i) {
            auto const& folder = (*candidates)[i].second;
            // Stays empty when old is empty, so the && chain below stops before it reads through
            // old.
            auto language = old ? desktop::dvd_language_of(folder) : std::nullopt;
            bool same_dvd = language && language->first.folder == old->first.folder && language->first.side == old->first.side;
            // The test of old_place is needed: without it, two folders that both have no place
            // language would compare equal and count as a match.
            bool same_place = old_place && setup::quelvara5_place_language(folder) == old_place;
            if (same_dvd || same_place) {
                taken = i;
                break;
            }
        }
    }
    auto const& [opened, folder] = (*candidates)[taken];
    std::size_t focus = m_library.relocate(row, folder);
    m_library.save_logged(m_data_dir);
    refresh(focus);
    message(fmt::format("Found again: {}", opened.label()));
}

// Keeps the indexes of the candidates the library accepted. With three candidates of which the
// first is already listed, added is {1, 2}, the focus goes to candidate 1 and the message counts
// 2.
void Session::add()
{
    auto candidates = m_services.pick_game_folder("Cancel");
    if (!candidates || candidates->empty())
        return;
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < candidates->size(); ++i)
        if (m_library.add((*candidates)[i].second))
            added.push_back(i);
    m_library.save_logged(m_data_dir);
    // When nothing was new, the first candidate is used, so the focus lands on the entry the
    // player already has.
    auto const& first = (*candidates)[added.empty() ? 0 : added.front()].second;
    refresh(m_library.position(first).value_or(0));
    if (added.empty())
        message(candidates->size() == 1 ? "This game is in the list already" : "These games are in the list already");
    else if (added.size() == 1)
        message(fmt::format("Added: {}", (*candidates)[added.front()].first.label()));
    else if (std::all_of(added.begin(), added.end(), [&](std::size_t i) { return desktop::dvd_language_of((*candidates)[i].second).has_value(); }))
        message(fmt::format("Added {} editions of the DVD: choose the language to play", added.size()));
    else
        message(fmt::format("Added {} games: choose the one to play", added.size()));
}

void Session::search()
{
    auto found = m_services.find_installations();
    std::vector<fs::path> fresh;
    for (auto const& folder : found)
        if (m_library.add(folder))
            fresh.push_back(folder);
    m_library.save_logged(m_data_dir);
    // Looked up after the additions, when the new folder has a position; with nothing new the
    // focus stays where it was. Three folders found and one of them new reads "3 installations
    // found, 1 added to the list".
    std::size_t focus = fresh.empty() ? m_screen.focus() : m_library.position(fresh.front()).value_or(0);
    refresh(focus);
    std::string text;
    if (found.empty())
        text = "No installation found: use Add a game folder to choose yours";
    else if (fresh.empty())
        text = fmt::format("{} found, all in the list already", installations(found.size()));
    else
        text = fmt::format("{} found, {} added to the list", installations(found.size()), fresh.size());
    quelvara_base::log::info(kSessionLog, "{}", text);
    message(std::move(text));
}

void Session::remove(std::size_t row)
{
    auto removed = m_library.remove(row);
    // Empty when nothing was removed; the list is then neither saved nor rebuilt.
    if (!removed)
        return;
    quelvara_base::log::info(kSessionLog, "{}: taken off the library", removed->string());
    m_library.save_logged(m_data_dir);
    refresh(row);
    message("Removed from the list (no file was deleted)");
}

void Session::copy(std::size_t row)
{
    // One copy at a time: a second job would replace m_copy and drop the one still running.
    if (m_copy || row >= m_library.folders().size())
        return;
    fs::path source = m_library.folders()[row];
    fs::path target = m_services.copy_dir_for(source);
    auto job = m_services.start_copy(source, target);
    if (!job) {
        message(fmt::format("The copy cannot start: {}", job.error()));
        return;
    }
    // Logged before the two paths are moved into the members, after which the locals no longer
    // hold them.
    quelvara_base::log::info(kSessionLog, "copying {} to {}", source.string(), target.string());
    m_copy = std::move(*job);
    m_copy_source = std::move(source);
    m_copy_target = std::move(target);
    message(m_copy->status());
    m_screen.copying = true;
    m_screen.hover.reset();
    m_screen.focused_button.reset();
}

// The job stays in m_copy, so copying() remains true and the host goes on polling until
// poll_copy() receives the end.
void Session::cancel_copy()
{
    if (!m_copy)
        return;
    m_copy->cancel();
    message(m_copy->status());
}

void Session::poll_copy()
{
    if (!m_copy)
        return;
    // The job reports its end once, so the value must be carried through to the switch below in
    // this same call.
    auto end = m_copy->result();
    if (!end) {
        message(m_copy->status());
        return;
    }
    // Dropped before the ending is handled, so copying() is already false by then. The ending is a
    // value of its own and the paths are session members, so both outlive the job.
    m_copy.reset();
    m_screen.copying = false;
    m_screen.hover.reset();
    auto const& source = m_copy_source;
    switch (end->kind) {
    case CopyEnd::Kind::Copied: {
        quelvara_base::log::info(kSessionLog, "{}: copied to {}", source.string(), m_copy_target.string());
        // Entries are moved first, then saved, then shown: refresh() reads the folders from the
        // library and needs the row this call returns.
        auto focus = m_services.move_entries_to_copy(m_library, source, m_copy_target);
        m_library.save_logged(m_data_dir);
        refresh(focus);
        message("Copied: the game now plays from this computer, without the disc");
        break;
    }
    case CopyEnd::Kind::Cancelled:
        quelvara_base::log::info(kSessionLog, "{}: copy cancelled", source.string());
        message("Copy cancelled (the files copied whole are kept for the next try)");
        break;
    case CopyEnd::Kind::NextCd: {
        // The same list in two forms: for files A and B, names is A, B for the player and listed
        // is "A", "B" in quotes for the log.
        std::string names, listed;
        for (auto const& name : end->still_needed) {
            names += (names.empty() ? "" : ", ") + name;
            listed += fmt::format("{}\"{}\"", listed.empty() ? "" : ", ", name);
        }
        quelvara_base::log::info(kSessionLog, "{}: a CD copied, still needed [{}]", source.string(), listed);
        refresh(m_screen.focus());
        message(fmt::format("CD copied. Insert the next CD of Hollowmere, then choose Copy to this computer again (still needed: {})", names));
        break;
    }
    case CopyEnd::Kind::Failed:
        quelvara_base::log::warn(kSessionLog, "{}: the copy failed: {}", source.string(), end->error);
        message(fmt::format("The copy failed: {}", end->error));
        break;
    }
}

} // namespace quelvara_app::session
