// The picture key the host reads to skip still frames: it stays the same
// while nothing the host shows changed and moves on with the frame, the HD
// layer, the texts and a film's HD state; in the generated game it follows
// the pointer, a turn and a transition film.
#include "walk_fixture.h"

#include "quelvara_engine/hd/game1_view.h"

#include <cmath>

namespace picture_key_test {

using namespace walk_fixture;

namespace {

sys::SharedSys make_sys() { return sys::Sys::create(audio::Mixer()); }

// Steps a one-change-per-frame script and gives the key after each step.
std::vector<std::uint64_t> keys_of(std::vector<std::function<void(sys::Sys&)>> const& changes)
{
    auto sys = make_sys();
    auto run = [&changes](sys::SharedSys s) -> Task<void> {
        for (auto const& change : changes) {
            change(*s);
            co_await s->next_frame();
        }
    };
    sys::Runner r(sys, run(sys));
    std::vector<std::uint64_t> keys;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        r.step(16 * i);
        keys.push_back(sys->picture_key());
    }
    return keys;
}

} // namespace

TEST(PictureKey, MovesOnExactlyWithWhatTheHostShows)
{
    struct Case {
        char const* what;
        std::function<void(sys::Sys&)> change;
        bool moves;
    };
    Case const cases[] = {
        { "nothing", [](sys::Sys&) {}, false },
        { "the same pixel written again", [](sys::Sys& s) { s.frame[10] = s.frame[10]; }, false },
        { "a frame pixel", [](sys::Sys& s) { s.frame[640 * 479 + 639] ^= 1; }, true },
        { "the HD layer redrawn", [](sys::Sys& s) { ++s.hd_view.revision; }, true },
        { "the HD view shown", [](sys::Sys& s) { s.hd_drawn = true; }, true },
        { "sharp texts set", [](sys::Sys& s) { s.text_drawn = true; }, true },
        { "a film frame drawn", [](sys::Sys& s) { s.video_drawn = true; }, true },
        { "the film's zoom moved", [](sys::Sys& s) { s.hd_video.progress += 0.25f; }, true },
        { "the film's strips became active", [](sys::Sys& s) { s.hd_video.active = !s.hd_video.active; }, true },
    };
    for (auto const& c : cases) {
        // Two still frames, the change, then two still frames again.
        auto const still = [](sys::Sys&) {};
        auto const keys = keys_of({ still, still, c.change, still, still });
        ASSERT_EQ(keys.size(), 5u);
        EXPECT_EQ(keys[1], keys[0]) << c.what;
        EXPECT_EQ(keys[2] != keys[1], c.moves) << c.what;
        // A still frame after a shown HD view or texts keeps them valid:
        // only the frame that drew them moves the key.
        EXPECT_EQ(keys[4], keys[3]) << c.what;
    }
}

TEST(PictureKey, TheHdViewDoesNotMoveItAgainOverStillFrames)
{
    auto sys = make_sys();
    sys->set_hd_tile(true, 32);
    auto run = [](sys::SharedSys s) -> Task<void> {
        for (;;) {
            s->hd_drawn = true; // the view shown over every frame, as a place does
            co_await s->next_frame();
        }
    };
    sys::Runner r(sys, run(sys));
    r.step(0);
    r.step(16);
    auto const key = sys->picture_key();
    for (std::uint64_t t = 32; t < 200; t += 16) {
        r.step(t);
        EXPECT_EQ(sys->picture_key(), key) << t;
        EXPECT_TRUE(sys->hd_shown());
    }
}

// In the generated game's first place: the key moves on at a step exactly
// when the frame changed (HD off, nothing else to show): not while the
// view stands, and with the pointer's motion, a key turn and a film.
TEST(PictureKey, FollowsTheFrameInAPlace)
{
    Walk w("normal", true); // with the interface's sprites: the cursor is drawn
    auto last_frame = w.f.sys->frame;
    auto last_key = w.f.sys->picture_key();
    std::size_t still = 0, changed = 0;
    auto step_and_check = [&](char const* what) {
        w.step();
        bool const frame_changed = w.f.sys->frame != last_frame;
        EXPECT_EQ(w.f.sys->picture_key() != last_key, frame_changed) << what << " at " << w.now;
        (frame_changed ? changed : still) += 1;
        last_frame = w.f.sys->frame;
        last_key = w.f.sys->picture_key();
        return frame_changed;
    };
    // The view turned away from the place's animated flame stands still.
    w.f.engine.set_view(3.0f, 0.0f);
    w.settle(3);
    last_frame = w.f.sys->frame;
    last_key = w.f.sys->picture_key();
    for (int i = 0; i < 30; ++i)
        step_and_check("standing");
    EXPECT_GT(still, 20u) << "the place does not stand still";

    // The pointer's motion (the pointer is held in the view) turns it.
    ASSERT_TRUE(w.f.sys->pointer_locked);
    w.f.sys->push_input(sys::Input::motion(40, 0));
    bool moved = false;
    for (int i = 0; i < 3; ++i)
        moved = step_and_check("pointer") || moved;
    EXPECT_TRUE(moved) << "the pointer changed nothing";

    // A turn with F5 changes every frame it lasts.
    w.f.sys->push_input(sys::Input::key_down(sys::Key::function(5)));
    step_and_check("turn");
    EXPECT_TRUE(step_and_check("turn"));
    w.f.sys->push_input(sys::Input::key_up(sys::Key::function(5)));
    w.settle(3);
    last_frame = w.f.sys->frame;
    last_key = w.f.sys->picture_key();

    // The exit's transition film: its frames move the key on.
    w.f.engine.set_view(0.0f, 0.0f);
    step_and_check("back to the exit");
    w.f.sys->push_input(sys::Input::pointer(320, 320));
    step_and_check("aim");
    w.click();
    changed = 0;
    bool entered_2 = false;
    for (int i = 0; i < 200 && !entered_2; ++i) {
        step_and_check("film");
        entered_2 = contains(texts(*w.f.events), entered(2));
    }
    EXPECT_TRUE(entered_2);
    EXPECT_GT(changed, 8u) << "the turn and the film's frames";
}

// With the HD view on, a still place keeps its key too: the view is drawn
// into the HD layer once, not every frame.
TEST(PictureKey, StaysInAStillPlaceWithTheHdView)
{
    Walk w;
    w.f.sys->set_hd_tile(true, 24);
    w.f.engine.set_view(3.0f, 0.0f);
    w.settle(3);
    // The view at HD is made over a few frames once HD is on, and a few
    // more when its memory, written on a thread beside them, is late.
    for (std::size_t i = 0; i < 12 + quelvara_engine::hd::HdView::kMemoryWaitSteps && !w.f.sys->hd_shown(); ++i)
        w.step();
    ASSERT_TRUE(w.f.sys->hd_shown());
    auto const revision = w.f.sys->hd_view.revision;
    auto last_frame = w.f.sys->frame;
    auto last_key = w.f.sys->picture_key();
    std::size_t same = 0;
    for (int i = 0; i < 30; ++i) {
        w.step();
        if (w.f.sys->frame == last_frame) {
            EXPECT_EQ(w.f.sys->picture_key(), last_key) << i;
            ++same;
        }
        last_frame = w.f.sys->frame;
        last_key = w.f.sys->picture_key();
    }
    EXPECT_GT(same, 20u);
    EXPECT_EQ(w.f.sys->hd_view.revision, revision);
}

} // namespace picture_key_test
