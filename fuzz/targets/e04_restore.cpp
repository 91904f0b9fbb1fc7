// Fuzz target: a 2004 save restored into a small made-up 2004 installation.
// The input is the save's text. The installation's first chapter loads a
// world of two views with the click zone DOOR and a zone switched off in the
// world file; its objects DISC_1 and DISC_2 share their letters; chapter 88
// exists for the saves to name. The save is stored in the game's saves (no
// folder), loaded by name, three frames run, and the result is saved again:
// that text must read back to the same record. Nothing may crash or hang.
// The installation and the game are built once per process
// (LLVMFuzzerInitialize), the view 32 × 24 pixels, so that the frames'
// panorama drawing costs little; each input is loaded into that game, as a
// player loads a save in the middle of a game (a game that quit is built
// again), and leaves the game holding what it held before: the messages and
// event lines it made are taken, the flat cubes of the missing panoramas
// come back from the game's spare and the process's store, and the damaged
// saves kept aside stop at the store's 99 names.
#include "fuzz_input.h"

#include "quelvara3_data/tidefall2004.h"
#include "quelvara3_data/tidefall2004/save.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_script_fixtures.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

namespace fx = quelvara_test_support::q2;
using quelvara3_engine::core::Game;

quelvara3_data::Q3Files installation()
{
    fx::DefNamesWriter defs;
    defs.characters = { "NOBODY", "GUIDE" };
    defs.objects = { "NOTHING,0", "DISC_1,1", "DISC_2,2" };
    defs.subjects = { "HELLO,1" };
    for (auto name : quelvara2_engine::script::kKeyNames)
        defs.variables.emplace_back(name);
    for (auto name : { "INITPUZZLE", "STARTPUZZLE", "FINPUZZLE", "PLAYERNAME", "ENABLEZONE", "DISABLEZONE", "SPRPLEINECRAN",
             "DISABLEWARP", "TANGAGEWARP", "NUMFRAMEVIDEO", "LOADING" })
        defs.variables.emplace_back(name);
    defs.zones = { "NOZONE", "DOOR" };
    fx::WamWriter world;
    world.views.push_back({ "v1.jp6", 1, {}, { fx::WamZone { 3, 1, "DOOR", {} }, fx::WamZone { 1, 2, "", {} } } });
    world.views.push_back({ "v2.jp6", 2, {}, { fx::WamZone { 3, 1, "DOOR", {} }, fx::WamZone { 88891, 5, "", {} } } });
    auto install = std::make_shared<quelvara_data::MemFiles>();
    auto const start = fx::chapter_script({ "/INIT", "/set (MONDE=1)", "/set (CHANGEWAM=world.wam)", "/set (VUE=1)", "/FININIT" });
    install->insert("datas/Quelvara4.cfg", fx::bytes_of("Resolution = 32 24\r\n"));
    install->insert("cd0/datas/scenar/defnames.con", defs.bytes());
    install->insert("cd0/datas/scenar/chapi000.con", start);
    install->insert("cd0/datas/scenar/chapi088.con", start);
    install->insert("cd0/datas/wam/world.wam", world.bytes());
    auto source = std::make_shared<quelvara3_data::tidefall2004::Tidefall2004Source>(install);
    quelvara3_data::Q3Files files(source);
    files.set_tidefall_source(source);
    return files;
}

// The installation and the game, made once per process.
std::optional<quelvara3_data::Q3Files> g_files;
std::optional<Game> g_game;

// The game built anew and a new game started in it.
void build_game()
{
    g_game.reset();
    auto made = Game::make(*g_files);
    if (!made)
        std::abort();
    g_game.emplace(std::move(*made));
    if (!g_game->new_game())
        std::abort();
}

// As a host does after a frame, the game's messages for the player and its
// event log are taken, so that the kept game holds no more lines after an
// input than before it (libFuzzer scans the whole heap for leaks after an
// input that leaves more blocks than it found).
void hand_over(Game& g)
{
    (void)g.take_player_messages();
    (void)g.take_events();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quelvara_fuzz::quiet_logs();
    g_files.emplace(installation());
    build_game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // A game that an earlier input ended is built again.
    if (g_game->quit() || !g_game->script())
        build_game();
    Game& g = *g_game;
    if (!g.store_save("game1_1.sav", quelvara_fuzz::bytes_of(data, size)))
        std::abort();
    (void)g.load_named("game1_1.sav");
    for (int i = 0; i < 3 && !g.quit(); ++i)
        g.step(0.05 * i);
    if (!g.script()) {
        hand_over(g);
        return 0;
    }
    auto script = *g.script();
    auto const text = g.save_text(script);
    using quelvara3_data::tidefall2004_save::SaveGame2004;
    auto const read = [](std::string const& t) {
        return SaveGame2004::parse(quelvara_fuzz::bytes_of(reinterpret_cast<std::uint8_t const*>(t.data()), t.size()));
    };
    // The record reads back equal (a camera component of -0 is written
    // "-0.000000" and reads back as 0, an equal value).
    auto const again = read(text);
    if (read(again.write()) != again)
        std::abort();
    hand_over(g);
    return 0;
}
