// Fuzz target: a save of the 3D edition opened by the game object and
// restored into it: the view stays inside its bounds and the played time
// stays a finite, non-negative number whatever the save holds.
#include "fuzz_input.h"

#include "quelvara4_engine/game/game.h"
#include "quelvara_data/files.h"

#include <cmath>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    static auto const files = [] {
        auto mem = std::make_shared<quelvara_data::MemFiles>();
        mem->insert("lang.ini", quelvara_data::ByteVec { 'e', 'n' });
        return quelvara4_data::files::Q4Files(mem);
    }();
    quelvara4_engine::game::Game game(files, 768);
    game.enter_game();
    if (!game.backup().write("1.xml", std::span<const std::uint8_t>(data, size)))
        std::abort();
    auto opened = game.open_save("1.xml");
    (void)game.restore_save();
    if (opened.kind == quelvara4_script::engine::SaveOpening::Kind::Missing)
        std::abort();
    auto const& view = game.view();
    if (!(std::fabs(view.yaw) <= 360.0f) || !(view.pitch >= -55.0f && view.pitch <= 45.0f))
        std::abort();
    if (!std::isfinite(game.played_before()) || game.played_before() < 0)
        std::abort();
    // Nothing waits after a restore.
    if (game.has_pending_save() || !game.restore_save().empty())
        std::abort();
    return 0;
}
