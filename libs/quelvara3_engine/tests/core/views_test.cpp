// Views and moves of game 3 on the generated inter-dimension world of
// tools/g3world: entering views (cube, listener, place sounds), moves by
// clicks with their transition banks, a double click that skips the film,
// zones without points and moves to missing views, cubes that cannot be
// decoded and worlds that do not load (shown grey), and the sway.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/core/sway.h"
#include "quelvara3_engine/core/travel.h"

#include "quelvara_test_support/g3_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>

namespace core_views_test {

namespace {

using namespace quelvara3_engine::core;
namespace fs = std::filesystem;
using quelvara_base::log::Level;

float rad(double degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

// The difference of two angles, brought into [−π, π].
double turn_between(float a, float b) { return std::remainder(double(a) - double(b), 2.0 * std::numbers::pi); }

// A game playing, put into the inter-dimension world at view 1.
struct InterWorld : g3_world::Generated {
    InterWorld()
        : g3_world::Generated("--cfg absent")
    {
    }

    fs::path datas(std::string_view path) const { return folder / "Datas" / path; }

    Game game(float yaw = rad(90.0), std::uint32_t fixes = kDefaultFixes) const
    {
        auto made = Game::with_fixes(files(), fixes);
        EXPECT_TRUE(made) << (made ? "" : made.error().message());
        Game g = std::move(*made);
        g.new_game();
        EXPECT_TRUE(g.load_wam("interdim.wam"));
        EXPECT_TRUE(g.set_monde(5));
        g.enter_view(1, yaw, 0.0f);
        return g;
    }
};

bool logged(Game const& g, Level level, std::string_view text)
{
    return std::ranges::count(g.events(), Logged { level, std::string(text) }) >= 1;
}

bool debug_colours(Game const& g)
{
    auto const* faces = std::get_if<px::Faces16>(&g.faces());
    return faces && !(*faces)[0].empty() && (*faces)[0][0] == px::rgb565_of(px::kDebugColours[0]);
}

// A frame at 1 s, a left click, and the frame that resolves it: the time
// of that frame.
double click_frame(Game& g)
{
    g.step(1.0);
    g.left_click(1.0);
    g.step(1.0 + 1.0 / 60.0);
    return 1.0 + 1.0 / 60.0;
}

// Steps from `t` at 60 Hz until the view is `view`, at most `frames` frames.
double step_until_view(Game& g, double t, std::int32_t view, int frames = 240)
{
    for (int i = 0; i < frames && g.current_view() != view; ++i) {
        t += 1.0 / 60.0;
        g.step(t);
    }
    return t;
}

TEST(Views, EnteringSetsCubeListenerAndPlaceSounds)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game();
    EXPECT_EQ(g.current_view(), 1);
    EXPECT_EQ(g.cube_path_now(), "warp/Warp512/inter/in0101.hnm");
    EXPECT_TRUE(px::complete(g.faces()));
    EXPECT_FALSE(debug_colours(g));
    EXPECT_TRUE(logged(g, Level::Info, "view 1: warp/Warp512/inter/in0101.hnm"));
    EXPECT_EQ(g.views().listener, (std::array<float, 3> { 1.0f, 2.0f, 3.0f }));

    // Sounds 1 "vent" and 2 "cloche"; 3 is a second "vent" and 7 has no
    // ambient object: both left out.
    auto const& sounds = g.views().place_sounds;
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds.at("vent").number, 1);
    EXPECT_EQ(sounds.at("cloche").number, 2);
    EXPECT_EQ(sounds.at("vent").names, std::vector<std::string> { "vent.apc" });

    // The camera looks where it was told and the move zone lies under it.
    auto const [yaw, pitch] = g.camera().angles();
    EXPECT_NEAR(yaw, rad(90.0), 1e-4);
    EXPECT_NEAR(pitch, 0.0f, 1e-4);
    EXPECT_EQ(g.views().zone_under_centre, 0u);
}

TEST(Views, SameCubeFileIsReadOnce)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game();
    g.enter_view(2, 0.0f, 0.0f);
    EXPECT_EQ(g.cube_path_now(), "warp/Warp512/inter/in0102.hnm");
    // Without its file, view 3 (the same cube name) and view 2 again keep
    // the faces read: nothing is read anew.
    fs::remove(w.datas("warp/Warp512/inter/in0102.hnm"));
    g.enter_view(3, 0.0f, 0.0f);
    EXPECT_EQ(g.current_view(), 3);
    EXPECT_FALSE(debug_colours(g));
    g.enter_view(2, 0.0f, 0.0f);
    EXPECT_FALSE(debug_colours(g));
    // View 3 has no warp entry: the listener goes to the origin.
    g.enter_view(3, 0.0f, 0.0f);
    EXPECT_EQ(g.views().listener, (std::array<float, 3> {}));
    // Another cube name is read: view 1's file is gone too, so the debug
    // colours show.
    fs::remove(w.datas("warp/Warp512/inter/in0101.hnm"));
    g.enter_view(1, 0.0f, 0.0f);
    EXPECT_TRUE(debug_colours(g));
}

TEST(Views, ShowingAgainRereadsTheCubeOnly)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game(rad(90.0));
    auto const listener = g.views().listener;
    auto const sounds = g.views().place_sounds.size();
    // Shown again, the view reads its cube anew (here gone: the debug
    // colours) and keeps its camera, listener and place sounds.
    fs::remove(w.datas("warp/Warp512/inter/in0101.hnm"));
    g.reenter_view();
    EXPECT_TRUE(debug_colours(g));
    EXPECT_EQ(g.cube_path_now(), "warp/Warp512/inter/in0101.hnm");
    EXPECT_EQ(g.current_view(), 1);
    EXPECT_NEAR(g.camera().angles().first, rad(90.0), 1e-4);
    EXPECT_EQ(g.views().listener, listener);
    EXPECT_EQ(g.views().place_sounds.size(), sounds);
    EXPECT_EQ(g.views().zone_under_centre, 0u);
    // The script's arrival angles become those kept when the menu opened.
    ASSERT_TRUE(g.script());
    EXPECT_EQ(g.script()->view_limits[2], 0.0f);
    EXPECT_EQ(g.script()->view_limits[3], 0.0f);
    EXPECT_TRUE(g.sway_on());
}

// Whether every face of the view's cube is the flat grey of a cube that
// cannot be decoded.
bool grey(Game const& g)
{
    auto const* faces = std::get_if<px::Faces16>(&g.faces());
    if (!faces)
        return false;
    return std::ranges::all_of(*faces, [](auto const& face) {
        return !face.empty() && std::ranges::all_of(face, [](std::uint16_t p) { return p == px::rgb565_of(px::kUndecodableGrey); });
    });
}

TEST(Views, ACubeThatCannotBeDecodedIsShownGreyAndTold)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    // View 2's cube, cut to a third of its bytes, and one that is no cube.
    struct Case {
        char const* name;
        std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> damage;
        char const* error;
    };
    Case const cases[] = {
        { "cut", [](std::vector<std::uint8_t> b) { b.resize(b.size() / 3); return b; }, "Truncated" },
        { "not a cube", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>(4096, 0x5A); }, nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = w.game();
        auto const path = w.datas("warp/Warp512/inter/in0102.hnm");
        auto const kept = quelvara_testing::read_file(path);
        quelvara_testing::write_file(path, c.damage(kept));
        auto const logged_text = quelvara_testing::warnings_while([&] { g.enter_view(2, 0.0f, 0.0f); });
        quelvara_testing::write_file(path, kept);
        EXPECT_EQ(g.current_view(), 2);
        EXPECT_TRUE(px::complete(g.faces()));
        EXPECT_TRUE(grey(g));
        EXPECT_NE(logged_text.find("warp/Warp512/inter/in0102.hnm: "), std::string::npos) << logged_text;
        EXPECT_NE(logged_text.find(": the panorama cannot be decoded and is shown grey"), std::string::npos) << logged_text;
        if (c.error) {
            EXPECT_NE(logged_text.find(std::string(": ") + c.error + ": "), std::string::npos) << logged_text;
        }
        // The game goes on: the view draws, and the next view's cube is read.
        g.enter_view(1, 0.0f, 0.0f);
        EXPECT_FALSE(grey(g));
        EXPECT_FALSE(debug_colours(g));
    }
}

TEST(Views, AWorldThatDoesNotLoadBeforeAnyViewShowsAGreyPanorama)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    // The first world, loaded at the start, is missing: nothing was shown
    // yet, so a grey panorama stands in and the warning names the file.
    auto const path = w.datas("wam/hoggar.wam");
    auto const kept = quelvara_testing::read_file(path);
    fs::remove(path);
    auto made = Game::with_fixes(w.files(), kDefaultFixes);
    ASSERT_TRUE(made);
    Game g = std::move(*made);
    EXPECT_TRUE(logged(g, Level::Error, "Can't load WAM hoggar.wam"));
    EXPECT_TRUE(logged(g, Level::Warn, "wam/hoggar.wam: no world to show: a grey panorama stands in"));
    EXPECT_TRUE(grey(g));
    // Another world loads and its views show their own cubes; a world
    // refused once a view shows leaves that view's panorama.
    ASSERT_TRUE(g.load_wam("interdim.wam"));
    ASSERT_TRUE(g.set_monde(5));
    g.enter_view(1, 0.0f, 0.0f);
    EXPECT_TRUE(px::complete(g.faces()));
    EXPECT_FALSE(grey(g));
    EXPECT_FALSE(g.load_wam("hoggar.wam"));
    EXPECT_FALSE(grey(g));
    EXPECT_TRUE(px::complete(g.faces()));
    // A world cut short loads without the view asked for: before any view
    // shows, the grey panorama stands in there too.
    quelvara_testing::write_file(path, std::span(kept).first(kept.size() / 3));
    ASSERT_TRUE(g.load_wam("hoggar.wam"));
    g.enter_view(1, 0.0f, 0.0f);
    EXPECT_TRUE(grey(g));
    EXPECT_TRUE(logged(g, Level::Warn, "wam/hoggar.wam: no view 1 to show: a grey panorama stands in"));
}

TEST(Views, MissingViewKeepsTheCurrentOne)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game();
    g.enter_view(42, 0.0f, 0.0f);
    EXPECT_TRUE(logged(g, Level::Error, "interdim.wam: no view 42"));
    EXPECT_EQ(g.current_view(), 1);
    EXPECT_EQ(g.cube_path_now(), "warp/Warp512/inter/in0101.hnm");
    EXPECT_FALSE(g.has_view(-1));
    EXPECT_FALSE(g.has_view(9));
}

TEST(Views, ClickMovesWithTheTransitionFilmAndSprites)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    // Looking 10 degrees short of the zone's centre: the click turns first.
    auto g = w.game(rad(80.0));
    ASSERT_EQ(g.views().zone_under_centre, 0u);
    double t = click_frame(g);
    EXPECT_EQ(g.pending_destination(), 2);
    EXPECT_EQ(g.turn_state(), 0); // the turn toward the zone runs
    EXPECT_EQ(g.current_view(), 1);
    t = step_until_view(g, t, 2);
    ASSERT_EQ(g.current_view(), 2);
    EXPECT_FALSE(g.pending_destination());
    // The arrival looks toward the zone's aim, the view's own angle.
    EXPECT_NEAR(g.camera().angles().first, rad(90.0), 1e-3);

    ASSERT_TRUE(g.views().transition);
    EXPECT_EQ(g.views().transition->film, "hnmtraj/HNM640/inter/in001002.hnm");
    // GUIDE and CLE have banks; NOBODY names no entity.
    ASSERT_EQ(g.views().transition->banks.size(), 2u);
    // The inter-dimension place sways: without energy its field of view
    // is 130 degrees.
    EXPECT_TRUE(g.sway_on());
    // The travel film plays first.
    EXPECT_EQ(g.mode(), Mode::Video);
    for (int i = 0; i < 240 && g.mode() != Mode::Warp; ++i)
        g.step(t += 1.0 / 60.0);
    EXPECT_FALSE(g.views().transition);
    for (int i = 0; i < 6; ++i)
        g.step(t += 1.0 / 60.0);
    EXPECT_NEAR(g.camera().fov, rad(130.0), 1e-5);
}

TEST(Views, DoubleClickSkipsTheFilm)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game();
    double t = 1.0;
    g.step(t);
    g.left_click(t);
    g.left_click(t + 0.1);
    EXPECT_TRUE(g.double_click_flag());
    t = step_until_view(g, t + 0.1, 2);
    ASSERT_EQ(g.current_view(), 2);
    EXPECT_FALSE(g.views().transition);
}

TEST(Views, HiddenEntitiesGiveNoTransitionSprite)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game();
    g.run_command("(HidePerso=GUIDE)");
    EXPECT_TRUE(g.transition_hidden("GUIDE"));
    EXPECT_TRUE(g.transition_hidden("guide"));
    EXPECT_FALSE(g.transition_hidden("CLE"));
    EXPECT_FALSE(g.transition_hidden("NOBODY"));
    double t = click_frame(g);
    t = step_until_view(g, t, 2);
    ASSERT_EQ(g.current_view(), 2);
    ASSERT_TRUE(g.views().transition);
    EXPECT_EQ(g.views().transition->banks.size(), 1u);
}

TEST(Views, TurningDestinationArrivesAtItsOwnAngles)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game();
    g.enter_view(2, rad(260.0), 0.0f);
    ASSERT_EQ(g.views().zone_under_centre, 0u);
    double t = click_frame(g);
    t = step_until_view(g, t, 1);
    ASSERT_EQ(g.current_view(), 1);
    EXPECT_NEAR(g.camera().angles().first, rad(45.0), 1e-3);
    // No film: that destination names none.
    EXPECT_FALSE(g.views().transition);
}

TEST(Views, PassageAlreadyFacedMovesAtOnceUnlessTheFixIsOff)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    for (bool const fix : { true, false }) {
        SCOPED_TRACE(fix ? "fixed" : "as sold");
        // Facing view 2's passage exactly at its destination's turn angles:
        // no turn runs. Fixed, the move completes at the end of the click's
        // frame; as sold it waits for a turn that never comes.
        for (float yaw : { rad(270.0), rad(-90.0) }) {
            auto g = w.game();
            g.set_fix_faced_passage(fix);
            g.enter_view(2, yaw, 0.0f);
            double t = click_frame(g);
            EXPECT_EQ(g.turn_state(), 2);
            t = step_until_view(g, t, 1, 60);
            EXPECT_EQ(g.current_view(), fix ? 1 : 2);
        }
        // So does a zone without destinations whose aim is already faced:
        // view 3's passage back to view 1.
        auto g = w.game();
        g.set_fix_faced_passage(fix);
        ASSERT_TRUE(g.wam() && g.wam()->view(3));
        auto const aim = travel::zone_aim_q3(0, g.wam()->view(3)->zones[0].points);
        g.enter_view(3, aim.first, aim.second);
        ASSERT_EQ(g.views().zone_under_centre, 0u);
        ASSERT_FALSE(g.sprite_under_centre());
        double t = click_frame(g);
        t = step_until_view(g, t, 1, 60);
        EXPECT_EQ(g.current_view(), fix ? 1 : 3);
    }
    EXPECT_EQ(Fixes {}.faced_passage, 1);
}

TEST(Views, MoveToAMissingViewOnlyTurns)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto g = w.game(rad(170.0));
    ASSERT_EQ(g.views().zone_under_centre, 2u);
    double t = click_frame(g);
    EXPECT_FALSE(g.pending_destination());
    EXPECT_EQ(g.turn_state(), 0);
    for (int i = 0; i < 240; ++i)
        g.step(t += 1.0 / 60.0);
    EXPECT_EQ(g.current_view(), 1);
    EXPECT_EQ(g.turn_state(), 2);
    EXPECT_NEAR(turn_between(g.camera().angles().first, rad(180.0)), 0.0, 2e-3);
}

TEST(Views, ZoneWithoutPointsHoldsEveryDirection)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    // Behind the viewer no other zone lies: the zone without points is picked.
    auto g = w.game(rad(270.0));
    ASSERT_EQ(g.views().zone_under_centre, 3u);
    double t = click_frame(g);
    t = step_until_view(g, t, 3);
    EXPECT_EQ(g.current_view(), 3);
    // Its aim is the direction of no vector: straight ahead.
    EXPECT_EQ(travel::zone_aim_q3(0, {}), (std::pair { 0.0f, 0.0f }));
}

TEST(Travel, DestinationSearchAndNames)
{
    quelvara2_data::wam::Wam world;
    world.places.resize(2);
    world.places[0].views.resize(1);
    world.places[0].views[0].number = 3;
    auto const move = [](std::string name, std::int32_t view) {
        quelvara2_data::wam::Destination d;
        d.name = std::move(name);
        d.view = view;
        return d;
    };
    world.places[0].views[0].destinations = { move("a", 5) };
    world.places[1].views.resize(1);
    world.places[1].views[0].number = 3;
    world.places[1].views[0].destinations = { move("b", 12), move("c", 12) };
    auto const* d = travel::destination(world, 3, 12);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "b"); // the first view 3 lacking 12 does not end the search
    EXPECT_FALSE(travel::destination(world, 4, 12));

    EXPECT_EQ(travel::bank_path(1024, "ldm", "hgpe", 3, 12), "spf/SPF800/ldm/hgpe003012.spr");
    EXPECT_EQ(travel::bank_path(512, "hoggar", "hgpe", 3, 12), "spf/SPF640/hoggar/hgpe003012.spr");
    EXPECT_EQ(travel::film_path(1024, "paleo", "t1.hnm"), "hnmtraj/HNM800/paleo/t1.hnm");
    EXPECT_EQ(travel::film_path(512, "", "t1.hnm"), "hnmtraj/HNM640//t1.hnm");
}

TEST(Travel, ZoneAimOfEqualPointsIsTheirDirection)
{
    std::vector<quelvara2_data::wam::Point> const points(4, { 0.0f, -1.0f, 1.0f });
    for (std::uint8_t mode : { 0, 1, 2 }) {
        auto const [yaw, pitch] = travel::zone_aim_q3(mode, points);
        EXPECT_NEAR(yaw, rad(90.0), 1e-6) << int(mode);
        EXPECT_NEAR(pitch, rad(-45.0), 1e-6) << int(mode);
    }
}

TEST(Travel, TransitionSpritesDrawFrameMinusOne)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    InterWorld w;
    auto bytes = quelvara_testing::read_file(w.datas("spf/SPF640/inter/GUID001002.spr"));
    for (bool deep : { false, true }) {
        auto bank = quelvara3_data::spr::Bank::parse(bytes, deep);
        ASSERT_TRUE(bank);
        std::vector<travel::BankRef> const banks { std::make_shared<const quelvara3_data::spr::Bank>(std::move(*bank)) };
        auto check = [&](auto pixel) {
            using P = decltype(pixel);
            std::vector<P> picture(64 * 32, 0);
            travel::draw_transition_sprites(std::span<P>(picture), 64, 32, banks, 0);
            EXPECT_TRUE(std::ranges::all_of(picture, [](P p) { return p == 0; }));
            // Frame 1: sprite 0, a 16x8 rectangle at (10, 20).
            travel::draw_transition_sprites(std::span<P>(picture), 64, 32, banks, 1);
            EXPECT_NE(picture[20 * 64 + 10], 0u);
            EXPECT_NE(picture[27 * 64 + 25], 0u);
            EXPECT_EQ(picture[20 * 64 + 9], 0u);
            EXPECT_EQ(picture[28 * 64 + 10], 0u);
            EXPECT_EQ(picture[20 * 64 + 26], 0u);
            // Frame 2: sprite 1 at (30, 20); frame 3 names no sprite.
            std::ranges::fill(picture, P(0));
            travel::draw_transition_sprites(std::span<P>(picture), 64, 32, banks, 2);
            EXPECT_EQ(picture[20 * 64 + 10], 0u);
            EXPECT_NE(picture[20 * 64 + 30], 0u);
            std::ranges::fill(picture, P(0));
            travel::draw_transition_sprites(std::span<P>(picture), 64, 32, banks, 3);
            EXPECT_TRUE(std::ranges::all_of(picture, [](P p) { return p == 0; }));
            // Clipped to a picture smaller than the sprite's reach.
            std::vector<P> small(12 * 22, 0);
            travel::draw_transition_sprites(std::span<P>(small), 12, 22, banks, 1);
            EXPECT_NE(small[21 * 12 + 11], 0u);
        };
        if (deep) {
            check(std::uint32_t {});
            // A bank of the other depth draws nothing.
            std::vector<std::uint16_t> other(64 * 32, 0);
            travel::draw_transition_sprites(std::span<std::uint16_t>(other), 64, 32, banks, 1);
            EXPECT_TRUE(std::ranges::all_of(other, [](std::uint16_t p) { return p == 0; }));
        } else {
            check(std::uint16_t {});
        }
    }
}

TEST(Sway, MouseGathersEnergyUpToItsCap)
{
    struct Case {
        std::uint8_t mode;
        float start;
        std::int32_t dx;
        float energy;
    };
    Case const cases[] = {
        { 0, 0.0f, 10, 100.0f },
        { 0, 0.0f, -10, 100.0f },
        { 0, 0.0f, 40, 1000.0f }, // one motion adds at most 1000
        { 1, 9500.0f, 40, 10000.0f }, // capped at 10000
        { 2, 0.0f, 3, 9.0f },
        { 0, 0.5f, 1, 1.5f },
        { 0, 0.0f, 0, 0.0f },
    };
    for (auto const& c : cases) {
        sway::Sway s { c.start, 0.0f };
        s.mouse(c.mode, c.dx);
        EXPECT_EQ(s.energy, c.energy) << int(c.mode) << " " << c.dx;
        EXPECT_EQ(s.phase, 0.0f);
    }
}

TEST(Sway, TickDecaysSwingsAndWidens)
{
    quelvara2_engine::camera::Camera still(0, 800, 600);
    for (std::uint8_t mode : { 0, 1, 2 }) {
        quelvara2_engine::camera::Camera camera(0, 800, 600);
        sway::Sway s { 10000.0f, 0.0f };
        float const fov = s.tick(camera, mode, true);
        // 10000 × 0.95 is 9500 to nearest, one step below toward zero.
        EXPECT_EQ(s.energy, mode == 2 ? std::nextafter(9500.0f, 0.0f) : 9500.0f) << int(mode);
        EXPECT_EQ(s.phase, 0.08f);
        EXPECT_LE(std::fabs(fov - 130.0f), 14.25f);
        EXPECT_NEAR(fov, 130.0 + std::sin(0.08) * 9500.0 * 0.0015, 1e-3);
        EXPECT_NE(camera.orientation, still.orientation) << int(mode);

        // Told to leave the camera alone, the sway still answers its angle.
        quelvara2_engine::camera::Camera locked(0, 800, 600);
        sway::Sway t { 10000.0f, 0.0f };
        EXPECT_EQ(t.tick(locked, mode, false), fov);
        EXPECT_EQ(locked.orientation, still.orientation);
    }
    // The phase turns back below 2π.
    sway::Sway s { 0.0f, 6.25f };
    quelvara2_engine::camera::Camera camera(0, 800, 600);
    EXPECT_EQ(s.tick(camera, 0, true), 130.0f);
    EXPECT_NEAR(s.phase, 6.33f - 6.2831855f, 1e-5);
    EXPECT_EQ(sway::fov_radians(0, 76.0f), quelvara2_engine::camera::kDefaultFov);
}

} // namespace

} // namespace core_views_test
