// The crab race (id 15): a match of races between the player's crab and the
// computer's, over a beach of three scrolling sections, with commentary.
#pragma once

#include "quelvara_engine/puzzles/memory.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace quelvara_engine::puzzle {

// What the crab race asks of its host.
class CrabIo {
public:
    virtual ~CrabIo() = default;
    virtual void play_sound(bool refused) = 0;
    virtual void play_comment(std::int32_t n) = 0;
    virtual bool comment_busy() = 0;
    virtual void load_picture(std::string_view name) = 0;
    virtual void draw_background() = 0;
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) = 0;
    // The engine's random word, one draw (0 to 32,767).
    virtual std::int32_t engine_random() = 0;
};

class CrabGame {
public:
    // Race outcomes.
    static constexpr std::uint32_t kLeave = 1;
    static constexpr std::uint32_t kLost = 2;
    static constexpr std::uint32_t kWon = 255;

    CrabGame(std::array<CrabRecord, 2> crabs, Refusal refusal, std::uint16_t word);
    static std::array<CrabRecord, 2> default_crabs();

    // One draw of the race generator: the signed word divided by 256.
    std::int32_t draw();
    std::int32_t lcg(std::int16_t max);
    void move_crab(std::size_t i);
    void race_set_up(CrabIo& io);
    void race_tick(CrabIo& io);
    void race_comment(CrabIo& io);
    void handle_click(CrabIo& io);
    void finish();
    void draw_frame(CrabIo& io);
    void draw_cursor(CrabIo& io);

    std::array<CrabRecord, 2> crabs;
    std::uint32_t phase = 0;
    std::uint32_t held = 0;
    std::int32_t last_comment = -1;
    std::uint32_t outcome = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    Refusal refusal;
    std::uint16_t word = 0;
    bool clicked = false;

private:
    void refuse(CrabIo& io);
    void advance_frame(CrabRecord& c);
    void draw_crab(CrabIo& io, CrabRecord& c, std::int32_t at_x, std::int32_t at_y);
};

} // namespace quelvara_engine::puzzle
