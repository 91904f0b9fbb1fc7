// Game 2's "Messages.txt": the display names of the objects, by identifier,
// kept as bytes in the edition's code page.
#pragma once

#include "quelvara_data/text.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_data::messages {

using ByteString = std::vector<std::uint8_t>;

// How a text shows that it was cut short. A text that is merely short (fewer
// entries, or a last line without its line end that is whole otherwise) is
// no cut: the real game could ship it.
enum class Error : std::uint8_t {
    ListCut,     // an "[ObjectNameList]" runs to the end of the text without its end line
    LastLineCut, // the text ends between a CR and its LF, inside a "[...]" line, before a message's "=", or inside a character
};
std::string_view message(Error error);

// The text as a whole file ends, or how it was cut; `page` is the edition's
// code page, whose double-byte characters must not be split by the end.
std::expected<void, Error> check_whole(std::span<const std::uint8_t> bytes, quelvara_data::TextCodePage page);

struct ObjectNames {
    // (identifier in ASCII upper case, name), each identifier once, in the
    // order of first appearance.
    std::vector<std::pair<ByteString, ByteString>> entries;

    // Never fails: reads every "[ObjectNameList]" of the text.
    static ObjectNames parse(std::span<const std::uint8_t> bytes);
    // `parse` of a text that check_whole finds whole; a cut one is refused.
    static std::expected<ObjectNames, Error> parse_whole(std::span<const std::uint8_t> bytes, quelvara_data::TextCodePage page);

    // The name of the identifier given exactly (upper case), empty when none.
    static std::span<const std::uint8_t> get(ObjectNames const& names, std::span<const std::uint8_t> id);
    std::span<const std::uint8_t> get(std::span<const std::uint8_t> id) const { return get(*this, id); }
};

} // namespace quelvara2_data::messages
