// The inventory and subject frames of game 3 (and the part of the 2004
// inventory that game 3 shares): opening the bag bar, drawing it with the
// label of the object under the pointer, scrolling it, taking an object into
// the hand, and picking a conversation subject from the grid.
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/hooks/dispatch.h"

#include "quelvara3_engine/inventory/aff.h"
#include "quelvara3_engine/inventory/bar.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara3_engine::core {

namespace {

namespace key = quelvara2_engine::script::key;
namespace dn = quelvara2_data::defnames;
namespace spr = quelvara3_data::spr;

// Compared with a strict greater-than in scroll_bar, so holding the pointer at an edge moves the
// bar at most four entries a second.
constexpr double kScrollPeriod = 0.25; // seconds between two scroll steps
constexpr double kFadePeriod = 0.02;
// Five steps take the fade from 0 to 1. At 60 frames a second a step falls on every second frame,
// about 33 ms apart, so the whole fade lasts about a sixth of a second.
constexpr float kFadeStep = 0.2f;
constexpr std::uint32_t kPointerQ3 = 40;
constexpr std::uint32_t kPointer2004 = 29;
// Game 3 at 1024 pixels takes clicks on the bar only between these.
constexpr std::int32_t kClickLeft1024 = 35;
constexpr std::int32_t kClickRight1024 = 993;

// Clamps before narrowing, so a huge size cannot turn negative: 3000000000 becomes 2147483647.
std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }

} // namespace

// ---- The bag bar ----

void Game::open_inventory()
{
    world_banks();
    // Saved before m_mode is overwritten on the next line.
    m_previous_mode = m_mode;
    m_mode = Mode::Inventory;
    // The middle of the view, 512 of 1024 pixels, keeps the pointer off the first and last
    // columns, where scroll_bar would start moving the strip at once.
    m_views.pointer.x = side(m_view_w) / 2;
    m_views.pointer.y = side(m_view_h) / 2;
    if (m_script)
        m_script->empty_hand();
    // The strip starts invisible, and the time set below makes fade_bar wait one period before its
    // first step.
    m_run.inventory_fade = 0.0f;
    m_run.inventory_open = true;
    m_run.inventory_fade_time = m_clock.now;
    // A click still pending here would otherwise be there for inventory_frame to take as a choice
    // of object.
    m_click = false;
    with_script([](Script& s, host::Host& h) { s.ctrl_scenar_in(h); });
}

// The list is built anew at each call and is empty without a script. An index into it holds only
// for the list it was counted on, so inventory_frame keeps one copy for both the label and the
// choice.
std::vector<quelvara2_engine::script::BagEntry> Game::bar_entries() const
{
    if (!m_script)
        return {};
    std::int32_t const world = m_script->key_value(key::Monde);
    // The second land of the dead shows what was taken in the first.
    return inventory::shown(m_script->bag, world == 6 ? 2 : world);
}

void Game::draw_inventory_items()
{
    auto const entries = bar_entries();
    // The bank name follows the world key as it stands: world 6 shows the entries of world 2 but
    // passes on the name for 6.
    std::string_view const name = m_script ? inventory::objects_bank_name(m_script->key_value(key::Monde)) : inventory::objects_bank_name(0);
    inventory::BarBanks const banks { m_interface ? &*m_interface : nullptr, m_draw.banks.objects.get(), m_draw.banks.arrows.get() };
    auto const draw = [&](auto pixels) {
        (void)inventory::draw_items(pixels, m_view_w, m_view_h, banks, entries, m_overlay.scroll, m_run.inventory_fade, name);
    };
    // A strip faded out draws nothing: a still view's frame stays known.
    if (m_run.inventory_fade > 0.0f)
        px::on_pixels(m_surface, draw);
    else
        px::on_recorded_pixels(m_surface, draw);
}

// Gives the defined name of an object, or a numbered stand-by such as "2#57" when the definitions
// are absent or the number is negative or past their end.
std::string Game::object_name(std::int32_t object) const
{
    if (object >= 0 && m_defnames) {
        auto const names = m_defnames->entries(dn::kObjects);
        if (static_cast<std::size_t>(object) < names.size())
            return quelvara_base::utf8_lossy(names[static_cast<std::size_t>(object)].name);
    }
    return fmt::format("2#{}", object);
}

void Game::draw_object_label(std::int32_t object)
{
    // The same range test as in object_name, made first so that its "2#57" form is never looked up
    // as a label.
    if (object < 0 || !m_defnames || static_cast<std::size_t>(object) >= m_defnames->entries(dn::kObjects).size())
        return;
    std::string const id = object_name(object);
    if (!m_overlay.names) {
        // Read again at every label until it can be read.
        auto const path = quelvara3_data::objects::objects_path(m_startup.config.sous_titre);
        // The path names the "Datas" folder itself.
        if (auto const bytes = m_files.source()->read(path)) {
            if (auto names = quelvara3_data::objects::ObjectNames::parse(*bytes))
                m_overlay.names = std::move(*names);
        }
        if (!m_overlay.names)
            return;
    }
    auto const label = m_overlay.names->name(id);
    if (!label)
        return;
    m_overlay.last_label.assign(label->begin(), label->end());
    std::int32_t const w = side(m_view_w);
    std::int32_t const h = side(m_view_h);
    text::Texts const& t = texts();
    // The font serves to measure the label for its box; the printing below names the same font by
    // its constant.
    auto const* font = t.gdi(text::Default, w);
    if (!font)
        return;
    auto const laid = inventory::label_aligned(*font, *label, m_views.pointer.x, m_views.pointer.y, w, h,
        is_2004() ? text::TextBox::Leading : text::TextBox::Left);
    px::on_pixels(m_surface, [&](auto pixels) { t.print(pixels, w, h, text::Default, *label, laid.box, 0xFFFFFF); });
}

// ---- The frames of modes `Inventory` and `Subjects` ----

void Game::overlay_frame()
{
    // Tested before the edition, because one subject frame serves both editions while the
    // inventory has a frame for each.
    if (m_mode == Mode::Subjects)
        subjects_frame();
    else if (is_2004())
        inventory_frame_2004();
    else
        inventory_frame();
}

void Game::draw_pointer()
{
    if (!m_interface)
        return;
    auto const [x, y] = std::pair { m_views.pointer.x, m_views.pointer.y };
    std::uint32_t const n = is_2004() ? kPointer2004 : kPointerQ3;
    if (auto const info = m_interface->info(n)) {
        // Reports the rows the pointer will cover before it is drawn, since the drawing itself
        // goes through on_recorded_pixels.
        auto const [first, end] = spr::Bank::rows_of(*info, y);
        m_draw.rows.drawn(first, end);
    }
    px::on_recorded_pixels(m_surface,
        [&](auto pixels) { (void)inventory::aff(pixels, m_view_w, m_view_h, "Interface.spr", *m_interface, n, 1.0f, x, y); });
}

// Scrolls before looking under the pointer, so the entry found is counted from the scroll position
// after this frame's step. The result indexes the full list of `count` entries, not the visible
// part.
std::optional<std::uint64_t> Game::scroll_and_point(std::uint64_t count)
{
    auto const bar = inventory::bar_geometry(is_2004(), m_view_w);
    scroll_bar(count, static_cast<std::uint64_t>(bar.visible));
    return inventory::entry_under(bar, m_views.pointer.x, m_views.pointer.y, m_view_h, m_overlay.scroll, count);
}

void Game::scroll_bar(std::uint64_t count, std::uint64_t visible)
{
    auto const x = m_views.pointer.x;
    // One timer serves both directions, and it restarts even when the bar is already at its end.
    bool const due = m_clock.now - m_overlay.scroll_time > kScrollPeriod;
    if (x == 0 && due) {
        m_overlay.scroll_time = m_clock.now;
        if (m_overlay.scroll > 0)
            --m_overlay.scroll;
    } else if (x == side(m_view_w) - 1 && due) {
        m_overlay.scroll_time = m_clock.now;
        // Stops when the last entry is in sight: with 10 entries and 7 visible, 2 + 7 < 10 still
        // moves to 3, and 3 + 7 does not.
        if (m_overlay.scroll + visible < count)
            ++m_overlay.scroll;
    }
}

// Makes at most one step a call, however much time has passed, so a slow frame rate lengthens the
// fade instead of skipping through it.
void Game::fade_bar()
{
    auto& run = m_run;
    if (!(m_clock.now - run.inventory_fade_time > kFadePeriod))
        return;
    if (run.inventory_open) {
        run.inventory_fade = std::min(run.inventory_fade + kFadeStep, 1.0f);
        // Once the bar is open for good the level rests at 1; without that cap drawing would
        // receive ever larger levels.
        run.inventory_fade_time = m_clock.now;
    } else if (!is_2004() && run.inventory_fade > 0.0f) {
        // There is no clamp at zero: rounding may leave the level slightly below it, and the tests
        // for a level above zero then count the strip as faded out.
        run.inventory_fade -= kFadeStep;
        run.inventory_fade_time = m_clock.now;
    }
}

void Game::inventory_frame()
{
    (void)draw_warp_only();
    draw_inventory_items();
    draw_pointer();
    // Copied before any script runs, so the click test uses the position the pointer was drawn at.
    auto const pointer = m_views.pointer;
    auto const entries = bar_entries();
    auto const under = scroll_and_point(entries.size());
    if (under)
        draw_object_label(entries[*under].object);
    flip_texts();

    std::optional<std::int32_t> chosen;
    // The band is tested first, so a click outside it stays pending. Inside it the click is used
    // up even when no entry lies under the pointer.
    if (inventory::in_band(pointer.y, m_view_h) && std::exchange(m_click, false)) {
        // At a width of 1024, columns 34 and 994 are refused and 35 and 993 accepted; other widths
        // have no such limit.
        bool const reaches = m_view_w != 1024 || (pointer.x >= kClickLeft1024 && pointer.x <= kClickRight1024);
        if (under && reaches)
            chosen = entries[*under].object;
    }
    auto const [yaw, pitch] = m_camera.angles();
    with_script([yaw, pitch](Script& s, host::Host& h) { s.gere_frame(h, yaw, pitch); });

    // Applied after gere_frame, so the script's work for this frame is done before the hand
    // changes.
    if (chosen) {
        // The bar fades out; the mode stays until the frame step changes it.
        m_run.inventory_open = false;
        m_click = false;
        m_double_click = false;
        if (m_script) {
            // The hand is emptied before the new object goes in, and the script's own pending
            // click is dropped with the game's.
            m_script->empty_hand();
            m_script->click_pending = false;
            m_script->hold(*chosen);
        }
    }
    // Counted before the hooks run, so they see a number that includes this frame.
    ++m_overlay.frames;
    with_script([this](Script& s, host::Host&) {
        hooks::Hx hx { *this, s };
        hooks::frame(hx);
    });
    // Comes after the drawing, so a new level first shows in the next frame.
    fade_bar();
}

void Game::subjects_frame()
{
    (void)draw_warp_only();
    auto& layout = m_overlay.layout;
    layout = subjects::Layout::for_view(is_2004(), m_view_w, m_edition_variant);
    // Set after the layout is rebuilt, since the assignment above replaces the whole object.
    layout.pick_drawn = m_overlay.fix_subject_grid;
    std::int32_t const character = m_script ? m_script->key_value(key::ClicPerso) : 0;
    // Maps every negative key to one value: a plain cast would turn -2 into 0xFFFFFFFE instead.
    auto const as_index = [](std::int32_t v) { return v < 0 ? std::uint32_t(0xFFFFFFFF) : static_cast<std::uint32_t>(v); };
    if (m_script) {
        auto const list = m_script->subjects.list(as_index(character));
        spr::Bank const* icons = m_draw.banks.subjects.get();
        // In the 2004 edition icon 0 is left out too. The cell's frame is still drawn, and the
        // test also keeps negative numbers from the unsigned cast.
        std::int32_t const first_icon = is_2004() ? 1 : 0;
        px::on_pixels(m_surface, [&](auto pixels) {
            for (auto const& cell : layout.cells(list)) {
                if (icons && cell.id >= first_icon) {
                    (void)inventory::aff_centre(pixels, m_view_w, m_view_h, "Sujets", *icons, static_cast<std::uint32_t>(cell.id), cell.alpha,
                        cell.icon_x, cell.icon_y);
                }
                if (m_interface) {
                    (void)inventory::aff_centre(pixels, m_view_w, m_view_h, "Interface.spr", *m_interface, layout.frame_sprite, 1.0f,
                        cell.frame_x, cell.frame_y);
                }
            }
        });
    }
    draw_pointer();
    flip_texts();
    auto const pointer = m_views.pointer;

    // The exchange stands first so that the click is used up even without a script.
    if (!std::exchange(m_click, false) || !m_script)
        return;
    std::int32_t const subject = layout.pick(m_script->subjects, as_index(character), pointer.x, pointer.y);
    // A click that picks nothing leaves the grid open for another try.
    if (subject < 0)
        return;
    close_overlay();
    m_double_click = false;
    m_sprite_under_centre.reset();
    with_script([subject](Script& s, host::Host& h) {
        // The scan must run while both keys hold the choice, the character still in ClicPerso and
        // the subject in Sujet. Only then are they reset, to 0 and -2, so that the choice does not
        // linger.
        s.set_key(key::Sujet, subject);
        s.subject_scan(h);
        s.set_key(key::ClicPerso, 0);
        s.set_key(key::Sujet, -2);
    });
}

} // namespace quelvara3_engine::core
