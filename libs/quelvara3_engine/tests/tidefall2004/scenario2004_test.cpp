// One new game of the generated 2004 edition played through in order: a move
// with its trajectory film, a cinematic behind its letterbox, a dialogue with
// voices, a talking head and a speaker shown by its place animation, the
// inventory, the map with a clip, a disc change, the zones, and a save loaded
// back into another game.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/tidefall2004/zones2004.h"

#include "game2004_fixture.h"
#include "quelvara3_data/tokens.h"
#include "quelvara_test_support/bink_films.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

namespace tidefall2004_scenario2004_test {

namespace {

using namespace quelvara3_engine::core;
namespace key = quelvara2_engine::script::key;
namespace dn = quelvara2_data::defnames;

constexpr double kFrame = 1.0 / 60.0;

float rad(double degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

struct Scenario {
    g3_edition2004::Generated generated;
    double t = 1.0;

    Scenario()
    {
        auto const cd1 = generated.folder / "cd1" / "datas";
        for (auto const* name : { "traj12.bik", "traj21.bik" })
            quelvara_testing::write_file(cd1 / "binktraj" / name, game2004::make_film(64, 48, 4, 15));
        quelvara_testing::write_file(cd1 / "bink" / "film.bik", game2004::make_film(64, 48, 3));
        // The film table: the script's name of the cinematic.
        auto const defnames = generated.folder / "cd0" / "datas" / "scenar" / "defnames.con";
        auto text = quelvara_testing::read_text(defnames);
        auto const end = text.find("#END_OF_FILE#");
        EXPECT_NE(end, std::string::npos);
        text.insert(std::min(end, text.size()), "#CINEMATIQUES#\r\nport, film.bik\r\n");
        quelvara_testing::write_file(defnames, text);
        quelvara_testing::write_file(cd1 / "bink" / "clipcosmo.bik", game2004::make_film(64, 48, 10, 25));
        for (auto const* name : { "CosmoA0003.bik", "CosmoA0004.bik" })
            quelvara_testing::write_file(cd1 / "binkdial" / name, bink_films::head_film(64, 48, 4, { 0 }));
    }

    Game start()
    {
        auto g = Game::make(generated.files());
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        g->set_save_folder(generated.folder / "save");
        EXPECT_TRUE(g->new_game());
        g->step(t);
        return std::move(*g);
    }

    // Steps frames until `done` holds, at most `limit` of them.
    template<class F>
    bool run_until(Game& g, F done, int limit = 1200)
    {
        for (int i = 0; i < limit && !done(); ++i)
            g.step(t += kFrame);
        return done();
    }
};

std::int32_t object_id(Game const& g, std::string_view name)
{
    auto const id = g.script()->defnames.id(dn::kObjects, name);
    EXPECT_TRUE(id) << name;
    return id ? static_cast<std::int32_t>(*id) : -1;
}

std::vector<std::string> bag(Game const& g)
{
    std::vector<std::string> out;
    for (auto const& entry : g.script()->bag)
        out.push_back(g.object_name(entry.object));
    return out;
}

void click_at(Game& g, double& t, std::int32_t x, std::int32_t y)
{
    auto const& p = g.views().pointer;
    g.mouse_motion(x - p.x, y - p.y);
    g.left_click(t);
    g.step(t += 0.1);
}

TEST(Q3E2004Scenario, ANewGamePlayedThroughAndLoadedBack)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    QUELVARA_REQUIRE_TOOL("oggenc");
    Scenario s;
    Game g = s.start();
    ASSERT_EQ(g.mode(), Mode::Warp);
    ASSERT_EQ(g.current_view(), 1);

    // The move to view 2 plays its trajectory film, then the view is entered.
    g.enter_view(1, rad(90.0), 0.0f);
    g.step(s.t += kFrame);
    g.left_click(s.t);
    ASSERT_TRUE(s.run_until(g, [&] { return g.bink_2004().playing.has_value(); }, 240));
    EXPECT_TRUE(g.bink_2004().trajectory);
    EXPECT_EQ(g.bink_2004().playing->film.name(), "traj12.bik");
    ASSERT_TRUE(s.run_until(g, [&] { return !g.bink_2004().playing && g.mode() == Mode::Warp; }));
    EXPECT_EQ(g.current_view(), 2);

    // A cinematic behind its letterbox, back to the view.
    ASSERT_TRUE(g.play_cinema_2004("=port)"));
    EXPECT_TRUE(g.bink_2004().letterbox_in);
    ASSERT_TRUE(s.run_until(g, [&] { return !g.bink_2004().playing && !g.bink_2004().cine && g.mode() == Mode::Warp; }));

    // The dialogue: Cosmo's voice and head, the guide through his animation,
    // the hero's silent line ended by a click.
    g.run_command("(DIAL=7 %50)");
    ASSERT_NE(g.dialog_2004(), nullptr);
    EXPECT_EQ(g.mode(), Mode::Dialog);
    ASSERT_TRUE(g.dialog_2004()->pictures.head());
    ASSERT_TRUE(s.run_until(g, [&] { return g.dialog_2004() && g.dialog_2004()->line == 2; }, 240));
    EXPECT_TRUE(g.dialog_2004()->spw);
    ASSERT_TRUE(s.run_until(g, [&] { return g.dialog_2004() && g.dialog_2004()->line == 3; }, 240));
    g.left_click(s.t);
    ASSERT_TRUE(s.run_until(g, [&] { return g.dialog_2004() == nullptr; }, 60));
    EXPECT_EQ(g.mode(), Mode::Warp);

    // The inventory: the rope taken and combined with the hook.
    g.run_command("(SACADOS=CORDE)");
    g.run_command("(SACADOS=CROCHET)");
    g.right_click();
    ASSERT_EQ(g.mode(), Mode::Inventory);
    g.step(s.t += 0.1);
    click_at(g, s.t, 40, 560);
    EXPECT_EQ(g.script()->key_value(key::ObjetEnMain), object_id(g, "CORDE"));
    click_at(g, s.t, 120, 560);
    EXPECT_EQ(bag(g), std::vector<std::string> { "GRAPPIN" });
    g.mouse_motion(400 - g.views().pointer.x, 300 - g.views().pointer.y);
    g.right_click();
    ASSERT_TRUE(s.run_until(g, [&] { return g.mode() == Mode::Warp; }, 60));

    // The map device: held, it opens; its first button plays its clip, which
    // stops five frames before its end; a right click closes the map.
    g.run_command("(SACADOS=GAMEBOY)");
    g.hold_2004(object_id(g, "GAMEBOY"));
    ASSERT_TRUE(s.run_until(g, [&] { return g.mode() == Mode::Carte2004; }, 120));
    click_at(g, s.t, 225, 405);
    ASSERT_TRUE(g.carte_2004().clip);
    EXPECT_EQ(g.carte_2004().clip->number(), 1);
    for (int i = 0; i < 30; ++i)
        g.step(s.t += 0.04);
    EXPECT_TRUE(g.carte_2004().clip->held());
    EXPECT_EQ(g.carte_2004().clip->frame(), 5);
    g.right_click();
    ASSERT_TRUE(s.run_until(g, [&] { return g.mode() == Mode::Warp; }, 60));
    EXPECT_FALSE(g.carte_2004().open);

    // The second disc's banks, and the zones switched by the script.
    g.run_command("(CHANGECD=2)");
    EXPECT_EQ(g.zones_2004().banks_disc, 2);
    g.run_command("(DISABLEZONE=PORTE)");
    g.run_command("(ENABLEZONE=TRAPPE)");
    auto const zones = g.zones_2004().table.records();
    ASSERT_FALSE(zones.empty());

    // Saved, then loaded into another game: view, disc, bag and zones return.
    auto copy = *g.script();
    auto const text = g.save_text(copy);
    ASSERT_TRUE(g.store_save("game1_7.sav", quelvara3_data::tokens::bytes_of(text)));
    Game other = s.start();
    ASSERT_TRUE(other.load_named("game1_7.sav"));
    EXPECT_EQ(other.current_view(), 2);
    EXPECT_EQ(other.current_cd(), 2);
    EXPECT_EQ(bag(other), bag(g));
    EXPECT_EQ(other.zones_2004().table.records(), zones);
    // The same text again, but for the time of day of each save.
    auto without_time = [](std::string t) { return std::regex_replace(t, std::regex("DateAndTime = [^\n]*"), "DateAndTime ="); };
    auto other_copy = *other.script();
    EXPECT_EQ(without_time(other.save_text(other_copy)), without_time(text));
}

} // namespace

} // namespace tidefall2004_scenario2004_test
