// The menu's pages: what each page holds and where, building a page,
// drawing it into the 640×480 frame, the sliders' positions from the
// options, and the small text helpers.
#include "quelvara2_engine/menu/menu.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/engine/game_file.h"
#include "quelvara2_engine/menu/picture.h"
#include "quelvara2_engine/subtitle/text_font.h"

#include "quelvara2_data/tga.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::menu {

namespace {

// Builds the menu's pages and draws the shown one. Building picks a background (a picture file,
// black, or the game's own screen darkened), then pushes the page's widgets in drawing order and
// swaps the finished page in for the old one. Drawing happens in two stages: the visible widgets
// are first turned into a list of steps that can be compared with an earlier list, and that list
// is then painted over the background. Credits skip the list and draw themselves. The build
// counter ties the stages together, since it tells one background from another.
constexpr std::string_view kPagesLog = "quelvara2_engine::menu";
using quelvara2_data::Folder;
namespace mt = quelvara2_data::menu_txt;

// 1/127 as a 32-bit float, used as a 64-bit value.
constexpr double kLevelStep = 0.007874015718698502;
// Stops the build if the literal is not exactly the widened float. The products below are formed
// in 64 bits, so the float's own rounding error has to be kept rather than replaced by a more
// exact 1/127.
static_assert(static_cast<double>(1.0f / 127.0f) == kLevelStep);

// A 640×480 picture of the game, every channel halved, written over `out`.
void darken(std::vector<std::uint16_t> const& game, std::vector<std::uint16_t>& out)
{
    // The vector usually comes from the previous page, so resizing tends to reuse its memory and
    // keeps its old pixels.
    out.resize(kPixels);
    std::size_t const n = std::min(game.size(), kPixels);
    // In 5-6-5 pixels the shift pushes red's lowest bit into green and green's into blue; the mask
    // clears those two bits. For example 0xFFFF becomes 0x7FFF, then 0x7BEF: red 15, green 31,
    // blue 15.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint16_t>((game[i] >> 1) & 0x7BEF);
    // A game picture that is short or empty leaves the rest black; without this the old page would
    // show through there.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint16_t { 0 });
}

// One row of the sound page's slider table.
struct SliderRow {
    std::string_view name;
    std::string_view decoration;
    // Place in `SliderValues`. It runs dialogue then effects, while the action codes run effects
    // then dialogue, so neither can be derived from the other.
    std::size_t index;
    std::int32_t x, y;
    std::uint32_t action;
    // Position of the decoration on the screen, not an offset from the slider.
    std::int32_t dx, dy;
    // Hover area given to the decoration in place of its own.
    Rect rect;
    // Line of the sound section of "Menu.txt", shared by the slider and its decoration.
    std::size_t label;
};

constexpr std::array<SliderRow, 4> kSliders = { {
    { "MasterVolume", "a_baffle.spr", 0, 425, 140, action::MasterVolume, 300, 140, { 250, 90, 500, 150 }, 2 },
    { "MusicVolume", "a_harpe.spr", 1, 300, 215, action::MusicVolume, 425, 215, { 210, 175, 450, 235 }, 3 },
    { "DialogVolume", "a_hp.spr", 2, 450, 290, action::DialogVolume, 325, 290, { 300, 260, 525, 300 }, 4 },
    { "FxVolume", "a_cloche.spr", 3, 350, 365, action::FxVolume, 475, 365, { 260, 335, 490, 385 }, 5 },
} };

// The background of a page kind, none for the pages over the game.
std::optional<std::string_view> background_of(PageKind kind)
{
    // The default takes in the disc, waiting, notice and credits pages. `build` tells the credits
    // apart from the others, and a kind added later without a case here would get the darkened
    // game.
    switch (kind) {
    case PageKind::Player: return "f_player.tga";
    case PageKind::Main: return "f_main.tga";
    case PageKind::Options: return "f_option.tga";
    case PageKind::Sound: return "f_son.tga";
    case PageKind::Load: return "f_load.tga";
    default: return std::nullopt;
    }
}

} // namespace

std::string date_time(SystemTime const& s)
{
    // The widths are minimums filled with zeros, so day 5 and month 3 give "05/03/". Milliseconds
    // are left out, so two saves of the same second read alike in the list although they sort
    // apart.
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", s.day, s.month, s.year, s.hour, s.minute, s.second);
}

Text t(MenuTxt const& texts, std::size_t n)
{
    auto const line = texts.line(mt::kMainMenu, n);
    return Text(line.begin(), line.end());
}

SliderValues slider_values(std::uint8_t fpu, MenuSettings const& s)
{
    SliderValues v {};
    // General volume is stored in 256ths: 128 gives 0.5 and 256 gives 1.0.
    v[0] = static_cast<float>(static_cast<double>(s.scale) * (1.0 / 256.0));
    double const music = static_cast<double>(s.music);
    // The stored music level already includes the general volume, which is divided out again to
    // place the slider. With scale 128 and music 32, 32/127 is about 0.252, and divided by 0.5
    // gives about 0.504. A general volume of zero leaves nothing to divide by, so music goes to 0.
    if (v[0] == 0.0f) {
        v[1] = 0.0f;
    } else if (fpu == camera::kFpuSingle) {
        // Here the product is rounded to a float before the division; the last branch divides in
        // 64 bits and rounds once. The results can differ in the last bit, so the branches can't
        // be merged.
        v[1] = static_cast<float>(music * kLevelStep) / v[0];
    } else if (fpu == camera::kFpuTowardZero) {
        v[1] = camera::narrow_toward_zero(camera::div_toward_zero(camera::mul_toward_zero(music, kLevelStep), v[0]));
    } else {
        v[1] = static_cast<float>((music * kLevelStep) / static_cast<double>(v[0]));
    }
    // Dialogue and effects don't depend on the general volume. A value of 127 gives 0.9999999963,
    // which rounds to 1.0 in the ordinary modes but becomes the float just below 1 when narrowed
    // toward zero.
    auto level = [fpu](std::int32_t value) {
        double const d = static_cast<double>(value);
        if (fpu == camera::kFpuTowardZero)
            return camera::narrow_toward_zero(camera::mul_toward_zero(d, kLevelStep));
        return static_cast<float>(d * kLevelStep);
    };
    v[2] = level(s.dialogue);
    v[3] = level(s.effects);
    return v;
}

// ---------------------------------------------------------------- building

void Menu::question_box(MenuHost& host, std::vector<Widget>& widgets)
{
    // The panel goes in before its buttons so that they are drawn over it. Pages add this box
    // after their other widgets, which puts the whole question on top.
    widgets.push_back(widget(host, "c_yn.spr", widget::Picture {}, 320, 240, {}, action::None));
    widgets.push_back(widget(host, "b_oui.spr", widget::Button {}, 290, 230, {}, action::Yes));
    widgets.push_back(widget(host, "b_non.spr", widget::Button {}, 340, 240, {}, action::No));
    // Hides exactly the three widgets just pushed; the 3 has to follow any change in the number of
    // pushes above.
    for (auto it = widgets.end() - 3; it != widgets.end(); ++it)
        it->visible = false;
}

std::optional<credits::Credits> Menu::make_credits(Q2Files const& files) const
{
    std::vector<credits::Picture> pictures;
    // A picture that can't be read still takes its place as an empty one, so the later pictures
    // keep their numbers.
    for (int n = 1; n <= 16; ++n) {
        auto picture = menu_picture<quelvara2_data::tga::Bgr24>(files, fmt::format("f_cred{:02}.tga", n));
        pictures.push_back(picture ? std::move(picture->pixels) : credits::Picture {});
    }
    std::vector<credits::Page> pages;
    // Credits text that exists but can't be read is logged with the reason and reported; a missing
    // one is only logged. In both cases `pages` stays empty and the layout goes on with it.
    if (auto bytes = files.read(Folder::Loc, "Credits.txt"))
        pages = credits::parse(*bytes);
    else if (auto const why = engine::unreadable_words(files, Folder::Loc, "Credits.txt"); !why.empty()) {
        quelvara_base::log::warn(kPagesLog, "loc\\Credits.txt {}: no credits page", why);
        engine::tell_if_there(files, Folder::Loc, "Credits.txt", std::nullopt);
    } else {
        quelvara_base::log::warn(kPagesLog, "loc\\Credits.txt not found: no credits page");
    }
    // `this->` is needed because the local variable hides the method of the same name, even in its
    // own initializer. Without a font, lines are laid out 10 pixels high.
    auto const* font = this->font();
    auto laid = credits::layout(pages, font ? font->line_height() : 10, kWidth, font);
    return credits::Credits::make(std::move(pictures), std::move(laid), font);
}

void Menu::build(MenuHost& host, PageKind kind, std::uint8_t disc)
{
    Q2Files const& files = host.files();
    Page page;
    page.kind = kind;
    page.disc = disc;
    // The new page's picture is written over the memory of the page shown
    // until now: a fresh 640×480 picture a page costs more than the writing.
    if (m_page)
        page.background = std::move(m_page->background);
    // The name is tested first, so the credits get plain black and the remaining kinds a darkened
    // copy of the game's screen.
    if (auto name = background_of(kind))
        page.missing_picture = tga_into(files, *name, page.background);
    else if (kind == PageKind::Credits)
        page.background.assign(kPixels, 0);
    else
        darken(host.game_screen(), page.background);
    // Until the move below, `m_page` is still the old page, with its background already taken
    // away. Code called from here must work on `page`, not on `m_page`.
    build_page(host, page);
    m_page = std::move(page);
    // A drawing records this number in place of the pixels. Without the step, a rebuilt page with
    // the same widgets over a new background would compare equal to the last drawing.
    ++m_builds;
}

void Menu::build_page(MenuHost& host, Page& page)
{
    MenuTxt const texts = m_menu_txt;
    auto line = [&texts](std::size_t section, std::size_t n) {
        auto const l = texts.line(section, n);
        return Text(l.begin(), l.end());
    };
    auto& ws = page.widgets;
    // The reference returned is good only until the next push, which may move the vector's
    // contents. Callers use it at once to replace the rectangle.
    auto add = [&](std::string_view name, WidgetKind kind, std::int32_t x, std::int32_t y, Text text, std::uint32_t act) -> Widget& {
        ws.push_back(widget(host, name, std::move(kind), x, y, std::move(text), act));
        return ws.back();
    };
    switch (page.kind) {
    case PageKind::Main:
        add("a_load.spr", widget::Animated {}, 120, 270, line(mt::kMainMenu, 5), action::Disc);
        add("a_save.spr", widget::Animated {}, 120, 370, line(mt::kMainMenu, 6), action::Save);
        // At this point the list holds just the load and save widgets, so only these two start
        // hidden. A widget added above this loop would be hidden too.
        for (auto& w : ws)
            w.visible = false;
        add("c_opt.spr", widget::Picture {}, 320, 240, {}, action::None);
        add("c_son.spr", widget::Picture {}, 320, 240, {}, action::None);
        add("c_load.spr", widget::Picture {}, 320, 240, {}, action::None);
        add("a_exit.spr", widget::Animated {}, 600, 440, line(mt::kMainMenu, 1), action::Quit);
        add("a_toolbx.spr", widget::Animated {}, 550, 80, line(mt::kMainMenu, 2), action::OptionsPage);
        add("a_baffle.spr", widget::Animated {}, 390, 250, line(mt::kMainMenu, 3), action::SoundPage);
        // The rectangle given here replaces the widget's own. Its edges don't count as inside, so
        // it takes x from 71 to 134 and y from 251 to 309.
        add("a_disc.spr", widget::Animated {}, 130, 270, line(mt::kMainMenu, 4), action::Disc).rect = Rect { 70, 250, 135, 310 };
        question_box(host, ws);
        break;
    case PageKind::Player: {
        add("c_player.spr", widget::Picture {}, 320, 240, {}, action::None);
        add("a_exit.spr", widget::Animated {}, 600, 440, line(mt::kPlayerMenu, 1), action::Quit);
        static constexpr std::array<std::tuple<std::string_view, std::int32_t, std::int32_t>, 5> kPlayers = { {
            { "b_gala.spr", 277, 146 }, { "b_lune.spr", 335, 133 }, { "b_sol.spr", 395, 129 }, { "b_star.spr", 453, 138 },
            { "b_ter.spr", 504, 171 },
        } };
        for (std::uint32_t k = 0; k < kPlayers.size(); ++k) {
            auto const& [name, x, y] = kPlayers[k];
            add(name, widget::HoverButton {}, x, y, line(mt::kPlayerMenu, 2 + k), action::Player0 + k);
        }
        question_box(host, ws);
        break;
    }
    case PageKind::Options: {
        // The settings are read once, so the switches show the state at the time the page is
        // built.
        MenuSettings const s = host.settings();
        add("b_back.spr", widget::Button {}, 600, 440, line(mt::kOptionsMenu, 1), action::Back);
        toggle(host, ws, "s_sub.spr", line(mt::kOptionsMenu, 2), line(mt::kOptionsMenu, 3), 230, 200, s.subtitles, action::Subtitles);
        toggle(host, ws, "s_cross.spr", line(mt::kOptionsMenu, 4), line(mt::kOptionsMenu, 5), 300, 300, s.crosshair, action::Crosshair);
        toggle(host, ws, "s_xyinv.spr", line(mt::kOptionsMenu, 6), line(mt::kOptionsMenu, 7), 430, 300, s.kept_flag, action::KeptFlag);
        add("b_rezo.spr", widget::Button {}, 430, 205, line(mt::kOptionsMenu, s.width == 800 ? 8 : 9), action::ScreenSize);
        break;
    }
    case PageKind::Sound:
        add("b_back.spr", widget::Button {}, 600, 440, line(mt::kSoundMenu, 1), action::Back);
        for (auto const& row : kSliders) {
            Bank gauge = bank(host.files(), "g_son.spr");
            add(row.name, widget::Slider { row.index, std::move(gauge), false }, row.x, row.y, line(mt::kSoundMenu, row.label), row.action);
            // The slider's drawing shows no label of its own. The decoration supplies it, with a
            // rectangle that covers the positions of both.
            add(row.decoration, widget::Animated {}, row.dx, row.dy, line(mt::kSoundMenu, row.label), action::None).rect = row.rect;
        }
        break;
    case PageKind::Load: {
        add("b_back.spr", widget::Button {}, 600, 440, line(mt::kLoadMenu, 1), action::Back);
        ListBox box;
        for (auto const& [slot, header] : host.saves()) {
            ListEntry entry { header.time, static_cast<std::uint32_t>(header.vignette), slot };
            // Inserts each save before the first older one, which keeps the list newest first;
            // saves with equal times stay in the host's order. Times 10, 30, 20 give 10, then 30
            // 10, then 30 20 10.
            auto at = std::find_if(box.entries.begin(), box.entries.end(), [&](ListEntry const& e) { return newer(entry.time, e.time); });
            box.entries.insert(at, entry);
        }
        // Has to be noted now, because `box` is moved into its widget before the erase button is
        // decided on.
        bool const any = !box.entries.empty();
        box.gauge = bank(host.files(), "g_load.spr");
        box.thumb = bank(host.files(), "m_load.spr");
        // These numbers depend on each other: the thumb is drawn at x 518 + 10 = 528, the gauge's
        // x, and travels from y 179 to 379, whose middle is the gauge's y of 279.
        box.gauge_x = 528, box.gauge_y = 279;
        box.bar_x = 518, box.bar_y = 173;
        box.bar_w = 20, box.bar_h = 200;
        box.thumb_dx = 10, box.thumb_dy = 6;
        box.width = 420, box.height = 300;
        // The rectangle repeats the position plus the box's 420 by 300 size, so change them
        // together.
        add("Listbox", widget::List { std::move(box) }, 108, 129, {}, action::Picked).rect = Rect { 108, 129, 528, 429 };
        m_delete_mode = false;
        if (any)
            add("b_erase.spr", widget::Blinking {}, 590, 65, line(mt::kLoadMenu, 2), action::DeleteMode);
        question_box(host, ws);
        break;
    }
    case PageKind::Cd:
        add(fmt::format("b_cd{}.spr", page.disc), widget::Button {}, 320, 240, line(mt::kCdMenu, std::max<std::size_t>(page.disc, 1) - 1),
            action::None);
        break;
    case PageKind::PleaseWait:
        add("a_wait.spr", widget::Animated { 20, 0, false, true }, 600, 420, {}, action::None);
        break;
    case PageKind::DiskFull:
        add("b_dfull.spr", widget::Blinking {}, 320, 240, line(mt::kMessages, 2), action::Close);
        break;
    case PageKind::DiskError:
        add("b_derr.spr", widget::Blinking {}, 320, 240, line(mt::kMessages, 3), action::Close);
        break;
    case PageKind::Credits:
        page.credits = make_credits(host.files());
        break;
    }
}

// ---------------------------------------------------------------- drawing

void Menu::draw_with(std::span<std::uint16_t> frame, std::uint32_t ticks, hd::HdTexts* layer) const
{
    if (!m_page)
        return;
    Page const& page = *m_page;
    // Credits return early and never go through `record`, so the cursor has to be drawn here as
    // well.
    if (page.credits) {
        if (layer)
            page.credits->draw_hd(frame, *layer);
        else
            credits::blend(page.credits->shown(), page.credits->next(), page.credits->alpha(), frame);
        if (m_input.own_pointer && m_cursor) {
            quelvara2_data::spr::Surface surface { frame, kWidth, { 0, kHeight, 0, kWidth } };
            m_cursor->draw(surface, true, m_input.x, m_input.y, 0);
        }
        return;
    }
    Drawing drawing;
    record(drawing, ticks, layer != nullptr);
    paint(drawing, frame, layer);
}

void Menu::record(Drawing& out, std::uint32_t ticks, bool layer) const
{
    out.background = m_builds;
    // Text goes to the layer when there is one and into the frame otherwise, so the same steps
    // with and without a layer count as different drawings.
    out.layer = layer;
    out.steps.clear();
    if (!m_page)
        return;
    // The page's background that could not be shown is named at its top,
    // under the buttons, so that the player sees why the page is black.
    if (!m_page->missing_picture.empty() && m_font) {
        auto const& text = m_page->missing_picture;
        std::int32_t const width = m_font->extent(std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(text.data()), text.size())).first;
        // Centres the line: a width of 200 starts at 220. One wider than the screen starts at 0,
        // so its beginning stays readable.
        std::int32_t const x = std::max(0, (kWidth - width) / 2);
        out.steps.emplace_back(DrawnLines { { text, x + 1, 9, 0x000000 }, { text, x, 8, 0xFFFFFF } });
    }
    for (auto const& w : m_page->widgets)
        if (w.visible)
            record_widget(w, ticks, out.steps);
    // Added last so that the cursor lies over everything. Its position is part of the step, so
    // moving the pointer makes the drawing differ.
    if (m_input.own_pointer && m_cursor)
        out.steps.emplace_back(DrawnSprite { m_cursor, m_input.x, m_input.y, 0 });
}

void Menu::paint(Drawing const& drawing, std::span<std::uint16_t> frame, hd::HdTexts* layer) const
{
    if (!m_page)
        return;
    auto const& background = m_page->background;
    // Copies no more than the smaller of the two holds.
    std::copy_n(background.begin(), std::min(frame.size(), background.size()), frame.begin());
    quelvara2_data::spr::Surface const surface { frame, kWidth, { 0, kHeight, 0, kWidth } };
    for (auto const& step : drawing.steps) {
        // The bank needs no null test here, since `record` and `record_widget` leave out sprites
        // without one.
        if (auto const* s = std::get_if<DrawnSprite>(&step))
            s->bank->draw(surface, true, s->x, s->y, s->number);
        else
            draw_texts(std::get<DrawnLines>(step), frame, layer);
    }
}

void Menu::record_widget(Widget const& w, std::uint32_t ticks, std::vector<Drawn>& out) const
{
    auto sprite = [&](Bank const& bank, std::int32_t x, std::int32_t y, std::uint32_t n) {
        if (bank)
            out.emplace_back(DrawnSprite { bank, x, y, n });
    };
    // Text is gathered apart and added after the widget's sprites, so that it is painted over
    // them.
    std::vector<subtitle::TextOut> lines;
    // Subtracting unsigned values survives a wrap of the tick count: a start of 0xFFFFFFFE and a
    // count of 9 give 11, the first value that shows the label.
    bool long_hover = w.hovered && static_cast<std::int32_t>(ticks - static_cast<std::uint32_t>(w.hover_start)) > 10;
    bool label = false;
    std::visit(
        [&](auto const& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, widget::Slider>) {
                sprite(k.gauge, w.x, w.y, 0);
                // The knob travels 115 pixels starting 55 left of the slider's position; at x 425
                // it goes from 370 for 0 to 485 for 1. The mask keeps the index within the four
                // values.
                double const kx = static_cast<double>(m_sliders[k.index & 3]) * 115.0 + static_cast<double>(w.x - 55);
                sprite(w.bank, quelvara_base::to_i32(kx), w.y, 0);
            } else if constexpr (std::is_same_v<K, widget::List>) {
                ListBox const& box = k.box;
                std::size_t const first = box.first();
                std::size_t const shown = std::min(box.entries.size(), box.rows());
                for (std::size_t i = 0; i < shown && first + i < box.entries.size(); ++i) {
                    ListEntry const& e = box.entries[first + i];
                    std::int32_t const y = w.y + 30 + 60 * static_cast<std::int32_t>(i);
                    // A negative picture number turns into one above this limit when stored
                    // unsigned. Its row gets no picture but still shows its date.
                    if (e.picture <= 0x7FFFFFFFu)
                        sprite(w.bank, w.x + 30, y, e.picture);
                }
                sprite(box.gauge, box.gauge_x, box.gauge_y, 0);
                // With the load page's numbers, scroll 0 gives 179, 0.5 gives 279 and 1 gives 379.
                double const ty = static_cast<double>(box.scroll) * static_cast<double>(box.bar_h) + static_cast<double>(box.bar_y + box.thumb_dy);
                sprite(box.thumb, box.bar_x + box.thumb_dx, quelvara_base::to_i32(ty), 0);
                if (m_font)
                    for (std::size_t i = 0; i < shown && first + i < box.entries.size(); ++i)
                        lines.push_back({ m_date(box.entries[first + i].time), w.x + 100, w.y + 30 + 60 * static_cast<std::int32_t>(i), 0xFFFFFF });
            } else if constexpr (std::is_same_v<K, widget::HoverButton>) {
                // The highlight follows the pointer at once, whereas the label waits for the hover
                // delay.
                sprite(w.bank, w.x, w.y, w.enabled && w.rect.inside(m_input.x, m_input.y) ? 1 : 0);
                label = w.enabled && long_hover;
            } else if constexpr (std::is_same_v<K, widget::Animated>) {
                sprite(w.bank, w.x, w.y, static_cast<std::uint32_t>(k.frame));
                label = w.enabled && long_hover;
            } else if constexpr (std::is_same_v<K, widget::Toggle>) {
                sprite(w.bank, w.x, w.y, k.on ? 1 : 0);
                label = w.enabled && long_hover;
            } else if constexpr (std::is_same_v<K, widget::Blinking>) {
                // While on, the sprite is left out for ticks 0 to 5 after the stamp and drawn from
                // tick 6.
                if (!k.on || ticks - static_cast<std::uint32_t>(k.stamp) > 5)
                    sprite(w.bank, w.x, w.y, 0);
                // While on, the label shows without any hovering, and unlike the other kinds it
                // ignores `enabled`.
                label = k.on || long_hover;
            } else if constexpr (std::is_same_v<K, widget::Button>) {
                sprite(w.bank, w.x, w.y, 0);
                label = w.enabled && long_hover;
            } else {
                sprite(w.bank, w.x, w.y, 0);
            }
        },
        w.kind);
    if (!m_font)
        return;
    if (label && !w.text.empty()) {
        std::int32_t const width = m_font->extent(std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t const*>(w.text.data()), w.text.size())).first;
        // Centres the label on the rectangle and keeps it on the screen: for edges 70 and 135 and
        // a width of 240, 102 - 120 = -18 becomes 0. The inner `max` keeps the upper bound from
        // falling below 0 for very wide text, which `std::clamp` doesn't allow.
        std::int32_t const tx = std::clamp((w.rect.left + w.rect.right) / 2 - width / 2, 0, std::max(0, kWidth - width));
        std::int32_t const ty = w.rect.top;
        // The black copy comes first, one pixel right and down, so that the white text lies over
        // its shadow.
        lines.push_back({ w.text, tx + 1, ty + 1, 0x000000 });
        lines.push_back({ w.text, tx, ty, 0xFFFFFF });
    }
    if (!lines.empty())
        out.emplace_back(std::move(lines));
}

void Menu::draw_texts(std::vector<subtitle::TextOut> const& lines, std::span<std::uint16_t> frame, hd::HdTexts* layer) const
{
    // A frame smaller than the full picture gets no text at all, although its background is still
    // copied as far as it fits.
    if (frame.size() < kPixels)
        return;
    // `m_font` can be used without a test because text steps are recorded only while there is a
    // font.
    if (layer) {
        subtitle::TextFontView const view(*m_font);
        (void)layer->draw(hd::kFontInterface, view, frame, kWidth, kHeight, lines);
    } else {
        m_font->draw(frame, kWidth, kHeight, lines);
    }
}

} // namespace quelvara2_engine::menu
