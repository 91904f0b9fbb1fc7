// Films and video sprites: the path fallback, the film screen's layout by
// table, the generated films stepped by the clock and drawn (with and
// without an alpha companion), and films that cannot play ending at once.
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/draw/movie.h"

#include "test_pictures.h"

#include "quelvara_data/files.h"
#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace draw_movie_test {

namespace {

namespace movie = quelvara4_engine::movie;
namespace canvas = quelvara4_engine::canvas;
namespace camera = quelvara4_engine::camera;
namespace package = quelvara4_engine::package;
using quelvara4_data::files::Q4Files;
using quelvara4_engine::PixelBox;
using quelvara4_engine::layout::Rect;
using Bytes = std::vector<std::uint8_t>;

// The map is taken by value so that each byte vector can be moved into the in-memory source
// instead of copied. Map keys are unique, so no path is inserted twice.
Q4Files memory(std::map<std::string, Bytes> files)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    for (auto& [path, bytes] : files)
        mem->insert(path, std::move(bytes));
    return Q4Files(mem);
}

// ---------------------------------------------------------------------------
// resolve

struct ResolveCase {
    // This is the path as a caller would ask for it, before any variant folder is tried.
    char const* path;
    // An empty optional means that neither the path nor a variant of it exists.
    std::optional<std::string> expected;
};

class Q4MovieResolve : public ::testing::TestWithParam<ResolveCase> { };

TEST_P(Q4MovieResolve, TriesThePathThenItsVariants)
{
    // One byte per file is enough, because only the returned paths are compared. Both and Mac lie
    // in more than one place on purpose: they pin the order, the plain path first, then PC-MacOSX,
    // then HD.
    auto files = memory({
        { "Videos/Both.ogv", { 1 } },
        { "Videos/PC-MacOSX/Both.ogv", { 1 } },
        { "Videos/PC-MacOSX/Mac.ogv", { 1 } },
        { "Videos/HD/Mac.ogv", { 1 } },
        { "Videos/HD/Wide.ogv", { 1 } },
        { "PC-MacOSX/Bare.ogv", { 1 } },
        { "HD/Bare.ogv", { 1 } },
        { "HD/Top.ogv", { 1 } },
    });
    EXPECT_EQ(movie::resolve(files, GetParam().path), GetParam().expected) << GetParam().path;
}

// The variant folder goes just before the file name, so Videos/Mac.ogv becomes
// Videos/PC-MacOSX/Mac.ogv, while Bare.ogv, which has no folder, gets it at the front. Mac also
// exists under HD, which must lose. An empty path has to give no result rather than match a
// folder.
INSTANTIATE_TEST_SUITE_P(Table, Q4MovieResolve,
    ::testing::Values(ResolveCase { "Videos/Both.ogv", "Videos/Both.ogv" },
        ResolveCase { "Videos/Mac.ogv", "Videos/PC-MacOSX/Mac.ogv" }, ResolveCase { "Videos/Wide.ogv", "Videos/HD/Wide.ogv" },
        ResolveCase { "Bare.ogv", "PC-MacOSX/Bare.ogv" }, ResolveCase { "Top.ogv", "HD/Top.ogv" },
        ResolveCase { "Videos/None.ogv", std::nullopt }, ResolveCase { "", std::nullopt }));

// ---------------------------------------------------------------------------
// MovieLayout

struct LayoutCase {
    // The six numbers are three width and height pairs, passed to MovieLayout::make in this order.
    std::array<std::uint32_t, 6> args; // frame, video, button sizes
    movie::MovieLayout expected;
};

class Q4MovieLayout : public ::testing::TestWithParam<LayoutCase> { };

// The tolerance lets the table hold rounded decimals such as 163.33331. Four rectangles are
// compared for each case, so the label is what tells a reader which one failed.
void expect_near(Rect const& a, Rect const& b, char const* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.width, b.width, 1e-4) << what;
    EXPECT_NEAR(a.height, b.height, 1e-4) << what;
}

TEST_P(Q4MovieLayout, Rectangles)
{
    auto const& a = GetParam().args;
    auto got = movie::MovieLayout::make(a[0], a[1], a[2], a[3], a[4], a[5]);
    auto const& e = GetParam().expected;
    expect_near(got.around, e.around, "around");
    expect_near(got.video, e.video, "video");
    expect_near(got.button, e.button, "button");
    expect_near(got.snapped_button, e.snapped_button, "snapped button");
}

// For a 1000 × 500 frame, the outer rectangle grows by half a percent on each side: 5 across and
// 2.5 down, giving 1010 × 505. A 640 × 480 video fitted to height 505 is 505 × 4 / 3 = 673.33 wide
// and starts at (1000 − 673.33) / 2 = 163.33. The button starts at nine tenths of the width and a
// hundredth of the height. Snapping puts the button's centre on whole coordinates: 899.5 + 75 / 2
// = 937.
INSTANTIATE_TEST_SUITE_P(Table, Q4MovieLayout,
    ::testing::Values(
        LayoutCase { { 800, 600, 640, 480, 75, 75 },
            { { -4, -3, 808, 606 }, { -4, -3, 808, 606 }, { 719.99997, 6, 75, 75 }, { 719.5, 6.5, 75, 75 } } },
        // Pillarboxed and centred.
        LayoutCase { { 1000, 500, 640, 480, 75, 75 },
            { { -5, -2.5, 1010, 505 }, { 163.33331, -2.5, 673.33337, 505 }, { 899.99997, 5, 75, 75 },
                { 899.5, 5.5, 75, 75 } } },
        // Letterboxed.
        LayoutCase { { 640, 480, 200, 50, 10, 20 },
            { { -3.2, -2.4, 646.4, 484.8 }, { -3.2, 159.2, 646.4, 161.6 }, { 576, 4.8, 10, 20 },
                { 576, 5, 10, 20 } } },
        // A video of no height counts as square.
        LayoutCase { { 100, 100, 7, 0, 0, 0 },
            { { -0.5, -0.5, 101, 101 }, { -0.5, -0.5, 101, 101 }, { 90, 1, 0, 0 }, { 89, 1, 0, 0 } } },
        // An empty frame.
        LayoutCase { { 0, 0, 64, 48, 75, 75 },
            { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 75, 75 }, { -0.5, -0.5, 75, 75 } } }));

// ---------------------------------------------------------------------------
// The generated films

struct Films {
    // This source holds the films under the paths the tests ask for. The raw bytes of the intro
    // and its alpha are kept beside it so that a test can decode them separately and compare.
    Q4Files files;
    quelvara4_data::video::rgb::RgbTable table;
    Bytes intro;
    Bytes intro_alpha;
};

// Builds the shared set of films: one with an alpha companion, one without and found only under a
// variant folder, and one that exists but does not open as a video. The table comes from the
// generated executable, and the films need it to turn decoded frames into colours.
Films films(g4_world::Generated const& world)
{
    auto intro = world.read("Videos/Intro.ogv");
    // The companion is found by name, with .alpha placed before the extension, so both files must
    // keep matching names in the map below.
    auto alpha = world.read("Videos/Intro.alpha.ogv");
    auto t = quelvara4_data::video::rgb::RgbTable::from_exe(world.read("Quelvara Tidefall.exe"), world.table());
    // This has to be EXPECT, because a fatal ASSERT returns without a value and cannot be used in
    // a function that returns one. The code therefore goes on after a failure, and an empty table
    // is used in place of the missing one.
    EXPECT_TRUE(t);
    return Films {
        memory({
            { "Videos/Intro.ogv", intro },
            { "Videos/Intro.alpha.ogv", alpha },
            { "Videos/PC-MacOSX/Solo.ogv", intro }, // no alpha companion
            { "Videos/Broken.ogv", Bytes(300, 0x4F) },
        }),
        t ? *t : quelvara4_data::video::rgb::RgbTable {},
        intro,
        alpha,
    };
}

// Packs the four bytes of a texel with the first in the lowest place, so bytes 10, 20, 30, FF
// (hex) become 0xFF302010. This is the form in which the edge colours are compared. The row is
// widened before the multiplication so that the index is not computed in 32 bits.
std::uint32_t texel(package::Picture const& p, std::uint32_t x, std::uint32_t y)
{
    std::size_t i = (std::size_t(y) * p.width + x) * 4;
    return std::uint32_t(p.texels[i]) | std::uint32_t(p.texels[i + 1]) << 8 | std::uint32_t(p.texels[i + 2]) << 16
        | std::uint32_t(p.texels[i + 3]) << 24;
}

TEST(Q4MovieSprite, OpensWithItsCompanionAndDefaults)
{
    // This macro is what brings world into scope, so it has to come before films(world) in each
    // test that uses the generated films.
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto sprite = movie::VideoSprite::open(f.files, "Videos/Intro.ogv");
    ASSERT_TRUE(sprite) << movie::message(sprite.error());
    EXPECT_EQ(sprite->name(), "Videos/Intro.ogv");
    EXPECT_TRUE(sprite->has_alpha());
    EXPECT_EQ(sprite->width(), 64u);
    EXPECT_EQ(sprite->height(), 48u);
    EXPECT_EQ(sprite->timing().frame_count, 12u);
    EXPECT_EQ(sprite->timing().frame_rate, 12.0f);
    EXPECT_EQ(sprite->timing().repeats, 1u);
    EXPECT_EQ(sprite->timing().part_first, 0u);
    EXPECT_EQ(sprite->timing().part_length, 0xFFFFFFFFu);
    // The largest unsigned value differs from each real index, 0 to 11, so the first update to
    // frame 0 still counts as a change.
    EXPECT_EQ(sprite->current_frame(), 0xFFFFFFFFu);
    EXPECT_FALSE(sprite->playing());
    EXPECT_FALSE(sprite->picture());
    EXPECT_EQ(sprite->update(&f.table, 0.0), (movie::VideoSprite::Step { false, false })); // not playing

    // The file itself lies under Videos/PC-MacOSX, so opening it goes through the variant lookup,
    // yet the sprite must keep the name it was asked for. Errors do the opposite and carry the
    // resolved path.
    auto solo = movie::VideoSprite::open(f.files, "Videos/Solo.ogv");
    ASSERT_TRUE(solo);
    EXPECT_EQ(solo->name(), "Videos/Solo.ogv"); // the path it was opened with
    EXPECT_FALSE(solo->has_alpha());
}

// A source whose file has a size but cannot be read.
struct Unreadable final : quelvara_data::FileSource {
    // A size is reported for the HD variant alone, so the lookup passes over the plain path and
    // settles on Videos/HD/Lost.ogv.
    std::optional<std::uint64_t> size(std::string_view path) const override
    {
        return path == "Videos/HD/Lost.ogv" ? std::optional<std::uint64_t>(100) : std::nullopt;
    }
    // Each read fails, which separates a file that can be found from one whose contents can be
    // had.
    std::optional<quelvara_data::ByteVec> read_at(std::string_view, std::uint64_t, std::uint64_t) const override
    {
        return std::nullopt;
    }
    bool has_dir(std::string_view) const override { return false; }
    std::vector<std::string> list(std::string_view) const override { return {}; }
};

TEST(Q4MovieSprite, RefusalsNameThePath)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto none = movie::VideoSprite::open(f.files, "Videos/Nothing.ogv");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, movie::SpriteError::Kind::NoVideo);
    EXPECT_EQ(movie::message(none.error()), "no video Videos/Nothing.ogv");

    // The lookup succeeds here and the read fails. The kind is still NoVideo, as for a missing
    // file, and only the path shows how far the opening got.
    auto lost = movie::VideoSprite::open(Q4Files(std::make_shared<Unreadable>()), "Videos/Lost.ogv");
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, movie::SpriteError::Kind::NoVideo);
    EXPECT_EQ(lost.error().path, "Videos/HD/Lost.ogv"); // the resolved path

    auto broken = movie::VideoSprite::open(f.files, "Videos/Broken.ogv");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, movie::SpriteError::Kind::BadVideo);
    EXPECT_EQ(broken.error().path, "Videos/Broken.ogv");
    // Calling rfind with position 0 tests for a prefix. The rest of the message comes from the
    // decoding error, so its wording is left open.
    EXPECT_EQ(movie::message(broken.error()).rfind("video Videos/Broken.ogv: ", 0), 0u) << movie::message(broken.error());
}

TEST(Q4MovieSprite, DecodesOnlyWhenTheFrameChanges)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto sprite = movie::VideoSprite::open(f.files, "Videos/Intro.ogv");
    ASSERT_TRUE(sprite);
    // Times are in milliseconds. At 12 frames a second a frame lasts 83.3 ms, and one pass of the
    // film runs from 1,000 to 2,000.
    sprite->play(1000.0);
    sprite->play(5000.0); // already playing: the start stays
    EXPECT_EQ(sprite->timing().start, 1000.0);
    // The first flag of a Step says that the frame changed, the second that the film has just
    // ended.
    EXPECT_EQ(sprite->update(&f.table, 1000.0), (movie::VideoSprite::Step { true, false }));
    ASSERT_TRUE(sprite->picture());
    // This is a copy, because later updates change the sprite's picture and the first frame is
    // still needed for comparison.
    auto const first = *sprite->picture();
    EXPECT_EQ(sprite->update(&f.table, 1000.0), (movie::VideoSprite::Step { false, false }));
    // 80 ms × 12 / 1000 = 0.96, which rounds down to frame 0, so nothing is decoded.
    EXPECT_EQ(sprite->update(&f.table, 1080.0), (movie::VideoSprite::Step { false, false })); // still frame 0

    // The edge colours come from the first frame: its right column and bottom row.
    ASSERT_TRUE(sprite->edge_colours());
    auto const& edges = *sprite->edge_colours();
    ASSERT_EQ(edges.rows.size(), 48u);
    ASSERT_EQ(edges.columns.size(), 64u);
    // Column 63 is the last of the 64, and there is one colour for each row.
    for (std::uint32_t y = 0; y < 48; ++y)
        EXPECT_EQ(edges.rows[y], texel(first, 63, y)) << y;
    for (std::uint32_t x = 0; x < 64; ++x)
        EXPECT_EQ(edges.columns[x], texel(first, x, 47)) << x;

    // Frame 6 at 500 ms, as the video itself decodes it; the edges stay.
    EXPECT_EQ(sprite->update(&f.table, 1500.0), (movie::VideoSprite::Step { true, false }));
    EXPECT_EQ(sprite->current_frame(), 6u);
    // A second decoder, opened on the same bytes, jumps straight to frame 6. The sprite must give
    // the same texels although it reached that frame by the clock.
    auto oracle = quelvara4_data::video::Video::open(f.intro, std::span<const std::uint8_t>(f.intro_alpha));
    ASSERT_TRUE(oracle);
    // The buffer is given its full size, 64 × 48 × 4 = 12,288 bytes, before the decoder writes
    // into it.
    std::vector<std::uint8_t> expected(64 * 48 * 4);
    ASSERT_TRUE(oracle->seek_rgba(f.table, 6, expected));
    EXPECT_EQ(sprite->picture()->texels, expected);
    // Frame 6 must differ from frame 0, or the comparison above would also pass for a picture that
    // never changed.
    EXPECT_NE(sprite->picture()->texels, first.texels);
    EXPECT_EQ(sprite->edge_colours()->rows, edges.rows);

    // One pass of 12 frames: over at 1,000 ms, once.
    EXPECT_EQ(sprite->update(&f.table, 1999.0), (movie::VideoSprite::Step { true, false }));
    EXPECT_EQ(sprite->update(&f.table, 2000.0), (movie::VideoSprite::Step { false, true }));
    EXPECT_FALSE(sprite->playing());
    // The end is reported by a single update. After it the sprite no longer plays, and further
    // updates report nothing.
    EXPECT_EQ(sprite->update(&f.table, 2100.0), (movie::VideoSprite::Step { false, false }));
    EXPECT_EQ(sprite->current_frame(), 11u); // the last picture is kept
}

TEST(Q4MovieSprite, WithoutTheColourTableTheFrameMovesButNothingShows)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto sprite = movie::VideoSprite::open(f.files, "Videos/Intro.ogv");
    ASSERT_TRUE(sprite);
    // With two passes the film lasts 2,000 ms. At 1,500 ms 18 frames have gone by, and 18 − 12 = 6
    // is the frame within the second pass.
    sprite->set_repeats(2);
    sprite->play(0.0);
    // A null table is allowed: the frame index and the timing go on, but no picture is made, so a
    // caller must check picture() even after a reported change.
    EXPECT_EQ(sprite->update(nullptr, 0.0), (movie::VideoSprite::Step { true, false }));
    EXPECT_EQ(sprite->current_frame(), 0u);
    EXPECT_FALSE(sprite->picture());
    EXPECT_EQ(sprite->update(nullptr, 1500.0), (movie::VideoSprite::Step { true, false }));
    EXPECT_EQ(sprite->current_frame(), 6u);
}

TEST(Q4MovieFilm, StartsOnItsFirstFrameAndEndsOnce)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    // Starting already shows frame 0, so the film can be drawn before its first update.
    auto film = movie::Movie::start(f.files, "Videos/Intro.ogv", &f.table, 250.0);
    ASSERT_NE(film.sprite(), nullptr);
    EXPECT_EQ(film.path(), "Videos/Intro.ogv");
    EXPECT_TRUE(film.sprite()->playing());
    EXPECT_TRUE(film.sprite()->picture());
    EXPECT_EQ(film.sprite()->current_frame(), 0u);
    EXPECT_FALSE(film.button_shown);
    EXPECT_FALSE(film.button_pressed);
    EXPECT_EQ(film.press, movie::Press::Elsewhere);
    int ends = 0;
    // Steps at 60 a second run on to 2,000 ms, although the film ends at 1,250. The roughly 45
    // steps after the end must all return false, or the sum would exceed one.
    for (double t = 250.0; t < 2000.0; t += 1000.0 / 60.0)
        ends += film.update(&f.table, t);
    EXPECT_EQ(ends, 1);
}

class Q4MovieUnplayable : public ::testing::TestWithParam<char const*> { };

// A film that is missing, cannot be opened or has an empty path still yields a Movie, only without
// a sprite. It reports its end once, just as a played film does, so the caller waits for the same
// signal in both cases.
TEST_P(Q4MovieUnplayable, EndsAtItsFirstStep)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto film = movie::Movie::start(f.files, GetParam(), &f.table, 0.0);
    EXPECT_EQ(film.sprite(), nullptr);
    EXPECT_EQ(film.path(), GetParam());
    EXPECT_TRUE(film.update(&f.table, 16.0));
    EXPECT_FALSE(film.update(&f.table, 33.0));
    EXPECT_FALSE(film.update(&f.table, 5000.0));
}

INSTANTIATE_TEST_SUITE_P(Table, Q4MovieUnplayable, ::testing::Values("Videos/Missing.ogv", "Videos/Broken.ogv", ""));

// ---------------------------------------------------------------------------
// Drawing the film screen

struct Call {
    // Tells the two recorded operations apart. A fill sets just the rectangle and the colour, and
    // the other fields keep their defaults.
    enum class Op { Fill, Stretched } op = Op::Fill;
    package::Picture const* picture = nullptr;
    Rect rect;
    canvas::Blend blend = canvas::Blend::Opaque;
    std::size_t around = 0; // the Around's alternative
    std::size_t rows = 0;   // Colours: list sizes
    std::size_t columns = 0;
    std::optional<PixelBox> hole;
    std::uint32_t colour = 0;
};

// Records fills and stretched pictures in the order they are made. The other drawing calls do
// nothing and leave no record, so the call counts in the tests below cover these two kinds alone.
struct Recorder final : canvas::Canvas {
    // Tests change these before drawing to choose the frame size that the film lays itself out in.
    std::uint32_t w = 800, h = 600;
    std::vector<Call> calls;
    std::pair<std::uint32_t, std::uint32_t> size() const override { return { w, h }; }
    void clear() override { }
    void fill(Rect const& r, std::uint32_t colour) override
    {
        Call c;
        c.op = Call::Op::Fill;
        c.rect = r;
        c.colour = colour;
        calls.push_back(c);
    }
    void background(camera::Camera const&, canvas::Faces const&, std::uint64_t) override { }
    void mesh(camera::Camera const&, canvas::Mesh const&, package::Picture const&) override { }
    void sprite(package::Picture const&, canvas::Region const&, double, double) override { }
    void picture(package::Picture const&, Rect const&, std::optional<PixelBox> const&, std::uint32_t) override { }
    void rotated(package::Picture const&, Rect const&, std::uint32_t, float) override { }
    void stretched(package::Picture const& p, Rect const& r, canvas::Blend blend, canvas::Around const& around,
        std::optional<PixelBox> const& hole) override
    {
        Call c;
        c.op = Call::Op::Stretched;
        // The address is kept, not the texels, so a test can check that the very same picture was
        // passed. It holds only while that picture lives.
        c.picture = &p;
        c.rect = r;
        c.blend = blend;
        c.around = around.index();
        // get_if gives null when the variant holds another alternative, and both sizes then stay
        // 0. Just the sizes are recorded, so nothing here depends on how long the lists live.
        if (auto const* colours = std::get_if<canvas::around::Colours>(&around)) {
            c.rows = colours->rows.size();
            c.columns = colours->columns.size();
        }
        c.hole = hole;
        calls.push_back(c);
    }
    void text(quelvara4_engine::gui::text::Font const&, quelvara4_engine::gui::text::TextLayout const&, std::int64_t,
        std::int64_t, std::optional<PixelBox> const&, std::uint32_t) override
    {
    }
};

// These are positions in the canvas::Around variant and are compared with its index(), so they
// must follow the order of its alternatives.
constexpr std::size_t kClamp = 0;
constexpr std::size_t kColours = 2;

TEST(Q4MovieDraw, AlphaFilmBlendsOverTheWholeBackground)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto film = movie::Movie::start(f.files, "Videos/Intro.ogv", &f.table, 0.0);
    auto back = quelvara4_engine::test_pictures::solid(4, 4, 0xFF0000FF);
    Recorder r;
    // The pictures are passed as background, button and pressed button. A null pointer leaves that
    // one out.
    film.draw_on(r, &back, nullptr, nullptr);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].op, Call::Op::Stretched);
    EXPECT_EQ(r.calls[0].picture, &back);
    EXPECT_EQ(r.calls[0].rect, (Rect { -4, -3, 808, 606 }));
    EXPECT_EQ(r.calls[0].around, kClamp);
    EXPECT_FALSE(r.calls[0].hole); // the video is not opaque
    EXPECT_EQ(r.calls[1].picture, &*film.sprite()->picture());
    EXPECT_EQ(r.calls[1].blend, canvas::Blend::Blended);
    EXPECT_EQ(r.calls[1].around, kColours);
    // One colour for each of the video's 48 rows and 64 columns, the lists taken from its first
    // frame.
    EXPECT_EQ(r.calls[1].rows, 48u);
    EXPECT_EQ(r.calls[1].columns, 64u);
}

TEST(Q4MovieDraw, OpaqueFilmLeavesAHoleInTheBackground)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto film = movie::Movie::start(f.files, "Videos/Solo.ogv", &f.table, 0.0);
    auto back = quelvara4_engine::test_pictures::solid(4, 4, 0xFF0000FF);
    Recorder r;
    // This frame is wider than the 4:3 video, so bars are left at the sides and the hole is
    // narrower than the frame.
    r.w = 1000;
    r.h = 500;
    film.draw_on(r, &back, nullptr, nullptr);
    ASSERT_EQ(r.calls.size(), 2u);
    // Video (163.33, −2.5, 673.33, 505): columns 163 … 836, rows 0 … 500.
    EXPECT_EQ(r.calls[0].hole, (PixelBox { 163, 837, 0, 500 }));
    EXPECT_EQ(r.calls[1].blend, canvas::Blend::Opaque);
    EXPECT_FALSE(r.calls[1].hole);
}

TEST(Q4MovieDraw, NoFilmIsBlackAndTheButtonShowsPressed)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto film = movie::Movie::start(f.files, "Videos/Missing.ogv", &f.table, 0.0);
    auto button = quelvara4_engine::test_pictures::solid(50, 40, 0xFFFFFFFF);
    auto pressed = quelvara4_engine::test_pictures::solid(50, 40, 0xFF808080);
    Recorder r;
    film.draw_on(r, nullptr, &button, &pressed); // button hidden
    ASSERT_EQ(r.calls.size(), 1u);
    // With neither a film nor a background, a single fill stands for both and covers the enlarged
    // rectangle.
    EXPECT_EQ(r.calls[0].op, Call::Op::Fill);
    EXPECT_EQ(r.calls[0].colour, 0u);
    EXPECT_EQ(r.calls[0].rect, (Rect { -4, -3, 808, 606 }));

    film.button_shown = true;
    film.button_pressed = true;
    r.calls.clear();
    film.draw_on(r, nullptr, &button, &pressed);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].picture, &pressed);
    // There is no film to give a video size, so 1 × 1 is passed. The button's size is that of its
    // picture, 50 × 40.
    auto layout = movie::MovieLayout::make(800, 600, 1, 1, 50, 40);
    EXPECT_EQ(r.calls[1].rect, layout.snapped_button);
    EXPECT_EQ(r.calls[1].blend, canvas::Blend::Blended);

    film.button_pressed = false;
    r.calls.clear();
    film.draw_on(r, nullptr, &button, nullptr);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].picture, &button);

    film.button_pressed = true; // pressed, but no pressed picture
    r.calls.clear();
    film.draw_on(r, nullptr, &button, nullptr);
    EXPECT_EQ(r.calls[1].picture, &button);

    r.calls.clear();
    film.draw_on(r, nullptr, nullptr, nullptr); // no button picture: nothing
    EXPECT_EQ(r.calls.size(), 1u);
}

// The generated film on the processor's canvas: where its alpha is clear
// the red background shows, elsewhere the video; the opaque film covers
// the background.
TEST(Q4MovieDraw, AlphaCompanionOnTheProcessorsCanvas)
{
    G4_WORLD_OR_SKIP();
    auto f = films(world);
    auto back = quelvara4_engine::test_pictures::solid(4, 4, 0xFF0000FF); // opaque red
    // The frame has the same 4:3 shape as the 64 × 48 video, so the video covers it fully. Red can
    // then show only through the alpha, not in bars at the sides.
    constexpr std::uint32_t W = 128, H = 96;
    auto count_red = [&](char const* path) {
        auto film = movie::Movie::start(f.files, path, &f.table, 0.0);
        // The fill value marks untouched pixels. The loop below fails if one is left, which proves
        // that the whole frame is drawn over.
        std::vector<std::uint32_t> pixels(W * H, 0x123456);
        canvas::CpuCache cache;
        auto cpu = canvas::CpuCanvas::create(pixels, W, H, cache);
        EXPECT_TRUE(cpu);
        film.draw_on(*cpu, &back, nullptr, nullptr);
        std::size_t red = 0;
        for (auto p : pixels) {
            EXPECT_NE(p, 0x123456u);
            // Frame pixels keep red in bits 16 to 23 with a zero top byte, while texels keep red
            // in the lowest byte. The background texel 0xFF0000FF therefore appears as 0xFF0000.
            red += p == 0xFF0000u;
        }
        return red;
    };
    auto with_alpha = count_red("Videos/Intro.ogv");
    // Both bounds are needed: some pixels must let the background through, and some must show the
    // video.
    EXPECT_GT(with_alpha, 0u);
    EXPECT_LT(with_alpha, std::size_t(W) * H);
    EXPECT_EQ(count_red("Videos/Solo.ogv"), 0u);
}

} // namespace

} // namespace draw_movie_test
