// The Bink video decoder: planes of 8×8 blocks of ten kinds, decoded from the
// bundles into a new picture, with motion copied from the previous one.
#pragma once

#include "quelvara3_data/bink/video.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quelvara3_data::bink {

// Positions in run order → natural position y × 8 + x, for the sixteen run scans.
extern const std::array<std::array<std::uint8_t, 64>, 16> kRunScans;

class VideoTrack {
public:
    // revision is the magic "BIKf" … "BIKi" read as a big-endian word.
    VideoTrack(std::uint32_t width, std::uint32_t height, std::uint32_t revision, bool alpha);

    // Decodes one video packet; on success the new picture becomes the current one.
    std::expected<void, Error> decode_packet(std::span<const std::uint8_t> packet);
    // Clears both pictures: Y, U and V to 0, alpha to 255.
    void rewind();

    // The planes of the current picture: 0 Y, 1 U, 2 V, 3 alpha.
    std::span<const std::uint8_t> plane(unsigned index) const { return m_current[index]; }
    std::size_t luma_stride() const { return 8 * m_luma_bw; }
    std::size_t chroma_stride() const { return 8 * m_chroma_bw; }

private:
    using Plane = std::vector<std::uint8_t>;

    std::expected<void, Error> decode_plane(BitReader& reader, unsigned index, bool chroma);

    State m_state;
    std::array<Plane, 4> m_new;     // the picture being decoded
    std::array<Plane, 4> m_current; // the last decoded picture
    std::size_t m_luma_bw = 0, m_luma_bh = 0;
    std::size_t m_chroma_bw = 0, m_chroma_bh = 0;
    bool m_alpha = false;
    bool m_swapped_chroma = false; // revisions h and i store V before U
    bool m_revision_i = false;
};

} // namespace quelvara3_data::bink
