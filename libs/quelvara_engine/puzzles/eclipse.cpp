// The eclipse puzzle's rules and its play.
#include "quelvara_engine/puzzles/eclipse.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <span>

namespace quelvara_engine::puzzle {

namespace {

// Runs a puzzle of seven animated discs and reports whether it was solved. play_eclipse loads the
// files, then loops once per frame: read the pointer, pass a press to click, render, present, and
// then test reached, so the winning position is seen before the loop ends. Host turns the bank
// letters that render uses into draws on the shared canvas. The frames of elements 0 and 1 survive
// a visit through memory; the other five start from the constructor's values again.
constexpr char kEclipseLog[] = "quelvara_engine::puzzle::eclipse";
constexpr std::array<char const*, 3> kSounds { "LION1", "LION2", "LION3" };
constexpr int kSolvedFrames = 80;

// The range is closed and wraps at both ends: with first 0 and last 7, forward from 7 gives 0 and
// backward from 0 gives 7.
void step(EclipseGame::Element& e, bool forward)
{
    if (forward)
        e.frame = e.frame >= e.last ? e.first : static_cast<std::int16_t>(e.frame + 1);
    else
        e.frame = e.frame <= e.first ? e.last : static_cast<std::int16_t>(e.frame - 1);
}

class Host final : public EclipseIo {
public:
    Host(PuzzleHost& host, Bank one, Bank two) : m_host(host), m_one(std::move(one)), m_two(std::move(two)) { }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) override
    {
        switch (bank) {
        case '1': m_host.draw(m_one, index, x, y); break;
        case '2': m_host.draw(m_two, index, x, y); break;
        case 'C': m_host.draw_cursor(index, x, y); break;
        default: m_host.draw(m_host.sprites, index, x, y); break;
        }
    }
    void draw_background() override { m_host.draw_background(); }
    void play_sound(std::size_t n)
    {
        if (n < kSounds.size())
            m_host.play_sound(kSounds[n], 0);
    }

private:
    PuzzleHost& m_host;
    Bank m_one;
    Bank m_two;
};

} // namespace

// Values run motion, x, y, first, last, frame. Elements 2 to 6 own 71 frames each and start 37
// past their first, for example 53 = 16 + 37.
EclipseGame::EclipseGame(EclipseMemory const& kept)
    : elements { {
          { 1, 215, 308, 0, 7, 0 },
          { 1, 298, 308, 8, 15, 8 },
          { 0, 227, 384, 16, 86, 53 },
          { 0, 443, 373, 87, 157, 124 },
          { 0, 319, 204, 0, 70, 37 },
          { 0, 236, 222, 71, 141, 108 },
          { 0, 271, 198, 142, 212, 179 },
      } }
{
    if (kept.kept) {
        elements[0].frame = kept.frame0;
        elements[1].frame = kept.frame1;
    }
}

std::int32_t EclipseGame::click(std::int32_t x, std::int32_t y)
{
    if (y <= 219)
        return (x < 160 || (x >= 541 && x <= 639)) ? kExit : kNothing;
    if (y < 371 || y > 479)
        return kNothing;
    static constexpr std::array<std::size_t, 3> kLeft { 2, 5, 6 };
    static constexpr std::array<std::size_t, 2> kRight { 3, 4 };
    std::span<const std::size_t> group;
    if (x >= 121 && x <= 239)
        group = kLeft;
    else if (x >= 431 && x <= 549)
        group = kRight;
    else
        return kNothing;
    // One press moves a whole group by one frame, forward in the upper half (y 371 to 425) and
    // backward below. The goal is element 4 at frame 1 and element 5 at frame 71, so from 37 and
    // 108 the shortest ways are 35 and 34 presses forward.
    for (std::size_t i : group) {
        step(elements[i], y <= 425);
        elements[i].motion = 0;
    }
    return kTurned;
}

// Must accept the same area as the exit test in click, since it picks the cursor that announces
// the exit.
bool EclipseGame::over_exit(std::int32_t x, std::int32_t y) { return y < 220 && (x < 160 || (x >= 541 && x <= 639)); }

void EclipseGame::render(EclipseIo& io)
{
    io.draw_background();
    for (auto& e : elements)
        if (e.motion != 0)
            step(e, e.motion == 1);
    for (std::size_t i = 0; i < 4; ++i)
        io.draw_sprite('2', elements[i].x, elements[i].y, elements[i].frame);
    auto draw_one = [&](std::size_t i) { io.draw_sprite('1', elements[i].x, elements[i].y, elements[i].frame); };
    // Later sprites cover earlier ones. For frames 97 to 130, which include its starting frame
    // 108, element 5 goes beneath the other two; otherwise it lies on top.
    if (elements[5].frame >= 97 && elements[5].frame <= 130) {
        draw_one(5); draw_one(4); draw_one(6);
    } else {
        draw_one(6); draw_one(4); draw_one(5);
    }
    // counter stays 0 until the solved loop in play_eclipse, so pictures 213 and 214 are not drawn
    // before then. After that they blink, two frames off (0, 1) and two on (2, 3).
    if (reached() && (counter & 2) != 0) {
        draw_one(6);
        io.draw_sprite('1', elements[4].x, elements[4].y, 213);
        io.draw_sprite('1', elements[5].x, elements[5].y, 214);
    }
}

bool EclipseGame::reached() const
{
    return elements[4].frame == elements[4].first + 1 && elements[5].frame == elements[5].first;
}

EclipseMemory EclipseGame::memory() const { return { true, elements[0].frame, elements[1].frame }; }

Task<std::int32_t> play_eclipse(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto background = co_await load_tga(engine, "PZLION.TGA");
    auto one = co_await load_spr(engine, "PZ1L.SPR");
    auto two = co_await load_spr(engine, "PZ2L.SPR");
    if (!background || !one || !two) {
        quelvara_base::log::warn(kEclipseLog, "eclipse: missing files");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, { kSounds.begin(), kSounds.end() });
    EclipseGame game(engine.flow().puzzles.eclipse);
    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sounds = std::move(sounds);
    Host io(host, std::move(*one), std::move(*two));

    std::int32_t result = kNotStarted;
    for (;;) {
        auto in = host.read_input_held_pointer();
        if (in.left) {
            auto clicked = game.click(in.x, in.y);
            if (in.y > 219 && clicked == EclipseGame::kTurned)
                io.play_sound(0);
            // Leaves before render, so no further frame is shown, but the disc frames are still
            // stored after the loop.
            if (in.y <= 219 && clicked == EclipseGame::kExit) {
                stop_samples(engine);
                result = kNotStarted;
                break;
            }
        }
        game.render(io);
        host.draw_cursor(EclipseGame::over_exit(in.x, in.y) ? 11 : 6, in.x, in.y);
        co_await host.present();
        if (host.stop_condition())
            break;
        if (game.reached()) {
            io.play_sound(2);
            game.counter = 0;
            for (int i = 0; i < kSolvedFrames && !host.stop_condition(); ++i) {
                game.render(io);
                co_await host.present();
                ++game.counter;
            }
            stop_samples(engine);
            result = kSolved;
            break;
        }
    }
    engine.flow().puzzles.eclipse = game.memory();
    // Overrides even a solved result, because the solved loop also ends early when the engine is
    // stopping.
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
