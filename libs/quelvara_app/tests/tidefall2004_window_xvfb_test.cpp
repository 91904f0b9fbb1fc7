// The 2004 edition of game 4 in the program's window on a real (virtual) X
// display, over the installation of tools/g3world --edition 2004 with flat
// grey logo films: the window shows the logos, then the new game's
// panorama; Space skips the logos; it opens from the command line and with
// --tidefall2004, and closes cleanly, keeping F11's full screen in its own
// configuration file. (The library lists only known builds of the edition,
// so it does not start this made-up one.)
#include "quelvara_testing.h"
#include "quelvara_test_support/bink_writer.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara3_data/tidefall2004/cfg.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using xvfb_display::poll_until;
using xvfb_display::sh;

class Tidefall2004WindowOnX : public xvfb_display::SuiteOnX<Tidefall2004WindowOnX> {
protected:
    void SetUp() override
    {
        SuiteOnX::SetUp();
        if (s_display && !HasFatalFailure() && !IsSkipped())
            setenv("DISPLAY", s_display->name().c_str(), 1);
        QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
        QUELVARA_REQUIRE_TOOL("cjpeg");
    }
};

// Asks the window to close as a window manager's close button does.
constexpr char kCloseWindow[] = R"(import sys
from Xlib import display, X, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
message = protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),
    data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
w.send_event(message, event_mask=X.NoEventMask)
d.flush()
)";

std::size_t colours(xvfb_display::Picture const& p)
{
    std::set<std::uint32_t> seen;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            seen.insert(p.at(x, y));
    return seen.size();
}

// A flat grey film of `frames` frames at 25 a second.
std::vector<std::uint8_t> flat_film(int frames)
{
    namespace bw = bink_writer;
    bw::FilmWriter writer(64, 48, 'i', false, {}, bw::Style { 3, false });
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p) {
            plan.planes[p] = bw::PlanePlan(writer.bw(p) * writer.bh(p));
            for (auto& block : plan.planes[p]) {
                block.kind = bw::kFill;
                block.color = p == 0 ? 150 : 128;
            }
        }
        writer.add_frame(plan);
    }
    auto bytes = writer.bytes();
    bytes[28] = 25;
    bytes[29] = bytes[30] = bytes[31] = 0;
    bytes[32] = 1;
    bytes[33] = bytes[34] = bytes[35] = 0;
    return bytes;
}

// A grey logo: few colours, its middle lit.
bool logo_shown(xvfb_display::Picture const& p) { return colours(p) <= 16 && p.at(p.width / 2, p.height / 2) != 0; }
// The panorama: the view's gradients.
bool view_shown(xvfb_display::Picture const& p) { return colours(p) > 16; }

// The program started in the background with its log in a file and its
// exit code written when it ends.
struct Program {
    g3_edition2004::Generated g;
    TempDir dir;
    std::string pid;
    std::string id; // the game's window

    // `how`: "folder" names the installation, "one-shot" uses --tidefall2004.
    Program(std::string const& how, int logo_frames)
    {
        auto const bink = g.folder / "cd1" / "datas" / "loc" / "bink" / "english";
        fs::create_directories(bink);
        for (auto const* name : { "logo1.bik", "logo2.bik" })
            quelvara_testing::write_file(bink / name, flat_film(logo_frames));
        std::string arguments = shell_quote(g.folder.string());
        if (how == "one-shot")
            arguments = "--tidefall2004 " + arguments;
        auto const command = "env QUELVARA_LOG=info SDL_AUDIODRIVER=dummy timeout 120 " + shell_quote(QUELVARA_EXECUTABLE) + " --data-dir "
            + shell_quote((dir / "data").string()) + " " + arguments;
        auto r = sh("(" + command + " > " + shell_quote((dir / "log").string()) + " 2>&1; echo $? > " + shell_quote((dir / "rc").string())
            + ") > /dev/null 2>&1 & echo $!");
        pid = r.out.substr(0, r.out.find('\n'));
        poll_until([&] {
            auto found = sh("xdotool search --onlyvisible --name '^Quelvara Tidefall \\(2004\\) - Quelvara Brisel$'");
            if (found.exit_code != 0 || found.out.empty())
                return false;
            id = found.out.substr(0, found.out.find('\n'));
            return true;
        }, 40s);
    }
    ~Program()
    {
        if (!ended())
            close();
        poll_until([&] { return ended(); }, 10s);
        sh("kill " + pid);
    }
    void close() const { sh("/usr/bin/python3 -c " + shell_quote(kCloseWindow) + " " + id); }
    bool ended() const { return fs::exists(dir / "rc") && !quelvara_testing::read_text(dir / "rc").empty(); }
    std::optional<int> exit_code() const
    {
        if (!poll_until([&] { return ended(); }, 20s))
            return std::nullopt;
        return std::atoi(quelvara_testing::read_text(dir / "rc").c_str());
    }
    std::string log() const { return quelvara_testing::read_text(dir / "log"); }
    std::optional<xvfb_display::Picture> shot() const
    {
        auto file = dir / "shot.ppm";
        if (sh("timeout 10 import -window " + id + " -depth 8 ppm:" + shell_quote(file.string())).exit_code != 0)
            return std::nullopt;
        return xvfb_display::read_ppm(quelvara_testing::read_file(file));
    }
    bool wait_for(bool (*shown)(xvfb_display::Picture const&)) const
    {
        return poll_until([&] {
            auto shot = this->shot();
            return shot && shown(*shot);
        }, 40s);
    }
};

TEST_F(Tidefall2004WindowOnX, TheLogosThenThePanoramaAndF11IsKeptInItsOwnConfiguration)
{
    // Two logos of 6 s each: the window is up before the first one ends.
    Program game("folder", 150);
    ASSERT_FALSE(game.id.empty()) << game.log();
    EXPECT_TRUE(game.wait_for(logo_shown)) << "no logo is shown\n" << game.log();
    EXPECT_TRUE(game.wait_for(view_shown)) << "the panorama is not shown after the logos\n" << game.log();
    auto const cfg = game.dir / "data" / "quelvara-tidefall-2004" / "Quelvara4.cfg";
    EXPECT_FALSE(fs::exists(cfg));
    ASSERT_EQ(sh("xdotool key --window " + game.id + " F11").exit_code, 0);
    game.close();
    EXPECT_EQ(game.exit_code(), 0) << game.log();
    // The edition's own format, in which full screen is the default.
    ASSERT_TRUE(fs::exists(cfg)) << game.log();
    auto const back = quelvara3_data::tidefall2004_cfg::Config::parse(quelvara_testing::read_file(cfg));
    EXPECT_TRUE(back.to_q3().full_screen) << game.log();
}

TEST_F(Tidefall2004WindowOnX, SpaceSkipsTheLogosOfTheOneShotMode)
{
    // Logos of 40 s each: only Space brings the panorama in time.
    Program game("one-shot", 1000);
    ASSERT_FALSE(game.id.empty()) << game.log();
    ASSERT_TRUE(game.wait_for(logo_shown)) << "no logo is shown\n" << game.log();
    EXPECT_TRUE(poll_until([&] {
        sh("xdotool key --window " + game.id + " space");
        auto shot = game.shot();
        return shot && view_shown(*shot);
    }, 30s)) << "Space does not skip the logos\n" << game.log();
    game.close();
    EXPECT_EQ(game.exit_code(), 0) << game.log();
}

} // namespace
