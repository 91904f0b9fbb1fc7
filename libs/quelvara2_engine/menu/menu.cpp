// The menu object: making it, its widgets and their input, questions,
// closing the page, and the loaders of backgrounds and sprite banks.
#include "quelvara2_engine/menu/menu.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/engine/game_file.h"
#include "quelvara2_engine/menu/picture.h"

#include "quelvara2_data/font_txt.h"
#include "quelvara2_data/tga.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace quelvara2_engine::menu {

namespace {

// Builds the menu from the game files, makes its widgets and turns the pointer into action codes.
// Creation carries on when texts, cursor or font are missing, leaving the matching member empty.
// Widgets share sprite banks through a cache keyed by lower-case name. Widget::input changes
// toggles, sliders and the list selection in place and returns a code; the state machine then
// reads those values, so input has to run before the action is carried out. Questions work by
// disabling the page and enabling three widgets of their own.
constexpr std::string_view kMenuLog = "quelvara2_engine::menu";
using quelvara2_data::Folder;

// (a − b + c) / d in 64 bits made a 32-bit float as the slider and the
// scroll bar compute it: to nearest, or toward zero in mode 2.
float position(std::uint8_t fpu, std::int32_t numerator, std::int32_t denominator)
{
    // Both integers fit exactly in a double, so rounding enters only with the division and the
    // narrowing to float.
    double const n = static_cast<double>(numerator);
    double const d = static_cast<double>(denominator);
    if (fpu == camera::kFpuTowardZero)
        return camera::narrow_toward_zero(camera::div_toward_zero(n, d));
    return static_cast<float>(n / d);
}

// NaN is passed through unchanged; ListBox::first treats it as the top of the list.
float clamp01(float v) { return v != v ? v : std::clamp(v, 0.0f, 1.0f); }

} // namespace

std::string_view page_name(PageKind kind)
{
    // Indexed directly by the enum's value, so the names must stay in the order of PageKind.
    static constexpr std::array<std::string_view, 10> kNames = { "Player", "Main", "Options", "Sound", "Load", "Cd",
        "PleaseWait", "DiskFull", "DiskError", "Credits" };
    return kNames[static_cast<std::size_t>(kind)];
}

std::optional<PageKind> page_kind(std::uint8_t value)
{
    // Relies on Credits being the last kind; one added after it would be refused here.
    if (value > static_cast<std::uint8_t>(PageKind::Credits))
        return std::nullopt;
    return static_cast<PageKind>(value);
}

bool newer(SystemTime const& a, SystemTime const& b)
{
    // Compares field by field from the year down, so a later field counts only when all before it
    // are equal. Equal times give false both ways.
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.milliseconds)
        > std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.milliseconds);
}

// Only whole rows of 60 pixels count: a height of 299 gives 4.
std::size_t ListBox::rows() const { return height > 0 ? static_cast<std::size_t>(height / 60) : 0; }

std::size_t ListBox::first() const
{
    std::size_t const n = entries.size();
    std::size_t const r = rows();
    // Returning here also keeps the unsigned n - r below from wrapping.
    if (n <= r)
        return 0;
    // Spreads the scroll over the rows that do not fit: 10 entries with 4 rows give 3 at scroll
    // 0.5 and 6 at scroll 1, which shows entries 6 to 9.
    double const f = static_cast<double>(n - r) * static_cast<double>(scroll);
    // Written as a negated comparison so that NaN, too, gives the first entry.
    if (!(f > 0.0))
        return 0;
    return static_cast<std::size_t>(quelvara_base::to_u32(f));
}

// ---------------------------------------------------------------- making

std::unique_ptr<Menu> Menu::create(Q2Files const& files)
{
    std::unique_ptr<Menu> menu(new Menu());
    if (auto bytes = files.read(Folder::Loc, "Menu.txt")) {
        menu->m_menu_txt = MenuTxt::parse(*bytes);
        auto const& missing = menu->m_menu_txt.missing;
        // An empty file is told as such first; otherwise it could be reported as a text with lines
        // cut off.
        if (bytes->empty()) {
            engine::tell_unusable(files, Folder::Loc, "Menu.txt", 0);
        } else if (!missing.empty()) {
            // Every page reads a fixed number of lines of its section: a text
            // that lacks some lost its end (the pages show the last line
            // again in their place).
            std::string sections;
            // Joins the section names as a sentence would: three of them give "[A], [B] and [C]".
            for (std::size_t i = 0; i < missing.size(); ++i)
                sections += fmt::format("{}[{}]", i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ", missing[i]);
            engine::tell_unusable(files, Folder::Loc, "Menu.txt", bytes->size(), quelvara_base::Trouble::Cut,
                fmt::format("{} {} lines", sections, missing.size() == 1 ? "lacks" : "lack"));
        }
    } else {
        // A file that is there but cannot be read is told, never "not found".
        auto const why = engine::unreadable_words(files, Folder::Loc, "Menu.txt");
        quelvara_base::log::warn(kMenuLog, "loc\\Menu.txt {}: the menus have no texts", why.empty() ? std::string("not found") : why);
        engine::tell_if_there(files, Folder::Loc, "Menu.txt", std::nullopt);
        // Parsing empty input still gives the pages a text object to ask for lines.
        menu->m_menu_txt = MenuTxt::parse({});
    }
    if (auto bank = engine::whole_bank(files, Folder::SprMenu, "curseur.spr", files.read(Folder::SprMenu, "curseur.spr")))
        menu->m_cursor = std::make_shared<SprBank const>(std::move(*bank));
    if (auto bytes = files.read(Folder::Loc, "Font.txt")) {
        // The font is looked up through the parsed Font.txt, so without that file no font is
        // loaded at all.
        auto const fonts = quelvara2_data::dialog::FontTxt::parse(*bytes);
        menu->m_font = subtitle::SubtitleFont::load(files, fonts, "QvlFT_POPUP");
        if (!menu->m_font)
            quelvara_base::log::warn(kMenuLog, "loc\\Font.txt: the font QvlFT_POPUP cannot be loaded from it: the menus draw no text");
    } else {
        auto const why = engine::unreadable_words(files, Folder::Loc, "Font.txt");
        quelvara_base::log::warn(kMenuLog, "loc\\Font.txt {}: the menus draw no text", why.empty() ? std::string("not found") : why);
        engine::tell_if_there(files, Folder::Loc, "Font.txt", std::nullopt);
    }
    // Decides in wait_disc whether the discs are searched or a passing tick is enough.
    menu->m_disc_free = files.build().flag_b != 0;
    return menu;
}

Widget Menu::widget(MenuHost& host, std::string_view name, WidgetKind kind, std::int32_t x, std::int32_t y, Text text,
    std::uint32_t action)
{
    // Sliders and lists take a fixed bank whatever their name; the name is still stored, since
    // Page::find goes by it.
    std::string_view const bank_name = std::holds_alternative<widget::Slider>(kind) ? "m_son.spr"
        : std::holds_alternative<widget::List>(kind)                                 ? "save.spr"
                                                                                     : name;
    Widget w;
    w.bank = bank(host.files(), bank_name);
    // Without a bank or a first picture the rectangle stays a single point at the widget's
    // position.
    w.rect = Rect { x, y, x, y };
    if (w.bank) {
        if (auto info = w.bank->info(0)) {
            // The position is the picture's centre. Halves are cut, so a width of 61 gives 30 on
            // each side and a rectangle 60 wide.
            std::int32_t const hw = info->width / 2;
            std::int32_t const hh = info->height / 2;
            w.rect = Rect { x - hw, y - hh, x + hw, y + hh };
        }
    }
    w.name = std::string(name);
    w.text = std::move(text);
    w.kind = std::move(kind);
    w.x = x;
    w.y = y;
    w.action = action;
    return w;
}

void Menu::toggle(MenuHost& host, std::vector<Widget>& widgets, std::string_view name, Text off, Text on, std::int32_t x,
    std::int32_t y, bool is_on, std::uint32_t action)
{
    // The label is copied before both texts are moved into the toggle; afterwards they would be
    // moved-from.
    Text label = is_on ? on : off;
    widgets.push_back(widget(host, name, widget::Toggle { std::move(off), std::move(on), is_on }, x, y, std::move(label), action));
}

// ---------------------------------------------------------------- pages

Widget* Page::find(std::string_view name) { return const_cast<Widget*>(std::as_const(*this).find(name)); }

Widget const* Page::find(std::string_view name) const
{
    // Case is ignored and the first match wins. The pointer refers into the widget vector, so it
    // must not be kept across a rebuild of the page.
    for (auto const& w : widgets)
        if (quelvara_base::ascii_iequals(w.name, name))
            return &w;
    return nullptr;
}

void Page::hide(std::string_view name)
{
    if (auto* w = find(name))
        w->visible = false;
}

void Page::set_text(std::string_view name, Text text)
{
    if (auto* w = find(name))
        w->text = std::move(text);
}

void Widget::shift(std::int32_t dx)
{
    // The position and the rectangle move together: hover and clicks use the rectangle, while
    // sliders and lists measure from the position.
    x += dx;
    rect.left += dx;
    rect.right += dx;
}

void Menu::ask(Text first, Text second)
{
    if (!m_page)
        return;
    // Everything is disabled first so that only the question's widgets can answer; whoever ends
    // the question on the same page must call enable_all.
    for (auto& w : m_page->widgets)
        w.enabled = false;
    for (auto name : { "c_yn.spr", "b_oui.spr", "b_non.spr" })
        if (auto* w = m_page->find(name))
            w->enabled = true;
    for (auto name : { "c_yn.spr", "b_oui.spr", "b_non.spr" })
        if (auto* w = m_page->find(name))
            w->visible = true;
    m_page->set_text("b_oui.spr", std::move(first));
    m_page->set_text("b_non.spr", std::move(second));
}

void Menu::hide_question()
{
    if (!m_page)
        return;
    // Only hides; the enabled flags set by ask stay as they are.
    for (auto name : { "c_yn.spr", "b_oui.spr", "b_non.spr" })
        m_page->hide(name);
}

void Menu::stop(MenuHost& host)
{
    // The page is taken out before the host is called, so m_page is already empty during
    // leave_menu_loop.
    std::optional<Page> page = std::exchange(m_page, std::nullopt);
    // For PleaseWait, or with no page, menu mode is not left and the pending click stays in
    // m_input.
    if (page && page->kind != PageKind::PleaseWait)
        host.leave_menu_loop(std::exchange(m_input.click, false));
    m_state = state::Idle;
}

void Menu::screen_changed(std::uint32_t width)
{
    if (!m_page)
        return;
    // Keeps the size label right when the size changes other than by the menu's own button, which
    // sets the text itself.
    auto const line = m_menu_txt.line(quelvara2_data::menu_txt::kOptionsMenu, width == 800 ? 8 : 9);
    m_page->set_text("b_rezo.spr", Text(line.begin(), line.end()));
}

void Menu::enable_all()
{
    if (m_page)
        for (auto& w : m_page->widgets)
            w.enabled = true;
}

// ---------------------------------------------------------------- input

std::uint32_t Widget::input(PointerState const& p, std::uint8_t fpu, SliderValues& sliders, std::optional<ListEntry>& selection,
    std::uint32_t ticks)
{
    bool const in = rect.inside(p.x, p.y);
    // Computed once for the kinds that answer a plain click; sliders and lists test their own
    // areas instead.
    bool const hit = active() && in && p.click;
    return std::visit(
        [&](auto& k) -> std::uint32_t {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, widget::Picture>) {
                return action::None;
            } else if constexpr (std::is_same_v<K, widget::Button> || std::is_same_v<K, widget::HoverButton>
                || std::is_same_v<K, widget::Animated>) {
                // The bare name is the widget's own action code, while the name before :: can only
                // be the namespace.
                return hit ? action : action::None;
            } else if constexpr (std::is_same_v<K, widget::Toggle>) {
                if (!hit)
                    return action::None;
                // The widget flips itself and its text at once, without waiting for the host to
                // change the setting.
                k.on = !k.on;
                text = k.on ? k.on_text : k.off;
                return action;
            } else if constexpr (std::is_same_v<K, widget::Blinking>) {
                if (!hit)
                    return action::None;
                k.on = !k.on;
                k.stamp = static_cast<std::int32_t>(ticks);
                return action;
            } else if constexpr (std::is_same_v<K, widget::Slider>) {
                if (!active())
                    return action::None;
                if (!k.dragging) {
                    // The grab area is wider than the slider's range: the pointer may be from x -
                    // 74 to x + 59 and from y - 12 to y. Once grabbed, the slider follows the
                    // pointer anywhere until the button is up.
                    if (!(x - 75 < p.x && p.x < x + 60 && y - 13 < p.y && p.y < y + 1 && p.click))
                        return action::None;
                    k.dragging = true;
                } else if (!p.button_down) {
                    // The frame of the release leaves the value as the last dragged frame set it.
                    k.dragging = false;
                    return action::None;
                }
                // The value runs from 0 at x - 65 to 1 at x + 50; at x itself it is 65 / 115,
                // about 0.57. The press that starts the drag already sets it, and the action is
                // returned on each dragged frame. The mask keeps the index within four sliders.
                sliders[k.index & 3] = clamp01(position(fpu, p.x - x + 65, 115));
                return action;
            } else {
                if (!active())
                    return action::None;
                ListBox& box = k.box;
                std::uint32_t result = action::None;
                if (p.click) {
                    std::size_t const n = box.entries.size();
                    // Limits the clickable height to rows that hold an entry, so a click below a
                    // short list picks nothing.
                    std::int64_t const shown = static_cast<std::int64_t>(std::min(n, box.rows()));
                    if (x < p.x && p.x < x + 60 && y < p.y && p.y < y + shown * 60) {
                        // Rows are 60 pixels high and counted from the first shown entry: with y =
                        // 100, a click at 230 is 130 / 60 = 2 rows below it.
                        std::size_t const index = box.first() + static_cast<std::size_t>((p.y - y) / 60);
                        selection = index < n ? std::optional<ListEntry>(box.entries[index]) : std::nullopt;
                        result = action;
                    }
                }
                if (!box.dragging) {
                    // The bar is centred on bar_x, but bar_y is its top; 10 more pixels above and
                    // below make its ends easier to grab.
                    if (box.bar_x - box.bar_w / 2 < p.x && p.x < box.bar_x + box.bar_w / 2 && box.bar_y - 10 < p.y
                        && p.y < box.bar_y + box.bar_h + 10 && p.click)
                        box.dragging = true;
                    else
                        return result;
                } else if (!p.button_down) {
                    box.dragging = false;
                    return result;
                }
                // The distance below the bar's top becomes the scroll: 50 pixels down a bar of 200
                // gives 0.25. Scrolling alone returns None, since the list reads its scroll when
                // it is next used.
                box.scroll = clamp01(position(fpu, p.y - box.bar_y, box.bar_h));
                return result;
            }
        },
        kind);
}

// ---------------------------------------------------------------- loaders

std::string Menu::tga_into(Q2Files const& files, std::string_view name, std::vector<std::uint16_t>& out)
{
    // An empty string means success. On failure the caller gets the error text and a black picture
    // of full size, so the buffer can be drawn either way.
    auto picture = menu_picture<quelvara2_data::tga::Tga>(files, name);
    if (picture) {
        out = std::move(picture->pixels);
        return {};
    }
    out.assign(kPixels, 0);
    return std::move(picture.error());
}

Bank Menu::bank(Q2Files const& files, std::string_view name)
{
    // Lower-casing makes different spellings of one name share a single loaded bank.
    std::string key = quelvara_base::ascii_lowercase(name);
    if (auto it = m_banks.find(key); it != m_banks.end())
        return it->second;
    Bank made;
    if (auto parsed = engine::whole_bank(files, Folder::SprMenu, name, files.read(Folder::SprMenu, name)))
        made = std::make_shared<SprBank const>(std::move(*parsed));
    if (!made)
        quelvara_base::log::warn(kMenuLog, "spr\\menu\\{} missing or unreadable", name);
    // A failed load is stored as well, as a null bank, so the file is not read again and the
    // warning is given once per name.
    m_banks.emplace(std::move(key), made);
    return made;
}

} // namespace quelvara2_engine::menu
