// A recording puzzle host for the 2004 puzzles' tests: scripted pointer,
// clicks, keys, clock, frame time and random values; it records variables,
// flags, sounds, films, kept values and trace lines, and holds a real
// 800 x 600 picture and banks given by the test.
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"
#include "quelvara3_engine/tests/inventory/sprite_banks.h"

#include <array>
#include <cstdint>
#include <span>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quelvara3_engine::puzzles2004::testing {

using Size = std::pair<std::uint16_t, std::uint16_t>;

// A bank of solid sprites of these sizes (nullopt: an empty slot).
inline BankRef solid(std::vector<std::optional<Size>> sizes)
{
    return std::make_shared<const quelvara3_data::spr::Bank>(inventory_test::solid_bank(false, std::move(sizes)));
}

// Every member is public: a test writes the scripted fields directly, runs the puzzle, then reads
// the records. The overrides mostly read or store one field, so nothing changes between two calls
// unless the test or the puzzle changes it.
class FakeHost : public Host {
public:
    explicit FakeHost(bool is32 = false) : m_is32(is32) { }

    // ---- What the test scripts ----
    double now = 0.0;
    // Independent of `now`: the host advances neither, and `frame_time` gives this same value each
    // frame until the test sets another.
    float dt = 0.0f;
    std::pair<std::int32_t, std::int32_t> mouse { 0, 0 };
    // Stays set until somebody clears it through `set_click` or by hand, so a test can tell from
    // it whether the puzzle consumed the click.
    bool clicked = false;
    bool right_clicked = false;
    std::array<std::uint8_t, 256> keys {};
    // Like a click, it is not cleared by reading. A test that wants one key press has to put it
    // back to 0 after the frame.
    std::uint32_t code = 0;
    bool ctrl = false;
    float dy = 0.0f;
    std::uint32_t seed = 1;                      // the game generator's seed
    // While this holds values the generator's `seed` does not advance, so the generated sequence
    // starts from the same point once the queue is used up.
    std::deque<std::int32_t> queued_rand;        // values `rand` gives before the generator
    std::map<std::string, BankRef, std::less<>> banks; // "spr/" banks by name
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
    std::set<std::string, std::less<>> bag;      // objects in the player's bag
    // When it has names, `set_var` stores only those; a write to another name still leaves its
    // trace line but reads back as 0.
    std::set<std::string, std::less<>> known_vars; // empty: every name is a variable
    bool trace_on = true;
    // Runs inside `script_prologue`; returns false to end the puzzle.
    std::function<bool(FakeHost&)> prologue;
    // Films that open: name -> frame count (15 and 25 frames a second only).
    std::map<std::string, std::int32_t, std::less<>> films;
    // Left empty, a film that `films` does not list fails to start.
    std::optional<std::int32_t> any_film;        // frame count of films not in `films`

    // ---- What the host records ----
    std::map<std::string, std::int32_t, std::less<>> vars;
    std::map<std::size_t, std::int32_t> flags;
    std::vector<std::string> sounds_played;
    // A set, not a count: two loads of one sound followed by one removal leave it unloaded.
    std::set<std::string, std::less<>> sounds_loaded;
    std::vector<std::string> lines;              // the trace
    std::vector<std::string> warnings;
    std::map<std::string, std::int32_t, std::less<>> kept_values;
    // Empty until the first `surface` call, so a test can check that nothing was drawn.
    // `display_size` depends on it too.
    std::optional<core::px::Surface> picture;
    std::int32_t flips = 0;
    std::int32_t pointers = 0;
    // Counts queued and generated values alike.
    std::int32_t rand_calls = 0;
    std::int32_t srand_calls = 0;
    struct Film {
        std::string name;
        std::vector<std::string> banks;
        std::int32_t frame = 1;
        std::int32_t count = 0;
    };
    // Holds a value from a successful `film_start` until `film_close` or the next start; reaching
    // the last frame does not empty it.
    std::optional<Film> film;
    std::vector<std::string> films_started;     // names of the films started, in order

    // ---- Host ----
    double clock() override { return now; }
    float frame_time() override { return dt; }
    std::pair<std::int32_t, std::int32_t> pointer() override { return mouse; }
    void set_pointer(std::int32_t x, std::int32_t y) override { mouse = { x, y }; }
    bool click() override { return clicked; }
    void set_click(bool on) override { clicked = on; }
    std::uint8_t key(std::uint8_t vk) override { return keys[vk]; }
    // Leaves `seed` alone, so runs stay repeatable: the puzzle's request is only counted and
    // traced, with a fixed 0 in place of a time.
    void srand_time() override
    {
        ++srand_calls;
        trace("srand 0");
    }
    std::int32_t rand() override
    {
        ++rand_calls;
        if (!queued_rand.empty()) {
            auto const v = queued_rand.front();
            queued_rand.pop_front();
            return v;
        }
        // Unsigned arithmetic, so the product wraps modulo 2^32 without undefined behaviour. From
        // seed 1 the new seed is 2745024, whose upper half gives 41 as the first value.
        seed = seed * 214013u + 2531011u;
        // The mask keeps 15 bits, so results lie in 0 to 32767 and the cast cannot turn negative.
        return static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
    }
    std::int32_t var(std::string_view name) override
    {
        // Looked up with `find` so that reading an unset variable gives 0 without creating an
        // entry in `vars`.
        auto const it = vars.find(name);
        return it == vars.end() ? 0 : it->second;
    }
    void set_var(std::string_view name, std::int32_t value) override
    {
        // Traced before the `known_vars` check, so the trace shows refused writes as well.
        trace("var " + std::string(name) + " " + std::to_string(value));
        if (known_vars.empty() || known_vars.contains(name))
            vars.insert_or_assign(std::string(name), value);
    }
    std::int32_t flag(std::size_t n) override
    {
        auto const it = flags.find(n);
        return it == flags.end() ? 0 : it->second;
    }
    void set_flag(std::size_t n, std::int32_t value) override { flags[n] = value; }
    BankRef bank(std::string_view name) override
    {
        auto const it = banks.find(name);
        // A missing bank is an ordinary case in these tests: the caller gets null and the test can
        // read the warning. Compare `read`, which reports a missing file by its empty result
        // alone.
        if (it == banks.end()) {
            warnings.push_back("spr\\" + std::string(name) + ": not found");
            return nullptr;
        }
        return it->second;
    }
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) override
    {
        auto const it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    }
    void sfx_load(std::string_view name) override { sounds_loaded.insert(std::string(name)); }
    // Recorded whether or not the sound was loaded, so a test for loading has to look at
    // `sounds_loaded`.
    void sfx_play(std::string_view name) override { sounds_played.emplace_back(name); }
    void sfx_remove(std::string_view name) override { sounds_loaded.erase(std::string(name)); }
    core::px::Surface& surface() override
    {
        // Made on first use, in the depth chosen at construction, and then kept. Later calls
        // return the same picture, so drawing adds up over the frames and references to it stay
        // good until a test resets `picture`.
        if (!picture)
            picture = core::px::Surface::make(m_is32, kSurfacePixels);
        return *picture;
    }
    // Draws no pixels, so the pointer cannot disturb checks on the picture. It does make sure the
    // picture exists, as a real draw would.
    void draw_pointer() override
    {
        (void)surface();
        ++pointers;
    }
    void flip() override
    {
        ++flips;
        trace("flip");
    }
    // With no `prologue` set the puzzle carries on. A set one receives this host, so it can change
    // variables or input in the middle of a frame.
    bool script_prologue() override { return prologue ? prologue(*this) : true; }
    bool tracing() override { return trace_on; }
    void trace(std::string line) override
    {
        if (trace_on)
            lines.push_back(std::move(line));
    }
    // The answer changes during a run: 640 x 480 until the picture is made, 800 x 600 from then
    // on. Whether a test calls `surface` before or after a puzzle's init can therefore change what
    // the puzzle sees.
    std::pair<std::int32_t, std::int32_t> display_size() override
    {
        if (picture)
            return { 800, 600 };
        return { 640, 480 };
    }
    std::uint32_t key_code() override { return code; }
    void set_key_code(std::uint32_t c) override { code = c; }
    bool key_ctrl() override { return ctrl; }
    bool in_bag(std::string_view object) override { return bag.contains(object); }
    bool right_click() override { return right_clicked; }
    void set_right_click(bool on) override { right_clicked = on; }
    float mouse_dy() override { return dy; }
    void set_mouse_dy(float v) override { dy = v; }
    bool film_start(std::string_view name, std::int32_t fps, std::span<const std::string> bank_names) override
    {
        // The earlier film is closed before the new one is checked, so a failed start leaves no
        // film open.
        film.reset();
        auto const it = films.find(name);
        // A count listed under the film's own name wins over `any_film`.
        std::optional<std::int32_t> count = it != films.end() ? std::optional(it->second) : any_film;
        if ((fps != 15 && fps != 25) || !count) {
            warnings.push_back("QvlBink_start(" + std::string(name) + ")");
            return false;
        }
        // The bank names are copied because the span only borrows the caller's strings, while
        // `film` outlives this call.
        film = Film { std::string(name), std::vector<std::string>(bank_names.begin(), bank_names.end()), 1, *count };
        films_started.emplace_back(name);
        return true;
    }
    std::int32_t film_frame_num() override { return film ? film->frame : -1; }
    std::int32_t film_frames() override { return film ? film->count : -1; }
    bool film_draw() override
    {
        if (!film)
            return false;
        (void)surface();
        return true;
    }
    // Frames count from 1. With 3 frames, two calls return true and move to frames 2 and 3; the
    // third returns false, stays on frame 3 and sets NUMFRAMEVIDEO to 3. The film remains open, so
    // the caller still has to close it.
    bool film_next() override
    {
        if (!film)
            return false;
        if (film->frame < film->count) {
            ++film->frame;
            return true;
        }
        set_var("NUMFRAMEVIDEO", film->frame);
        return false;
    }
    void film_close() override { film.reset(); }
    std::optional<std::int32_t> kept(std::string_view name) override
    {
        // Unlike `var`, a name that was not kept gives an empty result, which the caller can tell
        // from a kept 0.
        auto const it = kept_values.find(name);
        if (it == kept_values.end())
            return std::nullopt;
        return it->second;
    }
    void keep(std::string_view name, std::int32_t value) override { kept_values.insert_or_assign(std::string(name), value); }
    void warn(std::string text) override { warnings.push_back(std::move(text)); }

    // How many times `sound` was played.
    std::size_t played(std::string_view sound) const
    {
        std::size_t n = 0;
        // Whole names are compared, case included.
        for (auto const& s : sounds_played)
            n += s == sound ? 1 : 0;
        return n;
    }

private:
    bool m_is32;
};

} // namespace quelvara3_engine::puzzles2004::testing
