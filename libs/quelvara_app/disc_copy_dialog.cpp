// The game-1 CD copy dialogue: one disc at a time into "game-files".
#include "quelvara_app/disc_copy_dialog.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/disc_help.h"
#include "quelvara_app/game_open.h"
#include "quelvara_app/setup.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;

namespace {

// Runs a loop that asks setup what the destination still lacks, copies from the disc in the drive
// when that disc is needed, and otherwise asks the player to insert the next one. No list of
// finished discs is kept here: each pass relies on a new answer from setup, so a destination that
// lacks nothing goes straight to being opened. A refusal, a failed copy or a failed opening ends
// it without a result.
constexpr char kTarget[] = "quelvara_app::desktop";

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
    return DiscCopyPlace { data_dir() / kGameFilesFolder, [] { return setup::find_disc(); } };
}

std::optional<std::pair<Opened, fs::path>> offer_disc_copy(Dialogs& dialogs, fs::path const& folder, int number, DiscCopyPlace const& place)
{
    if (!dialogs.ask2(fmt::format("Disc {} of Quelvara: Driftlore is in {}.\n\nQuelvara Brisel can copy the game from your four discs "
                                  "into a folder on this computer (about 2.3 GB; a minute or two per disc), then play it without the "
                                  "discs.\n\nCopy the game from the discs?",
                          number, folder.string()),
            "Copy from the discs", "Not now"))
        return std::nullopt;
    fs::path const& d = place.destination;
    std::optional<int> noted;
    for (;;) {
        auto [missing, program_missing] = setup::still_needed(d);
        if (missing.empty() && !program_missing)
            break;
        // Past the break above, missing can be empty only when the program is missing, so front()
        // has an element to return.
        int first = program_missing ? 1 : missing.front();
        // Looking in the drive before prompting lets a needed disc that is already inserted be
        // copied without another click. An empty find_disc counts as no disc, since calling it
        // would throw.
        auto disc = place.find_disc ? place.find_disc() : std::nullopt;
        if (disc) {
            int m = disc->second;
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
                quelvara_base::log::info(kTarget, "copied {} from disc {}", names, m);
                // If the same disc is still in the drive and no longer needed, the next pass notes
                // it as copied and asks for another.
                noted.reset();
                continue;
            }
            noted = m;
        }
        // The program comes from disc 1, which is put in front unless listed already: {3, 4} with
        // the program missing reads "1, 3, 4", while {1, 2} stays unchanged.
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

} // namespace quelvara_app::desktop
