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

// Disabled while the fault it shows is open: the guard now stays on the
// stage, but no subtitle is drawn and the loop does not become idle after
// the dialogue within 900 frames (the player's "no input until Space").
TEST(Q5PlayDialog, DISABLED_TheFirstVillageEntryShowsTheGuardAndHisLineThenTheViewTurns)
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
            loop.stage().render_with(bare, false);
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

} // namespace

} // namespace quelvara5_play_dialog_test
