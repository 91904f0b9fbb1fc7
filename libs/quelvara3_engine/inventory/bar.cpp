// Game 3's bag bar, the pointer on it, and the object label.
#include "quelvara3_engine/inventory/bar.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>

namespace quelvara3_engine::inventory {

namespace spr = quelvara3_data::spr;

namespace {

// Offsets from the frame's bottom edge, with the entry pitch and arrow width. In a frame 600 high
// the objects centre on y 560 and the bar picture on 561, while the arrows have their top, not
// their centre, at 490.
constexpr std::int64_t kEntryStep = 80;
constexpr std::int64_t kObjectsAbove = 40; // the objects' centre above the bottom
constexpr std::int64_t kArrowsAbove = 110;
constexpr std::int64_t kBarAbove = 39;
constexpr std::int64_t kBandAbove = 78;
constexpr std::int32_t kArrowWidth = 16;

// Positions are worked out in 64 bits and saturated here, so an extreme value sticks at the 32-bit
// limit instead of wrapping to the other side.
std::int32_t clip(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
// Caps a size before it becomes signed, so a huge one cannot turn negative.
std::int64_t side(std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }

} // namespace

// Positions in the result are not bag positions: entries of worlds 1, 2, 1 filtered for world 1
// come out as 0 and 1, though the second was at 2 in the bag.
std::vector<BagEntry> shown(std::span<const BagEntry> bag, std::int32_t world)
{
    std::vector<BagEntry> out;
    std::ranges::copy_if(bag, std::back_inserter(out), [world](BagEntry const& e) { return e.world == world; });
    return out;
}

std::string_view objects_bank_name(std::int32_t world)
{
    switch (world) {
    case 1:
        return "HoggarObjets.spr";
    case 2:
        return "LDMObjets.spr";
    case 3:
        return "BagdadObjets.spr";
    case 4:
        return "PaleoObjets.spr";
    case 5:
        return "InterObjets.spr";
    default:
        return "Objets.spr";
    }
}

template<class P>
std::vector<Aff> draw_items(std::span<P> pixels, std::uint64_t width, std::uint64_t height, BarBanks const& banks,
    std::span<const BagEntry> entries, std::uint64_t first, float opacity, std::string_view objects_name)
{
    std::vector<Aff> out;
    std::int64_t const w = side(width);
    std::int64_t const h = side(height);
    // Page size and first centre go by the exact frame width, and bar_geometry holds the matching
    // numbers for the pointer. Change both together, or clicks land on the wrong object.
    std::uint64_t const per_page = width == 1024 ? 12 : width == 640 ? 8 : 10;
    std::int64_t const c0 = width == 1024 ? 74 : 40;

    if (banks.objects && opacity > 0.0f && first < entries.size()) {
        // A sprite the bank lacks is skipped, but k still advances, so the later objects keep
        // their places under the pointer. At width 800, k = 2 centres on 40 + 160 = 200.
        for (std::uint64_t k = 0; k < per_page && first + k < entries.size(); ++k) {
            auto const n = entries[first + k].sprite;
            auto const info = banks.objects->info(n);
            if (!info)
                continue; // its place stays empty
            std::int64_t const cx = c0 + kEntryStep * static_cast<std::int64_t>(k);
            out.push_back(aff(pixels, width, height, objects_name, *banks.objects, n, opacity, clip(cx - info->width / 2),
                clip(h - kObjectsAbove - info->height / 2)));
        }
    }
    // Unlike the objects and the picture, the arrows are not held back at opacity 0: they then add
    // records marked Nothing.
    if (banks.arrows) {
        std::int32_t const y = clip(h - kArrowsAbove);
        if (first > 0)
            out.push_back(aff(pixels, width, height, "fleche.SPR", *banks.arrows, 0, opacity, 0, y));
        // The first test keeps the unsigned subtraction from wrapping. With 25 entries and pages
        // of 10, first = 10 leaves 15 and shows the arrow; first = 15 leaves exactly 10 and does
        // not.
        if (first < entries.size() && entries.size() - first > per_page)
            out.push_back(aff(pixels, width, height, "fleche.SPR", *banks.arrows, 1, opacity, clip(w - kArrowWidth), y));
    }
    // Drawn last, so the picture lies over the objects and arrows where they overlap.
    if (banks.interface && opacity > 0.0f) {
        if (auto const info = banks.interface->info(0)) {
            out.push_back(aff(pixels, width, height, "Interface.spr", *banks.interface, 0, opacity, clip(w / 2 - info->width / 2),
                clip(h - kBarAbove - info->height / 2)));
        }
    }
    return out;
}

template std::vector<Aff> draw_items(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, BarBanks const&, std::span<const BagEntry>,
    std::uint64_t, float, std::string_view);
template std::vector<Aff> draw_items(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, BarBanks const&, std::span<const BagEntry>,
    std::uint64_t, float, std::string_view);

// ---- Where the pointer lies on the bar ----

BarGeometry bar_geometry(bool edition2004, std::uint64_t width)
{
    if (!edition2004) {
        // The left edge is half an entry before the first centre in draw_items: 74 - 40 = 34.
        if (width == 1024)
            return { 34, 80, 12 };
        return { 0, 80, width == 640 ? 8 : 10 };
    }
    switch (width) {
    case 1024:
        return { 48, 84, 11 };
    case 800:
        return { 0, 80, 10 };
    case 640:
        return { 0, 80, 8 };
    // With no visible entries entry_under finds nothing at such a width, whereas game 3 falls back
    // to 10.
    default:
        return { 0, 80, 0 };
    }
}

// The limit itself is outside: at height 600, y 522 misses and 523 hits. There is no lower limit,
// so a y below the frame also counts.
bool in_band(std::int32_t y, std::uint64_t height) { return std::int64_t(y) > side(height) - kBandAbove; }

std::optional<std::uint64_t> entry_under(BarGeometry const& bar, std::int32_t x, std::int32_t y, std::uint64_t height,
    std::uint64_t scroll, std::uint64_t count)
{
    std::int64_t const along = std::int64_t(x) - bar.left;
    // Both ends are exclusive: with left 34 and 12 entries of 80, x 35 to 993 can hit. The entry
    // width is tested here because it is the divisor below.
    if (!in_band(y, height) || bar.entry <= 0 || along <= 0 || along >= std::int64_t(bar.visible) * bar.entry)
        return std::nullopt;
    // At left 34 and scroll 5, x 200 is 166 along, which is place 2 and index 7.
    std::uint64_t const index = scroll + static_cast<std::uint64_t>(along / bar.entry);
    // An index below scroll means the unsigned sum wrapped.
    if (index < scroll || index >= count)
        return std::nullopt;
    return index;
}

// ---- Object labels ----

Label label_aligned(text::GdiFont const& font, text::Bytes label, std::int32_t px, std::int32_t py, std::int32_t width,
    std::int32_t height, std::int32_t align)
{
    std::int64_t const w = width;
    std::int64_t const length = static_cast<std::int64_t>(std::min<std::size_t>(label.size(), 0x7FFFFFFF));
    Label out;
    // The box starts 50 right of the pointer and allows 20 pixels a byte; the second value is what
    // remains of the frame. For w 800, px 300 and 10 bytes that is 800 - 300 - 200 - 50 = 250. It
    // goes negative near the right edge.
    out.first = { clip(std::int64_t(px) + 50), clip(w - px - 20 * length - 50), clip(std::int64_t(py) - 20),
        clip(std::int64_t(height) - py + 2), align, text::TextBox::Bottom };
    // This first layout only measures where the text falls; the lines returned come from the
    // second one below.
    auto const lines = text::layout(font, label, width, height, out.first);

    // A label without lines keeps these values, an empty extent at the box's corner.
    std::int64_t m = out.first.left;
    std::int64_t r = out.first.left;
    std::int64_t t = out.first.top;
    std::int64_t b = out.first.top;
    if (!lines.empty()) {
        m = r = lines.front().x;
        t = b = lines.front().y;
        bool first_line = true;
        for (auto const& line : lines) {
            // The 64-bit start value makes the whole sum run in 64 bits. A line at x 350 with
            // advances 10, 12 and 8 ends at 380.
            std::int64_t const end = std::accumulate(line.advances.begin(), line.advances.end(), std::int64_t(line.x));
            std::int64_t const bottom = std::int64_t(line.y) + font.line_height;
            m = first_line ? line.x : std::min<std::int64_t>(m, line.x);
            r = first_line ? end : std::max(r, end);
            t = first_line ? line.y : std::min<std::int64_t>(t, line.y);
            b = first_line ? bottom : std::max(b, bottom);
            first_line = false;
        }
    }
    // Only an overrun moves the text: with w 800, a label from 700 to 830 shifts by -30 to 670,
    // and one that ends inside stays put. A label wider than the frame gets a negative left.
    std::int64_t const left = m + std::min<std::int64_t>(0, w - r);
    out.box = { clip(left), clip(w - std::min(r, w) - left), clip(t), clip(std::int64_t(height) - b), align, text::TextBox::Bottom };
    // Laid out again because the lines must follow the moved box, not the one beside the pointer.
    out.lines = text::layout(font, label, width, height, out.box);
    return out;
}

} // namespace quelvara3_engine::inventory
