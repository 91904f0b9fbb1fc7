// Drawing the board in both pixel depths: the background where no figure
// stands, the figures in front of the painting's depth only, the held pawn
// over everything (or the pawn scene's first object when its name is
// missing), and a picture too small left alone.
#include "quelvara3_engine/figure/board.h"
#include "quelvara_test_support/licorne_board.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace figure_board_draw_test {

namespace {

namespace licorne = quelvara3_engine::licorne;
namespace lb = quelvara_test_support::licorne_board;
using licorne::Board;
using licorne::Vec;

constexpr std::int32_t kW = 800, kH = 600;
// The pixel at column 400 of row 300, the middle of the picture: 300 × 800 + 400 = 240400. Figures
// placed in view are looked for here, while pixel 0 in the corner has to stay background.
constexpr std::size_t kCentre = 300 * kW + 400;

// Pawns with meshes on a plain background; the painting's depth nearer than
// anything everywhere, or nowhere.
lb::Files draw_files(bool painting_in_front, lb::hs::Scene const& pawns = lb::pawns(true))
{
    lb::Files f = lb::board_files();
    f["mesh/PL_Balises.db"] = pawns.bytes();
    f["map/PL_Fond800.tga"] = lb::plain_picture(kW, kH);
    // Larger depth values are nearer. 2.0 scaled by 2^31 goes past 32 bits and is held at the
    // greatest value, so it hides the figures. The 1 × 1 file gives 0, the farthest, and the
    // pixels it does not cover are 0 too.
    f["map/PL_Fond800.zbf"] = painting_in_front ? lb::zbf(kW, kH, std::vector<float>(kW * kH, 2.0f)) : lb::zbf(1, 1, { 0.0f });
    return f;
}

Board board(lb::Files const& files)
{
    auto b = Board::create(lb::files_of(files), kW, kH, 0);
    // An EXPECT, because the ASSERT macros can only leave a function that returns nothing.
    EXPECT_TRUE(b.has_value());
    // The polygon counts are optional and have to be switched on before drawing. The tests read
    // entry 0 for the unicorn, 2 for the pawns and 3 for the held pawn's second pass.
    b->poly_logs.emplace();
    return std::move(*b);
}

// Facing south (toward the camera), so that its body lies ahead of it.
void place_unicorn(Board& b, Vec const& at)
{
    b.set_actor_heading(0, 0.0f);
    b.unicorn.set_position(1, at);
    b.unicorn.set_position(0, at);
}

// The picture starts out filled with 0x1234, so a pixel that the draw skips would differ from the
// background and show up in the comparison.
template<class Pixel>
std::vector<Pixel> drawn(Board& b)
{
    std::vector<Pixel> pixels(static_cast<std::size_t>(kW * kH), Pixel(0x1234));
    if constexpr (sizeof(Pixel) == 2)
        b.draw(pixels);
    else
        b.draw_x888(pixels);
    return pixels;
}

// The board's background in the same pixel depth as the picture. It is a reference into the board,
// so it lasts only as long as the board does.
template<class Pixel>
std::vector<Pixel> const& back(Board const& b)
{
    if constexpr (sizeof(Pixel) == 2)
        return b.back16;
    else
        return b.back32;
}

template<class Pixel>
void nothing_in_view()
{
    Board b = board(draw_files(false));
    // Copied before drawing, since the painting's depth must come out unchanged. If figures left
    // their own depth in it, they would hide things in the next picture.
    auto const zbuf = b.zbuf;
    EXPECT_EQ(drawn<Pixel>(b), back<Pixel>(b));
    EXPECT_EQ(b.zbuf, zbuf);
    EXPECT_EQ((*b.poly_logs)[0].count, 0u);
}

template<class Pixel>
void figures_in_front_of_the_painting_only()
{
    for (bool painting_in_front : { false, true }) {
        Board b = board(draw_files(painting_in_front));
        auto const zbuf = b.zbuf;
        place_unicorn(b, { 0, 0, 0 });
        auto const pixels = drawn<Pixel>(b);
        // Holds in both rounds: behind the painting the unicorn's polygons are still processed and
        // counted, and the depth comparison then rejects their pixels.
        EXPECT_GT((*b.poly_logs)[0].count, 0u);
        EXPECT_EQ(pixels[0], back<Pixel>(b)[0]);
        if (painting_in_front) {
            EXPECT_EQ(pixels, back<Pixel>(b));
        } else {
            EXPECT_NE(pixels[kCentre], back<Pixel>(b)[kCentre]);
            EXPECT_NE(pixels, back<Pixel>(b));
        }
        EXPECT_EQ(b.zbuf, zbuf);
    }
}

template<class Pixel>
void the_held_pawn_over_everything()
{
    // The painting is in front of everything, so whatever shows up must have been drawn without
    // regard to its depth.
    Board b = board(draw_files(true));
    std::size_t const blue = *b.balises.object_node(licorne::kPawnNames[0]);
    b.balises.set_position(blue, { 0, 0, 5 });
    EXPECT_EQ(drawn<Pixel>(b), back<Pixel>(b));
    // The pawn's two polygons are counted although none of their pixels show. The held pass counts
    // nothing, as a new board holds no pawn.
    EXPECT_EQ((*b.poly_logs)[2].count, 2u);
    EXPECT_EQ((*b.poly_logs)[3].count, 0u);

    // An index into kPawnNames, so 0 is the pawn just placed in view. It now goes through the
    // normal pass and then once more over the picture.
    b.held = 0;
    auto const pixels = drawn<Pixel>(b);
    EXPECT_EQ((*b.poly_logs)[3].count, 2u);
    EXPECT_NE(pixels[kCentre], back<Pixel>(b)[kCentre]);
    EXPECT_EQ(pixels[0], back<Pixel>(b)[0]);

    // Another pawn held, out of view: only that one is drawn again.
    b.held = 1;
    EXPECT_EQ(drawn<Pixel>(b), back<Pixel>(b));
    // Pawn 0 is still in the middle but is hidden again. The count has gone from 2 back to 0, so
    // the logs start afresh with each draw.
    EXPECT_EQ((*b.poly_logs)[3].count, 0u);
}

template<class Pixel>
void a_missing_pawn_name_draws_the_first_object()
{
    lb::hs::Scene pawns = lb::pawns(true);
    // No object carries the fourth pawn name any more, so the lookup for held pawn 3 finds nothing
    // and falls back to the first object.
    pawns.objects[3].name = "zz-other";
    pawns.objects.push_back({ "decoy", pawns.objects[0].mesh, "", { 0, 0, 0, 1 }, {}, 1 });
    Board b = board(draw_files(true, pawns));
    // The decoy was added last to the scene but comes first in the board's list, so "first object"
    // refers to the list and not to the order in the file.
    std::size_t const decoy = b.balises.objects.front();
    ASSERT_EQ(b.balises.nodes[decoy].name, "decoy");
    b.balises.set_position(decoy, { 0, 0, 5 });
    b.held = 3;
    auto const pixels = drawn<Pixel>(b);
    EXPECT_EQ((*b.poly_logs)[3].count, 2u);
    EXPECT_NE(pixels[kCentre], back<Pixel>(b)[kCentre]);
}

template<class Pixel>
void a_small_picture_is_left_alone()
{
    Board b = board(draw_files(false));
    // One pixel short of the full 480000. The draw must refuse the picture before writing
    // anything, not fill it as far as it goes.
    std::vector<Pixel> pixels(static_cast<std::size_t>(kW * kH - 1), Pixel(7));
    if constexpr (sizeof(Pixel) == 2)
        b.draw(pixels);
    else
        b.draw_x888(pixels);
    EXPECT_TRUE(std::ranges::all_of(pixels, [](Pixel p) { return p == Pixel(7); }));
}

// Each check is a template run for 16-bit and 32-bit pixels, since the two depths go through
// separate draw functions and backgrounds.
TEST(Q3LicorneDraw, NothingInViewShowsTheBackground)
{
    nothing_in_view<std::uint16_t>();
    nothing_in_view<std::uint32_t>();
}

TEST(Q3LicorneDraw, FiguresShowInFrontOfThePaintingOnly)
{
    figures_in_front_of_the_painting_only<std::uint16_t>();
    figures_in_front_of_the_painting_only<std::uint32_t>();
}

TEST(Q3LicorneDraw, TheHeldPawnShowsOverEverything)
{
    the_held_pawn_over_everything<std::uint16_t>();
    the_held_pawn_over_everything<std::uint32_t>();
}

TEST(Q3LicorneDraw, AMissingPawnNameDrawsTheFirstObject)
{
    a_missing_pawn_name_draws_the_first_object<std::uint16_t>();
    a_missing_pawn_name_draws_the_first_object<std::uint32_t>();
}

TEST(Q3LicorneDraw, APictureTooSmallIsLeftAlone)
{
    a_small_picture_is_left_alone<std::uint16_t>();
    a_small_picture_is_left_alone<std::uint32_t>();
}

} // namespace

} // namespace figure_board_draw_test
