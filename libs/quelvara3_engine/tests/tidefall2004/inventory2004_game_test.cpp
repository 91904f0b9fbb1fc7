// The 2004 inventory screen and map device in a game of the generated 2004
// edition, in 16 and 32 bits: followers from the script and talking to one,
// taking, putting back, examining and combining objects, closing with the
// object held again, the hand checked against the bag; the map opened by
// holding GAMEBOY, its clips (one playing and held, one no film, one
// missing, one refused for its frame rate of 0) and its closing.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/tests/tidefall2004/game2004_fixture.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using namespace quelvara3_engine::core;
namespace key = quelvara2_engine::script::key;
namespace dn = quelvara2_data::defnames;
using quelvara_base::log::Level;

struct Edition : testing::Test {
    static void SetUpTestSuite()
    {
        generated = std::make_unique<g3_edition2004::Generated>();
        auto const bink = generated->folder / "cd1" / "datas" / "bink";
        std::filesystem::create_directories(bink);
        quelvara_testing::write_file(bink / "clipcosmo.bik", game2004::make_film(64, 48, 10, 25));
        quelvara_testing::write_file(bink / "clipenna.bik", std::string("no film at all"));
        quelvara_testing::write_file(bink / "clipsama.bik", game2004::make_film(32, 32, 3, 0));
        quelvara_testing::write_file(bink / "clipzanat.bik", game2004::make_film(64, 48, 100, 25));
    }
    static void TearDownTestSuite() { generated.reset(); }
    static inline std::unique_ptr<g3_edition2004::Generated> generated;

    // A new game in view 1, 32-bit when `deep`, at the resolution given.
    static Game playing(bool deep, std::string_view resolution = "800 600")
    {
        auto const cfg = generated->folder / "datas" / "Quelvara4.cfg";
        auto text = quelvara_testing::read_text(cfg);
        text = std::regex_replace(text, std::regex("PixelFormat[^\r]*"), deep ? "PixelFormat\t\t= x8r8g8b8" : "PixelFormat\t\t= r5g6b5");
        text = std::regex_replace(text, std::regex("Resolution[^\r]*"), "Resolution\t\t= " + std::string(resolution));
        quelvara_testing::write_file(cfg, text);
        auto g = Game::make(generated->files());
        EXPECT_TRUE(g) << (g ? "" : g.error().message());
        EXPECT_TRUE(g->new_game());
        EXPECT_EQ(g->surface().is32(), deep);
        g->step(1.0);
        return std::move(*g);
    }

    static std::int32_t id(Game const& g, std::uint8_t section, std::string_view name)
    {
        auto const id = g.script()->defnames.id(section, name);
        EXPECT_TRUE(id) << name;
        return id ? static_cast<std::int32_t>(*id) : -1;
    }
    static std::int32_t held(Game const& g) { return g.script()->key_value(key::ObjetEnMain); }
    static std::vector<std::int32_t> bag(Game const& g)
    {
        std::vector<std::int32_t> out;
        for (auto const& e : g.script()->bag)
            out.push_back(e.object);
        return out;
    }
    static void move_to(Game& g, std::int32_t x, std::int32_t y)
    {
        auto const& p = g.views().pointer;
        g.mouse_motion(x - p.x, y - p.y);
    }
    static void click_at(Game& g, double& t, std::int32_t x, std::int32_t y, bool right = false)
    {
        move_to(g, x, y);
        if (right)
            g.right_click();
        else
            g.left_click(t);
        g.step(t += 0.1);
    }
    static std::string events(Game const& g)
    {
        std::string out;
        for (auto const& e : g.events())
            out += e.text + "\n";
        return out;
    }
    static std::size_t logged(Game const& g, Level level, std::string_view text)
    {
        return static_cast<std::size_t>(std::ranges::count(g.events(), Logged { level, std::string(text) }));
    }
    // Opens the inventory over a bag of `objects`.
    static void open_with(Game& g, double& t, std::initializer_list<std::string_view> objects)
    {
        for (auto o : objects)
            g.run_command(fmt::format("(SACADOS={})", o));
        g.right_click();
        ASSERT_EQ(g.mode(), Mode::Inventory);
        g.step(t += 0.1);
    }
};

using Q3E2004InventoryGame = Edition;
using Q3E2004MapGame = Edition;

TEST_F(Q3E2004InventoryGame, FollowersFromTheScript)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto g = playing(false);
    g.run_command("(ADDSUIVEUR=NOAH;)");
    g.run_command("(ADDSUIVEUR=LIA;)");
    g.run_command("(ADDSUIVEUR=NOAH;)");
    auto const& f = g.inventory_2004().followers;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], (quelvara3_engine::inventory2004::Follower { "NOAH", 0, 1, false }));
    EXPECT_EQ(f[1], (quelvara3_engine::inventory2004::Follower { "LIA", 2, 3, false }));
    g.run_command("(ENABLESUIVEUR=NOAH;)");
    EXPECT_TRUE(f[0].enabled && f[2].enabled && !f[1].enabled);
    g.run_command("(KILLSUIVEUR=NOAH;)");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].name, "LIA");
    g.run_command("(CLEARSUIVEURS=1)");
    EXPECT_TRUE(f.empty());
}

TEST_F(Q3E2004InventoryGame, TakeCombineAndPutBack)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    for (bool deep : { false, true }) {
        auto g = playing(deep);
        double t = 2.0;
        open_with(g, t, { "CORDE", "CROCHET" });
        ASSERT_EQ(bag(g), (std::vector { id(g, dn::kObjects, "CORDE"), id(g, dn::kObjects, "CROCHET") }));
        // Cell 0 takes the rope; cell 1 combines it with the hook.
        click_at(g, t, 40, 560);
        EXPECT_EQ(held(g), id(g, dn::kObjects, "CORDE"));
        click_at(g, t, 120, 560);
        EXPECT_EQ(bag(g), std::vector { id(g, dn::kObjects, "GRAPPIN") });
        EXPECT_EQ(held(g), 0);
        EXPECT_EQ(g.script()->bag[0].sprite, 3);
        // Taken, then put back by a click on its own cell.
        click_at(g, t, 40, 560);
        EXPECT_EQ(held(g), id(g, dn::kObjects, "GRAPPIN"));
        click_at(g, t, 40, 560);
        EXPECT_EQ(held(g), 0);
        EXPECT_EQ(g.mode(), Mode::Inventory);
    }
}

TEST_F(Q3E2004InventoryGame, CombinationsThatConsumeOrMissAName)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto g = playing(false);
    double t = 2.0;
    // A rule of two pieces: both objects go, nothing comes; the target first still matches.
    open_with(g, t, { "CORDE", "PIERRE", "CROCHET", "LAMPE" });
    click_at(g, t, 120, 560);
    click_at(g, t, 40, 560);
    EXPECT_EQ(bag(g), (std::vector { id(g, dn::kObjects, "CROCHET"), id(g, dn::kObjects, "LAMPE") }));
    // FANTOME is no object: only CLE is added.
    click_at(g, t, 40, 560);
    g.run_command("(SACADOS=PIERRE)");
    click_at(g, t, 200, 560);
    EXPECT_EQ(bag(g), (std::vector { id(g, dn::kObjects, "LAMPE"), id(g, dn::kObjects, "CLE") }));
    // No rule: the object stays in hand.
    click_at(g, t, 40, 560);
    click_at(g, t, 120, 560);
    EXPECT_EQ(held(g), id(g, dn::kObjects, "LAMPE"));
    EXPECT_EQ(bag(g).size(), 2u);
}

TEST_F(Q3E2004InventoryGame, ExamineAnObjectAndClose)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    for (bool deep : { false, true }) {
        auto g = playing(deep);
        double t = 2.0;
        open_with(g, t, { "CORDE", "OMBRE", "LAMPE" });
        // A right click on the rope examines it: its close-up bank, the background picture.
        click_at(g, t, 40, 560, true);
        ASSERT_TRUE(g.inventory_2004().examine);
        EXPECT_EQ(g.inventory_2004().examined, id(g, dn::kObjects, "CORDE"));
        EXPECT_TRUE(g.inventory_2004().examine->bank);
        EXPECT_EQ(g.mode(), Mode::Inventory);
        g.step(t += 0.1);
        // The 200 x 150 background, centred vertically at the left; the close-up (64 x 64) centred.
        auto const pixel = [&](std::uint64_t x, std::uint64_t y) -> std::uint32_t {
            auto const i = y * g.view_width() + x;
            return deep ? (*g.surface().p32())[i] : (*g.surface().p16())[i];
        };
        auto const& bg = g.inventory_2004().examine->background;
        EXPECT_NE(bg[300 * 800 + 100], 0u) << events(g);
        EXPECT_EQ(bg[300 * 800 + 300], 0u);
        std::uint32_t const expected = deep ? bg[300 * 800 + 100]
                                            : std::uint32_t(((bg[300 * 800 + 100] >> 8) & 0xF800) | ((bg[300 * 800 + 100] >> 5) & 0x7E0)
                                                  | ((bg[300 * 800 + 100] >> 3) & 0x1F));
        EXPECT_EQ(pixel(100, 300), expected);
        EXPECT_NE(pixel(400, 300), 0u);
        // A left click closes the close-up.
        click_at(g, t, 40, 560);
        EXPECT_FALSE(g.inventory_2004().examine);
        EXPECT_EQ(held(g), 0);
        // A name that leaves the game's folders is refused; an object without one has none.
        click_at(g, t, 120, 560, true);
        ASSERT_TRUE(g.inventory_2004().examine);
        EXPECT_FALSE(g.inventory_2004().examine->bank);
        EXPECT_EQ(logged(g, Level::Warn, "spr\\..\\..\\escape.spr: not found"), 1u);
        click_at(g, t, 200, 560, true); // ignored while examining
        click_at(g, t, 40, 560);
        click_at(g, t, 200, 560, true);
        EXPECT_EQ(logged(g, Level::Warn, "spr\\: not found"), 1u);
        // Escape closes the screen and the close-up.
        g.escape();
        EXPECT_FALSE(g.inventory_2004().examine);
        EXPECT_NE(g.mode(), Mode::Inventory);
    }
}

TEST_F(Q3E2004InventoryGame, ExaminedWithoutItsBackground)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto const path = generated->folder / "cd1" / "datas" / "map" / "inventbig.jpg";
    auto const kept = quelvara_testing::read_file(path);
    std::filesystem::remove(path);
    auto g = playing(false);
    double t = 2.0;
    open_with(g, t, { "CORDE" });
    click_at(g, t, 40, 560, true);
    quelvara_testing::write_file(path, kept);
    ASSERT_TRUE(g.inventory_2004().examine);
    EXPECT_EQ(logged(g, Level::Warn, "Impossible de trouver le fichier map\\inventbig.jpg"), 1u) << events(g);
    EXPECT_TRUE(std::ranges::all_of(g.inventory_2004().examine->background, [](auto p) { return p == 0; }));
}

TEST_F(Q3E2004InventoryGame, RightClickAboveTheBarClosesAndKeepsTheHand)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto g = playing(false);
    double t = 2.0;
    open_with(g, t, { "CORDE", "LAMPE" });
    click_at(g, t, 40, 560);
    ASSERT_EQ(held(g), id(g, dn::kObjects, "CORDE"));
    click_at(g, t, 400, 300, true);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.run_state().inventory_open);
    EXPECT_EQ(held(g), id(g, dn::kObjects, "CORDE"));
    // The view frame draws the hand while the rope is in the bag; once it
    // is gone the hand is emptied.
    g.step(t += 0.1);
    EXPECT_EQ(held(g), id(g, dn::kObjects, "CORDE"));
    EXPECT_EQ(g.hand_sprite_2004(nullptr), std::nullopt);
}

TEST_F(Q3E2004InventoryGame, HoldingChecksTheBag)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto g = playing(false);
    g.hold_2004(99);
    g.hold_2004(id(g, dn::kObjects, "CORDE"));
    EXPECT_EQ(logged(g, Level::Warn, "QvlInterfaceJeu_SetObjetEnMain() : id invalide (99)."), 1u);
    EXPECT_EQ(logged(g, Level::Warn, fmt::format("QvlInterfaceJeu_SetObjetEnMain() : id invalide ({}).", id(g, dn::kObjects, "CORDE"))), 1u);
    EXPECT_EQ(held(g), 0);
    g.run_command("(SACADOS=CORDE)");
    g.hold_2004(id(g, dn::kObjects, "CORDE"));
    EXPECT_EQ(held(g), id(g, dn::kObjects, "CORDE"));
}

TEST_F(Q3E2004InventoryGame, TalkingToAFollower)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto g = playing(false);
    double t = 2.0;
    g.run_command("(ADDSUIVEUR=NOAH;)");
    g.run_command("(CREATESUJ=NOAH,BONJOUR)");
    open_with(g, t, { "CORDE" });
    // Disabled: no talk, nothing happens.
    click_at(g, t, 32, 32);
    EXPECT_EQ(g.mode(), Mode::Inventory);
    g.run_command("(ENABLESUIVEUR=NOAH;)");
    // With an object in hand: no talk either; the click puts it back.
    click_at(g, t, 40, 560);
    ASSERT_NE(held(g), 0);
    click_at(g, t, 32, 32);
    EXPECT_EQ(g.mode(), Mode::Inventory);
    EXPECT_EQ(held(g), 0);
    // Its icon's hole does not count.
    click_at(g, t, 40, 40);
    EXPECT_EQ(g.mode(), Mode::Inventory);
    click_at(g, t, 32, 32);
    EXPECT_EQ(g.mode(), Mode::Subjects) << events(g);
    EXPECT_EQ(g.script()->key_value(key::ClicPerso), id(g, dn::kCharacters, "NOAH"));
    EXPECT_EQ(g.views().pointer.x, 400);
    EXPECT_EQ(g.views().pointer.y, 300);
}

// ---- The map ----

// A game showing the map, opened by holding GAMEBOY in the view.
Game map_shown(bool deep, double& t, std::string_view resolution = "800 600")
{
    auto g = Edition::playing(deep, resolution);
    g.start_trace();
    g.run_command("(SACADOS=GAMEBOY)");
    g.hold_2004(Edition::id(g, dn::kObjects, "GAMEBOY"));
    // The view frame opens it once no scripted turn runs.
    for (int i = 0; i < 100 && g.mode() != Mode::Carte2004; ++i)
        g.step(t += 0.1);
    return g;
}

TEST_F(Q3E2004MapGame, HoldingTheDeviceOpensTheMap)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    double t = 2.0;
    auto g = map_shown(false, t);
    EXPECT_EQ(g.mode(), Mode::Carte2004);
    EXPECT_TRUE(g.carte_2004().open);
    EXPECT_TRUE(g.carte_2004().bank);
    EXPECT_EQ(g.carte_2004().saved_mode, static_cast<std::uint8_t>(Mode::Warp));
    EXPECT_EQ(held(g), 0);
    EXPECT_EQ(logged(g, Level::Info, "QvlCarte_Start"), 1u);
    ASSERT_NE(g.puzzle_surface_2004(), nullptr);
    EXPECT_EQ(g.puzzle_surface_2004()->size(), 480000u);
    EXPECT_EQ(g.views().pointer.x, 400);
    EXPECT_EQ(g.views().pointer.y, 300);
    // The pointer keeps to the map's 800 x 600.
    g.mouse_motion(5000, 5000);
    EXPECT_EQ(g.views().pointer.x, 799);
    EXPECT_EQ(g.views().pointer.y, 599);
    // Holding it again while the map is shown only warns, and empties the hand.
    g.hold_2004(id(g, dn::kObjects, "GAMEBOY"));
    g.carte_hand_2004();
    EXPECT_EQ(held(g), 0);
    EXPECT_EQ(logged(g, Level::Warn, "QvlCarte_Start(): deja en QvlMain_loop_CARTE!!"), 1u);
    // The device and its controls are drawn; the pointer lights a button.
    move_to(g, 225, 405);
    g.step(t += 0.1);
    ASSERT_TRUE(g.trace());
    EXPECT_EQ(std::ranges::count(*g.trace(), "gameboy draw 0 [2, 5, 9, 11, 3, 7]"), 1);
    // A right click closes it: back to the view.
    g.right_click();
    g.step(t += 0.1);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.carte_2004().open);
    EXPECT_FALSE(g.carte_2004().bank);
    EXPECT_EQ(g.carte_2004().saved_mode, 255);
    EXPECT_EQ(g.puzzle_surface_2004(), nullptr);
    EXPECT_EQ(logged(g, Level::Info, "QvlCarte_Close"), 1u);
}

TEST_F(Q3E2004MapGame, ThePointerKeepsToTheMapPictureWhileItExistsInASmallerView)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    double t = 2.0;
    auto g = map_shown(false, t, "640 480");
    ASSERT_EQ(g.view_width(), 640u);
    ASSERT_EQ(g.mode(), Mode::Carte2004);
    g.mouse_motion(5000, 5000);
    EXPECT_EQ(g.views().pointer.x, 799);
    EXPECT_EQ(g.views().pointer.y, 599);
    EXPECT_TRUE(g.carte_2004().surface);
}

TEST_F(Q3E2004MapGame, AClipPlaysAndIsHeldFiveFramesBeforeItsEnd)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    for (bool deep : { false, true }) {
        double t = 2.0;
        auto g = map_shown(deep, t);
        click_at(g, t, 385, 405); // button 5: 100 frames
        ASSERT_TRUE(g.carte_2004().clip);
        EXPECT_EQ(g.carte_2004().clip->number(), 5);
        EXPECT_TRUE(std::ranges::count(*g.trace(), "gameboy clip 5 clipzanat.bik dial 119") == 1);
        for (int i = 0; i < 120; ++i)
            g.step(t += 0.04);
        EXPECT_GE(std::ranges::count(*g.trace(), "gameboy clip copied"), 120);
        EXPECT_TRUE(g.carte_2004().clip->held());
        EXPECT_EQ(g.carte_2004().clip->frame(), 95);
        g.step(t += 1.0);
        EXPECT_EQ(g.carte_2004().clip->frame(), 95);
        // The clip's picture lands in the middle of the screen.
        auto const& screen = g.surface();
        auto const at = std::size_t(300) * g.view_width() + 400;
        auto const& map = *g.carte_2004().surface;
        auto const& shown = *g.puzzle_surface_2004();
        if (deep)
            EXPECT_EQ((*screen.p32())[at], (*map.p32())[std::size_t(300) * 800 + 400]);
        else
            EXPECT_EQ((*screen.p16())[at], (*map.p16())[std::size_t(300) * 800 + 400]);
        EXPECT_EQ(shown.format(), map.format());
        // Another button restarts with its own clip.
        click_at(g, t, 225, 405);
        ASSERT_TRUE(g.carte_2004().clip);
        EXPECT_EQ(g.carte_2004().clip->number(), 1);
        EXPECT_EQ(g.carte_2004().clip->frame(), 0);
        g.step(t += 0.04);
        EXPECT_EQ(g.carte_2004().clip->frame(), 1);
    }
}

TEST_F(Q3E2004MapGame, ClipsThatFailAndOneWithoutFrameRate)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    double t = 2.0;
    auto g = map_shown(false, t);
    click_at(g, t, 265, 405); // no Bink film
    EXPECT_FALSE(g.carte_2004().clip);
    EXPECT_EQ(logged(g, Level::Warn, "Gameboy : Bik introuvable : 2"), 1u);
    click_at(g, t, 305, 405); // missing
    EXPECT_FALSE(g.carte_2004().clip);
    EXPECT_EQ(logged(g, Level::Warn, "Gameboy : Bik introuvable : 3"), 1u);
    EXPECT_EQ(std::ranges::count(*g.trace(), "gameboy clip 3 clipkama.bik dial 122"), 1);
    EXPECT_EQ(g.mode(), Mode::Carte2004);
    click_at(g, t, 345, 405); // a frame rate of 0: the Bink reader refuses it
    EXPECT_FALSE(g.carte_2004().clip);
    EXPECT_EQ(logged(g, Level::Warn, "Gameboy : Bik introuvable : 4"), 1u);
    // A clip that plays is dropped by a button whose clip fails.
    click_at(g, t, 225, 405);
    ASSERT_TRUE(g.carte_2004().clip);
    click_at(g, t, 265, 405);
    EXPECT_FALSE(g.carte_2004().clip);
    // The close control closes.
    click_at(g, t, 565, 165);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_FALSE(g.carte_2004().clip);
    EXPECT_FALSE(g.carte_2004().surface);
}

TEST_F(Q3E2004MapGame, WithoutItsBankTheMapOnlyCloses)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto const path = generated->folder / "cd0" / "datas" / "spr" / "gameboy.spr";
    auto const kept = quelvara_testing::read_file(path);
    std::filesystem::remove(path);
    double t = 2.0;
    auto g = map_shown(false, t);
    quelvara_testing::write_file(path, kept);
    EXPECT_EQ(g.mode(), Mode::Carte2004);
    EXPECT_EQ(logged(g, Level::Warn, "QvlCarte_ReloadSprBank() : pb ouverture spr de la carte (spr\\gameboy.spr)."), 1u);
    click_at(g, t, 225, 405);
    EXPECT_EQ(g.mode(), Mode::Carte2004);
    EXPECT_FALSE(g.carte_2004().clip);
    click_at(g, t, 225, 405, true);
    EXPECT_EQ(g.mode(), Mode::Warp);
}

TEST_F(Q3E2004MapGame, TakenFromTheInventoryTheMapReturnsToIt)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto g = playing(false);
    double t = 2.0;
    open_with(g, t, { "GAMEBOY" });
    click_at(g, t, 40, 560);
    EXPECT_EQ(g.mode(), Mode::Carte2004);
    EXPECT_EQ(g.carte_2004().saved_mode, static_cast<std::uint8_t>(Mode::Inventory));
    click_at(g, t, 565, 165);
    EXPECT_EQ(g.mode(), Mode::Inventory);
}

} // namespace
