// The crab race's rules, its host and the match.
#include "quelvara_engine/puzzles/crab.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <cctype>
#include <cstdlib>

namespace quelvara_engine::puzzle {

namespace {

constexpr char kCrabLog[] = "quelvara_engine::puzzle::crab";

// Per crab kind: the corner of its box on the choice panel, the step count it must exceed before
// it may turn, and the count it resumes from when a turn is blocked.
struct Kind {
    std::int32_t x0, y0;
    std::int16_t turn_after, turn_reset;
};
constexpr std::array<Kind, 4> kKinds { { { 59, 63, 140, 100 }, { 300, 50, 190, 100 }, { 309, 237, 50, 50 }, { 161, 205, 80, 50 } } };

// A place on the beach that catches a walking crab and throws it: direction 16 moves it right, 17
// left.
struct Spot {
    std::int32_t x, y;
    std::int16_t throw_direction;
};
constexpr std::array<Spot, 6> kSpots { {
    { 254, 346, 16 }, { 299, 150, 16 }, { 640, 215, 16 }, { 640, 274, 17 }, { 932, 182, 17 }, { 958, 327, 17 },
} };

// The index is shared: slot 0 is the choice panel and slots 1 to 3 are the sections, shown in
// phases 2 to 4 as `phase - 1`. `play_crab` fills the host's picture slots in this same order.
constexpr std::array<char const*, 4> kPictures { "crbpani.tga", "crbfond1.tga", "crbfond2.tga", "crbfond3.tga" };

// The score comments by races won (rows) and lost (columns); 0 none.
constexpr std::array<std::array<std::int32_t, 4>, 4> kScoreComments { {
    { 0, 13, 17, 0 }, { 21, 14, 18, 0 }, { 22, 15, 19, 0 }, { 23, 16, 20, 0 },
} };

// Offset of a direction's strip within a kind's 56 sprites, seven strips of eight frames.
// Directions 1 and 5 share a strip, and 17 takes the default, 0.
std::int32_t sprite_base(std::int16_t direction)
{
    switch (direction) {
    case 1: case 5: return 16;
    case 2: return 40;
    case 3: return 24;
    case 4: return 32;
    case 6: return 48;
    case 16: return 8;
    default: return 0;
    }
}

bool in_panel_box(std::size_t n, std::int32_t x, std::int32_t y)
{
    auto const& k = kKinds[n];
    return k.x0 < x && x <= k.x0 + 199 && k.y0 < y && y <= k.y0 + 139;
}

// The order is an index contract. Entries 0 and 1 are the effects, and comment n is entry n + 1: 1
// to 12 are the race comments, 13 to 23 the score comments, and 25 and 26 the announcement, which
// makes 28 entries in all.
std::vector<std::string> sound_names()
{
    std::vector<std::string> names { "CRABE1", "CRABE2" };
    for (char c = 'A'; c <= 'L'; ++c)
        names.push_back(std::string("QVH0939") + c);
    for (char c = 'A'; c <= 'K'; ++c)
        names.push_back(std::string("QVH0940") + c);
    names.push_back("QVH0943A");
    names.push_back("QVH0938F");
    names.push_back("QVH0938G");
    return names;
}

std::int32_t section_of_phase(std::uint32_t phase) { return static_cast<std::int32_t>(phase) - 1; }

// The ranges overlap, 351 to 609 and 671 to 929, so a crab near a border does not make the picture
// flip back and forth.
bool in_section(std::int32_t section, std::int32_t x)
{
    switch (section) {
    case 1: return x < 610;
    case 2: return x >= 351 && x <= 929;
    case 3: return x > 670;
    default: return false;
    }
}

} // namespace

CrabGame::CrabGame(std::array<CrabRecord, 2> c, Refusal r, std::uint16_t w) : crabs(c), refusal(r), word(w) { }

std::array<CrabRecord, 2> CrabGame::default_crabs()
{
    std::array<CrabRecord, 2> c {};
    c[0].kind = 1;
    c[1].kind = 2;
    return c;
}

// The product wraps to sixteen bits, and the division truncates toward zero, so results run from
// -128 to 127. From a word of 1 the next is 52178, read as -13358, which gives -52.
std::int32_t CrabGame::draw()
{
    word = static_cast<std::uint16_t>(word * 52177u + 1u);
    return static_cast<std::int16_t>(word) / 256;
}

// Draws evenly masked values until one fits, from 0 to `max`. For 5 the mask is 7, so 6 and 7 are
// drawn again; for 3 every draw fits. `max` must not be negative, because the masked value never
// is and the loop would not end.
std::int32_t CrabGame::lcg(std::int16_t max)
{
    std::int32_t mask = 0;
    if (max > 0) {
        int bits = 0;
        for (std::int32_t m = max; m != 0; m >>= 1)
            ++bits;
        mask = (1 << bits) - 1;
    }
    for (;;) {
        std::int32_t const r = draw() & mask;
        if (r <= max)
            return r;
    }
}

// Moves crab i by one step. The new position is worked out in nx and ny, tested against the beach
// and the other crab, and stored only if nothing refuses it. The sprite frame is advanced by
// `draw_crab`, so a step and a draw must alternate.
void CrabGame::move_crab(std::size_t i)
{
    CrabRecord& c = crabs[i];
    CrabRecord const& other = crabs[1 - i];
    std::int16_t const old_steps = c.steps;
    c.steps = static_cast<std::int16_t>(c.steps + 1);
    std::int32_t const r = draw();
    // A turn needs a draw of 0 to 19 and a count above `turn_after`. Kind 0 therefore cannot turn
    // until its count has reached 141.
    bool const turned = r >= 0 && r <= 19 && c.turn_after < old_steps;
    if (turned) {
        // Only kind 1 can turn to direction 6, which walks back to the left; the others cycle
        // through 1 to 5.
        std::int16_t const m = c.kind == 1 ? 6 : 5;
        std::int16_t d = 0;
        // A diagonal walker mostly straightens to 3. The draws left over are multiples of 4, thus
        // even, so they step down: 2 becomes 1, and 4 becomes 3 either way.
        if ((c.direction == 2 || c.direction == 4) && r % 4 != 0)
            d = 3;
        else
            d = static_cast<std::int16_t>(c.direction + ((r & 1) != 0 ? 1 : -1));
        if (d == 0)
            d = m;
        else if (d > m)
            d = 1;
        c.direction = d;
        c.steps = 0;
    }
    std::int16_t const d = c.direction;
    std::int32_t nx = c.x, ny = c.y;
    switch (d) {
    case 1: ny -= 1; break;
    case 2: nx += 1; ny -= 1; break;
    case 3: nx += 1; break;
    case 4: nx += 1; ny += 1; break;
    case 5: ny += 1; break;
    case 6: nx -= 1; break;
    case 16:
    case 17:
        // A thrown crab flies 18 pixels a step while its frame runs from 0 to 6, 126 pixels if
        // nothing blocks it. At frame 7 it lands and walks on the way it flew.
        if (c.frame < 7) {
            nx += d == 16 ? 18 : -18;
        } else {
            for (;;) {
                std::int32_t const v = draw() & 7;
                if (v >= 1 && v <= 6)
                    break;
            }
            c.direction = d == 16 ? 3 : 6;
        }
        break;
    default:
        break;
    }
    bool refused = ny < 116 || ny > 387;
    // The slanted left edge, at x 147 for ny 230. Steps to the right are exempt, because crabs
    // start to the left of it, at x 93 or where the player drops them, and could not enter
    // otherwise.
    if (!refused && !(d == 2 || d == 3 || d == 4) && nx < 177 - (ny - 110) / 4)
        refused = true;
    // The lower right corner is cut off: at nx 1180 the lowest row allowed is 387 - 32 = 355.
    if (!refused && nx > 1084 && (d == 3 || d == 4 || d == 5) && ny > 387 - (nx - 1084) / 3)
        refused = true;
    // The upper right corner is cut off as well: at nx 1100 a crab must be at row 194 or below on
    // the screen.
    if (!refused && ny <= 196 && nx > 1023 && d <= 3 && ny < nx - 906)
        refused = true;
    std::int16_t thrown = 0;
    // Crabs in flight, directions 16 and 17, pass over the spots. Height counts double: 20 across
    // and 9 down is 38 and is caught, while 20 and 10 is 40 and is not. A caught crab is put
    // exactly on the spot.
    if (!refused && d <= 15) {
        for (auto const& spot : kSpots) {
            if (std::abs(spot.x - nx) + 2 * std::abs(spot.y - ny) < 40) {
                nx = spot.x;
                ny = spot.y;
                thrown = spot.throw_direction;
            }
        }
    }
    // The crabs block each other up to a weighted distance of 49, measured after any move onto a
    // spot. While the player still holds crab 0 it is not on the beach and blocks nothing.
    if (!refused && held == 0 && std::abs(other.x - nx) + 2 * std::abs(other.y - ny) <= 49)
        refused = true;
    if (!refused) {
        c.x = static_cast<std::int16_t>(nx);
        c.y = static_cast<std::int16_t>(ny);
        if (thrown != 0) {
            // Frame 7 becomes 0 at the next draw, so the flight starts at its first frame. Without
            // that draw the next step would already count as the landing.
            c.direction = thrown;
            c.frame = 7;
            c.steps = 0;
        }
    } else {
        // The new direction stays although it is blocked. Resuming from `turn_reset` allows
        // another turn sooner: kind 0 goes on from 100 instead of 0.
        if (turned)
            c.steps = c.turn_reset;
        // Takes back the frame that the next draw will add, so a blocked crab stands still: 3
        // becomes 2 here and is drawn as 3 again.
        c.frame = c.frame == 0 ? 7 : static_cast<std::int16_t>(c.frame - 1);
    }
}

// Needs `held` at 1 to 4, since the player's kind is `held - 1`. The other kind is drawn again
// until it differs. `held` stays set, so the player still has to drop the crab on the beach.
void CrabGame::race_set_up(CrabIo& io)
{
    io.load_picture(kPictures[1]);
    std::int32_t kind = 0;
    do {
        kind = lcg(3);
    } while (kind == static_cast<std::int32_t>(held) - 1);
    crabs[0].kind = static_cast<std::int16_t>(held - 1);
    crabs[1].kind = static_cast<std::int16_t>(kind);
    for (auto& c : crabs) {
        c.x = 93;
        c.y = 206;
        c.direction = 3;
        c.turn_after = kKinds[std::size_t(c.kind) & 3].turn_after;
        c.turn_reset = kKinds[std::size_t(c.kind) & 3].turn_reset;
    }
    phase = 1;
}

// Moves the crabs, then picks the section to show. While both are in the present one it stays. A
// section that holds both comes next, and if there is none, the one with the leading crab.
void CrabGame::race_tick(CrabIo& io)
{
    if (held == 0)
        move_crab(0);
    move_crab(1);
    std::int32_t const present = section_of_phase(phase);
    std::int32_t const x0 = crabs[0].x, x1 = crabs[1].x;
    int const n = int(in_section(present, x0)) + int(in_section(present, x1));
    if (n == 2)
        return;
    std::uint32_t next = phase;
    if (in_section(3, x0) && in_section(3, x1))
        next = 4;
    else if (in_section(2, x0) && in_section(2, x1))
        next = 3;
    else if (in_section(1, x0) && in_section(1, x1))
        next = 2;
    // With crabs at 300 and 700 no section holds both. 700 is in section 3, so the phase becomes 4
    // and the crab at 300 is out of view.
    if (next == phase) {
        if (in_section(3, x0) || in_section(3, x1))
            next = 4;
        else if (in_section(2, x0) || in_section(2, x1))
            next = 3;
    }
    if (next != phase) {
        phase = next;
        io.load_picture(kPictures[phase - 1]);
    }
}

void CrabGame::finish()
{
    // The finish line slants: at x 1180 a crab must be above row 200, at x 1200 above row 260.
    auto past = [](CrabRecord const& c) { return c.x >= 1180 && c.y < 3 * c.x - 3340; };
    if (past(crabs[0]))
        outcome = kWon;
    // Tested last, so when both crabs are past the line in the same frame the race is lost.
    if (past(crabs[1]))
        outcome = kLost;
}

void CrabGame::race_comment(CrabIo& io)
{
    if ((phase != 3 && phase != 4) || outcome != 0 || io.comment_busy())
        return;
    auto const& mine = crabs[0];
    auto const& theirs = crabs[1];
    std::int32_t e = 0;
    // What the crabs are doing goes before where they are: a throw that helps the other crab or
    // sets back the player's comes first, then the other crab's direction.
    if (theirs.direction == 16 || mine.direction == 17) {
        e = 8;
    } else if (theirs.direction == 2 || theirs.direction == 4) {
        e = 2;
    } else if (theirs.direction == 3) {
        e = 7;
    } else if (theirs.direction == 6) {
        e = 5;
    } else {
        // Reached when the other crab moves straight up or down or is thrown back. A positive d is
        // the player's lead. If the other crab is ahead between 1000 and 1100, neither of the
        // first two cases fits and the comment is 6.
        std::int32_t const xp = mine.x, xo = theirs.x;
        std::int32_t const d = xp - xo;
        if (xo >= 1101 && xo > xp)
            e = 12;
        else if (xo <= 999 && xo > xp)
            e = 11;
        else if (d > 500)
            e = 4;
        else if (d > 300)
            e = 9;
        else if (d > 200)
            e = 3;
        else if (d == 200)
            e = 1;
        else
            e = 6;
    }
    if (e == last_comment)
        return;
    if (io.engine_random() < 16000 && !io.comment_busy())
        io.play_comment(e);
    // Stored even when the chance above, a little under one half, fails. Each situation thus gets
    // one try and is not tried again every frame until it changes.
    last_comment = e;
}

void CrabGame::refuse(CrabIo& io)
{
    // While the cursor is at frame 2 a new click neither repeats the sound nor restarts the
    // cursor.
    if (refusal.frame == 2)
        return;
    io.play_sound(true);
    refusal = { 2, 2, 1 };
}

// A click chooses a crab in phase 0, drops it on the beach while it is held, and otherwise counts
// only in the top 40 rows. There it leaves the match from the panel but gives up the race once the
// crab is down.
void CrabGame::handle_click(CrabIo& io)
{
    if (phase == 0) {
        if (held != 0)
            return;
        bool hit = false;
        for (std::size_t n = 0; n < 4; ++n) {
            if (in_panel_box(n, x, y)) {
                held = static_cast<std::uint32_t>(n + 1);
                io.play_sound(false);
                hit = true;
            }
        }
        if (hit)
            return;
        if (y < 40)
            outcome = kLeave;
        else
            refuse(io);
        return;
    }
    if (held != 0) {
        // The drop area is a triangle at the left edge: at x 80 it takes rows 229 to 252, from x
        // 63 leftward all rows to 303, and at x 88 none.
        if (x <= 88 && y >= 229 && y <= 303 && y - 229 < 3 * (88 - x)) {
            crabs[0].x = static_cast<std::int16_t>(x);
            crabs[0].y = static_cast<std::int16_t>(y);
            held = 0;
            io.play_sound(false);
        } else {
            refuse(io);
        }
        return;
    }
    if (y < 40)
        outcome = kLost;
}

void CrabGame::advance_frame(CrabRecord& c) { c.frame = c.frame >= 7 ? 0 : static_cast<std::int16_t>(c.frame + 1); }

void CrabGame::draw_crab(CrabIo& io, CrabRecord& c, std::int32_t at_x, std::int32_t at_y)
{
    advance_frame(c);
    // Sprite 0 of bank 'B' is not a crab, hence the + 1. Kind 1 walking right (3) at frame 2 is 56
    // + 24 + 2 + 1 = 83.
    io.draw_sprite('B', at_x, at_y, c.kind * 56 + sprite_base(c.direction) + c.frame + 1);
}

void CrabGame::draw_frame(CrabIo& io)
{
    io.draw_background();
    if (phase == 0) {
        for (std::size_t n = 0; n < 4; ++n)
            if (held != n + 1)
                io.draw_sprite('A', kKinds[n].x0, kKinds[n].y0, static_cast<std::int32_t>(n));
        return;
    }
    // Crab positions run over the whole beach; the shift brings them to the screen of the section
    // shown.
    std::int32_t const shift = phase == 3 ? 320 : phase == 4 ? 640 : 0;
    auto draw = [&](std::size_t i) { draw_crab(io, crabs[i], crabs[i].x - shift, crabs[i].y); };
    if (phase >= 2 && held == 0) {
        // The crab higher on the screen is drawn first, so the nearer one covers it.
        std::size_t const first = crabs[1].y < crabs[0].y ? 1 : 0;
        draw(first);
        draw(1 - first);
    } else {
        draw(1);
    }
    if (phase == 4)
        io.draw_sprite('B', 469, 154, 0);
}

void CrabGame::draw_cursor(CrabIo& io)
{
    // The held crab takes the place of the pointer, and drawing it here also advances its frame,
    // because `draw_frame` leaves it out.
    if (held != 0 && phase != 0) {
        draw_crab(io, crabs[0], x, y);
        return;
    }
    // Steps the same way as `refusal_frame`: the frame from before the step is drawn, and nothing
    // for -1.
    if (refusal.phase > 1) {
        std::int16_t const f = static_cast<std::int16_t>(refusal.frame);
        auto frame = static_cast<std::int16_t>(refusal.frame + static_cast<std::int16_t>(refusal.step));
        if (frame == 4)
            refusal.step = static_cast<std::uint16_t>(-1);
        if (frame < 0) {
            refusal.phase = static_cast<std::uint16_t>(refusal.phase + 1);
            refusal.step = 1;
        }
        if (refusal.phase == 5)
            refusal.phase = 0;
        refusal.frame = static_cast<std::uint16_t>(frame);
        if (f >= 0)
            io.draw_sprite('C', x, y, f);
        return;
    }
    if (y < 40)
        io.draw_sprite('C', x, y, 10);
    else if (phase <= 1)
        io.draw_sprite('C', x, y, 5);
}

// ---------------------------------------------------------------- the host and the match

namespace {

class Host final : public CrabIo {
public:
    explicit Host(PuzzleHost& host) : m_host(host) { }

    void play_sound(bool refused) override
    {
        if (refused)
            m_host.play_sound("CRABE2", 0);
        else
            m_host.play_sound("CRABE1", 2);
    }
    void play_comment(std::int32_t n) override
    {
        static std::vector<std::string> const names = sound_names();
        if (n >= 1 && n <= 26)
            m_host.play_sound(names[std::size_t(n) + 1], 3);
    }
    bool comment_busy() override
    {
        auto const state = m_host.engine().ambient_output().status(1);
        return state != ambient::kFinished && state != ambient::kStoppedPlaying;
    }
    void load_picture(std::string_view name) override
    {
        for (std::size_t i = 0; i < kPictures.size(); ++i) {
            std::string_view const p = kPictures[i];
            // The sizes must match first, as `std::equal` reads as many characters of `name` as p
            // has. An unknown name leaves the picture as it was.
            if (p.size() == name.size()
                && std::equal(p.begin(), p.end(), name.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
                m_host.current_picture = i;
        }
    }
    void draw_background() override { m_host.draw_background(); }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t index) override
    {
        if (bank == 'A')
            return;
        m_host.draw_from(bank, index, x, y);
    }
    // This generator belongs to the engine; the crabs' moves use the game's own `word` instead, so
    // comments do not disturb them.
    std::int32_t engine_random() override { return m_host.engine().flow().puzzles.draw(); }

private:
    PuzzleHost& m_host;
};

class Match {
public:
    Match(PuzzleHost& host, CrabGame& game) : m_host(host), m_io(host), m_game(game) { }

    // One frame on the screen. Drawing also advances the crabs' sprites and the refusal cursor, so
    // their speed follows the number of passes.
    Task<void> pass()
    {
        m_game.draw_frame(m_io);
        m_game.draw_cursor(m_io);
        m_io.draw_background();
        co_await m_host.present();
    }
    void poll()
    {
        auto in = m_host.read_input_held_pointer();
        m_game.x = in.x;
        m_game.y = in.y;
        m_game.clicked = in.left;
    }
    Task<void> announce()
    {
        m_game.race_set_up(m_io);
        // Each round waits for the sound before it, so the closing 0 only waits for comment 26 to
        // end. Clicks in the meantime are dropped, while the pointer still carries the chosen
        // crab.
        for (std::int32_t comment : { 25, 26, 0 }) {
            while (m_io.comment_busy() && !m_host.stop_condition()) {
                co_await pass();
                poll();
                m_game.clicked = false;
            }
            if (comment != 0)
                m_io.play_comment(comment);
        }
        m_game.phase = 2;
    }
    Task<std::int32_t> play()
    {
        auto in = m_host.read_entry_held_pointer();
        m_game.x = in.x;
        m_game.y = in.y;
        m_game.clicked = in.left;
        std::int32_t won = 0, lost = 0;
        m_game.last_comment = -1;
        bool over = false;
        while (!over) {
            m_io.load_picture(kPictures[0]);
            m_game.held = 0;
            m_game.outcome = 0;
            m_game.phase = 0;
            for (;;) {
                if (m_game.clicked)
                    m_game.handle_click(m_io);
                if (m_game.phase >= 2 && m_game.phase <= 4)
                    m_game.race_tick(m_io);
                co_await pass();
                m_game.clicked = false;
                poll();
                // In phase 0 a chosen crab starts the announcement, which returns in phase 2 with
                // the race ready to run.
                if (m_game.phase >= 1)
                    m_game.finish();
                else if (m_game.held != 0)
                    co_await announce();
                m_game.race_comment(m_io);
                if (m_game.outcome != 0)
                    break;
                if (m_host.stop_condition()) {
                    over = true;
                    break;
                }
            }
            if (over)
                break;
            if (m_game.outcome == CrabGame::kWon)
                ++won;
            else
                ++lost;
            // Leaving from the panel ends the match at once, without a score comment.
            if (m_game.outcome == CrabGame::kLeave) {
                lost = 3;
                break;
            }
            while (m_io.comment_busy() && !m_host.stop_condition())
                co_await pass();
            if (won <= 3 && lost <= 3) {
                // One race won and two lost reads row 1, column 2, which is comment 18. A 0 in the
                // table stays silent.
                std::int32_t const c = kScoreComments[std::size_t(won)][std::size_t(lost)];
                if (c >= 1 && c <= 26)
                    m_io.play_comment(c);
            }
            // The match goes on until one side has three races.
            over = !(won <= 2 && lost <= 2) || m_host.stop_condition();
        }
        stop_samples(m_host.engine());
        std::int32_t const result = won == 3 ? kSolved : m_game.outcome == CrabGame::kLeave ? kNotStarted : 2;
        stop_samples(m_host.engine());
        co_return result;
    }

private:
    PuzzleHost& m_host;
    Host m_io;
    CrabGame& m_game;
};

} // namespace

// Loads the sprites and pictures, plays the match and returns its result. If one of them is
// missing it returns `kNotStarted` before the stored state is touched.
Task<std::int32_t> play_crab(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto bank = co_await load_spr(engine, "CRABE.SPR");
    std::vector<Picture> pictures;
    bool missing = !bank;
    for (auto const* name : kPictures) {
        std::string upper(name);
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto picture = co_await load_tga(engine, upper);
        if (!picture)
            missing = true;
        else
            pictures.push_back(std::move(*picture));
    }
    if (missing) {
        quelvara_base::log::warn(kCrabLog, "crab: missing files");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());
    auto& memory = engine.flow().puzzles;
    // The crabs, refusal cursor and generator word continue from the last match; the default crabs
    // serve only when none are stored.
    CrabGame game(memory.crab.value_or(CrabGame::default_crabs()), memory.refusal, memory.seed);
    PuzzleHost host(engine, hooks);
    host.pictures = std::move(pictures);
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    Match match(host, game);
    std::int32_t result = co_await match.play();
    // Written back however the match ended, so the next one goes on from this generator word.
    memory.crab = game.crabs;
    memory.refusal = game.refusal;
    memory.seed = game.word;
    // A stop overrides the result, even a match already won.
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
