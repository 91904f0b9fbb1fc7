// Game 5's dialogues: the lip-sync windows, the dialogue's phases with
// clicks and the Space key, the talkers turned to the player and back, a
// replaced dialogue, the subject menu's icons, and bad voices, names and
// numbers.
#include "g5world_fixture.h"

#include "quelvara3_engine/core/audio.h"

#include "quelvara_test_support/bink_films.h"

#include "quelvara_data/files.h"
#include "quelvara_data/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ranges>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvara5_dialogs_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace texts = quelvara3_engine::quelvara5_texts;

// `frames` frames of `channels` channels all holding `value`.
std::vector<std::int16_t> filled(std::size_t frames, std::uint8_t channels, std::int16_t value)
{
    return std::vector<std::int16_t>(frames * channels, value);
}

TEST(Q5Lip, AWindowEndsWithIts6616thFrameAt22050Hz)
{
    EXPECT_TRUE(LipSync::analyse(filled(6615, 1, 1000), 1, 22050).empty());
    auto one = LipSync::analyse(filled(6616, 1, 1000), 1, 22050);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (LipSync { 0.0f, true }));
    // The frames after a window start the next one afresh.
    auto three = LipSync::analyse(filled(3 * 6616 + 6615, 1, 1000), 1, 22050);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1].time, 0.3f);
    EXPECT_EQ(three[2].time, 0.3f + 0.3f);
}

TEST(Q5Lip, LoudMeansAMagnitudeAbove300)
{
    struct Case {
        std::int16_t value;
        bool open;
    };
    for (Case c : { Case { 300, false }, Case { 301, true }, Case { -300, false }, Case { -301, true }, Case { -32768, true },
             Case { 0, false } }) {
        auto windows = LipSync::analyse(filled(6616, 1, c.value), 1, 22050);
        ASSERT_EQ(windows.size(), 1u) << c.value;
        EXPECT_EQ(windows[0].open, c.open) << c.value;
    }
}

TEST(Q5Lip, StereoFramesAreLoudWhenEitherSideIsAndTiesOpen)
{
    std::vector<std::int16_t> stereo;
    for (int f = 0; f < 6616; ++f) {
        stereo.push_back(0);
        stereo.push_back(f % 2 == 0 ? 0 : 5000); // half the frames loud on the right only
    }
    auto windows = LipSync::analyse(stereo, 2, 22050);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0].open); // score 0
    stereo.back() = 0;            // one quiet frame more than loud ones
    stereo[stereo.size() - 2] = 0;
    EXPECT_FALSE(LipSync::analyse(stereo, 2, 22050)[0].open);
}

TEST(Q5Lip, VoicesOfOtherShapesGiveNoWindows)
{
    EXPECT_TRUE(LipSync::analyse(filled(30000, 3, 1000), 3, 22050).empty());
    EXPECT_TRUE(LipSync::analyse(filled(30000, 1, 1000), 1, 0).empty());
    EXPECT_TRUE(LipSync::analyse(filled(30000, 1, 1000), 0, 22050).empty());
    EXPECT_TRUE(LipSync::analyse({}, 1, 22050).empty());
    EXPECT_TRUE(LipSync::analyse(std::vector<std::int16_t>(1, 1000), 2, 22050).empty());
}

TEST(Q5Dialog, VoicePaths)
{
    EXPECT_EQ(voice_path("en", 12, 0), "datas/sounds/dialog/en/QV001201.ogg");
    EXPECT_EQ(voice_path("fr", 12345, 99), "datas/sounds/dialog/fr/QV12345100.ogg");
}

TEST(Q5Dialog, TalkersInOrderOfFirstSpeechWithTheirPicturing)
{
    texts::Dialogs file;
    file.talkers = { { "guard", texts::Picturing::Pict2d }, { "ferryman", texts::Picturing::Pict2d } };
    texts::Dialog dialog;
    dialog.talkers = { { "guard", texts::Picturing::Pict3d } };
    dialog.tirades = { { "ferryman", "a" }, { "guard", "b" }, { "ferryman", "c" }, { "player", "d" } };
    auto list = talkers(file, dialog);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], std::make_pair(std::string("ferryman"), texts::Picturing::Pict2d));
    EXPECT_EQ(list[1], std::make_pair(std::string("guard"), texts::Picturing::Pict3d)); // the dialogue's own first
    EXPECT_EQ(list[2], std::make_pair(std::string("player"), texts::Picturing::None));
}

// A stage over the generated tree with its dialogues file.
std::unique_ptr<Stage> talking_stage()
{
    auto stage = g5world::stage();
    auto bytes = quelvara_testing::read_file(g5world::generated().folder / texts::dialogs_path("en"));
    auto dialogs = texts::Dialogs::parse(bytes);
    EXPECT_TRUE(dialogs.has_value());
    if (dialogs)
        stage->set_dialogs(std::move(*dialogs));
    return stage;
}

std::string animation_of(Stage const& stage, std::string_view name)
{
    auto it = std::find_if(stage.sprites().begin(), stage.sprites().end(), [&](Sprite const& s) { return s.name == name; });
    return it == stage.sprites().end() ? std::string("(none)") : it->animation;
}

TEST(Q5Dialog, NumbersItDoesNotHoldAnswerAtOnce)
{
    auto bare = g5world::stage();
    EXPECT_EQ(bare->call(engine::calls::DialogPlay { 12 }).kind, engine::Answer::Kind::Nothing);
    ASSERT_FALSE(bare->warnings().empty());
    EXPECT_EQ(bare->warnings().back(), "LUA_Dialog_Play : no dialogs.xml");
    auto stage = talking_stage();
    for (std::int32_t id : { 0, -1, 99, -2147483647 - 1, 2147483647 }) {
        EXPECT_EQ(stage->call(engine::calls::DialogPlay { id }).kind, engine::Answer::Kind::Nothing) << id;
        EXPECT_EQ(stage->dialog(), nullptr) << id;
    }
    EXPECT_EQ(stage->music().level.ducks, 0u);
    EXPECT_EQ(stage->call(engine::calls::DialogPlay { 12 }).kind, engine::Answer::Kind::Wait);
    EXPECT_EQ(stage->music().level.ducks, 1u);
}

TEST(Q5Dialog, LinesEndWithTheirVoiceOrAClick)
{
    auto stage = talking_stage();
    ASSERT_TRUE(stage->dialog_start(12));
    auto const* d = stage->dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->facing_wait);
    stage->dialog_click(); // lost in the facing wait
    stage->update_start(0.1, false);
    EXPECT_FALSE(d->facing_wait);
    EXPECT_EQ(d->phase, DialogPhase::LineStart);
    stage->update_start(0.1, false); // the guard's line, pictured in 3D, with its voice
    EXPECT_EQ(d->phase, DialogPhase::Pictured3d);
    EXPECT_TRUE(d->voice_found);
    EXPECT_NEAR(d->voice_duration, 1.0, 0.01);
    ASSERT_TRUE(d->lip.has_value());
    ASSERT_EQ(d->lip->size(), 3u);
    EXPECT_TRUE((*d->lip)[0].open);
    EXPECT_TRUE((*d->lip)[1].open);
    EXPECT_FALSE((*d->lip)[2].open);
    int steps = 0;
    while (d->phase == DialogPhase::Pictured3d && steps < 100) {
        stage->update_start(0.1, false);
        ++steps;
    }
    EXPECT_GE(steps, 9); // the voice's 1 s
    EXPECT_LE(steps, 11);
    EXPECT_EQ(d->phase, DialogPhase::LineStart);
    stage->update_start(0.1, false); // the player's line: no voice, no picture
    EXPECT_EQ(d->phase, DialogPhase::Unpictured);
    EXPECT_FALSE(d->voice_found);
    EXPECT_EQ(d->text, "A friend.");
    for (int k = 0; k < 50; ++k)
        stage->update_start(0.1, false);
    EXPECT_EQ(d->phase, DialogPhase::Unpictured); // waits for a click
    EXPECT_NEAR(d->timer, 5.0f, 1e-3f);
    stage->dialog_click();
    stage->update_start(0.1, false);
    EXPECT_EQ(d->phase, DialogPhase::End);
    EXPECT_FALSE(stage->take_dialog_ended());
    stage->update_start(0.1, false);
    EXPECT_EQ(stage->dialog(), nullptr);
    EXPECT_TRUE(stage->take_dialog_ended());
    EXPECT_EQ(stage->music().level.ducks, 0u);
}

TEST(Q5Dialog, SpaceEndsTheDialogueAtTheNextStep)
{
    // Space while a line plays: the line stops at once, the dialogue ends
    // at the following step.
    auto stage = talking_stage();
    ASSERT_TRUE(stage->dialog_start(12));
    stage->dialog_skip(); // dropped in the facing wait
    stage->update_start(0.1, false);
    auto const* d = stage->dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->end_request);
    stage->update_start(0.1, false);
    EXPECT_EQ(d->phase, DialogPhase::Pictured3d);
    stage->dialog_skip();
    stage->update_start(0.1, false);
    EXPECT_EQ(d->phase, DialogPhase::LineStart);
    EXPECT_EQ(d->index, 1u);
    EXPECT_TRUE(d->end_request);
    EXPECT_FALSE(stage->take_dialog_ended());
    stage->update_start(0.1, false);
    EXPECT_EQ(stage->dialog(), nullptr);
    EXPECT_TRUE(stage->take_dialog_ended());
    EXPECT_EQ(stage->music().level.ducks, 0u);

    // Space in a line-start step: that line does not start.
    ASSERT_TRUE(stage->dialog_start(12));
    stage->update_start(0.1, false);
    stage->dialog_skip();
    stage->update_start(0.1, false);
    d = stage->dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->phase, DialogPhase::LineStart);
    EXPECT_TRUE(d->end_request);
    stage->update_start(0.1, false);
    EXPECT_EQ(stage->dialog(), nullptr);
    EXPECT_TRUE(stage->take_dialog_ended());
}

TEST(Q5Dialog, TalkersTurnLipSyncAndTurnBack)
{
    auto stage = talking_stage();
    ASSERT_TRUE(stage->load_view("village", 0).has_value());
    ASSERT_NE(stage->add_sprite("guard", "Stand", PlayMode::Loop, 5, false), nullptr);
    ASSERT_TRUE(stage->dialog_start(12));
    EXPECT_EQ(animation_of(*stage, "guard"), "facing");
    ASSERT_EQ(stage->dialog()->facing, (std::vector<std::string> { "guard" }));
    auto step = [&] {
        stage->sprites_step(0.05);
        stage->update_start(0.05, false);
    };
    int steps = 0;
    while (stage->dialog()->facing_wait && steps < 20) {
        step();
        ++steps;
    }
    EXPECT_EQ(animation_of(*stage, "guard"), "listen");
    step(); // line start: the first window is open
    EXPECT_EQ(stage->dialog()->phase, DialogPhase::Pictured3d);
    EXPECT_EQ(animation_of(*stage, "guard"), "talk");
    EXPECT_EQ(stage->sprites().front().priority, 5);
    // At 0.45 s the second window (open) decides; at 0.7 s the third
    // (closed) makes him listen.
    stage->lip_sync("guard", 0.45f);
    EXPECT_EQ(animation_of(*stage, "guard"), "talk");
    stage->lip_sync("guard", 0.7f);
    EXPECT_EQ(animation_of(*stage, "guard"), "listen");
    stage->dialog_skip();
    step();
    step();
    EXPECT_EQ(stage->dialog(), nullptr);
    EXPECT_EQ(animation_of(*stage, "guard"), "unfacing");
}

// A frame longer than the guard's turn (3 frames at 15 a second) ends his
// "facing" before the dialogue's wait sees it: he stays on its last frame
// and then listens, whatever the frame's length.
TEST(Q5Dialog, ATalkerTurnedInOneLongFrameStaysOnTheStage)
{
    for (double const dt : { 1.0 / 30.0, 0.1, 0.25 }) {
        auto stage = talking_stage();
        ASSERT_TRUE(stage->load_view("village", 0).has_value());
        ASSERT_NE(stage->add_sprite("guard", "Stand", PlayMode::Loop, 5, false), nullptr);
        ASSERT_TRUE(stage->dialog_start(12));
        int steps = 0;
        while (stage->dialog()->facing_wait && steps < 20) {
            stage->sprites_step(dt);
            EXPECT_NE(animation_of(*stage, "guard"), "(none)") << dt << " s, step " << steps;
            stage->update_start(dt, false);
            ++steps;
        }
        EXPECT_EQ(animation_of(*stage, "guard"), "listen") << dt;
        stage->dialog_skip();
        stage->update_start(dt, false);
        stage->update_start(dt, false);
        ASSERT_EQ(stage->dialog(), nullptr) << dt;
        EXPECT_EQ(animation_of(*stage, "guard"), "unfacing") << dt;
        // Nobody talks to him any more: his turn back ends like any animation.
        stage->sprites_step(0.25);
        stage->sprites_step(0.25);
        EXPECT_EQ(animation_of(*stage, "guard"), "(none)") << dt;
    }
}

// The subject menu waiting for its character to face the player holds his
// ended "facing" too; in its other states, or for another name, it ends.
TEST(Q5Dialog, TheSubjectMenusFacingWaitHoldsItsCharacter)
{
    struct Case {
        std::uint8_t state;
        char const* character;
        bool held;
    } const cases[] = { { 1, "guard", true }, { 2, "guard", false }, { 1, "door", false } };
    for (auto const& c : cases) {
        auto stage = talking_stage();
        ASSERT_TRUE(stage->load_view("village", 0).has_value());
        ASSERT_NE(stage->add_sprite("guard", "facing", PlayMode::Stop, 5, false), nullptr);
        stage->subject_menu() = SubjectMenu {};
        stage->subject_menu()->character = c.character;
        stage->subject_menu()->state = c.state;
        stage->sprites_step(0.25);
        EXPECT_EQ(animation_of(*stage, "guard"), c.held ? "facing" : "(none)") << int(c.state) << " " << c.character;
    }
}

TEST(Q5Dialog, AReplacedDialogueLetsGoOfTheMusicAndItsTalkers)
{
    auto stage = talking_stage();
    ASSERT_TRUE(stage->load_view("village", 0).has_value());
    ASSERT_NE(stage->add_sprite("guard", "Stand", PlayMode::Loop, 5, false), nullptr);
    ASSERT_TRUE(stage->dialog_start(12));
    EXPECT_EQ(animation_of(*stage, "guard"), "facing");
    ASSERT_TRUE(stage->dialog_start(7));
    EXPECT_EQ(stage->music().level.ducks, 1u);
    EXPECT_EQ(animation_of(*stage, "guard"), "unfacing");
    EXPECT_EQ(stage->dialog()->id, 7u);
    EXPECT_FALSE(stage->take_dialog_ended()); // the new dialogue's wait goes on
}

TEST(Q5Dialog, AThreeChannelVoiceWarnsAndTheLineStillRuns)
{
    auto stage = talking_stage();
    stage->set_audio(quelvara3_engine::core::Audio {});
    ASSERT_TRUE(stage->dialog_start(7));
    stage->update_start(0.1, false);
    stage->update_start(0.1, false);
    auto const* d = stage->dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->phase, DialogPhase::Pictured2d);
    EXPECT_FALSE(d->head.has_value()); // no head video: left out
    ASSERT_FALSE(stage->warnings().empty());
    EXPECT_EQ(stage->warnings().back(), "datas/sounds/dialog/en/QV000701.ogg: 3 channels at 22050 Hz cannot be played");
}

TEST(Q5Dialog, TalkerNamesStayInTheGameFolder)
{
    auto stage = g5world::stage();
    texts::Dialogs file;
    file.talkers = { { "../x", texts::Picturing::Pict2d } };
    texts::Dialog dialog;
    dialog.id = 3;
    dialog.tirades = { { "../x", "Out!" } };
    file.dialogs = { dialog };
    stage->set_dialogs(file);
    ASSERT_TRUE(stage->dialog_start(3));
    stage->update_start(0.1, false);
    stage->update_start(0.1, false);
    EXPECT_EQ(stage->dialog()->phase, DialogPhase::Pictured2d);
    ASSERT_FALSE(stage->warnings().empty());
    EXPECT_EQ(stage->warnings().back(), "datas/videos/../x.bik: leaves the game folder");
}

TEST(Q5Dialog, ADialogueWithoutLinesEndsAfterTheFacingWait)
{
    auto stage = g5world::stage();
    texts::Dialogs file;
    texts::Dialog dialog;
    dialog.id = 4;
    file.dialogs = { dialog };
    stage->set_dialogs(file);
    ASSERT_TRUE(stage->dialog_start(4));
    EXPECT_EQ(stage->dialog()->phase, DialogPhase::End);
    stage->update_start(0.1, false);
    EXPECT_NE(stage->dialog(), nullptr);
    stage->update_start(0.1, false);
    EXPECT_EQ(stage->dialog(), nullptr);
    EXPECT_TRUE(stage->take_dialog_ended());
}

} // namespace

namespace {

std::vector<std::filesystem::path> const kFontFolders { "/usr/share/fonts/truetype/liberation2" };

bool fonts_installed() { return std::filesystem::exists(kFontFolders[0] / "LiberationSans-Regular.ttf"); }

// A stage on the village's view 0 with the generated dialogues, the
// dialogue font and a 16 × 16 head video of the ferryman.
std::unique_ptr<Stage> layer_stage()
{
    auto const& tree = g5world::generated();
    EXPECT_TRUE(tree.ok) << tree.output;
    auto files = g5world::files_of({ "datas/scenes/village.wam", "datas/warps/village_0.jp6", "datas/fonts/en/font.txt" });
    files->insert("datas/videos/ferryman.bik", bink_films::head_film(16, 16, 2, { 0 }));
    auto stage = std::make_unique<Stage>(files);
    quelvara_data::StdDir game(tree.folder);
    stage->set_fonts(std::make_shared<quelvara3_engine::quelvara5_fonts::Fonts>(quelvara3_engine::quelvara5_fonts::Fonts::load_with(
        game, "en", [](std::string_view name) { return quelvara_data::system_fonts::font_in(kFontFolders, name); })));
    auto dialogs = texts::Dialogs::parse(quelvara_testing::read_file(tree.folder / texts::dialogs_path("en")));
    EXPECT_TRUE(dialogs.has_value());
    if (dialogs)
        stage->set_dialogs(std::move(*dialogs));
    EXPECT_TRUE(stage->load_view("village", 0).has_value());
    return stage;
}

TEST(Q5Dialog, TheLayerShowsTheHeadItsOutlineAndTheTextOnlyWhileALinePlays)
{
    if (!fonts_installed())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    auto const made = layer_stage();
    ASSERT_NE(made->view(), nullptr);
    Stage& stage = *made;
    std::vector<std::uint32_t> base(kWidth * kHeight), shown(kWidth * kHeight);
    stage.render_with(base, false);
    ASSERT_TRUE(stage.dialog_start(7));
    stage.render_with(shown, true);
    EXPECT_EQ(shown, base); // the facing wait shows nothing
    stage.update_start(0.1, false);
    stage.render_with(shown, true);
    EXPECT_EQ(shown, base); // nor does a line-start step
    stage.update_start(0.1, false);
    ASSERT_EQ(stage.dialog()->phase, DialogPhase::Pictured2d);
    ASSERT_TRUE(stage.dialog()->head.has_value());
    ASSERT_TRUE(stage.render_view(base)); // the view alone, under the layer
    stage.render_with(shown, true);
    auto at = [&](std::size_t x, std::size_t y) { return shown[y * kWidth + x]; };
    for (auto [x, y] : { std::pair { 40, 432 }, { 168, 432 }, { 40, 560 }, { 168, 560 }, { 100, 432 }, { 40, 500 } })
        EXPECT_EQ(at(std::size_t(x), std::size_t(y)), 0x00FFFFFFu) << x << ", " << y;
    auto const head = stage.dialog()->head->pixels32();
    EXPECT_EQ(at(41, 433), head[1 * 16 + 1]);
    EXPECT_EQ(at(100, 500), base[500 * kWidth + 100]); // beyond the 16 × 16 head
    std::size_t text = 0;
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x) {
            std::size_t const i = y * kWidth + x;
            if (shown[i] == base[i])
                continue;
            bool const in_head = x >= 40 && x <= 168 && y >= 432 && y <= 560;
            bool const in_text = x >= 244 && x < 244 + 760 && y >= 456 && y < 556;
            EXPECT_TRUE(in_head || in_text) << x << ", " << y;
            if (in_text) {
                ++text;
                EXPECT_EQ(shown[i] >> 24, 0u);
            }
        }
    EXPECT_GT(text, 20u); // "Two coins." in black
}

// A script waits for every dialogue it starts, and while a run is held the
// play loop draws the stage without its overlays (the subject menu and the
// inventory bar): the dialogue's face and subtitle are drawn all the same.
TEST(Q5Dialog, TheLayerIsDrawnWithoutTheOverlaysToo)
{
    if (!fonts_installed())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    auto const stage = layer_stage();
    ASSERT_NE(stage->view(), nullptr);
    ASSERT_EQ(stage->call(engine::calls::DialogPlay { 7 }).kind, engine::Answer::Kind::Wait);
    stage->update_start(0.1, false);
    stage->update_start(0.1, false);
    ASSERT_EQ(stage->dialog()->phase, DialogPhase::Pictured2d);
    std::vector<std::uint32_t> view(kWidth * kHeight), bare(kWidth * kHeight), full(kWidth * kHeight);
    ASSERT_TRUE(stage->render_view(view));
    stage->render_with(bare, false);
    stage->render_with(full, true);
    EXPECT_EQ(bare, full); // no overlay is open
    auto const changed = std::ranges::count_if(std::views::iota(std::size_t(0), view.size()),
        [&](std::size_t i) { return bare[i] != view[i]; });
    EXPECT_GT(changed, 20); // the head, its outline and "Two coins."
    EXPECT_EQ(bare[432 * kWidth + 40], 0x00FFFFFFu); // the outline's corner
}

} // namespace

} // namespace quelvara5_dialogs_test
