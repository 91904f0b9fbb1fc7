// The place hooks' slot lookup and control, and the width-chosen puzzle banks.
#include "quelvara3_engine/hooks/slots.h"

namespace quelvara3_engine::core::hooks {

// Finds an owner's slots in the view's list and changes their play state. The lookups return
// pointers into that list, which the start, stop and restart functions then modify in place. The
// width-chosen bank loader stands apart and touches no slot.
place_anim::Slot* first_slot(Hx& hx, std::int32_t id)
{
    for (auto& slot : hx.game.place_slots().slots())
        if (slot.owner_id == id)
            return &slot;
    return nullptr;
}

place_anim::Slot* nth_slot(Hx& hx, std::int32_t id, std::int32_t k)
{
    if (k < 0)
        return nullptr;
    auto const slots = hx.game.place_slots().slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].owner_id != id)
            continue;
        // Counts earlier slots of the same id and kind. With kinds 1, 2, 1 under one id, k = 0
        // gives the first slot and k = 1 the third.
        std::int32_t before = 0;
        for (std::size_t j = 0; j < i; ++j)
            if (slots[j].owner_id == id && slots[j].owner_kind == slots[i].owner_kind)
                ++before;
        if (before == k)
            return &slots[i];
    }
    return nullptr;
}

void restart_slot(Hx& hx, place_anim::Slot& slot)
{
    slot.frame = 0;
    slot.clickable = 0;
    slot.playing = 1;
    slot.start = hx.now();
}

void stop_slot(place_anim::Slot& slot) { slot.playing = 0; }

void start_slot(place_anim::Slot& slot) { slot.playing = 1; }

void stop_slot_if_ended(place_anim::Slot& slot)
{
    if (slot.playing == 1 && slot.ended) {
        slot.playing = 0;
        // Cleared so that a later start isn't stopped at once by the old end.
        slot.ended = false;
    }
}

bool load_width_bank(Hx& hx, std::string_view stem, WidthExt ext, draw::SharedBank& bank, std::string& name)
{
    std::string file;
    switch (hx.width()) {
    case 640:
    case 800:
        file = fmt::format("{}{}.spr", stem, hx.width());
        break;
    case 1024:
        file = fmt::format("{}1024.{}", stem, ext == WidthExt::Upper ? "SPR" : "spr");
        break;
    default:
        // Leaves bank and name untouched.
        return false;
    }
    bank = hx.game.screen_bank(file);
    name = fmt::format("spr\\{}", file);
    return true;
}

} // namespace quelvara3_engine::core::hooks
