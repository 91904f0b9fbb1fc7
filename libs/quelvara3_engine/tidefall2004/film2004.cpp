// Bink film playback into a pixel buffer and Ogg film sound streamed into the mixer.
#include "quelvara3_engine/tidefall2004/film2004.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

namespace quelvara3_engine::film2004 {

namespace bink = quelvara3_data::bink;

namespace {
// Film and sound run on separate clocks: a film compares the caller's time with a due time worked
// out from its frame count, while a sound follows the number of frames its mixer channel has
// played. For each film frame the caller goes through is_due, do_frame and advance, and calls
// restart_pass to loop. A sound is opened once and then pumped repeatedly until it reports that
// nothing is left.
constexpr char kFilm2004Log[] = "quelvara3_engine::film2004";
}

// ---- Film ----

std::expected<Film, bink::Error> Film::open(std::string name, FilmBytes bytes, bool xrgb, double start)
{
    auto video = bink::BinkVideo::open(std::move(bytes));
    if (!video)
        return std::unexpected(video.error());
    Film film(std::move(*video));
    // The width is widened before the multiplication, so the product is not limited to 32 bits.
    std::size_t const n = std::size_t(film.m_video.width()) * film.m_video.height();
    if (xrgb)
        film.m_pixels32.assign(n, 0);
    else
        film.m_pixels16.assign(n, 0);
    film.m_name = std::move(name);
    film.m_start = start;
    film.m_xrgb = xrgb;
    return film;
}

bool Film::do_frame()
{
    // Set before the attempt, so a frame that fails or lies past the end is not due again; only
    // advance or restart_pass clears it.
    m_decoded = true;
    auto next = m_video.next_frame();
    if (!next)
        return false;
    // Two layers are told apart: an empty outer value is the plain end of the film, an inner error
    // is a frame that could not be decoded.
    if (!*next) {
        quelvara_base::log::warn(kFilm2004Log, "{}: {}", m_name, bink::message(next->error()));
        return false;
    }
    if (m_xrgb)
        (*next)->to_xrgb8888(m_pixels32);
    else
        (*next)->to_rgb565(m_pixels16);
    return true;
}

std::uint64_t Film::due_ms() const
{
    std::uint32_t const shown = m_base + m_frame - 1; // wraps as the original's 32-bit count
    // The time is computed from the total frame count, so rounding does not add up. At 15/1 frames
    // per second, frame 2 is due at 66 ms and frame 16 at exactly 1000 ms.
    return std::uint64_t(shown) * m_video.fps_den() * 1000 / m_video.fps_num();
}

bool Film::is_due(double now) const
{
    if (m_decoded)
        return false;
    double const ms = (now - m_start) * 1000.0;
    std::uint64_t const elapsed = ms > 0.0 ? quelvara_base::saturate_cast<std::uint64_t>(ms) : 0;
    return elapsed >= due_ms();
}

bool Film::advance()
{
    if (m_frame >= frame_count())
        return false;
    ++m_frame;
    m_decoded = false;
    return true;
}

void Film::restart_pass()
{
    // After a pass of 100 frames the base is 100, so frame 1 of the next pass counts as 100 frames
    // shown, one step after the last frame's 99.
    m_base += frame_count();
    m_video.rewind();
    m_frame = 1;
    m_decoded = false;
}

// ---- FilmSound ----

std::optional<FilmSound> FilmSound::open(core::Audio& audio, std::size_t channel, std::vector<std::uint8_t> bytes, float gain)
{
    auto stream = quelvara4_data::vorbis::VorbisStream::create(std::move(bytes));
    if (!stream)
        return std::nullopt;
    core::Channel fresh;
    fresh.gains = {gain, gain};
    fresh.rate = stream->rate();
    fresh.channels = static_cast<std::uint16_t>(std::max<std::size_t>(stream->channels(), 1));
    audio.put(channel, std::move(fresh));
    // The channel has to be in the mixer before this object pumps, because pump pushes its samples
    // there.
    FilmSound sound(std::move(*stream), channel);
    sound.pump(audio);
    return sound;
}

bool FilmSound::pump(core::Audio& audio)
{
    // With 10000 frames played the target is 32050. Reads come in blocks, so the amount fed may
    // pass the target by less than one block.
    std::uint64_t const target = audio.played(m_channel).value_or(0) + kLookAhead;
    // Once the stream has run dry it is not read again; the result then says whether the channel
    // is still playing out what it was given.
    if (m_ended)
        return audio.is_playing(m_channel);
    while (m_fed < target) {
        m_scratch.clear();
        std::size_t const frames = m_stream.read(m_scratch, kReadFrames);
        if (frames == 0) {
            m_ended = true;
            return audio.is_playing(m_channel);
        }
        audio.push(m_channel, m_scratch);
        m_fed += frames;
    }
    return true;
}

} // namespace quelvara3_engine::film2004
