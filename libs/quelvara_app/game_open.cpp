// Opening a folder as game 1.
#include "quelvara_app/game_open.h"

#include "quelvara_app/installations.h"

#include "quelvara_base/log.h"
#include "quelvara_data/disc_image.h"
#include "quelvara_data/files.h"

#include <fmt/format.h>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;
using quelvara_data::Game;
using quelvara_data::GameError;

// Opens a folder as game 1 by trying its possible layouts in turn, and words the failure for the
// player. A path shaped like a DVD language folder is tried as the DVD's files, then as disc
// images in the DVD's root, then as a plain folder; other paths are tried as a plain folder, then
// as disc images. open_game adds the text, and lists the language folders when it was given the
// whole DVD.
constexpr std::string_view kTarget = "quelvara_app::desktop";

// Looks at the path's text only, never at the disk, so a result does not mean that the folder
// exists. For "/disc/s/l" it asks whether s and l name a side and a language, and gives "/disc" as
// the root.
std::optional<std::pair<quelvara_data::DvdLanguage, fs::path>> dvd_language_of(fs::path const& folder)
{
    // A trailing separator leaves an empty file name: "/disc/s/l/" is cut back to "/disc/s/l", or
    // the language would be looked up under an empty name.
    auto clean = folder.lexically_normal();
    if (!clean.has_filename())
        clean = clean.parent_path();
    // "/" is its own parent, so "/l" gives nothing, while "/s/l" goes on with "/" as the DVD's
    // root. A relative "s/l" gives nothing either, as its text names no folder above s.
    auto side = clean.parent_path();
    // The side folder must itself lie in a folder: the DVD's root.
    if (!side.has_parent_path() || side.parent_path() == side)
        return std::nullopt;
    auto language = quelvara_data::DvdLanguage::of(side.filename().native(), clean.filename().native());
    if (!language)
        return std::nullopt;
    return std::pair { *language, side.parent_path() };
}

std::expected<OpenedGame1, GameError> open_with_kind(fs::path const& folder)
{
    if (auto dvd = dvd_language_of(folder)) {
        auto const& [language, root] = *dvd;
        quelvara_data::SharedSource root_source = std::make_shared<quelvara_data::StdDir const>(root);
        // Once the DVD's files open, an error from the game itself is final and the images are not
        // tried.
        if (auto files = quelvara_data::DvdFiles::open(root_source, language)) {
            auto game = Game::open(std::make_shared<quelvara_data::DvdFiles const>(std::move(*files)));
            if (!game)
                return std::unexpected(game.error());
            return OpenedGame1 { std::move(*game), false };
        }
        auto other = language.side == quelvara_data::DvdSide::A ? quelvara_data::DvdSide::B : quelvara_data::DvdSide::A;
        // Only remembered here: the images in the root may still hold the side that is wanted, so
        // the error waits until they have been tried.
        bool other_side = quelvara_data::has_side(*root_source, other);
        if (auto set = quelvara_data::DiscSet::open_folder(root)) {
            quelvara_data::SharedSource images = *set;
            if (auto files = quelvara_data::DvdFiles::open(images, language)) {
                quelvara_base::log::info(kTarget, "{}: the DVD from its images", folder.string());
                auto game = Game::open(std::make_shared<quelvara_data::DvdFiles const>(std::move(*files)));
                if (!game)
                    return std::unexpected(game.error());
                return OpenedGame1 { std::move(*game), true };
            }
            other_side = other_side || quelvara_data::has_side(*images, other);
        }
        // The letter given is that of the side asked for, not of the one found.
        if (other_side)
            return std::unexpected(GameError::other_side(quelvara_data::side_letter(language.side)));
        std::error_code ec;
        // Neither side was found, so the names may match by chance and the folder is opened as an
        // ordinary one. A path that is no directory goes on to the general attempt below.
        if (fs::is_directory(folder, ec)) {
            auto game = Game::open_folder(folder);
            if (!game)
                return std::unexpected(game.error());
            return OpenedGame1 { std::move(*game), false };
        }
    }
    auto game = Game::open_folder(folder);
    if (game)
        return OpenedGame1 { std::move(*game), false };
    // Only these two errors lead to the images. Any other is returned as it is, and so is the
    // folder's own error when no disc set opens.
    auto kind = game.error().kind;
    if (kind == GameError::Kind::ExeNotFound || kind == GameError::Kind::NoArchives) {
        if (auto set = quelvara_data::DiscSet::open_folder(folder)) {
            quelvara_base::log::info(kTarget, "{}: the game from {} disc images", folder.string(), (*set)->images().size());
            auto from_images = Game::open(*set);
            if (!from_images)
                return std::unexpected(from_images.error());
            return OpenedGame1 { std::move(*from_images), true };
        }
    }
    return std::unexpected(game.error());
}

std::expected<OpenedGame1, std::string> open_game(fs::path const& folder)
{
    auto opened = open_with_kind(folder);
    if (opened)
        return std::move(*opened);
    // A language folder that failed keeps its own error; only other folders are searched for the
    // DVD's languages.
    if (!dvd_language_of(folder)) {
        if (auto locations = dvd_locations(folder); !locations.empty()) {
            std::string list;
            // The line feed goes before each entry but the first, so the list ends without an
            // empty line.
            for (auto const& location : locations)
                list += fmt::format("{}  {}", list.empty() ? "" : "\n", location.string());
            return std::unexpected(fmt::format("{} holds Zelk's DVD: give the folder of one of its languages:\n{}", folder.string(), list));
        }
    }
    return std::unexpected(fmt::format("{}: {}", folder.string(), quelvara_data::message(opened.error())));
}

} // namespace quelvara_app::desktop
