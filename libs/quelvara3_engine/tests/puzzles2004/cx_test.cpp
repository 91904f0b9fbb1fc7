// The game's puzzle host over generated 2004 games: a game made with a
// starting puzzle goes straight into it, the banks it lacks are reported,
// the films' timing and refusals, the keys, the kept values, and a puzzle
// ended by the script from inside its own frame is freed once.
#include "quelvara3_engine/puzzles2004/cx.h"

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/tidefall2004/sfx2004.h"
#include "quelvara3_engine/tests/tidefall2004/game2004_fixture.h"

#include "quelvara_test_support/g3_edition2004.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace puzzles2004_cx_test {

namespace {

using namespace quelvara3_engine::core;
namespace pz = quelvara3_engine::puzzles2004;
using quelvara_base::log::Level;

// The generated 2004 edition whose new game starts puzzle `id`.
struct StartedGame : g3_edition2004::Generated {
    explicit StartedGame(int id) : Generated(" --start-puzzle-id " + std::to_string(id)) { }
};

bool logged(Game const& g, std::string_view part)
{
    return std::ranges::any_of(g.events(), [&](Logged const& e) { return e.text.find(part) != std::string::npos; });
}

std::size_t traced(Game const& g, std::string_view line)
{
    return g.trace() ? static_cast<std::size_t>(std::ranges::count(*g.trace(), std::string(line))) : 0;
}

TEST(E04CxGenerated, StartPuzzleIdGoesIntoEachOfOurPuzzles)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    for (int id : { 0, 3, 5, 6 }) {
        StartedGame generated(id);
        auto made = Game::make(generated.files());
        ASSERT_TRUE(made) << made.error().message();
        Game& g = *made;
        ASSERT_TRUE(g.new_game());
        for (int k = 0; k < 120; ++k)
            g.step(10.0 + k / 30.0);
        EXPECT_EQ(g.mode(), Mode::Puzzle2004) << id;
        EXPECT_EQ(g.puzzles_2004().running, static_cast<pz::PuzzleId>(id));
        EXPECT_NE(g.puzzles_2004().puzzle, nullptr) << id;
        EXPECT_FALSE(logged(g, "not ported")) << id;
        EXPECT_FALSE(logged(g, ": not found")) << id; // every bank of the puzzle is there
        if (id == 0)
            EXPECT_TRUE(logged(g, "[UNKNOWN]")); // the maze text lacks the first move
        else
            EXPECT_FALSE(logged(g, "[UNKNOWN]"));
    }
}

// In a puzzle the pointer keeps to the view, not to the puzzle's 800 x 600
// picture: only the map's picture widens its bounds.
TEST(E04CxGenerated, APuzzleKeepsThePointerToTheView)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    StartedGame generated(5);
    auto const cfg = generated.folder / "datas" / "Quelvara4.cfg";
    auto text = quelvara_testing::read_text(cfg);
    text = std::regex_replace(text, std::regex("Resolution[^\r]*"), "Resolution\t\t= 640 480");
    quelvara_testing::write_file(cfg, text);
    auto made = Game::make(generated.files());
    ASSERT_TRUE(made) << made.error().message();
    Game& g = *made;
    ASSERT_TRUE(g.new_game());
    g.step(10.0);
    ASSERT_EQ(g.mode(), Mode::Puzzle2004);
    ASSERT_NE(g.puzzle_surface_2004(), nullptr);
    ASSERT_EQ(g.view_width(), 640u);
    g.mouse_motion(5000, 5000);
    EXPECT_EQ(g.views().pointer.x, 639);
    EXPECT_EQ(g.views().pointer.y, 479);
    EXPECT_EQ(g.views().pointer.puzzle_dy, 5000.0f);
}

// A traced new game of the generated edition, started in the towers.
class E04CxTowers : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUELVARA_REQUIRE_TOOL("cjpeg");
        generated.emplace(5);
        auto made = Game::make(generated->files());
        ASSERT_TRUE(made) << made.error().message();
        game.emplace(std::move(*made));
        game->start_trace();
        ASSERT_TRUE(game->new_game());
        game->step(10.0);
        ASSERT_EQ(game->puzzles_2004().running, pz::PuzzleId::Hanoi);
    }

    // How often the towers have let go of their sounds so far.
    std::size_t towers_freed() const { return traced(*game, "sfx remove sfx\\placard.wav"); }

    std::optional<StartedGame> generated;
    std::optional<Game> game;
};

TEST_F(E04CxTowers, FinpuzzleFromThePuzzlesOwnPrologueFreesItOnce)
{
    Game& g = *game;
    g.step(10.1);
    ASSERT_EQ(g.puzzles_2004().running, pz::PuzzleId::Hanoi);
    // Both chapters' start sections built the towers: the first was freed.
    auto const freed = towers_freed();
    g.run_command("(HANOI_QUIT=1)");
    ASSERT_EQ(g.mode(), Mode::Puzzle2004);
    g.step(10.2);
    EXPECT_EQ(g.mode(), Mode::Warp);
    EXPECT_EQ(g.puzzles_2004().running, pz::PuzzleId::None);
    EXPECT_EQ(g.puzzles_2004().puzzle, nullptr);
    EXPECT_FALSE(g.puzzles_2004().ended);
    EXPECT_EQ(towers_freed(), freed + 1);
    g.step(10.3);
    EXPECT_EQ(towers_freed(), freed + 1);
}

TEST_F(E04CxTowers, InitpuzzleFromThePuzzlesOwnPrologueFreesTheLentOne)
{
    Game& g = *game;
    auto const freed = towers_freed();
    // The won towers build the duel from their own frame's script lines.
    g.run_command("(HANOI_GAGNE=1)");
    g.step(10.1);
    EXPECT_EQ(g.puzzles_2004().running, pz::PuzzleId::Tron);
    ASSERT_NE(g.puzzles_2004().puzzle, nullptr);
    EXPECT_EQ(g.puzzles_2004().puzzle->id(), pz::PuzzleId::Tron);
    EXPECT_EQ(towers_freed(), freed + 1); // the towers were freed, once
    EXPECT_EQ(g.mode(), Mode::Puzzle2004);
}

// ---- The host on the 2004 fixture ----

class E04Cx : public game2004::Game2004 {
protected:
    void prepare() override
    {
        std::filesystem::create_directories(films() / "binktraj");
        quelvara_testing::write_file(films() / "binktraj" / "p15.bik", game2004::make_film(64, 48, 3, 15));
        quelvara_testing::write_file(films() / "binktraj" / "p0.bik", game2004::make_film(64, 48, 3, 0));
    }
};

TEST_F(E04Cx, MissingBanksAreWarnedAndNothingIsReturned)
{
    pz::Cx cx(game(), nullptr);
    EXPECT_EQ(cx.bank("nothing.spr"), nullptr);
    EXPECT_TRUE(logged(game(), "spr\\nothing.spr: not found"));
    EXPECT_NE(cx.bank("Interface.spr"), nullptr);
    EXPECT_FALSE(cx.read("no/such/file").has_value());
}

TEST_F(E04Cx, FilmAtFifteenFramesShowsFrameTwoAfterSixtySixMilliseconds)
{
    game().start_trace();
    pz::Cx cx(game(), nullptr);
    EXPECT_EQ(cx.film_frame_num(), -1);
    EXPECT_FALSE(cx.film_draw());
    std::vector<std::string> const banks { "none.spr" };
    ASSERT_TRUE(cx.film_start("p15.bik", 15, banks));
    EXPECT_TRUE(logged(game(), "spf\\none.spr: not found"));
    EXPECT_EQ(traced(game(), "film p15.bik none.spr"), 1U);
    EXPECT_EQ(cx.film_frame_num(), 1);
    EXPECT_EQ(cx.film_frames(), 3);
    EXPECT_TRUE(cx.film_draw()); // frame 1 at once
    ASSERT_TRUE(cx.film_next());
    EXPECT_FALSE(cx.film_draw());
    game().step(10.065);
    EXPECT_FALSE(pz::Cx(game(), nullptr).film_draw());
    game().step(10.066);
    pz::Cx later(game(), nullptr);
    EXPECT_TRUE(later.film_draw());
    ASSERT_TRUE(later.film_next());
    EXPECT_FALSE(later.film_next()); // the last frame
    EXPECT_EQ(traced(game(), "var NUMFRAMEVIDEO 3"), 1U);
    EXPECT_EQ(pz::Cx::due_ms(2, 15, 1), 66U);
}

TEST_F(E04Cx, FilmRefusals)
{
    pz::Cx cx(game(), nullptr);
    ASSERT_TRUE(cx.film_start("p15.bik", 25, {}));
    EXPECT_FALSE(cx.film_start("p15.bik", 24, {}));
    EXPECT_EQ(cx.film_frame_num(), -1); // the open film was closed
    EXPECT_TRUE(logged(game(), "QvlBink_start(p15.bik): frame rate incorrect (p_Fps=24)."));
    EXPECT_FALSE(cx.film_start("absent.bik", 15, {}));
    EXPECT_TRUE(logged(game(), "QvlBink_start(absent.bik): cinematique introuvable"));
    // A film whose frame rate has a numerator of 0 does not open.
    EXPECT_FALSE(cx.film_start("p0.bik", 15, {}));
    EXPECT_TRUE(logged(game(), "QvlBink_start - Trajectoire non ouverte : p0.bik ("));
    EXPECT_EQ(cx.film_frame_num(), -1);
    EXPECT_EQ(pz::Cx::due_ms(5, 0, 1), 0U);
}

TEST_F(E04Cx, KeysKeptValuesAndThePicture)
{
    pz::Cx cx(game(), nullptr);
    game().key_2004(38, 1);
    EXPECT_EQ(cx.key(38), 1);
    EXPECT_EQ(cx.key_code(), 109U);
    game().key_2004(38, 0);
    EXPECT_EQ(cx.key(38), 0);
    EXPECT_EQ(cx.key_code(), 0U);
    EXPECT_FALSE(cx.kept("never").has_value());
    cx.keep("x", 5);
    EXPECT_EQ(pz::Cx(game(), nullptr).kept("x"), 5);
    EXPECT_EQ(cx.var("NO_SUCH_VARIABLE"), 0);
    EXPECT_EQ(game().puzzle_surface_2004(), nullptr);
    auto& picture = cx.surface();
    EXPECT_EQ(picture.size(), 800U * 600U);
    EXPECT_EQ(cx.display_size(), (std::pair<std::int32_t, std::int32_t> { 800, 600 }));
}

// Each puzzle loads its sounds when it is built, and the music tick drops
// every loaded sound that is not playing, the puzzle's own too. With the
// fix a later play loads the sound again and the mixer hears it; the game
// as sold finds no sound and says so. Every sound of every puzzle of the
// generated edition, and of the duel the won towers build.
struct PuzzleSounds {
    int id;
    std::vector<std::string_view> sounds; // every sound the puzzle loads when built
};

// The case as test listings show it (not the object's bytes, which hold an
// address).
void PrintTo(PuzzleSounds const& c, std::ostream* out) { *out << "puzzle " << c.id; }

// Whether the effects' channel of the game's mixer gives a sound that is not
// silence (the other channels held).
bool effect_heard(Game const& g)
{
    Audio mixer = g.audio();
    for (std::size_t slot = 0; slot < kChannelSlots; ++slot)
        mixer.set_held(slot, slot != quelvara3_engine::sfx2004::kEffectChannel);
    std::vector<float> out(4410);
    mixer.fill(out, 22050, 2);
    return std::ranges::any_of(out, [](float v) { return v != 0.0f; });
}

// Each of `sounds` played through the puzzle host of `g` after the music
// tick dropped it: heard with the fix, silent and logged without. Before
// each, the effects' channel is stopped, so that what is heard is that sound.
void sounds_after_the_tick(Game& g, std::vector<std::string_view> const& sounds, bool fix)
{
    for (auto const sound : sounds) {
        SCOPED_TRACE(std::string(sound));
        std::string const path = "sfx\\" + std::string(sound);
        EXPECT_GT(traced(g, "sfx load " + path + " 0 0"), 0u) << "the puzzle did not load it when built";
        EXPECT_FALSE(g.sound_2004().sfx.samples().contains(path)) << "the music tick dropped it";
        g.stop_all_sfx_2004();
        ASSERT_FALSE(effect_heard(g));
        pz::Cx cx(g, nullptr);
        std::string const warned = quelvara_testing::warnings_while([&] { cx.sfx_play(sound); });
        EXPECT_EQ(effect_heard(g), fix);
        EXPECT_EQ(warned.find("le son " + path + " n'existe pas") != std::string::npos, !fix) << warned;
    }
}

class E04CxPuzzleSound : public ::testing::TestWithParam<PuzzleSounds> { };

TEST_P(E04CxPuzzleSound, EverySoundPlaysAfterTheMusicTickDroppedIt)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    auto const& c = GetParam();
    StartedGame generated(c.id);
    for (bool const fix : { true, false }) {
        SCOPED_TRACE(fix ? "fix on" : "fix off");
        auto made = Game::make(generated.files());
        ASSERT_TRUE(made) << made.error().message();
        Game& g = *made;
        g.set_fix_puzzle_sounds_2004(fix);
        g.start_trace();
        ASSERT_TRUE(g.new_game());
        for (int k = 0; k < 120; ++k)
            g.step(10.0 + k / 30.0);
        ASSERT_EQ(g.mode(), Mode::Puzzle2004);
        ASSERT_EQ(g.puzzles_2004().running, static_cast<pz::PuzzleId>(c.id));
        ASSERT_TRUE(g.sound_2004().music.enabled()) << "the music tick drops sounds only while the music plays";
        sounds_after_the_tick(g, c.sounds, fix);
        ASSERT_EQ(g.puzzles_2004().running, static_cast<pz::PuzzleId>(c.id)) << "the puzzle is still the one tested";
    }
}

INSTANTIATE_TEST_SUITE_P(E04CxGenerated, E04CxPuzzleSound,
    ::testing::Values(PuzzleSounds { 0, {} }, PuzzleSounds { 1, { "cata_exp2.wav", "cata_boulet.wav", "cata_tir.wav" } },
        PuzzleSounds { 2, { "frog_mort.wav", "frog_saute.wav" } }, PuzzleSounds { 3, { "tron_sfx.wav", "tron_perdu.wav" } },
        PuzzleSounds { 4, { "placard.wav", "sound500.wav" } }, PuzzleSounds { 5, { "placard.wav", "sound500.wav" } },
        PuzzleSounds { 6, { "caisse_ok.wav", "caisse_sfx.wav" } },
        PuzzleSounds { 7, { "cata_tir.wav", "cata_boulet.wav", "cata_exp.wav", "cata_exp2.wav" } }),
    [](auto const& info) { return "Puzzle" + std::to_string(info.param.id); });

// The won towers build the light-cycle duel from their own frame and are
// freed afterwards, letting go of their own sounds: the duel's sounds are
// heard all the same once the music tick has run.
TEST(E04CxGenerated, TheDuelTheWonTowersBuildIsHeard)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    StartedGame generated(static_cast<int>(pz::PuzzleId::Hanoi));
    for (bool const fix : { true, false }) {
        SCOPED_TRACE(fix ? "fix on" : "fix off");
        auto made = Game::make(generated.files());
        ASSERT_TRUE(made) << made.error().message();
        Game& g = *made;
        g.set_fix_puzzle_sounds_2004(fix);
        g.start_trace();
        ASSERT_TRUE(g.new_game());
        g.step(10.0);
        ASSERT_EQ(g.puzzles_2004().running, pz::PuzzleId::Hanoi);
        // The tick of the step that builds the duel drops its new sounds.
        g.run_command("(HANOI_GAGNE=1)");
        g.step(10.1);
        ASSERT_EQ(g.puzzles_2004().running, pz::PuzzleId::Tron);
        EXPECT_GT(traced(g, "sfx remove sfx\\placard.wav"), 0u) << "the towers let go of their sounds";
        sounds_after_the_tick(g, { "tron_sfx.wav", "tron_perdu.wav" }, fix);
    }
}

} // namespace

} // namespace puzzles2004_cx_test
