// Game 2 from the command line, over the installations of tools/g2world: the
// rows QUELVARA_BRISEL_EXTRA_BUILDS adds to the identification, the start
// options and the opening.
#include "quelvara_app/extra_builds.h"
#include "program_run.h"
#include "quelvara_test_support/g2_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

namespace fs = std::filesystem;
using program_run::run_program;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

using g2_world::Generated;
using g2_world::generated;

// The environment of a run that identifies the generated programs.
std::string rows_env(Generated const& g, std::string_view log = "off")
{
    return "QUELVARA_LOG=" + std::string(log) + " QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string());
}

std::vector<std::string> split(std::string const& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Sets the variable for this process while the object lives.
struct ScopedVariable {
    explicit ScopedVariable(std::string const& value) { ::setenv(quelvara_app::extra_builds::kVariable, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(quelvara_app::extra_builds::kVariable); }
};

TEST(ExtraBuilds, RowsOfTheNamedFileAreAddedAfterTheShippedOnes)
{
    auto const& g = generated("normal");
    auto const shipped = quelvara2_data::Editions {};
    {
        ScopedVariable v("");
        EXPECT_FALSE(quelvara_app::extra_builds::file());
        EXPECT_EQ(quelvara_app::extra_builds::quelvara2_editions().builds.rows().size(), shipped.builds.rows().size());
    }
    ScopedVariable v(g.builds.string());
    EXPECT_EQ(quelvara_app::extra_builds::file(), g.builds);
    auto editions = quelvara_app::extra_builds::quelvara2_editions();
    ASSERT_EQ(editions.builds.rows().size(), shipped.builds.rows().size() + 1);
    EXPECT_EQ(editions.builds.rows().back().id, "g2world-16384");
    EXPECT_EQ(editions.menus.rows().size(), shipped.menus.rows().size() + 1);
    // Game 3's table takes only its own kind of row.
    EXPECT_EQ(quelvara_app::extra_builds::quelvara3_builds().rows().size(), quelvara3_data::exe::BuildTable::shipped().rows().size());
}

TEST(ExtraBuilds, AFileThatDoesNotReadAddsNothing)
{
    TempDir dir;
    struct Case {
        std::string name;
        std::string text;
    };
    Case const cases[] = {
        { "missing", "" },
        { "broken", "quelvara2-menu\tsize=1\tmd5=00\tlanguage=0\n" },
        { "not key=value", "quelvara2-menu\tsize\n" },
    };
    for (auto const& c : cases) {
        auto path = dir.path() / c.name;
        if (!c.text.empty())
            quelvara_testing::write_file(path, c.text);
        ScopedVariable v(path.string());
        EXPECT_EQ(quelvara_app::extra_builds::quelvara2_editions().menus.rows().size(), quelvara2_data::MenuTable::shipped().rows().size()) << c.name;
    }
}

TEST(ExtraBuilds, TheProgramIdentifiesTheGeneratedGameWithTheRows)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto without = run_program({ dd, "--headless", g.folder.string(), "0" });
    EXPECT_EQ(without.code, 1);
    EXPECT_NE(without.err.find("is not a known build of Quelvara II"), std::string::npos) << without.err;

    // With the rows the game is identified, and the log warns that made-up rows were added.
    auto with = run_program({ dd, "--headless", g.folder.string(), "0" }, rows_env(g, "warn"));
    EXPECT_EQ(with.err.find("is not a known build"), std::string::npos) << with.err;
    EXPECT_NE(with.err.find("2 made-up Quelvara II build rows added (QUELVARA_BRISEL_EXTRA_BUILDS)"), std::string::npos) << with.err;
}

TEST(Quelvara2Headless, ReportOfTheFirstView)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto shot = data.path() / "s.png";
    auto run = run_program({ dd, "--headless", g.folder.string(), "30", "--screenshot", shot.string() }, rows_env(g));
    ASSERT_EQ(run.code, 0) << run.err;
    auto lines = split(run.out);
    ASSERT_GE(lines.size(), 7u) << run.out;
    EXPECT_EQ(lines[0], "screen 640 x 480");
    EXPECT_TRUE(lines[1].starts_with("Quelvara II, Quelvara Brisel 1.0.2 (")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("tibet.wam view 1, yaw ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("zone ")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("30 frames, ")) << lines[4];
    EXPECT_TRUE(lines[4].ends_with(" colours on screen")) << lines[4];
    EXPECT_NE(lines[4], "30 frames, 1 colours on screen") << "the panorama is drawn";
    EXPECT_EQ(lines[5], "chapter 0, Warp loop");
    EXPECT_EQ(lines[6], "no music, volume 0");
    EXPECT_EQ(lines.back(), "screenshot: " + shot.string() + " (640x480)");
    ASSERT_TRUE(fs::exists(shot));
    // The picture is a 640 x 480 PNG file.
    auto png = quelvara_testing::read_file(shot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 640);
    EXPECT_EQ((png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23]), 480);
    // pngcheck (tools/deps/q2app.test.*) is the second opinion on the file.
    ASSERT_TRUE(quelvara_testing::have_tool("pngcheck"));
    auto checked = quelvara_testing::run("pngcheck " + shell_quote(shot.string()) + " 2>&1");
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
}

TEST(Quelvara2Headless, StartOptionsPutTheGameWhereAsked)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    // View 1 looking right (yaw 0) is the door; view 2 at yaw 90 its window.
    struct Case {
        std::vector<std::string> options;
        std::string view_line_start;
        std::string zone_line;
    };
    Case const cases[] = {
        { { "--view", "1,0,0" }, "tibet.wam view 1, yaw 0.000, pitch 0.000", "zone 1 under the centre: type 3, value 1" },
        { { "--view", "2,90" }, "tibet.wam view 2, yaw 90.000, pitch 0.000", "zone 0 under the centre: type 3, value 2" },
        { { "--view", "1,0,-60" }, "tibet.wam view 1, yaw 0.000, pitch -60.000", "no zone under the centre" },
    };
    for (auto const& c : cases) {
        std::vector<std::string> args { dd, "--headless", g.folder.string(), "0" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = run_program(args, rows_env(g));
        ASSERT_EQ(run.code, 0) << run.err;
        auto lines = split(run.out);
        ASSERT_GE(lines.size(), 4u) << run.out;
        EXPECT_EQ(lines[2], c.view_line_start) << c.options[1];
        EXPECT_EQ(lines[3], c.zone_line) << c.options[1];
    }
    // A view the world lacks is the game's error, exit code 1.
    auto missing = run_program({ dd, "--headless", g.folder.string(), "0", "--view", "77" }, rows_env(g));
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "tibet.wam has no view 77\n");
    // Object names that would add script commands never reach the game.
    auto injected = run_program({ dd, "--headless", g.folder.string(), "0", "--take", "x)(CHAPTER=7" }, rows_env(g));
    EXPECT_EQ(injected.code, 2);
    EXPECT_EQ(injected.err, "--take x)(CHAPTER=7: a name may not hold ( or )\n");
}

TEST(Quelvara2Headless, TheMenuOptionOpensThePage)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    struct Case {
        std::string option;
        std::string line;
    };
    Case const cases[] = {
        { "main", "menu page Main" },
        { "options", "menu page Options" },
        { "player", "menu page Player" },
        { "credits", "menu page Credits" },
    };
    for (auto const& c : cases) {
        auto run = run_program({ dd, "--headless", g.folder.string(), "1", "--menu", c.option }, rows_env(g));
        ASSERT_EQ(run.code, 0) << run.err;
        auto lines = split(run.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << run.out;
        if (c.option != "player") {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "chapter 0, Menu loop"), lines.end()) << run.out;
        }
    }
}

TEST(Quelvara2Headless, OpeningFailuresAreThePlayersTexts)
{
    auto const& nodefs = generated("nodefnames");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto run = run_program({ dd, "--headless", nodefs.folder.string(), "10" }, rows_env(nodefs));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(nodefs.folder.string() + ": ")) << run.err;

    // A screenshot that cannot be written: the path and the system's reason.
    auto const& g = generated("normal");
    auto bad = data.path() / "no-such-folder" / "s.png";
    auto shot = run_program({ dd, "--headless", g.folder.string(), "0", "--screenshot", bad.string() }, rows_env(g));
    EXPECT_EQ(shot.code, 1);
    EXPECT_EQ(shot.err, bad.string() + ": No such file or directory\n");
}

TEST(Quelvara2Headless, HostileWorldEndsOnItsError)
{
    auto const& g = generated("hostile");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    // View 1 holds one animation more than the engine does: the new game
    // ends on that error, whatever the start options.
    for (auto const& frames : { "0", "20" }) {
        auto crowded = run_program({ dd, "--headless", g.folder.string(), frames, "--view", "2" }, rows_env(g));
        EXPECT_EQ(crowded.code, 1) << frames;
        EXPECT_EQ(crowded.out, "") << frames;
        EXPECT_EQ(crowded.err, "script: QvlSpw_load(): n>MAX_SPW_VISIBLES for :CHEVB1001002.SPW\n") << frames;
    }
}

} // namespace
