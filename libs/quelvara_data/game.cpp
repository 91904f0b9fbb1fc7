// Game::open: executable, build, icon, archives and the Czech menu check;
// the edition text of a build.
#include "quelvara_data/game.h"

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"
#include "quelvara_data/files.h"
#include "quelvara_formats/pe.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quelvara_data {

namespace {

constexpr char kGameLog[] = "quelvara_data::game";

// The opening bytes of the Czech SELEMENU.TXT: a 7-byte menu prefix, then
// "ZVOLTE JMÉNO HRÁČE" in Windows-1250.
constexpr std::array<std::uint8_t, 25> kCzechMenu { 0x3C, 0x3E, 0x2C, 0x31, 0x34, 0x30, 0x3E, 0x5A, 0x56, 0x4F, 0x4C, 0x54,
    0x45, 0x20, 0x4A, 0x4D, 0xC9, 0x4E, 0x4F, 0x20, 0x48, 0x52, 0xC1, 0xC8, 0x45 };

std::optional<std::string> language_of_code(std::uint8_t code)
{
    switch (code) {
    case 2:
        return "Czech";
    case 3:
        return "Traditional Chinese";
    case 4:
        return "Simplified Chinese";
    case 5:
        return "Japanese";
    default:
        return std::nullopt;
    }
}

std::optional<std::string> language_of_word(std::string_view word)
{
    if (word.starts_with('#'))
        word.remove_prefix(1);
    auto upper = quelvara_base::ascii_uppercase(word);
    struct Prefix {
        std::string_view prefix;
        std::string_view language;
    };
    static constexpr Prefix kPrefixes[] = {
        { "NOUVEAU", "French" }, { "NEUE", "German" }, { "NIEUWE", "Dutch" }, { "NY SPELARE", "Swedish" },
        { "NUEVO", "Spanish" }, { "JUGADOR", "Spanish" }, { "NUOVO", "Italian" }, { "NOVO", "Brazilian Portuguese" },
        { "NEW", "English" },
    };
    for (auto const& p : kPrefixes) {
        if (upper.starts_with(p.prefix))
            return std::string(p.language);
    }
    return std::nullopt;
}

} // namespace

std::string message(GameError const& error)
{
    using Kind = GameError::Kind;
    switch (error.kind) {
    case Kind::ExeNotFound:
        return "quelvara.exe not found in the game directory";
    case Kind::UnknownBuild:
        return fmt::format("quelvara.exe ({} bytes) is not a known build", error.exe_size);
    case Kind::NoArchives:
        return "BIGCD1.BIG not found and no unpacked game files";
    case Kind::MissingDiscs: {
        std::string names;
        for (auto disc : error.discs) {
            if (!names.empty())
                names += ", ";
            names += fmt::format("BIGCD{}.BIG", disc);
        }
        return fmt::format("{} not found", names);
    }
    case Kind::OtherSide:
        return fmt::format("this version is on the other side of the DVD (side {})", error.side);
    case Kind::SideIncomplete:
        return "a language of the DVD without the side's CYCLO, DIALOG, PUZZLES, UBB_VUE and WAM";
    case Kind::DamagedArchive:
        return fmt::format("{} is {}", error.file, big::message(big::MountError::Damaged));
    case Kind::Unreadable:
        return fmt::format("{}: {}", error.file, error.reason);
    }
    return "unknown error";
}

std::string Edition::text() const
{
    std::string out = label;
    if (language)
        out += ", " + *language;
    out += " (";
    if (publisher)
        out += *publisher + ", ";
    if (month)
        out += fmt::format("{} {}", *month, year);
    else
        out += fmt::format("{}", year);
    out += " build)";
    return out;
}

Edition edition_of(Build const& build, std::string_view first_menu_word)
{
    Edition e;
    e.language = language_of_code(build.language_code);
    if (!e.language)
        e.language = language_of_word(first_menu_word);
    std::string_view id = build.id;
    if (id.starts_with("quelvara-shelfmark"))
        e.label = "Shelfmark Store";
    else if (id.starts_with("quelvara-patch"))
        e.label = "CD, patch 1.01";
    else if (id.starts_with("quelvara-dvd"))
        e.label = "DVD";
    else if (id.starts_with("quelvara-pe"))
        e.label = "Gilded Edition";
    else
        e.label = "CD";
    if (id == "quelvara-cd-en-687104")
        e.publisher = "US, Lumenforge";
    else if (id == "quelvara-cd-cs-714240")
        e.publisher = "Marrowgate";
    else if (id == "quelvara-cd-pt-692736")
        e.publisher = "KVX";
    if (!build.month.empty())
        e.month = build.month;
    e.year = build.year;
    return e;
}

std::expected<Game, GameError> Game::open_folder(std::filesystem::path const& folder, BuildTable const& table)
{
    return open(std::make_shared<StdDir>(folder), table);
}

Edition Game::edition() const { return edition_of(m_build, m_tables.first_menu_word); }

namespace {

// A file's name as the folder spells it.
std::string spelled(FileSource const& source, std::string_view name)
{
    if (auto const* dir = dynamic_cast<StdDir const*>(&source))
        if (auto real = dir->resolve(name))
            return quelvara_base::utf8_lossy(real->filename().native());
    return std::string(name);
}

// A file that the source lists but that cannot be read (mode 000, another
// user's, a FIFO, a folder, a loop of links, far too long), with its name as
// the folder spells it and the reason: such a file is never "not found".
std::optional<GameError> refused_file(FileSource const& source, std::string_view name)
{
    auto const reason = unreadable_reason(source, name);
    if (!reason)
        return std::nullopt;
    return GameError::unreadable(spelled(source, name), std::string(quelvara_base::message(*reason)));
}

// An archive that is there but holds no archive's header is told as empty
// or as no archive, rather than as a missing disc.
std::optional<GameError> not_an_archive(FileSource const& source, std::string_view name)
{
    auto const size = source.size(name);
    if (!size)
        return std::nullopt;
    return GameError::unreadable(std::string(name), *size == 0 ? "empty" : std::string(big::message(big::MountError::NotBig)));
}

} // namespace

std::expected<Game, GameError> Game::open(SharedSource source, BuildTable const& table)
{
    using Kind = GameError::Kind;
    // No build is larger than the table's largest: a bigger file is refused
    // before it is read into memory.
    auto exe_size = source->size("quelvara.exe");
    if (!exe_size) {
        // A FIFO or a folder of the program's name has no size, but is there.
        if (auto refused = refused_file(*source, "quelvara.exe"))
            return std::unexpected(*refused);
        return std::unexpected(GameError::of(Kind::ExeNotFound));
    }
    std::uint64_t largest = 0;
    for (auto const& row : table.rows())
        largest = std::max(largest, row.exe_size);
    if (*exe_size > largest)
        return std::unexpected(GameError::unknown_build(*exe_size));
    auto exe = source->read("quelvara.exe");
    if (!exe) {
        if (auto refused = refused_file(*source, "quelvara.exe"))
            return std::unexpected(*refused);
        return std::unexpected(GameError::of(Kind::ExeNotFound));
    }
    auto icon = exe_icon(*exe);
    auto tables = ExeTables::read(*exe, table);
    if (!tables) {
        quelvara_base::log::info(kGameLog, "quelvara.exe: {} bytes, PE time stamp {}", exe->size(),
            quelvara_formats::pe::timestamp(*exe) ? fmt::format("{:#010x}", *quelvara_formats::pe::timestamp(*exe)) : std::string("none"));
        // A program emptied or cut short (a copy that stopped) is no edition
        // of its own: the player is asked for a new copy, not told of an
        // unknown edition to report.
        if (exe->empty())
            return std::unexpected(GameError::unreadable(spelled(*source, "quelvara.exe"), "empty"));
        if (auto cut = quelvara_formats::pe::cut_short(*exe))
            return std::unexpected(GameError::unreadable(spelled(*source, "quelvara.exe"), fmt::format("cut short: {}", *cut)));
        return std::unexpected(GameError::unknown_build(exe->size()));
    }
    exe.reset();
    Build build = tables->build;

    std::string_view marker = build.marker;
    if (marker.size() > 6 && marker.starts_with("\\face_") && !source->has_dir("UBB_VUE"))
        return std::unexpected(GameError::of(Kind::SideIncomplete));

    bool const unpacked = source->has_dir("SCENAR");
    BigArchive archives(source);
    std::vector<std::uint8_t> missing;
    for (std::uint8_t disc = 1; disc <= 4; ++disc) {
        auto const name = fmt::format("BIGCD{}.BIG", disc);
        if (auto mounted = archives.mount(name); !mounted) {
            // A damaged archive would fail the game later, one member at a
            // time: the game does not start, and the player is told which.
            if (mounted.error() == big::MountError::Damaged)
                return std::unexpected(GameError::damaged_archive(name));
            if (auto refused = refused_file(*source, name))
                return std::unexpected(*refused);
            if (mounted.error() == big::MountError::NotBig)
                if (auto refused = not_an_archive(*source, name))
                    return std::unexpected(*refused);
            missing.push_back(disc);
        }
    }
    if (!unpacked && missing.size() == 4)
        return std::unexpected(GameError::of(Kind::NoArchives));
    if (!unpacked && !missing.empty())
        return std::unexpected(GameError::missing_discs(missing));
    archives.set_loose_files(unpacked);

    if (build.id == kCzechCheckBuildId) {
        auto menu = archives.read("SPRLIST\\SELEMENU.TXT");
        if (menu && menu->size() > 24 && std::memcmp(menu->data(), kCzechMenu.data(), kCzechMenu.size()) == 0) {
            if (auto czech = table.find(kCzechBuildId))
                build = *czech;
        }
    }
    quelvara_base::log::info(kGameLog, "{}: {} archive members{}", build.id, archives.member_count(),
        unpacked ? ", unpacked files" : "");
    return Game(std::move(*tables), std::move(build), std::move(icon), std::move(archives), unpacked);
}

} // namespace quelvara_data
