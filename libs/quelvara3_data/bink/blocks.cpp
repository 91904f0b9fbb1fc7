// Planes and blocks of the Bink video decoder: block kinds, runs, 16×16
// blocks and copies from the previous picture.
#include "quelvara3_data/bink/blocks.h"

#include "quelvara3_data/bink/dct.h"

#include <algorithm>
#include <cstring>

namespace quelvara3_data::bink {

// Each entry is a block position y * 8 + x, so 57 means row 7, column 1. Four bits at the start of
// a run block choose the row, and runs then follow its path: the first one goes down column 0 and
// back up column 1, which lets one run cover neighbouring pixels.
const std::array<std::array<std::uint8_t, 64>, 16> kRunScans = {{
    {0, 8, 16, 24, 32, 40, 48, 56, 57, 49, 41, 33, 25, 17, 9, 1, 2, 10, 18, 26, 34, 42, 50, 58, 59, 51, 43, 35, 27, 19, 11, 3,
     4, 12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 37, 29, 21, 13, 5, 6, 14, 22, 30, 38, 46, 54, 62, 63, 55, 47, 39, 31, 23, 15, 7},
    {59, 58, 57, 56, 48, 49, 50, 51, 43, 42, 41, 40, 32, 33, 34, 35, 27, 26, 25, 24, 16, 17, 18, 19, 11, 10, 9, 8, 0, 1, 2, 3,
     4, 5, 6, 7, 15, 14, 13, 12, 20, 21, 22, 23, 31, 30, 29, 28, 36, 37, 38, 39, 47, 46, 45, 44, 52, 53, 54, 55, 63, 62, 61, 60},
    {25, 17, 18, 26, 27, 19, 11, 3, 2, 10, 9, 1, 0, 8, 16, 24, 32, 40, 48, 56, 57, 49, 41, 42, 50, 58, 59, 51, 43, 35, 34, 33,
     29, 21, 22, 30, 31, 23, 15, 7, 6, 14, 13, 5, 4, 12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 46, 54, 62, 63, 55, 47, 39, 38, 37},
    {3, 11, 2, 10, 1, 9, 0, 8, 16, 24, 17, 25, 18, 26, 19, 27, 35, 43, 34, 42, 33, 41, 32, 40, 48, 56, 49, 57, 50, 58, 51, 59,
     60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38, 45, 37, 44, 36, 28, 20, 29, 21, 30, 22, 31, 23, 15, 7, 14, 6, 13, 5, 12, 4},
    {24, 25, 16, 17, 8, 9, 0, 1, 2, 3, 10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13, 4, 5, 6, 7, 14, 15, 22, 23, 30, 31,
     39, 38, 47, 46, 55, 54, 63, 62, 61, 60, 53, 52, 45, 44, 37, 36, 35, 34, 43, 42, 51, 50, 59, 58, 57, 56, 49, 48, 41, 40, 33, 32},
    {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 32, 33, 34, 35, 40, 41, 42, 43, 48, 49, 50, 51, 56, 57, 58, 59,
     4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31, 36, 37, 38, 39, 44, 45, 46, 47, 52, 53, 54, 55, 60, 61, 62, 63},
    {6, 7, 15, 14, 13, 5, 12, 4, 3, 11, 2, 10, 9, 1, 0, 8, 16, 24, 17, 25, 18, 26, 19, 27, 20, 28, 21, 29, 22, 30, 23, 31,
     39, 47, 38, 46, 37, 45, 36, 44, 35, 43, 34, 42, 33, 41, 32, 40, 49, 48, 56, 57, 58, 50, 59, 51, 60, 52, 61, 53, 54, 55, 63, 62},
    {0, 1, 2, 3, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10, 9, 8, 16, 17, 18, 19, 20, 21, 22, 23, 31, 30, 29, 28, 27, 26, 25, 24,
     32, 33, 34, 35, 36, 37, 38, 39, 47, 46, 45, 44, 43, 42, 41, 40, 48, 49, 50, 51, 52, 53, 54, 55, 63, 62, 61, 60, 59, 58, 57, 56},
    {0, 8, 9, 1, 2, 3, 11, 10, 18, 19, 27, 26, 25, 17, 16, 24, 32, 40, 41, 33, 34, 35, 43, 42, 50, 49, 48, 56, 57, 58, 59, 51,
     52, 60, 61, 62, 63, 55, 54, 53, 45, 44, 36, 37, 38, 46, 47, 39, 31, 23, 22, 30, 29, 28, 20, 21, 13, 12, 4, 5, 6, 14, 15, 7},
    {24, 25, 16, 17, 8, 9, 0, 1, 2, 3, 10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13, 4, 5, 6, 7, 14, 15, 22, 23, 30, 31,
     38, 39, 46, 47, 54, 55, 62, 63, 60, 61, 52, 53, 44, 45, 36, 37, 34, 35, 42, 43, 50, 51, 58, 59, 56, 57, 48, 49, 40, 41, 32, 33},
    {0, 8, 1, 9, 2, 10, 3, 11, 19, 27, 18, 26, 17, 25, 16, 24, 32, 40, 33, 41, 34, 42, 35, 43, 51, 59, 50, 58, 49, 57, 48, 56,
     60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38, 45, 37, 44, 36, 31, 23, 30, 22, 29, 21, 28, 20, 12, 4, 13, 5, 14, 6, 15, 7},
    {0, 8, 16, 24, 25, 26, 27, 19, 11, 3, 2, 1, 9, 17, 18, 10, 4, 12, 20, 28, 29, 30, 31, 23, 15, 7, 6, 5, 13, 21, 22, 14,
     36, 44, 52, 60, 61, 62, 63, 55, 47, 39, 38, 37, 45, 53, 54, 46, 32, 40, 48, 56, 57, 58, 59, 51, 43, 35, 34, 33, 41, 49, 50, 42},
    {0, 8, 9, 1, 2, 3, 11, 10, 19, 27, 26, 18, 17, 16, 24, 25, 33, 32, 40, 41, 42, 34, 35, 43, 51, 59, 58, 50, 49, 57, 56, 48,
     52, 60, 61, 53, 54, 62, 63, 55, 47, 39, 38, 46, 45, 44, 36, 37, 29, 28, 20, 21, 22, 30, 31, 23, 14, 15, 7, 6, 5, 13, 12, 4},
    {24, 16, 8, 0, 1, 2, 3, 11, 19, 27, 26, 25, 17, 10, 9, 18, 28, 20, 12, 4, 5, 6, 7, 15, 23, 31, 30, 29, 21, 14, 13, 22,
     60, 52, 44, 36, 37, 38, 39, 47, 55, 63, 62, 61, 53, 46, 45, 54, 56, 48, 40, 32, 33, 34, 35, 43, 51, 59, 58, 57, 49, 42, 41, 50},
    {0, 8, 9, 1, 2, 10, 18, 17, 16, 24, 25, 26, 27, 19, 11, 3, 7, 6, 14, 15, 23, 22, 21, 13, 5, 4, 12, 20, 28, 29, 30, 31,
     63, 62, 54, 55, 47, 46, 45, 53, 61, 60, 52, 44, 36, 37, 38, 39, 56, 48, 49, 57, 58, 50, 42, 41, 40, 32, 33, 34, 35, 43, 51, 59},
    {0, 1, 8, 9, 16, 17, 24, 25, 32, 33, 40, 41, 48, 49, 56, 57, 58, 59, 50, 51, 42, 43, 34, 35, 26, 27, 18, 19, 10, 11, 2, 3,
     4, 5, 12, 13, 20, 21, 28, 29, 36, 37, 44, 45, 52, 53, 60, 61, 62, 63, 54, 55, 46, 47, 38, 39, 30, 31, 22, 23, 14, 15, 6, 7},
}};

namespace {

// Both thresholds are compared with >=, so a revision that reaches the second also has the swapped
// chroma order of the first.
constexpr std::uint32_t kRevisionH = 0x42494b68;
constexpr std::uint32_t kRevisionI = 0x42494b69;

// The numbers are the values found in the stream and must not be renumbered. The same set serves
// as the inner kind of a 16×16 block, where only kRun, kIntra, kFill, kPattern and kRaw are
// accepted. kRaw must stay the highest, because decode_plane rejects anything above it.
enum BlockKind : unsigned {
    kSkip = 0,
    kLarge = 1,
    kMotion = 2,
    kRun = 3,
    kResidue = 4,
    kIntra = 5,
    kFill = 6,
    kInter = 7,
    kPattern = 8,
    kRaw = 9,
};

// Where the 64 values of a block go: one offset per value for 8×8 blocks,
// four per value (a 2×2 group) for 16×16 blocks.
struct Offsets {
    std::array<std::size_t, 64> one;
    std::array<std::array<std::size_t, 64>, 4> scaled;

    // Offsets count from the block's top left pixel and depend only on the stride, so one table
    // serves a whole plane. With stride 64, position 10 (x = 2, y = 1) maps to 66 in an 8×8 block
    // and to 132, 133, 196 and 197 in a 16×16 one.
    explicit Offsets(std::size_t stride)
    {
        for (std::size_t y = 0; y < 8; ++y) {
            for (std::size_t x = 0; x < 8; ++x) {
                std::size_t i = y * 8 + x;
                one[i] = x + y * stride;
                scaled[0][i] = 2 * x + 2 * y * stride;
                scaled[1][i] = 2 * x + 1 + 2 * y * stride;
                scaled[2][i] = 2 * x + (2 * y + 1) * stride;
                scaled[3][i] = 2 * x + 1 + (2 * y + 1) * stride;
            }
        }
    }
};

// Writes value v at block position i, to one pixel or to its 2×2 group.
struct Writer {
    std::uint8_t* dst;
    Offsets const& offsets;
    bool scaled;

    // Lets the block decoders below work in 8×8 positions whatever the size on screen.
    void put(std::size_t i, std::uint8_t v) const
    {
        if (!scaled) {
            dst[offsets.one[i]] = v;
            return;
        }
        for (auto const& table : offsets.scaled)
            dst[table[i]] = v;
    }
};

// Source and target share one stride and lie in different pictures, so the rows cannot overlap.
void block_copy(std::uint8_t* dst, std::uint8_t const* src, std::size_t stride)
{
    for (std::size_t y = 0; y < 8; ++y)
        std::memcpy(dst + y * stride, src + y * stride, 8);
}

} // namespace

// ---- Construction ----

VideoTrack::VideoTrack(std::uint32_t width, std::uint32_t height, std::uint32_t revision, bool alpha)
    : m_state(width, height, revision)
    , m_luma_bw((std::size_t(width) + 7) / 8)
    , m_luma_bh((std::size_t(height) + 7) / 8)
    , m_chroma_bw((std::size_t(width) + 15) / 16)
    , m_chroma_bh((std::size_t(height) + 15) / 16)
    , m_alpha(alpha)
    , m_swapped_chroma(revision >= kRevisionH)
    , m_revision_i(revision >= kRevisionI)
{
    // Planes are sized in whole blocks, rounded up, so edge blocks can be written in full. A width
    // of 100 gives 13 luma blocks (104 pixels) and 7 chroma blocks (56 pixels). Both pictures are
    // filled because the first packet may already copy from m_current. Plane 3, the alpha plane,
    // starts at 255.
    std::size_t luma = 64 * m_luma_bw * m_luma_bh;
    std::size_t chroma = 64 * m_chroma_bw * m_chroma_bh;
    for (auto* picture : {&m_new, &m_current}) {
        (*picture)[0].assign(luma, 0);
        (*picture)[1].assign(chroma, 0);
        (*picture)[2].assign(chroma, 0);
        (*picture)[3].assign(luma, 255);
    }
}

// Restores the pixel state of a new track. m_current has to be cleared as well as m_new, since
// skipped and motion blocks read from it and would otherwise bring back pixels from before the
// rewind.
void VideoTrack::rewind()
{
    for (auto* picture : {&m_new, &m_current}) {
        for (unsigned p = 0; p < 3; ++p)
            std::fill((*picture)[p].begin(), (*picture)[p].end(), 0);
        std::fill((*picture)[3].begin(), (*picture)[3].end(), 255);
    }
}

// ---- Packets ----

std::expected<void, Error> VideoTrack::decode_packet(std::span<const std::uint8_t> packet)
{
    BitReader reader(packet);
    if (m_alpha) {
        if (m_revision_i)
            reader.skip(32);
        if (auto r = decode_plane(reader, 3, false); !r)
            return r;
    }
    if (m_revision_i)
        reader.skip(32);
    if (auto r = decode_plane(reader, 0, false); !r)
        return r;
    // The second chroma plane is 3 - first, so the order is either 1, 2 or 2, 1. decode_plane ends
    // on a word boundary, which makes position against limit a test for remaining words; if none
    // remain, that chroma plane of m_new is left untouched.
    unsigned first = m_swapped_chroma ? 2 : 1;
    if (reader.position() < reader.limit())
        if (auto r = decode_plane(reader, first, true); !r)
            return r;
    if (reader.position() < reader.limit())
        if (auto r = decode_plane(reader, 3 - first, true); !r)
            return r;
    // Reached only when no plane failed, so after an error m_current is still the last complete
    // picture and m_new holds the partial one.
    std::swap(m_new, m_current);
    return {};
}

// ---- Planes ----

std::expected<void, Error> VideoTrack::decode_plane(BitReader& reader, unsigned index, bool chroma)
{
    // The size follows from `chroma`, not from `index`: the alpha plane has index 3 but luma
    // dimensions. Both pictures use the same stride, so an offset in one is valid in the other.
    std::size_t bw = chroma ? m_chroma_bw : m_luma_bw;
    std::size_t bh = chroma ? m_chroma_bh : m_luma_bh;
    std::size_t stride = 8 * bw;
    Plane& dst_plane = m_new[index];
    Plane const& ref_plane = m_current[index];
    std::size_t length = dst_plane.size();
    Offsets const offsets(stride);
    State& s = m_state;

    // Has to come before the first take from the state, because it prepares the streams for this
    // plane.
    if (auto r = s.start_plane(reader, chroma); !r)
        return r;

    // The reference block of a motion copy, checked to lie inside the plane.
    auto motion_source = [&](std::size_t offset) -> std::expected<std::uint8_t const*, Error> {
        std::int64_t x = s.take_signed(kXOffsets);
        std::int64_t y = s.take_signed(kYOffsets);
        // Computed in signed 64 bits so that a vector pointing before the plane shows up as a
        // negative number. That test has to come first, as the second one converts to unsigned.
        // The last byte of an 8×8 block lies 7 * stride + 7 after its start: with stride 64 and
        // source 10 it is byte 465, so the plane must hold at least 466.
        std::int64_t source = std::int64_t(offset) + y * std::int64_t(stride) + x;
        if (source < 0 || std::uint64_t(source) + 7 * stride + 8 > length)
            return std::unexpected(Error::CopyOutOfBounds);
        return ref_plane.data() + source;
    };
    // Run lengths and colors come from the state, the scan number and the one-bit choices straight
    // from the reader. Their order of reading must stay, or the rest of the plane decodes from
    // wrong bits.
    auto run_block = [&](Writer const& w) -> std::expected<void, Error> {
        auto const& scan = kRunScans[reader.get_bits(4)];
        std::size_t filled = 0;
        do {
            // Stored lengths are one less than the run, so a run is never empty and the loop
            // always advances. The check precedes the writes and keeps the scan index below 64.
            std::size_t r = std::size_t(s.take(kRuns)) + 1;
            if (filled + r > 64)
                return std::unexpected(Error::RunOutOfBounds);
            // A 0 bit gives each position its own color, a 1 bit repeats a single color over the
            // run.
            if (reader.get_bit() == 0) {
                for (std::size_t i = 0; i < r; ++i)
                    w.put(scan[filled + i], s.take(kColors));
            } else {
                std::uint8_t c = s.take(kColors);
                for (std::size_t i = 0; i < r; ++i)
                    w.put(scan[filled + i], c);
            }
            filled += r;
        } while (filled < 63);
        // One last position has no run length or choice bit, just a color. Runs of 40 and 23 stop
        // at 63 and need it; runs of 40 and 24 reach 64 and do not.
        if (filled == 63)
            w.put(scan[63], s.take(kColors));
        return {};
    };
    // Two colors, then one byte per row whose lowest bit is the leftmost pixel: 0x03 gives columns
    // 0 and 1 the second color and the other six the first.
    auto pattern_block = [&](Writer const& w) {
        std::uint8_t c[2];
        c[0] = s.take(kColors);
        c[1] = s.take(kColors);
        for (std::size_t y = 0; y < 8; ++y) {
            std::uint8_t bits = s.take(kPatterns);
            if (!w.scaled) {
                for (std::size_t x = 0; x < 8; ++x)
                    w.dst[y * stride + x] = c[(bits >> x) & 1];
                continue;
            }
            for (std::size_t x = 0; x < 8; ++x)
                w.put(y * 8 + x, c[(bits >> x) & 1]);
        }
    };
    // Takes 64 colors row by row. An 8×8 block receives them straight in its rows, a 16×16 one
    // spreads each over four pixels.
    auto raw_block = [&](Writer const& w) {
        if (!w.scaled) {
            for (std::size_t y = 0; y < 8; ++y)
                s.take_into(kColors, w.dst + y * stride, 8);
            return;
        }
        for (std::size_t i = 0; i < 64; ++i)
            w.put(i, s.take(kColors));
    };
    // The first coefficient comes from its own stream in the state, the others from the reader.
    auto intra_block = [&](Writer const& w) {
        std::array<std::int32_t, 64> block{};
        block[0] = s.take_dc(kIntraDc);
        read_dct_coeffs(reader, block, true);
        if (!w.scaled) {
            idct_put(block, w.dst, stride);
            return;
        }
        idct(block);
        // The transform result must be complete before it is spread out. The conversion keeps the
        // low 8 bits and does not clamp, so 256 would become 0.
        for (std::size_t i = 0; i < 64; ++i)
            w.put(i, std::uint8_t(block[i]));
    };

    for (std::size_t by = 0; by < bh; ++by) {
        // Each row of blocks refills the streams before its first take, so this must run for odd
        // rows too, even when their blocks are covered from above.
        if (auto r = s.read_row_segments(reader); !r)
            return r;
        std::size_t bx = 0;
        while (bx < bw) {
            std::size_t offset = 8 * by * stride + 8 * bx;
            unsigned t = s.take(kBlockTypes);
            if (by & 1) {
                // A 1 on an odd row marks the lower half of the 16×16 block above.
                bool row_ended = false;
                // Such a marker writes nothing and only moves on by two blocks. Several may follow
                // one another, and the row may end on one: in a plane of 6 blocks, three markers
                // bring bx to 6 and no further type is taken. After this loop t is never kLarge,
                // so 16×16 blocks start on even rows only.
                while (t == kLarge) {
                    bx += 2;
                    offset += 16;
                    if (bx >= bw) {
                        row_ended = true;
                        break;
                    }
                    t = s.take(kBlockTypes);
                }
                if (row_ended)
                    break;
            }
            std::size_t size = t == kLarge ? 16 : 8;
            // Tests the last byte the block would touch before anything is written. It stops, for
            // instance, a 16×16 block that starts on the last row of a plane with an odd number of
            // block rows.
            if (offset + (size - 1) * stride + size > length)
                return std::unexpected(Error::BlockOutsidePlane);
            // With higher values refused here, the switch below covers each remaining kind and
            // needs no default.
            if (t > kRaw)
                return std::unexpected(Error::UnknownBlockType);
            std::uint8_t* dst = dst_plane.data() + offset;
            Writer const plain{dst, offsets, false};

            switch (t) {
            case kSkip:
                // An unchanged block still has to be copied, because m_new holds an older picture
                // and not the previous one.
                block_copy(dst, ref_plane.data() + offset, stride);
                break;
            case kLarge: {
                Writer const large{dst, offsets, true};
                // The inner kind comes from a stream of its own. Kinds that refer to the previous
                // picture are not accepted at this size and end in the default case.
                switch (s.take(kSubBlockTypes)) {
                case kRun:
                    if (auto r = run_block(large); !r)
                        return r;
                    break;
                case kIntra:
                    intra_block(large);
                    break;
                case kFill: {
                    std::uint8_t c = s.take(kColors);
                    for (std::size_t y = 0; y < 16; ++y)
                        std::memset(dst + y * stride, c, 16);
                    break;
                }
                case kPattern:
                    pattern_block(large);
                    break;
                case kRaw:
                    raw_block(large);
                    break;
                default:
                    return std::unexpected(Error::Invalid16x16BlockType);
                }
                break;
            }
            case kMotion: {
                // The source is the previous picture, never the one being written, so the result
                // does not depend on which blocks are already done.
                auto src = motion_source(offset);
                if (!src)
                    return std::unexpected(src.error());
                block_copy(dst, *src, stride);
                break;
            }
            case kRun:
                if (auto r = run_block(plain); !r)
                    return r;
                break;
            case kResidue: {
                auto src = motion_source(offset);
                if (!src)
                    return std::unexpected(src.error());
                // The copy must come first, because the residue is added to the pixels already in
                // dst.
                block_copy(dst, *src, stride);
                std::array<std::int16_t, 64> residue;
                read_residue(reader, residue, int(reader.get_bits(7)));
                // Sums wrap modulo 256 and are not clamped: 250 + 10 becomes 4.
                for (std::size_t y = 0; y < 8; ++y)
                    for (std::size_t x = 0; x < 8; ++x)
                        dst[y * stride + x] = std::uint8_t(dst[y * stride + x] + residue[y * 8 + x]);
                break;
            }
            case kIntra:
                intra_block(plain);
                break;
            case kFill: {
                std::uint8_t c = s.take(kColors);
                for (std::size_t y = 0; y < 8; ++y)
                    std::memset(dst + y * stride, c, 8);
                break;
            }
            case kInter: {
                auto src = motion_source(offset);
                if (!src)
                    return std::unexpected(src.error());
                // The prediction has to be in place before idct_add, which adds the transformed
                // block to it. The flag passed to read_dct_coeffs is false here and true for intra
                // blocks.
                block_copy(dst, *src, stride);
                std::array<std::int32_t, 64> block{};
                block[0] = s.take_dc(kInterDc);
                read_dct_coeffs(reader, block, false);
                idct_add(block, dst, stride);
                break;
            }
            case kPattern:
                pattern_block(plain);
                break;
            case kRaw:
                raw_block(plain);
                break;
            }
            // Advances by 1 block, or by 2 after a 16×16 one, whose lower half is then marked in
            // the next row.
            bx += size / 8;
        }
    }
    // The next plane starts on a 32-bit boundary. Error returns skip this step, which does no harm
    // to later packets, as each one gets its own reader.
    reader.align32();
    return {};
}

} // namespace quelvara3_data::bink
