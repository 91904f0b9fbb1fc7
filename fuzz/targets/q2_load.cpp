// Fuzz target: a game-2 save file loaded into a booted game. The input is
// the slot file (packed "ZAPFILE 1.0" or a raw record); the game is a small
// made-up installation whose first chapter enters "tibet.wam" and whose
// chapters 1 and 46 exist, the second without a start. A record that reads
// goes through `Engine::load_data`, then three frames and a save of the
// result; nothing may crash, hang or allocate without bound.
#include "fuzz_input.h"

#include "quelvara2_data/save.h"
#include "quelvara2_engine/engine/engine.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/q2_script_fixtures.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <memory>

namespace {

namespace fx = quelvara_test_support::q2;
using quelvara2_engine::engine::Engine;

quelvara2_data::Q2Files installation()
{
    fx::DefNamesWriter defs;
    defs.characters = { "DUMMY", "HERO" };
    defs.objects = { "NOTHING,0", "KEY,5" };
    defs.subjects = { "SUBJ_A,11" };
    for (auto name : quelvara2_engine::script::kKeyNames)
        defs.variables.emplace_back(name);
    for (auto name : { "MYVAR", "VignetteSave", "UDADA", "FRAMECHEVAL" })
        defs.variables.emplace_back(name);
    defs.zones = { "NOZONE", "DOOR" };
    fx::WamWriter world;
    world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 1, "DOOR", {} } } });
    world.views.push_back({ "v2.hnm", 2, {}, { fx::WamZone { 1, 1, "", {} } } });
    auto install = std::make_shared<quelvara_data::MemFiles>();
    install->insert("scenar/defnames.con", defs.bytes());
    install->insert("scenar/chapi000.con", fx::chapter_script({ "/INIT", "/set (CHANGEWAM=tibet.wam)", "/set (VUE=1)", "/FININIT" }));
    install->insert("scenar/chapi001.con", fx::chapter_script({ "/INIT", "/set (MYVAR=1)", "/FININIT", "/1", "/con (MYVAR=2)" }));
    install->insert("scenar/chapi046.con", fx::chapter_script({ "/1", "/con (MYVAR=3)" }));
    install->insert("wam/tibet.wam", world.bytes());
    install->insert("wam/chine.wam", world.bytes());
    auto disc = std::make_shared<quelvara_data::MemFiles>();
    disc->insert(quelvara2_data::disc_marker(1), { 'd', 'i', 's', 'c' });
    disc->insert("datas_q2/warp/v1.hnm", fx::warp_film());
    disc->insert("datas_q2/warp/v2.hnm", fx::warp_film({ 20, 10, 0, -10, -20, -30 }));
    return quelvara2_data::Q2Files(install, { { "disc1", disc } });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto record = quelvara2_data::save::read_save(quelvara_fuzz::bytes_of(data, size));
    if (!record)
        return 0;
    auto booted = Engine::boot(installation(), 0, 640, 480);
    if (!booted)
        std::abort();
    auto& e = **booted;
    if (!e.start_new_game())
        std::abort();
    (void)e.load_data(record->first);
    std::vector<std::uint16_t> frame(800 * 600);
    for (int i = 0; i < 3 && !e.quit_requested(); ++i) {
        e.set_clock(0.02 * i);
        e.pass(std::span(frame).first(static_cast<std::size_t>(e.screen_w() * e.screen_h())));
    }
    auto again = e.save_data();
    if (again.bytes().size() != quelvara2_data::save::kSaveSize)
        std::abort();
    return 0;
}
