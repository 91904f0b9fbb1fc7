// The hexagon board's rules, host and play.
#include "quelvara_engine/puzzles/hexa.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

namespace quelvara_engine::puzzle {

namespace {

// Lets three pieces be dragged and turned on a board, and ends when won accepts their order.
// play_hexa loads the files, takes the story variables into the game, and set_up lays the pieces
// out or gives them zone -1. Then each frame gathers input, handles the right button before the
// left, draws and presents. hexa_fit decides which positions are legal; place_piece and drop_piece
// hand it to the PieceBoard base.
constexpr char kHexaLog[] = "quelvara_engine::puzzle::hexa";

std::vector<std::string> sound_names() { return { "HEXA1", "HEXA2", "HEXA3", "HEXA4", "HEXA5" }; }

// The hexagon board's rule: on the board when neither ground nor a piece
// lies under the piece; on the ground when no piece and under one percent
// of board does.
Fit hexa_fit(std::array<std::uint16_t, 32> const& counts)
{
    // counts is indexed by class: 0 ground, 1 board, 10 to 18 pieces. Other classes do not enter
    // the total.
    std::int32_t covered = 0;
    for (std::size_t v = 10; v <= 18; ++v)
        covered += counts[v];
    std::int32_t const total = counts[0] + counts[1] + covered;
    if (total == 0)
        return Fit::Refused;
    std::int32_t const p_board = counts[1] * 100 / total;
    std::int32_t p_covered = covered * 100 / total;
    // Integer division turns 3 covered out of 1000 into 0 percent, so a non-zero count is raised
    // to 1; a single pixel on another piece is enough to refuse.
    if (covered != 0 && p_covered == 0)
        p_covered = 1;
    if (counts[0] == 0 && p_covered == 0)
        return Fit::OnBoard;
    // Board keeps the rounding: 9 out of 1000 counts as 0 percent and still passes as ground, 10
    // does not.
    if (p_board == 0 && p_covered == 0)
        return Fit::OnGround;
    return Fit::Refused;
}

} // namespace

HexaGame::HexaGame(ByteVec map, std::vector<Coverage> c)
    : PieceBoard(std::move(map), std::move(c), { { { 0, 0, 0, 60, 50 }, { 6, 0, 0, 110, 50 }, { 12, 0, 0, 190, 50 } } })
{
}

bool HexaGame::place_piece(std::size_t i, std::int32_t px, std::int32_t py)
{
    return lay_piece(i, px, py, hexa_fit);
}

bool HexaGame::drop_piece(std::size_t i, std::int32_t px, std::int32_t py)
{
    return drop_piece_by(i, px, py, hexa_fit);
}

// Equal coordinates pass the order tests. From the starting variants 4, 4 and 2, the required 5, 3
// and 5 take one, five and three turns, as right_button turns one way.
bool HexaGame::won() const
{
    auto const& a = pieces[0];
    auto const& b = pieces[1];
    auto const& c = pieces[2];
    if (a.variant != 5 || b.variant != 3 || c.variant != 5)
        return false;
    for (auto const& p : pieces)
        if (p.x < 220 || p.x > 400 || p.y < 160 || p.y > 330)
            return false;
    return a.y <= b.y && b.y <= c.y && b.x <= a.x && b.x <= c.x;
}

void HexaGame::set_up()
{
    if (fix)
        object = kPiecesObject;
    bool lay_out = false;
    if (object == kPiecesObject) {
        state = 1;
        lay_out = true;
    } else if (state == 2) {
        // State 2 lays the pieces out without the object in hand.
        lay_out = true;
    }
    if (lay_out) {
        struct Start { std::int16_t variant; std::int32_t x, y; };
        constexpr std::array<Start, 3> kStarts { { { 4, 220, 300 }, { 4, 309, 120 }, { 2, 400, 300 } } };
        for (std::size_t i = 0; i < 3; ++i) {
            pieces[i].zone = 1;
            pieces[i].variant = kStarts[i].variant;
            place_piece(i, kStarts[i].x, kStarts[i].y);
        }
    } else {
        constexpr std::array<std::int16_t, 3> kVariants { 4, 4, 2 };
        for (std::size_t i = 0; i < 3; ++i) {
            pieces[i].zone = -1;
            pieces[i].variant = kVariants[i];
        }
    }
    object = 0;
}

void HexaGame::left_click(MetaIo& io)
{
    if (held == 0) {
        pick_up(io, 3);
        return;
    }
    // held is the piece index plus one, with 0 for an empty hand.
    std::size_t const i = std::size_t(held - 1);
    std::int32_t const dx = x + grab_x, dy = y + grab_y;
    bool const accepted = drop_piece(i, dx, dy);
    quelvara_base::log::debug(kHexaLog, "hexa: drop piece {} orientation {} at {},{} (mouse {},{}) {}", i,
        pieces[i].variant, dx, dy, x, y, accepted ? "accepted" : "refused");
    if (accepted) {
        held = 0;
        io.play_sound(2);
        // Tested after an accepted drop, so turning a held piece cannot finish the board by
        // itself.
        if (won())
            outcome = kSolved;
    } else {
        refuse(io, 3);
    }
}

void HexaGame::right_button(MetaIo& io)
{
    if (!right) {
        repeat = 0;
        return;
    }
    // Turns on the first call of a press. If right were set again before each call, repeat would
    // climb to 50 and the next turn would come 51 calls later.
    if (repeat == 0 && held != 0) {
        auto& piece = pieces[std::size_t(held - 1)];
        // The offset was taken with the old orientation, so the turned piece hangs from the
        // pointer itself.
        grab_x = grab_y = 0;
        piece.variant = static_cast<std::int16_t>(piece.variant >= 5 ? 0 : piece.variant + 1);
        io.play_sound(0);
    }
    repeat = repeat >= 50 ? 0 : repeat + 1;
    right = false;
}

Task<std::int32_t> play_hexa(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto bank = co_await load_spr(engine, "PUZHEXA.SPR");
    auto background = co_await load_tga(engine, "PUZHEXA.TGA");
    // The sprite file is read a second time as raw bytes, because read_coverage works on the
    // encoded rows.
    auto raw = co_await read_puzzle_file(engine, "PUZHEXA.SPR");
    auto coverages = raw ? read_coverage(*raw) : std::nullopt;
    auto map = co_await load_class_map(engine, "PUZHEXAM.BMP");
    if (!bank || !background || !coverages || !map) {
        quelvara_base::log::warn(kHexaLog, "hexa: missing files");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());

    HexaGame game(std::move(*map), std::move(*coverages));
    game.refusal = engine.flow().puzzles.refusal;
    game.fix = engine.hexa_forces_402();
    game.object = engine.story().vars.get("objetenmain");
    game.state = engine.story().vars.get("flagtemp6");
    engine.story().vars.set("objetenmain", 0);

    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    BoardIo io(host, sound_names());

    // The right press is the inventory-bar request that a right click toggles.
    auto read = [&](bool start) {
        auto in = start ? host.read_entry_held_pointer() : host.read_input_held_pointer();
        game.x = in.x;
        game.y = in.y;
        // The flags are or-ed, so a press seen by the entry read lasts until the first frame
        // handles it. left is cleared after present, right in right_button.
        game.left = game.left || in.left;
        game.right = game.right || engine.bar().bar_open;
    };
    read(true);
    game.reset_map();
    game.set_up();
    game.outcome = 0;

    std::int32_t result = 2;
    for (;;) {
        read(false);
        // apply_effects toggles this flag. Left open, it would read as a held button, and the next
        // right click would close it instead of asking for a turn.
        if (game.right)
            engine.bar().bar_open = false;
        game.right_button(io);
        if (game.left)
            game.left_click(io);
        game.draw(io);
        game.draw_cursor(io);
        co_await host.present();
        game.left = false;
        if (host.stop_condition() || game.outcome == HexaGame::kLeft)
            break;
        if (game.outcome == HexaGame::kSolved) {
            io.play_sound(4);
            for (int pass = 0; pass < 16 && !host.stop_condition(); ++pass) {
                // Two frames for one piece, zone -1 and then 1, so the pieces blink in turn and
                // end at zone 1. Sixteen passes make 96 frames.
                for (std::size_t i = 0; i < 6; ++i) {
                    game.pieces[i / 2].zone = i % 2 == 0 ? std::int16_t(-1) : std::int16_t(1);
                    game.draw(io);
                    co_await host.present();
                    read(false);
                }
            }
            result = kSolved;
            break;
        }
    }
    // Reached by solving, leaving and stopping alike, so the refusal value and the state carry
    // over to the next visit.
    engine.flow().puzzles.refusal = game.refusal;
    engine.story().vars.set("flagtemp6", game.state);
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
