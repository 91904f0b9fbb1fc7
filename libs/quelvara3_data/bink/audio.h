// The decoder of one Bink audio track (RDFT or DCT variant) into interleaved
// signed 16-bit samples.
#pragma once

#include "quelvara3_data/bink/audio_transforms.h"
#include "quelvara3_data/bink/bits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quelvara3_data::bink {

// Flag bits of a track's header entry.
inline constexpr std::uint16_t kAudioDct = 0x1000;
inline constexpr std::uint16_t kAudioStereo = 0x2000;

class AudioTrack {
public:
    // rate and flags: the two halves of the track's entry in the file header.
    AudioTrack(std::uint16_t rate, std::uint16_t flags);

    // Decodes every block of one packet and appends the samples to `out`.
    // Damage is never reported: missing bits read as 0.
    void decode_packet(std::span<const std::uint8_t> packet, std::vector<std::int16_t>& out);

    std::uint32_t sample_rate() const { return m_rate; }
    std::uint16_t channels() const { return m_channels; }
    std::size_t frame_length() const { return m_frame_length; }
    std::size_t block_length() const { return m_block_length; }
    std::span<const std::size_t> band_edges() const { return m_band_edges; }

private:
    void read_coeffs(BitReader& reader, std::span<float> coeffs) const;

    std::vector<std::size_t> m_band_edges;
    std::vector<float> m_coeffs;
    std::vector<std::int16_t> m_tail;
    std::unique_ptr<Dct3> m_dct;
    std::unique_ptr<Rdft> m_rdft;
    std::size_t m_coded_channels = 1;
    std::size_t m_frame_length = 0;
    std::size_t m_overlap_length = 0;
    std::size_t m_block_length = 0;
    std::uint32_t m_rate = 0;
    float m_root = 0.0f;
    std::uint16_t m_channels = 1;
    bool m_first = true;
};

} // namespace quelvara3_data::bink
