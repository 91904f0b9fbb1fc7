// Dialogue playback of game 3: the start, each line with its voice, body
// film and lip sync, the per-frame rendering of the dialogue picture with
// the speaker's head and subtitle, and the close that hands control back to
// the view and the script.
#include "quelvara3_engine/dialog/playback.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara3_engine/core/game.h"
#include "quelvara3_engine/dialog/tables.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <numbers>

namespace quelvara3_engine::dialog {

// Runs a dialogue from its start to its close around the state in m_dialog_play.running.
// start_dialog fills that state and fetches the first line; dialog_frame then takes clicks and
// advances the dialogue on its ticks, and composes the screen from the kept picture. next_line
// prepares voice, film and lip sync, and its false at the end of the lines is what leads to
// close_dialog. A voice-over keeps the view's own picture and goes without film, head and speaker
// changes.
std::pair<std::uint32_t, std::uint32_t> dialog_size(std::int32_t warp_res)
{
    return warp_res == 1024 ? std::pair { 800u, 600u } : std::pair { 640u, 480u };
}

// The sample count covers all channels together: 88200 samples in stereo at 22050 Hz last 2
// seconds. The replaced zeros keep the divisions finite.
double voice_seconds(std::size_t samples, std::uint16_t channels, std::uint32_t rate)
{
    double const c = channels == 0 ? 1.0 : double(channels);
    double const r = rate < 2 ? 1.0 : double(rate);
    return double(samples) / c / r;
}

} // namespace quelvara3_engine::dialog

namespace quelvara3_engine::core {

namespace {

constexpr std::string_view kPlaybackLog = "quelvara3_engine::game";
constexpr float kHalfTurn = std::numbers::pi_v<float>;

std::string backslashed(std::string path)
{
    std::ranges::replace(path, '/', '\\');
    return path;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return quelvara_base::ascii_lower(x) == quelvara_base::ascii_lower(y); });
}

// Clamps a 64-bit side where a plain cast would keep its low bits.
std::uint32_t side(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFF)); }

} // namespace

void Game::start_dialog(std::int32_t n, bool voice_over)
{
    // The subtitle and the voices are cleared even when the start is refused just below.
    m_subtitles.current.reset();
    voices_clear();
    if (m_dialog_play.running) {
        note(quelvara_base::log::Level::Warn, "QvlDial_Start({}) : dialogue deja initialise", n);
        return;
    }
    // The tables are loaded at the first dialogue and kept; everything after this line relies on
    // m_dialogs being set.
    if (!m_dialogs)
        load_dialogs(m_world);
    m_dialogs->set_video_folder(m_startup.config.warp_res == 1024 ? "HNM800" : "HNM640");
    // Opening draws the cameras of the lines, so it has to come before next_line, which puts the
    // camera into the film's name.
    m_dialogs->open(n, voice_over, m_seed);
    auto const lines = m_dialogs->entries().find(n);
    if (lines == m_dialogs->entries().end() || lines->second.empty()) {
        note(quelvara_base::log::Level::Warn, "CDialogue::Open() : le dialogue {} n'existe pas", n);
        // A lacking dialogue is still started. next_line finds no line, and the first tick of
        // dialog_frame closes it, so the script gets its close_interrupt all the same.
        m_dialogs->tell_lacking(n);
    }

    std::uint64_t width = m_view_w;
    std::uint64_t height = m_view_h;
    if (!voice_over) {
        auto const [w, h] = dialog::dialog_size(m_startup.config.warp_res);
        // The head cache needs its size before perform() below asks for a head.
        m_dialog_play.heads.resize(w, h);
        width = w;
        height = h;
    }
    dialog::Running run;
    run.surface = std::move(m_dialog_play.spare_picture);
    // The picture takes the depth of the game's surface, which the later copies between the two
    // compare before they run.
    run.surface.remake(m_surface.is32(), static_cast<std::size_t>(width * height));
    run.width = width;
    run.height = height;
    run.dialog = n;
    // The field of view and the mode are saved before dialog_camera and the switch to Mode::Dialog
    // change them; close_dialog puts both back.
    run.saved_fov = m_dialog_play.fov;
    run.voice_over = voice_over;
    run.previous_mode = static_cast<std::uint8_t>(m_mode);
    m_dialog_play.running = std::move(run);
    m_look.yaw_speed = 0.0f;
    m_look.pitch_speed = 0.0f;

    // run.speaker is still empty here, so the first tick with a named speaker goes through
    // dialog_speaker_change.
    if (next_line())
        perform();
    m_mode = Mode::Dialog;
    if (!voice_over)
        dialog_camera();
}

bool Game::next_line()
{
    m_audio.stop(dialog::kVoiceChannel);
    tr("Stop");
    auto& run = m_dialog_play.running;
    if (!run)
        return false;
    run->voice_playing = false;
    run->line += 1;
    if (!m_dialogs)
        return false;
    auto const lines = m_dialogs->entries().find(run->dialog);
    std::size_t const count = lines == m_dialogs->entries().end() ? 0 : lines->second.size();
    // The sign is tested before the cast, which would turn a negative line into a huge one. Lines
    // are expected to run from 1 to the count: a missing number ends the dialogue there.
    if (run->line < 0 || static_cast<std::uint64_t>(run->line) > count)
        return false;
    auto const* entry = m_dialogs->entry(run->dialog, run->line);
    if (!entry)
        return false;

    dialog::Perso const* perso = m_dialogs->perso(entry->perso);
    std::string const voice = fmt::format("loc/voix/{}/{}/{}.apc", m_startup.text_language(), m_dialogs->world(), entry->voice);
    std::string const film = dialog::body_film_path(m_dialogs->video_folder(), m_dialogs->world(), perso ? perso->mesh : std::string(),
        entry->stand, entry->camera);

    // A film already open under the same name goes on playing across lines instead of starting
    // again. One that failed to open leaves no body, so the next line tries anew.
    if (!run->voice_over && !(run->body && same_ignoring_case(run->body->name(), film))) {
        std::optional<dialog::BodyVideo> body;
        if (auto bytes = m_files.read(film))
            body = dialog::BodyVideo::open_depth(film, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), m_surface.is32());
        tr(fmt::format("VideoOpen({})", backslashed(film)));
        run->body = std::move(body);
    }

    auto const pcm = sound(voice);
    bool playing = false;
    double end = 0.0;
    // Without samples playing stays false, and perform() does not advance by itself: the line
    // stays until a click.
    if (pcm && pcm->samples) {
        float const gain = volume(m_startup.config.voices_volume);
        m_audio.play(dialog::kVoiceChannel, pcm->rate, pcm->channels, pcm->samples, false, { gain, gain });
        playing = true;
        // The end is computed from the clock and not asked of the mixer; perform() compares the
        // same clock with it.
        end = m_clock.now + dialog::voice_seconds(pcm->samples->size(), pcm->channels, pcm->rate);
    }
    std::optional<lipsync::LipSync> lip;
    // Lip sync needs both the character's weights and the samples; a voice-over shows no head and
    // gets none.
    if (!run->voice_over && perso && pcm && pcm->samples) {
        auto const& samples = *pcm->samples;
        auto const count = static_cast<std::uint32_t>(std::min<std::size_t>(samples.size(), 0xFFFFFFFF));
        lip.emplace(quelvara2_engine::camera::kFpuTowardZero, samples, count, perso->weights, perso->smooth, perso->stretch,
            lipsync::gw08(quelvara2_engine::camera::kFpuTowardZero, perso->global_weight));
    }
    tr(fmt::format("LoadSfx({})", backslashed(voice)));
    tr(fmt::format("Play({})", backslashed(voice)));

    run->voice_playing = playing;
    run->voice_end = end;
    run->frame = 0;
    run->lip_sync = std::move(lip);
    // Taken from the same clock value as voice_end, so the mouth and the end of the voice count
    // from one instant.
    run->line_start = m_clock.now;
    return true;
}

// False means that no dialogue runs or that the voice has ended with no line after it;
// dialog_frame closes on it.
bool Game::perform()
{
    auto& run = m_dialog_play.running;
    if (!run)
        return false;
    if (run->voice_playing) {
        bool const still = m_clock.now < run->voice_end;
        tr(fmt::format("IsPlaying->{}", still ? 1 : 0));
        if (!still && !next_line())
            return false;
    }
    if (run->voice_over) {
        (void)draw_warp_only();
        // The drawn view is kept so that dialog_frame can put it back on frames without a tick.
        if (m_surface.is32() == run->surface.is32() && m_surface.size() == run->surface.size())
            run->surface = m_surface;
        return true;
    }

    // The panorama behind the speaker at the dialogue size.
    auto const w = side(run->width);
    auto const h = side(run->height);
    // The optical centre follows the dialogue picture, 320 and 240 for 640 × 480; close_dialog
    // sets it back to the view's.
    m_camera.cx = static_cast<float>(w / 2);
    m_camera.cy = static_cast<float>(h / 2);
    m_camera.set_fov(w, h, m_dialog_play.fov);
    if (px::complete(m_faces) && px::is32(m_faces) == run->surface.is32()) {
        // The camera's fpu state is lent to the renderer and taken back, so what the drawing
        // changes in it carries on in the camera.
        m_draw.renderer.fpu = m_camera.fpu;
        render_faces(m_faces, m_camera.matrix(), m_camera, run->surface, w, h);
        m_camera.fpu = m_draw.renderer.fpu;
    }

    if (run->body) {
        run->frame = run->body->draw_next(run->surface, run->width, run->height);
        tr(fmt::format("VideoFrame(#{})", run->frame));
    } else {
        // Without a film the counter still rises, so the head's pose goes on moving.
        run->frame += 1;
    }
    tr(fmt::format("HeadStep({})", run->frame));

    if (m_dialogs) {
        if (auto const* entry = m_dialogs->entry(run->dialog, run->line)) {
            if (dialog::Head* h = head(entry->perso, entry->stand)) {
                // Eyes and pose advance here, once per perform(); the mouth is set in draw_head at
                // every drawn frame.
                h->eyes_q3(m_seed);
                h->pose(static_cast<std::int32_t>(std::min<std::uint32_t>(run->frame, 0x7FFFFFFF)));
            }
        }
    }
    return true;
}

void Game::dialog_speaker_change(dialog::Entry const& entry)
{
    auto& run = *m_dialog_play.running;
    show_hidden();
    // Read before run.speaker is overwritten, as the turn back depends on who spoke before.
    bool const was_player = dialog::Dialogs::is_player(run.speaker);
    if (dialog::Dialogs::is_player(entry.perso)) {
        dialog_camera();
        run.speaker = entry.perso;
        ev("Turn");
        m_camera.yaw(kHalfTurn);
        return;
    }
    dialog_camera();
    // Passing from the player to someone else takes a half turn, except when that character is
    // staged.
    if (was_player && !dialog::is_staged(entry.perso)) {
        ev("Turn");
        m_camera.yaw(kHalfTurn);
    }
    run.speaker = entry.perso;
    dialog::Perso const* perso = m_dialogs ? m_dialogs->perso(entry.perso) : nullptr;
    if (!perso || !m_defnames)
        return;
    // A character may carry several names; those without a definition are skipped and each of the
    // others is hidden for its line.
    for (auto const& text : perso->id_texts) {
        auto const id = m_defnames->id(0, text);
        if (!id)
            continue;
        auto const character = static_cast<std::int32_t>(std::min<std::size_t>(*id, 0x7FFFFFFF));
        remember_speaker(character);
        tr(fmt::format("AnimHide({})", character));
        m_anims.slots.hide(character, place_anim::kCharacter, m_clock.now);
    }
}

void Game::dialog_frame()
{
    // The tick is consumed once. Calls without one skip the advance and draw the last picture
    // again, where the mouth still follows the clock.
    if (std::exchange(m_clock.tick_dialog, false)) {
        if (m_click) {
            // Both flags are dropped, so one click moves on by one line.
            m_click = false;
            m_double_click = false;
            if (!next_line()) {
                close_dialog();
                return;
            }
        }
        if (!perform()) {
            close_dialog();
            return;
        }
        auto const& run = *m_dialog_play.running;
        // Looked up after perform(), which may itself have moved to the next line.
        auto const* entry = m_dialogs ? m_dialogs->entry(run.dialog, run.line) : nullptr;
        if (!entry) {
            close_dialog();
            return;
        }
        // The picture just made was seen by the camera of the former speaker, so it is made again
        // after the change; the screen gets it at the next call.
        if (!run.voice_over && entry->perso != run.speaker) {
            dialog::Entry const line = *entry;
            dialog_speaker_change(line);
            (void)perform();
            return;
        }
    }

    tr("Render");
    auto& run = m_dialog_play.running;
    if (!run)
        return;
    if (run->voice_over) {
        if (m_surface.is32() == run->surface.is32() && m_surface.size() == run->surface.size())
            m_surface = run->surface;
    } else if (run->width == m_view_w && run->height == m_view_h && m_view_w != 0 && m_view_h != 0 && run->surface.is32() == m_surface.is32()
        && run->surface.size() == m_surface.size() && run->surface.size() / m_view_w >= m_view_h) {
        // A picture of the view's size scales to itself: the head is drawn
        // straight into the frame, one copy of the picture fewer.
        m_surface = run->surface;
        // The head goes on the copy and not into run->surface, which stays without one so that the
        // next frame can draw another mouth over it.
        draw_head(m_surface);
    } else {
        px::Surface& picture = m_dialog_play.frame_picture;
        picture = run->surface;
        draw_head(picture);
        // Equal depths are what makes the matching p32() or p16() of m_surface valid to
        // dereference below.
        if (picture.is32() == m_surface.is32() && m_view_w != 0 && m_view_h != 0) {
            if (auto const* from = picture.p32())
                dialog::scale_nearest<std::uint32_t>(*from, run->width, run->height, *m_surface.p32(), m_view_w, m_view_h);
            else if (auto const* from16 = picture.p16())
                dialog::scale_nearest<std::uint16_t>(*from16, run->width, run->height, *m_surface.p16(), m_view_w, m_view_h);
        }
    }

    // Printed after the scaling, so the text is laid out in the view's pixels whatever the
    // dialogue size.
    if (m_startup.config.sub_title_on && m_dialogs) {
        if (auto const* entry = m_dialogs->entry(run->dialog, run->line)) {
            text::Texts const& t = texts();
            auto const w = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_w, INT32_MAX));
            auto const h = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_h, INT32_MAX));
            using text::TextBox;
            TextBox const shadow { 9, 11, 21, 19, TextBox::Left, TextBox::Bottom };
            TextBox const front { 10, 10, 20, 20, TextBox::Left, TextBox::Bottom };
            // The black copy comes first and the white one covers it, leaving a one-pixel edge as
            // the shadow.
            for (auto const& [box, colour] : { std::pair { shadow, 0x000000u }, std::pair { front, 0xFFFFFFu } }) {
                if (auto* p32 = m_surface.p32())
                    t.print(*p32, w, h, text::Default, entry->text, box, colour);
                else if (auto* p16 = m_surface.p16())
                    t.print(*p16, w, h, text::Default, entry->text, box, colour);
            }
        }
    }
    flip_texts();
}

void Game::close_dialog()
{
    m_audio.stop(dialog::kVoiceChannel);
    show_hidden();
    // The state is taken out at once, so the script called at the end finds no dialogue running
    // and may start another, which start_dialog would otherwise refuse.
    auto run = std::exchange(m_dialog_play.running, std::nullopt);
    if (!run)
        return;
    m_dialog_play.spare_picture = std::move(run->surface);
    // A dialogue that ends on the player's line is still turned around, and this second half turn
    // brings the camera back.
    if (!run->voice_over && dialog::Dialogs::is_player(run->speaker)) {
        ev("Turn");
        m_camera.yaw(kHalfTurn);
    }
    m_dialog_play.fov = run->saved_fov;
    auto const w = side(m_view_w);
    auto const h = side(m_view_h);
    m_camera.cx = static_cast<float>(w / 2);
    m_camera.cy = static_cast<float>(h / 2);
    m_camera.set_fov(w, h, m_dialog_play.fov);
    m_mode = static_cast<Mode>(run->previous_mode);
    // The click that ended the dialogue must not act in the restored mode.
    m_click = false;
    tr("CloseInterrupt");
    with_script([](Script& s, host::Host& h) { s.close_interrupt(h); });
}

// The result is false whether or not the dialogue could start.
bool Game::dial_start_q3(std::int32_t dialogue, bool voice_over)
{
    start_dialog(dialogue, voice_over);
    return false;
}

} // namespace quelvara3_engine::core
