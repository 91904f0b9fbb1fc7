// The frame animation of a place's sprite rows.
#include "quelvara_data/sprite_anim.h"

#include <vector>

namespace quelvara_data::sprite_anim {

namespace {

// A frame count of 0 is refused because frame 0 would equal it and wrap on every call, reporting a
// change each time.
bool animated(sprite_list::SpritePlaceEntry const& row, bool id_limit)
{
    bool loops = row.kind == 1 || row.kind == 2 || row.kind > 4;
    return row.shown && row.frame_count != 0 && loops && (!id_limit || row.id < 512);
}

} // namespace

bool animate_place_sprites(std::span<sprite_list::SpritePlaceEntry> rows, std::int16_t place,
    std::size_t wsprframe_row, std::uint32_t tick, AnimSlots& slots, std::int32_t& wsprframe, bool id_limit)
{
    std::vector<std::size_t> here;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].place == place)
            here.push_back(i);
    }
    bool changed = false;
    // Slots go by a row's position within its place, not its index in rows; rows beyond the last
    // slot stand still.
    for (std::size_t k = 0; k < here.size() && k < slots.size(); ++k) {
        auto& row = rows[here[k]];
        if (!animated(row, id_limit))
            continue;
        // Read before this row steps, so it can hold the frame from before the step.
        wsprframe = wsprframe_row < here.size() ? rows[here[wsprframe_row]].frame : 0;
        if (tick - slots[k] >= kTicksPerFrame) {
            slots[k] = tick;
            row.frame += 1;
            changed = true;
        }
        // With 4 frames, frame 3 steps to 4 and returns to 0 in the same call.
        if (row.frame >= 0 && static_cast<std::uint32_t>(row.frame) == row.frame_count) {
            row.frame = 0;
            wsprframe = 0;
            // Kind 2 plays through once: hidden here, it no longer passes animated().
            if (row.kind == 2)
                row.shown = false;
            changed = true;
        }
    }
    return changed;
}

} // namespace quelvara_data::sprite_anim
