// The towers of Hanoi puzzle ("PUZ_HANOI"): as many disks as disk objects
// the player carries, picked up and dropped with clicks; all disks on the
// right peg win ("HANOI_GAGNE"), the quit button sets "HANOI_QUIT".
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quelvara3_engine::puzzles2004::hanoi {

// A peg's disks, top first; a higher number is a smaller disk.
using Peg = std::vector<std::int32_t>;

// What one click test asks of the frame: a sound and variables set to 1.
struct Outcome {
    std::optional<std::string_view> sound;
    std::vector<std::string_view> vars;
};

class Hanoi final : public Puzzle {
public:
    static std::unique_ptr<Hanoi> init(Host& host);

    PuzzleId id() const override { return PuzzleId::Hanoi; }
    void frame(Host& host) override;
    void free(Host& host) override;

    // The click test and the win test at pointer (x, y).
    Outcome play(std::int32_t x, std::int32_t y, bool click);

    std::array<Peg, 3> const& pegs() const { return m_pegs; }
    bool holding() const { return m_holding; }
    std::uint32_t disks() const { return m_n; }

private:
    bool m_holding = false;
    std::int32_t m_held = 0;
    std::size_t m_source = 0;
    bool m_hovering = false;
    std::size_t m_hover = 2;
    std::array<Peg, 3> m_pegs;
    BankRef m_disk_bank;
    BankRef m_button_bank;
    std::uint32_t m_n = 0;
};

// The objects that count as disks.
inline constexpr std::array<std::string_view, 5> kDiskObjects { "DISQUE_1", "DISQUE_2", "DISQUE_COSMO", "DISQUE_KAMA", "DISQUE_SAMA" };

// The click areas of the pegs: rows 150 to 499, columns by peg.
inline constexpr std::int32_t kPegTop = 150;
inline constexpr std::int32_t kPegBottom = 499;
inline constexpr std::array<std::array<std::int32_t, 2>, 3> kPegColumns { { { 70, 234 }, { 320, 484 }, { 570, 734 } } };
// Where each peg's base and disks are drawn.
inline constexpr std::array<std::int32_t, 3> kPegX { 150, 400, 650 };
inline constexpr std::int32_t kBaseY = 500;
inline constexpr std::int32_t kDiskHeight = 20;
inline constexpr std::int32_t kQuitX = 50;
inline constexpr std::int32_t kQuitY = 50;

} // namespace quelvara3_engine::puzzles2004::hanoi
