// Game 3 from the command line, over the installations of tools/g3world:
// the headless run and its report, the opening's refusals, the game-3 data
// folder with its settings switches, and the source that serves the
// configuration file from that folder.
#include "quelvara_app/extra_builds.h"
#include "quelvara_app/game3/q3_headless.h"
#include "quelvara_app/game3/q3_open.h"
#include "program_run.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace quelvara3_test {

namespace {

namespace fs = std::filesystem;
using program_run::run_program;
using quelvara_testing::read_text;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

using Generated = g3_world::Generated;

// The environment of a run that identifies the generated program.
std::string rows_env(Generated const& g, std::string_view log = "off")
{
    return "QUELVARA_LOG=" + std::string(log) + " QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string());
}

// The lines of the program's output.
std::vector<std::string> lines_of(std::string const& text)
{
    auto const lines = quelvara_base::split_lines(text);
    return { lines.begin(), lines.end() };
}

bool contains(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The width and height of a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> png_size(fs::path const& path)
{
    auto png = quelvara_testing::read_file(path);
    if (png.size() < 24)
        return { 0, 0 };
    auto be32 = [&](std::size_t at) { return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 | png[at + 3]; };
    return { be32(16), be32(20) };
}

constexpr char kEditionLine[] = "Quelvara III, made-up test build (g3world), Quelvara Brisel 1.0.2 (";

// ---------------------------------------------------------------------------
// The headless run

// One headless run per case, each in a process of its own.
struct ReportCase {
    char const* options;
    std::vector<std::string> extra;
    char const* summary;
    // What the player is told on standard error: the damaged files the
    // made-up world holds on purpose.
    char const* err = "";
};

// The banks that lie about their count are cut short (their tables run
// past their ends), and the menu page and its tips end inside an element.
constexpr char kHostileTold[] = "Datas/scenar/Coordhoggar.txt: cut short (shorter than its contents say: the place's map positions are "
                                "lost). Check the game's disc or folder, or install the game again.\n"
                                "Datas/spw/spw512/hoggar/GUIDA1001000.SPW: cut short (shorter than its contents say: the table of sprites "
                                "(100000 entries) runs past the end of the bank; only its whole frames are shown). Check the game's disc or "
                                "folder, or install the game again.\n"
                                "Datas/menu/desc/i_princ.qvl: cut short (shorter than its contents say: the text ends inside an element; the "
                                "page lacks the rest of its buttons). Check the game's disc or folder, or install the game again.\n"
                                "Datas/loc/text/eng/i_princ.txt: cut short (shorter than its contents say: the text ends inside an element's "
                                "tips; the rest of the menu's tips are not shown). Check the game's disc or folder, or install the game again.\n";
constexpr char kDialogTold[]
    = "Datas/mesh/brises1.db: not valid data (the speaker's head is not shown). Check the game's disc or folder, or install the game again.\n";

ReportCase const kReportCases[] = {
    { "--variant walk", { "120", "--no-intro" }, "120 frames, mode Warp, 800x600" },
    { "--variant walk --cfg 640x480", { "120", "--no-intro" }, "120 frames, mode Warp, 640x480" },
    { "--variant walk --cfg 32bits", { "120", "--no-intro" }, "120 frames, mode Warp, 800x600" },
    // Half a second of the intro film (16 frames of 66 ms) ...
    { "--variant walk", { "30" }, "30 frames, mode Intro, 800x600" },
    // ... which ends without a game: the start page, or a new game.
    { "--variant walk", { "120" }, "120 frames, mode Warp, 800x600" },
    // Lying configuration values give the default view; hostile names
    // and banks never end the run.
    { "--variant hostile", { "120", "--no-intro" }, "120 frames, mode Warp, 800x600", kHostileTold },
    // Without a frame count: 600 frames.
    { "--variant walk", { "--no-intro" }, "600 frames, mode Warp, 800x600" },
    // The new game of the dialog world starts a dialogue that ends by itself.
    // Its second speaker's head is cut short on purpose.
    { "--variant dialog", { "60", "--no-intro" }, "60 frames, mode Dialog, 800x600", kDialogTold },
    { "--variant dialog", { "1200", "--no-intro" }, "1200 frames, mode Warp, 800x600", kDialogTold },
    // The new game of the screens world opens the unicorn board at once.
    { "--variant screens", { "60", "--no-intro" }, "60 frames, mode Screen, 800x600" },
};

class Quelvara3HeadlessReport : public testing::TestWithParam<ReportCase> { };

TEST_P(Quelvara3HeadlessReport, ReportOfTheConfiguration)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const& c = GetParam();
    Generated g(c.options);
    TempDir data;
    std::vector<std::string> args { "--data-dir=" + data.path().string(), "--headless", g.folder.string() };
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto run = run_program(args, rows_env(g));
    EXPECT_EQ(run.code, 0) << c.options << run.err;
    EXPECT_EQ(run.err, c.err) << c.options;
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u) << c.options << run.out;
    EXPECT_TRUE(lines[0].starts_with(kEditionLine)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(")")) << lines[0];
    EXPECT_EQ(lines[1], c.summary) << c.options;
}

INSTANTIATE_TEST_SUITE_P(Configurations, Quelvara3HeadlessReport, testing::ValuesIn(kReportCases));

TEST(Quelvara3Headless, ScreenshotOfTheLastPicture)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Generated g("--variant walk --cfg 640x480");
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    // Even without a frame both lines are printed and the first picture is written.
    for (auto const* frames : { "0", "10" }) {
        auto const shot = data / (std::string("s") + frames + ".png");
        auto run = run_program({ dd, "--headless", g.folder.string(), frames, "--no-intro", "--screenshot", shot.string() }, rows_env(g));
        ASSERT_EQ(run.code, 0) << run.err;
        auto lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 3u) << run.out;
        EXPECT_TRUE(lines[0].starts_with(kEditionLine)) << lines[0];
        EXPECT_EQ(lines[1], std::string(frames) + " frames, mode Warp, 640x480");
        EXPECT_EQ(lines[2], "screenshot: " + shot.string());
        EXPECT_EQ(png_size(shot), std::pair(640u, 480u));
        // pngcheck is the second opinion on the file.
        ASSERT_TRUE(quelvara_testing::have_tool("pngcheck"));
        auto checked = quelvara_testing::run("pngcheck " + shell_quote(shot.string()) + " 2>&1");
        EXPECT_EQ(checked.exit_code, 0) << checked.out;
    }

    // A picture that cannot be written: the path and the system's reason,
    // after the report.
    auto const bad = data / "no-such-folder" / "s.png";
    auto run = run_program({ dd, "--headless", g.folder.string(), "1", "--screenshot", bad.string() }, rows_env(g));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, bad.string() + ": No such file or directory\n");
    EXPECT_EQ(lines_of(run.out).size(), 2u) << run.out;
}

TEST(Quelvara3Headless, TheLastPictureShowsThePanorama)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("identify");
    Generated g("--variant walk");
    TempDir data;
    auto const shot = data / "panorama.png";
    auto run = run_program(
        { "--data-dir=" + data.path().string(), "--headless", g.folder.string(), "600", "--no-intro", "--screenshot", shot.string() },
        rows_env(g));
    ASSERT_EQ(run.code, 0) << run.err;
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[1], "600 frames, mode Warp, 800x600");
    // The view's cube drawn, not the flat debug faces: ImageMagick counts
    // the picture's colours.
    auto const counted = quelvara_testing::run("identify -format %k " + shell_quote(shot.string()));
    ASSERT_EQ(counted.exit_code, 0) << counted.out;
    EXPECT_GT(std::strtoul(counted.out.c_str(), nullptr, 10), 16u) << counted.out;
}

TEST(Quelvara3Headless, SettingsAndConfigurationInTheDataFolder)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Generated g("--variant walk");
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    auto const folder = data / "quelvara3";

    // --original touches no settings file.
    auto original = run_program({ dd, "--original", "--headless", g.folder.string(), "1", "--no-intro" }, rows_env(g));
    ASSERT_EQ(original.code, 0) << original.err;
    EXPECT_FALSE(fs::exists(folder / "settings.ini"));

    // The first run writes the switches, all on.
    auto first = run_program({ dd, "--headless", g.folder.string(), "1", "--no-intro" }, rows_env(g));
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(read_text(folder / "settings.ini"), quelvara3_engine::core::Fixes {}.to_text());

    // The data folder's configuration file is the one the game reads.
    write_file(folder / "Quelvara3.cfg", "Resolution\t\t= 640 480\r\nWarpRes\t\t= 512\r\n");
    auto own = run_program({ dd, "--headless", g.folder.string(), "1", "--no-intro" }, rows_env(g, "info"));
    ASSERT_EQ(own.code, 0) << own.err;
    EXPECT_EQ(lines_of(own.out).back(), "1 frames, mode Warp, 640x480");
    EXPECT_FALSE(fs::exists(g.folder / "Datas" / "Quelvara3.cfg"));
    EXPECT_TRUE(contains(own.err, "; saves and settings in " + folder.string() + "; Fixes { warpres_cd: 1, depth_32: 1, smooth_turn: 1, cfg_name: 1 }"))
        << own.err;
}

TEST(Quelvara3Headless, DiscsOfTheCdRelease)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // Two of three discs: a warning, and the game runs.
    Generated two("--variant walk --discs 2");
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    auto run = run_program({ dd, "--headless", two.folder.string(), "1", "--no-intro" }, rows_env(two, "warn"));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(contains(run.err,
        "Quelvara III, made-up test build (g3world): discs found [1, 2]; the CD release reads its videos and panoramas from its three discs"))
        << run.err;

    // No disc: the CD release's text, and no report.
    Generated none("--variant walk --discs 0");
    auto refused = run_program({ dd, "--headless", none.folder.string(), "1", "--no-intro" }, rows_env(none));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
        none.folder.string()
            + " holds Quelvara III's CD release, but none of its discs.\n\nThe CD release reads its videos and panoramas from its three "
              "discs: put the CD images (.iso) or copies of the three CDs in the game folder or in a folder inside it.\n");

    // Discs named with --discs are found there.
    fs::rename(two.folder / "CD2", data / "CD2");
    fs::rename(two.folder / "CD1", data / "CD1");
    auto named = run_program({ dd, "--headless", two.folder.string(), "1", "--no-intro", "--discs", data.path().string() }, rows_env(two, "warn"));
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_TRUE(contains(named.err, "discs found [1, 2]")) << named.err;
}

TEST(Quelvara3Headless, AnUnknownProgramIsExplained)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Generated g("--variant walk");
    TempDir data;
    auto run = run_program({ "--data-dir=" + data.path().string(), "--headless", g.folder.string(), "1" });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(g.folder.string() + " holds an Quelvara III program that Quelvara Brisel does not know (")) << run.err;
    EXPECT_TRUE(contains(run.err, "): an edition of the game that is not supported yet.\n\nSupported: Shelfmark Store's release")) << run.err;
    EXPECT_TRUE(contains(run.err, "size and MD5")) << run.err;
}

TEST(Quelvara3Window, WithoutADisplayTheWindowRunSaysNoWindowCanBeOpened)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Generated g("--variant walk");
    TempDir data;
    auto run = run_program({ "--data-dir=" + data.path().string(), g.folder.string() }, rows_env(g) + " SDL_VIDEODRIVER=x11");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "No window can be opened: ")) << run.err;
    EXPECT_FALSE(contains(run.err, "cannot play Quelvara III")) << run.err;
}

// ---------------------------------------------------------------------------
// Opening, in the process

quelvara3_data::exe::BuildTable builds_of(Generated const& g)
{
    auto table = quelvara3_data::exe::BuildTable::shipped();
    auto rows = quelvara_formats::build_id::ExtraRow::parse_all(read_text(g.builds));
    EXPECT_TRUE(rows);
    if (rows) {
        EXPECT_TRUE(quelvara3_data::exe::add_rows(table, *rows));
    }
    return table;
}

// Game 1's options are refused in every start of game 3, as the other
// games' options are; its own ones are taken.
TEST(Quelvara3Headless, OtherGamesOptionsAreRefused)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Generated g("--variant walk");
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    Case const cases[] = {
        { { "--new-game" }, "--new-game: not an option of Quelvara III's mode\n" },
        { { "--puzzle", "3", "--object", "2" }, "--puzzle, --object: not an option of Quelvara III's mode\n" },
        { { "--launcher", "--support-screen", "--size", "800x600" }, "--size, --launcher, --support-screen: not an option of Quelvara III's mode\n" },
    };
    for (auto const& c : cases) {
        for (bool const headless : { true, false }) {
            auto args = c.options;
            args.insert(args.begin(), dd);
            if (headless)
                args.push_back("--headless");
            args.push_back(g.folder.string());
            auto run = run_program(args, rows_env(g));
            EXPECT_EQ(run.code, 2) << c.err;
            EXPECT_EQ(run.err, c.err) << (headless ? "headless" : "in a window");
        }
    }
    auto taken = run_program({ dd, "--original", "--no-intro", "--discs", data.path().string(), "--headless", g.folder.string(), "1" }, rows_env(g));
    EXPECT_EQ(taken.code, 0) << taken.err;
    // A disc folder that is none is named, not passed over.
    auto const file = data / "disc.txt";
    write_file(file, "x");
    for (auto const& [discs, why] : { std::pair { (data / "none").string(), "no such folder" }, std::pair { file.string(), "not a folder" } }) {
        auto run = run_program({ dd, "--discs", data.path().string(), "--discs", discs, "--headless", g.folder.string(), "1" }, rows_env(g));
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "--discs " + discs + ": " + why + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(Quelvara3Open, RefusalsAreThePlayersTexts)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    Generated g("--variant walk");
    auto const builds = builds_of(g);
    TempDir data;

    auto opened = quelvara_app::q3::open_in_with_discs(g.folder, {}, data.path(), false, builds);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->label, "Quelvara III, made-up test build (g3world)");
    EXPECT_EQ(opened->game.run_state().save_folder, data / "save");
    EXPECT_EQ(opened->game.run_state().cfg_path, data / "Quelvara3.cfg");

    // A folder without the definitions: the game's own error after the folder.
    fs::remove(g.folder / "Datas" / "scenar" / "defnames.con");
    auto nodefs = quelvara_app::q3::open_in_with_discs(g.folder, {}, data.path(), false, builds);
    ASSERT_FALSE(nodefs);
    EXPECT_EQ(nodefs.error(), g.folder.string() + ": scenar\\defnames.con: not found");

    // A program without its Datas folder is not game 3.
    TempDir bare;
    write_file(bare / "Quelvara3.exe", "MZ");
    auto bare_opened = quelvara_app::q3::open_in_with_discs(bare.path(), {}, data.path(), false, builds);
    ASSERT_FALSE(bare_opened);
    EXPECT_TRUE(bare_opened.error().starts_with(bare.path().string() + " does not hold Quelvara III (")) << bare_opened.error();
    EXPECT_TRUE(bare_opened.error().ends_with("): choose the folder where the game is installed, the one with Game.exe (Shelfmark Store's), "
                                              "Quelvara3.exe (the French CD's) or Farshore 2.exe (the North American CD's) and Datas."))
        << bare_opened.error();
}

TEST(Quelvara3Open, FixesOfTheSettingsFile)
{
    using quelvara3_engine::core::Fixes;
    using quelvara_app::q3::fixes_in;
    TempDir data;
    auto const ini = data / "settings.ini";

    // No fixes: nothing is read or written.
    EXPECT_EQ(fixes_in(data.path(), true), Fixes::unpack(0));
    EXPECT_FALSE(fs::exists(ini));

    // Absent: created with all four on.
    EXPECT_EQ(fixes_in(data.path(), false), Fixes::unpack(quelvara3_engine::core::kAllFixes));
    EXPECT_EQ(read_text(ini), Fixes {}.to_text());

    // Present: read as it is, and left alone.
    std::string const edited = "FIX_32BITS = Off\nfix_cfg_name = 0\n";
    write_file(ini, edited);
    auto fixes = fixes_in(data.path(), false);
    EXPECT_EQ(fixes.depth_32, 0);
    EXPECT_EQ(fixes.cfg_name, 0);
    EXPECT_EQ(fixes.warpres_cd, 1);
    EXPECT_EQ(read_text(ini), edited);

    // Bytes that are not UTF-8 are replaced, and the lines around them still count.
    write_file(ini, std::string("fix_smooth_turn = \xff\xfe\nfix_warpres_cd = no\n"));
    fixes = fixes_in(data.path(), false);
    EXPECT_EQ(fixes.smooth_turn, 1);
    EXPECT_EQ(fixes.warpres_cd, 0);

    // There but unreadable: all on, warned, and never written over. A FIFO
    // does not hold the start waiting for a writer, nor a link to an
    // endless device fill the memory (games 3 and 2004 read it alike).
    struct Unreadable {
        char const* label;
        void (*make)(fs::path const&);
        char const* reason;
    } const unreadable[] = {
        { "folder", [](fs::path const& f) { fs::create_directories(f / "inside"); }, "not a regular file" },
        { "fifo", [](fs::path const& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file" },
        { "zero", [](fs::path const& f) { fs::create_symlink("/dev/zero", f); }, "not a regular file" },
        { "too long", [](fs::path const& f) { write_file(f, std::string(2 * 1024 * 1024, '#')); }, "too large" },
    };
    std::string logged;
    for (auto const& u : unreadable) {
        SCOPED_TRACE(u.label);
        fs::remove_all(ini);
        u.make(ini);
        auto const before = fs::symlink_status(ini).type();
        logged = quelvara_testing::warnings_while([&] { fixes = fixes_in(data.path(), false); });
        EXPECT_EQ(fixes, Fixes {});
        EXPECT_TRUE(contains(logged, ini.string() + ": " + u.reason)) << logged;
        EXPECT_EQ(fs::symlink_status(ini).type(), before);
    }
    fs::remove_all(ini);

    // A data folder that cannot hold the file: warned, all on.
    TempDir parent;
    write_file(parent / "file", "not a folder");
    logged = quelvara_testing::warnings_while([&] { fixes = fixes_in(parent / "file", false); });
    EXPECT_EQ(fixes, Fixes {});
    EXPECT_TRUE(contains(logged, (parent / "file" / "settings.ini").string() + ": ")) << logged;
}

// ---------------------------------------------------------------------------
// The configuration file served from the data folder

TEST(Quelvara3Open, ConfigurationServedFromTheDataFolder)
{
    TempDir dir;
    auto installed = std::make_shared<quelvara_data::MemFiles>();
    installed->insert("Datas/Quelvara3.cfg", { 'i', 'n', 's', 't' });
    installed->insert("Datas/Quelvara3.cfg.bak", { 'b' });
    auto const disk = dir / "Quelvara3.cfg";
    quelvara_app::q3::WithCfg source(disk, installed, "Datas/Quelvara3.cfg");

    // Until the data folder holds the file, the installation's is read.
    EXPECT_EQ(source.size("Datas/Quelvara3.cfg"), 4u);
    EXPECT_EQ(source.read("datas\\quelvara3.cfg"), quelvara_data::ByteVec({ 'i', 'n', 's', 't' }));

    write_file(disk, "Resolution = 640 480\r\n");
    struct Case {
        char const* path;
        bool served;
    };
    Case const cases[] = {
        { "Datas/Quelvara3.cfg", true },
        { "DATAS\\QUELVARA3.CFG", true },     // any case, either slash
        { "Datas/Quelvara3.cfg.bak", false }, // a longer path is another file
        { "/Datas/Quelvara3.cfg", false },    // so is one of another length
        { "Datas/Quelvara4.cfg", false },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(source.serves(c.path), c.served) << c.path;
        if (c.served) {
            EXPECT_EQ(source.size(c.path), 22u) << c.path;
            EXPECT_EQ(source.read(c.path)->size(), 22u) << c.path;
        }
    }
    EXPECT_EQ(source.read("Datas/Quelvara3.cfg.bak"), quelvara_data::ByteVec({ 'b' }));

    // A range beyond the file's end gives the bytes that exist.
    EXPECT_EQ(source.read_at("Datas/Quelvara3.cfg", 20, 100), quelvara_data::ByteVec({ '\r', '\n' }));
    EXPECT_EQ(source.read_at("Datas/Quelvara3.cfg", 500, 4), quelvara_data::ByteVec {});
    EXPECT_EQ(source.read_at("Datas/Quelvara3.cfg", 0, 3), quelvara_data::ByteVec({ 'R', 'e', 's' }));
    EXPECT_EQ(source.read_at("Datas/Quelvara3.cfg", 3, ~std::uint64_t(0)), quelvara_data::ByteVec({ 'o', 'l', 'u', 't', 'i', 'o', 'n', ' ', '=', ' ', '6',
                                                                                '4', '0', ' ', '4', '8', '0', '\r', '\n' }));

    // Folders and listings are the installation's.
    EXPECT_TRUE(source.has_dir("Datas"));
    EXPECT_EQ(source.list("Datas"), installed->list("Datas"));
}

} // namespace

TEST(Quelvara3Headless, TheGenerated2004EditionRunsOnGameThreesEngine)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated g;
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    // Its logo films are not there: the logos are done at once, and with
    // --no-intro each would be skipped; either way a new game starts.
    struct Case {
        std::vector<std::string> extra;
        char const* summary;
    } const cases[] = {
        { { "60" }, "60 frames, mode Warp, 800x600, logos done" },
        { { "60", "--no-intro" }, "60 frames, mode Warp, 800x600, logos done" },
        { {}, "600 frames, mode Warp, 800x600, logos done" },
        { { "0" }, "0 frames, mode Idle, 800x600, logos done" },
    };
    for (auto const& c : cases) {
        std::vector<std::string> args { dd, "--headless", g.folder.string() };
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto run = run_program(args, "QUELVARA_LOG=off");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        auto lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_TRUE(lines[0].starts_with("Quelvara Tidefall (2004), unknown build, Quelvara Brisel ")) << lines[0];
        EXPECT_EQ(lines[1], c.summary);
    }
    // Its configuration and saves live in a data folder of their own.
    EXPECT_TRUE(fs::is_directory(data / "quelvara-tidefall-2004"));
    EXPECT_FALSE(fs::exists(data / "quelvara3" / "settings.ini"));
}

TEST(Quelvara3Headless, The2004EditionsScreenshotAndRefusals)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated g;
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    auto const png = data / "shot.png";
    auto run = run_program({ dd, "--screenshot", png.string(), "--headless", g.folder.string(), "30" });
    EXPECT_EQ(run.code, 0) << run.err;
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[2], "screenshot: " + png.string());
    EXPECT_EQ(png_size(png), std::pair(800u, 600u));
    // Game 2's options are refused in its window.
    auto refused_size = run_program({ dd, "--size", "800x600", g.folder.string() });
    EXPECT_EQ(refused_size.code, 2);
    EXPECT_EQ(refused_size.err, "--size: not an option of Quelvara Tidefall's mode\n");
    // Headless too it is this edition: it looks in no disc folders, and game 1's options are refused.
    auto refused_headless = run_program({ dd, "--discs", data.path().string(), "--new-game", "--headless", g.folder.string(), "1" });
    EXPECT_EQ(refused_headless.code, 2);
    EXPECT_EQ(refused_headless.err, "--discs, --new-game: not an option of Quelvara Tidefall's mode\n");
    EXPECT_EQ(refused_headless.out, "");
    // A program that is no Windows program is refused with the folder's name.
    TempDir other;
    fs::copy(g.folder, other / "game", fs::copy_options::recursive);
    quelvara_testing::write_file(other / "game" / "Quelvara Tidefall.exe", std::string("MZ but nothing more"));
    auto refused = run_program({ dd, "--headless", (other / "game").string(), "10" });
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.starts_with((other / "game").string() + ": ")) << refused.err;
    EXPECT_EQ(refused.out, "");
}

// The generator writes the made-up program's row to its builds file: named
// in QUELVARA_BRISEL_EXTRA_BUILDS, the installation opens as that edition,
// with the checks of a known one (its second disc's folders).
TEST(Quelvara3Headless, The2004EditionOpensThroughItsExtraBuildRow)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto const [folder, builds] = g3_edition2004::shared_game();
    ASSERT_TRUE(fs::is_regular_file(builds));
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    std::string const env = "QUELVARA_LOG=off QUELVARA_BRISEL_EXTRA_BUILDS=" + quelvara_testing::shell_quote(builds.string());
    auto run = run_program({ dd, "--headless", folder.string(), "10" }, env);
    EXPECT_EQ(run.code, 0) << run.err;
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("Quelvara Tidefall (2004), made-up test build (g3world), English, Quelvara Brisel ")) << lines[0];

    // Without its second disc's music the known edition is refused, and says
    // what is missing; as a build of no known row it plays on.
    TempDir other;
    fs::copy(folder, other / "game", fs::copy_options::recursive);
    fs::remove_all(other / "game" / "cd2" / "datas" / "music");
    auto refused = run_program({ dd, "--headless", (other / "game").string(), "10" }, env);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("made-up test build (g3world), English lacks the places, films and music of the game's second CD (in cd2\\datas\\: music)"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(run_program({ dd, "--headless", (other / "game").string(), "10" }).code, 0);
}

// An emptied program, or one that is no Windows program, is named with what
// is wrong with it in each start of the edition: in a window (which opens
// the game before its window) as without one.
TEST(Quelvara3Headless, The2004EditionsEmptiedProgramIsNamedInEveryStart)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto const [folder, builds] = g3_edition2004::shared_game();
    TempDir other;
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    auto const game = other / "game";
    fs::copy(folder, game, fs::copy_options::recursive);
    struct Case {
        char const* name;
        std::string bytes;
        char const* told;
    } const cases[] = {
        { "emptied", "", "empty" },
        { "other bytes", "not a program", "not a Windows executable" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(game / "Quelvara Tidefall.exe");
        quelvara_testing::write_file(game / "Quelvara Tidefall.exe", c.bytes);
        auto const expected = fmt::format("{}: Quelvara Tidefall.exe: {}: check the game's copy, or install it again\n", game.string(), c.told);
        for (auto const& args : std::vector<std::vector<std::string>> {
                 { dd, "--tidefall2004", game.string() }, { dd, game.string() }, { dd, "--headless", game.string(), "10" } }) {
            auto run = run_program(args, "QUELVARA_LOG=off");
            EXPECT_EQ(run.code, 1) << args[1];
            EXPECT_EQ(run.err, expected) << args[1];
            EXPECT_EQ(run.out, "") << args[1];
        }
    }
}

// "--original" turns the edition's fix switches off in each of its starts,
// the game library's among them; without it they are the data folder's (all
// on at first). The window's starts open the game before their window, which
// the test's run without a display cannot open.
TEST(Quelvara3Headless, The2004EditionTakesOriginalInEveryStart)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated g;
    TempDir data;
    auto const dd = "--data-dir=" + data.path().string();
    auto const folder = g.folder.string();
    constexpr char kOff[] = "Quelvara Tidefall (2004) with --original: fix_clip_blend_2004 0, fix_god_energy_floor 0, "
                            "fix_puzzle_sounds_2004 0, fix_cube_seams 0, fix_faced_passage 0, fix_load_rows 0\n";
    constexpr char kOn[] = "Quelvara Tidefall (2004): fix_clip_blend_2004 1, fix_god_energy_floor 1, fix_puzzle_sounds_2004 1, "
                           "fix_cube_seams 1, fix_faced_passage 1, fix_load_rows 1\n";
    struct Case {
        char const* start;
        std::vector<std::string> args;
        bool original;
        int code;
    };
    Case const cases[] = {
        { "its folder, in a window", { dd, "--original", folder }, true, 1 },
        { "its folder, in a window", { dd, folder }, false, 1 },
        { "headless", { dd, "--original", "--headless", folder, "1" }, true, 0 },
        { "headless", { dd, "--headless", folder, "1" }, false, 0 },
        { "--tidefall2004", { dd, "--tidefall2004", folder, "--original" }, true, 1 },
        { "--tidefall2004 in full screen", { dd, "--tidefall2004", folder, "--original", "--fullscreen" }, true, 1 },
        { "--tidefall2004", { dd, "--tidefall2004", folder }, false, 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.original ? " with --original" : ""));
        auto run = run_program(c.args, "QUELVARA_LOG=quelvara_app::q3=info");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.original ? kOff : kOn), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("not an option"), std::string::npos) << run.err;
    }
    // The library of this one game starts it as its host does, with the
    // options of the library's command line.
    write_file(data / "games.txt", folder + "\n");
    for (bool const original : { true, false }) {
        SCOPED_TRACE(original ? "the library with --original" : "the library");
        auto run = run_program(original ? std::vector<std::string> { dd, "--original" } : std::vector<std::string> { dd },
            "QUELVARA_LOG=quelvara_brisel=info,quelvara_app::q3=info");
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("] game folder " + folder + "\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(original ? kOff : kOn), std::string::npos) << run.err;
    }
    // --original writes nothing into the settings the player keeps.
    EXPECT_EQ(read_text(data / "quelvara-tidefall-2004" / "settings.ini"), quelvara3_engine::core::Fixes {}.to_text());
}

} // namespace quelvara3_test
