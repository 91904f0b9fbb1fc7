// Game 5's play loop over the generated game: boot and logo frames, clicks
// and free look, the pointer's clamp, right clicks, picking, the play
// cursor and its drawing, the picture cache, and a new game to its first
// view.
#include "play_fixture.h"
#include "stage_fixture.h"

#include "quelvara_test_support/bink_films.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara5_play_test {

namespace {

using namespace q5play;
namespace game = quelvara5_script::game;

// ---------------------------------------------------------------------------
// Boot

TEST(Q5PlayBoot, WithoutLogoFilmsTheTitlePageIsAskedForInTheSameCall)
{
    Loop loop;
    ASSERT_TRUE(loop.play);
    loop.play->boot();
    EXPECT_FALSE(loop.play->logos_playing());
    EXPECT_EQ(loop.play->state(), kStateMenu);
    EXPECT_EQ(loop.p().menus->requests(), (std::deque<std::uint32_t> { 0 }));
}

TEST(Q5PlayBoot, LogoFramesIgnoreInputAndLeaveTheManagerStill)
{
    auto files = g5stage::game_files();
    files->insert("datas/videos/Logo_Corvane.bik", bink_films::head_film(16, 16, 3, { 0 }));
    Loop loop(files);
    ASSERT_TRUE(loop.play);
    loop.play->boot();
    ASSERT_TRUE(loop.play->logos_playing());
    ASSERT_TRUE(loop.play->film_playing());
    int frames = 0;
    while (loop.play->logos_playing() && frames < 100) {
        loop.play->left_press();
        loop.play->wheel_moved();
        loop.play->add_motion(40.0f, 10.0f);
        loop.play->update(kFrame);
        ++frames;
        if (loop.play->logos_playing()) {
            EXPECT_EQ(loop.game().clock(), 0.0);
            EXPECT_EQ(loop.p().presses, 0u);
            EXPECT_FALSE(loop.p().wheel);
        }
    }
    EXPECT_GT(frames, 1);
    EXPECT_FALSE(loop.play->logos_playing());
    EXPECT_EQ(loop.play->state(), kStateMenu);
    EXPECT_EQ(loop.p().menus->requests(), (std::deque<std::uint32_t> { 0 }));
    EXPECT_EQ(loop.stage().camera_state().speed_y, 0.0f);
}

TEST(Q5PlayBoot, AnEmptySourceStillBuildsTheLoop)
{
    // Missing fonts, texts, cursors and scripts leave things undrawn; the
    // game manager starts and waits for a game.
    Loop loop(std::make_shared<quelvara_data::MemFiles>());
    ASSERT_TRUE(loop.play);
    EXPECT_EQ(loop.play->state(), game::kNext);
    EXPECT_EQ(loop.p().cursor.warnings.size(), 8u);
    loop.play->boot();
    loop.play->update(kFrame);
    EXPECT_EQ(loop.play->state(), kStateMenu);
}

// ---------------------------------------------------------------------------
// The frame

TEST(Q5PlayFrame, ANewGameReachesTheVillageAndDrawsIt)
{
    Loop loop;
    ASSERT_TRUE(loop.play);
    loop.play->new_game();
    int frames = 0;
    while (!(loop.play->state() == kStatePlaying && loop.game().runs().empty() && loop.game().transitions().empty()) && frames < 600) {
        loop.play->update(kFrame);
        ++frames;
    }
    ASSERT_LT(frames, 600);
    EXPECT_EQ(loop.play->address(), (std::optional<std::pair<std::string, std::int32_t>> { { "village", 0 } }));
    auto const picture = loop.picture();
    EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; }));
}

TEST(Q5PlayFrame, ThreePressesOverAZoneMakeOneClick)
{
    Loop loop;
    loop.to_play();
    ASSERT_TRUE(loop.p().hover.has_value());
    auto const* zone = std::get_if<HoverZone>(&*loop.p().hover);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->name, "PUITS");
    for (int i = 0; i < 3; ++i)
        loop.play->left_press();
    loop.play->update(kFrame);
    EXPECT_EQ(loop.eval("return qvl.clicks"), engine::Value::num(1));
}

TEST(Q5PlayFrame, PressesWithTheRightButtonHeldDoNotClick)
{
    Loop loop;
    loop.to_play();
    loop.play->set_buttons(false, true);
    loop.play->left_press();
    loop.play->left_press();
    EXPECT_EQ(loop.p().presses, 2u);
    EXPECT_EQ(loop.p().plain_presses, 0u);
    loop.play->update(kFrame);
    EXPECT_EQ(loop.eval("return qvl.clicks"), engine::Value::nil());
}

TEST(Q5PlayFrame, ABusyManagerLeavesTheCameraSpeedsAlone)
{
    Loop loop;
    loop.play->new_game();
    for (int i = 0; i < 600 && loop.play->state() != kStatePlaying; ++i)
        loop.play->update(kFrame);
    ASSERT_EQ(loop.play->state(), kStatePlaying);
    ASSERT_FALSE(loop.play->idle_in_play()); // the chapter's run waits for its transition
    loop.play->add_motion(300.0f, -200.0f);
    loop.play->wheel_moved();
    loop.play->update(kFrame);
    EXPECT_EQ(loop.stage().camera_state().speed_x, 0.0f);
    EXPECT_EQ(loop.stage().camera_state().speed_y, 0.0f);
}

TEST(Q5PlayFrame, WithoutTheManagersDecisionSpritesStepByDt)
{
    Loop loop;
    loop.to_play();
    ASSERT_NE(loop.stage().add_sprite("door", "open", PlayMode::Loop, 0, false), nullptr);
    loop.play->update(kFrame);
    EXPECT_DOUBLE_EQ(loop.stage().find_sprite("door")->clock, kFrame);
    loop.game().sprite_step = std::pair { false, 0.0 };
    loop.play->update(kFrame);
    EXPECT_DOUBLE_EQ(loop.stage().find_sprite("door")->clock, kFrame);
    loop.game().sprite_step = std::pair { true, 0.5 };
    loop.play->update(kFrame);
    EXPECT_DOUBLE_EQ(loop.stage().find_sprite("door")->clock, kFrame + 0.5);
}

// ---------------------------------------------------------------------------
// Input

TEST(Q5PlayInput, FreeLookFollowsTheMotionInSinglePrecision)
{
    Loop loop;
    loop.to_play();
    auto& c = loop.stage().camera_state();
    c.speed_x = 0.0f;
    c.speed_y = 2.0f;
    c.decel_time = 0.5f;
    loop.p().free_look(kFrame, 10.0f, 4.0f);
    float const t = float(kFrame);
    float yaw = -(t * 10.0f) * 0.3f;
    yaw += 2.0f * -0.33333334f; // against the turn: a third of it is taken back
    EXPECT_EQ(c.speed_y, 2.0f + yaw);
    EXPECT_EQ(c.speed_x, -(4.0f * t) * 0.3f);
    EXPECT_EQ(c.decel_time, 0.0f);
    // The speed is capped at 6, its sign kept.
    c.speed_y = -5.9f;
    loop.p().free_look(1.0, 100.0f, 0.0f);
    EXPECT_FLOAT_EQ(c.speed_y, -6.0f);
    // The inverted mouse turns the pitch the other way.
    loop.stage().options().invert_mouse = true;
    c.speed_x = 0.0f;
    loop.p().free_look(kFrame, 0.0f, 4.0f);
    EXPECT_EQ(c.speed_x, (4.0f * t) * 0.3f);
    // A turn in progress keeps the speeds.
    c.moving_type = 2;
    c.speed_x = 1.0f;
    loop.p().free_look(kFrame, 50.0f, 50.0f);
    EXPECT_EQ(c.speed_x, 1.0f);
}

TEST(Q5PlayInput, TheClampReachesOnePastTheLastPixel)
{
    Loop loop;
    loop.play->mouse_at(5000, -7);
    EXPECT_EQ(loop.p().menus->cursor(), (std::pair<std::int32_t, std::int32_t> { 1024, 0 }));
    EXPECT_EQ(loop.stage().pointer(), (std::array<std::int32_t, 2> { 5000, -7 })); // the stage keeps it unclamped
    loop.play->mouse_at(1000, 570);
    loop.play->mouse_by(100, 100);
    EXPECT_EQ(loop.p().menus->cursor(), (std::pair<std::int32_t, std::int32_t> { 1024, 576 }));
    EXPECT_EQ(loop.stage().pointer(), (std::array<std::int32_t, 2> { 1024, 576 }));
    loop.play->mouse_by(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(loop.p().menus->cursor(), (std::pair<std::int32_t, std::int32_t> { 0, 576 }));
    EXPECT_EQ(loop.stage().pointer(), (std::array<std::int32_t, 2> { 0, 576 }));
}

TEST(Q5PlayInput, TheFacingSubjectMenuHoldsThePointerAside)
{
    Loop loop;
    loop.stage().subject_menu() = SubjectMenu {};
    loop.stage().subject_menu()->state = 1;
    loop.play->mouse_at(2000, 100);
    EXPECT_EQ(loop.p().held_pointer_active, 1u);
    EXPECT_EQ(loop.p().held_pointer, (std::array<std::int32_t, 2> { 1024, 100 }));
    EXPECT_EQ(loop.p().menus->cursor(), (std::pair<std::int32_t, std::int32_t> { 512, 288 }));
    loop.play->mouse_by(-30, 5);
    EXPECT_EQ(loop.p().held_pointer, (std::array<std::int32_t, 2> { 994, 105 }));
}

TEST(Q5PlayInput, ARightPressWhileLeftIsHeldCountsOnePressOnly)
{
    Loop loop;
    loop.to_play();
    loop.play->set_buttons(true, true);
    loop.play->right_press();
    EXPECT_EQ(loop.p().presses, 1u);
    EXPECT_EQ(loop.p().plain_presses, 0u);
    EXPECT_FALSE(loop.stage().inventory().has_value());
    EXPECT_EQ(loop.play->state(), kStatePlaying);
}

TEST(Q5PlayInput, ARightClickWithAnEmptyHandOpensTheInventory)
{
    Loop loop;
    loop.to_play();
    loop.play->left_press();
    loop.play->left_press();
    loop.play->set_buttons(false, false);
    loop.play->right_press();
    EXPECT_EQ(loop.play->state(), kStateMenu);
    EXPECT_TRUE(loop.stage().inventory().has_value());
    EXPECT_EQ(loop.p().presses, 0u);
    EXPECT_EQ(loop.p().plain_presses, 0u);
    EXPECT_TRUE(loop.p().inventory_guard);
    // The frame's presses never reach the inventory.
    loop.play->left_press();
    loop.p().inventory_guard = true;
    loop.play->update(kFrame);
    EXPECT_TRUE(loop.stage().inventory().has_value());
    EXPECT_FALSE(loop.p().inventory_guard);
}

TEST(Q5PlayInput, EscapeInPlayAsksForTheInGameMenu)
{
    Loop loop;
    loop.to_play();
    loop.play->escape();
    EXPECT_EQ(loop.play->state(), kStateMenu);
    EXPECT_EQ(loop.p().menus->requests(), (std::deque<std::uint32_t> { 2 }));
}

// ---------------------------------------------------------------------------
// Picking and the play cursor

TEST(Q5PlayCursor, AZoneNumberedAThousandIsNeverPicked)
{
    Loop loop;
    loop.to_play();
    ASSERT_TRUE(loop.stage().load_view("lofty", 0));
    loop.stage().camera_state().yaw = 0.0f; // the zones lie ahead
    loop.p().pick();
    ASSERT_TRUE(loop.p().hover.has_value());
    auto const* zone = std::get_if<HoverZone>(&*loop.p().hover);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->id, 5);
    EXPECT_EQ(zone->name, "");
    EXPECT_TRUE(loop.p().cursor_shown);
    EXPECT_EQ(loop.p().cursor_kind, 0u);
    EXPECT_TRUE(loop.stage().camera_state().hovered_zone.has_value());
}

TEST(Q5PlayCursor, AZoneOfTypeOneShowsTheMoveCursor)
{
    Loop loop;
    loop.to_play();
    EXPECT_EQ(loop.p().cursor.kind, 0);
    EXPECT_TRUE(loop.p().cursor.visible);
    auto const picture = loop.picture();
    EXPECT_TRUE(cursor_pixel(at(picture, 516, 292), kMove));
}

TEST(Q5PlayCursor, TheAimIsDrawnOnlyWithTheCrosshairOrAnObjectInHand)
{
    Loop loop;
    loop.to_play();
    loop.stage().camera_state().yaw = 180.0f;
    loop.play->update(kFrame);
    ASSERT_FALSE(loop.p().hover.has_value());
    EXPECT_EQ(loop.p().cursor.kind, kCursorAim);
    loop.stage().options().display_crosshair = true;
    EXPECT_TRUE(cursor_pixel(at(loop.picture(), 516, 292), kAim));
    loop.stage().options().display_crosshair = false;
    EXPECT_FALSE(cursor_pixel(at(loop.picture(), 516, 292), kAim));
    loop.game().script().set_handled_item("lantern");
    loop.play->update(kFrame);
    ASSERT_TRUE(loop.p().cursor.hand.has_value());
    auto const picture = loop.picture();
    EXPECT_TRUE(cursor_pixel(at(picture, 516, 292), kAim));
    EXPECT_EQ(at(picture, 520, 321), kHand);
}

TEST(Q5PlayCursor, AMissingHandIconIsWarnedOnceAndTheProxyStays)
{
    Loop loop;
    loop.to_play();
    loop.game().script().set_handled_item("nothing_here");
    loop.play->update(kFrame);
    loop.play->update(kFrame);
    EXPECT_FALSE(loop.p().cursor.hand.has_value());
    auto const& w = loop.p().cursor.warnings;
    EXPECT_EQ(std::count(w.begin(), w.end(),
                  "datas/sprites2d/objects_icon/nothing_here.spr: missing (the original throws), no hand object drawn"),
        1);
    // A name that would leave the icon folder is never read.
    loop.game().script().set_handled_item("../gui/cursor_move");
    loop.play->update(kFrame);
    EXPECT_FALSE(loop.p().cursor.hand.has_value());
}

TEST(Q5PlayCursor, AFollowerQueryThatFailsShowsTheIcon)
{
    Loop loop;
    loop.to_play();
    loop.eval("qvl.followers = { ishtar = true, raise = true } return 0");
    loop.play->update(kFrame);
    EXPECT_EQ(loop.p().cursor.followers, (std::array<bool, 3> { true, false, true }));
    auto const picture = loop.picture();
    EXPECT_EQ(at(picture, 12, 12), kIshtar);
    EXPECT_EQ(at(picture, 42, 12), kSing); // after the first icon's width and a gap of 10
}

TEST(Q5PlayCursor, AZoomAndFadeHidesThePlayCursor)
{
    Loop loop;
    loop.to_play();
    ASSERT_TRUE(cursor_pixel(at(loop.picture(), 516, 292), kMove));
    loop.game().start_transition("village", 0, engine::Fx::ZoomAndFade);
    ASSERT_FALSE(loop.game().transitions().empty());
    EXPECT_FALSE(cursor_pixel(at(loop.picture(), 516, 292), kMove));
}

TEST(Q5PlayCursor, OutsidePlayTheCursorIsHiddenAndTheHandDropped)
{
    Loop loop;
    loop.to_play();
    loop.game().script().set_handled_item("lantern");
    loop.play->update(kFrame);
    ASSERT_TRUE(loop.p().cursor.hand.has_value());
    loop.play->escape();
    loop.play->update(kFrame);
    EXPECT_FALSE(loop.p().cursor.visible);
    EXPECT_FALSE(loop.p().cursor.hand.has_value());
}

// ---------------------------------------------------------------------------
// The picture cache

TEST(Q5PlayRender, TheCacheRedrawsOnlyWhatChanged)
{
    Loop loop;
    loop.play->boot();
    PictureCache cache;
    std::vector<std::uint32_t> picture(kPicturePixels, 0x123456);
    // The title page is asked for and not shown yet: the picture stays.
    EXPECT_FALSE(loop.play->render_cached(picture, cache));
    EXPECT_EQ(picture[0], 0x123456u);
    for (int i = 0; i < 3; ++i)
        loop.play->update(kFrame);
    ASSERT_NE(loop.p().menus->menu(), nullptr);
    ASSERT_TRUE(loop.p().full_page());
    EXPECT_TRUE(loop.play->render_cached(picture, cache));
    EXPECT_FALSE(loop.play->render_cached(picture, cache)); // a still page
    loop.play->mouse_at(100, 100);
    EXPECT_TRUE(loop.play->render_cached(picture, cache)); // the cursor moved
    EXPECT_FALSE(loop.play->render_cached(picture, cache));
    cache.invalidate();
    EXPECT_TRUE(loop.play->render_cached(picture, cache));
    // The same page opened again counts as new.
    auto const page = loop.p().menus->menu()->page;
    loop.p().menus->menu()->closing = true;
    loop.p().menus->request(page);
    for (int i = 0; i < 3 && !(loop.p().menus->menu() && loop.p().menus->opened() == 2); ++i)
        loop.play->update(kFrame);
    ASSERT_EQ(loop.p().menus->opened(), 2u);
    EXPECT_TRUE(loop.play->render_cached(picture, cache));
}

TEST(Q5PlayRender, AStillViewInPlayIsLeftUndrawnAndTold)
{
    Loop loop;
    loop.to_play();
    PictureCache cache;
    std::vector<std::uint32_t> picture(kPicturePixels, 0);
    // Draws until a drawing is left out; how many were drawn.
    auto settle = [&] {
        int drawn = 0;
        while (drawn < 6 && loop.play->render_cached(picture, cache))
            ++drawn;
        return drawn;
    };
    auto drawn_afresh = [&] {
        std::vector<std::uint32_t> fresh(kPicturePixels, 0);
        loop.play->render(fresh);
        return fresh;
    };
    // The view is drawn, drawn again to be kept, put back once: then the
    // picture holds it and a still frame draws nothing.
    EXPECT_EQ(settle(), 3);
    EXPECT_TRUE(cache.keyed());
    EXPECT_EQ(picture, drawn_afresh());
    loop.play->update(kFrame);
    if (loop.play->render_cached(picture, cache)) { // the cursor's animation may step once
        EXPECT_TRUE(cache.keyed());
    }
    EXPECT_FALSE(loop.play->render_cached(picture, cache));
    // Darkness changes the picture drawn from the same kept view: told by
    // its key, then left undrawn again.
    loop.stage().set_darkness(0.5f);
    EXPECT_TRUE(loop.play->render_cached(picture, cache));
    EXPECT_TRUE(cache.keyed());
    EXPECT_EQ(picture, drawn_afresh());
    EXPECT_FALSE(loop.play->render_cached(picture, cache));
    // A turn draws the view anew, which the play loop cannot tell apart
    // without its pixels; once kept, it is told again.
    loop.stage().camera_state().yaw += 0.25f;
    EXPECT_TRUE(loop.play->render_cached(picture, cache));
    EXPECT_FALSE(cache.keyed());
    EXPECT_EQ(settle(), 2);
    EXPECT_TRUE(cache.keyed());
    EXPECT_EQ(picture, drawn_afresh());
    // The inventory bar over the view: every frame is drawn and compared.
    loop.stage().set_darkness(0.0f);
    loop.play->right_press();
    loop.play->update(kFrame);
    ASSERT_TRUE(loop.stage().inventory().has_value());
    EXPECT_TRUE(loop.play->render_cached(picture, cache));
    EXPECT_FALSE(cache.keyed());
    EXPECT_TRUE(loop.play->render_cached(picture, cache));
}

// The pointer's animation over a still view puts back and draws only the
// rows of its frames (the 16 rows of g5play.py's pointers from row 288),
// not those of the object in hand or the followers, which stand still, and
// leaves the picture as a whole drawing would: plain, darkened, with an
// object in hand, with followers, with the aim hidden.
TEST(Q5PlayRender, ThePointersAnimationOverAStillViewDrawsOnlyItsRows)
{
    struct Case {
        char const* what;
        std::function<void(Loop&)> set_up;
    };
    std::vector<Case> const cases {
        { "plain", [](Loop&) { } },
        { "darkened", [](Loop& loop) { loop.stage().set_darkness(0.5f); } },
        { "an object in hand", [](Loop& loop) { loop.game().script().set_handled_item("lantern"); } },
        { "followers", [](Loop& loop) { loop.eval("qvl.followers = { ishtar = true, raise = true } return 0"); } },
        { "the aim hidden", [](Loop& loop) { loop.stage().options().display_crosshair = false; } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Loop loop;
        loop.to_play();
        c.set_up(loop);
        loop.play->update(kFrame);
        PictureCache cache;
        std::vector<std::uint32_t> picture(kPicturePixels, 0);
        for (int i = 0; i < 6 && loop.play->render_cached(picture, cache); ++i) {
        }
        int bands = 0;
        for (int frame = 0; frame < 45; ++frame) {
            loop.play->update(kFrame);
            if (!loop.play->render_cached(picture, cache))
                continue;
            std::vector<std::uint32_t> fresh(kPicturePixels, 0);
            loop.play->render(fresh);
            ASSERT_EQ(picture, fresh) << frame;
            if (auto const rows = cache.rows()) {
                ++bands;
                EXPECT_LT(rows->first, rows->second);
                EXPECT_LT(rows->second - rows->first, std::size_t { 576 });
                EXPECT_EQ(*rows, (std::pair<std::size_t, std::size_t> { 288, 304 })) << frame;
            }
        }
        // The pointer's frames at 15 a second over a second and a half.
        EXPECT_GE(bands, 10);
    }
}

// Over a still view, an object taken in hand or put away, or a follower
// come or gone, draws only the rows of what changed, before and after it,
// and leaves the picture as a whole drawing would; the crosshair option
// over a pointer that is not the aim changes no pixel and draws nothing.
TEST(Q5PlayRender, TheHandOrAFollowerChangedOverAStillViewDrawsOnlyTheirRows)
{
    using Rows = std::pair<std::size_t, std::size_t>;
    struct Case {
        char const* what;
        std::function<void(Loop&)> before; // the state the view is settled in
        std::function<void(Loop&)> change;
        std::optional<Rows> band; // none: nothing drawn
    };
    auto const hold = [](std::optional<std::string_view> name) {
        return [name](Loop& loop) { loop.game().script().set_handled_item(name); };
    };
    auto const follow = [](char const* code) { return [code](Loop& loop) { loop.eval(code); }; };
    auto const nothing = [](Loop&) { };
    // g5play.py's object in hand is 24 rows from row 318; its followers 20
    // rows from row 10.
    std::vector<Case> const cases {
        { "an object taken", nothing, hold("lantern"), Rows { 318, 342 } },
        { "an object put away", hold("lantern"), hold(std::nullopt), Rows { 318, 342 } },
        { "a follower come", nothing, follow("qvl.followers = { ishtar = true } return 0"), Rows { 10, 30 } },
        { "a second follower come", follow("qvl.followers = { ishtar = true } return 0"),
            follow("qvl.followers = { ishtar = true, ishtar_mesopotamy = true } return 0"), Rows { 10, 30 } },
        { "the followers gone", follow("qvl.followers = { ishtar = true } return 0"), follow("qvl.followers = nil return 0"), Rows { 10, 30 } },
        { "the aim hidden over the move pointer", nothing, [](Loop& loop) { loop.stage().options().display_crosshair = false; },
            std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Loop loop;
        loop.to_play();
        loop.stage().options().display_crosshair = true;
        c.before(loop);
        loop.play->update(kFrame);
        PictureCache cache;
        std::vector<std::uint32_t> picture(kPicturePixels, 0);
        for (int i = 0; i < 6 && loop.play->render_cached(picture, cache); ++i) {
        }
        ASSERT_FALSE(loop.play->render_cached(picture, cache));
        ASSERT_EQ(loop.p().cursor.kind, 0) << "the move pointer";
        auto const frame = loop.p().cursor.frame;
        c.change(loop);
        // No time passes: the pointer's animation stays on its frame.
        loop.play->update(0.0);
        ASSERT_EQ(loop.p().cursor.frame, frame);
        EXPECT_EQ(loop.play->render_cached(picture, cache), c.band.has_value());
        EXPECT_EQ(cache.rows(), c.band);
        std::vector<std::uint32_t> fresh(kPicturePixels, 0);
        loop.play->render(fresh);
        ASSERT_EQ(picture, fresh);
        EXPECT_FALSE(loop.play->render_cached(picture, cache)) << "then the view stands still";
    }
}

TEST(Q5PlayRender, PicturesOfAnotherSizeAreLeftAlone)
{
    Loop loop;
    loop.to_play();
    std::vector<std::uint32_t> small(100, 7);
    PictureCache cache;
    EXPECT_FALSE(loop.play->render_cached(small, cache));
    loop.play->render(small);
    EXPECT_EQ(small, std::vector<std::uint32_t>(100, 7));
}

// ---------------------------------------------------------------------------
// Views whose files are missing or cannot be decoded

// The opened generated game with one file's bytes replaced, or the file
// taken away (no bytes).
class Damaged final : public quelvara_data::FileSource {
public:
    Damaged(quelvara_data::SharedSource inner, std::string path, std::optional<quelvara_data::ByteVec> bytes)
        : m_inner(std::move(inner))
        , m_path(std::move(path))
        , m_bytes(std::move(bytes))
    {
    }
    std::optional<std::uint64_t> size(std::string_view path) const override
    {
        if (!mine(path))
            return m_inner->size(path);
        return m_bytes ? std::optional<std::uint64_t>(m_bytes->size()) : std::nullopt;
    }
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        if (!mine(path))
            return m_inner->read_at(path, offset, length);
        if (!m_bytes || offset > m_bytes->size() || length > m_bytes->size() - offset)
            return std::nullopt;
        auto const from = m_bytes->begin() + static_cast<std::ptrdiff_t>(offset);
        return quelvara_data::ByteVec(from, from + static_cast<std::ptrdiff_t>(length));
    }
    bool has_dir(std::string_view path) const override { return m_inner->has_dir(path); }
    // A file removed is gone from its folder's list too, as from a disk's.
    std::vector<std::string> list(std::string_view dir) const override
    {
        auto names = m_inner->list(dir);
        if (!m_bytes)
            std::erase_if(names, [&](std::string const& name) { return mine(std::string(dir) + "/" + name); });
        return names;
    }

private:
    bool mine(std::string_view path) const { return quelvara_data::path_key(path) == quelvara_data::path_key(m_path); }

    quelvara_data::SharedSource m_inner;
    std::string m_path;
    std::optional<quelvara_data::ByteVec> m_bytes;
};

enum class Harm { Cut, RandomBytes, Removed };

// The file's bytes cut to a third, or as many bytes of noise, or none at
// all (the file taken away).
std::optional<quelvara_data::ByteVec> harmed(quelvara_data::ByteVec bytes, Harm harm)
{
    if (harm == Harm::Removed)
        return std::nullopt;
    if (harm == Harm::Cut) {
        bytes.resize(bytes.size() / 3);
        return bytes;
    }
    std::uint32_t seed = 12345;
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

char const* harm_name(Harm harm) { return harm == Harm::Cut ? " cut" : harm == Harm::RandomBytes ? " noise" : " removed"; }

// The generated game with `file` harmed, its new game not begun.
std::unique_ptr<Loop> harmed_game(char const* file, Harm harm)
{
    auto const& tree = g5world::generated();
    EXPECT_TRUE(tree.ok) << tree.output;
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(tree.folder);
    EXPECT_TRUE(source.has_value());
    if (!source)
        return nullptr;
    auto const whole = (*source)->read(file);
    EXPECT_TRUE(whole) << file;
    if (!whole)
        return nullptr;
    auto loop = std::make_unique<Loop>(std::make_shared<Damaged>(*source, file, harmed(*whole, harm)));
    EXPECT_TRUE(loop->play);
    if (!loop->play)
        return nullptr;
    return loop;
}

// A script of the game in play goes to `view` of `scene`; the frames pass
// until the view is on the screen (or some time has gone by).
void go_to(Loop& loop, char const* scene, std::int32_t view)
{
    ASSERT_TRUE(loop.game().run_one_shot(fmt::format("Qvl_Address_Go('{}', {}, 'no_fx')", scene, view), std::nullopt));
    for (int i = 0; i < 60 && loop.play->address() != std::pair<std::string, std::int32_t> { scene, view }; ++i)
        loop.play->update(kFrame);
}

// The new game's first view (village 0) or a later one (village 1, entered
// by the script once the game plays) whose panorama is cut, noise or
// missing: the view is entered and shown grey, the warning names the file,
// and the game plays on.
TEST(Q5PlayViews, AnUndecodableOrMissingPanoramaIsShownGreyAndTheGameGoesOn)
{
    struct Case {
        std::int32_t view;
        char const* file;
        Harm harm;
        char const* told; // the warning after the file's name
    };
    constexpr char kUndecodable[] = ": the panorama cannot be decoded and is shown grey; the game's copy may be damaged";
    std::string const truncated = std::string(": Truncated") + kUndecodable;
    std::string const noise = std::string(": NotJp6") + kUndecodable;
    constexpr char kMissing[] = ": not found: the panorama is missing and is shown grey; the game's copy may be damaged";
    Case const cases[] = {
        { 0, "datas/warps/village_0.jp6", Harm::Cut, truncated.c_str() },
        { 0, "datas/warps/village_0.jp6", Harm::RandomBytes, noise.c_str() },
        { 0, "datas/warps/village_0.jp6", Harm::Removed, kMissing },
        { 1, "datas/warps/village_1.jp6", Harm::Cut, truncated.c_str() },
        { 1, "datas/warps/village_1.jp6", Harm::RandomBytes, noise.c_str() },
        { 1, "datas/warps/village_1.jp6", Harm::Removed, kMissing },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << harm_name(c.harm));
        auto loop = harmed_game(c.file, c.harm);
        ASSERT_TRUE(loop);
        loop->to_play();
        ASSERT_FALSE(HasFatalFailure());
        auto panorama_warnings = [&] {
            std::vector<std::string> out;
            for (auto const& w : loop->stage().warnings())
                if (w.find("is shown grey") != std::string::npos)
                    out.push_back(w);
            return out;
        };
        if (c.view != 0) {
            // The first view is whole; a script then goes to the later one.
            EXPECT_TRUE(panorama_warnings().empty());
            go_to(*loop, "village", 1);
            ASSERT_FALSE(HasFatalFailure());
        }
        EXPECT_EQ(loop->play->address(), (std::optional<std::pair<std::string, std::int32_t>> { { "village", c.view } }));
        EXPECT_EQ(panorama_warnings(), std::vector<std::string> { std::string(c.file) + c.told });
        EXPECT_FALSE(loop->play->view_fault());
        EXPECT_FALSE(loop->play->stop_fault());
        std::vector<std::uint32_t> view(kPicturePixels, 0);
        ASSERT_TRUE(loop->stage().render_view(view));
        EXPECT_TRUE(std::all_of(view.begin(), view.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) == 0x808080; }));
        // The game goes on: the player turns the grey view.
        for (int i = 0; i < 10 && !loop->play->idle_in_play(); ++i)
            loop->play->update(kFrame);
        EXPECT_TRUE(loop->play->idle_in_play());
        EXPECT_EQ(loop->play->state(), kStatePlaying);
    }
}

// A world file that cannot be read, the first view's (village) or a later
// scene's (harbour, entered by the script once the game plays): the play
// loop hands the host the file and why, whatever view is on the screen.
TEST(Q5PlayViews, AWorldFileThatCannotBeReadIsTheViewFaultAtAnyPoint)
{
    struct Case {
        char const* scene;
        bool later;
        Harm harm;
        char const* reason;
    };
    Case const cases[] = {
        { "village", false, Harm::Removed, "not found" },
        { "village", false, Harm::Cut, "no view 0" },
        { "harbour", true, Harm::Removed, "not found" },
        { "harbour", true, Harm::Cut, "no view 0" },
        { "harbour", true, Harm::RandomBytes, "NotWam" },
    };
    for (auto const& c : cases) {
        std::string const file = fmt::format("datas/scenes/{}.wam", c.scene);
        SCOPED_TRACE(file + harm_name(c.harm));
        auto loop = harmed_game(file.c_str(), c.harm);
        ASSERT_TRUE(loop);
        ASSERT_FALSE(HasFatalFailure());
        if (c.later) {
            loop->to_play();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_FALSE(loop->play->view_fault());
            go_to(*loop, c.scene, 0);
            ASSERT_FALSE(HasFatalFailure());
            // The view refused stays where it was.
            EXPECT_EQ(loop->play->address(), (std::optional<std::pair<std::string, std::int32_t>> { { "village", 0 } }));
        } else {
            loop->play->new_game();
            for (int i = 0; i < 600 && !loop->play->view_fault(); ++i)
                loop->play->update(kFrame);
            EXPECT_FALSE(loop->play->address());
        }
        EXPECT_EQ(loop->play->view_fault(), (std::optional<ScriptFault> { ScriptFault { file, c.reason } }));
    }
}

} // namespace

} // namespace quelvara5_play_test
