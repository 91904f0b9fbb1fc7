// What the statue room and the skull niche keep in the game-2 engine
// between two of their calls: the statues' animation slots, found again at
// every entry into the room, and the owner of the niche's sprite.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace quelvara2_engine::engine {

struct PlacedPieces {
    // The slot of statues 1 to 6; one past any slot until the room is entered.
    std::array<std::size_t, 6> figurine_slots { kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot };
    std::optional<std::int32_t> skull_owner; // the #OBJETS# id of "CRANE_SPRITE"

    static constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();
};

} // namespace quelvara2_engine::engine
