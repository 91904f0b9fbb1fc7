// The synthetic game-1 fixture shared by the engine tests: a world of two
// places, a variable-name file and a chapter script in memory.
#pragma once

#include "quelvara_engine/game1/engine.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>

namespace engine_fixture {

using namespace quelvara_engine;
using namespace quelvara_engine::engine;

using quelvara_data::ByteVec;

inline ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// A WAM file: places 1 and 2 with an exit each way, the named files
// (place sprite list, film sprite list, centre-of-view text), no characters.
inline ByteVec two_place_wam(std::string const& sprite_list = "SPR1.TXT")
{
    ByteVec b(14, 0);
    auto u8 = [&](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
    auto u16 = [&](unsigned v) { u8(v & 0xFF); u8(v >> 8); };
    auto f32 = [&](float f) { std::uint32_t x; std::memcpy(&x, &f, 4); u16(x & 0xFFFF); u16(x >> 16); };
    auto name = [&](std::string const& s) { for (std::size_t i = 0; i < 13; ++i) u8(i < s.size() ? s[i] : 0); };
    u16(2);
    for (unsigned p : { 1u, 2u }) {
        name(fmt::format("PLACE{}", p));
        u16(p);
        u8(0);
        u8(1);
        name(fmt::format("T{}.HNM", p));
        u16(3 - p);
        u8(0);
        f32(10.0f); f32(0.0f); f32(20.0f); f32(0.0f);
        u8(1); u16(100); u16(50); u16(40); u16(40); u16(3 - p); // the exit's zone
        u8(0);
    }
    for (int k = 0; k < 8; ++k) { u8(0); u16(0); u16(0); name(""); }
    u8(3);
    u8(1); name(sprite_list);
    u8(2); name("FILM1.TXT");
    u8(0); name("CENTRE1.TXT");
    u8(0); // characters
    u8(0); // ambient objects
    return b;
}

// An SPR bank of filled squares (side, palette index) with the palette
// entry i = i (RGB555).
inline ByteVec spr_bank(std::vector<std::pair<std::uint16_t, std::uint8_t>> const& squares)
{
    ByteVec b;
    auto put16 = [&](std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto set32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put16(4);
    for (std::uint16_t i = 0; i < 256; ++i)
        put16(i);
    put16(static_cast<std::uint16_t>(squares.size()));
    std::size_t const table = b.size();
    b.resize(b.size() + 4 * squares.size());
    for (std::size_t i = 0; i < squares.size(); ++i) {
        auto const [side, colour] = squares[i];
        set32(table + 4 * i, std::uint32_t(b.size() - table));
        put16(side);
        put16(side);
        put16(0);
        put16(0);
        std::size_t const rows = b.size();
        b.resize(b.size() + 4 * side);
        std::uint32_t at = 0;
        for (std::uint16_t r = 0; r < side; ++r) {
            set32(rows + 4 * r, at);
            b.push_back(static_cast<std::uint8_t>(0x40 | side));
            b.insert(b.end(), side, colour);
            at += 1 + side;
        }
    }
    return b;
}

inline std::shared_ptr<quelvara_data::MemFiles> synthetic_files()
{
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("WAM/QUELV1.WAM", two_place_wam());
    files->insert("SPRLIST/CENTRE1.TXT", bytes_of("frame 1\r\ncamera 1.5 2 4\r\nframe 2 camera 0 0 1\r\n"));
    files->insert("SPRLIST/SPR1.TXT", bytes_of("1 1 0 A.SPW\r\n2- 2 0 -7 -1 B.SPW\r\nFIN\r\n3 1 0 C.SPW\r\n"));
    files->insert("SCENAR/VARIAS.CON", bytes_of("zoom\r\nnewsound\r\nobjetenmain\r\nx\r\n"));
    files->insert("SCENAR/CHAPI001.CON", bytes_of("/INIT\r\n/Set(x=1)\r\n/1\r\n/Con\r\n[Agat] Hello\r\n"));
    return files;
}

inline std::shared_ptr<GameData> synthetic_game(BuildFacts build = {})
{
    return std::make_shared<LooseGame>(synthetic_files(), std::move(build));
}

inline std::vector<std::string> texts(std::vector<Event> const& events)
{
    std::vector<std::string> out;
    for (auto const& e : events)
        out.push_back(debug_text(e));
    return out;
}

// Runs a routine of the engine to its end, one step a frame.
template<class T>
T drive(sys::SharedSys const& sys, Task<T> task, int max_frames = 100)
{
    std::optional<T> result;
    auto wrapper = [&](Task<T> inner) -> Task<void> { result = co_await std::move(inner); };
    sys::Runner r(sys, wrapper(std::move(task)));
    for (int i = 0; i < max_frames && r.step(sys->time + 16);) { ++i; }
    EXPECT_TRUE(result.has_value());
    return *result;
}

struct Fixture {
    sys::SharedSys sys = sys::Sys::create(audio::Mixer());
    std::shared_ptr<GameData> game;
    EventSink events = std::make_shared<std::vector<Event>>();
    Engine engine;
    scripts::Scripts scripts;

    explicit Fixture(std::shared_ptr<GameData> g = synthetic_game())
        : game(g), engine(sys, g, std::make_shared<hooks::DirectLoader>())
    {
        engine.set_event_sink(events);
    }
    // With the HD view switched on at `hd_tile` before the engine starts, as
    // a host does: the memory of the first HD preparation is written ahead,
    // and has been written whole when `written`.
    Fixture(std::shared_ptr<GameData> g, std::size_t hd_tile, bool written)
        : sys(hd_on(hd_tile, written)), game(g), engine(sys, g, std::make_shared<hooks::DirectLoader>())
    {
        engine.set_event_sink(events);
    }

private:
    static sys::SharedSys hd_on(std::size_t hd_tile, bool written)
    {
        auto s = sys::Sys::create(audio::Mixer());
        s->set_hd_tile(true, hd_tile);
        if (written && s->first_place_memory.hd_prep.valid())
            s->first_place_memory.hd_prep.wait();
        return s;
    }
};

// A loader that makes every prefetch take three frames.
class SlowLoader final : public hooks::Loader {
public:
    explicit SlowLoader(sys::SharedSys sys) : m_sys(std::move(sys)) { }
    Task<void> prefetch(GameData&, std::vector<std::string> names) override
    {
        for (int i = 0; i < 3; ++i)
            co_await m_sys->next_frame();
        fetched += names.size();
    }
    Task<std::optional<ByteVec>> read_beside(quelvara_data::SharedSource, std::string) override { co_return std::nullopt; }
    std::size_t fetched = 0;

private:
    sys::SharedSys m_sys;
};

inline Options headless_options(EventSink events, Start::Mode mode)
{
    Options o;
    o.events = std::move(events);
    o.start.mode = mode;
    return o;
}

// Steps a whole engine run; gives the number of steps until it ended.
inline int run_to_end(sys::SharedSys sys, Task<void> task, int max_frames = 600)
{
    sys::Runner r(sys, std::move(task));
    for (int i = 0; i < max_frames; ++i)
        if (!r.step(static_cast<std::uint64_t>(i) * 16))
            return i + 1;
    return -1;
}


} // namespace engine_fixture
