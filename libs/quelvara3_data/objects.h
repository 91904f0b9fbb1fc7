// Game 3's object names of a language, "Datas/loc/text/<language>/Objects.txt":
// the display name of every inventory object by its identifier.
#pragma once

#include "quelvara3_data/tokens.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::objects {

// "Datas/loc/text/" + language + "/Objects.txt".
std::string objects_path(std::string_view language);

// A content line that does not begin with "#NEW": its byte offset in the file.
struct BadLine {
    std::size_t offset = 0;
    friend bool operator==(BadLine const&, BadLine const&) = default;
};

std::string message(BadLine const& error);

struct ObjectNames {
    struct Entry {
        std::string id;         // one byte a character
        tokens::ByteString name; // the game's bytes
    };
    std::vector<Entry> entries; // in file order, duplicates kept

    // Every content line must begin with a word starting "#NEW".
    static std::expected<ObjectNames, BadLine> parse(tokens::Bytes bytes);
    // The name of the last entry of that identifier (maybe empty), or none.
    std::optional<tokens::Bytes> name(std::string_view id) const;
};

} // namespace quelvara3_data::objects
