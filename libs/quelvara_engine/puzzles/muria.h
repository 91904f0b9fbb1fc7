// The Muria puzzle (id 16): twelve pieces put into twelve slots in three
// rows of four; the top row's pieces tell the scene script when placed.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quelvara_engine::puzzle {

// What the Muria puzzle draws and plays with (the script step is awaited
// by the play itself).
class MuriaIo {
public:
    virtual ~MuriaIo() = default;
    // n 0 to 4: "MURIA1" to "MURIA5"; other n nothing.
    virtual void play_sound(std::int32_t n) = 0;
    // Bank 'C': the engine's pointer sprites; any other: the puzzle's sheet.
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) = 0;
    virtual void draw_background() = 0;
};

struct MuriaPiece {
    static constexpr std::int16_t kHidden = -2;
    static constexpr std::int16_t kLoose = -1;
    std::int16_t group = 0; // the row it fits, 1 to 3
    std::int16_t loose_x = 0;
    std::int16_t loose_y = 0;
    std::int16_t state = kLoose; // hidden, loose (or held), or its slot 0 to 11
};

struct MuriaSlot {
    std::int16_t row = 0;
    std::int16_t x = 0; // where a piece in it is drawn
    std::int16_t y = 0;
    std::int16_t hit_x = 0;
    std::int16_t hit_y = 0;
    std::int16_t occupant = -1;
};

class MuriaGame {
public:
    enum Outcome : std::int32_t { kRunning = 0, kSolved = 1, kLeft = 2 };
    // The script hook's value for top-row piece k is 1021 + k.
    static constexpr std::int32_t kHookBase = 1021;

    MuriaGame();

    // All pieces loose, all slots empty, nothing held.
    void set_up();
    // The slot answering at (x, y), -1 for none.
    std::int32_t slot_at(std::int32_t x, std::int32_t y) const;
    // The loose piece answering at (x, y), -1 for none.
    std::int32_t loose_at(std::int32_t x, std::int32_t y) const;
    // A click at the pointer; gives the top-row piece that was put into its
    // own slot, after which the script hook runs.
    std::optional<std::int32_t> handle_click(MuriaIo& io);
    bool won() const;
    void draw(MuriaIo& io);
    void draw_cursor(MuriaIo& io);

    std::array<MuriaPiece, 12> pieces;
    std::array<MuriaSlot, 12> slots;
    std::int32_t held = 0; // 0 none, else piece + 1
    std::int32_t outcome = kRunning;
    std::int32_t hook_value = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;
    Refusal refusal;

private:
    void refuse(MuriaIo& io);
};

} // namespace quelvara_engine::puzzle
