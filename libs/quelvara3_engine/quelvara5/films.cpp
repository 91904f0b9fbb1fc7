// Game 5's films: starting, stepping, ending and drawing the stage's film,
// its paper back and its subtitles.
#include "quelvara3_engine/quelvara5/films.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara3_data/bink/file.h"
#include "quelvara4_data/image.h"

#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::quelvara5_play {

namespace {

// Loads a Bink film with its optional Ogg track and subtitles into `m_film`, advances it against
// `m_clock` and paints it. `video_play` fills the state and steps once; after that
// `film_update_end` does the stepping. `film_step` marks a film finished, and the next
// `film_update_start` has `end_film` stop its sounds and empty the state, so the last picture
// stays drawable in between. `draw_film` changes none of this and paints what the last step left.
constexpr std::string_view kPaper = "datas/sprites2d/fx/oldpaper.tga";
constexpr std::string_view kSubtitleFont = "QvlFont_Subtitle";

bool same_ascii(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Milliseconds after the film's start at which frame `frame` is due.
std::uint64_t due_ms(film2004::Film const& film, std::uint32_t offset, std::uint32_t frame)
{
    // A rate of 0 makes every frame due at 0 ms and keeps a zero divisor out of the division
    // below.
    std::uint32_t const num = film.fps_num();
    if (num == 0)
        return 0;
    // Frames count from 1, so frame 1 at offset 0 is due at 0 ms. At 30000/1001 frames a second,
    // frame 31 is due at 30 * 1001 * 1000 / 30000 = 1001 ms.
    std::uint32_t const shown = offset + frame - 1; // 32-bit as the original's count
    return std::uint64_t(shown) * film.fps_den() * 1000u / num;
}

} // namespace

float film_sound_gain(float voice_vol, float master_vol)
{
    // Cuts down to the step below: 0.5 * 0.5 * 255 = 63.75 becomes 63, a gain of about 0.247.
    return float(std::trunc(double(voice_vol) * double(master_vol) * 255.0) / 255.0);
}

std::optional<std::vector<std::uint32_t>> Stage::film_paper_back()
{
    auto bytes = m_files->read(std::string(kPaper));
    std::optional<quelvara4_data::image::Image> paper;
    if (bytes)
        if (auto decoded = quelvara4_data::image::decode_tga(*bytes))
            paper = std::move(*decoded);
    if (!paper) {
        warn(fmt::format("Qvl_Video_Play: {} cannot be opened: the film is not played", kPaper));
        return std::nullopt;
    }
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0u);
    render_view(picture);
    std::uint32_t const w = paper->width;
    std::uint32_t const h = paper->height;
    std::uint32_t const channels = paper->channels;
    // A paper that cannot be sampled still gives the plain view; `nullopt` is kept for one that
    // cannot be read or decoded.
    if (w == 0 || h == 0 || channels < 3)
        return picture;
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x) {
            std::size_t const px = x * w / kWidth;
            std::size_t const py = y * h / kHeight;
            std::uint8_t const* texel = paper->pixels.data() + (py * w + px) * channels;
            std::uint32_t& p = picture[y * kWidth + x];
            // The weights 106 and 150 add up to 256, so no colour can pass 255: view 200 and paper
            // 100 give (21200 + 15000) / 256 = 141. The top byte gets no share of the paper, so
            // 255 falls to 105.
            std::uint32_t out = (((p >> 24) & 0xFF) * 106 / 256) << 24;
            for (int k = 0; k < 3; ++k) {
                int const shift = 16 - 8 * k;
                std::uint32_t const view = (p >> shift) & 0xFF;
                out |= ((view * 106 + std::uint32_t(texel[k]) * 150) / 256) << shift;
            }
            p = out;
        }
    return picture;
}

bool Stage::video_play(std::string_view name)
{
    std::string const path = fmt::format("datas/videos/{}.bik", lossy(name));
    // The checks that can refuse the film come before the first change to `m_film`, so a false
    // return leaves a running film as it was.
    if (!stays_inside(path)) {
        warn(fmt::format("{}: leaves the game folder", path));
        return false;
    }
    auto bytes = m_files->read(path);
    if (!bytes) {
        warn(fmt::format("{}: not found", path));
        return false;
    }
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    auto film = film2004::Film::open(lossy(name), shared, true, m_clock);
    if (!film) {
        warn(fmt::format("{}: {}", path, quelvara3_data::bink::message(film.error())));
        return false;
    }
    // The film's own Bink sound, when it has one, on its mixer channel.
    bool bink_sound = false;
    if (m_audio && film->video().track_count() > 0) {
        film->video().enable_audio(0);
        if (auto const* slot = film->video().audio(0)) {
            core::Channel fresh;
            fresh.rate = slot->track.sample_rate();
            fresh.channels = std::uint16_t(slot->track.channels() < 2 ? 1 : slot->track.channels());
            fresh.gains = { 1.0f, 1.0f };
            m_audio->put(kBinkSoundSlot, std::move(fresh));
            bink_sound = true;
        }
    }
    // When the new film has Bink sound, its fresh channel is already on this slot and a stop here
    // would end it; so the old sound is stopped only when the new film brings none.
    if (m_film.bink_sound && !bink_sound && m_audio)
        m_audio->stop(kBinkSoundSlot);
    m_film.bink_sound = bink_sound;
    m_film.rect = { 0, 0, std::int32_t(kWidth), std::int32_t(kHeight) };
    std::optional<film2004::FilmSound> sound;
    std::string const sound_path = fmt::format("datas/sounds/video/{}/{}.ogg", m_language, lossy(name));
    // A missing track is no error: the film then plays without it.
    if (m_audio && stays_inside(sound_path))
        if (auto track = m_files->read(sound_path)) {
            float const g = film_sound_gain(m_options.voice_vol, m_options.master_vol);
            sound = film2004::FilmSound::open(*m_audio, kFilmSoundSlot, std::move(*track), g);
        }
    std::optional<RunningSubtitles> subtitles;
    if (m_film_subtitles && m_options.display_subtitle)
        for (auto const& entry : m_film_subtitles->entries)
            if (same_ascii(entry.film, lossy(name))) {
                subtitles = RunningSubtitles { entry.subtitles, std::nullopt, 0 };
                break;
            }
    // Assigned even when empty, so the old film's subtitles do not run on over the new one.
    m_film.subtitles = std::move(subtitles);
    // A replaced film's sound track stops with it.
    if (m_film.sound && !sound && m_audio)
        m_audio->stop(m_film.sound->channel());
    m_film.film = std::move(*film);
    m_film.sound = std::move(sound);
    m_film.next_frame = 1;
    m_film.offset = 0;
    m_film.end = false;
    m_film.frames_shown = 0;
    m_film.finished = false;
    // The step below decodes frame 1 at once; `started` then makes the next `film_update_end` move
    // the film's start to that moment, so the time between does not count towards frame 2.
    m_film.started = true;
    film_step();
    return true;
}

void Stage::film_step()
{
    auto& f = m_film;
    if (!f.film)
        return;
    if (f.sound && m_audio)
        f.sound->pump(*m_audio);
    std::uint32_t const count = f.film->frame_count();
    double const since = std::max((m_clock - f.film->start()) * 1000.0, 0.0);
    std::uint64_t const elapsed = quelvara_base::saturate_cast<std::uint64_t>(since);
    // One call decodes at most one frame, so a late film catches up a frame per call instead of
    // skipping.
    if (!f.end && elapsed >= due_ms(*f.film, f.offset, f.next_frame)) {
        if (f.film->do_frame())
            ++f.frames_shown;
        if (f.bink_sound && m_audio)
            if (auto* slot = f.film->video().audio(0)) {
                m_audio->push(kBinkSoundSlot, slot->samples);
                // Cleared once pushed, or the next step would push the same samples again.
                slot->samples.clear();
            }
        // Taken back while frames remain. With 3 frames `next_frame` goes 1, 2, 3; the third
        // decode leaves it at 3 with `end` set, and decoding stops.
        f.end = true;
        if (f.next_frame < count) {
            ++f.next_frame;
            f.end = false;
        }
    }
    bool finished = false;
    // For 100 frames at 25 a second, the switch on ends the film at 100 * 1000 / 25 = 4000 ms,
    // after frame 100 has had its 40 ms. With it off the film ends once `next_frame` is 99, when
    // frame 98 has been decoded.
    if (m_fixes.film_end) {
        // The last frame is shown for its time before the film ends.
        finished = count == 0 || (f.end && elapsed >= due_ms(*f.film, f.offset, count + 1));
    } else {
        // The original ended a film two frames early.
        finished = count < 2 || f.next_frame + 1 >= count;
    }
    if (f.subtitles && f.subtitles->next < f.subtitles->list.size()) {
        double const rate = f.film->fps_den() != 0 ? double(f.film->fps_num()) / double(f.film->fps_den()) : 0.0;
        double const rounded = double(float(std::round(rate)));
        // Subtitle times are compared with a frame number, not milliseconds: dividing by the
        // rounded rate and multiplying again gives back `next_frame`, save for floating-point
        // rounding. A rate that rounds to 0 leaves the position at 0.
        std::int64_t const p = rounded == 0.0 ? 0 : std::int64_t(std::trunc(double(f.next_frame) / rounded * rounded));
        auto& s = *f.subtitles;
        auto const& sub = s.list[s.next];
        if (p >= sub.start && !s.shown)
            s.shown = sub.text;
        // A subtitle whose start and end have both passed is set and removed in the same step; the
        // one after it waits for the next call.
        if (p >= sub.end) {
            s.shown.reset();
            ++s.next;
        }
    }
    if (finished)
        f.finished = true;
}

void Stage::end_film()
{
    auto& f = m_film;
    f.finished = false;
    f.subtitles.reset();
    if (f.ducked) {
        f.ducked = false;
        unduck();
    }
    m_music.level.muted = false;
    f.paper.reset();
    if (f.bink_sound) {
        f.bink_sound = false;
        if (m_audio)
            m_audio->stop(kBinkSoundSlot);
    }
    // The channel number comes from `f.sound`, so the stop has to precede the resets.
    if (f.film && f.sound && m_audio)
        m_audio->stop(f.sound->channel());
    f.film.reset();
    f.sound.reset();
    f.ended = true;
}

void Stage::film_update_start()
{
    if (m_film.finished)
        end_film();
}

void Stage::film_update_end()
{
    if (m_film.started) {
        m_film.started = false;
        // `end_film` leaves `started` alone, so the film may be gone by now.
        if (m_film.film)
            m_film.film->set_start(m_clock);
    }
    if (!m_film.finished)
        film_step();
}

// ---------------------------------------------------------------------------
// Drawing

void Stage::draw_film(std::span<std::uint32_t> picture) const
{
    auto const& f = m_film;
    if (picture.size() != kWidth * kHeight || !f.film)
        return;
    PictureRect rect = f.rect;
    if (f.paper) {
        // The copy is not bounded by the picture, so the paper must hold exactly `kWidth` *
        // `kHeight` pixels, as `film_paper_back` makes it.
        std::copy(f.paper->begin(), f.paper->end(), picture.begin());
        rect = f.paper_rect;
    }
    auto const pixels = f.film->pixels32();
    std::uint64_t const fw = f.film->width();
    std::uint64_t const fh = f.film->height();
    if (rect.right > rect.left && rect.bottom > rect.top && pixels.size() >= fw * fh && fw > 0 && fh > 0) {
        std::int32_t const x0 = std::max(rect.left, 0);
        std::int32_t const y0 = std::max(rect.top, 0);
        std::int32_t const x1 = std::min(rect.right, std::int32_t(kWidth));
        std::int32_t const y1 = std::min(rect.bottom, std::int32_t(kHeight));
        // The scale uses the unclipped rectangle, so a part outside the picture is cut off, not
        // squeezed in. With left -100, right 924 and a film 640 wide, x = 0 shows column 640 * 100
        // / 1024 = 62.
        std::uint64_t const rw = std::uint64_t(std::int64_t(rect.right) - rect.left);
        std::uint64_t const rh = std::uint64_t(std::int64_t(rect.bottom) - rect.top);
        for (std::int32_t y = y0; y < y1; ++y) {
            std::uint64_t const row = fh * std::uint64_t(y - rect.top) / rh;
            for (std::int32_t x = x0; x < x1; ++x) {
                std::uint64_t const column = fw * std::uint64_t(x - rect.left) / rw;
                picture[std::size_t(y) * kWidth + std::size_t(x)] = pixels[row * fw + column];
            }
        }
    }
    if (!f.subtitles || !f.subtitles->shown || !m_fonts)
        return;
    std::string const& text = *f.subtitles->shown;
    text::TextBox box;
    box.horizontal = text::TextBox::Centre;
    auto lines = m_fonts->lines(kSubtitleFont, text, std::int32_t(kWidth), std::int32_t(kHeight), box);
    std::int32_t const h = m_fonts->text_height(kSubtitleFont, text, std::int32_t(kWidth));
    std::int32_t const w = std::int32_t(kWidth);
    std::int32_t const ht = std::int32_t(kHeight);
    // Black goes first and white over it, two pixels higher, which leaves a shadow. The height `h`
    // counts the broken lines, so the black text's last line ends at the picture's bottom edge.
    m_fonts->draw(kSubtitleFont, lines, 0x000000, picture, w, ht, 0, ht - h);
    for (auto& line : lines) {
        std::int64_t width = 0;
        for (auto a : line.advances)
            width += a;
        line.x = std::int32_t((std::int64_t(w) - width + 2) / 2 - 2);
    }
    m_fonts->draw(kSubtitleFont, lines, 0xFFFFFF, picture, w, ht, 0, ht - 2 - h);
}

} // namespace quelvara3_engine::quelvara5_play
