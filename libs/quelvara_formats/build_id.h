// Identification of a game's executable against its table of known builds
// by size, PE time stamp and MD5 digest (games 2 and 3), and the report of
// an executable no row names, which the player can paste into a bug report.
#pragma once

#include "quelvara_formats/md5.h"
#include "quelvara_formats/pe.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quelvara_formats::build_id {

using quelvara_base::Bytes;

enum class BuildError : std::uint8_t {
    NotPe,         // the image is not a Windows executable
    UnlistedBuild, // a Windows executable of no known build
};

// Why no row matched, with what identifies the image when it is a PE image.
struct ExeError {
    BuildError kind = BuildError::NotPe;
    std::string md5 {};          // UnlistedBuild: 32 lower-case hexadecimal digits
    std::uint64_t size = 0;      // UnlistedBuild: image bytes
    std::uint32_t timestamp = 0; // UnlistedBuild: PE time stamp
    friend bool operator==(ExeError const&, ExeError const&) = default;
};

// The message of an error, naming the game ("Quelvara II") whose builds
// were searched.
std::string message(ExeError const& error, std::string_view game);

// The first row whose `exe_size`, `pe_timestamp` and `md5` are the image's.
template<class Row>
std::expected<Row, ExeError> identify(Bytes image, std::span<const Row> rows)
{
    auto timestamp = pe::timestamp(image);
    if (!timestamp)
        return std::unexpected(ExeError { BuildError::NotPe });
    auto const digest = md5::digest(image);
    for (auto const& row : rows) {
        if (row.exe_size == image.size() && row.pe_timestamp == *timestamp && row.md5 == digest)
            return row;
    }
    return std::unexpected(ExeError { BuildError::UnlistedBuild, md5::hex(digest), image.size(), *timestamp });
}

} // namespace quelvara_formats::build_id
