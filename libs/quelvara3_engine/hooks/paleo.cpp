// The prehistoric place: the shared helpers of its puzzles and the river's
// bear and salmon. The hunt, the tiger, the wolves and the altar live in
// paleo_hunt.cpp, paleo_tiger.cpp, paleo_wolves.cpp and paleo_altar.cpp.
#include "quelvara3_engine/hooks/paleo.h"

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/paleo_common.h"

namespace quelvara3_engine::core::hooks::paleo {

namespace {

// Views whose river has a salmon, and which salmon.
std::string_view salmon_of(std::int32_t v)
{
    bool const first = (v >= 25 && v <= 29) || v == 31 || (v >= 35 && v <= 39) || v == 44 || v == 48 || v == 51;
    if (first)
        return "PAL_FLYINGSALMON";
    if (v >= 40 && v <= 43)
        return "PAL_FLYINGSALMON2";
    return {};
}

} // namespace

State& state(Hx& hx) { return hx.puzzles().paleo; }

void trace_lock(Hx& hx, bool locked)
{
    hx.game.tr(locked ? "lock 1" : "lock 0");
    hx.set_camera_lock(locked);
}

void close_bank(Game& game, std::string_view name) { game.tr(fmt::format("sprclose {}", name)); }

// ---- The river ----

void frame_common(Hx& hx)
{
    std::int32_t const r = hx.game.script_rand() & 1023;
    if (r < 8)
        hx.run("(PlaySound=202)");
    else if (r > 8 && r < 16)
        hx.run("(PlaySound=203)");

    std::int32_t const v = hx.view();
    std::int32_t const bear = hx.character("PAL_OURS");
    std::int32_t const splash = hx.obj(v >= 40 && v <= 43 ? "PAL_GERBEOURS2" : "PAL_GERBEOURS");
    std::string_view const salmon_name = salmon_of(v);
    bool const has_salmon = !salmon_name.empty();
    std::int32_t const salmon = has_salmon ? hx.obj(salmon_name) : -1;

    // The bear at the start of its sequence makes the splash, and perhaps
    // a salmon leap.
    if (auto const* b = nth_slot(hx, bear, 1); b && b->playing == 1 && b->visible && b->frame == 0) {
        if (auto* s = nth_slot(hx, splash, 0); s && s->playing != 1)
            restart_slot(hx, *s);
        if (has_salmon) {
            if (auto* f = nth_slot(hx, salmon, 0); f && f->playing != 1 && (hx.game.script_rand() & 1022) <= 509)
                restart_slot(hx, *f);
        }
    }

    if (auto* s = nth_slot(hx, splash, 0))
        stop_slot_if_ended(*s);
    if (has_salmon) {
        if (auto* f = nth_slot(hx, salmon, 0))
            stop_slot_if_ended(*f);
    }
}

} // namespace quelvara3_engine::core::hooks::paleo
