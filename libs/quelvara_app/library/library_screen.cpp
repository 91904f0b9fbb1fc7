// The library screen: layout, keys, clicks and drawing of the game list.
#include "quelvara_app/library/library_screen.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>

namespace quelvara_app::launcher {

namespace {

using launcher_art::FlourishItem;
using launcher_art::Ink;
using launcher_art::StarItem;
using launcher_art::TextItem;
using launcher_art::TextStyle;
using quelvara_base::to_i32;

// ---------------------------------------------------------------- styles

constexpr TextStyle kTitle { 58, 0.04f, Ink::silver(), true, false };
// The initialisers run in the order size, tracking in em, ink, italic, capitals.
constexpr TextStyle kHeading { 13, 0.12f, Ink::gold(), false, true };
constexpr TextStyle kEmptyFirst { 13.5f, 0, Ink::solid(0xCDD6EA), false, false };
constexpr TextStyle kQuiet { 13.5f, 0, Ink::solid(0x7F8FB5), true, false }; // empty list second line, status
constexpr TextStyle kSupport { 13.5f, 0, Ink::solid(0xE9B86A), false, false };
constexpr TextStyle kHint { 11.5f, 0, Ink::solid(0x7F8FB5), false, false };
constexpr TextStyle kButton { 11.5f, 0.07f, Ink::gold(), false, true };
// Differs from kButton in ink alone, so button_width() can measure with kButton and the result
// also holds for a disabled button.
constexpr TextStyle kButtonOff { 11.5f, 0.07f, Ink::solid(0x46526E), false, true };
constexpr TextStyle kLastPlayed { 12, 0, Ink::solid(0x7F8FB5), true, false };
constexpr TextStyle kRowTitle { 11.5f, 0.12f, Ink::gold(), false, true };
constexpr TextStyle kRowTitleMissing { 11.5f, 0.12f, Ink::solid(0x7F8FB5), false, true };
constexpr TextStyle kDetail { 13.5f, 0, Ink::solid(0xCDD6EA), false, false };
constexpr TextStyle kDetailMissing { 13.5f, 0, Ink::solid(0xFF9A8A), false, false };
constexpr TextStyle kCopy { 12, 0, Ink::solid(0xE9B86A), false, false };
constexpr TextStyle kFolder { 12, 0, Ink::solid(0x7F8FB5), false, false };

constexpr std::string_view kCopyText = "Copy to this computer";
constexpr std::string_view kLocate = "Locate…";
// Left-to-right order of the bar. move_focus() uses index_of() of a button as its position here,
// so this order has to agree with the enum's values, as does the label table in label().
constexpr std::array<Button, 5> kBar { Button::Play, Button::AddFolder, Button::Find, Button::Remove, Button::Quit };

std::size_t index_of(Button b) { return static_cast<std::size_t>(b); }

std::int32_t ceil_i(float v) { return to_i32(std::ceil(v)); }

TextItem text(std::string s, TextStyle style, float x, float y) { return TextItem { std::move(s), style, x, y }; }

// Centres on the picture width, with y as the baseline. The width is measured before the string is
// moved into the item.
TextItem centred(std::string s, TextStyle style, std::uint32_t w, float y)
{
    float tw = launcher_art::width(style, s);
    return text(std::move(s), style, float(w) / 2 - tw / 2, y);
}

// The title and detail a row shows.
struct RowText {
    std::string title;
    std::string detail;
};

// Splits a label into a title known for its kind and the remaining detail. With a title "T", "T,
// disc" gives "T" and "disc", while "T (disc)" gives "T" and "(disc)". A label that fits no
// pattern becomes detail without a title, unless the game is missing.
RowText split_label(LauncherEntry const& e)
{
    if (e.kind) {
        std::string_view label = e.label;
        // A title that matches but is followed by other text does not end the search, because a
        // later title may still fit the whole label.
        for (std::string_view t : desktop::label_titles(*e.kind)) {
            if (!label.starts_with(t))
                continue;
            std::string_view rest = label.substr(t.size());
            if (rest.empty())
                return { std::string(t), {} };
            if (rest.size() >= 2 && rest.starts_with(", "))
                return { std::string(t), std::string(rest.substr(2)) };
            if (rest.size() >= 2 && rest.starts_with(" ("))
                return { std::string(t), std::string(rest.substr(1)) };
        }
        // A missing game still gets its kind's title, with the full label kept as detail.
        if (!e.found)
            return { std::string(kind_title(*e.kind)), e.label };
    }
    return { {}, e.label };
}

} // namespace

std::string_view kind_title(setup::GameKind kind) { return desktop::title_of(kind); }

std::string_view label(Button button)
{
    static constexpr std::array<std::string_view, 5> kLabels { "Play", "Add a game folder…", "Find installations", "Remove",
        "Quit" };
    return kLabels[index_of(button)];
}

// Text width rounded up, plus 26 pixels: 22 before the text, where draw_scene() puts the star, and
// 4 after it.
std::int32_t button_width(Button button)
{
    float t = launcher_art::width(kButton, label(button));
    // Play takes the wider of its two captions, so the bar keeps its layout when the caption
    // switches to kLocate.
    if (button == Button::Play)
        t = std::max(t, launcher_art::width(kButton, kLocate));
    return ceil_i(t) + 26;
}

std::array<std::pair<Rect, Button>, 5> button_rects(std::uint32_t width)
{
    // Widths below 640 are laid out as 640.
    std::int32_t const w = std::int32_t(std::max<std::uint32_t>(width, 640));
    std::array<std::int32_t, 5> widths {};
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        widths[i] = button_width(kBar[i]);
        sum += widths[i] - 26;
    }
    // 146 is five paddings of 26 plus four gaps of 4, so sum + 146 is the length of the whole bar.
    // With w = 640 and sum = 300 the first button starts at 97.
    std::int32_t left = (w - sum - 146) / 2;
    std::array<std::pair<Rect, Button>, 5> out;
    for (std::size_t i = 0; i < 5; ++i) {
        out[i] = { Rect { left, 372, widths[i], 26 }, kBar[i] };
        left += widths[i] + 4;
    }
    return out;
}

// ---------------------------------------------------------------- state

void Launcher::keep_focus_in_view()
{
    // Restores two rules after a change of focus or list: m_focus is a valid row, or 0 for an
    // empty list, and that row lies within the visible window. Callers may therefore set m_focus
    // past the end first.
    std::size_t const len = m_entries.size();
    m_focus = std::min(m_focus, len > 0 ? len - 1 : 0);
    // Scrolls by the least amount that shows the focus: it becomes the top row when it was above
    // the window and the bottom row when it was below.
    if (m_focus < m_first)
        m_first = m_focus;
    else if (m_focus >= m_first + kVisibleRows)
        m_first = m_focus - (kVisibleRows - 1);
    // When the list has become shorter, this pulls the window back so that no blank rows follow
    // the last entry.
    m_first = std::min(m_first, len > kVisibleRows ? len - kVisibleRows : 0);
}

void Launcher::set_entries(std::vector<LauncherEntry> rows, std::size_t focus)
{
    m_entries = std::move(rows);
    m_focus = focus;
    // The pending click holds a row number of the old list; kept, it could pair with a click on a
    // different game.
    m_pending_click.reset();
    keep_focus_in_view();
}

bool Launcher::enabled(Button button) const
{
    if (copying)
        return false;
    if (button == Button::Play || button == Button::Remove)
        return !empty();
    return true;
}

// A row past the end yields a default Action, which also covers Play on an empty list.
Action Launcher::play_or_locate(std::size_t row) const
{
    if (row >= m_entries.size())
        return {};
    return { m_entries[row].found ? Action::Kind::Play : Action::Kind::Locate, row };
}

// Moves the button focus one step round the bar, skipping disabled buttons. Adding 4 modulo 5 is a
// step back. With an empty list, going back from AddFolder (1) starts at Play (0), which is
// disabled, and then wraps to Quit (4).
void Launcher::move_focus(bool forward)
{
    std::size_t start;
    if (!focused_button)
        start = forward ? 0 : 4;
    else
        start = (index_of(*focused_button) + (forward ? 1 : 4)) % 5;
    for (std::size_t n = 0; n < 5; ++n) {
        std::size_t i = (start + (forward ? n : 5 - n)) % 5;
        if (enabled(kBar[i])) {
            focused_button = kBar[i];
            return;
        }
    }
    // Reached only when enabled() refuses all five buttons, as it does during a copy.
    focused_button = kBar[start];
}

// Moves the window but not the focus, so the focused row can be out of view until the next
// keep_focus_in_view(). copy_rect() checks for that case.
void Launcher::scroll(std::int32_t lines)
{
    if (copying)
        return;
    // Signed arithmetic lets a scroll above the top go negative and be clamped to 0 instead of
    // wrapping.
    std::int64_t first = std::int64_t(m_first) + lines;
    std::int64_t last = m_entries.size() > kVisibleRows ? std::int64_t(m_entries.size() - kVisibleRows) : 0;
    m_first = std::size_t(std::clamp<std::int64_t>(first, 0, last));
}

Action Launcher::key(std::uint32_t c)
{
    // During a copy Escape is the one key that acts, and it cancels the copy instead of quitting.
    if (copying)
        return c == code(Key::Escape) ? Action { Action::Kind::CancelCopy } : Action {};
    auto const len = m_entries.size();
    switch (c) {
    case code(Key::Up):
        m_focus = m_focus > 0 ? m_focus - 1 : 0;
        keep_focus_in_view();
        return {};
    case code(Key::Down):
        // May step past the last row; keep_focus_in_view() clamps it.
        ++m_focus;
        keep_focus_in_view();
        return {};
    case code(Key::PageUp):
        // m_focus is unsigned, so the comparison has to come before the subtraction.
        m_focus = m_focus > 5 ? m_focus - 5 : 0;
        keep_focus_in_view();
        return {};
    case code(Key::PageDown):
        m_focus += 5;
        keep_focus_in_view();
        return {};
    case code(Key::Home):
        m_focus = 0;
        m_first = 0;
        return {};
    case code(Key::End):
        m_focus = len > 0 ? len - 1 : 0;
        keep_focus_in_view();
        return {};
    case code(Key::Left):
        move_focus(false);
        return {};
    case code(Key::Right):
    case code(Key::Tab):
        move_focus(true);
        return {};
    case code(Key::Activate):
        // Without a button focus Enter acts on the focused row, just as it does with Play focused.
        if (!focused_button || *focused_button == Button::Play)
            return empty() ? Action {} : play_or_locate(m_focus);
        switch (*focused_button) {
        case Button::AddFolder:
            return { Action::Kind::AddFolder };
        case Button::Find:
            return { Action::Kind::FindInstallations };
        case Button::Remove:
            return empty() ? Action {} : Action { Action::Kind::Remove, m_focus };
        default:
            return { Action::Kind::Quit };
        }
    case code(Key::Delete):
        return empty() ? Action {} : Action { Action::Kind::Remove, m_focus };
    case code(Key::Escape):
        return { Action::Kind::Quit };
    default:
        break;
    }
    // Folds ASCII capitals to lower case, for example 'C' (67) to 'c' (99), so letter commands
    // work with either case.
    char32_t ch = c < 0x80 && c >= 'A' && c <= 'Z' ? char32_t(c + 32) : char32_t(c);
    switch (ch) {
    case U'a':
        return { Action::Kind::AddFolder };
    case U'c':
        // Tied to copy_rect(), so the key works exactly when the copy link is on show.
        return copy_rect() ? Action { Action::Kind::Copy, m_focus } : Action {};
    case U'f':
        return { Action::Kind::FindInstallations };
    case U'q':
        return { Action::Kind::Quit };
    default:
        return {};
    }
}

// Finds the button under a point, with right and bottom edges excluded. Disabled buttons are
// reported too, so click() checks enabled() itself.
std::optional<Button> Launcher::button_at(std::uint32_t width, std::int32_t x, std::int32_t y)
{
    for (auto const& [r, b] : button_rects(width))
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return b;
    return std::nullopt;
}

Action Launcher::click(std::int32_t x, std::int32_t y, std::uint64_t now_ms)
{
    if (copying)
        return {};
    std::int32_t const w = std::int32_t(picture_width());
    // The copy link lies inside the focused row's area, so it must be tested before the rows or
    // the row would take the click.
    if (auto r = copy_rect(); r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h) {
        m_pending_click.reset();
        return { Action::Kind::Copy, m_focus };
    }
    if (y >= 116 && y <= 355 && x >= 24 && x < w - 24) {
        // Rows are 40 pixels high from y = 116. A click at y = 200 gives (200 - 116) / 40 = 2, the
        // third visible row.
        std::size_t row = m_first + std::size_t((y - 116) / 40);
        if (row < m_entries.size()) {
            m_focus = row;
            keep_focus_in_view();
            // Returns Enter to the list after a button had the focus.
            focused_button.reset();
            // A second click on the same list row within 500 ms, inclusive, opens it. A clock that
            // ran backwards counts as no time passed.
            if (m_pending_click && m_pending_click->first == row
                && (now_ms >= m_pending_click->second ? now_ms - m_pending_click->second : 0) <= 500) {
                // Cleared so that a third quick click starts a new pair instead of opening the row
                // again.
                m_pending_click.reset();
                return play_or_locate(row);
            }
            m_pending_click = std::pair { row, now_ms };
            return {};
        }
    }
    // A click that lands on no row breaks off a started double click.
    m_pending_click.reset();
    // Repeats the centring of the support line in draw_scene(), whose baseline is 447; move both
    // together.
    std::int32_t sw = ceil_i(launcher_art::width(kSupport, kSupportLine));
    std::int32_t sx = (w - sw) / 2;
    if (y >= 433 && y <= 451 && x >= sx && x < sx + sw)
        return { Action::Kind::Support };
    auto b = button_at(picture_width(), x, y);
    if (!b || !enabled(*b))
        return {};
    switch (*b) {
    case Button::Play:
        return play_or_locate(m_focus);
    case Button::AddFolder:
        return { Action::Kind::AddFolder };
    case Button::Find:
        return { Action::Kind::FindInstallations };
    case Button::Remove:
        return { Action::Kind::Remove, m_focus };
    default:
        return { Action::Kind::Quit };
    }
}

// Gives the clickable area of the copy link, or nothing unless the focused game is found, copyable
// and in view and no copy is running. For the second visible row y0 is 40, so the area starts at y
// = 178.
std::optional<Rect> Launcher::copy_rect() const
{
    if (copying || m_focus >= m_entries.size())
        return std::nullopt;
    auto const& e = m_entries[m_focus];
    if (!e.found || !e.copyable || m_focus < m_first || m_focus >= m_first + kVisibleRows)
        return std::nullopt;
    std::int32_t const w = std::int32_t(picture_width());
    // The wider margin leaves room for the scroll bar and must equal the one behind R in
    // draw_scene().
    std::int32_t right = m_entries.size() > kVisibleRows ? w - 42 : w - 36;
    std::int32_t cw = ceil_i(launcher_art::width(kCopy, kCopyText));
    std::int32_t y0 = 40 * std::int32_t(m_focus - m_first);
    return Rect { right - cw, y0 + 138, cw, 16 };
}

// ---------------------------------------------------------------- drawing

std::vector<Item> Launcher::draw_scene(std::span<std::uint16_t> frame) const
{
    // Paints the background and panels straight into the frame, but returns texts and ornaments as
    // items, leaving the caller to draw them on a canvas afterwards.
    std::uint32_t const W = picture_width();
    float const fw = float(W);
    std::vector<Item> items;
    auto bg = launcher_art::background_for(W);
    // Overwrites the previous picture, so the translucent shades below do not build up from one
    // drawing to the next.
    std::copy_n(bg->begin(), std::min(bg->size(), frame.size()), frame.begin());

    items.push_back(centred("Quelvara", kTitle, W, 62));
    {
        std::string heading = "Choose a game";
        float h = launcher_art::width(kHeading, heading);
        items.push_back(centred(heading, kHeading, W, 92));
        // Each flourish is 60 long and stands 16 from the heading. With fw = 640 and h = 100 they
        // start at 194 and 386, around a heading from 270 to 370.
        items.push_back(FlourishItem { fw / 2 - h / 2 - 16 - 60, 77.515f, 60, false });
        items.push_back(FlourishItem { fw / 2 + h / 2 + 16, 77.515f, 60, true });
    }

    std::int32_t const iw = std::int32_t(W);
    launcher_art::shade(frame, W, { 24, 108, iw - 48, 256 }, 0x040C22, 0.72f);
    for (std::int32_t y : { 105, 107, 364, 366 })
        launcher_art::shade(frame, W, { 24, y, iw - 48, 1 }, 0xE39A3A, 0.75f);

    std::size_t const len = m_entries.size();
    bool const scrolling = len > kVisibleRows;
    if (len == 0) {
        items.push_back(centred("No game in the list yet.", kEmptyFirst, W, 230));
        items.push_back(centred("Add the folder of your game, or let Quelvara Brisel find it.", kQuiet, W, 252));
    }
    // R is the right edge of the row texts; S is the room between their left edge at 64 and R.
    float const R = fw - (scrolling ? 42.0f : 36.0f);
    float const S = fw - (scrolling ? 106.0f : 100.0f);
    for (std::size_t i = m_first; i < std::min(len, m_first + kVisibleRows); ++i) {
        auto const& e = m_entries[i];
        std::int32_t y0 = 40 * std::int32_t(i - m_first);
        float fy0 = float(y0);
        if (i == m_focus) {
            launcher_art::shade(frame, W, { 28, y0 + 117, iw - 56, 38 }, 0x3C64AA, 0.22f);
            items.push_back(StarItem { 44, fy0 + 136, 9 });
        } else if (i + 1 < len && i + 1 < m_first + kVisibleRows && i + 1 != m_focus) {
            // The separator sits on the row's last pixel line. It is left out beside the focused
            // row, after the last entry and at the bottom of the window.
            launcher_art::shade(frame, W, { 64, y0 + 155, to_i32(S), 1 }, 0xE39A3A, 0.16f);
        }
        float space = S;
        float const base = fy0 + 133;
        if (i == 0 && e.found && first_played) {
            float lw = launcher_art::width(kLastPlayed, "last played");
            items.push_back(text("last played", kLastPlayed, R - lw, base));
            // Takes the note and a gap of 14 from the room left for title and detail.
            space -= lw + 14;
        }
        auto parts = split_label(e);
        float x = 64;
        if (!parts.title.empty()) {
            auto const& style = e.found ? kRowTitle : kRowTitleMissing;
            auto t = launcher_art::fit_right(style, parts.title, space);
            float tw = launcher_art::width(style, t);
            if (!t.empty())
                items.push_back(text(t, style, 64, base));
            x = 64 + tw + 12;
            space -= tw + 12;
        }
        if (!parts.detail.empty() && space > 20) {
            auto const& style = e.found ? kDetail : kDetailMissing;
            auto d = launcher_art::fit_right(style, parts.detail, space);
            if (!d.empty())
                items.push_back(text(d, style, x, base));
        }
        float second = S;
        // Same conditions as copy_rect(); being in view is already ensured by the loop.
        if (i == m_focus && e.found && e.copyable && !copying) {
            float cw = launcher_art::width(kCopy, kCopyText);
            float c = std::ceil(cw);
            items.push_back(text(std::string(kCopyText), kCopy, R - c, fy0 + 150));
            second = S - (c + 14);
        }
        // Shortened from the left, so the end of the path stays readable.
        auto folder = launcher_art::fit_left(kFolder, e.folder.string(), second);
        if (!folder.empty())
            items.push_back(text(folder, kFolder, 64, fy0 + 150));
    }
    if (scrolling) {
        launcher_art::shade(frame, W, { iw - 33, 120, 2, 232 }, 0xE39A3A, 0.18f);
        // 1392 is 6 × 232, so the thumb takes the share of the 232-pixel track that six rows have
        // in the list, but at least 16. Twelve entries give 116; a hundred would give 13 and are
        // raised to 16.
        std::int32_t h = std::max<std::int32_t>(std::int32_t(1392 / len), 16);
        // Spreads m_first over the free track, so the last scroll position puts the thumb's end at
        // the track's end. The divisor is above zero because scrolling is true here.
        std::int32_t top = 120 + std::int32_t(std::int64_t(232 - h) * std::int64_t(m_first) / std::int64_t(len - kVisibleRows));
        launcher_art::shade(frame, W, { iw - 33, top, 2, h }, 0xE39A3A, 0.7f);
    }

    for (auto const& [r, b] : button_rects(W)) {
        bool on = enabled(b);
        std::string_view l = label(b);
        // Matches play_or_locate(), which asks for Locate when the focused game is missing.
        if (b == Button::Play && m_focus < len && !m_entries[m_focus].found)
            l = kLocate;
        auto const& style = on ? kButton : kButtonOff;
        float w = launcher_art::width(style, l);
        // Centres the caption in the width without its padding, so a caption narrower than the
        // reserved one stays in the middle.
        float lx = float(r.x) + 22 + (float(r.w - 26) - w) / 2;
        float ly = float(r.y + r.h / 2) + 3.9675f;
        if (on && ((hover && *hover == b) || (focused_button && *focused_button == b)))
            items.push_back(StarItem { lx - 12, float(r.y + r.h / 2), 9 });
        items.push_back(text(std::string(l), style, lx, ly));
    }

    if (!status.empty())
        items.push_back(centred(launcher_art::fit_right(kQuiet, status, fw - 32), kQuiet, W, 420));
    items.push_back(centred(std::string(kSupportLine), kSupport, W, 447));
    std::string hint;
    // Tested first because copy_rect() gives nothing during a copy, which would otherwise select
    // the general hint.
    if (copying)
        hint = "Esc cancels the copy (what is copied already is kept)";
    else if (copy_rect())
        hint = "Arrows choose · Enter plays · C copies to this computer · Esc quits";
    else
        hint = "Arrows choose · Enter or double-click plays · Del removes · Esc quits";
    items.push_back(centred(hint, kHint, W, 469));
    return items;
}

void Launcher::draw(std::span<std::uint16_t> frame) const
{
    // Has to run before the items are drawn, since it fills the frame that they are blended onto.
    auto items = draw_scene(frame);
    launcher_art::Frame565 canvas(frame, picture_width());
    for (auto const& item : items)
        launcher_art::draw(canvas, item);
}

} // namespace quelvara_app::launcher
