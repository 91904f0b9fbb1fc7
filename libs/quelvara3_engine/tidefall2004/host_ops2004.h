// The state of the 2004 edition's script host operations in the game-3
// engine: the switched click zones, the full-screen sprite, the view turn
// switch and the keys the puzzles read.
#pragma once

#include "quelvara2_data/wam.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_data/tidefall2004/save.h"

#include <array>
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

// The puzzles' key positions: each holds the Windows virtual-key code of
// its key, 0 or 255 where no key sits. Position 1 is Escape, 2 to 11 the
// digits 1 to 9 and 0, 28 Return, 59 to 68 F1 to F10, 108 to 115 the
// arrows and the keys around them.
inline constexpr std::array<std::uint8_t, 124> kKeyPositions = {
    0, 27, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 255, 255, 8, 9, 81, 87, 69, 82,
    84, 89, 85, 73, 79, 80, 255, 255, 13, 162, 65, 83, 68, 70, 71, 72, 74, 75, 76, 255,
    255, 255, 160, 255, 90, 88, 67, 86, 66, 78, 77, 255, 255, 255, 161, 106, 164, 32, 20, 112,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 144, 145, 103, 104, 105, 109, 100, 101, 102, 107, 97,
    98, 99, 96, 110, 122, 123, 124, 125, 126, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 108, 163, 110, 111, 255, 165, 36, 38, 33, 37, 39, 35, 40, 34, 45, 46, 91, 92,
    93, 17, 18, 16,
};

// The virtual-key code of Control, whose state the puzzles read apart.
inline constexpr std::uint8_t kVkControl = 17;

// The key position of a virtual-key code: the highest position holding it
// (a code listed twice takes its later place); 0 for a code no position holds.
std::uint8_t key_position(std::uint8_t vk);

// The keyboard as the 2004 puzzles see it.
struct Keys2004 {
    std::array<std::uint8_t, 256> down {}; // per virtual-key code: 1 pressed, 0 released
    std::uint8_t code = 0;                 // the key position of the last press; 0 after a release
    std::uint8_t ctrl = 0;                 // Control held

    // A press (value not 0) or release (0) of a virtual key.
    void key(std::uint8_t vk, std::uint8_t value);
};

struct HostOps2004 {
    ZoneTable zones;
    std::optional<FullScreenSprite> full_screen_sprite;
    bool view_turn_off = false; // views keep the camera instead of turning to their start angles
    Keys2004 keys;
};

} // namespace quelvara3_engine::tidefall2004
