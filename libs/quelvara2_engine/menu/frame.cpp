// The moving part of the menu: one frame (hover, animations, the credits,
// drawing, the action of the click) and the state machine that carries the
// action out through the host.
#include "quelvara2_engine/menu/menu.h"

#include "quelvara2_engine/camera/precision.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::menu {

namespace {

// Runs one menu frame and carries out what it leads to. Hover and animation are updated first,
// then the page is drawn, then the pointer is turned into at most one action code, which goes to
// the state machine; a click's effect on the page therefore shows in the next frame's picture. The
// state machine takes one step a frame: slides move their widgets a little, questions wait for an
// answer, and other states close the page and call the host. Closing empties m_page, so code that
// can run afterwards tests it before use.
constexpr std::string_view kMenuFrameLog = "quelvara2_engine::menu";
namespace mt = quelvara2_data::menu_txt;

// In the other states take_action returns at once and leaves the click flag as it was, so the
// slides and the waits go on without an action.
bool takes_input(std::uint32_t state)
{
    return state == state::Idle || state == state::SaveQuestion || state == state::DeleteQuestion || state == state::QuitQuestion
        || state == state::DrawerOpen || state == state::CreditsAfterQuit;
}

// G × M × 127 + 0.5 truncated, in the precision mode.
std::uint32_t music_level(std::uint8_t fpu, float g, float m)
{
    // Adding 0.5 before the truncation rounds to the nearest level: g = m = 0.5 gives 31.75 + 0.5
    // = 32.25, so 32. With both at 1 the sum is 127.5 and the level 127, just under the 128 from
    // which the host ignores the value.
    double v = 0.0;
    if (fpu == camera::kFpuSingle) {
        v = static_cast<double>(g * m * 127.0f + 0.5f);
    } else if (fpu == camera::kFpuTowardZero) {
        // Each operation is cut toward zero on its own, in this order; cutting the final result
        // alone could give another level near a whole number.
        double const gm = camera::mul_toward_zero(static_cast<double>(g), static_cast<double>(m));
        v = camera::add_toward_zero(camera::mul_toward_zero(gm, 127.0), 0.5);
    } else {
        v = static_cast<double>(g) * static_cast<double>(m) * 127.0 + 0.5;
    }
    return quelvara_base::to_u32(v);
}

// A slider value × 127 truncated: the product in 32 bits in mode 1.
std::int32_t level_of(std::uint8_t fpu, float value)
{
    // No half is added here, unlike the music level: 0.5 gives 63.5, so 63. Mode 2 needs no branch
    // of its own, since a float times 127 is exact in a double.
    if (fpu == camera::kFpuSingle)
        return quelvara_base::to_i32(value * 127.0f);
    return quelvara_base::to_i32(static_cast<double>(value) * 127.0);
}

} // namespace

// ---------------------------------------------------------------- the frame

void Menu::hover_and_animate(std::uint32_t ticks)
{
    std::int32_t const x = m_input.x;
    std::int32_t const y = m_input.y;
    // The tick flag is taken once for the whole page, so every animation that advances in this
    // frame moves by the same single step, and a frame without a new tick moves none.
    bool const tick = std::exchange(m_input.tick, false);
    for (auto& w : m_page->widgets) {
        bool const inside = w.rect.inside(x, y);
        // A hidden widget keeps its hovered flag and its hover start until it is visible again.
        if (w.visible) {
            auto const* blink = std::get_if<widget::Blinking>(&w.kind);
            // A blinking widget starts its hover time only while it is off, whether enabled or
            // not; the other kinds must be enabled.
            bool const may_start = blink ? !blink->on : w.enabled;
            // The start is stamped only on entry. Stamping it while the pointer rests would keep
            // the label's delay from ever running out.
            if (inside && !w.hovered && may_start)
                w.hover_start = static_cast<std::int32_t>(ticks);
            w.hovered = inside;
        }
        auto* anim = std::get_if<widget::Animated>(&w.kind);
        if (!anim)
            continue;
        // While hidden, an animation holds its frame; its press is forgotten only once the button
        // is up.
        if (!w.visible) {
            if (!m_input.button_down)
                anim->pressed = false;
            continue;
        }
        // The click is still set here because take_action consumes it later in the same frame.
        // Calling the two in the other order would lose the press.
        if (w.enabled && inside && m_input.click)
            anim->pressed = true;
        bool advance = false;
        // With the button held, only the animation that was pressed runs, even if the pointer has
        // left it; passing over another one does not start it. With the button up, resting on the
        // widget is enough.
        if (m_input.button_down) {
            advance = w.enabled && anim->pressed;
        } else {
            anim->pressed = false;
            advance = w.enabled && inside;
        }
        // One that does not loop goes back to its first picture as soon as it stops, without
        // waiting for a tick.
        if (!advance && !anim->looping) {
            anim->frame = 0;
            continue;
        }
        // Wraps after the last picture: with 4 frames the sequence is 0, 1, 2, 3, 0. A count of 0
        // or 1 stays at 0.
        if (tick)
            anim->frame = anim->frame + 1 < anim->frames ? anim->frame + 1 : 0;
    }
}

// Gives the first action found in widget order; widgets after that one get no input in this frame.
std::uint32_t Menu::take_action(MenuHost& host)
{
    if (!m_page || !takes_input(m_state))
        return action::None;
    std::uint8_t const fpu = host.fpu();
    std::uint32_t const ticks = host.ticks();
    // The credits page does not pass input to widgets. A click or escape wins over the natural end
    // when both fall in the same frame.
    if (m_page->credits) {
        if (m_input.escape_held || m_input.click)
            return action::Quit;
        return m_page->credits->finished() ? action::CreditsEnded : action::None;
    }
    PointerState const pointer { m_input.x, m_input.y, m_input.click, m_input.button_down };
    for (auto& w : m_page->widgets) {
        // A widget may change without giving an action: a press on a list's scroll bar starts the
        // drag but returns None, so the click goes on to the following widgets and can end as
        // Nowhere.
        if (std::uint32_t const a = w.input(pointer, fpu, m_sliders, m_selection, ticks); a != action::None) {
            m_input.click = false;
            return a;
        }
    }
    // A click that no widget answered is still reported, because the open drawer closes on it.
    // Clearing the flag keeps the same click from counting again next frame.
    if (m_input.click) {
        m_input.click = false;
        return action::Nowhere;
    }
    return action::None;
}

void Menu::frame(MenuHost& host, std::optional<std::span<std::uint16_t>> frame)
{
    // Cleared before the early return, so a menu without a page is never reported as still.
    m_still = false;
    if (!m_page)
        return;
    std::uint32_t const ticks = host.ticks();
    double const seconds = host.clock();
    std::uint8_t const fpu = host.fpu();
    hover_and_animate(ticks);
    // The credits move before the drawing, so the picture shows this frame's time; the clock's
    // seconds become whole milliseconds.
    if (m_page->credits)
        m_page->credits->update(fpu, quelvara_base::saturate_cast<std::uint64_t>(seconds * 1000.0));
    // A drawing equal to the last one is left out when the frame still
    // holds that one's picture: a still page is drawn once.
    bool const kept = std::exchange(m_frame_kept, false);
    m_frame_drawn = false;
    if (frame) {
        // The text layer is moved out of the member for the time of the drawing and put back
        // below, so m_texts is empty while the page is recorded and painted.
        std::optional<hd::HdTexts> layer = std::exchange(m_texts, std::nullopt);
        if (m_page && !m_page->credits) {
            record(m_drawing, ticks, layer.has_value());
            if (!kept || !m_drawn_known || m_drawing != m_drawn) {
                paint(m_drawing, *frame, layer ? &*layer : nullptr);
                m_frame_drawn = true;
            }
            // The swap makes this recording the one to compare with next time, and the older one
            // becomes the buffer for the next recording.
            std::swap(m_drawing, m_drawn);
            m_drawn_known = true;
        } else {
            // Credits are painted directly, without a recording, so the next ordinary page has
            // nothing valid to compare with and must be painted.
            draw_with(*frame, ticks, layer ? &*layer : nullptr);
            m_frame_drawn = true;
            m_drawn_known = false;
        }
        m_texts = std::move(layer);
    } else {
        m_drawn_known = false;
    }
    // Renewed after the drawing, which therefore still sees the old stamp. With a stamp of 100,
    // tick 110 leaves it and tick 111 replaces it; the unsigned difference stays right when the
    // tick counter wraps.
    for (auto& w : m_page->widgets) {
        auto* blink = std::get_if<widget::Blinking>(&w.kind);
        if (w.visible && blink && blink->on && ticks - static_cast<std::uint32_t>(blink->stamp) > 10)
            blink->stamp = static_cast<std::int32_t>(ticks);
    }
    // Remembered before the action runs, so that a state change or a rebuilt page can be noticed
    // afterwards.
    std::uint32_t const state = m_state;
    std::uint64_t const builds = m_builds;
    std::uint32_t const a = take_action(host);
    run(host, a);
    // Still means that the next frame would draw the same picture: a recording is known, nothing
    // was done, and nothing on the page moves by itself. If the action closed the page,
    // moves_on_its_own answers true.
    m_still = frame && m_drawn_known && a == action::None && m_state == state && m_builds == builds && !moves_on_its_own(ticks);
}

bool Menu::moves_on_its_own(std::uint32_t ticks) const
{
    // The states that wait for a click; the others move on each frame.
    bool const rests = m_state == state::Idle || m_state == state::SaveQuestion || m_state == state::DeleteQuestion
        || m_state == state::QuitQuestion || m_state == state::DrawerOpen;
    // A click not yet taken or a held button counts as movement, since the next frame may act on
    // it.
    if (!m_page || m_page->credits || !rests || m_input.click || m_input.button_down)
        return true;
    for (auto const& w : m_page->widgets) {
        if (!w.visible)
            continue;
        // A hovered widget's label shows once the pointer has rested on it
        // for more than 10 ticks (as the drawing counts them).
        if (w.hovered && static_cast<std::int32_t>(ticks - static_cast<std::uint32_t>(w.hover_start)) <= 10)
            return true;
        if (auto const* blink = std::get_if<widget::Blinking>(&w.kind); blink && blink->on)
            return true;
        // An animation runs while it loops or the pointer rests on it.
        if (auto const* anim = std::get_if<widget::Animated>(&w.kind); anim && (anim->looping || (w.enabled && w.rect.inside(m_input.x, m_input.y))))
            return true;
        // A drag ends at the next frame, the button being up.
        if (auto const* slider = std::get_if<widget::Slider>(&w.kind); slider && slider->dragging)
            return true;
        if (auto const* list = std::get_if<widget::List>(&w.kind); list && list->box.dragging)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the state machine

void Menu::slide(std::string_view a, std::string_view b, std::int32_t dx)
{
    if (!m_page)
        return;
    // Names not on the page are skipped. The move is relative to where the widget stands, so
    // successive calls add up.
    for (auto name : { a, b })
        if (auto* w = m_page->find(name))
            w->shift(dx);
}

void Menu::run_idle(MenuHost& host, std::uint32_t a)
{
    switch (a) {
    case action::Back:
        build(host, PageKind::Main, 0);
        break;
    case action::OptionsPage:
    case action::SoundPage:
    case action::Disc:
        // Disabling everything stops hover animations during the slide. For the disc, the load and
        // save widgets appear now but stay disabled until the drawer is fully open.
        if (m_page) {
            for (auto& w : m_page->widgets)
                w.enabled = false;
            if (a == action::Disc)
                for (auto name : { "a_load.spr", "a_save.spr" })
                    if (auto* w = m_page->find(name))
                        w->visible = true;
        }
        m_slide = 0;
        m_state = a == action::OptionsPage ? state::SlideOptions : a == action::SoundPage ? state::SlideSound : state::DrawerOpening;
        break;
    case action::Crosshair:
    case action::KeptFlag:
    case action::Subtitles: {
        // The settings are read, changed in one field and written back whole. The toggle widget
        // has already flipped its own flag in Widget::input; the two flips are separate, so they
        // agree only if they started equal.
        MenuSettings s = host.settings();
        bool& flag = a == action::Crosshair ? s.crosshair : a == action::KeptFlag ? s.kept_flag : s.subtitles;
        flag = !flag;
        host.set_settings(s);
        break;
    }
    case action::DeleteMode:
        m_delete_mode = !m_delete_mode;
        break;
    case action::ScreenSize: {
        MenuSettings s = host.settings();
        std::size_t line = 8;
        if (s.width == 800) {
            s.width = 640, s.height = 480, line = 9;
        } else {
            s.width = 800, s.height = 600;
        }
        host.set_settings(s);
        if (m_page) {
            auto const l = m_menu_txt.line(mt::kOptionsMenu, line);
            m_page->set_text("b_rezo.spr", Text(l.begin(), l.end()));
        }
        break;
    }
    case action::MasterVolume:
    case action::MusicVolume: {
        MenuSettings s = host.settings();
        float const g = m_sliders[0];
        float const m = m_sliders[1];
        // The music level is the product of the general and music sliders, so moving either one
        // sends it again. Only the general slider also writes the settings: 0.5 gives a scale of
        // 128.
        if (a == action::MasterVolume) {
            s.scale = quelvara_base::to_i32(static_cast<double>(g) * 256.0);
            host.set_settings(s);
        }
        host.set_music_volume(music_level(host.fpu(), g, m));
        break;
    }
    case action::FxVolume:
    case action::DialogVolume: {
        MenuSettings s = host.settings();
        if (a == action::FxVolume)
            s.effects = level_of(host.fpu(), m_sliders[3]);
        else
            s.dialogue = level_of(host.fpu(), m_sliders[2]);
        host.set_settings(s);
        break;
    }
    case action::Picked:
        // In delete mode the pick only opens the question; the selection stays in m_selection for
        // the answer to use.
        if (m_delete_mode) {
            ask(Text(m_menu_txt.line(mt::kLoadMenu, 3).begin(), m_menu_txt.line(mt::kLoadMenu, 3).end()),
                Text(m_menu_txt.line(mt::kLoadMenu, 4).begin(), m_menu_txt.line(mt::kLoadMenu, 4).end()));
            m_state = state::DeleteQuestion;
        } else if (m_selection) {
            std::uint8_t const slot = m_selection->slot;
            // The page is closed and menu mode left before the load starts; closing afterwards
            // would wipe a page opened during the load.
            stop(host);
            host.load(slot);
        }
        break;
    case action::Close:
        stop(host);
        break;
    case action::Quit:
        ask(t(m_menu_txt, 9), t(m_menu_txt, 10));
        m_state = state::QuitQuestion;
        break;
    default:
        // The code's distance from Player0 is the player number, 0 to 4, so these codes must stay
        // consecutive. The choice is carried out by the next frame's run.
        if (a >= action::Player0 && a <= action::Player4) {
            m_player = static_cast<std::uint8_t>(a - action::Player0);
            m_state = state::PlayerChosen;
        }
        break;
    }
}

void Menu::save_question(MenuHost& host, std::uint32_t a)
{
    if (a == action::No) {
        // Enabling comes with hiding because ask disabled the whole page. The drawer then closes
        // from the slide count it was left with.
        enable_all();
        hide_question();
        m_state = state::DrawerClosing;
        return;
    }
    if (a != action::Yes)
        return;
    std::uint8_t const player = host.player();
    // Marks the slots in use; a slot number of 99 or more is ignored, as it would fall outside the
    // array.
    std::array<bool, kSaveSlots> used {};
    for (auto const& [slot, header] : host.saves())
        if (slot < kSaveSlots)
            used[slot] = true;
    // Takes the lowest free slot: with 0, 1 and 3 used, the save goes to 2.
    auto const free = std::find(used.begin(), used.end(), false);
    if (free == used.end()) {
        // The game closed the page here as if it had saved; the player is
        // told instead, and the notice's click closes the menu.
        quelvara_base::log::warn(kMenuFrameLog, "all 99 slots of player {} are used: nothing saved", player);
        enable_all();
        m_state = state::Idle;
        build(host, PageKind::DiskFull, 0);
        return;
    }
    stop(host);
    // A save that was not written is not passed over in silence: told by the
    // run's notice, the game goes back to its view as after a save, rather
    // than to a second notice over a dimmed picture; told before, the menu
    // opens again on its disk-error notice.
    if (host.save(static_cast<std::uint8_t>(free - used.begin())) == SaveOutcome::NotWritten) {
        // Stop handed the pending click to the host, so it is fetched back when menu mode is
        // entered again for the notice.
        m_input.click = host.enter_menu_loop();
        build(host, PageKind::DiskError, 0);
    }
}

void Menu::wait_disc(MenuHost& host)
{
    std::uint32_t const ticks = host.ticks();
    bool arrived = false;
    // Here no disc is searched for: the disc counts as arrived when exactly one tick, modulo 256,
    // has passed since the previous call. From 500, tick 501 succeeds; tick 502 does not, and
    // counting restarts from there.
    if (m_disc_free) {
        std::uint32_t const previous = std::exchange(m_last_poll, ticks);
        arrived = ((ticks - previous) & 0xFF) == 1;
    } else {
        // Searches at most once in more than 100 ticks, about 6.7 seconds at 15 Hz: after a search
        // at 200, tick 300 waits and tick 301 searches.
        if (ticks - m_last_poll <= 100)
            return;
        m_last_poll = ticks;
        arrived = host.disc_present(m_wanted_disc);
    }
    if (!arrived)
        return;
    quelvara_base::log::info(kMenuFrameLog, "Changement de CD => insertion CD N°{}", m_wanted_disc);
    // Closing comes before the script resumes, so that a page the script opens is not wiped by
    // stop.
    stop(host);
    host.disc_inserted();
}

void Menu::player_chosen(MenuHost& host)
{
    // The player must be set first, because the listing below is that of the current player.
    host.set_player(m_player);
    std::optional<std::pair<std::uint8_t, SaveHeader>> best;
    // Keeps the most recent save. Only a strictly newer one replaces it, so of two with equal
    // times the lower slot wins, the listing being in increasing slot order.
    for (auto const& entry : host.saves())
        if (!best || newer(entry.second.time, best->second.time))
            best = entry;
    stop(host);
    if (best)
        host.load(best->first);
    else
        host.new_game();
}

void Menu::run(MenuHost& host, std::uint32_t a)
{
    switch (m_state) {
    case state::Idle:
        run_idle(host, a);
        break;
    case state::SlideOptions:
    case state::SlideSound: {
        bool const options = m_state == state::SlideOptions;
        // The shift grows by one pixel a frame, so 30 steps move the widgets 1 + 2 + … + 30 = 465
        // pixels, and 40 steps move them 820.
        std::int32_t const limit = options ? 30 : 40;
        if (m_slide >= limit) {
            m_state = state::Idle;
            m_slide = 0;
            build(host, options ? PageKind::Options : PageKind::Sound, 0);
        } else {
            ++m_slide;
            if (options)
                slide("c_opt.spr", "a_toolbx.spr", m_slide);
            else
                slide("c_son.spr", "a_baffle.spr", m_slide);
        }
        break;
    }
    case state::DrawerOpening:
        // After 30 steps to the left m_slide stays at 30 while the drawer is open; closing counts
        // down from it.
        if (m_slide >= 30) {
            m_state = state::DrawerOpen;
            if (m_page)
                for (auto name : { "a_load.spr", "a_save.spr" })
                    if (auto* w = m_page->find(name))
                        w->enabled = true;
        } else {
            ++m_slide;
            slide("c_load.spr", "a_disc.spr", -m_slide);
        }
        break;
    case state::DrawerClosing:
        if (m_slide < 1) {
            m_state = state::Idle;
            enable_all();
            if (m_page) {
                m_page->hide("a_load.spr");
                m_page->hide("a_save.spr");
            }
        } else {
            // Replays the opening steps backwards, 30 down to 1, so the widgets return the same
            // 465 pixels to their starting place. Shifting before the decrement is what makes the
            // two sums equal.
            slide("c_load.spr", "a_disc.spr", m_slide);
            --m_slide;
        }
        break;
    case state::SaveQuestion:
        save_question(host, a);
        break;
    case state::DeleteQuestion:
        if (a == action::Yes && m_selection)
            host.delete_save(m_selection->slot);
        // Either answer builds the load page again; a Yes without a selection deletes nothing.
        if (a == action::Yes || a == action::No) {
            m_state = state::Idle;
            build(host, PageKind::Load, 0);
        }
        break;
    case state::QuitQuestion:
        if (a == action::No) {
            hide_question();
            enable_all();
            m_state = state::Idle;
        } else if (a == action::Yes) {
            stop(host);
            m_input.click = host.enter_menu_loop();
            m_sliders = slider_values(host.fpu(), host.settings());
            m_state = state::Idle;
            m_input.escape_closes = false;
            m_input.own_pointer = false;
            build(host, PageKind::Credits, 0);
            // Set after the build so that it is the state that remains. In it a Quit ends the
            // game, whereas in Idle the same code would open the quit question.
            m_state = state::CreditsAfterQuit;
        }
        break;
    case state::DrawerOpen:
        if (a == action::Disc) {
            m_state = state::Idle;
            build(host, PageKind::Load, 0);
        } else if (a == action::Nowhere) {
            m_state = state::DrawerClosing;
        } else if (a == action::Save) {
            ask(t(m_menu_txt, 7), t(m_menu_txt, 8));
            m_state = state::SaveQuestion;
        }
        break;
    case state::WaitDisc:
        wait_disc(host);
        break;
    case state::PlayerChosen:
        player_chosen(host);
        break;
    case state::CreditsAfterQuit:
        if (a == action::Quit) {
            host.quit();
        } else if (a == action::CreditsEnded) {
            // When the credits run to their end, a suspended script section is given the chance to
            // go on; the game quits only if none was waiting.
            stop(host);
            if (!host.resume_section())
                host.quit();
        }
        break;
    default:
        break;
    }
}

} // namespace quelvara2_engine::menu
