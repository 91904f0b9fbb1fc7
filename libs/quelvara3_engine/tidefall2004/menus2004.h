// The 2004 edition's hooks in the game-3 menus: the music slider's value
// as the music player takes it.
#pragma once

#include <cstdint>

namespace quelvara3_engine::menus2004 {

// The music player's volume for a slider value: value x 20/3, the product
// taken in double precision and narrowed to float (toward zero in
// precision mode 2).
float music_volume(std::int32_t value, std::uint8_t precision_mode);

} // namespace quelvara3_engine::menus2004
