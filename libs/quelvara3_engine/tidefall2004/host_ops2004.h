// The state of the 2004 edition's script host operations in the game-3
// engine: the switched click zones, the full-screen sprite and the view
// turn switch.
#pragma once

#include "quelvara2_data/wam.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_data/tidefall2004/save.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara3_engine::tidefall2004 {

// A click zone's value at or above this marks it disabled.
inline constexpr std::int32_t kZoneDisabled = 88888;

// One switched zone: (number, base value, view id) and its state (1 on, 0 off),
// as the save stores it.
using ZoneRecord = quelvara3_data::tidefall2004_save::ZoneEntry;

// The zones the script switched, one record per zone.
class ZoneTable {
public:
    // Merges noted records in order: a record of a known zone sets that
    // entry's state, any other is appended.
    void merge(std::span<const ZoneRecord> notes);
    std::vector<ZoneRecord> const& records() const { return m_records; }

private:
    std::vector<ZoneRecord> m_records;
};

// Switches the zones of the views `in_view` accepts and `wanted` picks:
// enabling subtracts the mark from disabled ones, disabling adds it to
// enabled ones. Returns the records of the zones changed, in order.
template<class InView, class Wanted>
std::vector<ZoneRecord> switch_zones(quelvara2_data::wam::Wam& wam, bool enable, InView in_view, Wanted wanted)
{
    std::vector<ZoneRecord> notes;
    for (auto& place : wam.places) {
        for (auto& view : place.views) {
            if (!in_view(view))
                continue;
            for (auto& zone : view.zones) {
                if (!wanted(zone))
                    continue;
                if (enable && zone.kind >= kZoneDisabled) {
                    zone.kind -= kZoneDisabled;
                    notes.push_back({ zone.id, zone.kind, view.number, 1 });
                } else if (!enable && zone.kind < kZoneDisabled) {
                    notes.push_back({ zone.id, zone.kind, view.number, 0 });
                    zone.kind += kZoneDisabled;
                }
            }
        }
    }
    return notes;
}

// The sprite the script shows over the whole screen.
struct FullScreenSprite {
    std::string name; // as the script gave it
    std::shared_ptr<const quelvara3_data::spr::Bank> bank;
};

struct HostOps2004 {
    ZoneTable zones;
    std::optional<FullScreenSprite> full_screen_sprite;
    bool view_turn_off = false; // views keep the camera instead of turning to their start angles
};

} // namespace quelvara3_engine::tidefall2004
