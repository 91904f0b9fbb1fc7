// The films and sounds of the generated game-1 installation (tools/g1world
// with tools/g1world/g1media.py): its transition films, music track and
// ambient sound played through the engine, and its hostile variant.
#include "media_fixture.h"

#include "quelvara_testing.h"

#include <map>
#include <set>

namespace media_install_test {

using namespace media_fixture;

namespace {

namespace fs = std::filesystem;

// Runs the generator once per variant: the static map keeps each TempDir alive until the test
// program ends, so a later call with the same variant finds a filled slot and only opens the
// folder again.
std::shared_ptr<GameData> generated(std::string const& variant)
{
    static std::map<std::string, std::unique_ptr<quelvara_testing::TempDir>> folders;
    auto& dir = folders[variant];
    if (!dir) {
        dir = std::make_unique<quelvara_testing::TempDir>();
        auto tool = quelvara_testing::source_dir() / "tools/g1world/g1world.py";
        // Error output is merged into the captured text, so a failed run shows its message in the
        // check below.
        auto r = quelvara_testing::run("python3 " + quelvara_testing::shell_quote(tool.string())
            + " --build quelvara-cd-en-714240 --variant " + variant + " --out "
            + quelvara_testing::shell_quote(dir->path().string()) + " 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
    }
    auto game = quelvara_data::Game::open(std::make_shared<quelvara_data::StdDir>(dir->path()));
    EXPECT_TRUE(game) << (game ? "" : quelvara_data::message(game.error()));
    return std::make_shared<InstalledGame>(std::move(*game));
}

template<class T>
T run_task(Fixture& f, Task<T> task) { return drive(f.sys, std::move(task), 1000); }

// The film name is taken by value so that the coroutine's frame owns it across suspensions; the
// engine is only referenced and must outlive the task.
Task<int> film_and_music(Engine& e, std::string film)
{
    co_await e.play_transition_video(film, 1, 2);
    co_await e.music_start(1, 1);
    co_return 0;
}

} // namespace

TEST(MediaInstall, FilmsMusicAndAmbientSound)
{
    Fixture f { generated("normal") };
    EXPECT_EQ(f.engine.music_track_name(1), "MUSIC00.APC");
    run_task(f, film_and_music(f.engine, "Q1Q2.HNM"));
    EXPECT_EQ(texts(*f.events), (std::vector<std::string> { "Video { name: \"Q1Q2.HNM\", frames: 8, sprites: 0 }", "Music(1)" }));
    std::set<std::uint16_t> colours(f.sys->frame.begin(), f.sys->frame.end());
    EXPECT_EQ(colours.size(), 1u); // a flat film fills the whole frame
    // One colour alone would also fit a frame left black, so the colour must not be zero either.
    EXPECT_NE(f.sys->frame[0], 0);
    EXPECT_TRUE(f.engine.music().playing_now());

    EXPECT_TRUE(run_task(f, f.engine.load_wam("QUELV1.WAM")));
    f.engine.location().index = 0;
    EXPECT_TRUE(run_task(f, f.engine.ambient_enter_place()));
    EXPECT_TRUE(f.engine.ambient_output().holds(0, 0));
    f.engine.stop_ambient();
}

TEST(MediaInstall, HostileFilmsAndMusicAreSkipped)
{
    Fixture f { generated("hostile") };
    auto logged = warnings_while([&] {
        run_task(f, film_and_music(f.engine, "Q1Q2.HNM"));
        // The captures live in the lambda object, not in the coroutine's frame; the task has to
        // finish within this expression, while that temporary still exists.
        run_task(f, [&]() -> Task<int> { co_await f.engine.play_transition_video("Q2Q1.HNM", 2, 1); co_return 0; }());
    });
    auto events = texts(*f.events);
    // The damaged film still gives its event, while the rejected track and the absent film give
    // none. Stopping here on a wrong count keeps events[0] from being read out of an empty list.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("Video { name: \"Q1Q2.HNM\", frames: ")) << events[0];
    EXPECT_NE(events[0], "Video { name: \"Q1Q2.HNM\", frames: 8, sprites: 0 }");
    EXPECT_NE(logged.find("Q1Q2.HNM: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("music: track 1 'MUSIC00.APC' is not an APC file"), std::string::npos) << logged;
    EXPECT_NE(logged.find("UBB_VUE\\Q2Q1.HNM not found"), std::string::npos) << logged;
    EXPECT_FALSE(f.engine.music().playing);
}

} // namespace media_install_test
