// Tests of the HD dialogue composition: layer size, masks, the sideways
// move, the HD head and the overlay.
#include "quelvara_engine/hd/dialogue_compose.h"

#include <gtest/gtest.h>

namespace hd_dialogue_compose_test {

using namespace quelvara_engine::hd;

namespace {

struct Scene {
    std::size_t t = 16, e = 2;
    std::vector<std::uint16_t> background = std::vector<std::uint16_t>(kFramePixels, 0x0001);
    std::vector<std::uint16_t> film = background;
    std::vector<std::uint16_t> head = background;
    std::vector<std::uint16_t> final_frame = background;
    std::vector<std::uint8_t> cover;
    std::vector<std::uint32_t> view;

    Scene() { view.assign((40 + 2 * e) * t * 30 * t, 0x00ABCDEF); }
    DialogFrames frames() const { return { background, film, head, final_frame, cover }; }
    void film_column(std::size_t x, std::size_t pixels)
    {
        cover.assign(kFramePixels, 0);
        for (std::size_t y = 0; y < pixels; ++y) {
            cover[y * 640 + x] = 1;
            film[y * 640 + x] = 0xF800;
            head[y * 640 + x] = 0xF800;
            final_frame[y * 640 + x] = 0xF800;
        }
    }
};

} // namespace

TEST(DialogueCompose, LayerSizeAndAnEmptyDialogue)
{
    HdLayer layer;
    Scene s;
    s.t = 24;
    s.e = 6;
    s.view.assign(1248 * 720, 0x00ABCDEF);
    compose_dialog(layer, 24, 6, s.view, s.frames(), std::nullopt, {});
    EXPECT_EQ(layer.width, 1248u);
    EXPECT_EQ(layer.height, 720u);
    EXPECT_EQ(layer.side, 144u);
    EXPECT_EQ(layer.base.size(), kFramePixels);
    EXPECT_EQ(layer.shift, 0);
    EXPECT_EQ(layer.pixels, s.view); // nothing of the dialogue's own
}

TEST(DialogueCompose, SidewaysMove)
{
    struct Case {
        std::size_t column, pixels;
        std::uint8_t left, right;
        std::ptrdiff_t shift;
    };
    Case const cases[] = {
        { 0, 25, 2, 0, -32 },  // touches the left edge only
        { 0, 24, 2, 0, 0 },    // exactly 24 pixels do not count
        { 639, 30, 2, 0, 32 }, // right edge
        { 300, 30, 1, 0, -32 }, // the flags decide whatever the picture
        { 300, 30, 1, 1, 0 },
    };
    for (auto const& c : cases) {
        Scene s;
        s.film_column(c.column, c.pixels);
        HdLayer layer;
        compose_dialog(layer, s.t, s.e, s.view, s.frames(), std::nullopt, { false, c.left, c.right });
        EXPECT_EQ(layer.shift, c.shift) << c.column << " " << c.pixels;
        if (c.column == 0 && c.shift != 0) {
            // The frame's part starts at the layer's column 0; the view is not moved.
            EXPECT_EQ(layer.pixels[0], 0x00FF0000u);
            EXPECT_EQ(layer.pixels[layer.width - 1], 0x00ABCDEFu);
        }
    }
}

TEST(DialogueCompose, HdHeadAndOverlay)
{
    Scene s;
    s.e = 0;
    s.view.assign(640 * 480, 0x00ABCDEF);
    // The low-resolution head changed pixel (100, 100); the HD head covers
    // all of its HD pixels.
    s.head[100 * 640 + 100] = 0x07E0;
    s.final_frame = s.head;
    s.final_frame[200 * 640 + 200] = 0x001F; // drawn after the head
    std::vector<std::uint16_t> hd_pixels(640 * 480, 0xFFFF);
    std::vector<std::uint8_t> coverage(640 * 480, 1);
    HdLayer layer;
    compose_dialog(layer, 16, 0, s.view, s.frames(), HdHead { hd_pixels, coverage }, {});
    EXPECT_EQ(layer.pixels[100 * 640 + 100], 0x00FFFFFFu); // the HD head
    EXPECT_EQ(layer.pixels[101 * 640 + 101], 0x00FFFFFFu); // the 3 x 3 block around the changed pixel
    EXPECT_EQ(layer.pixels[200 * 640 + 200], 0x000000FFu); // the overlay
    EXPECT_EQ(layer.pixels[300 * 640 + 300], 0x00ABCDEFu); // the view
    // Without the HD head the low-resolution head shows.
    HdLayer plain;
    compose_dialog(plain, 16, 0, s.view, s.frames(), std::nullopt, {});
    EXPECT_EQ(plain.pixels[100 * 640 + 100], 0x0000FF00u);
    // A final frame of another length is replaced by the head frame.
    std::vector<std::uint16_t> short_final(10, 0);
    DialogFrames frames { s.background, s.film, s.head, short_final, s.cover };
    auto plan = dialog_plan(plain, 16, 0, frames, std::nullopt, {});
    EXPECT_FALSE(plan.overlay);
}

} // namespace hd_dialogue_compose_test
