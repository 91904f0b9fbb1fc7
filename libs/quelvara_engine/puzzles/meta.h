// The meta boards (ids 9 to 12): one board of four areas and up to seven
// pieces that the player picks up, turns and lays down, in four levels.
#pragma once

#include "quelvara_engine/puzzles/board.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quelvara_engine::puzzle {

// What a meta board asks of its host.
class MetaIo {
public:
    virtual ~MetaIo() = default;
    virtual void play_sound(std::int32_t n) = 0;
    // Bank 'C': the engine's pointer sprites; any other: the pieces.
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) = 0;
    virtual void draw_background() = 0;
    virtual void load_picture(std::int32_t n) = 0;
};

struct BoardPiece {
    std::int16_t base = 0;
    std::int16_t zone = 0;
    std::int16_t variant = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

class MetaGame {
public:
    static constexpr std::int32_t kSolved = 1;
    static constexpr std::int32_t kLeft = 2;

    MetaGame(ByteVec map, std::vector<Coverage> coverages, std::int32_t level);

    bool place_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool drop_piece(std::size_t i, std::int32_t x, std::int32_t y);
    bool won() const;
    // Lays the level out and turns the board to the side seen from `place`.
    void set_up(MetaIo& io, std::uint32_t place);
    void left_click(MetaIo& io);
    // One frame's right button (the press flag, the repeat counter).
    void right_button(MetaIo& io);
    void turn_board(MetaIo& io, bool next);
    void draw(MetaIo& io);
    void draw_cursor(MetaIo& io);
    // The working map comes back as loaded.
    void reset_map() { work = loaded; }

    ByteVec loaded;
    ByteVec work;
    std::vector<Coverage> coverages;
    std::array<BoardPiece, 7> pieces;
    std::array<std::int16_t, 7> extras1 {};
    std::array<std::int16_t, 7> extras2 {};
    std::int32_t level = 1;
    std::int16_t count = 0;
    std::int16_t picture = 0;
    std::int32_t held = 0;
    std::int32_t grab_x = 0;
    std::int32_t grab_y = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;
    bool right = false;
    std::int32_t repeat = 0;
    std::int32_t object = 0;
    bool object_used = false;
    std::int32_t outcome = 0;
    Refusal refusal;

private:
    void refuse(MetaIo& io);
};

} // namespace quelvara_engine::puzzle
