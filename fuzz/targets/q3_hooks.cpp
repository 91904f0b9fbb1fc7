// Fuzz target: game 3's place hooks. A small made-up game-3 installation
// (definitions with the places' objects, characters, subjects and zones; one
// world file of views 1 to 120 under every place name that has hooks; the
// first and new-game chapters and the interdimension's chapter 52) is
// started, and the input drives its frames, four bytes a frame: an
// operation, two arguments and a clock step. A long input runs once, up to
// 24 frames; a short one is cycled for 8 frames. The operations set a flag
// the places read (to small, negative or huge values), move to a place and
// view (the place's world of 120 views read again), put an object in the
// hand, click a zone, re-arm the places as a load does, or close a full
// screen. A dialogue a hook starts is shown for one frame and then closed,
// as by a player who clicks through it (its pictures are drawn at the
// dialogue's full size, which would cost more than the hooks). Nothing may
// crash or hang, and no frame may run more than a bounded number of
// commands. The installation is built once per process and asks for a view
// of 32 × 24 pixels, so that a frame's panorama drawing costs little beside
// the hooks; each input starts its own game from it (the engine hands the
// debug-colour cube of the views, whose panoramas are missing, from one game
// to the next instead of filling megabytes again). Starting that game (its
// script's boot and new-game chapter, the first place's world) costs about
// as much as a dozen frames, so the frames are few.
#include "fuzz_input.h"

#include "quelvara3_engine/core/game.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_script_fixtures.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

namespace fx = quelvara_test_support::q2;
using quelvara3_engine::core::Game;

constexpr std::array<char const*, 11> kPlaces { "couloir.wam", "rhea.wam", "jardin.wam", "interdim.wam", "tourmagi.wam", "hoggar.wam",
    "cfuner.wam", "ldmorts.wam", "pmagi.wam", "paleo.wam", "mmarchd.wam" };

constexpr std::array<char const*, 20> kObjects { "COU_PORTE15G", "COU_PORTE17D", "BAG_REGIMEBANANE", "BAG_PERCHE", "CMP_OMEGA",
    "HOG_OBJ_CRANE", "PMA_CRANE", "PAL_CRANE", "LDM_CARTELIEUX", "BAG_MAP_TOUR", "CHF_ECRIN_SCARABEE", "CMP_TELECOMMANDE",
    "BAG_TELECOMMANDE", "PAL_TELECOMMANDE", "BAG_BANANE", "BAG_POT_TERRE", "BAG_PIERRES_GARDE", "INT_BULLESNETTES",
    "TAS_DEMONPLUS1", "RIEN" };

constexpr std::array<char const*, 6> kZones { "TAS_ZONE_CASESUIV", "BAG_ZONE_ECRIN", "NONE", "LDM_COFFRE_ANKH", "", "tas_zone_casesuiv" };

// The flags the places read and write, and a few past them.
constexpr std::array<std::int32_t, 64> kFlags { 17, 25, 26, 117, 128, 131, 134, 139, 144, 147, 151, 159, 605, 800, 801, 802, 803, 804,
    827, 828, 829, 866, 867, 868, 870, 871, 872, 873, 874, 875, 876, 877, 890, 891, 892, 893, 894, 895, 897, 900, 901, 906, 908, 911,
    912, 914, 918, 919, 920, 981, 982, 986, 987, 988, 990, 991, 994, 1001, 1020, 2000, 5000, 65535, 1 << 20, 0 };

constexpr std::array<std::int32_t, 16> kValues { 0, 1, 2, 3, 30, 31, 22, 15, 13, 21, 24, 18, -1, 99, INT_MAX, INT_MIN };

// The frames an input drives: its own (four bytes a frame) within these.
constexpr std::size_t kMinFrames = 8;
constexpr std::size_t kMaxFrames = 24;

// Commands a frame may run at most: the hub's set-up runs about forty.
constexpr std::size_t kMaxTraceLinesPerFrame = 4000;

quelvara3_data::Q3Files installation()
{
    fx::DefNamesWriter defs;
    defs.characters = { "PERSONNE", "INT_VIEUX", "INT_VIEILLE", "INT_DAUPHIN", "BAG_SINGE", "BAG_SOLDAT_TERRE", "BAG_SOLDAT_PIERRE",
        "BAG_SOLDAT_BOIS" };
    for (std::size_t k = 0; k < kObjects.size(); ++k)
        defs.objects.push_back(fmt::format("{},{}", kObjects[k], k));
    for (auto const* s : { "OMEGA", "VIEUX", "HUMANITE", "EXPAND", "CRANE", "HEROINE", "HOGGAR", "BAGDAD", "PALEO", "COULOIR", "DAUPHIN",
             "TARGUI", "BOSS" })
        defs.subjects.push_back(fmt::format("DIAL_INT_{},{}", s, defs.subjects.size() + 1));
    for (auto name : quelvara2_engine::script::kKeyNames)
        defs.variables.emplace_back(name);
    for (auto name : { "INITPUZZLE", "STARTPUZZLE", "FINPUZZLE", "PLAYERNAME", "ENABLEZONE", "DISABLEZONE", "SPRPLEINECRAN",
             "DISABLEWARP", "PLAYCUTANIMP", "NUMFRAMEVIDEO", "BAG_PUZZLESINGEOK" })
        defs.variables.emplace_back(name);
    defs.zones = { "AUCUNE", "TAS_ZONE_CASESUIV", "BAG_ZONE_ECRIN" };
    fx::WamWriter world;
    for (std::int32_t v = 1; v <= 120; ++v)
        world.views.push_back({ "v.hnm", v, {}, { fx::WamZone { 3, 1, "TAS_ZONE_CASESUIV", {} } } });
    auto install = std::make_shared<quelvara_data::MemFiles>();
    auto const start = fx::chapter_script({ "/INIT", "/set (MONDE=1)", "/set (CHANGEWAM=couloir.wam)", "/set (VUE=15)", "/FININIT" });
    install->insert("Datas/Quelvara3.cfg", fx::bytes_of("Resolution = 32 24\r\n"));
    install->insert("Datas/scenar/defnames.con", defs.bytes());
    install->insert("Datas/scenar/chapi000.con", start);
    install->insert("Datas/scenar/chapi088.con", start);
    install->insert("Datas/scenar/chapi052.con", fx::chapter_script({ "/INIT", "/FININIT" }));
    auto const wam = world.bytes();
    for (auto const* place : kPlaces)
        install->insert(fmt::format("Datas/wam/{}", place), wam);
    return quelvara3_data::Q3Files(install);
}

quelvara3_data::Q3Files const& shared_installation()
{
    static quelvara3_data::Q3Files const files = installation();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    auto made = Game::make(shared_installation());
    if (!made)
        return 0;
    Game& g = *made;
    if (!g.new_game())
        return 0;
    g.start_trace();
    double now = 1.0;
    std::size_t const frames = std::clamp((size + 3) / 4, kMinFrames, kMaxFrames);
    for (std::size_t frame = 0; frame < frames && !g.quit(); ++frame) {
        auto const at = [&](std::size_t k) { return data[(4 * frame + k) % size]; };
        std::uint8_t const op = at(0), a = at(1), b = at(2);
        switch (op % 8) {
        case 0:
        case 1:
            g.run_command(fmt::format("(FLAG{}={})", kFlags[a % kFlags.size()], kValues[b % kValues.size()]));
            break;
        case 2:
            g.run_command(fmt::format("(CHANGEWAM={})", kPlaces[a % kPlaces.size()]));
            g.run_command(fmt::format("(VUE={})", 1 + b % 120));
            break;
        case 3:
            g.run_command(fmt::format("(VUE={})", 1 + b % 120));
            break;
        case 4:
            g.run_command(fmt::format("(OBJETENMAIN={})", kObjects[a % kObjects.size()]));
            break;
        case 5:
            g.zone_hook(3 + a % 4, b % 3, kZones[b % kZones.size()]);
            break;
        case 6:
            g.puzzles().rearm_all();
            break;
        default:
            g.stop_screen();
            if (a & 1)
                g.puzzles().tower.gboy_result = b % 8;
            break;
        }
        std::size_t const before = g.trace() ? g.trace()->size() : 0;
        now += 0.01 * (1 + at(3) % 8);
        g.step(now);
        if (g.mode() == quelvara3_engine::core::Mode::Dialog)
            g.close_dialog();
        std::size_t const after = g.trace() ? g.trace()->size() : 0;
        if (after - before > kMaxTraceLinesPerFrame)
            std::abort();
        // The trace is only for the count above: keep it short.
        if (after > 100000)
            g.start_trace();
    }
    return 0;
}
