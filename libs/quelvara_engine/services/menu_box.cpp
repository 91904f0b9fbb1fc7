// The options box: geometry, drawing, keys, pointer and clicks.
#include "quelvara_engine/services/menu_box.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara_engine::options_menu {

namespace {

// Fills [x0, x1) x [y0, y1), clipped to the frame.
void fill(std::span<std::uint16_t> frame, std::int32_t w, std::int32_t h, std::int64_t x0, std::int64_t y0, std::int64_t x1,
    std::int64_t y1, std::uint16_t colour)
{
    // The clipping keeps the index below inside w * h pixels; the frame must hold that many, which
    // draw_in checks first. A rectangle wholly outside ends with its start at or past its end, so
    // the loops do not run.
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, w);
    y1 = std::min<std::int64_t>(y1, h);
    for (auto y = y0; y < y1; ++y)
        for (auto x = x0; x < x1; ++x)
            frame[static_cast<std::size_t>(y * w + x)] = colour;
}

} // namespace

// The recording is taken by value, so its strings and pictures can be moved out instead of copied.
// All three parts of `text` are replaced together, and nothing of an earlier box stays behind.
void set_hd_text(HdRecording recording, hd::HdText& text)
{
    std::vector<hd::TextItem> items;
    items.reserve(recording.items.size());
    for (auto& item : recording.items) {
        hd::TextItem out;
        out.text = std::move(item.text);
        out.x = item.x;
        out.y = item.y;
        out.max_width = item.max_width;
        out.colour = item.colour;
        items.push_back(std::move(out));
    }
    text.items = std::move(items);
    text.under = std::move(recording.cover);
    text.over = std::move(recording.finished);
}

// A gap numbered g lies above row g, so it counts only if that row exists: with gaps at 3 and 7, a
// box of 5 rows gets one. The 34 pixels above the first row appear in row_top as well, and the two
// must stay equal.
std::int32_t BoxLayout::box_height(std::size_t rows) const
{
    std::size_t gap_count = 0;
    for (auto g : gaps)
        gap_count += g < rows ? 1 : 0;
    return 34 + static_cast<std::int32_t>(rows) * row_height + static_cast<std::int32_t>(gap_count) * gap_height + foot_area;
}

std::int32_t BoxLayout::row_top(std::size_t rows, std::size_t i, std::int32_t frame_height) const
{
    // Counts the gaps at or above row i: with a gap at 3, row 2 is not moved by it, while row 3
    // and those after it are.
    std::int32_t gaps_before = 0;
    for (auto g : gaps)
        gaps_before += g <= i ? 1 : 0;
    return top(rows, frame_height) + 34 + static_cast<std::int32_t>(i) * row_height + gap_height * gaps_before;
}

std::optional<std::size_t> BoxLayout::row_at(std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t frame_width,
    std::int32_t frame_height) const
{
    std::int32_t const x0 = left(frame_width);
    if (x < x0 || x >= x0 + width)
        return std::nullopt;
    // The gaps make the rows' spacing uneven, so the rows are tried in turn through row_top, which
    // draw_in uses too; the pointer therefore finds rows where they are drawn. The title, the gaps
    // and the foot give none.
    for (std::size_t i = 0; i < rows; ++i) {
        std::int32_t const offset = y - row_top(rows, i, frame_height);
        if (offset >= 0 && offset < row_height)
            return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- drawing

void MenuBox::draw_in(BoxLayout const& layout, std::span<std::uint16_t> frame, std::int32_t w, std::int32_t h, TextFace const& font,
    std::span<const Row> rows, std::span<const FootLine> foot, HdRecording* recorder) const
{
    // On this early return the recorder is left as it was.
    if (w <= 0 || h <= 0 || frame.size() < std::size_t(w) * std::size_t(h))
        return;
    std::int32_t const x0 = layout.left(w);
    std::int32_t const y0 = layout.top(rows.size(), h);
    std::int32_t const bh = layout.box_height(rows.size());
    std::int32_t const max_width = layout.width - 20;
    // The border is a rectangle one pixel larger on all sides; the background painted over it next
    // leaves a line one pixel wide. The reverse order would cover the box.
    fill(frame, w, h, std::int64_t(x0) - 1, std::int64_t(y0) - 1, std::int64_t(x0) + layout.width + 1, std::int64_t(y0) + bh + 1, kBorder);
    fill(frame, w, h, x0, y0, std::int64_t(x0) + layout.width, std::int64_t(y0) + bh, kBackground);
    // The selection is kept between calls while the rows are passed in anew, so it may lie past
    // the end of a shorter list; then no bar is drawn.
    if (m_selected < rows.size()) {
        std::int32_t const top = layout.row_top(rows.size(), m_selected, h);
        fill(frame, w, h, std::int64_t(x0) + 6, top, std::int64_t(x0) + layout.width - 6, std::int64_t(top) + layout.row_height - 2,
            kSelectionBar);
    }
    std::vector<TextItem> items;
    // The cover must be copied here, after the box and the bar but before the first text; the
    // finished frame is copied after the last one. The two pictures thus differ only by the texts.
    if (recorder)
        recorder->cover.assign(frame.begin(), frame.begin() + std::ptrdiff_t(w) * h);
    // Drawing and recording share one place, so a recorded item has the same position, width limit
    // and colour as the text in the frame.
    auto text = [&](std::string const& s, std::int32_t x, std::int32_t y, std::uint16_t colour) {
        font.draw(frame, w, h, s, x, y, max_width, colour);
        if (recorder)
            items.push_back({ s, x, y, max_width, colour });
    };

    // Centres the title: in a box 300 wide, a title of 100 pixels starts 100 pixels in.
    text(layout.title, x0 + (layout.width - font.width(layout.title)) / 2, y0 + 10, kWhite);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto const& row = rows[i];
        std::int32_t const y = layout.row_top(rows.size(), i, h) + (layout.row_height - 16) / 2;
        // The selected colour goes before the unselectable one.
        std::uint16_t const colour = i == m_selected ? kSelected : row.selectable ? kWhite : kUnselectable;
        if (row.value) {
            text(row.label, x0 + 16, y, colour);
            auto value = fmt::format("< {} >", *row.value);
            // Right-aligned with the same margin of 16 as the label, measured with the brackets
            // included.
            text(value, x0 + layout.width - 16 - font.width(value), y, colour);
        } else {
            text(row.label, x0 + (layout.width - font.width(row.label)) / 2, y, colour);
        }
    }
    // The distance counts upwards from the bottom of the box, so the line with the largest
    // distance is the highest.
    for (auto const& line : foot)
        text(line.text, x0 + (layout.width - font.width(line.text)) / 2, y0 + bh - line.distance, line.colour);
    if (recorder) {
        recorder->items = std::move(items);
        recorder->finished.assign(frame.begin(), frame.begin() + std::ptrdiff_t(w) * h);
    }
}

// Uses the default layout, as pointer() and click() do. A box drawn with another layout needs
// pointer_in and click_in with that same layout, or the rows found will not be those on screen.
void MenuBox::draw_recording(std::span<std::uint16_t> frame, std::int32_t w, std::int32_t h, TextFace const& font,
    std::span<const Row> rows, std::span<const std::string> info, std::string const& status, HdRecording* recorder) const
{
    draw_recording_in(BoxLayout {}, frame, w, h, font, rows, info, status, recorder);
}

void MenuBox::draw_recording_in(BoxLayout const& layout, std::span<std::uint16_t> frame, std::int32_t w, std::int32_t h,
    TextFace const& font, std::span<const Row> rows, std::span<const std::string> info, std::string const& status,
    HdRecording* recorder) const
{
    std::vector<FootLine> foot;
    std::int32_t const distances[2] = { 82, 64 };
    // At most two info lines are shown; further ones are ignored. With one line, its place at 82
    // is used and 64 stays empty.
    for (std::size_t i = 0; i < std::min<std::size_t>(info.size(), 2); ++i)
        foot.push_back({ info[i], distances[i], kHelp });
    foot.push_back({ status, 44, kWhite });
    foot.push_back({ kHelpLine, 22, kHelp });
    draw_in(layout, frame, w, h, font, rows, foot, recorder);
}

// ---------------------------------------------------------------- input

BoxAction MenuBox::key(Key key, std::span<const Row> rows)
{
    std::size_t const n = rows.size();
    auto move = [&](bool down) {
        for (std::size_t k = 1; k <= n; ++k) {
            // Both directions wrap round and skip unselectable rows. Going up from row 1 of 5, k =
            // 1 gives 0 and k = 2 gives 4. Adding n before subtracting keeps the unsigned value
            // from going below zero, and the remainder brings an old selection back in range. At k
            // = n the search is back at its start, so without a selectable row nothing changes.
            std::size_t const i = down ? (m_selected + k) % n : (m_selected % n + n - k % n) % n;
            if (rows[i].selectable) {
                m_selected = i;
                return;
            }
        }
    };
    switch (key.tag) {
    case Key::Tag::Up:
        if (n)
            move(false);
        return BoxAction::nothing();
    case Key::Tag::Down:
        if (n)
            move(true);
        return BoxAction::nothing();
    case Key::Tag::Left:
    case Key::Tag::Right:
        // Left and Right give the same action, which does not tell the direction, and only for a
        // row that has a value.
        if (m_selected < n && rows[m_selected].value)
            return BoxAction::activate(m_selected);
        return BoxAction::nothing();
    case Key::Tag::Enter:
    case Key::Tag::Space:
        return m_selected < n ? BoxAction::activate(m_selected) : BoxAction::nothing();
    case Key::Tag::Escape:
        // The box closes itself, and the returned action tells the caller about it.
        close();
        return BoxAction::close();
    case Key::Tag::F:
        if (key.value != 10)
            return BoxAction::nothing();
        close();
        return BoxAction::close();
    case Key::Tag::Char:
        if (key.value != 'o' && key.value != 'O')
            return BoxAction::nothing();
        close();
        return BoxAction::close();
    case Key::Tag::Backspace:
        return BoxAction::nothing();
    }
    return BoxAction::nothing();
}

void MenuBox::pointer(std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    pointer_in(BoxLayout {}, rows, x, y, w, h);
}

void MenuBox::pointer_in(BoxLayout const& layout, std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    // Off the rows, the last selection stays. Only the number of rows is known here, so a row that
    // the arrow keys would skip can be selected too.
    if (auto row = layout.row_at(rows, x, y, w, h))
        m_selected = *row;
}

BoxAction MenuBox::click(std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    return click_in(BoxLayout {}, rows, x, y, w, h);
}

BoxAction MenuBox::click_in(BoxLayout const& layout, std::size_t rows, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    std::int32_t const x0 = layout.left(w);
    std::int32_t const y0 = layout.top(rows, h);
    // The one-pixel border lies outside this area, so a click on it closes the box.
    bool const inside = x >= x0 && x < x0 + layout.width && y >= y0 && y < y0 + layout.box_height(rows);
    if (!inside) {
        close();
        return BoxAction::close();
    }
    if (auto row = layout.row_at(rows, x, y, w, h)) {
        // The selection moves to the clicked row even if the pointer had not been reported there
        // before, so it matches the row in the action.
        m_selected = *row;
        return BoxAction::activate(*row);
    }
    // Inside the box but on no row, as on the title or the foot: the box stays open.
    return BoxAction::nothing();
}

} // namespace quelvara_engine::options_menu
