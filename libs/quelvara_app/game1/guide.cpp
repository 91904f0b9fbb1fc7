// The guide texts for folders that are not game 1, and the unknown-edition report.
#include "quelvara_app/game1/guide.h"

#include "quelvara_base/regular_file.h"
#include "quelvara_formats/md5.h"
#include "quelvara_formats/pe.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace quelvara_app::guide {

namespace {

using quelvara_data::GameError;

// Chooses the advice shown when a folder does not open as game 1, and gathers the identifiers of
// an edition the program does not know. explain picks a text by the error's kind and passes the
// folder's file names to no_executable or missing_discs where the advice depends on them.
// EditionReport::collect reads sizes and checksums from a file source, issue lays them out as a
// Markdown title and body, and url packs both into a link that opens a new report.
constexpr std::uint64_t kHeadBytes = 5000;
// Caps the names listed in the report, and with them the length of the link that url builds.
constexpr std::size_t kMaxNames = 60;

// Extensions are given without their dot. The size test comes first because it keeps the index of
// the dot from wrapping below zero: "iso" is refused, "disc1.iso" has its dot at 9 - 3 - 1 = 5 and
// matches.
bool ends_with_extension(std::string_view name, std::initializer_list<std::string_view> extensions)
{
    return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view ext) {
        return name.size() > ext.size() && name.ends_with(ext) && name[name.size() - ext.size() - 1] == '.';
    });
}

bool any_name(std::vector<std::string> const& names, auto const& test) { return std::any_of(names.begin(), names.end(), test); }

// The comparison is exact and the wanted names in this file are lower case, so callers have to
// pass the folder's names in lower case.
bool has_name(std::vector<std::string> const& names, std::string_view wanted)
{
    return any_name(names, [&](std::string const& n) { return n == wanted; });
}

// The tests run in order and the first match decides, so a folder with several kinds of files gets
// one answer. Moving a test changes what mixed folders are told.
std::string no_executable(std::vector<std::string> const& names, std::string_view folder)
{
    // A video_ts folder is found on other DVDs too, so it counts only together with autorun.exe;
    // either side folder is enough alone.
    if (has_name(names, "face_a") || has_name(names, "face_b") || (has_name(names, "autorun.exe") && has_name(names, "video_ts")))
        return fmt::format("{} holds Zelk's DVD of the game: choose the language to play in the game library (each language found is listed), "
                           "or choose the folder that holds the DVD's FACE_A or FACE_B folder, the DVD drive, or the folder of the images of its sides.",
            folder);
    if (any_name(names, [](std::string const& n) { return ends_with_extension(n, { "iso", "bin", "cue", "mdf", "mds", "nrg", "img", "chd" }); }))
        return fmt::format("The folder {} holds disc images that Quelvara Brisel cannot read (it reads .iso, .bin, .img, .mdf and .nrg images of the "
                           "game's CDs, not compressed ones).\n\nOpen each image (double-click it on Windows 10 and later, or use 7-Zip) and copy "
                           "quelvara.exe from disc 1 and BIGCD1.BIG to BIGCD4.BIG from the four discs into one folder, then choose that folder.",
            folder);
    if (any_name(names, [](std::string const& n) { return n.starts_with("setup_quelvara") || ends_with_extension(n, { "pkg" }); }))
        return fmt::format("The folder {} holds the Shelfmark Store installer, not the installed game.\n\nRun the installer first, then choose the "
                           "folder where it installed the game.",
            folder);
    // Stands before the test for zip, 7z and rar: a folder with bigcd1.big and a zip is told about
    // the missing program, not to extract the zip.
    if (any_name(names, [](std::string const& n) { return n.size() >= 5 && n.starts_with("bigcd"); }))
        return fmt::format("The folder {} holds game archives but not quelvara.exe.\n\nCopy quelvara.exe from the first disc of the CD into this "
                           "folder: Quelvara Brisel reads the game's tables from it (it never runs it).",
            folder);
    if (any_name(names, [](std::string const& n) { return ends_with_extension(n, { "zip", "7z", "rar" }); }))
        return fmt::format("The folder {} holds archives (zip, 7z, rar).\n\nExtract them first (disc images inside them can then be read as they "
                           "are), then choose the folder that holds the extracted files.",
            folder);
    // Reached when no name gave a hint, and also for an empty folder.
    return fmt::format("The folder {} does not hold any of the games Quelvara Brisel plays.\n\nChoose the folder that holds the game's "
                       "program or data: quelvara.exe for Quelvara: Driftlore (the game's installation folder from Shelfmark Store, or a "
                       "folder where you copied quelvara.exe and BIGCD1.BIG to BIGCD4.BIG from the CD), quelvara2.exe for Quelvara II, "
                       "Game.exe, Quelvara3.exe or Farshore 2.exe and Datas for Quelvara III, Quelvara Tidefall.exe for Quelvara Tidefall, "
                       "or DATAS.cab (or the installed game's folder) for Hollowmere.",
        folder);
}

std::string missing_discs(std::vector<std::string> const& names, std::string_view folder, std::vector<std::uint8_t> const& discs)
{
    std::vector<std::string> items;
    // One image among the names is enough to ask for images rather than loose files: with discs 2
    // and 4 missing the text ends in "disc 2, disc 4".
    if (any_name(names, [](std::string const& n) { return ends_with_extension(n, { "iso", "bin", "img", "mdf", "nrg" }); })) {
        for (auto d : discs)
            items.push_back(fmt::format("disc {}", d));
        return fmt::format("The disc images in {} hold the game, but not all of its four discs. Add the images of: {}.", folder,
            fmt::join(items, ", "));
    }
    // The disc number serves as the file number too, as each disc holds the archive of its own
    // number: 3 gives BIGCD3.BIG, from disc 3.
    for (auto d : discs)
        items.push_back(fmt::format("\u2022 BIGCD{0}.BIG, from disc {0}", d));
    return fmt::format("The folder {} holds the game, but not all of it.\n\nThe CD release spreads its files over four discs, one BIGCD file "
                       "each. Copy these files into the folder:\n{}\n\n(Installing from the CD only copies a few files: the game then reads "
                       "the rest from the disc, which Quelvara Brisel does not do.)",
        folder, fmt::join(items, "\n"));
}

} // namespace

std::string md5_hex(std::span<const std::uint8_t> bytes)
{
    auto digest = quelvara_formats::md5::digest(bytes);
    return quelvara_formats::md5::hex(digest);
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: é gives
// %C3%A9. The characters kept are the unreserved ones of a URL; a space becomes %20, not a plus
// sign.
std::string percent_encode(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and print as -3D instead of
        // C3.
        auto b = static_cast<unsigned char>(c);
        bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
        if (keep)
            out += c;
        else
            out += fmt::format("%{:02X}", b);
    }
    return out;
}

// Gives no report when quelvara.exe cannot be read, whereas missing archives just shorten it. The
// names are taken by value, so sorting and cutting them leaves the caller's list alone.
std::optional<EditionReport> EditionReport::collect(quelvara_data::FileSource const& source, std::vector<std::string> names, bool from_images)
{
    auto exe = source.read("quelvara.exe");
    if (!exe)
        return std::nullopt;
    EditionReport report;
    for (int n = 1; n <= 4; ++n) {
        auto name = fmt::format("BIGCD{}.BIG", n);
        auto size = source.size(name);
        // An absent archive is skipped, so the report lists the ones that were found.
        if (!size)
            continue;
        // Only the head is read and hashed, not the whole archive; one shorter than 5000 bytes is
        // read to its end.
        auto head = source.read_at(name, 0, std::min(*size, kHeadBytes));
        if (head)
            report.files.push_back({ name, *size, md5_hex(*head) });
    }
    // Sorted before the cut, so the names kept are the first 60 in order and do not depend on how
    // the folder was listed.
    std::sort(names.begin(), names.end());
    if (names.size() > kMaxNames)
        names.resize(kMaxNames);
    report.names = std::move(names);
    // A program without a readable PE header is still reported: its timestamp is not set here, and
    // issue writes "none" for an empty one.
    if (auto stamp = quelvara_formats::pe::timestamp(*exe))
        report.timestamp = *stamp;
    report.md5 = md5_hex(*exe);
    // first must not be asked for more bytes than the span has, hence the minimum: a program of
    // 3000 bytes is hashed whole, and both checksums are then equal. The report's text spells out
    // 5000, so it has to change along with kHeadBytes.
    report.md5_head = md5_hex(std::span(*exe).first(static_cast<std::size_t>(std::min<std::uint64_t>(exe->size(), kHeadBytes))));
    report.exe_size = exe->size();
    report.from_images = from_images;
    return report;
}

// The caller supplies the system and version strings, which go into the body as they are; nothing
// is sent from here.
std::pair<std::string, std::string> EditionReport::issue(std::string_view system, std::string_view version) const
{
    std::string title = fmt::format("New edition: quelvara.exe of {} bytes", exe_size);
    std::string body = "Quelvara Brisel did not recognise this edition of the game.\n\n"
                       "**Where does this copy come from?** (CD with its language and publisher, DVD, download, patch...): \n\n"
                       "## Identifiers (filled in by Quelvara Brisel)\n\n"
                       "| | |\n|---|---|\n";
    // This row and the ones after it continue the Markdown table begun in the text above, so no
    // blank line may come between them.
    body += fmt::format("| quelvara.exe size | {} |\n", exe_size);
    // Padded to eight hex digits: 0x1a2b is written as 0x00001a2b.
    body += fmt::format("| PE timestamp | {} |\n", timestamp ? fmt::format("0x{:08x}", *timestamp) : std::string("none"));
    body += fmt::format("| md5 | `{}` |\n", md5);
    body += fmt::format("| md5 of the first 5000 bytes | `{}` |\n", md5_head);
    body += fmt::format("| read from disc images | {} |\n", from_images ? "yes" : "no");
    for (auto const& f : files)
        body += fmt::format("| {} | {} bytes, head md5 `{}` |\n", f.name, f.size, f.md5_head);
    // The leading newline leaves an empty line that ends the table; without it the file names
    // would be taken for another row.
    body += fmt::format("\nFiles in the folder: {}\n\n", fmt::join(names, ", "));
    body += fmt::format("{} on {}\n", version, system);
    return { std::move(title), std::move(body) };
}

std::string EditionReport::url(std::string_view system, std::string_view version) const
{
    auto [title, body] = issue(system, version);
    // Title and body are encoded because an ampersand or a hash sign in a file name would
    // otherwise cut the body short. The label is written already encoded, and kNewIssueUrl must
    // not hold a question mark of its own, as one is added here.
    return fmt::format("{}?labels=new%20edition&title={}&body={}", kNewIssueUrl, percent_encode(title), percent_encode(body));
}

std::string explain(std::vector<std::string> const& names, std::string_view folder, GameError const& error)
{
    // There is no default case: a kind not listed leaves the switch and gets the answer based on
    // the file names at the end.
    switch (error.kind) {
    case GameError::Kind::ExeNotFound:
        return no_executable(names, folder);
    case GameError::Kind::UnknownBuild:
        return fmt::format(
            "The folder {} holds an quelvara.exe ({} bytes) that Quelvara Brisel does not know: an edition of the game that is not supported "
            "yet.\n\nSupported: the English CD (1997 and 2001), the French CD (1997), the German CD (1997), the Dutch CD (1997), the Swedish CD "
            "(1997), the Spanish CD (1997), the Italian CD (1997), the Chinese CDs (1998, 1999), the CD with Zelk's patch 1.01, Zelk's DVD "
            "(1998: English, French, German, Dutch, Spanish, Italian, Swedish, Japanese), the Gilded Edition, and Shelfmark Store (English, "
            "French, German, Spanish, Italian).\n\nYou can help support your edition: report it to the project. The report opens on the "
            "project's page on its code-hosting site, filled in with the identifiers of the game's files (their sizes and checksums, no "
            "personal data); nothing is sent until you submit it there.",
            folder, error.exe_size);
    case GameError::Kind::NoArchives:
        return fmt::format("The folder {} holds quelvara.exe but none of the game's archives (BIGCD1.BIG to BIGCD4.BIG).\n\nIf you installed the "
                           "game from its CD, the installation only holds a few files: copy BIGCD1.BIG to BIGCD4.BIG from the four discs into "
                           "this folder (each disc holds one).",
            folder);
    case GameError::Kind::MissingDiscs:
        return missing_discs(names, folder, error.discs);
    // The side is the one that holds the wanted language, as open_with_kind fills it in, so it is
    // the side to turn to.
    case GameError::Kind::OtherSide:
        return fmt::format("This version is on the other side of the DVD.\n\nTurn the disc over (side {}) and play it again, or give Quelvara "
                           "Brisel the images (or copies) of both sides in one folder.",
            error.side);
    case GameError::Kind::DamagedArchive:
        return fmt::format("{} in the folder {} is damaged: the file is shorter than its own table of contents says, as when a copy "
                           "stopped half way.\n\nCopy {} again from the game's disc (or from the installation it came from), then "
                           "play again.",
            error.file, folder, error.file);
    // An empty reason counts as a refusal by the system. The reason is compared as text, so it
    // matches only if it has exactly the wording of quelvara_base::message for PermissionDenied.
    case GameError::Kind::Unreadable:
        // Only a refusal of the system is mended by the file's rights; a
        // file that is empty, no archive, a folder or too large is not the
        // game's and wants copying again.
        if (error.reason.empty() || error.reason == quelvara_base::message(quelvara_base::OpenError::PermissionDenied))
            return fmt::format("{} in the folder {} cannot be read: permission denied.\n\nAllow your user to read the game's files (for "
                               "example: chmod -R a+rX on the folder), then play again.",
                error.file, folder);
        return fmt::format("{} in the folder {} cannot be read: {}.\n\nCopy {} again from the game's disc (or from the installation it "
                           "came from), then play again.",
            error.file, folder, error.reason, error.file);
    case GameError::Kind::SideIncomplete:
        return fmt::format("{} holds a language of Zelk's DVD without the folders its side shares (CYCLO, DIALOG, PUZZLES, UBB_VUE, WAM).\n\n"
                           "Choose the whole side (the folder holding FACE_A or FACE_B), the DVD drive, or the folder of the images of the sides.",
            folder);
    }
    return no_executable(names, folder);
}

} // namespace quelvara_app::guide
