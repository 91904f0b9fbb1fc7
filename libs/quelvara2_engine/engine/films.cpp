// The game-2 engine's full-screen films: starting one in the film mode, one
// frame a tick drawn centred with the transition sprites over it, a click
// that skips it, its separate sound track on voice 2, the intro chain, and
// the return to the mode before the film with the script told.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/film/film_file.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara2_engine::engine {

namespace {

constexpr std::string_view kFilmsLog = "quelvara2_engine::engine";
// Film sound tracks play on this voice.
constexpr std::size_t kFilmVoice = 2;
// The largest sprite drawn over a film.
constexpr std::uint16_t kMaxSpriteWidth = 640;
constexpr std::uint16_t kMaxSpriteHeight = 480;

using Video = quelvara_codecs::hnm::HnmVideo<std::uint16_t>;

} // namespace

// ---- Starting ----

bool Engine::start_video(std::string_view name)
{
    if (m_mode == LoopType::Video) {
        quelvara_base::log::warn(kFilmsLog, "QvlHnm_start({}) : deja en QvlMain_loop_HNM", name);
        emit(event::Film { std::string(name), event::FilmStep::Refused });
        return false;
    }
    music_drain();
    std::optional<Video> video;
    if (!stays_in_folder(name)) {
        quelvara_base::log::warn(kFilmsLog, "{}: a name that leaves its folder, not read", name);
    } else if (auto located = m_files.locate_shared(quelvara2_data::Folder::Hnm, name)) {
        if (auto source = film_file::open(located->second, located->first)) {
            if (auto opened = Video::open(source->data(), {}, false))
                video.emplace(std::move(*opened));
            else
                quelvara_base::log::info(kFilmsLog, "{}: {}", name, opened.error().message());
        }
    }
    if (!video) {
        quelvara_base::log::info(kFilmsLog, "{}: no video, a cut", name);
        if (!m_dialogs.dialog)
            music_volume_percent(100);
        emit(event::Film { std::string(name), event::FilmStep::Cut });
        return false;
    }

    // The place sounds glide over the film's frames.
    place_sounds_film_start(video->frame_count());

    if (m_film.film_sound_on)
        film_track_play();

    auto first = video->next_frame();
    bool const ended = !first || !*first || video->frames_decoded() >= video->frame_count();
    if (auto& track = video->sound_track())
        track->samples.clear();
    m_film.video = std::move(video);
    m_film.film_name = std::string(name);
    m_film.film_tick = m_clock.tick_count;
    m_film.film_frame = 0;
    m_film.film_ended = ended;
    m_film.mode_before_film = m_mode;
    enter_mode(LoopType::Video);
    music_drain();
    quelvara_base::log::info(kFilmsLog, "video {}: {} x {}, {} frames", name, m_film.video->width(), m_film.video->height(),
        m_film.video->frame_count());
    emit(event::Film { std::string(name), event::FilmStep::Started });
    return true;
}

void Engine::start_intro()
{
    m_film.intro_running = true;
    std::uint32_t const n = m_film.intro_number;
    music_frame();
    auto const track = fmt::format("intro{:02}.apc", n);
    if (!load_film_track(track))
        quelvara_base::log::info(kFilmsLog, "{}: no sound track", track);
    if (start_video(fmt::format("intro{:02}.hnm", n))) {
        m_film.intro_number = n + 1;
        return;
    }
    m_film.intro_running = false;
    m_film.intro_number = 1;
    // The track of a film that did not start would otherwise play with the
    // next film.
    if (std::exchange(m_film.film_sound_on, false))
        film_track_free();
}

bool Engine::load_film_track(std::string_view name)
{
    // The track goes into the sound table, in the slot of the script's
    // sound; one loaded for a film that never started leaves the table
    // first, so that unplayed tracks cannot fill it.
    if (std::exchange(m_film.film_sound_on, false))
        film_track_free();
    m_audio.done_sound = table_load(name, 0, 0);
    m_film.film_sound_on = m_audio.done_sound != kNoSound;
    return m_film.film_sound_on;
}

void Engine::film_track_play() { sound_play(m_audio.done_sound, kFilmVoice); }

void Engine::film_track_free() { sound_free(m_audio.done_sound, kFilmVoice); }

// ---- The film mode ----

void Engine::enter_mode(LoopType mode)
{
    m_mode = mode;
    m_full_size = (static_cast<std::uint8_t>(mode) & 3) == 0;
    bool const large = m_screen_w == 800 && m_screen_h == 600;
    m_draw_w = large && !m_full_size ? 640 : m_screen_w;
    m_draw_h = large && !m_full_size ? 480 : m_screen_h;
    m_camera.cx = static_cast<float>(m_draw_w / 2);
    m_camera.cy = static_cast<float>(m_draw_h / 2);
    m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
}

void Engine::advance_film()
{
    auto& video = *m_film.video;
    auto next = video.next_frame();
    if (auto& track = video.sound_track())
        track->samples.clear();
    if (!next || !*next) {
        if (!next)
            quelvara_base::log::info(kFilmsLog, "{}: {}", m_film.film_name, next.error().message());
        m_film.film_ended = true;
        return;
    }
    m_film.film_frame = video.frames_decoded() - 1;
    if (video.frames_decoded() >= video.frame_count())
        m_film.film_ended = true;
}

void Engine::video_pass(std::optional<std::span<std::uint16_t>> frame)
{
    if (!m_film.video) {
        reset_view_size();
        return;
    }
    bool const ticked = m_film.film_tick != m_clock.tick_count;
    if (ticked) {
        music_frame();
        if (!m_film.video)
            return;
        m_film.film_tick = m_clock.tick_count;
        if (!m_film.film_ended)
            advance_film();
    }
    // Within a tick a film dialogue keeps the picture it drew over the frame.
    if (frame && (ticked || !m_dialogs.film_dialog)) {
        draw_video(*frame);
        m_output.hd.frame_has_film = true;
    }
    if (!ticked)
        return;
    film_dialog_pass(frame);
    if (m_film.film_ended || m_input.clicked || m_input.double_click) {
        // The click that skips the film is used up here: it does not reach
        // the view the film returns to.
        if (m_input.clicked || m_input.double_click) {
            m_input.click_pending = false;
            m_input.double_click = false;
        }
        finish_video();
    } else {
        place_sounds_video_frame();
    }
}

std::vector<std::size_t> Engine::transition_sprites_drawn(std::uint32_t frame) const
{
    std::vector<std::size_t> drawn;
    for (std::size_t i = 0; i < m_transition_banks.size(); ++i) {
        auto const& bank = m_transition_banks[i];
        if (frame >= bank.count())
            continue;
        auto info = bank.info(frame);
        if (info && info->width <= kMaxSpriteWidth && info->height <= kMaxSpriteHeight)
            drawn.push_back(i);
    }
    return drawn;
}

void Engine::draw_video(std::span<std::uint16_t> picture)
{
    if (!m_film.video)
        return;
    auto const& video = *m_film.video;
    std::uint64_t const w = m_renderer.width;
    std::uint64_t const h = m_renderer.height;
    film_file::draw_frame(video.frame(), video.width(), video.height(), picture, w, h);
    quelvara2_data::spr::Surface const surface { picture, static_cast<std::size_t>(w),
        { 0, static_cast<std::int32_t>(h), 0, static_cast<std::int32_t>(w) } };
    for (auto i : transition_sprites_drawn(m_film.film_frame))
        m_transition_banks[i].draw(surface, false, 0, 0, m_film.film_frame);
}

// ---- Finishing ----

void Engine::end_video()
{
    if (m_film.video)
        finish_video();
}

void Engine::finish_video()
{
    bool const skipped = m_input.clicked;
    m_input.clicked = false;
    m_transition_banks.clear();
    std::optional<Video> video = std::exchange(m_film.video, std::nullopt);
    std::string const name = std::exchange(m_film.film_name, {});
    std::uint32_t const shown = video ? m_film.film_frame + 1 : 0;
    enter_mode(video ? m_film.mode_before_film : LoopType::Warp);
    video.reset();
    if (std::exchange(m_film.film_sound_on, false)) {
        film_track_free();
        m_transition_sound.reset();
    }
    m_film.film_finished = true;
    emit(event::Film { name, skipped ? event::FilmStep::Skipped : event::FilmStep::Finished, shown });
    if (m_film.intro_running)
        start_intro();
    else
        place_sounds_after_video();
    if (auto d = std::exchange(m_dialogs.film_dialog, std::nullopt))
        d->remove(m_voices);
    music_drain();
    with_script([](Script& s, script::host::Host& host) { s.resume_if_pending(host); });
}

} // namespace quelvara2_engine::engine
