// The 2004 edition's inventory screen: followers, composition rules, the
// bar's layout and drawing, and what a click means.
#include "quelvara3_engine/tidefall2004/inventory2004.h"

#include "quelvara3_engine/core/sprites.h"
#include "quelvara3_engine/inventory/aff.h"
#include "quelvara_formats/c_number.h"

#include <algorithm>

namespace quelvara3_engine::inventory2004 {

namespace spr = quelvara3_data::spr;
namespace dn = quelvara2_data::defnames;
using quelvara2_engine::script::host::FollowerOp;

// ---- Followers ----

void follower_op(std::vector<Follower>& followers, FollowerOp op, std::string_view name, dn::DefNames const* defnames)
{
    // The match is on the exact name over the whole list, so followers added twice under one name
    // are killed, enabled or disabled together.
    auto const named = [&](Follower const& f) { return f.name == name; };
    switch (op) {
    case FollowerOp::Add: {
        auto const param = [&](std::size_t n) -> std::int32_t {
            // Without definitions, or without the parameter, the icon becomes 0. That is still a
            // sprite number: draw_followers and follower_hit skip negative numbers, not 0.
            if (!defnames)
                return 0;
            auto const text = defnames->param_text(dn::kCharacters, name, n);
            return text ? quelvara_formats::c_number::atoi(*text) : 0;
        };
        // The list isn't checked for the name first, so a repeated Add appends a second entry with
        // its own place. A new follower can't be clicked until it is enabled, as follower_hit
        // passes over disabled ones.
        followers.push_back(Follower { std::string(name), param(1), param(2), false });
        return;
    }
    case FollowerOp::Kill:
        std::erase_if(followers, named);
        return;
    case FollowerOp::Enable:
    case FollowerOp::Disable:
        for (auto& f : followers) {
            if (named(f))
                f.enabled = op == FollowerOp::Enable;
        }
        return;
    case FollowerOp::Clear:
    // An operation not handled above empties the list as well.
    default:
        followers.clear();
        return;
    }
}

std::pair<std::int32_t, std::int32_t> follower_position(std::size_t i)
{
    // The cap is applied before the cast, so a huge index can't come out as a negative x. Follower
    // 2 stands at 30 + 70 * 2 = 170.
    return { static_cast<std::int32_t>(std::min<std::size_t>(30 + 70 * i, 0x7FFFFFFF)), 30 };
}

std::optional<std::size_t> follower_hit(std::span<const Follower> followers, spr::Bank const* bank, std::int32_t x, std::int32_t y)
{
    if (!bank)
        return std::nullopt;
    for (std::size_t i = 0; i < followers.size(); ++i) {
        auto const& f = followers[i];
        if (!f.enabled || f.icon < 0)
            continue;
        // The place comes from the index in the whole list, so disabled followers keep theirs and
        // the others don't shift. It must stay the same call that draw_followers makes, or clicks
        // would miss the icons.
        auto const [fx, fy] = follower_position(i);
        if (bank->opaque_at(static_cast<std::uint32_t>(f.icon), true, fx, fy, x, y))
            return i;
    }
    return std::nullopt;
}

// ---- Compositions ----

std::vector<Composition> compositions(std::span<const std::uint8_t> text)
{
    return quelvara3_data::tidefall2004_compositions::parse(text);
}

std::optional<std::vector<std::string>> combine(std::span<const Composition> rules, std::string_view a, std::string_view b)
{
    // An empty optional means that no rule joins the names, which is different from a rule with an
    // empty result list: combine_2004 leaves the bag alone in the first case and still removes
    // both objects in the second.
    if (auto const* rule = quelvara3_data::tidefall2004_compositions::find(rules, a, b))
        return rule->results;
    return std::nullopt;
}

// ---- The bar ----

BarLayout bar_layout(std::uint64_t width)
{
    switch (width) {
    case 1024:
        return { 11, 84, 48 };
    case 800:
        return { 10, 80, 0 };
    case 640:
        return { 8, 80, 0 };
    // The all-zero layout makes draw_bar's cell loop run no times, and point tests for its zero
    // cell size before dividing by it.
    default:
        return {};
    }
}

std::pair<std::int32_t, std::int32_t> cell_centre(BarLayout const& bar, std::int32_t c, std::uint64_t height)
{
    auto const h = static_cast<std::int32_t>(std::min<std::uint64_t>(height, 0x7FFFFFFF));
    // On a 1024 by 768 screen cell 0 is centred at 42 + 48 = 90 across and 768 - 42 - 5 = 721
    // down.
    return { bar.cell / 2 + bar.offset + c * bar.cell, h - bar.cell / 2 - 5 };
}

std::uint64_t last_scroll(BarLayout const& bar, std::uint64_t count)
{
    auto const cells = static_cast<std::uint64_t>(bar.cells);
    // The counts are unsigned, so a bag smaller than the bar must be caught before the
    // subtraction. With 11 cells, 15 objects give 4 and 9 objects give 0.
    return count > cells ? count - cells : 0;
}

// Turns a left click into at most one action. Closing the examined object comes before anything
// under the pointer, and a held value of 0 stands for an empty hand.
std::vector<Action> finish_left(bool left, bool examining, std::int32_t under, std::int32_t held)
{
    if (!left)
        return {};
    if (examining)
        return { Action { Action::Kind::CloseExamine } };
    if (held > 0) {
        // A click on the held object's own cell counts like a click on nothing. kClose matches
        // neither test here nor the one below, so it leaves the hand as it is.
        if (under == held || under == kNothing)
            return { Action { Action::Kind::PutBack } };
        if (under >= 0)
            return { Action { Action::Kind::Combine, held, under } };
        return {};
    }
    if (held == 0 && under >= 0)
        return { Action { Action::Kind::Take, under } };
    return {};
}

std::vector<Action> action(bool right, bool left, bool examining, std::int32_t under, std::int32_t held)
{
    if (right && under == kClose) {
        std::vector<Action> out { Action { Action::Kind::Close } };
        for (auto const& a : finish_left(left, examining, under, held))
            out.push_back(a);
        return out;
    }
    // With both buttons down in one frame the close-up is opened and closed again, because the
    // caller carries the actions out in this order.
    if (right && under >= 0) {
        std::vector<Action> out { Action { Action::Kind::Examine, under } };
        if (left)
            out.push_back(Action { Action::Kind::CloseExamine });
        return out;
    }
    return finish_left(left, examining, under, held);
}

namespace {

constexpr std::int32_t kStripRows = 78;
constexpr std::int32_t kArrowRow = 110;
constexpr std::int32_t kArrowRightInset = 16;

std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }

} // namespace

Pointed point(PointerInput const& in)
{
    Pointed out;
    // The default result has kNothing under the pointer and no label, so a left click can then
    // only become CloseExamine in finish_left, and a right click does nothing.
    if (in.examining)
        return out;
    auto const bar = bar_layout(in.width);
    std::int32_t const h = side(in.height);
    bool const strip = in.y > h - kStripRows;
    std::optional<std::int32_t> entry;
    if (strip && bar.cell > 0) {
        std::int64_t const dx = std::int64_t(in.x) - bar.offset;
        // Both ends are exclusive: at width 1024 the cells span 924 pixels from 48, so x from 49
        // to 971 hits one. For x = 132, dx is 84 and the cell is 1.
        if (dx > 0 && dx < std::int64_t(bar.cells) * bar.cell) {
            std::uint64_t const index = in.scroll + static_cast<std::uint64_t>(dx / bar.cell);
            if (index < in.bag.size())
                entry = in.bag[index];
        }
    }
    // The held object gets no label, in keeping with draw_bar, which leaves its cell empty.
    if (entry && *entry != in.held)
        out.label = *entry;
    if (strip) {
        if (entry && (in.left || in.right)) {
            // A left click on the held object's cell is handed to the follower test with under
            // left at kNothing; if no follower answers, the caller puts the object back.
            if (in.left && *entry == in.held)
                out.follower_test = true;
            else
                out.under = *entry == in.held ? kNothing : *entry;
        } else if (in.right) {
            out.under = kNothing;
        } else if (in.left) {
            out.follower_test = true;
        }
        return out;
    }
    if (in.right) {
        out.under = kClose;
        if (in.arrows) {
            std::int32_t const w = side(in.width);
            // The scroll conditions are those under which draw_bar shows each arrow, so an arrow
            // that isn't drawn can't swallow the click that closes the screen.
            bool const back = in.scroll >= 1 && in.arrows->opaque_at(0, true, 0, h - kArrowRow, in.x, in.y);
            bool const forward = in.scroll < last_scroll(bar, in.bag.size())
                && in.arrows->opaque_at(1, true, w - kArrowRightInset, h - kArrowRow, in.x, in.y);
            out.drop_right = back || forward;
        }
        return out;
    }
    if (in.left)
        out.follower_test = true;
    return out;
}

// ---- Drawing ----

template<class P>
void draw_followers(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::span<const Follower> followers, spr::Bank const* bank)
{
    // The bank's pixels must have the depth of the target; on a mismatch nothing is drawn.
    if (!bank || bank->out32() != (sizeof(P) == 4))
        return;
    auto const target = core::inventory::whole(pixels, width, height);
    if (target.bottom == 0)
        return;
    for (std::size_t i = 0; i < followers.size(); ++i) {
        auto const& f = followers[i];
        std::int32_t const n = f.enabled ? f.active_icon : f.icon;
        if (n < 0)
            continue;
        auto const [x, y] = follower_position(i);
        (void)bank->draw_with(target, true, x, y, static_cast<std::uint32_t>(n));
    }
}

template<class P>
void draw_bar(std::span<P> pixels, std::uint64_t width, std::uint64_t height, Banks const& banks, std::span<const BarItem> items,
    std::uint64_t scroll, float opacity, std::int32_t held)
{
    auto const bar = bar_layout(width);
    if (banks.items) {
        for (std::int32_t c = 0; c < bar.cells; ++c) {
            std::uint64_t const index = scroll + static_cast<std::uint64_t>(c);
            if (index >= items.size())
                break;
            // The cell is skipped, not closed up: the remaining objects stay at the index that
            // point computes from the pointer.
            if (items[index].object == held)
                continue;
            auto const [cx, cy] = cell_centre(bar, c, height);
            (void)inventory::aff_centre(pixels, width, height, "invent", *banks.items, items[index].sprite, opacity, cx, cy);
        }
    }
    std::int32_t const w = side(width);
    std::int32_t const h = side(height);
    if (banks.arrows) {
        if (scroll > 0)
            (void)inventory::aff(pixels, width, height, "fleche", *banks.arrows, 0, opacity, 0, h - kArrowRow);
        if (scroll < last_scroll(bar, items.size()))
            (void)inventory::aff(pixels, width, height, "fleche", *banks.arrows, 1, opacity, w - kArrowRightInset, h - kArrowRow);
    }
    if (banks.pointer)
        (void)inventory::aff_centre(pixels, width, height, "Interface.spr", *banks.pointer, 0, opacity, w / 2, h - 45);
}

// The template bodies are in this source file, so other sources can link only against the pixel
// types instantiated here, 16 and 32 bits.
template void draw_followers(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, std::span<const Follower>, spr::Bank const*);
template void draw_followers(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, std::span<const Follower>, spr::Bank const*);
template void draw_bar(std::span<std::uint16_t>, std::uint64_t, std::uint64_t, Banks const&, std::span<const BarItem>, std::uint64_t, float,
    std::int32_t);
template void draw_bar(std::span<std::uint32_t>, std::uint64_t, std::uint64_t, Banks const&, std::span<const BarItem>, std::uint64_t, float,
    std::int32_t);

std::string closeup_name(dn::DefNames const* defnames, std::int32_t object)
{
    if (!defnames || object < 0)
        return {};
    auto const text = defnames->param_text_of(dn::kObjects, static_cast<std::size_t>(object), 2);
    if (!text)
        return {};
    // The explicit length keeps the leading NUL in the set; a view made from the bare literal
    // would stop there and hold no characters.
    auto const end = text->find_first_of(std::string_view("\0\t\n\r )/,", 9));
    // If no end character is found, the end is npos and substr returns the whole text.
    return std::string(text->substr(0, end));
}

} // namespace quelvara3_engine::inventory2004
