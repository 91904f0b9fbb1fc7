// Walking through the generated three-place game: clicks on exit zones,
// departures the script refuses, click and zone-999 sections, key turns,
// and the ways a game step ends; input goes through the frame state's queue.
#include "walk_fixture.h"

#include <cmath>

namespace walk_test {

using namespace walk_fixture;

TEST(Walk, ClickOnAnExitTurnsLeavesAndEntersTheNextPlace)
{
    Walk w;
    w.new_events();
    ASSERT_EQ(w.f.engine.pointer_targets().first, 2u); // the exit to place 2 faces the player
    w.click();
    float closest = 10.0f;
    bool entered_2 = false;
    for (int i = 0; i < 120 && !entered_2; ++i) {
        w.step();
        closest = std::min(closest, std::fabs(w.f.engine.view().warp.yaw - 0.2f));
        entered_2 = contains(texts(*w.f.events), entered(2));
    }
    ASSERT_TRUE(entered_2);
    EXPECT_LT(closest, 0.05f); // the view turned toward the exit (yaw 0.2) first
    EXPECT_EQ(w.f.engine.view().warp.yaw, 0.0f); // then took the exit's arrival angles
    EXPECT_EQ(w.f.engine.location().number, std::optional<std::uint16_t>(2));
    w.settle();
    EXPECT_EQ(w.hooks.calls, (std::vector<std::string> { "arrival_scan 1 1", "zone_click 2", "departure_scan 2", "arrival_scan 2 1" }));
    // The transition film played; the arrival section marks the visit; its
    // sprite command names a row the place lacks: a warning, nothing else.
    EXPECT_EQ(w.new_events(),
        (std::vector<std::string> { "Video { name: \"Q1Q2.HNM\", frames: 8, sprites: 0 }", entered(2),
            "Section { chapter: 1, id: 2, kind: \"sel\" }", "Set(\"faitvisite=1\")", "Set(\"newwspranim=77\")" }));
    EXPECT_EQ(w.f.engine.story().vars.get("faitvisite"), 1);
    EXPECT_EQ(w.f.engine.story().vars.get("departvue"), 0);
}

TEST(Walk, DepartureThatSaysStayCancelsTheMove)
{
    Walk w;
    ASSERT_EQ(w.aim(1.0f), 3u);
    w.new_events();
    w.click();
    w.settle(30);
    EXPECT_EQ(w.new_events(), (std::vector<std::string> { "Section { chapter: 1, id: 1, kind: \"sel\" }", "Set(\"abortdepart=1\")" }));
    EXPECT_EQ(w.hooks.calls.back(), "departure_scan 3");
    EXPECT_EQ(w.f.engine.location().number, std::optional<std::uint16_t>(1));
    EXPECT_FALSE(w.f.engine.location().pending);
    EXPECT_EQ(w.f.engine.view().warp.yaw, 1.0f); // no turn
    EXPECT_EQ(w.f.engine.story().vars.get("abortdepart"), 0);
}

TEST(Walk, ThroughThreePlacesAndAnExitToAPlaceTheWorldLacks)
{
    Walk w;
    w.click();
    ASSERT_TRUE(w.until_event(entered(2)));
    w.settle();
    // Place 2's sprite list names a file the archive lacks: logged, and
    // its row stays undrawn; the character's sprite is there.
    auto const& files = w.f.engine.place_view().sprite_files();
    EXPECT_EQ(files.count("MISSING.SPW"), 0u);
    EXPECT_EQ(files.count("AGAT.SPW"), 1u);
    // The character stands at yaw 3; a click on it goes to the scripts.
    w.aim(3.0f);
    EXPECT_EQ(w.f.engine.pointer_targets().second, 512u);
    w.click();
    w.settle(5);
    EXPECT_EQ(w.hooks.calls.back(), "npc_click 512");
    EXPECT_EQ(w.f.engine.location().number, std::optional<std::uint16_t>(2));
    ASSERT_EQ(w.aim(1.0f), 3u);
    w.click();
    ASSERT_TRUE(w.until_event(entered(3)));
    w.settle();
    // Place 3's second exit leads to place 9, which the world lacks: the
    // move is logged and dropped, and the player stays in place 3.
    ASSERT_EQ(w.aim(1.0f), 9u);
    w.new_events();
    w.click();
    w.settle(60);
    EXPECT_TRUE(w.new_events().empty());
    EXPECT_EQ(w.f.engine.location().number, std::optional<std::uint16_t>(3));
    EXPECT_FALSE(w.f.engine.location().pending);
    // And walking on still works.
    ASSERT_EQ(w.aim(0.0f), 1u);
    w.click();
    EXPECT_TRUE(w.until_event(entered(1)));
}

TEST(Walk, ClickSectionAndZone999)
{
    Walk w;
    ASSERT_EQ(w.aim(3.0f), 50u);
    w.new_events();
    w.click();
    w.settle(5);
    // The section's line plays (its voice, body video and head are in the
    // archive) until a click ends it; then the section goes on.
    auto during = w.new_events();
    ASSERT_GE(during.size(), 2u);
    EXPECT_EQ(during[0], "Section { chapter: 1, id: 4, kind: \"con\" }");
    EXPECT_EQ(during[1], "Line { section: 4, letter: 'A', speaker: \"AGAT\" }");
    w.settle(20);
    w.click();
    w.settle(5);
    auto after = w.new_events();
    during.insert(during.end(), after.begin(), after.end());
    ASSERT_EQ(during.size(), 6u) << ::testing::PrintToString(during);
    EXPECT_EQ(during[2], "Voice(\"WAV\\\\QVA0004A.APC\")");
    EXPECT_TRUE(during[3].starts_with("LinePlayed { section: 4, letter: 'A', video: Some(\"agatcam.ubb\")")) << during[3];
    EXPECT_EQ(during[4], "Set(\"clics=1\")");
    EXPECT_EQ(during[5], "Set(\"disable=5000\")");
    EXPECT_EQ(w.f.scripts.play_counter(4), 1);
    EXPECT_EQ(w.f.engine.story().vars.get("cliczone"), 0);
    EXPECT_EQ(w.f.engine.location().number, std::optional<std::uint16_t>(1));

    ASSERT_EQ(w.aim(1.896f), 999u);
    w.click();
    w.settle(5);
    EXPECT_EQ(w.new_events(), (std::vector<std::string> { "Section { chapter: 1, id: 3, kind: \"sel\" }",
                                  "Set(\"zonespeciale=1\")", "Set(\"changecd=258\")" }));
    EXPECT_EQ(w.f.engine.world().requested_disc, 2);
    EXPECT_EQ(w.f.engine.story().vars.get("departvue"), 0);
    EXPECT_TRUE(contains(w.hooks.calls, "zone_999"));
}

TEST(Walk, TheSpeakersHeadShowsOnTheLine)
{
    // The line of section 4 is said on one of the four cameras the rules
    // allow; the speaker's scene has a camera for each, 800 units in front
    // of a square of 400 units: the head is drawn over the body video at the
    // picture's centre, its upper right half flat (material "EYE", 0x4000,
    // lit straight on) and its lower left half textured.
    Walk w;
    ASSERT_EQ(w.aim(3.0f), 50u);
    w.click();
    constexpr std::uint16_t kFlat = 0x4000 + 5000;
    std::size_t most = 0;
    std::vector<std::uint16_t> shown;
    for (int frame = 0; frame < 30; ++frame) {
        w.step();
        auto const& picture = w.f.sys->frame;
        auto const flat = std::size_t(std::count(picture.begin(), picture.end(), kFlat));
        if (flat > most) {
            most = flat;
            shown = picture;
        }
    }
    // Half of a square of about 277 x 304 pixels.
    EXPECT_GT(most, 35'000u) << "no head on the line";
    EXPECT_LT(most, 50'000u);
    ASSERT_EQ(shown.size(), std::size_t(640 * 480));
    auto at = [&](int x, int y) { return shown[std::size_t(y) * 640 + std::size_t(x)]; };
    EXPECT_EQ(at(320 + 100, 240 - 100), kFlat);
    // The texture's shade row 15 gives red 15 and blue 16 to every texel.
    auto textured = [](std::uint16_t c) { return (c >> 11) == 15 && (c & 0x1F) == 16; };
    std::size_t texels = 0;
    for (int y = 240 + 20; y < 240 + 130; ++y)
        for (int x = 320 - 130; x < 320 - 20; ++x)
            texels += textured(at(x, y));
    EXPECT_EQ(texels, 110u * 110u) << "the textured half is missing";
    // Nothing of the head beyond the square's edges (x 182-458, y 88-392).
    std::size_t outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if ((x < 175 || x > 465 || y < 80 || y > 400) && at(x, y) == kFlat)
                ++outside;
    EXPECT_EQ(outside, 0u);
    w.click();
    w.settle(5);
}

TEST(Walk, ViewKeysTurnTwoDegreesAFrame)
{
    struct Case {
        char const* what;
        sys::Key key;
        bool arrow_keys;
        float yaw_change_frames; // signed steps per frame
    };
    Case const cases[] = {
        { "F5 turns the yaw up", sys::Key::function(5), true, 1 },
        { "F6 turns it down", sys::Key::function(6), true, -1 },
        { "Left with the arrow keys on", sys::Key::of(sys::Key::Tag::Left), true, 1 },
        { "Left with the arrow keys off", sys::Key::of(sys::Key::Tag::Left), false, 0 },
    };
    for (auto const& c : cases) {
        Walk w;
        w.f.sys->enhancements.arrow_keys = c.arrow_keys;
        w.f.engine.set_view(1.0f, 0.0f);
        w.step();
        float const before = w.f.engine.view().warp.yaw;
        w.f.sys->push_input(sys::Input::key_down(c.key));
        for (int i = 0; i < 3; ++i)
            w.step();
        w.f.sys->push_input(sys::Input::key_up(c.key));
        w.settle(3);
        std::vector<std::uint8_t> steps(3, c.yaw_change_frames > 0 ? look::kStepYawUp : look::kStepYawDown);
        float const expected = c.yaw_change_frames == 0 ? before : look::apply_steps({ before, 0.0f }, steps).yaw;
        EXPECT_EQ(w.f.engine.view().warp.yaw, expected) << c.what;
    }
}

TEST(Walk, StopAndExitEndTheGameStep)
{
    {
        Walk w;
        w.f.sys->push_input(sys::Input::stop());
        EXPECT_FALSE(w.step());
    }
    {
        Walk w;
        w.f.engine.story().vars.set("exit", 86);
        w.step();
        EXPECT_FALSE(w.step());
        EXPECT_EQ(w.f.engine.flow().state, kScriptExit);
    }
}

TEST(Walk, PanoramaAndSpritesOfAPlace)
{
    Walk w;
    auto const& view = w.f.engine.place_view();
    EXPECT_TRUE(view.loaded());
    EXPECT_EQ(view.height(), 768u);
    // Place 1 shows its flame; the second row waits for the script.
    EXPECT_EQ(view.sprite_files().size(), 2u);
    auto const& rows = w.f.engine.world().place_sprites;
    EXPECT_TRUE(rows[0].shown);
    EXPECT_FALSE(rows[1].shown);
    EXPECT_EQ(rows[0].frame_count, 4u);
    // The flame's square lies over the base panorama in the layer.
    std::size_t const at = 370 * 2048 + 20;
    EXPECT_NE(view.layer()[at], view.base()[at]);
    // Its animation steps every 14 ticks of 5 ms.
    auto const frame = rows[0].frame;
    w.settle(6);
    EXPECT_NE(rows[0].frame, frame);
}

} // namespace walk_test
