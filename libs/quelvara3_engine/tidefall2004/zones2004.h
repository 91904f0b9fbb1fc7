// The 2004 edition's disc-dependent sprite banks and its table of click
// zones switched by the script: the zone switching over the world file, the
// merge of switched zones into the table, and the bank file names per disc.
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
    // Replaces the whole table (a loaded save's).
    void assign(std::vector<ZoneRecord> records) { m_records = std::move(records); }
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

// Brings the world's zones to a saved table: every disabled zone is enabled
// (noted in `table`), the table becomes `saved`, and each zone whose first
// matching saved record says 0 is disabled again (noted too).
void restore_zones(quelvara2_data::wam::Wam& wam, ZoneTable& table, std::vector<ZoneRecord> saved);

// ---- Disc banks ----

// The items bank of a disc: "spr/invent0{disc}.spr".
std::string items_bank_path(std::int32_t disc);
// The subjects bank of a disc for a screen width: "spr/suj0{disc}52.spr" at
// 640, "…64.spr" at 800, "spr/suj0{disc}.spr" at 1024; none for other widths.
std::optional<std::string> subjects_bank_path(std::int32_t disc, std::uint64_t width);
inline constexpr std::string_view kFollowersBank = "spr/suiveurs.spr";

using SharedBank = std::shared_ptr<const quelvara3_data::spr::Bank>;

// What the game keeps of the discs and zones. The items, hand, subjects and
// arrows banks live with the game's drawing banks, where the view frame's
// cursor and the bag drawing read them.
struct Zones2004 {
    std::int32_t banks_disc = 0; // the disc whose banks are loaded; 0 none yet
    ZoneTable table;
};

} // namespace quelvara3_engine::tidefall2004
