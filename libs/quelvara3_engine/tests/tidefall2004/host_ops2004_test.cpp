// The generated 2004 edition boots a Game and starts a new game; its
// dialogue tables load; the script's 2004 host operations switch the ship,
// the view turn, the disc, click zones by name and for the view, the
// full-screen sprite and a character's frame.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/tidefall2004/dialog_tables2004.h"

#include "quelvara_test_support/g3_edition2004.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace quelvara3_engine::core;
namespace tf = quelvara3_engine::tidefall2004;
namespace d = quelvara3_data::tidefall2004_dialog;
using quelvara_base::log::Level;

// True when exactly one event has this level and text. A message logged twice gives false, so a
// test must cause each message it looks for just once.
bool logged(Game const& g, Level level, std::string_view text)
{
    return std::ranges::count(g.events(), Logged { level, std::string(text) }) == 1;
}

// An installation and the game booted from it. The order of the members matters: generated is
// built first because make reads its files, and it is destroyed after the game.
struct Booted {
    g3_edition2004::Generated generated;
    Game game;

    Booted() : game(make(generated)) { }

    // Static because it runs while the game member is still being built, so it has no finished
    // object to work on.
    static Game make(g3_edition2004::Generated const& generated)
    {
        auto g = Game::make(generated.files());
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        return std::move(*g);
    }

    // The value and view of every zone of the world named `name`.
    std::vector<std::pair<std::int32_t, std::int32_t>> zones(std::string_view name) const
    {
        // Pairs come in the order of places, views and zones, which the tests rely on when they
        // compare whole lists. Names match by exact case, and an empty name picks the zones that
        // have none.
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (auto const& place : game.wam()->places)
            for (auto const& view : place.views)
                for (auto const& zone : view.zones)
                    if (name.empty() ? !zone.name.has_value() : zone.name == name)
                        out.emplace_back(zone.kind, view.number);
        return out;
    }
};

// Boots the game, starts a new one and runs half a second of frames. Errors are looked for in the
// event log, because a frame that goes wrong may still leave the mode at Warp.
TEST(Edition2004Boot, TheGeneratedGameBootsAndStartsANewGame)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Booted b;
    Game& g = b.game;
    EXPECT_TRUE(g.is_2004());
    EXPECT_TRUE(g.has_interface_bank());
    ASSERT_TRUE(g.new_game());
    EXPECT_EQ(g.mode(), Mode::Warp);
    ASSERT_NE(g.wam(), nullptr);
    EXPECT_EQ(g.current_view(), 1);
    // Thirty steps a sixtieth of a second apart, with the clock starting at 0.
    for (int i = 0; i < 30; ++i)
        g.step(i / 60.0);
    EXPECT_EQ(g.mode(), Mode::Warp);
    // The frames run without errors.
    EXPECT_TRUE(std::ranges::none_of(g.events(), [](Logged const& e) { return e.level == Level::Error; }));
    // The views' cube has faces of the edition's size: the panorama draws.
    EXPECT_TRUE(std::ranges::none_of(g.events(), [](Logged const& e) { return e.text.starts_with("panorama not drawn"); }));
}

TEST(Edition2004Boot, DialogueTablesLoadFromTheGame)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated generated;
    // The tables need just the installation's files, so no game is built here.
    auto const files = generated.files();
    d::Dialogs2004 table;
    // The table is assigned inside the lambda, so the warnings raised while loading are collected
    // and the result still outlives the call.
    auto const warnings = quelvara_testing::warnings_while([&] { table = tf::load_dialogs_2004(files, "english"); });
    // The 2 in this summary are the two issues listed at the end of the first half: an unknown
    // speaker and a line without a dialogue.
    EXPECT_THAT(warnings, ::testing::HasSubstr("dialogue tables: 2 lines without a character or a match"));
    EXPECT_EQ(table.perso("Cosmo").noms, (std::vector<std::string> { "CosmoA", "CosmoB" }));
    EXPECT_TRUE(table.perso("Tane").spw);
    EXPECT_EQ(table.count(5), 2U);
    EXPECT_EQ(table.entry(5, 2)->heads, (std::vector<std::uint32_t> { 101, 102 }));
    EXPECT_THAT(table.issues, ::testing::ElementsAre(d::LoadIssue2004 { d::IssueKind::UnknownSpeaker, 5, 3 },
                                  d::LoadIssue2004 { d::IssueKind::NoDialog, 9, 1 }));
    // Another language has no dial.txt: the characters still load.
    d::Dialogs2004 other;
    auto const missing = quelvara_testing::warnings_while([&] { other = tf::load_dialogs_2004(files, "francais"); });
    // A missing dial.txt is a warning, not a failure: it reads as empty, which leaves the
    // dialogues empty while the characters are filled in all the same.
    EXPECT_THAT(missing, ::testing::HasSubstr("loc/text/francais/dial.txt: not found, read as empty"));
    EXPECT_EQ(other.persos.size(), 3U); // Cosmo, Tane and the guide
    EXPECT_TRUE(other.dialogs.empty());
}

TEST(Edition2004HostOps, ZonesByNameSwitchOnceAndKeepOneRecordEach)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Booted b;
    Game& g = b.game;
    ASSERT_TRUE(g.new_game());
    using Zones = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // The name is shared by one zone in view 1 and one in view 2, so a command by name must reach
    // beyond the current view.
    ASSERT_EQ(b.zones("PORTE"), (Zones { { 3, 1 }, { 3, 2 } }));
    g.run_command("(DISABLEZONE=PORTE)");
    // Disabling adds 88888 to the zone's kind, so 3 becomes 88891. A second disabling must not add
    // it again.
    EXPECT_EQ(b.zones("PORTE"), (Zones { { 88891, 1 }, { 88891, 2 } }));
    // Disabling again changes and notes nothing.
    g.run_command("(DISABLEZONE=PORTE)");
    EXPECT_EQ(b.zones("PORTE"), (Zones { { 88891, 1 }, { 88891, 2 } }));
    // Both zones called PORTE carry this id, so the records below differ by view and not by id.
    auto const porte = g.wam()->places[0].views[0].zones[1].id;
    using tf::ZoneRecord;
    // A record holds the id, the kind before disabling, the view and the state, 0 for disabled. It
    // keeps 3 while the zone itself shows 88891.
    EXPECT_EQ(g.zones_2004().table.records(), (std::vector<ZoneRecord> { { porte, 3, 1, 0 }, { porte, 3, 2, 0 } }));
    g.run_command("(ENABLEZONE=PORTE)");
    EXPECT_EQ(b.zones("PORTE"), (Zones { { 3, 1 }, { 3, 2 } }));
    // Enabling sets the state of the existing records to 1 instead of adding new ones.
    EXPECT_EQ(g.zones_2004().table.records(), (std::vector<ZoneRecord> { { porte, 3, 1, 1 }, { porte, 3, 2, 1 } }));
    // A name no zone has changes nothing.
    g.zone_by_name_2004("porte", false);
    // The lookup respects case, so "porte" does not find PORTE and both zones stay enabled.
    EXPECT_EQ(b.zones("PORTE"), (Zones { { 3, 1 }, { 3, 2 } }));
}

TEST(Edition2004HostOps, DisableWarpSwitchesEveryZoneOfTheCurrentView)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Booted b;
    Game& g = b.game;
    // No view yet: nothing happens.
    g.disable_warp_2004(true);
    // Before new_game there is no current view whose zones could be switched, so no record may
    // appear.
    EXPECT_TRUE(g.zones_2004().table.records().empty());
    ASSERT_TRUE(g.new_game());
    ASSERT_EQ(g.current_view(), 1);
    g.run_command("(DISABLEWARP=1)");
    using Zones = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // The unnamed zone of view 1 goes from 1 to 88889, while its counterpart in view 2 keeps kind
    // 1.
    EXPECT_EQ(b.zones(""), (Zones { { 88889, 1 }, { 1, 2 } }));
    EXPECT_EQ(b.zones("PORTE"), (Zones { { 88891, 1 }, { 3, 2 } }));
    // One record for each of the two zones in view 1, named or not.
    EXPECT_EQ(g.zones_2004().table.records().size(), 2U);
    g.run_command("(DISABLEWARP=0)");
    EXPECT_EQ(b.zones(""), (Zones { { 1, 1 }, { 1, 2 } }));
    EXPECT_EQ(b.zones("PORTE"), (Zones { { 3, 1 }, { 3, 2 } }));
    auto const& records = g.zones_2004().table.records();
    // Switching back on reuses the two records, so their number does not grow.
    ASSERT_EQ(records.size(), 2U);
    EXPECT_TRUE(std::ranges::all_of(records, [](tf::ZoneRecord const& r) { return r.etat == 1 && r.vue == 1; }));
}

TEST(Edition2004HostOps, ChangeCdSetsTheDiscOfOneToFour)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Booted b;
    Game& g = b.game;
    struct Case {
        // Argument given to the operation; the log messages are matched by it, so no two cases may
        // share a value.
        std::int32_t disc;
        std::int32_t current;
        bool refused;
    };
    // Read from the game instead of assumed, because the first two cases must leave it unchanged.
    std::int32_t const start = g.current_cd();
    // The cases run on one game and build on each other: 5 and 0 keep the starting disc without a
    // warning, 2 sets it, -1 is refused with a warning and leaves 2, and 4 sets it again.
    for (auto const& c : { Case { 5, start, false }, Case { 0, start, false }, Case { 2, 2, false }, Case { -1, 2, true }, Case { 4, 4, false } }) {
        g.change_cd_2004(c.disc);
        EXPECT_EQ(g.current_cd(), c.current) << c.disc;
        EXPECT_TRUE(logged(g, Level::Info, fmt::format("Menu_TestChangeCD : {}", c.disc))) << c.disc;
        // Compared with the expected flag in both directions, so a missing warning for -1 fails
        // and so does a stray one for 5 or 0.
        EXPECT_EQ(logged(g, Level::Warn, fmt::format("CHANGECD={}: no such disc", c.disc)), c.refused) << c.disc;
    }
    g.run_command("(CHANGECD=1)");
    EXPECT_EQ(g.current_cd(), 1);
}

TEST(Edition2004HostOps, FullScreenSpriteIsReadRefusedOrDropped)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Booted b;
    Game& g = b.game;
    ASSERT_TRUE(g.new_game());
    g.run_command("(SPRPLEINECRAN=carte.spr)");
    ASSERT_TRUE(g.host_ops_2004().full_screen_sprite.has_value());
    EXPECT_EQ(g.host_ops_2004().full_screen_sprite->name, "carte.spr");
    // The sprite's bank is loaded at once, together with its name.
    ASSERT_NE(g.host_ops_2004().full_screen_sprite->bank, nullptr);
    // A value beginning with "0" only drops the sprite.
    g.run_command("(SPRPLEINECRAN=0)");
    EXPECT_FALSE(g.host_ops_2004().full_screen_sprite.has_value());
    g.spr_plein_ecran_2004("absent.spr");
    // The sprite was already dropped, so this checks that a missing file does not leave a
    // half-filled entry behind.
    EXPECT_FALSE(g.host_ops_2004().full_screen_sprite.has_value());
    EXPECT_TRUE(logged(g, Level::Warn, "QvlSpr_OpenBank : le fichier spr/absent.spr n'existe pas"));
    // The sprite folder's bank is not reachable by a name leaving it.
    for (std::string_view name : { "../spr/carte.spr", "..\\spr\\carte.spr", "/etc/passwd", "C:\\carte.spr" }) {
        // Loaded anew in each round, so the check shows that a refused name also drops the sprite
        // that was there.
        g.spr_plein_ecran_2004("carte.spr");
        g.spr_plein_ecran_2004(name);
        EXPECT_FALSE(g.host_ops_2004().full_screen_sprite.has_value()) << name;
        EXPECT_TRUE(logged(g, Level::Warn, fmt::format("QvlSpr_OpenBank : le fichier spr/{} refused: the name leaves the game's folder", name)))
            << name;
    }
    g.spr_plein_ecran_2004("Interface.spr");
    // The refusals leave nothing behind that blocks a later valid name.
    EXPECT_TRUE(g.host_ops_2004().full_screen_sprite.has_value());
}

TEST(Edition2004HostOps, ShipSwitchAndViewTurn)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Booted b;
    Game& g = b.game;
    ASSERT_TRUE(g.new_game());
    // The fifth value, 10, is an angle in degrees kept in radians: 10 × π / 180 is about 0.1745,
    // hence the bounds 0.17 and 0.18. The sixth, 20, is the speed and is kept as given.
    g.run_command("(TANGAGEWARP=1,0,0,1,10,20,0)");
    EXPECT_TRUE(g.ship().on);
    EXPECT_EQ(g.ship().speed, 20.0f);
    EXPECT_GT(g.ship().amplitude, 0.17f);
    EXPECT_LT(g.ship().amplitude, 0.18f);
    // The first value alone is enough to switch the ship off.
    g.run_command("(TANGAGEWARP=0)");
    EXPECT_FALSE(g.ship().on);

    // VUEANGLES keeps the camera where it is while it enters the view.
    EXPECT_FALSE(g.host_ops_2004().view_turn_off);
    // The flag has the opposite sense of the argument: false for the turn sets view_turn_off.
    g.view_turn_2004(false);
    EXPECT_TRUE(g.host_ops_2004().view_turn_off);
    g.run_command("(VUEANGLES=2)");
    EXPECT_EQ(g.current_view(), 2);
    // Entering the view through VUEANGLES clears the flag that was set before it.
    EXPECT_FALSE(g.host_ops_2004().view_turn_off);
}

TEST(Edition2004HostOps, ClickKindAndFrameOfTheGuidesAnimation)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Booted b;
    Game& g = b.game;
    ASSERT_TRUE(g.new_game());
    auto const slots = g.slots().slots();
    ASSERT_EQ(slots.size(), 1U);
    // A copy of the slot as it was before any change, which the checks below compare against.
    auto const guide = slots[0];
    ASSERT_EQ(guide.owner_kind, 1);
    // Another kind of owner with the same id is left alone.
    g.change_click_kind_2004(guide.owner_id, 2, 9);
    // The owner's id matches but kind 2 does not: a slot is found by both.
    EXPECT_EQ(g.slots().slots()[0].clickable, guide.clickable);
    g.change_click_kind_2004(guide.owner_id, 1, 7);
    EXPECT_EQ(g.slots().slots()[0].clickable, 7);
    // The new kind goes to three places that must agree: the slot's clickable field, value 6 of
    // the slot's state, and the same value in the world's entity.
    EXPECT_EQ(g.slots().slots()[0].state[6], 7);
    EXPECT_EQ(g.wam()->entities[guide.entity].states[guide.state_index][6], 7U);
    // The frame of the guide while shown; 0 for an id without a shown slot.
    ASSERT_TRUE(guide.visible);
    // Twenty steps at fifteen a second run the animation for over a second, so its frame can move
    // on from the first.
    for (int i = 0; i < 20; ++i)
        g.step(i / 15.0);
    // Read again after the steps, because guide still holds the old frame and visibility.
    auto const now = g.slots().slots()[0];
    // The guide may have been hidden by now, in which case the answer must be 0 and not its last
    // frame.
    EXPECT_EQ(g.perso_frame_2004(guide.owner_id), now.visible ? now.frame : 0);
    EXPECT_EQ(g.perso_frame_2004(guide.owner_id + 100), 0);
}

} // namespace
