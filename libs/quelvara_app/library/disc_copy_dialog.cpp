// The CD copy dialogues: game 1's discs into "game-files", game 5's into its
// CD copy folder, one disc at a time.
#include "quelvara_app/library/disc_copy_dialog.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/library/disc_help.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/game5/q5_copy.h"
#include "quelvara_app/setup.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;

namespace {

constexpr char kDiscCopyDialogLog[] = "quelvara_app::desktop";

std::string joined(std::vector<std::string> const& names)
{
    std::string out;
    for (auto const& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::string joined(std::vector<int> const& numbers)
{
    std::string out;
    for (int n : numbers)
        out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

} // namespace

DiscCopyPlace DiscCopyPlace::system()
{
    // The search is stored as a function, not run here, so that each round of the dialogue looks
    // at the drives as they are then.
    return DiscCopyPlace { data_dir() / kGameFilesFolder, [] { return setup::find_disc(); } };
}

// Each round asks the destination what it still lacks, copies a useful disc at once if one is in a
// drive, and otherwise asks for the next. The loop ends when nothing is missing, and only then is
// the copy opened. Cancelling or failing removes nothing here, so files already copied count the
// next time.
std::optional<std::pair<Opened, fs::path>> offer_disc_copy(Dialogs& dialogs, fs::path const& folder, int number, DiscCopyPlace const& place)
{
    if (!dialogs.ask2(fmt::format("Disc {} of Quelvara: Driftlore is in {}.\n\nQuelvara Brisel can copy the game from your four discs "
                                  "into a folder on this computer (about 2.3 GB; a minute or two per disc), then play it without the "
                                  "discs.\n\nCopy the game from the discs?",
                          number, folder.string()),
            "Copy from the discs", "Not now"))
        return std::nullopt;
    fs::path const& d = place.destination;
    // The number of a disc found in a drive that has nothing more to give, for the line that tells
    // the player so.
    std::optional<int> noted;
    for (;;) {
        auto [missing, program_missing] = setup::still_needed(d);
        if (missing.empty() && !program_missing)
            break;
        // The program is taken from disc 1, so that disc is asked for first while the program is
        // missing. Otherwise missing cannot be empty here, because the loop would have ended
        // above.
        int first = program_missing ? 1 : missing.front();
        auto disc = place.find_disc ? place.find_disc() : std::nullopt;
        if (disc) {
            int m = disc->second;
            // Disc 1 can be needed for the program alone, even when its number is no longer among
            // the missing ones.
            bool needed = std::find(missing.begin(), missing.end(), m) != missing.end() || (m == 1 && program_missing);
            if (needed) {
                auto copied = setup::copy_disc(disc->first, d);
                if (!copied) {
                    dialogs.error(fmt::format("The copy from disc {} failed:\n\n{}\n\nCheck that the disc is clean and that there is "
                                              "room on the computer, then try again.",
                        m, setup::message(copied.error())));
                    return std::nullopt;
                }
                std::string names;
                for (auto const& n : *copied)
                    names += (names.empty() ? "" : ", ") + n;
                quelvara_base::log::info(kDiscCopyDialogLog, "copied {} from disc {}", names, m);
                // The next round starts without a question. The disc just copied is usually still
                // in the drive, so it is then found not needed, noted, and the message asks for
                // the next one.
                noted.reset();
                continue;
            }
            noted = m;
        }
        // The list shown names disc 1 once, in front, even if only the program is missing from it:
        // missing discs 3 and 4 plus the program read "1, 3, 4".
        std::vector<int> still = missing;
        if (program_missing && std::find(still.begin(), still.end(), 1) == still.end())
            still.insert(still.begin(), 1);
        std::string text = noted ? fmt::format("Disc {} is copied already.\n\n", *noted) : std::string();
        text += fmt::format("Insert disc {} of Quelvara: Driftlore, then click Copy.\n\nStill to copy: disc {}. Each disc takes a minute "
                            "or two: the next message appears when it is done.\n\nThe files go to {}.",
            first, joined(still), d.string());
        if (!dialogs.ask2(text, "Copy", "Cancel"))
            return std::nullopt;
    }
    auto opened = open_with_kind(d);
    if (!opened) {
        dialogs.error(setup::explain(d, opened.error()));
        return std::nullopt;
    }
    return std::pair { Opened { Opened::Driftlore { opened->from_images, std::make_unique<quelvara_data::Game>(std::move(opened->game)) } },
        d };
}

Quelvara5CdCopy Quelvara5CdCopy::system() { return system(q5_copy::cd_copy_dir()); }

Quelvara5CdCopy Quelvara5CdCopy::system(fs::path destination)
{
    Quelvara5CdCopy copier;
    copier.destination = std::move(destination);
    // The capture is made from copier.destination because the parameter has been moved from by
    // now; holding its own copy, the function stays valid when copier is returned or copied.
    copier.copy = [destination = copier.destination](fs::path const& source) -> std::expected<void, Quelvara5CopyStop> {
        // Only the NextCd kind fills in the list of names. The dialogue relies on this to tell a
        // CD that was copied with others to follow from a copy that failed.
        auto stop = [](q5_copy::CopyError const& error) {
            std::optional<std::vector<std::string>> next;
            if (error.kind == q5_copy::CopyErrorKind::NextCd)
                next = error.names;
            return std::unexpected(Quelvara5CopyStop { std::move(next), q5_copy::message(error) });
        };
        auto root = quelvara3_data::quelvara5::Quelvara5Source::disc_root(source);
        if (!root)
            return stop(q5_copy::CopyError::not_dvd());
        auto plan = q5_copy::Plan::from_root(*root);
        if (!plan)
            return stop(plan.error());
        // Nothing else holds this progress object, so the copy runs unwatched and cannot be
        // cancelled from here.
        q5_copy::Progress progress;
        auto copied = plan->copy_to(destination, progress);
        if (!copied)
            return stop(copied.error());
        return {};
    };
    copier.edition = [](fs::path const& place) { return quelvara5_edition(place); };
    copier.plan_files = [](fs::path const& place) { return setup::quelvara5_plan_files(place); };
    copier.volumes = [] { return setup::disc_roots(); };
    return copier;
}

// Each round copies one CD. The copier reports an error after every CD but the one that completes
// the set, so an error carrying names is the ordinary way on to the next disc, and one without
// them ends the dialogue.
std::optional<std::pair<Opened, fs::path>> copy_quelvara5_cds(Dialogs& dialogs, fs::path const& folder, Quelvara5CdCopy const& copier)
{
    fs::path const& d = copier.destination;
    fs::path source = folder;
    for (;;) {
        auto copied = copier.copy(source);
        if (copied) {
            // A copy without an error means the set is complete, so the destination itself is
            // opened, not the disc.
            auto edition = copier.edition(d);
            if (!edition) {
                dialogs.error(setup::explain_quelvara5(d, edition.error()));
                return std::nullopt;
            }
            quelvara_base::log::info(kDiscCopyDialogLog, "game folder {} ({})", d.string(), edition->label);
            return std::pair { Opened { Opened::Quelvara5 { edition->label } }, d };
        }
        auto const& stop = copied.error();
        if (!stop.next_cds) {
            dialogs.error(fmt::format("The copy from {} failed:\n\n{}\n\nCheck that the disc is clean and that there is room on the "
                                      "computer, then try again.",
                source.string(), stop.text));
            return std::nullopt;
        }
        quelvara_base::log::info(kDiscCopyDialogLog, "{}: a CD copied, still needed {}", source.string(), joined(*stop.next_cds));
        // The same box until a drive (or the folder itself) holds one of
        // the files still needed.
        std::optional<fs::path> next;
        // The search runs only after the player clicks Copy, and the volumes are listed anew each
        // time, so a newly inserted disc is seen. Clicking with no useful disc present brings the
        // same box back.
        while (!next) {
            if (!dialogs.ask2(fmt::format("This CD is copied.\n\nInsert the next CD of Hollowmere, then click Copy (still needed: "
                                          "{}).\n\nThe files go to {}.",
                                  joined(*stop.next_cds), d.string()),
                    "Copy", "Cancel"))
                return std::nullopt;
            // The last source is passed as the folder to try first, which covers a single drive
            // whose path stays the same when the disc is changed.
            next = setup::next_quelvara5_cd(source, *stop.next_cds, copier.volumes ? copier.volumes() : std::vector<fs::path> {},
                copier.plan_files);
        }
        source = std::move(*next);
    }
}

} // namespace quelvara_app::desktop
