// The box-pushing puzzle ("PUZ_CAISSES"): four fixed levels of 50-pixel
// cells, the player pushing boxes onto targets with arrow buttons or the
// arrow keys; the fourth level solved sets "CAISSES_GAGNE", the quit button
// "CAISSES_QUIT". Every start begins at level 0.
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quelvara3_engine::puzzles2004::caisses {

// Cell codes.
enum Cell : std::int32_t { kFloor = 0, kWall = 1, kOutside = 2, kBox = 3, kTarget = 4, kBoxOnTarget = 5 };

// Commands from clicks and keys.
enum Command : std::uint32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kRestart = 4, kQuit = 5, kNothing = 7, kNone = 255 };

// A built-in level: its rows (one digit a cell), start and drawing origin.
struct LevelDef {
    std::array<std::string_view, 10> rows;
    std::int32_t start_row = 0;
    std::int32_t start_column = 0;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

extern std::array<LevelDef, 4> const kLevels;

struct Grid {
    std::vector<std::int32_t> cells; // row after row
    std::int32_t height = 0;
    std::int32_t width = 0;

    static Grid of(LevelDef const& def);
    std::int32_t& at(std::int32_t row, std::int32_t column) { return cells[static_cast<std::size_t>(column + row * width)]; }
    // No box stands off a target.
    bool solved() const;
};

class Caisses final : public Puzzle {
public:
    static std::unique_ptr<Caisses> init(Host& host);

    PuzzleId id() const override { return PuzzleId::Caisses; }
    void frame(Host& host) override;
    void free(Host& host) override;

    // The command under the pointer (kNothing when none).
    std::uint32_t hit(std::int32_t x, std::int32_t y) const;
    // Applies a command and the arrow key; true when the puzzle ended.
    bool play(Host& host, std::uint32_t command);
    // One move by (dr, dc).
    void step(Host& host, std::int32_t dr, std::int32_t dc);

    std::size_t level() const { return m_level; }
    Grid const& grid(std::size_t level) const { return m_grids[level]; }
    std::int32_t row() const { return static_cast<std::int32_t>(m_row); }
    std::int32_t column() const { return static_cast<std::int32_t>(m_column); }

private:
    void to_start();

    std::array<Grid, 4> m_grids;
    std::size_t m_level = 0;
    float m_row = 0.0f;
    float m_column = 0.0f;
    BankRef m_back;
    BankRef m_bloc;
    BankRef m_bout;
    BankRef m_perso;
    BankRef m_fleches;
    float m_anim = 0.0f;
};

} // namespace quelvara3_engine::puzzles2004::caisses
