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

// The game's scripts, keeping the place's whole panorama as the arrival
// scan finds it (the frames show only a part of it).
class PanoramaSeen final : public hooks::ScriptHooks {
public:
    explicit PanoramaSeen(std::vector<std::uint16_t>& seen) : m_seen(seen) { }
    Task<void> chapter_loaded(Engine& e, std::int32_t c, bool k) override { return m_inner.chapter_loaded(e, c, k); }
    Task<void> arrival_scan(Engine& e, std::uint16_t place, std::int32_t arrival) override
    {
        if (m_seen.empty()) {
            auto const base = e.place_view().base();
            m_seen.assign(base.begin(), base.end());
        }
        return m_inner.arrival_scan(e, place, arrival);
    }
    Task<void> reload_con_text(Engine& e) override { return m_inner.reload_con_text(e); }
    Task<bool> warp_frame(Engine& e) override { return m_inner.warp_frame(e); }
    Task<void> npc_click(Engine& e, std::int32_t s) override { return m_inner.npc_click(e, s); }
    Task<void> zone_click(Engine& e) override { return m_inner.zone_click(e); }
    Task<void> zone_999(Engine& e) override { return m_inner.zone_999(e); }
    Task<bool> puzzle_zone(Engine& e, std::int32_t p) override { return m_inner.puzzle_zone(e, p); }
    Task<void> sel_scan(Engine& e) override { return m_inner.sel_scan(e); }
    Task<hooks::Departure> departure_scan(Engine& e, std::uint16_t target) override { return m_inner.departure_scan(e, target); }
    Task<bool> bar_timers(Engine& e) override { return m_inner.bar_timers(e); }
    Task<void> talk_to_guest(Engine& e, std::int32_t g) override { return m_inner.talk_to_guest(e, g); }
    void restore_script_state(Engine& e, scripts::ScriptState const& s) override { m_inner.restore_script_state(e, s); }

private:
    scripts::Scripts m_inner;
    std::vector<std::uint16_t>& m_seen;
};

TEST(WorkAhead, ANewGameTakesItsFirstPanoramaDecodedAheadWithTheSameFramesAndEvents)
{
    auto const game = open_world("normal");
    struct Run {
        std::vector<std::vector<std::uint16_t>> frames;
        std::vector<std::string> events;
        std::vector<std::uint16_t> panorama;
        bool memory_taken_at_creation = false;
    };
    // ahead: the panorama decoded on the thread ahead from the creation, or
    // (the state's first-place memory already taken) in the first step.
    auto run_game = [&](bool ahead) {
        auto sys = sys::Sys::create(audio::Mixer());
        sys->first_place_memory.taken = !ahead;
        auto events = std::make_shared<std::vector<Event>>();
        Run out;
        auto options = headless_options(events, Start::Mode::NewGame);
        options.hooks = std::make_unique<PanoramaSeen>(out.panorama);
        sys::Runner runner(sys, engine::run(game, std::move(options), sys));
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
    ASSERT_EQ(ahead.panorama.size(), std::size_t(2048) * 768);
    EXPECT_TRUE(ahead.panorama == in_step.panorama);
    EXPECT_NE(std::ranges::find(ahead.events, "PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }"), ahead.events.end());
}

} // namespace work_ahead_test
