// The value streams (bundles) of a Bink video packet: block types, colours,
// patterns, motion offsets, DC values and runs, read segment by segment
// before each block row.
#pragma once

#include "quelvara3_data/bink/bits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <vector>

namespace quelvara3_data::bink {

enum BundleIndex : unsigned {
    kBlockTypes,
    kSubBlockTypes,
    kColors,
    kPatterns,
    kXOffsets,
    kYOffsets,
    kIntraDc,
    kInterDc,
    kRuns,
    kBundleCount,
};

// One value stream. Its buffer keeps its bytes across planes and frames:
// a block that takes more than the segments wrote gets what is left there.
struct Bundle {
    std::vector<std::uint8_t> data;           // 64 bytes per luma block, zero at creation
    std::size_t write = 0;                    // where the next segment's values go
    std::size_t read = 0;                     // where the blocks take the next value
    std::array<unsigned, 2> count_widths{};   // bits of a segment's value count: luma, chroma planes
    unsigned count_width = 0;                 // the width in force for this plane
    TreeDescriptor tree;                      // the bundle's own code (the DC bundles have none)
    bool active = false;                      // still receives segments in this plane
};

// The reading side of a video decoder: bundles, trees and colour contexts.
class State {
public:
    // width and height in pixels; revision is the magic "BIKf" … "BIKi" read as a big-endian word.
    State(std::uint32_t width, std::uint32_t height, std::uint32_t revision);

    // Reads the descriptors of a plane and resets the positions.
    std::expected<void, Error> start_plane(BitReader& reader, bool chroma);
    // Gives every bundle that needs one its segment for the next block row.
    std::expected<void, Error> read_row_segments(BitReader& reader);

    std::expected<void, Error> read_block_types(BitReader& reader, unsigned index);
    std::expected<void, Error> read_motion_values(BitReader& reader, unsigned index);
    std::expected<void, Error> read_dcs(BitReader& reader, unsigned index, bool is_signed);
    std::expected<void, Error> read_colors(BitReader& reader);
    std::expected<void, Error> read_patterns(BitReader& reader);
    std::expected<void, Error> read_runs(BitReader& reader);

    // Takes the next byte of a bundle (0 past the end of its buffer, which
    // the coding never reaches).
    std::uint8_t take(unsigned index)
    {
        Bundle& b = m_bundles[index];
        if (b.read >= b.data.size())
            return 0;
        return b.data[b.read++];
    }
    // n bytes of take(index) in a row.
    void take_into(unsigned index, std::uint8_t* out, std::size_t n)
    {
        Bundle& b = m_bundles[index];
        std::size_t const left = b.read < b.data.size() ? b.data.size() - b.read : 0;
        std::size_t const k = n < left ? n : left;
        std::memcpy(out, b.data.data() + b.read, k);
        std::memset(out + k, 0, n - k);
        b.read += k;
    }
    std::int8_t take_signed(unsigned index) { return std::int8_t(take(index)); }
    std::int16_t take_dc(unsigned index)
    {
        Bundle& b = m_bundles[index];
        if (b.read + 2 > b.data.size())
            return 0;
        std::int16_t v = std::int16_t(std::uint16_t(b.data[b.read] | b.data[b.read + 1] << 8));
        b.read += 2;
        return v;
    }

    Bundle const& bundle(unsigned index) const { return m_bundles[index]; }

private:
    // Reads the segment's value count; false when the bundle is done for the plane.
    bool segment_count(BitReader& reader, Bundle& b, std::size_t& n);
    std::uint8_t read_color(BitReader& reader);

    std::array<Bundle, kBundleCount> m_bundles;
    Trees m_trees;
    std::array<TreeDescriptor, 16> m_color_high;
    std::uint8_t m_last_high = 0;
    std::uint32_t m_revision = 0;
};

} // namespace quelvara3_data::bink
