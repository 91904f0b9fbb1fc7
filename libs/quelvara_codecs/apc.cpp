// APC header and IMA ADPCM decoding, unclamped as the games decode it.
#include "quelvara_codecs/apc.h"

#include "quelvara_base/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace quelvara_codecs::apc {

namespace {

// Turns an APC sound into 16-bit samples: decode_apc parses the header, seeds an ApcDecoder from
// it and decodes the bytes that follow, two samples a byte. Each channel carries its predictor,
// step index and step from one code to the next, so data may be decoded in consecutive pieces, but
// only in order. ApcDecoder::resume rebuilds that state from saved values instead of a header.
constexpr std::int32_t kStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
constexpr std::int8_t kIndexTable[16] = { -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8 };
constexpr std::uint8_t kMaxStepIndex = 88;

} // namespace

// One 4-bit code: the predictor wraps as a 32-bit sum instead of saturating,
// and the sample is its low 16 bits.
std::int16_t decode_nibble(ApcChannel& ch, unsigned code)
{
    std::uint32_t s = std::uint32_t(ch.step);
    // Each shift drops its fraction separately, so the sum must not be folded into one
    // multiplication: step 7 with code 7 gives 0 + 7 + 3 + 1 = 11, not 7 × 15 / 8 = 13.
    std::uint32_t diff = s >> 3;
    if (code & 4)
        diff += s;
    if (code & 2)
        diff += s >> 1;
    if (code & 1)
        diff += s >> 2;
    std::uint32_t p = std::uint32_t(ch.predictor);
    p = (code & 8) ? p - diff : p + diff;
    ch.predictor = std::int32_t(p);
    // `code` must be below 16, as it indexes the table directly.
    int index = int(ch.step_index) + kIndexTable[code];
    ch.step_index = std::uint8_t(std::clamp(index, 0, int(kMaxStepIndex)));
    // The step is kept beside its index and must match it, since the next code reads only the
    // step.
    ch.step = kStepTable[ch.step_index];
    // A predictor of 32778 gives the sample -32758, yet the next code continues from 32778.
    return std::int16_t(std::uint16_t(p & 0xFFFF));
}

bool has_apc_magic(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "ZELK_APC1.20", 12) == 0;
}

std::expected<ApcHeader, DecodeError> ApcHeader::parse(std::span<const std::uint8_t> bytes)
{
    using namespace quelvara_base;
    // The reads below are dereferenced untested and rely on this check; coming first, it also
    // reports a short input as Truncated whatever its magic.
    if (bytes.size() < kHeaderSize)
        return std::unexpected(DecodeError(DecodeErrorKind::Truncated));
    if (!has_apc_magic(bytes))
        return std::unexpected(DecodeError(DecodeErrorKind::NotApc));
    ApcHeader h;
    h.samples = *read_u32le(bytes, 12);
    h.rate = *read_u32le(bytes, 16);
    h.left_predictor = *read_i32le(bytes, 20);
    h.right_predictor = *read_i32le(bytes, 24);
    h.stereo = (bytes[28] & 1) != 0;
    return h;
}

ApcDecoder ApcDecoder::start(ApcHeader const& header)
{
    ApcDecoder d;
    d.left = { 0, header.left_predictor, kStepTable[0] };
    d.right = { 0, header.right_predictor, kStepTable[0] };
    d.stereo = header.stereo ? 1 : 0;
    return d;
}

ApcDecoder ApcDecoder::resume(std::uint8_t stereo, std::int32_t left_predictor, std::int32_t right_predictor,
    std::int32_t left_index, std::int32_t right_index)
{
    // Through the unsigned cast a negative index becomes huge and ends at 88, not at 0.
    auto index = [](std::int32_t i) { return std::uint8_t(std::min<std::uint32_t>(std::uint32_t(i), kMaxStepIndex)); };
    ApcDecoder d;
    d.left.step_index = index(left_index);
    d.left.predictor = left_predictor;
    d.left.step = kStepTable[d.left.step_index];
    d.right.step_index = index(right_index);
    d.right.predictor = right_predictor;
    d.right.step = kStepTable[d.right.step_index];
    d.stereo = stereo;
    return d;
}

void ApcDecoder::decode(std::span<const std::uint8_t> data, std::vector<std::int16_t>& samples)
{
    std::size_t at = samples.size();
    samples.resize(at + 2 * data.size());
    // Taken after the resize, which may move the samples.
    std::int16_t* out = samples.data() + at;
    // Mono runs both codes of a byte through the left channel, high one first; stereo gives the
    // high code to the left and the low one to the right. Any `stereo` value other than 1 counts
    // as mono.
    ApcChannel& second = stereo == 1 ? right : left;
    for (std::uint8_t byte : data) {
        *out++ = decode_nibble(left, byte >> 4);
        *out++ = decode_nibble(second, byte & 0x0F);
    }
}

std::expected<DecodedSound, DecodeError> decode_apc(std::span<const std::uint8_t> bytes)
{
    auto header = ApcHeader::parse(bytes);
    if (!header)
        return std::unexpected(header.error());
    std::uint64_t total = std::uint64_t(header->samples) * (header->stereo ? 2 : 1);
    std::uint64_t data = bytes.size() - kHeaderSize;
    // Rounded up to whole bytes: 5 mono samples take 3 bytes. Data shorter than the header
    // promises is decoded as far as it goes, without an error, and the reservation below stays
    // bounded by the input's real size.
    std::uint64_t use = std::min<std::uint64_t>(data, (total + 1) / 2);
    DecodedSound out;
    out.rate = header->rate;
    out.channels = header->stereo ? 2 : 1;
    out.samples.reserve(std::size_t(use * 2));
    auto decoder = ApcDecoder::start(*header);
    decoder.decode(bytes.subspan(kHeaderSize, std::size_t(use)), out.samples);
    // Drops the spare low code of the last byte when a mono count is odd: 6 decoded samples become
    // 5.
    if (out.samples.size() > total)
        out.samples.resize(std::size_t(total));
    return out;
}

} // namespace quelvara_codecs::apc
