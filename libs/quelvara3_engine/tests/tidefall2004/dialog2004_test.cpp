// The 2004 edition's dialogues on the generated installation (tools/g3world
// --edition 2004, g3e2004_dialog): the door's DIAL= with Cosmo's talking
// head and voice, the guide speaking through his place animation and the
// hero's silent line; DIAL='s options, light and voice-over dialogues,
// refused starts, the player's names, missing head films, a language change
// and hostile arguments.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/tidefall2004/dialog2004.h"
#include "quelvara_test_support/bink_films.h"
#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_testing.h"
#include "quelvara_base/file_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <numbers>
#include <string>
#include <vector>

namespace tidefall2004_dialog2004_test {

namespace {

using namespace quelvara3_engine::core;
namespace d = quelvara3_engine::dialog2004;

constexpr double kFrame = 1.0 / 60.0;

// ---- Gains and levels ----

TEST(Q3E2004DialogVolumes, VoiceGainOfTheConfigurationsVolumes)
{
    struct Case {
        std::int32_t global, voices;
        float gain;
    };
    for (auto const& c : std::vector<Case> {
             { 99, 99, 249.0f / 255.0f }, // floor(99 × 0.01 × 99) = 98, floor(98 × 2.55) = 249
             { 100, 100, 252.0f / 255.0f },
             { 0, 99, 0.0f },
             { 50, 50, 61.0f / 255.0f }, // floor(50 × 0.01 × 50) = 24: 0.01 is the single-precision value
             { 1000, 1000, 1.0f }, // kept at 255
             { -99, 99, 0.0f },    // kept at 0
         })
        EXPECT_EQ(d::voice_gain(c.global, c.voices), c.gain) << c.global << " " << c.voices;
}

TEST(Q3E2004DialogVolumes, MusicLevelWhileADialoguePlays)
{
    EXPECT_EQ(d::music_level(25), 0.75f);
    EXPECT_EQ(d::music_level(100), 0.0f);
    EXPECT_EQ(d::music_level(0), 1.0f);
    EXPECT_EQ(d::music_level(150), 0.0f) << "never below 0";
    EXPECT_LE(d::music_level(-1000000), 99.0f) << "at most 99";
}

// ---- In the game ----

// The generated 2004 installation as it is (its own info.txt, com.txt,
// dial.txt, chapters and harbour world), with Cosmo's head films on the disc
// in the drive and the dialogue's lines in French too.
class Q3E2004Dialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUELVARA_REQUIRE_TOOL("cjpeg");
        QUELVARA_REQUIRE_TOOL("oggenc");
        if (with_heads())
            for (auto const* name : { "CosmoA0003.bik", "CosmoA0004.bik" })
                quelvara_testing::write_file(films() / "binkdial" / name, bink_films::head_film(64, 48, 4, { 0 }));
        quelvara_testing::write_file(data() / "loc" / "text" / "french" / "dial.txt",
            std::string("7 1 Cosmo La maree tourne au soir.\r\n7 2 Guide Suivez les lanternes.\r\n"));
        auto g = Game::make(m_install.files());
        ASSERT_TRUE(g) << (g ? "" : g.error().message());
        m_game.emplace(std::move(*g));
        m_game->step(t);
    }
    virtual bool with_heads() const { return true; }

    Game& game() { return *m_game; }
    std::filesystem::path data() const { return m_install.folder / "cd0" / "datas"; }
    std::filesystem::path films() const { return m_install.folder / "cd1" / "datas"; }

    // A new game in view 1 of the harbour.
    void start()
    {
        ASSERT_TRUE(game().new_game());
        run_for(0.1);
    }
    void run_for(double seconds)
    {
        double const until = t + seconds;
        while (t + kFrame <= until) {
            t += kFrame;
            game().step(t);
        }
    }
    void click()
    {
        game().left_click(t);
        run_for(kFrame);
    }
    bool logged(std::string_view text) const
    {
        return std::ranges::any_of(m_game->events(), [&](Logged const& l) { return l.text == text; });
    }
    d::Dialog2004 const& running() const { return *m_game->dialog_2004(); }
    std::string line_text()
    {
        auto const prints = game().dialog_line_2004();
        return prints.size() == 2 ? std::string(prints[1].text.begin(), prints[1].text.end()) : std::string();
    }

    g3_edition2004::Generated m_install;
    std::optional<Game> m_game;
    double t = 10.0;
};

TEST_F(Q3E2004Dialog, TheScriptsDialogueRunsHeadAnimationAndSilentLine)
{
    start();
    Mode const before = game().mode();
    game().run_command("(DIAL=7 %50)");
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(game().mode(), Mode::Dialog);
    EXPECT_EQ(running().dialog, 7);
    EXPECT_EQ(running().line, 1);
    EXPECT_EQ(running().speaker, "Cosmo");
    EXPECT_EQ(line_text(), "The tide turns at dusk.");
    EXPECT_TRUE(game().sound_2004().music.level_fading());
    // Cosmo talks through a head film of one of his neutral numbers, over
    // the background of the same number.
    ASSERT_TRUE(running().voice);
    EXPECT_EQ(running().voice_path, "loc/voix/english/QV000701.ogg");
    ASSERT_TRUE(running().pictures.head());
    std::string const head = running().pictures.head()->name();
    ASSERT_TRUE(head == "binkdial/CosmoA0003.bik" || head == "binkdial/CosmoA0004.bik") << head;
    EXPECT_EQ(running().pictures.background_name(),
        head == "binkdial/CosmoA0003.bik" ? "binkdial/FondCosmo000000.jpg" : "binkdial/FondCosmo000001.jpg");

    // The voice ends: the guide speaks through his place animation, no head.
    run_for(0.4);
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(running().line, 2);
    EXPECT_EQ(running().speaker, "Guide");
    EXPECT_TRUE(running().spw);
    EXPECT_FALSE(running().pictures.head());
    ASSERT_NE(game().script(), nullptr);
    EXPECT_TRUE(std::ranges::any_of(game().script()->shown, [](auto const& s) { return s.kind == 1 && s.shown == 1; }));

    // The hero's line has no voice: it waits for a click.
    run_for(0.4);
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(running().line, 3);
    EXPECT_EQ(game().speaker_2004(), "Daradu");
    EXPECT_TRUE(logged("QvlSound_LoadSfx(loc/voix/english/QV000703.ogg) : Not OK"));
    run_for(1.0);
    EXPECT_EQ(running().line, 3);
    click();
    EXPECT_EQ(game().dialog_2004(), nullptr);
    EXPECT_EQ(game().mode(), before);
    EXPECT_TRUE(logged("QvlDial_Close (7)"));
    EXPECT_TRUE(logged("---> Dialogue en cours : 7 (voixoff false, light false)"));
}

TEST_F(Q3E2004Dialog, TheDoorsClickRunsTheChaptersDialogue)
{
    start();
    // The door (PORTE) lies ahead in view 1; its section ends with DIAL=.
    game().enter_view(1, 0.0f, 0.0f);
    run_for(kFrame);
    click();
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(running().dialog, 7);
    EXPECT_EQ(game().mode(), Mode::Dialog);
    EXPECT_EQ(game().script()->var("VISITE"), 1);
    // The section waits for the dialogue's end; a click ends each line.
    for (int i = 0; i < 3 && game().dialog_2004(); ++i)
        click();
    EXPECT_EQ(game().dialog_2004(), nullptr);
    EXPECT_EQ(game().mode(), Mode::Warp);
}

TEST_F(Q3E2004Dialog, DialOptions)
{
    start();
    struct Case {
        const char* argument;
        bool starts;
        std::int32_t dialog;
        bool off, light;
    };
    for (auto const& c : std::vector<Case> {
             { "=off", false, 0, false, false },
             { "", false, 0, false, false },
             { "=7 off", true, 7, true, false },
             { "=light 7", true, 7, true, true },
             { "=12,12 %10", true, 12, false, false },
         }) {
        Mode const before = game().mode();
        game().dial_2004(c.argument);
        ASSERT_EQ(game().dialog_2004() != nullptr, c.starts) << c.argument;
        if (!c.starts) {
            EXPECT_TRUE(logged("DIAL= without a dialog number")) << c.argument;
            continue;
        }
        EXPECT_EQ(running().dialog, c.dialog) << c.argument;
        EXPECT_EQ(running().off, c.off) << c.argument;
        EXPECT_EQ(running().light, c.light) << c.argument;
        EXPECT_EQ(game().mode(), c.light ? before : Mode::Dialog) << c.argument;
        // A voice-over's picture has the screen's size; no head.
        EXPECT_EQ(running().pictures.width(), c.off ? game().view_width() : d::kWidth) << c.argument;
        if (c.off) {
            EXPECT_FALSE(running().pictures.head()) << c.argument;
        }
        game().close_dialog_2004();
        EXPECT_EQ(game().mode(), before) << c.argument;
    }
}

TEST_F(Q3E2004Dialog, AMissingDialoguePlaysItsPlaceholderUntilAClick)
{
    start();
    game().dial_2004("=42");
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(line_text(), "Dial 42");
    EXPECT_EQ(game().speaker_2004(), "Daradu");
    EXPECT_FALSE(running().voice);
    // The hero is no character of the tables: no head film of its own, warned.
    EXPECT_TRUE(logged("Probleme d'ouverture du Bink : binkdial/0000.bik"));
    EXPECT_FALSE(running().pictures.head());
    run_for(2.0);
    ASSERT_NE(game().dialog_2004(), nullptr) << "no voice: it waits";
    click();
    EXPECT_EQ(game().dialog_2004(), nullptr);
}

// The language's dial.txt lists the dialogues 5 and 7: a dialogue started
// past the last one is told as the file perhaps cut short (its placeholder
// plays as before); one between them, or one it has, is not.
TEST_F(Q3E2004Dialog, ADialoguePastTheEndOfDialTxtIsTold)
{
    start();
    struct Case {
        char const* argument;
        char const* line; // the first line shown
        bool notice;
    };
    Case const cases[] = {
        { "=7", "The tide turns at dusk.", false },
        { "=6", "Dial 6", false },
        { "=8", "Dial 8", true },
    };
    for (auto const& c : cases) {
        quelvara_base::clear_notices();
        game().dial_2004(c.argument);
        ASSERT_NE(game().dialog_2004(), nullptr) << c.argument;
        EXPECT_EQ(line_text(), c.line) << c.argument;
        auto const notice = quelvara_base::take_notice();
        ASSERT_EQ(notice.has_value(), c.notice) << c.argument;
        if (notice) {
            EXPECT_EQ(notice->file, "cd0/datas/loc/text/english/dial.txt");
            EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
            EXPECT_EQ(notice->detail, "it has no dialogue 8 and may be cut short; a line reading \"Dial 8\" stands for that dialogue");
        }
        game().close_dialog_2004();
    }
    quelvara_base::clear_notices();
}

TEST_F(Q3E2004Dialog, ALightDialogueKeepsTheModeAndEndsWithItsVoices)
{
    start();
    Mode const before = game().mode();
    game().dial_2004("=7 light");
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(game().mode(), before);
    // Clicks do not advance it.
    game().left_click(t);
    game().step(t += kFrame);
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(running().line, 1);
    // Two voiced lines, then the hero's silent line ends it at once.
    run_for(1.0);
    EXPECT_EQ(game().dialog_2004(), nullptr);
    EXPECT_EQ(game().mode(), before);
    EXPECT_TRUE(logged("QvlDial_Close (7)"));
}

TEST_F(Q3E2004Dialog, ASecondStartIsRefused)
{
    start();
    game().dial_2004("=7");
    game().dial_2004("=5");
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(running().dialog, 7);
    EXPECT_TRUE(logged("QvlDial_Start(long p_NoDial) : mode dialogue deja initialise."));
}

TEST_F(Q3E2004Dialog, PlayerNames)
{
    start();
    struct Case {
        const char* name;
        std::optional<std::int32_t> number;
    };
    for (auto const& c : std::vector<Case> { { "Daradu", 0 }, { "DaraduCosmo2", 9 }, { "DaraduSuspendu", 15 }, { "Cosmo", std::nullopt },
             { "daradu", std::nullopt }, { "", std::nullopt } })
        EXPECT_EQ(game().player_name_2004(c.name), c.number) << c.name;
    EXPECT_TRUE(logged("Le Perso Cosmo n'existe pas pour les dialogues"));
    // The last player's name set: "DaraduSuspendu" speaks the hero's lines.
    EXPECT_EQ(game().hero_2004(), "DaraduSuspendu");
    game().dial_2004("=5");
    run_for(kFrame);
    click();
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(running().line, 2);
    EXPECT_EQ(game().speaker_2004(), "DaraduSuspendu");
    EXPECT_EQ(game().dialogs_2004().hero, "DaraduSuspendu");
}

TEST_F(Q3E2004Dialog, ALanguageChangeReadsTheLinesAgainAtTheNextDialogue)
{
    start();
    game().dial_2004("=7");
    EXPECT_EQ(line_text(), "The tide turns at dusk.");
    game().set_subtitle_language("french");
    EXPECT_EQ(line_text(), "The tide turns at dusk.") << "not during a dialogue";
    game().close_dialog_2004();
    game().dial_2004("=7");
    EXPECT_EQ(line_text(), "La maree tourne au soir.");
}

TEST_F(Q3E2004Dialog, HostileArgumentsNeitherCrashNorHang)
{
    start();
    game().dial_2004(std::string(100000, '9'));
    game().close_dialog_2004();
    game().dial_2004(std::string(100000, ','));
    EXPECT_EQ(game().dialog_2004(), nullptr);
    game().dial_2004("=2147483647");
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_EQ(line_text(), "Dial 2147483647");
    game().close_dialog_2004();
    EXPECT_FALSE(game().player_name_2004(std::string(100000, 'D')));
    game().dial_2004(std::string("=7\0 off", 7));
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_FALSE(running().off) << "the text ends at its NUL";
}

class Q3E2004DialogWithoutHeads : public Q3E2004Dialog {
protected:
    bool with_heads() const override { return false; }
};

TEST_F(Q3E2004DialogWithoutHeads, AMissingHeadFilmLeavesThePlaceholderPicture)
{
    start();
    std::string log = quelvara_testing::warnings_while([&] { game().dial_2004("=7"); });
    EXPECT_NE(log.find("Probleme d'ouverture du Bink : binkdial/CosmoA000"), std::string::npos) << log;
    ASSERT_NE(game().dialog_2004(), nullptr);
    EXPECT_FALSE(running().pictures.head());
    run_for(kFrame);
    // The placeholder colour, stretched over the screen.
    auto const middle = game().view_width() * (game().view_height() / 2) + game().view_width() / 2;
    if (auto const* p = game().surface().p32()) {
        EXPECT_EQ((*p)[middle] & 0xFFFFFF, d::kNoHeadColour);
    } else {
        EXPECT_EQ((*game().surface().p16())[middle], d::kNoHeadColour565);
    }
}

} // namespace

} // namespace tidefall2004_dialog2004_test
