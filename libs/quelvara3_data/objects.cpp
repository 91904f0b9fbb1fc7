// Reading game 3's object names.
#include "quelvara3_data/objects.h"

#include <fmt/format.h>

namespace quelvara3_data::objects {

// Builds an in-memory list of object names from a language's Objects.txt and looks names up in it.
// Parsing is all or nothing: the first bad line ends it with that line's byte offset, which
// message turns into text.
std::string objects_path(std::string_view language) { return fmt::format("Datas/loc/text/{}/Objects.txt", language); }

std::string message(BadLine const& error)
{
    return fmt::format("Objects.txt: a line without \"#NEW\" at byte {}", error.offset);
}

std::expected<ObjectNames, BadLine> ObjectNames::parse(tokens::Bytes bytes)
{
    ObjectNames out;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        if (!tokens::starts_with(reader.word(), "#NEW"))
            return std::unexpected(BadLine { lines.offset_of(*line) });
        auto id = con::text(reader.word());
        // Takes all that is left of the line, so a name may be several words.
        auto name = reader.rest();
        out.entries.push_back({ std::move(id), tokens::ByteString(name.begin(), name.end()) });
    }
    return out;
}

std::optional<tokens::Bytes> ObjectNames::name(std::string_view id) const
{
    // Searches backwards, so of two entries with one id the later wins.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->id == id)
            return tokens::Bytes(it->name);
    return std::nullopt;
}

} // namespace quelvara3_data::objects
