// The snakes puzzle's map, rules, drawing and play.
#include "quelvara_engine/puzzles/snakes.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quelvara_engine::puzzle {

namespace {

// Decodes a run-length coded map of corridors, has the player lay four coils on holes, then steers
// the snakes that enter from the paired holes until each head reaches its coil. play_snakes runs
// the loop: while a coil is unlaid a click goes to place, afterwards to steer, and both reach
// move_snake, which alone changes a snake's length. frame then tests for the win, and draws or
// draws_win turn the state into a sprite list. A snake is kept as a start point and a list of
// directions, so its nodes are found again by walking the map.
constexpr char kSnakesLog[] = "quelvara_engine::puzzle::snakes";
constexpr std::array<char const*, 5> kSounds { "PZS1_1", "PZS1_2", "PZS1_3", "PZS1_4", "PZS1_5" };
constexpr std::size_t kMapHeader = 128;
constexpr std::uint8_t kPath = 1;
constexpr std::uint8_t kJunction = 6;
constexpr std::size_t kStoredSegments = 200;
constexpr int kWinPictures = 20;
constexpr std::uint32_t kWinTicks = 100;

// Both tables are indexed by the Direction value, with y growing downwards, so up is (0, -1).
// Renumbering the enum would also upset reverse and the head and tail tables in draw_snake.
constexpr std::int32_t kDx[4] = { 0, -1, 1, 0 };
constexpr std::int32_t kDy[4] = { -1, 0, 0, 1 };

// Opposite directions add up to 3: up 0 with down 3, left 1 with right 2.
std::uint8_t reverse(std::uint8_t d) { return static_cast<std::uint8_t>(3 - (d & 3)); }
bool vertical(std::uint8_t d) { return d == SnakesGame::kUp || d == SnakesGame::kDown; }

// The segments a snake's stored directions describe.
std::size_t segments(SnakeRecord const& s) { return std::min<std::size_t>(s.length, kStoredSegments); }

// Needs at least one segment: with none the index would wrap below zero, so callers test segments
// first.
std::uint8_t last_direction(SnakeRecord const& s) { return s.path[segments(s) - 1]; }

// The body piece or joint between two segments, from the snake's first sprite.
std::int32_t joint(std::uint8_t previous, std::uint8_t next)
{
    using G = SnakesGame;
    // A snake that runs straight on through a node shows the plain body piece there, 1 for
    // vertical and 2 for horizontal.
    if (vertical(previous) == vertical(next))
        return vertical(next) ? 1 : 2;
    // A corner looks the same from either end, so two turns share each picture: up then right and
    // left then down both join the lower side to the right one.
    if ((previous == G::kUp && next == G::kRight) || (previous == G::kLeft && next == G::kDown))
        return 7;
    if ((previous == G::kUp && next == G::kLeft) || (previous == G::kRight && next == G::kDown))
        return 8;
    if ((previous == G::kLeft && next == G::kUp) || (previous == G::kDown && next == G::kRight))
        return 9;
    return 10; // right then up, or down then left
}

SnakesGame::Draw draw_at(std::int32_t x, std::int32_t y, std::int32_t sprite)
{
    return { static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), sprite };
}

class Host final : public SnakesIo {
public:
    explicit Host(PuzzleHost& host) : m_host(host) { }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) override
    {
        m_host.draw_from(bank, index, x, y);
    }
    void draw_background() override { m_host.draw_background(); }
    // 1 to 3 their own sounds, 4 and above the winning one, 0 none.
    void play_sound(std::int32_t n)
    {
        // Sounds 1 to 3 sit at entries 0 to 2, so kLaid (2) plays "PZS1_2". Passing kNoSound does
        // nothing, which lets a click's result be handed over untested.
        if (n >= 1)
            m_host.play_sound(kSounds[std::size_t(n >= 4 ? 4 : n - 1)], 0);
    }
    void hold_music_refill(bool hold) { m_host.engine().mixer().refill_hold().store(hold); }
    void draw_list(std::vector<SnakesGame::Draw> const& list)
    {
        for (auto const& d : list)
            draw_sprite('S', d.x, d.y, d.sprite);
    }

private:
    PuzzleHost& m_host;
};

} // namespace

std::optional<SnakesMap> decode_snakes_map(std::span<const std::uint8_t> bytes)
{
    SnakesMap out;
    out.reserve(kScreenPixels);
    std::size_t pos = kMapHeader;
    while (out.size() < kScreenPixels) {
        if (pos >= bytes.size())
            return std::nullopt;
        std::uint8_t const b = bytes[pos++];
        // A byte below 192 is one pixel. From 192 up, its low six bits count the copies of the
        // next byte: 197 followed by 1 gives five path pixels.
        if (b < 192) {
            out.push_back(b);
            continue;
        }
        if (pos >= bytes.size())
            return std::nullopt;
        std::uint8_t const fill = bytes[pos++];
        // A run that would pass the last pixel is cut, so the finished map holds exactly
        // kScreenPixels bytes.
        std::size_t const n = std::min<std::size_t>(b & 63u, kScreenPixels - out.size());
        out.insert(out.end(), n, fill);
    }
    return out;
}

bool snakes_at_edge(std::int32_t x) { return x < 30 || x > 620; }

// The holes refer to each other in pairs (0 and 1, 2 and 3, 4 and 5, 6 and 7), and the last value
// is the direction in which a snake leaves that hole. The coils wait in a row at y 448, 20 pixels
// apart, until they are picked up.
SnakesGame::SnakesGame(SnakesMap map, std::array<SnakeRecord, 4> const& snakes_)
    : holes { {
          { 175, 205, 0, 1, kRight },
          { 455, 355, 0, 0, kLeft },
          { 225, 65, 0, 3, kRight },
          { 455, 215, 0, 2, kLeft },
          { 295, 165, 0, 5, kDown },
          { 365, 295, 0, 4, kLeft },
          { 175, 325, 0, 7, kUp },
          { 425, 75, 0, 6, kDown },
      } },
      coils { { { 40, 448, 0 }, { 60, 448, 0 }, { 80, 448, 0 }, { 100, 448, 0 } } },
      snakes(snakes_),
      m_map(std::move(map))
{
}

std::optional<std::uint8_t> SnakesGame::at(std::int32_t x, std::int32_t y) const
{
    std::int64_t const index = std::int64_t(y) * kScreenWidth + x;
    if (index < 0 || std::uint64_t(index) >= m_map.size())
        return std::nullopt;
    return m_map[std::size_t(index)];
}

SnakesGame::Point SnakesGame::walk(Point p, std::uint8_t d) const
{
    d &= 3;
    // Steps before testing, because the walk starts on a node, whose own pixel need not be a path
    // pixel. The first pixel that is not kPath is the next node. Off the map, at() is empty and so
    // unequal to kPath, which also ends the walk.
    do {
        p.x += kDx[d];
        p.y += kDy[d];
    } while (at(p.x, p.y) == kPath);
    return p;
}

std::vector<SnakesGame::Point> SnakesGame::nodes(SnakeRecord const& s) const
{
    std::vector<Point> out;
    Point p { s.start_x, s.start_y };
    // Entry i is the end of segment i. The start point itself is not in the list, so draw_snake
    // adds it separately.
    for (std::size_t i = 0; i < segments(s); ++i) {
        p = walk(p, s.path[i]);
        out.push_back(p);
    }
    return out;
}

bool SnakesGame::all_placed() const
{
    return std::all_of(coils.begin(), coils.end(), [](Coil const& c) { return c.laid != 0; });
}

std::int32_t SnakesGame::place(std::int32_t x, std::int32_t y)
{
    // The leave is only recorded here. The click still goes on to the coils and holes, and
    // play_snakes ends the loop later.
    if (snakes_at_edge(x) && outcome == kPlaying)
        outcome = kLeaving;
    auto within = [&](std::int32_t cx, std::int32_t cy) { return std::abs(x - cx) < 10 && std::abs(y - cy) < 10; };
    if (carried != 0) {
        std::size_t const s = std::size_t(carried - 1);
        for (std::size_t h = 0; h < holes.size(); ++h) {
            // Free holes react within 9 pixels each way. If none is that near, the coil stays in
            // hand and the click is silent.
            if (holes[h].taken != 0 || !within(holes[h].x, holes[h].y))
                continue;
            // The snake enters at the other hole of the pair. A coil laid on hole 0 at (175, 205)
            // starts its snake at hole 1, (455, 355), heading left, and the head must find its way
            // to (175, 205). Both holes are marked taken, so no other coil can use either.
            Hole& paired = holes[holes[h].pair & 7];
            coils[s] = { holes[h].x, holes[h].y, 1 };
            holes[h].taken = 1;
            paired.taken = 1;
            SnakeRecord& snake = snakes[s];
            snake.path[0] = paired.out;
            snake.active = 1;
            snake.start_x = snake.head_x = paired.x;
            snake.start_y = snake.head_y = paired.y;
            // Ties the snake to the coil of the same index, which frame looks up as its target.
            snake.id = static_cast<std::uint8_t>(s);
            // Must follow the start and head assignments, since the walk begins at the head. The
            // result is dropped because laying a coil has its own sound.
            move_snake(s, paired.out);
            carried = 0;
            return kLaid;
        }
        return kNoSound;
    }
    for (std::size_t k = 0; k < coils.size(); ++k) {
        if (coils[k].laid == 0 && within(coils[k].x, coils[k].y)) {
            carried = std::int32_t(k) + 1;
            return kPicked;
        }
    }
    return kNoSound;
}

std::int32_t SnakesGame::steer(std::int32_t x, std::int32_t y)
{
    if (snakes_at_edge(x) && outcome == kPlaying)
        outcome = kLeaving;
    std::size_t k = 0;
    float best = 0.0f;
    for (std::size_t i = 0; i < snakes.size(); ++i) {
        float const dx = float(x - snakes[i].head_x);
        float const dy = float(y - snakes[i].head_y);
        float const distance = std::sqrt(dx * dx + dy * dy);
        // The first snake seeds the search, and the strict comparison lets the lower index win a
        // tie.
        if (i == 0 || distance < best) {
            best = distance;
            k = i;
        }
    }
    SnakeRecord const& snake = snakes[k];
    // An offset of 0 counts as 1, so a click straight above the head, (0, -40), becomes (1, -40)
    // and means up.
    auto one = [](std::int32_t v) { return v == 0 ? 1 : v; };
    std::int32_t const dx = one(x - snake.head_x);
    std::int32_t const dy = one(y - snake.head_y);
    // The larger offset picks the axis: 12 left and 30 above gives up. Equal offsets go sideways,
    // except to the lower right, where they give down; a click exactly on the head therefore means
    // down.
    bool const steep = std::abs(dx) < std::abs(dy);
    std::uint8_t d = 0;
    if (dx < 0 && dy < 0)
        d = steep ? kUp : kLeft;
    else if (dx < 0)
        d = steep ? kDown : kLeft;
    else if (dy < 0)
        d = steep ? kUp : kRight;
    else
        d = dy < dx ? kRight : kDown;
    // Away from a junction pixel the snake can only go back the way it came, so a click meaning
    // another direction is ignored.
    if (at(snake.head_x, snake.head_y) != kJunction) {
        std::uint8_t const allowed = segments(snake) == 0 ? std::uint8_t(kDown) : reverse(last_direction(snake));
        if (d != allowed)
            return kNoSound;
    }
    return move_snake(k, d);
}

std::int32_t SnakesGame::move_snake(std::size_t k, std::uint8_t d)
{
    d &= 3;
    SnakeRecord& s = snakes[k];
    // Going back undoes the last segment: the head walks to the previous node and the length drops
    // by one. The old direction stays in path beyond the length, where the next forward move
    // overwrites it.
    if (segments(s) >= 1 && d == reverse(last_direction(s))) {
        if (s.length >= 2) {
            Point const p = walk({ s.head_x, s.head_y }, d);
            s.head_x = p.x;
            s.head_y = p.y;
            --s.length;
            return kMoved;
        }
        if (s.length == 1)
            return kNoSound; // a snake cannot back into its hole
    }
    // walk takes its first step without a test, so a direction with no corridor has to be refused
    // before calling it.
    if (at(s.head_x + kDx[d], s.head_y + kDy[d]) != kPath)
        return kNoSound;
    Point const node = walk({ s.head_x, s.head_y }, d);
    // A node where a segment of any snake ends, this one's included, is closed. Only end points
    // are compared, not the corridor pixels between them.
    if (on_a_path(node.x, node.y))
        return kNoSound;
    s.head_x = node.x;
    s.head_y = node.y;
    std::uint8_t const before = s.length;
    if (before < kStoredSegments)
        s.path[before] = d;
    s.length = static_cast<std::uint8_t>(before + 1);
    // The first segment is the one place lays along with the coil, so it reports no move sound of
    // its own.
    return before != 0 ? kMoved : kNoSound;
}

bool SnakesGame::on_a_path(std::int32_t x, std::int32_t y) const
{
    for (auto const& s : snakes)
        for (Point p : nodes(s))
            if (p == Point { x, y })
                return true;
    return false;
}

bool SnakesGame::frame(std::int32_t x, std::int32_t y)
{
    if (carried != 0) {
        coils[std::size_t(carried - 1) & 3].x = x;
        coils[std::size_t(carried - 1) & 3].y = y;
    }
    bool const all_active = std::all_of(snakes.begin(), snakes.end(), [](SnakeRecord const& s) { return s.active != 0; });
    // The outcome is decided once: a leave click of this frame stands.
    if (outcome != kPlaying || (fix && !all_active))
        return false;
    for (auto const& s : snakes) {
        Coil const& target = coils[s.id % 4];
        if (s.head_x != target.x || s.head_y != target.y)
            return false;
    }
    outcome = kWon;
    return true;
}

void SnakesGame::draw_snake(std::size_t k, std::vector<Draw>& out) const
{
    SnakeRecord const& s = snakes[k];
    std::size_t const count = segments(s);
    if (count == 0)
        return;
    // Each snake owns 15 sprites in a row: 0 the coil, 1 and 2 straight pieces, 3 to 6 heads, 7 to
    // 10 corners, 11 to 14 tails. Snake 2 starts at sprite 30.
    std::int32_t const b = 15 * std::int32_t(k);
    auto const ends = nodes(s);
    auto start_of = [&](std::size_t i) { return i == 0 ? Point { s.start_x, s.start_y } : ends[i - 1]; };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t const d = s.path[i] & 3;
        Point const from = start_of(i);
        std::int32_t const length = vertical(d) ? std::abs(ends[i].y - from.y) : std::abs(ends[i].x - from.x);
        // Pieces lie 10 pixels apart between the two nodes. A middle segment of 60 pixels gets 5,
        // at 10 to 50. The first segment leaves out the piece next to the tail (20 to 50), the
        // last the piece next to the head (10 to 40). Short segments may get none.
        std::int32_t n = (length - 10) / 10;
        if (i == 0)
            --n;
        if (i + 1 == count)
            --n;
        std::int32_t const first = i == 0 ? 2 : 1;
        for (std::int32_t j = first; j < first + n; ++j)
            out.push_back(draw_at(from.x + 10 * j * kDx[d], from.y + 10 * j * kDy[d], b + (vertical(d) ? 1 : 2)));
    }
    for (std::size_t i = 1; i < count; ++i) {
        Point const p = start_of(i);
        out.push_back(draw_at(p.x, p.y, b + joint(s.path[i - 1] & 3, s.path[i] & 3)));
    }
    static constexpr std::int32_t kTail[4] = { 13, 12, 11, 14 };
    out.push_back(draw_at(s.start_x, s.start_y, b + kTail[s.path[0] & 3]));
    std::uint8_t const last = last_direction(s) & 3;
    static constexpr std::int32_t kHead[4] = { 3, 5, 6, 4 };
    // The head is set 5 pixels back from its node, towards the body.
    out.push_back(draw_at(s.head_x - 5 * kDx[last], s.head_y - 5 * kDy[last], b + kHead[last]));
}

std::vector<SnakesGame::Draw> SnakesGame::draws() const
{
    std::vector<Draw> out;
    for (std::size_t k = 0; k < snakes.size(); ++k)
        if (snakes[k].active != 0)
            draw_snake(k, out);
    for (std::size_t k = 0; k < coils.size(); ++k)
        out.push_back(draw_at(coils[k].x, coils[k].y, 15 * std::int32_t(k)));
    // The carried coil is listed a second time so that it lies over the other coils.
    if (carried != 0) {
        std::size_t const k = std::size_t(carried - 1) & 3;
        out.push_back(draw_at(coils[k].x, coils[k].y, 15 * std::int32_t(k)));
    }
    return out;
}

std::vector<SnakesGame::Draw> SnakesGame::draws_win(bool with_coils) const
{
    std::vector<Draw> out;
    // Here the coils come before the snakes and so lie under them, the reverse of draws.
    if (with_coils)
        for (std::size_t k = 0; k < coils.size(); ++k)
            out.push_back(draw_at(coils[k].x, coils[k].y, 15 * std::int32_t(k)));
    for (std::size_t k = 0; k < snakes.size(); ++k)
        if (snakes[k].active != 0)
            draw_snake(k, out);
    return out;
}

Task<std::int32_t> play_snakes(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto background = co_await load_tga(engine, "LABBASE4.TGA");
    auto bank = co_await load_spr(engine, "SERPNEW.SPR");
    auto map_file = co_await read_puzzle_file(engine, "CHEMIN00.PCX");
    if (!background || !bank || !map_file) {
        quelvara_base::log::warn(kSnakesLog, "snakes: missing files");
        co_return kNotStarted;
    }
    auto map = decode_snakes_map(*map_file);
    if (!map) {
        quelvara_base::log::warn(kSnakesLog, "snakes: bad CHEMIN00.PCX");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, { kSounds.begin(), kSounds.end() });
    auto& memory = engine.flow().puzzles.snakes;
    // With nothing remembered the records are default ones. Holes and coils start afresh in either
    // case.
    SnakesGame game(std::move(*map), memory.value_or(std::array<SnakeRecord, 4> {}));
    game.fix = engine.snakes_first_run_fix();
    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    Host io(host);

    bool first = true;
    for (;;) {
        auto in = first ? host.read_entry_held_pointer() : host.read_input_held_pointer();
        first = false;
        // Read before the click, so laying the last coil still counts as placing for the rest of
        // this turn.
        bool const placing = !game.all_placed();
        if (in.left)
            io.play_sound(placing ? game.place(in.x, in.y) : game.steer(in.x, in.y));
        // A leave click while steering ends at once, without another picture. During placing the
        // turn is still drawn and the loop ends further down.
        if (game.outcome != SnakesGame::kPlaying && !placing)
            break;
        // Runs after the click, so a move that brings the last head home wins in the same turn,
        // and a coil just laid is no longer dragged to the pointer.
        if (game.frame(in.x, in.y)) {
            io.play_sound(4);
            io.hold_music_refill(true);
            for (int i = 0; i < kWinPictures; ++i) {
                io.draw_background();
                io.draw_list(game.draws_win(i % 2 == 1));
                co_await host.present();
                co_await host.wait_ticks(kWinTicks);
                // Leaves only the picture loop, so the hold on the music refill is still released
                // below.
                if (host.stop_condition())
                    break;
            }
            io.hold_music_refill(false);
        } else {
            io.draw_background();
            io.draw_list(game.draws());
        }
        host.draw_cursor(snakes_at_edge(in.x) ? 11 : 6, in.x, in.y);
        co_await host.present();
        if (game.outcome != SnakesGame::kPlaying) {
            auto last = host.read_input_held_pointer();
            // One more click is taken after the last picture of a placing turn; its move reaches
            // the records saved below.
            if (placing && last.left)
                io.play_sound(game.steer(last.x, last.y));
            break;
        }
        if (host.stop_condition())
            break;
    }
    // Saved on a win, a leave and a stop alike.
    memory = game.snakes;
    std::int32_t result = game.outcome == SnakesGame::kWon ? kSolved : kNotStarted;
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
