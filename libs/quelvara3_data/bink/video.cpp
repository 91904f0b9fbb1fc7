// Segments of the Bink video bundles and the descriptors that code them.
#include "quelvara3_data/bink/video.h"

#include <algorithm>
#include <bit>

namespace quelvara3_data::bink {

namespace {

// Decodes the value streams of a Bink plane from the bit reader into byte buffers, which take()
// and its siblings then drain. The constructor fixes buffer sizes and count widths; start_plane()
// reads the code descriptors and rewinds both positions; read_row_segments() refills the bundles
// whose values have been used up. The calls must keep that order, because a segment can only be
// decoded with the count widths and trees of the current plane. An error from a step goes straight
// up to the caller, leaving the reader wherever that step stopped.
constexpr std::uint32_t kRevisionI = 0x42494b69;

// Bits needed to hold x, and 0 for x = 0: 591 gives 10.
unsigned bitlen(std::uint64_t x) { return unsigned(std::bit_width(x)); }

} // namespace

State::State(std::uint32_t width, std::uint32_t height, std::uint32_t revision) : m_revision(revision)
{
    // Both sides round up to whole 8-pixel blocks: 640 × 480 gives 80 × 60 = 4800 blocks, so
    // 307200 bytes per bundle. Chroma planes use the same buffers and need less.
    std::size_t blocks = std::size_t((width + 7) / 8) * ((height + 7) / 8);
    for (Bundle& b : m_bundles)
        b.data.assign(blocks * 64, 0);
    // Count widths: luma planes from the width, chroma planes from half of it.
    for (unsigned c = 0; c < 2; ++c) {
        std::uint64_t w = c == 0 ? width : width / 2;
        std::uint64_t bw = c == 0 ? (std::uint64_t(width) + 7) / 8 : (std::uint64_t(width) + 15) / 16;
        // Keeps narrow planes at one block or more. A film 10 pixels wide has w = 5 for chroma;
        // raised to 8 it gives 1 + 511 = 512 and a 10-bit count, where 0 + 511 would give 9 bits
        // and shift every later read.
        std::uint64_t w8 = std::max<std::uint64_t>(w, 8);
        unsigned small = bitlen(w8 / 8 + 511);
        m_bundles[kBlockTypes].count_widths[c] = small;
        m_bundles[kSubBlockTypes].count_widths[c] = bitlen((w8 + 7) / 16 + 511);
        // For width 640, luma has bw = 80 and 5120 + 511 = 5631, so 13 bits; chroma has bw = 40
        // and 2560 + 511 = 3071, so 12 bits.
        m_bundles[kColors].count_widths[c] = bitlen(64 * bw + 511);
        m_bundles[kPatterns].count_widths[c] = bitlen(8 * bw + 511);
        m_bundles[kXOffsets].count_widths[c] = small;
        m_bundles[kYOffsets].count_widths[c] = small;
        m_bundles[kIntraDc].count_widths[c] = small;
        m_bundles[kInterDc].count_widths[c] = small;
        m_bundles[kRuns].count_widths[c] = bitlen(48 * bw + 511);
    }
}

std::expected<void, Error> State::start_plane(BitReader& reader, bool chroma)
{
    // Descriptors carry no bundle number, so the loop must follow the BundleIndex order.
    for (unsigned i = 0; i < kBundleCount; ++i) {
        Bundle& b = m_bundles[i];
        b.count_width = b.count_widths[chroma ? 1 : 0];
        if (i == kColors) {
            // Sixteen trees, one for each possible previous high nibble, come before the colour
            // bundle's own tree, which codes the low nibble.
            for (TreeDescriptor& d : m_color_high)
                if (auto r = read_huffman(reader, d); !r)
                    return r;
            m_last_high = 0;
        }
        if (i != kIntraDc && i != kInterDc)
            if (auto r = read_huffman(reader, b.tree); !r)
                return r;
        // A bundle that ended early in the previous plane receives segments again from here on.
        b.active = true;
        b.write = 0;
        b.read = 0;
    }
    return {};
}

std::expected<void, Error> State::read_row_segments(BitReader& reader)
{
    // The segments lie back to back without lengths or markers, so this sequence is the format
    // itself: skipping or swapping one would make the rest read the wrong bits.
    for (unsigned index : {kBlockTypes, kSubBlockTypes})
        if (auto r = read_block_types(reader, index); !r)
            return r;
    if (auto r = read_colors(reader); !r)
        return r;
    if (auto r = read_patterns(reader); !r)
        return r;
    for (unsigned index : {kXOffsets, kYOffsets})
        if (auto r = read_motion_values(reader, index); !r)
            return r;
    if (auto r = read_dcs(reader, kIntraDc, false); !r)
        return r;
    if (auto r = read_dcs(reader, kInterDc, true); !r)
        return r;
    return read_runs(reader);
}

bool State::segment_count(BitReader& reader, Bundle& b, std::size_t& n)
{
    // While written values are still unread, no count is present in the stream and no bit may be
    // consumed. At the start of a plane both positions are 0, so each bundle reads a count.
    if (!b.active || b.write > b.read)
        return false;
    n = reader.get_bits(b.count_width);
    // A zero count ends the bundle until the next start_plane(). Callers can therefore rely on n
    // being at least 1 when this returns true.
    if (n == 0) {
        b.active = false;
        return false;
    }
    return true;
}

// ---- Segments ----

std::expected<void, Error> State::read_block_types(BitReader& reader, unsigned index)
{
    Bundle& b = m_bundles[index];
    std::size_t n = 0;
    if (!segment_count(reader, b, n))
        return {};
    std::size_t size = b.data.size();
    if (b.write + n > size)
        return std::unexpected(Error::TooManyBlockTypeValues);
    std::size_t end = b.write + n;
    // A set bit means one 4-bit value fills the whole segment; otherwise the values are coded one
    // by one.
    if (reader.get_bit() != 0) {
        std::uint8_t v = std::uint8_t(reader.get_bits(4));
        std::fill_n(b.data.begin() + std::ptrdiff_t(b.write), n, v);
        b.write = end;
        return {};
    }
    // Starts afresh with each segment, so a run code that comes first repeats 0 and not the
    // previous segment's value.
    std::uint8_t last = 0;
    while (b.write < end) {
        std::uint8_t v = b.tree.decode(m_trees, reader);
        // Codes 0 to 11 are values; 12 to 15 repeat the last value 4, 8, 12 or 32 times.
        if (v < 12) {
            b.data[b.write++] = v;
            last = v;
            continue;
        }
        static constexpr std::uint8_t kRuns[4] = {4, 8, 12, 32};
        std::size_t r = kRuns[v - 12];
        // Checked against the buffer and not against end, since a run may pass the segment's
        // count: with end = 10 and write = 8, code 13 writes 8 copies and leaves write at 16.
        if (b.write + r > size)
            return std::unexpected(Error::BlockTypeRunOutOfBounds);
        std::fill_n(b.data.begin() + std::ptrdiff_t(b.write), r, last);
        b.write += r;
    }
    return {};
}

std::uint8_t State::read_color(BitReader& reader)
{
    // Both codes lie within the next 16 bits.
    std::uint32_t const bits = reader.peek(16);
    unsigned high_length = 0, low_length = 0;
    // The previous high nibble picks the tree for this one. The value is kept across segments, so
    // colours must be decoded strictly in stream order.
    std::uint8_t h = m_color_high[m_last_high].decode(m_trees, bits, high_length);
    m_last_high = h;
    std::uint8_t l = m_bundles[kColors].tree.decode(m_trees, bits >> high_length, low_length);
    reader.skip(high_length + low_length);
    std::uint8_t v = std::uint8_t(h * 16 + l);
    if (m_revision >= kRevisionI)
        return v;
    // Sign and magnitude, moved to be centred on 128.
    int centred = (v & 0x80) ? -(v & 0x7F) : (v & 0x7F);
    // For revisions before i, 0x05 becomes 133, 0x85 becomes 123, and both 0x00 and 0x80 become
    // 128.
    return std::uint8_t(centred + 128);
}

std::expected<void, Error> State::read_colors(BitReader& reader)
{
    Bundle& b = m_bundles[kColors];
    std::size_t n = 0;
    if (!segment_count(reader, b, n))
        return {};
    if (b.write + n > b.data.size())
        return std::unexpected(Error::TooManyColorValues);
    if (reader.get_bit() != 0) {
        // Decoded once for the whole fill, so the high-nibble context also moves on only once.
        std::uint8_t v = read_color(reader);
        std::fill_n(b.data.begin() + std::ptrdiff_t(b.write), n, v);
        b.write += n;
        return {};
    }
    for (std::size_t i = 0; i < n; ++i)
        b.data[b.write++] = read_color(reader);
    return {};
}

std::expected<void, Error> State::read_patterns(BitReader& reader)
{
    Bundle& b = m_bundles[kPatterns];
    std::size_t n = 0;
    if (!segment_count(reader, b, n))
        return {};
    if (b.write + n > b.data.size())
        return std::unexpected(Error::TooManyPatternValues);
    for (std::size_t i = 0; i < n; ++i) {
        // Both codes lie within the next 16 bits.
        std::uint32_t const bits = reader.peek(16);
        unsigned low_length = 0, high_length = 0;
        std::uint8_t l = b.tree.decode(m_trees, bits, low_length);
        std::uint8_t h = b.tree.decode(m_trees, bits >> low_length, high_length);
        reader.skip(low_length + high_length);
        // The low nibble is coded first: codes 3 and then 10 give 0xA3.
        b.data[b.write++] = std::uint8_t(l | h << 4);
    }
    return {};
}

std::expected<void, Error> State::read_motion_values(BitReader& reader, unsigned index)
{
    Bundle& b = m_bundles[index];
    std::size_t n = 0;
    if (!segment_count(reader, b, n))
        return {};
    if (b.write + n > b.data.size())
        return std::unexpected(Error::TooManyMotionValues);
    if (reader.get_bit() != 0) {
        int v = int(reader.get_bits(4));
        // Zero has no sign bit, so reading one here would put the reader a bit ahead.
        if (v != 0 && reader.get_bit() != 0)
            v = -v;
        std::fill_n(b.data.begin() + std::ptrdiff_t(b.write), n, std::uint8_t(v));
        b.write += n;
        return {};
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The code and the sign bit after it lie within the next 16 bits.
        std::uint32_t const bits = reader.peek(16);
        unsigned length = 0;
        int v = b.tree.decode(m_trees, bits, length);
        if (v != 0) {
            if ((bits >> length) & 1)
                v = -v;
            ++length;
        }
        reader.skip(length);
        // Stored in two's complement for take_signed(): -3 is kept as 0xFD and comes back as -3.
        b.data[b.write++] = std::uint8_t(v);
    }
    return {};
}

std::expected<void, Error> State::read_dcs(BitReader& reader, unsigned index, bool is_signed)
{
    Bundle& b = m_bundles[index];
    std::size_t n = 0;
    if (!segment_count(reader, b, n))
        return {};
    std::size_t size = b.data.size();
    auto put = [&](std::int32_t v) -> std::expected<void, Error> {
        // The segment counts values but the buffer counts bytes, so the room is checked for each
        // two-byte value. The low byte goes first, as take_dc() expects: -2 is stored as FE FF.
        if (b.write + 2 > size)
            return std::unexpected(Error::TooManyDcValues);
        b.data[b.write] = std::uint8_t(v);
        b.data[b.write + 1] = std::uint8_t(std::uint32_t(v) >> 8);
        b.write += 2;
        return {};
    };
    std::int32_t v;
    // The first value is absolute: a 10-bit magnitude with a sign for inter blocks, 11 unsigned
    // bits for intra blocks.
    if (is_signed) {
        v = std::int32_t(reader.get_bits(10));
        if (v != 0 && reader.get_bit() != 0)
            v = -v;
    } else {
        v = std::int32_t(reader.get_bits(11));
    }
    if (auto r = put(v); !r)
        return r;
    // Cannot wrap, as n is at least 1. With n = 10 the nine remaining values form groups of 8 and
    // 1, each led by its own 4-bit delta width.
    std::size_t left = n - 1;
    while (left > 0) {
        std::size_t group = std::min<std::size_t>(8, left);
        left -= group;
        unsigned bits = reader.get_bits(4);
        for (std::size_t i = 0; i < group; ++i) {
            // Width 0 means no deltas follow, and the group repeats the current value.
            if (bits != 0) {
                std::int32_t d = std::int32_t(reader.get_bits(bits));
                if (d != 0 && reader.get_bit() != 0)
                    d = -d;
                v += d;
            }
            if (auto r = put(v); !r)
                return r;
            if (bits != 0 && (v < -32768 || v > 32767))
                return std::unexpected(Error::DcValueOutOfBounds);
        }
    }
    return {};
}

std::expected<void, Error> State::read_runs(BitReader& reader)
{
    Bundle& b = m_bundles[kRuns];
    std::size_t n = 0;
    if (!segment_count(reader, b, n))
        return {};
    if (b.write + n > b.data.size())
        return std::unexpected(Error::RunValueOutOfBounds);
    // As for block types, a set bit announces a single 4-bit value for the segment, but the tree's
    // codes are stored as they are, without repeat codes.
    if (reader.get_bit() != 0) {
        std::uint8_t v = std::uint8_t(reader.get_bits(4));
        std::fill_n(b.data.begin() + std::ptrdiff_t(b.write), n, v);
        b.write += n;
        return {};
    }
    for (std::size_t i = 0; i < n; ++i)
        b.data[b.write++] = b.tree.decode(m_trees, reader);
    return {};
}

} // namespace quelvara3_data::bink
