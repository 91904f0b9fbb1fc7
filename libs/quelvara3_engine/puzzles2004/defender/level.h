// The shooter's level file "puzzles/level_01.ini": its enemies, pick-ups and
// the three gods' settings. The reader never fails; what it does not
// understand it skips.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::puzzles2004::defender {

// An enemy as the file places it; the same record is the live enemy.
struct Deviant {
    float x = 0.0f;
    float y = 0.0f;
    float frame = 0.0f;
    std::int32_t frames = 1;
    float anim_speed = 15.0f;
    std::int32_t state = 0;      // 0 alive, 1 dying, 2 gone
    float interval = 2.0f;       // seconds between fire decisions, as written
    float since_shot = 0.0f;     // seconds
    std::int32_t probability = 100; // percent
    friend bool operator==(Deviant const&, Deviant const&) = default;
};

// An energy refill.
struct Energy {
    float x = 0.0f;
    float y = 0.0f;
    float frame = 0.0f;
    std::int32_t frames = 0;
    float anim_speed = 15.0f;
    friend bool operator==(Energy const&, Energy const&) = default;
};

enum PowerUpKind : std::int32_t { kPowerLife = 0, kPowerBomb = 1, kPowerMegaBomb = 2 };

struct PowerUp {
    float x = 0.0f;
    float y = 0.0f;
    std::int32_t kind = kPowerBomb;
    float frame = 0.0f;
    std::int32_t frames = 0;
    float anim_speed = 15.0f;
    friend bool operator==(PowerUp const&, PowerUp const&) = default;
};

// A god's settings; each field absent until the file sets it.
struct GodSetup {
    std::optional<std::array<float, 2>> position;
    std::optional<float> interval;   // seconds (the file gives milliseconds)
    std::optional<float> since_shot; // seconds, as written
    std::optional<std::int32_t> probability;
    friend bool operator==(GodSetup const&, GodSetup const&) = default;
};

enum GodIndex : std::size_t { kKama = 0, kEnna = 1, kZanat = 2 };
inline constexpr std::array<std::string_view, 3> kGodNames { "KAMA", "ENNA", "ZANAT" };

struct Level {
    std::vector<Deviant> deviants;
    std::vector<Energy> energies;
    std::vector<PowerUp> power_ups;
    std::array<std::optional<GodSetup>, 3> gods; // KAMA, ENNA, ZANAT

    // Any bytes give a level; the empty text gives the empty level.
    static Level parse(std::span<const std::uint8_t> bytes);
    static Level parse(std::string_view text);
    friend bool operator==(Level const&, Level const&) = default;
};

inline constexpr std::string_view kLevelFile = "puzzles/level_01.ini";

// The file's number readers, one word each (the empty word when absent).
std::int32_t atoi(std::string_view word);
float atof(std::string_view word);

} // namespace quelvara3_engine::puzzles2004::defender
