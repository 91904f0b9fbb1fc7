// The streams' decoder: quarter-second chunks from an Ogg Vorbis stream or
// from the data chunk of a 16-bit PCM WAVE file.
#include "quelvara4_engine/sound/decoder.h"

#include "quelvara4_data/audio.h"
#include "quelvara4_data/vorbis_stream.h"

#include <optional>
#include <variant>

namespace quelvara4_engine::sound {

// The switch has no default, so the last return serves a value that matches no enumerator.
std::string_view message(DecoderError error)
{
    switch (error) {
    case DecoderError::Unreadable:
        return "the sound file cannot be read";
    case DecoderError::NotVorbis:
        return "the sound file is not Ogg Vorbis";
    case DecoderError::NotWave:
        return "the sound file is not a RIFF WAVE file";
    case DecoderError::NotPcm16:
        return "the sound file is not 16-bit PCM";
    case DecoderError::Channels:
        return "the sound file has neither one nor two channels";
    case DecoderError::Rate:
        return "the sound file's rate is 0 Hz or too high";
    }
    return "unknown sound file error";
}

// The channel count cancels out except for rounding, and counting 0 channels as 1 avoids a
// division by zero. For 2 channels at 44,100 Hz, 88,200 / 2 / 4 gives 11,025 frames. The product
// is taken in 64 bits so that a high rate cannot overflow it.
std::size_t chunk_frames(std::uint16_t channels, std::uint32_t rate)
{
    std::uint64_t const c = channels == 0 ? 1 : channels;
    return static_cast<std::size_t>(c * rate / 2 / (2 * c));
}

namespace {

struct VorbisSource {
    quelvara4_data::vorbis::VorbisStream stream;
};

// Keeps the whole file in memory; position and end are byte offsets from the start of the file,
// not of the data chunk.
struct WaveSource {
    std::vector<std::uint8_t> file;
    std::uint64_t position = 0; // next byte of the data range
    std::uint64_t end = 0;      // end of the data range
};

bool ends_with_ogg(std::string_view path)
{
    // A shorter path must leave here: size() - 4 would wrap around and substr would throw.
    if (path.size() < 4)
        return false;
    auto const tail = path.substr(path.size() - 4);
    // Setting bit 0x20 folds ASCII capitals to small letters: 'O' (0x4F) becomes 'o' (0x6F).
    return tail[0] == '.' && (tail[1] | 0x20) == 'o' && (tail[2] | 0x20) == 'g' && (tail[3] | 0x20) == 'g';
}

} // namespace

// Starts out with an empty WaveSource, which open replaces before a Decoder takes the state over.
// Once set, ended stays set.
struct Decoder::State {
    std::variant<WaveSource, VorbisSource> source;
    std::uint16_t channels = 1;
    std::uint32_t rate = 0;
    bool ended = false;
};

Decoder::Decoder(std::unique_ptr<State> state) : m_state(std::move(state)) { }
// The moves and the destructor are defaulted here, where State is complete, because unique_ptr
// needs the full type to delete it. A moved-from Decoder holds a null state, so its accessors and
// chunk must not be called.
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

std::uint16_t Decoder::channels() const { return m_state->channels; }
std::uint32_t Decoder::rate() const { return m_state->rate; }

std::expected<Decoder, DecoderError> Decoder::open(quelvara4_data::files::Q4Files const& files, std::string_view path)
{
    auto bytes = files.read(path);
    if (!bytes)
        return std::unexpected(DecoderError::Unreadable);
    auto state = std::make_unique<State>();
    if (ends_with_ogg(path)) {
        auto stream = quelvara4_data::vorbis::VorbisStream::create(std::move(*bytes));
        if (!stream)
            return std::unexpected(DecoderError::NotVorbis);
        if (stream->channels() < 1 || stream->channels() > 2)
            return std::unexpected(DecoderError::Channels);
        state->channels = static_cast<std::uint16_t>(stream->channels());
        state->rate = stream->rate();
        state->source = VorbisSource { std::move(*stream) };
    } else {
        auto info = quelvara4_data::audio::wav_info(*bytes);
        if (!info)
            return std::unexpected(DecoderError::NotWave);
        // Format tag 1 is plain integer PCM; a file under the extensible tag is refused even if
        // its samples are 16-bit PCM.
        if (info->format_tag != 1 || info->bits_per_sample != 16)
            return std::unexpected(DecoderError::NotPcm16);
        if (info->channels < 1 || info->channels > 2)
            return std::unexpected(DecoderError::Channels);
        state->channels = info->channels;
        state->rate = info->sample_rate;
        // wav_info checked that the data range lies inside the file.
        WaveSource wave { std::move(*bytes), info->data_offset, info->data_offset + info->data_length };
        state->source = std::move(wave);
    }
    // Both branches meet here, so chunk can count on one or two channels and on at most 96,000
    // frames a call.
    if (state->rate == 0 || state->rate > kMaxSoundRate)
        return std::unexpected(DecoderError::Rate);
    return Decoder(std::move(state));
}

std::vector<std::int16_t> Decoder::chunk()
{
    std::vector<std::int16_t> out;
    State& s = *m_state;
    if (s.ended)
        return out;
    std::size_t const frames = chunk_frames(s.channels, s.rate);
    std::size_t const channels = s.channels;
    out.reserve(frames * channels);
    if (auto* vorbis = std::get_if<VorbisSource>(&s.source)) {
        while (out.size() < frames * channels) {
            std::size_t const before = out.size();
            // A read may give fewer frames than asked for, so the loop asks again for the rest. In
            // stereo at 44,100 Hz, with 8,000 samples held, it asks for 11,025 - 4,000 = 7,025
            // frames.
            std::size_t const got = vorbis->stream.read(out, frames - before / channels);
            if (got == 0)
                break;
            // A chained link of another layout ends the sound: its samples
            // cannot share a buffer with the first link's.
            if (vorbis->stream.channels() != channels || vorbis->stream.rate() != s.rate) {
                // Drops only what this read added; frames gathered earlier in the call are still
                // returned, and the next call gives an empty chunk.
                out.resize(before);
                s.ended = true;
                break;
            }
        }
    } else {
        auto& wave = std::get<WaveSource>(s.source);
        std::uint64_t const frame_bytes = 2 * channels;
        // Bytes short of a full frame at the end are left out: 10 stereo bytes make 2 frames.
        std::uint64_t const whole = (wave.end - wave.position) / frame_bytes;
        std::uint64_t const take = std::min<std::uint64_t>(whole, frames);
        out.resize(static_cast<std::size_t>(take * channels));
        std::uint8_t const* from = wave.file.data() + wave.position;
        // WAVE samples are little-endian: bytes 0x34 0xFF join to 0xFF34, which is -204.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(from[2 * i] | (from[2 * i + 1] << 8)));
        wave.position += take * frame_bytes;
    }
    // A short chunk does not end the sound by itself; the following call finds nothing and sets
    // the flag.
    if (out.empty())
        s.ended = true;
    return out;
}

} // namespace quelvara4_engine::sound
