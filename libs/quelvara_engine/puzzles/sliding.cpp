// The sliding tiles' rules, host and play.
#include "quelvara_engine/puzzles/sliding.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace quelvara_engine::puzzle {

namespace {

// Sounds: the start, (unused), a tile moves or the board is solved, a refusal.
enum Sound : std::int32_t { kStartSound = 0, kMoveSound = 2, kRefuseSound = 3 };
// The frames of the removed tile's leaving and return, and its own picture.
constexpr std::int32_t kTileSeven = 6;

// Cell i is in column i % 3 and row i / 3. handle_click divides by xs[1] - xs[0] and ys[3] -
// ys[0], so both must stay above zero.
struct BoardLayout {
    std::array<std::int16_t, 9> xs;
    std::array<std::int16_t, 9> ys;
};

// Drawing positions of the cells, row by row, by board.
constexpr std::array<BoardLayout, 3> kLayouts { {
    { { 241, 301, 360, 241, 301, 360, 241, 301, 360 }, { 152, 152, 152, 211, 211, 211, 271, 271, 271 } },
    { { 220, 296, 372, 220, 296, 372, 220, 296, 372 }, { 106, 106, 106, 182, 182, 182, 259, 259, 259 } },
    { { 247, 302, 357, 247, 302, 357, 247, 302, 357 }, { 118, 119, 119, 173, 173, 173, 228, 229, 229 } },
} };

// The gap belongs in cell 6, bottom left, where tile 7 would be.
constexpr std::array<std::int16_t, 8> kSolvedCells { 1, 2, 3, 4, 5, 6, 0, 8 };

// Lets TaquinGame draw and play sounds through the TaquinIo interface without knowing the puzzle
// host. It keeps a reference, so the host must outlive it.
class Host final : public TaquinIo {
public:
    explicit Host(PuzzleHost& host) : m_host(host) { }
    void play_sound(std::int32_t n) override
    {
        static constexpr std::array<char const*, 4> kSounds { "TAK1", "TAK2", "TAK3", "TAK4" };
        if (n >= 0 && n < 4)
            m_host.play_sound(kSounds[std::size_t(n)], 0);
    }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) override
    {
        m_host.draw_from(bank, n, x, y);
    }
    void draw_background() override { m_host.draw_background(); }

private:
    PuzzleHost& m_host;
};

} // namespace

// Shared by the click and the cursor, so the cursor shows sprite 11 exactly where a click would
// leave the puzzle.
bool taquin_outside(std::int32_t x, std::int32_t y) { return x < 80 || x > 560 || y < 50 || y > 430; }

// Any id other than 7 and 14 gives board 1, so the result is always a valid index into the three
// layouts once 1 is subtracted.
std::int32_t TaquinGame::board_of(std::uint32_t id)
{
    switch (id) {
    case 7: return 2;
    case 14: return 3;
    default: return 1;
    }
}

TaquinGame::TaquinGame(std::uint32_t puzzle_id) : id(puzzle_id), board(board_of(puzzle_id))
{
    auto const& layout = kLayouts[std::size_t(board - 1)];
    xs = layout.xs;
    ys = layout.ys;
}

// Searches from the last cell down, so with several empty cells the highest wins. The decrement
// inside the condition lets the unsigned index reach 0 and still stop.
std::optional<std::size_t> TaquinGame::gap() const
{
    for (std::size_t i = cells.size(); i-- > 0;)
        if (cells[i] == 0)
            return i;
    return std::nullopt;
}

bool TaquinGame::solved() const
{
    // Cell 8 is not looked at.
    for (std::size_t i = 0; i < kSolvedCells.size(); ++i)
        if (cells[i] != kSolvedCells[i])
            return false;
    return true;
}

// The sound plays on every refusal, but the cursor animation is not started over while it is still
// on frame 2.
void TaquinGame::refuse(TaquinIo& io)
{
    io.play_sound(kRefuseSound);
    if (refusal.frame != 2)
        refusal = { 2, 2, 1 };
}

void TaquinGame::handle_click(TaquinIo& io)
{
    // Unsigned quotients: a pointer left of or above the grid is far out.
    std::uint32_t const column = static_cast<std::uint32_t>(x - xs[0]) / static_cast<std::uint32_t>(xs[1] - xs[0]);
    std::uint32_t const row = static_cast<std::uint32_t>(y - ys[0]) / static_cast<std::uint32_t>(ys[3] - ys[0]);
    if (column > 2 || row > 2) {
        // A click beside the grid is refused; only one beyond the wider border leaves.
        if (taquin_outside(x, y))
            outcome = kLeft;
        else
            refuse(io);
        return;
    }
    auto const hole = gap();
    if (!hole) {
        refuse(io);
        return;
    }
    // On board 1 a pointer at (310, 280) gives column 69 / 60 = 1 and row 128 / 59 = 2, so cell 7.
    // With the gap in cell 6, d is 1 and the tile moves left, its slide starting 30 pixels to the
    // right.
    std::int32_t const m = static_cast<std::int32_t>(column + 3 * row);
    std::int32_t const g = static_cast<std::int32_t>(*hole);
    std::int32_t const d = m - g;
    // The row comparison keeps cells 2 and 3 apart, which differ by 1 but lie on different rows. A
    // click on the gap itself has d = 0 and is refused too.
    bool const beside = std::abs(d) == 1 && m / 3 == g / 3;
    if (!beside && std::abs(d) != 3) {
        refuse(io);
        return;
    }
    io.play_sound(kMoveSound);
    // The tile must be copied into the gap before its old cell is cleared.
    cells[std::size_t(g)] = cells[std::size_t(m)];
    cells[std::size_t(m)] = 0;
    moving = g;
    // From the tile's new place toward its old one.
    slide_x = static_cast<std::int16_t>(d == 1 ? 30 : d == -1 ? -30 : 0);
    slide_y = static_cast<std::int16_t>(d == 3 ? 30 : d == -3 ? -30 : 0);
}

// Paints the board, uses up a pending slide and only then tests for the solution, so the winning
// move has been drawn before the outcome changes. Tile n uses sprite n - 1, while k is a sprite
// number as it stands, and 0 adds nothing.
void TaquinGame::draw(TaquinIo& io, std::int32_t k)
{
    io.draw_background();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::int16_t const tile = cells[i];
        if (tile <= 0)
            continue;
        if (std::int32_t(i) == moving) {
            io.draw_sprite('P', xs[i] + slide_x, ys[i] + slide_y, tile - 1);
            moving = kNoCell; // a slide shows for one frame
        } else {
            io.draw_sprite('P', xs[i], ys[i], tile - 1);
        }
    }
    if (k > 0)
        io.draw_sprite('P', xs[6], ys[6], k);
    if (outcome == kRunning && solved())
        outcome = kSolved;
}

// Phase 2 means a refusal is being shown. Starting on frame 2 with step 1, the cursor shows frames
// 2 to 6 and back down to 0, eleven in all, then returns to the normal pointer.
void TaquinGame::draw_cursor(TaquinIo& io)
{
    if (refusal.phase != 2) {
        io.draw_sprite('C', x, y, taquin_outside(x, y) ? 11 : 6);
        return;
    }
    auto const f = static_cast<std::int16_t>(refusal.frame);
    if (f >= 0)
        io.draw_sprite('C', x, y, f);
    // The step is stored unsigned, so -1 is kept as 65535; the 16-bit signed casts turn it back
    // before adding.
    auto const next = static_cast<std::int16_t>(f + static_cast<std::int16_t>(refusal.step));
    refusal.frame = static_cast<std::uint16_t>(next);
    if (next == 6)
        refusal.step = static_cast<std::uint16_t>(-1);
    else if (next < 0)
        refusal.phase = 0;
}

// ---------------------------------------------------------------- play

namespace {

std::vector<std::string> sound_names() { return { "TAK1", "TAK2", "TAK3", "TAK4" }; }

char const* sheet_name(std::int32_t board)
{
    static constexpr std::array<char const*, 3> kNames { "PUZTAQ1.SPR", "PUZTAQ2.SPR", "PUZTAQ3.SPR" };
    return kNames[std::size_t(board - 1)];
}

std::string picture_name(std::int32_t board, bool with_object)
{
    return "PUZTAQ" + std::to_string(board) + (with_object ? "B" : "") + ".TGA";
}

// Drives one game from its opening to its result, holding host and game by reference, so both must
// live until play has finished.
class TaquinPlay {
public:
    TaquinPlay(PuzzleHost& host, TaquinGame& game) : m_host(host), m_io(host), m_game(game) { }
    Task<std::int32_t> play();

private:
    Reading start_input()
    {
        if (m_game.board != 3)
            return m_host.read_entry_held_pointer();
        Reading r = m_host.input().read_unpumped(m_host.engine().sys());
        // On board 3 an opening reading with the left button down gets no effects applied here.
        if (!r.left)
            m_host.apply_effects(r, false);
        return r;
    }
    Reading frame_boundary() { return m_game.board == 3 ? m_host.read_input() : m_host.read_input_held_pointer(); }
    // The main loop's reading. On board 3 it polls the view keys as well, which frame() does not,
    // as it calls frame_boundary directly.
    Reading boundary()
    {
        Reading r = frame_boundary();
        if (m_game.board == 3)
            m_host.engine().poll_view_keys_with(false, false);
        return r;
    }
    void take(Reading const& r)
    {
        m_game.x = r.x;
        m_game.y = r.y;
        m_game.left = r.left;
    }
    // One frame without the cursor: the board with sprite k over cell 6.
    Task<void> frame(std::int32_t k)
    {
        m_game.draw(m_io, k);
        co_await m_host.present();
        m_game.left = false;
        take(frame_boundary());
    }

    PuzzleHost& m_host;
    Host m_io;
    TaquinGame& m_game;
};

// Returns 2 when the player leaves or the host stops, and kSolved after the closing animation.
Task<std::int32_t> TaquinPlay::play()
{
    auto& game = m_game;
    take(start_input());
    m_io.play_sound(kStartSound);
    game.moving = TaquinGame::kNoCell;
    if (game.with_object) {
        // The object takes tile 7 out of the bottom-left cell.
        for (int i = 0; i < 15; ++i)
            co_await frame(0);
        // Clearing the cell makes the gap that every move needs, and stops draw from painting tile
        // 7 under the two leaving sprites.
        game.cells[6] = 0;
        co_await frame(9);
        co_await frame(12);
    }
    for (;;) {
        // Board 2 reads its input before handling the click, the others after showing the frame. A
        // press already waiting keeps its own position instead of taking the newer one.
        if (game.board == 2) {
            Reading r = boundary();
            if (!game.left) {
                game.x = r.x;
                game.y = r.y;
            }
            game.left = game.left || r.left;
        }
        if (game.left)
            game.handle_click(m_io);
        game.draw(m_io, 0);
        game.draw_cursor(m_io);
        co_await m_host.present();
        // Clearing the button here makes each press count for one frame only.
        game.left = false;
        if (game.board != 2)
            take(boundary());
        if (game.outcome == TaquinGame::kRunning && !m_host.stop_condition())
            continue;
        // A stop takes precedence over a board solved in the same frame.
        if (m_host.stop_condition() || game.outcome == TaquinGame::kLeft)
            co_return 2;
        break;
    }
    game.moving = TaquinGame::kNoCell;
    m_io.play_sound(kMoveSound);
    // The solved board still has its gap in cell 6, so these sprites show the missing tile coming
    // back and then resting there for 20 frames.
    if (game.with_object) {
        for (int i = 0; i < 15; ++i)
            co_await frame(0);
        for (std::int32_t k : { 14, 12, 10 })
            co_await frame(k);
        for (int i = 0; i < 20; ++i)
            co_await frame(kTileSeven);
    }
    co_return kSolved;
}

} // namespace

// Both files are loaded before any state changes, so a failed load returns kNotStarted with the
// object still in hand.
Task<std::int32_t> play_taquin(engine::Engine& engine, hooks::ScriptHooks& hooks, std::uint32_t id)
{
    std::int32_t const board = TaquinGame::board_of(id);
    auto bank = co_await load_spr(engine, sheet_name(board));
    if (!bank)
        co_return kNotStarted;
    std::int32_t const object = engine.story().vars.get("objetenmain");
    bool const with_object = object == TaquinGame::kGapObject;
    auto background = co_await load_tga(engine, picture_name(board, with_object));
    if (!background)
        co_return kNotStarted;
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());

    auto& memory = engine.flow().puzzles;
    TaquinGame game(id);
    game.object = object;
    game.with_object = with_object;
    // The refusal animation is carried from one play to the next: taken from the engine's puzzle
    // memory here and written back after play, whatever the result.
    game.refusal = memory.refusal;
    // with_object was worked out above, so the hand can now be emptied.
    engine.story().vars.set("objetenmain", 0);
    game.object = 0;

    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    TaquinPlay play(host, game);
    std::int32_t result = co_await play.play();
    memory.refusal = game.refusal;
    // A stop makes play return 2, the same as leaving; this test tells the two apart.
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
