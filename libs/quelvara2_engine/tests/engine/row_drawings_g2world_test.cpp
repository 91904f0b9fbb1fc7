// The generated game-2 world (tools/g2world) played side by side by an
// engine that keeps its drawings (a still view put back, only the rows of
// changed animations drawn again, in the 640x480 frame and the HD layer)
// and one that draws every view whole: a still view, a turn, a still view,
// its animations and the pointer moving give the same frames, HD layers and
// window pictures byte for byte. The keeping engine keeps its frame from pass
// to pass as a window's host does, and the rows it tells as changed cover
// every pixel that changed, over the view and over its menu page.
#include "quelvara2_engine/display/compose.h"
#include "quelvara2_engine/engine/engine.h"

#include "../g2world_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine_row_drawings_g2world_test {

namespace {

using namespace quelvara2_engine::engine;

struct Played {
    std::unique_ptr<Engine> e;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(640 * 480, 0);
    quelvara2_engine::display::FrameComposer composer;
    std::vector<std::uint32_t> picture;
};

Played started(bool whole, std::optional<HdOutput> hd)
{
    Played p;
    auto booted = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
    EXPECT_TRUE(booted) << (booted ? "" : message(booted.error()));
    p.e = std::move(*booted);
    p.e->draw_whole_views(whole);
    p.e->keep_frame(!whole);
    if (hd) {
        auto switches = p.e->enhancements();
        switches.hd = true;
        p.e->set_enhancements(switches);
        p.e->set_hd_output(hd->on, hd->scale, hd->sides);
    }
    EXPECT_TRUE(p.e->start_new_game());
    return p;
}

struct Case {
    char const* what;
    std::optional<HdOutput> hd;
    std::size_t width, height; // the window picture's
};

TEST(Q2RowDrawingsOnG2World, KeptDrawingsGiveTheFramesOfWholeDrawings)
{
    Case const cases[] = {
        { "640x480", std::nullopt, 1280, 800 },
        { "HD at 1920x1080", hd_output_for(1920, 1080, false), 1920, 1080 },
        { "HD at 1280x720 with sides", hd_output_for(1280, 720, true), 1280, 720 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hd) {
            ASSERT_TRUE(c.hd->on);
        }
        auto kept = started(false, c.hd);
        auto whole = started(true, c.hd);
        double clock = 0.0;
        std::size_t changes = 0;
        // Window pictures are compared every few passes, and every pass once
        // the view has stood still after its turn.
        bool every_picture = false;
        auto pass = [&](auto&& input, std::size_t i) {
            clock += 1.0 / 60.0;
            bool const compose = every_picture || i % 5 == 0;
            for (auto* p : { &kept, &whole }) {
                input(*p->e);
                p->e->set_clock(clock);
                p->e->pass(std::span<std::uint16_t>(p->frame));
                p->picture.resize(c.width * c.height);
                if (compose)
                    p->composer.compose(*p->e, p->frame, 640, 480, p->picture, c.width, c.height);
            }
            ASSERT_EQ(kept.frame, whole.frame) << "pass " << i;
            if (c.hd) {
                ASSERT_EQ(kept.e->hd().layer.pixels, whole.e->hd().layer.pixels) << "pass " << i;
                ASSERT_EQ(kept.e->hd().revision != 0, whole.e->hd().revision != 0);
            }
            ASSERT_EQ(kept.picture, whole.picture) << "pass " << i;
        };
        auto still = [](Engine&) {};
        std::size_t i = 0;
        std::vector<std::uint16_t> before;
        // Passes whose changed rows were told, and those that told none.
        std::size_t told = 0, told_none = 0;
        auto passes = [&](auto&& input, std::size_t count) {
            for (std::size_t k = 0; k < count; ++k, ++i) {
                before = kept.frame;
                pass(input, i);
                if (::testing::Test::HasFatalFailure())
                    return;
                changes += kept.frame != before;
                auto const rows = kept.e->frame_rows();
                if (!rows)
                    continue;
                ASSERT_EQ(rows->size(), 480u);
                ++told;
                // A pass that changed nothing tells at most the rows the
                // pointer and the centre plan were drawn over.
                told_none += std::ranges::count(*rows, 0) >= 400;
                for (std::size_t y = 0; y < 480; ++y)
                    ASSERT_TRUE((*rows)[y] != 0 || std::equal(before.begin() + y * 640, before.begin() + (y + 1) * 640, kept.frame.begin() + y * 640))
                        << "pass " << i << ": row " << y << " changed untold";
            }
        };
        passes(still, 90);
        // The pointer taken off the middle turns the view; its speed dies
        // away over some seconds, until the camera stands still again.
        passes([](Engine& e) { e.mouse_motion(7, 2); }, 24);
        std::size_t standing = 0;
        for (std::size_t k = 0; k < 900 && standing < 30 && !::testing::Test::HasFatalFailure(); ++k) {
            auto const drawings = kept.e->cube_drawings();
            passes(still, 1);
            standing = kept.e->cube_drawings() == drawings ? standing + 1 : 0;
        }
        EXPECT_EQ(standing, 30u);
        every_picture = true;
        auto const rows_before = kept.e->row_drawings();
        auto const whole_before = kept.e->cube_drawings();
        auto const hd_whole_before = kept.e->hd().drawings;
        passes(still, 90);
        EXPECT_GT(kept.e->row_drawings(), rows_before);
        // Both engines are given the pass's own place.
        passes([&i](Engine& e) { e.pointer(static_cast<std::int32_t>(40 + 17 * (i % 30)), 200); }, 30);
        passes(still, 60);
        if (::testing::Test::HasFatalFailure())
            return;
        // Every pass over the standing view tells its rows, in HD too, most
        // of them few (the animations change some).
        EXPECT_GT(told, 150u);
        EXPECT_GT(told_none, 60u);
        EXPECT_GT(changes, 20u);
        // The saving was made: once the view stood still, its animations
        // were drawn in rows and the cube never whole.
        EXPECT_GT(kept.e->row_drawings(), 10u);
        EXPECT_EQ(kept.e->cube_drawings(), whole_before);
        EXPECT_EQ(whole.e->row_drawings(), 0u);
        if (c.hd) {
            EXPECT_GT(kept.e->hd_row_drawings(), 10u);
            EXPECT_EQ(kept.e->hd().drawings, hd_whole_before);
            EXPECT_EQ(whole.e->hd_row_drawings(), 0u);
        }
        // The bag opened over the standing view and closed again: the rows
        // it covered are put back.
        auto const right_click = [](Engine& e) {
            e.right_click();
            e.right_release();
        };
        passes(right_click, 1);
        passes(still, 20);
        passes(right_click, 1);
        passes(still, 20);
        if (::testing::Test::HasFatalFailure())
            return;
        // The game's own menu page over the view: standing still it is
        // drawn once, then its frames tell no row changed until the pointer
        // moves over it.
        auto const none_flagged = [&] {
            auto const rows = kept.e->frame_rows();
            return rows && std::ranges::count(*rows, 0) == 480;
        };
        auto const told_before = told, none_before = told_none;
        passes([](Engine& e) { e.escape(); }, 1);
        passes(still, 60);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(kept.e->mode(), LoopType::Menu);
        if (!c.hd) {
            EXPECT_GE(told - told_before, 58u);
            EXPECT_GE(told_none - none_before, 55u);
            EXPECT_TRUE(none_flagged());
        }
        passes([&i](Engine& e) { e.pointer(static_cast<std::int32_t>(520 - 13 * (i % 30)), 240); }, 30);
        passes(still, 30);
        if (::testing::Test::HasFatalFailure())
            return;
        // And back to the view.
        passes([](Engine& e) { e.escape(); }, 1);
        passes(still, 30);
    }
}

// Turned away from its animations, the HD view draws nothing while they
// play on: its layer, the count of changes the host composes by and the
// frame stay as they are, and the faces' changes wait. Turned back, every
// pass's layer and window picture are those of an engine that draws every
// view whole, the animations at the frame they have reached.
TEST(Q2RowDrawingsOnG2World, AnHdViewTurnedFromItsAnimationsDrawsNothingTillTheyShow)
{
    auto const hd = hd_output_for(1920, 1080, false);
    ASSERT_TRUE(hd.on);
    auto kept = started(false, hd);
    auto whole = started(true, hd);
    double clock = 0.0;
    std::size_t i = 0;
    auto passes = [&](auto&& input, std::size_t count) {
        for (std::size_t k = 0; k < count && !::testing::Test::HasFatalFailure(); ++k, ++i) {
            clock += 1.0 / 60.0;
            for (auto* p : { &kept, &whole }) {
                input(*p->e);
                p->e->set_clock(clock);
                p->e->pass(std::span<std::uint16_t>(p->frame));
                p->picture.resize(1920 * 1080);
                p->composer.compose(*p->e, p->frame, 640, 480, p->picture, 1920, 1080);
            }
            ASSERT_EQ(kept.frame, whole.frame) << "pass " << i;
            ASSERT_EQ(kept.e->hd().layer.pixels, whole.e->hd().layer.pixels) << "pass " << i;
            ASSERT_EQ(kept.picture, whole.picture) << "pass " << i;
        }
    };
    auto const still = [](Engine&) {};
    // Until the camera has stood still for a second: neither the layer
    // nor the 640 x 480 cube drawn again (the end of the easing moves the
    // camera for seconds by less than a pixel, drawing only the cube).
    auto const stand = [&] {
        std::size_t standing = 0;
        for (std::size_t k = 0; k < 900 && standing < 60 && !::testing::Test::HasFatalFailure(); ++k) {
            auto const drawings = kept.e->hd().drawings;
            auto const cubes = kept.e->cube_drawings();
            passes(still, 1);
            standing = kept.e->hd().drawings == drawings && kept.e->cube_drawings() == cubes ? standing + 1 : 0;
        }
        EXPECT_EQ(standing, 60u);
    };
    passes(still, 60);
    // Facing them, the animations are drawn in rows of the layer.
    auto const facing_rows = kept.e->hd_row_drawings();
    passes(still, 60);
    EXPECT_GT(kept.e->hd_row_drawings(), facing_rows);
    passes([](Engine& e) { e.mouse_motion(14, 0); }, 24);
    stand();
    if (::testing::Test::HasFatalFailure())
        return;
    auto const revision = kept.e->hd().revision;
    auto const rows = kept.e->hd_row_drawings();
    auto const drawings = kept.e->hd().drawings;
    auto const frame = kept.frame;
    auto const cubes = kept.e->cube_drawings();
    std::size_t unseen = 0;
    for (std::size_t k = 0; k < 120 && !::testing::Test::HasFatalFailure(); ++k) {
        passes(still, 1);
        unseen += kept.e->hd().unseen_changes;
        EXPECT_EQ(kept.e->hd().revision, revision) << "pass " << i;
        // The frame is followed from pass to pass: only the rows the
        // pointer's plan was drawn over are put back, compared and told.
        auto const told = kept.e->frame_rows();
        ASSERT_TRUE(told) << "pass " << i;
        EXPECT_GE(std::ranges::count(*told, 0), 400) << "pass " << i;
    }
    // The animations played on where the view does not show them.
    EXPECT_GT(unseen, 60u);
    EXPECT_EQ(kept.e->hd_row_drawings(), rows);
    EXPECT_EQ(kept.e->hd().drawings, drawings);
    EXPECT_EQ(kept.frame, frame);
    // Nor is the 640 x 480 frame's cube drawn again.
    EXPECT_EQ(kept.e->cube_drawings(), cubes);
    EXPECT_GT(whole.e->hd().drawings, drawings + 100);
    // Back to face them: the turn's first pass draws the view whole with
    // the faces as they are now.
    passes([](Engine& e) { e.mouse_motion(-28, 0); }, 24);
    EXPECT_FALSE(kept.e->hd().unseen_changes);
    stand();
    auto const back_rows = kept.e->hd_row_drawings();
    passes(still, 60);
    EXPECT_GT(kept.e->hd_row_drawings(), back_rows);
}

// A window's host composes an HD view with its animations in view again
// only in the rectangle of the window each pass can change, telling the
// composer the frame rows the engine told, and hands over only that
// rectangle: every picture is the one a composition of the whole frame
// makes, pixel for pixel, and differs from the one before only inside the
// rectangle told, at scales of whole, even and odd sixteenths.
TEST(Q2RowDrawingsOnG2World, AnHdViewComposedInTheRectangleItsAnimationsChangeIsTheWholePicture)
{
    struct Size {
        std::size_t width, height;
    };
    for (auto const [width, height] : { Size { 1920, 1080 }, Size { 2560, 1440 }, Size { 1800, 1350 }, Size { 1366, 768 }, Size { 1004, 753 } }) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        auto const hd = hd_output_for(width, height, false);
        ASSERT_TRUE(hd.on);
        auto kept = started(false, hd);
        quelvara2_engine::display::FrameComposer whole;
        std::vector<std::uint32_t> picture, before;
        double clock = 0.0;
        std::size_t in_rows = 0, narrow = 0, changed = 0;
        for (std::size_t i = 0; i < 150 && !::testing::Test::HasFatalFailure(); ++i) {
            clock += 1.0 / 60.0;
            kept.e->set_clock(clock);
            kept.e->pass(std::span<std::uint16_t>(kept.frame));
            std::optional<std::pair<std::size_t, std::size_t>> rows;
            if (kept.picture.size() == width * height)
                rows = kept.composer.compose_hd_rows(*kept.e, kept.frame, kept.picture, width, height, nullptr, kept.e->frame_rows());
            if (!rows) {
                kept.picture.assign(width * height, 0);
                kept.composer.compose(*kept.e, kept.frame, 640, 480, kept.picture, width, height);
            }
            picture.assign(width * height, 0);
            whole.compose(*kept.e, kept.frame, 640, 480, picture, width, height);
            ASSERT_EQ(kept.picture, picture) << "pass " << i;
            if (rows) {
                ++in_rows;
                auto const columns = kept.composer.hd_columns();
                ASSERT_LE(columns.end, width) << "pass " << i;
                ASSERT_EQ(before.size(), picture.size()) << "pass " << i;
                // Every pixel that changed lies in the rectangle told.
                for (std::size_t y = 0; y < height; ++y) {
                    for (std::size_t x = 0; x < width; ++x) {
                        if (picture[y * width + x] == before[y * width + x])
                            continue;
                        ASSERT_TRUE(rows->first <= y && y < rows->second && columns.first <= x && x < columns.end)
                            << "pass " << i << ": (" << x << ", " << y << ") changed outside rows " << rows->first << ".." << rows->second
                            << ", columns " << columns.first << ".." << columns.end;
                    }
                }
                if (rows->first < rows->second) {
                    ++changed;
                    narrow += rows->second - rows->first < height / 2 && columns.end - columns.first < width / 4;
                }
            }
            before = picture;
        }
        // Past the first passes (the view drawn whole) the animations are
        // composed in small rectangles of the picture.
        EXPECT_GT(in_rows, 100u);
        EXPECT_GT(changed, 20u);
        EXPECT_EQ(narrow, changed);
        EXPECT_GT(kept.e->hd_row_drawings(), 20u);
    }
}


// After a turn the camera's easing moves it for seconds by less than a
// pixel a pass, leaving the 640 x 480 picture as it was in most passes: the
// HD view is drawn again only in the passes that change the picture (or
// move the camera a tenth of a game pixel from the view drawn), and once
// more a few passes after the camera came to rest, for the camera there.
TEST(Q2RowDrawingsOnG2World, TheEasingAfterATurnDrawsTheHdViewWhereThePictureChangesAndAtRest)
{
    auto const hd = hd_output_for(1920, 1080, false);
    ASSERT_TRUE(hd.on);
    auto kept = started(false, hd);
    double clock = 0.0;
    std::vector<std::uint16_t> before;
    auto pass = [&](auto&& input) {
        clock += 1.0 / 60.0;
        input(*kept.e);
        kept.e->set_clock(clock);
        before = kept.frame;
        kept.e->pass(std::span<std::uint16_t>(kept.frame));
    };
    for (int i = 0; i < 90; ++i)
        pass([](Engine&) {});
    for (int i = 0; i < 24; ++i)
        pass([](Engine& e) { e.mouse_motion(7, 0); });
    std::size_t moving = 0, quiet_moves = 0, quiet_drawings = 0, last_move = 0, last_drawing = 0;
    for (std::size_t i = 1; i <= 900; ++i) {
        auto const drawings = kept.e->hd().drawings;
        auto const angles = kept.e->camera().angles();
        pass([](Engine&) {});
        bool const moved = kept.e->camera().angles() != angles;
        bool const drawn = kept.e->hd().drawings != drawings;
        bool const quiet = kept.frame == before;
        moving += moved;
        quiet_moves += moved && quiet;
        quiet_drawings += moved && quiet && drawn;
        if (moved)
            last_move = i;
        if (drawn)
            last_drawing = i;
    }
    // The easing goes on for seconds, mostly leaving the picture as it was.
    EXPECT_GT(moving, 300u);
    EXPECT_GT(quiet_moves, 250u);
    EXPECT_LT(quiet_drawings, 10u);
    // The camera's rest is drawn within a few passes of it.
    EXPECT_GT(last_drawing, last_move);
    EXPECT_LE(last_drawing, last_move + 4);
    auto const& state = kept.e->hd();
    ASSERT_TRUE(state.panorama);
    auto const view = quelvara2_engine::hd::hd_view(kept.e->camera(), static_cast<double>(state.hd_scale) / 16.0, static_cast<double>(state.layer.side));
    std::vector<std::uint32_t> at_rest(state.layer.width * state.layer.height);
    ASSERT_TRUE(state.panorama->render(view, state.layer.width, state.layer.height, at_rest));
    EXPECT_EQ(state.layer.pixels, at_rest);
}

} // namespace

} // namespace engine_row_drawings_g2world_test
