// The game-2 engine's dialogue mode: opening, stopping and ending dialogues,
// the world's dialogue script and font, the dialogue's step on each tick, and
// the pass that draws the scene behind a dialogue and the dialogue over it.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/rotation.h"

#include "quelvara2_data/font_txt.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quelvara2_engine::engine {

namespace {

// Runs a dialogue from its opening to its end and draws it over the view. start_dialog goes
// through dial_open, which builds the dialogue from the scripts of the loaded world, remembers the
// current mode and switches to dialogue mode. From then on dialog_tick steps it until it reports
// its end, when end_dialog restores the mode and tells the script, while dialog_pass draws the
// scene and the dialogue for each picture. A film's dialogue is held apart, leaves the mode alone
// and is stepped and drawn together by film_dialog_pass.
constexpr std::string_view kDialogsLog = "quelvara2_engine::engine";
constexpr std::string_view kHostTarget = "quelvara2_engine::engine::host";
constexpr std::string_view kDialogFont = "QvlFT_Dialog";
constexpr std::int32_t kCharacterKind = 1;

// A face of any other size counts as not ready, and dialog_scene then paints black instead of
// drawing the view.
bool faces_ready(Faces const& faces)
{
    return std::all_of(faces.begin(), faces.end(), [](auto const& f) { return f.size() == quelvara2_data::spw::kFacePixels; });
}

} // namespace

// These dialogues use the whole screen. The distinction matters only on an 800x600 screen, where
// the others are drawn at 640x480.
bool full_screen_dialog(std::uint32_t number) { return number == 44 || (number >= 82 && number <= 88) || (number >= 187 && number <= 189); }

// ---- World texts ----

void Engine::load_dialog_texts(std::int32_t world)
{
    struct WorldCode {
        std::string_view code;
        std::uint8_t index;
    };
    // The world number less one is the index, and worlds 2 and 6 share the same code and script
    // index.
    static constexpr std::array<WorldCode, 6> kWorlds { { { "IR", 0 }, { "YU", 1 }, { "CH", 2 }, { "SH", 3 }, { "TI", 4 }, { "YU", 1 } } };
    // Both are cleared before loading, so a failed load or a world outside 1 to 6 leaves no
    // scripts of the previous world behind.
    m_dialogs.scripts.reset();
    m_dialogs.scripts_error.reset();
    if (world >= 1 && world <= 6) {
        auto const& w = kWorlds[static_cast<std::size_t>(world - 1)];
        auto loaded = dialog::DialogScript::load(m_files, dialog::DialogWorld { std::string(w.code), w.index }, m_camera.fpu);
        if (loaded)
            m_dialogs.scripts = std::move(*loaded);
        else {
            quelvara_base::log::warn(kDialogsLog, "dialog scripts: {}", dialog::message(loaded.error()));
            // Missing scripts are only logged. Any other error is kept so that dial_open can
            // return the real cause when a dialogue is asked for.
            if (loaded.error().kind != dialog::DialogErrorKind::Missing)
                m_dialogs.scripts_error = loaded.error();
        }
    }
    // The font does not depend on the world, so it is loaded once and kept. After a failure the
    // next call tries again.
    if (!m_dialogs.font) {
        auto const text = read_game_file(m_files, quelvara2_data::Folder::Loc, "Font.txt");
        if (text) {
            auto const fonts = quelvara2_data::dialog::FontTxt::parse(*text);
            m_dialogs.font = subtitle::SubtitleFont::load(m_files, fonts, kDialogFont);
            // A file read whole that lists neither the font nor the default
            // one (a text cut before them) is told: no text can be drawn.
            if (!m_dialogs.font && !text->empty() && !fonts.font(kDialogFont))
                tell_unusable(m_files, quelvara2_data::Folder::Loc, "Font.txt", text->size(), quelvara_base::Trouble::NotValid,
                    fmt::format("it lists no font {} nor QvlFT_Default", kDialogFont));
        }
        if (!m_dialogs.font)
            quelvara_base::log::warn(kDialogsLog, "loc\\Font.txt or its font missing: no subtitles");
    }
}

// ---- Opening and ending ----

void Engine::dialog_drawing_size(bool full_size)
{
    bool const large = m_screen_w == 800 && m_screen_h == 600;
    m_full_size = full_size;
    m_draw_w = full_size || !large ? m_screen_w : 640;
    m_draw_h = full_size || !large ? m_screen_h : 480;
    m_camera.cx = static_cast<float>(m_draw_w / 2);
    m_camera.cy = static_cast<float>(m_draw_h / 2);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
}

// A negative percent changes only the quiet flag and leaves the volume as it is.
void Engine::dialog_music(bool ducked, std::int32_t percent)
{
    // While a dialogue is open, music that starts plays quieter.
    m_audio.music.quiet = ducked;
    if (percent >= 0)
        music_volume_percent(percent);
}

std::expected<void, dialog::DialogError> Engine::dial_open(std::int32_t number)
{
    dialog_music(true, -1);
    auto const n = static_cast<std::uint32_t>(number);
    std::expected<dialog::Dialog, dialog::DialogError> built
        = m_dialogs.scripts ? dialog::Dialog::initialise(n, *m_dialogs.scripts, m_files, m_seed, m_camera.fpu)
                            : std::unexpected(m_dialogs.scripts_error.value_or(
                                dialog::DialogError { dialog::DialogErrorKind::Missing, "the world's dialog scripts", 0 }));
    // A failed opening undoes the quiet flag, sets the music back to 100 percent and leaves the
    // mode untouched. The drawing size is chosen from that mode.
    if (!built) {
        dialog_music(false, 100);
        dialog_drawing_size((static_cast<std::uint8_t>(m_mode) & 3) == 0);
        return std::unexpected(built.error());
    }
    // The pitch is read here, before the new drawing size changes the camera's centre and field of
    // view.
    auto ray = m_camera.ray(m_camera.cx, m_camera.cy);
    built->set_open_pitch(camera::direction_angles(m_camera.fpu, ray).second);
    m_dialogs.dialog = std::move(*built);
    // When the mode is already Dialog, the mode saved earlier is kept. Saving Dialog itself would
    // make stop_dialog return to dialogue mode with no dialogue in it.
    if (m_mode != LoopType::Dialog)
        m_dialogs.mode_before_dialog = static_cast<std::uint8_t>(m_mode);
    m_mode = LoopType::Dialog;
    dialog_drawing_size(full_screen_dialog(n));
    return {};
}

std::expected<void, dialog::DialogError> Engine::start_dialog(std::int32_t number)
{
    if (m_dialogs.dialog) {
        quelvara_base::log::warn(kDialogsLog, "SetVariables : QvlDial_start : a dialog is running");
        // Stopping the old dialogue brings back the mode it had saved, so dial_open then saves
        // that mode for the new one.
        stop_dialog();
    }
    auto opened = dial_open(number);
    dialog_music(m_dialogs.dialog.has_value(), 16);
    return opened;
}

// Can also be called with no dialogue open: the mode and drawing size then stay, but the hidden
// character and the music are still put right. The script is not told here; end_dialog does that.
void Engine::stop_dialog()
{
    // The member is emptied first, so sync_hidden below finds no dialogue and shows again the
    // character that was hidden for it.
    if (auto d = std::exchange(m_dialogs.dialog, std::nullopt)) {
        d->end(m_camera, m_voices, static_cast<std::uint32_t>(m_screen_w), static_cast<std::uint32_t>(m_screen_h));
        m_mode = static_cast<LoopType>(m_dialogs.mode_before_dialog);
        dialog_drawing_size((m_dialogs.mode_before_dialog & 3) == 0);
    }
    sync_hidden();
    dialog_music(false, 100);
}

void Engine::end_dialog()
{
    if (!m_dialogs.dialog) {
        stop_dialog();
        return;
    }
    // A click during a dialogue is recorded by click as a skip request. One still pending at the
    // end is turned into an ordinary click for the view that returns.
    if (m_dialogs.dialog->skip()) {
        m_dialogs.dialog->set_skip(false);
        m_input.clicked = true;
    }
    stop_dialog();
    // The script hears of the end last, once the dialogue is gone and the previous mode is back.
    with_script([](Script& s, script::host::Host& host) { s.dialog_ended(host); });
}

// Replaces any earlier film dialogue, even when the new one cannot be built; in that case none
// remains. A failure is only logged, with no error for the caller.
void Engine::film_dialog_open(std::int32_t number)
{
    std::optional<dialog::Dialog> built;
    if (m_dialogs.scripts)
        if (auto d = dialog::Dialog::initialise(static_cast<std::uint32_t>(number), *m_dialogs.scripts, m_files, m_seed, m_camera.fpu))
            built = std::move(*d);
    if (!built)
        quelvara_base::log::warn(kHostTarget, "cinema: dialog {} cannot be played over the film", number);
    m_dialogs.film_dialog = std::move(built);
}

// ---- The tick and the pass ----

void Engine::dialog_tick()
{
    if (m_mode != LoopType::Dialog || !m_dialogs.dialog)
        return;
    dialog::SequencerContext const context { m_files, m_camera, m_voices, m_clock.clock, static_cast<std::uint32_t>(m_screen_w),
        static_cast<std::uint32_t>(m_screen_h), m_dialogs.voice_volume, m_dialogs.master_scale };
    if (m_dialogs.dialog->tick(context))
        sync_hidden();
    else
        end_dialog();
}

// Matches the visible slots to the dialogue's list of hidden characters. The names are tried in
// order, and the first with a visible character slot has that slot hidden; later names are then
// not looked at. Anim::step passes over hidden slots, so the animation stands still meanwhile.
void Engine::sync_hidden()
{
    std::vector<std::string> const* wanted = nullptr;
    if (m_dialogs.dialog && m_dialogs.dialog->hidden())
        wanted = &*m_dialogs.dialog->hidden();
    auto& last = m_dialogs.hidden_sync;
    if (!wanted && !last)
        return;
    if (wanted && last && last->applied && last->names == *wanted)
        return;
    // The earlier slot is shown again before the search, which accepts only visible slots;
    // otherwise a character named in both lists would not be found. The bounds check covers a slot
    // list that has become shorter since.
    if (last && last->hidden && *last->hidden < m_anims.slots.size())
        m_anims.slots[*last->hidden].visible = true;
    last.reset();
    if (!wanted)
        return;
    HiddenSync now { std::nullopt, *wanted, true };
    for (auto const& name : *wanted) {
        auto id = m_defnames.id(quelvara2_data::defnames::kCharacters, name);
        if (!id)
            continue;
        auto slot = std::find_if(m_anims.slots.begin(), m_anims.slots.end(), [&](AnimSlot const& s) {
            return s.kind == kCharacterKind && s.visible && s.id >= 0 && static_cast<std::size_t>(s.id) == *id;
        });
        if (slot != m_anims.slots.end()) {
            slot->visible = false;
            now.hidden = static_cast<std::size_t>(slot - m_anims.slots.begin());
            break;
        }
    }
    // Stored even when no slot matched, so that an unchanged list is not searched again on each
    // tick.
    last = std::move(now);
}

// With a dialogue open, the player can turn the view only during a voice-over line; for other
// lines the camera is left alone here.
void Engine::dialog_frame_look()
{
    if (!m_dialogs.dialog) {
        m_look.frame(m_camera);
        return;
    }
    dialog::Line const* line = m_dialogs.dialog->current_line();
    if (line && line->kind == dialog::LineKind::VoiceOver) {
        turn_or_look();
        refresh_hovered_zone();
    }
}

// Without a frame the look, the animations and the cursor request still move on, and only the
// painting is left out. When there is no current line the picture is marked as not drawn. A cinema
// line gets no scene behind it.
void Engine::dialog_pass(std::optional<std::span<std::uint16_t>> frame)
{
    dialog_frame_look();
    dialog::Line const* line = m_dialogs.dialog ? m_dialogs.dialog->current_line() : nullptr;
    if (!line) {
        m_frame_drawn = false;
        return;
    }
    if (line->kind != dialog::LineKind::Cinema) {
        dialog_scene(frame);
        if (line->kind == dialog::LineKind::SecondVoiceOver) {
            // The player may still hold the rod and look at an object.
            m_ui_state.draws.clear();
            rod_frame();
            if (m_ui_state.overlays.any_shown())
                overlay_draw();
            if (frame)
                paint_ui(*frame, m_draw_w, m_draw_h);
        }
    }
    if (frame)
        draw_dialog_frame(*frame);
}

// Gives an inactive pick when the camera has no texel at its centre, and Anim::draw then tests
// nothing against the point.
Pick Engine::centre_pick() const
{
    if (auto t = m_camera.texel(m_camera.cx, m_camera.cy))
        return Pick { true, t->face, static_cast<std::int32_t>(t->column), static_cast<std::int32_t>(t->row) };
    return Pick {};
}

void Engine::dialog_scene(std::optional<std::span<std::uint16_t>> frame)
{
    if (!faces_ready(m_world.work_faces)) {
        if (frame)
            std::fill(frame->begin(), frame->end(), 0);
    } else {
        auto drawn = m_anims.draw(m_world.work_faces, centre_pick(), m_input.clicked && !m_input.bag_open);
        m_input.cursor_request = drawn.cursor;
        if (frame) {
            render_faces(*frame, drawn.drawn);
        } else {
            m_camera.fpu = 2;
            m_renderer.fpu = 2;
        }
        web_draw(frame);
        // The sprites were painted into the working faces, so this has to follow the rendering.
        // Without it their old positions would still be there in the next picture.
        restore(m_world.work_faces, m_world.faces, drawn.drawn);
    }
    // The animations step after drawing, so the next picture is the first to show the change. They
    // step even when the faces are not ready.
    anim_tick();
}

void Engine::draw_dialog_frame(std::span<std::uint16_t> frame)
{
    if (m_dialogs.dialog)
        draw_dialog(*m_dialogs.dialog, frame);
}

void Engine::draw_dialog(dialog::Dialog& d, std::span<std::uint16_t> frame)
{
    auto const w = static_cast<std::uint32_t>(m_renderer.width);
    auto const h = static_cast<std::uint32_t>(m_renderer.height);
    m_dialogs.depth.resize(std::size_t(w) * h);
    auto* capture = hd_dialog_capture();
    dialog::DialogDraw const context { w, h, m_clock.clock, m_dialogs.font ? &*m_dialogs.font : nullptr, capture, nullptr, m_camera.fpu,
        m_dialogs.subtitles };
    // The picture is limited to both the buffer's length and the renderer's size, so a short frame
    // is not read past its end.
    auto const picture = frame.first(std::min<std::size_t>(frame.size(), std::size_t(w) * h));
    d.draw(picture, m_dialogs.depth, context, m_seed);
    // Drawing can leave the dialogue with another precision setting. It is copied to the camera
    // and the renderer so that all three agree.
    m_camera.fpu = d.precision();
    m_renderer.fpu = m_camera.fpu;
    if (capture && capture->valid)
        hd_dialog_compose(picture);
}

// In the 640x480 picture of the 800x600 screen most builds draw a film's
// dialogue too late to be seen; the builds whose row says so show it there,
// and so does fix_film_subtitles.
bool Engine::film_dialog_shown() const
{
    bool const small_in_large = m_screen_w == 800 && m_screen_h == 600 && !m_full_size;
    return !small_in_large || m_files.build().flag_c != 0 || m_enhancements.fix(enhancements::BugFix::FilmSubtitles);
}

void Engine::film_dialog_pass(std::optional<std::span<std::uint16_t>> target)
{
    // The dialogue is taken out of the member for the length of the pass and put back on the last
    // line, whatever its current line is. It thus stays until film_dialog_open replaces it.
    auto d = std::exchange(m_dialogs.film_dialog, std::nullopt);
    if (!d)
        return;
    // Dropping the target hides the dialogue without stopping it: the sequencer, the look and the
    // scene's animations below still run.
    if (!film_dialog_shown())
        target.reset();
    dialog::SequencerContext const context { m_files, m_camera, m_voices, m_clock.clock, static_cast<std::uint32_t>(m_screen_w),
        static_cast<std::uint32_t>(m_screen_h), m_dialogs.voice_volume, m_dialogs.master_scale };
    d->sequencer(context);
    if (dialog::Line const* line = d->current_line()) {
        if (line->kind == dialog::LineKind::VoiceOver) {
            turn_or_look();
            refresh_hovered_zone();
        }
        // For these two kinds the view is drawn into the target before the dialogue. Other lines
        // go over whatever the target already holds.
        if (line->kind == dialog::LineKind::Spoken || line->kind == dialog::LineKind::VoiceOver)
            dialog_scene(target);
        if (target)
            draw_dialog(*d, *target);
    }
    m_dialogs.film_dialog = std::move(d);
}

} // namespace quelvara2_engine::engine
