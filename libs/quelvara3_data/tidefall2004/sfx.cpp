// The #SONS# table, sound file names and the RIFF PCM reader of the 2004 sound effects.
#include "quelvara3_data/tidefall2004/sfx.h"

#include "quelvara_base/byte_reader.h"

#include <algorithm>

namespace quelvara3_data::tidefall2004_sfx {

namespace {

// A cut at `at` bytes that does not split a UTF-8 sequence: the byte there
// is no continuation byte.
bool cut_on_boundary(std::string_view name, std::size_t at)
{
    // A continuation byte has the top bits 10, which the mask 0xC0 isolates as 0x80. The size test
    // comes first, so the byte at the cut is read only when it exists.
    return at >= name.size() || (std::uint8_t(name[at]) & 0xC0) != 0x80;
}

std::string first_bytes(std::string_view name, std::size_t n)
{
    // A cut that would split a character is not moved back; the whole name is kept instead. A
    // 12-byte name whose byte 10 is a continuation byte comes back with all 12 bytes.
    if (name.size() <= n || !cut_on_boundary(name, n))
        return std::string(name);
    return std::string(name.substr(0, n));
}

// Reads whose room the chunk walk has checked.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) { return quelvara_base::read_u32le(b, at).value_or(0); }
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) { return quelvara_base::read_u16le(b, at).value_or(0); }

bool tag_at(std::span<const std::uint8_t> b, std::size_t at, std::string_view tag)
{
    // The room test is for four bytes whatever the tag's length, so callers must pass tags of at
    // most four characters.
    return at + 4 <= b.size() && std::equal(tag.begin(), tag.end(), b.begin() + std::ptrdiff_t(at));
}

} // namespace

Entries sons(std::span<const std::uint8_t> text) { return tidefall2004_film::Cinematiques::parse_section(text, "#SONS#"); }

std::string ogg_name(std::string_view name)
{
    if (name.size() <= 3)
        return "ogg";
    // The cut counts bytes and does not look for a dot: "door.wav" has 8 bytes, is cut at 5 and
    // gives "door.ogg", while "door" gives "dogg".
    std::size_t const cut = name.size() - 3;
    if (!cut_on_boundary(name, cut))
        return std::string(name) + "ogg";
    return std::string(name.substr(0, cut)) + "ogg";
}

std::array<std::string, 2> anim_sound_names(std::string_view animation)
{
    // "explosion_big" gives "explosion_.ogg" and "expl.ogg". A name of four bytes or fewer gives
    // the same file name twice.
    return {first_bytes(animation, 10) + ".ogg", first_bytes(animation, 4) + ".ogg"};
}

std::string_view message(WavError error)
{
    switch (error) {
    case WavError::NotRiffWave:
        return "WAV: not a RIFF WAVE file";
    case WavError::NotPcm:
        return "WAV: not 8- or 16-bit PCM in one or two channels";
    case WavError::NoFormat:
        return "WAV: no format chunk before the data";
    case WavError::NoData:
        return "WAV: no data chunk";
    }
    return "WAV: unknown error";
}

bool is_riff_wave(std::span<const std::uint8_t> bytes) { return tag_at(bytes, 0, "RIFF") && tag_at(bytes, 8, "WAVE"); }

std::expected<WavSound, WavError> read_wav(std::span<const std::uint8_t> bytes)
{
    // Passing this test also proves that twelve bytes are present, so the walk can start right
    // after the header.
    if (!is_riff_wave(bytes))
        return std::unexpected(WavError::NotRiffWave);
    WavSound sound;
    std::uint16_t bits = 0;
    bool have_format = false;
    // Chunks: a tag, a 32-bit length, the body padded to an even length.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        // Held in 64 bits so that the sum for the next chunk's position cannot wrap for a length
        // near 4 GiB.
        std::uint64_t const length = le32(bytes, at + 4);
        std::size_t const body = at + 8;
        std::size_t const available = bytes.size() - body;
        if (tag_at(bytes, at, "fmt ")) {
            // The fields read below reach up to byte 15 of the body, so both the stated length and
            // the bytes present must cover 16.
            if (length < 16 || available < 16)
                return std::unexpected(WavError::NotPcm);
            std::uint16_t const format = le16(bytes, body);
            sound.channels = le16(bytes, body + 2);
            sound.rate = le32(bytes, body + 4);
            bits = le16(bytes, body + 14);
            // Refusing zero channels and other sample sizes here also keeps `frame_bytes` above
            // zero for the division in the data branch.
            if (format != 1 || (bits != 8 && bits != 16) || sound.channels < 1 || sound.channels > 2 || sound.rate == 0)
                return std::unexpected(WavError::NotPcm);
            have_format = true;
        } else if (tag_at(bytes, at, "data")) {
            if (!have_format)
                return std::unexpected(WavError::NoFormat);
            std::size_t const frame_bytes = std::size_t(sound.channels) * (bits / 8);
            // Rounds down to whole frames. For 16-bit stereo a frame is 4 bytes, so a length of
            // 1000 with 403 bytes present takes 400.
            std::size_t const take = std::size_t(std::min<std::uint64_t>(length, available)) / frame_bytes * frame_bytes;
            auto data = bytes.subspan(body, take);
            if (bits == 8) {
                sound.samples.reserve(take);
                // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
                // and 255 becomes 32512.
                for (std::uint8_t b : data)
                    sound.samples.push_back(std::int16_t((int(b) - 128) * 256));
            } else {
                sound.samples.reserve(take / 2);
                for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                    sound.samples.push_back(std::int16_t(le16(data, i)));
            }
            // The first data chunk ends the walk, so a format chunk must come before it and
            // whatever follows is not read.
            return sound;
        }
        // An odd length is followed by one pad byte that the length does not count: a body of 5
        // bytes takes 6.
        std::uint64_t const next = std::uint64_t(body) + length + (length & 1);
        if (next > bytes.size())
            break;
        at = std::size_t(next);
    }
    return std::unexpected(have_format ? WavError::NoData : WavError::NoFormat);
}

} // namespace quelvara3_data::tidefall2004_sfx
