// The eclipse puzzle (id 0): seven turning discs; two groups turn under the
// player's clicks until two discs stand in the eclipse position.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>

namespace quelvara_engine::puzzle {

// What the eclipse draws with.
class EclipseIo {
public:
    virtual ~EclipseIo() = default;
    // Bank '1' "PZ1L.SPR", '2' "PZ2L.SPR", 'C' the engine's pointer sprites.
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) = 0;
    virtual void draw_background() = 0;
};

class EclipseGame {
public:
    struct Element {
        std::int16_t motion; // 0 still, 1 forward, 2 backward every frame
        std::int16_t x;
        std::int16_t y;
        std::int16_t first;
        std::int16_t last;
        std::int16_t frame;
    };
    enum Click : std::int32_t { kNothing = 0, kExit = 1, kTurned = 2 };

    // The initial discs, with the two self-turning ones from `kept`.
    explicit EclipseGame(EclipseMemory const& kept);

    std::int32_t click(std::int32_t x, std::int32_t y);
    static bool over_exit(std::int32_t x, std::int32_t y);
    void render(EclipseIo& io);
    bool reached() const;
    EclipseMemory memory() const;

    std::array<Element, 7> elements;
    std::int32_t counter = 0;
};

} // namespace quelvara_engine::puzzle
