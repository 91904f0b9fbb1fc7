// Sequential Huffman JPEG decoder: marker walk, Huffman and quantisation
// tables, entropy-coded scans with restarts, the accurate integer inverse DCT
// into rings of sample rows, triangle-filter upsampling and table-driven
// YCbCr to RGB conversion into the caller's buffer.
#include "quelvara4_data/jpeg.h"
#include "quelvara4_data/jpeg_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace quelvara4_data::jpeg {

namespace {

using Bytes = std::span<const std::uint8_t>;
using Fail = std::unexpected<JpegError>;

// Natural (row-major) position of each coefficient in zigzag order.
constexpr std::array<std::uint8_t, 64> kZigzag = {
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

enum Marker : std::uint8_t {
    kSof0 = 0xC0,
    kSof1 = 0xC1,
    kDht = 0xC4,
    kRst0 = 0xD0,
    kRst7 = 0xD7,
    kEoi = 0xD9,
    kSos = 0xDA,
    kDqt = 0xDB,
    kDri = 0xDD,
    kApp0 = 0xE0,
    kApp14 = 0xEE,
    kTem = 0x01,
};

constexpr bool is_unsupported_sof(std::uint8_t code)
{
    switch (code) {
    case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        return true;
    default:
        return false;
    }
}

constexpr int kMaxBlocksPerMcu = 10;

using Block = std::array<std::int16_t, 64>;
using QuantTable = std::array<std::uint16_t, 64>;

// ---------------------------------------------------------------------------
// Frame and tables

struct Component {
    std::vector<Block> coefficients; // blocks_per_line × block_rows blocks, natural order, when the scans are kept whole
    std::size_t h = 1;               // horizontal sampling factor, 1..4
    std::size_t v = 1;               // vertical sampling factor, 1..4
    std::size_t tq = 0;              // quantisation table selector, 0..3
    std::size_t blocks_per_line = 0; // MCUs across × h
    std::size_t block_rows = 0;      // MCUs down × v
    std::size_t width = 0;           // samples per line of this component
    std::size_t height = 0;          // lines of this component
    std::size_t dc_table = 0;        // Huffman selectors of the current scan
    std::size_t ac_table = 0;
    bool quant_latched = false;      // quant holds the table of the first scan
    QuantTable quant {};             // natural order
    std::uint8_t id = 0;             // identifier from the frame header
};

struct Frame {
    std::array<Component, 3> slots; // the first `count` are the frame's components
    std::size_t count = 0;
    std::size_t width = 0;  // X
    std::size_t height = 0; // Y
    std::size_t max_h = 1;
    std::size_t max_v = 1;
    std::size_t mcus_across = 0;
    std::size_t mcus_down = 0;
    std::uint64_t scan_blocks_left = 0; // blocks the remaining scans may still decode
    bool kept = false;                  // the components' coefficient arrays are in use

    std::span<Component> components() { return { slots.data(), count }; }
    std::span<Component const> components() const { return { slots.data(), count }; }
};

// Bits looked up at once by the Huffman tables.
constexpr int kLookupBits = 10;

struct Huffman {
    std::array<std::uint8_t, 256> values {};       // symbols in DHT order
    std::array<std::uint16_t, 1 << kLookupBits> lookup {}; // length << 8 | symbol; length 0: no code of ≤ kLookupBits bits
    std::array<std::int32_t, 18> maxcode {};       // largest code of each length, −1 when none
    std::array<std::int32_t, 17> valoffset {};     // index of a length's first symbol minus its first code
    // For AC tables: when the next kLookupBits bits hold a whole code with a non-zero
    // size and its extra bits, the value << 8 | run << 4 | total bits;
    // 0 otherwise. Gives the same result as decoding the code, then the bits.
    std::array<std::int32_t, 1 << kLookupBits> fast_ac {};
};


std::size_t ceil_div(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

std::optional<std::uint16_t> u16_at(Bytes payload)
{
    if (payload.size() < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
}

// The code of the next marker at or after `pos` (bytes before it and fill
// bytes skipped), `pos` left just past it; none at the end of the file.
std::optional<std::uint8_t> next_marker(Bytes file, std::size_t& pos)
{
    while (pos < file.size() && file[pos] != 0xFF)
        ++pos;
    while (pos < file.size() && file[pos] == 0xFF)
        ++pos;
    if (pos >= file.size())
        return std::nullopt;
    return file[pos++];
}

// The length of the segment whose length bytes are at `pos`, within the file.
std::expected<std::size_t, JpegError> segment_length(Bytes file, std::size_t pos)
{
    if (pos + 2 > file.size())
        return Fail(JpegError::Truncated);
    std::size_t const length = std::size_t(file[pos]) << 8 | file[pos + 1];
    if (length < 2 || length > file.size() - pos)
        return Fail(JpegError::TruncatedSegment);
    return length;
}

// Reads a frame header into `frame`, whose coefficient arrays keep their
// memory for the next file.
std::optional<JpegError> parse_frame(Bytes p, std::size_t file_size, Frame& frame)
{
    if (p.size() <= 5 || p[0] != 8)
        return JpegError::Not8Bit;
    std::size_t height = std::size_t(p[1]) << 8 | p[2];
    std::size_t width = std::size_t(p[3]) << 8 | p[4];
    std::size_t count = p[5];
    if ((count != 1 && count != 3) || height == 0 || width == 0 || p.size() < 6 + 3 * count)
        return JpegError::UnsupportedFrame;
    frame.width = width;
    frame.height = height;
    frame.max_h = 1;
    frame.max_v = 1;
    frame.count = count;
    frame.kept = false;
    for (std::size_t i = 0; i < count; ++i) {
        Component c;
        c.coefficients = std::move(frame.slots[i].coefficients);
        c.id = p[6 + 3 * i];
        c.h = p[7 + 3 * i] >> 4;
        c.v = p[7 + 3 * i] & 15;
        c.tq = p[8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3)
            return JpegError::BadComponent;
        frame.max_h = std::max(frame.max_h, c.h);
        frame.max_v = std::max(frame.max_v, c.v);
        frame.slots[i] = std::move(c);
    }
    // Refused here, before any coefficient array exists.
    if (std::uint64_t(width) * height > kMaxPixels)
        return JpegError::TooLarge;
    for (auto const& c : frame.components()) {
        if (frame.max_h % c.h != 0 || frame.max_v % c.v != 0)
            return JpegError::UnsupportedSampling;
    }
    frame.mcus_across = ceil_div(width, 8 * frame.max_h);
    frame.mcus_down = ceil_div(height, 8 * frame.max_v);
    std::uint64_t blocks = 0;
    for (auto& c : frame.components()) {
        c.blocks_per_line = frame.mcus_across * c.h;
        c.block_rows = frame.mcus_down * c.v;
        c.width = ceil_div(width * c.h, frame.max_h);
        c.height = ceil_div(height * c.v, frame.max_v);
        blocks += std::uint64_t(c.blocks_per_line) * c.block_rows;
    }
    // Also refused before anything is allocated: a frame whose blocks the
    // whole file could not code, so that a few bytes cannot buy the memory
    // of the largest frame.
    if (blocks > kFreeBlocks && blocks > kBlocksPerByte * std::uint64_t(file_size))
        return JpegError::TooLargeForData;
    frame.scan_blocks_left = kMaxScanPasses * blocks;
    return std::nullopt;
}

// Gives every component its array of coefficients, all zero, for scans
// that are kept until the frame's last one.
void keep_coefficients(Frame& frame)
{
    if (frame.kept)
        return;
    for (auto& c : frame.components())
        c.coefficients.assign(c.blocks_per_line * c.block_rows, Block {});
    frame.kept = true;
}

// Reads the tables of one DHT segment into their slots.
std::optional<JpegError> read_dht(Bytes p, std::array<std::optional<Huffman>, 4>& dc, std::array<std::optional<Huffman>, 4>& ac)
{
    std::size_t at = 0;
    while (at < p.size()) {
        if (p.size() - at < 17)
            return JpegError::BadDht;
        std::uint8_t tc = p[at] >> 4;
        std::uint8_t th = p[at] & 15;
        std::size_t sum = 0;
        for (int l = 1; l <= 16; ++l)
            sum += p[at + l];
        if (sum > p.size() - at - 17 || tc > 1 || th > 3 || sum > 256)
            return JpegError::BadDht;
        Huffman table;
        std::copy_n(p.begin() + at + 17, sum, table.values.begin());
        std::int32_t code = 0;
        std::int32_t k = 0;
        for (int l = 1; l <= 16; ++l) {
            std::int32_t n = p[at + l];
            // Checked before the lookup is filled so that no entry lands
            // past its end; the outcome is the same failure.
            if (code + n > (std::int32_t(1) << l))
                return JpegError::BadHuffmanTable;
            if (n > 0)
                table.valoffset[l] = k - code;
            if (l <= kLookupBits) {
                int span = 1 << (kLookupBits - l);
                for (std::int32_t i = 0; i < n; ++i) {
                    auto entry = static_cast<std::uint16_t>(l << 8 | table.values[k]);
                    std::fill_n(table.lookup.begin() + code * span, span, entry);
                    ++code;
                    ++k;
                }
            } else {
                code += n;
                k += n;
            }
            table.maxcode[l] = code - 1;
            if (n == 0)
                table.maxcode[l] = -1;
            code <<= 1;
        }
        table.maxcode[17] = 0x7FFFFFFF;
        for (std::int32_t index = 0; index < (1 << kLookupBits); ++index) {
            int length = table.lookup[index] >> 8;
            int symbol = table.lookup[index] & 0xFF;
            int run = symbol >> 4;
            int size = symbol & 15;
            if (length == 0 || size == 0 || length + size > kLookupBits)
                continue;
            std::int32_t value = (index >> (kLookupBits - length - size)) & ((1 << size) - 1);
            if (value < (1 << (size - 1)))
                value = value - (1 << size) + 1;
            table.fast_ac[index] = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 8) | run << 4 | (length + size);
        }
        (tc == 0 ? dc : ac)[th] = table;
        at += 17 + sum;
    }
    return std::nullopt;
}

std::optional<JpegError> read_dqt(Bytes p, std::array<std::optional<QuantTable>, 4>& slots)
{
    std::size_t at = 0;
    while (at < p.size()) {
        bool wide = (p[at] >> 4) != 0;
        std::size_t tq = p[at] & 15;
        std::size_t size = wide ? 128 : 64;
        if (p.size() - at <= size || tq > 3)
            return JpegError::BadDqt;
        QuantTable table {};
        for (std::size_t i = 0; i < 64; ++i) {
            table[kZigzag[i]] = wide ? static_cast<std::uint16_t>(p[at + 1 + 2 * i] << 8 | p[at + 2 + 2 * i])
                                     : p[at + 1 + i];
        }
        slots[tq] = table;
        at += 1 + size;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Entropy-coded data
//
// Overrun policy: a marker or the end of the file supplies zero bits without
// limit, so reads never fail; the scan always runs through all its MCUs.

struct Bits {
    Bytes file;
    std::size_t pos = 0;        // next byte to load
    std::uint64_t acc = 0;      // next bits of the stream, most significant first
    int count = 0;              // valid bits in acc
    bool marker_reached = false;

    void refill()
    {
        // Whole bytes at once while the next eight hold no 0xFF (no stuffed
        // byte, no marker): the common case inside entropy-coded data.
        if (!marker_reached && file.size() - pos >= 8) {
            std::uint64_t v = 0;
            for (int i = 0; i < 8; ++i)
                v = v << 8 | file[pos + i];
            std::uint64_t inverted = ~v;
            if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
                int whole = (64 - count) >> 3;
                int rest = 64 - 8 * whole;
                acc |= (v >> rest << rest) >> count;
                pos += std::size_t(whole);
                count += 8 * whole;
                return;
            }
        }
        while (count <= 56) {
            std::uint64_t byte = 0;
            if (!marker_reached && pos < file.size()) {
                std::uint8_t b = file[pos];
                if (b != 0xFF) {
                    byte = b;
                    ++pos;
                } else if (pos + 1 < file.size() && file[pos + 1] == 0) {
                    byte = 0xFF;
                    pos += 2;
                } else {
                    marker_reached = true;
                }
            }
            acc |= byte << (56 - count);
            count += 8;
        }
    }

    int decode(Huffman const& table)
    {
        if (count < 17)
            refill();
        std::uint16_t entry = table.lookup[acc >> (64 - kLookupBits)];
        if (int length = entry >> 8) {
            acc <<= length;
            count -= length;
            return entry & 0xFF;
        }
        for (int l = 1; l <= 16; ++l) {
            auto code = static_cast<std::int32_t>(acc >> (64 - l));
            if (code <= table.maxcode[l]) {
                acc <<= l;
                count -= l;
                return table.values[static_cast<std::size_t>(code + table.valoffset[l])];
            }
        }
        acc <<= 17;
        count -= 17;
        return 0;
    }

    // n bits (1..16) read as an unsigned value and sign-extended as T.81 does.
    std::int32_t receive_extend(int n)
    {
        if (count < n)
            refill();
        auto b = static_cast<std::int32_t>(acc >> (64 - n));
        acc <<= n;
        count -= n;
        if (b < (std::int32_t(1) << (n - 1)))
            b = b - (std::int32_t(1) << n) + 1;
        return b;
    }

    // Drops the buffered bits and moves past the next restart marker (any
    // number), or stops on another marker or on the file's last byte.
    void restart()
    {
        acc = 0;
        count = 0;
        marker_reached = false;
        std::size_t p = pos;
        while (p + 1 < file.size()) {
            if (file[p] == 0xFF) {
                std::uint8_t next = file[p + 1];
                if (next >= kRst0 && next <= kRst7) {
                    pos = p + 2;
                    return;
                }
                if (next != 0) {
                    pos = p;
                    return;
                }
            }
            ++p;
        }
        pos = file.size() - 1;
    }

    // Where the marker walk resumes after the scan.
    std::size_t end() const
    {
        for (std::size_t p = pos; p + 1 < file.size(); ++p) {
            if (file[p] == 0xFF && file[p + 1] != 0 && file[p + 1] != 0xFF)
                return p;
        }
        return file.size() - 1;
    }
};

void decode_block(Bits& bits, Huffman const& dc, Huffman const& ac, std::uint32_t& prediction, Block& block)
{
    block.fill(0);
    int s = bits.decode(dc);
    int n = std::min(s, 16);
    if (n != 0)
        prediction += static_cast<std::uint32_t>(bits.receive_extend(n));
    block[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(prediction));
    for (int k = 1; k <= 63;) {
        if (bits.count < 17)
            bits.refill();
        if (std::int32_t fast = ac.fast_ac[bits.acc >> (64 - kLookupBits)]) {
            int total = fast & 15;
            bits.acc <<= total;
            bits.count -= total;
            k += (fast >> 4) & 15;
            block[kZigzag[std::min(k, 63)]] = static_cast<std::int16_t>(fast >> 8);
            ++k;
            continue;
        }
        s = bits.decode(ac);
        int r = s >> 4;
        n = s & 15;
        if (n == 0) {
            if (r != 15)
                break;
            k += 16;
            continue;
        }
        k += r;
        std::int32_t value = bits.receive_extend(n);
        block[kZigzag[std::min(k, 63)]] = static_cast<std::int16_t>(value);
        ++k;
    }
}

struct Tables {
    std::array<std::optional<QuantTable>, 4> quant;
    std::array<std::optional<Huffman>, 4> dc;
    std::array<std::optional<Huffman>, 4> ac;
};

// ---------------------------------------------------------------------------
// Kernels

// The inner loops the decoder runs: the vector forms unless the build turns
// them off; the plain forms stay for the tests to compare against.
struct Kernels {
    decltype(&kernels::idct_plain) idct;
    decltype(&kernels::upsample_h2v1_plain) upsample_h2v1;
    decltype(&kernels::upsample_h2v2_plain) upsample_h2v2;
    decltype(&kernels::ycc_to_rgb_plain) ycc_to_rgb;
};

constexpr Kernels kPlainKernels { kernels::idct_plain, kernels::upsample_h2v1_plain, kernels::upsample_h2v2_plain,
    kernels::ycc_to_rgb_plain };
constexpr Kernels kVectorKernels { kernels::idct_vector, kernels::upsample_h2v1_vector, kernels::upsample_h2v2_vector,
    kernels::ycc_to_rgb_vector };

// ---------------------------------------------------------------------------
// Sample rows and output lines
//
// Each component's samples live in a ring of three rows of blocks: the row
// being filled and the two before it, which the upsampling of output lines
// not yet written may still read (a line of a 2:1 component is read for the
// output lines around it, up to one line into the next row of blocks). An
// output line is written as soon as every sample it reads is decoded.

struct Rows {
    std::vector<std::uint8_t> samples; // lines × stride bytes
    std::vector<std::uint8_t> scratch; // one upsampled line
    std::size_t stride = 0;            // bytes per line: the component's blocks per line × 8
    std::size_t lines = 0;             // lines in the ring: three rows of blocks
    std::size_t ready = 0;             // the component's lines decoded so far

    std::uint8_t* line(std::size_t row) { return samples.data() + (row % lines) * stride; }
    std::uint8_t const* line(std::size_t row) const { return samples.data() + (row % lines) * stride; }
    // Where block (row, column) of the component goes.
    std::uint8_t* block(std::size_t row, std::size_t column) { return line(row * 8) + column * 8; }
};

// Everything a decode works in, kept from one file to the next.
struct Memory {
    Tables tables;
    Frame frame;
    std::array<Rows, 3> rows;
};

// The last line of component `c` that output line y reads (see upsampled_row).
std::size_t last_line_read(Component const& c, Frame const& frame, std::size_t y)
{
    std::size_t hf = frame.max_h / c.h;
    std::size_t vf = frame.max_v / c.v;
    if (hf == 2 && vf == 2 && c.width > 2 && (y & 1))
        return std::min(y / 2 + 1, c.height - 1);
    return y / vf;
}

// Output line y of one component, at least X samples long: the component's
// own line, or the upsampled line written into its scratch line.
std::uint8_t const* upsampled_row(Component const& c, Rows& rows, Frame const& frame, std::size_t y, Kernels const& k)
{
    std::size_t hf = frame.max_h / c.h;
    std::size_t vf = frame.max_v / c.v;
    std::size_t cw = c.width;
    std::uint8_t* scratch = rows.scratch.data();
    if (hf == 1 && vf == 1)
        return rows.line(y);
    if (hf == 2 && vf == 1 && cw > 2) {
        k.upsample_h2v1(rows.line(y), cw, scratch);
        return scratch;
    }
    if (hf == 2 && vf == 2 && cw > 2) {
        std::size_t near = y / 2;
        std::size_t far = (y & 1) ? std::min(near + 1, c.height - 1) : (near == 0 ? 0 : near - 1);
        k.upsample_h2v2(rows.line(near), rows.line(far), cw, scratch);
        return scratch;
    }
    std::uint8_t const* s = rows.line(y / vf);
    for (std::size_t x = 0; x < hf * cw; ++x)
        scratch[x] = s[x / hf];
    return scratch;
}

// Writes the frame's picture into a caller's buffer, each line as soon as
// all its samples are decoded.
class Output {
public:
    Output(Memory& memory, std::vector<std::uint8_t>& pixels, bool ycc, Kernels const& k)
        : m_frame(memory.frame)
        , m_rows(memory.rows)
        , m_pixels(pixels)
        , m_ycc(ycc)
        , m_kernels(k)
    {
        // The ring and line buffers only grow: their memory serves the next file.
        for (std::size_t i = 0; i < m_frame.count; ++i) {
            Component const& c = m_frame.slots[i];
            Rows& rows = m_rows[i];
            rows.stride = c.blocks_per_line * 8;
            rows.lines = 3 * 8 * c.v;
            rows.ready = 0;
            if (rows.samples.size() < rows.stride * rows.lines)
                rows.samples.resize(rows.stride * rows.lines);
            std::size_t const scratch = m_frame.max_h * c.blocks_per_line * 8 + 16;
            if (rows.scratch.size() < scratch)
                rows.scratch.resize(scratch);
        }
        m_pixels.resize(m_frame.width * m_frame.height * m_frame.count);
    }

    // Writes every output line whose samples have all been decoded.
    void advance()
    {
        std::size_t const nc = m_frame.count;
        for (; m_next < m_frame.height; ++m_next) {
            for (std::size_t i = 0; i < nc; ++i) {
                if (last_line_read(m_frame.slots[i], m_frame, m_next) >= m_rows[i].ready)
                    return;
            }
            write_line(m_next);
        }
    }

private:
    void write_line(std::size_t y)
    {
        std::size_t const width = m_frame.width;
        std::size_t const nc = m_frame.count;
        std::uint8_t* dst = m_pixels.data() + y * width * nc;
        if (nc == 1) {
            std::uint8_t const* s = upsampled_row(m_frame.slots[0], m_rows[0], m_frame, y, m_kernels);
            std::copy_n(s, width, dst);
            return;
        }
        std::uint8_t const* c0 = upsampled_row(m_frame.slots[0], m_rows[0], m_frame, y, m_kernels);
        std::uint8_t const* c1 = upsampled_row(m_frame.slots[1], m_rows[1], m_frame, y, m_kernels);
        std::uint8_t const* c2 = upsampled_row(m_frame.slots[2], m_rows[2], m_frame, y, m_kernels);
        if (!m_ycc) {
            for (std::size_t x = 0; x < width; ++x) {
                dst[3 * x] = c0[x];
                dst[3 * x + 1] = c1[x];
                dst[3 * x + 2] = c2[x];
            }
            return;
        }
        m_kernels.ycc_to_rgb(c0, c1, c2, dst, width);
    }

    Frame const& m_frame;
    std::array<Rows, 3>& m_rows;
    std::vector<std::uint8_t>& m_pixels;
    bool m_ycc;
    Kernels const& m_kernels;
    std::size_t m_next = 0; // the next output line to write
};

// The samples of a frame whose scans were kept whole: each row of MCUs
// transformed into the rings, then the lines it completes written out.
void write_kept_frame(Frame const& frame, Memory& memory, Output& output, Kernels const& k)
{
    static constexpr QuantTable kZeroTable {};
    static constexpr Block kZeroBlock {};
    for (std::size_t my = 0; my < frame.mcus_down; ++my) {
        for (std::size_t i = 0; i < frame.count; ++i) {
            Component const& c = frame.slots[i];
            Rows& rows = memory.rows[i];
            QuantTable const& q = c.quant_latched ? c.quant : kZeroTable;
            for (std::size_t row = my * c.v; row < (my + 1) * c.v; ++row) {
                for (std::size_t col = 0; col < c.blocks_per_line; ++col) {
                    Block const& block = frame.kept ? c.coefficients[row * c.blocks_per_line + col] : kZeroBlock;
                    k.idct(block, q, rows.block(row, col), rows.stride);
                }
            }
            rows.ready = (my + 1) * 8 * c.v;
        }
        output.advance();
    }
}

// ---------------------------------------------------------------------------
// Scans

// A scan decodes into the components' coefficient arrays (kept whole), or,
// when it is the frame's only scan, through one block at a time into the
// sample rings and from there to the output lines.
std::expected<std::size_t, JpegError> decode_scan(Bytes p, Bytes file, std::size_t position,
    std::size_t restart_interval, Tables const& tables, Frame& frame, Memory& memory, Output* output, Kernels const& k)
{
    std::size_t ns = p.empty() ? 0 : p[0];
    if (ns == 0 || p.size() < 2 * ns + 4)
        return Fail(JpegError::BadSos);
    std::vector<Component*> scan;
    std::vector<std::size_t> slot;
    for (std::size_t i = 0; i < ns; ++i) {
        std::uint8_t selector = p[1 + 2 * i];
        auto components = frame.components();
        auto it = std::find_if(components.begin(), components.end(),
            [&](Component const& c) { return c.id == selector; });
        if (it == components.end())
            return Fail(JpegError::UnknownComponent);
        Component& c = *it;
        c.dc_table = p[2 + 2 * i] >> 4;
        c.ac_table = p[2 + 2 * i] & 15;
        if (c.dc_table > 3 || c.ac_table > 3)
            return Fail(JpegError::BadSos);
        if (!tables.dc[c.dc_table] || !tables.ac[c.ac_table])
            return Fail(JpegError::MissingHuffmanTable);
        if (!c.quant_latched) {
            if (!tables.quant[c.tq])
                return Fail(JpegError::MissingQuantisationTable);
            c.quant = *tables.quant[c.tq];
            c.quant_latched = true;
        }
        scan.push_back(&c);
        slot.push_back(static_cast<std::size_t>(it - components.begin()));
    }

    // The blocks of one MCU: component index in the scan, column and row
    // offsets inside the MCU.
    struct McuBlock {
        std::size_t scan_index, bx, by;
    };
    std::vector<McuBlock> layout;
    std::size_t mcus_across, mcus_down;
    if (ns > 1) {
        for (std::size_t i = 0; i < ns; ++i) {
            for (std::size_t by = 0; by < scan[i]->v; ++by) {
                for (std::size_t bx = 0; bx < scan[i]->h; ++bx)
                    layout.push_back({ i, bx, by });
            }
        }
        if (layout.size() > kMaxBlocksPerMcu)
            return Fail(JpegError::TooManyBlocksPerMcu);
        mcus_across = frame.mcus_across;
        mcus_down = frame.mcus_down;
    } else {
        layout.push_back({ 0, 0, 0 });
        mcus_across = ceil_div(scan[0]->width, 8);
        mcus_down = ceil_div(scan[0]->height, 8);
    }
    // Every scan runs through all its MCUs whatever its data holds, so the
    // work of all scans is bounded here, before this one starts.
    std::uint64_t scan_blocks = std::uint64_t(mcus_across) * mcus_down * layout.size();
    if (scan_blocks > frame.scan_blocks_left)
        return Fail(JpegError::TooMuchScanWork);
    frame.scan_blocks_left -= scan_blocks;
    if (!output)
        keep_coefficients(frame);

    std::vector<Huffman const*> dc(ns), ac(ns);
    for (std::size_t i = 0; i < ns; ++i) {
        dc[i] = &*tables.dc[scan[i]->dc_table];
        ac[i] = &*tables.ac[scan[i]->ac_table];
    }
    std::vector<std::uint32_t> prediction(ns, 0);
    Bits bits { file, position };
    std::size_t countdown = restart_interval;
    Block streamed;
    for (std::size_t my = 0; my < mcus_down; ++my) {
        for (std::size_t mx = 0; mx < mcus_across; ++mx) {
            if (restart_interval != 0) {
                if (countdown == 0) {
                    bits.restart();
                    std::fill(prediction.begin(), prediction.end(), 0);
                    countdown = restart_interval;
                }
                --countdown;
            }
            for (auto const& b : layout) {
                Component& c = *scan[b.scan_index];
                std::size_t column = ns > 1 ? mx * c.h + b.bx : mx;
                std::size_t row = ns > 1 ? my * c.v + b.by : my;
                if (!output) {
                    decode_block(bits, *dc[b.scan_index], *ac[b.scan_index], prediction[b.scan_index],
                        c.coefficients[row * c.blocks_per_line + column]);
                    continue;
                }
                decode_block(bits, *dc[b.scan_index], *ac[b.scan_index], prediction[b.scan_index], streamed);
                Rows& rows = memory.rows[slot[b.scan_index]];
                k.idct(streamed, c.quant, rows.block(row, column), rows.stride);
            }
        }
        if (output) {
            for (std::size_t i = 0; i < ns; ++i)
                memory.rows[slot[i]].ready = (my + 1) * 8 * (ns > 1 ? scan[i]->v : 1);
            output->advance();
        }
    }
    return bits.end();
}

// ---------------------------------------------------------------------------
// The marker walk

struct DecodeState {
    std::size_t restart_interval = 0;
    bool frame_seen = false;
    bool jfif_seen = false;
    bool adobe_seen = false;
    std::uint8_t adobe_transform = 0;
    std::size_t scans = 0;
    bool baseline = false;             // the frame header was SOF0
    std::optional<bool> streamed_ycc;  // a scan went straight to the output, converting colour or not
    bool streamed_then_scan = false;   // another scan followed the one that went to the output

    // Whether the three components are YCbCr rather than RGB.
    bool ycc(Frame const& frame) const
    {
        if (jfif_seen)
            return true;
        if (adobe_seen)
            return adobe_transform != 0;
        return !(frame.count == 3 && frame.slots[0].id == 'R' && frame.slots[1].id == 'G' && frame.slots[2].id == 'B');
    }
};

// What a second pass over a file does differently from the first.
struct Retry {
    std::optional<bool> ycc; // the colour decision the whole file makes
    bool keep = false;       // keep every scan's coefficients
};

// Whether the scan in `p` names every component of the frame once.
bool covers_frame(Bytes p, Frame const& frame)
{
    std::size_t ns = p.empty() ? 0 : p[0];
    if (ns != frame.count || p.size() < 2 * ns + 4)
        return false;
    for (std::size_t i = 0; i < ns; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (p[1 + 2 * i] == p[1 + 2 * j])
                return false;
    return true;
}

std::expected<Shape, JpegError> decode_pass(std::span<const std::uint8_t> file, Memory& memory, std::vector<std::uint8_t>& pixels,
    Kernels const& k, Retry const& retry, DecodeState& st)
{
    if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8)
        return Fail(JpegError::NoSoi);
    if (file.size() == 2)
        return Fail(JpegError::Truncated);

    Tables& tables = memory.tables;
    tables.quant.fill(std::nullopt);
    tables.dc.fill(std::nullopt);
    tables.ac.fill(std::nullopt);
    Frame& frame = memory.frame;
    std::size_t const n = file.size();
    std::size_t pos = 2;
    for (;;) {
        auto const marker = next_marker(file, pos);
        if (!marker) {
            if (st.scans == 0)
                return Fail(JpegError::Truncated);
            break;
        }
        std::uint8_t const code = *marker;
        if (code == kTem || (code >= kRst0 && code <= kRst7))
            continue;
        if (code == kEoi) {
            if (!st.frame_seen)
                return Fail(JpegError::NoFrame);
            if (st.scans == 0)
                return Fail(JpegError::NoScan);
            break;
        }
        auto const length = segment_length(file, pos);
        if (!length)
            return Fail(length.error());
        Bytes payload = file.subspan(pos + 2, *length - 2);
        std::size_t next = pos + *length;

        if (code == kSof0 || code == kSof1) {
            if (st.frame_seen)
                return Fail(JpegError::TwoFrames);
            if (auto e = parse_frame(payload, n, frame))
                return Fail(*e);
            st.frame_seen = true;
            st.baseline = code == kSof0;
        } else if (is_unsupported_sof(code)) {
            return Fail(JpegError::NotSequentialHuffman);
        } else if (code == kDht) {
            if (auto e = read_dht(payload, tables.dc, tables.ac))
                return Fail(*e);
        } else if (code == kDqt) {
            if (auto e = read_dqt(payload, tables.quant))
                return Fail(*e);
        } else if (code == kDri) {
            auto v = u16_at(payload);
            if (!v)
                return Fail(JpegError::Truncated);
            st.restart_interval = *v;
        } else if (code == kSos) {
            if (!st.frame_seen)
                return Fail(JpegError::ScanBeforeFrame);
            // A baseline file codes each component in exactly one scan.
            if (st.baseline && st.scans >= frame.count)
                return Fail(JpegError::TooManyScans);
            if (st.streamed_ycc)
                st.streamed_then_scan = true;
            // The frame's first scan, when it names every component, goes
            // straight to the output; if another scan follows after all,
            // the file is read again with every scan kept.
            std::optional<Output> output;
            if (st.scans == 0 && !retry.keep && covers_frame(payload, frame)) {
                bool const ycc = retry.ycc.value_or(st.ycc(frame));
                output.emplace(memory, pixels, ycc, k);
                st.streamed_ycc = ycc;
            }
            auto resume = decode_scan(payload, file, next, st.restart_interval, tables, frame, memory,
                output ? &*output : nullptr, k);
            if (!resume)
                return Fail(resume.error());
            ++st.scans;
            next = *resume;
        } else if (code == kApp0) {
            if (payload.size() >= 5 && payload[0] == 'J' && payload[1] == 'F' && payload[2] == 'I' && payload[3] == 'F'
                && payload[4] == 0)
                st.jfif_seen = true;
        } else if (code == kApp14) {
            if (payload.size() >= 12 && std::equal(payload.begin(), payload.begin() + 5, "Adobe")) {
                st.adobe_seen = true;
                st.adobe_transform = payload[11];
            }
        }
        pos = next;
    }
    Shape shape { static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height),
        static_cast<std::uint8_t>(frame.count) };
    if (st.streamed_ycc)
        return shape;
    Output output(memory, pixels, st.ycc(frame), k);
    write_kept_frame(frame, memory, output, k);
    return shape;
}

std::expected<Shape, JpegError> decode_with(std::span<const std::uint8_t> file, Memory& memory, std::vector<std::uint8_t>& pixels,
    Kernels const& k)
{
    DecodeState st;
    auto shape = decode_pass(file, memory, pixels, k, {}, st);
    // A file that decided its colours, or coded a component again, only
    // after the scan that went to the output: read again knowing the end.
    bool const colour = memory.frame.count == 3;
    if (shape && st.streamed_ycc && (st.streamed_then_scan || (colour && *st.streamed_ycc != st.ycc(memory.frame)))) {
        Retry retry { st.ycc(memory.frame), st.streamed_then_scan };
        DecodeState again;
        shape = decode_pass(file, memory, pixels, k, retry, again);
    }
    if (!shape)
        pixels.clear();
    return shape;
}

std::expected<Decoded, JpegError> decode_whole(std::span<const std::uint8_t> file, Kernels const& k)
{
    auto memory = std::make_unique<Memory>();
    Decoded out;
    auto shape = decode_with(file, *memory, out.pixels, k);
    if (!shape)
        return Fail(shape.error());
    out.width = shape->width;
    out.height = shape->height;
    out.components = shape->components;
    return out;
}

#ifdef QUELVARA_JPEG_AVX2
constexpr Kernels kAvx2Kernels { kernels::idct_vector, kernels::upsample_h2v1_vector, kernels::upsample_h2v2_avx2,
    kernels::ycc_to_rgb_avx2 };
#endif

// The kernels of this build, and on x86-64 of this processor.
Kernels const& build_kernels()
{
#ifdef QUELVARA_JPEG_AVX2
    if (kernels::has_avx2())
        return kAvx2Kernels;
#endif
    return kernels::kVectorBuild ? kVectorKernels : kPlainKernels;
}

} // namespace

std::string_view message(JpegError error)
{
    switch (error) {
    case JpegError::NoSoi: return "JPEG: no SOI marker";
    case JpegError::Truncated: return "JPEG: truncated";
    case JpegError::TruncatedSegment: return "JPEG: truncated segment";
    case JpegError::TwoFrames: return "JPEG: two frames";
    case JpegError::NotSequentialHuffman: return "JPEG: only sequential Huffman JPEGs are supported";
    case JpegError::Not8Bit: return "JPEG: only 8-bit samples are supported";
    case JpegError::UnsupportedFrame: return "JPEG: unsupported frame";
    case JpegError::BadComponent: return "JPEG: bad component";
    case JpegError::BadDht: return "JPEG: bad DHT";
    case JpegError::BadHuffmanTable: return "JPEG: bad Huffman table";
    case JpegError::BadDqt: return "JPEG: bad DQT";
    case JpegError::ScanBeforeFrame: return "JPEG: scan before frame";
    case JpegError::BadSos: return "JPEG: bad SOS";
    case JpegError::UnknownComponent: return "JPEG: scan of an unknown component";
    case JpegError::MissingHuffmanTable: return "JPEG: missing Huffman table";
    case JpegError::MissingQuantisationTable: return "JPEG: missing quantisation table";
    case JpegError::TooManyBlocksPerMcu: return "JPEG: too many blocks per MCU";
    case JpegError::NoFrame: return "JPEG: no frame";
    case JpegError::NoScan: return "JPEG: no scan";
    case JpegError::TooLarge: return "JPEG: picture too large";
    case JpegError::UnsupportedSampling: return "JPEG: unsupported sampling factors";
    case JpegError::TooManyScans: return "JPEG: more scans than components";
    case JpegError::TooMuchScanWork: return "JPEG: the scans cover the frame too many times";
    case JpegError::TooLargeForData: return "JPEG: frame too large for the file's data";
    }
    return "JPEG: unknown error";
}

struct Decoder::Work {
    Memory memory;
};

Decoder::Decoder()
    : m_work(std::make_unique<Work>())
{
}

Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

std::expected<Shape, JpegError> Decoder::decode(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& pixels)
{
    if (!m_work)
        m_work = std::make_unique<Work>();
    return decode_with(file, m_work->memory, pixels, build_kernels());
}

std::expected<Shape, JpegError> read_shape(std::span<const std::uint8_t> file)
{
    if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8)
        return Fail(JpegError::NoSoi);
    std::size_t pos = 2;
    for (;;) {
        auto const code = next_marker(file, pos);
        if (!code)
            return Fail(JpegError::Truncated);
        if (*code == kTem || (*code >= kRst0 && *code <= kRst7))
            continue;
        if (*code == kEoi)
            return Fail(JpegError::NoFrame);
        if (*code == kSos)
            return Fail(JpegError::ScanBeforeFrame);
        if (is_unsupported_sof(*code))
            return Fail(JpegError::NotSequentialHuffman);
        auto const length = segment_length(file, pos);
        if (!length)
            return Fail(length.error());
        if (*code == kSof0 || *code == kSof1) {
            Frame frame;
            if (auto e = parse_frame(file.subspan(pos + 2, *length - 2), file.size(), frame))
                return Fail(*e);
            return Shape { static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height),
                static_cast<std::uint8_t>(frame.count) };
        }
        pos += *length;
    }
}

std::expected<Decoded, JpegError> decode(std::span<const std::uint8_t> file)
{
    return decode_whole(file, build_kernels());
}

std::expected<Decoded, JpegError> kernels::decode_plain(std::span<const std::uint8_t> file)
{
    return decode_whole(file, kPlainKernels);
}

} // namespace quelvara4_data::jpeg
