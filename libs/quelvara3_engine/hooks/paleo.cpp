// The prehistoric place: the shared helpers of its puzzles and the river's
// bear and salmon. The hunt, the tiger, the wolves and the altar live in
// paleo_hunt.cpp, paleo_tiger.cpp, paleo_wolves.cpp and paleo_altar.cpp.
#include "quelvara3_engine/hooks/paleo.h"

#include "quelvara3_engine/hooks/hx.h"
#include "quelvara3_engine/hooks/paleo_common.h"

namespace quelvara3_engine::core::hooks {

// TEMPORARY until the shared slot lookup comes.
place_anim::Slot* first_slot(Hx& hx, std::int32_t id)
{
    auto slots = const_cast<place_anim::Slots&>(hx.game.slots()).slots();
    for (auto& s : slots)
        if (s.owner_id == id)
            return &s;
    return nullptr;
}

place_anim::Slot* nth_slot(Hx& hx, std::int32_t id, std::size_t k)
{
    auto slots = const_cast<place_anim::Slots&>(hx.game.slots()).slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].owner_id != id)
            continue;
        std::size_t before = 0;
        for (std::size_t j = 0; j < i; ++j)
            if (slots[j].owner_id == id && slots[j].owner_kind == slots[i].owner_kind)
                ++before;
        if (before == k)
            return &slots[i];
    }
    return nullptr;
}

} // namespace quelvara3_engine::core::hooks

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

void load_width_bank(Hx& hx, std::string_view stem, std::string_view ext, SharedBank& bank, std::string& name)
{
    std::int32_t const w = hx.width();
    std::string file;
    if (w == 640 || w == 800)
        file = fmt::format("{}{}.spr", stem, w);
    else if (w == 1024)
        file = fmt::format("{}1024.{}", stem, ext);
    else
        return;
    bank = hx.game.screen_bank(file);
    name = fmt::format("spr\\{}", file);
}

void restart_slot(Hx& hx, place_anim::Slot& slot)
{
    slot.frame = 0;
    slot.clickable = 0;
    slot.playing = 1;
    slot.start = hx.now();
}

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
        stop_if_ended(*s);
    if (has_salmon) {
        if (auto* f = nth_slot(hx, salmon, 0))
            stop_if_ended(*f);
    }
}

} // namespace quelvara3_engine::core::hooks::paleo
