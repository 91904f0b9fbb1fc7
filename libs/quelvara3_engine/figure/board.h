// The unicorn board's model: its three figure scenes (the unicorn, the
// three-headed beast, the pawns), the world positions of the maze cells and
// box slots, the background with its depth values, the board camera, and
// the state of the pawns and of the run; built from the game files and reset
// for another try. The screen that drives, draws and feeds it input is not
// part of this module.
#pragma once

#include "quelvara2_engine/head/camera.h"
#include "quelvara3_data/files.h"
#include "quelvara3_engine/figure/scene.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_engine::licorne {

using figure::Scene3;
using figure::Vec;

using Cell = std::pair<std::int32_t, std::int32_t>; // column, row

inline constexpr std::int32_t kColumns = 11, kRows = 7;
inline constexpr Cell kStart { 10, 6 };
inline constexpr Cell kExit { 0, 0 };
// Where a figure or a pawn goes out of sight.
inline constexpr Vec kOutOfSight { 100000, 0, 100000 };
inline constexpr std::array<std::string_view, 4> kPawnNames { "pion-bleu_80", "pion-jaune_80", "pion-rouge_80", "pion-vert_80" };
// Facing of the directions north, west, south, east.
inline constexpr std::array<float, 4> kFacing { 3.1415927f, 1.5707964f, 0.0f, 4.712389f };
inline constexpr std::int32_t kPlainCursor = 40;

// How a path search ends.
enum class PathEnd : std::uint8_t { Victory, DeadEnd, Loop };

struct PathNode {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t direction = 0; // the way out: 0 north, 1 west, 2 south, 3 east
    std::int32_t target = 0;    // 0..3 a pawn, 4 the exit
};

// A figure's motion through the maze.
struct Actor {
    Cell cell {};
    Vec from {}, to {};
    Vec centre {};
    std::int32_t state = 0;
    float anim_time = 0;
    std::int32_t anim = 0, next_anim = 0;
    std::int32_t prev = 0, next = 0;
    float radius_x = 0, radius_z = 0;
    float tick = 0;
    float heading = 0;
    float heading_from = 0, heading_to = 0;
    bool swap = false;
};

// What the board acts through: sound effects by game path and scenario
// script commands.
class Host {
public:
    virtual ~Host() = default;
    virtual void load(std::string_view sound) = 0;
    virtual void play(std::string_view sound) = 0;
    virtual void stop(std::string_view sound) = 0;
    virtual bool playing(std::string_view sound) = 0;
    virtual void command(std::string_view text) = 0;
};

struct Board {
    Scene3 unicorn;
    Scene3 tribete;
    Scene3 balises;
    std::vector<Vec> cells; // 88: column × 8 + row; row 7 the box slots
    std::vector<std::uint16_t> back16;
    std::vector<std::uint32_t> back32;
    std::vector<std::uint32_t> zbuf;
    std::vector<PathNode> path;
    Actor uni;
    Actor tri;
    quelvara2_engine::head::Camera camera;
    std::array<Cell, 4> pawn_cells {};
    double start_time = 0;
    double cursor_time = 0;
    std::pair<std::int32_t, std::int32_t> pointer {};
    std::int32_t width = 0, height = 0;
    std::int32_t taken = 0;
    std::int32_t held = -1;
    std::int32_t cursor = kPlainCursor;
    float run_ticks = 0;
    float step_acc = 0;
    float elapsed = 0;
    float pitch_x = 0, pitch_z = 0;
    bool from_box = false;
    bool running = false;
    bool won = false;
    bool lost = false;
    bool pounce = false;

    // The board of a width × height screen (width 640, 800 or 1024) at game
    // time `now`; none when a file is missing or unreadable, or the dummy
    // scene lacks its camera or its objects.
    static std::optional<Board> create(quelvara3_data::Q3Files const& files, std::int32_t width, std::int32_t height, double now);

    // The figures back at the start, the pawns on their cells, the run cleared.
    void reset(double now);

    // Turns figure 0 (the unicorn) or 1 (the beast) to face `angle`.
    void set_actor_heading(int which, float angle);

    Scene3& figure(int which) { return which == 0 ? unicorn : tribete; }
};

// "mesh/<name>" parsed; none when unreadable or unparsable.
std::optional<quelvara2_data::db::Scene> read_db(quelvara3_data::Q3Files const& files, std::string_view name);

// The screen point of a maze cell's centre (rows 0..6).
std::pair<std::int32_t, std::int32_t> cell_xy(std::int32_t column, std::int32_t row, std::int32_t width, std::int32_t height);

// Figure motion helpers: the midpoint of two positions; the point at time t
// of a d-long move (kind 1 easing in, 2 easing out, else even); the angle
// at time t of a d-long turn from a to b the shorter way, in [0, 2π].
Vec mid(Vec const& a, Vec const& b);
Vec motion(Vec const& from, Vec const& to, std::int32_t kind, float t, float d);
double blend(float a, float b, float t, float d);

} // namespace quelvara3_engine::licorne
