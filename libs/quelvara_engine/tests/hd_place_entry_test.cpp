// Entering a place with the HD view on: the frames right after the entry
// show the frame scaled while the view at window size is made in steps,
// then the whole view - the same pixels as one made at once, whether HD was
// switched on after the engine started or before it, the preparation's
// memory then written ahead on another thread (and taken once written, the
// view in steps waiting for it a while); the view's and the layer's fresh
// memory written beside the steps on a thread of its own.
#include "walk_fixture.h"

#include "quelvara_engine/hd/game1_view.h"

namespace hd_place_entry_test {

using namespace walk_fixture;

TEST(HdPlaceEntry, TheFrameScaledFirstThenTheWholeView)
{
    enum class Switched { AfterTheEngine, BeforeWritten, Before };
    struct Case {
        std::size_t tile, extension;
        PanoFilter filter;
        Switched switched;
    };
    Case const cases[] = {
        { 24, 0, PanoFilter::Bicubic, Switched::AfterTheEngine },
        { 36, 4, PanoFilter::Bilinear, Switched::AfterTheEngine },
        { 24, 0, PanoFilter::Bicubic, Switched::BeforeWritten },
        { 36, 4, PanoFilter::Bilinear, Switched::BeforeWritten },
        { 36, 0, PanoFilter::Bicubic, Switched::Before }, // taken if written in time
    };
    for (auto const& c : cases) {
        auto f = c.switched == Switched::AfterTheEngine ? std::make_unique<Fixture>(open_world("normal"))
                                                        : std::make_unique<Fixture>(open_world("normal"), c.tile, c.switched == Switched::BeforeWritten);
        SCOPED_TRACE(static_cast<int>(c.switched));
        f->sys->set_hd_tile(true, c.tile);
        f->sys->hd_wide = c.extension;
        f->sys->hd_options.panorama = c.filter;
        RecordingHooks hooks { f->scripts };
        ASSERT_TRUE(drive(f->sys, f->engine.new_game(f->scripts, false)));
        std::uint64_t now = f->sys->time;
        f->engine.flow().state = kNoExit;
        sys::Runner runner(f->sys, f->engine.game_step(hooks));
        auto entered_now = [&] {
            auto const all = texts(*f->events);
            return std::ranges::find(all, entered(1)) != all.end();
        };
        for (int i = 0; i < 300 && !entered_now(); ++i)
            ASSERT_TRUE(runner.step(now += 16));
        ASSERT_TRUE(entered_now());
        // The entering step made nothing at HD yet, nor began the writing
        // of the memory the view and the layer lack: the steps that prepare
        // do.
        EXPECT_TRUE(f->engine.hd_view().in_steps()) << c.tile;
        EXPECT_FALSE(f->engine.hd_view().memory_written_ahead()) << c.tile;
        std::size_t scaled = 0;
        bool written_ahead = false;
        while (f->engine.hd_view().in_steps() && scaled < 60) {
            EXPECT_FALSE(f->sys->hd_shown()) << c.tile << " frame " << scaled;
            ++scaled;
            ASSERT_TRUE(runner.step(now += 16));
            written_ahead = written_ahead || f->engine.hd_view().memory_written_ahead();
        }
        EXPECT_TRUE(written_ahead) << c.tile;
        // Three steps of preparation and four of projection at most after
        // the entry, and the steps that wait for the memory written ahead
        // (the preparation's; the view's before its projection and the
        // layer's before the showing, each wait ending in a step of its
        // own - here steps come at once, without the 16 ms a host's frames
        // are apart, so that memory is waited for the longest).
        std::size_t const waits = (c.switched == Switched::Before ? Engine::kHdPrepWaitMs / 16 + 2 : 0) + hd::HdView::kMemoryWaitSteps + 2;
        EXPECT_GE(scaled, 2u) << c.tile;
        EXPECT_LE(scaled, 10u + waits) << c.tile;
        ASSERT_TRUE(f->sys->hd_shown()) << c.tile;
        EXPECT_FALSE(f->engine.hd_view().memory_written_ahead()) << c.tile;

        hd::HdView whole;
        Warp warp = f->engine.view().warp;
        warp.dirty = true;
        whole.render(f->engine.place_view().layer(), f->engine.place_view().generation(), warp, c.tile, c.extension, f->sys->hd_options);
        ASSERT_TRUE(whole.view_drawn());
        EXPECT_TRUE(std::ranges::equal(f->engine.hd_view().view(), whole.view())) << c.tile;
        EXPECT_TRUE(std::ranges::equal(f->sys->hd_view.pixels, whole.view())) << c.tile;
        EXPECT_EQ(f->sys->hd_view.tile, c.tile);
    }
}

} // namespace hd_place_entry_test
