// Game 3's bag bar along the bottom of the frame (the objects carried in
// the current world, the scroll arrows and the bar picture, faded in and
// out together), where the pointer lies on it, and the object label written
// beside the pointer. The 2004 edition shares the geometry and the label.
#pragma once

#include "quelvara2_engine/script/script.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_engine/inventory/aff.h"
#include "quelvara3_engine/text/layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara3_engine::inventory {

using quelvara2_engine::script::BagEntry;

// The bag entries taken in `world`, in bag order.
std::vector<BagEntry> shown(std::span<const BagEntry> bag, std::int32_t world);

// The objects bank of a world's bar: "HoggarObjets.spr" (1), "LDMObjets.spr",
// "BagdadObjets.spr", "PaleoObjets.spr", "InterObjets.spr" (5), any other
// "Objets.spr".
std::string_view objects_bank_name(std::int32_t world);

// The banks the bar draws from; each may be missing.
struct BarBanks {
    quelvara3_data::spr::Bank const* interface = nullptr; // sprite 0: the bar picture
    quelvara3_data::spr::Bank const* objects = nullptr;   // the world's objects
    quelvara3_data::spr::Bank const* arrows = nullptr;    // "fleche.SPR": 0 back, 1 forward
};

// Draws the bar into a W × H frame from entry `first` at `opacity`: the
// objects centred along y = H − 40, the arrows at y = H − 110, the bar
// picture centred on (W/2, H − 39); one record a drawing, in that order.
template<class P>
std::vector<Aff> draw_items(std::span<P> pixels, std::uint64_t width, std::uint64_t height, BarBanks const& banks,
    std::span<const BagEntry> entries, std::uint64_t first, float opacity, std::string_view objects_name);

extern template std::vector<Aff> draw_items(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, BarBanks const&,
    std::span<const BagEntry>, std::uint64_t, float, std::string_view);
extern template std::vector<Aff> draw_items(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, BarBanks const&,
    std::span<const BagEntry>, std::uint64_t, float, std::string_view);

// ---- Where the pointer lies on the bar ----

// The bar's band is y > H − 78; entries start at `left` and are `entry`
// pixels wide, `visible` of them at once.
struct BarGeometry {
    std::int32_t left = 0;
    std::int32_t entry = 80;
    std::int32_t visible = 0;
    friend bool operator==(BarGeometry const&, BarGeometry const&) = default;
};

// The geometry of game 3 or of the 2004 edition at a view width.
BarGeometry bar_geometry(bool edition2004, std::uint64_t width);

// Whether (x, y) lies in the bar's band of a frame of height H.
bool in_band(std::int32_t y, std::uint64_t height);

// The index (scroll position included) of the entry under (x, y) among
// `count` entries; none off the entries or past the last one.
std::optional<std::uint64_t> entry_under(BarGeometry const& bar, std::int32_t x, std::int32_t y, std::uint64_t height,
    std::uint64_t scroll, std::uint64_t count);

// ---- Object labels ----

// The boxes of a label and its lines.
struct Label {
    text::TextBox first; // beside the pointer
    text::TextBox box;   // moved left into the frame, as printed
    std::vector<text::Line> lines;
    friend bool operator==(Label const&, Label const&) = default;
};

// Lays a label out beside the pointer (px, py) of a W × H frame, bottom
// aligned 20 pixels above it, then moves its box left by what passes the
// frame's right edge; `align` is the horizontal code.
Label label_aligned(text::GdiFont const& font, text::Bytes label, std::int32_t px, std::int32_t py, std::int32_t width,
    std::int32_t height, std::int32_t align);

} // namespace quelvara3_engine::inventory
