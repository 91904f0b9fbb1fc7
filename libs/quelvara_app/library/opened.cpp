// Opening a library folder as whichever game it holds, and its row text.
#include "quelvara_app/library/opened.h"

#include "quelvara_app/extra_builds.h"
#include "quelvara_app/game5/q5.h"
#include "quelvara2_data/files.h"
#include "quelvara3_data/files.h"
#include "quelvara_base/log.h"
#include "quelvara_data/files.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <type_traits>

namespace quelvara_app::desktop {

namespace fs = std::filesystem;
using setup::GameKind;

namespace {

// Recognises which game a folder holds and either opens it or describes it as a row of the
// library. open_any and describe both start from setup::kind_of, treat an unrecognised folder as
// Driftlore and then ask the same readers. open_any passes on the reader's own error, wrapped with
// the game kind, and message turns it into text. describe does not fail: a refusal becomes a row
// with a short reason.
constexpr std::string_view kOpenedLog = "quelvara_app::desktop";
constexpr char kNoLongerHolds[] = "Not found: this folder no longer holds the game";
// Chosen when the place itself cannot be reached, whereas kNoLongerHolds is for a place that lacks
// the game.
constexpr char kMoved[] = "Not found: the folder was moved, renamed, or is on a drive not plugged in";

std::string not_supported(GameKind kind) { return fmt::format("Not found: an edition of {} not supported yet", title_of(kind)); }

// True when the path's metadata can be read.
bool readable(fs::path const& p)
{
    // The error code form does not throw; an error such as a denied permission counts as not
    // readable, like a missing path.
    std::error_code ec;
    auto status = fs::status(p, ec);
    return !ec && fs::exists(status);
}

std::expected<std::string, quelvara3_data::OpenError> quelvara3_label(fs::path const& folder)
{
    // The files are opened just to learn the edition and are closed on return; only the label or
    // the error goes out.
    auto files = quelvara3_data::Q3Files::open_dir(folder, extra_builds::quelvara3_builds());
    if (!files)
        return std::unexpected(files.error());
    return files->edition_label();
}

// Builds the row of a folder that cannot be used, with both flags off. The player sees label,
// while the reader's fuller error goes only to the log.
LauncherEntry not_found(fs::path const& folder, std::optional<GameKind> kind, std::string label, std::string_view error)
{
    quelvara_base::log::info(kOpenedLog, "{}: {}", folder.string(), error);
    return LauncherEntry { folder, std::move(label), false, false, kind };
}

LauncherEntry describe_quelvara2(fs::path const& folder)
{
    using quelvara2_data::OpenErrorKind;
    auto files = quelvara2_data::Q2Files::open_dir(folder, {}, extra_builds::quelvara2_editions());
    if (files)
        return LauncherEntry { folder, files->label(), true, false, GameKind::Quelvara2 };
    std::string label;
    switch (files.error().kind) {
    case OpenErrorKind::NoExe:
        label = kNoLongerHolds;
        break;
    // These three mean that a program was found but not accepted, so the row speaks of the edition
    // rather than of a missing game.
    case OpenErrorKind::Exe:
    case OpenErrorKind::Empty:
    case OpenErrorKind::Cut:
        label = not_supported(GameKind::Quelvara2);
        break;
    case OpenErrorKind::NoDisc:
        label = "Not found: Quelvara II's discs are not in this folder";
        break;
    case OpenErrorKind::Unreadable:
        label = fmt::format("Not found: Quelvara II's program {} cannot be read", files.error().file);
        break;
    }
    return not_found(folder, GameKind::Quelvara2, std::move(label), quelvara2_data::message(files.error()));
}

LauncherEntry describe_quelvara3(fs::path const& folder)
{
    using quelvara3_data::OpenErrorKind;
    auto label = quelvara3_label(folder);
    if (label)
        return LauncherEntry { folder, std::move(*label), true, false, GameKind::Quelvara3 };
    // A missing program or missing data files mean that the game is gone; every other error is
    // shown as an unsupported edition.
    bool gone = label.error().kind == OpenErrorKind::NoExe || label.error().kind == OpenErrorKind::NoDatas;
    return not_found(folder, GameKind::Quelvara3, gone ? std::string(kNoLongerHolds) : not_supported(GameKind::Quelvara3),
        quelvara3_data::message(label.error()));
}

LauncherEntry describe_driftlore(fs::path const& folder, std::optional<GameKind> kind)
{
    auto dvd = dvd_language_of(folder);
    // A folder of unknown kind becomes Driftlore once a DVD language is found for it. Otherwise
    // the kind stays empty in the row, even if opening succeeds.
    if (!kind && dvd)
        kind = GameKind::Driftlore;
    auto opened = open_with_kind(folder);
    if (opened) {
        // Wraps the game in an Opened only to take its label, so the row shows the same text as a
        // game opened by open_any.
        Opened value { Opened::Driftlore { opened->from_images, std::make_unique<quelvara_data::Game>(std::move(opened->game)) } };
        return LauncherEntry { folder, value.label(), true, false, kind };
    }
    auto const& error = opened.error();
    // The DVD is in reach and merely needs turning over, so this row says which side to use and
    // skips not_found and its log line.
    if (error.kind == quelvara_data::GameError::Kind::OtherSide) {
        std::string_view language = dvd ? dvd->first.language : std::string_view {};
        return LauncherEntry { folder, fmt::format("Not found: {} is on the other side of the DVD (turn it over: side {})", language, error.side),
            false, false, kind };
    }
    std::string label = kNoLongerHolds;
    // The folder counts as moved only if neither it nor the DVD's path can be read. With the DVD
    // still readable, the text stays that the game is no longer there.
    if (!readable(folder) && !(dvd && readable(dvd->second)))
        label = kMoved;
    return not_found(folder, kind, std::move(label), quelvara_data::message(error));
}

} // namespace

// Uses the kind's number as an index, so the titles must stand in the order of GameKind.
std::string_view title_of(GameKind kind) { return kGameTitles[static_cast<std::size_t>(kind)]; }

std::span<const std::string_view> label_titles(GameKind kind)
{
    // Stops the build if the first Quelvara5 title ever differs from the common table, since
    // title_of and this function must agree on it.
    static_assert(q5::kTitles[0] == kGameTitles[static_cast<std::size_t>(GameKind::Quelvara5)]);
    if (kind == GameKind::Quelvara5)
        return q5::kTitles;
    // The other kinds have one title each: a view of one element inside the table, with nothing
    // copied.
    return std::span(kGameTitles).subspan(static_cast<std::size_t>(kind), 1);
}

std::string cannot_identify_text(GameKind kind)
{
    return fmt::format("this build of Quelvara Brisel cannot identify the edition of {} yet", title_of(kind));
}

std::string Opened::label() const
{
    // Driftlore builds its text from the opened game; the other kinds stored theirs when they were
    // opened.
    if (auto const* game1 = std::get_if<Driftlore>(&value)) {
        auto edition = game1->game->edition().text();
        if (game1->from_images)
            return fmt::format("{}, {}, from disc images", title_of(GameKind::Driftlore), edition);
        return fmt::format("{}, {}", title_of(GameKind::Driftlore), edition);
    }
    return std::visit(
        [](auto const& other) -> std::string {
            // visit compiles this for every alternative, Driftlore included although it has
            // returned above. An alternative without a label member gives an empty text instead of
            // failing to compile.
            if constexpr (requires { other.label; })
                return other.label;
            else
                return {};
        },
        value);
}

quelvara3_data::Q3Files open_quelvara3(fs::path const& folder, std::vector<fs::path> const& disc_folders,
    quelvara3_data::exe::BuildTable const& builds)
{
    return quelvara3_data::Q3Files::with_discs(std::make_shared<quelvara_data::StdDir>(folder), folder, disc_folders, builds);
}

std::string message(AnyOpenError const& error)
{
    return std::visit(
        [&error](auto const& reason) -> std::string {
            using Reason = std::decay_t<decltype(reason)>;
            // An empty reason means that only the kind is known, so the text is made from it.
            if constexpr (std::is_same_v<Reason, std::monostate>)
                return cannot_identify_text(error.kind);
            else if constexpr (std::is_same_v<Reason, quelvara_data::GameError>)
                return quelvara_data::message(reason);
            else if constexpr (std::is_same_v<Reason, quelvara2_data::OpenError>)
                return quelvara2_data::message(reason);
            else if constexpr (std::is_same_v<Reason, quelvara4_data::files::OpenError>)
                return quelvara4_data::files::message(reason);
            else if constexpr (std::is_same_v<Reason, setup::Quelvara5Refusal>)
                return reason.text;
            else
                return quelvara3_data::message(reason);
        },
        error.reason);
}

std::expected<Opened, AnyOpenError> open_any(fs::path const& folder)
{
    auto kind = setup::kind_of(folder);
    // Only the switch uses the fallback; kind itself stays empty for an unrecognised folder.
    switch (kind.value_or(GameKind::Driftlore)) {
    case GameKind::Quelvara2: {
        auto files = quelvara2_data::Q2Files::open_dir(folder, {}, extra_builds::quelvara2_editions());
        if (!files)
            return std::unexpected(AnyOpenError { GameKind::Quelvara2, files.error() });
        return Opened { Opened::Quelvara2 { files->label() } };
    }
    case GameKind::Quelvara3: {
        auto label = quelvara3_label(folder);
        if (!label)
            return std::unexpected(AnyOpenError { GameKind::Quelvara3, label.error() });
        return Opened { Opened::Quelvara3 { std::move(*label) } };
    }
    case GameKind::Quelvara4:
        return open_quelvara4(folder);
    case GameKind::Quelvara5: {
        auto edition = quelvara5_edition(folder);
        // Reading *kind is valid here: the fallback is Driftlore, so this case is reached only
        // when kind holds a value.
        if (!edition)
            return std::unexpected(AnyOpenError { *kind, std::move(edition.error()) });
        return Opened { Opened::Quelvara5 { std::move(edition->label) } };
    }
    case GameKind::Driftlore:
        // Driftlore goes on below the switch, together with the folders of unknown kind.
        break;
    }
    auto opened = open_with_kind(folder);
    if (!opened)
        return std::unexpected(AnyOpenError { GameKind::Driftlore, opened.error() });
    // Opened owns the game from here on through the unique pointer; the other kinds keep no more
    // than their label.
    return Opened { Opened::Driftlore { opened->from_images, std::make_unique<quelvara_data::Game>(std::move(opened->game)) } };
}

LauncherEntry describe(fs::path const& folder)
{
    auto kind = setup::kind_of(folder);
    switch (kind.value_or(GameKind::Driftlore)) {
    case GameKind::Quelvara2:
        return describe_quelvara2(folder);
    case GameKind::Quelvara3:
        return describe_quelvara3(folder);
    case GameKind::Quelvara4:
        return describe_quelvara4(folder);
    case GameKind::Quelvara5:
        return describe_quelvara5(folder, quelvara5_edition(folder));
    case GameKind::Driftlore:
        break;
    }
    // Passes the kind as found, possibly empty, because describe_driftlore decides itself whether
    // the folder may be called Driftlore.
    return describe_driftlore(folder, kind);
}

std::expected<Opened, AnyOpenError> open_quelvara4(fs::path const& folder, q4::Builds const& builds)
{
    // The same lookup as in describe_quelvara4, so with equal builds a folder that opens is also
    // described as found.
    auto label = q4::label(folder, builds);
    if (!label)
        return std::unexpected(AnyOpenError { GameKind::Quelvara4, label.error() });
    return Opened { Opened::Quelvara4 { std::move(*label) } };
}

LauncherEntry describe_quelvara4(fs::path const& folder, q4::Builds const& builds)
{
    auto label = q4::label(folder, builds);
    if (label)
        return LauncherEntry { folder, std::move(*label), true, false, GameKind::Quelvara4 };
    using quelvara4_data::files::OpenErrorKind;
    // Stands for every error other than the two picked out below.
    std::string shown = kNoLongerHolds;
    if (label.error().kind == OpenErrorKind::Exe)
        shown = not_supported(GameKind::Quelvara4);
    // A program that is there but damaged is neither gone nor of another
    // edition: the entry says which file it is.
    if (label.error().kind == OpenErrorKind::Damaged)
        shown = fmt::format("Not found: Quelvara Tidefall's program {} cannot be used", quelvara4_data::files::kProgramName);
    return not_found(folder, GameKind::Quelvara4, std::move(shown), quelvara4_data::files::message(label.error()));
}

// Reduces the reader's edition to the label and whether it can be copied, and its error to a
// refusal. Both open_any and describe use it, so they judge a folder alike.
std::expected<Quelvara5Edition, setup::Quelvara5Refusal> quelvara5_edition(fs::path const& place)
{
    auto edition = q5::edition(place);
    if (!edition)
        return std::unexpected(setup::refusal_of(edition.error()));
    return Quelvara5Edition { std::move(edition->description), edition->can_copy };
}

// Takes the finished result instead of opening the folder itself, so the caller decides how the
// edition was found.
LauncherEntry describe_quelvara5(fs::path const& folder, std::expected<Quelvara5Edition, setup::Quelvara5Refusal> const& opened)
{
    if (opened)
        return LauncherEntry { folder, opened->label, true, opened->copyable, GameKind::Quelvara5 };
    auto const& refusal = opened.error();
    // A list of discs still needed marks a CD that can be copied, not a failure: both flags are
    // on, although open_any refuses the same folder. With 2 and 3 in the list the text ends in
    // "(2, 3 still needed)".
    if (refusal.still_needed)
        return LauncherEntry { folder, fmt::format("Hollowmere (2007), a CD: copy the three CDs to play ({} still needed)", fmt::join(*refusal.still_needed, ", ")),
            true, true, GameKind::Quelvara5 };
    // Any other refusal is shown as a missing game, and its own text goes to the log.
    return not_found(folder, GameKind::Quelvara5, kNoLongerHolds, refusal.text);
}

} // namespace quelvara_app::desktop
