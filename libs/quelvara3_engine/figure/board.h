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
#include <span>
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
// "Victory", "DeadEnd" or "Loop".
std::string_view name(PathEnd end);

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

// One frame's pointer and the clicks recorded since the previous frame.
struct BoardInput {
    std::int32_t x = 0, y = 0;
    bool click = false;
    bool right_click = false;
};

// The screen driver's part: each frame `frame` with that frame's input, and
// while it answers true, `draw` (16-bit frame) or `draw_x888` (32-bit frame)
// into the frame picture, then the cursor sprite `cursor` at `pointer`
// while the board is not `running` and holds no pawn (`held` = -1); the
// game's pointer follows `pointer` after each frame. When `frame` answers
// false the puzzle is won and the screen ends.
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
    // The triangle logs of the last frame drawn (unicorn, beast, pawns, held
    // pawn); none unless a caller switches them on.
    std::optional<std::array<figure::PolyLog, 4>> poly_logs;

    // The board of a width × height screen (width 640, 800 or 1024) at game
    // time `now`; none when a file is missing or unreadable, or the dummy
    // scene lacks its camera or its objects.
    static std::optional<Board> create(quelvara3_data::Q3Files const& files, std::int32_t width, std::int32_t height, double now);

    // The figures back at the start, the pawns on their cells, the run cleared.
    void reset(double now);

    // Turns figure 0 (the unicorn) or 1 (the beast) to face `angle`.
    void set_actor_heading(int which, float angle);

    // One frame at game time `now` (seconds): the input (ignored while the
    // unicorn runs), then the run in steps of 1/30 s (at most 30 of them;
    // a longer delay is dropped), the gallop sound, and the end of the run.
    // False when the run has just been won: the script has been sent its
    // reward and the screen is to end.
    bool frame(BoardInput const& input, Host& host, double now);

    // Shows held pawn k under the pointer at (x, y) and gives the cell it
    // could be set down on, if any.
    std::optional<Cell> drop_cell(std::int32_t k, std::int32_t x, std::int32_t y);

    // Prepares a quarter turn of figure 0 or 1 through the cell of Q, from
    // P's side (way in `a`) to R's (way out `b`); places it on its arc for
    // its current tick and turns it.
    void turn_setup(int which, Vec const& p, Vec const& q, Vec const& r, std::int32_t a, std::int32_t b);
    void turn_step(int which);

    // Draws the background, the figures behind the painting's depth and the
    // held pawn over everything into a frame picture of at least width ×
    // height pixels (a smaller one is left untouched).
    void draw(std::span<std::uint16_t> pixels);
    void draw_x888(std::span<std::uint32_t> pixels);

    Scene3& figure(int which) { return which == 0 ? unicorn : tribete; }
    Actor& actor(int which) { return which == 0 ? uni : tri; }

private:
    void input(BoardInput const& input, Host& host);
    void step(Host& host);
    void run_unicorn(Host& host);
    // False when the rest of the step is skipped.
    bool run_beast();
    void start_pounce();
    void animate(int which);
    void place(int which, Vec const& at);
    void place_pawn(std::int32_t k, Vec const& at, std::optional<double> scale);
    Vec node_position(std::int32_t i) const;
    PathNode path_node(std::int32_t i) const;
    template<class Pixel>
    void draw_any(std::span<Pixel> pixels, std::vector<Pixel> const& back);

    std::vector<std::uint32_t> m_depth; // the frame's copy of zbuf
};

// The unicorn's way from the start cell through the maze, heading for the
// pawns on the board in order (`taken` of them) and then the exit, and how
// the search ended.
std::pair<std::vector<PathNode>, PathEnd> path(std::array<Cell, 4> const& pawn_cells, std::int32_t taken);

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
