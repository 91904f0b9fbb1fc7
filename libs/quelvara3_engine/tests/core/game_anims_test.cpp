// The game's place animations on the folders of tools/g3world (view 7 and
// its banks): loading a view's slots, the script's animation commands with
// their trace lines, the frame tables, the dialogue's hidden speaker, and
// the hostile variant's banks and names.
#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace core_game_anims_test {

namespace {

using namespace quelvara3_engine::core;
namespace pa = quelvara3_engine::place_anim;
namespace host = quelvara2_engine::script::host;
using quelvara2_engine::script::Shown;
using quelvara_base::log::Level;

// Ids in the generated definitions.
constexpr std::int32_t kGuide = 1;    // character
constexpr std::int32_t kLampe = 2;    // object
constexpr std::int32_t kPorte = 1;    // click zone
constexpr std::int32_t kAnimView = 7; // the view of the animations

Game game_of(g3_world::Generated const& w)
{
    auto g = Game::with_fixes(w.files(), kAllFixes);
    EXPECT_TRUE(g) << (g ? "" : g.error().message());
    EXPECT_TRUE(g->load_wam("hoggar.wam"));
    return std::move(*g);
}

// The game with view 7's slots loaded and its trace list on.
Game traced_in_view7(g3_world::Generated const& w)
{
    auto g = game_of(w);
    g.load_slots(kAnimView, {});
    g.start_trace();
    return g;
}

std::size_t count_logged(Game const& g, Level level, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count(g.events(), Logged { level, std::string(text) }));
}

std::vector<std::string> names(pa::Slots const& slots)
{
    std::vector<std::string> out;
    for (auto const& s : slots.slots())
        out.push_back(s.name + (s.visible ? "+" : "-"));
    return out;
}

TEST(GameAnims, LoadsTheViewsSlotsFromTheWorldFile)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = game_of(w);
    // The game starts in view 1, whose guide bank is cached already.
    ASSERT_EQ(g.current_view(), 1);
    ASSERT_EQ(g.spw_cache().size(), 1u);
    g.load_slots(kAnimView, {});
    EXPECT_EQ(names(g.slots()), (std::vector<std::string> { "GDANA1007000+", "GDANA2007000-", "LAMPA1007000+", "PORTA1007000+" }));
    EXPECT_EQ(count_logged(g, Level::Warn, "Can't load SPW spw/spw512/hoggar/CLEFA1007000.SPW"), 1u);
    auto const& slots = g.slots().slots();
    EXPECT_EQ(slots[0].owner_id, kGuide);
    EXPECT_EQ(slots[0].sprite_count, 4);
    EXPECT_EQ(slots[0].weight, 30);
    EXPECT_EQ(slots[2].owner_kind, pa::kObject);
    EXPECT_EQ(slots[2].owner_id, kLampe);
    EXPECT_EQ(slots[2].playing, 2);
    EXPECT_EQ(slots[3].owner_kind, pa::kClickZone);
    EXPECT_EQ(slots[3].owner_id, kPorte);
    EXPECT_EQ(slots[3].limit, -2);
    EXPECT_TRUE(g.slots().out32());
    EXPECT_FALSE(g.slots().edition_2004());
    EXPECT_EQ(g.spw_cache().size(), 1u + 5u);

    // The script's records: the guide hidden.
    std::vector<Shown> const shown { { kGuide, 1, 0 } };
    g.load_slots(kAnimView, shown);
    EXPECT_EQ(names(g.slots()), (std::vector<std::string> { "GDANA1007000-", "GDANA2007000-", "LAMPA1007000+", "PORTA1007000+" }));
    // Entered twice: the banks are those read the first time, the missing
    // one still absent (and still warned about).
    EXPECT_EQ(g.spw_cache().size(), 1u + 5u);
    EXPECT_EQ(count_logged(g, Level::Warn, "Can't load SPW spw/spw512/hoggar/CLEFA1007000.SPW"), 2u);

    // The generated view 1's guide (a plain bank): a slot that draws nothing.
    g.load_slots(1, {});
    EXPECT_EQ(names(g.slots()), (std::vector<std::string> { "GUIDA1001000+" }));
}

TEST(GameAnims, DrawAndHitTheGeneratedView)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = game_of(w);
    g.load_slots(kAnimView, {});
    pa::Slots slots = g.slots();
    ASSERT_TRUE(slots.add_frame(kLampe, 1));
    std::array<std::vector<std::uint32_t>, 6> six;
    for (auto& f : six)
        f.assign(512 * 512, 0);
    px::Faces faces = six;
    slots.draw(faces);
    auto const& f0 = std::get<px::Faces32>(faces)[0];
    // The guide's frame 0 at (100, 50), the lamp's frame 1 at (208, 300),
    // the door's frame 0 at (10, 10); 16 x 8 each.
    EXPECT_NE(f0[50 * 512 + 100], 0u);
    EXPECT_NE(f0[307 * 512 + 223], 0u);
    EXPECT_EQ(f0[300 * 512 + 207], 0u);
    EXPECT_NE(f0[10 * 512 + 10], 0u);
    EXPECT_EQ(std::ranges::count(f0, 0u), 512 * 512 - 3 * 16 * 8);
    EXPECT_EQ(slots.hit(0, 101, 51), (pa::Hit { 0, 2 }));
    EXPECT_EQ(slots.hit(0, 210, 301), (pa::Hit { 2, 1 }));
    EXPECT_EQ(slots.hit(0, 12, 12), (pa::Hit { 3, 2 }));
    EXPECT_EQ(slots.hit(0, 300, 300), std::nullopt);
}

TEST(GameAnims, ScriptCommandsAndTheirTraces)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = traced_in_view7(w);
    auto const& s = g.slots().slots();

    g.anim({ host::kAnimHide, 0, 1, kGuide, 0 });
    EXPECT_FALSE(s[0].visible);
    g.anim({ host::kAnimShow, 0, 1, kGuide, 2 });
    EXPECT_TRUE(s[1].visible);
    g.anim({ host::kAnimPlay, 0, 1, kGuide, 1 });
    EXPECT_EQ(s[1].successor, 0u);
    EXPECT_TRUE(s[1].chained);
    g.anim({ host::kAnimAddFrame, 0, 2, kLampe, 3 });
    g.anim({ host::kAnimAddFrame, 0, 2, kLampe, 4 });
    g.anim({ host::kAnimSupFrame, 0, 2, kLampe, 3 });
    EXPECT_EQ(s[2].drawn_frames(), (std::vector<std::int32_t> { 4 }));
    g.anim({ host::kAnimTheFrame, 0, 0, kPorte, 0 });
    EXPECT_FALSE(s[0].animate) << "the first slot of that id (the guide), whatever its kind";
    g.anim({ host::kAnimGotoFrame, 0, 1, kGuide, 2 });
    EXPECT_EQ(s[0].frame, 2);
    g.anim({ host::kAnimStop, 0, kGuide, 2, 0 });
    EXPECT_FALSE(s[1].visible);
    g.anim({ 10, 0, 3, kPorte, 0 });
    EXPECT_FALSE(s[3].visible);
    g.anim_cut(2, kLampe, 5);
    g.anim_cut(1, 40, 6);
    EXPECT_EQ(g.slot_of_kind(2, kLampe), 2u);
    EXPECT_EQ(g.slot_of_kind(1, 40), std::nullopt);
    g.clear_frames(kLampe);
    EXPECT_TRUE(s[2].listed_frames().empty());
    EXPECT_FALSE(g.sub_frame(kLampe, 9));
    EXPECT_EQ(*g.trace(), (std::vector<std::string> {
                              "hide GUIDE kind 1 arg 0",
                              "show GUIDE kind 1 arg 2",
                              "anim GUIDE 1 1 2",
                              "addf LAMPE 3",
                              "addf LAMPE 4",
                              "subf LAMPE 3",
                              "hide CLE kind 3 arg 0", // names other than characters' come from the objects
                              "anim LAMPE 5 2 1",
                              "anim 1#40 6 1 1",
                              "slotof LAMPE -> 2",
                              "slotof 1#40 -> -",
                              "clrf LAMPE",
                              "subf LAMPE 9",
                          }));
    EXPECT_EQ(count_logged(g, Level::Warn, "SubSpwToFrameTab impossible !! for :2 9"), 1u);

    // Answers of the neighbouring host operations.
    EXPECT_EQ(g.anim_frame(kGuide), std::nullopt) << "game 3 answers none";
    EXPECT_EQ(g.slot_frame(kGuide, 0), 0);
    EXPECT_TRUE(g.anim_ended(1, kGuide, 1)) << "even while it runs";
    g.anim({ host::kAnimChangeGoto, 0, kGuide, 1, 2 });
    g.anim({ host::kAnimChangeGoto, 0, kGuide, 1, 2 });
    EXPECT_EQ(count_logged(g, Level::Warn, "not ported yet: the animation command ChangeAnimGotoPerso"), 1u);
}

TEST(GameAnims, ADialogueShowsItsSpeakerAgain)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant walk");
    auto g = traced_in_view7(w);
    g.remember_speaker(kGuide);
    g.slot_hide(kGuide, 1);
    g.show_hidden();
    EXPECT_TRUE(g.slots().slots()[0].visible);
    g.show_hidden(); // taken already: nothing
    g.slot_hide(kGuide, 1);
    g.remember_speaker(kGuide); // no visible animation: -1
    g.show_hidden();
    EXPECT_FALSE(g.slots().slots()[0].visible);
    EXPECT_EQ(*g.trace(), (std::vector<std::string> { "hide GUIDE kind 1 arg 0", "AnimShow(1)", "hide GUIDE kind 1 arg 0" }));
}

TEST(GameAnims, HostileBanksAndNamesStayInTheirFolderAndEndCleanly)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    g3_world::Generated w("--variant hostile");
    auto g = Game::with_fixes(w.files(), kDefaultFixes);
    ASSERT_TRUE(g);
    // The game started in view 1 and loaded its animations once already.
    auto const escapes = count_logged(*g, Level::Warn, "Can't load SPW spw/spw512/hoggar/..\\A1001000.SPW");
    EXPECT_EQ(escapes, 1u);
    ASSERT_TRUE(g->load_wam("hoggar.wam"));
    // View 1: the lying plain bank loads, the name with ".." reaches nothing
    // (a bank sits where it would lead).
    g->load_slots(1, {});
    EXPECT_EQ(names(g->slots()), (std::vector<std::string> { "GUIDA1001000+" }));
    EXPECT_EQ(g->slots().slots()[0].sprite_count, 100000);
    EXPECT_EQ(count_logged(*g, Level::Warn, "Can't load SPW spw/spw512/hoggar/..\\A1001000.SPW"), escapes + 1u);

    g->load_slots(kAnimView, {});
    auto slots = g->slots();
    ASSERT_EQ(slots.slots().size(), 6u);
    EXPECT_EQ(slots.slots()[4].name, "MENTA1007000");
    EXPECT_EQ(slots.slots()[4].sprite_count, 100000);
    EXPECT_FALSE(slots.slots()[4].bank->out32());
    std::array<std::vector<std::uint16_t>, 6> six;
    for (auto& f : six)
        f.assign(512 * 512, 0);
    px::Faces faces = six;
    for (auto& s : slots.slots())
        s.playing = 0;
    for (std::int32_t f : { 0, 1, 99999, 0x7FFFFFFF })
        ASSERT_TRUE(slots.add_frame(kLampe, f));
    std::uint32_t seed = 0;
    for (int i = 0; i < 50; ++i) {
        slots.step_in(seed, 0.1 * i);
        slots.draw(faces);
        for (std::int32_t x = 0; x < 40; x += 3)
            (void)slots.hit(0, x, 12);
    }
    EXPECT_EQ(slots.slots().size(), 6u);
    EXPECT_EQ(slots.slots()[2].drawn_frames(), (std::vector<std::int32_t> { 0, 1, 99999, 0x7FFFFFFF }));
}

} // namespace

} // namespace core_game_anims_test
