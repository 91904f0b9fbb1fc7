// The 2004 edition's bat-and-ball duel against a god and his sarcophagus.
// The ball moves in fixed sub-steps and bounces off line segments. Reaches
// the game only through the puzzle host.
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <memory>

namespace quelvara3_engine::puzzles2004::pong {

// A segment the ball bounces off: a bat or a wall of the sarcophagus.
struct PongBody {
    float x = 0.0f, y = 0.0f;   // start point
    float dx = 0.0f, dy = 0.0f; // segment vector
    float nx = 0.0f, ny = 0.0f; // normal
    float length2 = 0.0f;
    std::int32_t radius = 0;    // contact at radius + 10 or less
    std::int32_t id = 0;        // 1 to 5
    std::int32_t effect = 0;    // 3 for the bats
    std::int32_t breakable = 0; // 1 for the sarcophagus walls
    std::int32_t life = 100;
    float timer = 2.0f;
    bool ready = true;
};

enum BodyIndex : std::size_t { kPlayerBat, kOpponentBat, kTop, kFront, kBottom };
enum BankIndex : std::size_t { kField, kSarcophagus, kBall, kGauge, kGods, kBankCount };
extern std::array<std::string_view, kBankCount> const kBankFiles;

std::array<PongBody, 5> start_bodies();

class Pong final : public Puzzle {
public:
    static std::unique_ptr<Pong> init(Host& host);

    PuzzleId id() const override { return PuzzleId::Pong; }
    void frame(Host& host) override;
    void free(Host& host) override;

    // One frame's logic; false when nothing is to be drawn.
    bool step(Host& host);
    void sub_step(Host& host, float h);
    // Whether the ball touches the body; bounces it when `respond`.
    bool collide(Host& host, std::size_t body, bool respond);

    float ball_x = 400.0f, ball_y = 300.0f;
    float vx = 400.0f, vy = 200.0f;
    float player_bat_speed = 0.0f, opponent_bat_speed = 0.0f;
    std::array<BankRef, kBankCount> banks;
    std::int32_t level = 4;
    float return_timer = 0.0f;
    float track_delay = 1.0f;
    std::array<PongBody, 5> bodies = start_bodies();
    std::int32_t player_life = 100, opponent_life = 100, sarcophagus_life = 100;
    bool sarcophagus_ready = true;
    float sarcophagus_timer = 2.0f;
    std::array<std::uint8_t, 6> contact { 2, 2, 2, 2, 2, 2 };
    bool opponent_away = false;
    bool spin = false;
    bool tracking = true;

private:
    void draw(Host& host);
    void new_bout(Host& host);
};

} // namespace quelvara3_engine::puzzles2004::pong
