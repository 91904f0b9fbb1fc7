// Opening a folder as game 1.
#include "quelvara_app/game1/game_open.h"

#include "quelvara_app/library/installations.h"

#include "quelvara_base/folder.h"
#include "quelvara_base/log.h"
#include "quelvara_data/disc_image.h"
#include "quelvara_data/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;
using quelvara_data::Game;
using quelvara_data::GameError;

// Opens a folder as game 1 and, when that fails, settles which reason the player is told.
// open_game checks the folder and hands it to open_with_kind, which tries a DVD language folder,
// then an ordinary folder, then disc images. After a failure open_game looks for a whole DVD, then
// for a damaged image, and otherwise keeps the opener's error. text turns the resulting OpenError
// into the message.
constexpr std::string_view kGameOpenLog = "quelvara_app::desktop";

// Decides from the path's last names alone and never looks at the disk, so a language folder that
// exists only inside disc images is recognised too.
std::optional<std::pair<quelvara_data::DvdLanguage, fs::path>> dvd_language_of(fs::path const& folder)
{
    auto clean = folder.lexically_normal();
    // A path written with a trailing separator has an empty file name after normalising; its
    // parent is the same folder without the separator.
    if (!clean.has_filename())
        clean = clean.parent_path();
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
        // A failure to open the DVD's files moves on to its images, but once they are open, an
        // error from Game::open is final.
        if (auto files = quelvara_data::DvdFiles::open(root_source, language)) {
            auto game = Game::open(std::make_shared<quelvara_data::DvdFiles const>(std::move(*files)));
            if (!game)
                return std::unexpected(game.error());
            return OpenedGame1 { std::move(*game), false };
        }
        // Whether the opposite side is present, as files or in the images, is remembered for the
        // OtherSide error below.
        auto other = language.side == quelvara_data::DvdSide::A ? quelvara_data::DvdSide::B : quelvara_data::DvdSide::A;
        bool other_side = quelvara_data::has_side(*root_source, other);
        if (auto set = quelvara_data::DiscSet::open_folder(root)) {
            quelvara_data::SharedSource images = *set;
            if (auto files = quelvara_data::DvdFiles::open(images, language)) {
                quelvara_base::log::info(kGameOpenLog, "{}: the DVD from its images", folder.string());
                auto game = Game::open(std::make_shared<quelvara_data::DvdFiles const>(std::move(*files)));
                if (!game)
                    return std::unexpected(game.error());
                return OpenedGame1 { std::move(*game), true };
            }
            other_side = other_side || quelvara_data::has_side(*images, other);
        }
        // The error carries the letter of the side that was asked for, not of the one found:
        // asking for side B with only side A present gives B's letter.
        if (other_side)
            return std::unexpected(GameError::other_side(quelvara_data::side_letter(language.side)));
        std::error_code ec;
        // A folder on disk may merely be named like a language folder, so it is still tried as an
        // ordinary one. The error_code overload keeps a failed query from throwing.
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
    auto kind = game.error().kind;
    // Images are tried only when the program or the archives were not found; another error, such
    // as an unknown build, is returned as it is.
    if (kind == GameError::Kind::ExeNotFound || kind == GameError::Kind::NoArchives) {
        if (auto set = quelvara_data::DiscSet::open_folder(folder)) {
            quelvara_base::log::info(kGameOpenLog, "{}: the game from {} disc images", folder.string(), (*set)->images().size());
            auto from_images = Game::open(*set);
            if (!from_images)
                return std::unexpected(from_images.error());
            return OpenedGame1 { std::move(*from_images), true };
        }
    }
    return std::unexpected(game.error());
}

std::string_view message(Error error)
{
    switch (error) {
    case Error::NotGame1:
        return "the folder does not hold the game";
    case Error::WholeDvd:
        return "the folder holds the whole DVD";
    case Error::Folder:
        return "the folder cannot be read";
    case Error::DamagedImage:
        return "a disc image is damaged";
    case Error::OutOfMemory:
        return "out of memory";
    }
    return "the game cannot be opened";
}

std::string text(OpenError const& error)
{
    auto const folder = error.path.string();
    switch (error.error) {
    // Leaves the switch for the code after it, which words the opener's own error.
    case Error::NotGame1:
        break;
    case Error::WholeDvd: {
        std::string list;
        for (auto const& location : error.languages)
            list += fmt::format("{}  {}", list.empty() ? "" : "\n", location.string());
        return fmt::format("{} holds Zelk's DVD: give the folder of one of its languages:\n{}", folder, list);
    }
    case Error::Folder:
        return fmt::format("{}: {}", folder, folder_check::message(error.folder));
    case Error::DamagedImage:
        return fmt::format("{}: {}", folder, quelvara_data::message(error.image));
    case Error::OutOfMemory:
        return fmt::format("{}: {}", folder, message(error.error));
    }
    // No program of game 1 is the last of the openers' answers: the folder
    // holds none of the five games, and the player is told what each one's
    // folder holds rather than of game 1's program alone.
    if (error.game.kind == quelvara_data::GameError::Kind::ExeNotFound) {
        std::error_code ec;
        // A folder is called missing only when the query itself succeeded; if exists fails, ec is
        // set and the general text is given.
        if (!fs::exists(error.path, ec) && !ec)
            return fmt::format("{}: no such folder", folder);
        return fmt::format("{}: {}", folder, kNoGameText);
    }
    return fmt::format("{}: {}", folder, quelvara_data::message(error.game));
}

// The first disc image in the folder that does not open, with its error:
// such an image, rather than a missing program, is why the folder failed.
std::optional<std::pair<fs::path, quelvara_data::DiscImageError>> damaged_image_in(fs::path const& folder)
{
    auto entries = quelvara_base::list_folder(folder);
    if (!entries)
        return std::nullopt;
    // Sorting makes the answer the first by name, whatever order the folder was listed in.
    std::sort(entries->begin(), entries->end());
    for (auto const& entry : *entries) {
        std::error_code ec;
        if (!fs::is_regular_file(entry, ec) || !quelvara_data::is_disc_image_name(entry))
            continue;
        auto image = quelvara_data::DiscImage::open(entry);
        if (!image)
            return std::pair { entry, image.error() };
        // An image can open and still be cut short; it is reported as Truncated.
        if ((*image)->cut_short())
            return std::pair { entry, quelvara_data::DiscImageError::Truncated };
    }
    return std::nullopt;
}

std::expected<OpenedGame1, OpenError> open_game(fs::path const& folder)
{
    OpenError error;
    error.path = folder;
    // NotFound is let through because a DVD language path may lead into images at the root without
    // existing on disk. A path that is truly missing is told so later by text.
    if (auto checked = folder_check::check(folder); !checked && checked.error() != folder_check::Error::NotFound) {
        error.error = Error::Folder;
        error.folder = checked.error();
        return std::unexpected(error);
    }
    // A starting value only: open_with_kind replaces it, or the catch returns before it is read.
    std::expected<OpenedGame1, GameError> opened = std::unexpected(GameError {});
    try {
        opened = open_with_kind(folder);
    } catch (std::bad_alloc const&) {
        error.error = Error::OutOfMemory;
        return std::unexpected(error);
    }
    if (opened)
        return std::move(*opened);
    // A path that already names a language is not answered with the whole-DVD message, which asks
    // for such a folder.
    if (!dvd_language_of(folder)) {
        if (auto locations = dvd_locations(folder); !locations.empty()) {
            error.error = Error::WholeDvd;
            error.languages = std::move(locations);
            return std::unexpected(error);
        }
    }
    auto kind = opened.error().kind;
    // A damaged image explains a program or archives that were not found, but not the other
    // errors, so the images are opened only for these two kinds.
    if (kind == GameError::Kind::ExeNotFound || kind == GameError::Kind::NoArchives) {
        if (auto damaged = damaged_image_in(folder)) {
            error.error = Error::DamagedImage;
            // The path changes from the folder to the image, so that the message names the file at
            // fault.
            error.path = damaged->first;
            error.image = damaged->second;
            return std::unexpected(error);
        }
    }
    error.game = opened.error();
    return std::unexpected(error);
}

} // namespace quelvara_app::desktop
