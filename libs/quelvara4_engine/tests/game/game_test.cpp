// The game object of the 3D edition: construction and lifecycle over a bare
// folder, and the generated game (tools/g4world) entered, stepped and drawn
// through the processor's canvas: the frame key, the pointer, films with
// their skip button and keys, and a film that cannot open.
#include "quelvara4_engine/game/game.h"

#include "quelvara_data/files.h"

#include "quelvara_test_support/g4_world.h"

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace game_game_test {

namespace {

namespace game = quelvara4_engine::game;
namespace canvas = quelvara4_engine::canvas;
using quelvara4_data::files::Q4Files;

using q4_game_fixture::bare_folder;

// One frame drawn by the processor.
struct Frame {
    // These sizes must match the buffer, because draw() hands all three to the canvas and at()
    // computes its index from width.
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint32_t> pixels;
    // Kept beside the pixels so that successive draws of one Frame share a cache, while two Frames
    // never do.
    canvas::CpuCache cache;

    // The fill is deliberately not black: all_black() can then hold only if drawing has
    // overwritten every pixel with 0, not because the buffer started out as zeros.
    Frame(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t(w) * h, 0x123456) { }

    // ASSERT_TRUE returns from this helper only, which is also why it must return void. If the
    // canvas cannot be made, the failure is recorded, but the calling test runs on with the pixels
    // unchanged.
    void draw(game::Game& g, game::Pointer pointer = std::nullopt)
    {
        auto c = canvas::CpuCanvas::create(pixels, width, height, cache);
        ASSERT_TRUE(c);
        g.draw_on(*c, pointer);
    }
    // Rows are stored one after another: in a frame 640 wide, (91, 47) is index 47 * 640 + 91 =
    // 30171. Nothing checks the range, so callers must stay inside the frame.
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
    bool all_black() const
    {
        // The whole 32-bit value must be 0, the top byte included.
        return std::ranges::all_of(pixels, [](std::uint32_t p) { return p == 0; });
    }
};

// ---------------------------------------------------------------------------
// Construction and lifecycle over a bare folder

struct FovCase {
    std::uint32_t height;
    float fov;
};

class Q4GameFov : public ::testing::TestWithParam<FovCase> { };

TEST_P(Q4GameFov, ReferenceHeightChoosesTheFieldOfView)
{
    game::Game g(bare_folder(), GetParam().height);
    // Exact float equality works because the expected values are computed in float from the same
    // constant; a field of view derived by another route could differ in its last bit.
    EXPECT_EQ(g.fov(), GetParam().fov);
    EXPECT_EQ(g.reference_height(), GetParam().height);
}

// 479 and 480 sit on either side of the switch from a quarter of pi (45 degrees) to a third of pi
// (60 degrees). 0 covers the lowest height and 768 is the height the other tests use.
INSTANTIATE_TEST_SUITE_P(Heights, Q4GameFov,
    ::testing::Values(FovCase { 0, std::numbers::pi_v<float> / 4.0f }, FovCase { 479, std::numbers::pi_v<float> / 4.0f },
        FovCase { 480, std::numbers::pi_v<float> / 3.0f }, FovCase { 768, std::numbers::pi_v<float> / 3.0f }));

TEST(Q4GameNew, BareFolderStartsEmptyWithTheDefaults)
{
    game::Game g(bare_folder(), 768);
    EXPECT_FALSE(g.has_video_colours());
    // The scene, the film and the screens are all reported as null pointers while absent, so
    // callers have to test before they dereference.
    EXPECT_EQ(g.scene(), nullptr);
    EXPECT_EQ(g.playing_movie(), nullptr);
    EXPECT_EQ(g.language(), g.files().language());
    EXPECT_EQ(g.scene_generation(), 0u);
    EXPECT_TRUE(g.fixes().skip_films);
    EXPECT_TRUE(g.permanent_help());
    EXPECT_FALSE(g.help_button());
    EXPECT_EQ(g.press_owner(), game::PressOwner::Nobody);
    EXPECT_EQ(g.view().pitch_room_up, 45.0f);
    EXPECT_EQ(g.view().pitch_room_down, 55.0f);
}

TEST(Q4GameLifecycle, LeavingTwiceIsHarmlessAndBumpsTheGeneration)
{
    game::Game g(bare_folder(), 768);
    g.leave_game();
    g.leave_game();
    // Each call adds one even though no scene was ever entered, so the generation counts
    // departures as well as arrivals and cannot be read as a number of scenes visited.
    EXPECT_EQ(g.scene_generation(), 2u);
    EXPECT_TRUE(g.scene_name().empty());
}

TEST(Q4GameLifecycle, FinishWithEndToMenuOnlyAsksForTheMenu)
{
    game::Game g(bare_folder(), 768);
    g.set_end_to_menu(true);
    g.finish_game();
    EXPECT_TRUE(g.to_main_menu());
    // With the flag set, finish_game() stops at the request for the menu and the planks are never
    // made.
    EXPECT_EQ(g.planks(), nullptr);
}

TEST(Q4GameLifecycle, EnterGameResetsTheViewAndTheHelpButton)
{
    game::Game g(bare_folder(), 768);
    // Both angles start away from zero, otherwise the checks below would pass even if enter_game()
    // left the view alone.
    g.view().yaw = 30;
    g.view().pitch = -10;
    g.enter_game();
    EXPECT_EQ(g.view().yaw, 0.0f);
    EXPECT_EQ(g.view().pitch, 0.0f);
    EXPECT_FALSE(g.help_button()); // permanent help is on
}

TEST(Q4GameLifecycle, SceneThatIsNoNodeLeavesNoWarp)
{
    game::Game g(bare_folder(), 768);
    // An empty path, a path of one part, one that climbs out of the folder, and one of the right
    // shape that names nothing in it. The same game takes all four, so a generation still at 0
    // after the last shows that no refused entry counts.
    for (auto path : { "", "Harbour", "../../etc/Pier", "Harbour/Nowhere" }) {
        g.enter_scene(path);
        EXPECT_EQ(g.scene(), nullptr) << path;
        EXPECT_EQ(g.scene_generation(), 0u) << path;
    }
}

TEST(Q4GameSprites, FailedPictureIsCachedAsNone)
{
    game::Game g(bare_folder(), 768);
    g.load_sprite("2D/arrow6.png");
    // Fatal, because at() on the next line throws when the key is missing.
    ASSERT_TRUE(g.sprites().contains("2D/arrow6.png"));
    // An entry without a value means the load was tried and failed, which is different from having
    // no entry at all. The second load below must leave that single entry in place.
    EXPECT_FALSE(g.sprites().at("2D/arrow6.png").has_value());
    g.load_sprite("2D/arrow6.png");
    EXPECT_EQ(g.sprites().size(), 1u);
    // With no skip picture loaded, the button still has a size, 75 by 75; the generated game,
    // tested further down, gives 40 by 30 instead.
    EXPECT_EQ(g.skip_size(), (std::pair<std::uint32_t, std::uint32_t> { 75, 75 }));
}

TEST(Q4GameFrame, NoWarpNoFilmClearsTheFrame)
{
    game::Game g(bare_folder(), 768);
    Frame f(64, 48);
    f.draw(g);
    EXPECT_TRUE(f.all_black());
}

TEST(Q4GameFrame, KeyStaysStillAndFollowsThePointerAndSize)
{
    game::Game g(bare_folder(), 768);
    auto const still = g.frame_key(640, 480, std::nullopt);
    EXPECT_EQ(g.frame_key(640, 480, std::nullopt), still);
    // The pointer is part of the key, down to a single pixel of movement, because the arrow is
    // drawn into the frame. A host that redraws only on a new key would otherwise leave the arrow
    // behind.
    auto const at = g.frame_key(640, 480, std::array<double, 2> { 100, 50 });
    EXPECT_NE(at, still);
    EXPECT_NE(g.frame_key(640, 480, std::array<double, 2> { 101, 50 }), at);
    EXPECT_NE(g.frame_key(641, 480, std::nullopt), still);
}

// ---------------------------------------------------------------------------
// Films over a bare folder

TEST(Q4GameFilm, FilmThatCannotOpenEndsAtItsFirstStep)
{
    game::Game g(bare_folder(), 768);
    g.play_movie("Videos/Missing.ogv", "");
    // play_movie() reports no failure itself: a film exists even for a missing file, and the next
    // update_movie() returns its path as it would at a normal end. Whoever waits for the end
    // therefore needs no separate error path.
    ASSERT_NE(g.playing_movie(), nullptr);
    EXPECT_EQ(g.update_movie(16.0), std::optional<std::string>("Videos/Missing.ogv"));
    EXPECT_EQ(g.playing_movie(), nullptr);
    // An end is handed out once; asking again gives nothing.
    EXPECT_EQ(g.update_movie(32.0), std::nullopt);
}

TEST(Q4GameFilm, KeyOrButtonDoNothingWithoutAVideoOrFilm)
{
    game::Game g(bare_folder(), 768);
    EXPECT_EQ(g.skip_movie(), std::nullopt);
    EXPECT_EQ(g.movie_release(640, 480, 10, 10), std::nullopt);
    g.play_movie("Videos/Missing.ogv", "");
    EXPECT_EQ(g.skip_movie(), std::nullopt); // nothing plays: its step ends it
}

// ---------------------------------------------------------------------------
// The generated game

struct World {
    game::Game game;
    // The table passed as the third argument is what separates this game from the bare ones: with
    // it has_video_colours() is true, without it false.
    explicit World(g4_world::Generated const& world) : game(q4_game_fixture::generated_files(world), 768, world.table()) { }
};

TEST(Q4GameWorld, EnteredWarpDrawsThePanoramaAndKeepsItsKeyWhileStill)
{
    // The macro brings `world` into scope, so it has to come before the line that uses it.
    G4_WORLD_OR_SKIP();
    World w(world);
    EXPECT_TRUE(w.game.has_video_colours());
    w.game.enter_game();
    w.game.enter_scene("Harbour/Pier");
    ASSERT_NE(w.game.scene(), nullptr);
    EXPECT_EQ(w.game.scene_generation(), 1u);
    EXPECT_EQ(w.game.scene_name(), "Harbour/Pier");

    Frame f(160, 120);
    double ms = 0;
    // Empty until the first step has produced a key, since that step has nothing to compare with.
    std::optional<std::uint64_t> last;
    for (int i = 0; i < 5; ++i) {
        ms += 16.667;
        w.game.update(ms);
        w.game.update_movie(ms);
        f.draw(w.game);
        auto key = w.game.frame_key(f.width, f.height, std::nullopt);
        if (last) {
            EXPECT_EQ(key, *last) << "step " << i;
        }
        last = key;
    }
    EXPECT_FALSE(f.all_black());
    // A copy, because the next draw writes into the same buffer.
    auto const before = f.pixels;

    w.game.view().turn(30.0, 0.0);
    auto const turned = w.game.frame_key(f.width, f.height, std::nullopt);
    EXPECT_NE(turned, *last);
    f.draw(w.game);
    EXPECT_NE(f.pixels, before);
}

TEST(Q4GameWorld, ShownMarkerChangesTheKeyEveryEighthOfASecond)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game.enter_scene("Harbour/Pier");
    ASSERT_NE(w.game.scene(), nullptr);
    ASSERT_FALSE(w.game.scene()->markers().empty());
    w.game.update(1000.0);
    // The marker changes at 1000 ms and a step lasts 125 ms. At 1100 ms only 100 ms have passed,
    // so the key holds; at 1130 ms it is 130 ms, one step further, and the key differs.
    ASSERT_TRUE(w.game.scene()->set_marker("lantern", 0, 0, 1000.0));
    w.game.update(1000.0);
    auto const a = w.game.frame_key(160, 120, std::nullopt);
    w.game.update(1100.0);
    EXPECT_EQ(w.game.frame_key(160, 120, std::nullopt), a);
    w.game.update(1130.0);
    EXPECT_NE(w.game.frame_key(160, 120, std::nullopt), a);
}

TEST(Q4GameWorld, PointerDrawsTheArrowAtItsHotSpot)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    Frame f(640, 480);
    // No scene is entered, so everything around the arrow is black and its edges can be tested
    // pixel by pixel.
    f.draw(w.game, std::array<double, 2> { 100, 50 });
    // 320 + trunc(-220 - 9.6) = 91 and 240 + trunc(-190 - 3.2) = 47.
    EXPECT_EQ(f.at(91, 47), 0xFADC28u);
    // The offsets -229.6 and -193.2 are cut toward zero, to -229 and -193. Rounding down would put
    // the arrow at 90 and 46, which are the columns and rows that must stay black here.
    EXPECT_EQ(f.at(90, 47), 0u);
    EXPECT_EQ(f.at(91, 46), 0u);
    // The last pixel of the arrow on the diagonal: 91 to 122 and 47 to 78 are 32 pixels each way.
    EXPECT_EQ(f.at(122, 78), 0xFADC28u);
    EXPECT_EQ(f.at(123, 78), 0u);
}

TEST(Q4GameWorld, FilmHidesTheSceneChangesTheKeyAndEndsOnce)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game.enter_scene("Harbour/Pier");
    double ms = 1000;
    w.game.update(ms);
    auto const still = w.game.frame_key(160, 120, std::nullopt);
    w.game.play_movie("Videos/Intro.ogv", "");
    ASSERT_NE(w.game.playing_movie(), nullptr);
    // The sprite is there before any update_movie(), so the film is opened within play_movie().
    ASSERT_NE(w.game.playing_movie()->sprite(), nullptr);
    auto const playing = w.game.frame_key(160, 120, std::nullopt);
    EXPECT_NE(playing, still);

    std::vector<std::string> ends;
    std::set<std::uint64_t> keys;
    // The limit of 2000 steps, about 33 seconds of game time, turns a film that never ends into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 2000 && ends.empty(); ++i) {
        ms += 16.667;
        w.game.update(ms);
        if (auto end = w.game.update_movie(ms))
            ends.push_back(*end);
        keys.insert(w.game.frame_key(160, 120, std::nullopt));
    }
    // The last key inserted is taken after the film has ended and equals `still`. More than two
    // distinct keys therefore means at least two different ones while the film was running.
    EXPECT_GT(keys.size(), 2u);
    ASSERT_EQ(ends, std::vector<std::string> { "Videos/Intro.ogv" });
    EXPECT_EQ(w.game.playing_movie(), nullptr);
    EXPECT_EQ(w.game.skip_movie(), std::nullopt);
    // The clock has moved on, yet the key is back at its value from before the film, so a finished
    // film leaves no trace in it.
    EXPECT_EQ(w.game.frame_key(160, 120, std::nullopt), still);
}

struct SkipCase {
    bool skip_films;
    bool ends;
};

class Q4GameFilmSkip : public ::testing::TestWithParam<SkipCase> { };

TEST_P(Q4GameFilmSkip, KeysEndAFilmOnlyWithTheSwitch)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game.set_fixes(quelvara4_engine::fixes::Fixes { .skip_films = GetParam().skip_films });
    w.game.play_movie("Videos/Intro.ogv", "");
    // The film takes one step before the key is tried, so the outcome depends on the switch alone.
    w.game.update_movie(20.0);
    auto const ended = w.game.skip_movie();
    if (GetParam().ends) {
        EXPECT_EQ(ended, std::optional<std::string>("Videos/Intro.ogv"));
        EXPECT_EQ(w.game.playing_movie(), nullptr);
    } else {
        EXPECT_EQ(ended, std::nullopt);
        EXPECT_NE(w.game.playing_movie(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Switch, Q4GameFilmSkip, ::testing::Values(SkipCase { true, true }, SkipCase { false, false }));

TEST(Q4GameWorld, SkipButtonShowsThenEndsOnlyWhenReleasedOnIt)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game.set_fixes(quelvara4_engine::fixes::Fixes::original());
    EXPECT_EQ(w.game.skip_size(), (std::pair<std::uint32_t, std::uint32_t> { 40, 30 }));
    w.game.play_movie("Videos/Intro.ogv", "");
    w.game.update_movie(20.0);
    double const W = 640, H = 480;
    // A click on the film shows the button.
    w.game.movie_press(W, H, 320, 240);
    EXPECT_EQ(w.game.movie_release(W, H, 320, 240), std::nullopt);
    ASSERT_TRUE(w.game.playing_movie()->button_shown);

    // The layout comes from the engine's own function, given the 40 by 30 button checked above, so
    // the test follows the button if its placement changes. Five pixels in from its corner is well
    // inside.
    auto const layout = quelvara4_engine::movie::MovieLayout::make(640, 480,
        w.game.playing_movie()->sprite()->width(), w.game.playing_movie()->sprite()->height(), 40, 30);
    double const bx = layout.button.x + 5, by = layout.button.y + 5;

    // On the button, dragged off, released outside: nothing.
    w.game.movie_press(W, H, bx, by);
    EXPECT_TRUE(w.game.playing_movie()->button_pressed);
    w.game.movie_drag(W, H, 320, 240);
    // Dragging off clears the pressed state at once, before any release; dragging back sets it
    // again, as the last sequence shows.
    EXPECT_FALSE(w.game.playing_movie()->button_pressed);
    EXPECT_EQ(w.game.movie_release(W, H, 320, 240), std::nullopt);
    ASSERT_NE(w.game.playing_movie(), nullptr);

    // A press on the film and a release on the shown button: nothing.
    w.game.movie_press(W, H, 320, 240);
    // Where the press began decides: a release on the button counts only if the press started
    // there too.
    EXPECT_EQ(w.game.movie_release(W, H, bx, by), std::nullopt);
    ASSERT_NE(w.game.playing_movie(), nullptr);
    EXPECT_TRUE(w.game.playing_movie()->button_shown);

    // Pressed on it, dragged off and back, released on it: the film ends.
    w.game.movie_press(W, H, bx, by);
    w.game.movie_drag(W, H, 320, 240);
    w.game.movie_drag(W, H, bx, by);
    EXPECT_TRUE(w.game.playing_movie()->button_pressed);
    EXPECT_EQ(w.game.movie_release(W, H, bx, by), std::optional<std::string>("Videos/Intro.ogv"));
    EXPECT_EQ(w.game.playing_movie(), nullptr);
}

TEST(Q4GameWorld, NewFilmReplacesThePlayingOneWithoutEndingIt)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game.play_movie("Videos/Intro.ogv", "");
    w.game.play_movie("Videos/Missing.ogv", "");
    // Only the second film's end is reported. The end of the replaced one is never returned, so
    // code waiting for it would wait in vain.
    EXPECT_EQ(w.game.update_movie(16.0), std::optional<std::string>("Videos/Missing.ogv"));
    EXPECT_EQ(w.game.update_movie(32.0), std::nullopt);
}

TEST(Q4GameWorld, FilmCoversTheFrame)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    w.game.enter_scene("Harbour/Pier");
    w.game.update(16.0);
    Frame scene(160, 120);
    scene.draw(w.game);
    w.game.play_movie("Videos/Intro.ogv", "");
    w.game.update_movie(20.0);
    // A second frame of the same size with its own cache, so that nothing kept from drawing the
    // scene can influence the film's picture.
    Frame film(160, 120);
    film.draw(w.game);
    EXPECT_NE(film.pixels, scene.pixels);
}

TEST(Q4GameInput, ClickPicksTheSceneObjectUnderThePointer)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    EXPECT_EQ(w.game.click(320, 240, 160, 120), std::nullopt); // no warp
    w.game.enter_scene("Harbour/Pier");
    ASSERT_NE(w.game.scene(), nullptr);
    ASSERT_TRUE(w.game.scene()->put_object(w.game.files(), "lantern", true, 0.0));
    // The click is at the centre of a 320 by 240 window, which is where the object lies in the
    // unturned view.
    EXPECT_EQ(w.game.click(320, 240, 160, 120), std::optional<std::string>("lantern"));
    w.game.view().turn(180.0, 0.0);
    // Only the lantern is ruled out; after the half turn the click may find nothing or something
    // else.
    EXPECT_NE(w.game.click(320, 240, 160, 120), std::optional<std::string>("lantern"));
}

TEST(Q4GameInput, NothingShownTakesNoPressOrRelease)
{
    game::Game g(bare_folder(), 768);
    EXPECT_FALSE(g.gui_shown());
    EXPECT_FALSE(g.gui_press(640, 480, 10, 10));
    EXPECT_EQ(g.press_owner(), game::PressOwner::Nobody);
    EXPECT_EQ(g.gui_release(640, 480, 10, 10), std::nullopt);
    EXPECT_FALSE(g.hud_takes_release(640, 480, 10, 10));
    // Values no integer pixel can hold, and a NaN, which fails every ordered comparison. Together
    // with a window of size 0 they check that hit tests neither divide by the size nor convert
    // blindly into a false hit.
    for (auto [x, y] : { std::pair { -1e9, -1e9 }, std::pair { 1e30, 0.0 }, std::pair { std::nan(""), 5.0 } }) {
        EXPECT_FALSE(g.gui_press(0, 0, x, y));
        EXPECT_EQ(g.gui_release(1, 1, x, y), std::nullopt);
    }
}

TEST(Q4GameSettings, VolumesTakeTheFirstEntryOfEachChannelAndOneOtherwise)
{
    game::Game g(bare_folder(), 768);
    quelvara4_engine::options::Settings settings;
    // The repeated "music" checks that 0.25 wins over the later 0.75, and "bogus" that an unknown
    // channel disturbs nothing. "dialog" and "video" are left out, so they must come out as 1.
    settings.volumes = { { "music", 0.25f }, { "sfx", 0.5f }, { "music", 0.75f }, { "bogus", 0.1f } };
    settings.permanent_help = false;
    settings.inverse_look = true;
    g.apply_settings(settings);
    EXPECT_EQ(g.sounds().channel_volume("music"), 0.25f);
    EXPECT_EQ(g.sounds().channel_volume("sfx"), 0.5f);
    EXPECT_EQ(g.sounds().channel_volume("dialog"), 1.0f);
    EXPECT_EQ(g.sounds().channel_volume("video"), 1.0f);
    EXPECT_FALSE(g.permanent_help());
    EXPECT_TRUE(g.inverse_look());
    // The help button is settled on entering the game, as the opposite of permanent help, so the
    // setting has to be applied first.
    g.enter_game();
    EXPECT_TRUE(g.help_button());
}

TEST(Q4GameWorld, ScreensAreMadeOnUseAndTheBagEntersTheKey)
{
    G4_WORLD_OR_SKIP();
    World w(world);
    EXPECT_EQ(w.game.screens(), nullptr);
    Frame f(320, 240);
    f.draw(w.game);
    // screens() only tells whether the screens exist; drawing or gui() makes them.
    ASSERT_NE(w.game.screens(), nullptr);
    ASSERT_FALSE(w.game.inventory().pages().empty());
    auto const before = w.game.frame_key(320, 240, std::nullopt);
    EXPECT_EQ(w.game.frame_key(320, 240, std::nullopt), before);
    ASSERT_TRUE(w.game.inventory().add("Key"));
    EXPECT_NE(w.game.frame_key(320, 240, std::nullopt), before);

    // Another language remakes the screens with an empty bag on next use.
    w.game.set_language(w.game.language());
    // Even setting the language already in use drops the screens, so a pointer obtained from
    // screens() must not be kept across set_language().
    EXPECT_EQ(w.game.screens(), nullptr);
    w.game.gui();
    for (auto const& page : w.game.inventory().pages())
        for (auto const& slot : page)
            EXPECT_TRUE(slot.empty());
}

TEST(Q4GameInput, MenuOpenTakesPressesOnEmptySpaceForTheScreens)
{
    game::Game g(bare_folder(), 768);
    EXPECT_FALSE(g.gui_press(640, 480, 300, 200)); // scene clicks pass
    // This flag alone decides who gets a press on empty space: true leaves it to the scene, false
    // gives it to the screens, which then own it until the release.
    g.gui().flags().scene_clicks_pass = false;
    EXPECT_TRUE(g.gui_press(640, 480, 300, 200));
    EXPECT_EQ(g.press_owner(), game::PressOwner::Screens);
    g.gui_release(640, 480, 300, 200);
    EXPECT_EQ(g.press_owner(), game::PressOwner::Nobody);
}

TEST(Q4GameDocuments, DocumentWithoutAPictureClosesAtOnce)
{
    game::Game g(bare_folder(), 768);
    g.show_document("Map", 0);
    EXPECT_FALSE(g.documents().shown().has_value());
    // The close is queued as a callback carrying the document's name, so a script waiting for it
    // goes on although nothing was ever shown.
    ASSERT_EQ(g.gui_callbacks().size(), 1u);
    EXPECT_EQ(g.gui_callbacks()[0].name, "OnDocumentClosed");
    EXPECT_EQ(g.gui_callbacks()[0].args, std::vector { quelvara4_script::engine::Value::of_text("Map") });
}

TEST(Q4GameDocuments, DiaryPagesShowTheirPicture)
{
    game::Game g(bare_folder(), 768);
    g.diary().replace({ "a", "b", "c" });
    // Pages count from 0, so 2 is the third entry, "c", whose name becomes the picture's file
    // name.
    g.show_diary_page(2);
    EXPECT_EQ(g.diary_page(), 2u);
    EXPECT_TRUE(g.screens()->flags().diary_open);
    EXPECT_EQ(g.gui().diary_page(), std::optional<std::string>("Diary/Pages/c.png"));
    // Beyond the three pages there is no picture, and the earlier one does not stay up.
    g.show_diary_page(7);
    EXPECT_EQ(g.gui().diary_page(), std::nullopt);
}

} // namespace

} // namespace game_game_test
