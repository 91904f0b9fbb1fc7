// The spider web's models: a slot's scene and textures read from the 3D
// folder (texture names kept inside it), the web posing its own copy of a
// cached model, creatures sharing a slot each drawn with their pose, and the
// HD redraw's faces drawn later a tile of rows at a time and composed over
// the layer.
#include "quelvara2_engine/engine/puzzles/web/models.h"

#include "quelvara2_data/files.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_models.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace qvl3d_warp_web_models_test {

namespace {

namespace web = quelvara2_engine::engine::web;
namespace warp = quelvara2_engine::qvl3d::warp;
namespace hs = quelvara_test_support::head_scene;
namespace qm = quelvara_test_support::q2_models;
using Bytes = std::vector<std::uint8_t>;

Bytes red_texture()
{
    return qm::tga24(4, 4, [](std::uint16_t, std::uint16_t) { return std::array<std::uint8_t, 3> { 0, 0, 255 }; });
}

Bytes skull_scene(std::string const& texture, std::uint32_t frames = 12)
{
    hs::Scene s = qm::one_object(qm::cube("cube", 10, "bone"), "skull", texture);
    hs::Node n;
    n.name = "skull";
    n.frames = frames;
    s.nodes = { n };
    return s.bytes();
}

TEST(WebModels, ASlotLoadsFromTheWebFolder)
{
    std::map<std::string, Bytes> files { { "pz_araig/crane.DB", skull_scene("bone.tga", 12) }, { "pz_araig/bone.tga", red_texture() },
        { "pz_araig/sauterelle.DB", Bytes { 1, 2, 3 } } };
    std::vector<std::string> asked;
    web::Read3d const read = [&](std::string_view name) -> std::optional<Bytes> {
        asked.emplace_back(name);
        auto it = files.find(std::string(name));
        return it == files.end() ? std::nullopt : std::optional<Bytes>(it->second);
    };
    auto const skull = web::load_model(0, web::Slot::Skull, read);
    ASSERT_TRUE(skull);
    ASSERT_TRUE(skull->model);
    EXPECT_EQ(asked, (std::vector<std::string> { "pz_araig/crane.DB", "pz_araig/bone.tga" }));
    EXPECT_EQ(skull->frames, 12.0f);
    EXPECT_EQ(skull->model->root_scale, 3.0f);
    ASSERT_EQ(skull->model->textures.size(), 1u);
    EXPECT_TRUE(skull->model->textures[0]);

    struct Case {
        char const* what;
        web::Slot slot;
    };
    Case const missing[] = {
        { "no file", web::Slot::Sword },
        { "not a scene database", web::Slot::Grasshopper },
    };
    for (auto const& c : missing) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(web::load_model(0, c.slot, read));
    }
}

TEST(WebModels, TextureNamesStayInsideTheThreeDFolder)
{
    // A real folder: the texture names of the model try to climb out of the
    // web's folder and out of the 3D folder.
    quelvara_testing::TempDir dir;
    hs::Scene s = qm::one_object(qm::cube("cube", 10, "bone"), "skull", "bone.tga");
    s.materials.push_back({ "up", "../secret.tga", 0 });
    s.materials.push_back({ "way_up", "..\\..\\..\\secret.tga", 0 });
    quelvara_testing::write_file(dir / "datas_q2/3d/pz_araig/crane.DB", s.bytes());
    quelvara_testing::write_file(dir / "datas_q2/3d/pz_araig/bone.tga", red_texture());
    quelvara_testing::write_file(dir / "datas_q2/3d/secret.tga", red_texture());
    quelvara_testing::write_file(dir / "secret.tga", red_texture());
    quelvara_testing::write_file(dir / quelvara2_data::disc_marker(1), std::string_view("marker"));
    auto const source = std::make_shared<quelvara_data::StdDir>(dir.path());
    quelvara2_data::Q2Files files(source, { { "one", source } });
    ASSERT_TRUE(files.read(quelvara2_data::Folder::ThreeD, "secret.tga")); // the file is there
    EXPECT_FALSE(files.read(quelvara2_data::Folder::ThreeD, "pz_araig/../secret.tga"));
    auto const skull = web::load_model(0, web::Slot::Skull,
        [&](std::string_view name) { return files.read(quelvara2_data::Folder::ThreeD, name); });
    ASSERT_TRUE(skull);
    ASSERT_EQ(skull->model->textures.size(), 3u);
    EXPECT_TRUE(skull->model->textures[0]);
    EXPECT_FALSE(skull->model->textures[1]);
    EXPECT_FALSE(skull->model->textures[2]);
}

// A host with nothing behind it but the precision mode and the view.
class QuietHost final : public web::WebHost {
public:
    std::vector<std::string> fatals;
    std::int32_t var(std::string_view) override { return 0; }
    void run(std::string_view) override { }
    void run_after(std::string_view) override { }
    bool in_bag(std::string_view) override { return false; }
    std::int32_t object_id(std::string_view) override { return -1; }
    std::int32_t hand() override { return 0; }
    void hold(std::string_view) override { }
    std::int32_t view() override { return web::kFirstView; }
    bool view_is_yu() override { return true; }
    std::optional<std::vector<std::int32_t>> destinations(std::int32_t) override { return std::nullopt; }
    void set_view_now(std::int32_t) override { }
    void move_pending() override { }
    std::int32_t mode() override { return 1; }
    void set_mode(std::int32_t) override { }
    std::optional<std::vector<std::uint8_t>> read_3d(std::string_view) override { return std::nullopt; }
    std::optional<web::ModelRef> load_model(web::Slot) override { return std::nullopt; }
    void fatal(std::string const& message) override { fatals.push_back(message); }
    void warn(std::string const&) override { }
    std::uint8_t fpu() override { return 0; }
};

struct Frame {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(640 * 480, 0x1234);
    std::vector<std::uint32_t> zbuf = std::vector<std::uint32_t>(640 * 480, 7);
    warp::Target target() { return { pixels, zbuf, 640, 480 }; }
    std::size_t red() const { return std::size_t(std::count(pixels.begin(), pixels.end(), 0xF800)); }
};

// Skulls standing on views 202 and 203, seen from view 201, straight ahead.
web::Web two_skulls(std::shared_ptr<warp::Model> const& model, std::size_t count)
{
    web::Web w;
    w.active = true;
    w.points.assign(web::kWebViews, {});
    w.points[1] = { -60, 300, 80 };
    w.points[2] = { 60, 300, 80 };
    w.models[static_cast<std::size_t>(web::Slot::Skull)] = web::ModelRef { model, model->frame_count };
    for (std::size_t i = 0; i < count; ++i) {
        web::Creature c;
        c.kind = web::Kind::Skull;
        c.from = c.to = web::kFirstView + 1 + static_cast<std::int32_t>(i);
        c.slot = web::Slot::Skull;
        w.creatures.push_back(c);
    }
    return w;
}

// The skull slot's model, red all over, as the engine's cache holds it.
std::optional<web::ModelRef> red_skull()
{
    std::map<std::string, Bytes> const files { { "pz_araig/crane.DB", skull_scene("bone.tga") }, { "pz_araig/bone.tga", red_texture() } };
    return web::load_model(0, web::Slot::Skull, [&](std::string_view name) -> std::optional<Bytes> {
        auto it = files.find(std::string(name));
        return it == files.end() ? std::nullopt : std::optional<Bytes>(it->second);
    });
}

TEST(WebModels, CreaturesSharingASlotAreEachDrawnAndTheCacheIsNeverPosed)
{
    auto const cached = red_skull();
    ASSERT_TRUE(cached);
    warp::View const view = warp::View::with(0, { 0, 0, 0, 1 }, 400, 400, 320, 240, 640, 480);
    QuietHost host;
    std::vector<std::vector<warp::ObjectStage>> stages;

    std::size_t red_of_one = 0;
    for (std::size_t count : { 1u, 2u }) {
        SCOPED_TRACE(count);
        web::Web w = two_skulls(cached->model, count);
        Frame f;
        warp::Target t = f.target();
        w.draw(host, view, &t, stages);
        EXPECT_TRUE(host.fatals.empty());
        ASSERT_EQ(stages.size(), count);
        for (auto const& list : stages)
            for (auto const& s : list)
                EXPECT_FALSE(s.outside);
        // The web drew its own copy; the cached model keeps its loaded placement.
        EXPECT_NE(w.models[8]->model.get(), cached->model.get());
        EXPECT_EQ(cached->model->placement_position, (std::array<float, 3> { 0, 0, 0 }));
        EXPECT_EQ(cached->model.use_count(), 1);
        if (count == 1) {
            red_of_one = f.red();
        } else {
            // Mirror images of one another: the same area within a row or two.
            EXPECT_NEAR(double(f.red()), 2.0 * double(red_of_one), 0.05 * double(red_of_one));
        }
        // The z-buffer was cleared before drawing: untouched pixels hold 0.
        EXPECT_EQ(f.zbuf[0], 0u);
    }
    EXPECT_GT(red_of_one, 100u);
}

TEST(WebModels, NothingIsDrawnWhileTheWebIsOffAndAMissingModelIsFatal)
{
    warp::View const view = warp::View::with(0, { 0, 0, 0, 1 }, 400, 400, 320, 240, 640, 480);
    QuietHost host;
    std::vector<std::vector<warp::ObjectStage>> stages(3);
    web::Web off = two_skulls(std::make_shared<warp::Model>(), 1);
    off.active = false;
    Frame f;
    warp::Target t = f.target();
    off.draw(host, view, &t, stages);
    EXPECT_TRUE(stages.empty());
    EXPECT_EQ(f.zbuf[0], 7u);

    web::Web missing = two_skulls(std::make_shared<warp::Model>(), 1);
    missing.models = {};
    missing.draw(host, view, &t, stages);
    EXPECT_EQ(host.fatals, (std::vector<std::string> { "Qvl3D_draw_DataBase NULL (valid=0)" }));
    EXPECT_TRUE(stages.empty());
    EXPECT_EQ(f.red(), 0u);
}

TEST(WebModels, TheHdRedrawIsTheSameSceneAtTheLargerScale)
{
    auto const cached = red_skull();
    ASSERT_TRUE(cached);
    warp::View const view = warp::View::with(0, { 0, 0, 0, 1 }, 400, 400, 320, 240, 640, 480);
    QuietHost host;
    web::Web w = two_skulls(cached->model, 2);
    Frame f;
    warp::Target t = f.target();
    std::vector<std::vector<warp::ObjectStage>> stages;
    w.draw(host, view, &t, stages);
    // Twice the size with 80 columns of side on the left.
    std::uint32_t const W = 1280 + 160, H = 960;
    std::vector<std::uint16_t> colour(std::size_t(W) * H, 0);
    std::vector<std::uint32_t> zbuf(std::size_t(W) * H, 0);
    warp::Target hd { colour, zbuf, W, H };
    std::vector<warp::ObjectStage> scratch;
    w.redraw(0, web::kFirstView, warp::View::scaled(view, 0, 32, 80, W, H), hd, scratch);
    std::size_t const covered = std::size_t(std::count_if(zbuf.begin(), zbuf.end(), [](std::uint32_t z) { return z != 0; }));
    EXPECT_NEAR(double(covered), 4.0 * double(f.red()), 0.05 * 4.0 * double(f.red()));
    EXPECT_EQ(std::size_t(std::count(colour.begin(), colour.end(), 0xF800)), covered);
    // Every covered HD pixel lies over a covered game pixel, moved by the side.
    auto red_near = [&](std::uint32_t gx, std::uint32_t gy) {
        for (std::uint32_t y = gy - 1; y <= gy + 1; ++y)
            for (std::uint32_t x = gx - 1; x <= gx + 1; ++x)
                if (x < 640 && y < 480 && f.pixels[std::size_t(y) * 640 + x] == 0xF800)
                    return true;
        return false;
    };
    for (std::uint32_t y = 2; y < H - 2; ++y)
        for (std::uint32_t x = 82; x < W - 82; ++x)
            if (zbuf[std::size_t(y) * W + x] != 0) {
                ASSERT_TRUE(red_near((x - 80) / 2, y / 2)) << x << "," << y;
            }
    // A slot without its model draws nothing and reports nothing there.
    w.models = {};
    std::fill(zbuf.begin(), zbuf.end(), 0u);
    w.redraw(0, web::kFirstView, warp::View::scaled(view, 0, 32, 80, W, H), hd, scratch);
    EXPECT_EQ(std::count_if(zbuf.begin(), zbuf.end(), [](std::uint32_t z) { return z != 0; }), 0);
    EXPECT_TRUE(host.fatals.empty());
}

// The HD redraw gives the box of the pixels it may have written: every
// depth it set lies inside, and the box is no larger than the models' reach
// needs, with the view straight at the skulls and turned until they cross
// the picture's edges.
TEST(WebModels, TheHdRedrawGivesTheBoxOfWhatItWrote)
{
    auto const cached = red_skull();
    ASSERT_TRUE(cached);
    struct Row {
        char const* what;
        float half_turn; // half the yaw in radians
        bool inside;     // the skulls wholly inside the picture
    };
    Row const rows[] = { { "straight ahead", 0.0f, true }, { "turned left", 0.3f, false }, { "turned right", -0.3f, false },
        { "turned away", 1.4f, false } };
    std::uint32_t const W = 1280 + 160, H = 960;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        warp::View const view
            = warp::View::with(0, { 0, std::sin(row.half_turn), 0, std::cos(row.half_turn) }, 400, 400, 320, 240, 640, 480);
        web::Web w = two_skulls(cached->model, 2);
        std::vector<std::uint16_t> colour(std::size_t(W) * H, 0);
        std::vector<std::uint32_t> zbuf(std::size_t(W) * H, 0);
        warp::Target hd { colour, zbuf, W, H };
        std::vector<warp::ObjectStage> scratch;
        warp::PixelBox const box = w.redraw(0, web::kFirstView, warp::View::scaled(view, 0, 32, 80, W, H), hd, scratch);
        std::size_t covered = 0;
        std::uint32_t left = W, right = 0, top = H, bottom = 0;
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x)
                if (zbuf[std::size_t(y) * W + x] != 0) {
                    ++covered;
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                }
        if (covered == 0) {
            EXPECT_TRUE(box.empty());
            continue;
        }
        EXPECT_LE(box.left, left);
        EXPECT_LE(box.top, top);
        EXPECT_GE(box.right, right);
        EXPECT_GE(box.bottom, bottom);
        EXPECT_LE(box.right, W);
        EXPECT_LE(box.bottom, H);
        // Within the picture, the margin for the rasteriser's rounding is a
        // few pixels (across its edges, the faces' corners reach further
        // than their pixels).
        if (row.inside) {
            EXPECT_LE(left - box.left, 8u);
            EXPECT_LE(top - box.top, 8u);
            EXPECT_LE(box.right - right, 8u);
            EXPECT_LE(box.bottom - bottom, 8u);
        } else {
            EXPECT_LT(std::size_t(box.right - box.left) * (box.bottom - box.top), std::size_t(W) * H / 2);
        }
    }
}

// The HD layer as the models drawn whole at once give it: every pixel of
// the picture whose depth is set takes its colour, each channel widened to
// eight bits by repeating its top bits below.
void compose_whole_picture(warp::Target const& models, std::span<std::uint32_t> layer)
{
    std::size_t const n = std::min({ layer.size(), models.pixels.size(), models.zbuf.size() });
    for (std::size_t i = 0; i < n; ++i) {
        if (models.zbuf[i] == 0)
            continue;
        std::uint32_t const c = models.pixels[i];
        std::uint32_t const r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        layer[i] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
}

// The HD pass's order: the faces kept while the creatures are placed, then
// drawn on several threads a tile of rows at a time, each tile composed over
// the layer (by the vector kernel and by the plain loop) in the models' box
// only, gives the layer of drawing the models into the whole picture at
// once and composing every pixel they set. Tiles of 7 rows end short of the
// picture's 960 and cut the skulls across their borders.
TEST(WebModels, FacesDrawnLaterAndComposedByTilesGiveTheSameLayer)
{
    auto const cached = red_skull();
    ASSERT_TRUE(cached);
    warp::View const view = warp::View::with(0, { 0, 0, 0, 1 }, 400, 400, 320, 240, 640, 480);
    std::uint32_t const W = 1280 + 160, H = 960;
    warp::View const scaled = warp::View::scaled(view, 0, 32, 80, W, H);
    std::vector<std::uint32_t> at_once(std::size_t(W) * H, 0x123456);
    {
        web::Web w = two_skulls(cached->model, 2);
        std::vector<std::uint16_t> colour(std::size_t(W) * H, 0);
        std::vector<std::uint32_t> zbuf(std::size_t(W) * H, 0);
        warp::Target hd { colour, zbuf, W, H };
        std::vector<warp::ObjectStage> scratch;
        w.redraw(0, web::kFirstView, scaled, hd, scratch);
        compose_whole_picture(hd, at_once);
    }
    EXPECT_GT(std::count(at_once.begin(), at_once.end(), 0xFF0000u), 1000);
    warp::DeferredFaces later;
    for (std::size_t workers : { 1, 2, 3 }) {
        for (std::uint32_t tile_rows : { 7u, warp::DeferredFaces::kTileRows }) {
            for (bool vector_kernel : { false, true }) {
                SCOPED_TRACE(testing::Message() << workers << " workers, tiles of " << tile_rows << (vector_kernel ? ", vector kernel" : ""));
                web::Web w = two_skulls(cached->model, 2);
                std::vector<std::uint32_t> layer(std::size_t(W) * H, 0x123456);
                warp::Target hd { {}, {}, W, H };
                std::vector<warp::ObjectStage> scratch;
                warp::PixelBox const box = w.redraw(0, web::kFirstView, scaled, hd, scratch, &later);
                auto const kernel = vector_kernel ? web::ComposeKernel::Widest : web::ComposeKernel::Plain;
                later.draw_tiles(W, H, workers, [&](warp::Tile const& tile) { web::compose_models(tile, box, layer, kernel); }, tile_rows);
                EXPECT_EQ(layer, at_once);
            }
        }
    }
}

// A tile's runs composed by the vector kernels and by the plain loop: random
// colours and depths (a third of them clear) under random spans and boxes,
// rows of every length about the kernels' eight and sixteen pixels.
TEST(WebModels, TheCompositionKernelMatchesThePlainLoop)
{
    std::mt19937 rng(5);
    auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
    std::size_t composed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::uint32_t const width = 1 + pick(70), rows = 1 + pick(9), first = pick(5);
        std::vector<std::uint16_t> pixels(std::size_t(width) * rows);
        std::vector<std::uint32_t> depths(pixels.size());
        std::vector<quelvara2_engine::raster3d::ii::RowSpan> spans(rows);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint16_t>(rng());
            depths[i] = pick(3) == 0 ? 0u : static_cast<std::uint32_t>(rng()) | 1u;
        }
        for (auto& span : spans) {
            span.left = pick(width / 2 + 1);
            span.right = pick(5) == 0 ? span.left : span.left + pick(width + 1 - span.left);
        }
        warp::Tile const tile { pixels, depths, width, first, first + rows, spans };
        // Mostly the tile's rows and columns, some a few short of them or past them.
        warp::PixelBox const box { pick(6), pick(first + 2), width + 2 - pick(8), first + rows + 2 - pick(4) };
        std::vector<std::uint32_t> plain(std::size_t(width) * (first + rows + 2), 0xABCDEF), wide = plain, avx2 = plain;
        web::compose_models(tile, box, plain, web::ComposeKernel::Plain);
        web::compose_models(tile, box, wide, web::ComposeKernel::Widest);
        web::compose_models(tile, box, avx2, web::ComposeKernel::Avx2);
        ASSERT_EQ(wide, plain) << trial;
        ASSERT_EQ(avx2, plain) << trial;
        composed += std::size_t(std::count_if(plain.begin(), plain.end(), [](std::uint32_t p) { return p != 0xABCDEF; }));
    }
    EXPECT_GT(composed, 10000u);
}

} // namespace

} // namespace qvl3d_warp_web_models_test
