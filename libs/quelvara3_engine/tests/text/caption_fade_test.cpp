// The fade of a film caption: in over 20 frames, out over 51.
#include "quelvara3_engine/text/caption_fade.h"

#include <gtest/gtest.h>

namespace text_caption_fade_test {

namespace {

using quelvara3_engine::text::CaptionFade;
using quelvara3_engine::text::CaptionOp;

constexpr std::uint32_t kFull = 255u | 230u << 8 | 200u << 16;

// The frames after the start at which the level reaches 1, and after the
// end at which the caption is hidden.
struct Fade {
    std::int32_t in = -1;
    std::int32_t out = -1;
};

Fade run(std::uint8_t mode)
{
    CaptionFade fade { {}, 10, 100, 0.0f, 0.02f };
    Fade f;
    for (std::int32_t n = 0; n <= 300; ++n) {
        auto ops = fade.frame(n, mode);
        if (ops.size() == 2 && f.in < 0) {
            EXPECT_EQ(ops[1], (CaptionOp { CaptionOp::Kind::Show, kFull }));
            EXPECT_EQ(fade.level, 1.0f);
            f.in = n - 10;
        }
        if (!ops.empty() && ops[0].kind == CaptionOp::Kind::Hide && f.out < 0)
            f.out = n - 100;
        if (n <= 10) {
            EXPECT_TRUE(ops.empty()) << n;
        }
    }
    return f;
}

TEST(Q3CaptionFade, FramesOfTheFade)
{
    for (std::uint8_t mode : { 0, 1 }) {
        Fade const f = run(mode);
        EXPECT_EQ(f.in, 20) << int(mode);
        EXPECT_EQ(f.out, 51) << int(mode); // 50 steps of 0.02 leave a little
    }
    Fade const z = run(2);
    EXPECT_GT(z.in, 0);
    EXPECT_GT(z.out, 0);
}

TEST(Q3CaptionFade, Colours)
{
    CaptionFade fade { {}, 0, 100, 0.0f, 0.02f };
    auto first = fade.frame(1, 0);
    ASSERT_EQ(first.size(), 1u);
    // 0.05 of (255, 230, 200): 12, 11, 10.
    EXPECT_EQ(first[0], (CaptionOp { CaptionOp::Kind::Show, 12u | 11u << 8 | 10u << 16 }));
    EXPECT_TRUE(fade.frame(0, 0).empty()); // not after the start: nothing
    CaptionFade out { {}, 0, 5, 0.5f, 0.02f };
    auto op = out.frame(6, 0);
    ASSERT_EQ(op.size(), 1u);
    EXPECT_EQ(op[0].colour, 122u | 110u << 8 | 95u << 16); // level 0.48 in single precision, a hair below
    // A level of 0 after the end is not faded out but in again, as the films did.
    CaptionFade hidden { {}, 0, 5, 0.0f, 0.02f };
    EXPECT_EQ(hidden.frame(6, 0).size(), 1u);
    EXPECT_EQ(hidden.level, 0.05f);
}

} // namespace

} // namespace text_caption_fade_test
