// The view frame of game 3: the rules of the centre cross and the cursor, the
// world banks' names, the map's nearest-neighbour copy, the interface sprite
// helpers, and folders of tools/g3world drawn at 800x600 in both depths
// (ImageMagick counts the colours and compares the two depths' pictures).
#include "quelvara3_engine/core/draw.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/core/sprites.h"

#include "quelvara_formats/png_writer.h"
#include "quelvara_test_support/g3_world.h"
#include "game_world.h"
#include "quelvara_test_support/q3_spr_writer.h"
#include "quelvara_test_support/cube_gap_views.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace core_draw_test {

namespace {

using namespace quelvara3_engine::core;
namespace fs = std::filesystem;
namespace spr = quelvara3_data::spr;
using quelvara_base::log::Level;

// ---- Rules -----------------------------------------------------------------

TEST(DrawRules, CrossColours)
{
    struct Case {
        bool zone_present;
        std::int32_t zone;
        bool hit;
        std::uint32_t colour;
    };
    Case const cases[] = {
        { false, 0, true, 0xFF00FF00 },  // an animation wins over the zone
        { true, 1, true, 0xFF00FF00 },
        { false, 0, false, 0xFFFFFFFF }, // nothing under the centre
        { true, 1, false, 0xFF0000FF },
        { true, 2, false, 0xFFFF0000 },
        { true, 3, false, 0xFFFF00FF },
        { true, 999, false, 0xFFFF00FF },
        { true, 1000, false, 0xFFFFFFFF },
        { true, 0, false, 0xFFFFFFFF },
        { true, -4, false, 0xFFFFFFFF },
    };
    for (auto const& c : cases)
        EXPECT_EQ(draw::cross_colour(c.zone_present, c.zone, c.hit), c.colour) << c.zone << " " << c.hit;
    // On a 16-bit frame: blue 0x001F, red 0xF800, magenta 0xF81F.
    EXPECT_EQ(px::rgb565_of(0xFF0000FF), 0x001F);
    EXPECT_EQ(px::rgb565_of(0xFFFF0000), 0xF800);
    EXPECT_EQ(px::rgb565_of(0xFFFF00FF), 0xF81F);
    EXPECT_EQ(px::rgb565_of(0xFF00FF00), 0x07E0);
}

TEST(DrawRules, CursorRanges)
{
    using R = std::optional<draw::CursorRange>;
    struct Case {
        bool edition2004;
        draw::CentreHit hit;
        std::optional<std::int32_t> zone;
        R range;
    };
    Case const cases[] = {
        { false, {}, std::nullopt, std::nullopt },
        { false, {}, 1, draw::kMoveQ3 },
        { false, {}, 2, draw::kMoveQ3 },
        { false, {}, 5, draw::kActionQ3 },
        { false, {}, 1000, draw::kActionQ3 }, // a range, though no sprite is drawn
        { false, {}, 0, std::nullopt },
        { false, {}, -1, std::nullopt },
        { false, { true, 1, 1 }, 1, draw::kObjectQ3 }, // a hit decides over the zone
        { false, { true, 2, 1 }, std::nullopt, draw::kObjectQ3 },
        { false, { true, 3, 1 }, std::nullopt, draw::kActionQ3 },
        { false, { true, 0, 2 }, std::nullopt, draw::kActionQ3 },
        { false, { true, 4, 0 }, 1, std::nullopt },
        { true, {}, 1, draw::kMove2004 },
        { true, {}, 3, draw::kObject2004 },
        { true, {}, 0, std::nullopt },
        { true, { true, 2, 1 }, std::nullopt, draw::kObject2004 },
        { true, { true, 2, 2 }, std::nullopt, draw::kCharacter2004 },
        { true, { true, 4, 2 }, std::nullopt, draw::kObject2004 },
        { true, { true, 6, 2 }, std::nullopt, draw::kObject2004 },
        { true, { true, 5, 2 }, 1, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(draw::cursor_range(c.edition2004, c.hit, c.zone), c.range)
            << c.edition2004 << " hit " << c.hit.hit << " " << c.hit.clickable << " " << c.hit.code << " zone " << c.zone.value_or(-99);
}

TEST(DrawRules, CursorFramesLoopEveryFifteenthOfASecond)
{
    draw::CursorAnim anim;
    EXPECT_EQ(anim.range(), (draw::CursorRange { 0, 0 }));
    anim.choose(draw::kMoveQ3); // a zone numbered 1
    EXPECT_EQ(anim.frame(), 1);
    std::vector<std::int32_t> seen;
    double now = 0.0;
    for (int i = 0; i < 14; ++i) {
        now += 0.07; // a little over 1/15 s
        anim.advance(now);
        seen.push_back(anim.frame());
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3 }));
    // Less than 1/15 s later nothing moves.
    anim.advance(now + 0.0666);
    EXPECT_EQ(anim.frame(), 3);
    // A zone numbered 2 asks for the same range: the frame keeps running.
    anim.choose(draw::kMoveQ3);
    EXPECT_EQ(anim.frame(), 3);
    // A zone numbered 5 restarts at frame 25 and loops through 39.
    anim.choose(draw::kActionQ3);
    EXPECT_EQ(anim.frame(), 25);
    std::int32_t highest = 0;
    for (int i = 0; i < 20; ++i) {
        now += 0.07;
        anim.advance(now);
        highest = std::max(highest, anim.frame());
        EXPECT_GE(anim.frame(), 25);
    }
    EXPECT_EQ(highest, 39);
}

TEST(DrawRules, WorldBankPaths)
{
    struct Case {
        std::int32_t world;
        std::uint64_t width;
        char const* subjects; // none: no banks
        char const* objects;
    };
    Case const cases[] = {
        { 1, 800, "spr/HoggarSujets64.spr", "spr/HoggarObjets.SPR" },
        { 3, 640, "spr/BagdadSujets52.spr", "spr/BagdadObjets.SPR" },
        { 2, 1024, "spr/LDMSujets80.spr", "spr/LDMObjets.SPR" },
        { 4, 1280, "spr/PaleoSujets52.spr", "spr/PaleoObjets.SPR" },
        { 5, 800, "spr/InterSujets64.spr", "spr/InterObjets.SPR" },
        { 0, 800, nullptr, nullptr },
        { 6, 800, nullptr, nullptr },
        { -1, 800, nullptr, nullptr },
    };
    for (auto const& c : cases) {
        auto const paths = draw::world_bank_paths(c.world, c.width);
        ASSERT_EQ(paths.has_value(), c.subjects != nullptr) << c.world;
        if (!paths)
            continue;
        EXPECT_EQ((*paths)[0], c.objects);
        EXPECT_EQ((*paths)[1], std::string(c.objects).replace(std::string(c.objects).size() - 4, 0, "EnMain"));
        EXPECT_EQ((*paths)[2], c.subjects);
    }
}

// ---- The map's copy of the view --------------------------------------------

TEST(CarteWarpInto, NearestNeighbourRowsAndColumns)
{
    struct Case {
        std::uint64_t w, h;
        std::vector<std::array<std::uint64_t, 4>> at; // destination row, column → source row, column
    };
    Case const cases[] = {
        { 640, 480, { { 0, 0, 0, 0 }, { 599, 799, 479, 639 }, { 300, 400, 240, 320 }, { 5, 5, 4, 4 } } },
        { 640, 320, { { 599, 799, 319, 639 }, { 1, 1, 0, 0 }, { 2, 2, 1, 1 }, { 300, 401, 160, 320 } } },
        { 1024, 768, { { 599, 799, 766, 1022 }, { 1, 1, 1, 1 }, { 3, 3, 3, 3 } } },
        { 800, 600, { { 0, 0, 0, 0 }, { 599, 799, 599, 799 }, { 123, 456, 123, 456 } } },
    };
    for (auto const& c : cases) {
        std::vector<std::uint32_t> source(c.w * c.h);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<std::uint32_t>(i);
        std::vector<std::uint32_t> out(800 * 600, 0xDEAD);
        ASSERT_TRUE(carte_warp_into::sample(source, c.w, c.h, out)) << c.w << "x" << c.h;
        for (auto const& [i, j, row, column] : c.at)
            EXPECT_EQ(out[i * 800 + j], row * c.w + column) << c.w << "x" << c.h << " at " << i << "," << j;
        // The 16-bit form takes the same pixels.
        std::vector<std::uint16_t> source16(source.size());
        std::ranges::transform(source, source16.begin(), [](std::uint32_t v) { return std::uint16_t(v * 40503u); });
        std::vector<std::uint16_t> out16(800 * 600);
        ASSERT_TRUE(carte_warp_into::sample(source16, c.w, c.h, out16));
        for (std::size_t k = 0; k < out.size(); k += 997)
            EXPECT_EQ(out16[k], std::uint16_t(out[k] * 40503u));
    }
}

TEST(CarteWarpInto, RefusesWhatDoesNotHoldItsSize)
{
    std::vector<std::uint32_t> source(640 * 480, 7);
    std::vector<std::uint32_t> out(800 * 600, 1);
    EXPECT_FALSE(carte_warp_into::sample(std::span(source).first(640 * 480 - 1), 640, 480, out));
    EXPECT_FALSE(carte_warp_into::sample(source, 0, 480, out));
    EXPECT_FALSE(carte_warp_into::sample(source, 640, 0, out));
    EXPECT_FALSE(carte_warp_into::sample(source, std::uint64_t(1) << 62, 8, out)); // a size product past 64 bits
    EXPECT_FALSE(carte_warp_into::sample(source, 640, 480, std::span(out).first(800 * 600 - 1)));
    EXPECT_TRUE(std::ranges::all_of(out, [](std::uint32_t v) { return v == 1; }));
}

// ---- Interface sprites -----------------------------------------------------

namespace w = quelvara_test_support::q3spr;

// A plain bank of one 6x4 sprite of palette index 9, hot spot (1, 1).
spr::Bank small_bank(bool out32)
{
    w::BankSpec spec;
    spec.flags = 120;
    for (std::uint32_t i = 0; i < 256; ++i)
        spec.palette32[i] = i * 0x010305u;
    w::Sprite s;
    s.width = 6;
    s.hot_x = 1;
    s.hot_y = 1;
    for (int row = 0; row < 4; ++row)
        s.rows.push_back({ w::colour({ 9, 9, 9, 9, 9, 9 }) });
    spec.sprites.push_back(s);
    return *spr::Bank::parse(w::write_bank(spec), out32);
}

TEST(InterfaceSprites, OpacityChoosesNothingWholeOrBlended)
{
    auto const bank = small_bank(true);
    std::uint32_t const ink = bank.palette()[9];
    std::uint32_t const paper = 0x00204060;
    struct Case {
        float opacity;
        std::optional<std::uint32_t> level; // none: the sprite whole
        bool drawn;
    };
    Case const cases[] = { { 0.0f, {}, false }, { -1.0f, {}, false }, { 1.0f, {}, true }, { 7.5f, {}, true }, { 0.5f, 15, true },
        { 0.99f, 30, true }, { 0.01f, 0, true } };
    for (auto const& c : cases) {
        std::vector<std::uint32_t> pixels(20 * 10, paper);
        inventory::aff_at(pixels, 20, 10, bank, 0, c.opacity, 5, 3);
        std::uint32_t expected = c.drawn ? ink : paper;
        if (c.level) {
            std::vector<std::uint32_t> blended(20 * 10, paper);
            bank.draw_trs(inventory::whole(std::span(blended), 20, 10), true, 5, 3, 0, *c.level);
            expected = blended[2 * 20 + 4];
        }
        // The hot spot (1, 1) at (5, 3): the sprite covers columns 4 to 9, rows 2 to 5.
        EXPECT_EQ(pixels[2 * 20 + 4], expected) << c.opacity;
        EXPECT_EQ(pixels[5 * 20 + 9], expected) << c.opacity;
        EXPECT_EQ(pixels[1 * 20 + 4], paper) << c.opacity;
        EXPECT_EQ(pixels[2 * 20 + 10], paper) << c.opacity;
    }
    // Centred on (10, 5): drawn at (7, 3), hot spot included.
    std::vector<std::uint16_t> p16(20 * 10, 0);
    auto const bank16 = small_bank(false);
    inventory::aff_centre(p16, 20, 10, bank16, 0, 1.0f, 10, 5);
    EXPECT_EQ(p16[2 * 20 + 6], std::uint16_t(bank16.palette()[9]));
    EXPECT_EQ(p16[2 * 20 + 5], 0);
    // A missing sprite, a picture smaller than its size: nothing, no fault.
    inventory::aff_centre(p16, 20, 10, bank16, 3, 1.0f, 10, 5);
    std::vector<std::uint16_t> tiny(5, 0);
    inventory::aff_at(tiny, 20, 10, bank16, 0, 1.0f, 0, 0);
    EXPECT_TRUE(std::ranges::all_of(tiny, [](std::uint16_t v) { return v == 0; }));
}

// ---- Generated folders drawn -----------------------------------------------

using test_world::World;
namespace cube_gaps = quelvara_test_support::cube_gaps;

// Depth by the fix switches on a folder without configuration file.
constexpr std::uint32_t kRgb565 = kDefaultFixes;
constexpr std::uint32_t kXrgb = kAllFixes;

// A game in `Warp` mode showing the first view's cube.
Game showing_cube(World const& w, std::uint32_t fixes)
{
    auto g = w.game(fixes);
    g.new_game();
    EXPECT_EQ(g.mode(), Mode::Warp);
    auto cube = g.read_cube("hg0101.hnm");
    EXPECT_TRUE(cube && px::complete(*cube));
    if (cube)
        g.show_faces(std::move(*cube));
    return g;
}

// The frame's pixels widened to 32 bits (RGB565 kept as its value).
std::vector<std::uint32_t> pixels_of(Game const& g)
{
    if (auto const* p = g.surface().p32())
        return *p;
    auto const* p = g.surface().p16();
    return std::vector<std::uint32_t>(p->begin(), p->end());
}

std::uint32_t pixel(Game const& g, std::uint64_t x, std::uint64_t y)
{
    std::size_t const at = y * g.view_width() + x;
    if (auto const* p = g.surface().p32())
        return p->at(at);
    return g.surface().p16()->at(at);
}

std::uint32_t in_depth(Game const& g, std::uint32_t argb) { return g.surface().is32() ? argb : px::rgb565_of(argb); }

std::array<std::array<std::uint64_t, 2>, 9> cross_at(Game const& g)
{
    std::uint64_t const x = g.view_width() / 2;
    std::uint64_t const y = g.view_height() / 2;
    return { { { x, y - 2 }, { x, y - 1 }, { x - 2, y }, { x - 1, y }, { x, y }, { x + 1, y }, { x + 2, y }, { x, y + 1 }, { x, y + 2 } } };
}

bool logged(Game const& g, Level level, std::string_view text)
{
    return std::ranges::count(g.events(), Logged { level, std::string(text) }) == 1;
}

std::string png_of(Game const& g, fs::path const& path)
{
    auto const bytes = g.surface().is32()
        ? quelvara_formats::png::encode_xrgb8888(*g.surface().p32(), g.view_width(), g.view_height())
        : quelvara_formats::png::encode_rgb565(*g.surface().p16(), g.view_width(), g.view_height());
    quelvara_testing::write_file(path, bytes);
    return quelvara_testing::shell_quote(path.string());
}

TEST(DrawWarp, AFirstCubeThatCannotBeDecodedIsDrawnGrey)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    // The first view's cube does not decode: entering the view reads a flat
    // grey cube in its place, and the view is drawn (the start page does
    // not stay on the screen while the game goes on unseen).
    quelvara_testing::write_file(w.datas("warp/Warp512/hoggar/hg0101.hnm"), std::string_view("HNM6 but not a cube"));
    auto g = w.game(kXrgb);
    g.new_game();
    ASSERT_EQ(g.current_view(), 1);
    ASSERT_TRUE(px::complete(g.faces()));
    auto const& faces = std::get<px::Faces32>(g.faces());
    for (auto const& face : faces)
        EXPECT_TRUE(std::ranges::all_of(face, [](std::uint32_t v) { return v == px::kUndecodableGrey; }));
    EXPECT_TRUE(g.draw_warp_only());
    // All grey but the white cross at the centre.
    auto const p = pixels_of(g);
    auto const grey = std::ranges::count_if(p, [](std::uint32_t v) { return (v & 0xFFFFFF) == (px::kUndecodableGrey & 0xFFFFFF); });
    EXPECT_GT(grey, static_cast<std::ptrdiff_t>(p.size() * 9 / 10));
    EXPECT_EQ(g.camera().fpu, 2);
}

TEST(DrawWarp, PanoramaInBothDepthsWithTheWhiteCross)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("identify");
    QUELVARA_REQUIRE_TOOL("compare");
    World w("--cursors full");
    quelvara_testing::TempDir out;
    std::vector<std::string> pictures;
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        auto g = showing_cube(w, fixes);
        ASSERT_EQ(g.surface().is32(), fixes == kXrgb);
        ASSERT_TRUE(g.draw_warp_only());
        EXPECT_EQ(g.view_width(), 800u);
        auto const p = pixels_of(g);
        std::set<std::uint32_t> colours(p.begin(), p.end());
        EXPECT_GT(colours.size(), 16u);
        // The renderer leaves its precision byte in the camera and the script.
        EXPECT_EQ(g.camera().fpu, 2);
        EXPECT_EQ(g.script()->precision, 2);
        // Nothing under the centre: a white cross and no cursor frame.
        for (auto const& [x, y] : cross_at(g))
            EXPECT_EQ(pixel(g, x, y), in_depth(g, 0xFFFFFFFF)) << x << "," << y;
        EXPECT_EQ(g.drawing().cursor.range(), (draw::CursorRange { 0, 0 }));
        EXPECT_EQ(g.drawing().centre, draw::CentreHit {});
        pictures.push_back(png_of(g, out / (fixes == kXrgb ? "xrgb.png" : "rgb565.png")));
        // ImageMagick counts the same colours.
        auto const counted = quelvara_testing::run("identify -format %k " + pictures.back());
        EXPECT_EQ(counted.out, std::to_string(colours.size()));
    }
    // The two depths show one picture, up to RGB565's steps.
    auto const differ = quelvara_testing::run("compare -metric AE -fuzz 4% " + pictures[0] + " " + pictures[1] + " null: 2>&1");
    EXPECT_EQ(differ.out, "0") << differ.out;
}

TEST(DrawWarp, CubeSeamsSwitchReachesThePanoramaRenderer)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    auto plain = showing_cube(w, kXrgb);
    ASSERT_TRUE(plain.draw_warp_only());
    EXPECT_TRUE(plain.drawing().renderer.shared_clip_points); // on by default
    auto const today = pixels_of(plain);
    for (bool on : { false, true }) {
        SCOPED_TRACE(on ? "on" : "off");
        auto g = w.game(kXrgb);
        g.set_fix_cube_seams(on);
        g.new_game();
        auto cube = g.read_cube("hg0101.hnm");
        ASSERT_TRUE(cube && px::complete(*cube));
        g.show_faces(std::move(*cube));
        ASSERT_TRUE(g.draw_warp_only());
        EXPECT_EQ(g.fixes().cube_seams, on ? 1 : 0);
        EXPECT_EQ(g.drawing().renderer.shared_clip_points, on);
        if (on) {
            EXPECT_EQ(pixels_of(g), today);
        }
        for (auto const& view : cube_gaps::kGapViews) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(view.fpu) << " yaw " << view.yaw << " pitch " << view.pitch);
            auto const drawn = cube_gaps::draw_gap_view(g.drawing().renderer, view);
            ASSERT_TRUE(drawn.drawn);
            EXPECT_EQ(drawn.undrawn, on ? 0u : 1u);
            EXPECT_EQ(drawn.known_pixel_undrawn, !on);
        }
    }
}

TEST(DrawWarp, TheCursorSwitchHidesOnlyTheCross)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    quelvara_testing::write_file(w.datas("Quelvara3.cfg"), std::string_view("Cursor\t\t= false\r\nWarpRes\t\t= 512\r\n"));
    auto g = showing_cube(w, kRgb565);
    ASSERT_FALSE(g.startup().config.cursor);
    ASSERT_TRUE(g.draw_warp_only());
    int white = 0;
    for (auto const& [x, y] : cross_at(g))
        white += pixel(g, x, y) == 0xFFFF;
    EXPECT_EQ(white, 0);
}

TEST(DrawWarp, TheFrameStepDrawsTheView)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    auto g = showing_cube(w, kRgb565);
    g.step(0.1);
    auto const p = pixels_of(g);
    EXPECT_GT(std::ranges::count_if(p, [](std::uint32_t v) { return v != 0; }), static_cast<std::ptrdiff_t>(p.size() / 2));
    // Game 3 never smooths the view between camera steps.
    EXPECT_EQ(g.render_matrix(), g.camera().matrix());
}

// A view drawn again from the same camera puts the kept cube back: the same
// bytes as drawing it, over whatever was drawn on the view since; other
// faces are drawn, not the kept ones.
TEST(DrawWarp, AStillViewPutsTheKeptCubeBackAndOtherFacesAreDrawn)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        SCOPED_TRACE(fixes == kXrgb ? "xrgb" : "rgb565");
        auto g = showing_cube(w, fixes);
        // The first drawing sets the renderer's precision byte: the second
        // and third are drawn from the same values, the third is kept.
        ASSERT_TRUE(g.draw_warp_only());
        ASSERT_TRUE(g.draw_warp_only());
        EXPECT_FALSE(g.drawing().kept_cube.kept);
        auto const drawn = pixels_of(g);
        ASSERT_TRUE(g.draw_warp_only());
        EXPECT_TRUE(g.drawing().kept_cube.kept);
        EXPECT_EQ(pixels_of(g), drawn);
        // Sprites over the view are covered again as a drawing covers them.
        g.world_banks();
        auto const* hand = g.drawing().banks.in_hand.get();
        ASSERT_NE(hand, nullptr);
        for (std::int32_t at : { 0, 150, 390, 560 })
            g.draw_spr_maybe("main", hand, 0, at, at, 1.0f);
        ASSERT_NE(pixels_of(g), drawn);
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_TRUE(g.draw_warp_only());
            EXPECT_TRUE(g.drawing().kept_cube.kept);
            EXPECT_EQ(pixels_of(g), drawn) << frame;
            EXPECT_EQ(g.camera().fpu, 2);
        }
        // Other faces: drawn, all grey but the cross.
        g.show_faces(px::grey_cube(px::kCubeEdge, fixes == kXrgb ? 1 : 0));
        ASSERT_TRUE(g.draw_warp_only());
        EXPECT_FALSE(g.drawing().kept_cube.kept);
        auto const p = pixels_of(g);
        auto const grey_value = in_depth(g, px::kUndecodableGrey) & 0xFFFFFF;
        auto const grey = std::ranges::count_if(p, [&](std::uint32_t v) { return (v & 0xFFFFFF) == grey_value; });
        EXPECT_EQ(static_cast<std::size_t>(grey), p.size() - cross_at(g).size());
    }
}

// Frame steps at 60 Hz in a view nobody turns draw the cube once or twice
// and then put the kept one back, frame after frame.
TEST(DrawWarp, FrameStepsInAStillViewKeepTheCube)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        SCOPED_TRACE(fixes == kXrgb ? "xrgb" : "rgb565");
        auto g = showing_cube(w, fixes);
        int kept = 0;
        for (int frame = 1; frame <= 60; ++frame) {
            g.step(frame / 60.0);
            ASSERT_EQ(g.mode(), Mode::Warp);
            kept += g.drawing().kept_cube.kept;
        }
        EXPECT_GE(kept, 55);
    }
}

TEST(DrawWarp, ObjectInHandDrawnCentredUnderTheCross)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        auto g = showing_cube(w, fixes);
        g.run_command("set (OBJETENMAIN=CLE)");
        ASSERT_EQ(g.script()->hand_sprite, 1);
        ASSERT_TRUE(g.draw_warp_only());
        auto const* hand = g.drawing().banks.in_hand.get();
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(g.drawing().banks.loaded_world, 1);
        // Sprite 1 (24x20, index 61) centred on (400, 300): columns 388 to 411, rows 290 to 309.
        std::uint32_t const ink = g.surface().is32() ? hand->palette()[61] : std::uint16_t(hand->palette()[61]);
        EXPECT_EQ(pixel(g, 388, 290), ink);
        EXPECT_EQ(pixel(g, 411, 309), ink);
        EXPECT_NE(pixel(g, 387, 290), ink);
        EXPECT_NE(pixel(g, 412, 309), ink);
        EXPECT_EQ(pixel(g, 400, 300), in_depth(g, 0xFFFFFFFF)); // the cross over it
        // An empty hand draws nothing there.
        g.run_command("set (OBJETENMAIN=0)");
        ASSERT_TRUE(g.draw_warp_only());
        EXPECT_NE(pixel(g, 388, 290), ink);
    }
}

TEST(DrawWarp, TheFrameStepDrawsTheWarpCursorCentred)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        auto g = showing_cube(w, fixes);
        g.set_warp_cursor(1);
        ASSERT_EQ(g.drawing().warp_cursor, 1);
        g.step(0.1);
        auto const* hand = g.drawing().banks.in_hand.get();
        ASSERT_NE(hand, nullptr);
        // Sprite 1 (24x20, index 61) centred on (400, 300), over the cross.
        std::uint32_t const ink = g.surface().is32() ? hand->palette()[61] : std::uint16_t(hand->palette()[61]);
        EXPECT_EQ(pixel(g, 388, 290), ink);
        EXPECT_EQ(pixel(g, 400, 300), ink);
        EXPECT_EQ(pixel(g, 411, 309), ink);
        EXPECT_NE(pixel(g, 387, 290), ink);
        // Cleared, the next frame shows the view there again.
        g.reset_warp_cursor();
        g.step(0.2);
        EXPECT_NE(pixel(g, 388, 290), ink);
    }
}

TEST(DrawWarp, WorldBanksLoadOncePerWorld)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* options;
        char const* subjects;
    };
    Case const cases[] = { { "--cfg 640x480", "spr/BagdadSujets52.spr" }, { "--cfg absent", "spr/BagdadSujets64.spr" } };
    for (auto const& c : cases) {
        World w(c.options);
        auto g = w.game(kRgb565);
        g.world_banks();
        auto const& banks = g.drawing().banks;
        EXPECT_NE(banks.objects, nullptr);
        EXPECT_NE(banks.in_hand, nullptr);
        EXPECT_NE(banks.subjects, nullptr);
        ASSERT_NE(banks.arrows, nullptr);
        EXPECT_FALSE(banks.objects->out32());
        auto const arrows = banks.arrows;
        g.set_monde(3);
        g.world_banks();
        EXPECT_TRUE(logged(g, Level::Warn, "spr/BagdadObjets.SPR: not found")) << c.options;
        EXPECT_TRUE(logged(g, Level::Warn, "spr/BagdadObjetsEnMain.SPR: not found")) << c.options;
        EXPECT_TRUE(logged(g, Level::Warn, std::string(c.subjects) + ": not found")) << c.options;
        EXPECT_EQ(banks.objects, nullptr);
        EXPECT_EQ(banks.arrows, arrows); // kept across worlds
        auto const events = g.events().size();
        g.world_banks(); // the same world: nothing read again
        EXPECT_EQ(g.events().size(), events);
        g.set_monde(9); // a world without banks: nothing to read
        g.world_banks();
        EXPECT_EQ(g.events().size(), events);
        EXPECT_EQ(banks.in_hand, nullptr);
        EXPECT_EQ(banks.arrows, arrows);
    }
}

TEST(DrawWarp, WarpCursorOnlyForSpritesOfTheHandBank)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    auto g = w.game(kRgb565);
    g.start_trace();
    g.set_warp_cursor(-1);
    EXPECT_TRUE(logged(g, Level::Warn, "SetCurseurWarp: no sprite -1"));
    EXPECT_EQ(g.drawing().warp_cursor, std::nullopt);
    g.set_warp_cursor(2);
    EXPECT_EQ(g.drawing().warp_cursor, 2);
    g.set_warp_cursor(3); // the bank has sprites 0 to 2
    EXPECT_TRUE(logged(g, Level::Warn, "SetCurseurWarp: no sprite 3"));
    EXPECT_EQ(g.drawing().warp_cursor, 2);
    g.reset_warp_cursor();
    EXPECT_EQ(g.drawing().warp_cursor, std::nullopt);
    EXPECT_EQ(*g.trace(), (std::vector<std::string> { "cursor set -1", "cursor set 2", "cursor set 3", "cursor reset" }));
}

TEST(DrawWarp, SpriteHelpersDrawAndTrace)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    auto g = w.game(kXrgb);
    g.world_banks();
    auto const* hand = g.drawing().banks.in_hand.get();
    ASSERT_NE(hand, nullptr);
    g.start_trace();
    g.draw_spr_maybe("main", hand, 0, 10, 20, 1.0f);
    g.draw_spr_maybe("main", hand, 2, std::nullopt, 100, 1.0f); // no stored position: outside the frame
    g.draw_spr_maybe("main", nullptr, 0, 50, 50, 1.0f);
    g.draw_spr_maybe("main", hand, 0, 300, 300, 0.5f);
    g.draw_spr_centre("centre", *hand, 1, 100, 100);
    g.draw_spr_centre("centre", *hand, 7, 100, 100); // no such sprite
    EXPECT_EQ(*g.trace(), (std::vector<std::string> { "aff main#0@10,20*0000803f", "aff main#2@def,100*0000803f",
        "aff main#0@50,50*0000803f", "aff main#0@300,300*0000003f", "affc centre#1@100,100", "aff centre#1@88,90*0000803f",
        "affc centre#7@100,100" }));
    auto const ink = [&](std::uint32_t n) { return hand->palette()[60 + n]; };
    EXPECT_EQ(pixel(g, 10, 20), ink(0));
    EXPECT_EQ(pixel(g, 33, 39), ink(0));
    EXPECT_EQ(pixel(g, 34, 39), 0u);
    EXPECT_EQ(pixel(g, 0, 100), 0u);
    EXPECT_EQ(pixel(g, 50, 50), 0u);
    EXPECT_EQ(pixel(g, 88, 90), ink(1));
    EXPECT_EQ(pixel(g, 87, 90), 0u);
    // Half opacity: the blend of level 15 over black.
    std::uint32_t const half = pixel(g, 300, 300);
    EXPECT_NE(half, 0u);
    EXPECT_NE(half, ink(0));
}

} // namespace

namespace {

// The lamp of `--anims centre` in view 1: a clickable object animation
// covering texels 224 to 287 of every face. The view is entered looking a
// quarter round from the first axis, level, so that the lamp lies under
// the centre.
void enter_facing_lamp(Game& g) { g.enter_view(1, float(std::numbers::pi / 2), 0.0f); }

Game with_lamp(World const& w, std::uint32_t fixes)
{
    auto g = showing_cube(w, fixes);
    enter_facing_lamp(g);
    return g;
}

TEST(DrawWarp, AnimationUnderTheCentreIsDrawnHitAndGivesTheObjectCursor)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full --anims centre");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        auto g = with_lamp(w, fixes);
        auto const lamp = std::ranges::find_if(g.slots().slots(), [](auto const& s) { return s.name == "LAMPA1001000"; });
        ASSERT_NE(lamp, g.slots().slots().end());
        ASSERT_TRUE(lamp->visible);
        auto const& palette = lamp->bank->palette();
        auto const ink = [&](std::size_t i) { return g.surface().is32() ? palette[i] : std::uint16_t(palette[i]); };

        ASSERT_TRUE(g.draw_warp_only());
        // The lamp's frame 0 is composited into the cube around the centre.
        EXPECT_EQ(pixel(g, 420, 320), ink(150));
        EXPECT_EQ(pixel(g, 380, 330), ink(150));
        EXPECT_NE(pixel(g, 10, 10), ink(150));
        // An object of click kind 1 under the centre.
        EXPECT_EQ(g.drawing().centre, (draw::CentreHit { true, 1, 1 }));
        for (auto const& [x, y] : cross_at(g))
            EXPECT_EQ(pixel(g, x, y), in_depth(g, 0xFF00FF00)) << x << "," << y;
        // The object cursor: frame 13 of the interface bank, its hot spot
        // (8, 8) placed at (392, 292), so covering columns 384 to 399 and
        // rows 284 to 299.
        EXPECT_EQ(g.drawing().cursor.range(), draw::kObjectQ3);
        auto const cursor_ink = [&](std::uint32_t k) { return ink(100 + k); };
        EXPECT_EQ(pixel(g, 384, 284), cursor_ink(13));
        EXPECT_EQ(pixel(g, 399, 299), cursor_ink(13));
        EXPECT_NE(pixel(g, 383, 284), cursor_ink(13));
    }
}

// The animations are drawn into the cube's faces for the drawing only: the
// faces are as they were after it, and the next drawing shows them again.
TEST(DrawWarp, TheCubeIsPutBackAfterItsAnimationsAreDrawn)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full --anims centre");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        auto g = with_lamp(w, fixes);
        auto const faces = g.faces();
        ASSERT_TRUE(g.draw_warp_only());
        auto const& palette = g.slots().slots().back().bank->palette();
        auto const ink = g.surface().is32() ? palette[150] : std::uint16_t(palette[150]);
        EXPECT_EQ(pixel(g, 420, 320), ink) << "the lamp is drawn";
        EXPECT_TRUE(g.faces() == faces) << "the faces are put back";
        ASSERT_TRUE(g.draw_warp_only());
        EXPECT_EQ(pixel(g, 420, 320), ink) << "the lamp is drawn again";
        EXPECT_TRUE(g.faces() == faces);
    }
}

TEST(DrawWarp, TicksStepTheAnimationAndTheCursorAdvances)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full --anims centre");
    auto g = with_lamp(w, kXrgb);
    auto const& palette = g.slots().slots().back().bank->palette();
    // The first step at 0.1 s runs one script tick: the frame drawn still
    // shows frame 0, and the slots then step to frame trunc(0.1 × 15) = 1.
    g.step(0.1);
    EXPECT_EQ(pixel(g, 420, 320), palette[150]);
    EXPECT_EQ(g.slots().slots().back().frame, 1);
    std::int32_t const cursor = g.drawing().cursor.frame();
    EXPECT_EQ(cursor, 14); // drawn at 13, advanced: 0.1 s since the clock's start
    // No tick due at 0.11 s: frame 1 is drawn, the slots do not step, and the
    // cursor waits for 1/15 s after its last advance.
    g.step(0.11);
    EXPECT_EQ(pixel(g, 420, 320), palette[151]);
    EXPECT_EQ(g.slots().slots().back().frame, 1);
    EXPECT_EQ(g.drawing().cursor.frame(), 14);
    EXPECT_EQ(pixel(g, 384, 284), palette[114]);
    g.step(0.18);
    EXPECT_EQ(g.drawing().cursor.frame(), 15);
}

TEST(DrawWarp, HiddenAnimationsAreNeitherDrawnNorHit)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full --anims centre");
    auto g = with_lamp(w, kRgb565);
    g.slot_hide(g.slots().slots().back().owner_id, 2);
    auto const& palette = g.slots().slots().back().bank->palette();
    ASSERT_TRUE(g.draw_warp_only());
    EXPECT_NE(pixel(g, 420, 320), std::uint16_t(palette[150]));
    EXPECT_EQ(g.drawing().centre, draw::CentreHit {});
    // The view's zone of kind 1 behind the lamp decides alone: a blue cross
    // and the move cursor.
    ASSERT_TRUE(g.views().zone_under_centre);
    EXPECT_EQ(g.drawing().cursor.range(), draw::kMoveQ3);
    EXPECT_EQ(pixel(g, 400, 300), px::rgb565_of(0xFF0000FF));
}

} // namespace

namespace {

TEST(DrawHostile, FacesTheRendererCannotTakeLeaveOnlyTheCross)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* what;
        std::uint32_t fixes;
        std::size_t edge;
        std::uint32_t depth;
        std::uint32_t white;
        std::ptrdiff_t warnings; // "panorama not drawn: ..."
    };
    Case const cases[] = {
        { "16-bit faces on a 32-bit frame", kXrgb, 512, 0, 0xFFFFFFFF, 0 }, // logged at debug level only
        { "faces of 256 texels", kRgb565, 256, 0, 0xFFFF, 1 },              // warned once
    };
    for (auto const& c : cases) {
        World w("--cursors full");
        auto g = w.game(c.fixes);
        g.new_game();
        g.show_faces(px::missing_cube(c.edge, c.depth));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(g.draw_warp_only()) << c.what;
        auto const warned = std::ranges::count_if(g.events(), [](Logged const& l) { return l.text.starts_with("panorama not drawn: "); });
        EXPECT_EQ(warned, c.warnings) << c.what;
        auto const p = pixels_of(g);
        EXPECT_EQ(std::ranges::count(p, c.white), 9) << c.what;
        EXPECT_EQ(std::ranges::count(p, 0u), static_cast<std::ptrdiff_t>(p.size() - 9)) << c.what;
    }
}

TEST(DrawHostile, UnreadableWorldBanksAreAbsentWithTheirWarning)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--cursors full");
    quelvara_testing::write_file(w.datas("spr/HoggarObjetsEnMain.SPR"), std::string_view("SPRZELK "));
    fs::remove(w.datas("spr/fleche.SPR"));
    auto g = showing_cube(w, kRgb565);
    g.run_command("set (OBJETENMAIN=CLE)");
    ASSERT_TRUE(g.draw_warp_only());
    EXPECT_TRUE(logged(g, Level::Warn, "spr/HoggarObjetsEnMain.SPR: not found"));
    EXPECT_TRUE(logged(g, Level::Warn, "spr/fleche.SPR: not found"));
    EXPECT_EQ(g.drawing().banks.in_hand, nullptr);
    EXPECT_NE(g.drawing().banks.objects, nullptr);
    g.set_warp_cursor(0); // no hand bank: refused
    EXPECT_TRUE(logged(g, Level::Warn, "SetCurseurWarp: no sprite 0"));
}

TEST(DrawHostile, TheHostileFolderDrawsWithoutFault)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    World w("--variant hostile");
    for (std::uint32_t fixes : { kRgb565, kXrgb }) {
        auto g = w.game(fixes);
        g.new_game();
        g.enter_view(1, float(-std::numbers::pi / 2), 0.0f); // looking straight at one face, no zone there
        ASSERT_FALSE(g.views().zone_under_centre);
        // The cube named "..\..\escape.hnm" stays inside its world folder:
        // it is missing there, and the debug colours stand in.
        auto cube = g.read_cube("..\\..\\escape.hnm");
        ASSERT_TRUE(cube);
        g.show_faces(std::move(*cube));
        g.load_slots(1, {}); // a bank whose count lies, one cut inside its sprite
        for (int i = 1; i <= 10; ++i)
            g.step(i / 15.0);
        EXPECT_TRUE(g.draw_warp_only());
        auto const p = pixels_of(g);
        std::set<std::uint32_t> colours(p.begin(), p.end());
        // One flat debug face fills the view, under the white cross; the
        // cube the name would reach outside its folder has many colours.
        EXPECT_EQ(colours.size(), 2u);
        EXPECT_TRUE(colours.contains(in_depth(g, 0xFFFFFFFF)));
    }
}

} // namespace

namespace {

TEST(DrawHostile, TinyViewsKeepTheCrossAndCursorInside)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    struct Case {
        char const* resolution;
        std::uint64_t w, h;
        std::size_t white; // cross pixels inside the view
    };
    Case const cases[] = { { "3 0", 3, 1, 3 }, { "0 0", 1, 1, 1 }, { "2 5", 2, 5, 5 } };
    for (auto const& c : cases) {
        World w("--cursors full --anims centre");
        quelvara_testing::write_file(w.datas("Quelvara3.cfg"), "Resolution\t\t= " + std::string(c.resolution) + "\r\nWarpRes\t\t= 512\r\n");
        auto g = w.game(kRgb565);
        ASSERT_EQ(g.view_width(), c.w) << c.resolution;
        ASSERT_EQ(g.view_height(), c.h) << c.resolution;
        g.new_game();
        g.show_faces(px::missing_cube(512, 0));
        enter_facing_lamp(g); // the same cube path: the faces stay
        EXPECT_TRUE(g.draw_warp_only());
        auto const p = pixels_of(g);
        ASSERT_EQ(p.size(), c.w * c.h);
        // The lamp lies under the centre: a green cross, and the cursor
        // sprite clipped away or drawn inside the view.
        EXPECT_EQ(g.drawing().centre.hit, true) << c.resolution;
        EXPECT_GE(static_cast<std::size_t>(std::ranges::count(p, 0x07E0u)), std::min<std::size_t>(c.white, 1)) << c.resolution;
    }
}

} // namespace

} // namespace core_draw_test
