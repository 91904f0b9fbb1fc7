// The 2004 edition's Bink films in the game-3 engine: starting a film with
// its music lowered, the film frame on the game's clock, clicks, the end of
// a film and the letterbox bands that slide over the view around a cinematic.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/cine_txt.h"
#include "quelvara3_engine/film/stretch.h"
#include "quelvara3_engine/tidefall2004/bink_game.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara3_engine::tidefall2004 {

// Drives a film through up to three phases, all kept in m_bink2004 and advanced by
// video_step_2004. While cine is engaged the bands slide and no film frame is decoded; when the
// opening bands are full, qvl_bink_start opens the film that waited in cine. A film that ends, or
// is clicked away, goes either straight to film_close_2004 or through bands_out_2004, which
// engages cine again and leaves the film in playing until the bands are gone. The mode to go back
// to travels in return_mode and cine_return.
std::int32_t band_rows(float level)
{
    float const rows = std::clamp(level, 0.0f, 1.0f) * kBandRows;
    return static_cast<std::int32_t>(quelvara_base::to_i64(static_cast<double>(rows)));
}

} // namespace quelvara3_engine::tidefall2004

namespace quelvara3_engine::core {

namespace {

using quelvara_base::log::Level;
namespace film_table = quelvara3_data::tidefall2004_film;

} // namespace

// Mode, playing and the sound levels change only once the film has been opened, so a false return
// leaves the current mode and music as they were. A missing cue, caption or sound file does not
// stop the film.
bool Game::qvl_bink_start(std::string_view name, std::string_view file, std::int32_t rate, bool trajectory, std::int32_t path_option,
    std::vector<travel::BankRef> banks, Mode return_mode)
{
    auto& b = m_bink2004;
    std::string const& language = m_startup.language;
    std::string const text_language = m_startup.text_language();
    auto const paths = film_table::FilmFiles::resolve_bink(name, file, language, text_language, trajectory, path_option != 0,
        [this](std::string_view path) { return m_files.size(path).has_value(); });
    if (!paths) {
        note(Level::Warn, "QvlBink_start({}): cinematique introuvable", name);
        return false;
    }
    quelvara3_data::cine_txt::CueFile cues;
    if (paths->cue) {
        if (auto const text = m_files.read(*paths->cue))
            cues = quelvara3_data::cine_txt::CueFile::parse(*text);
    }
    auto bytes = m_files.read(paths->film);
    if (!bytes) {
        note(Level::Warn, "QvlBink_start({}): cinematique introuvable", paths->film);
        return false;
    }
    // The rate is checked here and used for nothing else: the pace comes from film.due_ms() in
    // video_step_2004.
    if (rate != 15 && rate != 25) {
        note(Level::Warn, "QvlBink_start({}): frame rate incorrect (p_Fps={}).", name, rate);
        return false;
    }
    b.trajectory = trajectory;
    auto const slash = paths->film.rfind('/');
    std::string const short_name = slash == std::string::npos ? paths->film : paths->film.substr(slash + 1);
    auto opened = film2004::Film::open(short_name, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), m_surface.is32(),
        m_clock.now);
    if (!opened) {
        note(Level::Warn, "QvlBink_start - {} non ouverte : {} ({})", trajectory ? "Trajectoire" : "Cinematique", paths->film,
            quelvara3_data::bink::message(opened.error()));
        return false;
    }
    std::optional<text::CaptionFade> fade;
    if (!trajectory) {
        if (auto const text = m_files.read(paths->text)) {
            auto caption = quelvara3_data::cine_txt::Caption::parse(*text, 0);
            if (caption.text)
                fade = text::CaptionFade { *caption.text, caption.start, caption.end, 0.0f, tidefall2004::kCaptionFadeOut };
        }
    }
    // A music_percent of 30 fades the music to 0.7 and 100 fades it to 0; values above 100 also
    // stop at 0. film_close_2004 tests the same condition before raising the level again.
    if (b.music_percent > 0.0f)
        m_sound2004.music.start_level_fade(std::max(0.0f, (100.0f - b.music_percent) * 0.01f), 1000);
    // Music left from an earlier film is stopped before the reset, because its channel is read
    // from the object. The reset also lets the test for an empty b.music below mean that this
    // film's sound failed.
    if (b.music) {
        m_audio.stop(b.music->channel());
        b.music.reset();
    }
    if (paths->sound) {
        auto music = m_files.read(*paths->sound);
        float const general = static_cast<float>(m_startup.config.global_volume);
        float const volume = static_cast<float>(m_startup.config.music_volume);
        // With both volumes at 100 this gives 204, so the film's music plays at 204 / 255 = 0.8 of
        // full level.
        auto const g = std::clamp<std::int64_t>(quelvara_base::to_i64(static_cast<double>(general * 0.01f * (volume * 0.01f) * 204.0f)), 0, 255);
        if (music)
            b.music = film2004::FilmSound::open(m_audio, channel::kFilm, std::move(*music), static_cast<float>(g) / 255.0f);
        if (!b.music)
            note(Level::Warn, "QvlBink_PlayMusic({}) : Stream_Open() Not OK", *paths->sound);
    }
    if (m_script)
        m_script->set_var("NUMFRAMEVIDEO", 0);
    else
        m_reset_numframevideo = true;
    m_subtitles.current.reset();
    // A click left from before the film would end it in its first video_step_2004.
    m_click = false;
    m_double_click = false;
    note(Level::Info, "QvlBink_start({}) ({}, {})", paths->film, opened->width(), opened->height());
    b.playing.reset();
    b.playing.emplace(tidefall2004::FilmPlaying { std::move(*opened), std::move(banks), {}, std::move(fade) });
    for (auto const& cue : cues.cues)
        b.playing->cues.push_back({ cue, false, false });
    b.return_mode = return_mode;
    m_mode = Mode::Video;
    return true;
}

void Game::film_close_2004(bool stop_music)
{
    auto& b = m_bink2004;
    // Moving from an optional leaves it engaged, so playing needs the explicit reset that follows.
    // Without a film this method still clears the subtitle and raises the music, but leaves the
    // mode and the script's interrupt alone.
    std::optional<tidefall2004::FilmPlaying> const ended = std::move(b.playing);
    b.playing.reset();
    if (ended)
        m_mode = b.return_mode;
    // With stop_music false, the film's music plays on after the picture and stays in b.music
    // until a later start or close stops it.
    if (stop_music && b.music) {
        m_audio.stop(b.music->channel());
        b.music.reset();
    }
    m_subtitles.current.reset();
    if (b.music_percent > 0.0f)
        m_sound2004.music.start_level_fade(1.0f, 2000);
    if (ended) {
        note(Level::Info, "QvlBink end ({})", ended->film.name());
        // The script is called after the mode is restored and playing is empty, so it finds no
        // film running.
        with_script([](Script& s, host::Host& h) { s.close_interrupt(h); });
        m_clock.camera.reset();
    }
}

void Game::bands_out_2004(bool stop_music)
{
    auto& b = m_bink2004;
    // A Cine without a film marks bands that open onto nothing. From level 1 they take 1 /
    // kBandSpeed, half a second, to go.
    b.cine = tidefall2004::Cine {};
    b.last_step = m_clock.now;
    b.level = 1.0f;
    b.closing = true;
    b.stop_music_on_close = stop_music;
    b.cine_return = b.return_mode;
}

void Game::film_end_2004()
{
    auto& b = m_bink2004;
    if (!b.playing)
        return;
    // Both routes pass false: a film that reaches its end keeps its music, unlike one ended by
    // end_after_click_2004.
    if (!b.letterbox_out || b.trajectory)
        film_close_2004(false);
    else
        bands_out_2004(false);
}

void Game::film_begin_letterbox_2004(std::string_view name, std::string_view file, std::int32_t rate, Mode return_mode)
{
    auto& b = m_bink2004;
    // Just the names are kept here. The film's files are looked up when the bands are full, so a
    // missing film shows up only then.
    b.cine = tidefall2004::Cine { tidefall2004::CineFilm { std::string(name), std::string(file), rate } };
    b.level = 0.0f;
    b.last_step = m_clock.now;
    b.closing = false;
    b.stop_music_on_close = false;
    b.cine_return = return_mode;
    m_mode = Mode::Video;
}

void Game::draw_letterbox_2004(std::int32_t rows)
{
    auto const w = m_view_w;
    auto const h = m_view_h;
    // The view under the bands; the screen is black without one.
    bool const drawn = draw_warp_only();
    // The cap at half the height keeps the two bands from overlapping: 76 rows on a view 100 rows
    // high become 50. Without a view the band is the whole height and everything is cleared.
    auto const band = drawn ? std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(rows, 0)), h / 2) : h;
    auto clear = [&](auto& pixels) {
        if (pixels.size() < w * h)
            return;
        std::fill_n(pixels.begin(), static_cast<std::ptrdiff_t>(band * w), 0);
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>((h - band) * w), static_cast<std::ptrdiff_t>(band * w), 0);
    };
    if (auto* p = m_surface.p32())
        clear(*p);
    else if (auto* p16 = m_surface.p16())
        clear(*p16);
}

void Game::letterbox_step_2004()
{
    auto& b = m_bink2004;
    // The end is tested before drawing, so the last level reached is shown for one step before the
    // film starts or closes.
    if ((b.closing && b.level <= 0.0f) || (!b.closing && b.level >= 1.0f)) {
        // cine is emptied first because bands_out_2004 may engage it again below, and because
        // video_step_2004 shows no film while it is set.
        tidefall2004::Cine const cine = std::move(*b.cine);
        b.cine.reset();
        if (b.closing) {
            b.letterbox_in = false;
            b.letterbox_out = false;
            // With a film still in playing, film_close_2004 restores the mode itself.
            if (!b.playing)
                m_mode = b.cine_return;
            film_close_2004(b.stop_music_on_close);
        } else if (cine.film) {
            Mode const back = b.cine_return;
            if (!qvl_bink_start(cine.film->name, cine.film->file, cine.film->rate, false, 0, {}, back)) {
                m_mode = back;
                if (!b.letterbox_out || b.trajectory) {
                    film_close_2004(false);
                } else {
                    // Nothing plays to close later: the bands slide out now
                    // instead of closing the next film.
                    b.return_mode = back;
                    // return_mode must be set before this call, which copies it into cine_return.
                    // The mode then goes back to Video while the bands slide out.
                    bands_out_2004(false);
                    m_mode = Mode::Video;
                }
            }
        }
        return;
    }
    draw_letterbox_2004(tidefall2004::band_rows(b.level));
    flip_texts();
    if (b.cine) {
        // A step of 0.125 s moves the level by 0.25, which is 19 rows. A clock that went back
        // counts as no time.
        auto const moved = static_cast<float>(std::max(0.0, m_clock.now - b.last_step)) * tidefall2004::kBandSpeed;
        b.level = b.closing ? std::max(0.0f, b.level - moved) : std::min(1.0f, b.level + moved);
        b.last_step = m_clock.now;
    }
}

void Game::draw_bink_frame_2004(tidefall2004::FilmPlaying const& p)
{
    auto const& f = p.film;
    // A film whose pixel depth differs from the surface's is not drawn.
    if (auto* screen = m_surface.p32(); screen && f.xrgb())
        film::video_frame(f.pixels32(), f.width(), f.height(), p.banks, f.frame(), *screen, m_view_w, m_view_h);
    else if (auto* screen16 = m_surface.p16(); screen16 && !f.xrgb())
        film::video_frame(f.pixels16(), f.width(), f.height(), p.banks, f.frame(), *screen16, m_view_w, m_view_h);
}

void Game::video_step_2004()
{
    auto& b = m_bink2004;
    if (b.cine) {
        letterbox_step_2004();
        return;
    }
    if (!b.playing) {
        if (m_mode == Mode::Video)
            m_mode = b.return_mode;
        return;
    }
    // The letterbox step runs at once so that this call still puts a picture on the screen, with
    // full bands.
    if (b.close_pending) {
        b.close_pending = false;
        bands_out_2004(false);
        letterbox_step_2004();
        return;
    }
    bool drawn = false;
    auto& film = b.playing->film;
    if (!film.decoded()) {
        // Seconds become milliseconds, and a negative time is raised to 0 before the unsigned
        // cast. At most one frame is decoded per call.
        double const elapsed_s = std::max((m_clock.now - film.start()) * 1000.0, 0.0);
        auto const elapsed = static_cast<std::uint64_t>(quelvara_base::to_i64(elapsed_s));
        if (elapsed >= film.due_ms()) {
            if (!film.do_frame()) {
                end_after_click_2004();
                return;
            }
            draw_bink_frame_2004(*b.playing);
            drawn = true;
            apply_film_captions(film.frame(), b.playing->fade, b.playing->cues);
            flip_texts();
            // `film` refers into playing, so nothing below may touch it if the captions or the
            // flip have emptied it.
            if (!b.playing)
                return;
        }
    }
    if (m_click || m_double_click || m_skip) {
        // The frame number is stored before the film ends because film_close_2004 calls the
        // script.
        if (m_script)
            m_script->set_var("NUMFRAMEVIDEO", static_cast<std::int32_t>(std::min<std::uint32_t>(film.frame(), INT32_MAX)));
        m_click = false;
        m_double_click = false;
        m_skip = false;
        end_after_click_2004();
        return;
    }
    // advance() is called just after a drawn frame; false from it means the film is over.
    if (drawn && !film.advance()) {
        if (m_script)
            m_script->set_var("NUMFRAMEVIDEO", static_cast<std::int32_t>(std::min<std::uint32_t>(film.frame(), INT32_MAX)));
        film_end_2004();
    }
}

void Game::end_after_click_2004()
{
    auto& b = m_bink2004;
    // A failed decode comes here too, so it stops the film's music as a click does.
    if (!b.letterbox_out || b.trajectory)
        film_close_2004(true);
    else
        bands_out_2004(true);
}

} // namespace quelvara3_engine::core
