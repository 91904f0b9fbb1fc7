// Made-up puzzle assets (pictures, sprite banks, class maps, sounds) and an
// engine that plays one puzzle under scripted input with fake time.
#pragma once

#include "../media_fixture.h"

#include "quelvara_engine/puzzles/host.h"

#include <functional>
#include <map>

namespace puzzle_fixture {

using namespace quelvara_engine;
using engine_fixture::ByteVec;

inline void put16(ByteVec& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32(ByteVec& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An uncompressed 15-bit TGA of one colour.
inline ByteVec tga(std::uint16_t width, std::uint16_t height, std::uint16_t colour555)
{
    ByteVec b(18, 0);
    b[2] = 2;
    b[12] = std::uint8_t(width);
    b[13] = std::uint8_t(width >> 8);
    b[14] = std::uint8_t(height);
    b[15] = std::uint8_t(height >> 8);
    b[16] = 15;
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
        put16(b, colour555);
    return b;
}
inline ByteVec screen_tga(std::uint16_t colour555 = 0x0421) { return tga(640, 480, colour555); }

// A sprite of a bank: a solid rectangle of palette index `index`.
struct Rect {
    std::uint16_t width = 2;
    std::uint16_t height = 2;
    std::int16_t hot_x = 0;
    std::int16_t hot_y = 0;
    std::uint8_t index = 1;
};

// An SPR bank with a palette (flags bit 2): entry i is colour 0x0400 * i + i.
inline ByteVec spr(std::vector<Rect> const& sprites)
{
    ByteVec b;
    put16(b, 4);
    for (unsigned i = 0; i < 256; ++i)
        put16(b, i == 0 ? 0 : (0x0400u * (i & 31)) | (i & 31) | 0x20);
    put16(b, std::uint32_t(sprites.size()));
    std::size_t table = b.size();
    b.resize(b.size() + 4 * sprites.size());
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        auto const& s = sprites[i];
        std::uint32_t off = std::uint32_t(b.size() - table);
        for (int k = 0; k < 4; ++k)
            b[table + 4 * i + k] = std::uint8_t(off >> (8 * k));
        put16(b, s.width);
        put16(b, s.height);
        put16(b, std::uint16_t(s.hot_x));
        put16(b, std::uint16_t(s.hot_y));
        std::size_t rows = b.size();
        b.resize(b.size() + 4 * s.height);
        std::size_t base = b.size();
        for (std::size_t r = 0; r < s.height; ++r) {
            std::uint32_t roff = std::uint32_t(b.size() - base);
            for (int k = 0; k < 4; ++k)
                b[rows + 4 * r + k] = std::uint8_t(roff >> (8 * k));
            for (std::uint32_t left = s.width; left > 0;) {
                std::uint32_t n = std::min<std::uint32_t>(left, 63);
                b.push_back(std::uint8_t(0x40 | n));
                b.insert(b.end(), n, s.index);
                left -= n;
            }
        }
    }
    return b;
}
// The colour sprite `n` of a bank draws at its hot spot.
inline std::uint16_t colour_of(ByteVec const& bank, std::size_t n)
{
    auto sprites = quelvara_data::sprite::read_spr_file(bank, 640, 480);
    std::vector<std::uint16_t> pixels(307200, 0);
    (*sprites)[n].draw(pixels, 640, 480, 320, 240);
    return pixels[240 * 640 + 320];
}
// A bank of `count` squares of `size` pixels around their hot spots, sprite
// n of palette index 1 + n mod 31, so that neighbouring sprites differ.
inline ByteVec spr_squares(std::size_t count, std::uint16_t size = 6)
{
    std::vector<Rect> rects;
    for (std::size_t n = 0; n < count; ++n)
        rects.push_back(Rect { size, size, std::int16_t(size / 2), std::int16_t(size / 2), std::uint8_t(1 + n % 31) });
    return spr(rects);
}
// A bank of `count` 2x2 sprites.
inline ByteVec spr_count(std::size_t count) { return spr(std::vector<Rect>(count, Rect {})); }

// An 8-bit BMP class map: a 1,078-byte header, then one byte per pixel.
inline ByteVec class_map(std::function<std::uint8_t(int x, int y)> const& value, std::size_t extra = 0)
{
    ByteVec b(1078, 0);
    b[0] = 'B';
    b[1] = 'M';
    b.reserve(1078 + 307200 + extra);
    for (int i = 0; i < 307200; ++i)
        b.push_back(value(i % 640, i / 640));
    b.insert(b.end(), extra, 0);
    return b;
}

// A mono APC sound of `bytes` decoded bytes.
inline ByteVec sound(std::size_t bytes)
{
    std::vector<std::int16_t> samples(bytes / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i % 64) * 300 - 9000);
    return media_fixture::apc_file(samples, 22050, false);
}

// The engine with its pointer sprites (seven or twelve 2x2 sprites).
struct PuzzleWorld {
    std::shared_ptr<quelvara_data::MemFiles> files = std::make_shared<quelvara_data::MemFiles>();
    sys::SharedSys sys = sys::Sys::create(audio::Mixer());
    engine::EventSink events = std::make_shared<std::vector<engine::Event>>();
    std::unique_ptr<engine::Engine> engine;
    scripts::Scripts scripts;
    // Other script hooks for the puzzles that run the scripts (none: `scripts`).
    hooks::ScriptHooks* hooks = nullptr;

    void add(std::string const& path, ByteVec bytes) { files->insert(path, std::move(bytes)); }
    void add_puzzle(std::string const& name, ByteVec bytes) { add("PUZZLES/" + name, std::move(bytes)); }
    void add_sound(std::string const& name, std::size_t bytes = 2000) { add("WAV/" + name + ".APC", sound(bytes)); }

    engine::Engine& make(engine::BuildFacts build = {})
    {
        engine = std::make_unique<engine::Engine>(sys, std::make_shared<engine::LooseGame>(files, std::move(build)),
            std::make_shared<hooks::DirectLoader>());
        engine->set_event_sink(events);
        auto cursors = quelvara_data::sprite::read_spr_file(spr_count(12), 64, 64);
        engine->ui().cursor_sprites = *cursors;
        return *engine;
    }

    // Frame number -> inputs pushed before that frame's step.
    std::map<int, std::vector<sys::Input>> script;
    // Called before every step with its number (a player that watches the game).
    std::function<void(int)> each_frame;
    int frames = 0;

    // A click at (x, y) at frame `at`: the pointer moves there one frame
    // before the press, since a click acts where the pointer was drawn.
    void click(int at, std::int32_t x, std::int32_t y, std::uint8_t button = 0)
    {
        script[at - 1].push_back(sys::Input::pointer(x, y));
        script[at].push_back(sys::Input::press(button, x, y));
        script[at].push_back(sys::Input::release(button, x, y));
    }
    void right_click(int at)
    {
        script[at].push_back(sys::Input::press(1, 320, 240));
        script[at].push_back(sys::Input::release(1, 320, 240));
    }
    // Clicks every other frame from `at`, one per point; gives the next free frame.
    int clicks(int at, std::vector<std::pair<std::int32_t, std::int32_t>> const& points)
    {
        for (auto [x, y] : points) {
            click(at, x, y);
            at += 3;
        }
        return at;
    }

    // Plays puzzle `id` for at most `max_frames` steps; the result, if it ended.
    std::optional<std::int32_t> play(std::int32_t id, int max_frames = 2000)
    {
        if (!engine)
            make();
        std::optional<std::int32_t> result;
        auto wrapper = [&](Task<std::int32_t> inner) -> Task<void> { result = co_await std::move(inner); };
        sys::Runner r(sys, wrapper(puzzle::play_puzzle(*engine, hooks ? *hooks : scripts, id)));
        frames = 0;
        for (int i = 0; i < max_frames; ++i) {
            if (auto it = script.find(i); it != script.end())
                for (auto const& in : it->second)
                    sys->push_input(in);
            if (each_frame)
                each_frame(i);
            if (!r.step(sys->time + 16))
                break;
            ++frames;
        }
        return result;
    }

    // The presented frame's pixel at (x, y).
    std::uint16_t pixel(std::int32_t x, std::int32_t y) const { return sys->frame[std::size_t(y) * 640 + std::size_t(x)]; }

    std::vector<engine::event::Puzzle> puzzle_events() const
    {
        std::vector<engine::event::Puzzle> out;
        for (auto const& e : *events)
            if (auto const* p = std::get_if<engine::event::Puzzle>(&e))
                out.push_back(*p);
        return out;
    }
};

} // namespace puzzle_fixture
