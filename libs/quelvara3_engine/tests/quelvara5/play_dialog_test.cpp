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

// After the first dialogue the guard stands ahead. A click that meets a
// script error (the guard's data broken, or the scene's click script
// failing once) ends only that one call: the player's next clicks are
// still taken, on the guard and on the well a quarter turn away.
struct BrokenClick {
    char const* name;
    char const* broken;       // run once the dialogue is over
    char const* click_script; // the village's click script in its place, or none
};

class Q5PlayClickErrors : public ::testing::TestWithParam<BrokenClick> { };

TEST_P(Q5PlayClickErrors, TheNextClicksAreStillTaken)
{
    GuardGame const tree;
    ASSERT_TRUE(tree.ok) << tree.output;
    if (GetParam().click_script)
        quelvara_testing::write_file(tree.folder / "datas/scripts/on_click_village.lua", std::string(GetParam().click_script));
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(tree.folder);
    ASSERT_TRUE(source.has_value());
    Loop loop(*source);
    ASSERT_TRUE(loop.play);
    loop.past_the_first_dialogue();
    ASSERT_FALSE(HasFatalFailure());
    loop.eval(GetParam().broken);
    auto click = [&] {
        for (int k = 0; k < 30 && !loop.play->idle_in_play(); ++k)
            loop.play->update(kFrame);
        loop.play->update(kFrame); // the pointer's pick
        loop.play->left_press();
        loop.play->update(kFrame);
        for (int k = 0; k < 30 && !loop.play->idle_in_play(); ++k)
            loop.play->update(kFrame);
    };
    auto clicks = [&] { return loop.eval("return qvl.clicks or 0").number; };
    // Ahead, on the guard: the first click fails, the next are taken.
    loop.stage().camera_state().yaw = 0.0f;
    click();
    auto const first = clicks();
    click();
    click();
    EXPECT_GE(clicks(), first + 2) << "the clicks after the error were lost";
    // The well a quarter turn away takes its click too.
    loop.stage().camera_state().yaw = kTowardsZone;
    auto const before = clicks();
    click();
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(loop.eval("return qvl.event.click.zone.name"), engine::Value::str("PUITS"));
    EXPECT_TRUE(loop.play->idle_in_play());
}

INSTANTIATE_TEST_SUITE_P(Q5Play, Q5PlayClickErrors,
    ::testing::Values(BrokenClick { "GuardWithoutSemantic", "qvl.objects.guard = { warp_reachable = { 0 } }", nullptr },
        BrokenClick { "GuardWithoutAnything", "qvl.objects.guard = nil", nullptr },
        BrokenClick { "ClickScriptFailingOnce", "qvl.clicks = 0",
            "qvl.clicks = (qvl.clicks or 0) + 1\nif not qvl.failed then qvl.failed = true error('the first click fails', 0) end\n" }),
    [](auto const& info) { return std::string(info.param.name); });

// The "play" variant of the made-up game, as a player goes on after the
// first dialogue: a right click shows the bag's bar with the lantern; a
// click on the guard shows his subject, and a click on it opens the poker
// table, drawn over the view.
TEST(Q5PlayDialog, AfterTheDialogueTheBagShowsItsBarAndTheGuardsSubjectOpensThePokerTable)
{
    generated_folder::Folder const tree("g5world/g5world.py", "--variant play");
    ASSERT_TRUE(tree.ok) << tree.output;
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(tree.folder);
    ASSERT_TRUE(source.has_value());
    Loop loop(*source);
    ASSERT_TRUE(loop.play);
    loop.past_the_first_dialogue();
    ASSERT_FALSE(HasFatalFailure());

    // The bag: its bar's picture and the lantern's icon (g5play.py).
    loop.play->right_press();
    loop.play->update(kFrame);
    ASSERT_TRUE(loop.stage().inventory().has_value());
    EXPECT_TRUE(loop.stage().inventory()->background.has_value());
    auto const bag = loop.picture();
    EXPECT_GT(std::count(bag.begin(), bag.end(), 0x6A4A2Au), 20000);
    EXPECT_GT(std::count(bag.begin(), bag.end(), 0x3060C0u), 200);
    // A press outside it with the right button held closes it.
    loop.play->mouse_at(5, 5);
    loop.play->set_buttons(false, true);
    loop.play->left_press();
    loop.play->update(kFrame);
    loop.play->set_buttons(false, false);
    for (int k = 0; k < 30 && !loop.play->idle_in_play(); ++k)
        loop.play->update(kFrame);
    ASSERT_FALSE(loop.stage().inventory().has_value());
    ASSERT_TRUE(loop.play->idle_in_play());

    // The guard, straight ahead: his click shows his subject...
    loop.stage().camera_state().yaw = 0.0f;
    loop.play->update(kFrame);
    loop.play->left_press();
    auto const subjects_shown = [&] {
        auto const& menu = loop.stage().subject_menu();
        return menu && menu->state == 2 && menu->subjects.size() == 1;
    };
    for (int k = 0; k < 120 && !subjects_shown(); ++k)
        loop.play->update(kFrame);
    ASSERT_TRUE(subjects_shown()) << "no subject menu";
    EXPECT_EQ(loop.stage().subject_menu()->subjects.front().first, "poker");
    ASSERT_TRUE(loop.stage().subject_menu()->icons.front().has_value());
    // ...whose click opens the table.
    std::optional<std::pair<std::int32_t, std::int32_t>> on_subject;
    for (std::int32_t y = 4; y < 576 && !on_subject; y += 8)
        for (std::int32_t x = 4; x < 1024 && !on_subject; x += 8)
            if (loop.stage().menu_subject_at(x, y).first)
                on_subject = { x, y };
    ASSERT_TRUE(on_subject);
    loop.play->mouse_at(on_subject->first, on_subject->second);
    loop.play->update(kFrame);
    loop.play->left_press();
    for (int k = 0; k < 120 && !loop.p().poker; ++k)
        loop.play->update(kFrame);
    ASSERT_TRUE(loop.p().poker.has_value()) << "no poker table";
    EXPECT_EQ(loop.eval("return qvl.event.click.subject.name"), engine::Value::str("poker"));
    EXPECT_EQ(loop.eval("return Poker.notes > 0"), engine::Value::of_bool(true));
    // The table deals and asks the hero: its choice's background (g5poker.py)
    // at the foot of the picture.
    bool asked = false;
    for (int k = 0; k < 300 && !asked && loop.p().poker; ++k) {
        loop.play->update(kFrame);
        asked = at(loop.picture(), 10, 446) == 0x405060u;
    }
    EXPECT_TRUE(asked) << "the table is not drawn";
    // Its choices are words of the made-up game's strings in its poker font
    // (g5poker.py), drawn in black on the choice's background: each is a
    // box as tall as a line of text, which a click can reach.
    ASSERT_TRUE(loop.p().poker.has_value());
    auto const& poker = *loop.p().poker;
    EXPECT_TRUE(poker.text(quelvara3_engine::quelvara5_poker::kIncrease)->text.starts_with("Raise"));
    EXPECT_EQ(poker.text(quelvara3_engine::quelvara5_poker::kStop)->text, "Fold");
    EXPECT_EQ(poker.text(quelvara3_engine::quelvara5_poker::kStop)->font, "QvlFont_PokerChoice");
    auto const box = poker.abs(quelvara3_engine::quelvara5_poker::kChoices);
    auto const table = loop.picture();
    std::size_t ink = 0;
    for (std::int32_t y = std::max(box.y, 0); y < std::min(box.y + 100, 576); ++y)
        for (std::int32_t x = std::max(box.x, 0); x < std::min(box.x + 300, 1024); ++x)
            ink += at(table, x, y) == 0x000000u ? 1 : 0;
    EXPECT_GT(ink, 50u) << "the choices show no words";
}

} // namespace

} // namespace quelvara5_play_dialog_test
