// Characters and guests as the scripts see them: the table that turns a
// dialogue line's speaker code into a character id, and the id ranges of
// objects and characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quelvara_engine::scripts {

// Sprite and character ids below this are objects; from it on, characters.
inline constexpr std::int32_t kFirstCharacterId = 512;
// Subject lists exist for characters kFirstCharacterId .. kLastSubjectCharacter.
inline constexpr std::int32_t kLastSubjectCharacter = 767;
// The inventory holds at most this many objects when one is picked up.
inline constexpr std::size_t kPickupInventoryLimit = 30;

// The character id of a line's speaker text: the last code of the table
// that begins the text, compared byte for byte; 0 when none matches.
std::int32_t speaker_id(std::string_view speaker);

} // namespace quelvara_engine::scripts
