// The rotating pieces puzzle's rules, drawing and play.
#include "quelvara_engine/puzzles/pieces.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara_engine::puzzle {

namespace {

// Plays a puzzle of six pieces on six places, where a spot map turns the pointer's position into a
// number. play_pieces() loads the files, then repeats one cycle: read input, click(), render(),
// test solved(), present. click() changes the board and reports what happened, and the loop picks
// the sound or the end from that report. The hand animation outlives a visit: it is copied from
// the engine's puzzle state at the start and written back at the end, while the board starts
// afresh.
constexpr char kPiecesLog[] = "quelvara_engine::puzzle::pieces";
constexpr std::array<char const*, 3> kSounds { "SERP_2_1", "SERP_2_2", "SERP_2_3" };
// The map is an upside-down BMP: these bases, less 640 y, address the bytes
// under the cursor and, one row lower, under a click.
constexpr std::int64_t kCursorBase = 307640;
constexpr std::int64_t kClickBase = 308280;
constexpr std::uint8_t kResetSpot = 13;

// Keeps the spot sprites itself because the PuzzleHost already holds the piece sprites. It refers
// to that PuzzleHost, which must outlive it.
class Host final : public PiecesIo {
public:
    Host(PuzzleHost& host, Bank spots) : m_host(host), m_spots(std::move(spots)) { }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) override
    {
        if (bank == 'S')
            m_host.draw(m_spots, index, x, y);
        else
            m_host.draw_from(bank, index, x, y);
    }
    void draw_background() override { m_host.draw_background(); }
    void play_sound(std::size_t n)
    {
        if (n < kSounds.size())
            m_host.play_sound(kSounds[n], 0);
    }

private:
    PuzzleHost& m_host;
    Bank m_spots;
};

} // namespace

PiecesGame::PiecesGame(std::vector<std::uint8_t> map, Hand hand_) : hand(hand_), m_map(std::move(map)) { }

std::optional<std::uint8_t> PiecesGame::at(std::int64_t address) const
{
    // The sign is tested first: a large y gives a negative address, which the unsigned conversion
    // would turn into a huge number.
    if (address < 0 || std::uint64_t(address) >= m_map.size())
        return std::nullopt;
    return m_map[std::size_t(address)];
}

std::optional<std::uint8_t> PiecesGame::click_spot(std::int32_t x, std::int32_t y) const
{
    return at(kClickBase + x - std::int64_t(640) * y);
}

std::optional<std::uint8_t> PiecesGame::cursor_spot(std::int32_t x, std::int32_t y) const
{
    return at(kCursorBase + x - std::int64_t(640) * y);
}

std::int32_t PiecesGame::refuse()
{
    // While the hand's frame stands at 2, a further refusal gives kNothing, so neither the wave
    // nor its sound starts again.
    if (hand.frame == 2)
        return kNothing;
    hand = { 2, 2, 1 };
    return kRefused;
}

std::int32_t PiecesGame::click(std::int32_t x, std::int32_t y)
{
    std::uint8_t const v = click_spot(x, y).value_or(0);
    if (v == kResetSpot) {
        places = kStart;
        moved = {};
        return kReset;
    }
    // Spots come in pairs, one pair per place: odd values swap with the place before, even ones
    // with the place after, round the ring. Value 1 gives p = 0 and other = 5; value 12 gives p =
    // 5 and other = 0. The move is charged to the piece standing at p, not to the place or to the
    // partner: from kStart, value 1 marks piece 3 and leaves 2, 1, 0, 4, 5, 3.
    if (v >= 1 && v <= 12) {
        std::size_t const p = std::size_t(v - 1) / 2;
        std::size_t const q = std::size_t(places[p]);
        if (q < moved.size() && moved[q] == 0) {
            moved[q] = 1;
            std::size_t const other = (v % 2 == 1) ? (p + 5) % 6 : (p + 1) % 6;
            std::swap(places[p], places[other]);
            return kSwap;
        }
        return refuse();
    }
    if (v > kResetSpot)
        return kNothing;
    // Reached with value 0 alone, so a spot in the border still works as a spot.
    if (y < 30 || y > 450 || x < 50 || x > 590)
        return kLeave;
    return refuse();
}

bool PiecesGame::solved() const
{
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i] != std::int16_t(i))
            return false;
    return true;
}

PiecesGame::Cursor PiecesGame::cursor_at(std::int32_t x, std::int32_t y)
{
    // Each call moves the wave on, so call this once per frame. From frame 2 with step 1 it gives
    // 2 to 6, then 5 down to 0: eleven frames, during which the spots are not looked up.
    if (hand.count == 2) {
        std::int32_t const frame = hand.frame;
        hand.frame = static_cast<std::int16_t>(hand.frame + hand.step);
        if (hand.frame == 6)
            hand.step = -1;
        if (hand.frame < 0)
            hand.count = 0;
        return { Cursor::kHand, frame };
    }
    std::uint8_t const v = cursor_spot(x, y).value_or(0);
    if (v > 12)
        return { Cursor::kSpot, v - 1 };
    if (v >= 1) {
        std::size_t const q = std::size_t(places[std::size_t(v - 1) / 2]);
        return { Cursor::kSpot, (q < moved.size() && moved[q] == 0) ? v - 1 : 13 };
    }
    if (y >= 30 && y <= 450 && x >= 50 && x <= 590)
        return { Cursor::kPlain, 0 };
    return { Cursor::kExit, 0 };
}

// The piece bank holds six pictures per piece, one for each place: piece 3 at place 0 is sprite
// 18. The cursor comes last to lie on top.
void PiecesGame::render(PiecesIo& io, std::int32_t x, std::int32_t y)
{
    io.draw_background();
    // Each piece sprite covers the whole screen, placed by its hot spot.
    for (std::size_t i = 0; i < places.size(); ++i)
        io.draw_sprite('P', 320, 200, places[i] * 6 + std::int32_t(i));
    auto const c = cursor_at(x, y);
    switch (c.kind) {
    case Cursor::kHand: io.draw_sprite('C', x, y, c.index); break;
    case Cursor::kExit: io.draw_sprite('C', x, y, 11); break;
    case Cursor::kPlain: io.draw_sprite('C', x, y, 6); break;
    default: io.draw_sprite('S', x, y, c.index); break;
    }
}

Task<std::int32_t> play_pieces(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto background = co_await load_tga(engine, "PUZSRP2.TGA");
    auto pieces = co_await load_spr(engine, "PUZSRP2.SPR");
    auto spots = co_await load_spr(engine, "PUZSRP2C.SPR");
    auto map = co_await read_puzzle_file(engine, "PUZSRP2.BMP");
    if (!background || !pieces || !spots || !map) {
        quelvara_base::log::warn(kPiecesLog, "rotating pieces: missing files");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, { kSounds.begin(), kSounds.end() });
    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*pieces);
    host.sounds = std::move(sounds);
    Host io(host, std::move(*spots));
    PiecesGame game(std::move(*map), engine.flow().puzzles.hand);

    std::int32_t result = kNotStarted;
    for (;;) {
        auto in = host.read_input_held_pointer();
        if (in.left) {
            switch (game.click(in.x, in.y)) {
            case PiecesGame::kReset: io.play_sound(1); break;
            case PiecesGame::kSwap: io.play_sound(0); break;
            case PiecesGame::kRefused: io.play_sound(2); break;
            case PiecesGame::kLeave: game.status = PiecesGame::kLeft; break;
            default: break;
            }
        }
        game.render(io, in.x, in.y);
        // Tested after the drawing and before present(), so the winning swap is still shown.
        if (game.status == PiecesGame::kPlaying && game.solved())
            game.status = PiecesGame::kDone;
        co_await host.present();
        if (game.status != PiecesGame::kPlaying) {
            result = game.status;
            break;
        }
        if (host.stop_condition())
            break;
    }
    engine.flow().puzzles.hand = game.hand;
    // A stop overrides a result already reached, even a solved board.
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
