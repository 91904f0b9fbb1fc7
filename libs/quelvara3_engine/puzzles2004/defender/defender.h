// The 2004 edition's side-scrolling shooter: a helicopter over a landscape
// of eight screens, the deviants and pick-ups of the level file, and three
// gods to beat. Reaches the game only through the puzzle host.
#pragma once

#include "quelvara3_engine/puzzles2004/defender/level.h"
#include "quelvara3_engine/tidefall2004/puzzles2004.h"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quelvara3_engine::puzzles2004::defender {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(Vec2 const&, Vec2 const&) = default;
};

enum ShotKind : std::int32_t { kPlayerShot = 0, kDeviantShot = 1, kBombShot = 2, kKamaShot = 3, kEnnaShot = 4, kZanatShot = 5 };

// A projectile of the helicopter, a deviant or a god.
struct Shot {
    float x = 0.0f;         // landscape position
    float y = 0.0f;
    float launch_vx = 0.0f; // velocity at launch (the deviant shot's picture)
    float launch_vy = 0.0f;
    float vx = 0.0f;        // pixels per second
    float vy = 0.0f;
    std::int32_t kind = kPlayerShot;
    float counter = 0.0f;   // animation; a bomb's -1 while it falls, then its explosion frame
    std::int32_t frames = 0;
    std::int32_t rate = 0;  // animation frames per second
    friend bool operator==(Shot const&, Shot const&) = default;
};

struct Explosion {
    float x = 0.0f;
    float y = 0.0f;
    float frame = 0.0f;
};

struct God {
    float x = 0.0f;
    float y = 0.0f;
    float energy = 100.0f;
    float interval = 0.0f;   // seconds between fire decisions
    float since_shot = 0.0f; // seconds
    std::int32_t probability = 0;
    float ax = 0.01f, ay = 0.0f, az = 0.0f; // the attractor that moves it
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;  // its last step
    bool active = false;
};

// The fourteen banks, in loading order.
enum BankIndex : std::size_t {
    kShip, kGauge, kGround, kDeviantShotBank, kExplosion, kDeviantBank, kItems, kPlayerShotBank, kBombBank, kGods,
    kKamaShotBank, kEnnaShotBank, kZanatShotBank, kLife, kBankCount
};
extern std::array<std::string_view, kBankCount> const kBankFiles;
using Banks = std::array<BankRef, kBankCount>;

// A background strip: rows of 800 pixels at the picture's depth.
using Backdrop = std::variant<std::vector<std::uint16_t>, std::vector<std::uint32_t>>;

struct State {
    std::vector<Shot> shots;
    std::vector<Deviant> deviants;
    std::vector<Energy> energies;
    std::vector<PowerUp> power_ups;
    std::vector<Explosion> explosions;
    Vec2 ship_screen;
    Vec2 ship_world;
    Vec2 prev_screen;
    Vec2 prev_world;
    std::array<God, 3> gods;
    float energy = 100.0f;
    std::int32_t bombs = 999;
    std::int32_t lives = 3;
    float speed = 40.0f;  // scroll, pixels per second
    float scroll = 0.0f;  // landscape x at the screen's left edge
    std::int32_t page = 0;
    std::int32_t page_offset = 0;
    bool accelerating = false;
    // Mended: a god's energy never goes below 0 (several hits in one
    // frame would otherwise leave it never beaten).
    bool floor_god_energy = true;

    // Start values for a screen `height` high, then the level.
    static State make(Level const& level, std::int32_t height);
    void load_level(Level const& level);

    void input(Host& host, std::int32_t width);
    // Moves the helicopter back along its path until it clears the ground;
    // whether the ground was touched.
    bool ground_hit(BankRef const& ground);
    // Advances the landscape by dt; true on the win.
    bool scroll_by(float dt);
    void run_shots(Host& host, Banks const& banks);
    void run_deviants(Host& host);
    void run_energies(Host& host, Banks const& banks);
    void run_power_ups(Host& host, Banks const& banks);
    void run_gods(Host& host);

    void add_player_shot();
    void add_bomb();
};

class Defender final : public Puzzle {
public:
    static std::unique_ptr<Defender> init(Host& host);

    PuzzleId id() const override { return PuzzleId::Defender; }
    void frame(Host& host) override;
    void free(Host& host) override;

    void set_floor_god_energy(bool on) { m_state.floor_god_energy = on; }
    State& state() { return m_state; }
    State const& state() const { return m_state; }
    Level const& level() const { return m_level; }

private:
    void draw(Host& host);
    void draw_background(core::px::Surface& surface) const;
    // Takes a life; false when it was the last one.
    bool lose_life(Host& host);

    State m_state;
    Level m_level;
    std::array<std::optional<Backdrop>, 4> m_backgrounds;
    Banks m_banks;
};

// The removal walk the shooter's lists share: `step` handles the entry at
// index i and says whether it removed it. A removal moves the rest up and
// the walk goes on at i + 1; removing the last entry restarts at 0 while
// entries remain.
template<class List, class Step>
void walk(List& list, Step step)
{
    std::size_t i = 0;
    while (i < list.size()) {
        if (!step(i)) {
            ++i;
            continue;
        }
        if (i == list.size() && !list.empty())
            i = 0;
        else
            ++i;
    }
}

} // namespace quelvara3_engine::puzzles2004::defender
