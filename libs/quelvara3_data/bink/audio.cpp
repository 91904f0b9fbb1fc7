// Bink audio: coefficients by band and run, the inverse transform, 16-bit
// conversion and the crossfade between blocks.
#include "quelvara3_data/bink/audio.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace quelvara3_data::bink {

namespace {

// Turns Bink audio packets into interleaved 16-bit samples. The constructor derives the frame
// length, band edges and overlap from the rate and flags, and creates one transform, DCT or real
// DFT. For each block, decode_packet has read_coeffs rebuild a spectrum per coded channel,
// transforms it, and blends the block's start with the tail kept from the block before. That tail
// outlives the call, so a track's packets must be decoded in stream order.
constexpr std::uint32_t kCriticalFrequencies[25] = {
    100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000,
    2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 24500,
};

// In units of 8 coefficients.
constexpr std::uint8_t kRunLengths[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

// The quantiser of each band index: exp(index × 0.15289165) in f32. The
// constant is the f32 of bits 0x3E1C8FA1.
struct QuantExp {
    float value[96];
    QuantExp()
    {
        float const step = std::bit_cast<float>(std::uint32_t(0x3E1C8FA1));
        // The product is rounded to f32 before the exponential is taken in double, so regrouping
        // the casts can change the table's last bits.
        for (int i = 0; i < 96; ++i)
            value[i] = float(std::exp(double(float(i) * step)));
    }
};

QuantExp const& quant_exp()
{
    static QuantExp const table;
    return table;
}

} // namespace

AudioTrack::AudioTrack(std::uint16_t rate, std::uint16_t flags) : m_rate(rate)
{
    bool stereo = (flags & kAudioStereo) != 0;
    bool dct = (flags & kAudioDct) != 0;
    m_channels = stereo ? 2 : 1;
    unsigned base_bits = rate < 22050 ? 9 : rate < 44100 ? 10 : 11;
    std::uint64_t effective_rate;
    unsigned transform_bits;
    // Without the DCT, stereo is coded as one channel of double length at double rate, its samples
    // already interleaved. 44100 Hz stereo gives a 4096-value frame, a 256-sample overlap and 3840
    // samples out per block.
    if (!dct) {
        effective_rate = std::uint64_t(rate) * m_channels;
        m_frame_length = std::size_t(m_channels) << base_bits;
        transform_bits = stereo ? base_bits + 1 : base_bits;
        m_coded_channels = 1;
    } else {
        effective_rate = rate;
        m_frame_length = std::size_t(1) << base_bits;
        transform_bits = base_bits;
        m_coded_channels = m_channels;
    }
    // Half the rate, rounded up. At 22050 Hz mono it is 11025, first reached by 12000, the 23rd
    // entry, so there are 23 bands.
    std::uint64_t half = effective_rate - effective_rate / 2;
    std::size_t bands = 25;
    for (std::size_t b = 1; b <= 24; ++b) {
        if (half <= kCriticalFrequencies[b - 1]) {
            bands = b;
            break;
        }
    }
    // Edges count pairs of coefficients, hence the doubling in read_coeffs. The first edge is 1
    // because coefficients 0 and 1 are coded apart.
    m_band_edges.assign(bands + 1, 0);
    m_band_edges[0] = 1;
    for (std::size_t b = 1; b < bands; ++b)
        m_band_edges[b] = std::size_t(std::uint64_t(kCriticalFrequencies[b - 1]) * (m_frame_length / 2) / half);
    m_band_edges[bands] = m_frame_length / 2;

    m_overlap_length = m_frame_length / 16;
    m_block_length = (m_frame_length - m_overlap_length) * m_coded_channels;
    m_root = float(2.0 / std::sqrt(double(m_frame_length)));
    m_coeffs.assign(m_coded_channels * m_frame_length, 0.0f);
    m_tail.assign(m_overlap_length * m_coded_channels, 0);
    if (dct)
        m_dct = std::make_unique<Dct3>(transform_bits);
    else
        m_rdft = std::make_unique<Rdft>(transform_bits, 3);
}

void AudioTrack::read_coeffs(BitReader& reader, std::span<float> coeffs) const
{
    std::size_t const n = m_frame_length;
    for (std::size_t i = 0; i < 2; ++i) {
        std::uint32_t e = reader.get_bits(5);
        std::uint32_t m = reader.get_bits(23);
        // A 23-bit mantissa scaled by a 5-bit exponent: e = 24 and m = 3 give 3 × 2 = 6, before
        // the sign and m_root.
        float v = float(std::ldexp(double(m), int(e) - 23));
        if (reader.get_bit() != 0)
            v = -v;
        coeffs[i] = v * m_root;
    }
    std::size_t const bands = m_band_edges.size() - 1;
    float quant[25];
    for (std::size_t b = 0; b < bands; ++b) {
        // Eight bits can hold up to 255, but the table ends at index 95.
        std::uint32_t index = std::min<std::uint32_t>(reader.get_bits(8), 95);
        quant[b] = m_root * quant_exp().value[index];
    }
    std::size_t k = 0;
    float q = 0.0f;
    std::size_t i = 2;
    while (i < n) {
        std::size_t j;
        if (reader.get_bit() != 0)
            j = i + 8 * std::size_t(kRunLengths[reader.get_bits(4)]);
        else
            j = i + 8;
        // A run may reach past the frame, so it is cut to stay inside coeffs.
        j = std::min(j, n);
        unsigned width = reader.get_bits(4);
        if (width == 0) {
            std::fill(coeffs.begin() + std::ptrdiff_t(i), coeffs.begin() + std::ptrdiff_t(j), 0.0f);
            // A zero run still has to pass the band edges it covers. With edges 1, 4, 9 and j =
            // 10, q ends as quant[1]; an edge exactly at j is left for the next run.
            while (k < bands && 2 * m_band_edges[k] < j) {
                q = quant[k];
                ++k;
            }
        } else {
            for (std::size_t t = i; t < j; ++t) {
                if (k < bands && t == 2 * m_band_edges[k]) {
                    q = quant[k];
                    ++k;
                }
                std::uint32_t mag = reader.get_bits(width);
                // A zero magnitude has no sign bit, so reading one here would shift everything
                // after it.
                if (mag == 0) {
                    coeffs[t] = 0.0f;
                } else {
                    float v = q * float(mag);
                    coeffs[t] = reader.get_bit() != 0 ? -v : v;
                }
            }
        }
        i = j;
    }
}

void AudioTrack::decode_packet(std::span<const std::uint8_t> packet, std::vector<std::int16_t>& out)
{
    BitReader reader(packet);
    if (reader.limit() == 0)
        return;
    std::size_t const n = m_frame_length;
    std::size_t const channels = m_coded_channels;
    std::vector<std::int16_t> block(n * channels);
    do {
        if (m_dct)
            reader.skip(2);
        for (std::size_t c = 0; c < channels; ++c) {
            std::span<float> slice(m_coeffs.data() + c * n, n);
            read_coeffs(reader, slice);
            if (m_dct) {
                slice[0] *= 2.0f;
                m_dct->calc(slice);
                double const scale = double(n / 2);
                for (float& v : slice)
                    v = float(double(v) * scale);
            } else {
                m_rdft->calc(slice);
            }
            for (std::size_t j = 0; j < n; ++j) {
                // Rounds halves upward, so -2.5 becomes -2.
                double v = std::floor(double(slice[j]) + 0.5);
                std::int32_t s = quelvara_base::saturate_cast<std::int32_t>(v);
                block[j * channels + c] = std::int16_t(std::clamp<std::int32_t>(s, -32768, 32767));
            }
        }
        std::size_t const count = m_overlap_length * channels;
        if (!m_first) {
            // The count is a power of two, so the shift divides exactly by the sum of the weights.
            // With count 256 and j = 64, tail 100 and new 200 give (19200 + 12800) >> 8 = 125.
            unsigned shift = unsigned(std::countr_zero(count));
            for (std::size_t j = 0; j < count; ++j) {
                std::int32_t mixed = std::int32_t(m_tail[j]) * std::int32_t(count - j) + std::int32_t(block[j]) * std::int32_t(j);
                block[j] = std::int16_t(mixed >> shift);
            }
        }
        // The last count samples are held back from the output and blended into the next block.
        // This must follow the crossfade, which still needs the old tail.
        std::memcpy(m_tail.data(), block.data() + m_block_length, count * sizeof(std::int16_t));
        m_first = false;
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(m_block_length));
        // The next block starts on a 32-bit boundary, so the padding is skipped before testing for
        // more data.
        reader.align32();
    } while (reader.position() < reader.limit());
}

} // namespace quelvara3_data::bink
