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
    friend bool operator==(ExeBuild const&, ExeBuild const&) = default;
};

using ExeErrorKind = quelvara_formats::build_id::BuildError;
using ExeError = quelvara_formats::build_id::ExeError;

std::string message(ExeError const& error);

// The builds searched by `identify`. Tests add rows for the programs they
// generate.
class BuildTable {
public:
    static BuildTable const& shipped();

    void add(ExeBuild row) { m_rows.push_back(std::move(row)); }
    std::span<const ExeBuild> rows() const { return m_rows; }

    // The first row of the program's size, time stamp and digest.
    std::expected<ExeBuild, ExeError> identify(Bytes image) const;

private:
    std::vector<ExeBuild> m_rows;
};

std::expected<ExeBuild, ExeError> identify(Bytes image, BuildTable const& table = BuildTable::shipped());

// Two lower-case hexadecimal digits a byte.
inline std::string hex(Bytes bytes) { return quelvara_formats::md5::hex(bytes); }

} // namespace quelvara4_data::exe
