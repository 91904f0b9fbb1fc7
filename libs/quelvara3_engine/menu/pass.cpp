// The menu page pass: hover, click and drag of a page's items, and the pass
// that animates and draws them and the tooltip box.
#include "quelvara3_engine/menu/pass.h"

#include "quelvara_base/text.h"

#include <algorithm>
#include <type_traits>

namespace quelvara3_engine::menu {

namespace {

// Callers compute in 64 bits and narrow here, so a value out of range stops at the nearest limit
// instead of wrapping to the other sign.
std::int32_t clamp_i32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// The remainder of k by n keeping k's sign; n > 0.
std::int32_t rem(std::int32_t k, std::int32_t n) { return static_cast<std::int32_t>(std::int64_t(k) % n); }

// "Advance" of IMG_ANIME and BT_IMG_ANIME: draws the index the previous pass
// computed and computes the next.
std::int32_t advance(Item& item, double now)
{
    // The stored index is saved before the clock replaces it, so drawing runs one pass behind.
    // With 4 frames, sprite 2 and clock index 3, this pass draws 2 and stores 3. When the clock
    // reaches 4, the pass draws 3 and stores 0; the item then stops, or starts over if it loops.
    std::int32_t const s = item.sprite;
    std::int32_t const k = item.clock_index(now);
    item.sprite = k;
    if (k >= item.frames()) {
        item.sprite = 0;
        item.running = false;
        if (item.element.loop) {
            item.restart(now);
            item.running = true;
        }
    }
    return s;
}

} // namespace

// ---- Pointer ---------------------------------------------------------------

bool Page::under(Item const& item, std::int32_t x, std::int32_t y) const
{
    // The test uses the stored sprite, which is not always the one last drawn: a hovered BtAnime
    // shows 1 or 2 but is still tested with its `sprite`. Pixels that are not opaque do not count
    // as the item.
    if (!item.element.displayed || item.sprite < 0 || !item.bank)
        return false;
    return item.bank->opaque_at(static_cast<std::uint32_t>(item.sprite), item.has_pos(), item.element.pos[0], item.element.pos[1], x, y);
}

bool Page::moves_on_its_own(double now) const
{
    for (auto const& it : items) {
        if (!it.element.displayed || !it.bank)
            continue;
        switch (it.kind()) {
        case Kind::ImgAnime:
        case Kind::BtImgAnime:
            // The pass sets a looping or pressed one running; one that
            // stopped draws the index its last step computed next.
            if (it.running || it.element.loop || it.pressed)
                return true;
            // The right-hand side is what the next pass would draw for a stopped item, matching
            // the BtImgAnime case of pass_into. After the last step of a 4-frame animation `drawn`
            // is 3 and `sprite` is 0, so one more pass is still needed.
            if (it.drawn != (it.kind() == Kind::BtImgAnime && it.hovered ? 1 : it.sprite))
                return true;
            break;
        case Kind::BtAnime2:
        case Kind::BtAnime3:
            // A hovered one shows the frame of its clock.
            if (it.hovered)
                return true;
            break;
        default:
            break;
        }
    }
    // Uses the same comparison as the pass: once the delay is over the bubble is shown and no
    // longer changes with time alone. The size check comes before the item is read.
    return tooltip && open && *tooltip < items.size() && now - items[*tooltip].hover_start < kTooltipDelay;
}

Hit Page::hover(std::int32_t x, std::int32_t y, double now)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        // Items skipped here keep their `hovered` flag as it was; in the 2004 edition they go
        // through the miss branch below and lose it. That edition also lets a BtLock be hovered.
        if (!edition_2004 && (!it.element.displayed || !it.element.selectable || it.kind() == Kind::BtLock))
            continue;
        bool const hit = (!edition_2004 || (it.element.displayed && it.element.selectable)) && under(it, x, y);
        if (!hit) {
            it.hovered = false;
            continue;
        }
        // The start time is set only on entry, so moving the pointer within an item does not
        // restart the tooltip delay.
        bool const was = it.hovered;
        if (!was)
            it.hover_start = now;
        if (it.kind() == Kind::BtAnime2 || it.kind() == Kind::BtAnime3) {
            if (!it.running) {
                it.restart(now);
                it.running = true;
                if (it.kind() == Kind::BtAnime3)
                    it.sprite = 2;
            }
            // The offset is the time since anim_start beyond what the stored sprite accounts for.
            // Entering 0.5 after the start on sprite 3 with a frame time of 0.1 gives 0.2.
            if (!was)
                it.anim_offset = static_cast<float>(now - it.anim_start - it.sprite * static_cast<double>(it.element.frame_time));
        }
        it.hovered = true;
        // The loop ends at the first hit, so the items after it have to be cleared here. Where
        // items overlap, the earlier one in the list wins.
        for (std::size_t j = i + 1; j < items.size(); ++j)
            items[j].hovered = false;
        return { true, i };
    }
    return { false, items.size() };
}

Hit Page::press_visit(std::int32_t x, std::int32_t y)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        // An item that is hidden or not clickable is passed over without touching its `pressed`,
        // and the items after a hit are not visited at all. Page::clear_pressed is the way to
        // reset them all.
        if (!it.element.displayed || !it.element.clickable)
            continue;
        if (under(it, x, y)) {
            it.pressed = true;
            return { true, i };
        }
        it.pressed = false;
    }
    return { false, items.size() };
}

Hit Page::click(std::uint16_t state, std::int32_t x, std::int32_t y, Events& events, double now)
{
    // A click counts only once the button is up: 0x0001 passes, while 0x0100 and 0x0101 do not.
    // The held states belong to drag, so one state word never triggers both.
    if (!(state & kClickBit) || (state & kHeldBit))
        return { false, items.size() };
    Hit const hit = press_visit(x, y);
    if (!hit.found)
        return hit;
    Item& it = items[hit.index];
    switch (it.kind()) {
    case Kind::ImgAnime:
    case Kind::BtImgAnime:
        // Restarts only from frame 0, so a click during a running animation does not rewind it.
        if (it.sprite == 0)
            it.restart(now);
        break;
    case Kind::BtAnime2:
    case Kind::BtAnime3:
        it.sprite = 0;
        break;
    case Kind::BtLock:
        // The stored state is only ever flipped between 0 and 2 here; sprite 1 is the held look,
        // which the pass picks without storing it.
        it.sprite = it.sprite == 2 ? 0 : 2;
        break;
    case Kind::BtLock1:
        // Steps through all frames and wraps: with 3 frames the clicks give 1, 2, 0.
        it.sprite = it.sprite + 1 > it.frames() - 1 ? 0 : it.sprite + 1;
        break;
    default:
        break;
    }
    auto const& link = it.element.link;
    // Linked items exclude each other: the clicked one goes to sprite 2 and stops taking input,
    // and its partner returns to 0 and takes input again. This comes after the switch and so
    // overrides the sprite chosen there. An item linked to itself ends at 0 and enabled, since the
    // partner step runs last.
    if (link && !link->empty() && it.kind() != Kind::ClickText) {
        it.sprite = 2;
        it.element.selectable = false;
        it.element.clickable = false;
        std::string const target = *link; // `it` may be the linked item itself
        if (Item* linked = item(target)) {
            linked->sprite = 0;
            linked->element.selectable = true;
            linked->element.clickable = true;
        }
    }
    auto const& sound = items[hit.index].element.sound_on_click_up;
    if (sound && !sound->empty())
        events.push_back(ev::Command { edition_2004 ? "(PLAYSOUND=" + *sound + ")" : play_sound(*sound) });
    return hit;
}

Hit Page::drag(std::uint16_t state, std::int32_t x, std::int32_t y, std::int32_t screen_width, Events& events, double now)
{
    if (!(state & kHeldBit))
        return { false, items.size() };
    Hit const hit = press_visit(x, y);
    if (!hit.found)
        return hit;
    Item& it = items[hit.index];
    // Like a click, a drag starts the animation's clock only from frame 0, so holding the button
    // does not rewind one that has moved on.
    if (it.kind() == Kind::ImgAnime && it.sprite == 0)
        it.restart(now);
    if (it.kind() == Kind::Slider) {
        auto const& e = it.element;
        // The x range is used only if both of its bounds are non-zero; otherwise the slider
        // follows the y range.
        bool const horizontal = e.xmin != 0 && e.xmax != 0;
        std::int32_t const min = horizontal ? e.xmin : e.ymin;
        std::int32_t const max = horizontal ? e.xmax : e.ymax;
        std::int64_t const p = horizontal ? x : y;
        double const f = width_factor(screen_width);
        // |f × i32| stays inside the i32 range since f ≤ 1.
        auto const lo = static_cast<std::int64_t>(static_cast<std::int32_t>(f * min));
        auto const hi = static_cast<std::int64_t>(static_cast<std::int32_t>(f * max));
        // Equal bounds would divide by zero, so the sprite is then kept.
        if (hi != lo) {
            std::int64_t const n = it.frames();
            // Maps the pointer's place between the bounds to a frame. At width 640, bounds 160 and
            // 320 become 100 and 200; with 20 frames, 150 gives 20 * 50 / 100 = 10. At 200 the
            // result 20 is cut to 19, and a pointer before the lower bound gives 0.
            std::int64_t const v = n * (p - lo) / (hi - lo);
            it.sprite = clamp_i32(std::max<std::int64_t>(0, std::min(v, n - 1)));
        }
    }
    auto const& sound = it.element.sound_on_click_down;
    if (sound && !sound->empty())
        events.push_back(ev::Command { play_sound(*sound) });
    return hit;
}

// ---- Strokes ---------------------------------------------------------------

std::vector<Stroke> tooltip_strokes(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
{
    // The ends are taken as 64-bit values so that sums such as R + 2 cannot overflow before they
    // are clamped.
    auto const line = [](std::uint32_t c, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        return Stroke { Stroke::Line, c, { clamp_i32(x0), clamp_i32(y0), clamp_i32(x1), clamp_i32(y1) } };
    };
    std::int64_t const L = l, T = t, R = r, B = b;
    // The order matters, since later strokes paint over earlier ones: the fill comes first, and
    // the dark lines drawn last take the corners they share with the light ones. For left 100, top
    // 50, right 200, bottom 70 the fill covers those bounds inclusive, and the outer border runs
    // from 98 to 202 across and 48 to 71 down. The fill's values are top, bottom, right, left,
    // unlike a line's.
    return {
        Stroke { Stroke::Fill, kTooltipFill, { t, b, r, l } },
        line(kTooltipDark, R, T, R, B - 1),
        line(kTooltipLight, L - 2, T - 2, L - 2, B + 1),
        line(kTooltipLight, L - 2, T - 2, R + 2, T - 2),
        line(kTooltipLight, L - 1, T - 1, L - 1, B),
        line(kTooltipLight, L - 1, T - 1, R + 1, T - 1),
        line(kTooltipDark, L - 2, B + 1, R + 2, B + 1),
        line(kTooltipDark, R + 2, B + 1, R + 2, T - 2),
        line(kTooltipDark, L - 1, B, R + 1, B),
        line(kTooltipDark, R + 1, B, R + 1, T - 1),
    };
}

namespace {

// The pixels a stroke covers in a width × height picture (both positive),
// inclusive bounds; empty when x0 > x1 or y0 > y1.
struct StrokeBox {
    std::int32_t x0, x1, y0, y1;
};

StrokeBox box_of(Stroke const& stroke, std::int32_t width, std::int32_t height)
{
    // A fill is cut to the picture, so one wholly outside vanishes: in a width of 640, columns 700
    // to 720 give x0 = 700 and x1 = 639, which is empty.
    if (stroke.kind == Stroke::Fill)
        return { std::max(stroke.v[3], 0), std::min(stroke.v[2], width - 1), std::max(stroke.v[0], 0), std::min(stroke.v[1], height - 1) };
    // A line is moved onto the picture instead of being cut, so it never vanishes: a vertical line
    // at x = 700 in a width of 640 paints column 639.
    auto const cx = [&](std::int32_t v) { return std::clamp(v, 0, width - 1); };
    auto const cy = [&](std::int32_t v) { return std::clamp(v, 0, height - 1); };
    // The ends are put in order because some tooltip lines run from bottom to top.
    return { std::min(cx(stroke.v[0]), cx(stroke.v[2])), std::max(cx(stroke.v[0]), cx(stroke.v[2])), std::min(cy(stroke.v[1]), cy(stroke.v[3])),
        std::max(cy(stroke.v[1]), cy(stroke.v[3])) };
}

} // namespace

template<class P>
void draw_stroke(std::span<P> picture, std::int32_t width, std::int32_t height, Stroke const& stroke)
{
    // Must come before box_of, whose clamps need a positive width and height. A picture too small
    // for its stated size is left untouched.
    if (width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) > picture.size())
        return;
    P colour;
    if constexpr (std::is_same_v<P, std::uint16_t>)
        colour = rgb565_from_argb(stroke.argb);
    else
        colour = stroke.argb;
    auto const [x0, x1, y0, y1] = box_of(stroke, width, height);
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x)
            picture[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
}
// The template's body is in this source file, so other files can link only to the pixel types
// instantiated here.
template void draw_stroke(std::span<std::uint16_t>, std::int32_t, std::int32_t, Stroke const&);
template void draw_stroke(std::span<std::uint32_t>, std::int32_t, std::int32_t, Stroke const&);

template<class P>
void draw_ops(std::span<P> picture, std::int32_t width, std::int32_t height, std::span<const PictureOp> ops)
{
    // The clip is the whole picture. A negative width is raised to 0 before the unsigned cast,
    // which would otherwise turn it into a huge row length.
    quelvara3_data::spr::BlitTarget<P> const target { picture, std::uint64_t(std::max(width, 0)), 0, height, 0, width };
    // The list must be replayed in its order, as later drawings cover earlier ones.
    for (auto const& op : ops) {
        if (op.bank)
            op.bank->draw_with(target, op.use_given, op.x, op.y, op.n);
        else
            draw_stroke(picture, width, height, op.stroke);
    }
}
template void draw_ops(std::span<std::uint16_t>, std::int32_t, std::int32_t, std::span<const PictureOp>);
template void draw_ops(std::span<std::uint32_t>, std::int32_t, std::int32_t, std::span<const PictureOp>);

std::pair<std::int64_t, std::int64_t> rows_of_ops(std::int32_t height, std::span<const PictureOp> ops)
{
    // Starts as an inverted range, so the first drawing that has rows sets both ends. The result
    // is one span around all drawings, gaps included: rows [10, 20) and [50, 60) give [10, 60).
    std::int64_t first = INT64_MAX, end = INT64_MIN;
    for (auto const& op : ops) {
        // This empty default stays when the bank has no such sprite or the height is not positive,
        // and the test below then leaves the drawing out.
        std::pair<std::int64_t, std::int64_t> rows { 0, 0 };
        if (op.bank) {
            // Where `draw_with` puts a plain sprite: at its stored position
            // unless given one (a face bank draws nothing).
            if (auto const info = op.bank->info(op.n)) {
                std::int32_t const y = op.use_given || !info->origin ? op.y : (*info->origin)[1];
                rows = Bank::rows_of(*info, y);
            }
        } else if (height > 0) {
            // The width only clamps columns: any positive one gives the rows.
            auto const box = box_of(op.stroke, 1, height);
            // The box's last row is inclusive and the returned range is half-open, hence the added
            // 1.
            rows = { box.y0, std::int64_t(box.y1) + 1 };
        }
        if (rows.first < rows.second) {
            first = std::min(first, rows.first);
            end = std::max(end, rows.second);
        }
    }
    // With no drawing that touches a row, the inverted start values are replaced by the empty
    // range [0, 0).
    return first < end ? std::pair { first, end } : std::pair<std::int64_t, std::int64_t> { 0, 0 };
}

template<class P>
bool ops_settle(std::span<P> picture, std::int32_t width, std::int32_t height, std::span<const PictureOp> ops)
{
    // Only the first drawing is looked at: if it covers the whole picture, nothing from before can
    // show through, whatever follows. A list that starts with a stroke, or is empty, gives no such
    // promise.
    if (ops.empty() || !ops.front().bank || width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) > picture.size())
        return false;
    auto const& op = ops.front();
    // The whole picture: the clip of a sprite drawn into it.
    quelvara3_data::spr::BlitTarget<P> const target { picture.first(std::size_t(width) * std::size_t(height)), std::uint64_t(width), 0, height,
        0, width };
    return op.bank->fills(target, op.use_given, op.x, op.y, op.n);
}
template bool ops_settle(std::span<std::uint16_t>, std::int32_t, std::int32_t, std::span<const PictureOp>);
template bool ops_settle(std::span<std::uint32_t>, std::int32_t, std::int32_t, std::span<const PictureOp>);

// ---- The pass --------------------------------------------------------------

std::vector<Draw> Page::pass(std::span<std::uint32_t> picture, std::int32_t width, std::int32_t height, bool held,
    PassContext& context, double now)
{
    return pass_into(picture, width, height, held, context, now);
}

std::vector<Draw> Page::pass(std::span<std::uint16_t> picture, std::int32_t width, std::int32_t height, bool held,
    PassContext& context, double now)
{
    return pass_into(picture, width, height, held, context, now);
}

template<class P>
std::vector<Draw> Page::pass_into(std::span<P> picture, std::int32_t width, std::int32_t height, bool b, PassContext& context,
    double now)
{
    // The tooltip is worked out anew in each pass, so it never outlives the hover that caused it.
    tooltip.reset();
    std::vector<Draw> draws;
    bool const out32 = std::is_same_v<P, std::uint32_t>;
    // If the picture is too small no sprite is drawn, but the animations still advance and the
    // records are still made.
    bool const fits = width > 0 && height > 0 && std::size_t(width) * std::size_t(height) <= picture.size();
    for (auto& it : items) {
        Kind const kind = it.kind();
        // Text items are neither drawn nor recorded here, though the tooltip search further down
        // still considers them.
        if (kind == Kind::ClickText || kind == Kind::ZoneText)
            continue;
        if (!it.element.displayed) {
            // A hidden item stops running, so a one-shot animation does not carry on when the item
            // is shown again.
            it.running = false;
            continue;
        }
        if (!it.bank) {
            // An item without a bank is switched off for good: later passes treat it as hidden,
            // and so do hover and press_visit.
            it.element.displayed = false;
            continue;
        }
        std::int32_t const n = it.frames();
        bool const clickable = it.element.clickable;
        // `s` is what this pass draws, while `it.sprite` may be moved on to the index for the next
        // one.
        std::int32_t s = it.sprite;
        switch (kind) {
        case Kind::ImgAnime:
            if (it.element.loop || it.pressed)
                it.running = true;
            s = it.running ? advance(it, now) : it.sprite;
            break;
        // The look follows from the pointer state alone and `sprite` is left as it is: 1 hovered,
        // 2 hovered with the button held, 3 when not selectable. Without a fourth frame, a
        // disabled button shows 0.
        case Kind::BtAnime:
            if (it.hovered)
                s = b && clickable ? 2 : 1;
            else
                s = n >= 4 && !it.element.selectable ? 3 : 0;
            break;
        case Kind::BtAnime2:
            if (it.hovered) {
                it.running = true;
                // Frame 0 is the look without hover, so the cycle replaces it with 1: with 4
                // frames, clock index 6 gives 2 and clock index 4 gives 1. The frame found is
                // stored and drawn by the next pass.
                std::int32_t f = n >= 1 ? rem(it.clock_index(now), n) : 1;
                if (f == 0)
                    f = 1;
                s = it.sprite;
                it.sprite = f;
            } else {
                s = 0;
            }
            break;
        case Kind::BtAnime3:
            if (it.hovered && b && clickable) {
                s = 1;
            } else if (it.hovered) {
                it.running = true;
                // Frames 0 and 1 are the idle and held looks, so the hover cycle uses the rest and
                // `sprite` stores its index without the 2. With 6 frames, clock index 5 gives 5 %
                // 4 = 1, and the next pass draws frame 3.
                std::int32_t const m = n - 2;
                std::int32_t const f = m > 0 ? rem(it.clock_index(now), m) : 0;
                s = clamp_i32(std::int64_t(it.sprite) + 2);
                it.sprite = f;
            } else {
                s = n >= 4 && !it.element.selectable ? 3 : 0;
            }
            break;
        case Kind::BtImgAnime:
            if (it.element.loop)
                it.running = true;
            if (it.pressed) {
                it.running = true;
                s = advance(it, now);
            } else if (it.hovered) {
                // A hovered item that is not running shows frame 1 without storing it, so it falls
                // back to its own sprite when the pointer leaves.
                s = it.running ? advance(it, now) : 1;
            } else {
                s = it.running ? advance(it, now) : it.sprite;
            }
            break;
        case Kind::BtLock:
            s = b && it.pressed ? 1 : it.sprite;
            break;
        default:
            break;
        }
        // Kept so that moves_on_its_own can tell whether another pass would show something else.
        it.drawn = s;
        // A negative sprite, a bank of another pixel depth and a face bank are not drawn, yet the
        // Draw record below is still added for them.
        if (s >= 0 && fits && it.bank->out32() == out32 && !(it.bank->flags() & quelvara3_data::spr::kFlagFaces)) {
            PictureOp const op { it.bank, it.has_pos(), it.has_pos() ? it.element.pos[0] : 0, it.element.pos[1], std::uint32_t(s), {} };
            // With a list in the context, nothing is painted here: the drawings are only
            // collected, for draw_ops to carry out in the same order.
            if (context.ops)
                context.ops->push_back(op);
            else
                draw_ops(picture, width, height, std::span(&op, 1));
        }
        Draw d;
        d.bank = it.element.nomspr ? quelvara_base::utf8_lossy(*it.element.nomspr) : std::string();
        if (it.has_pos())
            d.pos.emplace(it.element.pos[0], it.element.pos[1]);
        d.sprite = s;
        draws.push_back(std::move(d));
    }

    // The first hovered item with a bubble wins. The search runs after all items are drawn, so the
    // bubble's strokes lie on top of them.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].element.displayed && items[i].element.bulle && items[i].hovered) {
            tooltip = i;
            break;
        }
    }
    if (!tooltip || !context.tooltip_box || !open)
        return draws;
    Item const& tip = items[*tooltip];
    TooltipBox& box = *context.tooltip_box;
    // `tooltip` stays set during the wait, which is how moves_on_its_own knows that a bubble is
    // still to come.
    if (now - tip.hover_start < kTooltipDelay) {
        box.shown = false;
        return draws;
    }
    std::string const bubble = tip.element.bulle_text.value_or(std::string());
    std::vector<std::uint8_t> const shown = shown_text(context.texts,
        std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(bubble.data()), bubble.size()));
    // A first estimate from the pointer, at 20 pixels per byte of text. For 5 bytes at pointer
    // (100, 300) it spans 150 to 250 across and 280 to 298 down.
    std::int64_t left = std::int64_t(context.x) + 50;
    std::int64_t right = left + 20 * std::int64_t(shown.size());
    std::int64_t top = std::int64_t(context.y) - 20;
    std::int64_t bottom = std::int64_t(context.y) - 2;
    // The right and bottom are given as distances from the picture's far edges: a right of 250 in
    // a width of 640 becomes 390.
    text::TextBox const tbox { clamp_i32(left), clamp_i32(width - right), clamp_i32(top), clamp_i32(height - bottom), 0, 1 };
    context.text_calls.emplace_back(tbox);
    if (context.bubble_font) {
        auto const lines = text::layout(*context.bubble_font, shown, width, height, tbox);
        // The first laid-out line replaces the estimate with its real position, the sum of its
        // advances and the font's line height. Without a font, or with no lines, the estimate
        // stands.
        if (!lines.empty()) {
            left = lines[0].x;
            top = lines[0].y;
            std::int64_t sum = 0;
            for (auto a : lines[0].advances)
                sum += a;
            right = left + sum;
            bottom = top + context.bubble_font->line_height;
        }
    }
    // A bubble past the right edge is shifted left and keeps its width: in a width of 640, 600 to
    // 700 becomes 540 to 640. One wider than the picture gets a negative left, which box_of brings
    // back inside when painting.
    std::int64_t const R = std::min<std::int64_t>(right, width);
    std::int64_t const L = right > width ? left - (right - width) : left;
    auto const strokes = tooltip_strokes(clamp_i32(L), clamp_i32(top), clamp_i32(R), clamp_i32(bottom));
    for (auto const& stroke : strokes) {
        if (context.ops)
            context.ops->push_back(PictureOp { nullptr, false, 0, 0, 0, stroke });
        else
            draw_stroke(picture, width, height, stroke);
        // Recorded whether the stroke was painted or only listed, so the frame's records are the
        // same either way.
        context.strokes.push_back(stroke);
    }
    box = TooltipBox { clamp_i32(L), clamp_i32(top), clamp_i32(R), clamp_i32(bottom), true };
    return draws;
}

} // namespace quelvara3_engine::menu
