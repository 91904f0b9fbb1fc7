// Tests of the library run's hand-over to the host of another game: the
// Shift grace goes with the game the library started by itself as its only
// one, and with no other; the openers are faked, so no window opens.
#include "quelvara_app/game1/headless.h"

#include "quelvara_engine/services/persist_dir.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace library_run_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app;
using quelvara_testing::TempDir;

struct HandOver {
    fs::path folder;
    bool shift_grace = false;
};

// A library run over the data folder `dir`/data whose games.txt lists the
// folders; every folder opens as game 2.
struct LibraryOfOne {
    TempDir dir;
    std::vector<HandOver> handed;
    LibraryRun run;

    explicit LibraryOfOne(std::vector<fs::path> const& folders)
    {
        fs::create_directories(dir / "data");
        std::string lines;
        for (auto const& f : folders)
            lines += f.string() + "\n";
        quelvara_testing::write_file(dir / "data/games.txt", lines);
        quelvara_engine::set_data_dir_override(dir / "data");

        session::Services s;
        s.describe = [](fs::path const& folder) { return desktop::LauncherEntry { folder, "Quelvara II", true, false, setup::GameKind::Quelvara2 }; };
        s.open_any = [](fs::path const&) -> std::expected<desktop::Opened, desktop::AnyOpenError> {
            return desktop::Opened { desktop::Opened::Quelvara2 { "Quelvara II" } };
        };
        s.pick_game_folder = [](std::string_view) { return std::optional<session::Candidates> {}; };
        s.find_installations = [] { return std::vector<fs::path> {}; };
        s.open_url = [](std::string_view) { };
        run.services = std::move(s);
        run.play_other = [this](fs::path const& folder, bool shift_grace) {
            handed.push_back({ folder, shift_grace });
            return 7;
        };
    }
};

TEST(LibraryRun, TheOnlyGameOfAnotherKindGoesToItsHostWithTheShiftGrace)
{
    LibraryOfOne r({ "/games/Quelvara II" });
    EXPECT_EQ(run_library(r.run), 7); // the host's exit code
    ASSERT_EQ(r.handed.size(), 1u);
    EXPECT_EQ(r.handed[0].folder, fs::path("/games/Quelvara II"));
    EXPECT_TRUE(r.handed[0].shift_grace);
    // Started from the library: recorded as played.
    EXPECT_EQ(quelvara_testing::read_text(r.dir / "data/games.txt"), "/games/Quelvara II\n");
}

// No display for the length of a test: the library's window cannot open.
struct NoDisplay {
    std::optional<std::string> x, wayland;
    NoDisplay()
    {
        for (auto [name, saved] : { std::pair { "DISPLAY", &x }, std::pair { "WAYLAND_DISPLAY", &wayland } }) {
            if (char const* v = std::getenv(name))
                *saved = v;
            ::unsetenv(name);
        }
    }
    ~NoDisplay()
    {
        for (auto [name, saved] : { std::pair { "DISPLAY", &x }, std::pair { "WAYLAND_DISPLAY", &wayland } })
            if (*saved)
                ::setenv(name, (*saved)->c_str(), 1);
    }
};

TEST(LibraryRun, AGameThatLeadsBackShowsTheLibraryAgain)
{
    LibraryOfOne r({ "/games/Quelvara II" });
    r.run.play_other = [&r](fs::path const& folder, bool shift_grace) {
        r.handed.push_back({ folder, shift_grace });
        return kBackToLibrary;
    };
    NoDisplay none;
    // The library comes back: without a display its window cannot open,
    // which ends the run with code 1 (not the game's answer).
    EXPECT_EQ(run_library(r.run), 1);
    ASSERT_EQ(r.handed.size(), 1u);
    EXPECT_TRUE(r.handed[0].shift_grace);
}

} // namespace

} // namespace library_run_test
