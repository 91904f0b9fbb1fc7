// The hexagon board's rules, host and play.
#include "quelvara_engine/puzzles/hexa.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/puzzles/puzzles.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara_engine::puzzle {

namespace {

constexpr char kTarget[] = "quelvara_engine::puzzle::hexa";

std::vector<std::string> sound_names() { return { "HEXA1", "HEXA2", "HEXA3", "HEXA4", "HEXA5" }; }

class Host final : public MetaIo {
public:
    explicit Host(PuzzleHost& host) : m_host(host) { }
    void play_sound(std::int32_t n) override
    {
        static std::vector<std::string> const names = sound_names();
        if (n >= 0 && n < 5)
            m_host.play_sound(names[std::size_t(n)], 0);
    }
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) override
    {
        m_host.draw_from(bank, n, x, y);
    }
    void draw_background() override { m_host.draw_background(); }
    void load_picture(std::int32_t) override { }

private:
    PuzzleHost& m_host;
};

} // namespace

HexaGame::HexaGame(ByteVec map, std::vector<Coverage> c)
    : loaded(std::move(map)), work(loaded), coverages(std::move(c)),
      pieces { { { 0, 0, 0, 60, 50 }, { 6, 0, 0, 110, 50 }, { 12, 0, 0, 190, 50 } } }
{
}

bool HexaGame::place_piece(std::size_t i, std::int32_t px, std::int32_t py)
{
    auto& piece = pieces[i];
    auto const footprint = cells(coverages, piece.base + piece.variant, px, py);
    auto const counts = class_counts(work, footprint);
    std::int32_t covered = 0;
    for (std::size_t v = 10; v <= 18; ++v)
        covered += counts[v];
    std::int32_t const total = counts[0] + counts[1] + covered;
    if (total == 0)
        return false;
    std::int32_t const p_board = counts[1] * 100 / total;
    std::int32_t p_covered = covered * 100 / total;
    if (covered != 0 && p_covered == 0)
        p_covered = 1;
    auto const mark = static_cast<std::uint8_t>(10 + i);
    if (counts[0] == 0 && p_covered == 0) {
        for (std::size_t at : footprint)
            if (std::uint8_t v = work[at] & 31u; v >= 1 && v <= 4)
                work[at] = mark;
    } else if (p_board == 0 && p_covered == 0) {
        for (std::size_t at : footprint)
            if ((work[at] & 31u) == 0)
                work[at] = mark;
    } else {
        return false;
    }
    piece.zone = most_frequent(counts);
    piece.x = static_cast<std::int16_t>(px);
    piece.y = static_cast<std::int16_t>(py);
    return true;
}

bool HexaGame::drop_piece(std::size_t i, std::int32_t px, std::int32_t py)
{
    for (auto [dx, dy] : kDropOffsets)
        if (place_piece(i, px + dx, py + dy))
            return true;
    return false;
}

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

void HexaGame::refuse(MetaIo& io)
{
    if (start_refusal(refusal))
        io.play_sound(3);
}

void HexaGame::left_click(MetaIo& io)
{
    if (held != 0) {
        std::size_t const i = std::size_t(held - 1);
        std::int32_t const dx = x + grab_x, dy = y + grab_y;
        bool const accepted = drop_piece(i, dx, dy);
        quelvara_base::log::debug(kTarget, "hexa: drop piece {} orientation {} at {},{} (mouse {},{}) {}", i,
            pieces[i].variant, dx, dy, x, y, accepted ? "accepted" : "refused");
        if (accepted) {
            held = 0;
            io.play_sound(2);
            if (won())
                outcome = kSolved;
        } else {
            refuse(io);
        }
        return;
    }
    std::uint8_t const v = class_at(work, x, y);
    if (v >= 10 && v <= 12) {
        std::size_t const i = std::size_t(v - 10);
        held = static_cast<std::int32_t>(i + 1);
        grab_x = pieces[i].x - x;
        grab_y = pieces[i].y - y;
        std::replace(work.begin(), work.end(), v, static_cast<std::uint8_t>(pieces[i].zone));
        io.play_sound(1);
    } else if (v == kOutside) {
        outcome = kLeft;
    } else {
        refuse(io);
    }
}

void HexaGame::right_button(MetaIo& io)
{
    if (!right) {
        repeat = 0;
        return;
    }
    if (repeat == 0 && held != 0) {
        auto& piece = pieces[std::size_t(held - 1)];
        grab_x = grab_y = 0;
        piece.variant = static_cast<std::int16_t>(piece.variant >= 5 ? 0 : piece.variant + 1);
        io.play_sound(0);
    }
    repeat = repeat >= 50 ? 0 : repeat + 1;
    right = false;
}

void HexaGame::draw(MetaIo& io)
{
    io.draw_background();
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].zone != -1 && held != std::int32_t(i + 1))
            io.draw_sprite('P', pieces[i].x, pieces[i].y, pieces[i].base + pieces[i].variant);
}

void HexaGame::draw_cursor(MetaIo& io)
{
    if (held != 0) {
        auto const& p = pieces[std::size_t(held - 1)];
        io.draw_sprite('P', x + grab_x, y + grab_y, p.base + p.variant);
    }
    if (refusal.phase > 1) {
        if (auto f = refusal_frame(refusal))
            io.draw_sprite('C', x, y, *f);
        return;
    }
    if (held != 0)
        io.draw_sprite('C', x, y, 6);
    else if (class_at(work, x, y) == kOutside)
        io.draw_sprite('C', x, y, 10);
    else
        io.draw_sprite('C', x, y, 5);
}

Task<std::int32_t> play_hexa(engine::Engine& engine, hooks::ScriptHooks& hooks)
{
    auto bank = co_await load_spr(engine, "PUZHEXA.SPR");
    auto background = co_await load_tga(engine, "PUZHEXA.TGA");
    auto raw = co_await read_puzzle_file(engine, "PUZHEXA.SPR");
    auto coverages = raw ? read_coverage(*raw) : std::nullopt;
    auto map = co_await load_class_map(engine, "PUZHEXAM.BMP");
    if (!bank || !background || !coverages || !map) {
        quelvara_base::log::warn(kTarget, "hexa: missing files");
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
    Host io(host);

    // The right press is the inventory-bar request that a right click toggles.
    auto read = [&](bool start) {
        auto in = start ? host.read_entry_held_pointer() : host.read_input_held_pointer();
        game.x = in.x;
        game.y = in.y;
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
    engine.flow().puzzles.refusal = game.refusal;
    engine.story().vars.set("flagtemp6", game.state);
    if (host.stop_condition())
        result = kNotStarted;
    co_return result;
}

} // namespace quelvara_engine::puzzle
