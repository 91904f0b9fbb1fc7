// Game 1's software mixer: voices, gains, resampling and the mixing loop.
#include "quelvara_engine/game1/audio.h"

#include <algorithm>
#include <cmath>

namespace quelvara_engine::audio {

namespace {

// Frames a stream reads from its source at a time.
constexpr std::size_t kStreamChunk = 1024;
// Frames a stream keeps behind its play position before dropping them.
constexpr std::uint64_t kStreamKeep = 4096;

// A streamed voice's window onto its source: frame f of the source sits at sample (f - base) * c
// of the buffer, c being the channel count. Reading moves the window forward only, so a frame
// dropped from the front cannot be fetched again.
struct Stream {
    std::vector<std::int16_t> buffer; // interleaved frames from `base` on
    std::unique_ptr<Source> source;
    std::uint64_t base = 0; // source frame held first in the buffer
    bool ended = false;

    std::uint64_t held(std::size_t c) const { return buffer.size() / c; }

    // Makes frame `need` available when the source still has it.
    void ensure(std::uint64_t need, std::size_t c)
    {
        // Dropping waits for the backlog so the erase, which shifts the rest of the buffer, does
        // not run for every frame. With base 0 and need 4097, 4096 frames go and base becomes
        // 4096, the frame just before need, which mix_stream still interpolates from. Capping at
        // held(c) keeps the erase inside the buffer.
        if (need > base + kStreamKeep) {
            std::uint64_t drop = std::min<std::uint64_t>(need - 1 - base, held(c));
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(drop * c));
            base += drop;
        }
        // Reads whole chunks until frame need is held, so a position that jumps far ahead may take
        // several reads in one call.
        while (!ended && base + held(c) <= need) {
            std::size_t old = buffer.size();
            buffer.resize(old + c * kStreamChunk, 0);
            std::size_t n = source->read(std::span(buffer).subspan(old, c * kStreamChunk));
            // Cuts the zero padding back to the frames really delivered; the min guards against a
            // source that reports more than it was asked for.
            buffer.resize(old + c * std::min(n, kStreamChunk));
            if (n < kStreamChunk)
                ended = true;
        }
    }
};

// Shared::add fills this struct by position, so the order of the fields must match its
// initialiser.
struct Voice {
    std::variant<Pcm, Stream> data;
    std::uint64_t id = 0;
    double position = 0.0; // in source frames
    bool looping = false;  // honoured for PCM only
    std::uint8_t volume = 127;
    std::int8_t pan = 0;
};

} // namespace

// The mutex guards the voices, last_id, paused and master. The two atomics stand outside it, so
// they can be read and set without waiting for a mix to finish.
struct Mixer::Shared {
    mutable std::mutex mutex;
    std::vector<Voice> voices;
    std::uint64_t last_id = 0;
    bool paused = false;
    std::uint8_t master = 127;
    mutable std::atomic<bool> held { false };
    mutable std::atomic<bool> refill_hold { false };

    // Ids count up from 1, which leaves 0 free and keeps the id of an ended voice from naming a
    // later one.
    std::uint64_t add(std::variant<Pcm, Stream> data, bool looping, std::uint8_t volume, std::int8_t pan)
    {
        std::lock_guard lock(mutex);
        ++last_id;
        voices.push_back(Voice { std::move(data), last_id, 0.0, looping, volume, pan });
        return last_id;
    }
};

// ---------------------------------------------------------------- gain law

std::uint8_t effective_volume(std::uint8_t volume, std::uint8_t master)
{
    // Scales in integers and rounds down: volume 100 under master 64 gives 6400 / 127 = 50. The
    // second clamp on the next line matters when master itself is above 127.
    unsigned v = std::min<unsigned>(volume, 127) * master / 127;
    return static_cast<std::uint8_t>(std::min<unsigned>(v, 127));
}

// Zero gets a fixed floor because the logarithm has no finite value there. Otherwise the result is
// cut to a whole hundredth of a decibel: 64 gives about -595.2, so -595.
double attenuation(std::uint8_t effective)
{
    if (effective == 0)
        return -10000.0;
    if (effective >= 127)
        return 0.0;
    return std::trunc(std::log10(127.0 / effective) * -2000.0);
}

// Turns hundredths of a decibel into a linear factor: -595 becomes about 0.504. Effective volume 0
// gives 0.00001, not an exact zero.
float gain_of(std::uint8_t effective)
{
    return static_cast<float>(std::pow(10.0, attenuation(effective) / 2000.0));
}

// Pan only lowers the far side; the near side keeps the full gain. Pan 64 leaves the right at g
// and scales the left by 63 / 127, and pan 0 gives both sides g.
Gains gains(std::uint8_t volume, std::uint8_t master, std::int8_t pan)
{
    float g = gain_of(effective_volume(volume, master));
    if (pan < 0)
        return { g, g * static_cast<float>(pan + 127) / 127.0f };
    return { g * static_cast<float>(127 - pan) / 127.0f, g };
}

// ---------------------------------------------------------------- voices

Mixer::Mixer()
    : m_shared(std::make_shared<Shared>())
{
}

std::uint64_t Mixer::play(Pcm pcm, bool looping, std::uint8_t volume, std::int8_t pan)
{
    return m_shared->add(std::move(pcm), looping, volume, pan);
}

// The source must not be null, since mix_stream calls it unchecked. It is read, and destroyed when
// its voice goes, with the mutex held, so it must not call a Mixer method that locks.
std::uint64_t Mixer::play_source(std::unique_ptr<Source> source, std::uint8_t volume, std::int8_t pan)
{
    Stream stream;
    stream.source = std::move(source);
    return m_shared->add(std::move(stream), false, volume, pan);
}

// An id that has already ended matches nothing, so stopping it again does no harm.
void Mixer::stop(std::uint64_t id)
{
    std::lock_guard lock(m_shared->mutex);
    std::erase_if(m_shared->voices, [id](Voice const& v) { return v.id == id; });
}

// The new values are heard from the next fill, which works out the gains once per voice and call.
// An unknown id is ignored.
void Mixer::set_volume(std::uint64_t id, std::uint8_t volume, std::int8_t pan)
{
    std::lock_guard lock(m_shared->mutex);
    for (auto& v : m_shared->voices) {
        if (v.id == id) {
            v.volume = volume;
            v.pan = pan;
            return;
        }
    }
}

std::optional<std::pair<std::uint8_t, std::int8_t>> Mixer::voice_volume(std::uint64_t id) const
{
    std::lock_guard lock(m_shared->mutex);
    for (auto const& v : m_shared->voices)
        if (v.id == id)
            return std::pair { v.volume, v.pan };
    return std::nullopt;
}

// A voice counts as playing until fill finds its end and erases it, so while the mixer is paused a
// voice stays listed.
bool Mixer::is_playing(std::uint64_t id) const
{
    std::lock_guard lock(m_shared->mutex);
    return std::any_of(m_shared->voices.begin(), m_shared->voices.end(), [id](Voice const& v) { return v.id == id; });
}

void Mixer::set_master(std::uint8_t master)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->master = master;
}

std::uint8_t Mixer::master() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->master;
}

void Mixer::set_paused(bool paused)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->paused = paused;
}

std::size_t Mixer::voice_count() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->voices.size();
}

std::atomic<bool>& Mixer::held() const { return m_shared->held; }
std::atomic<bool>& Mixer::refill_hold() const { return m_shared->refill_hold; }

// ---------------------------------------------------------------- mixing

namespace {

// Adds one voice into `out`; false when the voice has ended.
template<class Sample>
bool mix_frames(std::span<float> out, std::size_t channels, Gains g, double step, double& position, Sample&& sample)
{
    // Position is the voice's own field, advanced in place so that the next fill carries on where
    // this one stopped. If a voice ends midway, the rest of the block keeps what the other voices
    // put there.
    for (std::size_t k = 0; k < out.size(); k += channels) {
        float left_value, right_value;
        if (!sample(position, left_value, right_value))
            return false;
        if (channels == 1) {
            out[k] += (g.left * left_value + g.right * right_value) * 0.5f;
        } else {
            out[k] += g.left * left_value;
            if (k + 1 < out.size())
                out[k + 1] += g.right * right_value;
        }
        position += step;
    }
    return true;
}

bool mix_pcm(Voice& voice, Pcm const& pcm, std::span<float> out, std::uint32_t rate, std::size_t channels, Gains g)
{
    std::size_t c = std::max<std::size_t>(pcm.channels, 1);
    std::vector<std::int16_t> const empty;
    auto const& s = pcm.samples ? *pcm.samples : empty;
    // A sound without samples, or with less than one whole frame, counts as ended and is removed
    // on its first mix.
    if (s.size() < c)
        return false;
    std::uint64_t frames = s.size() / c;
    double const count = static_cast<double>(frames);
    // Source frames per output frame: 22050 Hz into 44100 Hz gives 0.5, so every second output
    // frame falls halfway between two source frames.
    double step = static_cast<double>(pcm.rate) / static_cast<double>(rate);
    return mix_frames(out, channels, g, step, voice.position, [&](double& position, float& l, float& r) {
        if (position >= count) {
            if (!voice.looping)
                return false;
            // Subtracting the length, rather than resetting to 0, keeps the fraction and so the
            // loop's timing: with 10 frames, 10.5 becomes 0.5.
            position -= count;
            // A source rate far above the device rate can step over more
            // than one whole loop; fold it back so that the index stays in.
            if (position >= count)
                position = std::fmod(position, count);
        }
        auto i = static_cast<std::uint64_t>(position);
        // The last frame blends into the first when looping, which avoids a step at the seam;
        // otherwise it blends with itself.
        std::uint64_t j = i + 1 < frames ? i + 1 : (voice.looping ? 0 : i);
        float frac = static_cast<float>(position - static_cast<double>(i));
        std::size_t second = c > 1 ? 1 : 0;
        l = (1.0f - frac) * static_cast<float>(s[i * c]) / 32768.0f + frac * static_cast<float>(s[j * c]) / 32768.0f;
        r = (1.0f - frac) * static_cast<float>(s[i * c + second]) / 32768.0f
            + frac * static_cast<float>(s[j * c + second]) / 32768.0f;
        return true;
    });
}

bool mix_stream(Voice& voice, Stream& stream, std::span<float> out, std::uint32_t rate, std::size_t channels, Gains g)
{
    std::size_t c = std::max<std::size_t>(stream.source->channels(), 1);
    double step = static_cast<double>(stream.source->rate()) / static_cast<double>(rate);
    return mix_frames(out, channels, g, step, voice.position, [&](double& position, float& l, float& r) {
        auto i = static_cast<std::uint64_t>(position);
        // One frame beyond the current one is requested because the interpolation needs it. At the
        // end of the source that frame is absent, and the last one is then used twice.
        stream.ensure(i + 1, c);
        if (i < stream.base || i >= stream.base + stream.held(c))
            return false;
        std::uint64_t next = i + 1 < stream.base + stream.held(c) ? i + 1 : i;
        float frac = static_cast<float>(position - static_cast<double>(i));
        auto at = [&](std::uint64_t frame, std::size_t k) {
            return static_cast<float>(stream.buffer[(frame - stream.base) * c + k]);
        };
        l = ((1.0f - frac) * at(i, 0) + frac * at(next, 0)) * (1.0f / 32768.0f);
        // Channel c - 1 is the right one for stereo and the single one for mono, which then plays
        // on both sides.
        r = ((1.0f - frac) * at(i, c - 1) + frac * at(next, c - 1)) * (1.0f / 32768.0f);
        return true;
    });
}

} // namespace

void Mixer::fill(std::span<float> out, std::uint32_t rate, std::size_t channels)
{
    // Clearing comes before the early return, so a paused mixer still hands back silence.
    // Positions do not move during a pause, and voices resume where they were.
    std::fill(out.begin(), out.end(), 0.0f);
    std::lock_guard lock(m_shared->mutex);
    // A device without channels or rate has nothing to play into.
    if (m_shared->paused || channels == 0 || rate == 0)
        return;
    auto& voices = m_shared->voices;
    for (std::size_t n = 0; n < voices.size();) {
        Voice& voice = voices[n];
        Gains g = gains(voice.volume, m_shared->master, voice.pan);
        bool alive = std::visit(
            [&](auto& data) {
                if constexpr (std::is_same_v<std::decay_t<decltype(data)>, Pcm>)
                    return mix_pcm(voice, data, out, rate, channels, g);
                else
                    return mix_stream(voice, data, out, rate, channels, g);
            },
            voice.data);
        // Erasing moves the next voice into index n, so n advances only when the voice stays.
        if (alive)
            ++n;
        else
            voices.erase(voices.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Clamped only after all voices are summed, so that loud voices can still cancel each other
    // out.
    for (auto& x : out)
        x = std::clamp(x, -1.0f, 1.0f);
}

} // namespace quelvara_engine::audio
