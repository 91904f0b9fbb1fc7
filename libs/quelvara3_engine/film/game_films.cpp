// Game 3's HNM films in the engine: starting a film (intro, cinematic or
// travel film), the film frame of modes Intro and Video with its sound,
// caption cues and fading caption, ending a film, and the intro sequence.
#include "quelvara3_engine/core/game.h"

#include "quelvara2_engine/film/film_file.h"
#include "quelvara3_data/cine_txt.h"
#include "quelvara3_engine/core/cube.h"
#include "quelvara3_engine/film/stretch.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::core {

namespace {

using quelvara_base::log::Level;
namespace cine_txt = quelvara3_data::cine_txt;

// The fade-out step of a cinematic's caption, per film frame.
constexpr float kCaptionFadeOut = 0.02f;

// Unpacks a colour whose lowest byte comes first: 0x00FF8040 gives { 0x40, 0x80, 0xFF }. The top
// byte is ignored.
std::array<std::uint8_t, 3> windows_rgb(std::uint32_t colour)
{
    return { std::uint8_t(colour & 255), std::uint8_t(colour >> 8 & 255), std::uint8_t(colour >> 16 & 255) };
}

} // namespace

// ---- Starting and ending ----

bool Game::start_video(std::string_view name, std::int32_t rate, bool held, Mode return_mode, std::vector<travel::BankRef> banks)
{
    // The steps that can fail come before any change of state, so a false return leaves the mode,
    // the film channel and a film already playing as they were.
    auto source = quelvara2_engine::film_file::open(m_files.source(), quelvara3_data::Q3Files::datas_path(name));
    if (!source) {
        note(Level::Warn, "{}", film::CinemaError::not_found(name).message());
        return false;
    }
    auto const slash = name.rfind('/');
    std::string_view const film_name = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // The film is decoded in the screen's own depth, because draw_film_frame() draws only when the
    // two agree.
    auto cinema = film::Cinema::open_depth(film_name, source->bytes, rate, m_surface.is32());
    if (!cinema) {
        note(Level::Warn, "{}", cinema.error().message());
        return false;
    }
    // The channel must exist before video_step() below pushes the first samples into it. A silent
    // film leaves the channel alone.
    if (auto const sound = cinema->sound()) {
        float const gain = film::film_gain(m_startup.config.global_volume, is_2004());
        Channel stream;
        stream.rate = sound->rate;
        stream.channels = std::max<std::uint16_t>(sound->channels, 1);
        stream.gains = { gain, gain };
        m_audio.put(channel::kFilm, std::move(stream));
    }
    // A film still playing is dropped here without end_video(), so its return mode is not applied.
    m_films.playing.reset();
    m_films.playing.emplace(film::Playing {
        .cinema = std::move(*cinema),
        .banks = std::move(banks),
        .cues = {},
        .fade = std::nullopt,
        .start_time = m_clock.now,
        .last_frame_time = m_clock.now,
        .frame = 0,
        .frame_rate = std::max(rate, 1),
        .held = held,
        .first_frame_pending = true,
        .return_mode = return_mode,
    });
    m_mode = Mode::Video;
    // A film that is not held shows its first frame in this same frame.
    if (!held)
        video_step();
    // The film may already be over at this point, since video_step() can reach end_video().
    // Callers must test m_films.playing before they use it.
    return true;
}

void Game::end_video()
{
    if (!m_films.playing)
        return;
    // The film is moved out and its slot emptied first, because next_intro_video() below may put a
    // new film there. The rest of the method reads only this local copy.
    film::Playing const ended = std::move(*m_films.playing);
    m_films.playing.reset();
    m_subtitles.current.reset();
    m_audio.stop(channel::kFilm);
    // Set before the intro queue goes on, so that next_intro_video() can replace it with
    // Mode::Intro.
    m_mode = ended.return_mode;
    // The transition sprites live as long as their film.
    if (ended.held)
        m_views.transition.reset();
    // A cinematic stopped the music: it starts again from its beginning.
    if (!ended.held && m_sounds.music_path) {
        if (auto const pcm = sound(*m_sounds.music_path)) {
            float const gain = volume(m_startup.config.music_volume);
            m_audio.play(channel::kMusic, pcm->rate, pcm->channels, pcm->samples, true, { gain, gain });
        }
    }
    if (ended.return_mode != Mode::Idle) {
        // Drops a click made during a cinematic, which video_step() does not consume, so that it
        // does not act on the view the player returns to.
        m_click = false;
        with_script([](Script& s, host::Host& h) { s.close_interrupt(h); });
        m_clock.camera.reset();
    } else if (!m_films.intro_queue.empty()) {
        // Intro films return to Idle, so their queue continues here. A film that ends within its
        // own start comes back through this call, but each pass removes a queue entry, which
        // bounds the recursion.
        next_intro_video();
    }
}

// ---- The film frame ----

void Game::video_step()
{
    if (is_2004()) {
        video_step_2004();
        return;
    }
    // This happens when the last intro film ended inside start_video(): next_intro_video() then
    // still sets Mode::Intro with nothing playing.
    if (!m_films.playing) {
        m_mode = Mode::Idle;
        return;
    }
    film::Playing& p = *m_films.playing;
    bool drawn = false;
    if (p.held) {
        p.first_frame_pending = false;
        // Held films never catch up: the wait restarts from the current time. At 15 frames a
        // second a call that comes 200 ms late still decodes one frame, not three.
        if (m_clock.now - p.last_frame_time >= 1.0 / static_cast<double>(p.frame_rate)) {
            p.last_frame_time = m_clock.now;
            if (!p.cinema.advance()) {
                // The failure is stored in the film, so it must be noted before end_video()
                // discards it.
                note_film_failure();
                end_video();
                // `p` refers to the film that end_video() has just destroyed, so nothing below may
                // run.
                return;
            }
            // A travel film's sound is not played.
            (void)p.cinema.take_samples();
            drawn = true;
        }
    } else {
        // A clock behind the start time counts as 0, since a negative value would become a huge
        // unsigned one below and make all frames look late.
        double const elapsed_ms = std::max((m_clock.now - p.start_time) * 1000.0, 0.0);
        auto const elapsed = static_cast<std::uint64_t>(quelvara_base::to_i64(elapsed_ms));
        // The first frame is decoded at once, whatever its due time.
        if (p.cinema.frames_shown() == 0 || p.cinema.next_due_ms() <= elapsed) {
            // Late frames are decoded but only the last is drawn; the sound
            // of every one of them is queued.
            while (p.cinema.advance()) {
                drawn = true;
                auto const samples = p.cinema.take_samples();
                if (!samples.empty())
                    m_audio.push(channel::kFilm, samples);
                // If the due times after each frame run 133, 200 and 266 while `elapsed` is 200,
                // three frames are decoded and the third is drawn.
                if (p.cinema.next_due_ms() > elapsed)
                    break;
            }
            // A film that simply reached its end has no failure to take, so this logs decode
            // errors only.
            note_film_failure();
        }
    }

    if (drawn) {
        // The captions and the sprites both go by this number, so it is set before either is
        // handled.
        p.frame = p.cinema.frames_shown();
        film_captions(p);
        draw_film_frame(p);
    }

    if (p.cinema.ended()) {
        // Frames decoded before the end was met are still presented before the film is closed.
        if (drawn)
            flip_texts();
        if (!p.held) {
            end_video();
            return;
        }
    } else if (!p.held) {
        if (drawn)
            flip_texts();
        // Films that are not held leave here, so the click test below cuts short held films only.
        return;
    }
    bool finished = false;
    if (drawn) {
        flip_texts();
        finished = p.cinema.frames_shown() >= p.cinema.frame_count();
    }
    if (m_click || m_double_click) {
        // Both flags are cleared so that the click which skips the film is not used again in the
        // mode it returns to.
        m_click = false;
        m_double_click = false;
        end_video();
    } else if (finished || p.cinema.ended()) {
        end_video();
    }
}

void Game::note_film_failure()
{
    if (!m_films.playing)
        return;
    if (auto const failure = m_films.playing->cinema.take_failure())
        note(Level::Warn, "{}", failure->message());
}

void Game::draw_film_frame(film::Playing const& p)
{
    auto const w = p.cinema.width();
    auto const h = p.cinema.height();
    // If the film and the screen differ in depth, neither branch runs and the screen keeps its
    // picture.
    if (auto* screen = m_surface.p32(); screen && p.cinema.is32())
        film::video_frame(p.cinema.frame32(), w, h, p.banks, p.frame, *screen, m_view_w, m_view_h);
    else if (auto* screen16 = m_surface.p16(); screen16 && !p.cinema.is32())
        film::video_frame(p.cinema.frame16(), w, h, p.banks, p.frame, *screen16, m_view_w, m_view_h);
}

// The fading caption first, then the cues, for film frame `p.frame`.
void Game::film_captions(film::Playing& p) { apply_film_captions(static_cast<std::int64_t>(p.frame), p.fade, p.cues); }

// The fading caption first, then the cues, for film frame `n`.
void Game::apply_film_captions(std::int64_t n, std::optional<text::CaptionFade>& fade, std::vector<film::CueState>& cues)
{
    // Caption and cues share the single m_subtitles.current, so a cue that starts or ends on this
    // frame overrides the fading caption.
    if (fade) {
        auto const ops = fade->frame(static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX)),
            quelvara2_engine::camera::camera_mode(m_camera));
        for (auto const& op : ops) {
            if (op.kind == text::CaptionOp::Kind::Show)
                m_subtitles.current = Subtitle { fade->text, Subtitle::Style::Centred, windows_rgb(op.colour) };
            else
                m_subtitles.current.reset();
        }
    }
    for (auto& state : cues) {
        if (state.ended)
            continue;
        // The tests use >= because late frames are skipped and `n` can jump past a cue's exact
        // start or end.
        if (!state.shown && n >= state.cue.start) {
            state.shown = true;
            // A missing line still replaces the current subtitle, with an empty text.
            auto const* line = texts().dial_asked(state.cue.group, state.cue.line);
            m_subtitles.current = Subtitle { line ? *line : std::vector<std::uint8_t> {}, Subtitle::Style::Plain, windows_rgb(state.cue.rgb()) };
        }
        // A cue from 10 to 12 is shown and ended in the same call when `n` jumps from 9 to 13. For
        // back-to-back cues the list order matters: the earlier one clears the slot before the
        // later one fills it.
        if (state.shown && n >= state.cue.end) {
            state.ended = true;
            m_subtitles.current.reset();
        }
    }
}

// ---- The intro ----

void Game::start_intro()
{
    if (is_2004()) {
        start_logos_2004();
        return;
    }
    auto const list = m_edition_variant == 0 ? film::intro_videos_cd(m_startup.language) : film::intro_videos(m_startup.language);
    // Reversed because films are taken from the back: { intro, intro_ger } is queued as {
    // intro_ger, intro }, and "intro.hnm" plays first.
    m_films.intro_queue.assign(list.rbegin(), list.rend());
    m_mode = Mode::Idle;
    next_intro_video();
}

void Game::next_intro_video()
{
    while (!m_films.intro_queue.empty()) {
        film::IntroVideo const video = m_films.intro_queue.back();
        // Removed before the start, since start_video() may end the film at once and re-enter this
        // method, which must then find the next entry.
        m_films.intro_queue.pop_back();
        if (start_video(fmt::format("hnm/{}", video.file), video.rate, false, Mode::Idle, {})) {
            // Replaces the Mode::Video that start_video() has set.
            m_mode = Mode::Intro;
            return;
        }
        note(Level::Warn, "QvlHnm_start({}): cinématique introuvable", video.file);
    }
    m_mode = Mode::Idle;
}

// ---- The script's cinematics ----

bool Game::play_cinema(std::int32_t number, std::int32_t rate)
{
    m_double_click = false;
    std::string_view const world = world_folder(m_world);
    auto const [film_name, text_name] = cine_txt::cinema_names(static_cast<std::uint32_t>(number));
    if (m_trace) {
        // With tracing on, the call only records the film's name and reports success; no film is
        // opened.
        tr(fmt::format("cinema {}", quelvara_base::ascii_lowercase(film_name)));
        return true;
    }
    std::string_view const resolution = m_startup.config.warp_res == 1024 ? "HNM800" : "HNM640";
    std::string const cue_path = fmt::format("hnm/{}", text_name);
    // The mere presence of a cue file selects the film from the language's folder under "loc/"
    // instead of the common one.
    bool const has_cues = m_files.size(cue_path).has_value();
    std::string const path = has_cues ? fmt::format("loc/hnm/{}/{}/{}/{}", resolution, m_startup.language, world, film_name)
                                      : fmt::format("hnm/{}/{}/{}", resolution, world, film_name);
    // The current mode is passed as the return mode, so the game resumes where the script started
    // the film.
    if (!start_video(path, std::max(rate, 0), false, m_mode, {}))
        return false;
    // Stopped only after a successful start, so a film that cannot be opened leaves the music
    // playing.
    m_audio.stop(channel::kMusic);
    cine_txt::CueFile cues;
    if (auto const bytes = m_files.read(cue_path))
        cues = cine_txt::CueFile::parse(*bytes);
    std::optional<text::CaptionFade> fade;
    if (auto const bytes = m_files.read(fmt::format("loc/text/{}/{}", m_startup.text_language(), text_name))) {
        auto caption = cine_txt::Caption::parse(*bytes, 0);
        if (caption.text)
            fade = text::CaptionFade { *caption.text, caption.start, caption.end, 0.0f, kCaptionFadeOut };
    }
    // The captions are attached after the film's first step, so they appear from the next one at
    // the earliest. The film may also have ended in that step, leaving nothing to attach them to.
    if (m_films.playing) {
        m_films.playing->cues.clear();
        for (auto const& cue : cues.cues)
            m_films.playing->cues.push_back({ cue, false, false });
        m_films.playing->fade = std::move(fade);
    }
    return true;
}

} // namespace quelvara3_engine::core
