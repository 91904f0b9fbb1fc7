// The inventory bar and the guests: layout, drawing, clicks, scrolling and
// the slides, each multi-frame step ending its frames on the frame future.
#include "quelvara_engine/game1/inventory_bar.h"

#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara_engine::bar {

namespace {

// Runs the inventory bar: pure rules work out slots, hits and scrolling, drawing routines paint
// the result over the rendered view, and coroutines play the frames. run_bar_request either lowers
// a raised bow or goes through display_bar, which slides the bar in, loops until it ends, applies
// the click and slides out; display_pickup is the shorter run for an object just taken. All of
// them share bar_state, the bar_open flag and the script variable objetenmain, which holds the
// object in hand, 0 for none. Since every wait lets other code run, the stop conditions are tested
// again after the waits.
constexpr char kInventoryBarLog[] = "quelvara_engine::bar";
constexpr std::size_t kFrameWidth = 640;
constexpr std::size_t kFrameHeight = 480;
constexpr std::size_t kStripHeight = kFrameHeight - kStripTop;
constexpr std::int32_t kGuestLeft = 540;
constexpr std::int32_t kGuestSpacing = 100;
constexpr std::int32_t kGuestCell = 85;
constexpr std::int32_t kBowX = 46;

// Out-of-range numbers, entries with no image and images with no pixels all count as missing, so
// draw_from turns them into a skipped draw. Callers may therefore pass icon and guest numbers
// unchecked, even when a bank failed to load and is empty.
bool sprite_has_pixels(std::vector<SprSprite> const& bank, std::size_t n)
{
    return n < bank.size() && bank[n].image && !bank[n].image->pixels.empty();
}

void draw_from(std::vector<SprSprite> const& bank, std::size_t n, std::span<std::uint16_t> frame, std::size_t height,
    std::int32_t x, std::int32_t y)
{
    if (sprite_has_pixels(bank, n))
        bank[n].draw(frame, kFrameWidth, height, x, y);
}

// The span can be shorter than 640 by 480 when the buffer is, so callers compare its size before
// drawing. Take it after render_view, as the callers here do, and not across a frame wait.
std::span<std::uint16_t> frame_of(Engine& engine)
{
    auto& frame = engine.sys().frame;
    return std::span<std::uint16_t>(frame.data(), std::min(frame.size(), kFrameWidth * kFrameHeight));
}

// True while a menu request is raised but not yet seen; the guest row is left undrawn during that
// time.
bool guests_blocked(Engine const& engine) { return engine.ui().menu_request && !engine.ui().menu_request_seen; }

std::span<const std::int32_t> icon_table(Engine& engine) { return engine.game().build().object_icons; }

void draw_held_icon(Engine& engine, std::span<std::uint16_t> frame)
{
    if (auto icon = held_icon_number(engine))
        draw_from(engine.bar().bar_state.banks.icons, *icon, frame, kFrameHeight, engine.view().pointer.current.x,
            engine.view().pointer.current.y);
}

// Guests stand from right to left: slot 0 at x 540, slot 1 at 440, slot 2 at 340. guest_slot_at
// relies on this order, so a change here has to be made there too.
void draw_guest_row(Engine& engine, std::span<std::uint16_t> frame)
{
    if (!engine.bar().guests_shown || guests_blocked(engine))
        return;
    auto const& g = engine.bar().guests;
    for (std::size_t i = 0; i < g.present(); ++i) {
        if (g.sprites[i] != kNoSprite)
            draw_from(engine.bar().bar_state.banks.guests, g.sprites[i], frame, kFrameHeight,
                kGuestLeft - kGuestSpacing * static_cast<std::int32_t>(i), engine.bar().guest_row_y);
    }
}

// The name is taken by value because the coroutine still needs it after the read has suspended. A
// file that can't be read and one that can't be decoded both give nullopt; only the decoding
// failure is logged here.
Task<std::optional<std::vector<SprSprite>>> read_bank(Engine& engine, std::string name, std::uint16_t width,
    std::uint16_t height)
{
    std::optional<ByteVec> bytes = co_await engine.read("SPRITE\\2D\\" + name);
    if (!bytes)
        co_return std::nullopt;
    auto bank = quelvara_data::sprite::read_spr_file(*bytes, width, height);
    if (!bank) {
        quelvara_base::log::warn(kInventoryBarLog, "{}: {}", name, quelvara_data::sprite::message(bank.error()));
        co_return std::nullopt;
    }
    co_return std::move(*bank);
}

// One scroll chance of the open bar or the pick-up display.
void scroll_once(Engine& engine, bool pickup)
{
    auto& state = engine.bar().bar_state;
    std::uint64_t const now = engine.sys().time;
    // The time is stamped only when the bar really moved, so the first scroll is immediate and a
    // pointer waiting at an end that can't scroll uses up no period.
    if (state.last_scroll_ms && now - *state.last_scroll_ms < kScrollPeriodMs)
        return;
    auto p = engine.view().pointer.current;
    std::size_t next = scrolled(state.scroll, engine.bar().inventory.size(), p.x, p.y, pickup);
    if (next != state.scroll) {
        state.scroll = next;
        state.last_scroll_ms = now;
    }
}

} // namespace

// ---------------------------------------------------------------- pure rules

std::optional<std::size_t> icon_of_object(std::span<const std::int32_t> table, std::int32_t id)
{
    // Id 0 stands for an empty hand or entry, so it must not match zeros that may sit in the
    // table.
    if (id == 0)
        return std::nullopt;
    // The search runs from the end, so with duplicates the highest index wins: in a table 7, 4, 7
    // the id 7 gives icon 2. The test i-- > 0 lets the unsigned index stop at zero without
    // wrapping.
    for (std::size_t i = table.size(); i-- > 0;) {
        if (table[i] == id)
            return i;
    }
    return std::nullopt;
}

// An override beats the table and is looked up by entry index, not by slot. The override list may
// be shorter than the inventory; entries past its end use the table.
std::optional<std::size_t> entry_icon(std::span<const std::int32_t> inventory,
    std::span<const std::optional<std::uint8_t>> overrides, std::span<const std::int32_t> table, std::size_t index)
{
    if (index < overrides.size() && overrides[index])
        return *overrides[index];
    if (index >= inventory.size())
        return std::nullopt;
    return icon_of_object(table, inventory[index]);
}

Layout bar_frame_layout(LayoutInput const& in)
{
    Layout out;
    for (std::size_t k = 0; k < kSlots; ++k) {
        // Slot k shows entry scroll + k: with scroll 2, slot 0 shows entry 2 and slot 3 shows
        // entry 5. Records keep both numbers, since icons go by entry and places by slot.
        std::size_t const index = in.scroll + k;
        if (index >= in.inventory.size())
            continue;
        // The object in hand is drawn at the pointer instead. Its slot stays as a gap because x
        // comes from the slot number, so the other icons don't shift. Every entry with the same
        // object id is hidden.
        if (in.held != 0 && in.inventory[index] == in.held)
            continue;
        // Without the fix, the size test on the index comes first because it also keeps positions
        // from being read past its kSlots entries.
        if (in.sliding) {
            // The original tested the position of the entry's index instead
            // of the slot's, so a scrolled bar's far entries stayed drawn.
            bool const visible = in.fix_slide_out ? in.positions[k] < kSlideDrawLimit
                                                  : index > kSlots - 1 || in.positions[index] < kSlideDrawLimit;
            if (!visible)
                continue;
        }
        auto const slot = static_cast<std::int32_t>(k);
        std::int32_t x = kSlotLeft + kSlotWidth * slot;
        if (!in.fix_pickup_icon && in.last_pickup && *in.last_pickup == k)
            x = 35 + kSlotWidth * slot;
        out.records.push_back({ index, k, x, in.positions[k] });
    }
    // A resting or incoming bar always has its background. On the way out it vanishes at the draw
    // limit, judged by slot 0 with the fix and by the slot numbered like the scroll without it;
    // there too the range test guards the array read.
    if (!in.sliding)
        out.background = true;
    else if (in.fix_slide_out)
        out.background = in.positions[0] < kSlideDrawLimit;
    else
        out.background = in.scroll > kSlots - 1 || in.positions[in.scroll] < kSlideDrawLimit;
    return out;
}

std::optional<std::size_t> guest_slot_at(std::size_t count, std::int32_t guest_y, std::int32_t x, std::int32_t y)
{
    if (count == 0)
        return std::nullopt;
    auto const c = static_cast<std::int64_t>(count);
    std::int64_t const left = 640 - kGuestSpacing * c;
    // The clickable row ends at left + 85 * count, which is 640 - 15 * count. For two guests it
    // starts at 440 and ends at 610.
    if (x < left || y < guest_y || y > std::int64_t(guest_y) + 100 || x > 640 - 15 * c)
        return std::nullopt;
    // The click cells are 85 pixels wide, counted from the leftmost guest,
    // while the sprites stand 100 pixels apart.
    std::int64_t const i = ((std::int64_t(y) - guest_y) / 100) * c + c - 1 + (x - left) / -kGuestCell;
    // With two guests in the first row of cells, x 440 to 524 gives slot 1 and 525 to 609 gives
    // slot 0. At x 610 the result is -1, which this test rejects; the upper bound protects the
    // caller's read of the id array.
    if (i < 0 || i >= static_cast<std::int64_t>(kGuestSlots))
        return std::nullopt;
    return static_cast<std::size_t>(i);
}

std::optional<std::size_t> bar_index_at(std::size_t scroll, std::int32_t x, std::int32_t y)
{
    if (y < kClickTop || x < -69)
        return std::nullopt;
    // Integer division rounds toward zero, so a pointer slightly left of the screen edge still
    // falls in slot 0 rather than in slot -1.
    std::int32_t const q = x / kSlotWidth;
    if (q < 0 || static_cast<std::size_t>(q) >= scroll + kSlots)
        return std::nullopt;
    // The entry may lie past the end of the inventory; bar_item_click treats such an index as an
    // empty place.
    return scroll + static_cast<std::size_t>(q);
}

// For whole pixels both variants accept the same area: y from 401 down, x up to 4 for left and
// from 631 for right. The result differs from scroll by at most one.
std::size_t scrolled(std::size_t scroll, std::size_t length, std::int32_t x, std::int32_t y, bool pickup)
{
    if (pickup ? y <= 400 : y < 401)
        return scroll;
    bool const right = pickup ? x > 630 : x >= 631;
    bool const left = pickup ? x <= 4 : x < 5;
    // Scrolling right needs at least ten entries and stops once scroll + 7 reaches the length.
    // With ten entries, scroll can go from 0 to 3, as 2 + 7 is below 10 but 3 + 7 is not.
    if (right && scroll + 7 < length && length >= 10)
        return scroll + 1;
    if (!right && left && scroll > 0)
        return scroll - 1;
    return scroll;
}

// ---------------------------------------------------------------- inventory

Task<void> load_bar_banks(Engine& engine)
{
    // Each bank is replaced only after its own read has finished, so the former one stays usable
    // during the wait. A failed read leaves an empty bank, and the bar then works without those
    // pictures.
    auto& banks = engine.bar().bar_state.banks;
    std::optional<std::vector<SprSprite>> icons = co_await read_bank(engine, "OBJETS1.SPR", 640, 480);
    banks.icons = icons.value_or(std::vector<SprSprite> {});
    std::optional<std::vector<SprSprite>> guests = co_await read_bank(engine, "SUIVEUR.SPR", 640, 480);
    banks.guests = guests.value_or(std::vector<SprSprite> {});
    std::optional<std::vector<SprSprite>> background = co_await read_bank(engine, "OBJETS0.SPR", 1024, 256);
    banks.background.reset();
    if (background && !background->empty())
        banks.background = background->front();
}

void inventory_push(Engine& engine, std::int32_t object, std::optional<std::uint8_t> icon)
{
    auto& overrides = engine.bar().icon_overrides;
    if (overrides.size() < engine.bar().inventory.size())
        overrides.resize(engine.bar().inventory.size());
    engine.bar().inventory.push_back(object);
    // The override list is brought to exactly the new object's index before its icon is added.
    // With four objects after the push, it is cut or padded to three entries, so the icon lands at
    // index 3 beside its object.
    overrides.resize(engine.bar().inventory.size() - 1);
    overrides.push_back(icon);
}

bool inventory_remove_at(Engine& engine, std::size_t index)
{
    if (index >= engine.bar().inventory.size()) {
        quelvara_base::log::error(kInventoryBarLog, "inventory entry {} removed from {} entries", index, engine.bar().inventory.size());
        return false;
    }
    engine.bar().inventory.erase(engine.bar().inventory.begin() + static_cast<std::ptrdiff_t>(index));
    // Overrides are matched by position, so the same index must go from both lists or later
    // objects would take over a neighbour's icon. A list too short to reach the index needs no
    // change.
    if (index < engine.bar().icon_overrides.size())
        engine.bar().icon_overrides.erase(engine.bar().icon_overrides.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// ---------------------------------------------------------------- drawing

void bar_frame(Engine& engine, bool sliding, int pointer_mode)
{
    engine.render_view();
    auto frame = frame_of(engine);
    if (frame.size() < kFrameWidth * kFrameHeight)
        return;
    auto& state = engine.bar().bar_state;
    LayoutInput in;
    in.inventory = engine.bar().inventory;
    in.scroll = state.scroll;
    in.held = engine.story().vars.get("objetenmain");
    in.last_pickup = state.last_pickup;
    in.fix_slide_out = engine.sys().enhancements.fix(BugFix::BarSlideOut);
    in.fix_pickup_icon = engine.sys().enhancements.fix(BugFix::PickupIcon);
    in.positions = state.positions;
    in.sliding = sliding;
    Layout layout = bar_frame_layout(in);

    // The bar draws into the bottom strip only.
    auto strip = frame.subspan(kStripTop * kFrameWidth, kStripHeight * kFrameWidth);
    // Slot 0 carries the background with it. Positions are screen rows, while the strip starts at
    // kStripTop, so that offset is taken off each y before drawing.
    std::int32_t const y0 = state.positions[0];
    if (layout.background && state.banks.background)
        state.banks.background->draw(strip, kFrameWidth, kStripHeight, 0, y0 - kStripTop);
    for (auto const& r : layout.records) {
        if (auto icon = entry_icon(engine.bar().inventory, engine.bar().icon_overrides, icon_table(engine), r.index))
            draw_from(state.banks.icons, *icon, strip, kStripHeight, r.x, r.y - kStripTop);
    }
    draw_guest_row(engine, frame);
    if (pointer_mode == 2)
        draw_pointer(engine, frame);
    else if (pointer_mode == 1)
        draw_held_icon(engine, frame);
}

// The extra pair is a guest sprite number and its x; it is drawn after the row and so appears over
// it, at the row's height.
void draw_guests(Engine& engine, std::span<std::uint16_t> frame, std::optional<std::pair<std::size_t, std::int32_t>> extra)
{
    if (!engine.bar().guests_shown)
        return;
    draw_guest_row(engine, frame);
    if (extra)
        draw_from(engine.bar().bar_state.banks.guests, extra->first, frame, kFrameHeight, extra->second, engine.bar().guest_row_y);
}

bool guests_present_and_shown(Engine const& engine) { return engine.bar().guests.count != 0 && engine.bar().guests_shown; }

void draw_pointer(Engine& engine, std::span<std::uint16_t> frame)
{
    if (engine.ui().cursor_sprites.size() > kArrowSprite)
        draw_from(engine.ui().cursor_sprites, kArrowSprite, frame, kFrameHeight, engine.view().pointer.current.x,
            engine.view().pointer.current.y);
    draw_held_icon(engine, frame);
}

// ---------------------------------------------------------------- clicks and input

std::int32_t guest_at(Engine const& engine, std::int32_t x, std::int32_t y)
{
    if (!engine.bar().guests_shown)
        return 0;
    auto slot = guest_slot_at(engine.bar().guests.count, engine.bar().guest_row_y, x, y);
    return slot ? engine.bar().guests.ids[*slot] : 0;
}

// Uses the bar as it was left by the loop, so it has to run before bar_open is cleared and before
// the slide-out resets the right press latch.
void bar_item_click(Engine& engine, bool left, std::int32_t x, std::int32_t y)
{
    auto index = engine.bar().bar_open ? bar_index_at(engine.bar().bar_state.scroll, x, y) : std::nullopt;
    // With no entry under the pointer, or with the bar already closed, a left press or a right
    // press since the latch was last cleared empties the hand. A bar ended by anything else leaves
    // the object in hand.
    if (!index) {
        if (left || engine.ui().right_press_latch)
            engine.story().vars.set("objetenmain", 0);
        return;
    }
    std::int32_t const g = *index < engine.bar().inventory.size() ? engine.bar().inventory[*index] : 0;
    // Choosing the object already in hand puts it back. Its slot is drawn as a gap but still
    // answers the click.
    if (g == engine.story().vars.get("objetenmain")) {
        engine.story().vars.set("objetenmain", 0);
        return;
    }
    engine.story().vars.set("objetenmain", g);
    auto icon = g == 0 ? std::nullopt : entry_icon(engine.bar().inventory, engine.bar().icon_overrides, icon_table(engine), *index);
    // The entry's icon is remembered with its object because an override is found by index, which
    // held_icon_number doesn't have. The old value is dropped first, so an entry without an icon
    // can't inherit it.
    engine.bar().bar_state.held_icon.reset();
    if (icon)
        engine.bar().bar_state.held_icon = HeldIcon { g, *icon };
}

// Empties the whole event queue, so several presses in a frame count as one and other events are
// discarded. Every button except 0 counts as a right press.
BarInput read_bar_input(Engine& engine)
{
    BarInput in;
    auto& sys = engine.sys();
    while (auto event = sys.poll_event_paired()) {
        auto const& input = event->first;
        if (input.tag == sys::Input::Tag::Press) {
            if (input.button == 0)
                in.left = true;
            else
                in.right = true;
        } else if (input.tag == sys::Input::Tag::KeyDown && input.key == sys::Key::of(sys::Key::Tag::Escape)) {
            in.escape = true;
        }
    }
    return in;
}

void bar_poll_flags(Engine& engine, BarInput const& input)
{
    // A left press wins over a right press or Escape of the same frame. Skipping the refresh also
    // keeps the pointer where the player last saw it drawn.
    if (input.left)
        return;
    engine.view().pointer.refresh(engine.sys_pointer(), engine.sys().pointer_locked);
    right_and_escape_rules(engine, input.right, input.escape);
}

void right_and_escape_rules(Engine& engine, bool right, bool escape)
{
    if (right) {
        engine.ui().right_press_latch = true;
        // The second half is reached only when no script is running, so it matches a menu request
        // that hasn't been seen yet. In either case the press is latched but the bar isn't
        // toggled.
        bool const held_by_script = engine.story().script_running
            || (engine.ui().menu_request && engine.ui().menu_request_seen == engine.story().script_running);
        if (!held_by_script)
            engine.bar().bar_open = !engine.bar().bar_open;
    }
    // This comes after the toggle, so bar_open already reflects a right press of the same frame.
    // Escape raises a menu request only with the bar closed, no bow and an empty hand.
    if (escape && !engine.media().bow_mode && !engine.bar().bar_open && engine.story().vars.get("objetenmain") == 0) {
        engine.ui().menu_request = true;
        engine.ui().menu_request_seen = false;
    }
}

void drop_press_edges(Engine& engine)
{
    bool left = false;
    while (auto event = engine.sys().poll_event_paired()) {
        if (event->first.tag == sys::Input::Tag::Press && event->first.button == 0)
            left = true;
    }
    // Queued presses are used up here; the view's key polling learns only whether a left press was
    // among them.
    engine.poll_view_keys_with(left, engine.sys().enhancements.arrow_keys);
}

namespace {

engine::Point bar_entry_pointer(Engine& engine)
{
    engine.view().pointer.refresh(engine.sys_pointer(), engine.sys().pointer_locked);
    return engine.view().pointer.current;
}

} // namespace

// ---------------------------------------------------------------- multi-frame steps

Task<void> slide_guest(Engine& engine, std::size_t sprite, std::int32_t from, std::int32_t to, std::int32_t step)
{
    // A step of zero would never reach the end, so it is refused. The end itself is not drawn:
    // from 640 to 540 by -20, the last frame shows the guest at 560.
    if (!engine.place_view().loaded() || step == 0)
        co_return;
    for (std::int32_t c = from; (step >= 0 && c < to) || (step < 0 && c > to); c += step) {
        if (engine.stop_or_exit())
            break;
        engine.animate_sprites();
        engine.render_view();
        auto frame = frame_of(engine);
        if (frame.size() == kFrameWidth * kFrameHeight) {
            draw_from(engine.bar().bar_state.banks.guests, sprite, frame, kFrameHeight, c, engine.bar().guest_row_y);
            draw_guest_row(engine, frame);
        }
        engine.still_frame_cursor_step();
        co_await engine.sys().next_frame();
    }
}

Task<std::pair<bool, bool>> bar_tick(Engine& engine, hooks::ScriptHooks& hooks)
{
    std::uint64_t const before = engine.sys().time;
    bool const timers = co_await hooks.bar_timers(engine);
    // If time moved on, the timers' routine let frames pass and the stored pointer is out of date.
    if (engine.sys().time != before)
        engine.view().pointer.refresh(engine.sys_pointer(), engine.sys().pointer_locked);
    bool leave = engine.stop_or_exit() || engine.story().vars.get("gameover") != 0 || engine.story().vars.get("exit") != 0;
    // The first value tells that the timers reported something, which makes bar_loop drop a left
    // press; the second asks the caller to close the bar.
    co_return std::pair { timers, leave };
}

Task<void> bar_sounds(Engine& engine)
{
    co_await engine.poll_new_sound();
    engine.ambient_frame();
}

// Gives true when the slide was cut short by a leave request or by stop_after_first, which shows a
// single frame. The positions may then be left halfway; bar_slide_in sets them all anew.
Task<bool> bar_slide_out(Engine& engine, hooks::ScriptHooks& hooks, bool stop_after_first)
{
    auto& state = engine.bar().bar_state;
    bool ended = false;
    while (state.positions[0] < kSlideOutEnd && !engine.stop_or_exit()) {
        engine.animate_sprites();
        bar_frame(engine, true, 0);
        engine.still_frame_cursor_step();
        co_await engine.sys().next_frame();
        // The guest row goes down along with the bar, undoing the rise made by bar_slide_in, and
        // takes no further step once it has reached kGuestRowDown.
        if (guests_present_and_shown(engine) && engine.bar().guest_row_y <= kGuestRowDown - 1)
            engine.bar().guest_row_y += kSlideStep;
        for (auto& p : state.positions)
            p += kSlideStep;
        std::pair<bool, bool> tick = co_await bar_tick(engine, hooks);
        if (tick.second || stop_after_first) {
            engine.bar().bar_open = false;
            ended = true;
            break;
        }
        co_await bar_sounds(engine);
    }
    engine.ui().right_press_latch = false;
    engine.rebase_con_clocks();
    co_return ended;
}

Task<bool> bar_slide_in(Engine& engine, hooks::ScriptHooks& hooks)
{
    auto& state = engine.bar().bar_state;
    // The pick-up mark lasts only until the next slide-in, so display_pickup has to set it after
    // this routine, not before.
    state.last_pickup.reset();
    std::int32_t p = kSlideInStart;
    while (!engine.stop_or_exit()) {
        state.positions = BarState::rest_positions(p);
        if (guests_present_and_shown(engine))
            engine.bar().guest_row_y -= kSlideStep;
        engine.animate_sprites();
        bar_frame(engine, false, 0);
        engine.still_frame_cursor_step();
        co_await engine.sys().next_frame();
        std::pair<bool, bool> tick = co_await bar_tick(engine, hooks);
        if (tick.second) {
            engine.bar().bar_open = false;
            co_return false;
        }
        co_await bar_sounds(engine);
        std::int32_t const previous = p;
        p -= kSlideStep;
        // The test uses the position just drawn, so the slide ends after the first frame less than
        // one step above kBarRest in value.
        if (previous < kBarRest + kSlideStep)
            break;
    }
    // Also reached when a stop ended the loop, so true alone doesn't prove that the bar is fully
    // up; callers test the stop conditions again.
    co_return true;
}

Task<void> show_bow_at(Engine& engine, std::int32_t y)
{
    engine.animate_sprites();
    if (!engine.place_view().loaded())
        co_return;
    engine.render_view();
    auto frame = frame_of(engine);
    if (!engine.bar().bar_state.banks.bow.empty() && frame.size() == kFrameWidth * kFrameHeight)
        draw_from(engine.bar().bar_state.banks.bow, 0, frame, kFrameHeight, kBowX, y);
    co_await engine.sys().next_frame();
}

namespace {

// The open bar, frame by frame, until a click, a guest or a closing; gives
// (guest clicked, left press).
Task<std::pair<bool, bool>> bar_loop(Engine& engine, hooks::ScriptHooks& hooks)
{
    bool left = false;
    while (!engine.stop_or_exit()) {
        auto const p = engine.view().pointer.current;
        std::int32_t const guest = guest_at(engine, p.x, p.y);
        // The pointer being over a guest is enough here; no press is tested. This comes before
        // drawing, so the position is the one left by the previous pass.
        if (guest != 0 && guest != kUnclickableGuest) {
            // State 0 is replaced by kNoExit for the length of the talk and put back only by the
            // pass that replaced it. The same flag cuts the slide-out to one frame.
            bool const changed = engine.flow().state == 0;
            if (changed)
                engine.flow().state = engine::kNoExit;
            co_await bar_slide_out(engine, hooks, changed);
            engine.bar().bar_open = false;
            if (!engine.stop_requested()) {
                co_await hooks.talk_to_guest(engine, guest);
            }
            if (changed && !engine.stop_requested())
                engine.flow().state = 0;
            co_return std::pair { true, false };
        }
        engine.animate_sprites();
        bar_frame(engine, false, 2);
        co_await engine.sys().next_frame();
        BarInput in = read_bar_input(engine);
        left = in.left;
        bar_poll_flags(engine, in);
        std::pair<bool, bool> tick = co_await bar_tick(engine, hooks);
        // A press made in a frame where the timers acted is dropped, so it doesn't also pick an
        // object.
        if (tick.first)
            left = false;
        if (tick.second)
            engine.bar().bar_open = false;
        if (engine.bar().bar_open) {
            scroll_once(engine, false);
            co_await bar_sounds(engine);
        }
        if (left || !engine.bar().bar_open)
            break;
    }
    co_return std::pair { false, left };
}

// The bow comes up when the bow is taken from the bar while the magic arc is known.
Task<void> bow_check(Engine& engine)
{
    // Bow mode starts, and the hand is emptied, only if the bow's pictures were loaded; otherwise
    // the bow stays in hand as an ordinary object.
    if (engine.story().vars.get("objetenmain") != kBowObject || engine.story().vars.get("arcmagique") == 0 || engine.media().bow_mode)
        co_return;
    std::optional<std::vector<SprSprite>> bow = co_await read_bank(engine, "ARCWARP.SPR", 640, 480);
    engine.bar().bar_state.banks.bow = bow.value_or(std::vector<SprSprite> {});
    if (!engine.bar().bar_state.banks.bow.empty()) {
        engine.media().bow_mode = true;
        engine.story().vars.set("objetenmain", 0);
    }
}

void close_bar(Engine& engine)
{
    engine.bar().bar_open = false;
    engine.ui().right_press_latch = false;
    engine.ui().menu_request = false;
}

} // namespace

Task<bool> display_bar(Engine& engine, hooks::ScriptHooks& hooks)
{
    if (engine.media().bow_mode)
        co_return false;
    engine.bar().bar_open = true;
    bar_entry_pointer(engine);
    bool const opened = co_await bar_slide_in(engine, hooks);
    if (!opened) {
        close_bar(engine);
        co_return false;
    }
    // Cleared so that bar_item_click sees only right presses made while the bar was open, not the
    // one that opened it.
    engine.ui().right_press_latch = false;
    std::pair<bool, bool> result = co_await bar_loop(engine, hooks);
    bool const guest = result.first;
    if (engine.story().vars.get("gameover") != 0 || engine.stop_or_exit()) {
        close_bar(engine);
        co_return guest;
    }
    if (!guest) {
        auto const p = engine.view().pointer.current;
        bar_item_click(engine, result.second, p.x, p.y);
    }
    // Runs before the slide-out, so a bow that was just taken is already out of the hand in those
    // frames. After a guest, bar_loop has done the slide-out itself.
    co_await bow_check(engine);
    if (!guest) {
        co_await bar_slide_out(engine, hooks, false);
        if (!engine.stop_or_exit())
            drop_press_edges(engine);
    }
    close_bar(engine);
    co_return guest;
}

Task<BarRun> run_bar_request(Engine& engine, hooks::ScriptHooks& hooks)
{
    auto& sys = engine.sys();
    if (engine.media().bow_mode) {
        sys.pointer_locked = false;
        // Lowers the bow in 36 frames, from y 121 to 471 by 10. A stop ends the movement early,
        // but bow mode is still left and the pictures released.
        for (std::int32_t y = 121; y <= 471 && !engine.stop_or_exit(); y += 10)
            co_await show_bow_at(engine, y);
        engine.media().bow_mode = false;
        engine.bar().bar_state.banks.bow.clear();
        sys.pointer_locked = true;
        // Movement gathered during the animation is thrown away, so it isn't applied at once when
        // the pointer is locked again.
        sys.motion_x = sys.motion_y = 0;
        co_return BarRun {};
    }
    bool const guest = co_await display_bar(engine, hooks);
    // Bow mode was off on entry, so it is on now only if it began during the bar. The bow then
    // rises in 36 frames, from y 481 to 131.
    if (engine.media().bow_mode) {
        for (std::int32_t y = 481; y >= 131 && !engine.stop_or_exit(); y -= 10)
            co_await show_bow_at(engine, y);
    }
    co_return BarRun { true, guest };
}

Task<void> display_pickup(Engine& engine, hooks::ScriptHooks& hooks)
{
    auto& state = engine.bar().bar_state;
    engine.bar().bar_open = true;
    bar_entry_pointer(engine);
    bool const opened = co_await bar_slide_in(engine, hooks);
    engine.ui().right_press_latch = false;
    bool const held_back = engine.flow().state == 0;
    if (held_back)
        engine.flow().state = engine::kNoExit;
    std::size_t const length = engine.bar().inventory.size();
    // Marks the slot of the new object when it is the last entry and lies within the first kSlots.
    // The layout hides it while it is in hand, so the mark takes effect in the slide-out, once the
    // hand is empty.
    if (length >= 1 && length <= kSlots && engine.bar().inventory.back() == engine.story().vars.get("objetenmain")) {
        state.last_pickup = length - 1;
        state.positions[length - 1] = kBarRest;
    }
    // A tick that asked to leave during the slide (a game over, the
    // scripts' exit) ends the display without waiting for a click.
    bool kept = false;
    while (opened && !engine.stop_or_exit()) {
        engine.animate_sprites();
        bar_frame(engine, false, 1);
        co_await engine.sys().next_frame();
        BarInput in = read_bar_input(engine);
        bar_poll_flags(engine, in);
        co_await bar_sounds(engine);
        scroll_once(engine, true);
        // A left press puts the object into the bar, a right press keeps it in hand, and left wins
        // if both came in one frame. A stop or a failed slide-in also empties the hand.
        if (in.left)
            break;
        if (in.right) {
            kept = true;
            break;
        }
    }
    if (!kept)
        engine.story().vars.set("objetenmain", 0);
    co_await bar_slide_out(engine, hooks, held_back);
    if (held_back && !engine.stop_requested())
        engine.flow().state = 0;
    engine.bar().bar_open = false;
    engine.ui().right_press_latch = false;
    engine.navigation().cursor.busy = false;
}

// The icon drawn for the object in hand: the cached one, else the table's.
std::optional<std::size_t> held_icon_number(Engine& engine)
{
    std::int32_t const held = engine.story().vars.get("objetenmain");
    if (held == 0)
        return std::nullopt;
    auto const& cache = engine.bar().bar_state.held_icon;
    // Scripts can change objetenmain without touching the cache, so the remembered icon counts
    // only for the object it was stored with.
    if (cache && cache->object == held)
        return cache->icon;
    return icon_of_object(icon_table(engine), held);
}


} // namespace quelvara_engine::bar
