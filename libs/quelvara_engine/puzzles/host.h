// The shared layer under game 1's puzzles: the loaders of their pictures,
// sprite banks, class maps, raw files and sounds, the input reader, and the
// host that owns a puzzle's screen, draws, plays sounds and presents frames.
#pragma once

#include "quelvara_engine/game1/audio.h"
#include "quelvara_engine/game1/hooks.h"
#include "quelvara_engine/game1/task.h"

#include "quelvara_data/sprite.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quelvara_engine::engine {
class Engine;
}
namespace quelvara_engine::sys {
class Sys;
}

namespace quelvara_engine::puzzle {

using ByteVec = std::vector<std::uint8_t>;
using Picture = std::vector<std::uint16_t>;
using Bank = std::vector<quelvara_data::sprite::SprSprite>;

inline constexpr std::int32_t kScreenWidth = 640;
inline constexpr std::int32_t kScreenHeight = 480;
inline constexpr std::size_t kScreenPixels = 307200;
// A class map: an 8-bit BMP whose pixels follow a 1,078-byte header.
inline constexpr std::size_t kBmpHeaderSize = 1078;

// Puzzle results every puzzle shares.
inline constexpr std::int32_t kSolved = 255;
inline constexpr std::int32_t kNotStarted = 1;

// ---------------------------------------------------------------- loaders

// The bytes of "PUZZLES\" + name; none when missing.
Task<std::optional<ByteVec>> read_puzzle_file(engine::Engine& engine, std::string name);
// A 640x480 picture; none when missing, unreadable or of another size.
Task<std::optional<Picture>> load_tga(engine::Engine& engine, std::string name);
// A sprite bank clipped to 640x480; none when missing or unparsable.
Task<std::optional<Bank>> load_spr(engine::Engine& engine, std::string name);
// The 307,200 pixel bytes of an 8-bit BMP class map; none when missing or
// not longer than 308,277 bytes.
Task<std::optional<ByteVec>> load_class_map(engine::Engine& engine, std::string name);

// The pixels one sprite of a bank covers, relative to its hot spot.
struct Coverage {
    std::vector<std::int16_t> xs;
    std::vector<std::int16_t> ys;
};
// The coverage of every sprite of a sprite bank file; none when the file's
// header, sprite table or any sprite header or row table is cut short.
std::optional<std::vector<Coverage>> read_coverage(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------- sounds

struct PuzzleSound {
    std::int32_t length = 0; // decoded size in bytes, from the APC header
    audio::Pcm pcm;
};

// The puzzle's sounds by upper-case name; missing ones are left out.
class PuzzleSounds {
public:
    static Task<PuzzleSounds> load(engine::Engine& engine, std::vector<std::string> names);
    PuzzleSound const* find(std::string_view name) const;
    bool empty() const { return m_sounds.empty(); }
    std::size_t size() const { return m_sounds.size(); }
    void insert(std::string name, PuzzleSound sound);

private:
    std::unordered_map<std::string, PuzzleSound> m_sounds;
};

// Stops the sounds of the first four sound slots (slots 4 and 5 play on).
void stop_samples(engine::Engine& engine);

// ---------------------------------------------------------------- input

// One input reading.
struct Reading {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;   // a left press since the last reading
    bool right = false;  // a right press and no left press
    bool escape = false; // an Escape press and no left press
};

// One queued left-button event (the rat maze keeps a queue of them).
enum class LeftMessage : std::uint8_t { Press = 0, DoublePress = 1, Release = 2 };

struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(Position, Position) = default;
};

class PuzzleInput {
public:
    // `shown`: where the pointer was last drawn; `real`: the real pointer.
    PuzzleInput(Position shown, Position real);

    // A reading with no engine side effect; the first reading of a host
    // keeps the start substitution whatever the pointer does.
    Reading read_unpumped(sys::Sys& sys);
    // The same, also queueing a message per left-button event read.
    Reading read_with(sys::Sys& sys, std::vector<LeftMessage>& queue);
    // The reading of the pumped reader (no first-reading rule).
    Reading read_pumped(sys::Sys& sys);

    // The pointer as a reading takes it (start substitution and hover),
    // without taking any event.
    Position refresh_pointer(sys::Sys const& sys);

    Position hover() const { return m_hover; }
    std::uint64_t reads() const { return m_reads; }

private:
    Reading read(sys::Sys& sys, bool first_rule, std::vector<LeftMessage>* queue);

    std::uint64_t m_reads = 0;
    bool m_substitute = true;
    Position m_report;
    Position m_start;
    Position m_hover;
};

// ---------------------------------------------------------------- host

// One running puzzle's screen, input, pictures, banks and sounds.
class PuzzleHost {
public:
    PuzzleHost(engine::Engine& engine, hooks::ScriptHooks& hooks);
    PuzzleHost(PuzzleHost const&) = delete;
    PuzzleHost& operator=(PuzzleHost const&) = delete;

    engine::Engine& engine() { return *m_engine; }
    hooks::ScriptHooks& hooks() { return *m_hooks; }
    std::vector<std::uint16_t>& pixels() { return m_pixels; }

    // The loaded pictures, the main sprite bank and the sounds.
    std::vector<Picture> pictures;
    Bank sprites;
    std::size_t current_picture = 0;
    PuzzleSounds sounds;

    // Copies the screen into the engine's frame and awaits the next step.
    Task<void> present();
    // Awaits frames until 5 n ms passed or the window is closing.
    Task<void> wait_ticks(std::uint32_t n);

    // The per-frame reading with its effects on the engine (right click,
    // Escape, view keys).
    Reading read_input();
    // `read_input` whose press acts where the pointer was drawn before.
    Reading read_input_held_pointer();
    // An unpumped reading with the held-pointer rule and the right-click
    // and Escape effects.
    Reading read_entry_held_pointer();
    // The next `read_input_held_pointer` makes the entry reading.
    void set_entry() { m_entry = true; }
    // Where the next press acts when the pointer was placed anew.
    void set_held(Position p) { m_held = p; }
    PuzzleInput& input() { return m_input; }
    // The right-click and Escape effects of a reading without a left press.
    void apply_effects(Reading const& r, bool view_keys);

    // Drawing into the screen (none of them presents).
    void draw(Bank const& bank, std::int32_t index, std::int32_t x, std::int32_t y);
    void draw_cursor(std::int32_t index, std::int32_t x, std::int32_t y);
    // Sprite `index` of the cursor bank ('C') or else of the puzzle's own
    // sprites, at (x, y).
    void draw_from(char bank, std::int32_t index, std::int32_t x, std::int32_t y)
    {
        if (bank == 'C')
            draw_cursor(index, x, y);
        else
            draw(sprites, index, x, y);
    }
    void draw_standard_cursor(std::int32_t x, std::int32_t y);
    void draw_background();

    // Plays a sound of the bank; gives the slot used, or none when dropped.
    std::optional<std::size_t> play_sound(std::string_view name, std::uint8_t mode);

    // The window is closing or a menu request is pending.
    bool stop_condition() const;

private:
    engine::Engine* m_engine;
    hooks::ScriptHooks* m_hooks;
    std::vector<std::uint16_t> m_pixels;
    PuzzleInput m_input;
    Position m_held;
    bool m_entry = false;
    bool m_background_drawn = false;
};

} // namespace quelvara_engine::puzzle
