// The ogre board's rules, host and play.
#include "quelvara_engine/puzzles/ogre.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace quelvara_engine::puzzle {

namespace {

// Runs a turn-based hunt on a 7x7 board: the player drags a piece up to two cells, and the queen
// is caught if she stands on the path walked. OgreRules holds positions, path marks and move
// checks, OgreGame adds pointer and drag state with the drawing, and OgrePlay runs the frames.
// Drawing is part of the rules here, because draw_board rebuilds the move mask and the marks from
// the pointer while a piece is dragged, and drop then relies on them. After a drop, turn() handles
// reveal, queen check, ogres and queen move in that order. play_ogre keeps the marks between
// visits.
constexpr char kOgreLog[] = "quelvara_engine::puzzle::ogre";

// Where a cell's markers are drawn, by column and by row.
constexpr std::array<std::int32_t, 7> kMarkerX { 112, 173, 233, 294, 354, 415, 476 };
constexpr std::array<std::int32_t, 7> kMarkerY { 27, 88, 148, 209, 269, 330, 390 };
// Sprites of "PUZCYCLO.SPR".
constexpr std::int32_t kPlayerSprite = 0;
constexpr std::int32_t kQueenSprite = 1;
constexpr std::int32_t kOgreSprite = 2;
// Each shade has 49 sprites, one per cell: light ones run from 3 to 51 and dark ones from 52 to
// 100.
constexpr std::int32_t kLightMarker = 3;
constexpr std::int32_t kDarkMarker = 52;
// Sounds: piece picked up, set down, an ogre moves, the queen shows herself
// or is caught, the player is caught.
enum Sound : std::int32_t { kPickUp = 1, kSetDown = 2, kOgreMoves = 3, kQueenSound = 4, kPlayerCaught = 6 };

// The early builds show the queen five times, quickly.
constexpr std::array<std::string_view, 5> kQuickRevealBuilds {
    "quelvara-cd-en-688128", "quelvara-cd-fr-688640", "quelvara-cd-nl-688128", "quelvara-cd-sv-688128",
    "quelvara-cd-de-693248",
};

// Pieces stand on an even 60-pixel grid, while the marker columns are 60 or 61 apart, so the two
// drift: column 6 gives 473 here and 476 in kMarkerX.
std::int32_t piece_x(std::int32_t column) { return 113 + 60 * column; }
std::int32_t piece_y(std::int32_t row) { return 29 + 60 * row; }
bool on_board(std::int32_t column, std::int32_t row) { return column >= 0 && column <= 6 && row >= 0 && row <= 6; }
std::int32_t sign(std::int32_t v) { return (v > 0) - (v < 0); }

// One 3-bit draw from the puzzle seed.
std::int32_t seed_draw(Memory& memory)
{
    // The division rounds toward zero, which matters for negative words: -300 / 256 is -1 and
    // gives 7, where a shift by 8 would give -2 and so 6. Changing it would change the queen's
    // starting cell.
    auto const word = static_cast<std::int16_t>(memory.advance_seed());
    return (word / 256) & 7;
}

class Host final : public OgreIo {
public:
    explicit Host(PuzzleHost& host) : m_host(host) { }
    void play_sound(std::int32_t n) override
    {
        if (n >= 1 && n <= 6)
            m_host.play_sound("CYCLO" + std::to_string(n), 0);
    }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) override
    {
        // The sprite index goes before the position in draw_from, unlike in this interface.
        m_host.draw_from(bank, index, x, y);
    }
    void draw_background() override { m_host.draw_background(); }

private:
    PuzzleHost& m_host;
};

std::vector<std::string> sound_names()
{
    // These names must match the ones play_sound builds from its number.
    std::vector<std::string> names;
    for (int n = 1; n <= 6; ++n)
        names.push_back("CYCLO" + std::to_string(n));
    return names;
}

} // namespace

// ---------------------------------------------------------------- rules

std::int32_t cell_column(std::int32_t x)
{
    if (x < 112 || x > 535)
        return 99;
    // A column ends where the next marker begins: x = 232 is still column 1 and x = 233 is column
    // 2.
    for (std::int32_t c = 0; c < 6; ++c)
        if (x < kMarkerX[std::size_t(c) + 1])
            return c;
    return 6;
}

std::int32_t cell_row(std::int32_t y)
{
    // The last row takes everything from 390 to 510, about twice the height of the others.
    if (y < 27 || y > 510)
        return 99;
    // Row 2 reaches down to 208 and row 3 starts at 209 (its marker's row).
    constexpr std::array<std::int32_t, 6> kBelow { 88, 148, 209, 269, 330, 390 };
    for (std::int32_t r = 0; r < 6; ++r)
        if (y < kBelow[std::size_t(r)])
            return r;
    return 6;
}

// Clicks from 50 to 590 stay in play; draw_cursor uses the same limits to switch the pointer
// sprite, so the two must change together.
bool abort_click(std::int32_t x) { return x < 50 || static_cast<std::uint32_t>(x) > 590u; }

Reveal reveal_for(std::string_view build_id)
{
    // The id must match in full. The quick form lasts 5 * 75 = 375 ticks, the default 3 * 200 =
    // 600.
    if (std::find(kQuickRevealBuilds.begin(), kQuickRevealBuilds.end(), build_id) != kQuickRevealBuilds.end())
        return { 5, 75 };
    return {};
}

bool OgreRules::ogre_on(std::int32_t column, std::int32_t row) const
{
    // The board test comes first because it guards the index. The ones in cells are written by
    // turn() as an ogre arrives.
    return on_board(column, row) && cells[std::size_t(column + 7 * row)] != 0;
}

// Works out which cells the carried piece may be dropped on and records the path there. With the
// pointer off the board it returns early, and the last mask and marks stay in force.
void OgreRules::build_move_mask(std::int32_t x, std::int32_t y)
{
    std::int32_t const col = cell_column(x), row = cell_row(y);
    if (col == 99 || row == 99)
        return;
    mask.fill(0);
    auto const& p = pieces[kPlayer];
    std::int32_t const px = p.column, py = p.row;
    std::int32_t const d = std::abs(col - px) + std::abs(row - py);
    if (d == 1 || d == 2) {
        std::int32_t mc = 0, mr = 0;
        if (col == px || row == py) {
            // Halfway along a straight move: from column 2 to 4 the middle is 3. For a single step
            // the half rounds to 0, so the middle is the starting cell.
            mc = px + (col - px) / 2;
            mr = py + (row - py) / 2;
        } else {
            // A diagonal neighbour: through the side the pointer leans to.
            std::int32_t const ax = std::abs(x - kMarkerX[std::size_t(std::clamp(px, 0, 6))] - 30);
            // Adding 30 to a marker's corner gives the middle of the player's cell; the clamp
            // keeps the index in range. For a player on (2, 2) and a pointer at (320, 215), ax is
            // 57 and ay 37, so the path goes through (3, 2). A tie goes through the row side.
            std::int32_t const ay = std::abs(y - kMarkerY[std::size_t(std::clamp(py, 0, 6))] - 30);
            if (ax > ay) {
                mc = col;
                mr = py;
            } else {
                mc = px;
                mr = row;
            }
        }
        if (on_board(mc, mr))
            mask[std::size_t(mc + 7 * mr)] = 1;
        mask[std::size_t(col + 7 * row)] = 1;
        // Entry k holds a column and entry 3 + k its row, the layout mark() reads: 1 and 4 are the
        // middle, 2 and 5 the end.
        marks[1] = mc;
        marks[4] = mr;
        marks[2] = col;
        marks[5] = row;
    }
    // The player's own cell is always allowed, so putting the piece back where it was is a valid
    // drop and counts as a move.
    if (on_board(px, py))
        mask[std::size_t(px + 7 * py)] = 1;
    marks[0] = px;
    marks[3] = py;
}

// Puts the player's piece down if the last built mask allows the cell and no ogre stands there; on
// false nothing changes and the piece stays in hand.
bool OgreRules::drop(std::int32_t x, std::int32_t y)
{
    // This is the even grid of the pieces, not that of cell_column: x = 474 is column 6 here but
    // column 5 there. Rounding toward zero also widens the first column to the left, so x = 60
    // gives -53 / 60 = 0.
    std::int32_t const col = (x - 113) / 60, row = (y - 29) / 60;
    if (!on_board(col, row) || x - 113 <= -60 || y - 29 <= -60)
        return false;
    std::size_t const cell = std::size_t(col + 7 * row);
    if (cells[cell] != 0 || mask[cell] == 0)
        return false;
    // Also makes the piece visible again after the pick-up hid it.
    pieces[kPlayer] = { 1, col, row };
    return true;
}

// The whole path counts, not just the landing cell: she is caught on the start, middle or end
// cell.
bool OgreRules::queen_caught() const
{
    auto const& q = pieces[kQueen];
    for (std::size_t k = 0; k < 3; ++k)
        if (mark(k) == std::pair { q.column, q.row })
            return true;
    return false;
}

std::pair<std::int32_t, std::int32_t> OgreRules::ogre_step(std::size_t k) const
{
    auto const& o = pieces[k];
    auto const& p = pieces[kPlayer];
    // One step in each direction at most, so an ogre moves diagonally until it shares a column or
    // row with the player.
    std::int32_t dx = sign(p.column - o.column), dy = sign(p.row - o.row);
    if (o.column + dx < 0 || o.column + dx > 6)
        dx = 0;
    if (o.row + dy < 0 || o.row + dy > 6)
        dy = 0;
    // The caller must not yet have cleared this ogre's own cell or moved it; turn() does both
    // after asking for the step.
    if (!ogre_on(o.column + dx, o.row + dy))
        return { dx, dy };
    // Blocked by the other ogre: the rows above, beside and below are looked
    // over in order, and the ogre steps to the first free cell of the last
    // row that has one (never its own cell); with none it stays.
    std::optional<std::pair<std::int32_t, std::int32_t>> to;
    // The break leaves only the inner loop, so later rows overwrite earlier finds. An ogre on (3,
    // 3) blocked at (4, 4) finds (2, 2), (2, 3) and (2, 4) in turn and steps to (2, 4).
    for (std::int32_t r = std::max(o.row - 1, 0); r <= std::min(o.row + 1, 6); ++r) {
        for (std::int32_t c = std::max(o.column - 1, 0); c <= std::min(o.column + 1, 6); ++c) {
            if ((c != o.column || r != o.row) && !ogre_on(c, r)) {
                to = std::pair { c, r };
                break;
            }
        }
    }
    if (!to)
        return { 0, 0 };
    return { to->first - o.column, to->second - o.row };
}

// Moves her one cell diagonally to a cell that is not on the path; cells with ogres are not
// excluded. Both coordinates change by one, so their sum stays even, as it is at the start.
void OgreRules::move_queen(Memory& memory)
{
    auto& q = pieces[kQueen];
    std::int32_t dx = 1, dy = 1;
    auto marked = [&](std::int32_t c, std::int32_t r) {
        for (std::size_t k = 0; k < 3; ++k)
            if (mark(k) == std::pair { c, r })
                return true;
        return false;
    };
    for (int tries = 0; tries < 200; ++tries) {
        // A draw flips the current direction rather than setting it, so each try builds on the one
        // before.
        if (memory.draw() > 16000)
            dx = -dx;
        if (memory.draw() > 16000)
            dy = -dy;
        // Turns her back at the edge: in column 0 a step of -1 becomes 1, which keeps her on the
        // board without using up a draw.
        if (q.column + dx < 0 || q.column + dx > 6)
            dx = -dx;
        if (q.row + dy < 0 || q.row + dy > 6)
            dy = -dy;
        if (!marked(q.column + dx, q.row + dy)) {
            q.column += dx;
            q.row += dy;
            return;
        }
    }
    // Boxed in: one more pair of draws, and she stays.
    memory.draw();
    memory.draw();
}

// ---------------------------------------------------------------- game

OgreGame::OgreGame(Memory& memory)
{
    rules.pieces[OgreRules::kPlayer] = { 1, 0, 0 };
    rules.pieces[2] = { 1, 6, 6 };
    rules.pieces[3] = { 1, 0, 6 };
    // Draws of 7 are repeated because the board ends at 6, and pairs are repeated until they add
    // up to 10. She therefore starts on (4, 6), (5, 5) or (6, 4).
    std::int32_t c = 0, r = 0;
    do {
        do
            c = seed_draw(memory);
        while (c == 7);
        do
            r = seed_draw(memory);
        while (r == 7);
    } while (c + r != 10);
    rules.pieces[OgreRules::kQueen] = { 0, c, r };
}

bool OgreGame::on_player() const
{
    auto const& p = rules.pieces[OgreRules::kPlayer];
    // The area that can be gripped is smaller than the cell: for a player on (2, 1) it covers x
    // from 241 to 278 and y from 90 to 143.
    std::int32_t const dx = x - 60 * p.column, dy = y - 60 * p.row;
    return dx >= 121 && dx <= 158 && dy >= 30 && dy <= 83;
}

void OgreGame::draw_marker(OgreIo& io, std::int32_t column, std::int32_t row, bool light)
{
    // Marks that were never set are -1, and a pointer off the board gives 99; both end here
    // instead of indexing the tables.
    if (!on_board(column, row))
        return;
    // Cell (3, 2) is 17, so its light marker is sprite 20 and its dark one 69.
    std::int32_t const cell = column + 7 * row;
    io.draw_sprite('P', kMarkerX[std::size_t(column)], kMarkerY[std::size_t(row)],
        (light ? kLightMarker : kDarkMarker) + cell);
}

void OgreGame::draw_pieces(OgreIo& io, std::size_t sliding)
{
    auto const& p = rules.pieces[OgreRules::kPlayer];
    auto const& q = rules.pieces[OgreRules::kQueen];
    // In the queen's cell the player is shifted ten pixels to the right, as she is drawn over the
    // same spot next. Ogres come last and cover both.
    if (p.shown)
        io.draw_sprite('P', piece_x(p.column) + (p.column == q.column && p.row == q.row ? 10 : 0), piece_y(p.row),
            kPlayerSprite);
    if (q.shown)
        io.draw_sprite('P', piece_x(q.column), piece_y(q.row), kQueenSprite);
    // The default for sliding is 4, which matches neither ogre, so both are drawn.
    for (std::size_t k = 2; k < 4; ++k)
        if (k != sliding && rules.pieces[k].shown)
            io.draw_sprite('P', piece_x(rules.pieces[k].column), piece_y(rules.pieces[k].row), kOgreSprite);
}

void OgreGame::draw_board(OgreIo& io, bool drag)
{
    io.draw_background();
    if (drag) {
        std::int32_t const col = cell_column(x), row = cell_row(y);
        if (col != 99 && row != 99) {
            // Has to run in each dragged frame before a click: the mask and marks made here decide
            // the next drop and the path the queen is checked against.
            rules.build_move_mask(x, y);
            auto const& p = rules.pieces[OgreRules::kPlayer];
            std::int32_t const d = std::abs(col - p.column) + std::abs(row - p.row);
            // A reachable target lights up together with the middle cell, any other target gets a
            // dark marker. The player's own cell is lit last, so it wins when the pointer is on
            // it.
            if (d == 1 || d == 2) {
                draw_marker(io, rules.marks[1], rules.marks[4], true);
                draw_marker(io, col, row, true);
            } else {
                draw_marker(io, col, row, false);
            }
            draw_marker(io, p.column, p.row, true);
        }
    }
    draw_pieces(io);
}

std::optional<std::pair<std::int32_t, std::int32_t>> OgreGame::draw_cursor(OgreIo& io)
{
    if (!dragging) {
        io.draw_sprite('C', x, y, x < 50 || x > 590 ? 11 : 6);
        return std::nullopt;
    }
    std::int32_t const px = x - drag_x, py = y - drag_y;
    // The limits apply to the piece's corner, not to the pointer. With drag_x = 20 and x = 560 the
    // corner 540 is cut to 500, and the pointer is pulled back to 520.
    std::int32_t const cx = std::clamp(px, 90, 500), cy = std::clamp(py, 22, 400);
    io.draw_sprite('P', cx, cy, kPlayerSprite);
    if (cx == px && cy == py)
        return std::nullopt;
    x = cx + drag_x;
    y = cy + drag_y;
    return std::pair { x, y };
}

// ---------------------------------------------------------------- play

namespace {

// The play of one visit.
class OgrePlay {
public:
    OgrePlay(PuzzleHost& host, OgreGame& game) : m_host(host), m_io(host), m_game(game) { }

    // Draws the background when not yet drawn, presents and holds the picture.
    Task<void> show(std::uint32_t ticks)
    {
        m_io.draw_background();
        co_await m_host.present();
        co_await m_host.wait_ticks(ticks);
    }

    Task<std::int32_t> play();

private:
    Task<void> turn();
    Task<void> lost();
    Task<void> won();
    void take(Reading const& r)
    {
        // A press keeps the earlier position, so a click is judged where the last frame showed the
        // pointer or the carried piece.
        if (!r.left) {
            m_game.x = r.x;
            m_game.y = r.y;
        }
        m_game.clicked = r.left;
    }
    // The pointer follows the clamped piece, in the engine too.
    void move_pointer(std::pair<std::int32_t, std::int32_t> to)
    {
        auto& sys = m_host.engine().sys();
        sys.pointer_x = to.first;
        sys.pointer_y = to.second;
        sys.cursor_warp = to;
    }

    PuzzleHost& m_host;
    Host m_io;
    OgreGame& m_game;
};

// Runs everything that follows a successful drop. The player's piece already stands on its new
// cell, and the marks still describe the path there.
Task<void> OgrePlay::turn()
{
    auto& rules = m_game.rules;
    auto& memory = m_host.engine().flow().puzzles;
    auto& queen = rules.pieces[OgreRules::kQueen];
    // The counter starts at 2, so the first reveal follows the second drop and later ones every
    // fourth. It restarts even when a shared cell suppresses the reveal.
    if (rules.moves == 4) {
        // No reveal while she shares her cell with an ogre.
        bool shared = false;
        for (std::size_t k = 2; k < 4; ++k) {
            auto const& o = rules.pieces[k];
            shared = shared || (o.shown && o.column == queen.column && o.row == queen.row);
        }
        if (!shared) {
            m_io.play_sound(kQueenSound);
            for (std::uint8_t k = 0; k < m_game.reveal.count; ++k) {
                m_game.draw_board(m_io, false);
                m_game.draw_marker(m_io, queen.column, queen.row, k % 2 == 1);
                m_io.draw_sprite('P', piece_x(queen.column), piece_y(queen.row), kQueenSprite);
                co_await show(m_game.reveal.delay);
            }
        }
        rules.moves = 0;
    }
    // Tested before the ogres move, so catching her wins even if an ogre could have reached the
    // player in this turn.
    if (rules.queen_caught()) {
        m_game.state = OgreGame::kQueenCaught;
        co_return;
    }
    auto const& player = rules.pieces[OgreRules::kPlayer];
    // The ogres move one after the other, so the second sees the first one's new cell; once the
    // player is caught, the remaining ogre stands still.
    for (std::size_t k = 2; k < 4 && m_game.state == OgreGame::kPlaying; ++k) {
        auto& ogre = rules.pieces[k];
        if (!ogre.shown)
            continue;
        auto const [dx, dy] = rules.ogre_step(k);
        if (on_board(ogre.column, ogre.row))
            rules.cells[std::size_t(ogre.column + 7 * ogre.row)] = 0;
        m_io.play_sound(kOgreMoves);
        // Sixty frames of one pixel match the 60-pixel grid, so the slide ends exactly where
        // draw_pieces will show the ogre. An ogre with no free cell stands still for the same
        // sixty frames.
        for (std::int32_t i = 1; i <= 60; ++i) {
            m_io.draw_background();
            m_game.draw_pieces(m_io, k);
            m_io.draw_sprite('P', piece_x(ogre.column) + i * dx, piece_y(ogre.row) + i * dy, kOgreSprite);
            co_await m_host.present();
        }
        ogre.column += dx;
        ogre.row += dy;
        if (on_board(ogre.column, ogre.row))
            rules.cells[std::size_t(ogre.column + 7 * ogre.row)] = 1;
        if (ogre.column == player.column && ogre.row == player.row)
            m_game.state = OgreGame::kCaught;
    }
    // Also runs when the player has just been caught; only a caught queen skips it, through the
    // return above.
    rules.move_queen(memory);
}

Task<void> OgrePlay::lost()
{
    auto const& p = m_game.rules.pieces[OgreRules::kPlayer];
    m_io.play_sound(kPlayerCaught);
    for (int picture = 0; picture < 10; ++picture) {
        bool const second = picture % 2 == 1;
        m_io.draw_background();
        // Covers the whole board in dark markers, cell 17 being column 3 and row 2; the player's
        // cell then alternates between dark and light.
        for (std::int32_t c = 0; c < 49; ++c)
            m_game.draw_marker(m_io, c % 7, c / 7, false);
        m_game.draw_marker(m_io, p.column, p.row, second);
        m_game.draw_pieces(m_io);
        // Puts the player over the ogre that shares the cell in each second picture, as
        // draw_pieces draws ogres last.
        if (second)
            m_io.draw_sprite('P', piece_x(p.column), piece_y(p.row), kPlayerSprite);
        co_await show(100);
    }
}

Task<void> OgrePlay::won()
{
    m_io.play_sound(kQueenSound);
    auto& queen = m_game.rules.pieces[OgreRules::kQueen];
    // She is hidden during play, and draw_pieces leaves her out unless this is set.
    queen.shown = 1;
    for (int picture = 0; picture < 5; ++picture) {
        m_io.draw_background();
        for (std::size_t k = 0; k < 3; ++k) {
            auto const [c, r] = m_game.rules.mark(k);
            m_game.draw_marker(m_io, c, r, picture % 2 == 1);
        }
        m_game.draw_pieces(m_io);
        co_await show(150);
    }
}

// Each pass handles the stored click, draws and presents a frame, then takes the next reading. The
// endings are tested after the frame, so the final position is seen before lost() or won() begins.
Task<std::int32_t> OgrePlay::play()
{
    auto& game = m_game;
    auto& rules = game.rules;
    // The first reading gives the pointer; a press in it is dropped.
    Reading start = m_host.input().read_unpumped(m_host.engine().sys());
    if (!start.left) {
        m_host.apply_effects(start, false);
        game.x = start.x;
        game.y = start.y;
    }
    game.state = OgreGame::kPlaying;
    for (;;) {
        if (game.clicked) {
            bool ogre_cell = false;
            if (game.dragging) {
                std::int32_t const col = (game.x - 113) / 60, row = (game.y - 29) / 60;
                // A drop on an ogre's cell is ignored and the piece stays in hand; this uses the
                // same grid as drop().
                if (rules.ogre_on(col, row) && game.x - 113 > -60 && game.y - 29 > -60) {
                    ogre_cell = true;
                } else if (rules.drop(game.x, game.y)) {
                    ++rules.moves;
                    m_io.play_sound(kSetDown);
                    game.dragging = false;
                    co_await turn();
                }
            } else if (game.on_player()) {
                auto& p = rules.pieces[OgreRules::kPlayer];
                m_io.play_sound(kPickUp);
                // Remembers where in the piece it was gripped, so it does not jump to the pointer:
                // gripped at x = 250 in column 2, whose piece_x is 233, the offset is 17.
                game.drag_x = game.x - piece_x(p.column);
                game.drag_y = game.y - piece_y(p.row);
                game.dragging = true;
                // draw_cursor draws the piece while it is carried, so it must vanish from its cell
                // until drop() shows it again.
                p.shown = 0;
            }
            // Only an empty hand can leave: clamping keeps the pointer between 98 and 545 while a
            // piece is carried.
            if (!ogre_cell && game.state != OgreGame::kQueenCaught && abort_click(game.x))
                game.state = OgreGame::kLeft;
        }
        game.clicked = false;
        game.draw_board(m_io, game.dragging);
        if (auto moved = game.draw_cursor(m_io))
            move_pointer(*moved);
        co_await m_host.present();
        take(m_host.read_input());
        if (game.state == OgreGame::kCaught) {
            co_await lost();
            stop_samples(m_host.engine());
            break;
        }
        if (game.state == OgreGame::kQueenCaught) {
            co_await won();
            stop_samples(m_host.engine());
            break;
        }
        if (game.state == OgreGame::kLeft || m_host.stop_condition())
            break;
    }
    // Still playing here means that the stop condition ended the loop; otherwise the state itself
    // is the result: 1 left, 2 caught, 255 queen caught.
    co_return game.state == OgreGame::kPlaying ? kNotStarted : game.state;
}

} // namespace

Task<std::int32_t> play_ogre(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto background = co_await load_tga(engine, "PUZCYCLO.TGA");
    auto bank = co_await load_spr(engine, "PUZCYCLO.SPR");
    if (!background || !bank) {
        quelvara_base::log::warn(kOgreLog, "ogre: missing files");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());

    auto& memory = engine.flow().puzzles;
    // The constructor advances the puzzle seed, so this comes after the file check: a visit that
    // cannot start leaves the seed as it was.
    OgreGame game(memory);
    // The path marks of the last visit are taken up again here and stored back after play, even
    // when that play was stopped.
    game.rules.marks = memory.ogre;
    game.reveal = reveal_for(engine.game().build().id);

    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    OgrePlay play(host, game);
    std::int32_t result = co_await play.play();
    memory.ogre = game.rules.marks;
    // A stop overrides whatever play() returned, including a win or a loss.
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
