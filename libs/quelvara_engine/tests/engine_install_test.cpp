// End-to-end runs of the engine over generated game-1 installations (the
// program and BIG archives of tools/g1fixture with the world, variable names
// and chapter script of tools/g1world), stepped as the headless host does.
#include "engine_fixture.h"

#include "quelvara_testing.h"

#include <map>

using namespace engine_fixture;
using quelvara_testing::run;
using quelvara_testing::shell_quote;

namespace {

namespace fs = std::filesystem;

constexpr char kBuild[] = "quelvara-cd-en-714240";

void generate(fs::path const& folder, std::string const& variant)
{
    auto tool = quelvara_testing::source_dir() / "tools/g1world/g1world.py";
    auto r = run("python3 " + shell_quote(tool.string()) + " --build " + kBuild + " --variant " + variant + " --out "
        + shell_quote(folder.string()) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
}

// Each variant is generated once for the whole test program.
std::shared_ptr<GameData> open_world(std::string const& variant)
{
    static std::map<std::string, std::unique_ptr<quelvara_testing::TempDir>> folders;
    auto& dir = folders[variant];
    if (!dir) {
        dir = std::make_unique<quelvara_testing::TempDir>();
        generate(dir->path(), variant);
    }
    auto game = quelvara_data::Game::open(std::make_shared<quelvara_data::StdDir>(dir->path()));
    EXPECT_TRUE(game) << (game ? "" : quelvara_data::message(game.error()));
    return std::make_shared<InstalledGame>(std::move(*game));
}

struct HeadlessResult {
    std::vector<std::string> events;
    bool ended = false;
    std::size_t colours = 0;
};

// The headless host's loop: a step every 16 ms, the mixer drained after each.
HeadlessResult headless(std::shared_ptr<GameData> game, Start::Mode mode, int frames)
{
    auto sys = sys::Sys::create(audio::Mixer());
    auto events = std::make_shared<std::vector<Event>>();
    sys::Runner runner(sys, engine::run(game, headless_options(events, mode), sys));
    std::vector<float> audio(704);
    HeadlessResult result;
    for (int i = 0; i < frames; ++i) {
        bool alive = runner.step(static_cast<std::uint64_t>(i) * 16);
        sys->mixer.fill(audio, 22050, 2);
        if (!alive) {
            result.ended = true;
            break;
        }
    }
    result.events = texts(*events);
    std::vector<bool> seen(65536);
    for (auto px : sys->frame)
        if (!seen[px]) {
            seen[px] = true;
            ++result.colours;
        }
    return result;
}

} // namespace

TEST(EngineInstall, NewGameLoadsTheWorldAndTheChapter)
{
    auto result = headless(open_world("normal"), Start::Mode::NewGame, 120);
    EXPECT_EQ(result.events, (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")", "ChapterLoaded(1)" }));
    EXPECT_TRUE(result.ended); // the game step is where the built parts end
    EXPECT_EQ(result.colours, 1u);
}

TEST(EngineInstall, WorldAndCompanionsFromTheArchives)
{
    Fixture f(open_world("normal"));
    EXPECT_EQ(f.game->build().id, kBuild);
    EXPECT_TRUE(drive(f.sys, f.engine.new_game(f.scripts, false)));
    auto const& w = f.engine.wam;
    ASSERT_EQ(w.places.size(), 2u);
    EXPECT_EQ(w.places[0].find_transition(2)->film, "Q1Q2.HNM");
    EXPECT_EQ(w.places[0].zones[1].id, 1003);
    ASSERT_EQ(w.sub_wams.size(), 1u);
    EXPECT_EQ(w.sub_wams[0].name, "QUELV2.WAM");
    ASSERT_EQ(w.npcs.size(), 1u);
    EXPECT_EQ(w.npcs[0].place_numbers, (std::vector<std::uint16_t> { 2 }));
    EXPECT_EQ(w.place_sound_files(w.places[0]), (std::vector<std::string> { "WAV\\FIRE.APC" }));
    EXPECT_EQ(f.engine.ambient_centres.at(2), (quelvara_data::wam::CentrePos { -0.5f, -3.0f, -8.0f }));
    EXPECT_EQ(f.engine.place_sprites.size(), 1u);
    EXPECT_EQ(f.scripts.script().init.size(), 2u);
    EXPECT_EQ(f.scripts.names().resolve("faitv", 12), "faitvisite");
}

TEST(EngineInstall, StartUpPassesMissingFilmsAndEndsAtThePlayerScreen)
{
    auto result = headless(open_world("normal"), Start::Mode::None, 120);
    EXPECT_TRUE(result.events.empty());
    EXPECT_TRUE(result.ended);
}

TEST(EngineInstall, HostileWorldAndScript)
{
    auto game = open_world("hostile");
    auto result = headless(game, Start::Mode::NewGame, 120);
    EXPECT_EQ(result.events, (std::vector<std::string> { "WamLoaded(\"QUELV1.WAM\")", "ChapterLoaded(1)" }));
    EXPECT_TRUE(result.ended);
    Fixture f(game);
    EXPECT_TRUE(drive(f.sys, f.engine.load_wam("QUELV1.WAM")));
    EXPECT_EQ(f.engine.wam.places.size(), 1u);
    EXPECT_TRUE(f.engine.place_sprites.empty());
}

TEST(EngineInstall, MissingWorldEndsWithALoggedError)
{
    auto result = headless(open_world("noworld"), Start::Mode::NewGame, 120);
    EXPECT_TRUE(result.events.empty());
    EXPECT_TRUE(result.ended);
}
