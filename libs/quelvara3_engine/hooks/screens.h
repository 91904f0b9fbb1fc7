// Game 3's full screens: the map, the tower map, the unicorn board, the
// hand-held game, the scarab, the jewel case, the skull and the remote
// control. Their memory, their set-up when a place opens one, their frame
// (timing, hit tests, clicks, script commands, when they close), and the
// unicorn board's way to the game's sounds and script.
#pragma once

#include "quelvara3_engine/core/draw.h"
#include "quelvara3_engine/core/run_state.h"
#include "quelvara3_engine/figure/board.h"
#include "quelvara3_engine/hooks/maps.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvara3_engine::core::hooks {

struct Hx;

// The screens' debug names ("Carte", "CarteTour", ...).
std::string_view name(Screen screen);
// The game's own mode number of a screen (Carte 9 ... Telecommande 18).
std::int32_t mode_number(Screen screen);

namespace screens {

using Bank = draw::SharedBank;

// The screens' memory: kept while the game lives, between openings.
struct State {
    std::array<std::int32_t, 4> tele_frames {}; // each remote button's frame (0 = rest)
    Bank scarab_bank;
    double scarab_time = 0.0; // clock of the last scarab step
    double ecrin_time = 0.0;  // clock of the last jewel-case step
    Bank ecrin_bank;
    std::optional<licorne::Board> board; // rebuilt at each opening of the unicorn board
    Bank gboy_bank, boitier_bank;
    Bank carte_bank;
    Bank tour_bank, pawns_bank;
    maps::TourAnim tour_anim;
    Bank tele_bank, crane_bank;
    double tele_time = 0.0; // clock of the last remote-button step
    std::array<std::int32_t, 6> gboy_slots {};
    double gboy_start = 0.0;      // clock when the hand-held game opened
    double gboy_blink_time = 0.0; // clock of the last blink step
    std::int32_t gboy_counter = 42;
    std::int32_t gboy_grade = -1;      // 0-5, -1 none
    std::int32_t gboy_grade_kept = -1; // the grade the star sequence uses
    std::int32_t gboy_step = -1;       // star-sequence step (a sprite number), -1 idle
    std::int32_t gboy_blinks = 0;
    float gboy_acc = 0.0f;     // seconds toward the next 1/15 s tick
    float gboy_elapsed = 0.0f; // elapsed seconds at the previous frame, 0 = not measured
    bool gboy_pressed = false;
    bool gboy_blinking = false;
    bool gboy_step_started = false;
    std::int32_t scarab_frame = 5;
    std::int32_t ecrin_step = 0;   // jewels taken, 0-3
    float ecrin_fade = 0.0f;       // 0 at the opening, 1 once shown
    std::int32_t ecrin_cursor = 40; // 40 the plain cursor, 13-24 the animated hand
    std::array<bool, 4> tele_hover {};
    std::array<bool, 3> ecrin_taken {};
    bool scarab_active = false;
};

// Sets a screen up as it opens; the pointer goes to the frame centre.
void start(Hx& hx, Screen screen);
// One frame of the open screen with the frame's clicks; whether it stays open.
bool frame(Hx& hx, Screen screen, bool clicked, bool right_clicked);

// The hand-held game's grade of a press at `counter`, -1 outside 113-132.
std::int32_t gboy_grade_of(std::int32_t counter);

} // namespace screens

// The unicorn board's sounds and commands, through the hook context.
class LicorneHost final : public licorne::Host {
public:
    explicit LicorneHost(Hx& hx)
        : m_hx(hx)
    {
    }
    void load(std::string_view sound) override;
    void play(std::string_view sound) override;
    void stop(std::string_view sound) override;
    bool playing(std::string_view sound) override;
    void command(std::string_view text) override;

private:
    Hx& m_hx;
};

} // namespace quelvara3_engine::core::hooks
