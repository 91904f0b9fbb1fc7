// Game 5's launch paths without a window: opening a place with its
// information line and its error, the window title of a French-only DVD and
// of one with English, the read-ahead of the logo films, settings.ini with
// "--original", and the windowless run, whose whole flow needs the play loop.
#include "quelvara_app/game5/q5.h"
#include "quelvara_app/game5/q5_host.h"
#include "quelvara_app/game5/q5_run.h"
#include "quelvara_app/game5/q5_settings.h"

#include "program_run.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_engine/services/persist_dir.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_test_support/q5_media.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <functional>
#include <tuple>

namespace q5_run_test {

namespace {

namespace fs = std::filesystem;
namespace q5 = quelvara_app::q5;
using quelvara3_engine::quelvara5_play::Fixes;
using quelvara_testing::TempDir;


// The program's data folder for these tests (cabinet indexes go there),
// never the machine's own.
void use_test_data_folder()
{
    // Made by the first call and kept until the program ends, so every test that calls this shares
    // one folder and the path handed over stays valid between tests.
    static TempDir const data;
    quelvara_engine::set_data_dir_override(data.path());
}

// The switches as a comparable pair.
std::tuple<int, int, int> on(Fixes f) { return { f.music_fades, f.film_end, f.cube_seams }; }

TEST(Q5Open, AnEmptyFolderGivesThePathAndTheOpenError)
{
    use_test_data_folder();
    TempDir dir;
    auto opened = q5::open(dir.path(), std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
        dir.path().string() + ": " + quelvara3_data::quelvara5::message(quelvara3_data::quelvara5::OpenError::no_data()));
}

TEST(Q5Open, TheInformationLineOfATreeWithoutProgram)
{
    use_test_data_folder();
    TempDir dir;
    q5_media::write_tree(dir / "tree", { .languages = { "english", "french" }, .program_name = "" });
    // The language is asked for by its code and comes back as the name of its folder, "french";
    // the information line uses that name as well.
    auto opened = q5::open(dir / "tree", std::string_view("fr"));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->language, "french");
    EXPECT_EQ(opened->information, "Hollowmere (2006), no program beside the data; Tree; languages english, french; playing french");
}

TEST(Q5Open, AnUnknownProgramIsDescribedByItsError)
{
    use_test_data_folder();
    TempDir dir;
    q5_media::write_tree(dir / "tree", { .languages = { "english" } });
    auto opened = q5::open(dir / "tree", std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    auto build = opened->source->build();
    // Two levels are told apart here: the outer value says that a program was found beside the
    // data, the inner one whether it was recognised. This tree has a program that isn't known, and
    // its error text takes the program's place in the information line.
    ASSERT_TRUE(build && !*build);
    EXPECT_EQ(opened->information,
        quelvara3_data::quelvara5::message(build->error()) + "; Tree; languages english; playing english");
}

TEST(Q5Open, TheWindowTitleOfAFrenchOnlyDvdAndOfOneWithEnglish)
{
    use_test_data_folder();
    TempDir dir;
    q5_media::write_dvd(dir / "french", { .language_cabinets = q5_media::language_cabinets({ "french" }) });
    q5_media::write_dvd(dir / "both", { .language_cabinets = q5_media::language_cabinets({ "english", "french" }) });
    q5_media::write_cds(dir / "cds/cd1", dir / "cds/cd2", dir / "cds/cd3", { .languages = { "english" } });
    struct Case {
        fs::path place;
        std::string title;
    };
    // The places are opened in three ways: a folder, one cabinet inside a disc's folder, and the
    // first of three CD folders. The title follows the edition found there: a DVD with English
    // among its languages gets the English title, a French-only one the French title, and the CDs
    // the one with 2007.
    for (auto const& c : { Case { dir / "french", "Hollowmere : Braisevow (2006) - Quelvara Brisel" },
             Case { dir / "both/DATAS_english.cab", "Hollowmere: Embervow (2006) - Quelvara Brisel" },
             Case { dir / "cds/cd1", "Hollowmere (2007) - Quelvara Brisel" } }) {
        auto opened = q5::open(c.place, std::nullopt);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(q5::window_title(*opened->source), c.title) << c.place;
    }
}

// ---------------------------------------------------------------- warm-up

TEST(Q5WarmUp, TheLogoFilmsOfADvdAreReadAheadUpToTheLastOne)
{
    use_test_data_folder();
    TempDir dir;
    // Each film is 300,000 bytes of filler, large enough to span several cabinet blocks, so
    // reading ahead has real work to report.
    auto film = [](std::string name, char seed) { return q5_media::Member { "datas\\videos\\" + name + ".bik", q5_media::filler(300'000, seed) }; };
    q5_media::write_cab(dir / "dvd/DATAS.cab",
        { q5_media::member("datas\\scripts\\main.lua"), film("Logo_Corvane", 'a'), film("Logo_VKR", 'b'), q5_media::string_table("english") });
    auto opened = q5::open(dir / "dvd", std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    q5::WarmProgress progress;
    q5::warm_up(*opened->source, progress);
    EXPECT_TRUE(progress.ended);
    // The folder is decoded up to the last logo's start (the script and
    // the first logo before it), in whole blocks.
    EXPECT_EQ(progress.total.load(), 300'099u);
    EXPECT_GE(progress.done.load(), progress.total.load());

    // The same on the host's thread.
    auto start = q5::start(opened->source, "english");
    // The counters are read after the join, when they are final; before it they could still be
    // moving.
    start.warm_thread.join();
    EXPECT_TRUE(start.progress->ended);
    EXPECT_EQ(start.progress->total.load(), 300'099u);
    EXPECT_GE(start.progress->done.load(), start.progress->total.load());
}

TEST(Q5WarmUp, AnInstalledTreeHasNothingToWarm)
{
    use_test_data_folder();
    TempDir dir;
    q5_media::write_tree(dir / "tree");
    auto opened = q5::open(dir / "tree", std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    q5::WarmProgress progress;
    q5::warm_up(*opened->source, progress);
    EXPECT_TRUE(progress.ended);
    // A total of 0 with ended set is a normal result: there was nothing to decode ahead, and the
    // host draws no bar for it.
    EXPECT_EQ(progress.total.load(), 0u);
}

// ---------------------------------------------------------------- settings

TEST(Q5Settings, EveryCombinationReadsBack)
{
    // Each switch is 0 or 1, which makes eight settings. Each one is written as text and parsed
    // back, so the writer and the parser have to agree on names and words.
    for (std::uint8_t fades : { 0, 1 }) {
        for (std::uint8_t end : { 0, 1 }) {
            for (std::uint8_t seams : { 0, 1 }) {
                q5::Settings s;
                s.fixes = Fixes { fades, end, seams };
                EXPECT_EQ(q5::Settings::parse(s.to_text()), s) << s.to_text();
            }
        }
    }
}

TEST(Q5Settings, ValueWordsAndLinesNotUnderstood)
{
    struct Case {
        std::string text;
        Fixes fixes;
        std::string warning;
    };
    // Names and words are read without regard to case, spaces around them and a carriage return
    // are dropped, and a line starting with # is ignored. A fix the text doesn't name keeps its
    // default of on, which is also why Fixes { 0, 0 } here has cube_seams at 1. A line that isn't
    // understood changes nothing and is quoted in the warning.
    std::vector<Case> const cases {
        { "fix_music_fades = off\nfix_film_end = no\n", Fixes { 0, 0 }, "" },
        { "  FIX_FILM_END=0\r\n# fix_music_fades = off\n", Fixes { 1, 0 }, "" },
        { "fix_film_end = maybe\n", Fixes { 1, 1 }, "settings.ini: 'fix_film_end = maybe' not understood" },
        { "volume = 3\n", Fixes { 1, 1 }, "settings.ini: 'volume = 3' not understood" },
        { "fix_music_fades\n", Fixes { 1, 1 }, "settings.ini: 'fix_music_fades' not understood" },
        { "fix_cube_seams = on\n", Fixes { 1, 1, 1 }, "" },
        { "fix_film_end = off\nFIX_CUBE_SEAMS = Yes\r\n", Fixes { 1, 0, 1 }, "" },
        { "fix_cube_seams = 2\n", Fixes { 1, 1, 1 }, "settings.ini: 'fix_cube_seams = 2' not understood" },
        { "fix_cube_seams = off\n", Fixes { 1, 1, 0 }, "" },
    };
    for (auto const& c : cases) {
        q5::Settings s;
        auto logged = quelvara_testing::warnings_while([&] { s = q5::Settings::parse(c.text); });
        EXPECT_EQ(on(s.fixes), on(c.fixes)) << c.text;
        // A case without a warning requires an entirely empty log, so a stray message about a
        // valid line fails too. The others look for their text within the log.
        if (c.warning.empty())
            EXPECT_EQ(logged, "") << c.text;
        else
            EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
    }
}

TEST(Q5Settings, TheFileIsWrittenOnFirstUseAndOriginalTurnsEverythingOff)
{
    TempDir data;
    // The first call finds no file: it returns the defaults and writes them out, so that the
    // player has a file to edit.
    EXPECT_EQ(on(q5::stored_fixes(data.path(), false)), on(Fixes {}));
    EXPECT_EQ(Fixes {}.cube_seams, 1); // every fix is on by default
    auto const file = data / "quelvara5" / "settings.ini";
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(quelvara_testing::read_text(file), q5::Settings {}.to_text());
    EXPECT_NE(quelvara_testing::read_text(file).find("fix_cube_seams = on\n"), std::string::npos);
    quelvara_testing::write_file(file, "fix_film_end = off\n");
    // The file now names a single fix; the two it leaves out come back as on, not as off.
    EXPECT_EQ(on(q5::stored_fixes(data.path(), false)), on(Fixes { 1, 0 }));
    quelvara_testing::write_file(file, "fix_cube_seams = off\n");
    EXPECT_EQ(on(q5::stored_fixes(data.path(), false)), on(Fixes { 1, 1, 0 }));
    // With the second argument true the stored switches don't matter: two different files give the
    // same result. The player's own choices stay in the file for the next run without the option.
    EXPECT_EQ(on(q5::stored_fixes(data.path(), true)), on(Fixes::original()));
    quelvara_testing::write_file(file, "fix_film_end = off\n");
    EXPECT_EQ(on(q5::stored_fixes(data.path(), true)), on(Fixes::original()));
    EXPECT_EQ(quelvara_testing::read_text(file), "fix_film_end = off\n") << "--original does not write the file";
}

// A settings.ini that is there but cannot be read is the player's: told
// once with the file and the reason, the defaults used, the file left as it
// was (never replaced by the defaults).
TEST(Q5Settings, AnUnreadableFileIsToldWithItsReasonAndLeftAsItIs)
{
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> make;
        char const* reason;
    };
    // Several of these would do harm if they were simply opened and read: a FIFO can block until
    // someone writes to it, /dev/zero never ends, and the last would pull 2 GiB into memory. The
    // kind and the size therefore have to be checked before reading.
    Case const cases[] = {
        { "FIFO", [](fs::path const& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file" },
        { "link to /dev/zero", [](fs::path const& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file" },
        { "link loop", [](fs::path const& p) { fs::create_symlink(p, p); }, "not a regular file" },
        { "folder", [](fs::path const& p) { fs::create_directory(p); }, "not a regular file" },
        { "2 GiB", [](fs::path const& p) {
              // The file starts with a valid line that turns a fix off. If the beginning were used
              // in spite of the size, film_end would come back as 0 and the comparison with the
              // defaults would fail.
              quelvara_testing::write_file(p, "fix_film_end = off\n");
              fs::resize_file(p, std::uintmax_t(2) << 30);
          }, "too large" },
    };
    for (auto const& c : cases) {
        TempDir data;
        auto const folder = q5::settings_dir(data.path());
        // The folder has to exist first, since the makers below create just the entry inside it.
        fs::create_directories(folder);
        auto const file = folder / "settings.ini";
        c.make(file);
        // An ASSERT inside the lambda returns from the lambda alone, so the test has to stop
        // itself here when the entry couldn't be made.
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        // symlink_status looks at the link itself and doesn't follow it. That way the looped link
        // can be examined without an error, and a link replaced by a plain file would be noticed.
        auto const type_before = fs::symlink_status(file).type();
        Fixes fixes;
        auto const logged = quelvara_testing::warnings_while([&] { fixes = q5::stored_fixes(data.path(), false); });
        EXPECT_EQ(on(fixes), on(Fixes {})) << c.name;
        EXPECT_NE(logged.find(fmt::format("{}: {}; the default settings are used and the file is left as it is", file.string(), c.reason)),
            std::string::npos) << c.name << ": " << logged;
        EXPECT_EQ(fs::symlink_status(file).type(), type_before) << c.name << ": the file was replaced";
        std::size_t entries = 0;
        for ([[maybe_unused]] auto const& e : fs::directory_iterator(folder))
            ++entries;
        // The unreadable entry must be the only one in the folder: no temporary file, backup or
        // fresh set of defaults is left next to it.
        EXPECT_EQ(entries, 1u) << c.name << ": nothing else is written beside it";
    }
}

// ---------------------------------------------------------------- windowless

TEST(Q5Headless, AnOpenErrorIsTheResult)
{
    use_test_data_folder();
    TempDir dir;
    auto ran = q5::headless(dir.path(), std::nullopt, Fixes {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), dir.path().string() + ": "
            + quelvara3_data::quelvara5::message(quelvara3_data::quelvara5::OpenError::no_data()));
}

TEST(Q5Headless, TheInformationLineComesFirstThenThePlayLoopsError)
{
    use_test_data_folder();
    TempDir dir;
    q5_media::write_tree(dir / "tree", { .program_name = "" });
    // Stands in for the play loop and fails at once, which lets the test see the order of the
    // output: the information line has to be printed before the play loop is made, or it would be
    // lost on this error.
    q5::PlayFactory failing = [](quelvara_data::SharedSource, std::string_view, std::optional<quelvara3_engine::core::Audio> audio)
        -> std::expected<std::unique_ptr<q5::Play>, std::string> {
        EXPECT_FALSE(audio) << "the windowless run has no mixer";
        return std::unexpected(std::string("CGameManager::NewGame() : EvaluateScriptFile (main.lua)"));
    };
    testing::internal::CaptureStdout();
    auto ran = q5::headless(dir / "tree", dir / "shot.png", Fixes {}, failing);
    // The captured text is fetched before the first ASSERT. An early return with the capture still
    // on would swallow the output of the tests that follow.
    auto const out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "CGameManager::NewGame() : EvaluateScriptFile (main.lua)");
    // The information line is followed on the same line by the program's name and a version, so
    // the text is compared as a beginning and the version is left open.
    EXPECT_TRUE(out.starts_with("Hollowmere (2006), no program beside the data; Tree; languages english; playing english, Quelvara Brisel "))
        << out;
    // The screenshot needs a first view, and the run failed before there was one, so no file may
    // appear.
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
}

// The made-up game names its language folders by their codes ("de",
// "en"): its library label names the language as the other editions do.
TEST(Q5Edition, TheMadeUpGamesLabelNamesItsLanguage)
{
    use_test_data_folder();
    generated_folder::Folder made("g5world/g5world.py");
    ASSERT_TRUE(made.ok) << made.output;
    auto source = quelvara3_data::quelvara5::Quelvara5Source::open(made.folder);
    ASSERT_TRUE(source.has_value());
    // The description has the language's full name, although the folder of the generated game is
    // named by a code.
    EXPECT_EQ(q5::edition_of(**source, false, std::nullopt).description, "Hollowmere: Embervow (2006), DVD, installed, German");
}

// The program's windowless run over a made-up game: skipped while the play
// loop is not in this build.
TEST(Q5Headless, TheProgramPrintsTheFirstViewAndTheScreenshot)
{
    generated_folder::Folder made("g5world/g5world.py");
    ASSERT_TRUE(made.ok) << made.output;
    auto const& dir = made.dir;
    auto const& game = made.folder;
    auto const shot = dir / "s.png";
    // This is a separate process, so the data folder set inside the tests doesn't reach it; the
    // option keeps the run away from the machine's own folder.
    auto r = program_run::run_program({ "--data-dir", (dir / "data").string(), "--quelvara5", game.string(), "--headless", "--screenshot",
        shot.string() });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("; playing "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("first view: "), std::string::npos) << r.out << r.err;
    // The size is followed directly by the end of the line, which pins it as the last thing on the
    // line of the first view.
    EXPECT_NE(r.out.find(", 1024x576\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("screenshot: " + shot.string() + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(shot));
}

TEST(Q5Headless, TheCommandLineTakesOriginalAndRefusesOtherGamesOptions)
{
    TempDir dir;
    // The folder doesn't exist, so the run itself fails and gives code 1. That the error names the
    // place and says nothing of an unknown option shows that --original was accepted on the way
    // there.
    auto r = program_run::run_program({ "--data-dir", (dir / "data").string(), "--quelvara5", (dir / "none").string(), "--headless", "--original" });
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find((dir / "none").string() + ": "), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("not an option"), std::string::npos) << r.err;

    // Here --screenshot has no file name after it, so the command line is refused before anything
    // is opened: code 2 and the usage text, as against code 1 for a place that can't be opened.
    auto usage = program_run::run_program({ "--quelvara5", (dir / "none").string(), "--screenshot" });
    EXPECT_EQ(usage.code, 2);
    EXPECT_NE(usage.err.find("--quelvara5 <disc, image or folder>"), std::string::npos) << usage.out << usage.err;
}

} // namespace

} // namespace q5_run_test
