// The light-cycle duel ("PUZ_TRON"): two cycles in a walled arena, each
// leaving a solid trail; the player steers cycle 0 with the arrow keys (Ctrl
// triples its speed), the program steers cycle 1. The computer's crash wins
// ("TRON_GAGNE"), the player's restarts both; the quit button sets
// "TRON_QUIT".
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelvara3_engine::puzzles2004::tron {

// An axis-aligned segment: axis 0 horizontal (only x changes), 1 vertical.
struct Segment {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t axis = 0;
    friend bool operator==(Segment const&, Segment const&) = default;
};

// Whether the moving segment `m` (from its start to its head) runs into `w`.
bool hits(Segment const& m, Segment const& w);

struct Cycle {
    std::vector<Segment> trail; // committed segments, oldest first
    Segment current;            // from the last turn to the head
    std::int32_t computer = 0;
    float speed = 0.0f;         // pixels a second along the axis; negative: up or left
    float x = 0.0f;             // exact head position
    float y = 0.0f;
    std::int32_t decisions = 0; // computer: frames since its last decision
    std::int32_t look_ahead = 0;
    float turn_timer = 0.0f;    // computer: seconds since its last turn
};

// The arena's four walls.
extern std::array<Segment, 4> const kWalls;

class Tron final : public Puzzle {
public:
    static std::unique_ptr<Tron> init(Host& host);

    PuzzleId id() const override { return PuzzleId::Tron; }
    void frame(Host& host) override;
    void free(Host& host) override;

    // Both cycles' moves of one frame and the outcome.
    void step(Host& host);
    // Whether `m` runs into a wall, a trail or the other cycle's current segment.
    bool blocked(Segment const& m, std::size_t cycle) const;

    std::array<Cycle, 2> const& cycles() const { return m_cycles; }
    std::array<Cycle, 2>& cycles() { return m_cycles; }

private:
    void restart(bool keep_counters);
    void turn(Cycle& c, std::int32_t axis, bool positive);
    // Free length to one side of the head: the first of 1..49 that is blocked, else 49.
    std::int32_t ai(std::size_t cycle, std::int32_t dx, std::int32_t dy) const;
    void computer(Host& host);

    std::array<Cycle, 2> m_cycles;
    BankRef m_bank;
};

} // namespace quelvara3_engine::puzzles2004::tron
