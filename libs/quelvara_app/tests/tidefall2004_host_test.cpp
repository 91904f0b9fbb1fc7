// The 2004 edition of game 4 on the game-3 host, over the installation of
// tools/g3world --edition 2004: its data folder with the configuration file
// served from there, its window title, its start (the logos, then a new
// game) and the keys it hands the game, against a fake window.
#include "fake_window.h"
#include "quelvara_app/game3/q3_host.h"
#include "quelvara_app/game3/q3_open.h"
#include "quelvara_app/game3/q3_tidefall.h"
#include "quelvara_test_support/bink_films.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara3_data/tidefall2004/cfg.h"
#include "quelvara_base/file_notice.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidefall2004_host_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake_window::FakeWindow;
using quelvara_app::q3::Clock;
using quelvara_app::q3::Q3App;
using quelvara_app::q3::Q3Key;
using quelvara_app::q3::Q3Setup;
using quelvara_testing::TempDir;
using quelvara3_engine::core::Mode;

// The generated installation with its logo films of `frames` frames.
struct Installed {
    g3_edition2004::Generated g;
    explicit Installed(int logo_frames)
    {
        if (logo_frames <= 0)
            return;
        auto const bink = g.folder / "cd1" / "datas" / "loc" / "bink" / "english";
        fs::create_directories(bink);
        for (auto const* name : { "logo1.bik", "logo2.bik" })
            quelvara_testing::write_file(bink / name, bink_films::flat_film(64, 48, logo_frames));
    }
};

struct Hosted2004 {
    Installed installed;
    TempDir data;
    FakeWindow window;
    std::optional<Q3App> app;
    Clock::time_point t0 = Clock::time_point {} + 1000s;

    explicit Hosted2004(int logo_frames = 0)
        : installed(logo_frames)
    {
        auto opened = quelvara_app::q3::open_tidefall_2004(installed.g.folder, data.path());
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened)
            return;
        app.emplace(std::move(opened->game), Q3Setup { false, true, false, data.path(), true }, nullptr, t0);
        app->resumed(window, t0);
    }
    // Redraws a frame period apart until `done` or `limit` has passed.
    template<class F>
    Clock::time_point redraw_until(Clock::time_point t, std::chrono::seconds limit, F done)
    {
        for (auto const end = t + limit; t < end && !done(); t += quelvara_app::host::kFramePeriod)
            app->redraw(t);
        return t;
    }
};

#define REQUIRE_GENERATOR()                      \
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3"); \
    QUELVARA_REQUIRE_TOOL("cjpeg")

TEST(Q3E2004HostWindow, TheEditionsTitleAndItsLogosThenANewGame)
{
    REQUIRE_GENERATOR();
    Hosted2004 h(10);
    ASSERT_TRUE(h.app);
    EXPECT_EQ(h.window.title, "Quelvara Tidefall (2004) - Quelvara Brisel");
    // The start is the edition's own: the logos are asked for at once.
    EXPECT_TRUE(h.app->started());
    ASSERT_TRUE(h.app->game().logos_2004());
    h.app->redraw(h.t0);
    EXPECT_EQ(h.app->game().mode(), Mode::Video);
    ASSERT_TRUE(h.app->game().bink_2004().playing);
    EXPECT_EQ(h.app->game().bink_2004().playing->film.name(), "logo1.bik");
    h.redraw_until(h.t0, 5s, [&] { return h.app->game().mode() == Mode::Warp; });
    EXPECT_EQ(h.app->game().mode(), Mode::Warp);
    EXPECT_FALSE(h.app->game().logos_2004());
    EXPECT_TRUE(h.app->game().current_view());
}

TEST(Q3E2004HostWindow, SpaceSkipsEachLogo)
{
    REQUIRE_GENERATOR();
    Hosted2004 h(500); // 20 s each
    ASSERT_TRUE(h.app);
    auto t = h.t0;
    h.app->redraw(t);
    ASSERT_EQ(h.app->game().mode(), Mode::Video);
    for (int i = 0; i < 10 && h.app->game().mode() != Mode::Warp; ++i) {
        h.app->key(Q3Key::Space, true, false);
        t += quelvara_app::host::kFramePeriod;
        h.app->redraw(t);
    }
    EXPECT_EQ(h.app->game().mode(), Mode::Warp);
    EXPECT_LT(t, h.t0 + 1s);
}

TEST(Q3E2004HostWindow, EveryKeyEventReachesTheGameRepeatsToo)
{
    REQUIRE_GENERATOR();
    Hosted2004 h;
    ASSERT_TRUE(h.app);
    auto const& keys = h.app->game().puzzles_2004();
    h.app->key_2004(std::uint8_t(110), true);
    EXPECT_EQ(keys.key_code, 104);
    h.app->key_2004(std::uint8_t(38), true); // a repeat of another key
    EXPECT_EQ(keys.key_code, 109);
    EXPECT_EQ(keys.keys[110], 1);
    h.app->key_2004(std::uint8_t(110), false);
    EXPECT_EQ(keys.key_code, 0);
    EXPECT_EQ(keys.keys[110], 0);
    // A key without a virtual-key code changes nothing.
    h.app->key_2004(std::nullopt, true);
    EXPECT_EQ(keys.key_code, 0);
    EXPECT_EQ(keys.keys[38], 1);
}

TEST(Q3E2004HostWindow, GameThreesHostHandsNoKeysToTheGame)
{
    REQUIRE_GENERATOR();
    Installed installed(0);
    TempDir data;
    auto opened = quelvara_app::q3::open_tidefall_2004(installed.g.folder, data.path());
    ASSERT_TRUE(opened) << opened.error();
    FakeWindow window;
    Q3App app(std::move(opened->game), Q3Setup { false, true, false, data.path(), false }, nullptr, Clock::time_point {} + 1000s);
    app.key_2004(std::uint8_t(65), true);
    EXPECT_EQ(app.game().puzzles_2004().keys[65], 0);
}

TEST(Q3E2004HostWindow, TheConfigurationGoesToTheEditionsDataFolder)
{
    REQUIRE_GENERATOR();
    Hosted2004 h;
    ASSERT_TRUE(h.app);
    EXPECT_EQ(h.app->game().run_state().cfg_path, h.data / "Quelvara4.cfg");
    EXPECT_EQ(h.app->game().run_state().save_folder, h.data / "save");
    // The installation's configuration asks for 800 x 600 and a window.
    EXPECT_EQ(h.app->game().view_width(), 800u);
    EXPECT_FALSE(h.app->fullscreen());
    h.app->toggle_fullscreen();
    h.app->close_requested();
    // Written in the edition's own format, where full screen is the default.
    auto const cfg = quelvara_testing::read_file(h.data / "Quelvara4.cfg");
    ASSERT_FALSE(cfg.empty());
    auto const back = quelvara3_data::tidefall2004_cfg::Config::parse(cfg);
    EXPECT_TRUE(back.to_q3().full_screen);
    EXPECT_EQ(back.to_q3().resolution, (std::array<std::int32_t, 2> { 800, 600 }));
    // The installation's own file is left as it was.
    auto const installed = quelvara_testing::read_text(h.installed.g.folder / "datas" / "Quelvara4.cfg");
    EXPECT_NE(installed.find("FullScreen\t= false"), std::string::npos) << installed;
}

TEST(Q3E2004Open, TheDataFoldersConfigurationIsReadOnceWritten)
{
    REQUIRE_GENERATOR();
    Installed installed(0);
    TempDir data;
    quelvara_testing::write_file(data / "Quelvara4.cfg", std::string("Resolution\t\t= 640 480\r\nPixelFormat\t\t= r5g6b5\r\n"));
    auto opened = quelvara_app::q3::open_tidefall_2004(installed.g.folder, data.path());
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->game.view_width(), 640u);
    EXPECT_EQ(opened->label, "Quelvara Tidefall (2004), unknown build");
}

TEST(Q3E2004Open, AFolderThatIsNoGameFailsWithItsText)
{
    TempDir empty;
    TempDir data;
    auto label = quelvara_app::q3::tidefall_2004_label(empty.path());
    ASSERT_FALSE(label);
    EXPECT_EQ(label.error(), empty.path().string() + ": the game's executable is not a Windows executable");
    quelvara_testing::write_file(empty / "Quelvara Tidefall.exe", std::string("not a program"));
    label = quelvara_app::q3::tidefall_2004_label(empty.path());
    ASSERT_FALSE(label);
    EXPECT_TRUE(label.error().starts_with(empty.path().string() + ": ")) << label.error();
}

// A source over the installation that counts the reads of each file, whole
// or in part.
class CountingSource final : public quelvara_data::FileSource {
public:
    explicit CountingSource(quelvara_data::SharedSource inner)
        : m_inner(std::move(inner))
    {
    }

    std::optional<std::uint64_t> size(std::string_view path) const override { return m_inner->size(path); }
    bool has_dir(std::string_view path) const override { return m_inner->has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_inner->list(dir); }
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        count(path);
        return m_inner->read_at(path, offset, length);
    }
    std::optional<quelvara_data::ByteVec> read(std::string_view path) const override
    {
        count(path);
        return m_inner->read(path);
    }

    int reads(std::string_view path) const
    {
        std::lock_guard lock(m_mutex);
        auto const it = m_reads.find(std::string(path));
        return it == m_reads.end() ? 0 : it->second;
    }

private:
    void count(std::string_view path) const
    {
        std::lock_guard lock(m_mutex);
        ++m_reads[std::string(path)];
    }
    quelvara_data::SharedSource m_inner;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, int> m_reads;
};

// The start of the made-up edition reads its program once, for the second
// disc's check, the cut check and the edition the game is told; one cut
// short inside its sections is still told as cut, and the game opens on
// either as a build it does not know.
TEST(Q3E2004Open, TheStartReadsTheProgramOnceAndACutOneIsStillTold)
{
    REQUIRE_GENERATOR();
    namespace tidefall = quelvara3_data::tidefall2004;
    struct Case {
        char const* what;
        bool cut;
    };
    for (auto const& c : { Case { "whole", false }, Case { "cut to a third", true } }) {
        SCOPED_TRACE(c.what);
        Installed installed(0);
        auto const program = installed.g.folder / std::string(tidefall::kProgramName);
        if (c.cut) {
            auto bytes = quelvara_testing::read_file(program);
            ASSERT_GT(bytes.size(), 3u);
            bytes.resize(bytes.size() / 3);
            quelvara_testing::write_file(program, bytes);
        }
        TempDir data;
        quelvara_base::clear_notices();
        auto source = std::make_shared<CountingSource>(std::make_shared<quelvara_data::StdDir>(installed.g.folder));
        auto opened = quelvara_app::q3::open_tidefall_2004_in(source, installed.g.folder, data.path());
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->label, "Quelvara Tidefall (2004), unknown build");
        // The game made and started reads it no more.
        opened->game.start_logos_2004();
        for (int i = 0; i < 30; ++i)
            opened->game.step(i / 60.0);
        EXPECT_EQ(source->reads(tidefall::kProgramName), 1);
        auto const notice = quelvara_base::take_notice();
        if (!c.cut) {
            EXPECT_FALSE(notice) << notice->text();
            continue;
        }
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, tidefall::kProgramName);
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Cut);
        EXPECT_EQ(notice->detail, "its sections need 20480 bytes, the file has 6826; the game plays on as an unknown build");
        EXPECT_FALSE(quelvara_base::take_notice());
    }
}

// The windowless start reads the folder's program once for its label and
// the opening, and stops on one cut inside its headers before it opens.
TEST(Q3E2004Open, TheLabelAndTheOpeningShareOneReading)
{
    REQUIRE_GENERATOR();
    namespace tidefall = quelvara3_data::tidefall2004;
    Installed installed(0);
    CountingSource source(std::make_shared<quelvara_data::StdDir>(installed.g.folder));
    auto const program = quelvara_app::q3::read_program_2004(source);
    EXPECT_EQ(source.reads(tidefall::kProgramName), 1);
    EXPECT_FALSE(program.unreadable);
    EXPECT_FALSE(program.empty);
    EXPECT_FALSE(program.cut);
    ASSERT_TRUE(program.identified);
    ASSERT_FALSE(*program.identified);
    EXPECT_EQ(program.identified->error().kind, tidefall::ExeErrorKind::UnlistedBuild);
    auto const whole = quelvara_app::q3::tidefall_2004_label_of(installed.g.folder, program);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, "Quelvara Tidefall (2004), unknown build");
    TempDir data;
    auto opened = quelvara_app::q3::open_tidefall_2004_with_fixes(installed.g.folder, data.path(), false, program);
    ASSERT_TRUE(opened) << opened.error();

    // Cut inside its headers: named as cut by the label, from the same reading.
    auto const path = installed.g.folder / std::string(tidefall::kProgramName);
    auto bytes = quelvara_testing::read_file(path);
    bytes.resize(100);
    quelvara_testing::write_file(path, bytes);
    auto const cut = quelvara_app::q3::read_program_2004(source);
    EXPECT_EQ(source.reads(tidefall::kProgramName), 2);
    ASSERT_TRUE(cut.cut);
    auto const label = quelvara_app::q3::tidefall_2004_label_of(installed.g.folder, cut);
    ASSERT_FALSE(label);
    EXPECT_EQ(label.error(), fmt::format("{}: Quelvara Tidefall.exe: cut short ({}): check the game's copy, or install it again",
                                 installed.g.folder.string(), *cut.cut));
    EXPECT_EQ(label, quelvara_app::q3::tidefall_2004_label(installed.g.folder));
}

} // namespace

} // namespace tidefall2004_host_test
