// Game 5 in the program's window with an autosave that cannot be read at
// all (2 GiB long, a FIFO): the title page offers it, and its rescue entry
// tells the player in a box the file and the reason, and moves it aside
// whole as "autoslot.damaged".
#include "quelvara_testing.h"
#include "quelvara_test_support/generated_folder.h"
#include "q5_title_page.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>

namespace q5_autosave_xvfb_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelvara_testing::shell_quote;
using xvfb_display::poll_until;
using xvfb_display::sh;

constexpr char kTitlePattern[] = "^Hollowmere: Embervow \\(2006\\) - Quelvara Brisel$";

class Q5AutosaveOnX : public xvfb_display::ProgramsOnX<Q5AutosaveOnX> {
public:
    static constexpr std::array kTools { "/usr/bin/python3" };
};

struct Case {
    char const* name;
    std::function<void(fs::path const&)> make;
    char const* reason;
};

class Q5UnreadableAutosaveOnX : public Q5AutosaveOnX, public ::testing::WithParamInterface<Case> { };

TEST_P(Q5UnreadableAutosaveOnX, TheRescueEntryTellsTheReasonInABoxAndKeepsItAside)
{
    generated_folder::Folder files("g5world/g5world.py");
    ASSERT_TRUE(files.ok) << files.output;
    auto const saves = files.dir / "data/quelvara5/saves";
    fs::create_directories(saves);
    GetParam().make(saves / "autoslot");
    auto const type = fs::symlink_status(saves / "autoslot").type();
    xvfb_display::Running game(files.dir.path(),
        xvfb_display::program_command(files.dir / "data", "--quelvara5 " + shell_quote(files.folder.string())), kTitlePattern);
    auto const log = [&] { return game.log(); };
    ASSERT_FALSE(game.id.empty()) << log();
    // The title page, then its rescue entry (the third, below "New game" and
    // "Load"), pressed until the log tells the load.
    q5_title_page::rescue_from_title_page(game, fmt::format("saves/autoslot: {}; kept as saves/autoslot.damaged", GetParam().reason));
    ASSERT_FALSE(HasFatalFailure()) << "the autosave is not offered, or its load is not told";
    EXPECT_EQ(fs::symlink_status(saves / "autoslot.damaged").type(), type) << "not kept aside whole";
    EXPECT_FALSE(fs::exists(fs::symlink_status(saves / "autoslot")));
    EXPECT_TRUE(poll_until([&] {
        return log().find(fmt::format("saves/autoslot: {}. The save was kept aside as \"saves/autoslot.damaged\".", GetParam().reason))
            != std::string::npos;
    }, 20s)) << log();
    std::optional<std::string> box;
    ASSERT_TRUE(poll_until([&] { return (box = xvfb_display::box_now()).has_value(); }, 30s)) << "no box\n" << log();
    EXPECT_TRUE(xvfb_display::press_ok(*box));
    EXPECT_TRUE(poll_until([&] { return log().find("the save could not be read: its page again") != std::string::npos; }, 20s))
        << log();
    EXPECT_EQ(game.close_and_wait(), 0) << log();
}

INSTANTIATE_TEST_SUITE_P(Q5Autosave, Q5UnreadableAutosaveOnX,
    ::testing::Values(Case { "TwoGiB",
                          [](fs::path const& p) {
                              quelvara_testing::write_file(p, "<QVL_FILE type=\"quelvara_5_save\">");
                              fs::resize_file(p, std::uintmax_t(2) << 30);
                          },
                          "too large" },
        Case { "Fifo", [](fs::path const& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace

} // namespace q5_autosave_xvfb_test
