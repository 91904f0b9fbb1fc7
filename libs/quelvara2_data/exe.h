// Game 2's executables: the table of known builds and the identification of
// an executable against it.
#pragma once

#include "quelvara_formats/build_id.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace quelvara2_data {

using Bytes = std::span<const std::uint8_t>;
using Md5 = quelvara_formats::md5::Md5;

// One known build of the game-2 executable.
struct Build {
    Md5 md5;                        // digest of the whole executable
    std::string id;                 // stable name of the build
    std::string label;              // the edition's name in the game library
    std::string version;            // the version text the build shows
    std::uint64_t exe_size;         // bytes
    std::uint32_t pe_timestamp;     // COFF TimeDateStamp
    std::uint32_t name_records_at;  // place sounds: 16-byte name records (virtual address)
    std::uint32_t records_from;     // place sounds: 20-byte records, first (virtual address)
    std::uint32_t records_to;       // place sounds: 20-byte records, end (virtual address)
    std::uint8_t flag_a;            // read by the subtitle drawing and the host's window events
    std::uint8_t flag_b;            // read by the menu
    std::uint8_t flag_c;            // set when the build shows a film's dialogue in the 800x600 screen
};

using ExeErrorKind = quelvara_formats::build_id::BuildError;
using ExeError = quelvara_formats::build_id::ExeError;

std::string message(ExeError const& error);

// The builds searched by `identify`, in order. The shipped rows come first;
// tests add rows for programs they generate.
class BuildTable : public quelvara_formats::build_id::Table<Build> {
public:
    static BuildTable const& shipped();
};

// Identification against the shipped table.
std::expected<Build, ExeError> identify(Bytes image);

// The row used when no executable was identified: a copy of the first row.
Build default_build();

} // namespace quelvara2_data
