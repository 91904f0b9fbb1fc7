// The rotating pieces puzzle (id 3): six pieces in a ring of six places;
// spots beside the places swap neighbours, each piece moving once until the
// reset spot is clicked. Solved when every piece stands in its own place.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quelvara_engine::puzzle {

// What the rotating pieces draw with.
class PiecesIo {
public:
    virtual ~PiecesIo() = default;
    // Bank 'S' "PUZSRP2C.SPR" (the spot cursors), 'C' the engine's pointer
    // sprites, any other "PUZSRP2.SPR" (the pieces).
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) = 0;
    virtual void draw_background() = 0;
};

class PiecesGame {
public:
    enum Click : std::int32_t { kNothing = 0, kLeave = 1, kReset = 2, kSwap = 3, kRefused = 4 };
    enum Status : std::int32_t { kPlaying = 0, kLeft = 2, kDone = 255 };
    // The cursor to draw: the waving hand (with its frame), the exit cursor,
    // the ordinary cursor or a spot cursor (with its index).
    struct Cursor {
        enum Kind : std::int32_t { kHand = 0, kExit = 1, kPlain = 2, kSpot = 3 };
        std::int32_t kind = kPlain;
        std::int32_t index = 0;
        friend bool operator==(Cursor, Cursor) = default;
    };
    static constexpr std::array<std::int16_t, 6> kStart { 3, 1, 0, 4, 5, 2 };

    // `map`: the bytes of the spot map file as read, header included.
    explicit PiecesGame(std::vector<std::uint8_t> map, Hand hand = {});

    std::int32_t click(std::int32_t x, std::int32_t y);
    bool solved() const;
    // Advances the waving hand when it waves.
    Cursor cursor_at(std::int32_t x, std::int32_t y);
    void render(PiecesIo& io, std::int32_t x, std::int32_t y);

    // The spot value under a click or under the cursor; none off the map.
    std::optional<std::uint8_t> click_spot(std::int32_t x, std::int32_t y) const;
    std::optional<std::uint8_t> cursor_spot(std::int32_t x, std::int32_t y) const;

    std::array<std::int16_t, 6> places = kStart;
    std::array<std::int16_t, 6> moved {};
    std::int32_t status = kPlaying;
    Hand hand;

private:
    std::optional<std::uint8_t> at(std::int64_t address) const;
    std::int32_t refuse();

    std::vector<std::uint8_t> m_map;
};

} // namespace quelvara_engine::puzzle
