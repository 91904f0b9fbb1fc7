// UBB2 face videos: the superchunk walk, palettes, the "IV" picture decoder
// and the image-alpha run lists.
#include "quelvara_codecs/ubb.h"

#include "quelvara_base/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quelvara_codecs::ubb {

namespace {

using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

// Turns a UBB2 byte stream into palette-index pictures and draws them over RGB565 targets. Opening
// a video checks the header and sizes the buffers. Each next_frame call then walks one superchunk,
// passing palette and picture payloads to decode_palette and decode_iv and storing the run list.
// Palette, both picture buffers and run list live on between calls, so a frame builds on the ones
// before it and frames must be decoded in order. Drawing and coverage read the run list through
// the same walker, so they agree on which pixels a face covers.
constexpr std::string_view kBadPalette = "invalid palette chunk";
constexpr std::string_view kNoMode = "no block mode";
constexpr std::string_view kBadMode = "bad block mode";
constexpr std::string_view kBadColumn = "bad literal column";
constexpr std::string_view kBadLiteral = "bad literal block";
constexpr std::string_view kCopyEnds = "block copy data ends early";
constexpr std::string_view kOutside = "block outside the frame";
constexpr std::string_view kEndsEarly = "frame data ends early";

// A chunk starts with a little-endian 32-bit size, which counts these eight bytes too, then two
// type letters. The last two header bytes are not read.
constexpr std::size_t kChunkHeader = 8;

// First bytes of the "IV" operations.
enum Op : std::uint8_t {
    // Any other first byte is a motion block: low five bits a length index, top three bits an
    // orientation. These four values are length index 0 with orientations 7, 5, 1 and 3, so a
    // motion block one pixel wide exists only in the even orientations.
    kOpControl = 0xE0,
    kOpLiteralBlock = 0xA0,
    kOpCopyPrevious = 0x20,
    kOpLiteralColumn = 0x60,
};
// Second bytes of a control operation.
enum Control : std::uint8_t {
    kControlFill = 0,
    kControlEnd = 1,
    kFirstMode = 2,
    // Second bytes 0 and 1 are handled first, so the modes that get through are 2 to 47.
    kLastMode = 47,
};

// Block widths by length index, for band heights 2, 3 and 4.
constexpr std::array<std::uint8_t, 32> kLengths2 = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
    18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 44, 48, 52, 56 };
// The index is five bits, so it fits all three 32-entry tables without a range check.
constexpr std::array<std::uint8_t, 32> kLengths3 = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44 };
constexpr std::array<std::uint8_t, 32> kLengths4 = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 30, 32, 34, 36, 38 };

// (x0, y0) of the one-byte previous-frame modes, by mode & 7.
constexpr std::array<std::pair<int, int>, 8> kPairs = { { { -2, -8 }, { -14, -8 }, { -8, -2 }, { -8, -14 }, { -2, -2 }, { -14, -2 }, { -2, -14 }, { -14, -14 } } };
// (x0, s, y0) of the one-byte current-frame modes, by (mode − 1) & 7.
struct Triple {
    int x0;
    int s;
    int y0;
};
// The low s bits of the byte give x and the rest give y. With { -16, 5, -8 }, x runs from -16 to
// 15 and y from -8 to -1; y is negative in every entry, so a copy starts on an earlier row. Seven
// entries are enough: index 7 would need mode 32 or 40, and those read a two-byte offset instead.
constexpr std::array<Triple, 7> kTriples = { { { -16, 5, -8 }, { -8, 4, -16 }, { -24, 4, -16 }, { 8, 4, -16 }, { -4, 3, -32 }, { -12, 3, -32 }, { 4, 3, -32 } } };

// For modes 2 to 47 the result is 2, 3 or 4, which the choice of length table in decode_iv relies
// on. Modes 5 to 7 repeat the heights of 2 to 4.
constexpr unsigned band_height(unsigned m)
{
    if (m <= 7)
        return m <= 4 ? m : m - 3;
    if (m <= 15)
        return 2;
    if (m <= 23)
        return 3;
    if (m <= 31)
        return 4;
    return m <= 39 ? 2 : 3;
}

std::unexpected<DecodeError> fail(std::string_view text) { return std::unexpected(DecodeError::bitstream(text)); }

// Walks a run list, calling `run(first pixel, count, level of pixel j)`
// for solid and varying runs; stops at the rules' end conditions.
template<class Run>
void walk_runs(std::span<const std::uint8_t> rl, std::size_t n, Run run)
{
    // Every pass of the loop needs at least two bytes at q. This check ensures it for the first
    // pass and the one at the bottom for the later ones.
    if (rl.size() < 2 || n == 0)
        return;
    std::size_t q = 0;
    std::uint64_t i = 0;
    while (true) {
        std::size_t left = rl.size() - q;
        std::uint64_t count = 0;
        switch (rl[q]) {
        case 0:
            if (left < 4)
                return;
            // A skip has a 24-bit count and never calls run, so its pixels stay untouched: 0, 44,
            // 1, 0 skips 300 pixels. A count of zero ends the list.
            count = std::uint64_t(rl[q + 1]) | std::uint64_t(rl[q + 2]) << 8 | std::uint64_t(rl[q + 3]) << 16;
            if (count == 0)
                return;
            q += 4;
            break;
        case 1: {
            if (left < 3)
                return;
            count = rl[q + 1];
            std::uint8_t level = rl[q + 2];
            run(i, count, [level](std::size_t) { return level; }, true);
            q += 3;
            break;
        }
        case 2: {
            // Reading the count before checking the length relies on the two bytes the loop
            // guarantees. The check then covers the count's level bytes as well.
            count = rl[q + 1];
            if (left < 2 + count)
                return;
            std::uint8_t const* levels = rl.data() + q + 2;
            run(i, count, [levels](std::size_t j) { return levels[j]; }, false);
            q += 2 + std::size_t(count);
            break;
        }
        default:
            return;
        }
        i += count;
        // The last run may reach past n, because only its start is checked. Callbacks therefore
        // have to clip each pixel themselves.
        if (i >= n || rl.size() - q < 2)
            return;
    }
}

} // namespace

// ---- Video ---------------------------------------------------------------------

std::expected<UbbVideo, DecodeError> UbbVideo::create(std::vector<std::uint8_t> bytes)
{
    UbbVideo v;
    v.m_owned = std::move(bytes);
    // The view is taken only after the vector has its final buffer; taken earlier it would not
    // refer to these bytes.
    v.m_bytes = v.m_owned;
    return open(std::move(v));
}

std::expected<UbbVideo, DecodeError> UbbVideo::create_over(std::span<const std::uint8_t> bytes)
{
    UbbVideo v;
    v.m_bytes = bytes;
    return open(std::move(v));
}

std::expected<UbbVideo, DecodeError> UbbVideo::open(UbbVideo v)
{
    auto b = v.m_bytes;
    // With 64 bytes present, the fixed-offset reads below all succeed, so their results can be
    // dereferenced unchecked.
    if (b.size() < kHeaderSize)
        return std::unexpected(DecodeError(DecodeErrorKind::Truncated));
    if (std::memcmp(b.data(), "UBB2", 4) != 0)
        return std::unexpected(DecodeError(DecodeErrorKind::NotUbb2));
    v.m_width = *read_u16le(b, 8);
    v.m_height = *read_u16le(b, 10);
    v.m_frame_count = *read_u32le(b, 16);
    std::uint32_t picture = *read_u32le(b, 28);
    // The stored picture size may exceed width × height but not fall below it, since next_frame
    // hands out the first width × height bytes. A nonzero width also matters to decode_iv, which
    // takes a remainder by it.
    if (v.m_width == 0 || v.m_height == 0 || picture < std::uint64_t(v.m_width) * v.m_height || picture > kMaxPictureBytes)
        return std::unexpected(DecodeError(DecodeErrorKind::InvalidFileHeader));
    v.m_current.assign(picture, 0);
    v.m_previous.assign(picture, 0);
    v.m_run_list.assign(kRunListBytes, 0);
    // The moved vector keeps its heap buffer, so a view of owned bytes stays valid.
    return v;
}

std::expected<UbbFrame, DecodeError> UbbVideo::next_frame()
{
    auto b = m_bytes;
    // The position is either the header size or the end of a checked superchunk, so the
    // subtraction cannot wrap.
    if ((m_frame_count != 0 && m_index >= m_frame_count) || b.size() - m_position < 4) {
        m_position = kHeaderSize;
        m_index = 0;
        // Still too little data after the rewind means there is no superchunk at all, so this
        // reports an error rather than looping on nothing.
        if (b.size() - m_position < 4)
            return std::unexpected(DecodeError(DecodeErrorKind::Truncated));
    }
    std::uint32_t raw = std::uint32_t(b[m_position]) | std::uint32_t(b[m_position + 1]) << 8 | std::uint32_t(b[m_position + 2]) << 16;
    // The size is a signed 24-bit number.
    std::int32_t size = raw >= 0x800000 ? std::int32_t(raw) - 0x1000000 : std::int32_t(raw);
    // The size includes its own four-byte field. Bytes FC FF FF read as -4 and are refused here,
    // while exactly 4 is a superchunk without chunks, which returns the current picture again.
    if (size < 4)
        return std::unexpected(DecodeError(DecodeErrorKind::InvalidSuperchunk));
    if (std::size_t(size) > b.size() - m_position)
        return std::unexpected(DecodeError(DecodeErrorKind::Truncated));
    std::size_t start = m_position;
    std::size_t end = start + std::size_t(size);
    // The position moves on before any chunk is decoded, so after a chunk error the next call
    // starts at the following superchunk.
    m_position = end;

    for (std::size_t c = start + 4; c + kChunkHeader <= end;) {
        std::uint32_t csize = *read_u32le(b, c);
        // The lower limit makes the walk advance and the upper one keeps the payload inside the
        // superchunk. Fewer than eight bytes left at the end are ignored.
        if (csize < kChunkHeader || csize > end - c)
            return std::unexpected(DecodeError(DecodeErrorKind::InvalidChunk));
        auto payload = b.subspan(c + kChunkHeader, csize - kChunkHeader);
        char t0 = char(b[c + 4]), t1 = char(b[c + 5]);
        if (t0 == 'P' && t1 == 'L') {
            if (auto r = decode_palette(payload, m_palette, m_palette565); !r)
                return std::unexpected(r.error());
        } else if (t0 == 'I' && t1 == 'V') {
            // The swap has to come first: the last decoded picture becomes the copy source, and
            // the older buffer is overwritten. Pixels that the new data does not write keep their
            // value from that older picture.
            std::swap(m_current, m_previous);
            if (auto r = decode_iv(payload, m_current, m_previous, m_width); !r)
                return std::unexpected(r.error());
        } else if (t0 == 'I' && t1 == 'A') {
            // A short list replaces only the front of the buffer and the bytes behind it stay; a
            // long one is cut to the buffer's size.
            std::size_t n = std::min(payload.size(), kRunListBytes);
            std::copy_n(payload.begin(), n, m_run_list.begin());
        } else if (!((t0 == 'I' && (t1 == '0' || t1 == 'B' || t1 == 'Z')) || (t0 == 'S' && t1 == 'D'))) {
            break; // an unknown chunk ends the walk without error
        }
        c += csize;
    }
    UbbFrame frame;
    frame.picture = std::span<const std::uint8_t>(m_current).first(std::size_t(m_width) * m_height);
    frame.palette = m_palette565;
    frame.run_list = m_run_list;
    frame.index = m_index;
    ++m_index;
    ++m_decoded;
    return frame;
}

// ---- Palette and pictures ----------------------------------------------------------

std::expected<void, DecodeError> decode_palette(std::span<const std::uint8_t> payload, Palette& palette, Palette565& rgb565)
{
    std::size_t q = 0;
    while (payload.size() - q >= 2) {
        unsigned first = payload[q];
        if (first == 255)
            break;
        // A count byte of 0 stands for 256, which passes the check below only when first is 0. As
        // 255 ends the list, entry 255 can be set only by a range that starts lower.
        unsigned count = payload[q + 1] == 0 ? 256 : payload[q + 1];
        if (payload.size() - q - 2 < std::size_t(count) * 3 || first + count > 256)
            return fail(kBadPalette);
        // Components 0 to 63 become 0 to 252; larger ones wrap in the cast, so 64 gives 0.
        for (unsigned k = 0; k < count * 3; ++k)
            palette[first * 3 + k] = std::uint8_t(payload[q + 2 + k] * 4);
        q += 2 + std::size_t(count) * 3;
    }
    // All 256 colours are rebuilt, even after a small range. 252, 252, 252 becomes 31, 63, 31,
    // which is 0xFFFF.
    for (unsigned i = 0; i < 256; ++i)
        rgb565[i] = std::uint16_t((palette[i * 3] >> 3) << 11 | (palette[i * 3 + 1] >> 2) << 5 | (palette[i * 3 + 2] >> 3));
    return {};
}

std::expected<void, DecodeError> decode_iv(std::span<const std::uint8_t> payload, std::span<std::uint8_t> current,
    std::span<const std::uint8_t> previous, std::uint32_t width)
{
    // Taking the smaller buffer lets one bounds test serve both pictures.
    std::int64_t const size = std::int64_t(std::min(current.size(), previous.size()));
    std::int64_t const w = width;
    // Index of the next block's top-left pixel. Each block moves it right by the block's width
    // only, not down by its height.
    std::int64_t p = 0;
    unsigned h = 0, mode = 0;
    bool has_mode = false;
    std::size_t q = 0;
    std::size_t const len = payload.size();
    auto inside = [size](std::int64_t index) { return index >= 0 && index < size; };

    // Running out of payload between operations is a normal end, just like the end control.
    while (q < len) {
        unsigned u = payload[q++];
        if (u == kOpControl) {
            if (q >= len)
                return fail(kEndsEarly);
            unsigned c = payload[q++];
            if (c == kControlEnd)
                return {};
            if (c == kControlFill) {
                if (!has_mode)
                    return fail(kNoMode);
                if (len - q < 2)
                    return fail(kEndsEarly);
                // The width is r + 1, so r = 3 in a band of height 2 fills 4 × 2 pixels.
                unsigned r = payload[q], v = payload[q + 1];
                q += 2;
                for (unsigned row = 0; row < h; ++row)
                    for (unsigned k = 0; k <= r; ++k) {
                        std::int64_t d = p + row * w + k;
                        if (!inside(d))
                            return fail(kOutside);
                        current[std::size_t(d)] = std::uint8_t(v);
                    }
                p += r + 1;
                continue;
            }
            if (c > kLastMode || p % w != 0)
                return fail(kBadMode);
            // A full band leaves p at the start of the band's second row, so h - 1 more rows reach
            // the next band. With w = 64 and h = 3, p goes from 0 to 64, then to 192, the start of
            // row 3. Each new band thus needs a mode control, even to keep the same mode.
            if (has_mode)
                p += std::int64_t(h - 1) * w;
            h = band_height(c);
            mode = c;
            has_mode = true;
            continue;
        }
        if (!has_mode)
            return fail(kNoMode);
        if (u == kOpLiteralBlock) {
            if (q >= len)
                return fail(kEndsEarly);
            unsigned n = payload[q++] + 2u;
            if (len - q < std::size_t(h) * n)
                return fail(kBadLiteral);
            // Literal bytes run down each column before moving right: at height 2, the first two
            // bytes are rows 0 and 1 of column 0.
            for (unsigned col = 0; col < n; ++col)
                for (unsigned row = 0; row < h; ++row) {
                    std::int64_t d = p + row * w + col;
                    if (!inside(d))
                        return fail(kOutside);
                    current[std::size_t(d)] = payload[q++];
                }
            p += n;
            continue;
        }
        if (u == kOpCopyPrevious) {
            if (q >= len)
                return fail(kEndsEarly);
            unsigned n = payload[q++] + 1u;
            for (unsigned row = 0; row < h; ++row)
                for (unsigned k = 0; k < n; ++k) {
                    std::int64_t d = p + row * w + k;
                    if (!inside(d))
                        return fail(kOutside);
                    current[std::size_t(d)] = previous[std::size_t(d)];
                }
            p += n;
            continue;
        }
        if (u == kOpLiteralColumn) {
            // Covers the one-pixel width that a literal block cannot express, as its narrowest is
            // two.
            if (len - q < h)
                return fail(kBadColumn);
            for (unsigned row = 0; row < h; ++row) {
                std::int64_t d = p + row * w;
                if (!inside(d))
                    return fail(kOutside);
                current[std::size_t(d)] = payload[q++];
            }
            p += 1;
            continue;
        }
        // A motion block.
        if (len - q < 2)
            return fail(kCopyEnds);
        auto const& lengths = h == 2 ? kLengths2 : h == 3 ? kLengths3 : kLengths4;
        // Byte 0x4A splits into length index 10, a width of 11, and orientation 2, which reads the
        // source rows upwards.
        unsigned g = lengths[u & 0x1F];
        unsigned o = u >> 5;
        std::int64_t offset;
        bool from_current = mode >= 32;
        if (mode <= 4 || mode == 32 || mode == 40) {
            std::int64_t word = payload[q] + 256 * std::int64_t(payload[q + 1]);
            q += 2;
            // Previous-picture offsets span -32768 to 32767. Current-picture offsets span -65536
            // to -1, so they start at a pixel before p.
            offset = word - (from_current ? 65536 : 32768);
        } else {
            // Two bytes had to be present even though one is read here, so a one-byte offset
            // cannot be the payload's last byte.
            unsigned byte = payload[q++];
            std::int64_t dx, dy;
            if (mode <= 7) {
                dx = std::int64_t(byte & 15) - 8;
                dy = std::int64_t(byte >> 4) - 8;
            } else if (mode <= 31) {
                // Modes 8, 16 and 24 share a pair and differ in band height only. In mode 8, byte
                // 0x35 gives dx = 5 - 2 = 3 and dy = 3 - 8 = -5.
                auto [x0, y0] = kPairs[mode & 7];
                dx = std::int64_t(byte & 15) + x0;
                dy = std::int64_t(byte >> 4) + y0;
            } else {
                Triple t = kTriples[(mode - 1) & 7];
                dx = std::int64_t(byte & ((1u << t.s) - 1)) + t.x0;
                dy = std::int64_t(byte >> t.s) + t.y0;
            }
            offset = dy * w + dx;
        }
        // How far the source moves for one destination column and one destination row.
        // Orientations 0 to 3 mirror along either axis; 4 to 7 also exchange rows and columns.
        std::int64_t pixel_step, row_step;
        switch (o) {
        case 0: pixel_step = 1; row_step = w; break;
        case 1: pixel_step = -1; row_step = w; break;
        case 2: pixel_step = 1; row_step = -w; break;
        case 3: pixel_step = -1; row_step = -w; break;
        case 4: pixel_step = w; row_step = 1; break;
        case 5: pixel_step = -w; row_step = 1; break;
        case 6: pixel_step = w; row_step = -1; break;
        default: pixel_step = -w; row_step = -1; break;
        }
        // A current-picture copy may overlap its own output, so pixels must be copied singly in
        // this order. In mode 32, word 65535 gives offset -1, and orientation 0 then repeats the
        // pixel on the left across the row; a bulk copy would break that.
        std::uint8_t const* source = from_current ? current.data() : previous.data();
        for (unsigned row = 0; row < h; ++row)
            for (unsigned k = 0; k < g; ++k) {
                std::int64_t d = p + row * w + k;
                std::int64_t s = p + offset + row * row_step + k * pixel_step;
                if (!inside(d) || !inside(s))
                    return fail(kOutside);
                current[std::size_t(d)] = source[std::size_t(s)];
            }
        p += g;
    }
    return {};
}

// ---- Image alpha ---------------------------------------------------------------

std::uint16_t blend_ubb_pixel565(std::uint16_t c, std::uint8_t level, std::uint16_t t)
{
    unsigned cb = c & 31, cg = (c >> 6) & 31, cr = c >> 11;
    unsigned tb = t & 31, tg = (t >> 6) & 31, tr = t >> 11;
    // Raising the opacity to the colour's largest component keeps each sum within its bit field,
    // since red is at most cr + 31 - a. Black at level 128 over white gives a = 16, k = 15 and the
    // result 14, 29, 14.
    unsigned a = std::max({ unsigned(level >> 3), cb, cg, cr });
    unsigned k = 31 - a;
    unsigned blue = cb + k * tb / 32;
    unsigned green = 2 * cg + k * tg / 16;
    unsigned red = cr + k * tr / 32;
    return std::uint16_t(red << 11 | green << 5 | blue);
}

void compose_ubb_ia(std::span<std::uint16_t> target, std::span<const std::uint8_t> face, std::span<const std::uint16_t> palette,
    std::span<const std::uint8_t> run_list)
{
    std::size_t n = target.size();
    walk_runs(run_list, n, [&](std::uint64_t first, std::uint64_t count, auto level_of, bool solid) {
        for (std::uint64_t j = 0; j < count && first + j < n; ++j) {
            std::size_t i = std::size_t(first + j);
            // Pixels past the end of the face use index 0, and indices past the palette draw
            // black.
            std::uint8_t index = i < face.size() ? face[i] : 0;
            std::uint16_t c = index < palette.size() ? palette[index] : 0;
            std::uint8_t level = level_of(std::size_t(j));
            // At level 248 and above the blend has k = 0 but still drops green's lowest bit. Solid
            // runs bypass it and store the exact colour; varying runs do not.
            target[i] = solid && level >= 248 ? c : blend_ubb_pixel565(c, level, target[i]);
        }
    });
}

std::vector<std::uint8_t> ubb_ia_coverage(std::span<const std::uint8_t> run_list, std::size_t pixel_count)
{
    std::vector<std::uint8_t> out(pixel_count, 0);
    // Levels are ignored, so a pixel covered at level 0 still counts as 1.
    walk_runs(run_list, pixel_count, [&](std::uint64_t first, std::uint64_t count, auto, bool) {
        for (std::uint64_t j = 0; j < count && first + j < pixel_count; ++j)
            out[std::size_t(first + j)] = 1;
    });
    return out;
}

} // namespace quelvara_codecs::ubb
