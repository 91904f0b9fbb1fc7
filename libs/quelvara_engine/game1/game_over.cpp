// The game-over screen and the original error box.
#include "quelvara_engine/game1/game_over.h"

#include "quelvara_engine/game1/dialog_lines.h"
#include "quelvara_engine/game1/engine.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara_engine::ui {

// Shows the game-over picture with its voice and subtitles, and draws the error box over whatever
// frame is current. Both screens are coroutines that write into the system frame, hand over with
// next_frame and then read the input that came in. What needs no engine, such as the end of the
// wait, the box geometry and the file names, is kept in plain functions that the coroutines feed
// with values. game_over_screen makes one GameOverWait and passes it to game_over_wait_ends each
// frame, so the decisions last from call to call.
bool game_over_wait_ends(GameOverWait& w, bool with_voice, bool voice_finished, std::uint64_t elapsed_ms, bool left,
    bool right, bool escape)
{
    // The right press is handled first, so one that opens the bar also blocks an Escape from the
    // same frame. Once Escape has set asked, further right presses no longer toggle the bar.
    auto other_presses = [&] {
        if (right && !w.busy && !w.asked)
            w.bar = !w.bar;
        if (escape && !w.bow && !w.bar && !w.holding) {
            w.calm = false;
            w.asked = true;
        }
    };
    if (with_voice) {
        if (left)
            w.done = true;
        else
            other_presses();
        return voice_finished || w.done || !w.calm;
    }
    // The end is tested before the input, so a left click takes effect on the following call, one
    // frame later. Without a click the wait goes on at 4999 ms and ends at 5000.
    if (elapsed_ms >= kGameOverWaitMs || w.done)
        return true;
    if (left)
        w.done = true;
    else
        other_presses();
    return false;
}

ErrorBoxGeometry error_box_geometry(std::int32_t message_width)
{
    ErrorBoxGeometry g;
    // The message gets 20 pixels on each side, within limits that keep the box inside a 640 pixel
    // row. A message of 200 gives width 240, x0 200 and button_x 200 + 120 - 36 = 284, where 36 is
    // half the button's width.
    g.width = std::clamp(message_width + 40, 160, 620);
    g.x0 = (640 - g.width) / 2;
    g.button_x = g.x0 + g.width / 2 - 36;
    return g;
}

std::string game_over_picture(std::int32_t value) { return fmt::format("IMAGES\\GOVER{:02}.TGA", value); }

// The section is padded to four digits: section 12 with letter A gives "WAV\QVA0012A.APC".
std::string game_over_voice(std::int32_t section, char letter) { return fmt::format("WAV\\QVA{:04}{}.APC", section, letter); }

} // namespace quelvara_engine::ui

namespace quelvara_engine::engine {

namespace {

constexpr char kDialogTarget[] = "quelvara_engine::dialog";
constexpr std::int32_t kArrowSprite = 6;

// Clips to the frame first, so a rectangle partly outside writes only its visible part, and for
// one fully outside the loops do not run.
void fill_rect(std::span<std::uint16_t> frame, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint16_t colour)
{
    std::int32_t x1 = std::max(x, 0), y1 = std::max(y, 0);
    std::int32_t x2 = std::min(x + w, sys::kWidth), y2 = std::min(y + h, sys::kHeight);
    for (std::int32_t r = y1; r < y2; ++r)
        for (std::int32_t c = x1; c < x2; ++c)
            frame[static_cast<std::size_t>(r) * sys::kWidth + static_cast<std::size_t>(c)] = colour;
}

struct PressFlags {
    bool left = false;
    bool right = false;
    bool escape = false;
};

// Empties the event queue and folds it into one flag per kind, so several presses within a frame
// count once. Any button other than 0 counts as the right one.
PressFlags read_presses(sys::Sys& sys)
{
    PressFlags f;
    while (auto e = sys.poll_event_paired()) {
        auto const& in = e->first;
        if (in.tag == sys::Input::Tag::Press)
            (in.button == 0 ? f.left : f.right) = true;
        else if (in.tag == sys::Input::Tag::KeyDown && in.key == sys::Key::of(sys::Key::Tag::Escape))
            f.escape = true;
    }
    return f;
}

} // namespace

hd::ProgramFace const& Engine::text_face()
{
    // The face is made on the first call and kept, so later calls return the same object.
    if (!m_text_face)
        m_text_face.emplace(hd::ProgramFace::make_default());
    return *m_text_face;
}

Task<void> Engine::error_box(std::string text)
{
    emit(event::ErrorBox { text });
    auto const& font = text_face();
    // A copy of the frame as it was. Each redraw starts from it, which keeps the moving pointer
    // from leaving a trail, and it is put back when the box closes.
    ui::Picture under = m_sys->frame;
    auto g = ui::error_box_geometry(font.width(text));
    // Drops input queued before the box appeared, which could otherwise close it unseen.
    while (m_sys->poll_event()) { }
    for (;;) {
        if (m_sys->stop)
            break;
        m_sys->frame = under;
        auto& frame = m_sys->frame;
        fill_rect(frame, g.x0, g.y0, g.width, g.height, 0x0000);
        // One pixel smaller on each side, so the first rectangle remains as a border; the button
        // is drawn the same way.
        fill_rect(frame, g.x0 + 1, g.y0 + 1, g.width - 2, g.height - 2, 0xC618);
        font.draw(frame, sys::kWidth, sys::kHeight, text, g.x0 + 20, g.y0 + 14, g.width - 30, 0);
        fill_rect(frame, g.button_x, g.button_y, g.button_width, g.button_height, 0x0000);
        fill_rect(frame, g.button_x + 1, g.button_y + 1, g.button_width - 2, g.button_height - 2, 0xDEFB);
        // Centres the label in the 72 pixel button: a label 20 wide starts 26 pixels in.
        font.draw(frame, sys::kWidth, sys::kHeight, "OK", g.button_x + (72 - font.width("OK")) / 2, g.button_y + 4, 72, 0);
        // The arrow is sprite 6, so at least seven must be loaded; with fewer, the box works
        // without a drawn pointer.
        if (m_ui.cursor_sprites.size() >= 7)
            ui::draw_sprite(frame, m_ui.cursor_sprites[kArrowSprite], m_sys->pointer_x, m_sys->pointer_y);
        co_await m_sys->next_frame();
        bool click = false;
        bool key = false;
        while (auto e = m_sys->poll_event()) {
            if (e->tag == sys::Input::Tag::Press && e->button == 0)
                click = true;
            if (e->tag == sys::Input::Tag::KeyDown
                && (e->key == sys::Key::of(sys::Key::Tag::Enter) || e->key == sys::Key::of(sys::Key::Tag::Space)))
                key = true;
        }
        std::int32_t px = m_sys->pointer_x, py = m_sys->pointer_y;
        // The right and lower edges are exclusive, matching the pixels that fill_rect covers.
        bool on_button = px >= g.button_x && px < g.button_x + 72 && py >= g.button_y && py < g.button_y + 22;
        if (key || (click && on_button))
            break;
    }
    m_sys->frame = under;
    // Waits until the buttons are released and drops the events, so the click that closed the box
    // does not act on the screen below. A stop ends the wait even with a button held.
    while ((m_sys->left_held || m_sys->right_held) && !m_sys->stop) {
        while (m_sys->poll_event()) { }
        co_await m_sys->next_frame();
    }
    while (m_sys->poll_event()) { }
}

Task<void> Engine::game_over_screen(scripts::GameOverRequest request, SubtitleLayout layout)
{
    char const letter = request.letter;
    // Without text there is neither a voice nor a wait: the picture is put up for one frame and
    // the screen ends.
    bool const has_text = request.text && !request.text->empty();
    stop_ambient();
    // The narrator's voice.
    std::optional<audio::Pcm> voice;
    if (has_text)
        voice = co_await dialog::line_voice(*this, ui::game_over_voice(request.section, letter));
    std::optional<std::uint64_t> voice_id;
    // Reads *voice, so it may be called only when a voice was loaded. It sets voice_id, which
    // later tells whether the voice has been started.
    auto start_voice = [&] {
        voice_id = m_sys->mixer.play(*voice, false, std::min<std::uint8_t>(m_settings.voices_volume, 127), 0);
        emit(event::Voice { ui::game_over_voice(request.section, letter) });
    };
    if (voice && m_game->build().early_game_over_voice)
        start_voice();
    if (m_story.vars.get("newsound") != 0)
        m_music.fade_out_new_sound(m_settings.effects_volume);
    std::string picture_path = ui::game_over_picture(request.value);
    auto bytes = co_await read(picture_path);
    std::optional<quelvara_data::sprite::Tga15> tga;
    if (bytes) {
        if (auto read = quelvara_data::sprite::read_tga15(*bytes))
            tga = std::move(*read);
    }
    // A missing file and one that cannot be decoded both end here. A voice started early has to be
    // stopped, since the wait that normally stops it is never reached.
    if (!tga) {
        quelvara_base::log::warn(kDialogTarget, "game over: cannot load {}", picture_path);
        if (voice_id)
            m_sys->mixer.stop(*voice_id);
        co_return;
    }
    // The picture is copied row by row from the top left because its width may differ from the
    // frame's. A larger one is cropped, and a smaller one leaves the rest at zero.
    ui::Picture picture(sys::kFramePixels, 0);
    for (std::size_t r = 0; r < std::min<std::size_t>(tga->height, sys::kHeight); ++r)
        std::copy_n(tga->pixels.begin() + static_cast<std::ptrdiff_t>(r * tga->width), std::min<std::size_t>(tga->width, sys::kWidth),
            picture.begin() + static_cast<std::ptrdiff_t>(r * sys::kWidth));
    if (has_text && (m_settings.subtitles || (m_game->build().forced_subtitles && m_settings.subtitle_state < 2))) {
        // The narrator's text in the dialogues' layout: the bitmap font cuts
        // the engine's subtitle buffer, the vector font the text; at HD the
        // rows also go to the sharp text layer over the picture.
        hd::Subtitler const* subtitler = layout ? co_await layout() : nullptr;
        // Declared outside the branch below because subtitler may point into it until the rows
        // have been shown.
        std::optional<hd::Subtitler> latin;
        if (!subtitler) {
            latin = hd::Subtitler::vector(2, 0, hd::TextCodePage::Windows1252,
                std::make_shared<hd::SubtitleFont>(hd::SubtitleFont::make_default()));
            subtitler = &*latin;
        }
        dialog::show_subtitles(*this, *subtitler, dialog::Dialogs::subtitle_rows(*this, *subtitler, *request.text), picture);
    }
    m_sys->frame = picture;
    co_await m_sys->next_frame();

    // The values follow the field order of GameOverWait. A menu request that was already seen
    // gives asked false and calm false, so a wait with a voice ends on its first call.
    ui::GameOverWait wait { m_media.bow_mode, m_bar.bar_open, m_story.vars.get("objetenmain") != 0, m_story.script_running, m_ui.menu_request && !m_ui.menu_request_seen,
        !m_ui.menu_request, false };
    if (voice) {
        if (!voice_id)
            start_voice();
        auto const id = *voice_id;
        while (!stop_or_exit()) {
            auto f = read_presses(*m_sys);
            poll_view_keys(f.left);
            // The elapsed time is passed as 0 because the rules do not read it when there is a
            // voice.
            if (ui::game_over_wait_ends(wait, true, !m_sys->mixer.is_playing(id), 0, f.left, f.right, f.escape))
                break;
            co_await m_sys->next_frame();
        }
        m_sys->mixer.stop(id);
    } else if (has_text) {
        // Counted from after the first frame with the picture, so loading time does not shorten
        // the wait.
        std::uint64_t const shown = m_sys->time;
        while (!stop_or_exit()) {
            auto f = read_presses(*m_sys);
            poll_view_keys(f.left);
            if (ui::game_over_wait_ends(wait, false, false, m_sys->time - shown, f.left, f.right, f.escape))
                break;
            co_await m_sys->next_frame();
        }
    }
    // The wait changed only its own copy of the flags, so the engine's are cleared here to keep an
    // open bar or an old menu request from carrying over.
    m_bar.bar_open = false;
    m_ui.right_press_latch = false;
    m_ui.menu_request = false;
}

} // namespace quelvara_engine::engine
