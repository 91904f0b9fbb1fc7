// The work done ahead of game 1's first steps: each piece runs once, on the
// thread ahead or where its result is taken, and a new game decodes its
// first place's panorama ahead from the engine's creation - the frames and
// the events the same as when the first step decodes it.
#include "g1_world.h"

#include "quelvara_engine/game1/work_ahead.h"

#include <future>
#include <thread>

namespace work_ahead_test {

using namespace g1_world;

// Waits (without a time limit of its own: ctest's ends a hang) until the
// thread ahead has finished `piece`.
void until_ready(ahead::Piece const& piece)
{
    while (!piece.ready())
        std::this_thread::yield();
}

TEST(WorkAhead, EachPieceRunsOnceWhereverItIsTaken)
{
    enum class Where { Ahead, TakenFirst, Dropped, ThreadEnded };
    for (Where where : { Where::Ahead, Where::TakenFirst, Where::Dropped, Where::ThreadEnded }) {
        SCOPED_TRACE(static_cast<int>(where));
        int made = 0;
        std::promise<void> release;
        auto held = release.get_future().share();
        auto thread = std::make_unique<ahead::Thread>();
        ASSERT_TRUE(thread->started());
        // A first piece holds the thread while the case needs it held.
        auto holder = thread->add<int>([held] {
            held.wait();
            return 0;
        });
        auto job = thread->add<int>([&made] { return ++made * 10; });
        switch (where) {
        case Where::Ahead:
            release.set_value();
            until_ready(*job);
            EXPECT_TRUE(job->ran_ahead());
            break;
        case Where::TakenFirst:
            break;
        case Where::Dropped:
            job->drop();
            EXPECT_TRUE(job->ready());
            break;
        case Where::ThreadEnded:
            release.set_value();
            until_ready(*holder);
            break;
        }
        if (where == Where::ThreadEnded) {
            // The end waits for the piece in hand and drops the others
            // (this one may have been begun already: then it is done).
            thread.reset();
            EXPECT_TRUE(job->ready());
        }
        EXPECT_EQ(job->take(), 10);
        EXPECT_EQ(made, 1);
        if (where == Where::TakenFirst || where == Where::Dropped) {
            EXPECT_FALSE(job->ran_ahead());
            release.set_value();
        }
        thread.reset();
        // Never made a second time, however the thread went on.
        EXPECT_EQ(made, 1);
    }
}

TEST(WorkAhead, AFailureIsThrownWhereTheResultIsTaken)
{
    ahead::Thread thread;
    auto job = thread.add<int>([]() -> int { throw std::runtime_error("damaged"); });
    until_ready(*job);
    EXPECT_THROW(job->take(), std::runtime_error);
}

TEST(WorkAhead, ANewGameTakesItsFirstPanoramaDecodedAheadWithTheSameFramesAndEvents)
{
    auto const game = open_world("normal");
    struct Run {
        std::vector<std::vector<std::uint16_t>> frames;
        std::vector<std::string> events;
        bool memory_taken_at_creation = false;
    };
    // ahead: the panorama decoded on the thread ahead from the creation, or
    // (the state's first-place memory already taken) in the first step.
    auto run_game = [&](bool ahead) {
        auto sys = sys::Sys::create(audio::Mixer());
        sys->first_place_memory.taken = !ahead;
        auto events = std::make_shared<std::vector<Event>>();
        Run out;
        sys::Runner runner(sys, engine::run(game, headless_options(events, Start::Mode::NewGame), sys));
        out.memory_taken_at_creation = sys->first_place_memory.panorama.capacity() == 0;
        for (int i = 0; i < 40; ++i) {
            if (!runner.step(static_cast<std::uint64_t>(i) * 16))
                break;
            out.frames.push_back(sys->frame);
        }
        out.events = texts(*events);
        return out;
    };
    auto const ahead = run_game(true);
    auto const in_step = run_game(false);
    EXPECT_TRUE(ahead.memory_taken_at_creation);
    EXPECT_FALSE(in_step.memory_taken_at_creation);
    ASSERT_EQ(ahead.frames.size(), 40u);
    ASSERT_EQ(ahead.frames.size(), in_step.frames.size());
    for (std::size_t i = 0; i < ahead.frames.size(); ++i) {
        if (ahead.frames[i] != in_step.frames[i]) {
            ADD_FAILURE() << "frame " << i << " differs";
            break;
        }
    }
    EXPECT_EQ(ahead.events, in_step.events);
    EXPECT_NE(std::ranges::find(ahead.events, "PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }"), ahead.events.end());
}

} // namespace work_ahead_test
