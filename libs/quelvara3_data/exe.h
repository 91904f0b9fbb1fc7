// Game 3's executables: the table of the known builds and the identification
// of an executable against it.
#pragma once

#include "quelvara_formats/build_id.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::exe {

using Bytes = std::span<const std::uint8_t>;
using Md5 = quelvara_formats::md5::Md5;

// Build kind of the store builds, which come without CDs.
inline constexpr std::uint8_t kStoreBuild = 4;

// One known build of the game-3 executable.
struct Build {
    Md5 md5;                    // digest of the whole executable
    std::string id;             // stable name of the build
    std::string label;          // the edition's name in the game library
    std::string exe_name;       // the executable's file name
    std::string config_name;    // the configuration file the build reads
    std::uint64_t exe_size;     // bytes
    std::uint32_t pe_timestamp; // COFF TimeDateStamp
    std::uint8_t kind;          // 4: store build without CDs
    std::uint8_t flag;          // 0 or 1, read by the engine
};

using ExeErrorKind = quelvara_formats::build_id::BuildError;
using ExeError = quelvara_formats::build_id::ExeError;

std::string message(ExeError const& error);

// The builds searched by `identify` and the launchers that mark the
// collection edition. Tests add rows for the programs they generate.
class BuildTable : public quelvara_formats::build_id::Table<Build> {
public:
    static BuildTable const& shipped();

    void add_collection_launcher(Md5 digest) { m_launchers.push_back(digest); }
    std::span<const Md5> collection_launchers() const { return m_launchers; }

private:
    std::vector<Md5> m_launchers;
};

std::expected<Build, ExeError> identify(Bytes image);

// Adds the rows of kind "quelvara3-build" to the table (other kinds are
// left to other games); the number added, or the first row that does not
// read (nothing is added then).
std::expected<std::size_t, quelvara_formats::build_id::ExtraRowsFailure> add_rows(BuildTable& builds,
    std::span<const quelvara_formats::build_id::ExtraRow> rows);

// The id of the store build that the collection edition also uses.
inline constexpr std::string_view kCollectionBuild = "quelvara3-shelfmark-2018-3473408";
// The size of the collection's "Quelvara3.exe" launcher.
inline constexpr std::uint64_t kCollectionLauncherSize = 446'464;

} // namespace quelvara3_data::exe
