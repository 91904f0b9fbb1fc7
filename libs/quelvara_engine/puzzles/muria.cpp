// The Muria puzzle's rules, host and play.
#include "quelvara_engine/puzzles/muria.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/board.h"
#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace quelvara_engine::puzzle {

namespace {

// Plays a placement puzzle in which each of twelve pieces must end in the slot that has the
// piece's own index. MuriaGame holds the state and the rules, and reaches sound and pictures only
// through MuriaIo, which Host maps onto the shared PuzzleHost. The play loop stores each reading
// in the game's x, y and left, then runs click, drawing, win test and next reading in that order.
// A top-row piece put into its own slot also runs the scene script before play goes on. play_muria
// loads the pictures, carries the refusal state from visit to visit and turns a stop into
// kNotStarted.
constexpr char kMuriaLog[] = "quelvara_engine::puzzle::muria";

// Sounds: placed, picked up, refused, solved, put back.
enum Sound : std::int32_t { kPlaced = 0, kPickUp = 1, kRefused = 2, kWonSound = 3, kPutBack = 4 };

// Group and loose place of each piece.
constexpr std::array<MuriaPiece, 12> kPieces { {
    { 1, 570, 403 }, { 1, 212, 407 }, { 1, 444, 436 }, { 1, 48, 369 }, { 2, 112, 437 }, { 2, 327, 390 },
    { 2, 363, 439 }, { 2, 181, 368 }, { 3, 280, 439 }, { 3, 479, 382 }, { 3, 124, 368 }, { 3, 523, 454 },
} };

// Row, drawing position and hit point of each slot.
constexpr std::array<MuriaSlot, 12> kSlots { {
    { 1, 130, 69, 186, 184 }, { 1, 233, 68, 267, 184 }, { 1, 361, 68, 379, 184 }, { 1, 438, 69, 457, 184 },
    { 2, 148, 204, 175, 227 }, { 2, 237, 204, 262, 227 }, { 2, 356, 205, 380, 227 }, { 2, 444, 203, 468, 227 },
    { 3, 140, 250, 164, 270 }, { 3, 236, 250, 261, 270 }, { 3, 360, 249, 385, 270 }, { 3, 455, 247, 478, 269 },
} };

// Sprites: piece k following the pointer, lying loose, in a slot.
constexpr std::int32_t kLooseSprites = 12;
// Four sprites per piece, one for each column of its row: piece 5 in slot 6 is 24 + 4 * 5 + 6 % 4
// = 46.
constexpr std::int32_t kSlotSprites = 24;

class Host final : public MuriaIo {
public:
    explicit Host(PuzzleHost& host) : m_host(host) { }
    void play_sound(std::int32_t n) override
    {
        static constexpr std::array<char const*, 5> kSounds { "MURIA1", "MURIA2", "MURIA3", "MURIA4", "MURIA5" };
        if (n >= 0 && n < 5)
            m_host.play_sound(kSounds[std::size_t(n)], 0);
    }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) override
    {
        // The sprite number moves ahead of the position here; the two interfaces order their
        // arguments differently.
        m_host.draw_from(bank, n, x, y);
    }
    void draw_background() override { m_host.draw_background(); }

private:
    PuzzleHost& m_host;
};

} // namespace

MuriaGame::MuriaGame() : pieces(kPieces), slots(kSlots) { }

void MuriaGame::set_up()
{
    for (auto& p : pieces)
        p.state = MuriaPiece::kLoose;
    for (auto& s : slots)
        s.occupant = -1;
    held = 0;
}

// Takes the nearest slot by the sum of horizontal and vertical distance, then rejects it when it
// is too far away. With a hit_y of 184 the top row is centred on y = 134, and halving lets it
// answer up to 79 pixels above or below that.
std::int32_t MuriaGame::slot_at(std::int32_t px, std::int32_t py) const
{
    std::int32_t best = -1, best_distance = 0;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        auto const& slot = slots[s];
        // The top row answers 50 pixels above its hit point and half as
        // strongly in height.
        std::int32_t const distance = s < 4 ? std::abs(px - slot.hit_x) + std::abs(py + 50 - slot.hit_y) / 2
                                            : std::abs(px - slot.hit_x) + std::abs(py - slot.hit_y);
        // The strict comparison leaves a tie with the lower slot index; best < 0 lets the first
        // slot in whatever its distance.
        if (best < 0 || distance < best_distance) {
            best = static_cast<std::int32_t>(s);
            best_distance = distance;
        }
    }
    return best_distance < 40 ? best : -1;
}

std::int32_t MuriaGame::loose_at(std::int32_t px, std::int32_t py) const
{
    std::int32_t best = -1, best_distance = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        auto const& p = pieces[k];
        // A piece in the hand is also marked kLoose, so its state alone would not keep it out of
        // the search.
        if (p.state != MuriaPiece::kLoose || held == std::int32_t(k) + 1)
            continue;
        std::int32_t const distance = std::abs(px - p.loose_x) + std::abs(py - p.loose_y);
        if (best < 0 || distance < best_distance) {
            best = static_cast<std::int32_t>(k);
            best_distance = distance;
        }
    }
    // The limit of 34 is inclusive: a click at (590, 415) is 20 + 12 = 32 from piece 0 at (570,
    // 403) and takes it.
    return best >= 0 && best_distance <= 34 ? best : -1;
}

void MuriaGame::refuse(MuriaIo& io)
{
    // The sound depends on start_refusal's answer, so a refused click can stay silent.
    if (start_refusal(refusal))
        io.play_sound(kRefused);
}

// With a piece in hand a click puts it back, places it or is refused; with an empty hand it picks
// up, leaves or is refused. A value comes back only for a top-row piece in its own slot.
std::optional<std::int32_t> MuriaGame::handle_click(MuriaIo& io)
{
    if (held != 0) {
        std::int32_t const k = held - 1;
        auto& piece = pieces[std::size_t(k)];
        // Slots answer no lower than y = 309, so this band never hides one. The piece returns to
        // its fixed loose place, wherever in the band the click fell.
        if (y > 350) {
            piece.state = MuriaPiece::kLoose;
            held = 0;
            io.play_sound(kPutBack);
            return std::nullopt;
        }
        std::int32_t const s = slot_at(x, y);
        // Any empty slot of the matching row is accepted, not just the right one: piece 0 may rest
        // in slot 2, but won() then stays false.
        if (s >= 0 && slots[std::size_t(s)].occupant < 0 && slots[std::size_t(s)].row == piece.group) {
            piece.state = static_cast<std::int16_t>(s);
            slots[std::size_t(s)].occupant = static_cast<std::int16_t>(k);
            held = 0;
            io.play_sound(kPlaced);
            if (s < 4 && s == k)
                return k;
            return std::nullopt;
        }
        refuse(io);
        return std::nullopt;
    }
    // The areas of slots and loose pieces do not overlap: slots end at y = 309 and loose pieces
    // start to answer at y = 334.
    std::int32_t const s = slot_at(x, y);
    if (s >= 0) {
        auto& slot = slots[std::size_t(s)];
        if (slot.occupant >= 0) {
            // The occupant has to be read for held and for the piece's state before the slot is
            // emptied.
            held = slot.occupant + 1;
            pieces[std::size_t(slot.occupant)].state = MuriaPiece::kLoose;
            slot.occupant = -1;
            io.play_sound(kPickUp);
        } else {
            refuse(io);
        }
        return std::nullopt;
    }
    if (std::int32_t const k = loose_at(x, y); k >= 0) {
        held = k + 1;
        io.play_sound(kPickUp);
    }
    // Reached only with an empty hand at the start of the click; while a piece is carried, a click
    // up here is refused instead of leaving.
    if (y < 40)
        outcome = kLeft;
    else if (held == 0)
        refuse(io);
    return std::nullopt;
}

// A piece in the wrong slot of its row, a loose one and a carried one all have a state other than
// their index, so each of them prevents the win.
bool MuriaGame::won() const
{
    for (std::size_t k = 0; k < pieces.size(); ++k)
        if (pieces[k].state != std::int16_t(k))
            return false;
    return true;
}

void MuriaGame::draw(MuriaIo& io)
{
    io.draw_background();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        auto const& p = pieces[k];
        auto const n = static_cast<std::int32_t>(k);
        // The carried piece is left to draw_cursor, and kHidden gives the blink after a win its
        // empty pictures.
        if (held == n + 1 || p.state == MuriaPiece::kHidden)
            continue;
        if (p.state == MuriaPiece::kLoose) {
            io.draw_sprite('P', p.loose_x, p.loose_y, kLooseSprites + n);
        } else if (p.state >= 0 && std::size_t(p.state) < slots.size()) {
            auto const& slot = slots[std::size_t(p.state)];
            io.draw_sprite('P', slot.x, slot.y, kSlotSprites + 4 * n + p.state % 4);
        }
    }
}

void MuriaGame::draw_cursor(MuriaIo& io)
{
    if (held != 0)
        io.draw_sprite('P', x, y, held - 1);
    // While a refusal is past phase 1 its frames replace the normal pointer, and nothing is drawn
    // when there is no frame. A carried piece stays visible beneath.
    if (refusal.phase > 1) {
        if (auto f = refusal_frame(refusal))
            io.draw_sprite('C', x, y, *f);
        return;
    }
    io.draw_sprite('C', x, y, y < 40 ? 10 : 5);
}

// ---------------------------------------------------------------- play

namespace {

std::vector<std::string> sound_names() { return { "MURIA1", "MURIA2", "MURIA3", "MURIA4", "MURIA5" }; }

class MuriaPlay {
public:
    MuriaPlay(PuzzleHost& host, MuriaGame& game) : m_host(host), m_io(host), m_game(game) { }
    Task<std::int32_t> play();

private:
    // Sets "flagtemp3" and runs the scene script's selection scan; when
    // frames passed meanwhile, the pointer is taken afresh.
    Task<void> script_hook(std::int32_t value)
    {
        auto& engine = m_host.engine();
        engine.story().vars.set("flagtemp3", value);
        // The frame count tells whether the script presented anything; if it did not, the position
        // from the click still holds.
        std::uint64_t const before = engine.sys().frame_count;
        co_await m_host.hooks().sel_scan(engine);
        if (engine.sys().frame_count != before) {
            Position const at = m_host.input().refresh_pointer(engine.sys());
            Position const hover = m_host.input().hover();
            engine.flow().puzzles.pointer_after = std::pair { hover.x, hover.y };
            m_host.set_held(at);
            m_game.x = at.x;
            m_game.y = at.y;
        }
    }
    // Two frames of the board with its cursor, then the script step.
    Task<void> placed(std::int32_t k)
    {
        // The piece is shown in its slot before the script takes over, since handle_click changes
        // the state without drawing.
        for (int i = 0; i < 2; ++i) {
            m_game.draw(m_io);
            m_game.draw_cursor(m_io);
            co_await m_host.present();
        }
        // Piece 2, for example, passes 1023 to the script.
        m_game.hook_value = MuriaGame::kHookBase + k;
        co_await script_hook(m_game.hook_value);
    }

    PuzzleHost& m_host;
    Host m_io;
    MuriaGame& m_game;
};

Task<std::int32_t> MuriaPlay::play()
{
    auto& game = m_game;
    Reading const start = m_host.read_entry_held_pointer();
    game.x = start.x;
    game.y = start.y;
    game.left = start.left;
    game.set_up();
    game.outcome = MuriaGame::kRunning;
    for (;;) {
        // On the first pass this handles a press already present in the entry reading.
        if (game.left) {
            if (auto k = game.handle_click(m_io))
                co_await placed(*k);
        }
        game.draw(m_io);
        game.draw_cursor(m_io);
        co_await m_host.present();
        game.left = false;
        // Tested after presenting, so the last piece has been seen in its slot before the closing
        // blink starts.
        if (game.won())
            game.outcome = MuriaGame::kSolved;
        Reading const r = m_host.read_input_held_pointer();
        game.x = r.x;
        game.y = r.y;
        game.left = r.left;
        if (game.outcome == MuriaGame::kRunning && !m_host.stop_condition())
            continue;
        game.hook_value = 0;
        // Both leaving and a stop end here with 2; play_muria replaces the result when the stop
        // condition holds.
        if (game.outcome != MuriaGame::kSolved) {
            stop_samples(m_host.engine());
            co_return 2;
        }
        break;
    }
    m_io.play_sound(kWonSound);
    // The pieces of the two lower rows blink one after another.
    for (int pass = 0; pass < 8 && !m_host.stop_condition(); ++pass) {
        for (std::size_t k = 4; k < game.pieces.size(); ++k) {
            // Each piece is hidden for one frame and then given its own index again, which is its
            // slot after a win. That makes 16 frames per pass; readings are discarded, and a stop
            // is noticed only between passes.
            for (std::int16_t state : { MuriaPiece::kHidden, static_cast<std::int16_t>(k) }) {
                game.pieces[k].state = state;
                game.draw(m_io);
                co_await m_host.present();
                (void)m_host.read_input_held_pointer();
            }
        }
    }
    stop_samples(m_host.engine());
    co_return kSolved;
}

} // namespace

Task<std::int32_t> play_muria(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto bank = co_await load_spr(engine, "PUZMURIA.SPR");
    auto background = co_await load_tga(engine, "PUZMURIA.TGA");
    if (!bank || !background) {
        quelvara_base::log::warn(kMuriaLog, "muria: missing files");
        co_return kNotStarted;
    }
    auto sounds = co_await PuzzleSounds::load(engine, sound_names());

    auto& memory = engine.flow().puzzles;
    MuriaGame game;
    // The refusal state outlives the visit: it is copied in here and written back after play.
    game.refusal = memory.refusal;

    PuzzleHost host(engine, hooks);
    host.pictures.push_back(std::move(*background));
    host.sprites = std::move(*bank);
    host.sounds = std::move(sounds);
    // MuriaPlay keeps references to host and game, so both must be declared before it and outlive
    // the awaited play.
    MuriaPlay play(host, game);
    std::int32_t result = co_await play.play();
    memory.refusal = game.refusal;
    // Cleared whatever the result, so the last placed piece's value does not stay in the script's
    // variable.
    engine.story().vars.set("flagtemp3", 0);
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
