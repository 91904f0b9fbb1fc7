// The interface over the game-2 view: the cursor's loops, the pass's
// interface records and their painting, the object overlays and their
// closing, the dowsing rod, the hand operations, the message on screen and
// the big picture.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/message/message.h"
#include "quelvara2_engine/subtitle/text_font.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara2_engine::engine {

namespace {

// Gathers the interface of a pass as records in m_ui_state.draws, which paint_ui then draws in
// list order, finding the bank of a sprite only at that moment through ui_bank. The hand is kept
// in m_ui and m_copies and, when there is a script, in the script's own keys and fields too, so a
// method that changes the hand has to keep these copies in step. Messages and the big picture are
// modes of their own: message_clic and view_big_sprite set m_mode and load what is needed, then
// message_pass and picture_pass run until a click or, for a message, a time limit ends them.
constexpr std::string_view kUiLog = "quelvara2_engine::engine";
constexpr std::string_view kSubjectsTarget = "quelvara2_engine::engine::subjects";
using quelvara2_data::Folder;

std::optional<subtitle::SubtitleFont> font_named(Q2Files const& files, quelvara2_data::dialog::FontTxt const& fonts, std::string_view name)
{
    return subtitle::SubtitleFont::load(files, fonts, name);
}

} // namespace

// ---- The cursor ----

void Cursor::choose(std::int32_t code, std::int32_t hold, bool& step)
{
    // Starting a loop also puts current back on its first frame. The tests on loop_start below are
    // therefore needed: a loop restarted on each call would never get past that frame.
    auto loop = [&](std::int32_t start, std::int32_t end) {
        loop_start = start;
        loop_end = end;
        current = start;
    };
    if ((code == 1 || code == 2) && loop_start != 1) {
        loop(1, 13);
    } else if (hold == 1) {
        if (loop_start != 13)
            loop(13, 25);
        else if (code >= 3)
            loop(25, 40);
    } else if (hold == 2) {
        if (loop_start != 25)
            loop(25, 40);
    } else if (loop_start != 25 && code > 2) {
        // Codes from 3 up share the loop from 25 to 40. A code of 0 or less with no hold matches
        // no branch, so the loop already running goes on.
        loop(25, 40);
    }
    // A code of 1000 or more hides the cursor, yet the loop still advances below.
    shown = code < 1000;
    // The frame is taken before the advance. In the loop from 1 to 13, current 12 is shown, then
    // 13 equals the end and becomes 1, so the frames shown are 1 to 12.
    frame = current;
    bank = 0;
    // The step is used up here, so calls made before it is set again show the same frame.
    if (std::exchange(step, false)) {
        current += 1;
        if (current == loop_end)
            current = loop_start;
    }
}

void Engine::choose_cursor(std::int32_t code, std::int32_t hold)
{
    // The cursor's state is spread over m_ui and m_ui_state, so it is gathered into a Cursor,
    // changed there and written back field by field. The clock's step goes in by reference because
    // choose clears it. The cursor's object is left alone.
    Cursor c { m_ui.cursor.shown, m_ui.cursor.frame, m_ui.cursor_loop_start, m_ui.cursor_loop_end, m_ui_state.cursor_current,
        m_ui.cursor.bank };
    c.choose(code, hold, m_clock.cursor_step);
    m_ui.cursor.shown = c.shown;
    m_ui.cursor.frame = c.frame;
    m_ui.cursor.bank = c.bank;
    m_ui.cursor_loop_start = c.loop_start;
    m_ui.cursor_loop_end = c.loop_end;
    m_ui_state.cursor_current = c.current;
}

// The cursor at the pointer: bank 0 for hand kind 0, the objects for 1,
// the menu's bank for 3 and above, nothing for 2.
void Engine::cursor_record()
{
    auto const kind = m_ui.cursor.bank;
    if (!m_ui.cursor.shown || kind == 2)
        return;
    // A record for the menu's bank is still queued, but ui_bank returns null for that selector and
    // paint_ui then passes over it.
    std::uint8_t const selector = kind == 0 ? bank::kInterface : kind == 1 ? bank::kObjects : bank::kMenu;
    m_ui_state.draws.emplace_back(UiSprite { m_ui.cursor.frame, m_input.pointer_x, m_input.pointer_y, selector, false });
}

// ---- Texts and fonts ----

void Engine::load_ui_texts()
{
    // Without Font.txt the two fonts are left as they are. Where a font is unset, paint_ui skips
    // its text lines and message_pass shows the scene without the message.
    auto bytes = m_files.read(Folder::Loc, "Font.txt");
    if (!bytes)
        return;
    auto const fonts = quelvara2_data::dialog::FontTxt::parse(*bytes);
    m_ui_state.interface_font = font_named(m_files, fonts, "QvlFT_POPUP");
    m_ui_state.message_font = font_named(m_files, fonts, "QvlFT_Big_Default");
}

// An unknown variable reads as 0, so a caller that must tell "absent" from "zero" has to ask
// script_var_or_lent itself, as overlay_draw does for soluce_laby.
std::int32_t Engine::ui_var(std::string_view name) const { return script_var_or_lent(name).value_or(0); }

void Engine::set_ui_var(std::string_view name, std::int32_t value)
{
    // The script's variables come first; the lent ones are written only when there is no script.
    // There the name must resolve to an index inside the lent list, otherwise the value is dropped
    // without a word.
    if (m_script) {
        m_script->set_var(name, value);
    } else if (m_lent_vars) {
        auto id = m_defnames.id(quelvara2_data::defnames::kVariables, name);
        if (id && *id < m_lent_vars->size())
            (*m_lent_vars)[*id] = value;
    }
}

// ---- Overlays ----

void Engine::overlay_draw()
{
    auto& o = m_ui_state.overlays;
    auto& draws = m_ui_state.draws;
    auto sprite = [&](std::uint32_t frame, std::int32_t x, std::int32_t y, std::uint8_t selector) {
        draws.emplace_back(UiSprite { static_cast<std::int32_t>(frame), x, y, selector, false });
    };
    if (o.form_shown) {
        sprite(0, o.x, o.y, bank::kForm);
        static constexpr std::array<std::string_view, 3> kAttempts { "essai_laby1", "essai_laby2", "essai_laby3" };
        static constexpr std::array<std::int32_t, 3> kRows { -120, 0, 120 };
        // The clamp keeps the loop inside the three names and three rows, whatever number was
        // stored.
        std::int32_t const n = std::clamp(o.form_number, 0, 3);
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t const value = ui_var(kAttempts[static_cast<std::size_t>(i)]);
            // A negative value would index before the table: only 0 to 36
            // name a frame.
            if (value < 0 || value >= static_cast<std::int32_t>(kFormFrames.size())) {
                quelvara_base::log::warn(kUiLog, "BigObj_Gestion: value {} outside the frame table", value);
                // Leaving the loop also drops the rows after the bad one, while the background and
                // the rows already queued stay.
                break;
            }
            // With the overlay at y = 240 and essai_laby1 = 5, the first row takes kFormFrames[5],
            // which is frame 6, and draws it at y = 120.
            sprite(kFormFrames[static_cast<std::size_t>(value)], o.x, o.y + kRows[static_cast<std::size_t>(i)], bank::kForm);
        }
    }
    if (o.fan_shown) {
        std::int32_t s = ui_var("soluce_laby");
        if (s < 1 || s > 10) {
            quelvara_base::log::warn(kUiLog, "BigObj_Gestion() : soluce={}!!", s);
            s = 1;
            // The correction is written back only if the variable exists. ui_var gives 0 for an
            // absent one, which also lands here.
            if (script_var_or_lent("soluce_laby"))
                set_ui_var("soluce_laby", 1);
        }
        sprite(7, o.x, o.y, bank::kForm);
        // With s from 1 to 10, k runs from 3 to 30 and the highest index used is k + 6 = 36, the
        // last entry of the table. A wider range for s would read past it.
        auto const k = static_cast<std::size_t>(3 * s);
        // The table is applied to its own result, which stays in range because its entries are 0
        // to 6. For s = 1 the indexes 7, 8 and 9 give 1, 4 and 6, and these give frames 4, 1 and
        // 5.
        auto twice = [](std::size_t i) { return kFormFrames[kFormFrames[i]]; };
        sprite(twice(k + 4), o.x - 130, o.y - 50, bank::kForm);
        sprite(twice(k + 5), o.x, o.y - 100, bank::kForm);
        sprite(twice(k + 6), o.x + 130, o.y - 50, bank::kForm);
    }
    if (o.ring_shown)
        sprite(0, o.x, o.y, bank::kRing);
    if (o.ball_shown) {
        std::int32_t const f = o.ball_frame;
        if (!o.ball_bank)
            quelvara_base::log::warn(kUiLog, "QvlSpr_Aff_centre, bank=NULL");
        // The info is empty both without a bank and for a negative frame, so the size is read only
        // for a frame the bank knows. The missing bank has had its own warning above, hence the
        // bank test on the last branch.
        auto const info = o.ball_bank && f >= 0 ? o.ball_bank->info(static_cast<std::uint32_t>(f)) : std::nullopt;
        if (info && static_cast<std::uint32_t>(f) < o.ball_bank->count())
            sprite(static_cast<std::uint32_t>(f), o.x - info->width / 2, o.y - info->height / 2, bank::kBall);
        else if (o.ball_bank)
            quelvara_base::log::warn(kUiLog, "QvlSpr_Aff_centre:num spr incorrect : {}", f);
    }
}

void Engine::close_overlays()
{
    // Form and fan share one bank and so are closed together. Resetting a bank while records for
    // it are still queued is allowed, since paint_ui skips a sprite whose bank is gone.
    auto& o = m_ui_state.overlays;
    bool closed = false;
    if (o.form_shown || o.fan_shown) {
        o.form_bank.reset();
        o.form_shown = o.fan_shown = o.pointer_hold = false;
        closed = true;
    }
    if (o.ring_shown) {
        o.ring_bank.reset();
        o.ring_shown = o.pointer_hold = false;
        closed = true;
    }
    // The click that closes an overlay must not also act on the view behind it, and the view must
    // not go on turning with the speed it had.
    auto still = [&] {
        m_input.click_pending = false;
        m_input.right_state = 0;
        m_look.yaw_speed = 0.0f;
        m_look.pitch_speed = 0.0f;
    };
    // If nothing was open, the input is left untouched, so calling this with no overlay on screen
    // does not swallow a click.
    if (!o.ball_shown) {
        if (closed)
            still();
        return;
    }
    o.ball_bank.reset();
    o.ball_shown = false;
    still();
    run_command("(SpaceTravel=0)");
}

// The open overlays take a click or a right click: the hand put aside when
// they opened comes back. The ball overlay animates while the centre is on
// its hotspot, where a click starts the space travel.
quelvara2_data::wam::Zone const* Engine::hovered_zone_of_view() const
{
    // The hovered zone is a view number with a zone index. It counts only while that view is the
    // one entered, as the same index would name another zone elsewhere.
    if (!m_world.hovered_zone || !m_world.entered_view || m_world.hovered_zone->first != *m_world.entered_view)
        return nullptr;
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(*m_world.entered_view));
    if (!view || m_world.hovered_zone->second >= view->zones.size())
        return nullptr;
    return &view->zones[m_world.hovered_zone->second];
}

void Engine::overlay_click()
{
    auto& o = m_ui_state.overlays;
    if (o.ball_shown) {
        auto const* zone = hovered_zone_of_view();
        if (zone && zone->name && quelvara_base::ascii_iequals(*zone->name, o.ball_zone)) {
            // One frame is gained per call while the zone is hovered, going back to 0 after
            // ball_frames - 1. With ball_frames at 0 or 1 the frame stays at 0.
            o.ball_frame = o.ball_frame + 1 >= o.ball_frames ? 0 : o.ball_frame + 1;
            if (m_input.click_pending) {
                // Closing comes first because it runs SpaceTravel=0; in the other order it would
                // undo the 1 set on the next line. It also hides the overlays and uses up the
                // click.
                close_overlays();
                run_command("(SpaceTravel=1)");
                with_script([&](Script& s, script::host::Host& host) { s.ctrl_scenar_in(host); });
            }
        } else {
            o.ball_frame = 0;
        }
    }
    // Tested again after the ball's part, since a click on its hotspot may have closed the
    // overlays by now.
    if (!o.any_shown() || (!m_input.click_pending && m_input.right_state != 1))
        return;
    auto const& saved = o.saved;
    m_copies.objetenmain = saved.object;
    // Of the two hands at most one comes back: the pair wins, and the second hand shows only if
    // something was held that was not a pair.
    m_ui.hand = HandSprite { saved.pair, 1, saved.object, saved.hand_frame };
    m_ui.second_hand = HandSprite { saved.held && !saved.pair, 2, 0, saved.hand_frame };
    m_ui.cursor = HandSprite { true, 1, saved.object, saved.cursor_frame };
    // The script has its own record of the hand, and set_hand_pair reads the object from there.
    // Left out, the old object would return with the next change of hand.
    if (m_script) {
        m_script->set_key(script::key::ObjetEnMain, saved.object);
        m_script->hand_changed = saved.pair;
        m_script->hand_sprite = saved.hand_frame;
        m_script->hand_drawn = true;
        m_script->hand_slot = saved.cursor_frame;
    }
    close_overlays();
}

// ---- Painting ----

SprBank const* Engine::ui_bank(std::uint8_t selector) const
{
    auto const& o = m_ui_state.overlays;
    std::optional<SprBank> const* b = nullptr;
    switch (selector) {
    case bank::kInterface: b = &m_interface_bank; break;
    case bank::kObjects: b = &m_objects_bank; break;
    case bank::kRod: b = &m_ui_state.rod_bank; break;
    case bank::kForm: b = &o.form_bank; break;
    case bank::kRing: b = &o.ring_bank; break;
    case bank::kBall: b = &o.ball_bank; break;
    case bank::kSubjects: b = &m_subject_bank; break;
    default: return nullptr; // the menu's bank: no menu is kept yet
    }
    // The selected optional may be empty, for instance once an overlay is closed, so callers must
    // test the result for null.
    return *b ? &**b : nullptr;
}

void Engine::paint_ui(std::span<std::uint16_t> target, std::size_t width, std::size_t height)
{
    // A target smaller than the stated size is refused before anything is drawn, because the
    // surface and its clip rectangle are built from width and height.
    if (target.size() < width * height)
        return;
    auto const w = static_cast<std::int32_t>(width);
    auto const h = static_cast<std::int32_t>(height);
    quelvara2_data::spr::Surface const surface { target, width, { 0, h, 0, w } };
    // Later records cover earlier ones. The list is only read here, not emptied.
    for (auto const& item : m_ui_state.draws) {
        if (auto const* s = std::get_if<UiSprite>(&item)) {
            if (auto const* b = ui_bank(s->bank); b && s->frame >= 0)
                b->draw_with(surface, true, s->x, s->y, static_cast<std::uint32_t>(s->frame), s->second, true);
        } else if (auto const* line = std::get_if<subtitle::TextOut>(&item); line && m_ui_state.interface_font) {
            // Lines are handed over one at a time, so that text and sprites keep their order in
            // the list.
            subtitle::TextFontView const view(*m_ui_state.interface_font);
            (void)m_ui_state.texts.draw(hd::kFontInterface, view, target, width, height, std::span(line, 1));
        }
    }
}

// ---- The rod ----

void Engine::rod_frame()
{
    if (!m_ui_state.rod_in_hand)
        return;
    std::int32_t const v = ui_var("NEARW77");
    if (v == 0) {
        // Away from the spring the rod is put away.
        m_ui_state.rod_bank.reset();
        m_ui_state.rod_in_hand = false;
        m_copies.objetenmain = 0;
        // The script's side of the hand is cleared along with the engine's. SOURCIER is reset only
        // here, so without a script it keeps its value.
        if (m_script) {
            m_script->set_key(script::key::ObjetEnMain, 0);
            m_script->set_var("SOURCIER", 0);
            m_script->hand_changed = false;
            m_script->hand_sprite = 0;
            m_script->hand_drawn = false;
            m_script->hand_slot = -1;
        }
        m_ui.hand = HandSprite { false, 1, 0, 0 };
        m_ui.second_hand.shown = false;
        m_ui.cursor.shown = false;
        return;
    }
    auto& r = m_ui_state;
    // A missing bank counts as 0 frames, so the frame goes back to 0 with a warning on each call.
    // The record queued for it is skipped when painting.
    std::int32_t const count = r.rod_bank ? static_cast<std::int32_t>(r.rod_bank->count()) : 0;
    if (r.rod_frame < 0 || r.rod_frame >= count) {
        quelvara_base::log::warn(kUiLog, "BatonUp():baton_SprNum={}", r.rod_frame);
        r.rod_frame = 0;
    }
    r.draws.emplace_back(UiSprite { r.rod_frame, static_cast<std::int32_t>(m_draw_w / 2), static_cast<std::int32_t>(m_draw_h) - 240, bank::kRod, false });
    // The rod swings between frame 0 and v - 1 and holds each end for two passes, as a turn only
    // flips the step. With v = 3 the frames are 0, 1, 2, 2, 1, 0, 0, 1.
    std::int32_t const next = r.rod_frame + r.rod_step;
    if (next == -1 || next == v)
        r.rod_step = -r.rod_step;
    else
        r.rod_frame = next;
}

// ---- Centred sprites and the hand ----

void Engine::centred(std::int32_t frame, std::int32_t x, std::int32_t y, std::int32_t second)
{
    if (!m_subject_bank) {
        quelvara_base::log::warn(kSubjectsTarget, "QvlSpr_Aff_centre, bank=NULL");
        return;
    }
    if (frame < 0 || static_cast<std::uint32_t>(frame) >= m_subject_bank->count()) {
        quelvara_base::log::warn(kSubjectsTarget, "QvlSpr_Aff_centre:num spr incorrect : {}", frame);
        return;
    }
    // Turns the wanted centre into the top left corner. A frame of 64 by 48 centred on (450, 180)
    // is queued at (418, 156); without size information the point itself is used as the corner.
    auto const info = m_subject_bank->info(static_cast<std::uint32_t>(frame));
    std::int32_t const half_w = info ? info->width / 2 : 0;
    std::int32_t const half_h = info ? info->height / 2 : 0;
    m_ui_state.draws.emplace_back(UiSprite { frame, x - half_w, y - half_h, bank::kSubjects, second != 0 });
}

void Engine::set_hand_pair(std::int32_t frame, bool shown)
{
    // The script's object is preferred over the engine's copy when there is a script. The second
    // hand is hidden whatever is shown, so the two do not appear together.
    std::int32_t object = m_copies.objetenmain;
    if (m_script) {
        m_script->hand_sprite = frame;
        m_script->hand_changed = shown;
        object = m_script->key_value(script::key::ObjetEnMain);
    }
    m_ui.hand = HandSprite { shown, 1, object, frame };
    m_ui.second_hand = HandSprite { false, 2, 0, frame };
}

void Engine::set_objetenmain(std::int32_t object)
{
    m_copies.objetenmain = object;
    if (m_script)
        m_script->set_key(script::key::ObjetEnMain, object);
    // A hidden hand keeps its old object; set_hand_pair fetches the current one when it shows the
    // hand again.
    if (m_ui.hand.shown)
        m_ui.hand.object = object;
}

void Engine::set_hand_pair_bank()
{
    // Hides both hands and sets their frames to 0, but keeps the object held, unlike rod_frame,
    // which also clears it.
    std::int32_t object = m_copies.objetenmain;
    if (m_script) {
        m_script->hand_sprite = 0;
        m_script->hand_changed = false;
        object = m_script->key_value(script::key::ObjetEnMain);
    }
    m_ui.hand = HandSprite { false, 1, object, 0 };
    m_ui.second_hand = HandSprite { false, 2, 0, 0 };
}

// ---- Messages ----

void Engine::message_clic(std::string_view argument)
{
    // A click made while a message is up is swallowed, and the message on screen is not replaced.
    if (m_mode == LoopType::Message) {
        m_input.click_pending = false;
        return;
    }
    if (m_mode != LoopType::Warp)
        return;
    reset_view_size();
    m_mode = LoopType::Message;
    m_ui_state.message.id = message::id_of(quelvara_base::text_bytes(argument));
    // message_pass ends the message once the tick is past this value: started at tick 100, it
    // lasts through tick 130 and ends at 131.
    m_ui_state.message.end_tick = m_clock.tick_count + 30;
    tell_missing_message(*m_ui_state.message.id);
}

// Called once when the message starts; message_pass repeats the same lookup on its drawing passes
// without reporting. An empty list of texts is not reported here.
void Engine::tell_missing_message(std::span<const std::uint8_t> id)
{
    // The texts are kept only from a file read whole; the list of messages
    // has no end of its own, so a file cut just after a line's end reads
    // as a shorter whole one, and only a message asked for and not found
    // shows it. The unknown-id text still shows, as it always did; the
    // player is told once for the file.
    if (m_ui_state.message_texts.empty() || message::lookup(m_ui_state.message_texts, id).found)
        return;
    auto const key = message::key_of(id);
    std::string const name(key.begin(), key.end());
    quelvara_base::log::warn(kUiLog, "loc\\Messages.txt: no message {}", name);
    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown_path(quelvara2_data::Folder::Loc, "Messages.txt"),
        quelvara_base::Trouble::NotValid, fmt::format("it has no message {}, and may be cut short; that message is not shown", name)));
}

void Engine::message_pass(std::optional<std::span<std::uint16_t>> frame)
{
    auto& shown = m_ui_state.message;
    // Only the drawing depends on a frame. The time limit and the click below are handled on
    // passes without one too.
    if (frame) {
        draw_scene(*frame);
        if (shown.id && m_ui_state.message_font) {
            auto const found = message::lookup(m_ui_state.message_texts, *shown.id);
            auto const wrap = m_enhancements.fix(enhancements::BugFix::MessageWrap) ? message::Wrap::Words : message::Wrap::Original;
            auto const lines = message::layout(found.text, found.found, *m_ui_state.message_font, static_cast<std::int32_t>(m_draw_w),
                static_cast<std::int32_t>(m_draw_h), wrap);
            subtitle::TextFontView const view(*m_ui_state.message_font);
            (void)m_ui_state.texts.draw(hd::kFontMessage, view, *frame, m_draw_w, m_draw_h, lines);
        }
    }
    // An end tick of 0 means no time limit: such a message waits for a click.
    bool const timed_out = shown.id && shown.end_tick != 0 && shown.end_tick < m_clock.tick_count;
    if (!m_input.clicked && !timed_out)
        return;
    reset_view_size();
    shown.id.reset();
    // Only the mode's click is used up: the view's pending click stays for the
    // next view pass.
    m_input.clicked = false;
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
}

// ---- The big picture ----

void Engine::view_big_sprite(std::string_view name)
{
    m_mode = LoopType::Picture;
    m_full_size = false;
    // A screen of 800 by 600 draws the picture at 640 by 480; other sizes are used as they are.
    // The camera's centre and field of view follow the drawn size, here (320, 240).
    bool const large = m_screen_w == 800 && m_screen_h == 600;
    m_draw_w = large ? 640 : m_screen_w;
    m_draw_h = large ? 480 : m_screen_h;
    m_camera.cx = static_cast<float>(m_draw_w / 2);
    m_camera.cy = static_cast<float>(m_draw_h / 2);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
    if (m_big_sprite) {
        m_big_sprite.reset();
        quelvara_base::log::warn(kUiLog, "ViewBigSpr_Start() : bank non NULL");
    }
    // The name ends at the first NUL, carriage return or closing bracket, so "a.spr)" gives
    // "a.spr". The explicit length 3 is needed because the set itself starts with a NUL. If none
    // is found, the limit of 63 characters applies.
    auto const cut = name.find_first_of(std::string_view("\0\r)", 3));
    // load_bank refuses a name that would leave the sprite folder.
    m_big_sprite = load_bank(name.substr(0, std::min<std::size_t>(cut, 63)));
}

void Engine::picture_pass(std::optional<std::span<std::uint16_t>> frame)
{
    if (frame) {
        draw_scene(*frame);
        if (m_big_sprite) {
            auto const w = static_cast<std::int32_t>(m_draw_w);
            auto const h = static_cast<std::int32_t>(m_draw_h);
            quelvara2_data::spr::Surface const surface { *frame, m_draw_w, { 0, h, 0, w } };
            m_big_sprite->draw(surface, true, w / 2, h / 2, 0);
        }
    } else if (std::all_of(m_world.work_faces.begin(), m_world.work_faces.end(), [](auto const& f) { return !f.empty(); })) {
        // A pass without a frame still sets this on camera and renderer alike. aim_at hands the
        // camera's value to zone_aim, so it can bear on later aims.
        m_camera.fpu = 2;
        m_renderer.fpu = 2;
    }
    anim_tick();
    // Animations have already ticked at this point, so they go on under the picture. There is no
    // time limit; only a click ends it.
    if (!m_input.clicked)
        return;
    reset_view_size();
    m_big_sprite.reset();
    m_input.clicked = false;
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;
}

} // namespace quelvara2_engine::engine
