// The menu engine frame: one page's logic, its pass into the page picture,
// the resolution change, the copy into the game's screen and the texts.
#include "quelvara3_engine/menu/pass.h"

#include "quelvara3_data/cfg.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace quelvara3_engine::menu {

namespace {

constexpr char kFrameLog[] = "quelvara3_engine::menu";

// Held within int32, so the cast cannot turn a huge size negative.
std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX)); }

} // namespace

Events Menus::frame(MenuInput& input, core::px::Surface& screen, ScreenHolds const* holds)
{
    // Cleared before the test for pages, so a menu with none does not report the last frame's copy
    // and drawings.
    copied = {};
    draws.clear();
    strokes.clear();
    text_calls.clear();
    Events events;
    if (pages.empty())
        return events;

    switch (page) {
    case Start:
        start_page(input, events);
        break;
    case Main:
        main_page(input, events);
        break;
    case LoadPage:
        load_page(input, events);
        break;
    case Tools:
        tools_page(input, events);
        break;
    case OptionsPage:
        options_page(input, events);
        break;
    case Language:
        language_page(input, events);
        break;
    case SavePage:
        save_page(input, events);
        break;
    default:
        break; // no page logic: the last picture is copied again
    }

    // Must come before the conversion and the copy: a new size replaces both page pictures, and a
    // screen still of the old size then fails the size test below and is left untouched for this
    // frame.
    apply_first_resolution(events, input);

    // Only the rows drawn into since the last conversion are converted again.
    if (auto& kept = kept_picture; true_colour && kept.stale_first < kept.stale_end) {
        std::size_t const n = std::min(page32.size(), page16.size());
        std::uint64_t const w = std::max<std::uint64_t>(width, 1);
        // Rounds up to count a short last row, and at_row() caps at n: 10 pixels 4 wide make 3
        // rows, and row 3 maps to 10, not 12.
        std::uint64_t const rows = n / w + (n % w != 0);
        auto const at_row = [&](std::int64_t r) {
            return std::size_t(std::min<std::uint64_t>(std::uint64_t(std::clamp<std::int64_t>(r, 0, std::int64_t(rows))) * w, n));
        };
        for (std::size_t i = at_row(kept.stale_first), end = at_row(kept.stale_end); i < end; ++i)
            page16[i] = rgb565_from_argb(page32[i]);
        kept.stale_first = kept.stale_end = 0;
        ++page_changes;
    }
    if (screen.size() != page16.size())
        return events;
    // A screen that holds this page picture but in some rows gets only
    // those rows again (a still page costs no whole copy).
    std::size_t const row = std::max<std::size_t>(width, 1);
    // Rows alone will do only if the screen was filled from this very state of the picture and
    // `holds` has one flag for each whole row. Without `holds`, or after the conversion above
    // raised the count, the copy is whole.
    bool const rows_only = holds && holds->page_changes == page_changes && !page16.empty() && page16.size() % row == 0
        && page16.size() / row == holds->rows.size();
    auto const copy = [&](auto pixels) {
        using P = typename decltype(pixels)::value_type;
        // Rows of the same depth are copied with memcpy: a copy over span
        // iterators is a loop of one coverage callback a pixel in the fuzz
        // build, which made the menu's fuzz target 40 times slower.
        auto const copy_rows = [&](std::size_t first, std::size_t end) {
            if (first >= end)
                return;
            auto const out = pixels.subspan(first, end - first);
            if constexpr (sizeof(P) == 4) {
                // A 32-bit screen takes the 32-bit picture when there is one; outside true colour
                // page32 is empty, and each 565 pixel is widened instead.
                if (true_colour && page32.size() == pixels.size())
                    std::memcpy(out.data(), page32.data() + first, out.size_bytes());
                else
                    std::ranges::transform(std::span<const std::uint16_t>(page16).subspan(first, end - first), out.begin(), x888_of);
            } else {
                std::memcpy(out.data(), page16.data() + first, out.size_bytes());
            }
        };
        if (!rows_only) {
            copy_rows(0, pixels.size());
            return;
        }
        for (std::size_t r = 0; r < holds->rows.size(); ++r) {
            if (holds->rows[r] != 0)
                copy_rows(r * row, (r + 1) * row);
        }
    };
    if (rows_only)
        core::px::on_recorded_pixels(screen, copy);
    else
        core::px::on_pixels(screen, copy);
    // The stamp is read before the tooltip and the save list are drawn on the same screen, so it
    // belongs to the bare page picture.
    copied = { true, rows_only, page_changes, screen.stamp() };

    if (Page const* p = page_of(page); p && p->tooltip && p->open && *p->tooltip < p->items.size() && tooltip_box.shown) {
        std::string const bubble = p->items[*p->tooltip].element.bulle_text.value_or(std::string());
        auto const& b = tooltip_box;
        std::int64_t const w = side(width), h = side(height);
        // The second and fourth members are margins from the right and bottom edges. The tooltip's
        // `right` counts from its `left`, its `bottom` from the top of the screen: on 640 by 480,
        // left 100, right 200 and bottom 90 give margins 340 and 390. The sums are made in 64 bits
        // and clamped, so they cannot overflow.
        text::TextBox const box { b.left, static_cast<std::int32_t>(std::clamp<std::int64_t>(w - (std::int64_t(b.left) + b.right), INT32_MIN, INT32_MAX)),
            b.top, static_cast<std::int32_t>(std::clamp<std::int64_t>(h - b.bottom, INT32_MIN, INT32_MAX)), 0, 1 };
        print(input.texts, screen, text::Bulle,
            std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(bubble.data()), bubble.size()), box);
    }
    if (page == LoadPage && page_ready) {
        if (edition_2004)
            draw_save_list_2004(input, screen);
        else
            draw_save_list(input, screen);
    }
    return events;
}

// Only the first new size of a frame is applied; the game does the same.
bool Menus::apply_first_resolution(Events const& events, MenuInput const& input)
{
    for (auto const& e : events) {
        if (auto const* r = std::get_if<ev::Resolution>(&e)) {
            apply_resolution(*r, input);
            return true;
        }
    }
    return false;
}

// Drawing comes last, so the picture shows the state that hover, drag and click left. An unknown
// page gives an empty result and draws nothing.
Menus::Result Menus::run(std::uint8_t id, MenuInput const& input, bool drag, Events& events)
{
    Result result;
    Page* p = page_of(id);
    if (!p)
        return result;
    p->hover(input.x, input.y, input.clock);
    if (drag) {
        Hit const h = p->drag(click, input.x, input.y, side(width), events, input.clock);
        result.dragged = h.found;
        result.drag_index = h.index;
    }
    Hit const h = p->click(click, input.x, input.y, events, input.clock);
    result.clicked = h.found;
    result.click_index = h.index;
    pass_page(*p, input);
    return result;
}

// Takes no hover, drag or click, so it can raise no event.
void Menus::pass_only(std::uint8_t id, MenuInput const& input)
{
    if (Page* p = page_of(id))
        pass_page(*p, input);
}

// Page::pass() fills kept_picture.next with its drawings, and draw_ops() paints them unless the
// picture already holds their result. Strokes, texts and draws are reported either way, since
// frame() empties those lists each time.
void Menus::pass_page(Page& page, MenuInput const& input)
{
    text::GdiFont const* font = input.texts ? input.texts->gdi(text::Bulle, side(width)) : nullptr;
    auto& kept = kept_picture;
    kept.next.clear();
    PassContext context { &tooltip_box, {}, {}, font, input.x, input.y, input.texts, &kept.next };
    auto const draw = [&](auto picture) {
        auto drawn = page.pass(picture, side(width), side(height), held != 0, context, input.clock);
        // The same drawings into the same picture, which they fill first:
        // it already holds what they leave.
        bool const same = kept.settled && kept.pixels == picture.data() && kept.size == picture.size() && kept.next == kept.ops;
        if (!same) {
            // The rows the drawings may write are kept first: drawings that
            // leave the picture as it was leave it so again next frame, and
            // a page standing still is then neither drawn nor copied again.
            using P = typename decltype(picture)::value_type;
            auto const [first, end] = rows_of_ops(side(height), std::span<const PictureOp>(kept.next));
            std::size_t const w = std::max<std::size_t>(width, 1), rows = picture.size() / w;
            // Rows become pixel offsets held inside the picture: at width 640, rows 100 to 150
            // give 64000 to 96000, so 32000 pixels are saved. The max on the next line makes a
            // reversed range empty.
            std::size_t const from = std::size_t(std::clamp<std::int64_t>(first, 0, std::int64_t(rows))) * w;
            std::size_t const to = std::max(from, std::size_t(std::clamp<std::int64_t>(end, 0, std::int64_t(rows))) * w);
            kept.before.resize((to - from) * sizeof(P));
            if (to > from)
                std::memcpy(kept.before.data(), picture.data() + from, (to - from) * sizeof(P));
            draw_ops(picture, side(width), side(height), std::span<const PictureOp>(kept.next));
            bool const unchanged = to == from || std::memcmp(kept.before.data(), picture.data() + from, (to - from) * sizeof(P)) == 0;
            // When the picture did change, ops_settle() decides whether the same list may be
            // skipped next time.
            kept.settled = unchanged || ops_settle(picture, side(width), side(height), std::span<const PictureOp>(kept.next));
            kept.pixels = picture.data();
            kept.size = picture.size();
            if (!unchanged) {
                ++page_changes;
                bool const none = kept.stale_first >= kept.stale_end;
                // Joins the range with rows still waiting for conversion: 10 to 20 and 40 to 50
                // become 10 to 50. Rows are not clamped here; frame() does that when it converts
                // them.
                kept.stale_first = none ? first : std::min(kept.stale_first, first);
                kept.stale_end = none ? end : std::max(kept.stale_end, end);
            }
            std::swap(kept.ops, kept.next);
        }
        return drawn;
    };
    auto drawn = true_colour ? draw(std::span<std::uint32_t>(page32)) : draw(std::span<std::uint16_t>(page16));
    // Appended, not assigned, because one frame may pass more than one page.
    strokes.insert(strokes.end(), context.strokes.begin(), context.strokes.end());
    text_calls.insert(text_calls.end(), context.text_calls.begin(), context.text_calls.end());
    draws.insert(draws.end(), std::make_move_iterator(drawn.begin()), std::make_move_iterator(drawn.end()));
}

// A nonzero `click` or `held`, a picture not yet settled, or a ready load page, whose save list is
// printed on each frame, rules it out.
bool Menus::stands_still(double now) const
{
    auto const& kept = kept_picture;
    if (pages.empty() || click != 0 || held != 0 || !kept.settled || kept.stale_first < kept.stale_end || (page == LoadPage && page_ready))
        return false;
    // Every page, not the current one only: a page whose button led to
    // the current one is drawn while that button animates.
    return std::ranges::none_of(pages, [now](auto const& entry) { return entry.second.moves_on_its_own(now); });
}

Item* Menus::item()
{
    Page* p = page_of(Main);
    return p ? p->item("BT_CONFIRMATION") : nullptr;
}

void Menus::print(text::Texts const* texts, core::px::Surface& screen, std::uint8_t font, std::span<const std::uint8_t> text,
    text::TextBox const& box)
{
    // Recorded before the tests below, so the call is listed even with no fonts or a screen of
    // another size.
    text_calls.emplace_back(box);
    if (!texts)
        return;
    std::int32_t const w = side(width), h = side(height);
    if (text::GdiFont const* gdi = texts->gdi(font, w)) {
        for (auto& line : text::layout(*gdi, shown_text(texts, text), w, h, box))
            text_calls.emplace_back(TextLine { std::move(line), font, 0xFFFFFF });
    }
    // The pixels are taken as w by h, so a screen of another size is not written.
    if (screen.size() != std::size_t(w) * std::size_t(h))
        return;
    core::px::on_pixels(screen, [&](auto pixels) { texts->print(pixels, w, h, font, text, box, 0xFFFFFF); });
}

// Rebuilds what depends on size or depth: the page pictures, the sprite banks and the slot
// geometry. The chosen colour depth takes effect here too.
void Menus::apply_resolution(ev::Resolution const& r, MenuInput const& input)
{
    // Sizes come from the options page's own table; anything else is kept
    // within what a view may be.
    width = static_cast<std::uint64_t>(std::clamp(r.width, 0, quelvara3_data::cfg::kMaxSide));
    height = static_cast<std::uint64_t>(std::clamp(r.height, 0, quelvara3_data::cfg::kMaxSide));
    true_colour = true_colour_choice;
    page16.assign(width * height, 0);
    page32.assign(true_colour ? width * height : 0, 0);
    ++page_changes;
    // The pictures are blank now, so the memory of the last drawings must go; otherwise a pass
    // with the same list could skip painting.
    kept_picture.forget();
    std::int32_t const w = side(width);
    for (auto& [id, p] : pages) {
        for (auto& it : p.items) {
            if (!it.bank || !it.element.nomspr)
                continue;
            std::string const& name = *it.element.nomspr;
            std::optional<std::vector<std::uint8_t>> bytes;
            // The five characters of the prefix are cut off, so "save\12" asks the host for "12".
            // Without a thumbnail the name is looked up among the game files.
            if (name.size() > 4 && name.starts_with("save\\") && input.host.host)
                bytes = input.host.host->thumbnail(w, std::string_view(name).substr(5));
            if (!bytes && input.files) {
                if (auto const path = quelvara3_data::qvl::menu_sprite_path(w, name))
                    bytes = read_datas(*input.files, *path);
            }
            // Dropped before the new bytes are tried: an item whose sprite cannot be read now has
            // no bank, rather than one of the old size or depth.
            it.bank.reset();
            if (bytes) {
                if (auto bank = Bank::parse(*bytes, true_colour))
                    it.bank = std::make_shared<const Bank>(std::move(*bank));
            }
        }
    }
    slots_geometry = slot_layout(w);
}

// The click is used up even if the page does not exist, so a later run() sees none.
void Menus::click_epilogue(std::uint8_t id)
{
    if (Page* p = page_of(id))
        p->clear_pressed();
    click = 0;
}

// Returns true while the button of page `from` is still running, and draws that page for this
// frame. A missing page or button gives false, so nothing waits for it.
bool Menus::wait_for_lead(std::uint8_t from, std::string_view button, MenuInput const& input)
{
    Page* p = page_of(from);
    Item const* lead = p ? p->item(button) : nullptr;
    if (!lead || !lead->running)
        return false;
    pass_only(from, input);
    return true;
}

// An unknown page is ignored. frame() shows a tooltip only while its page is open.
void Menus::set_open(std::uint8_t id, bool open)
{
    if (Page* p = page_of(id))
        p->open = open;
}

} // namespace quelvara3_engine::menu
