// The 2004 edition of game 4 as game 3's file access sees it: its editions
// and their identification, the installer discs, the second disc's check, and
// the source that turns game-3 paths into paths of the installed cd0/cd1/cd2
// tree and follows the current disc.
#pragma once

#include "quelvara_data/files.h"
#include "quelvara_formats/build_id.h"
#include "quelvara_formats/md5.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_data::tidefall2004 {

using Bytes = std::span<const std::uint8_t>;
using Md5 = quelvara_formats::md5::Md5;

// The program file of every 2004 installation, at the top of the folder.
inline constexpr std::string_view kProgramName = "Quelvara Tidefall.exe";

// The ids of the rows that share the localised program.
inline constexpr std::string_view kCollectionId = "quelvara4-collection-it-3022848";
inline constexpr std::string_view kCzechId = "quelvara4-dvd-cs-3022848";
inline constexpr std::string_view kFrenchId = "quelvara4-replay-fr-3022848";

// One edition of the 2004 release.
struct Build {
    std::string id;                 // stable edition id
    std::string label;              // the edition's name shown to the player
    std::string language;           // the edition's language, in English
    std::uint64_t exe_size = 0;     // bytes of "Quelvara Tidefall.exe"
    Md5 md5 {};                     // digest of the whole program file
    std::uint32_t pe_timestamp = 0; // COFF TimeDateStamp of the program
    bool tch_east_european = false; // the text language "tch" selects the East European character set
    friend bool operator==(Build const&, Build const&) = default;
};

using ExeErrorKind = quelvara_formats::build_id::BuildError;
using ExeError = quelvara_formats::build_id::ExeError;

std::string message(ExeError const& error);

// The editions, in order: the English CD, then the Italian collection, the
// Czech DVD and the French budget release, which share one localised program
// and are told apart by the installed text languages. Tests add rows for the
// programs they generate. `identify` gives the first row of the image's
// size, time stamp and digest, so the rows after the collection's, which
// share its program, are never given: `edition_of` reaches them by id.
class BuildTable : public quelvara_formats::build_id::Table<Build> {
public:
    static BuildTable const& shipped();
};

std::expected<Build, ExeError> identify(Bytes image, BuildTable const& table = BuildTable::shipped());

// Adds the "tidefall2004-build" rows (id, label, language, size, timestamp,
// md5, and tch_east_european 0 or 1, 0 when absent) of a file of extra build
// rows; the number added, or the first row that does not read, which adds
// nothing at all.
std::expected<std::size_t, quelvara_formats::build_id::ExtraRowsFailure> add_rows(BuildTable& builds,
    std::span<const quelvara_formats::build_id::ExtraRow> rows);

// The row refined by the installation: the collection's program with the
// Czech texts installed is the Czech DVD, with the French texts the French
// release. Other rows are returned as they are.
Build edition_of(quelvara_data::FileSource const& source, Build const& row, BuildTable const& table = BuildTable::shipped());

// The edition installed in the source's folder; none when it holds no
// program file.
using Identified = std::optional<std::expected<Build, ExeError>>;
Identified identify_install(quelvara_data::FileSource const& source, BuildTable const& table = BuildTable::shipped());
// The same of the program's bytes, read from the installation already.
std::expected<Build, ExeError> identify_program(quelvara_data::FileSource const& source, Bytes program,
    BuildTable const& table = BuildTable::shipped());
Identified identify_dir(std::filesystem::path const& folder, BuildTable const& table = BuildTable::shipped());

// "<label>, <language>".
std::string edition_label(Build const& row);

// True when the folder holds an installed 2004 edition of game 4: the program
// "Quelvara Tidefall.exe" and the folder "cd0/datas/scenar".
bool holds_tidefall_2004(std::filesystem::path const& folder);

// Which installer CD of the 2004 edition the source is, 1 to 4, or 0 when it
// is none: disc 1 holds "Quelvara Tidefall.msi" and "Data1.cab"; disc n of 2
// to 4 holds "Data<n>.cab" and "Data<n-1>1.cab".
std::uint8_t disc_number(quelvara_data::FileSource const& source);

// The voice and text languages installed (the first folder name of each of
// "cd0/datas/loc/voix" and "cd0/datas/loc/text"); each stands in for the
// other when missing, and both are empty when neither is installed.
std::pair<std::string, std::string> install_languages(quelvara_data::FileSource const& source);

// The second disc's folders an installation lacks.
struct MissingDisc2 {
    std::string label;                 // the edition label
    std::vector<std::string> missing;  // folder names below cd2/datas, in check order
    bool italian_collection = false;   // the collection's installer leaves them out
    friend bool operator==(MissingDisc2 const&, MissingDisc2 const&) = default;
};

std::string message(MissingDisc2 const& error);

// The folders of cd2/datas looked at, in check order.
inline constexpr std::string_view kDisc2Folders[] = { "spw", "warp", "binkdial", "bink", "music", "binktraj", "spf", "map" };

// Succeeds when every disc-2 folder of the install lists at least one name.
std::expected<void, MissingDisc2> check_disc2(quelvara_data::FileSource const& source, Build const& row);

// Where a path below "datas/" lives: codes below 8 in cd0, 8 to 17 in the
// current disc's folder, kNoFolder for anything else.
inline constexpr std::uint8_t kNoFolder = 255;
std::uint8_t folder_of(std::string_view rest);

// The tree path of a game-3 path with the disc given.
std::string map_path(std::string_view path, std::uint32_t disc);

// The file source over an installed 2004 edition: game-3 paths below "datas/"
// are served from cd0 or from the current disc's folder; the edition is
// identified once, on first use.
class Tidefall2004Source final : public quelvara_data::FileSource {
public:
    explicit Tidefall2004Source(quelvara_data::SharedSource install, BuildTable table = BuildTable::shipped())
        : m_install(std::move(install))
        , m_table(std::move(table))
    {
    }
    // The same with the installation's edition identified already (none:
    // of no known build): `build` gives it without reading the program.
    Tidefall2004Source(quelvara_data::SharedSource install, std::optional<Build> known, BuildTable table = BuildTable::shipped());

    std::uint32_t current_disc() const { return m_disc.load(std::memory_order_relaxed); }
    void set_current_disc(std::uint32_t disc) { m_disc.store(disc, std::memory_order_relaxed); }

    // The tree path of a game-3 path for the current disc.
    std::string map(std::string_view path) const { return map_path(path, current_disc()); }
    // The installation the tree paths are read from.
    quelvara_data::FileSource const& install() const { return *m_install; }

    // The installation's edition, identified on the first call only; none
    // when the program is missing or of no known build.
    std::optional<Build> const& build() const;

    // The installed voice and text languages.
    std::pair<std::string, std::string> install_languages() const { return tidefall2004::install_languages(*m_install); }

    std::optional<std::uint64_t> size(std::string_view path) const override { return m_install->size(map(path)); }
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        return m_install->read_at(map(path), offset, length);
    }
    bool has_dir(std::string_view path) const override { return m_install->has_dir(map(path)); }
    void read_ahead(std::string_view, std::uint64_t, std::uint64_t) const override { }
    std::optional<quelvara_data::ByteVec> read(std::string_view path) const override;
    std::optional<quelvara_data::ByteVec> read_beside(std::string_view path) const override { return m_install->read_beside(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_install->list(map(dir)); }

private:
    quelvara_data::SharedSource m_install;
    BuildTable m_table;
    mutable std::once_flag m_build_once;
    mutable std::optional<Build> m_build;
    std::atomic<std::uint32_t> m_disc { 1 };
};

} // namespace quelvara3_data::tidefall2004
