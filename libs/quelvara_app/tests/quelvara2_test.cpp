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
#include <optional>

namespace quelvara2_test {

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

// A first run in the data folder, so that the music copies of the first
// start (and their please-wait frames) are behind the runs a test compares.
void first_start(Generated const& g, std::string const& data_dir_option)
{
    auto run = run_program({ data_dir_option, "--headless", g.folder.string(), "1" }, rows_env(g));
    ASSERT_EQ(run.code, 0) << run.err;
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
        EXPECT_TRUE(quelvara_app::extra_builds::files().empty());
        EXPECT_EQ(quelvara_app::extra_builds::quelvara2_editions().builds.rows().size(), shipped.builds.rows().size());
    }
    ScopedVariable v(g.builds.string());
    EXPECT_EQ(quelvara_app::extra_builds::files(), std::vector<fs::path> { g.builds });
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

TEST(ExtraBuilds, TheVariableNamesSeveralFiles)
{
    struct Case {
        std::string value;
        std::vector<fs::path> files;
    } const cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "/x/a.builds:/y/b.builds", { "/x/a.builds", "/y/b.builds" } },
        { ":a::b:", { "a", "b" } },
        { ":", {} },
        { "a b:c", { "a b", "c" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(quelvara_app::extra_builds::files_in(c.value), c.files) << c.value;
}

// Each file of the list adds its rows; one that cannot be read, or holds a
// row that does not read, leaves the others' rows in place.
TEST(ExtraBuilds, EveryReadableFileOfTheListAddsItsRows)
{
    auto const& g = generated("normal");
    TempDir dir;
    auto const game3 = dir / "g3.builds";
    quelvara_testing::write_file(game3,
        "quelvara3-build\tid=made-up-3\tlabel=Quelvara III, made up\texe_name=Quelvara3.exe\tconfig_name=Quelvara3.cfg\tsize=20480\t"
        "timestamp=0x3c0ffee3\tmd5=b7825cb82f06c2612f05ae6d0a2af234\tkind=2\tflag=1\n");
    auto const broken = dir / "broken.builds";
    quelvara_testing::write_file(broken, "quelvara3-build\tsize\n");
    auto const shipped2 = quelvara2_data::Editions {}.builds.rows().size();
    auto const shipped3 = quelvara3_data::exe::BuildTable::shipped().rows().size();
    struct Case {
        std::string value;
        std::size_t game2_rows, game3_rows;
    } const cases[] = {
        { g.builds.string() + ":" + game3.string(), shipped2 + 1, shipped3 + 1 },
        { (dir / "missing").string() + ":" + g.builds.string() + ":" + broken.string() + ":" + game3.string(), shipped2 + 1, shipped3 + 1 },
        { game3.string() + ":" + (dir / "missing").string(), shipped2, shipped3 + 1 },
        { broken.string() + ":" + dir.path().string(), shipped2, shipped3 },
    };
    for (auto const& c : cases) {
        ScopedVariable v(c.value);
        EXPECT_EQ(quelvara_app::extra_builds::quelvara2_editions().builds.rows().size(), c.game2_rows) << c.value;
        auto const game3_builds = quelvara_app::extra_builds::quelvara3_builds();
        ASSERT_EQ(game3_builds.rows().size(), c.game3_rows) << c.value;
        if (c.game3_rows > shipped3) {
            EXPECT_EQ(game3_builds.rows().back().id, "made-up-3") << c.value;
        }
    }
}

// A file of the list that cannot be read is told, and the program goes on
// with the rows of the others.
TEST(ExtraBuilds, TheProgramTellsAFileOfTheListThatDoesNotRead)
{
    auto const& g = generated("normal");
    TempDir data;
    auto const missing = data.path() / "missing.builds";
    auto run = run_program({ "--data-dir=" + data.path().string(), "--headless", g.folder.string(), "0" },
        "QUELVARA_LOG=warn QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(missing.string() + ":" + g.builds.string()));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(missing.string() + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(QUELVARA_BRISEL_EXTRA_BUILDS); no build rows added"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("is not a known build"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 made-up Quelvara II build rows added (QUELVARA_BRISEL_EXTRA_BUILDS)"), std::string::npos) << run.err;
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
    // The start section copies two pieces (a pause of six frames), then starts the list.
    EXPECT_EQ(lines[6], "music 15, volume 100");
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
    EXPECT_EQ(missing.err, "wam\\tibet.wam has no view 77\n");
    // Object names that would add script commands never reach the game.
    auto injected = run_program({ dd, "--headless", g.folder.string(), "0", "--take", "x)(CHAPTER=7" }, rows_env(g));
    EXPECT_EQ(injected.code, 2);
    EXPECT_EQ(injected.err, "--take x)(CHAPTER=7: a name may not hold ( or )\n");
    // A name the game lacks is told as such: the game does not stop on its
    // fatal error, blaming its files and writing an emergency save.
    for (auto const& option : { "--take", "--hold" }) {
        auto unknown = run_program({ dd, "--headless", g.folder.string(), "0", option, "nosuch" }, rows_env(g));
        EXPECT_EQ(unknown.code, 1);
        EXPECT_EQ(unknown.err, std::string(option) + " nosuch: the game has no object of that name\n");
        std::error_code ec;
        for (auto const& entry : std::filesystem::directory_iterator(data / "quelvara2" / "save", ec))
            ADD_FAILURE() << option << ": " << entry.path();
    }
    auto known = run_program({ dd, "--headless", g.folder.string(), "0", "--take", "cheval,not_cheval", "--hold", "CLOCHE" }, rows_env(g));
    EXPECT_EQ(known.code, 0) << known.err;
}

TEST(Quelvara2Headless, DialogueLineOfTheReport)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    // The monk's line has a 2.0 s voice: at 90 frames (1.5 s) it still runs
    // with its looping film; at 180 frames (3.0 s) the hero answers, without
    // a head or a film.
    struct Case {
        std::string frames;
        std::string dialog_line;
    };
    Case const cases[] = {
        // The start's six-frame music copy pause comes first.
        { "90", "dialog 1, line 1_1 (Moine, stand Some(1), camera Some(1)), video frame 1" },
        { "180", "dialog 1, line 1_2 (Heros, stand Some(1), camera Some(1)), video frame 0" },
    };
    for (auto const& c : cases) {
        auto run = run_program({ dd, "--headless", g.folder.string(), c.frames, "--dialog", "1" }, rows_env(g));
        ASSERT_EQ(run.code, 0) << run.err;
        auto lines = split(run.out);
        ASSERT_GE(lines.size(), 7u) << run.out;
        EXPECT_EQ(lines[5], c.dialog_line) << run.out;
        EXPECT_EQ(lines[6], "chapter 0, Dialog loop");
    }
    // A dialogue whose script is wrong is the start's error.
    auto broken = run_program({ dd, "--headless", g.folder.string(), "10", "--dialog", "3" }, rows_env(g));
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.err, "dialog script error: dial 3: 3_2: humeur0\n");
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

// Every "--discs" folder is looked in, not only the first: the game's disc
// data moved out of its folder is found in the second one named.
TEST(Quelvara2Headless, EveryDiscsFolderIsLookedIn)
{
    auto const& g = generated("normal");
    TempDir copy;
    auto const game = copy / "game";
    auto const discs = copy / "discs";
    std::filesystem::copy(g.folder, game, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(discs);
    std::filesystem::rename(game / "datas_q2", discs / "datas_q2");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto none = run_program({ dd, "--headless", game.string(), "1" }, rows_env(g));
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no Quelvara II disc found"), std::string::npos) << none.err;
    auto const empty = copy / "empty";
    std::filesystem::create_directories(empty);
    for (auto const& order : { std::vector { empty, discs }, std::vector { discs, empty } }) {
        auto run = run_program({ dd, "--discs", order[0].string(), "--discs", order[1].string(), "--headless", game.string(), "1" }, rows_env(g));
        EXPECT_EQ(run.code, 0) << order[0] << ": " << run.err;
        EXPECT_NE(run.out.find("1 frames, "), std::string::npos) << run.out;
    }
    // One that is not there is named, not passed over.
    auto missing = run_program({ dd, "--discs", discs.string(), "--discs", (copy / "none").string(), "--headless", game.string(), "1" }, rows_env(g));
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "--discs " + (copy / "none").string() + ": no such folder\n");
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

TEST(Quelvara2Headless, FilmsOfTheScriptAndTheIntro)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    // cine007 has 24 frames of 640 x 480 in one colour, cine008 3 frames of
    // 320 x 240 over a black picture; the intro chain is intro00 (4 frames)
    // and intro01 (2 frames). A film advances once a tick, every fourth frame.
    struct Case {
        std::vector<std::string> options;
        std::string frames;
        std::string loop;
        // The film's line, or the music's when no film plays.
        std::string film_or_music;
        std::optional<std::string> colours;
    };
    // The start section's music copy holds the clock for six frames first.
    Case const cases[] = {
        { { "--command", "(cinema=7)" }, "30", "chapter 0, Video loop", "video cine007.hnm, 7 frames shown", "30 frames, 1 colours on screen" },
        { { "--command", "(cinema=7)" }, "0", "chapter 0, Video loop", "video cine007.hnm, 1 frames shown", std::nullopt },
        { { "--command", "(cinema=8)" }, "0", "chapter 0, Video loop", "video cine008.hnm, 1 frames shown", "0 frames, 2 colours on screen" },
        { { "--command", "(cinema=7)" }, "400", "chapter 0, Warp loop", "music 15, volume 100", std::nullopt },
        { { "--command", "(cinema=9)" }, "10", "chapter 0, Warp loop", "music 15, volume 100", std::nullopt },
        // The altar of view 3 plays film 7.
        { { "--view", "3,0", "--talk" }, "10", "chapter 0, Video loop", "video cine007.hnm, 3 frames shown", std::nullopt },
        { { "--intro" }, "0", "chapter 0, Video loop", "video intro00.hnm (intro), 1 frames shown", std::nullopt },
        { { "--intro" }, "11", "chapter 0, Video loop", "video intro01.hnm (intro), 1 frames shown", std::nullopt },
        // After the intro chain the player page opens.
        { { "--intro" }, "40", "chapter 0, Menu loop", "menu page Player", std::nullopt },
    };
    for (auto const& c : cases) {
        std::vector<std::string> args { dd, "--headless", g.folder.string(), c.frames };
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = run_program(args, rows_env(g));
        ASSERT_EQ(run.code, 0) << run.err;
        auto lines = split(run.out);
        std::string const what = c.options.back() + " " + c.frames;
        ASSERT_GE(lines.size(), 7u) << run.out;
        EXPECT_EQ(lines[5], c.loop) << what;
        if (c.colours) {
            EXPECT_EQ(lines[4], *c.colours) << what;
        }
        EXPECT_EQ(lines[6], c.film_or_music) << what;
    }
}

// The canoe variant starts in the canoe's Yucatan view: once the script
// allows the puzzle, the click on the zone ahead switches to the canoe mode,
// which the last frame shows; before, the click is swallowed.
TEST(Quelvara2Headless, TheCanoeZoneStartsTheCanoeLoop)
{
    auto const& g = generated("canoe");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    struct Case {
        std::vector<std::string> options;
        std::string loop;
    };
    Case const cases[] = {
        { { "--command", "(enable_pz_pirog=1)", "--view", "402", "--talk" }, "chapter 0, Canoe loop" },
        { { "--view", "402", "--talk" }, "chapter 0, Warp loop" },
    };
    for (auto const& c : cases) {
        std::vector<std::string> args { dd, "--headless", g.folder.string(), "30" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = run_program(args, rows_env(g));
        ASSERT_EQ(run.code, 0) << run.err;
        auto lines = split(run.out);
        ASSERT_GE(lines.size(), 6u) << run.out;
        EXPECT_EQ(lines[2], "yucatan.wam view 402, yaw 0.000, pitch 0.000") << c.loop;
        EXPECT_EQ(lines[5], c.loop);
    }
}

// A minute of play on the spider web, its models loaded and drawn each
// frame, ends cleanly and leaves no unbuilt operation in the log.
TEST(Quelvara2Headless, AMinuteOnTheWebEndsCleanly)
{
    auto const& g = generated("web");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto run = run_program({ dd, "--headless", g.folder.string(), "60", "--view", "215" }, rows_env(g, "warn"));
    ASSERT_EQ(run.code, 0) << run.err;
    auto lines = split(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_TRUE(lines[2].starts_with("toile.wam view ")) << lines[2];
}

// The colour of one pixel of a PNG file, as ImageMagick reads it.
std::string pixel_of(fs::path const& png, int x, int y)
{
    auto r = quelvara_testing::run("convert " + shell_quote(png.string()) + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y)
        + " -format '%[hex:p{0,0}]' info:- 2>&1");
    return r.out;
}

// The composed picture of --size: HD drawing when --hd asks for it and the
// window is larger than the game's picture (the screen then stays 640 x 480),
// its timing line, and the screenshot at the window's size with the sides
// filled only in widescreen.
TEST(Quelvara2Headless, SizeComposesTheWindowPictureAndTimesTheHdView)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    struct Case {
        std::vector<std::string> options;
        std::string screen;
        std::optional<std::string> hd; // the start of the HD line; none: no HD line
        std::string size;
        bool sides_filled;
    };
    first_start(g, dd);
    Case const cases[] = {
        { { "--hd", "--size", "1920x1080" }, "screen 640 x 480", "HD: 10 frames with the view: pass ", "1920x1080", false },
        { { "--hd", "--widescreen", "--size", "1920x1080" }, "screen 640 x 480", "HD: 10 frames with the view: pass ", "1920x1080", true },
        { { "--size", "1920x1080" }, "screen 640 x 480", "HD: 0 frames with the view: pass 0.00 ms (view 0.00 ms)", "1920x1080", false },
        { { "--hd", "--size", "640x480" }, "screen 640 x 480", "HD: 0 frames with the view: pass 0.00 ms (view 0.00 ms)", "640x480", false },
        { { "--hd", "--resolution", "800x600", "--size", "1024x768" }, "screen 640 x 480", "HD: 10 frames with the view: pass ", "1024x768", false },
        { { "--resolution", "800x600", "--size", "1024x768" }, "screen 800 x 600", "HD: 0 frames with the view: pass 0.00 ms (view 0.00 ms)", "1024x768", false },
        { { "--hd" }, "screen 640 x 480", std::nullopt, "640x480", false },
    };
    for (auto const& c : cases) {
        std::string what;
        for (auto const& o : c.options)
            what += o + " ";
        auto shot = data.path() / "hd.png";
        std::vector<std::string> args { dd, "--headless", g.folder.string(), "10", "--screenshot", shot.string() };
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = run_program(args, rows_env(g));
        ASSERT_EQ(run.code, 0) << what << run.err;
        auto lines = split(run.out);
        ASSERT_GE(lines.size(), 3u) << run.out;
        EXPECT_EQ(lines[0], c.screen) << what;
        auto hd = std::find_if(lines.begin(), lines.end(), [](std::string const& l) { return l.starts_with("HD: "); });
        if (c.hd) {
            ASSERT_NE(hd, lines.end()) << what << run.out;
            EXPECT_TRUE(hd->starts_with(*c.hd)) << what << *hd;
            EXPECT_TRUE(hd->ends_with(" ms")) << what << *hd;
            EXPECT_EQ(hd + 2, lines.end()) << what << "the HD line comes last before the screenshot's";
        } else {
            EXPECT_EQ(hd, lines.end()) << what << run.out;
        }
        EXPECT_EQ(lines.back(), "screenshot: " + shot.string() + " (" + c.size + ")") << what;
        auto size = quelvara_testing::run("convert " + shell_quote(shot.string()) + " -format '%wx%h' info:- 2>&1");
        EXPECT_EQ(size.out, c.size) << what;
        if (c.size == "1920x1080") {
            EXPECT_EQ(pixel_of(shot, 10, 540) != "000000", c.sides_filled) << what << pixel_of(shot, 10, 540);
            EXPECT_NE(pixel_of(shot, 960, 300), "000000") << what;
        }
    }
}

} // namespace

TEST(Quelvara2Headless, TheOptionsOverlayIsDrawnIntoTheScreenshot)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto plain = data.path() / "s.png";
    auto shot = data.path() / "o.png";
    first_start(g, dd);
    auto base = run_program({ dd, "--headless", g.folder.string(), "2", "--screenshot", plain.string() }, rows_env(g));
    ASSERT_EQ(base.code, 0) << base.err;
    auto run = run_program({ dd, "--headless", g.folder.string(), "2", "--options-menu", "--screenshot", shot.string() }, rows_env(g, "warn"));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("options overlay: main page, row 0\n"), std::string::npos) << run.out;
    auto checked = quelvara_testing::run("pngcheck " + shell_quote(shot.string()) + " 2>&1");
    EXPECT_EQ(checked.exit_code, 0) << checked.out;

    // ImageMagick counts the pixels that differ from the frame without the
    // overlay: none left of the 400-pixel box (columns 0 to 118), nearly
    // all of its inside (12 rows: 408 high from row 36).
    ASSERT_TRUE(quelvara_testing::have_tool("compare"));
    auto differing = [&](std::string const& region) {
        auto r = quelvara_testing::run("compare -metric AE " + shell_quote(shot.string() + region) + " "
            + shell_quote(plain.string() + region) + " null: 2>&1");
        return std::stol(r.out);
    };
    EXPECT_EQ(differing("[119x480+0+0]"), 0);
    EXPECT_EQ(differing("[640x34+0+0]"), 0);
    EXPECT_GT(differing("[400x408+120+36]"), 400 * 408 * 9 / 10);

    // Keys: Down skips the HD rows to "Screen", Enter on the fix page's
    // row opens it; Escape closes the overlay and nothing is drawn.
    struct Case {
        char const* keys;
        char const* line;
    } const cases[] = {
        { "down", "options overlay: main page, row 7\n" },
        { "down,down,down,enter,down", "options overlay: fixes page, row 1\n" },
        { "escape", "options overlay closed\n" },
    };
    for (auto const& c : cases) {
        auto keyed = run_program({ dd, "--headless", g.folder.string(), "1", "--options-keys", c.keys }, rows_env(g));
        ASSERT_EQ(keyed.code, 0) << keyed.err;
        EXPECT_NE(keyed.out.find(c.line), std::string::npos) << c.keys << "\n" << keyed.out;
    }
}

// The cube seams' switch changes no pixel of the game's own frames: the
// headless pictures of views looking along and across the cube's edges
// (where the near plane cuts them) are the same with the switch on and
// off, which is why the options overlay does not offer it.
TEST(Quelvara2Headless, TheCubeSeamsSwitchLeavesTheGamesFramesAlone)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("compare");
    auto const& g = generated("normal");
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    first_start(g, dd);
    auto const ini = data / "quelvara2" / "settings.ini";
    for (char const* view : { "1,45,0", "1,45,44", "1,0,45", "2,135,-45", "1,10,80", "2,-45,30" }) {
        SCOPED_TRACE(view);
        std::map<bool, fs::path> shots;
        for (bool const on : { true, false }) {
            quelvara_testing::write_file(ini, std::string(on ? "fix_cube_seams = on\n" : "fix_cube_seams = off\n"));
            shots[on] = data / (std::string(on ? "on" : "off") + ".png");
            auto run = run_program({ dd, "--headless", g.folder.string(), "3", "--view", view, "--screenshot", shots[on].string() },
                rows_env(g));
            ASSERT_EQ(run.code, 0) << run.err;
        }
        auto r = quelvara_testing::run("compare -metric AE " + shell_quote(shots[true].string()) + " " + shell_quote(shots[false].string())
            + " null: 2>&1");
        EXPECT_EQ(r.out, "0") << "pixels that differ";
    }
}

} // namespace quelvara2_test
