// Starting the 2004 edition's films in the game: the script's CINEMA= with
// its letterbox options, trajectory films and their transition sprites,
// requests refused while a film runs, and the opening logos of logos.txt.
#include "quelvara3_engine/tidefall2004/films2004.h"

#include "game2004_fixture.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tidefall2004_films2004_test {

namespace {

using namespace quelvara3_engine::core;
using quelvara_base::log::Level;

// From each line comes at most its first word, cut at a blank, tab, semicolon, comma or bracket.
// Leading blanks are skipped, and a lone carriage return ends a line too, so "b.bik;x\rc.bik"
// gives two names. One slash starts no comment, which is why "/x.bik" stays a name. Lines left
// with nothing add no empty entry.
TEST(LogoNames, LinesCommentsAndCuts)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    Case const cases[] = {
        { "// comment\n\nlogo1.bik (comment)\n", { "logo1.bik" } },
        { "a.bik\r\nb.bik;x\rc.bik,d\n\td.bik)e", { "a.bik", "b.bik", "c.bik", "d.bik" } },
        { "   // indented comment\r\n  e.bik\tf.bik", { "e.bik" } },
        { "(nothing)\n;\n ,x\n/x.bik", { "/x.bik" } },
        { "", {} },
        { "\r\n\r\n", {} },
        { "last.bik", { "last.bik" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(quelvara3_engine::menus2004::logo_names(c.text), c.names) << c.text;
}

// Counts the logged entries that contain the text, so a test can ask for exactly one and notice a
// message that is repeated.
std::size_t count_logged(Game const& g, std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::count_if(g.events(), [&](Logged const& l) { return l.text.find(text) != std::string::npos; }));
}

// Views are entered with angles in radians; 90 degrees become about 1.571.
float rad(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// Its `prepare` adds a film table and a trajectory film to the generated installation. The tests
// then start films through `cinema`, which stands for the script's CINEMA= command.
class Films2004 : public game2004::Game2004 {
protected:
    void prepare() override
    {
        // The film table after the definitions' end: the scripts' names of two films.
        auto defnames = quelvara_testing::read_file(data() / "scenar" / "defnames.con");
        // The table begins with a line break so that its heading stands on a line of its own,
        // however the file before it ends. "absent" names a film that this fixture does not write,
        // for the test of missing films.
        std::string const table = "\r\n#CINEMATIQUES#\r\nport, film.bik\r\nabsent, fin.bik\r\ntraj, traj.bik\r\n#FIN#\r\n";
        defnames.insert(defnames.end(), table.begin(), table.end());
        quelvara_testing::write_file(data() / "scenar" / "defnames.con", defnames);
        std::filesystem::create_directories(films() / "binktraj");
        quelvara_testing::write_file(films() / "binktraj" / "traj.bik", game2004::make_film(64, 48, 2, 15));
    }

    // The argument is the script's text after the command's name, from the equals sign to the
    // closing bracket. The captured warnings replace those of the call before, so `m_log` has to
    // be checked before the next request.
    bool cinema(std::string_view argument)
    {
        bool started = false;
        m_log = quelvara_testing::warnings_while([&] { started = game().play_cinema_2004(argument); });
        return started;
    }
    std::string m_log;
};

TEST_F(Films2004, CinematicWaitsForTheBandsUnlessNocinein)
{
    auto& b = game().bink_2004();
    // Kept from before the request, because the mode turns to Video while the film is still
    // waiting for its bands. The mode to return to must be this one and not Video.
    Mode const before = game().mode();
    // "%40" sets the music's percentage. With no letterbox option the bands close in before the
    // film, and none are asked for after it.
    ASSERT_TRUE(cinema("=port %40)")) << m_log;
    EXPECT_FLOAT_EQ(b.music_percent, 40.0f);
    EXPECT_TRUE(b.letterbox_in);
    EXPECT_FALSE(b.letterbox_out);
    // While the bands move, the film waits in `cine` and `playing` is empty; once it starts,
    // `playing` holds it.
    ASSERT_TRUE(b.cine && b.cine->film);
    EXPECT_EQ(b.cine->film->name, "film.bik");
    EXPECT_EQ(b.cine->film->file, "film.txt");
    EXPECT_FALSE(b.playing);
    EXPECT_EQ(game().mode(), Mode::Video);
    // A second request while the first waits is refused.
    EXPECT_FALSE(cinema("=port nocinein)"));
    EXPECT_NE(m_log.find("QvlBink_start(film.bik): deja en QvlMain_loop_BINK!!"), std::string::npos) << m_log;
    // The first step draws the bands and then moves them on; the second, at the same clock, finds
    // them in place and the film starts.
    game().step(10.5);
    game().step(10.5);
    ASSERT_TRUE(b.playing);
    EXPECT_EQ(b.return_mode, before);

    // Closes the running film, as the next request would otherwise be refused like the one above.
    game().film_close_2004(true);
    ASSERT_TRUE(cinema("=port nocinein cineout)")) << m_log;
    EXPECT_TRUE(b.playing);
    // With "nocinein" nothing waits: the film plays at once and `cine` stays empty.
    EXPECT_FALSE(b.cine);
    EXPECT_FALSE(b.letterbox_in);
    EXPECT_TRUE(b.letterbox_out);
}

TEST_F(Films2004, OptionsSetTheLetterboxFlags)
{
    struct Case {
        const char* argument;
        bool in, out;
    };
    // Options are applied from left to right and a later one wins: "cineout nocineout" ends with
    // no bands after the film. All cases carry "nocinein", so the film starts within the call.
    Case const cases[] = {
        { "=port nocinein)", false, false },
        { "=port nocinein cineout)", false, true },
        { "=port nocinein cineout nocineout)", false, false },
        { "=port nocineout nocinein)", false, false },
    };
    auto& b = game().bink_2004();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_TRUE(cinema(c.argument)) << m_log;
        EXPECT_EQ(b.letterbox_in, c.in);
        EXPECT_EQ(b.letterbox_out, c.out);
        // Ends the film so that the next case is not turned away as a second request.
        game().film_close_2004(true);
    }
}

TEST_F(Films2004, UnknownNamesAndMissingFilmsAreWarned)
{
    auto& b = game().bink_2004();
    Mode const before = game().mode();
    // The warning quotes the name together with the option behind it, so the expected text
    // includes "fps15".
    EXPECT_FALSE(cinema("=nowhere fps15)"));
    EXPECT_NE(m_log.find("DefName_GetIdName : Nom de #CINEMATIQUES# inconnu:nowhere fps15"), std::string::npos) << m_log;
    EXPECT_EQ(count_logged(game(), "not ported yet: a CINEMA= name not in #CINEMATIQUES#"), 1u);
    // The bands are not asked for when the film is not there.
    EXPECT_FALSE(cinema("=absent)"));
    // The file is looked for before the bands are set moving. Were it the other way round, the
    // view would be covered for a film that cannot follow; here the flag, the waiting film and the
    // mode are as before.
    EXPECT_NE(m_log.find("QvlBink_start(bink/fin.bik): cinematique introuvable"), std::string::npos) << m_log;
    EXPECT_FALSE(b.letterbox_in);
    EXPECT_FALSE(b.cine);
    EXPECT_EQ(game().mode(), before);
    // Without the bands the film start itself finds it missing.
    EXPECT_FALSE(cinema("=absent nocinein)"));
    EXPECT_NE(m_log.find("cinematique introuvable"), std::string::npos) << m_log;
    EXPECT_EQ(game().mode(), before);
}

TEST_F(Films2004, TrajectoryFilmsStartAtOnceWithTheMovesSprites)
{
    // The move from view 1 toward view 2 names GUIDE, CLE and NOBODY; only GUIDE's bank is there.
    auto const bank = quelvara_testing::read_file(data() / "spf" / "SPF640" / "inter" / "GUID001002.spr");
    // The bank is stored under the definition's full name, GUIDE, followed by the two view numbers
    // in three digits each: 001 and 002 for the move from view 1 to view 2.
    quelvara_testing::write_file(films() / "spf" / "GUIDE001002.spr", bank);
    ASSERT_TRUE(game().load_wam("interdim.wam"));
    // The move's first view is the one the game stands in, so "traj2" means from 1 to 2 only after
    // this call.
    game().enter_view(1, rad(90.0f), 0.0f);
    auto& b = game().bink_2004();
    struct Case {
        const char* argument;
        std::size_t banks;
        bool warned; // CLE's bank is missing
    };
    // The number after the option "traj" is the view the move leads to. For -1, and for a view
    // with no such move, the film still plays, with no banks and no warning.
    Case const cases[] = {
        { "=traj traj2)", 1, true },    // never waits for the bands
        { "=traj traj-1)", 0, false },  // under binktraj/, without sprites
        { "=traj traj7 fps15)", 0, false }, // no such move
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_TRUE(cinema(c.argument)) << m_log;
        EXPECT_FALSE(b.cine);
        ASSERT_TRUE(b.playing);
        EXPECT_TRUE(b.trajectory);
        EXPECT_EQ(b.playing->film.name(), "traj.bik");
        EXPECT_EQ(b.playing->banks.size(), c.banks);
        // Compares presence with the expected flag, so the cases without sprites also check that
        // no warning came.
        EXPECT_EQ(m_log.find("QvlSpr_InitSpf : pb lors du chargement de spf/CLE001002.spr") != std::string::npos, c.warned) << m_log;
        // NOBODY is not among the definitions, so it is passed over without a warning, unlike CLE,
        // which is defined but has no bank file.
        EXPECT_EQ(m_log.find("NOBODY"), std::string::npos) << m_log;
        game().film_close_2004(true);
    }
}

TEST_F(Films2004, TransitionBanksSkipUnknownNamesSilently)
{
    quelvara_testing::write_file(films() / "spf" / "CLE003004.spr", quelvara_testing::read_file(data() / "spf" / "SPF640" / "inter" / "CLEF001002.spr"));
    // This file exists but is not a bank. It gets the same loading warning as a missing one, and
    // the names after it are still tried: CLE comes last and is the one bank returned.
    quelvara_testing::write_file(films() / "spf" / "GUIDE003004.spr", std::string("not a bank"));
    ASSERT_TRUE(game().load_wam("interdim.wam"));
    std::vector<std::string> const names = { "NOBODY", "guide", "GUIDE", "CLE" };
    std::vector<quelvara3_engine::core::travel::BankRef> banks;
    std::string const log = quelvara_testing::warnings_while([&] { banks = game().transition_banks_2004(names, 3, 4); });
    // "guide" is no definitions name (compared byte for byte); GUIDE's bank does not parse.
    EXPECT_EQ(banks.size(), 1u);
    EXPECT_NE(log.find("QvlSpr_InitSpf : pb lors du chargement de spf/GUIDE003004.spr"), std::string::npos) << log;
    EXPECT_EQ(log.find("guide"), std::string::npos) << log;
    EXPECT_EQ(log.find("CLE003004"), std::string::npos) << log;
}

TEST_F(Films2004, LetterboxBandsCoverTheViewAsTheyOpen)
{
    // The game stands in view 1 (its cube in debug colours, no row black).
    ASSERT_TRUE(game().new_game());
    ASSERT_TRUE(cinema("=port)")) << m_log;
    game().step(10.1); // drawn at level 0, which then rises to 0.2
    game().step(10.1); // drawn at level 0.2: 15 rows
    auto const w = game().view_width();
    auto const h = game().view_height();
    // The surface holds its pixels in 32 or in 16 bits, and the pointer for the other depth is
    // null, so the row is checked in whichever is there. Row y covers the pixels from y * w up to
    // (y + 1) * w.
    auto const row_black = [&](std::uint64_t y) {
        auto const& s = game().surface();
        if (auto const* p = s.p32())
            return std::all_of(p->begin() + std::ptrdiff_t(y * w), p->begin() + std::ptrdiff_t((y + 1) * w), [](auto v) { return v == 0; });
        return std::all_of(s.p16()->begin() + std::ptrdiff_t(y * w), s.p16()->begin() + std::ptrdiff_t((y + 1) * w), [](auto v) { return v == 0; });
    };
    // Checks both edges of each band: rows 0 to 14 and the last 15 are black, while rows 15 and h
    // - 16, the first ones inside, still show the view.
    for (std::uint64_t y : { std::uint64_t(0), std::uint64_t(14), h - 15, h - 1 })
        EXPECT_TRUE(row_black(y)) << y;
    for (std::uint64_t y : { std::uint64_t(15), h / 2, h - 16 })
        EXPECT_FALSE(row_black(y)) << y;
}

// Its `prepare` writes a logo list whose first film does not exist and whose second does, so the
// tests see both a logo passed over and one played.
class Logos2004 : public game2004::Game2004 {
protected:
    void prepare() override
    {
        auto const text = data() / "loc" / "text" / "english";
        // The list also has a comment line, an empty line, a remark in brackets and an indented
        // name, none of which may end up in the names.
        quelvara_testing::write_file(text / "logos.txt", std::string("// the logos\r\n\r\nmissing.bik (not there)\r\n  logo1.bik\r\n"));
        // Logo films lie in the voice language's folder.
        std::filesystem::create_directories(films() / "loc" / "bink" / "english");
        quelvara_testing::write_file(films() / "loc" / "bink" / "english" / "logo1.bik", game2004::make_film(64, 48, 2));
    }
};

TEST_F(Logos2004, LogosPlayInFileOrderThenANewGameStarts)
{
    game().start_intro();
    ASSERT_TRUE(game().logos_2004());
    // The names are held in reverse, so the next logo is the last in the vector: missing.bik goes
    // first, then logo1.bik, as in the file.
    EXPECT_EQ(*game().logos_2004(), (std::vector<std::string> { "logo1.bik", "missing.bik" }));
    // `start_intro` only lines the logos up; the first film starts with the next step.
    EXPECT_EQ(game().mode(), Mode::Idle);
    std::string const log = quelvara_testing::warnings_while([&] { game().step(11.0); });
    // The missing logo is passed over in the same frame.
    EXPECT_NE(log.find("missing.bik"), std::string::npos) << log;
    ASSERT_TRUE(game().bink_2004().playing);
    EXPECT_EQ(game().bink_2004().playing->film.name(), "logo1.bik");
    EXPECT_EQ(game().mode(), Mode::Video);
    double t = 11.0;
    // Steps by 0.02 seconds until the film is over. The limit of 100 steps, two seconds of film
    // time, keeps the test from hanging if the mode never leaves Video.
    for (int i = 0; i < 100 && game().mode() == Mode::Video; ++i)
        game().step(t += 0.02);
    // Once the last logo is done the list itself is gone, not just empty.
    EXPECT_FALSE(game().logos_2004());
    // No menu pages, no start page: the game starts.
    EXPECT_EQ(game().mode(), Mode::Warp);
}

TEST_F(Logos2004, NewGameDropsTheLogos)
{
    game().start_intro();
    // Lets the first logo start, so that the new game has both a list and a running film to clear.
    // A list left behind could start further logos in the middle of the game.
    game().step(11.0);
    ASSERT_TRUE(game().bink_2004().playing);
    game().new_game();
    EXPECT_FALSE(game().logos_2004());
    EXPECT_FALSE(game().bink_2004().playing);
}

} // namespace

} // namespace tidefall2004_films2004_test
