// The meta boards' rules, host and play.
#include "quelvara_engine/puzzles/meta.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include <algorithm>

namespace quelvara_engine::puzzle {

namespace {

// Runs one meta board from loading to saved state. play_meta restores the records kept in the
// engine's memory, has set_up lay out the level, then loops: the buttons change the game, the
// frame is drawn and presented, and the next input is read. meta_fit judges a laid piece by the
// map classes counted under it, and turn_board rotates that map and the pieces together so that
// they stay aligned. When the loop ends, the state goes back into memory for the next visit.
constexpr std::array<BoardPiece, 7> kInitialPieces { {
    { 0, 0, 0, 60, 50 }, { 8, 0, 0, 110, 50 }, { 16, 0, 0, 190, 50 }, { 24, 0, 0, 300, 50 },
    { 40, 0, 0, 400, 50 }, { 32, 0, 0, 450, 50 }, { 24, 0, 0, 530, 50 },
} };

// One piece's start in a level. Zone -1 keeps the piece out of play, and set_up then ignores x and
// y.
struct Layout {
    std::int16_t zone, variant, x, y;
};
// By level, then piece.
constexpr std::array<std::array<Layout, 7>, 4> kLayouts { {
    { { { 1, 4, 317, 391 }, { 0, 4, 321, 207 }, { 0, 2, 291, 242 }, { 0, 6, 351, 256 }, { -1, 0, 226, 343 },
        { -1, 0, 421, 364 }, { -1, 0, 257, 143 } } },
    { { { 1, 4, 317, 391 }, { 1, 6, 334, 407 }, { 1, 5, 366, 421 }, { 1, 0, 286, 409 }, { 0, 0, 320, 240 },
        { -1, 0, 421, 364 }, { -1, 0, 257, 143 } } },
    { { { 2, 7, 460, 293 }, { 2, 3, 440, 225 }, { 2, 4, 492, 259 }, { 2, 5, 480, 212 }, { 2, 1, 447, 259 },
        { 0, 0, 320, 240 }, { -1, 0, 257, 143 } } },
    { { { 3, 4, 318, 138 }, { 3, 6, 367, 58 }, { 3, 5, 304, 106 }, { 3, 4, 317, 57 }, { 3, 2, 271, 76 },
        { 3, 1, 350, 90 }, { 0, 0, 320, 240 } } },
} };

// The turning centre of each board picture 1 to 4 (index 0 unused).
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 5> kCentres { {
    { 319, 239 }, { 319, 239 }, { 320, 239 }, { 320, 240 }, { 319, 240 },
} };

// The clamp keeps the index inside the table; picture 0, the value before any set-up, gets the
// same centre as picture 1.
std::pair<std::int32_t, std::int32_t> centre(std::int32_t picture)
{
    return kCentres[std::size_t(std::clamp(picture, 0, 4))];
}

std::vector<std::string> sound_names() { return { "META1", "META2", "META3", "META4", "META5" }; }

// The meta board's rule: on the board when under one percent of ground and
// under three percent of pieces or outside lie under the piece; on the
// ground when under one percent of board and of pieces or outside do.
Fit meta_fit(std::array<std::uint16_t, 32> const& counts)
{
    auto sum = [&](std::size_t a, std::size_t b) {
        std::int32_t s = 0;
        for (std::size_t v = a; v <= b; ++v)
            s += counts[v];
        return s;
    };
    // Classes outside these groups do not enter the total, so the percentages cover counted pixels
    // only.
    std::int32_t const ground = counts[0], board = sum(1, 4), covered = sum(10, 18) + counts[kOutside];
    std::int32_t const total = ground + board + covered;
    if (total == 0)
        return Fit::Refused;
    // Integer division rounds down, so 0 means under one percent. With ground 9, board 962 and
    // covered 29 the shares are 0, 96 and 2, which gives OnBoard; with ground 10 and board 961 the
    // ground share becomes 1 and the piece is refused.
    std::int32_t const p_ground = ground * 100 / total, p_board = board * 100 / total, p_covered = covered * 100 / total;
    if (p_ground == 0 && p_covered < 3)
        return Fit::OnBoard;
    if (p_board == 0 && p_covered == 0)
        return Fit::OnGround;
    return Fit::Refused;
}

} // namespace

MetaGame::MetaGame(ByteVec map, std::vector<Coverage> c, std::int32_t l)
    : PieceBoard(std::move(map), std::move(c), kInitialPieces), level(l)
{
}

bool MetaGame::place_piece(std::size_t i, std::int32_t px, std::int32_t py)
{
    return lay_piece(i, px, py, meta_fit);
}

bool MetaGame::drop_piece(std::size_t i, std::int32_t px, std::int32_t py)
{
    return drop_piece_by(i, px, py, meta_fit);
}

// Level 1 needs the first four pieces in its zone, level 2 five, level 3 six and level 4 all
// seven. A piece still out of play has zone -1 and so blocks the win.
bool MetaGame::won() const
{
    std::size_t const n = std::size_t(std::min(level + 3, 7));
    for (std::size_t i = 0; i < n; ++i)
        if (pieces[i].zone != level)
            return false;
    return true;
}

void MetaGame::set_up(MetaIo& io, std::uint32_t place)
{
    // The matching object brings one more piece into play: at level 2, object 318 raises a kept
    // count of 4 to 5, so piece 4 appears. This must come before the layout, which compares each
    // index with count.
    if (object == 316 + level) {
        ++count;
        object_used = true;
    }
    object = 0;
    std::int32_t chosen = 1, turns = 0;
    switch (place % 10) {
    case 8: chosen = 2; turns = 1; break;
    case 5: chosen = 3; turns = 2; break;
    case 6: chosen = 4; turns = 3; break;
    default: break;
    }
    // Level 1 starts with four pieces whatever was kept or added above.
    if (level == 1)
        count = 4;
    auto const& layout = kLayouts[std::size_t(std::clamp(level, 1, 4) - 1)];
    for (std::size_t i = 0; i < 7; ++i) {
        pieces[i].variant = layout[i].variant;
        pieces[i].zone = std::int32_t(i) < count ? layout[i].zone : std::int16_t(-1);
        if (pieces[i].zone != -1)
            place_piece(i, layout[i].x, layout[i].y);
    }
    picture = static_cast<std::int16_t>(chosen);
    io.load_picture(chosen);
    // The layouts are written for the unturned board, so the pieces are laid first and then
    // carried round with the map. Passing false keeps the chosen picture.
    for (std::int32_t t = 0; t < turns; ++t)
        turn_board(io, false);
}

void MetaGame::left_click(MetaIo& io)
{
    if (held == 0) {
        pick_up(io, 4);
        return;
    }
    // held is the piece index plus one, with 0 for an empty hand. A refused drop leaves it
    // unchanged, so the player keeps the piece.
    std::size_t const i = std::size_t(held - 1);
    if (drop_piece(i, x + grab_x, y + grab_y)) {
        held = 0;
        io.play_sound(2);
        if (won())
            outcome = kSolved;
    } else {
        refuse(io, 4);
    }
}

void MetaGame::right_button(MetaIo& io)
{
    if (!right) {
        repeat = 0;
        return;
    }
    if (repeat == 0) {
        if (held != 0) {
            auto& piece = pieces[std::size_t(held - 1)];
            // Clearing the grab offset makes the next drop use the pointer position itself.
            grab_x = grab_y = 0;
            piece.variant = static_cast<std::int16_t>((piece.variant + 1) & 7);
        } else {
            turn_board(io, true);
        }
        io.play_sound(0);
    }
    // A button reported on every frame acts at repeat 0 and then again 51 frames later; one frame
    // without it resets the counter, so a new press acts at once.
    repeat = repeat >= 50 ? 0 : repeat + 1;
    right = false;
}

void MetaGame::turn_board(MetaIo& io, bool next)
{
    std::int32_t const a = picture;
    std::int32_t b = a;
    if (next) {
        b = a >= 4 ? 1 : a + 1;
        picture = static_cast<std::int16_t>(b);
        io.load_picture(b);
    }
    auto const [xa, ya] = centre(a);
    auto const [xb, yb] = centre(b);
    // Pixels that receive no source stay kOutside, and a map of the wrong size becomes kOutside
    // throughout.
    ByteVec turned(work.size(), kOutside);
    if (work.size() == kScreenPixels) {
        for (std::int32_t ny = 1; ny <= 478; ++ny) {
            for (std::int32_t nx = 80; nx <= 559; ++nx) {
                std::int32_t const sx = xa + ny - yb, sy = ya + xb - nx;
                // The centres differ by a pixel, so the source can fall just off the map: turning
                // picture 3 about its own centre gives sy = 240 + 320 - 80 = 480 at nx = 80.
                if (sx >= 0 && sx < 640 && sy >= 0 && sy < 480)
                    turned[std::size_t(ny) * 640 + std::size_t(nx)] = work[std::size_t(sy) * 640 + std::size_t(sx)];
            }
        }
    }
    work = std::move(turned);
    for (auto& p : pieces) {
        if (p.zone == -1)
            continue;
        // Two of eight variants make the quarter turn that the map has just made.
        p.variant = static_cast<std::int16_t>((p.variant + 2) % 8);
        std::int32_t const px = p.x, py = p.y;
        // This is the inverse of the pixel lookup above, a clockwise quarter turn. From picture 1
        // to 2, a piece at (419, 239) moves to (320, 339). Both old coordinates are copied first
        // because each new one needs the other axis.
        p.x = static_cast<std::int16_t>(xb + ya - py);
        p.y = static_cast<std::int16_t>(px - xa + yb);
    }
}

Task<std::int32_t> play_meta(engine::Engine& engine, hooks::ScriptHooks& hooks, std::int32_t level)
{
    auto bank = co_await load_spr(engine, "PZMETAP1.SPR");
    auto raw = co_await read_puzzle_file(engine, "PZMETAP1.SPR");
    auto coverages = raw ? read_coverage(*raw) : std::nullopt;
    auto map = co_await load_class_map(engine, "PZMETAM.BMP");
    std::vector<Picture> pictures;
    for (int n = 1; n <= 4; ++n) {
        auto picture = co_await load_tga(engine, "PZMETA" + std::to_string(n) + ".TGA");
        pictures.push_back(picture ? std::move(*picture) : Picture {});
    }
    // A missing picture only leaves an empty entry, but these three are required. Returning here
    // leaves the object variable and the kept records untouched.
    if (!bank || !coverages || !map)
        co_return kNotStarted;
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());

    auto& memory = engine.flow().puzzles;
    MetaGame game(std::move(*map), std::move(*coverages), level);
    if (memory.meta) {
        auto const& m = *memory.meta;
        for (std::size_t i = 0; i < 7; ++i) {
            auto const& r = m.pieces[i];
            game.pieces[i] = { r.base, r.zone, r.variant, r.x, r.y };
            game.extras1[i] = r.extra1;
            game.extras2[i] = r.extra2;
        }
        game.count = m.count;
        game.picture = m.picture;
        game.grab_x = m.grab_x;
        game.grab_y = m.grab_y;
    }
    game.refusal = memory.refusal;
    game.object = engine.story().vars.get("objetenmain");
    engine.story().vars.set("objetenmain", 0);

    PuzzleHost host(engine, hooks);
    host.pictures = std::move(pictures);
    host.current_picture = 4; // none until the set-up loads one
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    BoardIo io(host, sound_names());

    auto start = host.input().read_unpumped(engine.sys());
    if (!start.left)
        host.apply_effects(start, false);
    game.x = start.x;
    game.y = start.y;
    game.left = start.left;
    game.right = start.right;
    game.reset_map();
    auto const& where = engine.location();
    game.set_up(io, where.number.value_or(0));
    game.outcome = 0;

    auto read = [&](bool view_keys) {
        auto in = host.read_input();
        if (view_keys)
            engine.poll_view_keys_with(false, false);
        game.x = in.x;
        game.y = in.y;
        game.left = game.left || in.left;
        game.right = game.right || in.right;
    };

    std::int32_t result = 2;
    for (;;) {
        // This has to precede right_button, which clears the flag.
        if (game.right)
            engine.bar().bar_open = false;
        game.right_button(io);
        if (game.left)
            game.left_click(io);
        game.draw(io);
        game.draw_cursor(io);
        co_await host.present();
        game.left = false;
        read(true);
        if (host.stop_condition() || game.outcome == MetaGame::kLeft) {
            result = 2;
            break;
        }
        if (game.outcome == MetaGame::kSolved) {
            io.play_sound(3);
            std::size_t const n = std::size_t(std::min(level + 3, 7));
            // Each pass takes every needed piece out and puts it back, one frame each, 8 frames at
            // level 1. Stopping is tested only between passes, so the zones are back at the level
            // before they are saved.
            for (int pass = 0; pass < 16 && !host.stop_condition(); ++pass) {
                for (std::size_t i = 0; i < 2 * n; ++i) {
                    game.pieces[i / 2].zone = i % 2 == 0 ? std::int16_t(-1) : static_cast<std::int16_t>(level);
                    game.draw(io);
                    co_await host.present();
                    read(false);
                }
            }
            result = kSolved;
            break;
        }
    }
    memory.refusal = game.refusal;
    MetaMemory kept;
    kept.grab_x = game.grab_x;
    kept.grab_y = game.grab_y;
    for (std::size_t i = 0; i < 7; ++i) {
        auto const& p = game.pieces[i];
        kept.pieces[i] = { p.base, p.zone, p.variant, p.x, p.y, game.extras1[i], game.extras2[i] };
    }
    kept.count = game.count;
    kept.picture = game.picture;
    memory.meta = kept;
    if (game.object_used)
        engine.story().vars.set("flagtemp6", 1);
    // Closing the window or a pending menu request overrides even a solved result.
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
