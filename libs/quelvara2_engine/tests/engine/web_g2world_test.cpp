// The spider web inside the engine, over the generated installation's web
// (tools/g2world --variant web): the web area opens at its entrance, the
// web's routines are dispatched, its layout file and models are read, the
// creatures are drawn into the frame and the HD layer, a game saved on the
// web resumes at the entrance, and the generated hostile layouts give the
// original's messages.
#include "quelvara2_data/db.h"
#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine_web_g2world_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::events_of;
using Step = event::PuzzleStep;

std::unique_ptr<Engine> started()
{
    auto e = Engine::boot(g2_world::open(g2_world::generated("web")), 0, 640, 480);
    EXPECT_TRUE(e) << (e ? "" : message(e.error()));
    EXPECT_TRUE((*e)->start_new_game());
    return std::move(*e);
}

std::vector<std::uint32_t> routines(Engine const& e, Step step)
{
    std::vector<std::uint32_t> out;
    for (auto const& p : events_of<event::Puzzle>(e))
        if (p.step == step)
            out.push_back(p.routine);
    return out;
}

TEST(Q2WebEngine, TheWebOpensAtItsEntrance)
{
    auto e = started();
    ASSERT_EQ(e->world().world_name, "toile.wam");
    ASSERT_EQ(e->world().view, 197u);
    EXPECT_EQ(e->puzzle_key(), 0);
    (void)e->take_events();
    ASSERT_TRUE(e->enter_view(198, 0.0f, 0.0f));
    EXPECT_EQ(routines(*e, Step::Routine), std::vector<std::uint32_t> { 0x48F530 });
    EXPECT_TRUE(routines(*e, Step::NotPorted).empty());
    EXPECT_EQ(e->puzzle_key(), 1);
    EXPECT_EQ(e->web().stage, 1);
    // The generated web brings its models: they load.
    EXPECT_TRUE(e->web().loaded);

    // Onto the web: the layout is read and the web stays on with its creatures.
    (void)e->take_events();
    ASSERT_TRUE(e->enter_view(215, 0.0f, 0.0f));
    EXPECT_EQ(routines(*e, Step::Routine), std::vector<std::uint32_t> { 0x48F9A0 });
    EXPECT_TRUE(routines(*e, Step::NotPorted).empty());
    EXPECT_EQ(e->web().points.size(), 65u);
    EXPECT_EQ(e->puzzle_key(), 1);
    EXPECT_TRUE(e->web().loaded);
    EXPECT_TRUE(e->web().active);
    EXPECT_FALSE(e->web().creatures.empty());
    EXPECT_FALSE(e->quit_requested());
    EXPECT_TRUE(events_of<event::Fatal>(*e).empty());
}

TEST(Q2WebEngine, EveryGeneratedModelLoadsWithItsTexture)
{
    auto e = started();
    for (auto const& slot : web::kSlotFiles) {
        SCOPED_TRACE(slot.file);
        auto bytes = e->files().read(quelvara2_data::Folder::ThreeD, std::string("pz_araig/") + std::string(slot.file));
        ASSERT_TRUE(bytes);
        auto scene = quelvara2_data::db::Scene::parse(*bytes);
        ASSERT_TRUE(scene) << quelvara2_data::db::debug_string(scene.error());
        ASSERT_EQ(scene->materials.size(), 1u);
        auto texture = scene->materials[0].texture();
        ASSERT_TRUE(texture);
        EXPECT_TRUE(e->files().read(quelvara2_data::Folder::ThreeD, std::string("pz_araig/") + std::string(*texture)));
    }
}

constexpr std::uint16_t kBlank = 0x1234;

std::size_t changed(std::vector<std::uint16_t> const& frame)
{
    return static_cast<std::size_t>(std::ranges::count_if(frame, [](std::uint16_t p) { return p != kBlank; }));
}

// The web's creatures drawn over a blank 640 x 480 frame at view 215, the
// camera turned in steps until one shows: the pixels drawn, or zero when
// no heading shows a creature.
std::size_t drawn_somewhere(Engine& e, std::vector<std::uint16_t>& frame)
{
    for (int k = 0; k < 16; ++k)
        for (float pitch : { 0.0f, -0.4f, 0.4f }) {
            EXPECT_TRUE(e.enter_view(215, static_cast<float>(k) * 0.3926991f, pitch));
            std::ranges::fill(frame, kBlank);
            e.web_draw(std::span<std::uint16_t>(frame));
            if (auto n = changed(frame); n != 0)
                return n;
        }
    return 0;
}

TEST(Q2WebEngine, TheCreaturesAreDrawnIntoTheFrame)
{
    auto e = started();
    ASSERT_TRUE(e->enter_view(198, 0.0f, 0.0f));
    ASSERT_TRUE(e->enter_view(215, 0.0f, 0.0f));
    ASSERT_TRUE(e->web().active);
    std::vector<std::uint16_t> frame(640 * 480, kBlank);
    EXPECT_GT(drawn_somewhere(*e, frame), 0u);
    // The same heading with nobody on the web leaves the frame as it was.
    e->web_mut().creatures.clear();
    std::ranges::fill(frame, kBlank);
    e->web_draw(std::span<std::uint16_t>(frame));
    EXPECT_EQ(changed(frame), 0u);
    EXPECT_TRUE(events_of<event::Fatal>(*e).empty());
}

// A new game in HD at twice the size on the web's view 215, turned to a
// heading that shows a creature, with that heading's panorama alone in the
// HD layer: the creatures taken off the web for it, and the layer.
struct HdWeb {
    std::unique_ptr<Engine> e;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(640 * 480, kBlank);
    std::vector<web::Creature> creatures;
    std::vector<std::uint32_t> panorama;

    // The creatures drawn over the panorama: the layer.
    std::vector<std::uint32_t> over_panorama(std::vector<web::Creature> const& on_web)
    {
        e->hd_mut().layer.pixels = panorama;
        e->web_mut().creatures = on_web;
        std::ranges::fill(frame, kBlank);
        e->web_draw(std::span<std::uint16_t>(frame));
        return e->hd().layer.pixels;
    }
};

HdWeb hd_web()
{
    HdWeb w;
    w.e = started();
    auto switches = w.e->enhancements();
    switches.hd = true;
    w.e->set_enhancements(switches);
    w.e->set_hd_output(true, 2, 2);
    EXPECT_TRUE(w.e->enter_view(198, 0.0f, 0.0f));
    EXPECT_TRUE(w.e->enter_view(215, 0.0f, 0.0f));
    EXPECT_TRUE(w.e->web().active);
    EXPECT_GT(drawn_somewhere(*w.e, w.frame), 0u);
    w.creatures = w.e->web().creatures;
    w.e->web_mut().creatures.clear();
    w.e->invalidate_hd_view();
    w.e->pass(std::span<std::uint16_t>(w.frame));
    EXPECT_TRUE(w.e->hd().frame_has_panorama);
    w.panorama = w.e->hd().layer.pixels;
    return w;
}

TEST(Q2WebEngine, TheHdPassDrawsOnlyWhenACreatureIsVisible)
{
    auto w = hd_web();
    ASSERT_FALSE(w.panorama.empty());
    EXPECT_EQ(w.e->hd().layer.base.size(), 640u * 480u);

    struct Row {
        char const* what;
        bool creatures;
        bool drawn;
    };
    Row const rows[] = { { "nobody on the web", false, false }, { "a creature in sight", true, true } };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(w.over_panorama(row.creatures ? w.creatures : std::vector<web::Creature> {}) != w.panorama, row.drawn);
    }
}

// The HD pass keeps its buffers from one frame to the next: a frame after
// one that showed more of the creatures gives the layer a fresh engine
// gives, nothing of the frame before left in it.
TEST(Q2WebEngine, TheHdPassLeavesNothingForTheNextFrame)
{
    struct Drawn {
        std::vector<std::uint32_t> panorama, turned, back;
    };
    // On a fresh engine: the creatures over the panorama with the camera
    // turned left (only when `seen_turned`; the creature at the picture's
    // edge shows more), then turned back.
    auto draw = [](bool seen_turned) {
        auto w = hd_web();
        Drawn out;
        out.panorama = w.panorama;
        w.e->camera_mut().yaw(-0.2f);
        if (seen_turned)
            out.turned = w.over_panorama(w.creatures);
        w.e->camera_mut().yaw(0.2f);
        out.back = w.over_panorama(w.creatures);
        return out;
    };
    auto const after = draw(true);
    auto const fresh = draw(false);
    ASSERT_FALSE(fresh.panorama.empty());
    EXPECT_EQ(after.panorama, fresh.panorama);
    // Both frames show models, and not the same ones.
    EXPECT_NE(after.turned, after.panorama);
    EXPECT_NE(fresh.back, fresh.panorama);
    EXPECT_NE(after.turned, fresh.back);
    EXPECT_TRUE(after.back == fresh.back);
}

// A pass after one whose models painted over an unchanged view shows the
// view as it was drawn, the pixels under the models put back without
// drawing the view again.
TEST(Q2WebEngine, TheViewUnderTheModelsIsPutBack)
{
    auto w = hd_web();
    ASSERT_FALSE(w.panorama.empty());
    auto const& hd = w.e->hd();
    w.e->web_mut().creatures = w.creatures;
    w.e->pass(std::span<std::uint16_t>(w.frame));
    ASSERT_TRUE(hd.frame_has_panorama);
    ASSERT_NE(hd.layer.pixels, w.panorama) << "the models are drawn over the view";
    auto const& under = hd.under_models;
    ASSERT_TRUE(under.valid);
    EXPECT_GT(under.width * under.height, 0u);
    EXPECT_LT(under.width * under.height, hd.layer.pixels.size() / 2) << "the models cover a part of the window";
    // A mark outside the models' box shows whether the view was drawn again.
    std::size_t const outside = under.top > 0 ? 0 : hd.layer.pixels.size() - 1;
    ASSERT_TRUE(under.top > 0 || under.top + under.height < hd.layer.height);
    w.e->hd_mut().layer.pixels[outside] = 0xDEADBEEF;

    w.e->web_mut().creatures.clear();
    w.e->pass(std::span<std::uint16_t>(w.frame));
    ASSERT_TRUE(hd.frame_has_panorama);
    EXPECT_EQ(hd.layer.pixels[outside], 0xDEADBEEFu) << "not drawn again";
    auto layer = hd.layer.pixels;
    layer[outside] = w.panorama[outside];
    EXPECT_TRUE(layer == w.panorama);

    // Turned, the view is drawn again whole.
    w.e->web_mut().creatures = w.creatures;
    w.e->pass(std::span<std::uint16_t>(w.frame));
    w.e->camera_mut().yaw(0.05f);
    w.e->web_mut().creatures.clear();
    w.e->pass(std::span<std::uint16_t>(w.frame));
    EXPECT_NE(hd.layer.pixels[outside], 0xDEADBEEFu);
    EXPECT_FALSE(hd.layer.pixels == w.panorama);
}

TEST(Q2WebEngine, TheWebsRoutinesAreAllPorted)
{
    auto e = started();
    ASSERT_TRUE(e->enter_view(198, 0.0f, 0.0f));
    (void)e->take_events();
    // Entry while the web runs, its tick, and its move click.
    ASSERT_TRUE(e->enter_view(198, 0.0f, 0.0f));
    EXPECT_EQ(e->puzzle_tick(), std::make_pair(true, std::uint32_t { 0x491610 }));
    auto const* view = e->world().wam.view(198);
    ASSERT_NE(view, nullptr);
    auto move = std::ranges::find_if(view->zones, [](auto const& z) { return z.kind == 1 && z.id == 201; });
    ASSERT_NE(move, view->zones.end());
    EXPECT_FALSE(e->puzzle_hooks(static_cast<std::size_t>(move - view->zones.begin()), *move));
    EXPECT_EQ(routines(*e, Step::Routine), (std::vector<std::uint32_t> { 0x48F9A0, 0x48FDD0 }));
    EXPECT_TRUE(routines(*e, Step::NotPorted).empty());
    e->pass(std::nullopt);
    EXPECT_TRUE(routines(*e, Step::NotPorted).empty());
}

TEST(Q2WebEngine, AGameSavedOnTheWebResumesAtTheEntrance)
{
    auto e = started();
    ASSERT_TRUE(e->enter_view(250, 0.0f, 0.0f));
    e->script_mut()->current_view = 250;
    auto data = e->save_data();
    data.set_i32(quelvara2_data::save::block::View, 250);
    ASSERT_EQ(data.i32(quelvara2_data::save::block::View), 250);
    ASSERT_TRUE(e->enter_view(197, 0.0f, 0.0f));
    auto loaded = e->load_data(data);
    ASSERT_TRUE(loaded.has_value()) << message(loaded.error());
    EXPECT_EQ(e->world().view, 198u);
    EXPECT_EQ(e->script()->current_view, 198);
    EXPECT_EQ(e->puzzle_key(), 1);
    EXPECT_EQ(e->web().stage, 1);
}

// The web as it runs once its models are loaded: active in `stage` at the
// current view, the small spider's models present (the renderer draws
// nothing of them in this build).
web::Web& running(Engine& e, std::int32_t stage)
{
    e.set_puzzle_key(1);
    auto& w = e.web_mut();
    w.active = true;
    w.stage = stage;
    for (auto slot : { web::Slot::SmallWalk, web::Slot::SmallStand, web::Slot::BigThreat })
        w.models[static_cast<std::size_t>(slot)] = web::ModelRef {};
    return w;
}

bool in_bag(Engine const& e, std::string_view object)
{
    auto id = e.defnames().id(quelvara2_data::defnames::kObjects, object);
    return id && std::ranges::any_of(e.script()->bag, [&](auto const& b) { return b.object == static_cast<std::int32_t>(*id); });
}

TEST(Q2WebEngine, ACatchQueuesTheFilmAndThrowsThePlayerOut)
{
    struct Row {
        std::int32_t stage;
        char const* object;
        std::uint32_t view;
    };
    Row const rows[] = { { 1, "CHENILLE", 200 }, { 2, "SAUTERELLE", 199 } };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.object);
        auto e = started();
        ASSERT_TRUE(e->enter_view(215, 0.0f, 0.0f));
        e->run_command(std::string("(sacados=") + row.object + ")");
        ASSERT_TRUE(in_bag(*e, row.object));
        auto& w = running(*e, row.stage);
        w.creatures = { web::Creature { .kind = web::Kind::SmallSpider, .from = 216, .to = 215, .slot = web::Slot::SmallWalk } };
        w.game_over = 1;
        e->web_draw(std::nullopt);
        EXPECT_EQ(e->script()->after_display, "(cinema=46)");
        EXPECT_EQ(e->world().view, row.view);
        EXPECT_EQ(e->script()->current_view, static_cast<std::int32_t>(row.view));
        EXPECT_FALSE(in_bag(*e, row.object));
        EXPECT_FALSE(e->web().active);
        EXPECT_TRUE(e->web().creatures.empty());
        EXPECT_FALSE(e->quit_requested());
    }
}

TEST(Q2WebEngine, TheWayOutAtView314SwitchesTheWebOff)
{
    auto e = started();
    ASSERT_TRUE(e->enter_view(265, 0.0f, 0.0f));
    running(*e, 1);
    auto const* view = e->world().wam.view(265);
    ASSERT_NE(view, nullptr);
    auto out = std::ranges::find_if(view->zones, [](auto const& z) { return z.kind == 1 && z.id == 314; });
    ASSERT_NE(out, view->zones.end());
    EXPECT_FALSE(e->puzzle_hooks(static_cast<std::size_t>(out - view->zones.begin()), *out));
    EXPECT_EQ(e->puzzle_key(), 0);
    EXPECT_FALSE(e->web().active);
    EXPECT_FALSE(e->web().models[0].has_value());
}

TEST(Q2WebEngine, TheGeneratedHostileLayoutsGiveTheOriginalsMessages)
{
    struct Row {
        char const* file;
        std::size_t points;
        char const* fatal;
    };
    Row const rows[] = {
        { "pz_araig/toile70.vue", 65, nullptr },
        { "pz_araig/toile200.vue", 65, "fill_coord_warps() err num_warp(200.000000)" },
        { "pz_araig/toilenomatrix.vue", 64, "fill_coord_warps() err '[' Point 64 " },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.file);
        auto e = started();
        auto bytes = e->files().read(quelvara2_data::Folder::ThreeD, row.file);
        ASSERT_TRUE(bytes);
        auto layout = quelvara2_engine::engine::web::parse_vue(0, *bytes);
        EXPECT_EQ(layout.points.size(), row.points);
        if (row.fatal) {
            ASSERT_FALSE(layout.messages.empty());
            EXPECT_EQ(layout.messages.front(), row.fatal);
        } else {
            EXPECT_TRUE(layout.messages.empty());
        }
    }
}

} // namespace

} // namespace engine_web_g2world_test
