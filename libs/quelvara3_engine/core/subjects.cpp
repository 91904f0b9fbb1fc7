// The subject grid: icons placed in columns of four, and the pick.
#include "quelvara3_engine/core/subjects.h"

#include <algorithm>
#include <limits>

namespace quelvara3_engine::subjects {

namespace {

// Places a character's subjects as icons in a grid and turns a pointer position back into a
// subject key. `for_view` chooses the origin, cell size and frame sprite; `cells` derives icon
// centres from them; `pick` then either turns those same centres back into rectangles or divides
// the pointer's offset by the cell size. Positions are worked out in 64 bits and saturated to 32
// when stored in a `Cell`, so extreme origins do not wrap.
std::int32_t clip(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The top of the first row: a single column keeps its bottom edge at
// y0 + 3 × H whatever its length.
std::int64_t grid_top(std::int64_t y0, std::int64_t h, std::int64_t n) { return n < 5 ? y0 - (n - 3) * h : y0; }

} // namespace

Layout Layout::for_view(bool edition2004, std::uint64_t width, std::uint8_t variant)
{
    Layout l;
    if (!edition2004) {
        l.count_columns = variant == 0;
        if (width == 800) {
            l.x0 = 560, l.y0 = 200, l.cell_w = l.cell_h = 80, l.frame_sprite = 42;
        } else if (width == 1024) {
            l.x0 = 720, l.y0 = 256, l.cell_w = l.cell_h = 100, l.frame_sprite = 43;
        } else {
            l.x0 = 450, l.y0 = 160, l.cell_w = l.cell_h = 64, l.frame_sprite = 41;
        }
        return l;
    }
    l.count_columns = false;
    l.frame_sprite = 30;
    if (width == 1024) {
        l.x0 = 720, l.y0 = 256, l.cell_w = l.cell_h = 64;
    } else if (width == 800) {
        l.x0 = 560, l.y0 = 200, l.cell_w = l.cell_h = 80;
    } else {
        l.x0 = 450, l.y0 = 160, l.cell_w = l.cell_h = 64;
        // A width without a grid of its own borrows the 640 one, but with frame sprite 0 instead
        // of 30.
        if (width != 640)
            l.frame_sprite = 0;
    }
    return l;
}

std::vector<Cell> Layout::cells(std::span<const Subject> subjects) const
{
    std::int64_t const w = cell_w;
    std::int64_t const h = cell_h;
    std::int64_t const n = static_cast<std::int64_t>(subjects.size());
    std::int64_t top = grid_top(y0, h, n);
    std::int64_t x = x0;
    std::vector<Cell> out;
    out.reserve(subjects.size());
    for (std::int64_t i = 0; i < n; ++i) {
        if (i == 4 || i == 8 || i == 12) {
            // A new column, whose rows restart at y0.
            x += w;
            // This cancels the i × H added below: with y0 = 200 and H = 80, icon 4 gets top =
            // -120, and -120 + 4 × 80 is 200 again. No column opens after icon 12, so icon 16
            // lands under icon 15.
            top = y0 - i * h;
        }
        auto const& s = subjects[static_cast<std::size_t>(i)];
        Cell c;
        c.frame_x = c.icon_x = clip(x + w / 2);
        c.frame_y = clip(top + w / 2 + i * h);
        c.icon_y = clip(top + h / 2 + i * h);
        c.id = s.key;
        c.alpha = s.enabled == 1 ? 1.0f : 0.5f;
        out.push_back(c);
    }
    return out;
}

std::int32_t Layout::pick(SubjectTable const& table, std::uint32_t character, std::int32_t x, std::int32_t y) const
{
    std::int64_t const w = cell_w;
    std::int64_t const h = cell_h;
    // Rejected before the divisions by W and H further down.
    if (w <= 0 || h <= 0)
        return kNone;
    std::uint32_t const n = table.count(character);
    if (pick_drawn) {
        // Exactly the cells drawn, each [left, left + W) × [top, top + H).
        auto const subjects = table.list(character);
        auto const placed = cells(subjects);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // `cells` added W / 2 with the same integer division, so subtracting it gives back the
            // exact left edge, for odd sizes too.
            std::int64_t const left = std::int64_t(placed[i].icon_x) - w / 2;
            std::int64_t const top = std::int64_t(placed[i].icon_y) - h / 2;
            if (x >= left && x < left + w && y >= top && y < top + h)
                return subjects[i].key;
        }
        return kNone;
    }
    std::int64_t rows = 4;
    std::int64_t columns = 1;
    std::int64_t const top = grid_top(y0, h, n);
    if (n < 5) {
        rows = n;
    } else if (count_columns) {
        columns = n / 5 + 1;
    } else {
        columns = n < 9 ? 2 : n < 13 ? 3 : 0;
    }
    if (x < x0 || y < top || x > std::int64_t(x0) + columns * w || y > top + rows * h)
        return kNone;
    // Columns count first, then rows: with 4 rows and 64-pixel cells, an offset of (70, 130) gives
    // 1 × 4 + 2 = 6, the seventh subject.
    std::int64_t const index = ((x - std::int64_t(x0)) / w) * rows + (y - top) / h;
    // The edges themselves pass: there the index lies past the list.
    if (index < 0 || index >= std::int64_t(n))
        return 0;
    return table.entry(character, static_cast<std::uint32_t>(index)).key;
}

} // namespace quelvara3_engine::subjects
