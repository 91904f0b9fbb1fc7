// Drawing game 5's open menu page into the 1024 × 576 frame, the menu
// cursor, element positions and hit tests, and the snapshot of a page that
// the picture cache compares.
#include "quelvara3_engine/quelvara5/menus.h"

#include "quelvara3_engine/quelvara5/fonts.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara3_engine::quelvara5_menu {

namespace spr = quelvara3_data::spr;

namespace {

// Draws the open menu page into a frame, works out where its elements lie and what the pointer
// touches, and lists what a page shows for comparison. Positions and visibility come from
// following parent links, and each such walk is bounded so that a cycle of parents ends. render
// and picture go through the same elements with the same chain_visible, abs and shown, so a new
// kind of visible change has to reach both. The cursor is drawn last and is not part of the
// snapshot.
constexpr std::string_view kMenuDrawLog = "quelvara3_engine::quelvara5_menu";

// 0xBBGGRR as 0x00RRGGBB.
constexpr std::uint32_t to_xrgb(std::uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The fonts' horizontal alignment of an element's (0 left, 1 centre, 2 right).
std::int32_t box_alignment(std::uint32_t align)
{
    // An alignment other than 1 or 2 falls back to left.
    switch (align) {
    case 1: return text::TextBox::Centre;
    case 2: return text::TextBox::Right;
    default: return text::TextBox::Left;
    }
}

// Animation runs at 15 frames a second, so 0.4 s is frame 6; the saturating cast keeps a time out
// of range from wrapping.
std::uint32_t frame_clock(double time) { return quelvara_base::saturate_cast<std::uint32_t>(time * 15.0); }

// draw_sprite silently skips a bank that fails this test.
bool drawable(std::optional<Bank> const& bank)
{
    return bank && bank->out32() && (bank->flags() & spr::kFlagFaces) == 0;
}

// The bank a button shows and its frame, by its mode.
std::pair<BankInUse, std::uint32_t> shown(SpriteElement const& s)
{
    std::uint32_t const f = frame_clock(s.time);
    // Mode 1 loops the focus bank, mode 2 plays the normal bank once and holds its last frame, and
    // other modes show the first frame. With 5 frames at 0.4 s, f is 6: mode 1 gives 6 % 5 = 1,
    // mode 2 gives min(6, 4) = 4. Without a focus bank, mode 1 shows nothing and does not fall
    // back to the normal one.
    if (s.mode == 1) {
        if (!s.focus)
            return { BankInUse::None, 0 };
        return { BankInUse::Focus, f % std::max<std::uint32_t>(s.focus->count(), 1) };
    }
    if (!s.normal)
        return { BankInUse::None, 0 };
    // Raising the count to 1 before subtracting keeps an empty bank from wrapping round to a huge
    // frame number.
    if (s.mode == 2)
        return { BankInUse::Normal, std::min(f, std::max<std::uint32_t>(s.normal->count(), 1) - 1) };
    return { BankInUse::Normal, 0 };
}

// Sprite n of a bank at (x, y), its own offsets applied, clipped to the frame.
void draw_sprite(std::span<std::uint32_t> frame, std::optional<Bank> const& bank, std::uint32_t n, std::int32_t x, std::int32_t y)
{
    if (!drawable(bank) || frame.size() != kPixels)
        return;
    auto const at = bank->sprite_at(n);
    if (!at)
        return;
    auto const info = bank->info_at(*at);
    if (!info)
        return;
    spr::BlitTarget<std::uint32_t> target { frame, std::uint64_t(kWidth), 0, kHeight, 0, kWidth };
    bank->blit(target, *at, *info, x, y);
}

// Writes into the frame without checking its size; render has already made sure that it holds
// kPixels.
void draw_text(std::span<std::uint32_t> frame, Fonts const& fonts, TextElement const& t, std::int32_t x, std::int32_t y)
{
    // The focus colour counts only when the element is focused and has one. A stored 0x0000FF is
    // red and becomes 0xFF0000.
    std::uint32_t const colour = to_xrgb(t.focused && t.focus_colour ? *t.focus_colour : t.colour);
    std::int32_t const measured = fonts.text_height(t.font, t.text, t.width);
    // Without a fixed height the box is as high as the measured text, so the text is drawn
    // straight into the frame. Only this branch applies the element's alignment.
    if (!t.fixed_height) {
        text::TextBox box;
        box.horizontal = box_alignment(t.align);
        auto lines = fonts.lines(t.font, t.text, t.width, std::max(measured, 1), box);
        fonts.draw(t.font, lines, colour, frame, kWidth, kHeight, x, y);
        return;
    }
    // A scrolling box: the whole text is drawn on white into a picture of
    // its own, and the rows of the window are copied without the white.
    std::int32_t const box_height = *t.fixed_height;
    // The picture is at least as high as the window, so a short text leaves blank rows below it
    // and a long one can be scrolled through.
    std::int32_t const h = std::max({ box_height, measured, 1 });
    std::int32_t const w = std::max(t.width, 1);
    text::TextBox box;
    auto lines = fonts.lines(t.font, t.text, t.width, h, box);
    std::vector<std::uint32_t> own(std::size_t(w) * std::size_t(h), 0xFFFFFF);
    fonts.draw(t.font, lines, colour, own, w, h, 0, 0);
    // With scroll 30 and a window of 100 rows, rows 30 to 129 land on y to y + 99. Rows outside
    // the text's picture or the frame are skipped, and the 64-bit sums cannot overflow at extreme
    // positions.
    for (std::int64_t j = 0; j < box_height; ++j) {
        std::int64_t const row = std::int64_t(t.scroll) + j;
        std::int64_t const fy = std::int64_t(y) + j;
        if (row < 0 || row >= h || fy < 0 || fy >= kHeight)
            continue;
        // The bound is t.width and not w, so a width of zero or less copies nothing although the
        // picture is one pixel wide.
        for (std::int64_t k = 0; k < t.width; ++k) {
            std::int64_t const fx = std::int64_t(x) + k;
            if (fx < 0 || fx >= kWidth)
                continue;
            std::uint32_t const p = own[std::size_t(row) * std::size_t(w) + std::size_t(k)];
            if ((p & 0xFFFFFF) != 0xFFFFFF)
                frame[std::size_t(fy) * std::size_t(kWidth) + std::size_t(fx)] = p;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Positions and hit tests

std::pair<std::int32_t, std::int32_t> Menu::abs(std::size_t index) const
{
    // Offsets add up from the element to its root: (10, 20) inside a parent at (100, 50) gives
    // (110, 70). The sum is kept in 64 bits and clamped at the end. A parent index past the list
    // ends the chain, and a bad starting index gives (0, 0).
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::optional<std::size_t> at = index;
    // A chain is never longer than the list; the bound also stops a cycle.
    for (std::size_t steps = 0; at && *at < elements.size() && steps <= elements.size(); ++steps) {
        x += elements[*at].x;
        y += elements[*at].y;
        at = elements[*at].parent;
    }
    auto clamp = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    return { clamp(x), clamp(y) };
}

// One hidden ancestor hides the element. An index past the list counts as hidden here, whereas abs
// simply stops at it.
bool Menu::chain_visible(std::size_t index) const
{
    std::optional<std::size_t> at = index;
    for (std::size_t steps = 0; at && steps <= elements.size(); ++steps) {
        if (*at >= elements.size() || !elements[*at].visible)
            return false;
        at = elements[*at].parent;
    }
    return true;
}

// Tests the position and size only; visibility is not looked at.
bool Menu::inside_cached(std::size_t index, std::int32_t px, std::int32_t py) const
{
    if (index >= elements.size())
        return false;
    auto const [x0, y0] = abs(index);
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::visit(
        [&](auto const& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, TextElement>) {
                w = c.width;
                // A text without a fixed height uses the measured height stored in heights, or 0
                // when there is no entry for it.
                h = c.fixed_height ? *c.fixed_height : index < heights.size() ? heights[index] : 0;
            } else if constexpr (std::is_same_v<T, SpriteElement>) {
                // The normal bank's first sprite sets the size in every mode, so the area stays
                // put while the focus animation runs.
                if (c.normal && (c.normal->flags() & spr::kFlagFaces) == 0)
                    if (auto info = c.normal->info(0)) {
                        w = info->width;
                        h = info->height;
                    }
            }
        },
        elements[index].content);
    // Both edges count as inside, so x0 = 100 and w = 50 accept 100 to 150. Content left at size 0
    // x 0 is hit only at its own corner.
    return x0 <= px && px <= std::int64_t(x0) + w && y0 <= py && py <= std::int64_t(y0) + h;
}

// Lists visible elements with children before their parent and later siblings first. With 0 and 1
// as roots and 2 a child of 0, the order is 1, 2, 0. A hidden element is not entered, so its
// children drop out with it.
std::vector<std::size_t> Menu::walk() const
{
    std::vector<std::size_t> out;
    // Each element is listed once at most, which also ends a cycle.
    std::vector<bool> listed(elements.size(), false);
    auto visit = [&](auto const& self, std::optional<std::size_t> parent) -> void {
        for (std::size_t i = elements.size(); i-- > 0;) {
            Element const& e = elements[i];
            // A parent index past the list makes the element a root.
            bool const child = parent ? e.parent == parent : (!e.parent || *e.parent >= elements.size());
            if (!child || !e.visible || listed[i])
                continue;
            listed[i] = true;
            self(self, i);
            out.push_back(i);
        }
    };
    visit(visit, std::nullopt);
    return out;
}

// ---------------------------------------------------------------------------
// Drawing

void Menus::render(std::span<std::uint32_t> frame, Fonts const& fonts) const
{
    if (!m_menu)
        return;
    if (frame.size() != kPixels) {
        quelvara_base::log::warn(kMenuDrawLog, "menu page {}: a frame of {} pixels is not 1024x576, nothing drawn", m_menu->page,
            frame.size());
        return;
    }
    Menu const& menu = *m_menu;
    // Without a background of the right size the frame keeps what it held before.
    if (menu.background && menu.background->size() == kPixels)
        std::copy(menu.background->begin(), menu.background->end(), frame.begin());
    // List order is drawing order, so later elements cover earlier ones whatever their parents
    // are.
    for (std::size_t i = 0; i < menu.elements.size(); ++i) {
        if (!menu.chain_visible(i))
            continue;
        auto const [x, y] = menu.abs(i);
        std::visit(
            [&](auto const& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, TextElement>) {
                    draw_text(frame, fonts, c, x, y);
                } else if constexpr (std::is_same_v<T, SpriteElement>) {
                    auto const [in_use, n] = shown(c);
                    if (in_use != BankInUse::None)
                        draw_sprite(frame, in_use == BankInUse::Focus ? c.focus : c.normal, n, x, y);
                } else {
                    draw_sprite(frame, c.bank, 0, x, y);
                }
            },
            menu.elements[i].content);
    }
    draw_cursor(frame);
}

void Menus::draw_cursor(std::span<std::uint32_t> frame) const { draw_cursor_at(frame, m_cursor.first, m_cursor.second); }

void Menus::draw_cursor_at(std::span<std::uint32_t> frame, std::int32_t x, std::int32_t y) const
{
    draw_sprite(frame, m_cursor_bank, 0, x, y);
}

// Records resolved values, not raw state: the colour in effect, the frame on show, and scroll as 0
// where it has no use. Time passing on an idle button, or focus on a text without a focus colour,
// thus leaves the snapshot equal. The background is not recorded either.
std::vector<ElementPicture> Menus::picture() const
{
    std::vector<ElementPicture> out;
    if (!m_menu)
        return out;
    Menu const& menu = *m_menu;
    for (std::size_t i = 0; i < menu.elements.size(); ++i) {
        if (!menu.chain_visible(i))
            continue;
        auto const [x, y] = menu.abs(i);
        std::visit(
            [&](auto const& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, TextElement>) {
                    out.push_back(TextPicture { c.font, c.text, x, y, c.fixed_height, c.fixed_height ? c.scroll : 0, c.width,
                        c.focused && c.focus_colour ? *c.focus_colour : c.colour, c.align });
                } else if constexpr (std::is_same_v<T, SpriteElement>) {
                    auto const [in_use, n] = shown(c);
                    out.push_back(SpritePicture { x, y, in_use, n });
                } else {
                    out.push_back(PicturePicture { x, y });
                }
            },
            menu.elements[i].content);
    }
    return out;
}

} // namespace quelvara3_engine::quelvara5_menu
