// Fuzz target: the set pieces' state of a game-2 save record turned hostile,
// then view entries, zone clicks and frames in the set pieces' views. The
// input's first 39 bytes overwrite save blocks 26 (the active puzzle), 32
// (the cross's place), 31 (the ogham stones), 29 (the ring's frame), 28
// (the ring's pending steps) and 30 (the skull record), the next 63 bytes
// the marble grids' blocks 20 to 25, in this order, of the record of a
// started game, which is then loaded; every following three bytes pick a
// view, a zone kind and a zone value, and the view is entered, the zone
// clicked, one engine tick and one tick hook run. The game is a small
// made-up installation whose views are named like the set pieces' ("ir",
// "ss", "yu", "sh", "qv", "ch", "la", "ti"), with the souls of the
// labyrinth; nothing may crash, hang or allocate without bound. The
// installation, the booted game and its started record are made once per
// process (LLVMFuzzerInitialize); each input is loaded into that game, as a
// player loads a save in the middle of a game (a game that quit is booted
// again).
#include "fuzz_input.h"

#include "quelvara2_data/save.h"
#include "quelvara2_engine/engine/engine.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_script_fixtures.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>

namespace {

namespace fx = quelvara_test_support::q2;
using quelvara2_engine::engine::Engine;

struct PuzzleView {
    char const* panorama;
    std::int32_t number;
};
constexpr PuzzleView kViews[] = { { "ir002.hnm", 2 }, { "ir006.hnm", 6 }, { "ir073.hnm", 73 }, { "ss005.hnm", 5 }, { "ss013.hnm", 13 },
    { "ss031.hnm", 31 }, { "yu121.hnm", 121 }, { "yu122.hnm", 122 }, { "yu402.hnm", 402 }, { "sh001.hnm", 1 }, { "yu055.hnm", 55 },
    { "yu064.hnm", 64 }, { "yu075.hnm", 75 }, { "qv016.hnm", 16 }, { "qv003.hnm", 3 }, { "ch040.hnm", 40 },
    { "ch064.hnm", 64 }, { "ir042.hnm", 42 }, { "la024.hnm", 24 }, { "la037.hnm", 37 }, { "ti010.hnm", 10 }, { "ss007.hnm", 7 } };
constexpr std::int32_t kKinds[] = { 1, 2, 3, 4, 50, 88888, -1 };
constexpr char const* kZoneNames[] = { "AXE_5ROUES3", "AXE_5ROUES", "CLIC_DRAGON", "CLIC_NUAGE_GAUCHE", "ClicTezStatue", "", "TORTUE_GAUCHE",
    "TORTUE_DROITE", "SOL_FIGUR3", "SOL_FIGUR", "SOL_FIGURZ", "CRANE_ZONE", "ZONE_CHA" };

// Object entities of the set pieces, with a two-frame animation in a view.
constexpr std::pair<char const*, std::int32_t> kAnimated[] = { { "CROIXBRIGIT_SPRITE", 2 }, { "OGHAM_SPRITE", 6 }, { "COFFRE_CHINE", 5 },
    { "BAGUETTE", 5 }, { "Etoiles_Puz", 121 }, { "DISQUE1", 13 }, { "DISQUE2", 13 }, { "DRAGON_NUAGE", 31 },
    { "SPW_BASE5A", 55 }, { "SPW_BASE5B", 64 }, { "SPW_BASE5C", 75 }, { "ANNEAU_GRAVE", 40 },
    { "CRANE_SPRITE", 42 }, { "OB_FIG6HERBE", 7 } };
// The souls' states: letter 'A' and the numbers of the labyrinth's patterns.
constexpr std::pair<std::uint32_t, std::uint32_t> kSoulStates[] = { { 3, 510 }, { 2, 510 }, { 1, 509 }, { 2, 509 }, { 1, 510 } };

quelvara2_data::Q2Files installation()
{
    fx::DefNamesWriter defs;
    defs.characters = { "DUMMY", "TEZ_STATUE", "POETE_ASSIS", "AME1", "AME2", "AME3", "AME4", "FIGURINE1", "FIGURINE2", "FIGURINE3", "FIGURINE4",
        "FIGURINE5", "GDP_CORPS_V1" };
    defs.objects = { "NOTHING,0", "CROIX_BRIGID,7", "COUTEAU_AILILL,9", "ETOILE102,3", "ETOILE115,4", "OB_FIG1HERBE,5", "CRANE_PUIT,6",
        "MANDALA_CHINE,8" };
    for (auto const& [name, view] : kAnimated)
        defs.objects.emplace_back(std::string(name) + ",2");
    defs.subjects = { "SUBJ_A,11" };
    for (auto name : quelvara2_engine::script::kKeyNames)
        defs.variables.emplace_back(name);
    for (auto name : { "FINCROIX", "FINOGHAM", "FINMERLE", "frame_coffre_chine", "BAGUETTE_PRISE", "etoiles_fini", "etat_etoile0",
             "Perle_cachee", "Num_sequence_dragon", "Time_nuage_transparent", "State_nuages_bas", "pos_roue1", "findisque1", "NbLucioleAllumed",
             "OrdreMandala1", "OrdreMandala4", "resetmaya1", "resetmaya3", "finmaya1", "finmaya2", "finmaya3", "EnergieJoueur", "pos_statue1",
             "pos_statue6", "etat5statues", "NbMandalaPosed", "OrdreMandala5" })
        defs.variables.emplace_back(name);
    defs.zones = { "NOZONE", "PRENDRE_BAGUETTE", "ClicTezStatue", "TORTUE_GAUCHE", "TORTUE_DROITE", "SOL_FIGUR3", "CRANE_ZONE", "ZONE_CHA" };
    fx::WamWriter world;
    for (auto const& v : kViews)
        world.views.push_back({ v.panorama, v.number, {}, { fx::WamZone { 3, 1, "PRENDRE_BAGUETTE", {} } } });
    auto install = std::make_shared<quelvara_data::MemFiles>();
    std::int32_t id = static_cast<std::int32_t>(defs.objects.size() - std::size(kAnimated));
    for (auto const& [name, view] : kAnimated) {
        std::string const code = fmt::format("E{:03}", id);
        std::array<std::uint32_t, 12> state {};
        state[0] = 'A';
        state[1] = 1;
        state[2] = static_cast<std::uint32_t>(view);
        state[10] = 1;
        world.entities.push_back({ name, code, id, 2, { state } });
        install->insert(fmt::format("datas_q2/spw/{}A1{:03}000.SPW", code, view), fx::spw_bytes(2));
        ++id;
    }
    // The four souls, owned by "AME1" to "AME4" (characters 3 to 6).
    for (std::int32_t k = 0; k < 4; ++k) {
        std::string const code = fmt::format("SOU{}", k);
        fx::WamEntity soul { fmt::format("1{}", char('a' + k)), code, 3 + k, 1, {} };
        for (auto [first, second] : kSoulStates) {
            std::array<std::uint32_t, 12> state {};
            state[0] = 'A';
            state[1] = first;
            state[2] = second;
            soul.states.push_back(state);
            install->insert(fmt::format("datas_q2/spw/{}A{}{:03}000.SPW", code, first, second), fx::spw_bytes(3));
        }
        world.entities.push_back(std::move(soul));
    }
    install->insert("scenar/defnames.con", defs.bytes());
    install->insert("scenar/chapi000.con", fx::chapter_script({ "/INIT", "/set (CHANGEWAM=bigile1.wam)", "/set (VUE=2)", "/FININIT" }));
    install->insert("wam/bigile1.wam", world.bytes());
    auto disc = std::make_shared<quelvara_data::MemFiles>();
    disc->insert(quelvara2_data::disc_marker(1), { 'd', 'i', 's', 'c' });
    for (auto const& v : kViews)
        disc->insert(std::string("datas_q2/warp/") + v.panorama, fx::warp_film());
    return quelvara2_data::Q2Files(install, { { "disc1", disc } });
}

// The game booted over the installation and the record of its new game,
// made once per process.
std::unique_ptr<Engine> g_engine;
std::optional<quelvara2_data::save::SaveData> g_started;

// The game booted anew and a new game started in it.
void boot_game()
{
    g_engine.reset();
    auto booted = Engine::boot(installation(), 0, 640, 480);
    if (!booted)
        std::abort();
    g_engine = std::move(*booted);
    if (!g_engine->start_new_game())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quelvara_fuzz::quiet_logs();
    boot_game();
    g_started.emplace(g_engine->save_data());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto input = quelvara_fuzz::bytes_of(data, size);
    if (g_engine->quit_requested())
        boot_game();
    auto& e = *g_engine;
    // The hostile blocks, over the started game's record.
    auto record = *g_started;
    std::size_t at = 0;
    for (std::size_t block : std::initializer_list<std::size_t> { 26, 32, 31, 29, 28, 30, 20, 21, 22, 23, 24, 25 }) {
        auto bytes = record.entry_mut(block);
        std::size_t const n = std::min(bytes.size(), input.size() - at);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, bytes.begin());
        at += n;
    }
    (void)e.load_data(record);
    // At most 64 steps of a view, a click and a tick.
    for (int step = 0; step < 64 && at + 3 <= input.size(); ++step, at += 3) {
        auto const& view = kViews[input[at] % std::size(kViews)];
        e.run_command(fmt::format("(VUE={})", view.number));
        std::int32_t const kind = kKinds[input[at + 1] % std::size(kKinds)];
        std::int32_t const value = static_cast<std::int8_t>(input[at + 2]) * (input[at + 1] >= 128 ? 1 << 24 : 1);
        char const* name = kZoneNames[input[at + 2] % std::size(kZoneNames)];
        quelvara2_data::wam::Zone const zone { kind, value, *name ? std::optional<std::string>(name) : std::nullopt, {} };
        (void)e.puzzle_hooks(input[at + 1] % 4, zone);
        e.tick();
        (void)e.puzzle_tick();
    }
    auto again = e.save_data();
    if (again.bytes().size() != quelvara2_data::save::kSaveSize)
        std::abort();
    return 0;
}
