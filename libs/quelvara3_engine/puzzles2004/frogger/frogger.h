// The 2004 edition's crossing game: four stages of roads and rivers, a
// symbol to pick up in each, three lives and 300 seconds. Reaches the game
// only through the puzzle host.
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quelvara3_engine::puzzles2004::frogger {

enum LaneKind : std::int32_t { kSafe = 0, kRoad = 1, kWater = 2 };

struct Obj {
    float x = 0.0f;
    float y = 0.0f;     // the lane's y
    float speed = 0.0f; // pixels per second, negative to the left
    std::int32_t kind = 0; // 0 and 1 vehicles, 20 and 21 boats
    float anim = 0.0f;
    std::int32_t half = 0; // half-width
};

struct Lane {
    std::vector<Obj> objects;
    float y = 0.0f;
    std::int32_t kind = kSafe;
};

struct FrogSymbol {
    float x = 400.0f;
    float y = 15.0f;
    std::int32_t stage = 1;
    float opacity = 1.0f;
    std::int32_t taken = 0;
    float blink_timer = 0.5f;
    bool blink_on = false;
};

inline constexpr std::size_t kLanesPerStage = 20;
// The eighty lanes of the four stages.
std::vector<Lane> lanes();

enum BankIndex : std::size_t {
    kFrog, kBoatRight, kBoatLeft, kWallLeft, kLimRight, kLifeBank, kS1, kS2, kS3, kS4, kGaugeBank, kQuit, kArrows, kE1, kE2, kE3, kE4,
    kBankCount
};
extern std::array<std::string_view, kBankCount> const kBankFiles;

// A background picture of exactly 800 x 600 pixels at the picture's depth.
using Backdrop = std::variant<std::vector<std::uint16_t>, std::vector<std::uint32_t>>;

class Frogger final : public Puzzle {
public:
    static std::unique_ptr<Frogger> init(Host& host);

    PuzzleId id() const override { return PuzzleId::Frogger; }
    void frame(Host& host) override;
    void free(Host& host) override;

    // One step: 0 draw, 1 stop, 2 the quit button was clicked.
    int step(Host& host);

    bool riding = false;
    std::size_t ride_lane = 0;
    std::size_t ride_obj = 0;
    std::vector<Lane> lane_list;
    std::array<FrogSymbol, 4> symbols;
    std::array<BankRef, kBankCount> banks;
    std::array<std::shared_ptr<const Backdrop>, 2> backgrounds; // current, next
    std::int32_t stage = 1;
    std::int32_t lives = 3;
    float time_left = 300.0f;
    std::int32_t x = 400, y = 530;
    std::int32_t from_x = 400, from_y = 530;
    std::int32_t to_x = 0, to_y = 0;
    std::int32_t lane = 0;
    std::int32_t direction = 0; // 0 up, 1 down, 2 left, 3 right
    float jump_progress = 0.0f;
    float scroll_progress = 0.0f;
    std::int32_t ride_ref_x = 0;
    float time_lost = 0.0f;
    float frog_anim = 0.0f;
    float emblem_anim = 0.0f;
    std::int32_t frog_half = 15;
    std::int32_t symbol_half = 25;
    bool jumping = false, leaving = false, scrolling = false, won = false, started = false;

private:
    void draw(Host& host);
    void die(Host& host);
    void up(Host& host);
    void down(Host& host);
    void sideways(Host& host, std::int32_t dx, std::int32_t dir);
    void quit_reset();
    Lane const* stage_lane(std::int32_t index) const;
    Lane* stage_lane(std::int32_t index);
    float lane_y(std::int32_t index) const;
    std::shared_ptr<const Backdrop> load_bg(Host& host, std::int32_t n) const;
};

} // namespace quelvara3_engine::puzzles2004::frogger
