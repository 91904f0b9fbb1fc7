// End-to-end runs of the engine over generated game-1 installations (the
// program and BIG archives of tools/g1fixture with the world, variable names
// and chapter script of tools/g1world), stepped as the headless host does.
#include "g1_world.h"

#include "quelvara_base/file_notice.h"

namespace engine_install_test {

using namespace engine_fixture;
using namespace g1_world;


TEST(EngineInstall, NewGameEntersTheFirstPlace)
{
    auto result = headless(open_world("normal"), Start::Mode::NewGame, 120);
    EXPECT_EQ(result.events,
        (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")", "Set(\"faitvisite=0\")", "Set(\"objetenmain=0\")",
            "Set(\"testtime1=1\")", "ChapterLoaded(1)", "PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }",
            "Section { chapter: 1, id: 6, kind: \"sel\" }", "Set(\"accueil=1\")",
            "Set(\"startmusik=1\")", "Music(1)" }));
    EXPECT_FALSE(result.ended); // the player stands in place 1
    EXPECT_GT(result.colours, 20u); // the panorama and its sprites are on screen
}

TEST(EngineInstall, TimerSectionAfterTwoSeconds)
{
    auto result = headless(open_world("normal"), Start::Mode::NewGame, 600);
    auto timer = std::find(result.events.begin(), result.events.end(), "Section { chapter: 1, id: 5, kind: \"tim1\" }");
    ASSERT_NE(timer, result.events.end());
    EXPECT_EQ(std::vector<std::string>(timer + 1, result.events.end()),
        (std::vector<std::string> { "Set(\"testtime1=0\")", "Set(\"minuteur=1\")", "Set(\"newwspranim=2\")" }));
}

TEST(EngineInstall, WorldAndCompanionsFromTheArchives)
{
    Fixture f(open_world("twoplaces"));
    EXPECT_EQ(f.game->build().id, kBuild);
    EXPECT_TRUE(drive(f.sys, f.engine.new_game(f.scripts, false)));
    auto const& w = f.engine.world().wam;
    ASSERT_EQ(w.places.size(), 2u);
    EXPECT_EQ(w.places[0].find_transition(2)->film, "Q1Q2.HNM");
    EXPECT_EQ(w.places[0].zones[1].id, 1003);
    ASSERT_EQ(w.sub_wams.size(), 1u);
    EXPECT_EQ(w.sub_wams[0].name, "QUELV2.WAM");
    ASSERT_EQ(w.npcs.size(), 1u);
    EXPECT_EQ(w.npcs[0].place_numbers, (std::vector<std::uint16_t> { 2 }));
    EXPECT_EQ(w.place_sound_files(w.places[0]), (std::vector<std::string> { "WAV\\FIRE.APC" }));
    EXPECT_EQ(f.engine.world().ambient_centres.at(2), (quelvara_data::wam::CentrePos { -0.5f, -3.0f, -8.0f }));
    EXPECT_EQ(f.engine.world().place_sprites.size(), 1u);
    EXPECT_EQ(f.scripts.script().init.size(), 2u);
    EXPECT_EQ(f.scripts.names().resolve("faitv", 12), "faitvisite");
}

TEST(EngineInstall, StartUpPlaysItsFilmsAndShowsThePlayerScreen)
{
    auto result = headless(open_world("normal"), Start::Mode::None, 120);
    EXPECT_EQ(result.events,
        (std::vector<std::string> { "Video { name: \"LOGO15N.HNM\", frames: 3, sprites: 0 }",
            "Video { name: \"PREINTRO.HNM\", frames: 3, sprites: 0 }", "Menu(\"SELEMENU.TXT\")" }));
    EXPECT_FALSE(result.ended); // the player screen waits for a player
    EXPECT_GT(result.colours, 4u);
    // A game without the start-up films passes over them.
    auto without = headless(open_world("twoplaces"), Start::Mode::None, 120);
    EXPECT_EQ(without.events, (std::vector<std::string> { "Menu(\"SELEMENU.TXT\")" }));
    EXPECT_FALSE(without.ended);
}

TEST(EngineInstall, HostileWorldAndScript)
{
    auto game = open_world("hostile");
    // The original reads the world cut inside its first place as a world of
    // that one place, and plays the hostile script in it.
    auto result = headless(game, Start::Mode::NewGame, 120, true);
    EXPECT_EQ(result.events, (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")", "ChapterLoaded(1)",
                                  "PlaceEntered { wam: \"QUELV1.WAM\", place: 1 }" }));
    EXPECT_FALSE(result.ended); // in a place without a panorama the step waits frame by frame
    Fixture f(game);
    f.sys->enhancements.fixes.set(BugFix::FileNotices, false);
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("QUELV1.WAM")));
    EXPECT_EQ(f.engine.world().wam.places.size(), 1u);
    EXPECT_TRUE(f.engine.world().place_sprites.empty());
    // With the fixes, the cut world is refused and told, and the player is
    // back on the player screen.
    quelvara_base::clear_notices();
    auto fixed = headless(game, Start::Mode::NewGame, 120);
    EXPECT_EQ(fixed.events, (std::vector<std::string> { "Menu(\"SELEMENU.TXT\")" }));
    EXPECT_FALSE(fixed.ended);
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, "wam\\quelv1.wam");
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Cut);
    EXPECT_EQ(notice->detail, "the file ends inside place 1 of 2");
}

TEST(EngineInstall, EveryGeneratedWorldIsWhole)
{
    // The fixes refuse a world cut short; none of the generator's whole
    // worlds may be taken for one.
    for (auto const* variant : { "normal", "twoplaces", "story" }) {
        SCOPED_TRACE(variant);
        quelvara_base::clear_notices();
        Fixture f(open_world(variant));
        for (auto const* world : { "QUELV1.WAM", "QUELV2.WAM" }) {
            if (f.game->contains(std::string("WAM\\") + world)) {
                EXPECT_TRUE(drive(f.sys, f.engine.load_wam(world))) << world;
            }
        }
        EXPECT_FALSE(quelvara_base::take_notice());
    }
}

TEST(EngineInstall, AMissingFirstWorldGoesBackToThePlayerScreen)
{
    // With the fixes, the new game tells the missing world and the player
    // is back on the player screen, which waits for a choice.
    auto fixed = headless(open_world("noworld"), Start::Mode::NewGame, 120);
    EXPECT_EQ(fixed.events, (std::vector<std::string> { "Menu(\"SELEMENU.TXT\")" }));
    EXPECT_FALSE(fixed.ended);
    // The original shows its box, then runs its game step without a world,
    // one frame at a time, until the window closes.
    auto original = headless(open_world("noworld"), Start::Mode::NewGame, 120, true);
    EXPECT_EQ(original.events, (std::vector<std::string> { "ErrorBox(\"Fichier introuvable : wam\\\\quelv1.wam\")" }));
    EXPECT_FALSE(original.ended);
}

} // namespace engine_install_test
