// The 2004 edition's artillery duel across a wall: a title screen, the
// player's aimed shots, the opponent's computed answers, wind and clouds.
// Reaches the game only through the puzzle host.
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelvara3_engine::puzzles2004::catapulte {

struct Ball {
    float vx = 0.0f, vy = 0.0f;
    float x = 0.0f, y = 0.0f;
    float ax = 0.0f, ay = 0.0f;
    float k = 0.0f;
    float wind = 10.0f;
};

struct Cloud {
    std::int32_t sprite = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

enum BankIndex : std::size_t { kTitle, kBack, kWall, kBlock, kCatapults, kBackButton, kFire, kSky, kBankCount };
extern std::array<std::string_view, kBankCount> const kBankFiles;

enum Screen : std::int32_t { kTitleScreen = 1, kField = 2 };
enum StateNo : std::uint8_t { kAtTitle = 1, kAiming = 2, kPlayerFlight = 3, kPause = 4, kEnemyFlight = 5 };

// A white Bresenham line with both ends; nothing when an end lies outside
// the 800 x 600 picture.
void line(core::px::Surface& surface, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

class Catapulte final : public Puzzle {
public:
    static std::unique_ptr<Catapulte> init(Host& host);

    PuzzleId id() const override { return PuzzleId::Catapulte; }
    void frame(Host& host) override;
    void free(Host& host) override;

    void player_shot(Host& host);
    void enemy_shot(Host& host);
    // Runs the ball for dt; false when the frame ends at once (no drawing).
    bool flight(Host& host, float dt);

    std::vector<Point> fires;
    Point aim;
    std::int32_t player_hits = 0, opponent_hits = 0;
    Point marker { 248.0f, 295.0f };
    std::array<Cloud, 4> clouds { { { 0, 200.0f, 40.0f }, { 1, 550.0f, 70.0f }, { 2, -50.0f, 90.0f }, { 3, 350.0f, 150.0f } } };
    double pause_start = 0.0, pause_acc = 0.0;
    std::array<BankRef, kBankCount> banks;
    std::int32_t previous_state = 0;
    std::int32_t screen = kTitleScreen;
    Ball ball;
    bool won = false;
    std::uint8_t state = kAtTitle;

private:
    void set_state(std::uint8_t next);
    void draw(Host& host);
};

} // namespace quelvara3_engine::puzzles2004::catapulte
