// What to tell a player whose folder does not open as game 1, and the report
// of an unknown game-1 edition that the player can file on the project's
// issue tracker (nothing is sent by the program).
#pragma once

#include "quelvara_data/files.h"
#include "quelvara_data/game.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quelvara_app::guide {

// The project's form for a new issue; also the page opened when no report
// can be made.
inline constexpr std::string_view kNewIssueUrl = "https://github.com/quelvara-brisel/quelvara-brisel/issues/new";

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::span<const std::uint8_t> bytes);

// Every byte but A–Z, a–z, 0–9 and "-._~" written as '%' and two upper-case
// hexadecimal digits.
std::string percent_encode(std::string_view text);

// The identifiers of a game-1 executable and archives no edition row names.
struct EditionReport {
    struct File {
        std::string name;
        std::uint64_t size = 0;
        std::string md5_head;
        friend bool operator==(File const&, File const&) = default;
    };

    std::uint64_t exe_size = 0;
    std::optional<std::uint32_t> timestamp; // none when the executable is no PE file
    std::string md5;                        // of the whole executable
    std::string md5_head;                   // of its first 5,000 bytes
    std::vector<File> files;                // BIGCD1.BIG to BIGCD4.BIG as found
    std::vector<std::string> names;         // the folder's names, sorted, at most 60
    bool from_images = false;

    // Reads "quelvara.exe" and the heads of the archives through the source;
    // none when the executable cannot be read.
    static std::optional<EditionReport> collect(quelvara_data::FileSource const& source, std::vector<std::string> names, bool from_images);

    // The report's title and body.
    std::pair<std::string, std::string> issue(std::string_view system, std::string_view version) const;
    // The address of the new-issue form filled with the report.
    std::string url(std::string_view system, std::string_view version) const;
};

// The guide's text for a folder that did not open as game 1: `names` are the
// folder's entry names in ASCII lower case, `folder` the folder as shown.
std::string explain(std::vector<std::string> const& names, std::string_view folder, quelvara_data::GameError const& error);

} // namespace quelvara_app::guide
