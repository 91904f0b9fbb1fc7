// Game 5's inventory bar: its icons and pictures, layout, hit tests, the
// scroll buttons' focus and press animation, and its drawing.
#include "quelvara3_engine/quelvara5/inventory.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::quelvara5_play {

namespace spr = quelvara3_data::spr;

namespace {

// Builds the inventory bar's state from object names, finds what lies under the pointer, animates
// the scroll buttons and draws the result. The bar lives in m_inventory, and while that is empty
// its hit test, stepping and drawing do nothing. Hit tests and drawing both take their positions
// from inventory_layout, so they agree. Hovering moves a button between idle and focused, stepping
// ends a press and reports it, and drawing only reads these states. The held icon and the texts
// are drawn in a pass of their own.
constexpr std::string_view kIconFolder = "datas/sprites2d/objects_icon/";
constexpr std::string_view kProxyIcon = "datas/sprites2d/objects_icon/proxy_object.spr";
constexpr std::string_view kBar = "datas/sprites2d/menu/inventory";
constexpr std::string_view kInventoryFont = "QvlFont_Inventory";
constexpr std::int32_t kBarBottom = 566;
constexpr std::int32_t kTextWidth = 300;

// A missing bank or first sprite measures 0 x 0, so the layout still works and just gives that
// picture no room.
std::pair<std::int32_t, std::int32_t> size_of(std::optional<spr::Bank> const& bank)
{
    if (!bank)
        return { 0, 0 };
    auto info = bank->info(0);
    if (!info)
        return { 0, 0 };
    return { info->width, info->height };
}

// The frame a button shows: cycling while focused, held on the last while
// pressed, the first when idle.
std::uint32_t button_frame(double timer, std::uint8_t state, std::optional<spr::Bank> const& bank)
{
    // The timer in seconds becomes a count at 15 frames a second; n is at least 1, so a missing or
    // empty bank cannot cause a division by zero. With 4 frames at 0.4 s, f is 6: a focused button
    // shows 6 % 4 = 2, a pressed one min(6, 3) = 3.
    std::int64_t const f = std::max<std::int64_t>(0, quelvara_base::saturate_cast<std::int64_t>(timer * 15.0));
    std::int64_t const n = std::max<std::int64_t>(bank ? bank->count() : 0, 1);
    if (state == 1)
        return std::uint32_t(f % n);
    if (state == 2)
        return std::uint32_t(std::min(f, n - 1));
    return 0;
}

// A press lasts one pass over the frames, so 6 frames take 0.4 s. A missing bank counts as one
// frame, which lets the press still end.
double press_time(std::optional<spr::Bank> const& bank)
{
    return double(std::max<std::uint32_t>(bank ? bank->count() : 0, 1)) / 15.0;
}

} // namespace

// Tries the object's own icon first, then the shared proxy; the result is empty only when neither
// loads.
std::optional<spr::Bank> Stage::object_icon(std::string_view name)
{
    std::string const path = fmt::format("{}{}.spr", kIconFolder, lossy(name));
    if (auto bank = load_bank(path, true, nullptr, "the object's stand-in icon is shown"))
        return bank;
    return load_bank(std::string(kProxyIcon), false, nullptr, "the object shows no icon");
}

// icons gets one entry per name, none for an empty slot, so one index serves both lists.
// slot_count is stored as given and does not size them.
InventoryMenu Stage::inventory_build(std::size_t slot_count, std::vector<std::optional<std::string>> const& names,
    std::string_view held, std::size_t scroll)
{
    InventoryMenu menu;
    menu.names = names;
    menu.icons.reserve(names.size());
    for (auto const& name : names)
        menu.icons.push_back(name ? object_icon(*name) : std::nullopt);
    if (!held.empty())
        menu.held_icon = object_icon(held);
    auto bar = [&](std::string_view file) { return load_bank(fmt::format("{}{}", kBar, file), false, nullptr, "the inventory shows without it"); };
    menu.background = bar("/background.spr");
    menu.left = bar("/button_left.spr");
    menu.left_focus = bar("/button_left_focus.spr");
    menu.right = bar("/button_right.spr");
    menu.right_focus = bar("/button_right_focus.spr");
    menu.scroll = scroll;
    menu.slot_count = slot_count;
    return menu;
}

void Stage::inventory_open(std::size_t slot_count, std::vector<std::optional<std::string>> const& names, std::string_view held)
{
    m_inventory = inventory_build(slot_count, names, held, 0);
    m_pointer = { 512, 288 };
}

// Rebuilds the pictures for changed contents while the scroll position, button animation and last
// hover position carry on. hovered, both texts and outside_click are not copied and start at their
// defaults.
void Stage::inventory_refresh(std::size_t slot_count, std::vector<std::optional<std::string>> const& names, std::string_view held)
{
    if (!m_inventory)
        return;
    InventoryMenu menu = inventory_build(slot_count, names, held, m_inventory->scroll);
    // old refers into m_inventory, so everything must be copied from it before the assignment
    // below replaces the menu.
    auto const& old = *m_inventory;
    menu.left_timer = old.left_timer;
    menu.left_state = old.left_state;
    menu.right_timer = old.right_timer;
    menu.right_state = old.right_state;
    menu.hover_valid = old.hover_valid;
    menu.hover_x = old.hover_x;
    menu.hover_y = old.hover_y;
    m_inventory = std::move(menu);
}

// Centres the bar and stands all three pictures on kBarBottom, the buttons touching the bar's
// sides. A background of 800 x 72 gives bar x 112 and y 494; a left button 40 wide starts at 72,
// the right one at 512 + 400 = 912, which is 112 + 800.
InventoryLayout Stage::inventory_layout(InventoryMenu const& menu)
{
    auto const [bw, bh] = size_of(menu.background);
    auto const [lw, lh] = size_of(menu.left);
    auto const rh = size_of(menu.right).second;
    std::int32_t const bar_x = (1024 - bw) / 2;
    std::int32_t const bar_y = kBarBottom - bh;
    return { bar_x, bar_y, bar_x - lw, kBarBottom - lh, 512 + std::int32_t(std::uint32_t(bw) >> 1), kBarBottom - rh };
}

InventoryHit Stage::inventory_hit() const
{
    if (!m_inventory)
        return {};
    auto const& menu = *m_inventory;
    auto const l = inventory_layout(menu);
    auto const [px, py] = m_pointer;
    // Slots come before buttons and exclude their far edge. With the bar at x 112, slot k = 2
    // covers 275 to 338, and the 16 pixels up to the next slot hit nothing.
    if (l[1] + 4 <= py && py < l[1] + 4 + kSlotSize) {
        for (std::int32_t k = 0; k < kInventoryShown; ++k) {
            std::int32_t const x = l[0] + 3 + kSlotStep * k;
            // The index is not checked against names, so a slot past the end or an empty one is
            // reported too.
            if (x <= px && px < x + kSlotSize)
                return { InventoryHit::Slot, menu.scroll + std::size_t(k) };
        }
    }
    // Buttons are measured by the first sprite of their normal bank, even while the focus bank is
    // on show; here the far edge counts as inside.
    auto over = [&](std::optional<spr::Bank> const& bank, std::int32_t x, std::int32_t y) {
        if (!bank)
            return false;
        auto info = bank->info(0);
        return info && y <= py && py <= y + info->height && x <= px && px <= x + info->width;
    };
    if (over(menu.left, l[2], l[3]))
        return { InventoryHit::Left, 0 };
    if (over(menu.right, l[4], l[5]))
        return { InventoryHit::Right, 0 };
    return {};
}

InventoryHit Stage::inventory_buttons_hover(bool force)
{
    InventoryHit const hit = inventory_hit();
    if (!m_inventory)
        return hit;
    auto& menu = *m_inventory;
    // An unmoved pointer leaves the button states alone unless the caller forces a new look.
    if (menu.hover_valid && !force && menu.hover_x == m_pointer[0] && menu.hover_y == m_pointer[1])
        return hit;
    menu.hover_valid = true;
    menu.hover_x = m_pointer[0];
    menu.hover_y = m_pointer[1];
    // Only idle and focused are exchanged here. A pressed button (2) is left to
    // inventory_buttons_step, so moving the pointer away does not cut the press short.
    auto focus = [&](std::int32_t kind, double& timer, std::uint8_t& state) {
        if (hit.kind == kind && state == 0) {
            state = 1;
            timer = 0;
        } else if (hit.kind != kind && state == 1) {
            state = 0;
        }
    };
    focus(InventoryHit::Left, menu.left_timer, menu.left_state);
    focus(InventoryHit::Right, menu.right_timer, menu.right_state);
    return hit;
}

// Reports a press when its animation ends, not when it starts: 0 for left, 1 for right, both
// possible in one step. The timer has to be at 0 when a state becomes 2, or the press ends early.
std::vector<std::uint8_t> Stage::inventory_buttons_step(double dt)
{
    std::vector<std::uint8_t> events;
    if (!m_inventory)
        return events;
    auto step = [&](std::int32_t kind, double& timer, std::uint8_t& state, std::optional<spr::Bank> const& bank,
                    std::uint8_t code) {
        timer += dt;
        if (state != 2 || !(timer > press_time(bank)))
            return;
        // The pointer may have moved during the press, so the hit test is made anew to choose
        // between focused and idle.
        state = inventory_hit().kind == kind ? 1 : 0;
        timer = 0;
        events.push_back(code);
    };
    auto& menu = *m_inventory;
    step(InventoryHit::Left, menu.left_timer, menu.left_state, menu.left, 0);
    step(InventoryHit::Right, menu.right_timer, menu.right_state, menu.right, 1);
    return events;
}

void Stage::draw_overlays(std::span<std::uint32_t> picture) const
{
    if (picture.size() < kWidth * kHeight)
        return;
    spr::BlitTarget<std::uint32_t> target { picture, kWidth, 0, std::int32_t(kHeight), 0, std::int32_t(kWidth) };
    auto draw = [&](std::optional<spr::Bank> const& bank, std::int32_t x, std::int32_t y, std::uint32_t n) {
        if (bank)
            bank->draw_with(target, true, x, y, n);
    };
    // The subject menu is drawn only in its shown state, and before the inventory, which therefore
    // covers it where they overlap.
    if (m_subject_menu && m_subject_menu->state == 2) {
        auto const& menu = *m_subject_menu;
        draw(menu.bubble, kBubbleX, kBubbleY, 0);
        auto const layout = subject_layout(menu.subjects.size());
        for (std::size_t k = 0; k < layout.size() && k < menu.icons.size(); ++k) {
            auto const& icon = menu.icons[k];
            if (!icon)
                continue;
            std::int32_t const x = kBubbleX + layout[k][0];
            std::int32_t const y = kBubbleY + layout[k][1];
            if (menu.subjects[k].second)
                icon->draw_with(target, true, x, y, 0);
            else
                icon->draw_trs(target, true, x, y, 0, 15);
        }
    }
    if (!m_inventory)
        return;
    auto const& menu = *m_inventory;
    auto const l = inventory_layout(menu);
    draw(menu.background, l[0], l[1], 0);
    // The frame is counted on the same bank that is drawn, since the focus and normal banks may
    // differ in length.
    draw(menu.left_state == 1 ? menu.left_focus : menu.left, l[2], l[3], button_frame(menu.left_timer, menu.left_state, menu.left_state == 1 ? menu.left_focus : menu.left));
    draw(menu.right_state == 1 ? menu.right_focus : menu.right, l[4], l[5], button_frame(menu.right_timer, menu.right_state, menu.right_state == 1 ? menu.right_focus : menu.right));
    // Slots past the end of icons keep the bare background.
    for (std::int32_t k = 0; k < kInventoryShown; ++k) {
        std::size_t const slot = menu.scroll + std::size_t(k);
        if (slot < menu.icons.size())
            draw(menu.icons[slot], l[0] + 3 + kSlotStep * k, l[1] + 4, 0);
    }
}

void Stage::draw_inventory_over_cursor(std::span<std::uint32_t> picture) const
{
    if (!m_inventory || picture.size() < kWidth * kHeight)
        return;
    auto const& menu = *m_inventory;
    auto const [mx, my] = m_pointer;
    spr::BlitTarget<std::uint32_t> target { picture, kWidth, 0, std::int32_t(kHeight), 0, std::int32_t(kWidth) };
    auto held = [&] {
        if (menu.held_icon)
            menu.held_icon->draw_with(target, true, mx + 5, my + 30, 0);
    };
    // Wraps at kTextWidth and asks for a box as high as the measured text, at least one pixel.
    // Without fonts the held icon is still drawn.
    auto text = [&](std::string const& bytes, std::uint32_t colour, std::int32_t x, std::int32_t y) {
        if (!m_fonts)
            return;
        std::int32_t const h = std::max(m_fonts->text_height(kInventoryFont, bytes, kTextWidth), 1);
        auto lines = m_fonts->lines(kInventoryFont, bytes, kTextWidth, h, quelvara5_fonts::TextBox {});
        m_fonts->draw(kInventoryFont, lines, colour, picture, std::int32_t(kWidth), std::int32_t(kHeight), x, y);
    };
    held();
    if (!menu.held_text.empty()) {
        // Black first, then white one pixel up and left, gives white text with a dark edge at its
        // lower right. The hovered text below swaps the colours.
        text(menu.held_text, 0x000000, mx, my + 95);
        text(menu.held_text, 0xFFFFFF, mx - 1, my + 94);
    }
    if (!menu.hovered_text.empty()) {
        text(menu.hovered_text, 0xFFFFFF, mx + 32, my);
        text(menu.hovered_text, 0x000000, mx + 31, my - 1);
    }
    // The held icon is drawn a second time so that the texts do not cover it.
    held();
}

} // namespace quelvara3_engine::quelvara5_play
