// Game 5's first dialogue through the play loop: the generated game whose
// first entry into the village puts the guard up and plays his dialogue 12
// (tools/g5world --variant guard). The guard is on the stage while he talks,
// his line's subtitle is drawn over the view, and once the dialogue is over
// the loop is idle again: the view turns without any key. So at 30 frames a
// second and at 4 (a window's frames after a scene loads are that long: the
// guard's turn then ends within one of them).
#include "play_fixture.h"

#include "quelvara_test_support/generated_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quelvara5_play_dialog_test {

namespace {

using namespace q5play;

struct GuardGame : generated_folder::Folder {
    GuardGame() : Folder("g5world/g5world.py", "--variant guard") { }
};

void first_dialogue(quelvara_data::SharedSource source, double frame);

bool guard_shown(Stage const& stage)
{
    return std::ranges::any_of(stage.sprites(), [](auto const& sprite) { return sprite.name == "guard"; });
}

TEST(Q5PlayDialog, TheFirstVillageEntryShowsTheGuardAndHisLineThenTheViewTurns)
{
    static GuardGame const tree;
    ASSERT_TRUE(tree.ok) << tree.output;
    for (double const frame : { kFrame, 0.25 }) {
        SCOPED_TRACE(frame);
        auto source = quelvara3_data::quelvara5::Quelvara5Source::open(tree.folder);
        ASSERT_TRUE(source.has_value());
        first_dialogue(*source, frame);
    }
}

void first_dialogue(quelvara_data::SharedSource source, double frame)
{
    Loop loop(source);
    ASSERT_TRUE(loop.play);
    loop.play->new_game();
    int talking = 0;        // frames of the dialogue
    int with_guard = 0;     // of them, frames with the guard on the stage
    int with_subtitle = 0;  // of them, frames whose picture shows more than the view
    int frames = 0;
    for (; frames < 900; ++frames) {
        loop.play->update(frame);
        if (loop.stage().dialog()) {
            ++talking;
            with_guard += guard_shown(loop.stage()) ? 1 : 0;
            std::vector<std::uint32_t> bare(kPicturePixels, 0);
            ASSERT_TRUE(loop.stage().render_view(bare));
            with_subtitle += loop.picture() != bare ? 1 : 0;
        } else if (talking > 0 && loop.play->idle_in_play()) {
            break;
        }
    }
    ASSERT_GT(talking, 0) << "dialogue 12 never ran";
    EXPECT_EQ(with_guard, talking);
    EXPECT_GT(with_subtitle, 0);
    ASSERT_TRUE(loop.play->idle_in_play()) << "no input after the dialogue (" << frames << " frames)";
    EXPECT_TRUE(guard_shown(loop.stage()));
    // The pointer's motion turns the view.
    float const before = loop.stage().camera_state().yaw;
    for (int k = 0; k < 5; ++k) {
        loop.play->add_motion(40.0f, 0.0f);
        loop.play->update(frame);
    }
    EXPECT_NE(loop.stage().camera_state().yaw, before);
}

// A line whose voice the game lacks (the player's, with its file taken
// away) waits for the player: its subtitle stays up, and one click through
// the play loop ends it, after which the view is free again.
TEST(Q5PlayDialog, AnUnvoicedLineShowsItsSubtitleUntilAClick)
{
    GuardGame const tree;
    ASSERT_TRUE(tree.ok) << tree.output;
    std::filesystem::remove(tree.folder / "datas/sounds/dialog/en/QV001202.ogg");
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(tree.folder);
    ASSERT_TRUE(source.has_value());
    Loop loop(*source);
    ASSERT_TRUE(loop.play);
    loop.play->new_game();
    auto unvoiced = [&] {
        auto const* d = loop.stage().dialog();
        return d && d->index == 1 && d->phase == DialogPhase::Unpictured;
    };
    for (int k = 0; k < 300 && !unvoiced(); ++k)
        loop.play->update(kFrame);
    ASSERT_TRUE(unvoiced());
    for (int k = 0; k < 60; ++k)
        loop.play->update(kFrame);
    ASSERT_TRUE(unvoiced()) << "the line waits for the player";
    EXPECT_FALSE(loop.play->idle_in_play());
    std::vector<std::uint32_t> bare(kPicturePixels, 0);
    ASSERT_TRUE(loop.stage().render_view(bare));
    EXPECT_NE(loop.picture(), bare); // "A friend."
    loop.play->left_press();
    loop.play->update(kFrame);
    ASSERT_NE(loop.stage().dialog(), nullptr);
    EXPECT_EQ(loop.stage().dialog()->phase, DialogPhase::End);
    for (int k = 0; k < 10 && !loop.play->idle_in_play(); ++k)
        loop.play->update(kFrame);
    EXPECT_EQ(loop.stage().dialog(), nullptr);
    EXPECT_TRUE(loop.play->idle_in_play());
}

} // namespace

} // namespace quelvara5_play_dialog_test
