// Tests of the Muria puzzle: the slot and piece hit tests, the click rules,
// and a scripted solve that runs the scene script for the top row.
#include "puzzle_fixture.h"

#include "quelvara_engine/puzzles/muria.h"

namespace puzzles_muria_test {

using namespace puzzle_fixture;
using namespace quelvara_engine::puzzle;

namespace {

struct FakeIo final : MuriaIo {
    std::vector<std::int32_t> sounds;
    void play_sound(std::int32_t n) override { sounds.push_back(n); }
    void draw_sprite(char, std::int32_t, std::int32_t, std::int32_t) override { }
    void draw_background() override { }
};

// The scripts, with the value of "flagtemp3" noted at every selection scan;
// the scan of piece 1 takes a frame, as a dialogue line would.
class ScanRecorder final : public hooks::ScriptHooks {
public:
    explicit ScanRecorder(scripts::Scripts& inner) : m_inner(inner) { }

    Task<void> chapter_loaded(engine::Engine& e, std::int32_t c, bool k) override { return m_inner.chapter_loaded(e, c, k); }
    Task<void> arrival_scan(engine::Engine& e, std::uint16_t p, std::int32_t a) override { return m_inner.arrival_scan(e, p, a); }
    Task<void> reload_con_text(engine::Engine& e) override { return m_inner.reload_con_text(e); }
    Task<bool> warp_frame(engine::Engine& e) override { return m_inner.warp_frame(e); }
    Task<void> npc_click(engine::Engine& e, std::int32_t s) override { return m_inner.npc_click(e, s); }
    Task<void> zone_click(engine::Engine& e) override { return m_inner.zone_click(e); }
    Task<void> zone_999(engine::Engine& e) override { return m_inner.zone_999(e); }
    Task<bool> puzzle_zone(engine::Engine& e, std::int32_t p) override { return m_inner.puzzle_zone(e, p); }
    Task<void> sel_scan(engine::Engine& e) override
    {
        std::int32_t const value = e.story().vars.get("flagtemp3");
        values.push_back(value);
        if (value == 1022)
            co_await e.sys().next_frame();
    }
    Task<hooks::Departure> departure_scan(engine::Engine& e, std::uint16_t t) override { return m_inner.departure_scan(e, t); }
    Task<bool> bar_timers(engine::Engine& e) override { return m_inner.bar_timers(e); }
    Task<void> talk_to_guest(engine::Engine& e, std::int32_t g) override { return m_inner.talk_to_guest(e, g); }
    void restore_script_state(engine::Engine& e, scripts::ScriptState const& s) override { m_inner.restore_script_state(e, s); }

    std::vector<std::int32_t> values;

private:
    scripts::Scripts& m_inner;
};

ByteVec muria_bank() { return spr_squares(72); }

void add_muria(PuzzleWorld& w)
{
    w.add_puzzle("PUZMURIA.SPR", muria_bank());
    w.add_puzzle("PUZMURIA.TGA", screen_tga(0x7C00)); // red: no sprite's colour
    for (int n = 1; n <= 5; ++n)
        w.add_sound("MURIA" + std::to_string(n));
}

// Where a click answers slot s at distance 0.
std::pair<std::int32_t, std::int32_t> slot_point(MuriaGame const& g, std::size_t s)
{
    auto const& slot = g.slots[s];
    return { slot.hit_x, s < 4 ? slot.hit_y - 50 : slot.hit_y };
}

// Piece k taken from its loose place and put into slot s.
void put(MuriaGame& g, FakeIo& io, std::size_t k, std::size_t s, std::optional<std::int32_t>* placed = nullptr)
{
    g.x = g.pieces[k].loose_x;
    g.y = g.pieces[k].loose_y;
    g.handle_click(io);
    std::tie(g.x, g.y) = slot_point(g, s);
    auto p = g.handle_click(io);
    if (placed)
        *placed = p;
}

} // namespace

TEST(Muria, SlotHitTable)
{
    MuriaGame g;
    struct Case { std::int32_t x, y, slot; };
    for (auto c : { Case { 186, 134, 0 }, Case { 186, 55, 0 }, Case { 186, 54, -1 }, Case { 175, 227, 4 },
             Case { 222, 134, 0 }, Case { 228, 134, 1 }, Case { 478, 269, 11 }, Case { 478, 308, 11 },
             Case { 478, 309, -1 }, Case { 320, 20, -1 } })
        EXPECT_EQ(g.slot_at(c.x, c.y), c.slot) << c.x << "," << c.y;
    g.set_up();
    EXPECT_EQ(g.loose_at(570, 403), 0);
    EXPECT_EQ(g.loose_at(570 + 20, 403 + 14), 0);
    EXPECT_EQ(g.loose_at(570 + 20, 403 + 15), -1);
    EXPECT_EQ(g.loose_at(112, 437), 4);
}

TEST(Muria, ClickRules)
{
    MuriaGame g;
    FakeIo io;
    g.set_up();
    std::optional<std::int32_t> placed;
    // Piece 5 (row 2) does not fit slot 0 (row 1), empty as it is.
    put(g, io, 5, 0, &placed);
    EXPECT_EQ(g.held, 6);
    EXPECT_EQ(io.sounds, (std::vector<std::int32_t> { 1, 2 }));
    // Released low, it goes back to its loose place whatever the x.
    g.x = 10;
    g.y = 351;
    g.handle_click(io);
    EXPECT_EQ(g.held, 0);
    EXPECT_EQ(g.pieces[5].state, MuriaPiece::kLoose);
    EXPECT_EQ(io.sounds.back(), 4);
    // Piece 1 fits slot 2 (its row) without telling the script.
    put(g, io, 1, 2, &placed);
    EXPECT_EQ(g.pieces[1].state, 2);
    EXPECT_FALSE(placed);
    // Piece 2 into its own slot tells it, taken out and put back again.
    g.x = 379;
    g.y = 134;
    g.handle_click(io); // piece 1 comes out of slot 2
    EXPECT_EQ(g.held, 2);
    g.x = 267;
    g.handle_click(io); // into slot 1
    put(g, io, 2, 2, &placed);
    EXPECT_EQ(placed, 2);
    std::tie(g.x, g.y) = slot_point(g, 2);
    g.handle_click(io);
    EXPECT_EQ(g.held, 3);
    EXPECT_EQ(g.handle_click(io), 2);
    // A row-3 piece in its own slot tells nothing.
    put(g, io, 8, 8, &placed);
    EXPECT_EQ(g.pieces[8].state, 8);
    EXPECT_FALSE(placed);
    // A click in the exit strip leaves with empty hands, is refused with a piece.
    MuriaGame h;
    h.set_up();
    h.x = 300;
    h.y = 20;
    h.handle_click(io);
    EXPECT_EQ(h.outcome, MuriaGame::kLeft);
    MuriaGame k;
    k.set_up();
    k.x = 570;
    k.y = 403;
    k.handle_click(io);
    io.sounds.clear();
    k.x = 300;
    k.y = 20;
    k.handle_click(io);
    EXPECT_EQ(k.outcome, MuriaGame::kRunning);
    EXPECT_EQ(io.sounds, std::vector<std::int32_t> { 2 });
    EXPECT_EQ(k.refusal.phase, 2);
    // An empty slot refuses; a second refusal at frame 2 is silent.
    MuriaGame r;
    r.set_up();
    std::tie(r.x, r.y) = slot_point(r, 0);
    io.sounds.clear();
    r.handle_click(io);
    r.handle_click(io);
    EXPECT_EQ(io.sounds, std::vector<std::int32_t> { 2 });
    EXPECT_FALSE(r.won());
}

TEST(Muria, ScriptedSolveRunsTheScriptForTheTopRow)
{
    PuzzleWorld w;
    add_muria(w);
    ScanRecorder recorder(w.scripts);
    w.hooks = &recorder;
    auto& e = w.make();
    MuriaGame layout;
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    for (std::size_t k = 0; k < 12; ++k) {
        points.push_back({ layout.pieces[k].loose_x, layout.pieces[k].loose_y });
        points.push_back(slot_point(layout, k));
    }
    int at = 10;
    for (auto [x, y] : points) {
        w.click(at, x, y);
        at += 8; // room for the two frames and the script step after a placing
    }
    ByteVec const bank = muria_bank();
    std::uint16_t after_first = 0;
    w.each_frame = [&](int frame) {
        if (frame == 25)
            after_first = w.pixel(130, 69);
    };
    auto result = w.play(16, at + 250);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 255);
    EXPECT_EQ(recorder.values, (std::vector<std::int32_t> { 1021, 1022, 1023, 1024 }));
    EXPECT_EQ(e.story().vars.get("flagtemp3"), 0);
    EXPECT_EQ(e.story().vars.get("finpuzzle"), 255);
    // Piece 0 in slot 0 shows sprite 24; the last picture has every piece in
    // its slot, slot s showing sprite 24 + 4k + s mod 4.
    EXPECT_EQ(after_first, colour_of(bank, 24));
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(w.pixel(layout.slots[k].x, layout.slots[k].y), colour_of(bank, 24 + 4 * k + k % 4)) << k;
    // No loose piece is left on the lower part of the screen.
    EXPECT_EQ(w.pixel(layout.pieces[3].loose_x, layout.pieces[3].loose_y), w.pixel(5, 5));
}

TEST(Muria, LeavingMissingFilesAndClosing)
{
    {
        PuzzleWorld w;
        add_muria(w);
        auto& e = w.make();
        e.flow().puzzles.refusal = { 0, 0, 0 };
        w.click(10, 186, 134); // an empty slot: refused
        w.click(14, 300, 20);  // the exit strip
        EXPECT_EQ(w.play(16, 100), 2);
        EXPECT_EQ(e.flow().puzzles.refusal.phase, 2);
        EXPECT_EQ(e.story().vars.get("flagtemp3"), 0);
    }
    {
        PuzzleWorld w;
        add_muria(w);
        w.add_puzzle("PUZMURIA.TGA", ByteVec(100, 0));
        w.make();
        EXPECT_EQ(w.play(16, 10), 1);
        EXPECT_EQ(w.frames, 0);
    }
    {
        PuzzleWorld w;
        add_muria(w);
        w.make();
        w.script[20].push_back(sys::Input::stop());
        EXPECT_EQ(w.play(16, 100), 1);
    }
}

} // namespace puzzles_muria_test
