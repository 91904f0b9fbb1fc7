// Game 5's menu behaviour: opening requested pages, the frame's hover,
// clicks and button animations, the credits roll, and what activating each
// element does.
#include "quelvara3_engine/quelvara5/menus.h"

#include "quelvara3_engine/quelvara5/fonts.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace quelvara3_engine::quelvara5_menu {

namespace {

constexpr std::string_view kMenusLog = "quelvara3_engine::quelvara5_menu";

// The sound page's steps: not quite a tenth either way, as the game has them.
constexpr float kVolumeDown = std::bit_cast<float>(std::uint32_t(0xBDCCCCBD)); // -0.09999988
constexpr float kVolumeUp = std::bit_cast<float>(std::uint32_t(0x3DCCCCDD));   // +0.10000012
// Bounds the index into credits_keys(). credits_step wraps the position with it, so it has to
// equal the number of keys in that list.
constexpr std::size_t kCreditsCount = 30;
// Seconds each credits entry stays up. It matches the initial credits_timer in Menu, so the first
// entry lasts as long as the later ones.
constexpr double kCreditsTime = 4.0;

// Ties the name prefix of a row of elements to the option it edits. With prefix "music", the
// buttons "music_sub" and "music_add" change music_vol, and "music_level" shows it.
struct SoundRow {
    std::string_view prefix;
    float MenuOptions::*volume;
};
constexpr SoundRow kSoundRows[] = { { "master", &MenuOptions::master_vol }, { "music", &MenuOptions::music_vol },
    { "voice", &MenuOptions::voice_vol }, { "fx", &MenuOptions::fx_vol } };

// A press plays its frames at 15 a second, so a bank of 3 lasts 0.2 seconds. A missing or empty
// bank counts as one frame, which still gives the press an end.
double press_duration(SpriteElement const& s)
{
    return double(std::max<std::uint32_t>(s.normal ? s.normal->count() : 0, 1)) / 15.0;
}

void hide(Menu& menu, std::string_view name)
{
    if (Element* e = menu.find(name))
        e->visible = false;
}

// A text that becomes visible starts without focus, since the hover pass walks only visible
// elements and could not clear an old focus while the text was hidden. An element already visible
// is left as it is.
void show(Menu& menu, std::string_view name)
{
    Element* e = menu.find(name);
    if (!e || e->visible)
        return;
    e->visible = true;
    if (auto* t = std::get_if<TextElement>(&e->content))
        t->focused = false;
}

std::string slot_name(std::uint32_t n) { return fmt::format("slot_{}", n); }
// Names the copy of "autoslot" kept beside each numbered save, so slot 3 has "slot_3" and
// "autoslot_3".
std::string rescue_name(std::uint32_t n) { return fmt::format("autoslot_{}", n); }

} // namespace

// Looks only at the front of the queue, so a page requested earlier is never overtaken.
bool Menus::take_next(std::uint32_t page)
{
    if (m_menu || m_requests.empty() || m_requests.front() != page)
        return false;
    m_requests.pop_front();
    return true;
}

// Only marks the current page as closing. The next step drops it, and the step after that builds
// the page at the front of the queue.
void Menus::open(Menu& menu, std::uint32_t page)
{
    m_requests.push_back(page);
    menu.closing = true;
}

// ---------------------------------------------------------------------------
// The frame

bool Menus::step(Fonts const& fonts, MenuOptions& options, double dt)
{
    // The wheel flag is taken before any return, so it counts for this step alone, even when no
    // page is open.
    bool const wheel = std::exchange(m_wheel, false);
    bool opened_now = false;
    if (!m_menu) {
        if (m_requests.empty())
            return false;
        std::uint32_t const page = m_requests.front();
        // The request leaves the queue before the build, so a page that can't be built is not
        // tried again on every frame.
        m_requests.pop_front();
        auto built = build(page, options);
        if (!built) {
            quelvara_base::log::info(kMenusLog, "menu mode {}: not ported, closed", page);
            return m_requests.empty();
        }
        m_menu = std::move(*built);
        // Part of picture_key(), so the same page opened twice gives two different cache keys.
        ++m_opened;
        m_cursor = { 512, 288 };
        // Clicks gathered before the page was up are dropped, or they would activate something the
        // player had not yet seen.
        m_clicks = 0;
        opened_now = true;
        if (page == kCredits) {
            m_effects.push_back(effect::StopMusic { 0.0f });
            m_effects.push_back(effect::PlayMusic { "credits", 4 });
        } else if (page == kDeath) {
            m_effects.push_back(effect::StopMusic { 0.5f });
            m_effects.push_back(effect::PlayMusic { "death_theme", 4 });
        }
    }
    std::uint64_t const clicks = std::exchange(m_clicks, 0);

    // The page is lent out of the menus for the step.
    Menu menu = std::move(*m_menu);
    // Moving out of an optional leaves it engaged, so it has to be reset by hand. The closing
    // branch below returns without putting the page back, and that is what really closes it.
    m_menu.reset();
    // A page marked as closing in one step is put back and dropped here in the next, so it can
    // still be drawn once in between. The menus are idle only if no further page is waiting.
    if (menu.closing) {
        if (menu.page == kCredits)
            m_effects.push_back(effect::StopMusic { 1.0f });
        return m_requests.empty();
    }
    // The save page sets this flag when it queues a WriteSave. Waiting until the next step gives
    // the caller time to carry out the effect before the labels are rebuilt.
    if (std::exchange(menu.refresh_slots, false))
        slot_labels(menu.elements);
    // Runs once for a page. The credits page is left to credits_step, which places its texts anew
    // for each entry.
    if (!menu.laid_out && !menu.credits) {
        lay_out(menu, fonts);
        menu.laid_out = true;
    }
    // Heights are kept by page number, so a page opened again can use those from its last visit in
    // its first hit tests.
    if (auto cached = m_height_cache.find(menu.page); cached != m_height_cache.end())
        menu.heights = cached->second;
    else
        menu.heights.clear();

    // Hover: the front-most element under the pointer takes it.
    if (opened_now || m_cursor != m_last_cursor || wheel) {
        // The pass ends at the first element that newly gains the hover. Elements walked before it
        // have already given up theirs if the pointer left them.
        for (std::size_t i : menu.walk()) {
            bool const inside = menu.inside_cached(i, m_cursor.first, m_cursor.second);
            bool stop = false;
            std::visit(
                [&](auto& c) {
                    using T = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<T, TextElement>) {
                        if (!c.focus_colour)
                            return;
                        if (c.focused && !inside) {
                            c.focused = false;
                        } else if (!c.focused && inside) {
                            c.focused = true;
                            stop = true;
                        }
                    } else if constexpr (std::is_same_v<T, SpriteElement>) {
                        // Only idle and hovered buttons change here. A pressed one (mode 2) plays
                        // to its end even if the pointer moves away.
                        if (c.mode == 1 && !inside) {
                            c.mode = 0;
                        } else if (c.mode == 0 && inside) {
                            c.mode = 1;
                            c.time = 0;
                            stop = true;
                        }
                    }
                },
                menu.elements[i].content);
            if (stop)
                break;
        }
        m_last_cursor = m_cursor;
    }

    // Clicks: a focused text is activated at once, a hovered button starts
    // its press.
    for (std::uint64_t c = 0; c < clicks && !menu.closing; ++c) {
        // Each click walks the elements afresh, because handling the one before may have hidden
        // some and shown others. The loop stops once the page is closing, so later clicks do
        // nothing.
        bool taken = false;
        for (std::size_t i : menu.walk()) {
            Element& e = menu.elements[i];
            if (auto* t = std::get_if<TextElement>(&e.content); t && t->focused) {
                handle(menu, e.name, options, fonts);
                taken = true;
                break;
            }
            // A button that is already pressed swallows the click without restarting its
            // animation, so quick clicks give one activation.
            if (auto* s = std::get_if<SpriteElement>(&e.content); s && (s->mode == 1 || s->mode == 2)) {
                if (s->mode == 1) {
                    s->mode = 2;
                    s->time = 0;
                }
                taken = true;
                break;
            }
        }
        // On the examine page a click that meets no focused text and no hovered or pressed button
        // closes the page.
        if (!taken && menu.page == kExamine)
            menu.closing = true;
    }

    // Button animations; a finished press activates its button.
    std::vector<std::string_view> pressed;
    for (std::size_t i = 0; i < menu.elements.size(); ++i) {
        auto* s = std::get_if<SpriteElement>(&menu.elements[i].content);
        if (!s)
            continue;
        // Time runs for hidden buttons too, as this loop does not test visibility.
        s->time += dt;
        if (s->mode == 2 && s->time > press_duration(*s)) {
            // The hover pass skipped this button while it was pressed, so the pointer is tested
            // again to choose between hovered and idle.
            bool const inside = menu.inside_cached(i, m_cursor.first, m_cursor.second);
            s->mode = inside ? 1 : 0;
            s->time = 0;
            pressed.push_back(menu.elements[i].name);
        }
    }
    // Activations wait until all the buttons have advanced. If two presses finish in the same step
    // and the first closes the page, the second is dropped.
    for (auto name : pressed) {
        if (menu.closing)
            break;
        handle(menu, name, options, fonts);
    }

    if (menu.credits)
        credits_step(menu, fonts, dt);

    // The text heights that the next step's hit tests use.
    menu.heights.resize(menu.elements.size(), 0);
    // Measured last, because the handlers above may have changed a label. A hidden text keeps its
    // earlier height, or 0 if it has none yet.
    for (std::size_t i = 0; i < menu.elements.size(); ++i)
        if (auto const* t = std::get_if<TextElement>(&menu.elements[i].content); t && menu.chain_visible(i))
            menu.heights[i] = fonts.text_height(t->font, t->text, t->width);
    m_height_cache[menu.page] = menu.heights;

    m_menu = std::move(menu);
    return false;
}

void Menus::credits_step(Menu& menu, Fonts const& fonts, double dt) const
{
    menu.credits_timer -= dt;
    if (menu.credits_timer < 0) {
        // After entry 29 the roll goes back to entry 0. Clearing laid_out makes the code below
        // fetch and place the new texts; a fresh page starts with it clear, so its first entry
        // appears without waiting.
        menu.credits = (*menu.credits + 1) % kCreditsCount;
        menu.credits_timer = kCreditsTime;
        menu.laid_out = false;
    }
    if (menu.laid_out)
        return;
    std::string_view const key = credits_keys()[*menu.credits % kCreditsCount];
    auto lookup = [&](std::string const& id) { return std::string(m_texts.get(id).value_or("")); };
    std::string title = lookup(fmt::format("_credits_{}", key));
    std::string names = lookup(fmt::format("_credits_{}_name", key));
    std::int32_t const a = fonts.text_height_raw("QvlFont_Credit", names);
    std::int32_t const b = fonts.text_height_raw("QvlFont_CreditTitle", title);
    // Centres the names in the 576 rows and puts the title 20 rows above them. With names 176 high
    // and a title 40 high, the names start at 200 and the title at 140.
    std::int32_t const m = (576 - a) / 2;
    // Both strings are moved away here, so their heights have to be measured first.
    menu.set_text("title", std::move(title));
    menu.set_text("names", std::move(names));
    if (Element* back = menu.find("back")) {
        back->x = 924;
        back->y = 476;
    }
    if (Element* e = menu.find("title")) {
        e->x = 0;
        e->y = m - b - 20;
    }
    if (Element* e = menu.find("names")) {
        e->x = 0;
        e->y = m;
    }
    menu.laid_out = true;
}

// ---------------------------------------------------------------------------
// Activations

void Menus::handle(Menu& menu, std::string_view name, MenuOptions& options, Fonts const& fonts)
{
    // The same name can mean different things on different pages ("back" leads to several places),
    // so the page is chosen first. A name that a page does not know mostly does nothing.
    switch (menu.page) {
    case kEnter:
        if (name == "new_game") {
            m_effects.push_back(effect::NewGame {});
            menu.closing = true;
        } else if (name == "load_game") {
            open(menu, kLoad);
        } else if (name == "rescue_game") {
            // Without an "autoslot" save the activation is ignored and the page stays open.
            if (save_exists("autoslot")) {
                m_effects.push_back(effect::LoadSave { "autoslot" });
                menu.closing = true;
            }
        } else if (name == "credits") {
            open(menu, kCredits);
        } else if (name == "quit_game") {
            m_effects.push_back(effect::ManagerState { 8 });
            menu.closing = true;
        }
        break;
    case kCredits:
        if (name == "back")
            open(menu, kEnter);
        break;
    case kMain: {
        // The exit question is part of the same page: "exit" hides the entries and shows the
        // question, and "exit_no" swaps them back. An entry added to the page belongs in this
        // list, or it stays visible behind the question.
        constexpr std::string_view entries[] = { "resume", "save", "option_graphic", "option_sound", "option_control", "exit" };
        constexpr std::string_view confirm[] = { "confirm_exit_title", "exit_yes", "exit_no" };
        if (name == "save") {
            open(menu, kSave);
        } else if (name == "option_graphic") {
            open(menu, kOptionGraphic);
        } else if (name == "option_sound") {
            open(menu, kOptionSound);
        } else if (name == "option_control") {
            open(menu, kOptionControl);
        } else if (name == "resume") {
            m_effects.push_back(effect::ManagerState { 4 });
            menu.closing = true;
        } else if (name == "exit") {
            for (auto e : entries)
                hide(menu, e);
            for (auto e : confirm)
                show(menu, e);
        } else if (name == "exit_no") {
            for (auto e : entries)
                show(menu, e);
            for (auto e : confirm)
                hide(menu, e);
        } else if (name == "exit_yes") {
            m_effects.push_back(effect::RemoveSave { "autoslot" });
            m_effects.push_back(effect::EndGame {});
            // Queued directly, with closing set below, which has the same result as open(): the
            // title page comes up once this page is gone.
            m_requests.push_back(kEnter);
            m_effects.push_back(effect::ManagerState { 3 });
            menu.closing = true;
        }
        break;
    }
    case kLoad:
        if (name == "back") {
            open(menu, kEnter);
        } else if (auto n = slot_of(name)) {
            // A slot without a save is ignored. Otherwise the old "autoslot" is removed before the
            // slot's own copy takes its place: loading slot 3 removes "autoslot", then copies
            // "autoslot_3" over to it.
            if (save_exists(slot_name(*n))) {
                m_effects.push_back(effect::LoadSave { slot_name(*n) });
                m_effects.push_back(effect::RemoveSave { "autoslot" });
                m_effects.push_back(effect::CopySave { rescue_name(*n), "autoslot" });
                menu.closing = true;
            }
        }
        break;
    case kSave:
        if (name == "back") {
            open(menu, kMain);
        } else if (auto n = slot_of(name)) {
            // The reverse of loading: the current "autoslot" is stored beside the slot, after the
            // slot's earlier copy is removed. The page stays open and its labels are refreshed in
            // the next step.
            m_effects.push_back(effect::WriteSave { slot_name(*n) });
            m_effects.push_back(effect::RemoveSave { rescue_name(*n) });
            m_effects.push_back(effect::CopySave { "autoslot", rescue_name(*n) });
            menu.refresh_slots = true;
        }
        break;
    case kOptionGraphic:
        if (name == "back") {
            open(menu, kMain);
        } else if (name == "depth") {
            // Any value other than 1 becomes 1, so an unexpected number in the options settles
            // after one activation.
            options.graphic_quality = options.graphic_quality == 1 ? 0 : 1;
            m_effects.push_back(effect::OptionsChanged {});
            menu.set_text("depth", graphic_label(options.graphic_quality));
            quelvara_base::log::info(kMenusLog, "graphic_quality {}: the display stays in 32 bits", options.graphic_quality);
        } else {
            quelvara_base::log::info(kMenusLog, "graphic option {}: the display mode is not changed", name);
        }
        break;
    case kOptionSound:
        if (name == "back") {
            open(menu, kMain);
            break;
        }
        for (auto const& row : kSoundRows) {
            bool const sub = name == fmt::format("{}_sub", row.prefix);
            bool const add = name == fmt::format("{}_add", row.prefix);
            if (!sub && !add)
                continue;
            float& volume = options.*row.volume;
            // The step can overshoot either end: 0.95 goes up to about 1.05 and is then cut to 1.
            volume += sub ? kVolumeDown : kVolumeUp;
            // Below 0 (or not a number) becomes 0, above 1 becomes 1.
            if (!(volume >= 0.0f))
                volume = 0.0f;
            else if (volume > 1.0f)
                volume = 1.0f;
            // Queued even when the limit left the volume as it was. All four level labels are then
            // written again from the options.
            m_effects.push_back(effect::OptionsChanged {});
            for (auto const& r : kSoundRows)
                menu.set_text(fmt::format("{}_level", r.prefix), volume_label(options.*r.volume));
            break;
        }
        break;
    case kOptionControl:
        if (name == "back") {
            open(menu, kMain);
            break;
        }
        if (name == "crosshair")
            options.display_crosshair = options.display_crosshair ? 0 : 1;
        else if (name == "invert_pitch")
            options.invert_mouse = options.invert_mouse ? 0 : 1;
        else if (name == "subtitle")
            options.display_subtitle = options.display_subtitle ? 0 : 1;
        else
            break;
        // Reached only after one of the three flags has changed, as an unknown name has left the
        // switch by now. Any nonzero flag turns to 0, and 0 turns to 1.
        m_effects.push_back(effect::OptionsChanged {});
        menu.set_text("crosshair", flag_label("crosshair", options.display_crosshair != 0));
        // The element is called "invert_pitch", but its label uses the key "invert_mouse"; the two
        // names must not be swapped.
        menu.set_text("invert_pitch", flag_label("invert_mouse", options.invert_mouse != 0));
        menu.set_text("subtitle", flag_label("subtitle", options.display_subtitle != 0));
        break;
    case kDeath:
        // Whatever element is activated, the page closes, and no further page is requested here.
        menu.closing = true;
        break;
    case kExamine:
        if (name == "up" || name == "down") {
            Element* e = menu.find("description");
            auto* t = e ? std::get_if<TextElement>(&e->content) : nullptr;
            if (!t || !t->fixed_height)
                break;
            std::int64_t const box = *t->fixed_height;
            std::int64_t const total = fonts.text_height(t->font, t->text, t->width);
            // A text that fits in its box has nothing to scroll.
            if (total <= box)
                break;
            // The height of one line, taken from a single letter at the full width so that it
            // can't wrap.
            std::int64_t const line = fonts.text_height(t->font, "a", 1024);
            std::int64_t scroll = t->scroll;
            // Moves one line, or less near an end. With a box of 100, a total of 250 and lines of
            // 20, going down from 140 adds only 10 and stops at 150. Going up from 15 takes off 15
            // and stops at 0.
            if (name == "down")
                scroll += std::max<std::int64_t>(0, std::min(line, total - (scroll + box)));
            else
                scroll -= std::max<std::int64_t>(0, std::min(line, scroll));
            t->scroll = std::int32_t(std::clamp<std::int64_t>(scroll, 0, total));
        }
        break;
    default: break;
    }
}

} // namespace quelvara3_engine::quelvara5_menu
