// The WAVE chunk walk and whole-file Vorbis decoding.
#include "quelvara4_data/audio.h"

#include "quelvara4_data/vorbis_stream.h"

#include "quelvara_base/byte_reader.h"

#include <cstring>

namespace quelvara4_data::audio {

namespace {

// Turns the bytes of a whole sound file into either a description of its WAVE data or decoded
// Vorbis samples. wav_info walks the chunks and gives the place of the samples within the caller's
// bytes, so a reader slices that same span; decode_vorbis hands back samples that the result owns.
// Both report failure as an AudioError holding text.
std::unexpected<AudioError> wave_error(char const* text) { return std::unexpected(AudioError { std::string("WAVE: ") + text }); }

bool tag_at(std::span<const std::uint8_t> b, std::uint64_t at, char const* tag)
{
    return quelvara_base::range_fits(b.size(), at, 4) && std::memcmp(b.data() + at, tag, 4) == 0;
}

} // namespace

std::expected<WavInfo, AudioError> wav_info(std::span<const std::uint8_t> file)
{
    if (file.size() < 12 || !tag_at(file, 0, "RIFF") || !tag_at(file, 8, "WAVE"))
        return wave_error("no RIFF WAVE header");
    bool have_format = false;
    WavInfo info;
    std::uint64_t pos = 12;
    // Each pass needs a whole 8-byte chunk header, which also makes the size read below valid;
    // fewer bytes left end the walk.
    while (quelvara_base::range_fits(file.size(), pos, 8)) {
        std::uint32_t size = *quelvara_base::read_u32le(file, pos + 4);
        std::uint64_t body = pos + 8;
        if (tag_at(file, pos, "fmt ")) {
            if (!quelvara_base::range_fits(file.size(), body, 16))
                return wave_error("short fmt");
            info.format_tag = *quelvara_base::read_u16le(file, body);
            info.channels = *quelvara_base::read_u16le(file, body + 2);
            info.sample_rate = *quelvara_base::read_u32le(file, body + 4);
            info.bits_per_sample = *quelvara_base::read_u16le(file, body + 14);
            have_format = true;
        } else if (tag_at(file, pos, "data")) {
            // The format must come first, because the walk returns at the first data chunk and
            // would hand back zeroed fields.
            if (!have_format)
                return wave_error("data before fmt");
            if (!quelvara_base::range_fits(file.size(), body, size))
                return wave_error("data chunk truncated");
            info.data_offset = body;
            info.data_length = size;
            return info;
        }
        // Bodies are padded to an even length that the size leaves out: a 5-byte body at 20 puts
        // the next header at 26.
        pos = body + size + (size & 1);
    }
    return wave_error("no data chunk");
}

std::expected<Decoded, AudioError> decode_vorbis(std::span<const std::uint8_t> file)
{
    auto decoded = vorbis::decode(file);
    if (!decoded)
        return std::unexpected(AudioError { std::string(vorbis::message(decoded.error())) });
    Decoded out;
    out.samples = std::move(decoded->samples);
    out.channels = static_cast<std::uint8_t>(decoded->channels); // a Vorbis header holds one byte
    out.sample_rate = decoded->rate;
    return out;
}

} // namespace quelvara4_data::audio
