// The first start, the folder dialogue and the system's boxes and picker.
#include "quelvara_app/library/first_start.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/library/disc_copy_dialog.h"
#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/library/folder_picker.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/game1/guide.h"
#include "quelvara_app/library/installations.h"
#include "quelvara_app/message_box.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_app/setup.h"
#include "quelvara_app/version.h"
#include "quelvara_base/log.h"
#include "quelvara_data/files.h"

#include <fmt/format.h>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;

namespace {

constexpr char kFirstStartLog[] = "quelvara_app::desktop";

// ---------------------------------------------------------------- system boxes

class SystemDialogs final : public Dialogs {
public:
    int ask(std::string_view text, std::string_view first, std::string_view second, std::string_view third) override
    {
        return show(text, { first, second, third });
    }
    bool ask2(std::string_view text, std::string_view first, std::string_view second) override
    {
        // Only the first button counts as yes. A closed box comes back from show as index 1, the
        // last of the two, and so reads as no.
        return show(text, { first, second }) == 0;
    }
    std::optional<fs::path> pick_folder(std::string_view title) override
    {
        // The qualifier is needed: inside the class the plain name finds this member and hides the
        // free function of the same name.
        auto picked = desktop::pick_folder(PickerTools::system(), title);
        switch (picked.kind) {
        case Picked::Kind::Chosen:
            // The folder is a member of a local, which return does not move by itself; without
            // std::move the path would be copied.
            return std::move(picked.folder);
        case Picked::Kind::Cancelled:
            break;
        // This case and NoPicker show their own box, then return the same nullopt as a cancel. The
        // caller cannot tell them apart, so pick_game_folder ends its loop after either instead of
        // showing the picker again.
        case Picked::Kind::NotLocal:
            error_box("The folder chosen is not on this computer: choose a folder on one of its drives.");
            break;
        case Picked::Kind::NoPicker:
            error_box("No folder picker was found on this computer (install zenity or kdialog), or name the game folder "
                      "on the command line: quelvara-brisel <game dir>");
            break;
        }
        return std::nullopt;
    }
    // The call must stay qualified. Unqualified, the name would resolve to this same member and
    // recurse without end.
    void open_url(std::string_view address) override { setup::open_url(address); }
    void error(std::string_view text) override { error_box(text); }

private:
    // The answer: the index of the button, the last one for a closed box.
    static int show(std::string_view text, std::vector<std::string_view> const& labels)
    {
        auto hit = show_box(BoxLevel::Information, text, labels);
        // No answer, a negative one or one past the end becomes the last label's index. With three
        // labels a closed box gives 2, with two it gives 1. Callers must therefore put the choice
        // that changes nothing, such as giving up, in the last place.
        if (!hit || *hit < 0 || *hit >= int(labels.size()))
            return int(labels.size()) - 1;
        return *hit;
    }
};

// ---------------------------------------------------------------- folder dialogue

Pass explained(Dialogs& dialogs, std::string_view text, std::string_view giving_up, std::string_view help_url)
{
    // The button order is fixed by the tests below: 0 is another folder, 1 is help, 2 is giving
    // up. Only 2 ends the dialogue; after help the page opens and the player is back at the folder
    // picker, not at this text.
    int answer = dialogs.ask(text, "Choose another folder", "Help", giving_up);
    if (answer == 1)
        dialogs.open_url(help_url);
    return answer == 2 ? Pass::GiveUp : Pass::Again;
}

std::string_view help_for(setup::GameKind kind)
{
    // Kinds without a page of their own here, Driftlore and Quelvara5 among them, fall to the
    // general page, the same one that their own failure paths pass to explained.
    switch (kind) {
    case setup::GameKind::Quelvara2:
        return kGuideGame2Url;
    case setup::GameKind::Quelvara3:
        return kGuideGame3Url;
    case setup::GameKind::Quelvara4:
        return kGuideGame4Url;
    default:
        return kGuideGetGameUrl;
    }
}

// The report of an unknown game-1 edition in the folder, opened in the browser.
void report_edition(Dialogs& dialogs, fs::path const& folder)
{
    auto names = setup::names_in(folder);
    std::optional<guide::EditionReport> report;
    // The match is exact, so only the lower-case spelling in the list that names_in returns
    // counts. Without the program there is nothing to collect from, the report stays empty and the
    // plain new-issue page opens instead.
    if (std::find(names.begin(), names.end(), "quelvara.exe") != names.end()) {
        quelvara_data::StdDir source(folder);
        report = guide::EditionReport::collect(source, names, false);
    }
    if (!report) {
        dialogs.open_url(guide::kNewIssueUrl);
        return;
    }
    auto system =
#if defined(__APPLE__)
        "macos";
#else
        "linux";
#endif
    dialogs.open_url(report->url(system, fmt::format("Quelvara Brisel {}", version_string())));
}

// Game 5 in the folder: the folder, one game whatever its languages (the
// language is chosen when it starts), else why not, with the copy of the CDs
// offered for one CD of the three.
std::variant<Candidates, Pass> open_quelvara5(Dialogs& dialogs, fs::path const& root, std::string_view giving_up, Quelvara5CdCopy const& cd_copy)
{
    // The result holds either the edition or a refusal. The refusal's still_needed decides which
    // dialogue follows: absent means a plain explanation, present means the offer to copy the CDs.
    auto edition = quelvara5_edition(root);
    if (edition) {
        // The label is logged before the next lines move it into the candidate; after the move its
        // text can no longer be relied on.
        quelvara_base::log::info(kFirstStartLog, "game folder {} ({})", root.string(), edition->label);
        Candidates out;
        out.emplace_back(Opened { Opened::Quelvara5 { std::move(edition->label) } }, root);
        return out;
    }
    auto const& refusal = edition.error();
    auto text = setup::explain_quelvara5(root, refusal);
    if (!refusal.still_needed) {
        quelvara_base::log::warn(kFirstStartLog, "{}: {}", root.string(), refusal.text);
        return explained(dialogs, text, giving_up, kGuideGetGameUrl);
    }
    quelvara_base::log::info(kFirstStartLog, "{}: {}", root.string(), refusal.text);
    // Here the middle button is another folder, unlike in explained, where it is help. Answer 0
    // copies, 1 asks for a folder again and 2 gives up, which is also what a closed system box
    // yields.
    int answer = dialogs.ask(fmt::format("{}\n\nCopy the three CDs to this computer now (about 1.5 GB; each disc takes a few minutes, the next "
                                         "message appears when it is done)?",
                                 text),
        "Copy the CDs", "Choose another folder", giving_up);
    if (answer == 0) {
        // A copy that yields no game is not treated as giving up: the player goes back to the
        // picker and may choose the same disc again.
        if (auto copied = copy_quelvara5_cds(dialogs, root, cd_copy)) {
            Candidates out;
            out.push_back(std::move(*copied));
            return out;
        }
        return Pass::Again;
    }
    return answer == 2 ? Pass::GiveUp : Pass::Again;
}

// One pass of the dialogue over a chosen folder: the games, or why not.
std::variant<Candidates, Pass> open_chosen(Dialogs& dialogs, fs::path const& chosen, std::string_view giving_up, Quelvara5CdCopy const& cd_copy)
{
    // A whole game-1 DVD: every language that opens.
    if (auto locations = dvd_locations(chosen); !locations.empty()) {
        // Three outcomes: at least one language opens and all that did are returned; none opens
        // and the first failure is explained; or neither is reported, and the folder goes on
        // through the ordinary steps below.
        auto languages = open_dvd_languages(locations);
        if (!languages.opened.empty()) {
            quelvara_base::log::info(kFirstStartLog, "the DVD in {}: {} languages", chosen.string(), languages.opened.size());
            return std::move(languages.opened);
        }
        if (languages.first_failure) {
            auto const& [where, error] = *languages.first_failure;
            return explained(dialogs, setup::explain(where, error), giving_up, kGuideGetGameUrl);
        }
    }
    // A game-1 CD that does not open by itself: offer to copy the CDs.
    if (auto disc = setup::disc_number(chosen)) {
        // The opening is only a test and its result is dropped. A folder with a disc number that
        // opens by itself passes on to the search below and is opened again there, while one that
        // does not open never reaches the search: it ends in a copied game or a new choice.
        if (!open_with_kind(chosen)) {
            if (auto copied = offer_disc_copy(dialogs, chosen, *disc)) {
                Candidates out;
                out.push_back(std::move(*copied));
                return out;
            }
            return Pass::Again;
        }
    }
    // These defaults matter when the search finds nothing: the chosen folder itself is then tried
    // as Driftlore, so the player gets game 1's explanation of the failure. A search with one or
    // more results replaces both values.
    fs::path root = chosen;
    setup::GameKind kind = setup::GameKind::Driftlore;
    std::vector<setup::Found> roots;
    quelvara_base::log::info(kFirstStartLog, "looking for games in {}", chosen.string());
    // The work writes to the local roots by reference, so a runner must not return while the work
    // is still running. A false result means the search was stopped; that gives up the whole
    // dialogue rather than asking for another folder, and whatever roots holds is ignored.
    if (!run_busy([&](std::stop_token stop) { roots = setup::find_roots(chosen, 4, stop); })) {
        quelvara_base::log::info(kFirstStartLog, "the search of {} was stopped", chosen.string());
        return Pass::GiveUp;
    }
    if (roots.size() == 1) {
        root = roots[0].first;
        kind = roots[0].second;
    } else if (roots.size() >= 2) {
        // Several installations (other games, the other edition of game 4,
        // other builds of one game): every one that opens is offered, told
        // apart by its label, and the library shows them to choose from.
        std::vector<FoundGame> games;
        // A root that does not open is only logged, not shown, because another may still open. If
        // three roots are found and one fails, the player is offered the other two without a
        // message about the third.
        for (auto const& [path, found_kind] : roots) {
            if (auto opened = open_any(path))
                games.emplace_back(path, std::move(*opened));
            else
                quelvara_base::log::info(kFirstStartLog, "{}: {}", path.string(), message(opened.error()));
        }
        // The count is taken after this call, so the list it returns, not the number of roots
        // found, decides between the offer to add several games and the single-game path.
        games = with_every_dvd_language(std::move(games));
        if (games.size() >= 2) {
            std::string list;
            for (auto const& [path, opened] : games) {
                if (!list.empty())
                    list += '\n';
                list += fmt::format("\u2022 {}\n   {}", opened.label(), path.string());
            }
            // Nothing has been added yet at this point; the opened games are local and are dropped
            // when the answer is not 0. Any answer other than 0 or 1 counts as giving up.
            int answer = dialogs.ask(
                fmt::format("These games are in this folder:\n\n{}\n\nAdd them to the game library, to choose the one to play?", list),
                "Add them", "Choose another folder", giving_up);
            if (answer == 1)
                return Pass::Again;
            if (answer != 0)
                return Pass::GiveUp;
            // FoundGame is folder first and then game, while a candidate is game first and then
            // folder, so the two parts change places here. Both are moved, which leaves the
            // entries of games hollow; nothing may read them afterwards.
            Candidates out;
            for (auto& [path, opened] : games)
                out.emplace_back(std::move(opened), std::move(path));
            return out;
        }
        // One opens, or none: that one, or the first, whose failure the
        // steps below explain.
        if (games.size() == 1) {
            // Only the folder and kind are kept. The opened game is let go, and the branch for its
            // kind below opens the folder once more, so that a single game found among many takes
            // the same path as one found alone.
            root = games[0].first;
            kind = games[0].second.kind();
        } else {
            root = roots[0].first;
            kind = roots[0].second;
        }
    }

    // The kinds are routed from here: Driftlore is finished inside this block, Quelvara4 and
    // Quelvara5 have their own functions, and what is left goes to open_any. Every path in this
    // block returns, so no Driftlore folder reaches the later steps.
    if (kind == setup::GameKind::Driftlore) {
        // The search may land on a single language folder of a DVD. The second part of the result
        // leads to all the languages of that DVD, so that the player is offered each one that
        // opens. If none does, the folder is tried alone below, which also supplies the error to
        // explain.
        if (dvd_language_of(root)) {
            auto languages = open_dvd_languages(dvd_languages_at(dvd_language_of(root)->second));
            if (!languages.opened.empty()) {
                quelvara_base::log::info(kFirstStartLog, "the DVD in {}: {} languages", chosen.string(), languages.opened.size());
                return std::move(languages.opened);
            }
        }
        auto opened = open_with_kind(root);
        if (opened) {
            quelvara_base::log::info(kFirstStartLog, "game folder {}", root.string());
            Candidates out;
            // The game is moved into a heap object that the candidate owns; opened must not be
            // used for the game after this line.
            out.emplace_back(Opened { Opened::Driftlore { opened->from_images, std::make_unique<quelvara_data::Game>(std::move(opened->game)) } },
                root);
            return out;
        }
        auto const& error = opened.error();
        quelvara_base::log::warn(kFirstStartLog, "{}: {}", root.string(), quelvara_data::message(error));
        auto text = setup::explain(root, error);
        // An unknown build gets a report button in place of the help button, so the answers shift:
        // 0 reports and then asks for a folder again, 1 asks again, 2 gives up.
        if (error.kind == quelvara_data::GameError::Kind::UnknownBuild) {
            int answer = dialogs.ask(text, "Report it on GitHub", "Choose another folder", giving_up);
            if (answer == 0)
                report_edition(dialogs, root);
            return answer == 2 ? Pass::GiveUp : Pass::Again;
        }
        return explained(dialogs, text, giving_up, kGuideGetGameUrl);
    }

    if (kind == setup::GameKind::Quelvara4)
        return open_quelvara4_chosen(dialogs, root, giving_up);
    if (kind == setup::GameKind::Quelvara5)
        return open_quelvara5(dialogs, root, giving_up, cd_copy);

    // Games 2 and 3: their openers say what is wrong.
    auto opened = open_any(root);
    if (opened) {
        quelvara_base::log::info(kFirstStartLog, "game folder {} ({})", root.string(), opened->label());
        Candidates out;
        out.emplace_back(std::move(*opened), root);
        return out;
    }
    auto why = message(opened.error());
    quelvara_base::log::warn(kFirstStartLog, "{}: {}", root.string(), why);
    return explained(dialogs, fmt::format("{} does not open as {}: {}", root.string(), title_of(kind), why), giving_up, help_for(kind));
}

} // namespace

// The class is local to this file, so other files get the system's boxes only through this
// function, as an owned Dialogs.
std::unique_ptr<Dialogs> system_dialogs() { return std::make_unique<SystemDialogs>(); }

namespace {

// The runner lives in a function-local static, which is built on first use and so is ready even if
// another file's static initialiser sets it. It starts empty. No lock guards the stored function,
// so it must not be replaced while run_busy is using it.
std::function<bool(BusyWork const&)>& busy_runner()
{
    static std::function<bool(BusyWork const&)> runner;
    return runner;
}

} // namespace

// Without a runner the work is done on the calling thread, and the result is always true. The
// default stop token has no stop source behind it, so such work can never be asked to stop; only a
// runner can pass a live token and report false.
bool run_busy(BusyWork const& work)
{
    if (auto const& runner = busy_runner())
        return runner(work);
    work(std::stop_token {});
    return true;
}

// Passing an empty function takes the runner away again, and run_busy goes back to doing the work
// directly.
void set_busy_runner(std::function<bool(BusyWork const&)> runner) { busy_runner() = std::move(runner); }

std::variant<Candidates, Pass> open_quelvara4_chosen(Dialogs& dialogs, fs::path const& root, std::string_view giving_up, q4::Builds const& builds)
{
    namespace files = quelvara4_data::files;
    // A label alone is not enough to accept the folder. The program is recognised first, and only
    // then is the 2004 edition's data checked; a gap there refuses the folder with its own text
    // although the program is known.
    auto label = q4::label(root, builds);
    if (label) {
        auto incomplete = q3::tidefall_2004_incomplete_in(quelvara_data::StdDir(root), root, builds.tidefall_2004);
        if (!incomplete) {
            quelvara_base::log::info(kFirstStartLog, "game folder {} ({})", root.string(), *label);
            Candidates out;
            out.emplace_back(Opened { Opened::Quelvara4 { std::move(*label) } }, root);
            return out;
        }
        quelvara_base::log::warn(kFirstStartLog, "{}", *incomplete);
        return explained(dialogs, *incomplete, giving_up, kGuideGame4Url);
    }
    auto const& error = label.error();
    quelvara_base::log::warn(kFirstStartLog, "{}: {}", root.string(), files::message(error));
    std::string text;
    // Each kind of failure gets its own advice: a missing program or missing data points to the
    // right folder, a damaged program uses the notice that the data library words, and an unknown
    // program lists the supported editions. The switch has no default, so a kind added later needs
    // a case here or the box would show an empty text.
    switch (error.kind) {
    case files::OpenErrorKind::NoExe:
        text = fmt::format("{} holds Quelvara Tidefall's data but not its program, Quelvara Tidefall.exe: choose the folder where the game is "
                           "installed, the one with Quelvara Tidefall.exe and 3D (Shelfmark Store's) or Quelvara Tidefall.exe and cd0 to cd4 "
                           "(the 2004 CD's).",
            root.string());
        break;
    case files::OpenErrorKind::NoThreeD:
        text = fmt::format("{} does not hold Quelvara Tidefall ({}): choose the folder where the game is installed, the one with Quelvara "
                           "Tidefall.exe and 3D.",
            root.string(), files::message(error));
        break;
    case files::OpenErrorKind::Damaged:
        text = files::program_notice(error, (root / files::kProgramName).string()).text();
        break;
    case files::OpenErrorKind::Exe:
        text = fmt::format("{} holds an Quelvara Tidefall program that Quelvara Brisel does not know ({}): an edition of the game that is not "
                           "supported yet.\n\nSupported: Shelfmark Store's release (English, French, German, Italian, Spanish), the 2004 CD "
                           "(Wayfarer House, English) and the Italian Quelvara Collection DVD (2014, installed). Other editions are unknown to "
                           "the project: please report yours on GitHub, with the program's size and MD5 above, so that it can be added.",
            root.string(), files::message(error));
        break;
    }
    return explained(dialogs, text, giving_up, kGuideGame4Url);
}

std::optional<Candidates> pick_game_folder(Dialogs& dialogs, std::string_view giving_up, Quelvara5CdCopy const* cd_copy)
{
    // This holds the system's copy tools when the caller passes none. It is declared outside the
    // loop because cd_copy then points into it, and the pointer has to stay valid for every pass.
    std::optional<Quelvara5CdCopy> system_copy;
    if (!cd_copy)
        cd_copy = &system_copy.emplace(Quelvara5CdCopy::system());
    // Each turn picks a folder and tries it. Games end the loop with a result, GiveUp or no folder
    // ends it with nullopt, and Again shows the picker once more. For example, a wrong folder
    // followed by a good one takes two turns and returns only the second one's games.
    for (;;) {
        auto chosen = dialogs.pick_folder(kPickerTitle);
        if (!chosen)
            return std::nullopt;
        auto result = open_chosen(dialogs, *chosen, giving_up, *cd_copy);
        if (auto* games = std::get_if<Candidates>(&result))
            return std::move(*games);
        if (std::get<Pass>(result) == Pass::GiveUp)
            return std::nullopt;
    }
}

std::string welcome_text()
{
    // The folder layouts told here are not tied by code to what the openers accept, so a change
    // there needs a matching change in this text. It is passed to the box as it stands, not as a
    // format pattern, so braces would need no doubling.
    return "Quelvara Brisel is a new engine for Quelvara: Driftlore, Quelvara II, Quelvara III, Quelvara Tidefall and Hollowmere. "
           "It does not include the games themselves: the pictures, videos, voices and music belong to the games' publisher, so "
           "Quelvara Brisel plays them from your own copy.\n"
           "\n"
           "Choose the folder of your game:\n"
           "\u2022 Shelfmark Store: the folder where the game is installed (for example C:\\Shelfmark Games\\Quelvara Driftlore, or "
           "the Quelvara 2 folder of Shelfmark Harbor).\n"
           "\u2022 Quelvara: Driftlore on CD: a folder holding quelvara.exe and BIGCD1.BIG to BIGCD4.BIG, copied from the four discs "
           "(each disc holds one BIGCD file), or the folder of the CD images (.iso, .bin). With a disc in the drive, Quelvara Brisel "
           "offers to copy the four discs itself.\n"
           "\u2022 Quelvara II on CD: the folder where the game is installed (the one with quelvara2.exe), with the images of its four "
           "CDs (or copies of the CDs) in it or in a folder inside it.\n"
           "\u2022 Quelvara III: Shelfmark Store's installation folder or the one the Italian Quelvara Collection DVD's installer "
           "created (the one with Game.exe and Datas), or the folder where the French, Portuguese, Swedish, Taiwanese, Simplified "
           "Chinese or Czech CD installed it (the one with Quelvara3.exe and Datas) or the North American CD (Farshore II, the one "
           "with Farshore 2.exe and Datas), with the images of its three CDs (or copies of the CDs) in it or in a folder inside it.\n"
           "\u2022 Quelvara Tidefall: Shelfmark Store's installation folder (the one with Quelvara Tidefall.exe and 3D), or the folder "
           "where its 2004 CD or the Italian Quelvara Collection DVD installed it (the one with Quelvara Tidefall.exe and cd0 to cd4; "
           "the collection's with the English CD's cd2 folder copied into it).\n"
           "\u2022 Hollowmere (French DVD): the DVD's drive or a copy of its files (the one with DATAS.cab), the folder holding the "
           "DVD's image (.iso), or the folder where it was installed.\n"
           "\n"
           "Quelvara Brisel only reads these files and never changes them.";
}

namespace {

FirstStartOutcome from_candidates(std::optional<Candidates> picked)
{
    // No choice and an empty list both mean quitting, which keeps the [0] below within range.
    if (!picked || picked->empty())
        return { FirstStartOutcome::Quit {} };
    // One game is handed on already opened and can start at once. With two or more, only the
    // folders go out, and the opened games are destroyed with picked.
    if (picked->size() == 1)
        return { FirstStartOutcome::Play { std::move((*picked)[0].second), std::move((*picked)[0].first) } };
    FirstStartOutcome::AddAll all;
    for (auto& [opened, folder] : *picked)
        all.folders.push_back(folder);
    return { std::move(all) };
}

} // namespace

// The number of games found among the candidates picks the opening question: none leads to a disc
// in a drive and then the welcome, one to an offer to play it, several to an offer to add them
// all. Each branch either returns an outcome or falls through to the folder picker at the end,
// which is what choosing another folder does.
FirstStartOutcome first_start(Dialogs& dialogs, std::vector<fs::path> const& candidates)
{
    auto found = with_every_dvd_language(every_game_in(candidates));
    if (found.empty()) {
        // A mounted CD is tried before the welcome text. If there is no disc, or the offer yields
        // no game, the welcome follows as if no disc had been seen.
        if (auto disc = setup::find_disc()) {
            if (auto copied = offer_disc_copy(dialogs, disc->first, disc->second))
                return { FirstStartOutcome::Play { std::move(copied->second), std::move(copied->first) } };
        }
        // Opening the guide page does not leave the loop: the welcome is shown again, so the
        // player can read and then choose. Only choosing a folder or quitting ends it.
        for (;;) {
            int answer = dialogs.ask(welcome_text(), "Choose the game folder", "How to get the game", "Quit");
            if (answer == 0)
                break;
            if (answer == 2)
                return { FirstStartOutcome::Quit {} };
            dialogs.open_url(kGuideGetGameUrl);
        }
    } else if (found.size() == 1) {
        auto& [folder, opened] = found[0];
        int answer = dialogs.ask(fmt::format("{} was found on this computer:\n\n{}\n\nPlay it from this folder?", title_of(opened.kind()),
                                     folder.string()),
            "Use this folder", "Choose another folder", "Quit");
        if (answer == 0)
            return { FirstStartOutcome::Play { folder, std::move(opened) } };
        if (answer == 2)
            return { FirstStartOutcome::Quit {} };
    } else {
        std::string list;
        for (auto const& [folder, opened] : found) {
            if (!list.empty())
                list += '\n';
            list += fmt::format("\u2022 {}\n   {}", opened.label(), folder.string());
        }
        int answer = dialogs.ask(
            fmt::format("These games were found on this computer:\n\n{}\n\nAdd them to the game library, to choose the one to play?", list),
            "Add them", "Choose another folder", "Quit");
        if (answer == 0) {
            FirstStartOutcome::AddAll all;
            // Only the folders are taken; the games opened during the search are released when the
            // function returns.
            for (auto const& entry : found)
                all.folders.push_back(entry.first);
            return { std::move(all) };
        }
        if (answer == 2)
            return { FirstStartOutcome::Quit {} };
    }
    // No copy tools are passed, so pick_game_folder makes the system's own. Cancelling the picker
    // here quits, rather than returning to the question before it.
    return from_candidates(pick_game_folder(dialogs, "Quit"));
}

} // namespace quelvara_app::desktop
