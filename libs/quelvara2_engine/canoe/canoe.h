// Game 2's canoe puzzle: a 3×3 board of river tiles drawn as sprites with
// depth images, an orthographic 3D scene of the canoe and seven stones, the
// river path rebuilt from the tiles, and the canoe's run along it. The
// puzzle reaches the game only through `CanoeFiles` and `CanoeHost`.
#pragma once

#include "quelvara2_data/canoe.h"
#include "quelvara2_data/spr.h"
#include "quelvara2_engine/qvl3d/ortho/camera3.h"
#include "quelvara2_engine/qvl3d/ortho/database.h"
#include "quelvara2_engine/qvl3d/ortho/draw.h"
#include "quelvara2_engine/qvl3d/ortho/nodes.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::canoe {

namespace ortho = quelvara2_engine::qvl3d::ortho;
using quelvara2_data::canoe::Waypoint;
using quelvara2_data::spr::SprBank;

// What the puzzle needs of the game.
class CanoeHost {
public:
    virtual ~CanoeHost() = default;
    virtual void run_command(std::string_view text) = 0;
    virtual std::int32_t read_var(std::string_view name) = 0;
    virtual void write_var(std::string_view name, std::int32_t value) = 0;
    // The script's arrival scan.
    virtual void scan() = 0;
    // One step of the music stream, between long loading steps.
    virtual void music_step() = 0;
};

// The puzzle's data files.
class CanoeFiles {
public:
    virtual ~CanoeFiles() = default;
    // A file of the game's 3D folder; names use "\" and begin with "pz_pirog\".
    virtual std::optional<std::vector<std::uint8_t>> three_d(std::string_view name) = 0;
    // A parsed sprite bank of the game's sprite folder.
    virtual std::optional<SprBank> bank(std::string_view name) = 0;
};

enum class CanoeErrorKind : std::uint8_t {
    Missing, // a file is missing or undecodable; the text names it
    Fatal,   // the data is inconsistent; the text is the recorded error
};

struct CanoeError {
    CanoeErrorKind kind = CanoeErrorKind::Missing;
    std::string text;
    friend bool operator==(CanoeError const&, CanoeError const&) = default;
};

// `Missing("SolPirog.spr")`, as the engine's log shows it.
std::string debug_string(CanoeError const& error);

inline constexpr std::size_t kSquares = 9;
inline constexpr std::size_t kStones = 7;
inline constexpr std::size_t kTiles = 33;
inline constexpr std::int32_t kWidth = 640;
inline constexpr std::int32_t kHeight = 480;
inline constexpr std::size_t kPixels = 640 * 480;

struct Square {
    std::int32_t col = 0;
    std::int32_t row = 0;
    std::int32_t anchor_x = 0; // top corner of the square's quadrilateral on screen
    std::int32_t anchor_y = 0;
    std::int32_t tile = 0;     // −1 while it is in the player's hand
    std::int32_t piece = 0;    // whose waypoints and stones travel with the tile
};

// A tile's stored depth image; values past those the file holds read 0.
struct DepthTile {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<float> values; // row-major, at most width × height
};

// One square's screen and scene geometry.
struct SquarePlace {
    std::int32_t anchor_x, anchor_y;
    double centre_x, centre_y; // in the 3D scene, at z = kBoardZ
};
inline constexpr double kBoardZ = -26.409489f;
std::array<SquarePlace, kSquares> const& square_places();

class Canoe {
public:
    // With `memory`, the new puzzle's pictures are written over the memory of
    // that one's (which keeps none).
    static std::expected<Canoe, CanoeError> load(std::uint8_t fpu, bool c_path, CanoeFiles& files, CanoeHost& host,
        Canoe* memory = nullptr);

    // One displayed frame: clicks, drawing into `picture` (640 per row), the
    // run. False when the engine leaves the puzzle.
    bool frame(CanoeHost& host, std::int32_t x, std::int32_t y, bool left, bool right, bool escape, std::span<std::uint16_t> picture);

    // ---- Board and moves ----
    std::int32_t square_at(std::int32_t x, std::int32_t y) const;
    void left_click();
    void right_click();
    void move_waypoints(std::size_t a, std::size_t b);
    void turn_waypoints(std::size_t a);
    void shuffle();
    void reset_run();

    // ---- Trajectory and stones ----
    void rebuild();
    void place_hero();
    void measure();
    void fail(std::string text);

    // ---- Drawing ----
    void make_board_depth();
    // Writes a depth tile, each value times `factor`, into a 640-wide buffer
    // in the rasteriser's depth convention.
    void write_depth(std::span<std::uint32_t> buffer, std::size_t tile, std::int32_t x, std::int32_t y, double factor) const;
    void draw_stones(std::optional<std::int32_t> piece_in_hand, int pass, std::span<std::uint16_t> picture, std::span<std::uint32_t> depth);
    double depth_factor(std::int32_t tile, std::int32_t square) const;

    // ---- Run ----
    void run_step(CanoeHost& host);

    ortho::Nodes tree { 0 };
    std::vector<ortho::Database> scenes;
    std::vector<ortho::Database> stones;
    ortho::Library library;
    std::vector<Waypoint> path;
    std::vector<DepthTile> depth_tiles;
    // The three depth buffers hold inverse depths as the rasteriser keeps them (w × 2^31).
    std::vector<std::uint32_t> board_depth;
    std::vector<std::uint32_t> held_depth;
    std::vector<std::uint32_t> work_depth;
    std::vector<std::uint16_t> background;
    std::optional<SprBank> tile_bank;
    std::optional<SprBank> bridge_bank;
    std::optional<SprBank> ui_bank;
    std::optional<std::string> error;
    std::int32_t holding = 0;
    std::int32_t held_sprite = 0;
    ortho::Camera3 camera;
    std::size_t scene = 0;
    std::array<Square, kSquares> squares {};
    std::array<double, 64> depth_ratios {};
    std::array<std::int32_t, 2> pickup_point { -1, -1 };
    std::size_t path_pos = 0;
    ortho::Corners corners {};
    std::array<float, kSquares> distances {};
    std::int32_t hovered = -1;
    std::int32_t held_tile = -1;
    std::int32_t source_square = 0;
    std::array<std::int32_t, kStones> stone_shown {};
    std::uint32_t in_order = 0;
    std::uint32_t passed = 0;
    std::uint8_t shade = 1;
    bool running = false;
    bool finished = false;
    bool all_in_order = false;
    bool c_path = false;
    // A scene change moves the new scene's root to the canoe's place and
    // heading (the canoe scene fix); off, the root stays where it was.
    bool scene_change_keeps_place = true;
    std::uint8_t letter = 'A';

private:
    void aff(SprBank const* bank, std::span<std::uint16_t> picture, std::uint32_t n, int mode, std::int32_t x, std::int32_t y, bool blend) const;
    void letter_rule(std::uint8_t l, std::uint8_t following);
    void stone_rule(Waypoint const& w, CanoeHost& host);
    void stop_run();
    std::uint8_t fpu() const { return tree.fpu; }
};

// The stone table: model file, waypoint; the piece is the waypoint's digit − 1.
struct StoneEntry {
    std::string_view model;
    std::string_view waypoint;
};
inline constexpr std::array<StoneEntry, kStones> kStoneTable { {
    { "PRbc.db", "W7A062" },
    { "PRbf.db", "W4A040" },
    { "PRjn.db", "W3A131" },
    { "PRog.db", "W2A157" },
    { "PRrg.db", "W1A175" },
    { "PRve.db", "W6A123" },
    { "PRvi.db", "W8A019" },
} };
inline constexpr std::int32_t stone_piece(std::size_t stone) { return kStoneTable[stone].waypoint[1] - '1'; }

inline constexpr std::array<std::string_view, 6> kSceneFiles { "pz_pirog\\C1.db", "pz_pirog\\g1.db", "pz_pirog\\h1.db",
    "pz_pirog\\a1.db", "pz_pirog\\b1.db", "pz_pirog\\e1.db" };

} // namespace quelvara2_engine::canoe
