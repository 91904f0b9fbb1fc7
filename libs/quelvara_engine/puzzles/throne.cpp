// The throne puzzle's rules, drawing and play.
#include "quelvara_engine/puzzles/throne.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include <cstdlib>

namespace quelvara_engine::puzzle {

namespace {

// Runs a panel of four symbols, four buttons and a seat, all kept in one element array: 0 to 3 the
// symbols, 4 to 7 their buttons, 8 the seat. click only starts a press, by setting active and
// clearing timer; update carries it out over the following frames, turning a symbol or testing for
// the win. While a press runs, further clicks merely wave the hand cursor. play_throne calls
// update, click and render once per frame, in that order, and keeps the hand state in the engine
// between visits.
constexpr std::array<char const*, 4> kSounds { "TRONE1", "TRONE2", "TRONE3", "TRONE4" };
constexpr std::int32_t kSeatElement = 8;
constexpr int kSolvedWaits = 5;
constexpr std::uint32_t kSolvedWaitTicks = 100;

class Host final : public ThroneIo {
public:
    Host(PuzzleHost& host) : m_host(host) { }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) override
    {
        m_host.draw_from(bank, index, x, y);
    }
    void draw_background() override { m_host.draw_background(); }
    void play_sound(std::int32_t n)
    {
        if (n >= 0 && std::size_t(n) < kSounds.size())
            m_host.play_sound(kSounds[std::size_t(n)], 0);
    }

private:
    PuzzleHost& m_host;
};

} // namespace

// Only x matters: columns 80 to 559 are inside.
bool throne_outside(std::int32_t x, std::int32_t) { return x < 80 || x >= 560; }

// Each row gives base, count, start, position, x and y. The symbols begin at 4, 1, 5 and 2 of 8
// positions, so they need 4, 7, 3 and 6 presses to come round to 0.
ThroneGame::ThroneGame(Hand hand_)
    : elements { {
          { 0, 8, 4, 4, 390, 148 },
          { 8, 8, 1, 1, 389, 283 },
          { 16, 8, 5, 5, 254, 149 },
          { 24, 8, 2, 2, 254, 283 },
          { 32, 2, 0, 0, 447, 4 },
          { 34, 2, 0, 0, 447, 405 },
          { 36, 2, 0, 0, 112, 4 },
          { 38, 2, 0, 0, 112, 405 },
          { 40, 4, 0, 0, 321, 435 },
      } },
      hand(hand_)
{
}

std::int32_t ThroneGame::wave()
{
    // A request that comes while the hand shows frame 2 is dropped, without a sound.
    if (hand.frame == 2)
        return kNothing;
    hand = { 2, 2, 1 };
    return kWave;
}

std::int32_t ThroneGame::click(std::int32_t x, std::int32_t y)
{
    // Zero can mean "no press" because the elements that can be pressed are numbered from 4.
    if (active != 0)
        return wave();
    std::int32_t result = kNothing;
    for (std::int32_t b = 4; b <= 7; ++b) {
        Element& e = elements[std::size_t(b)];
        std::int32_t const dx = x - e.x;
        std::int32_t const dy = y - e.y;
        if (dx >= 0 && dx <= 81 && dy >= 0 && dy <= 33) {
            ++e.position;
            timer = 0;
            active = b;
            result = kButton;
        }
    }
    Element& seat = elements[kSeatElement];
    // The two distances are added, so the seat's touch area is a diamond: 30 across and 19 down is
    // a hit, 30 and 20 is not.
    if (std::abs(x - seat.x) + std::abs(y - seat.y) < 50) {
        ++seat.position;
        timer = 0;
        active = kSeatElement;
        return kSeat;
    }
    if (result == kButton)
        return kButton;
    if (throne_outside(x, y)) {
        status = kLeave;
        return kNothing;
    }
    return wave();
}

void ThroneGame::update()
{
    if (active == 0)
        return;
    std::int32_t const before = timer++;
    if (active == kSeatElement) {
        // The seat is released on the 14th update after the click, and only then are the symbols
        // tested. They cannot turn meanwhile, since clicks do not reach the buttons during a
        // press.
        if (timer == 14) {
            elements[kSeatElement].position = 0;
            active = 0;
            bool all_home = true;
            for (std::size_t i = 0; i < 4; ++i)
                all_home = all_home && elements[i].position == 0;
            if (all_home)
                status = kWon;
        }
        return;
    }
    // The symbol turns on the eighth update, when before is 7. Setting timer to 100 takes it out
    // of this range, so one press turns it one position, and the button comes up three updates
    // later, at 103.
    if (before >= 7 && before <= 98) {
        Element& symbol = elements[std::size_t(active - 4)];
        symbol.position = symbol.position + 1 >= symbol.count ? std::int16_t(0) : std::int16_t(symbol.position + 1);
        timer = 100;
    } else if (timer > 102) {
        elements[std::size_t(active)].position = 0;
        active = 0;
    }
}

void ThroneGame::draw_cursor(ThroneIo& io, std::int32_t x, std::int32_t y)
{
    if (hand.count == 5)
        hand.count = 0;
    // Below 2 the plain pointer is shown; from 2 on the hand is waving.
    if (hand.count < 2) {
        io.draw_sprite('C', x, y, throne_outside(x, y) ? 10 : 5);
        return;
    }
    if (hand.frame >= 0)
        io.draw_sprite('C', x, y, hand.frame);
    // The frame climbs to 4 and falls again; passing below 0 completes a wave. The picture at
    // frame -1 shows no cursor. At count 5 the plain pointer returns.
    hand.frame = static_cast<std::int16_t>(hand.frame + hand.step);
    if (hand.frame == 4) {
        hand.step = -1;
    } else if (hand.frame < 0) {
        ++hand.count;
        hand.step = 1;
    }
    if (hand.count == 5)
        hand.count = 0;
}

void ThroneGame::render(ThroneIo& io, std::int32_t x, std::int32_t y)
{
    io.draw_background();
    for (auto const& e : elements)
        io.draw_sprite('P', e.x, e.y, e.base + e.position);
    // Drawn last to lie on top. It also advances the wave, so render should run once per frame.
    draw_cursor(io, x, y);
}

Task<std::int32_t> play_throne(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto background = co_await load_tga(engine, "PUZTRONE.TGA");
    auto bank = co_await load_spr(engine, "PUZTRONE.SPR");
    // Unlike the other puzzles, a missing file ends this one silently.
    if (!background || !bank)
        co_return kNotStarted;
    auto sounds = co_await PuzzleSounds::load(engine, { kSounds.begin(), kSounds.end() });
    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    Host io(host);
    ThroneGame game(engine.flow().puzzles.hand);

    std::int32_t result = 2;
    for (;;) {
        auto in = host.read_input_held_pointer();
        // Comes before the click, so a new press is first counted in the next frame.
        game.update();
        if (in.left) {
            auto const clicked = game.click(in.x, in.y);
            if (clicked >= 0)
                io.play_sound(clicked);
        }
        game.render(io, in.x, in.y);
        co_await host.present();
        if (game.status == ThroneGame::kPlaying && !host.stop_condition())
            continue;
        if (game.status == ThroneGame::kWon && !host.stop_condition()) {
            io.play_sound(3);
            for (int i = 0; i < kSolvedWaits && !host.stop_condition(); ++i)
                co_await host.wait_ticks(kSolvedWaitTicks);
            // Leaving keeps the 2 set above; a stop replaces either result below.
            result = kSolved;
        }
        break;
    }
    engine.flow().puzzles.hand = game.hand;
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
