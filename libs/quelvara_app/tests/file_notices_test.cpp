// Files of games 1 and 2 damaged on disk in the windowless runs: a table of
// file × damage (cut to a third, emptied, a FIFO, a folder, a link to
// /dev/zero, a loop of links, 2 GiB) → exit code and the line on standard
// error that names the file with what is wrong with it, never "not found"
// for a file that is there; game 1's files that the original tells in its
// French box, with the fix switch that turns the box into the line on and
// off; and the program's own words for a folder that holds no game and for
// option words where a folder goes.
#include "program_run.h"
#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/g1_unpacked.h"
#include "quelvara_test_support/g2_world.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace file_notices_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

bool has(std::string const& text, std::string_view part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- the damages

// Each way a file is damaged, with the words the player reads for it. Cut
// and emptied files are read and refused by their decoder; the others are
// refused by the guarded reader before any byte is read.
struct Damage {
    std::string label;
    std::string words; // what the line says is wrong with it
    std::function<void(fs::path const&)> make;
};

std::vector<Damage> damages()
{
    std::vector<Damage> out {
        { "cut", "cut short",
            [](fs::path const& p) {
                auto bytes = quelvara_testing::read_file(p);
                bytes.resize(bytes.size() / 3);
                fs::remove(p);
                quelvara_testing::write_file(p, bytes);
            } },
        { "emptied", "empty",
            [](fs::path const& p) {
                fs::remove(p);
                quelvara_testing::write_file(p, std::string());
            } },
    };
    for (auto const& d : quelvara_test_support::file_damages()) {
        out.push_back({ std::string(d.label), std::string(d.reason), [make = d.make](fs::path const& p) {
                           fs::remove(p);
                           make(p);
                       } });
    }
    return out;
}

// ---------------------------------------------------------------- the games

struct Game {
    fs::path folder;
    std::string env; // the identification rows of its made-up program
};

Game game1_copy()
{
    auto const& g = g1_unpacked::shared();
    EXPECT_TRUE(g.ok) << g.generated.output;
    return { g.folder, {} };
}

Game game2_copy()
{
    auto const& g = g2_world::generated("normal");
    return { g.folder, "QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()) };
}

// ---------------------------------------------------------------- the table

struct FileCase {
    char const* name;
    std::function<Game()> game;
    char const* file;                   // from the game's folder
    char const* shown;                  // the file as the line names it
    std::vector<std::string> options;   // after the folder
    int code;                           // the run's exit code
    std::vector<std::string> skipped {}; // damages this file's reader cannot tell (a text cut short reads as a shorter text)
    // The words told for a cut file, when not "cut short" (a file whose
    // reader cannot tell a cut from other bad bytes).
    char const* cut_words = nullptr;
    // What the line holds besides the file and the words; none: the notice's
    // own remedy.
    char const* then = ". Check the game's disc or folder, or install the game again.";
};

void PrintTo(FileCase const& c, std::ostream* out) { *out << c.name; }

FileCase const kCases[] = {
    // Game 1's first place's panorama: the fixed game tells it in the
    // program's words, and goes back to the player screen.
    { "Game1Panorama", game1_copy, "CYCLO/PLACE1.HNM", "cyclo\\place1.hnm", { "200", "--new-game" }, 0 },
    // Game 1's files read at the start and in the first place, each of
    // which the game goes on without: the pointer's and the menus' banks,
    // the variable names and the first chapter, the episode list, the
    // place's sprite list, centres of view and sprite, a character's sprite,
    // the music and the ambient sound. Texts cut short read as shorter
    // ones, and so does a sprite cut inside its last frame's codes (the
    // character's sprite has one frame).
    { "Game1Pointers", game1_copy, "SPRITE/2D/CURSEURS.SPR", "sprite\\2d\\curseurs.spr", { "200" }, 0 },
    { "Game1MenuFont", game1_copy, "SPRITE/2D/FONTMIN.SPR", "sprite\\2d\\fontmin.spr", { "200" }, 0 },
    { "Game1MenuPictures", game1_copy, "SPRITE/2D/SPRMENU.SPR", "sprite\\2d\\sprmenu.spr", { "200" }, 0 },
    { "Game1Variables", game1_copy, "SCENAR/VARIAS.CON", "scenar\\varias.con", { "200" }, 0, { "cut" } },
    { "Game1Chapter", game1_copy, "SCENAR/CHAPI001.CON", "scenar\\chapi001.con", { "200" }, 0, { "cut" } },
    { "Game1Episodes", game1_copy, "SPRLIST/EPI.TXT", "sprlist\\epi.txt", { "200" }, 0, { "cut" } },
    { "Game1PlaceSprites", game1_copy, "SPRLIST/SPRQ1.TXT", "sprlist\\sprq1.txt", { "200" }, 0, { "cut" } },
    { "Game1Centres", game1_copy, "SPRLIST/CENTREQ1.TXT", "sprlist\\centreq1.txt", { "200" }, 0, { "cut" } },
    { "Game1PlaceSprite", game1_copy, "SPRITE/CYCLO/FLAME.SPW", "sprite\\cyclo\\flame.spw", { "200" }, 0 },
    { "Game1Character", game1_copy, "SPRITE/CYCLO/AGAT.SPW", "sprite\\cyclo\\agat.spw", { "200" }, 0, { "cut" } },
    { "Game1Music", game1_copy, "WAV/MUSIC00.APC", "wav\\music00.apc", { "200" }, 0 },
    { "Game1Ambient", game1_copy, "WAV/FIRE.APC", "wav\\fire.apc", { "200" }, 0 },
    // Game 2's first panorama: a grey one stands in, the game goes on.
    { "Game2Panorama", game2_copy, "datas_q2/warp/tib001.hnm", "datas_q2\\warp\\tib001.hnm", { "30" }, 0 },
    // Game 2's cursor bank and object names: the game goes on without them.
    // Cut, the bank's sprites run past its end, and the text's last line
    // stops before its message's "=".
    { "Game2Interface", game2_copy, "spr/interfac.spr", "spr\\interfac.spr", { "30" }, 0 },
    { "Game2ObjectNames", game2_copy, "loc/Messages.txt", "loc\\Messages.txt", { "30" }, 0 },
    // An animation of the first view and the menu's please-wait bank, read
    // at the start: the game goes on without them.
    { "Game2Animation", game2_copy, "datas_q2/spw/CHEVA1001001.SPW", "datas_q2\\spw\\CHEVA1001001.SPW", { "30" }, 0 },
    { "Game2MenuBank", game2_copy, "spr/menu/a_wait.spr", "spr\\menu\\a_wait.spr", { "30" }, 0 },
    // The first music track, the menu's texts and the fonts: the game goes
    // on silent, or with its menus or subtitles wordless. A sound cut short
    // is refused, and a menu text cut short lacks lines of its
    // pages; the fonts cut short lack the font the game draws with.
    { "Game2Music", game2_copy, "datas_q2/apc/music/muzik15.apc", "datas_q2\\apc\\music\\muzik15.apc", { "30" }, 0 },
    // Its marks: any bytes are marks (none when no whole record), so only
    // one that cannot be read is told.
    { "Game2MusicMarks", game2_copy, "datas_q2/apc/music/muzik15.spp", "datas_q2\\apc\\music\\muzik15.spp", { "30" }, 0,
        { "cut", "emptied" } },
    { "Game2MenuTexts", game2_copy, "loc/Menu.txt", "loc\\Menu.txt", { "30" }, 0 },
    // A track the start copies.
    { "Game2CopiedMusic", game2_copy, "datas_q2/apc/music/muzik03.apc", "datas_q2\\apc\\music\\muzik03.apc", { "30" }, 0 },
    // A place sound: cut, it is left out rather than played shorter.
    { "Game2PlaceSound", game2_copy, "datas_q2/apc/vent.apc", "datas_q2\\apc\\vent.apc", { "120" }, 0 },
    // The first chapter stops the game when it cannot be read (cut to a
    // third, it ends on a line's end and reads as a shorter chapter).
    { "Game2Chapter", game2_copy, "scenar/chapi000.con", "scenar\\chapi000.con", { "30" }, 1, { "cut" }, nullptr, "" },
    // The dialogue's characters, cut inside the last one, emptied or not
    // read: the dialogue has no speaker and does not start. Its lines and
    // commands are lists that read as shorter lists when cut.
    { "Game2DialogueCharacters", game2_copy, "scenar/infoTI.txt", "scenar\\infoTI.txt", { "60", "--dialog", "1" }, 1 },
    { "Game2DialogueLines", game2_copy, "loc/dialTI.txt", "loc\\dialTI.txt", { "60", "--dialog", "1" }, 1, { "cut" } },
    { "Game2Fonts", game2_copy, "loc/Font.txt", "loc\\Font.txt", { "30" }, 0, {}, "not valid data" },
    // A dialogue's head and film, opened at once.
    { "Game2DialogueHead", game2_copy, "datas_q2/3d/dial/moines1.db", "datas_q2\\3d\\dial\\moines1.db", { "60", "--dialog", "1" }, 0, {},
        "not valid data" },
    { "Game2DialogueFilm", game2_copy, "datas_q2/hnm/dial/moines1c1.hnm", "datas_q2\\hnm\\dial\\moines1c1.hnm", { "60", "--dialog", "1" }, 0 },
    // Game 2's world and definitions stop the game, with the reason.
    { "Game2World", game2_copy, "wam/tibet.wam", "wam\\tibet.wam", { "30" }, 1, { "cut" }, nullptr, "" },
    { "Game2Definitions", game2_copy, "scenar/defnames.con", "scenar\\defnames.con", { "30" }, 1, { "cut", "emptied" }, nullptr, "" },
};

class FileNoticesHeadless : public testing::TestWithParam<FileCase> { };

TEST_P(FileNoticesHeadless, TheLineNamesTheFileWithWhatIsWrongWithIt)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const& c = GetParam();
    auto const game = c.game();
    ASSERT_TRUE(fs::is_directory(game.folder));
    for (auto const& d : damages()) {
        if (std::ranges::find(c.skipped, d.label) != c.skipped.end())
            continue;
        SCOPED_TRACE(d.label);
        TempDir dir;
        auto const copy = dir / "game";
        fs::copy(game.folder, copy, fs::copy_options::recursive);
        d.make(copy / c.file);
        std::vector<std::string> args { "--data-dir=" + (dir / "data").string(), "--headless", copy.string() };
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto const run = program_run::run_program(args, "QUELVARA_LOG=off " + game.env);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        std::string const words = d.label == "cut" && c.cut_words ? c.cut_words : d.words;
        std::string const line = std::string(c.shown) + ": " + words;
        EXPECT_TRUE(has(run.err, line)) << line << "\n" << run.err;
        EXPECT_TRUE(has(run.err, line) && has(run.err.substr(run.err.find(line)), c.then)) << c.then << "\n" << run.err;
        // A file that is there is never told as missing.
        EXPECT_FALSE(has(run.err, "not found")) << run.err;
        EXPECT_FALSE(has(run.err, "introuvable")) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Games1And2, FileNoticesHeadless, testing::ValuesIn(kCases), [](auto const& info) { return std::string(info.param.name); });

// With fix_file_notices off (--original, every fix off), game 1 goes on
// without the files of the table that it can do without, saying nothing of
// them, as the original did; its first panorama is the boxes' table below.
TEST(Game1FileNoticesOff, TheOriginalGoesOnWithoutAWord)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const game = game1_copy();
    ASSERT_TRUE(fs::is_directory(game.folder));
    for (auto const& c : kCases) {
        std::string_view const name = c.name;
        if (!name.starts_with("Game1") || name == "Game1Panorama")
            continue;
        for (auto const& d : damages()) {
            if (d.label != "emptied" && d.label != "fifo")
                continue;
            SCOPED_TRACE(::testing::Message() << c.name << ", " << d.label);
            TempDir dir;
            auto const copy = dir / "game";
            fs::copy(game.folder, copy, fs::copy_options::recursive);
            d.make(copy / c.file);
            std::vector<std::string> args { "--data-dir=" + (dir / "data").string(), "--original", "--headless", copy.string() };
            args.insert(args.end(), c.options.begin(), c.options.end());
            auto const run = program_run::run_program(args, "QUELVARA_LOG=off");
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            EXPECT_FALSE(has(run.err, std::string(c.shown) + ": ")) << run.err;
        }
    }
}

// ---------------------------------------------------------------- game 1's original boxes

// A game-1 file the original tells in its French box "Fichier introuvable",
// damaged each way, with the fix switch fix_file_notices on (the default
// fixes) and off (--original, every fix off): with it on, the line names the
// file with what is wrong with it and the box never shows; with it off, the
// original's box, which stops the windowless run with its text.
struct BoxCase {
    char const* name;
    char const* file;                 // from the game's folder
    char const* shown;                // the file as the line and the box name it
    std::vector<std::string> options; // after the folder
    int told_code;                    // the run's exit code with the fix on
    // Damages whose bytes the original reads and goes on with: no box, the
    // run goes on (exit code 0) with the fix off, and only the fixed game tells.
    std::vector<std::string> read_on {};
    // Of those, the damages the fixed game tells and goes on with (exit code
    // 0); it refuses the others as it refuses a file it cannot read.
    std::vector<std::string> told_on {};
    std::vector<std::string> skipped {}; // damages the reader cannot tell
};

void PrintTo(BoxCase const& c, std::ostream* out) { *out << c.name; }

BoxCase const kBoxCases[] = {
    // The first world: the new game cannot start without it, told so. The
    // original reads a world cut short as a smaller world; the fixed game
    // refuses it. An emptied one is a world of no place to both.
    { "Game1World", "WAM/QUELV1.WAM", "wam\\quelv1.wam", { "200", "--new-game" }, 1, { "emptied", "cut" }, { "emptied" } },
    // The first place's panorama: the fixed game goes back to the player screen.
    { "Game1Panorama", "CYCLO/PLACE1.HNM", "cyclo\\place1.hnm", { "200", "--new-game" }, 0 },
};

class Game1OriginalBoxes : public testing::TestWithParam<BoxCase> { };

TEST_P(Game1OriginalBoxes, TheFixTellsTheTrueReasonAndTheOriginalShowsItsBox)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const& c = GetParam();
    auto const game = game1_copy();
    ASSERT_TRUE(fs::is_directory(game.folder));
    for (auto const& d : damages()) {
        if (std::ranges::find(c.skipped, d.label) != c.skipped.end())
            continue;
        bool const read_on = std::ranges::find(c.read_on, d.label) != c.read_on.end();
        bool const told_on = std::ranges::find(c.told_on, d.label) != c.told_on.end();
        for (bool fix : { true, false }) {
            SCOPED_TRACE(::testing::Message() << d.label << (fix ? ", fix on" : ", fix off"));
            TempDir dir;
            auto const copy = dir / "game";
            fs::copy(game.folder, copy, fs::copy_options::recursive);
            d.make(copy / c.file);
            std::vector<std::string> args { "--data-dir=" + (dir / "data").string(), "--headless", copy.string() };
            if (!fix)
                args.insert(args.begin() + 1, "--original");
            args.insert(args.end(), c.options.begin(), c.options.end());
            auto const run = program_run::run_program(args, "QUELVARA_LOG=off");
            std::string const line = std::string(c.shown) + ": " + d.words;
            std::string const box = "the game stopped on an error: Fichier introuvable : " + std::string(c.shown) + "\n";
            if (fix) {
                EXPECT_EQ(run.code, told_on ? 0 : c.told_code) << run.out << run.err;
                EXPECT_TRUE(has(run.err, line)) << line << "\n" << run.err;
                EXPECT_FALSE(has(run.err, "introuvable")) << run.err;
                EXPECT_FALSE(has(run.out, "ErrorBox")) << run.out;
            } else {
                EXPECT_EQ(run.code, read_on ? 0 : 1) << run.out << run.err;
                EXPECT_EQ(has(run.err, box), !read_on) << box << "\n" << run.err;
                EXPECT_FALSE(has(run.err, std::string(c.shown) + ": ")) << run.err;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Game1, Game1OriginalBoxes, testing::ValuesIn(kBoxCases), [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- game 2's cut saves

// A game-2 save cut inside its packed pairs, found by the load page of a
// windowless run: kept aside as "<name>.damaged" and told as cut, with what
// it lacks; the whole save beside it stays listed and untold.
TEST(Game2CutSaves, TheLoadPageKeepsACutSaveAsideAndTellsIt)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    auto const game = game2_copy();
    // A record of zeros packs as the header, a literal of 10 bytes and one
    // run of the other 69,278.
    std::string whole = std::string("ZAPFILE 1.0") + '\0';
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            whole += static_cast<char>(v >> (8 * i));
    };
    u32(0);
    u32(69288);
    u32(10);
    whole += std::string(10, '\0');
    u32(69278);
    whole += '\0';
    struct Case {
        char const* label;
        std::size_t lost; // bytes cut off the end
        char const* detail;
    } const cases[] = {
        { "inside its last run", 1, "its runs need 1 byte past its end" },
        { "inside its last run's count", 3, "its pairs end before the record is whole" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        auto const saves = dir / "data" / "quelvara2" / "save";
        fs::create_directories(saves);
        quelvara_testing::write_file(saves / "QVL00_02.SAV", whole.substr(0, whole.size() - c.lost));
        quelvara_testing::write_file(saves / "QVL00_03.SAV", whole);
        auto const run = program_run::run_program(
            { "--data-dir=" + (dir / "data").string(), "--headless", game.folder.string(), "30", "--menu", "load" }, "QUELVARA_LOG=off " + game.env);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        std::string const line = (saves / "QVL00_02.SAV").string() + ": cut short";
        EXPECT_TRUE(has(run.err, line)) << line << "\n" << run.err;
        EXPECT_TRUE(has(run.err, std::string("say: ") + c.detail + "). The save was kept aside as \"QVL00_02.SAV.damaged\".")) << run.err;
        EXPECT_FALSE(has(run.err, "QVL00_03.SAV")) << run.err;
        EXPECT_FALSE(fs::exists(saves / "QVL00_02.SAV"));
        EXPECT_EQ(quelvara_testing::read_file(saves / "QVL00_02.SAV.damaged").size(), whole.size() - c.lost);
        EXPECT_TRUE(fs::exists(saves / "QVL00_03.SAV"));
    }
}

// ---------------------------------------------------------------- the program's words

// Option words are never taken as folders, wherever a folder goes: the
// headless run finds its folder among them, and a one-shot mode whose
// folder or value is an option word gives its usage.
TEST(ProgramWords, AnOptionWordIsNeverTakenForAFolder)
{
    TempDir data;
    auto const& g = g2_world::generated("normal");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string told; // part of standard error ("": none asked for)
    };
    Case const cases[] = {
        { { "--headless", "--view", "1", g.folder.string(), "10" }, 0, "" },
        { { "--headless", "--no-intro", g.folder.string(), "10" }, 0, "" },
        { { "--quelvara5", "--headless" }, 2, "--quelvara5 <disc, image or folder>" },
        { { "--quelvara5", g.folder.string(), "--screenshot", "--fullscreen" }, 2, "--quelvara5 <disc, image or folder>" },
        { { "--quelvara4-view", "--cpu" }, 2, "--quelvara4-view <game folder>" },
        { { "--quelvara4-view", g.folder.string(), "--node", "--cpu" }, 2, "--quelvara4-view <game folder>" },
        { { "--quelvara4-view", g.folder.string(), "--lang", "--node", "x" }, 2, "--quelvara4-view <game folder>" },
        { { "--quelvara5-install", "--headless" }, 2, "--quelvara5-install <disc or image>" },
    };
    for (auto const& c : cases) {
        std::vector<std::string> args { "--data-dir=" + data.path().string() };
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        auto const run = program_run::run_program(args, "QUELVARA_LOG=off QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string()));
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        if (!c.told.empty()) {
            EXPECT_TRUE(has(run.err, c.told)) << run.err;
        }
        // No option word is named as a folder that does not open.
        for (auto const& word : c.args) {
            if (word.starts_with("--")) {
                EXPECT_FALSE(has(run.err, word + ":")) << word << "\n" << run.err;
            }
        }
        EXPECT_FALSE(has(run.err, "not found")) << run.err;
    }
}

// A folder of none of the games names the programs of all five; a folder
// that is not there is told so.
TEST(ProgramWords, AFolderOfNoGameNamesEveryGamesProgram)
{
    TempDir data;
    TempDir empty;
    auto const none = program_run::run_program({ "--data-dir=" + data.path().string(), "--headless", empty.path().string() });
    EXPECT_EQ(none.code, 1);
    for (auto program : { "quelvara.exe", "quelvara2.exe", "Game.exe", "Quelvara3.exe", "Quelvara Tidefall.exe", "Hollowmere" })
        EXPECT_TRUE(has(none.err, program)) << program << "\n" << none.err;
    EXPECT_FALSE(has(none.err, "not found")) << none.err;
    auto const missing = program_run::run_program({ "--data-dir=" + data.path().string(), "--headless", (empty / "nothing").string() });
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, (empty / "nothing").string() + ": no such folder\n");
}

} // namespace

} // namespace file_notices_test
