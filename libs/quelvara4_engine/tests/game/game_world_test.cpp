// The whole generated game (tools/g4world) with the real script runtime, as
// the host plays it: the boot values, a new game that enters the hall, the
// hall drawn by the processor, a click on its door handed to the hall's
// script, which changes the warp to the yard and back, the autosave when
// the game is left, and that autosave loaded again; what the hall's script
// puts behind the player (the chest and the running torch with its marker),
// seen turned around, clicked and handed to the script (the dialogue panel,
// the film and its skip switch); hostile saves loaded into the game.
//
// The hall's goldens are whole 1365 x 768 frames: after writing them anew
// (QUELVARA_UPDATE_GOLDENS=1, which stores the rows uncompressed, 3 MB) their
// IDAT rows were deflated again (same pixels, 15 to 20 KB) before committing.
#include "quelvara4_engine/game/game.h"

#include "quelvara4_data/wpa.h"
#include "quelvara_data/files.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/testing/quelvara_testing.h"

#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/g4_world.h"
#include "quelvara_test_support/q4_scene_files.h"

#include "quelvara4_script/tolua.h"

#include "../golden.h"
#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game_game_world_test {

namespace {

namespace game = quelvara4_engine::game;
namespace canvas = quelvara4_engine::canvas;
namespace engine = quelvara4_script::engine;
namespace runtime = quelvara4_script::runtime;
namespace warp = quelvara4_engine::warp;
using quelvara4_data::files::Q4Files;

constexpr std::uint32_t kWidth = 1365;
constexpr std::uint32_t kHeight = 768;

// Where the hall's door and the yard's gate are at yaw 0 and pitch 0.
constexpr std::int32_t kDoorX = 520;
constexpr std::int32_t kDoorY = 560;
constexpr std::int32_t kGateX = 850;
constexpr std::int32_t kGateY = 560;

constexpr std::string_view kHall = "3D/Test/Hall.wp";
constexpr std::string_view kYard = "3D/Test/Yard.wp";

std::optional<engine::BootValue> text(std::string_view value) { return engine::BootValue::of_text(std::string(value)); }

// The generated game played as the host plays it, with a clock the test
// moves (microseconds) and a home folder of its own.
struct Played : q4_game_fixture::ClockedGame {
    quelvara_testing::TempDir home;
    engine::EngineHandle cell;
    runtime::BootVars boot;
    std::optional<runtime::Script> script;

    explicit Played(g4_world::Generated const& world) : ClockedGame(world)
    {
        cell = game::Game::share(game);
        auto read = runtime::read_boot_vars(cell, 0);
        EXPECT_TRUE(read) << (read ? "" : read.error().display());
        if (read)
            boot = *read;
        game->configure_saves(boot, home.path());
    }

    // A new game at the first warp, as the host starts one.
    void new_game()
    {
        game->enter_game();
        std::string const first = boot.first_warp_path ? boot.first_warp_path->text : std::string();
        auto started = runtime::new_game(cell, runtime::ErrorMode::Report, 0, first);
        ASSERT_TRUE(started) << started.error().display();
        script.emplace(std::move(*started));
    }

    // The script's savable global `name`.
    std::optional<engine::SavedValue> global(std::string_view name)
    {
        auto globals = script->globals();
        EXPECT_TRUE(globals);
        if (!globals)
            return std::nullopt;
        for (auto const& g : *globals)
            if (g.name == name)
                return g.value;
        return std::nullopt;
    }

    double number(std::string_view name)
    {
        auto value = global(name);
        EXPECT_TRUE(value && value->kind == engine::SavedValue::Kind::Number) << name;
        return value ? value->number : -1;
    }

    // A click in the scene handed to the script, as the host does.
    void hit(std::int32_t x, std::int32_t y, std::string_view expected)
    {
        auto const what = game->click(kWidth, kHeight, x, y);
        ASSERT_EQ(what, std::optional<std::string>(expected));
        auto ran = script->callback("OnWarpObjectHit", { engine::Value::of_text(*what) });
        ASSERT_TRUE(ran) << ran.error().display();
    }

    std::filesystem::path backup() const { return home.path() / "Documents" / "Quelvara Tidefall" / "Backup"; }
};

// One frame drawn by the processor.
struct Frame {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(kWidth) * kHeight, 0x123456);
    canvas::CpuCache cache;

    void draw(game::Game& g, game::Pointer pointer = std::nullopt)
    {
        auto c = canvas::CpuCanvas::create(pixels, kWidth, kHeight, cache);
        ASSERT_TRUE(c);
        g.draw_on(*c, pointer);
    }
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * kWidth + x]; }
};

// Whether a pixel is near a colour, within JPEG's losses.
bool near(std::uint32_t pixel, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    auto close = [](std::uint32_t a, std::uint32_t e) { return a + 12 >= e && a <= e + 12; };
    return close(pixel >> 16 & 0xFF, r) && close(pixel >> 8 & 0xFF, g) && close(pixel & 0xFF, b);
}

// The save as xmllint reads it: the game writes several top-level
// elements after the declaration, so they are wrapped in one root.
void expect_well_formed(std::filesystem::path const& file, quelvara_testing::TempDir const& dir)
{
    auto const saved = quelvara_testing::read_text(file);
    auto const declaration_end = saved.find("?>\r\n");
    ASSERT_EQ(saved.rfind("<?xml ", 0), 0u) << saved;
    ASSERT_NE(declaration_end, std::string::npos) << saved;
    auto const wrapped = dir / "wrapped.xml";
    quelvara_testing::write_file(wrapped,
        saved.substr(0, declaration_end + 4) + "<Save>\r\n" + saved.substr(declaration_end + 4) + "</Save>\r\n");
    auto lint = quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote(wrapped.string()) + " 2>&1");
    EXPECT_EQ(lint.exit_code, 0) << lint.out;
}

TEST(Q4GameWorld, BootFilesGiveTheFourValues)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    EXPECT_EQ(p.boot.application_title, text("Quelvara Tidefall"));
    EXPECT_EQ(p.boot.backup_path_template, text("$(CSIDL_PERSONAL)\\$(APPNAME)\\Backup"));
    EXPECT_EQ(p.boot.version_string, text("g4world 1.0"));
    EXPECT_EQ(p.boot.first_warp_path, text("3D\\Test\\Hall.wp"));
    EXPECT_EQ(p.game->first_warp(), "3D\\Test\\Hall.wp");
}

TEST(Q4GameWorld, NewGameEntersTheHallAndDrawsIt)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    ASSERT_TRUE(p.script);
    EXPECT_EQ(p.game->scene_name(), kHall);
    ASSERT_NE(p.game->scene(), nullptr);
    EXPECT_EQ(p.game->scene_generation(), 1u);
    // OnGameEnter.lua, the diary's and the bag's scripts and the hall's
    // OnWarpEnter ran, in one state.
    EXPECT_EQ(p.global("gameEntered"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(p.global("diaryReady"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(p.global("inventoryReady"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(p.global("warpName"), engine::SavedValue::of_text(std::string(kHall)));
    EXPECT_EQ(p.number("visits"), 1);
    EXPECT_EQ(p.number("hallVisits"), 1);
    // The first warp of a game writes no autosave.
    EXPECT_FALSE(std::filesystem::exists(p.backup() / "save.xml"));

    p.game->update(16.0);
    Frame f;
    f.draw(*p.game);
    q4_golden::expect_golden("world_hall_1365x768.png", f.pixels, kWidth, kHeight);
    // The door (140, 80, 30) on the beige wall (200, 170, 120).
    EXPECT_TRUE(near(f.at(kDoorX, kDoorY), 140, 80, 30)) << std::hex << f.at(kDoorX, kDoorY);
    EXPECT_TRUE(near(f.at(1250, 500), 200, 170, 120)) << std::hex << f.at(1250, 500);
    // The window beside the door (120, 170, 230).
    EXPECT_TRUE(near(f.at(950, 150), 120, 170, 230)) << std::hex << f.at(950, 150);

    auto const still = p.game->frame_key(kWidth, kHeight, std::nullopt);
    EXPECT_EQ(p.game->frame_key(kWidth, kHeight, std::nullopt), still);
    f.draw(*p.game);
    EXPECT_EQ(p.game->frame_key(kWidth, kHeight, std::nullopt), still);
    auto const pointed = p.game->frame_key(kWidth, kHeight, std::array<double, 2> { kDoorX, kDoorY });
    EXPECT_NE(pointed, still);
    EXPECT_EQ(p.game->frame_key(kWidth, kHeight, std::array<double, 2> { kDoorX, kDoorY }), pointed);
    EXPECT_NE(p.game->frame_key(kWidth, kHeight, std::array<double, 2> { kDoorX + 1, kDoorY }), pointed);
}

struct ClickCase {
    std::int32_t x;
    std::int32_t y;
    std::optional<std::string> hit;
};

class Q4GameWorldClick : public ::testing::TestWithParam<ClickCase> { };

TEST_P(Q4GameWorldClick, HallClicksFindTheDoorOnly)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    EXPECT_EQ(p.game->click(kWidth, kHeight, GetParam().x, GetParam().y), GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(Q4GameWorld, Q4GameWorldClick,
    ::testing::Values(ClickCase { kDoorX, kDoorY, "3D\\Test\\Yard.wp" }, ClickCase { 360, 390, "3D\\Test\\Yard.wp" },
        ClickCase { 675, 760, "3D\\Test\\Yard.wp" }, ClickCase { 683, 300, std::nullopt },
        ClickCase { 900, 560, std::nullopt }, ClickCase { 300, 560, std::nullopt }, ClickCase { -5, 10, std::nullopt },
        ClickCase { 5000, 5000, std::nullopt }));

TEST(Q4GameWorld, DoorLeadsToTheYardAndTheGateBack)
{
    G4_WORLD_OR_SKIP();
    QUELVARA_REQUIRE_TOOL("xmllint");
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    auto const generation = p.game->scene_generation();
    *p.us += 2'500'000;

    p.hit(kDoorX, kDoorY, "3D\\Test\\Yard.wp");
    EXPECT_EQ(p.game->scene_name(), kYard);
    ASSERT_NE(p.game->scene(), nullptr);
    EXPECT_EQ(p.game->scene_generation(), generation + 1);
    EXPECT_EQ(p.number("yardVisits"), 1);
    EXPECT_EQ(p.global("leftHall"), engine::SavedValue::of_bool(true));
    EXPECT_EQ(p.global("warpName"), engine::SavedValue::of_text(std::string(kYard)));

    // Leaving the hall wrote the autosave of the hall (in the background:
    // the file is read once the write is over).
    EXPECT_TRUE(p.game->backup().settle());
    auto const autosave = p.backup() / "save.xml";
    ASSERT_TRUE(std::filesystem::is_regular_file(autosave));
    auto const saved = quelvara_testing::read_text(autosave);
    EXPECT_NE(saved.find("<WarpName name=\"3D/Test/Hall.wp\" />\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<PlayedTime value=\"2.500000\" />\r\n"), std::string::npos) << saved;
    expect_well_formed(autosave, p.home);

    Frame f;
    f.draw(*p.game);
    // Sky above the hedge, the gate's door (100, 100, 110).
    EXPECT_TRUE(near(f.at(683, 200), 130, 180, 240)) << std::hex << f.at(683, 200);
    EXPECT_TRUE(near(f.at(kGateX, kGateY), 100, 100, 110)) << std::hex << f.at(kGateX, kGateY);
    // The hall's door is no exit here.
    EXPECT_EQ(p.game->click(kWidth, kHeight, kDoorX, kDoorY), std::nullopt);

    p.hit(kGateX, kGateY, "3D\\Test\\Hall.wp");
    EXPECT_EQ(p.game->scene_name(), kHall);
    EXPECT_EQ(p.number("visits"), 2);
    EXPECT_EQ(p.number("hallVisits"), 2);
    EXPECT_EQ(p.game->scene_generation(), generation + 2);
}

// A node's description damaged in each way a copy may leave it: the node is
// not entered (no empty hall without its door), and the player is told of
// the file with the reader's reason; the host then takes the game back to
// its main menu.
struct SceneDamage {
    std::string label;
    std::function<void(std::filesystem::path const&)> make;
    quelvara_base::Trouble trouble;
    std::string detail;
};

std::vector<SceneDamage> scene_damages()
{
    using quelvara_base::Trouble;
    std::vector<SceneDamage> out {
        { "empty", [](auto const& p) { quelvara_testing::write_file(p, ""); }, Trouble::Empty, "no bytes; the place cannot be shown" },
        { "cut inside an element",
            [](auto const& p) {
                quelvara_testing::write_file(p, "<?xml version=\"1.0\"?>\n<FileFormatVersion major=\"2\" minor=\"0\"/>\n<object name=\"che");
            },
            Trouble::Cut, "XML error at byte " },
        { "not XML", [](auto const& p) { quelvara_testing::write_file(p, "<object name=\"chest\"></animation>\n"); }, Trouble::NotValid,
            "XML error at byte " },
    };
    for (auto const& d : quelvara_test_support::file_damages())
        out.push_back({ std::string(d.label), d.make, d.reason == "too large" ? Trouble::TooLarge : Trouble::NotRegularFile,
            "the place cannot be shown" });
    return out;
}

// A new game over a copy of the generated one, once for each damage of the
// copy's file `relative`, with no notice waiting before it starts.
void play_each_scene_damage(std::string_view relative, std::function<void(SceneDamage const&, Played&)> const& play)
{
    g4_world::Generated copy;
    ASSERT_TRUE(copy.ok) << copy.output;
    auto const file = copy.folder / relative;
    for (auto const& damage : scene_damages()) {
        SCOPED_TRACE(damage.label);
        std::filesystem::remove_all(file);
        damage.make(file);
        quelvara_base::clear_notices();
        Played p(copy);
        ASSERT_TRUE(p.game);
        p.new_game();
        play(damage, p);
    }
}

TEST(Q4GameWorld, ADamagedDescriptionOfTheNodeEnteredIsToldWithItsReason)
{
    G4_WORLD_OR_SKIP();
    play_each_scene_damage("3D/Test/Hall.xml", [](SceneDamage const& damage, Played& p) {
        EXPECT_EQ(p.game->scene(), nullptr);
        ASSERT_TRUE(p.game->scene_fault());
        EXPECT_EQ(p.game->scene_fault()->file, "3D/Test/Hall.xml");
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "3D/Test/Hall.xml");
        EXPECT_EQ(notice->trouble, damage.trouble) << notice->text();
        EXPECT_TRUE(notice->detail.starts_with(damage.detail)) << notice->detail;
        EXPECT_TRUE(notice->detail.ends_with("the place cannot be shown")) << notice->detail;
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
        // Left, the game keeps no fault and tells nothing more.
        p.game->leave(nullptr);
        EXPECT_FALSE(p.game->scene_fault());
        EXPECT_FALSE(quelvara_base::notice_waiting());
    });
}

// A whole background package one of whose tiles is not a JPEG: the player
// is told of the package, the file of the copy, with the tile and the
// decoder's reason, not of the tile as a file that is not there.
TEST(Q4GameWorld, ADamagedTileIsToldAsItsPackage)
{
    G4_WORLD_OR_SKIP();
    g4_world::Generated copy;
    ASSERT_TRUE(copy.ok) << copy.output;
    std::string const package = "3D/Test/Hall/PC-MacOSX/background.wpa";
    quelvara_data::StdDir dir(copy.folder);
    auto opened = quelvara4_data::wpa::Package::open(dir, package);
    ASSERT_TRUE(opened && *opened);
    std::vector<std::pair<std::string, quelvara_test_support::q4scene::Bytes>> entries;
    std::string tile;
    for (auto const& e : (*opened)->entries()) {
        auto bytes = *(*opened)->read(dir, package, e);
        if (tile.empty() && e.name.ends_with(".jpg")) {
            tile = e.name;
            bytes.assign(100, 7);
        }
        entries.emplace_back(e.name, std::move(bytes));
    }
    ASSERT_FALSE(tile.empty());
    quelvara_testing::write_file(copy.folder / package, quelvara_test_support::q4scene::package(entries));
    quelvara_base::clear_notices();
    Played p(copy);
    ASSERT_TRUE(p.game);
    p.new_game();
    EXPECT_EQ(p.game->scene(), nullptr);
    auto const notice = quelvara_base::take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, package);
    EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid) << notice->text();
    EXPECT_TRUE(notice->detail.starts_with(tile + ": JPEG: ")) << notice->detail;
    EXPECT_TRUE(notice->detail.ends_with("the place cannot be shown")) << notice->detail;
}

// The next node's description damaged: it is told while the player is
// still in the hall, which plays on; its exit then leads nowhere new.
TEST(Q4GameWorld, ADamagedDescriptionOfTheNextNodeIsToldBeforeThePlayerGoesThere)
{
    G4_WORLD_OR_SKIP();
    play_each_scene_damage("3D/Test/Yard.xml", [](SceneDamage const& damage, Played& p) {
        ASSERT_NE(p.game->scene(), nullptr);
        for (int i = 0; i < 20 && !quelvara_base::notice_waiting(); ++i)
            p.game->update(16.0 * i);
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "3D/Test/Yard.xml");
        EXPECT_EQ(notice->trouble, damage.trouble) << notice->text();
        EXPECT_TRUE(notice->detail.starts_with(damage.detail)) << notice->detail;
        EXPECT_EQ(p.game->scene_name(), kHall);
        EXPECT_NE(p.game->scene(), nullptr);
        EXPECT_FALSE(p.game->scene_fault());
        // Through the door the yard is refused, told no more.
        p.hit(kDoorX, kDoorY, "3D\\Test\\Yard.wp");
        EXPECT_EQ(p.game->scene(), nullptr);
        ASSERT_TRUE(p.game->scene_fault());
        EXPECT_EQ(p.game->scene_fault()->file, "3D/Test/Yard.xml");
        EXPECT_FALSE(quelvara_base::notice_waiting());
    });
}

// The hall's object and animation packages damaged: the hall is shown
// without them, and each is told with the reader's reason.
TEST(Q4GameWorld, ADamagedObjectPackageIsToldAndTheHallIsShownWithoutIt)
{
    G4_WORLD_OR_SKIP();
    using quelvara_base::Trouble;
    std::vector<SceneDamage> damages {
        { "cut", [](auto const& p) { quelvara_testing::write_file(p, std::string("\x01\x05\x00\x00\x00")); }, Trouble::Cut,
            "package directory truncated" },
        { "empty", [](auto const& p) { quelvara_testing::write_file(p, ""); }, Trouble::Empty, "" },
    };
    for (auto const& d : quelvara_test_support::file_damages())
        damages.push_back({ std::string(d.label), d.make, d.reason == "too large" ? Trouble::TooLarge : Trouble::NotRegularFile, "" });
    g4_world::Generated copy;
    ASSERT_TRUE(copy.ok) << copy.output;
    for (std::string const package : { "chest", "torch" }) {
        auto const file = "3D/Test/Hall/PC-MacOSX/" + package + ".wpa";
        auto const whole = quelvara_testing::read_file(copy.folder / file);
        for (auto const& damage : damages) {
            SCOPED_TRACE(package + " " + damage.label);
            std::filesystem::remove_all(copy.folder / file);
            damage.make(copy.folder / file);
            quelvara_base::clear_notices();
            Played p(copy);
            ASSERT_TRUE(p.game);
            p.new_game();
            EXPECT_NE(p.game->scene(), nullptr);
            auto const notice = quelvara_base::take_notice();
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->file, file);
            EXPECT_EQ(notice->trouble, damage.trouble) << notice->text();
            EXPECT_TRUE(notice->detail.starts_with(damage.detail)) << notice->detail;
            EXPECT_TRUE(notice->detail.ends_with("it is not shown")) << notice->detail;
            EXPECT_FALSE(quelvara_base::notice_waiting());
        }
        std::filesystem::remove_all(copy.folder / file);
        quelvara_testing::write_file(copy.folder / file, whole);
    }
}

// While the view stays still in the hall, the yard (its door's warp) is
// prepared and its panorama drawn ahead; the change's first frame takes it
// and is the frame a fresh cache draws, bit for bit.
TEST(Q4GameWorld, TheFirstFrameOfAChangeTakesThePanoramaDrawnAhead)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    Frame kept;
    for (int i = 0; i < 120 && !kept.cache.ahead_whole(); ++i) {
        p.game->update(16.0 * i);
        kept.draw(*p.game);
    }
    ASSERT_TRUE(kept.cache.ahead_whole());
    p.hit(kDoorX, kDoorY, "3D\\Test\\Yard.wp");
    kept.draw(*p.game);
    EXPECT_FALSE(kept.cache.ahead_whole()) << "taken";
    Frame fresh;
    fresh.draw(*p.game);
    EXPECT_TRUE(kept.pixels == fresh.pixels);
    // Back through the gate at once, the hall not prepared again: nothing
    // drawn ahead, the same frame.
    p.hit(kGateX, kGateY, "3D\\Test\\Hall.wp");
    kept.draw(*p.game);
    fresh.draw(*p.game);
    EXPECT_TRUE(kept.pixels == fresh.pixels);
}

TEST(Q4GameWorld, LeavingAutosavesAndTheSaveLoadsBack)
{
    G4_WORLD_OR_SKIP();
    QUELVARA_REQUIRE_TOOL("xmllint");
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    *p.us += 2'500'000;
    p.hit(kDoorX, kDoorY, "3D\\Test\\Yard.wp");
    p.game->view().turn(-20.0, 10.0);
    auto const yaw = p.game->view().yaw;
    auto const pitch = p.game->view().pitch;
    *p.us += 4'000'000;

    p.game->leave(&*p.script);
    EXPECT_EQ(p.game->scene(), nullptr);
    auto const autosave = p.backup() / "save.xml";
    ASSERT_TRUE(std::filesystem::is_regular_file(autosave));
    auto const saved = quelvara_testing::read_text(autosave);
    EXPECT_NE(saved.find("<WarpName name=\"3D/Test/Yard.wp\" />\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<PlayedTime value=\"6.500000\" />\r\n"), std::string::npos) << saved;
    expect_well_formed(autosave, p.home);
    p.script.reset();

    *p.us += 60'000'000;
    quelvara4_engine::game_saves::GameSaves store(p.game);
    EXPECT_TRUE(store.exists("save.xml"));
    EXPECT_EQ(store.played_time("save.xml"), 6.5);
    auto loaded = store.load("save.xml");
    ASSERT_TRUE(loaded) << loaded.error();
    p.script.emplace(std::move(*loaded));
    EXPECT_EQ(p.game->scene_name(), kYard);
    ASSERT_NE(p.game->scene(), nullptr);
    EXPECT_EQ(p.game->played_before(), 6.5);
    EXPECT_EQ(p.game->save_parts().played_time, 6.5);
    EXPECT_EQ(p.game->view().yaw, yaw);
    EXPECT_EQ(p.game->view().pitch, pitch);
    // The saved globals came back before the yard's OnWarpEnter ran again.
    EXPECT_EQ(p.number("yardVisits"), 2);
    EXPECT_EQ(p.number("hallVisits"), 1);
    EXPECT_EQ(p.number("visits"), 1);
    EXPECT_EQ(p.global("leftHall"), engine::SavedValue::of_bool(true));

    // And the loaded game plays on: the gate leads to the hall.
    p.game->view().turn(double(p.game->view().yaw), -double(p.game->view().pitch));
    p.hit(kGateX, kGateY, "3D\\Test\\Hall.wp");
    EXPECT_EQ(p.game->scene_name(), kHall);
}


// ---------------------------------------------------------------------------
// What the hall's script puts behind the player: the chest and the torch

// Where the chest and the torch are with the view turned around (yaw 180,
// pitch 0).
constexpr std::int32_t kChestX = 680;
constexpr std::int32_t kChestY = 680;
constexpr std::int32_t kTorchX = 432;
constexpr std::int32_t kTorchY = 216;

warp::Animation const* entry(game::Game const& g, std::string_view name)
{
    if (!g.scene())
        return nullptr;
    for (auto const& a : g.scene()->animations())
        if (a.name == name)
            return &a;
    return nullptr;
}

// LookAt as a script calls it: x 0 is the back of the room.
void look_back(game::Game& g)
{
    g.call(engine::Call { quelvara4_script::tolua::Binding::LookAt, { engine::Arg::of_number(0), engine::Arg::of_number(0) } });
}

TEST(Q4GameWorld, HallHoldsTheChestAndTheRunningTorch)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    auto const* chest = entry(*p.game, "chest");
    ASSERT_NE(chest, nullptr);
    EXPECT_TRUE(chest->package.has_value());
    EXPECT_TRUE(chest->pickable);
    EXPECT_EQ(chest->current_frame, 0u);
    auto const* torch = entry(*p.game, "torch");
    ASSERT_NE(torch, nullptr);
    ASSERT_TRUE(torch->package.has_value());
    EXPECT_TRUE(torch->playing);
    EXPECT_TRUE(torch->pickable);
    EXPECT_EQ(torch->play.repeats, warp::kEndless);
    // SetMarker("torch", 0, 0): the torch's marker shows state 0; the
    // chest's stays hidden.
    ASSERT_EQ(torch->markers.size(), 1u);
    auto const& marker = p.game->scene()->markers().at(torch->markers[0]);
    EXPECT_TRUE(marker.shown);
    EXPECT_EQ(marker.state, 0);
    ASSERT_EQ(chest->markers.size(), 1u);
    EXPECT_FALSE(p.game->scene()->markers().at(chest->markers[0]).shown);

    // Behind the player's back the torch and its marker change no pixel:
    // the key holds through the torch's frames and the marker's blinking
    // steps (once a drawing has loaded the marker's picture), and so does
    // the picture.
    Frame still;
    still.draw(*p.game);
    p.game->update(10.0);
    auto const behind = p.game->frame_key(kWidth, kHeight, std::nullopt);
    for (double const ms : { 100.0, 200.0, 300.0, 450.0 }) {
        p.game->update(ms);
        EXPECT_NE(entry(*p.game, "torch")->current_frame, 0u) << ms;
        EXPECT_EQ(p.game->frame_key(kWidth, kHeight, std::nullopt), behind) << ms;
    }
    Frame later;
    later.draw(*p.game);
    EXPECT_EQ(later.pixels, still.pixels);

    // Turned around, 12 frames a second: the key holds within a frame of
    // the torch and a step of its marker and changes with the next frame.
    look_back(*p.game);
    p.game->update(1010.0);
    auto const first = p.game->frame_key(kWidth, kHeight, std::nullopt);
    EXPECT_NE(first, behind);
    EXPECT_EQ(entry(*p.game, "torch")->current_frame, 0u);
    p.game->update(1050.0);
    EXPECT_EQ(p.game->frame_key(kWidth, kHeight, std::nullopt), first);
    p.game->update(1100.0);
    EXPECT_EQ(entry(*p.game, "torch")->current_frame, 1u);
    auto const second = p.game->frame_key(kWidth, kHeight, std::nullopt);
    EXPECT_NE(second, first);
    p.game->update(1200.0);
    EXPECT_EQ(entry(*p.game, "torch")->current_frame, 2u);
    EXPECT_NE(p.game->frame_key(kWidth, kHeight, std::nullopt), second);
}

// In view, the marker's blinking alone changes the key eight times a
// second; out of the frame it does not.
TEST(Q4GameWorld, OnlyAMarkerInViewBlinksTheKey)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    // The torch put as a still object: only its marker moves.
    p.game->call(engine::Call { quelvara4_script::tolua::Binding::PutObject, { engine::Arg::of_text("torch") } });
    auto const* torch = entry(*p.game, "torch");
    ASSERT_TRUE(torch && torch->markers.size() == 1);
    auto const& marker = p.game->scene()->markers().at(torch->markers[0]);
    ASSERT_TRUE(marker.shown);
    // Times from the marker's own change, so that the steps fall as planned.
    double const t0 = marker.time;
    for (bool const back : { false, true }) {
        if (back)
            look_back(*p.game);
        Frame f;
        f.draw(*p.game); // loads the marker's picture
        double const start = t0 + (back ? 4000.0 : 2000.0);
        p.game->update(start);
        auto const key = p.game->frame_key(kWidth, kHeight, std::nullopt);
        p.game->update(start + 60.0);
        EXPECT_EQ(p.game->frame_key(kWidth, kHeight, std::nullopt), key) << back;
        p.game->update(start + 130.0); // the next eighth of a second
        EXPECT_EQ(p.game->frame_key(kWidth, kHeight, std::nullopt) != key, back) << back;
    }
}

struct BackCase {
    std::int32_t x;
    std::int32_t y;
    std::optional<std::string> hit;
};

class Q4GameWorldBack : public ::testing::TestWithParam<BackCase> { };

TEST_P(Q4GameWorldBack, TurnedAroundClicksFindTheChestAndTheTorch)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    look_back(*p.game);
    EXPECT_EQ(p.game->view().yaw, 180.0f);
    EXPECT_EQ(p.game->view().pitch, 0.0f);
    p.game->update(16.0);
    EXPECT_EQ(p.game->click(kWidth, kHeight, GetParam().x, GetParam().y), GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(Q4GameWorld, Q4GameWorldBack,
    ::testing::Values(BackCase { kChestX, kChestY, "chest" }, BackCase { 560, 590, "chest" },
        BackCase { 800, 755, "chest" }, BackCase { kTorchX, kTorchY, "torch" }, BackCase { 683, 384, std::nullopt },
        BackCase { 540, 680, std::nullopt }, BackCase { kDoorX, 300, std::nullopt }));

TEST(Q4GameWorld, TurnedAroundTheHallShowsTheChestTheTorchAndItsMarker)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    look_back(*p.game);
    // A whole second: the torch shows its first frame again.
    p.game->update(1000.0);
    EXPECT_EQ(entry(*p.game, "torch")->current_frame, 0u);
    Frame f;
    f.draw(*p.game);
    q4_golden::expect_golden("world_hall_back_1365x768.png", f.pixels, kWidth, kHeight);
    // The chest (138, 90, 42) on the beige back wall.
    EXPECT_TRUE(near(f.at(kChestX, kChestY), 138, 90, 42)) << std::hex << f.at(kChestX, kChestY);
}

TEST(Q4GameWorld, ChestOpensTheDialogueAndTheTorchPlaysTheFilm)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    look_back(*p.game);
    p.game->update(16.0);
    EXPECT_FALSE(p.game->gui_shown());
    p.hit(kChestX, kChestY, "chest");
    EXPECT_TRUE(p.game->gui_shown());
    EXPECT_EQ(p.game->playing_movie(), nullptr);

    auto const before = p.game->frame_key(kWidth, kHeight, std::nullopt);
    p.hit(kTorchX, kTorchY, "torch");
    ASSERT_NE(p.game->playing_movie(), nullptr);
    EXPECT_EQ(p.game->playing_movie()->path(), "Videos/Intro.ogv");
    EXPECT_NE(p.game->frame_key(kWidth, kHeight, std::nullopt), before);
    // The film runs its 12 frames at 12 a second and ends by itself.
    std::optional<std::string> ended;
    double t = 16.0;
    for (int step = 0; step < 600 && !ended; ++step) {
        t += 1000.0 / 60.0;
        ended = p.game->update_movie(t);
    }
    EXPECT_EQ(ended, std::optional<std::string>("Videos/Intro.ogv"));
    EXPECT_LT(t, 3000.0);
    EXPECT_EQ(p.game->playing_movie(), nullptr);
}

// The chest's line comes with the line video "Talk": the game's panel
// decodes it with the colour table of the generated program and draws it.
TEST(Q4GameWorld, ChestLinePlaysItsVideo)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    look_back(*p.game);
    double t = 1000.0; // the clock's time, in milliseconds
    p.game->update(t);
    p.hit(kChestX, kChestY, "chest");
    auto const* video = p.game->dialogs().line_video();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->name(), "Videos/Dialogs/Talk.ogv");
    EXPECT_FALSE(video->picture());
    Frame before;
    before.draw(*p.game);
    auto const key = p.game->frame_key(kWidth, kHeight, std::nullopt);

    // Half a second later: the panel is up and the video shows a picture.
    for (int step = 0; step < 30; ++step) {
        t += 1000.0 / 60.0;
        *p.us = static_cast<std::uint64_t>(t * 1000.0);
        p.game->update(t);
    }
    ASSERT_EQ(p.game->dialogs().line_video(), video);
    ASSERT_TRUE(video->picture());
    EXPECT_EQ(video->current_frame(), 6u); // half a second at 12 frames a second
    EXPECT_NE(p.game->frame_key(kWidth, kHeight, std::nullopt), key);
    Frame after;
    after.draw(*p.game);
    EXPECT_NE(after.pixels, before.pixels);
}

// The chest's line runs to its end as the host plays it (the voice ends
// on the game's clock, the panel slides down): the hall's script closes the
// conversation when it hears the line is finished, the panel no longer takes
// presses, and a click on the torch reaches the game again.
TEST(Q4GameWorld, AfterTheChestsLineClicksReachTheGameAgain)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    look_back(*p.game);
    double t = 1000.0; // the clock's time, in milliseconds
    p.game->update(t);
    p.hit(kChestX, kChestY, "chest");
    ASSERT_TRUE(p.game->gui_shown());
    std::vector<std::string> heard;
    auto hand_over = [&] {
        for (auto const& callback : p.game->take_callbacks()) {
            heard.push_back(callback.name);
            auto ran = p.script->callback(callback.name, callback.args);
            ASSERT_TRUE(ran) << ran.error().display();
        }
    };
    for (int step = 0; step < 60 * 20 && p.game->gui_shown(); ++step) {
        t += 1000.0 / 60.0;
        *p.us = static_cast<std::uint64_t>(t * 1000.0);
        p.game->update(t);
        hand_over();
    }
    EXPECT_FALSE(p.game->gui_shown());
    hand_over();
    // The script heard the line end (its HideDialog's own OnDialogClosed is
    // run by the script runtime as the binding returns).
    EXPECT_EQ(heard, (std::vector<std::string> { "OnDialogFinished" }));
    EXPECT_LT(t, 10'000.0);
    // The press is the scene's: no panel, no screen takes it.
    EXPECT_FALSE(p.game->gui_press(kWidth, kHeight, kTorchX, kTorchY));
    EXPECT_EQ(p.game->gui_release(kWidth, kHeight, kTorchX, kTorchY), std::nullopt);
    EXPECT_TRUE(p.game->look_allowed());
    p.hit(kTorchX, kTorchY, "torch");
    EXPECT_NE(p.game->playing_movie(), nullptr);
}

class Q4GameWorldSkip : public ::testing::TestWithParam<bool> { };

TEST_P(Q4GameWorldSkip, FilmSkippedByAKeyOnlyWithTheSwitch)
{
    G4_WORLD_OR_SKIP();
    bool const on = GetParam();
    Played p(world);
    ASSERT_TRUE(p.game);
    quelvara4_engine::fixes::Fixes fixes;
    fixes.skip_films = on;
    p.game->set_fixes(fixes);
    p.new_game();
    p.game->update(16.0);
    auto ran = p.script->callback("OnWarpObjectHit", { engine::Value::of_text("torch") });
    ASSERT_TRUE(ran) << ran.error().display();
    ASSERT_NE(p.game->playing_movie(), nullptr);
    EXPECT_EQ(p.game->update_movie(100.0), std::nullopt);
    if (on) {
        EXPECT_EQ(p.game->skip_movie(), std::optional<std::string>("Videos/Intro.ogv"));
        EXPECT_EQ(p.game->playing_movie(), nullptr);
    } else {
        EXPECT_EQ(p.game->skip_movie(), std::nullopt);
        ASSERT_NE(p.game->playing_movie(), nullptr);
        // The film plays on to its end.
        EXPECT_EQ(p.game->update_movie(300.0), std::nullopt);
        EXPECT_EQ(p.game->update_movie(5000.0), std::optional<std::string>("Videos/Intro.ogv"));
        EXPECT_EQ(p.game->playing_movie(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Q4GameWorld, Q4GameWorldSkip, ::testing::Bool(),
    [](auto const& info) { return info.param ? "SwitchOn" : "SwitchOff"; });

// ---------------------------------------------------------------------------
// Hostile saves loaded into the generated game

struct HostileSave {
    std::string name;
    std::string body;
    std::string_view scene; // the warp the game is in after the load
    bool entered;           // whether that warp loaded
    std::string warning;    // a part of what the load warns, if anything ("-": no value replaced by 0)
    float yaw;
    float pitch;
    double played_before;
};

class Q4GameWorldHostileSave : public ::testing::TestWithParam<HostileSave> { };

TEST_P(Q4GameWorldHostileSave, LoadsBoundedIntoAPlayableGame)
{
    G4_WORLD_OR_SKIP();
    auto const& c = GetParam();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    p.script.reset();
    std::filesystem::create_directories(p.backup());
    quelvara_testing::write_file(p.backup() / "1.xml", c.body);
    quelvara4_engine::game_saves::GameSaves store(p.game);
    quelvara_base::log::install_stderr("info");
    testing::internal::CaptureStderr();
    auto loaded = store.load("1.xml");
    auto const log = testing::internal::GetCapturedStderr();
    quelvara_base::log::install_stderr("warn");
    ASSERT_TRUE(loaded) << loaded.error();
    p.script.emplace(std::move(*loaded));
    EXPECT_EQ(p.game->scene_name(), c.scene);
    EXPECT_EQ(p.game->scene() != nullptr, c.entered);
    if (c.warning == "-") {
        EXPECT_EQ(log.find("0 is used"), std::string::npos) << log;
    } else if (!c.warning.empty()) {
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    }
    EXPECT_EQ(p.game->view().yaw, c.yaw);
    EXPECT_EQ(p.game->view().pitch, c.pitch);
    EXPECT_EQ(p.game->played_before(), c.played_before);
    // The game plays on and its next save is finite and loads back.
    p.game->update(16.0);
    Frame f;
    f.draw(*p.game);
    auto const parts = p.game->save_parts();
    EXPECT_TRUE(std::isfinite(parts.played_time));
    auto globals = p.script->globals();
    ASSERT_TRUE(globals);
    if (!p.game->scene_name().empty()) {
        ASSERT_TRUE(p.game->save_to("2.xml", *globals));
        auto again = store.load("2.xml");
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(p.game->scene_name(), c.scene);
    }
}

std::string declared(std::string_view body) { return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n" + std::string(body); }

INSTANTIATE_TEST_SUITE_P(Q4GameWorld, Q4GameWorldHostileSave,
    ::testing::Values(
        HostileSave { "NotANumber",
            declared("<WarpName name=\"3D/Test/Yard.wp\" />\r\n<Orientation x=\"NaN\" y=\"-nan\" />\r\n"
                     "<PlayedTime value=\"nan\" />\r\n"),
            kYard, true, "save: yaw \"NaN\" is not a number; 0 is used", 0.0f, 0.0f, 0.0 },
        HostileSave { "Huge",
            declared("<WarpName name=\"3D/Test/Yard.wp\" />\r\n<Orientation x=\"1e30\" y=\"-1e300\" />\r\n"
                     "<PlayedTime value=\"1e400\" />\r\n"),
            kYard, true, "save: played time \"1e400\" is not finite; 0 is used", 0.0f, 0.0f, 0.0 },
        HostileSave { "NegativeTime", declared("<WarpName name=\"3D/Test/Hall.wp\" />\r\n<PlayedTime value=\"-1e300\" />\r\n"),
            kHall, true, "save: played time \"-1e300\" is negative; 0 is used", 0.0f, 0.0f, 0.0 },
        HostileSave { "WarpLeavingTheFolder",
            declared("<WarpName name=\"3D/../../../etc/passwd\" />\r\n<PlayedTime value=\"3\" />\r\n"),
            kHall, true, "save: warp \"3D/../../../etc/passwd\" cannot be entered; the game goes on at its first warp", 0.0f, 0.0f,
            3.0 },
        HostileSave { "WarpUpOneLevel", declared("<WarpName name=\"../Test/Yard.wp\" />\r\n"), kHall, true,
            "save: warp \"../Test/Yard.wp\" cannot be entered", 0.0f, 0.0f, 0.0 },
        HostileSave { "WarpMissing", declared("<WarpName name=\"3D/Test/Cellar.wp\" />\r\n"), kHall, true,
            "save: warp \"3D/Test/Cellar.wp\" cannot be entered", 0.0f, 0.0f, 0.0 },
        HostileSave { "NoWarpName", declared("<PlayedTime value=\"4\" />\r\n"), kHall, true, "save: warp \"\" cannot be entered", 0.0f,
            0.0f, 4.0 }),
    [](auto const& info) { return info.param.name; });

// A file that is no save at all (no bytes, a declaration alone, another
// program's root element) is not loaded as a new game at the first warp: it
// is kept aside under its reason and no warp is entered.
TEST(Q4GameWorld, AFileThatIsNoSaveIsKeptAsideAndNotPlayed)
{
    G4_WORLD_OR_SKIP();
    struct Case {
        char const* label;
        std::string body;
        char const* reason;
    } const cases[] = {
        { "empty", "", "empty" },
        { "a declaration alone", declared(""), "not a save: it holds no element" },
        { "another root element", declared("<Globals><visits type=\"number\" value=\"9\" /></Globals>\r\n"),
            "not a save: its root element is <Globals>" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        Played p(world);
        ASSERT_TRUE(p.game);
        p.new_game();
        p.script.reset();
        std::filesystem::create_directories(p.backup());
        quelvara_testing::write_file(p.backup() / "1.xml", c.body);
        quelvara4_engine::game_saves::GameSaves store(p.game);
        std::string const log = quelvara_testing::warnings_while([&] { (void)store.load("1.xml"); });
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(p.game->scene(), nullptr);
        auto const told = p.game->take_unloadable_save();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->reason, c.reason);
        EXPECT_FALSE(std::filesystem::exists(p.backup() / "1.xml"));
        EXPECT_EQ(quelvara_testing::read_text(p.backup() / "1.xml.damaged"), c.body);
    }
}

// One hostile value a save, each named in its warning; the rest of the save
// loads.
HostileSave orientation(std::string name, std::string x, std::string y, std::string warning, float yaw, float pitch)
{
    return HostileSave { std::move(name),
        declared("<WarpName name=\"3D/Test/Yard.wp\" />\r\n<Orientation " + x + " " + y + " />\r\n<PlayedTime value=\"7.5\" />\r\n"),
        kYard, true, std::move(warning), yaw, pitch, 7.5 };
}

HostileSave played(std::string name, std::string value, std::string warning)
{
    return HostileSave { std::move(name),
        declared("<WarpName name=\"3D/Test/Yard.wp\" />\r\n<Orientation x=\"12.5\" y=\"10\" />\r\n<PlayedTime " + value
            + " />\r\n"),
        kYard, true, std::move(warning), 12.5f, 10.0f, 0.0 };
}

INSTANTIATE_TEST_SUITE_P(Q4GameWorldValues, Q4GameWorldHostileSave,
    ::testing::Values(orientation("Sound", "x=\"12.5\"", "y=\"10\"", "-", 12.5f, 10.0f),
        orientation("YawNaN", "x=\"NaN\"", "y=\"10\"", "save: yaw \"NaN\" is not a number; 0 is used", 0.0f, 10.0f),
        orientation("YawInf", "x=\"inf\"", "y=\"10\"", "save: yaw \"inf\" is not a number; 0 is used", 0.0f, 10.0f),
        orientation("YawMinusInf", "x=\"-inf\"", "y=\"10\"", "save: yaw \"-inf\" is not a number; 0 is used", 0.0f, 10.0f),
        orientation("YawBeyondDouble", "x=\"1e400\"", "y=\"10\"", "save: yaw \"1e400\" is not finite; 0 is used", 0.0f, 10.0f),
        orientation("YawEmpty", "x=\"\"", "y=\"10\"", "save: yaw \"\" is not a number; 0 is used", 0.0f, 10.0f),
        orientation("YawText", "x=\"north\"", "y=\"10\"", "save: yaw \"north\" is not a number; 0 is used", 0.0f, 10.0f),
        orientation("YawMissing", "", "y=\"10\"", "save: yaw is missing; 0 is used", 0.0f, 10.0f),
        orientation("YawBeyondFloat", "x=\"1e300\"", "y=\"10\"", "save: yaw \"1e300\" is beyond a full turn; 0 is used", 0.0f,
            10.0f),
        orientation("PitchNaN", "x=\"12.5\"", "y=\"-nan\"", "save: pitch \"-nan\" is not a number; 0 is used", 12.5f, 0.0f),
        orientation("PitchInf", "x=\"12.5\"", "y=\"1e400\"", "save: pitch \"1e400\" is not finite; 0 is used", 12.5f, 0.0f),
        orientation("PitchMinusInf", "x=\"12.5\"", "y=\"-1e400\"", "save: pitch \"-1e400\" is not finite; 0 is used", 12.5f,
            0.0f),
        orientation("PitchText", "x=\"12.5\"", "y=\"up\"", "save: pitch \"up\" is not a number; 0 is used", 12.5f, 0.0f),
        orientation("LongText", "x=\"" + std::string(100, 'z') + "\"", "y=\"10\"",
            "save: yaw \"" + std::string(40, 'z') + "...\" is not a number; 0 is used", 0.0f, 10.0f),
        played("PlayedNaN", "value=\"nan\"", "save: played time \"nan\" is not a number; 0 is used"),
        played("PlayedInf", "value=\"inf\"", "save: played time \"inf\" is not a number; 0 is used"),
        played("PlayedMinusInf", "value=\"-1e400\"", "save: played time \"-1e400\" is not finite; 0 is used"),
        played("PlayedBeyondDouble", "value=\"1e400\"", "save: played time \"1e400\" is not finite; 0 is used"),
        played("PlayedEmpty", "value=\"\"", "save: played time \"\" is not a number; 0 is used"),
        played("PlayedText", "value=\"an hour\"", "save: played time \"an hour\" is not a number; 0 is used"),
        played("PlayedMissing", "", "save: played time is missing; 0 is used")),
    [](auto const& info) { return info.param.name; });

// A view turned to a value that is not a number is written as 0, with a
// warning, so that the save loads back without one.
TEST(Q4GameWorld, SaveNeverWritesANumberItCannotReadBack)
{
    G4_WORLD_OR_SKIP();
    Played p(world);
    ASSERT_TRUE(p.game);
    p.new_game();
    p.game->view().yaw = std::numeric_limits<float>::quiet_NaN();
    p.game->view().pitch = std::numeric_limits<float>::infinity();
    auto globals = p.script->globals();
    ASSERT_TRUE(globals);
    quelvara_base::log::install_stderr("info");
    testing::internal::CaptureStderr();
    bool const written = p.game->save_to("3.xml", *globals);
    auto const log = testing::internal::GetCapturedStderr();
    quelvara_base::log::install_stderr("warn");
    ASSERT_TRUE(written);
    EXPECT_NE(log.find("save: the game's yaw is not finite; 0 is written"), std::string::npos) << log;
    EXPECT_NE(log.find("save: the game's pitch is not finite; 0 is written"), std::string::npos) << log;
    auto const text = quelvara_testing::read_text(p.backup() / "3.xml");
    EXPECT_NE(text.find("<Orientation x=\"0.000000\" y=\"0.000000\""), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

} // namespace

} // namespace game_game_world_test
