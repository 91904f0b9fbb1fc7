// The 2004 edition's switched click zones and the reload of its
// disc-dependent sprite banks.
#include "quelvara3_engine/tidefall2004/zones2004.h"

#include "quelvara3_engine/core/game.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::tidefall2004 {

void ZoneTable::merge(std::span<const ZoneRecord> notes)
{
    for (auto const& note : notes) {
        // The search also covers records appended earlier in the same call, so repeated notes for
        // one zone end as a single record with the last state.
        auto const same = std::ranges::find_if(m_records, [&](ZoneRecord const& r) {
            return r.id == note.id && r.type == note.type && r.vue == note.vue;
        });
        if (same != m_records.end())
            same->etat = note.etat;
        else
            m_records.push_back(note);
    }
}

void restore_zones(quelvara2_data::wam::Wam& wam, ZoneTable& table, std::vector<ZoneRecord> saved)
{
    auto const all = [](auto const&) { return true; };
    // Every mark has to come off first: the matching below compares a zone's value with the base
    // value in the records, and a disabled zone would still carry the extra 88888.
    table.merge(switch_zones(wam, true, all, all));
    table.assign(std::move(saved));
    // The zones to switch off, each (number, value, view) once, taken from
    // the world's zones in order and matched against the table.
    std::vector<ZoneRecord> off;
    for (auto const& place : wam.places) {
        for (auto const& view : place.views) {
            for (auto const& zone : view.zones) {
                // The saved table is taken as it is and may name a zone more than once; only the
                // first match decides. A zone without a record stays enabled.
                auto const first = std::ranges::find_if(table.records(), [&](ZoneRecord const& r) {
                    return r.id == zone.id && r.type == zone.kind && r.vue == view.number;
                });
                if (first == table.records().end() || first->etat != 0)
                    continue;
                ZoneRecord const key { zone.id, zone.kind, view.number, 0 };
                // The keys are collected before anything is switched, because switching changes
                // the values being compared: 12 becomes 88900. One key switches every zone that
                // shares it, so a duplicate would find nothing left to do.
                if (std::ranges::find(off, key) == off.end())
                    off.push_back(key);
            }
        }
    }
    for (auto const& key : off) {
        // The merge meets the same first record, whose state is already 0, so the table still
        // equals the saved one afterwards.
        table.merge(switch_zones(
            wam, false, [&](quelvara2_data::wam::View const& v) { return v.number == key.vue; },
            [&](quelvara2_data::wam::Zone const& z) { return z.id == key.id && z.kind == key.type; }));
    }
}

std::string items_bank_path(std::int32_t disc) { return fmt::format("spr/invent0{}.spr", disc); }

std::optional<std::string> subjects_bank_path(std::int32_t disc, std::uint64_t width)
{
    // Only these exact widths have a bank: disc 2 at width 800 gives "spr/suj0264.spr".
    switch (width) {
    case 640:
        return fmt::format("spr/suj0{}52.spr", disc);
    case 800:
        return fmt::format("spr/suj0{}64.spr", disc);
    case 1024:
        return fmt::format("spr/suj0{}.spr", disc);
    default:
        return std::nullopt;
    }
}

} // namespace quelvara3_engine::tidefall2004

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

void Game::disc_banks_reload_2004()
{
    std::int32_t const disc = m_current_cd;
    if (disc == 0 || disc == m_zones2004.banks_disc)
        return;
    // Recorded before loading, so a bank that fails is not tried again on each call, only after
    // the disc changes.
    m_zones2004.banks_disc = disc;
    // An unreadable file and one that does not parse both end in the same warning and a null bank.
    auto const load = [&](std::string const& path) -> draw::SharedBank {
        if (auto bytes = m_files.read(path)) {
            if (auto bank = quelvara3_data::spr::Bank::parse(*bytes, m_surface.is32()))
                return std::make_shared<const quelvara3_data::spr::Bank>(std::move(*bank));
        }
        note(Level::Warn, "{}: not found", path);
        return nullptr;
    };
    auto& banks = m_draw.banks;
    banks.objects = load(tidefall2004::items_bank_path(disc));
    banks.in_hand = banks.objects;
    if (auto const subjects = tidefall2004::subjects_bank_path(disc, m_view_w))
        banks.subjects = load(*subjects);
    else
        banks.subjects.reset();
    // The arrows do not depend on the disc, so a bank already loaded is kept across disc changes.
    if (!banks.arrows)
        banks.arrows = load(std::string(draw::kArrowsBank));
    followers_bank_reload_2004();
}

} // namespace quelvara3_engine::core
