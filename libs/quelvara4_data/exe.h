// The 3D edition's program "Quelvara Tidefall.exe": the table of its known
// builds and the identification of a program against it.
#pragma once

#include "quelvara_formats/build_id.h"
#include "quelvara_formats/md5.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_data::exe {

using Bytes = std::span<const std::uint8_t>;
using Md5 = quelvara_formats::md5::Md5;

// One known build of the program.
struct ExeBuild {
    std::string id;              // stable name; selects the video colour table
    std::string label;           // the edition's name in the game library
    std::uint64_t size = 0;      // bytes
    Md5 md5 {};                  // digest of the whole program
    std::uint32_t timestamp = 0; // COFF TimeDateStamp
    // The video colour table of a row that tests add for a generated
    // program (768 little-endian u32); empty for real builds, whose table
    // is read out of the program itself.
    std::vector<std::uint8_t> colour_table {};
    friend bool operator==(ExeBuild const&, ExeBuild const&) = default;
};

using ExeErrorKind = quelvara_formats::build_id::BuildError;
using ExeError = quelvara_formats::build_id::ExeError;

std::string message(ExeError const& error);

// The program's table names its identifying fields `size`, `timestamp` and
// `md5`.
struct ExeBuildFields {
    static std::uint64_t size(ExeBuild const& row) { return row.size; }
    static std::uint32_t timestamp(ExeBuild const& row) { return row.timestamp; }
    static Md5 const& digest(ExeBuild const& row) { return row.md5; }
};

// The builds searched by `identify`. Tests add rows for the programs they
// generate.
class BuildTable : public quelvara_formats::build_id::Table<ExeBuild, ExeBuildFields> {
public:
    static BuildTable const& shipped();
};

std::expected<ExeBuild, ExeError> identify(Bytes image, BuildTable const& table = BuildTable::shipped());

// Adds the "quelvara4-build" rows (id, label, size, timestamp, md5 and an
// optional colour_table file of 3072 bytes) of a file of extra build rows;
// the number added, or the first row that does not read. A colour table
// that cannot be read leaves the row without one (with a warning).
std::expected<std::size_t, quelvara_formats::build_id::ExtraRowsFailure> add_rows(BuildTable& builds,
    std::span<const quelvara_formats::build_id::ExtraRow> rows);

// Two lower-case hexadecimal digits a byte.
inline std::string hex(Bytes bytes) { return quelvara_formats::md5::hex(bytes); }

} // namespace quelvara4_data::exe
