// Game 3's subtitles and end-of-frame texts on a generated folder: setting
// and clearing the subtitle, the boxes of its prints, the caption slots,
// the SubTitleOn switch and the texts drawn into both pixel depths.
#include "quelvara3_engine/core/game.h"

#include "quelvara_test_support/g3_world.h"
#include "game_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace core_subtitles_test {

namespace {

using namespace quelvara3_engine::core;
using quelvara3_engine::text::TextBox;

std::vector<std::uint8_t> bytes(std::string_view s) { return { s.begin(), s.end() }; }

using test_world::World;

World const& walk()
{
    static World const world("");
    return world;
}

TEST(Q3Subtitles, SetAndClear)
{
    Game g = walk().game();
    g.start_trace();
    ASSERT_EQ(g.texts().language(), "eng");
    g.c_subtitle_set(1, 2, 0x0000FF); // red in the low byte
    ASSERT_TRUE(g.subtitle());
    EXPECT_EQ(g.subtitle()->text, bytes("The door is to your right."));
    EXPECT_EQ(g.subtitle()->rgb, (std::array<std::uint8_t, 3> { 255, 0, 0 }));
    auto plan = g.flip_plan();
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0], (TextPrint { bytes("The door is to your right."), TextBox { 9, 11, 36, 4, 0, 1 }, 0x000000, 0 }));
    EXPECT_EQ(plan[1], (TextPrint { bytes("The door is to your right."), TextBox { 10, 10, 35, 5, 0, 1 }, 0xFF0000, 0 }));
    g.c_subtitle_set(7, 7, 0xFFFFFF); // not in dial.txt: no subtitle
    EXPECT_FALSE(g.subtitle());
    g.c_subtitle_set(1, 1, 0x00FF00);
    g.c_subtitle_clear();
    EXPECT_FALSE(g.subtitle());
    g.tr_flip();
    std::vector<std::string> const expected { "text 1 2", "sub set 255 0 0 0", "text 7 7", "sub set 255 255 255 0", "text 1 1",
        "sub set 0 255 0 0", "sub clear", "flip -" };
    ASSERT_TRUE(g.trace());
    EXPECT_EQ(*g.trace(), expected);
}

TEST(Q3Subtitles, VoiceCaptionsLastWhileTheirSoundPlays)
{
    Game g = walk().game();
    ASSERT_TRUE(g.sfx_load("sfx\\fx1.apc", 0, kVoiceKind));
    ASSERT_EQ(g.sfx_loaded("sfx\\fx1.apc"), 1u);
    g.sfx_play("sfx\\fx1.apc");
    g.caption_slots()[1] = VoiceSlot { "Hello", "sfx\\fx1.apc", { 1, 2, 3 }, true };
    auto const plan = g.flip_plan();
    ASSERT_EQ(plan.size(), 2u); // the shadow, then the text 15 pixels above the lowest slot
    EXPECT_EQ(plan[1], (TextPrint { bytes("Hello"), TextBox { 10, 10, 35, 20, 0, 1 }, 0x010203, 0 }));
    EXPECT_TRUE(g.caption_slots()[1].active);
    // The voice stopped: its caption goes and the slot is freed.
    g.sfx_stop("sfx\\fx1.apc");
    EXPECT_TRUE(g.flip_plan().empty());
    EXPECT_FALSE(g.caption_slots()[1].active);
}

TEST(Q3Subtitles, CentredAndEmpty)
{
    Game g = walk().game();
    g.subtitle() = Subtitle { bytes("The desert, long ago"), Subtitle::Style::Centred, { 255, 230, 200 } };
    auto plan = g.flip_plan();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0], (TextPrint { bytes("The desert, long ago"), TextBox { 10, 10, 35, 25, 2, 1 }, 0xFFE6C8, 2 }));
    g.subtitle() = Subtitle {}; // no bytes: no subtitle
    EXPECT_TRUE(g.flip_plan().empty());
}

using Slot = VoiceSlot;

TEST(Q3Subtitles, CaptionSlots)
{
    std::array<Slot, 3> slots { Slot { "one", "v1", { 0x1FF, 2, 3 }, true }, Slot { "two", "v2", { 4, 5, 6 }, true },
        Slot { "three", "v3", { 7, 8, 9 }, true } };
    std::vector<TextPrint> out;
    plan_captions(slots, [](std::string const&) { return true; }, out);
    ASSERT_EQ(out.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(out[2 * k].box, (TextBox { 9, 11, 36, 4 + 15 * static_cast<std::int32_t>(k), 0, 1 }));
        EXPECT_EQ(out[2 * k].colour, 0u);
        EXPECT_EQ(out[2 * k + 1].box, (TextBox { 10, 10, 35, 5 + 15 * static_cast<std::int32_t>(k), 0, 1 }));
    }
    EXPECT_EQ(out[1].colour, 0xFF0203u); // only the low bytes count
    EXPECT_EQ(out[5].text, bytes("three"));
    // A slot whose voice stopped is cleared and not printed; inactive ones stay.
    slots[2].active = false;
    out.clear();
    plan_captions(slots, [](std::string const& name) { return name != "v1"; }, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].text, bytes("two"));
    EXPECT_EQ(out[1].box.bottom, 20);
    EXPECT_FALSE(slots[0].active);
    EXPECT_TRUE(slots[0].text.empty());
    EXPECT_TRUE(slots[0].name.empty());
    EXPECT_EQ(slots[0].colour, (std::array<std::int32_t, 3> { 255, 255, 255 }));
    EXPECT_EQ(slots[2].text, "three");
}

TEST(Q3Subtitles, SwitchedOffOrShowing)
{
    std::array<Slot, 3> slots { Slot { "one", "v1", { 1, 2, 3 }, true } };
    auto stopped = [](std::string const&) { return false; };
    std::optional<Subtitle> const subtitle = Subtitle { bytes("sub"), Subtitle::Style::Plain, { 1, 2, 3 } };
    // Off: nothing printed, and the finished slot is not cleared.
    EXPECT_TRUE(frame_prints(false, subtitle, slots, stopped).empty());
    EXPECT_TRUE(frame_prints(false, std::nullopt, slots, stopped).empty());
    EXPECT_TRUE(slots[0].active);
    // A subtitle hides the captions and leaves the slots alone.
    auto shown = frame_prints(true, subtitle, slots, stopped);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].colour, 0x010203u);
    EXPECT_TRUE(slots[0].active);
    // Gone, the slots are looked at: the stopped one is cleared.
    EXPECT_TRUE(frame_prints(true, std::nullopt, slots, stopped).empty());
    EXPECT_FALSE(slots[0].active);
}

// The subtitle drawn at the frame's end in both depths: the shadow in
// black, the text in its colour, nothing above the subtitle's lines.
TEST(Q3Subtitles, FlipDrawsInBothDepths)
{
    for (std::uint32_t fixes : { kAllFixes, kDefaultFixes }) {
        Game g = walk().game(fixes);
        g.c_subtitle_set(1, 1, 0x0000FF);
        g.flip_texts();
        auto const& s = g.surface();
        std::size_t const w = g.view_width(), h = g.view_height();
        std::size_t red = 0, lowest = 0, highest = h;
        for (std::size_t i = 0; i < s.size(); ++i) {
            bool const is_red = s.is32() ? (*s.p32())[i] == 0xFF0000u : (*s.p16())[i] == 0xF800;
            if (!is_red)
                continue;
            ++red;
            lowest = std::max(lowest, i / w);
            highest = std::min(highest, i / w);
        }
        EXPECT_GT(red, 50u) << fixes;
        EXPECT_LT(lowest, h - 5) << fixes;
        EXPECT_GT(highest, h - 40) << fixes;
    }
}

} // namespace

} // namespace core_subtitles_test
