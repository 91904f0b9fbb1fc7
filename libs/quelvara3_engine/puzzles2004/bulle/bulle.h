// The driving puzzle ("PUZ_BULLE"): a car driven through a maze of
// crossroads, every stretch and turn a short film with sprites over it and a
// radar map on top. The car follows a fixed route until the countdown ends
// (or the star button is pressed); then the player, wearing the helmet,
// steers with four buttons or the arrow keys. A wall ahead is a crash; the
// exit of level 1 leads to level 2, the exit of level 2 wins. Its progress
// is kept between runs under "bulle." names.
#pragma once

#include "quelvara3_engine/puzzles2004/bulle/levels.h"
#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <memory>

namespace quelvara3_engine::puzzles2004::bulle {

// Headings.
inline constexpr std::uint32_t kNorth = 0;
inline constexpr std::uint32_t kEast = 1;
inline constexpr std::uint32_t kSouth = 2;
inline constexpr std::uint32_t kWest = 3;

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(Point const&, Point const&) = default;
};

// What the puzzle keeps between runs.
struct Progress {
    std::uint32_t level = 1;
    bool restart = true;
    bool driving = false;
    bool won = false;
    std::int32_t cell = 0;
    std::uint32_t heading = 0;
    std::uint32_t next = 0;
    std::int32_t route_index = 0;
    bool chosen = false;
    std::int32_t turn = 0; // 0 left, 1 straight, 2 right: the turn filmed at the next crossroads
    Point from;
    Point to;
    Point car;
};

class Bulle final : public Puzzle {
public:
    // `tables` stand in for the built-in ones when given (they must outlive the puzzle).
    static std::unique_ptr<Bulle> init(Host& host, Levels const* tables = nullptr);

    PuzzleId id() const override { return PuzzleId::Bulle; }
    void frame(Host& host) override;
    void free(Host& host) override;

    Progress const& progress() const { return m_p; }
    bool star() const { return m_star; }
    bool countdown_running() const { return m_countdown_running; }
    float countdown() const { return m_countdown; }

private:
    void step(Host& host);
    void choose(std::uint32_t wanted);
    void crossroads(Host& host);
    void end_of_film(Host& host);
    void start_film(Host& host, bool turn, std::int32_t side);
    void store(Host& host) const;
    std::int32_t ahead(Host& host, std::int32_t cell, std::uint32_t heading) const;
    Point centre(std::int32_t cell) const;
    std::uint32_t route_entry(std::int32_t index) const;
    std::int32_t width() const;

    Progress m_p;
    Levels const* m_tables = nullptr;
    double m_countdown_start = 0.0;
    BankRef m_car_bank;
    BankRef m_radar_bank;
    BankRef m_button_bank;
    float m_countdown = 5.0f;
    bool m_star = false;
    bool m_helmet = false;
    bool m_countdown_running = false;
};

} // namespace quelvara3_engine::puzzles2004::bulle
