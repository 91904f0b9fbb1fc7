// Game 5's stage: views loaded from the generated tree, refused views, the
// picture, darkening and the persistent sprites across views.
#include "g5world_fixture.h"

#include "quelvara3_engine/core/px.h"

#include "quelvara_base/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace quelvara5_stage_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
namespace engine = quelvara5_script::engine;

std::vector<std::uint32_t> picture() { return std::vector<std::uint32_t>(kWidth * kHeight, 0xDEADBEEFu); }

// FNV-1a over the pixels.
std::uint64_t digest(std::vector<std::uint32_t> const& pixels)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint32_t p : pixels)
        for (int s = 0; s < 32; s += 8) {
            h ^= (p >> s) & 0xFF;
            h *= 0x100000001B3ull;
        }
    return h;
}

// Writes the picture as a PPM file when the environment variable names one,
// for a person to look at.
void dump(std::vector<std::uint32_t> const& pixels, char const* variable)
{
    char const* path = std::getenv(variable);
    if (!path)
        return;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%zu %zu\n255\n", kWidth, kHeight);
    for (std::uint32_t p : pixels) {
        unsigned char const rgb[3] = { static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p) };
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

TEST(Q5Stage, LoadViewGivesThePanoramaPicture)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0)) << (stage->warnings().empty() ? "" : stage->warnings().back());
    auto const* view = stage->view();
    ASSERT_NE(view, nullptr);
    for (auto const& face : *view->faces)
        EXPECT_EQ(face.size(), kFace * kFace);
    EXPECT_EQ(view->zones.size(), 1u);
    auto pixels = picture();
    stage->render_with(pixels, true);
    // Looking ahead at face 0, red (200, 40, 40) crossed by the white grid.
    std::uint32_t const centre = pixels[(kHeight / 2 + 7) * kWidth + kWidth / 2 + 7];
    EXPECT_NEAR(double((centre >> 16) & 0xFF), 200.0, 12.0);
    EXPECT_NEAR(double((centre >> 8) & 0xFF), 40.0, 12.0);
    EXPECT_NEAR(double(centre & 0xFF), 40.0, 12.0);
    std::size_t white = 0;
    for (std::uint32_t p : pixels)
        white += (p & 0xFFFFFF) > 0xE0E0E0 && ((p >> 8) & 0xFF) > 0xE0;
    EXPECT_GT(white, 1000u);
    dump(pixels, "Q5_DUMP");
    // The picture as it was looked at when this test was written.
    EXPECT_EQ(digest(pixels), 817988284187821602ull);

    // Turned toward a corner of the cube, with a sprite
    // on the face ahead.
    ASSERT_TRUE(stage->add_sprite("guard", "z1", PlayMode::Stay, 0, false));
    stage->sprites_step(3.5 / 15.0);
    stage->call(engine::calls::CameraLookAt { 20.0f, 25.0f, false });
    stage->render_with(pixels, true);
    dump(pixels, "Q5_DUMP_CORNER");
    EXPECT_EQ(digest(pixels), 12155143761631188555ull);
}

// A view drawn again unchanged gets its kept drawing back, the same bytes
// as drawing it; a sprite's frame, the camera and another view are drawn.
TEST(Q5Stage, AnUnchangedViewGetsItsKeptDrawing)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_TRUE(stage->add_sprite("guard", "Stand", PlayMode::Stay, 0, false));
    stage->sprites_step(0.5 / 15.0);
    stage->call(engine::calls::CameraLookAt { 20.0f, 25.0f, false });
    auto drawn = picture();
    ASSERT_TRUE(stage->render_view(drawn));
    EXPECT_FALSE(stage->view_was_kept());
    auto again = picture();
    ASSERT_TRUE(stage->render_view(again));
    EXPECT_FALSE(stage->view_was_kept()) << "the second drawing alike is drawn, then kept";
    EXPECT_EQ(again, drawn);
    for (int frame = 0; frame < 2; ++frame) {
        auto kept = picture();
        ASSERT_TRUE(stage->render_view(kept));
        EXPECT_TRUE(stage->view_was_kept()) << frame;
        EXPECT_EQ(kept, drawn) << frame;
    }
    // Only the pixels the drawing wrote come back: the others keep what
    // the picture held.
    std::vector<std::uint32_t> other(kWidth * kHeight, 0x00ABCDEFu);
    ASSERT_TRUE(stage->render_view(other));
    EXPECT_TRUE(stage->view_was_kept());
    for (std::size_t i = 0; i < other.size(); ++i) {
        if (drawn[i] == 0xDEADBEEFu)
            ASSERT_EQ(other[i], 0x00ABCDEFu) << i;
        else
            ASSERT_EQ(other[i], drawn[i]) << i;
    }
    // Each change is drawn again, not taken from the kept drawing.
    struct Change {
        char const* what;
        std::function<void(Stage&)> make;
    };
    Change const changes[] = {
        { "the sprite's next frame", [](Stage& s) { s.sprites_step(1.0 / 15.0); } },
        { "the camera", [](Stage& s) { s.call(engine::calls::CameraLookAt { 40.0f, 10.0f, false }); } },
        { "the sprite gone", [](Stage& s) { s.remove_sprites("guard"); } },
        { "the view loaded again", [](Stage& s) { ASSERT_TRUE(s.load_view("village", 0)); } },
    };
    for (auto const& c : changes) {
        SCOPED_TRACE(c.what);
        c.make(*stage);
        auto changed = picture();
        ASSERT_TRUE(stage->render_view(changed));
        EXPECT_FALSE(stage->view_was_kept());
        auto twice = picture();
        ASSERT_TRUE(stage->render_view(twice));
        EXPECT_EQ(twice, changed);
    }
}

// The stage picture over whatever its buffer held: black where the view
// draws nothing, whether the view was drawn or its kept drawing came back.
TEST(Q5Stage, TheStagePictureOfAKeptViewIsTheDrawnOne)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    ASSERT_TRUE(stage->add_sprite("guard", "Stand", PlayMode::Stay, 0, false));
    stage->call(engine::calls::CameraLookAt { 20.0f, 25.0f, false });
    std::vector<std::uint32_t> bare(kWidth * kHeight, 0u);
    ASSERT_TRUE(stage->render_view(bare));
    auto drawn = picture();
    stage->render_with(drawn, false);
    EXPECT_EQ(drawn, bare);
    for (int frame = 0; frame < 3; ++frame) {
        auto again = picture();
        stage->render_with(again, false);
        EXPECT_TRUE(stage->view_was_kept()) << frame;
        EXPECT_EQ(again, drawn) << frame;
    }
    // The kept drawing put back into a picture not cleared first.
    std::vector<std::uint32_t> other(kWidth * kHeight, 0x00ABCDEFu);
    ASSERT_TRUE(stage->render_view(other));
    EXPECT_TRUE(stage->view_was_kept());
    auto last = picture();
    stage->render_with(last, false);
    EXPECT_EQ(last, drawn);
}

TEST(Q5Stage, NegativeViewLoadsViewZeroAndKeepsItsNumber)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->request(engine::requests::LoadView { "village", -3 }));
    auto address = stage->address();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->first, "village");
    EXPECT_EQ(address->second, -3);
    EXPECT_EQ(stage->view()->zones.size(), 1u);
}

TEST(Q5Stage, RefusedViewsWarnAnswerTheFailureAndKeepTheOldView)
{
    struct Case {
        char const* scene;
        std::int32_t view;
        char const* warning;
    };
    Case const cases[] = {
        { "village", 7, "view village 7: datas/scenes/village.wam: no view 7" },
        { "nowhere", 0, "view nowhere 0: datas/scenes/nowhere.wam: not found" },
        { "broken", 0, "view broken 0: datas/scenes/broken.wam: NotWam" },
        { "../escape", 0, "view ../escape 0: datas/scenes/../escape.wam: leaves the game folder" },
        { "/etc/passwd", 0, "view /etc/passwd 0: datas/scenes//etc/passwd.wam: not found" },
        { "..\\escape", 0, "view ..\\escape 0: datas/scenes/..\\escape.wam: leaves the game folder" },
    };
    for (auto const& c : cases) {
        auto stage = g5world::stage();
        ASSERT_TRUE(stage->load_view("village", 1));
        stage->call(engine::calls::SpritePlay { "guard", "Stand", engine::PlayType::Stay, 0 });
        EXPECT_FALSE(stage->request(engine::requests::LoadView { c.scene, c.view })) << c.scene;
        ASSERT_FALSE(stage->warnings().empty()) << c.scene;
        EXPECT_EQ(stage->warnings().back(), c.warning);
        auto address = stage->address();
        ASSERT_TRUE(address);
        EXPECT_EQ(address->first, "village");
        EXPECT_EQ(address->second, 1);
    }
}

TEST(Q5Stage, AFirstViewOrAWorldFileThatCannotBeLoadedRecordsItsFile)
{
    struct Case {
        char const* scene;
        std::int32_t view;
        char const* file;
        char const* reason;
        bool later; // recorded with a view on the screen too: the world file cannot be read
    };
    Case const cases[] = {
        { "village", 7, "datas/scenes/village.wam", "no view 7", false },
        { "../escape", 0, "datas/scenes/../escape.wam", "leaves the game folder", false },
        { "nowhere", 0, "datas/scenes/nowhere.wam", "not found", true },
        { "broken", 0, "datas/scenes/broken.wam", "NotWam", true },
        { "cut", 1, "datas/scenes/cut.wam", "no view 1", true },
    };
    for (auto const& c : cases) {
        auto stage = g5world::stage();
        EXPECT_FALSE(stage->request(engine::requests::LoadView { c.scene, c.view })) << c.scene;
        ASSERT_TRUE(stage->view_fault()) << c.scene;
        EXPECT_EQ(*stage->view_fault(), (ScriptFault { c.file, c.reason })) << c.scene;
        // With a view on the screen, a view refused later leaves it there;
        // only a world file that cannot be read is recorded, and stays so
        // when another view loads.
        auto shown = g5world::stage();
        ASSERT_TRUE(shown->load_view("village", 1));
        EXPECT_FALSE(shown->request(engine::requests::LoadView { c.scene, c.view })) << c.scene;
        EXPECT_EQ(shown->address(), (std::optional<std::pair<std::string, std::int32_t>> { { "village", 1 } })) << c.scene;
        ASSERT_TRUE(shown->load_view("village", 0));
        if (c.later) {
            ASSERT_TRUE(shown->view_fault()) << c.scene;
            EXPECT_EQ(*shown->view_fault(), (ScriptFault { c.file, c.reason })) << c.scene;
        } else {
            EXPECT_FALSE(shown->view_fault()) << c.scene;
        }
    }
    // The part of a cut world file that is there loads.
    auto stage = g5world::stage();
    EXPECT_TRUE(stage->load_view("cut", 0));
    EXPECT_FALSE(stage->view_fault());
}

// A panorama of another face size or missing, as the first view's or a
// later one's: the view is entered grey, the warning names the file, and
// no fault is recorded.
TEST(Q5Stage, APanoramaMissingOrOfAnotherFaceSizeIsShownGrey)
{
    struct Case {
        char const* scene;
        char const* warning;
    };
    Case const cases[] = {
        { "small", "datas/warps/small.jp6: faces not 768²: the panorama cannot be decoded and is shown grey; the game's copy may be damaged" },
        { "lost", "datas/warps/lost.jp6: not found: the panorama is missing and is shown grey; the game's copy may be damaged" },
    };
    for (auto const& c : cases) {
        for (bool later : { false, true }) {
            SCOPED_TRACE(::testing::Message() << c.scene << (later ? " later" : " first"));
            auto stage = g5world::stage();
            if (later) {
                ASSERT_TRUE(stage->load_view("village", 0));
            }
            ASSERT_TRUE(stage->load_view(c.scene, 0));
            EXPECT_EQ(stage->address(), (std::optional<std::pair<std::string, std::int32_t>> { { c.scene, 0 } }));
            EXPECT_EQ(stage->warnings(), std::vector<std::string> { c.warning });
            EXPECT_FALSE(stage->view_fault());
            auto pixels = picture();
            ASSERT_TRUE(stage->render_view(pixels));
            for (std::uint32_t p : pixels)
                ASSERT_EQ(p & 0xFFFFFF, 0x808080u);
        }
    }
}

// Panorama files of the same bytes share their faces; a file decoded after
// others were forgotten is written into the memory of faces no view shows
// any more, and gives the pixels a fresh decoding gives. With one cube of
// faces kept, each new file pushes the one before out.
TEST(Q5Stage, KeptPanoramasShareTheirFacesAndLendTheirMemory)
{
    auto const village = g5world::files_of({ "datas/scenes/village.wam", "datas/warps/village_0.jp6" });
    auto const cube = *village->read("datas/warps/village_0.jp6");
    auto const fresh = quelvara3_engine::core::px::faces_of_jp6(cube, 32);
    ASSERT_TRUE(fresh) << fresh.error();
    auto const& expected = std::get<quelvara3_engine::core::px::Faces32>(*fresh);
    // The same cube with bytes after its end, which no face reads: another
    // file for the store, the same faces.
    auto stage_of = [&](std::uint8_t variant) {
        auto files = std::make_shared<quelvara_data::MemFiles>();
        files->insert("datas/scenes/village.wam", *village->read("datas/scenes/village.wam"));
        auto bytes = cube;
        bytes.push_back(variant);
        files->insert("datas/warps/village_0.jp6", std::move(bytes));
        auto stage = std::make_unique<Stage>(files);
        EXPECT_TRUE(stage->load_view("village", 0));
        EXPECT_EQ(stage->warnings(), std::vector<std::string> {});
        return stage;
    };
    keep_decoded_panoramas(2, 1);
    std::vector<std::uint32_t const*> memory; // the faces' memory, face 0's first pixel
    {
        auto first = stage_of(1);
        auto again = stage_of(1);
        EXPECT_EQ(first->view()->faces, again->view()->faces);
        EXPECT_EQ(*first->view()->faces, expected);
        memory.push_back((*first->view()->faces)[0].data());
    }
    {
        auto second = stage_of(2);
        EXPECT_EQ(*second->view()->faces, expected);
        memory.push_back((*second->view()->faces)[0].data());
    }
    for (std::uint8_t variant : { 3, 4, 1 }) {
        SCOPED_TRACE(int(variant));
        auto stage = stage_of(variant);
        EXPECT_EQ(*stage->view()->faces, expected);
        EXPECT_NE(std::find(memory.begin(), memory.end(), (*stage->view()->faces)[0].data()), memory.end());
    }
    // Faces a view still shows are not lent out.
    auto shown = stage_of(5);
    auto const held = shown->view()->faces;
    auto next = stage_of(6);
    EXPECT_NE((*next->view()->faces)[0].data(), (*held)[0].data());
    EXPECT_EQ(*held, expected);
    EXPECT_EQ(*next->view()->faces, expected);
    keep_decoded_panoramas(kKeptPanoramaFiles, kKeptPanoramaFaces);
}

TEST(Q5Stage, NoViewLeavesABlackPictureEvenWithOverlays)
{
    auto stage = g5world::stage();
    auto pixels = picture();
    EXPECT_FALSE(stage->render_view(pixels));
    stage->render_with(pixels, true);
    for (std::uint32_t p : pixels)
        ASSERT_EQ(p, 0u);
    EXPECT_FALSE(stage->address());
}

TEST(Q5Stage, DarknessScalesEveryChannel)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    auto plain = picture();
    stage->render_with(plain, false);
    struct Case {
        float darkness;
        std::uint32_t f;
    };
    for (Case c : { Case { 1.0f, 1 }, Case { 0.5f, 129 }, Case { 0.25f, 193 } }) {
        ASSERT_TRUE(stage->request(engine::requests::TransitionFov { 1.3264503f, c.darkness }));
        auto dark = picture();
        stage->render_with(dark, false);
        for (std::size_t i = 0; i < plain.size(); i += 97) {
            std::uint32_t const p = plain[i];
            std::uint32_t const want = ((((p >> 16) & 0xFF) * c.f >> 8) << 16) | ((((p >> 8) & 0xFF) * c.f >> 8) << 8) | ((p & 0xFF) * c.f >> 8);
            ASSERT_EQ(dark[i], want) << c.darkness << " at " << i;
        }
        if (c.darkness == 1.0f) {
            for (std::uint32_t p : dark)
                ASSERT_EQ(p, 0u);
        }
    }
    ASSERT_TRUE(stage->request(engine::requests::TransitionEnd {}));
    auto again = picture();
    stage->render_with(again, false);
    EXPECT_EQ(again, plain);
}

TEST(Q5Stage, PersistentSpritesStayWithinTheirSceneOnly)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    stage->call(engine::calls::PersistantSpritePlay { "guard", 4 });
    ASSERT_EQ(stage->sprites().size(), 1u);
    EXPECT_EQ(stage->sprites()[0].animation, "z1");
    stage->sprites_step(0.2);
    // Another view of the same scene: the sprite comes back with its clock.
    ASSERT_TRUE(stage->load_view("village", -1));
    ASSERT_EQ(stage->sprites().size(), 1u);
    EXPECT_DOUBLE_EQ(stage->sprites()[0].clock, 0.2);
    EXPECT_EQ(stage->sprites()[0].priority, 0);
    // A failed load changes nothing.
    EXPECT_FALSE(stage->load_view("village", 7));
    EXPECT_EQ(stage->sprites().size(), 1u);
    EXPECT_EQ(stage->persistent().size(), 1u);
    // Another scene drops the list.
    ASSERT_TRUE(stage->load_view("harbour", 0));
    EXPECT_TRUE(stage->sprites().empty());
    EXPECT_TRUE(stage->persistent().empty());
}

TEST(Q5Stage, EndGameForgetsTheViewButKeepsTheAngles)
{
    auto stage = g5world::stage();
    ASSERT_TRUE(stage->load_view("village", 0));
    stage->call(engine::calls::SpritePlay { "guard", "Stand", engine::PlayType::Loop, 0 });
    stage->call(engine::calls::CameraLookAt { 10.0f, 20.0f, false });
    stage->set_darkness(0.5f);
    ASSERT_TRUE(stage->request(engine::requests::GameEnded {}));
    EXPECT_FALSE(stage->address());
    EXPECT_TRUE(stage->sprites().empty());
    EXPECT_EQ(stage->darkness(), 0.0f);
    EXPECT_EQ(stage->camera_state().pitch, 10.0f);
    EXPECT_EQ(stage->camera_state().yaw, 20.0f);
}

TEST(Q5Stage, ScriptPathsStayInTheGameFolder)
{
    EXPECT_TRUE(stays_inside("datas/scripts/main.lua"));
    EXPECT_TRUE(stays_inside("./datas/scripts/main.lua"));
    EXPECT_TRUE(stays_inside("datas/a..b"));
    EXPECT_FALSE(stays_inside("../x"));
    EXPECT_FALSE(stays_inside("datas/../../x"));
    EXPECT_FALSE(stays_inside("datas\\..\\..\\x"));
    EXPECT_FALSE(stays_inside("/etc/passwd"));
    EXPECT_FALSE(stays_inside("\\x"));
    EXPECT_FALSE(stays_inside("C:x"));
    EXPECT_FALSE(stays_inside(""));
    auto stage = g5world::stage();
    EXPECT_FALSE(stage->read_script("../x"));
    EXPECT_FALSE(stage->read_script("./datas/../../escape.wam"));
    EXPECT_TRUE(stage->read_script("datas/scenes/village.wam"));
}

TEST(Q5Stage, ScreenSizeAndUnbuiltCalls)
{
    auto stage = g5world::stage();
    auto size = stage->call(engine::calls::DisplayGetScreenSize {});
    ASSERT_EQ(size.kind, engine::Answer::Kind::Numbers);
    EXPECT_EQ(size.numbers, (std::vector<double> { 1024.0, 576.0 }));
    EXPECT_EQ(stage->call(engine::calls::MusicStopAll { 1.0f }).kind, engine::Answer::Kind::Nothing);
    stage->call(engine::calls::CameraSetFov { 60.0f, 0.5f });
    EXPECT_EQ(stage->camera_state().fov, 0.5f);
}

} // namespace

} // namespace quelvara5_stage_test
