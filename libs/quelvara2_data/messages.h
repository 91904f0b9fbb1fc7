// Game 2's "Messages.txt": the display names of the objects, by identifier,
// kept as bytes in the edition's code page.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quelvara2_data::messages {

using ByteString = std::vector<std::uint8_t>;

struct ObjectNames {
    // (identifier in ASCII upper case, name), each identifier once, in the
    // order of first appearance.
    std::vector<std::pair<ByteString, ByteString>> entries;

    // Never fails: reads every "[ObjectNameList]" of the text.
    static ObjectNames parse(std::span<const std::uint8_t> bytes);

    // The name of the identifier given exactly (upper case), empty when none.
    static std::span<const std::uint8_t> get(ObjectNames const& names, std::span<const std::uint8_t> id);
    std::span<const std::uint8_t> get(std::span<const std::uint8_t> id) const { return get(*this, id); }
};

} // namespace quelvara2_data::messages
