// The credits roll: its page loaded from the layout "i_credit", its page
// turns and drawing, and the game's side (starting it from the menu or the
// script, its frame in the menu mode, Escape while it runs).
#include "quelvara3_engine/menu/credits.h"

#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/inventory/aff.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::menu::credits {

namespace qvl = quelvara3_data::qvl;
namespace spr = quelvara3_data::spr;

namespace {
constexpr std::string_view kPage = "i_credit";

quelvara3_data::tokens::Bytes bytes_of(std::vector<std::uint8_t> const& v) { return { v.data(), v.size() }; }

// Rounds toward zero and saturates: 480 at 0.8 gives 384, and a product beyond 32 bits is held at
// the limit.
std::int32_t scaled(std::int32_t size, double factor) { return quelvara_base::saturate_cast<std::int32_t>(std::trunc(double(size) * factor)); }
} // namespace

std::uint32_t Print::rgb() const
{
    // Keeps the low byte of each component, so an odd value cannot spill into its neighbour: {
    // 255, 128, 0 } gives 0xFF8000, and -1 counts as 255.
    auto const c = [&](std::size_t i) { return static_cast<std::uint32_t>(colour[i]) & 0xFF; };
    return c(0) << 16 | c(1) << 8 | c(2);
}

std::uint8_t font_kind(std::string_view font)
{
    if (font == "QvlFont_Bulle")
        return 1;
    if (font == "QvlFont_Special")
        return 2;
    if (font == "QvlFont_Titre")
        return 3;
    if (font == "QvlFont_Credit")
        return 4;
    return 0;
}

// Only a missing layout fails the load. A missing tooltip file is passed over, and a sprite not
// found or not readable leaves the item without a bank, which draw() reports once the item is
// active.
std::optional<Credits> Credits::load_depth(
    quelvara3_data::Q3Files const& files, std::string_view language, std::int32_t width, std::int32_t height, bool is32)
{
    auto const path = qvl::layout_path(kPage);
    if (!path)
        return std::nullopt;
    auto const layout_bytes = files.source()->read(*path);
    if (!layout_bytes)
        return std::nullopt;
    Credits credits;
    auto layout = qvl::Layout::parse(bytes_of(*layout_bytes), width, height);
    // The language comes from the configuration: a name that would leave the
    // data folder reads no tooltips.
    if (auto const tips_path = qvl::tooltip_path(language, kPage)) {
        if (auto const tips = files.source()->read(*tips_path)) {
            for (auto const& missing : layout.apply_tooltips(qvl::parse_tooltips(bytes_of(*tips))))
                credits.warn("on a pas trouve " + missing);
        }
    }
    for (auto& element : layout.elements) {
        Item item;
        if (element.nomspr) {
            if (auto const bank_path = qvl::menu_sprite_path(width, *element.nomspr)) {
                if (auto const bytes = files.source()->read(*bank_path)) {
                    if (auto bank = spr::Bank::parse(*bytes, is32))
                        item.bank = std::make_shared<spr::Bank const>(std::move(*bank));
                }
            }
        }
        // `element` is moved from on the next line, so its fields must be read before that.
        item.active = element.displayed;
        item.element = std::move(element);
        credits.m_items.push_back(std::move(item));
    }
    // Negative sides count as 0: cast straight to size_t they would ask for a huge picture.
    auto const pixels = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    credits.m_surface = core::px::Surface::make(is32, pixels);
    return credits;
}

// With duplicate names the first item in layout order wins.
std::optional<std::size_t> Credits::find(std::string_view name) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].element.nomref == name)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> Credits::find_background(std::int32_t n) const { return find(fmt::format("IMGFOND{}", n)); }

void Credits::warn(std::string text) { m_warnings.push_back(std::move(text)); }

std::vector<std::string> Credits::take_warnings() { return std::exchange(m_warnings, {}); }

// Overrides the visibility the layout gave. A missing "PAGE0" leaves m_page empty, and turn() then
// changes nothing.
void Credits::start(std::int32_t width, std::int32_t height, double now)
{
    for (auto& item : m_items) {
        item.active = false;
        item.element.font = item.element.nomref == "PAGE1" ? "QvlFont_Titre" : "QvlFont_Credit";
        // These are coordinates, not margins: a 640 by 480 screen gives { 0, 256, 640, 384 }, the
        // right three fifths and the upper four fifths.
        item.text_box = { 0, scaled(width, 0.4), width, scaled(height, 0.8) };
    }
    m_background = 1;
    if (auto const first = find_background(1)) {
        auto& item = m_items[*first];
        item.active = true;
        item.start = now;
        item.added = 0.0;
        item.subtracted = 0.0f;
    }
    m_page = find("PAGE0");
    if (m_page)
        m_items[*m_page].active = true;
}

// The timer sits on the background item, not on the page, and restarts at each turn that has such
// an item. A turn with m_swap_background unset only sets it; the next one moves to the following
// background and clears it. So "PAGE0" and the page after it share background 1, and the second
// turn brings background 2.
void Credits::turn(bool clicked, double now)
{
    // Wraps after the last: 9 gives 10, and 10 gives 1.
    std::int32_t const next = m_background + 1 > kBackgrounds ? 1 : m_background + 1;
    auto const current = find_background(m_background);
    // At exactly 3.0 s the page still stays. Without an item for the current background there is
    // no timer, and only a click turns the page.
    if (!clicked && !(current && m_items[*current].elapsed(now) > kPageSeconds))
        return;
    if (!m_page)
        return;
    auto& page = m_items[*m_page];
    page.active = false;
    std::string const link = page.element.link.value_or(std::string());
    auto const following = find(link);
    // The chain of links ends here. The old page is already hidden, and with m_page empty later
    // calls return early, so the warning is given once while the background stays shown.
    if (!following) {
        warn("credits: no page " + link);
        m_page.reset();
        return;
    }
    m_items[*following].active = true;
    m_page = following;
    std::optional<std::size_t> timed;
    if (m_swap_background) {
        if (current)
            m_items[*current].active = false;
        auto const shown = find_background(next);
        if (shown)
            m_items[*shown].active = true;
        // Advances even when the picture is missing, so the cycle steps past a gap; until a
        // background exists again, each turn needs a click.
        m_background = next;
        m_swap_background = false;
        if (!shown)
            return;
        timed = shown;
    } else {
        m_swap_background = true;
        if (!current)
            return;
        timed = current;
    }
    auto& item = m_items[*timed];
    item.start = now;
    item.added = 0.0;
    item.subtracted = 0.0f;
}

// Paints over what earlier frames left in the picture: only the list of draws is cleared. Items go
// in layout order, so later ones cover earlier ones.
void Credits::draw(std::int32_t width, std::int32_t height)
{
    m_draws.clear();
    auto const w = static_cast<std::uint64_t>(std::max(width, 0));
    auto const h = static_cast<std::uint64_t>(std::max(height, 0));
    for (auto& item : m_items) {
        if (!item.active)
            continue;
        auto const kind = item.element.element_type().kind;
        // Passed over before the bank test, so these kinds raise no warning for having no bank and
        // stay active for texts().
        if (kind == qvl::ElementKind::ClickText || kind == qvl::ElementKind::ZoneText)
            continue;
        if (!item.bank) {
            warn("Il manque " + item.element.nomref);
            // Turned off so the warning does not come back each frame; the item also drops out of
            // texts() and clicked_at() until it is made active again.
            item.active = false;
            continue;
        }
        // INT32_MIN in the first coordinate marks an element without a position: it goes to the
        // origin stored with sprite 0, or to (0, 0) when there is none.
        bool const placed = item.element.pos[0] != INT32_MIN;
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (placed) {
            x = item.element.pos[0];
            y = item.element.pos[1];
        } else if (auto const info = item.bank->info(0); info && info->origin) {
            x = (*info->origin)[0];
            y = (*info->origin)[1];
        }
        core::px::on_pixels(m_surface, [&](auto pixels) { (void)inventory::aff(pixels, w, h, "credits", *item.bank, 0, 1.0f, x, y); });
        auto const bank_name = item.element.nomspr.value_or(std::string());
        m_draws.push_back(placed ? fmt::format("{}#0@{},{}", bank_name, x, y) : fmt::format("{}#0@def", bank_name));
    }
}

std::vector<Print> Credits::texts(std::int32_t width, std::int32_t height) const
{
    std::vector<Print> out;
    for (auto const& item : m_items) {
        if (!item.active || !item.element.text)
            continue;
        Print print;
        print.font = item.element.font;
        print.text = item.element.texte.value_or(std::string());
        auto const [top, left, right, bottom] = item.text_box;
        // Turns coordinates into margins from the screen's edges: on 640 by 480, { 0, 256, 640,
        // 384 } gives left 256, right 0, top 0 and bottom 96.
        print.box = { left, width - right, top, height - bottom, item.element.align, item.element.valign };
        print.colour = item.element.color;
        out.push_back(std::move(print));
    }
    return out;
}

bool Credits::clicked_at(std::int32_t x, std::int32_t y) const
{
    return std::ranges::any_of(m_items, [&](Item const& item) {
        if (!item.active || !item.element.clickable || !item.bank)
            return false;
        bool const placed = item.element.pos[0] != INT32_MIN;
        return item.bank->opaque_at(0, placed, item.element.pos[0], item.element.pos[1], x, y);
    });
}

} // namespace quelvara3_engine::menu::credits

// ---- The game's credits ----

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

// Reads the credits from m_menu_mode, so it must run after they are stored there; while they are
// moved out it logs nothing.
void Game::keep_credits_warnings()
{
    if (!m_menu_mode.credits)
        return;
    for (auto& line : m_menu_mode.credits->take_warnings())
        note(Level::Warn, "{}", line);
}

void Game::start_credits()
{
    auto const w = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_w, INT32_MAX));
    auto const h = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_h, INT32_MAX));
    auto credits = menu::credits::Credits::load_depth(m_files, m_startup.config.sous_titre, w, h, m_surface.is32());
    if (!credits) {
        note(Level::Warn, "menu\\desc\\i_credit.qvl: not found, no credits");
        m_quit = true;
        return;
    }
    credits->start(w, h, m_clock.now);
    // Saved only when coming from another mode; otherwise m_previous_mode would be overwritten
    // with Menu itself.
    if (m_mode != Mode::Menu) {
        m_previous_mode = m_mode;
        m_mode = Mode::Menu;
    }
    m_menu_mode.credits = std::move(credits);
    keep_credits_warnings();
    // Drops pending clicks, so the one that started the credits does not turn the first page at
    // once.
    m_click = false;
    m_right_click = false;
}

void Game::credits() { start_credits(); }

// Returns true only when it asks the game to quit; ending credits the script started returns
// false, the same as when none are running.
bool Game::credits_escape()
{
    if (m_mode != Mode::Menu || !m_menu_mode.credits)
        return false;
    if (is_2004() && m_script && m_script->var("CREDITS") == 1) {
        // Credits the script started: it goes on from where it waited.
        m_script->set_var("CREDITS", 0);
        m_menu_mode.credits.reset();
        to_start_page();
        with_script([](Script& s, host::Host& h) { s.close_interrupt(h); });
        return false;
    }
    (void)cfg_text();
    m_quit = true;
    return true;
}

// The credits must be running, as the optional is read unchecked. They are moved out for the frame
// and put back at the end, so an early return added in between would lose the roll.
void Game::credits_frame()
{
    auto credits = std::move(*m_menu_mode.credits);
    m_menu_mode.credits.reset();
    auto const w = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_w, INT32_MAX));
    auto const h = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_h, INT32_MAX));
    // Tested before draw() and turn(), against the items the last frame left active.
    bool const clicked = m_click && credits.clicked_at(m_views.pointer.x, m_views.pointer.y);
    m_click = false;
    credits.draw(w, h);
    // Turning comes after drawing, so on the frame of a turn the sprites are those of the page
    // being left, while texts() below already gives the new page's.
    credits.turn(clicked, m_clock.now);
    auto const& picture = credits.surface();
    if (picture.is32() == m_surface.is32() && picture.size() == m_surface.size())
        m_surface = picture;
    auto const prints = credits.texts(w, h);
    // Texts go onto the game's screen, not into the roll's own picture, which is kept from frame
    // to frame and would pile them up.
    if (!prints.empty()) {
        text::Texts const& t = texts();
        for (auto const& print : prints) {
            auto const kind = menu::credits::font_kind(print.font);
            quelvara3_data::tokens::Bytes const text { reinterpret_cast<std::uint8_t const*>(print.text.data()), print.text.size() };
            if (auto* p32 = m_surface.p32())
                t.print(*p32, w, h, kind, text, print.box, print.rgb());
            else if (auto* p16 = m_surface.p16())
                t.print(*p16, w, h, kind, text, print.box, print.rgb());
        }
    }
    m_menu_mode.credits = std::move(credits);
    keep_credits_warnings();
    draw_pointer();
}

} // namespace quelvara3_engine::core
