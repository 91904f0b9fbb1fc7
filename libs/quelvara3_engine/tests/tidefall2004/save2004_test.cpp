// Saving and restoring a running 2004 game: the saves of the generated
// edition's save folder restore the disc, the bag, the click zones, the
// shown sprites, the full-screen sprite, the player and the ship; a save
// made by the game loads back equal (objects whose names share their
// letters included); saves holding values the game does not know load
// what they can and say what they refused, damaged ones are refused and
// kept aside; a save that cannot be written is reported and gets no thumbnail;
// a long session of loads keeps the event log bounded.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/tidefall2004/dialog.h"
#include "quelvara3_data/tidefall2004/save.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "../menu/menu_fixtures.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tidefall2004_save2004_test {

namespace {

using namespace quelvara3_engine::core;
namespace tf = quelvara3_engine::tidefall2004;
namespace save2004 = quelvara3_data::tidefall2004_save;
using quelvara_base::log::Level;
using tf::ZoneRecord;

constexpr std::int32_t kOff = tf::kZoneDisabled;
constexpr std::int32_t kPorte = 1;  // PORTE's definitions id
constexpr std::int32_t kTrappe = 5; // TRAPPE's zone number
constexpr std::int32_t kGuide = 1;  // the guide's character id

std::size_t count_logged(Game const& g, Level level, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count(g.events(), Logged { level, std::string(text) }));
}

struct Playing {
    g3_edition2004::Generated generated;
    Game game = start(generated);

    static Game start(g3_edition2004::Generated const& generated)
    {
        auto g = Game::make(generated.files());
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        g->set_save_folder(generated.folder / "save");
        g->save_state().clock = [] { return std::int64_t { 1797379199 }; };
        EXPECT_TRUE(g->new_game());
        return std::move(*g);
    }

    // The value of the zone named `name` in view `view`.
    std::int32_t value(std::string_view name, std::int32_t view) const
    {
        for (auto const& place : game.wam()->places)
            for (auto const& v : place.views)
                for (auto const& zone : v.zones)
                    if (v.number == view && zone.name == name)
                        return zone.kind;
        ADD_FAILURE() << "no zone " << name << " in view " << view;
        return -1;
    }

    std::vector<std::string> bag() const
    {
        std::vector<std::string> out;
        for (auto const& entry : game.script()->bag)
            out.push_back(game.object_name(entry.object));
        return out;
    }

    std::string save_text()
    {
        auto copy = *game.script();
        return game.save_text(copy);
    }
};

save2004::SaveGame2004 parse(std::string const& text) { return save2004::SaveGame2004::parse(quelvara3_data::tokens::bytes_of(text)); }

TEST(Q3E2004SaveLoad, TheFixtureSaveRestoresTheRunningGame)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    ASSERT_EQ(p.value("TRAPPE", 2), 3 + kOff); // disabled in the world file
    ASSERT_TRUE(g.load_named("game1_1.sav"));

    EXPECT_EQ(g.current_cd(), 2);
    EXPECT_EQ(g.zones_2004().banks_disc, 2);
    EXPECT_EQ(g.current_view(), 1);
    EXPECT_EQ(p.bag(), (std::vector<std::string> { "DISQUE_2", "CLE" }));
    EXPECT_EQ(g.script()->var("VISITE"), 4);

    // Zones: PORTE off in view 2 only, TRAPPE off once, the table as saved.
    EXPECT_EQ(p.value("PORTE", 1), 3);
    EXPECT_EQ(p.value("PORTE", 2), 3 + kOff);
    EXPECT_EQ(p.value("TRAPPE", 2), 3 + kOff);
    EXPECT_EQ(g.zones_2004().table.records(),
        (std::vector<ZoneRecord> { { kPorte, 3, 2, 0 }, { kPorte, 3, 1, 1 }, { kTrappe, 3, 2, 0 } }));

    // The guide's animation is hidden as saved.
    EXPECT_THAT(g.script()->shown, ::testing::Contains(quelvara2_engine::script::Shown { kGuide, 1, 0 }));
    auto const& slots = g.slots().slots();
    auto const guide = std::ranges::find_if(slots, [](auto const& s) { return s.owner_id == kGuide && s.owner_kind == 1; });
    ASSERT_NE(guide, slots.end());
    EXPECT_FALSE(guide->visible);

    // The full-screen sprite by the last part of its saved name.
    ASSERT_TRUE(g.host_ops_2004().full_screen_sprite.has_value());
    EXPECT_EQ(g.host_ops_2004().full_screen_sprite->name, "carte.spr");

    // The player's character goes through the dialogues' lookup; the
    // followers are cleared.
    EXPECT_EQ(g.script()->var("PLAYERNAME"), 3);
    EXPECT_TRUE(g.inventory_2004().followers.empty());
    EXPECT_EQ(std::ranges::count_if(g.events(), [](Logged const& e) { return e.text.starts_with("Load: PLAYERNAME"); }), 0);
}

TEST(Q3E2004SaveLoad, ALoadReArmsEveryPlacesPuzzleState)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    // As after every place's entry hook: no state waits to be rebuilt.
    g.puzzles().rearm = quelvara3_engine::core::hooks::Rearm { false, false, false, false, false, false, false, false, false, false, false, false, false };
    ASSERT_FALSE(g.load_named("no such save.sav"));
    EXPECT_FALSE(g.puzzles().rearm.cfuner_first) << "a save that cannot be read changes nothing";
    ASSERT_TRUE(g.load_named("game1_1.sav"));
    EXPECT_EQ(g.puzzles().rearm, quelvara3_engine::core::hooks::Rearm {});
}

TEST(Q3E2004SaveLoad, ADamagedSaveIsNamedToThePlayerAndNotLoaded)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    g.run_command("(VISITE=9)");
    auto const text = p.save_text();
    auto const wam = text.find("hoggar.wam");
    ASSERT_NE(wam, std::string::npos) << text;
    // The world's name garbled, or the file cut before it: refused, named
    // with its damage and kept aside, each beside the one before.
    struct Case {
        std::string bytes;
        char const* damage;
        char const* aside;
    };
    Case const cases[] = {
        { text.substr(0, wam) + std::string("\x01\xfe\xff", 3) + text.substr(wam + 10), "a field of the save holds a value the game never writes",
            "game1_6.sav.damaged" },
        { text.substr(0, wam / 2), "the save is cut short", "game1_6.sav.damaged-2" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.aside);
        ASSERT_TRUE(g.store_save("game1_6.sav", quelvara3_data::tokens::bytes_of(c.bytes)));
        EXPECT_FALSE(g.load_named("game1_6.sav"));
        EXPECT_EQ(g.script()->var("VISITE"), 9);
        EXPECT_FALSE(g.script()->error) << *g.script()->error;
        EXPECT_EQ(g.take_player_messages(),
            (std::vector<std::string> {
                fmt::format("The save game1_6.sav is damaged ({}) and cannot be loaded; it is kept as {}.", c.damage, c.aside) }));
        EXPECT_EQ(quelvara_testing::read_text(p.generated.folder / "save" / c.aside), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(p.generated.folder / "save" / "game1_6.sav"));
        for (auto const& logged : g.events())
            EXPECT_EQ(logged.text.find("introuvable"), std::string::npos) << logged.text;
    }
}

// The event log keeps its latest lines: loads refused one after the other
// for a whole session leave it no longer than its limit, the newest line
// last, and the host may take it.
TEST(Q3E2004SaveLoad, ALongSessionOfRefusedLoadsKeepsTheEventLogBounded)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    auto text = p.save_text();
    auto const wam = text.find("hoggar.wam");
    ASSERT_NE(wam, std::string::npos) << text;
    text.replace(wam, 10, "nowher.wam");
    ASSERT_TRUE(g.store_save("game1_6.sav", quelvara3_data::tokens::bytes_of(text)));
    Logged const refused { Level::Warn, "Load: the save game1_6.sav is damaged: its world file is not one of the game's; not loaded" };
    std::size_t loaded = 0;
    std::size_t most = 0;
    for (std::size_t i = 0; i < Game::kEventLogLines + 100; ++i) {
        loaded += g.load_named("game1_6.sav") ? 1 : 0;
        most = std::max(most, g.events().size());
    }
    EXPECT_EQ(loaded, 0U);
    EXPECT_LE(most, Game::kEventLogLines);
    ASSERT_FALSE(g.events().empty());
    EXPECT_EQ(g.events().back(), refused);
    EXPECT_EQ(g.take_player_messages().size(), Game::kEventLogLines + 100);
    auto const taken = g.take_events();
    EXPECT_EQ(taken.back(), refused);
    EXPECT_TRUE(g.events().empty());
}

TEST(Q3E2004SaveLoad, TheShipRollsOnOnlyWhenTheSaveSaysSo)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    g.tangage_warp_2004(1, { 0, 0, 1, 5, 2, 0 });
    ASSERT_TRUE(g.ship().on);
    ASSERT_TRUE(g.load_named("game1_1.sav")); // TANGAGEWARP 1
    EXPECT_TRUE(g.ship().on);
    ASSERT_TRUE(g.load_named("game1_2.sav")); // TANGAGEWARP 0
    EXPECT_FALSE(g.ship().on);
    EXPECT_EQ(g.ship().angle, 0.0f);
}

TEST(Q3E2004SaveLoad, ASaveOfTheGameLoadsBackEqual)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    g.run_command("(SACADOS=DISQUE_2)");
    g.run_command("(SACADOS=DISQUE_1)");
    g.run_command("(DISABLEZONE=PORTE)");
    g.run_command("(ENABLEZONE=TRAPPE)");
    g.run_command("(SPRPLEINECRAN=carte.spr)");
    g.run_command("(CHANGECD=2)");
    g.run_command("(VISITE=9)");
    ASSERT_EQ(p.bag(), (std::vector<std::string> { "DISQUE_2", "DISQUE_1" }));

    auto const text = p.save_text();
    auto const saved = parse(text);
    EXPECT_EQ(saved.write(), text);
    EXPECT_EQ(saved.current_cd, 2);
    EXPECT_EQ(std::string(saved.date_and_time.begin(), saved.date_and_time.end()), "12/15/26 23:59:59");
    EXPECT_EQ(std::string(saved.wam.begin(), saved.wam.end()), "hoggar.wam");
    EXPECT_EQ(saved.vue, 1);
    EXPECT_EQ(saved.objects.size(), 2U);
    EXPECT_EQ(saved.zone_table, g.zones_2004().table.records());
    EXPECT_EQ(std::string(saved.spr_plein_ecran.begin(), saved.spr_plein_ecran.end()), "carte.spr");
    ASSERT_TRUE(g.store_save("game1_5.sav", quelvara3_data::tokens::bytes_of(text)));
    EXPECT_EQ(quelvara_testing::read_text(p.generated.folder / "save" / "game1_5.sav"), text);

    Playing other;
    Game& o = other.game;
    o.set_save_folder(p.generated.folder / "save");
    ASSERT_TRUE(o.load_named("game1_5.sav"));
    EXPECT_EQ(other.bag(), (std::vector<std::string> { "DISQUE_2", "DISQUE_1" }));
    EXPECT_EQ(o.script()->var("VISITE"), 9);
    EXPECT_EQ(o.current_cd(), 2);
    EXPECT_EQ(other.value("PORTE", 1), 3 + kOff);
    EXPECT_EQ(other.value("PORTE", 2), 3 + kOff);
    EXPECT_EQ(other.value("TRAPPE", 2), 3);
    EXPECT_EQ(o.zones_2004().table.records(), g.zones_2004().table.records());
    ASSERT_TRUE(o.host_ops_2004().full_screen_sprite.has_value());
    EXPECT_EQ(other.save_text(), text);
}

TEST(Q3E2004SaveLoad, SavingOnDiscZeroOrOneStoresDiscOne)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    for (auto const* command : { "(CHANGECD=0)", "(CHANGECD=1)" }) {
        p.game.run_command(command);
        EXPECT_EQ(parse(p.save_text()).current_cd, 1) << command;
    }
}

TEST(Q3E2004SaveLoad, VariablesPastThreeHundredAreReportedWhenSaved)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    auto copy = *p.game.script();
    copy.vars.resize(310, 1);
    auto const saved = parse(p.game.save_text(copy));
    EXPECT_EQ(saved.variables.size(), 300U);
    EXPECT_EQ(count_logged(p.game, Level::Warn, "Save: 10 variables past 300 are not kept in the save"), 1U);
    (void)p.save_text();
    EXPECT_EQ(count_logged(p.game, Level::Warn, "Save: 10 variables past 300 are not kept in the save"), 1U);
}

TEST(Q3E2004SaveLoad, DamagedSavesLoadWhatTheyCan)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    g.run_command("(SPRPLEINECRAN=carte.spr)");
    g.run_command("(CHANGECD=1)");
    ASSERT_TRUE(g.load_named("game1_2.sav"));
    // Disc 9 goes to the file access only. An unknown name falls back to the
    // first object of the same letters, as saves of other spellings need.
    EXPECT_EQ(g.current_cd(), 1);
    EXPECT_EQ(p.bag(), (std::vector<std::string> { "DISQUE_1", "LAMPE" }));
    EXPECT_EQ(count_logged(g, Level::Warn, "Load: PLAYERNAME Some(16) is not a player perso"), 1U);
    // Records of zones the world lacks switch nothing off.
    EXPECT_EQ(p.value("PORTE", 1), 3);
    EXPECT_EQ(p.value("TRAPPE", 2), 3);
    EXPECT_EQ(g.zones_2004().table.records(), (std::vector<ZoneRecord> { { 41, 3, 9, 0 }, { kPorte, 7, 1, 0 } }));
    // A sprite name leaving the sprite folder is refused, and the old one is gone.
    EXPECT_FALSE(g.host_ops_2004().full_screen_sprite.has_value());
    EXPECT_EQ(count_logged(g, Level::Warn, "QvlSpr_OpenBank : le fichier spr/.. refused: the name leaves the game's folder"), 1U);

    // A lying object count is damage: the save is refused, the game goes
    // on as it was and the file is kept aside.
    auto const before = p.bag();
    EXPECT_FALSE(g.load_named("game1_3.sav"));
    EXPECT_EQ(p.bag(), before);
    EXPECT_EQ(g.take_player_messages(),
        (std::vector<std::string> { "The save game1_3.sav is damaged (a count of the save is more than the save holds) and cannot be "
                                    "loaded; it is kept as game1_3.sav.damaged." }));
    EXPECT_TRUE(std::filesystem::is_regular_file(p.generated.folder / "save" / "game1_3.sav.damaged"));

    // A save that is not there changes nothing.
    EXPECT_FALSE(g.load_named("game1_9.sav"));
    EXPECT_FALSE(g.load_named("../game1_1.sav"));
}

TEST(Q3E2004SaveLoad, TheMenuSaveKeepsOneThumbnailAndReportsAFailedWrite)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    Playing p;
    Game& g = p.game;
    quelvara3_engine::menu::Shot shot;
    shot.pixels = std::vector<std::uint16_t>(800 * 600, 0x1234);
    shot.width = 800;
    shot.height = 600;
    g.menus().shot = shot;
    g.menu_event(quelvara3_engine::menu::ev::Save { "game1_6.sav" });
    auto const folder = p.generated.folder / "save";
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "game1_6.sav"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "spr_1024" / "game1_6.sav.spr"));
    EXPECT_FALSE(std::filesystem::exists(folder / "spr_800"));
    EXPECT_FALSE(std::filesystem::exists(folder / "spr_640"));
    EXPECT_TRUE(g.take_player_messages().empty());

    // A save folder that is a file: the save is reported, neither it nor a
    // thumbnail is kept.
    quelvara_testing::write_file(p.generated.folder / "blocked", "not a folder");
    g.set_save_folder(p.generated.folder / "blocked" / "save");
    g.menu_event(quelvara3_engine::menu::ev::Save { "game1_7.sav" });
    EXPECT_THAT(g.take_player_messages(), ::testing::ElementsAre(::testing::HasSubstr("The game could not be saved")));
    EXPECT_FALSE(g.read_save("game1_7.sav").has_value());
    EXPECT_FALSE(g.read_save("spr_1024/game1_7.sav.spr").has_value());
}

TEST(Q3E2004SaveLoad, PlayerNumbersTurnBackIntoNames)
{
    namespace d = quelvara3_data::tidefall2004_dialog;
    for (std::int32_t n = 0; n < 16; ++n) {
        auto const name = d::player_of_number(n);
        ASSERT_TRUE(name.has_value()) << n;
        EXPECT_EQ(d::player_number(*name), n);
    }
    EXPECT_EQ(d::player_of_number(-1), std::nullopt);
    EXPECT_EQ(d::player_of_number(16), std::nullopt);
}

} // namespace

namespace {

using namespace menu_test;

TEST(Q3E2004SaveList, TheNewestSaveNumberComesFirstAndOnlyExistingSavesAreListed)
{
    FakeHost host;
    host.names = { "game2_3.sav", "game2_10.sav" };
    quelvara3_data::cfg::Config config;
    auto menus = menus_with({ { menu::Start, start_page(true) }, { menu::Main, main_page(true) } });
    menus.edition_2004 = true;
    menus.page = menu::Main;
    menu::MenuInput input;
    input.config = &config;
    input.host.host = &host;
    input.game_slot = 2;
    auto screen = quelvara3_engine::core::px::Surface::make(true, 640 * 480);
    menu::Page const* main = menus.page_of(menu::Main);
    auto const& pos = main->items.at(main->find("BT_LOAD").index).element.pos;
    menus.click = menu::kClickBit;
    input.x = pos[0] + 5;
    input.y = pos[1] + 5;
    auto const events = described(menus.frame(input, screen));
    EXPECT_EQ(menus.page, menu::LoadPage);
    // Every number from 256 down was asked about.
    EXPECT_EQ(std::ranges::count_if(events, [](std::string const& e) { return e.starts_with("Exists "); }), 256);
    ASSERT_EQ(menus.slot_count, 2U);
    ASSERT_EQ(menus.slot_names.size(), 256U);
    EXPECT_EQ(menus.slot_names[0], "game2_10.sav");
    EXPECT_EQ(menus.slot_labels[0], "date of game2_10.sav");
    EXPECT_EQ(menus.slot_names[1], "game2_3.sav");
    EXPECT_EQ(menus.slot_labels[1], "date of game2_3.sav");
    EXPECT_EQ(std::ranges::count(menus.slot_names, "..."), 254);
    EXPECT_EQ(std::ranges::count(menus.slot_labels, "..."), 254);
}

} // namespace

} // namespace tidefall2004_save2004_test
