// Bit-plane coefficient and residue reading and the integer inverse DCT of Bink video.
#include "quelvara3_data/bink/dct.h"

#include "quelvara3_data/bink/quant_tables.h"

namespace quelvara3_data::bink {

const std::array<std::uint8_t, 64> kCoefficientScan = {
    0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
    20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,
    34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,
    36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63,
};

namespace {

// ---- The group list ----

// Groups of coefficients still to be refined: (first coded index, mode)
// between start and end; new single-coefficient entries go in front of
// start, split-off groups at the end. By construction it never holds more
// than 128 entries.
enum Mode : std::int32_t {
    kGroupOf16 = 0,  // four coefficients c … c + 3, then three groups of four
    kThreeGroups = 1, // the groups c + 4, c + 8, c + 12 still to be split off
    kGroupOf4 = 2,   // coefficients c … c + 3
    kSingle = 3,     // coefficient c
};

struct GroupList {
    // Only the entries from start to end are ever read, each written first.
    std::array<std::int32_t, 128> coef;
    std::array<std::int32_t, 128> mode;
    int start = 64;
    int end = 64;

    void push_back(std::int32_t c, std::int32_t m)
    {
        if (end < 128) {
            coef[std::size_t(end)] = c;
            mode[std::size_t(end)] = m;
            ++end;
        }
    }
};

// Walks the list in one bit plane; `emit(c)` is called for every coded index
// whose value is read in this plane and returns false when reading must stop.
template<typename Emit>
bool walk(BitReader& reader, GroupList& list, Emit&& emit)
{
    // A leaf either is emitted now (bit 0) or waits as a single entry (bit 1).
    auto leaf = [&](std::int32_t c) {
        if (reader.get_bit() != 0) {
            if (list.start > 0) {
                --list.start;
                list.coef[std::size_t(list.start)] = c;
                list.mode[std::size_t(list.start)] = kSingle;
            }
            return true;
        }
        return emit(c);
    };
    int p = list.start;
    while (p < list.end) {
        // Spent entries read no bit, live ones a 0 bit to be passed over:
        // those are taken from 32 bits looked at once.
        std::uint32_t const window = reader.peek(32);
        unsigned used = 0;
        while (p < list.end && used < 32) {
            std::size_t const i = std::size_t(p);
            if (list.coef[i] != 0 || list.mode[i] != 0) {
                if ((window >> used) & 1)
                    break;
                ++used;
            }
            ++p;
        }
        if (p >= list.end || used == 32) {
            reader.skip(used);
            continue;
        }
        reader.skip(used + 1);
        std::size_t i = std::size_t(p);
        std::int32_t c = list.coef[i];
        std::int32_t m = list.mode[i];
        switch (m) {
        case kGroupOf16:
            list.coef[i] = c + 4;
            list.mode[i] = kThreeGroups;
            for (std::int32_t k = 0; k < 4; ++k)
                if (!leaf(c + k))
                    return false;
            break;
        case kThreeGroups:
            list.mode[i] = kGroupOf4;
            list.push_back(c + 4, kGroupOf4);
            list.push_back(c + 8, kGroupOf4);
            list.push_back(c + 12, kGroupOf4);
            break;
        case kGroupOf4:
            list.coef[i] = 0;
            list.mode[i] = 0;
            ++p;
            for (std::int32_t k = 0; k < 4; ++k)
                if (!leaf(c + k))
                    return false;
            break;
        default:
            list.coef[i] = 0;
            list.mode[i] = 0;
            ++p;
            if (!emit(c))
                return false;
            break;
        }
        // Indexes stay below 64 in any list the coding builds; a hostile
        // stream cannot do otherwise, but keep every index in range anyway.
    }
    return true;
}

std::size_t natural(std::int32_t coded) { return kCoefficientScan[std::size_t(coded) & 63]; }

} // namespace

// ---- DCT coefficients ----

void read_dct_coeffs(BitReader& reader, std::array<std::int32_t, 64>& block, bool intra)
{
    GroupList list;
    list.push_back(4, kGroupOf16);
    list.push_back(24, kGroupOf16);
    list.push_back(44, kGroupOf16);
    list.push_back(1, kSingle);
    list.push_back(2, kSingle);
    list.push_back(3, kSingle);

    std::array<std::uint8_t, 64> coded;
    unsigned coded_count = 0;
    int planes = int(reader.get_bits(4));
    for (int b = planes - 1; b >= 0; --b) {
        walk(reader, list, [&](std::int32_t c) {
            // b bits of magnitude below the plane's bit, then the sign.
            std::uint32_t const bits = reader.get_bits(unsigned(b) + 1);
            std::int32_t v = std::int32_t(bits & ((1u << b) - 1)) + (std::int32_t(1) << b);
            if ((bits >> b) != 0)
                v = -v;
            block[natural(c)] = v;
            if (coded_count < 64)
                coded[coded_count++] = std::uint8_t(c & 63);
            return true;
        });
    }

    QuantTable const& table = intra ? kIntraQuant : kInterQuant;
    auto const& row = table[reader.get_bits(4)];
    auto scale = [](std::int32_t v, std::uint32_t factor) {
        return std::int32_t(std::uint32_t(v) * factor) >> 11;
    };
    block[0] = scale(block[0], row[0]);
    for (unsigned i = 0; i < coded_count; ++i) {
        unsigned c = coded[i];
        block[kCoefficientScan[c]] = scale(block[kCoefficientScan[c]], row[c]);
    }
}

// ---- Residues ----

void read_residue(BitReader& reader, std::array<std::int16_t, 64>& block, int mask_count)
{
    block.fill(0);
    GroupList list;
    list.push_back(4, kGroupOf16);
    list.push_back(24, kGroupOf16);
    list.push_back(44, kGroupOf16);
    list.push_back(0, kGroupOf4);

    std::array<std::uint8_t, 64> nonzero;
    unsigned nonzero_count = 0;
    int left = mask_count;
    for (int mask = 1 << reader.get_bits(3); mask != 0; mask >>= 1) {
        for (unsigned i = 0; i < nonzero_count; ++i) {
            if (reader.get_bit() == 0)
                continue;
            std::int16_t& v = block[nonzero[i]];
            v = std::int16_t(v < 0 ? v - mask : v + mask);
            if (--left < 0)
                return;
        }
        bool go_on = walk(reader, list, [&](std::int32_t c) {
            std::size_t pos = natural(c);
            if (nonzero_count < 64)
                nonzero[nonzero_count++] = std::uint8_t(pos);
            block[pos] = std::int16_t(reader.get_bit() != 0 ? -mask : mask);
            return --left >= 0;
        });
        if (!go_on)
            return;
    }
}

// ---- Inverse DCT ----

namespace {

struct Eight {
    std::int32_t o[8];
};

// Wrapping 32-bit arithmetic: hostile coefficients may overflow, and the
// result must stay defined.
inline std::int32_t add(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); }
inline std::int32_t sub(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) - std::uint32_t(b)); }
inline std::int32_t mul(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) * std::uint32_t(b)); }

// One 8-point pass; arithmetic shifts.
inline Eight idct_1d(std::int32_t const s[8])
{
    std::int32_t t0 = add(s[0], s[4]);
    std::int32_t t1 = sub(s[0], s[4]);
    std::int32_t t2 = add(s[2], s[6]);
    std::int32_t t3 = mul(2896, sub(s[2], s[6])) >> 11;
    std::int32_t t4 = add(s[5], s[3]);
    std::int32_t t5 = sub(s[5], s[3]);
    std::int32_t t6 = add(s[1], s[7]);
    std::int32_t t7 = sub(s[1], s[7]);
    std::int32_t u0 = add(t4, t6);
    std::int32_t u1 = mul(3784, add(t5, t7)) >> 11;
    std::int32_t u2 = add(sub(mul(-5352, t5) >> 11, u0), u1);
    std::int32_t u3 = sub(mul(2896, sub(t6, t4)) >> 11, u2);
    std::int32_t u4 = sub(add(mul(2217, t7) >> 11, u3), u1);
    return Eight{{add(add(t0, t2), u0), add(sub(add(t1, t3), t2), u2), add(add(sub(t1, t3), t2), u3),
                  sub(sub(t0, t2), u4), add(sub(t0, t2), u4), sub(add(sub(t1, t3), t2), u3),
                  sub(sub(add(t1, t3), t2), u2), sub(add(t0, t2), u0)}};
}

} // namespace

void idct_cols(std::array<std::int32_t, 64>& out, std::array<std::int32_t, 64> const& in)
{
    for (unsigned x = 0; x < 8; ++x) {
        std::int32_t s[8];
        bool only_dc = true;
        for (unsigned y = 0; y < 8; ++y) {
            s[y] = in[y * 8 + x];
            if (y != 0 && s[y] != 0)
                only_dc = false;
        }
        if (only_dc) {
            for (unsigned y = 0; y < 8; ++y)
                out[y * 8 + x] = s[0];
            continue;
        }
        Eight r = idct_1d(s);
        for (unsigned y = 0; y < 8; ++y)
            out[y * 8 + x] = r.o[y];
    }
}

void idct(std::array<std::int32_t, 64>& block)
{
    std::array<std::int32_t, 64> cols;
    idct_cols(cols, block);
    for (unsigned y = 0; y < 8; ++y) {
        Eight r = idct_1d(&cols[y * 8]);
        for (unsigned x = 0; x < 8; ++x)
            block[y * 8 + x] = add(r.o[x], 127) >> 8;
    }
}

namespace kernels {

void idct_put_plain(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride)
{
    idct(block);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x)
            dst[y * stride + x] = std::uint8_t(block[y * 8 + x]);
}

void idct_add_plain(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride)
{
    idct(block);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x)
            dst[y * stride + x] = std::uint8_t(dst[y * stride + x] + block[y * 8 + x]);
}

} // namespace kernels

namespace {

using BlockKernel = void (*)(std::array<std::int32_t, 64>&, std::uint8_t*, std::size_t);

BlockKernel const kIdctPut =
#ifdef QUELVARA_BINK_AVX2
    kernels::has_avx2() ? kernels::idct_put_avx2 :
#endif
                        kernels::idct_put_plain;

BlockKernel const kIdctAdd =
#ifdef QUELVARA_BINK_AVX2
    kernels::has_avx2() ? kernels::idct_add_avx2 :
#endif
                        kernels::idct_add_plain;

} // namespace

void idct_put(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride) { kIdctPut(block, dst, stride); }
void idct_add(std::array<std::int32_t, 64>& block, std::uint8_t* dst, std::size_t stride) { kIdctAdd(block, dst, stride); }

} // namespace quelvara3_data::bink
