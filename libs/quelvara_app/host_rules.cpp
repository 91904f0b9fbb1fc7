// The window-free decisions every game host shares: placement, first window
// size, scaling, a changed picture and the loop's wait.
#include "quelvara_app/host_rules.h"

#include "quelvara_base/checked.h"
#include "quelvara_engine/hd/hd.h"
#include "quelvara_formats/rgb565.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quelvara_app::host {

using quelvara_base::saturate_cast;

// ---------------------------------------------------------------- viewport

std::pair<std::int32_t, std::int32_t> Viewport::to_screen(double x, double y) const
{
    // The negated test also catches a NaN scale, so the divisions below see neither zero nor NaN;
    // a default Viewport, whose scale is 0, maps every position to pixel 0, 0.
    if (!(scale > 0.0))
        return { 0, 0 };
    std::int64_t const max_x = width == 0 ? 639 : static_cast<std::int64_t>(width) - 1;
    // The corner is taken off before dividing: with left 100 and scale 2, x 105 gives 2.5 and so
    // pixel 2, while x 90 gives -5, which the clamp below turns into column 0.
    auto px = saturate_cast<std::int64_t>(std::floor((x - left) / scale));
    auto py = saturate_cast<std::int64_t>(std::floor((y - top) / scale));
    return { static_cast<std::int32_t>(std::clamp<std::int64_t>(px, 0, max_x)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(py, 0, 479)) };
}

// The smaller of the two ratios decides, so the whole picture fits and the other direction gets
// the margins. A 1920 x 1080 window and a 640 wide picture give ratios 3 and 2.25: the output is
// 1440 x 1080 with left 240 and top 0. The viewport takes the same corner and the unrounded scale,
// so that to_screen undoes what scale_rows_into draws.
Placement place(std::size_t w, std::size_t h, std::size_t picture_width)
{
    Placement p;
    std::size_t const width = picture_width == 0 ? 640 : picture_width;
    double const s = std::min(static_cast<double>(w) / static_cast<double>(width), static_cast<double>(h) / 480.0);
    // Capping at the window's size keeps the unsigned subtractions for left and top from wrapping
    // should the floating-point product round up past it.
    p.out_width = std::min(w, saturate_cast<std::size_t>(std::floor(s * static_cast<double>(width))));
    p.out_height = std::min(h, saturate_cast<std::size_t>(std::floor(s * 480.0)));
    p.left = (w - p.out_width) >> 1;
    p.top = (h - p.out_height) >> 1;
    p.viewport = { static_cast<double>(p.left), static_cast<double>(p.top), s, width };
    return p;
}

void ColumnMap::build(std::size_t out_width, std::size_t width)
{
    // Both widths are the key, so a call for every drawn frame costs two comparisons until one of
    // them changes.
    if (columns.size() == out_width && picture_width == width)
        return;
    columns.resize(out_width);
    for (std::size_t x = 0; x < out_width; ++x)
        columns[x] = x * width / out_width;
    picture_width = width;
}

void scale_into(std::span<const std::uint16_t> picture, std::size_t picture_width, Placement const& p,
    std::span<std::uint32_t> buffer, std::size_t window_width, ColumnMap& map)
{
    (void)scale_rows_into(picture, picture_width, p, buffer, window_width, map, 0, 480);
}

std::pair<std::size_t, std::size_t> scale_rows_into(std::span<const std::uint16_t> picture, std::size_t picture_width,
    Placement const& p, std::span<std::uint32_t> buffer, std::size_t window_width, ColumnMap& map, std::size_t first,
    std::size_t end)
{
    // The zero sizes must go before the divisions by out_height below, and a picture shorter than
    // 480 full rows would be read past its end. The buffer's length is not tested here: it has to
    // reach the end of the last row written, counted in rows of window_width.
    if (p.out_width == 0 || p.out_height == 0 || picture.size() < picture_width * 480)
        return { p.top, 0 };
    // The end is cut first and then bounds first, so that from cannot pass to and the count
    // returned cannot wrap.
    end = std::min<std::size_t>(end, 480);
    first = std::min(first, end);
    auto const& table = quelvara_formats::rgb565::replicated();
    map.build(p.out_width, picture_width);
    std::size_t const columns = std::min(p.out_width, map.columns.size());
    // Output row y shows picture row y x 480 / height: the rows showing
    // `first` to `end` start at the ceiling of first x height / 480.
    std::size_t const from = (first * p.out_height + 479) / 480;
    // Rounding both limits the same way makes neighbouring ranges meet without gap or overlap. At
    // height 1080, picture rows 10 to 12 give output rows 23 to 27, the last not included: row 23
    // shows 10 and row 26 shows 11. In a shrunk picture a row may have no output at all: at height
    // 240, row 1 alone gives 1 to 1.
    std::size_t const to = (end * p.out_height + 479) / 480;
    std::optional<std::size_t> previous_row;
    for (std::size_t y = from; y < to; ++y) {
        std::size_t const source_row = y * 480 / p.out_height;
        std::uint32_t* out = buffer.data() + (p.top + y) * window_width + p.left;
        // An empty optional equals no row, so the first row is always converted, and a copy only
        // ever reads the line above that this same call has written.
        if (previous_row == source_row) {
            std::memcpy(out, out - window_width, columns * sizeof(std::uint32_t));
            continue;
        }
        std::uint16_t const* in = picture.data() + source_row * picture_width;
        for (std::size_t x = 0; x < columns; ++x)
            out[x] = table[in[map.columns[x]]];
        previous_row = source_row;
    }
    // The first row is counted from the top of the buffer, margin included, not from the top of
    // the picture.
    return { p.top + from, to - from };
}

std::pair<std::size_t, std::size_t> ChangedRows::take(std::span<const std::uint16_t> picture, std::size_t picture_width)
{
    // The oversized end is cut to the picture's real row count by take_within.
    return take_within(picture, picture_width, 0, std::numeric_limits<std::size_t>::max());
}

std::pair<std::size_t, std::size_t> ChangedRows::take_within(std::span<const std::uint16_t> picture, std::size_t picture_width,
    std::size_t first, std::size_t end)
{
    std::size_t const rows = picture_width == 0 ? 0 : picture.size() / picture_width;
    // After forget() the kept copy is empty, so its size differs from any picture with pixels, and
    // the whole picture is kept and reported whatever limits were given.
    if (m_kept.size() != picture.size()) {
        m_kept.assign(picture.begin(), picture.end());
        return { 0, rows };
    }
    std::size_t const bytes = picture_width * sizeof(std::uint16_t);
    auto differs = [&](std::size_t row) {
        return std::memcmp(picture.data() + row * picture_width, m_kept.data() + row * picture_width, bytes) != 0;
    };
    end = std::min(end, rows);
    // The range is narrowed from both ends, so unchanged rows in the middle stay inside it:
    // changes in rows 5 and 9 alone give 5 and 10.
    while (first < end && !differs(first))
        ++first;
    if (first >= end)
        return { 0, 0 };
    // Row first is already known to differ, so the search stops just after it and the range keeps
    // at least one row.
    while (end > first + 1 && !differs(end - 1))
        --end;
    // Copying the reported range is enough: the other rows within the limits have just compared
    // equal, and those outside are the caller's promise.
    std::copy(picture.begin() + static_cast<std::ptrdiff_t>(first * picture_width),
        picture.begin() + static_cast<std::ptrdiff_t>(end * picture_width), m_kept.begin() + static_cast<std::ptrdiff_t>(first * picture_width));
    return { first, end };
}

// ---------------------------------------------------------------- pacing

std::pair<std::size_t, std::size_t> window_fit(std::size_t picture_width, std::size_t picture_height, std::size_t usable_width,
    std::size_t usable_height)
{
    if (picture_width == 0 || picture_height == 0 || usable_width == 0 || usable_height == 0)
        return { picture_width, picture_height };
    // Whole-number division drops the remainder: 640 x 480 in 1920 x 1040 gives 3 and 2, so the
    // window becomes 1280 x 960. A result of 0 means that one side does not fit at full size.
    std::size_t const scale = std::min(usable_width / picture_width, usable_height / picture_height);
    if (scale >= 1)
        return { picture_width * scale, picture_height * scale };
    // Smaller than the picture: its shape kept, the narrower side decides
    // (products in 64 bits: both sides are a few thousand at most).
    auto const pw = static_cast<std::uint64_t>(picture_width), ph = static_cast<std::uint64_t>(picture_height);
    auto const uw = static_cast<std::uint64_t>(usable_width), uh = static_cast<std::uint64_t>(usable_height);
    // This compares uw / pw with uh / ph by cross-multiplying, without fractions. For 640 x 480 in
    // 600 x 460, 288000 is below 294400, so the width decides and the height is 288000 / 640 =
    // 450. The lower limit of 1 matters in tiny areas, where the division can give 0.
    if (uw * ph <= uh * pw)
        return { std::max<std::size_t>(usable_width, 1), std::max<std::size_t>(static_cast<std::size_t>(uw * ph / pw), 1) };
    return { std::max<std::size_t>(static_cast<std::size_t>(uh * pw / ph), 1), std::max<std::size_t>(usable_height, 1) };
}

bool ShownFrame::changed(std::span<const std::byte> source, std::span<const std::uint64_t> placing)
{
    // memcmp: a byte loop over a whole picture would cost more than the
    // drawing it saves.
    bool const same = m_known && source.size() == m_source.size() && placing.size() == m_placing.size()
        && (source.empty() || std::memcmp(source.data(), m_source.data(), source.size()) == 0)
        && std::ranges::equal(placing, m_placing);
    if (same)
        return false;
    m_source.assign(source.begin(), source.end());
    m_placing.assign(placing.begin(), placing.end());
    m_known = true;
    return true;
}

bool ShownFrame::changed_rows(std::span<const std::byte> source, std::span<const std::uint64_t> placing, std::size_t row_bytes,
    std::span<const std::uint8_t> rows)
{
    // The test for a zero row_bytes must stand before the division and the remainder. Together
    // these conditions make sure that each flag covers one full row in both the source and the
    // kept copy.
    bool const comparable = m_known && source.size() == m_source.size() && row_bytes != 0 && source.size() / row_bytes == rows.size()
        && source.size() % row_bytes == 0 && placing.size() == m_placing.size();
    // The flags are ignored here: the full comparison runs and, on a change, keeps the whole
    // source, which gives later calls a base to compare rows with.
    if (!comparable)
        return changed(source, placing);
    // Another placing (an HD layer's count of changes moved on) is a
    // change, but the rows untold still hold the source kept: only the
    // rows told are compared and kept.
    bool any = !std::ranges::equal(placing, m_placing);
    if (any)
        m_placing.assign(placing.begin(), placing.end());
    // The loop goes on after the first difference, because every flagged row that changed must
    // also reach the kept copy; one left out would be compared with old pixels next time.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] == 0)
            continue;
        std::size_t const at = row * row_bytes;
        if (std::memcmp(source.data() + at, m_source.data() + at, row_bytes) != 0) {
            std::memcpy(m_source.data() + at, source.data() + at, row_bytes);
            any = true;
        }
    }
    return any;
}

Wait about_to_wait(bool game_running, bool overlay_open, Clock::time_point next_frame, Clock::time_point now)
{
    // The default Wait sleeps until an event and asks for no redraw, so the frame clock plays no
    // part without a running game or under the overlay.
    if (!game_running || overlay_open)
        return {};
    // A frame is due from the very moment next_frame is reached. The time is handed back
    // unchanged, even when it has passed; moving it on is left to the caller.
    return { Wait::Kind::Until, next_frame, now >= next_frame };
}

} // namespace quelvara_app::host
