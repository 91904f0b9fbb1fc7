// Writes small Bink films (revisions f to i, with or without alpha, with
// RDFT and DCT audio tracks) from block-by-block plans, and works out the
// planes each frame should decode to, for the Bink decoder's tests.
//
// The writer holds its own reading of the format: the bit layer, the sixteen
// prefix codes, tree descriptors (identity, explicit list, merge shuffle),
// the nine bundles with their segments, every block kind and the bit-plane
// coefficient and residue coding. Frames are described as plans of blocks;
// the writer models the pictures for every block kind but the DCT ones
// (intra and inter), whose pixels the tests take from an independent
// decoder instead.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace bink_writer {

// ---- Bits ----

// Bits least significant first, packed into little-endian 32-bit words.
class BitWriter {
public:
    // Writes n bits of value; bits past the 32 of value are zeros (a
    // shift by 32 or more would be undefined).
    void put(std::uint32_t value, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
            m_bits.push_back(i < 32 ? std::uint8_t((value >> i) & 1) : std::uint8_t(0));
    }
    void put_bit(bool b) { m_bits.push_back(b ? 1 : 0); }
    void append(BitWriter const& other) { m_bits.insert(m_bits.end(), other.m_bits.begin(), other.m_bits.end()); }
    // Adds nothing when the length is already a multiple of 32, which includes an empty writer.
    void align32()
    {
        while (m_bits.size() % 32 != 0)
            m_bits.push_back(0);
    }
    std::size_t size() const { return m_bits.size(); }
    // The bits padded with zeros to whole words.
    std::vector<std::uint8_t> bytes() const
    {
        // The size rounds up to whole 4-byte words: 33 bits give (33 + 31) / 32 × 4 = 8 bytes.
        // Filling each byte from its lowest bit gives the same layout as little-endian words
        // filled from bit 0.
        std::vector<std::uint8_t> out((m_bits.size() + 31) / 32 * 4, 0);
        for (std::size_t i = 0; i < m_bits.size(); ++i)
            if (m_bits[i])
                out[i / 8] |= std::uint8_t(1u << (i % 8));
        return out;
    }

private:
    // One element per bit, holding 0 or 1, so size() counts bits and append() can join two writers
    // at any bit position.
    std::vector<std::uint8_t> m_bits;
};

// Zero has length 0, 1 has length 1, 255 has 8 and 256 has 9. The coders below rely on the zero
// case to mean that no magnitude bits are needed.
inline unsigned bitlen(std::uint64_t x) { return unsigned(std::bit_width(x)); }

// ---- Prefix codes ----

struct Code {
    std::uint8_t value, length;
};

// Code value (first bit read = bit 0) and length of symbol s in tree t.
inline Code tree_code(unsigned t, unsigned s)
{
    // Row t, column s. Because the first bit read is bit 0, the codes are prefix-free from their
    // low end: in tree 1 symbol 0 is the single bit 0, and the other fifteen codes all have bit 0
    // set. Tree 0 is plain 4-bit numbers.
    static constexpr Code kCodes[16][16] = {
        {{0x0, 4}, {0x1, 4}, {0x2, 4}, {0x3, 4}, {0x4, 4}, {0x5, 4}, {0x6, 4}, {0x7, 4},
         {0x8, 4}, {0x9, 4}, {0xA, 4}, {0xB, 4}, {0xC, 4}, {0xD, 4}, {0xE, 4}, {0xF, 4}},
        {{0x0, 1}, {0x1, 4}, {0x3, 5}, {0x5, 5}, {0x7, 5}, {0x9, 5}, {0xB, 5}, {0xD, 5},
         {0xF, 5}, {0x13, 5}, {0x15, 5}, {0x17, 5}, {0x19, 5}, {0x1B, 5}, {0x1D, 5}, {0x1F, 5}},
        {{0x0, 2}, {0x2, 2}, {0x1, 4}, {0x9, 4}, {0x5, 5}, {0x15, 5}, {0xD, 5}, {0x1D, 5},
         {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}},
        {{0x0, 2}, {0x2, 3}, {0x6, 3}, {0x1, 4}, {0x9, 4}, {0x5, 4}, {0xD, 5}, {0x1D, 5},
         {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}},
        {{0x0, 3}, {0x4, 3}, {0x2, 3}, {0x6, 3}, {0x1, 4}, {0x9, 4}, {0x5, 4}, {0xD, 4},
         {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}},
        {{0x0, 3}, {0x4, 3}, {0x2, 4}, {0xA, 4}, {0x6, 4}, {0xE, 4}, {0x1, 4}, {0x9, 4},
         {0x5, 4}, {0xD, 4}, {0x3, 4}, {0xB, 4}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}},
        {{0x0, 2}, {0x2, 4}, {0xA, 4}, {0x6, 4}, {0xE, 4}, {0x1, 4}, {0x9, 4}, {0x5, 4},
         {0xD, 4}, {0x3, 4}, {0xB, 5}, {0x1B, 5}, {0x7, 5}, {0x17, 5}, {0xF, 5}, {0x1F, 5}},
        {{0x0, 1}, {0x1, 3}, {0x5, 3}, {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 6}, {0x3B, 6},
         {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}},
        {{0x0, 1}, {0x1, 2}, {0x3, 5}, {0x13, 5}, {0xB, 6}, {0x2B, 6}, {0x1B, 6}, {0x3B, 6},
         {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}},
        {{0x0, 1}, {0x1, 3}, {0x5, 4}, {0xD, 4}, {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 5},
         {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}},
        {{0x0, 2}, {0x2, 2}, {0x1, 3}, {0x5, 4}, {0xD, 4}, {0x3, 5}, {0x13, 5}, {0xB, 5},
         {0x1B, 5}, {0x7, 5}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}},
        {{0x0, 1}, {0x1, 4}, {0x9, 4}, {0x5, 4}, {0xD, 4}, {0x3, 5}, {0x13, 5}, {0xB, 5},
         {0x1B, 5}, {0x7, 5}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}},
        {{0x0, 2}, {0x2, 2}, {0x1, 2}, {0x3, 5}, {0x13, 5}, {0xB, 5}, {0x1B, 6}, {0x3B, 6},
         {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6}, {0xF, 6}, {0x2F, 6}, {0x1F, 6}, {0x3F, 6}},
        {{0x0, 1}, {0x1, 3}, {0x5, 3}, {0x3, 3}, {0x7, 6}, {0x27, 6}, {0x17, 6}, {0x37, 6},
         {0xF, 7}, {0x4F, 7}, {0x2F, 7}, {0x6F, 7}, {0x1F, 7}, {0x5F, 7}, {0x3F, 7}, {0x7F, 7}},
        {{0x0, 1}, {0x1, 3}, {0x5, 3}, {0x3, 3}, {0x7, 5}, {0x17, 6}, {0x37, 7}, {0x77, 7},
         {0xF, 7}, {0x4F, 7}, {0x2F, 7}, {0x6F, 7}, {0x1F, 7}, {0x5F, 7}, {0x3F, 7}, {0x7F, 7}},
        {{0x0, 2}, {0x2, 2}, {0x1, 3}, {0x5, 3}, {0x3, 3}, {0x7, 6}, {0x27, 6}, {0x17, 6},
         {0x37, 6}, {0xF, 6}, {0x2F, 7}, {0x6F, 7}, {0x1F, 7}, {0x5F, 7}, {0x3F, 7}, {0x7F, 7}},
    };
    return kCodes[t][s];
}

// A tree descriptor as the writer chooses it: how it is written, and the
// symbol map the reader will build from it.
struct Descriptor {
    unsigned tree = 0;
    // Position s of a tree stands for the value map[s]. It must stay a permutation of 0 to 15, or
    // encode() cannot find some value.
    std::array<std::uint8_t, 16> map{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    enum class Form { Identity, List, Merge } form = Form::Identity;
    unsigned listed = 0;            // List: how many symbols are written (1 to 8)
    unsigned depth = 0;             // Merge: passes − 1 (0 to 3)
    std::vector<std::uint8_t> bits; // Merge: the choice bits, in order

    // Tree 0 takes four bits and nothing more, so it can only carry the identity map. For other
    // trees one bit tells a list from a merge, and whatever is not a List is written as a merge.
    // make_descriptor() therefore never leaves a nonzero tree in the Identity form.
    void write(BitWriter& w) const
    {
        w.put(tree, 4);
        if (tree == 0)
            return;
        if (form == Form::List) {
            w.put_bit(true);
            // The count is stored less one, so 1 to 8 symbols fit in three bits. The symbols not
            // listed are not written: the reader has to add them in ascending order, as
            // make_descriptor() does.
            w.put(listed - 1, 3);
            for (unsigned i = 0; i < listed; ++i)
                w.put(map[i], 4);
        } else {
            w.put_bit(false);
            w.put(depth, 2);
            for (std::uint8_t b : bits)
                w.put_bit(b != 0);
        }
    }

    // Searches for the position that holds the value and writes the code of that position, not of
    // the value itself. With tree 1 and map[0] = 6, the value 6 costs one bit. A value above 15 is
    // in no map and throws.
    void encode(BitWriter& w, unsigned value) const
    {
        for (unsigned s = 0; s < 16; ++s) {
            if (map[s] == value) {
                Code c = tree_code(tree, s);
                w.put(c.value, c.length);
                return;
            }
        }
        throw std::logic_error("value not in the symbol map");
    }
};

// A small deterministic random source for the writer's choices.
struct Random {
    std::uint32_t state;
    std::uint32_t next()
    {
        // A linear congruential step that relies on unsigned wrap-around. The low bits of such a
        // generator repeat with short periods, so the lowest eight are dropped from the result.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // n must not be 0. Each call advances the state once, so adding, removing or reordering draws
    // changes everything drawn afterwards from the same seed.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// A descriptor of the tree `tree` in form `form`, with its map drawn from r.
inline Descriptor make_descriptor(unsigned tree, Descriptor::Form form, Random& r)
{
    Descriptor d;
    d.tree = tree;
    // A tree other than 0 always carries a list or a merge shuffle.
    d.form = tree == 0 ? Descriptor::Form::Identity : form == Descriptor::Form::Identity ? Descriptor::Form::Merge : form;
    if (d.form == Descriptor::Form::List) {
        std::array<std::uint8_t, 16> all{};
        for (unsigned i = 0; i < 16; ++i)
            all[i] = std::uint8_t(i);
        // A Fisher–Yates shuffle: each place from the top down swaps with a random place at or
        // below it. The first `listed` entries then serve as distinct symbols.
        for (unsigned i = 15; i > 0; --i)
            std::swap(all[i], all[r.below(i + 1)]);
        d.listed = 1 + r.below(8);
        bool used[16] = {};
        unsigned size = 0;
        for (unsigned i = 0; i < d.listed; ++i) {
            d.map[size++] = all[i];
            used[all[i]] = true;
        }
        // The unlisted symbols follow in ascending order. With 5 and 3 listed the map becomes 5,
        // 3, 0, 1, 2, 4, 6 and so on.
        for (unsigned s = 0; s < 16; ++s)
            if (!used[s])
                d.map[size++] = std::uint8_t(s);
    } else if (d.form == Descriptor::Form::Merge) {
        d.depth = r.below(4);
        std::array<std::uint8_t, 16> in = d.map, out{};
        // Pass i merges neighbouring stretches of 2^i symbols into stretches twice as long, and
        // each pass works on the result of the one before. With depth 0 there is one pass over
        // eight pairs, so eight choice bits.
        for (unsigned i = 0; i <= d.depth; ++i) {
            unsigned size = 1u << i;
            unsigned o = 0;
            for (unsigned start = 0; start < 16; start += 2 * size) {
                unsigned a = start, b = start + size;
                while (a < start + size && b < start + 2 * size) {
                    // Bit 0 takes the next symbol of the first half, bit 1 that of the second. The
                    // bits are kept in the order drawn because write() sends them in that order.
                    std::uint8_t bit = std::uint8_t(r.below(2));
                    d.bits.push_back(bit);
                    out[o++] = bit == 0 ? in[a++] : in[b++];
                }
                // Once one half runs out the rest of the other is copied without choice bits.
                // Recording bits here would put the reader out of step.
                while (a < start + size)
                    out[o++] = in[a++];
                while (b < start + 2 * size)
                    out[o++] = in[b++];
            }
            in = out;
        }
        d.map = in;
    }
    return d;
}

// ---- Blocks ----

enum Kind : int {
    // These numbers go into the film as the block type symbols, so they are part of the format.
    // They have to stay below 12, since write_segment() uses symbols 12 to 15 of the type bundles
    // for repeats.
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

// One run of a run block: `length` positions, one colour or a colour each.
struct Run {
    unsigned length = 1;               // 1 to 16
    bool same = false;
    // A run that is not `same` needs at least `length` entries, and one that is needs at least
    // one: plan_plane() indexes them without a check.
    std::vector<std::uint8_t> colors;  // one colour when same, else length colours
};

// One block of a plan. Only the fields of its kind count.
struct Block {
    // An int, so a plan may hold a number outside Kind. plan_plane() then writes the type alone
    // and reports the pixels as unknown.
    int kind = kSkip;
    int sub = kFill;                   // the kind of a 16×16 block (run, intra, fill, pattern, raw)
    int mx = 0, my = 0;                // motion, residue, inter: offsets −15 … 15
    unsigned scan = 0;                 // run: scan index
    std::vector<Run> runs;             // run: lengths sum to 63 or 64; with 63 `last` fills the last place
    std::uint8_t last = 0;
    std::uint8_t color = 0;            // fill
    std::uint8_t c0 = 0, c1 = 0;       // pattern
    // One byte per row, with bit x for column x: a clear bit shows c0, a set bit c1. The byte 0x01
    // colours only the leftmost pixel with c1.
    std::array<std::uint8_t, 8> pattern{};
    std::array<std::uint8_t, 64> raw{};
    std::int32_t dc = 0;               // intra 0 … 2047, inter −1023 … 1023 (first in a segment); any i16 otherwise
    // Entry 0 stays unused because the DC value travels separately in `dc`, through its own
    // bundle.
    std::array<std::int32_t, 64> coeffs{}; // by coded index, index 0 unused; |value| < 2^15
    unsigned quant = 0;                // 0 … 15
    std::array<std::int16_t, 64> residue{}; // natural order, |value| < 256, few non-zero
};

// The run scans of the decoder (order position → natural position).
inline std::array<std::uint8_t, 64> const& run_scan(unsigned i)
{
    // Each entry is 8 × row + column. Scan 0 runs down the first column (0, 8, … 56) and up the
    // second (57, 49, … 1), so a run of ten colours the whole first column and the lowest two
    // pixels of the second.
    static constexpr std::uint8_t kScans[16][64] = {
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
    };
    // Built once, on the first call, so that a reference to a std::array can be returned. The
    // index must be 0 to 15; it is not checked.
    static std::array<std::array<std::uint8_t, 64>, 16> const scans = [] {
        std::array<std::array<std::uint8_t, 64>, 16> s{};
        for (unsigned i = 0; i < 16; ++i)
            for (unsigned j = 0; j < 64; ++j)
                s[i][j] = kScans[i][j];
        return s;
    }();
    return scans[i];
}

// Coded index → natural position of the coefficient coding.
inline constexpr std::uint8_t kCoefScan[64] = {
    0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
    20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,
    34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,
    36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63,
};

// ---- Coefficient and residue coding ----

// The group list walk of the coefficient coding, with the bits chosen by
// the writer: `significant(first, count)` says whether coded indexes
// first … first + count − 1 hold a value to send in this plane (those of
// whole groups), `emit(c)` writes the value of c and returns false to stop.
struct GroupWalker {
    // A list that grows at both ends from the middle. Mode 0 is a group of 20, mode 1 of 16, mode
    // 2 of 4, and mode 3 a single coefficient. Groups are pushed at the end and postponed singles
    // in front. Each of the 64 coefficients is put in front at most once, so `start` cannot fall
    // below 0. Entries live on between calls of walk(), so one walker must serve all bit planes of
    // a block.
    std::array<int, 128> coef{};
    std::array<int, 128> mode{};
    int start = 64, end = 64;

    void push(int c, int m)
    {
        coef[std::size_t(end)] = c;
        mode[std::size_t(end)] = m;
        ++end;
    }

    // Makes one pass over the list for one bit plane and returns false as soon as `emit` asks to
    // stop. The list is changed along the way, so `significant` has to answer for the current
    // plane only. The same call with another answer would split other groups and leave a different
    // list for the next plane.
    template<typename Significant, typename Emit>
    bool walk(BitWriter& w, Significant&& significant, Emit&& emit)
    {
        // Handles one of four coefficients freed from a group. The bit is inverted compared with
        // the list entries: 1 means not yet, and the coefficient goes to the front of the list as
        // a single; 0 means it is sent now.
        auto leaf = [&](int c) {
            bool now = significant(c, 1);
            w.put_bit(!now);
            if (!now) {
                --start;
                coef[std::size_t(start)] = c;
                mode[std::size_t(start)] = 3;
                return true;
            }
            return emit(c);
        };
        // The start is taken once, before singles are added in front of it. Those are therefore
        // not visited again in this pass, only from the next plane on.
        int p = start;
        while (p < end) {
            std::size_t i = std::size_t(p);
            int c = coef[i], m = mode[i];
            // A cleared slot. It cannot be mistaken for a real group of 20, because the callers
            // start those at 4, 24 and 44. A group of 4 at index 0 has mode 2 and passes this
            // test.
            if (c == 0 && m == 0) {
                ++p;
                continue;
            }
            int span = m == 0 ? 20 : m == 1 ? 16 : m == 2 ? 4 : 1;
            bool sig = significant(c, span);
            // A 0 leaves the entry as it is for a later plane; a 1 opens it now.
            w.put_bit(sig);
            if (!sig) {
                ++p;
                continue;
            }
            if (m == 0) {
                // The group of 20 sends its first four coefficients as leaves, and its slot turns
                // into the group of 16 behind them. `p` does not move, so that remainder is tested
                // next in the same pass. The entry at 4 frees 4 to 7 and becomes 8 to 23.
                coef[i] = c + 4;
                mode[i] = 1;
                for (int k = 0; k < 4; ++k)
                    if (!leaf(c + k))
                        return false;
            } else if (m == 1) {
                // The slot keeps the first four of the sixteen and the other three fours join the
                // end, where this same pass still reaches them because `end` has grown. The group
                // at 8 stays as 8 to 11, and 12, 16 and 20 are appended.
                mode[i] = 2;
                push(c + 4, 2);
                push(c + 8, 2);
                push(c + 12, 2);
            } else if (m == 2) {
                // Clear the slot before the leaves run: its four coefficients are now sent or
                // waiting in front, and must not be offered again.
                coef[i] = 0;
                mode[i] = 0;
                ++p;
                for (int k = 0; k < 4; ++k)
                    if (!leaf(c + k))
                        return false;
            } else {
                coef[i] = 0;
                mode[i] = 0;
                ++p;
                if (!emit(c))
                    return false;
            }
        }
        return true;
    }
};

// Writes the coefficients (by coded index, 1 … 63) and the quantiser index.
inline void write_coeffs(BitWriter& w, std::array<std::int32_t, 64> const& coeffs, unsigned quant)
{
    // The bit plane in which a coefficient first appears, the index of its highest set bit: 5
    // gives 2, and 0 gives −1, which matches no plane.
    auto top = [](std::int32_t v) { return v == 0 ? -1 : int(bitlen(std::uint32_t(std::abs(v)))) - 1; };
    // With all coefficients zero this stays 0, the loop over planes is skipped, and only the count
    // and the quantiser index are written. Magnitudes below 2^15 keep the count within its four
    // bits.
    int planes = 0;
    for (int c = 1; c < 64; ++c)
        planes = std::max(planes, top(coeffs[std::size_t(c)]) + 1);
    w.put(unsigned(planes), 4);
    GroupWalker g;
    // Three groups of 20 cover 4 to 63, and 1 to 3 start as singles. The order of these pushes is
    // the order in which the bits are sent, so it is part of the format.
    g.push(4, 0);
    g.push(24, 0);
    g.push(44, 0);
    g.push(1, 3);
    g.push(2, 3);
    g.push(3, 3);
    for (int b = planes - 1; b >= 0; --b) {
        auto significant = [&](int first, int count) {
            for (int c = first; c < first + count && c < 64; ++c)
                if (top(coeffs[std::size_t(c)]) == b)
                    return true;
            return false;
        };
        // Each value is sent whole in the plane of its highest bit: the lower bits at once, then
        // the sign. For −5 in plane 2 that is 5 − 4 = 1 in two bits, then a 1. The top bit is
        // implied by the plane, and no later plane returns to the value.
        g.walk(w, significant, [&](int c) {
            std::int32_t v = coeffs[std::size_t(c)];
            std::uint32_t mag = std::uint32_t(std::abs(v));
            if (b > 0)
                w.put(mag - (1u << b), unsigned(b));
            w.put_bit(v < 0);
            return true;
        });
    }
    w.put(quant, 4);
}

// The number of changes a residue takes (values set and corrections made).
inline int residue_events(std::array<std::int16_t, 64> const& r)
{
    // Each set bit of a magnitude is one change: the highest creates the value and the others
    // correct it. 6 is binary 110 and counts as two.
    int events = 0;
    for (std::int16_t v : r)
        events += std::popcount(unsigned(std::abs(v)));
    return events;
}

// Writes a residue (natural order) with its 7-bit mask count.
inline void write_residue(BitWriter& w, std::array<std::int16_t, 64> const& r)
{
    int events = residue_events(r);
    if (events > 128)
        throw std::logic_error("residue with too many changes");
    // The count is stored less one, so 1 to 128 changes fit in seven bits. An empty residue is
    // also written as 0; its single plane then holds four 0 bits, one for each starting group.
    int k = std::max(events - 1, 0);
    w.put(unsigned(k), 7);
    int maxv = 0;
    for (std::int16_t v : r)
        maxv = std::max(maxv, std::abs(int(v)));
    // The first mask is the highest bit of the largest magnitude: 6 gives 2, hence mask 4. Three
    // bits hold at most 7, which limits magnitudes to 255.
    unsigned mask_bits = maxv == 0 ? 0 : bitlen(unsigned(maxv)) - 1;
    if (mask_bits > 7)
        throw std::logic_error("residue value too large");
    w.put(mask_bits, 3);
    GroupWalker g;
    g.push(4, 0);
    g.push(24, 0);
    g.push(44, 0);
    // Unlike write_coeffs(), position 0 takes part here, so the first four positions form one
    // group instead of three singles.
    g.push(0, 2);
    std::vector<int> nonzero;
    int left = k;
    for (int mask = 1 << mask_bits; mask != 0; mask >>= 1) {
        // Values found in earlier planes are corrected first, in the order they were found. This
        // must come before the walk: a value found in this plane already has its top bit and gets
        // no correction bit until the next.
        for (int pos : nonzero) {
            bool bit = (std::abs(int(r[std::size_t(pos)])) & mask) != 0;
            w.put_bit(bit);
            // Only a 1 counts as a change. For the values 6 and −3 there are four changes, so
            // `left` starts at 3: finding 6 leaves 2, its bit 2 leaves 1, finding −3 leaves 0, and
            // the last bit of −3 ends the residue.
            if (bit && --left < 0)
                return;
        }
        auto top_is = [&](int c) {
            int v = std::abs(int(r[kCoefScan[c]]));
            return v != 0 && (1 << (bitlen(unsigned(v)) - 1)) == mask;
        };
        auto significant = [&](int first, int count) {
            for (int c = first; c < first + count && c < 64; ++c)
                if (top_is(c))
                    return true;
            return false;
        };
        // Only the sign is written, since the magnitude starts as the mask itself. The walker
        // counts in coded indexes while the residue is in natural order, so the position goes
        // through kCoefScan first.
        bool go_on = g.walk(w, significant, [&](int c) {
            int pos = kCoefScan[c];
            nonzero.push_back(pos);
            w.put_bit(r[std::size_t(pos)] < 0);
            return --left >= 0;
        });
        // Once the count is used up nothing more may be written, not even the rest of this plane,
        // because the reader stops at the same change.
        if (!go_on)
            return;
    }
}

// ---- Films ----

struct TrackSpec {
    std::uint16_t rate = 22050;
    std::uint16_t flags = 0;          // 0x1000 DCT, 0x2000 stereo
};

// A plane's plan: blocks by row, bw per row (entries under the lower half
// of a 16×16 block are ignored).
using PlanePlan = std::vector<Block>;

// One frame to add. Each plane that gets coded needs exactly bw × bh blocks, or plan_plane()
// throws. The alpha plan is ignored by a writer without alpha, and the chroma plans left out by
// `chroma_planes` may be empty.
struct FramePlan {
    std::array<PlanePlan, 4> planes;  // Y, U, V, alpha
    // Which chroma planes are coded: 2 both, 1 only the first coded (U for
    // f and g, V for h and i), 0 none (the packet ends after luma).
    int chroma_planes = 2;
    std::vector<std::vector<std::uint8_t>> audio; // one packet per track (without the length and sample-count words); empty: none
    std::vector<unsigned> audio_blocks;           // per track: transform blocks in its packet (for the sample-count word)
    bool key = false;
};

// The writer's choices of descriptors and bundle codings.
struct Style {
    // Seeds the descriptor and fill choices only; the block contents come from the plan.
    std::uint32_t seed = 1;
    bool vary_trees = true;           // else every descriptor is tree 0
};

// Codes frames one by one with add_frame() and joins them in bytes(). It keeps the last two
// pictures it expects a decoder to have, because each frame copies from the last one and is drawn
// over the one before that. Frames must therefore be added in playing order. bytes() changes
// nothing and can be called between frames.
class FilmWriter {
public:
    FilmWriter(std::uint32_t width, std::uint32_t height, char revision, bool alpha, std::vector<TrackSpec> tracks = {},
               Style style = {})
        : m_width(width), m_height(height), m_revision(revision), m_alpha(alpha), m_tracks(std::move(tracks)),
          m_random{style.seed}, m_style(style)
    {
        // Planes are stored padded to whole 8×8 blocks. For 20 × 20 pixels luma has 3 × 3 blocks,
        // 576 bytes, and chroma 2 × 2 blocks, 256 bytes.
        std::size_t luma = 64 * luma_bw() * luma_bh();
        std::size_t chroma = 64 * chroma_bw() * chroma_bh();
        // Both pictures start at zero with opaque alpha, so a skip or motion block in the very
        // first frame has defined pixels to copy.
        for (auto* pic : {&m_prev, &m_cur}) {
            (*pic)[0].assign(luma, 0);
            (*pic)[1].assign(chroma, 0);
            (*pic)[2].assign(chroma, 0);
            (*pic)[3].assign(luma, 255);
        }
        m_known = true;
    }

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::size_t luma_bw() const { return (m_width + 7) / 8; }
    std::size_t luma_bh() const { return (m_height + 7) / 8; }
    std::size_t chroma_bw() const { return (m_width + 15) / 16; }
    std::size_t chroma_bh() const { return (m_height + 15) / 16; }
    std::size_t bw(unsigned plane) const { return plane == 1 || plane == 2 ? chroma_bw() : luma_bw(); }
    std::size_t bh(unsigned plane) const { return plane == 1 || plane == 2 ? chroma_bh() : luma_bh(); }

    // Adds a frame; returns the planes it should decode to (Y, U, V, A), or
    // none when a DCT block makes them unknown to the writer.
    std::optional<std::array<std::vector<std::uint8_t>, 4>> add_frame(FramePlan const& plan)
    {
        BitWriter w;
        auto next = m_prev; // the decoder draws into the older picture
        // Starts from the state of the previous frame: after one frame with unknown pixels all
        // later ones are unknown too, even if they contain only fill blocks.
        bool known = m_known;
        auto code_plane = [&](unsigned p) {
            if (!plan_plane(w, p, plan.planes[p], next[p]))
                known = false;
        };
        if (m_alpha) {
            if (m_revision == 'i')
                w.put(0, 32);
            code_plane(3);
        }
        if (m_revision == 'i')
            w.put(0, 32);
        code_plane(0);
        // Revisions h and i code plane 2 first, f and g plane 1. Since the two indexes add up to
        // 3, `3 - first` is the other one.
        unsigned first = m_revision >= 'h' ? 2 : 1;
        if (plan.chroma_planes >= 1)
            code_plane(first);
        if (plan.chroma_planes >= 2)
            code_plane(3 - first);
        std::vector<std::uint8_t> video = w.bytes();

        std::vector<std::uint8_t> frame;
        for (std::size_t t = 0; t < m_tracks.size(); ++t) {
            std::vector<std::uint8_t> const* packet = t < plan.audio.size() ? &plan.audio[t] : nullptr;
            // A track without a packet still takes its length word, set to 0, and has no
            // sample-count word. Otherwise the reader would take video data for the track's
            // length.
            if (!packet || packet->empty()) {
                put32(frame, 0);
                continue;
            }
            // The length includes the four bytes of the sample-count word that follows it.
            put32(frame, std::uint32_t(packet->size() + 4));
            unsigned blocks = t < plan.audio_blocks.size() ? plan.audio_blocks[t] : 1;
            // The decoded size in bytes, at two bytes a sample. A track missing from
            // `audio_blocks` counts as one transform block.
            put32(frame, std::uint32_t(block_length(m_tracks[t]) * blocks * 2));
            frame.insert(frame.end(), packet->begin(), packet->end());
        }
        frame.insert(frame.end(), video.begin(), video.end());
        m_frames.push_back(std::move(frame));
        // The frame has already been stored, so a size of 1 means the first frame, which is marked
        // as a key frame whatever the plan says.
        m_keys.push_back(plan.key || m_frames.size() == 1);

        // Shift only now: plan_plane() reads m_cur as the reference while `next` is drawn. The
        // pictures move on even when the pixels are unknown.
        m_prev = m_cur;
        m_cur = next;
        m_known = known;
        if (!known)
            return std::nullopt;
        return m_cur;
    }

    // The whole file.
    std::vector<std::uint8_t> bytes() const
    {
        std::size_t t = m_tracks.size();
        // 44 bytes are the signature and ten words. Each track adds three words, and the frame
        // index has one entry per frame plus the end. Without audio, three frames give 44 + 16 =
        // 60. This sum must match the words written below, as the frame offsets start from it.
        std::size_t header = 44 + 12 * t + 4 * (m_frames.size() + 1);
        std::vector<std::uint8_t> out;
        out.push_back('B');
        out.push_back('I');
        out.push_back('K');
        out.push_back(std::uint8_t(m_revision));
        std::size_t total = header;
        std::uint32_t largest = 0;
        for (auto const& f : m_frames) {
            total += f.size();
            largest = std::max(largest, std::uint32_t(f.size()));
        }
        // The size field leaves out the first eight bytes, the signature and the field itself.
        put32(out, std::uint32_t(total - 8));
        put32(out, std::uint32_t(m_frames.size()));
        put32(out, largest);
        put32(out, std::uint32_t(m_frames.size()));
        put32(out, m_width);
        put32(out, m_height);
        // The default rate of 25 / 1 lands at bytes 28 and 32. The film helpers overwrite those
        // bytes to set another rate, so nothing may be inserted before them.
        put32(out, 25);
        put32(out, 1);
        put32(out, m_alpha ? 0x100000u : 0u);
        put32(out, std::uint32_t(t));
        for (std::size_t i = 0; i < t; ++i)
            put32(out, 0x10000); // largest decoded audio packet (not read by the decoder)
        // The rate fills the low half and the flags the high half: 22050 Hz with flag 0x2000 gives
        // 0x20005622.
        for (std::size_t i = 0; i < t; ++i)
            put32(out, std::uint32_t(m_tracks[i].rate) | std::uint32_t(m_tracks[i].flags) << 16);
        for (std::size_t i = 0; i < t; ++i)
            put32(out, std::uint32_t(i)); // track id
        std::uint32_t offset = std::uint32_t(header);
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            // Bit 0 of an offset marks a key frame, so offsets must be even. The header and the
            // video data are whole words; an audio packet put into a plan needs an even length as
            // well, which write_audio_packet() gives.
            put32(out, offset | (m_keys[i] ? 1u : 0u));
            offset += std::uint32_t(m_frames[i].size());
        }
        put32(out, offset); // end of the last frame
        for (auto const& f : m_frames)
            out.insert(out.end(), f.begin(), f.end());
        return out;
    }

    static void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    }

private:
    // The values one row's blocks take from each bundle, in order.
    struct Row {
        // By index: 0 block types, 1 types of 16×16 blocks, 2 colours, 3 pattern rows, 4 and 5
        // horizontal and vertical offsets, 6 intra DC, 7 inter DC, 8 run lengths less one.
        std::array<std::vector<std::int32_t>, 9> values;
        // What blocks read directly and not from a bundle: scan indexes, the flag of each run,
        // coefficients and residues. It is sent after the row's segments.
        BitWriter inline_bits;
    };

public:
    // Samples (interleaved values) one transform block of a track gives.
    static std::size_t block_length(TrackSpec const& t)
    {
        // The transform size grows with the rate. DCT tracks transform each channel alone, the
        // others the interleaved channels as one.
        unsigned base = t.rate < 22050 ? 9 : t.rate < 44100 ? 10 : 11;
        std::size_t channels = (t.flags & 0x2000) ? 2 : 1;
        bool dct = (t.flags & 0x1000) != 0;
        std::size_t n = dct ? std::size_t(1) << base : channels << base;
        // A sixteenth of each transform overlaps its neighbour and is not counted. At 22050 Hz in
        // stereo the DCT gives (1024 − 64) × 2 = 1920 values, and the other transform 2048 − 128 =
        // 1920 as well.
        return (n - n / 16) * (dct ? channels : 1);
    }

private:

    std::uint8_t color_code(std::uint8_t color) const
    {
        if (m_revision == 'i')
            return color;
        // Before revision i a colour is coded as its distance from 128 in seven bits, with bit 7
        // as the sign: 130 becomes 2, 127 becomes 0x81 and 1 becomes 0xFF. Colour 0 would need the
        // distance 128, which does not fit.
        if (color == 0)
            throw std::logic_error("colour 0 cannot be coded before revision i");
        if (color >= 128)
            return std::uint8_t(color - 128);
        return std::uint8_t(0x80 | (128 - color));
    }

    // Plans one plane: the bundles' values, the inline bits and the
    // expected pixels. Returns false when the pixels are unknown (DCT blocks).
    bool plan_plane(BitWriter& w, unsigned p, PlanePlan const& blocks, std::vector<std::uint8_t>& dst)
    {
        bool chroma = p == 1 || p == 2;
        std::size_t bwp = bw(p), bhp = bh(p);
        std::size_t stride = 8 * bwp;
        // Blocks copy from the last picture, while `dst` begins as the one before it. They are
        // separate buffers, so a copy never reads pixels already drawn in this frame.
        std::vector<std::uint8_t> const& ref = m_cur[p];
        bool known = true;
        if (blocks.size() != bwp * bhp)
            throw std::logic_error("plane plan of the wrong size");

        // The whole plane is gathered by row first, because descriptors come before all values and
        // a segment may be sent ahead of the row that uses it.
        std::vector<Row> rows(bhp);
        std::vector<bool> covered(bwp * bhp, false);
        for (std::size_t by = 0; by < bhp; ++by) {
            Row& row = rows[by];
            for (std::size_t bx = 0; bx < bwp;) {
                // The lower half of a 16×16 block repeats the type 1 in its own row and takes no
                // other value. Only its left block is marked, since the step of two passes the
                // right one.
                if (covered[by * bwp + bx]) {
                    row.values[0].push_back(1);
                    bx += 2;
                    continue;
                }
                Block const& b = blocks[by * bwp + bx];
                std::size_t offset = 8 * by * stride + 8 * bx;
                // The type is recorded before it is examined, so block kinds that turn out to be
                // impossible still reach the film.
                row.values[0].push_back(b.kind);
                // Sets position i of the 8×8 block. In a large block each position covers 2 × 2
                // pixels: position 9, in column 1 of row 1, fills columns 2 and 3 of rows 2 and 3.
                auto put = [&](std::size_t i, std::uint8_t v, bool large) {
                    std::size_t x = i % 8, y = i / 8;
                    if (!large) {
                        dst[offset + y * stride + x] = v;
                        return;
                    }
                    for (std::size_t dy = 0; dy < 2; ++dy)
                        for (std::size_t dx = 0; dx < 2; ++dx)
                            dst[offset + (2 * y + dy) * stride + 2 * x + dx] = v;
                };
                auto motion = [&]() {
                    row.values[4].push_back(b.mx);
                    row.values[5].push_back(b.my);
                    // The source is one index into the whole plane, and the test below applies to
                    // that index. A copy over the left or right edge therefore continues in the
                    // neighbouring row; only one before the first or after the last byte makes the
                    // pixels unknown.
                    std::ptrdiff_t src = std::ptrdiff_t(offset) + b.my * std::ptrdiff_t(stride) + b.mx;
                    for (std::size_t y = 0; y < 8; ++y)
                        for (std::size_t x = 0; x < 8; ++x)
                        {
                            // A copy from outside the plane is a hostile case: the film fails there.
                            std::ptrdiff_t at = src + std::ptrdiff_t(y * stride + x);
                            if (at < 0 || std::size_t(at) >= ref.size())
                                known = false;
                            else
                                dst[offset + y * stride + x] = ref[std::size_t(at)];
                        }
                };
                auto run_block = [&](bool large) {
                    row.inline_bits.put(b.scan, 4);
                    auto const& scan = run_scan(b.scan);
                    std::size_t filled = 0;
                    for (Run const& r : b.runs) {
                        row.values[8].push_back(std::int32_t(r.length - 1));
                        row.inline_bits.put_bit(r.same);
                        for (unsigned i = 0; i < r.length; ++i) {
                            std::uint8_t c = r.same ? r.colors[0] : r.colors[i];
                            // A run of one colour puts a single value into the colour bundle,
                            // however long it is; another run puts one per position.
                            if (!r.same || i == 0)
                                row.values[2].push_back(c);
                            if (filled + i < 64)
                                put(scan[filled + i], c, large);
                            else
                                known = false; // runs past the block: a hostile case
                        }
                        filled += r.length;
                    }
                    // With 63 places filled the reader does not take another run but a bare colour
                    // for the last place. No run length or flag may be written for it.
                    if (filled == 63) {
                        row.values[2].push_back(b.last);
                        put(scan[63], b.last, large);
                    }
                };
                auto pattern_block = [&](bool large) {
                    row.values[2].push_back(b.c0);
                    row.values[2].push_back(b.c1);
                    for (std::size_t y = 0; y < 8; ++y) {
                        row.values[3].push_back(b.pattern[y]);
                        for (std::size_t x = 0; x < 8; ++x)
                            put(y * 8 + x, (b.pattern[y] >> x) & 1 ? b.c1 : b.c0, large);
                    }
                };
                auto raw_block = [&](bool large) {
                    for (std::size_t i = 0; i < 64; ++i) {
                        row.values[2].push_back(b.raw[i]);
                        put(i, b.raw[i], large);
                    }
                };
                switch (b.kind) {
                // A skipped block is still copied, because `dst` holds the picture from two frames
                // ago and not the last one.
                case kSkip:
                    for (std::size_t y = 0; y < 8; ++y)
                        for (std::size_t x = 0; x < 8; ++x)
                            dst[offset + y * stride + x] = ref[offset + y * stride + x];
                    break;
                case kLarge:
                    if (by % 2 != 0 || bx + 1 >= bwp || by + 1 >= bhp) {
                        // A hostile case: only the block type is written.
                        known = false;
                        break;
                    }
                    covered[(by + 1) * bwp + bx] = true;
                    row.values[1].push_back(b.sub);
                    switch (b.sub) {
                    case kRun:
                        run_block(true);
                        break;
                    case kIntra:
                        row.values[6].push_back(b.dc);
                        write_coeffs(row.inline_bits, b.coeffs, b.quant);
                        // The coefficients are coded in full, but the writer has no inverse
                        // transform to tell the pixels.
                        known = false;
                        break;
                    case kFill:
                        row.values[2].push_back(b.color);
                        for (std::size_t i = 0; i < 64; ++i)
                            put(i, b.color, true);
                        break;
                    case kPattern:
                        pattern_block(true);
                        break;
                    case kRaw:
                        raw_block(true);
                        break;
                    default:
                        known = false; // a hostile case: only the two types are written
                        break;
                    }
                    break;
                case kMotion:
                    motion();
                    break;
                case kRun:
                    run_block(false);
                    break;
                case kResidue:
                    // The motion copy must come first, since the residue is added to the pixels it
                    // leaves.
                    motion();
                    write_residue(row.inline_bits, b.residue);
                    for (std::size_t i = 0; i < 64; ++i) {
                        std::size_t at = offset + (i / 8) * stride + i % 8;
                        // The sum is cut to eight bits without clamping: 250 plus 10 gives 4.
                        dst[at] = std::uint8_t(dst[at] + b.residue[i]);
                    }
                    break;
                case kIntra:
                    row.values[6].push_back(b.dc);
                    write_coeffs(row.inline_bits, b.coeffs, b.quant);
                    known = false;
                    break;
                case kFill:
                    row.values[2].push_back(b.color);
                    for (std::size_t i = 0; i < 64; ++i)
                        put(i, b.color, false);
                    break;
                case kInter:
                    motion();
                    row.values[7].push_back(b.dc);
                    write_coeffs(row.inline_bits, b.coeffs, b.quant);
                    known = false;
                    break;
                case kPattern:
                    pattern_block(false);
                    break;
                case kRaw:
                    raw_block(false);
                    break;
                default:
                    known = false; // a hostile case: only the type is written
                    break;
                }
                // A 16×16 block advances by two columns even where it was refused above.
                bx += b.kind == kLarge ? 2 : 1;
            }
        }

        // Descriptors of the plane.
        std::array<Descriptor, 9> trees;
        // Descriptors for the upper four bits of a colour, one for each possible upper half of the
        // colour before it. trees[2] codes the lower four bits.
        std::array<Descriptor, 16> high;
        // The form is drawn before the tree, each in its own statement or argument, so the
        // sequence of draws is fixed.
        auto pick = [&]() {
            if (!m_style.vary_trees)
                return Descriptor{};
            auto form = Descriptor::Form(m_random.below(3));
            return make_descriptor(m_random.below(16), form, m_random);
        };
        // The order is fixed by the format: bundles 0 and 1, the sixteen upper-half trees, then
        // bundle 2 and the rest. Bundles 6 and 7 hold DC values, which are written with plain bit
        // widths and have no descriptor.
        for (unsigned i = 0; i < 9; ++i) {
            if (i == 2)
                for (auto& h : high) {
                    h = pick();
                    h.write(w);
                }
            if (i == 6 || i == 7)
                continue;
            trees[i] = pick();
            trees[i].write(w);
        }
        // Starts at 0 for each plane and carries on from one colour segment to the next.
        unsigned last_high = 0;

        // Segments: at a row where the reader wants one, the values of the
        // first row from there on that takes any (rows that take none are
        // covered by the same segment).
        std::array<std::size_t, 9> widths = count_widths(chroma);
        std::array<std::size_t, 9> next_row{};     // the first row not yet sent, per bundle
        std::array<bool, 9> active{};
        active.fill(true);
        for (std::size_t by = 0; by < bhp; ++by) {
            for (unsigned k = 0; k < 9; ++k) {
                // A bundle is due again only when the rows its last segment covered are over. If
                // the first values are in row 2, they are sent at row 0, and nothing more is sent
                // for the bundle until row 3.
                if (!active[k] || next_row[k] > by)
                    continue;
                std::size_t t = by;
                while (t < bhp && rows[t].values[k].empty())
                    ++t;
                // No row from here on takes any value. A count of 0 ends the bundle for the plane,
                // and it must not be written again afterwards.
                if (t == bhp) {
                    w.put(0, unsigned(widths[k]));
                    active[k] = false;
                    continue;
                }
                auto const& v = rows[t].values[k];
                next_row[k] = t + 1;
                if (v.size() >= (std::size_t(1) << widths[k]))
                    throw std::logic_error("segment too long for its count");
                w.put(unsigned(v.size()), unsigned(widths[k]));
                write_segment(w, k, v, trees[k], high, last_high);
            }
            // The row's direct bits follow all of its segments, because the reader needs the block
            // types and other values before it can interpret them.
            w.append(rows[by].inline_bits);
        }
        // Each plane ends on a whole word, so the next one starts aligned.
        w.align32();
        return known;
    }

    std::array<std::size_t, 9> count_widths(bool chroma) const
    {
        // The widths come from the plane's size, and the reader has to derive the same ones. For
        // luma 320 pixels wide the types take bitlen(40 + 511) = 10 bits, and colours bitlen(64 ×
        // 40 + 511) = 12. Chroma halves the width rounding down, but its block count rounds up.
        std::uint64_t wd = chroma ? m_width / 2 : m_width;
        std::uint64_t bwd = chroma ? chroma_bw() : luma_bw();
        std::uint64_t w8 = std::max<std::uint64_t>(wd, 8);
        std::size_t small = bitlen(w8 / 8 + 511);
        return {small, bitlen((w8 + 7) / 16 + 511), bitlen(64 * bwd + 511), bitlen(8 * bwd + 511), small, small, small, small,
                bitlen(48 * bwd + 511)};
    }

    void write_segment(BitWriter& w, unsigned k, std::vector<std::int32_t> const& v, Descriptor const& tree,
                       std::array<Descriptor, 16> const& high, unsigned& last_high)
    {
        // Needs at least one value; plan_plane() sends empty bundles as a bare count and does not
        // come here.
        bool all_same = std::all_of(v.begin(), v.end(), [&](std::int32_t x) { return x == v[0]; });
        // The random draw happens only for two or more equal values, so the contents of a plane
        // also affect which descriptors later planes get.
        bool use_fill = all_same && v.size() > 1 && m_random.below(2) == 0;
        switch (k) {
        case 0:
        case 1:
            w.put_bit(use_fill);
            if (use_fill) {
                w.put(unsigned(v[0]), 4);
                return;
            }
            for (std::size_t i = 0; i < v.size();) {
                // A run of the previous value where one fits exactly.
                if (i > 0) {
                    // Symbols 12 to 15 repeat the previous value 4, 8, 12 or 32 times, and the
                    // longest that fits is taken. For fourteen equal values the first is written
                    // out, symbol 14 covers twelve more, and the last is written out again.
                    std::size_t same = 0;
                    while (i + same < v.size() && v[i + same] == v[i - 1])
                        ++same;
                    static constexpr unsigned kRuns[4] = {32, 12, 8, 4};
                    bool done = false;
                    for (unsigned r = 0; r < 4 && !done; ++r) {
                        if (same >= kRuns[r]) {
                            tree.encode(w, 15 - r);
                            i += kRuns[r];
                            done = true;
                        }
                    }
                    if (done)
                        continue;
                }
                tree.encode(w, unsigned(v[i]));
                ++i;
            }
            return;
        case 2: {
            w.put_bit(use_fill);
            auto color = [&](std::int32_t c) {
                std::uint8_t code = color_code(std::uint8_t(c));
                // The upper half is coded with the tree chosen by the upper half of the previous
                // colour. `last_high` may change only after that: after 0x82, the colour code 0x85
                // uses high[8] and leaves 8 for the next.
                high[last_high].encode(w, code >> 4);
                last_high = code >> 4;
                tree.encode(w, code & 15);
            };
            if (use_fill) {
                color(v[0]);
                return;
            }
            for (std::int32_t c : v)
                color(c);
            return;
        }
        case 3:
            for (std::int32_t p : v) {
                // The lower four pixels of the pattern row come first.
                tree.encode(w, unsigned(p) & 15);
                tree.encode(w, unsigned(p) >> 4);
            }
            return;
        case 4:
        case 5:
            w.put_bit(use_fill);
            if (use_fill) {
                w.put(unsigned(std::abs(v[0])), 4);
                if (v[0] != 0)
                    w.put_bit(v[0] < 0);
                return;
            }
            for (std::int32_t x : v) {
                tree.encode(w, unsigned(std::abs(x)));
                // Zero has no sign bit; writing one would shift everything after it.
                if (x != 0)
                    w.put_bit(x < 0);
            }
            return;
        case 6:
        case 7: {
            // The first DC value is written in full: intra as 11 unsigned bits, 0 to 2047, and
            // inter as a 10-bit magnitude with a sign, −1023 to 1023. These are the limits on `dc`
            // for the first such block of a row.
            if (k == 6) {
                w.put(unsigned(v[0]), 11);
            } else {
                w.put(unsigned(std::abs(v[0])), 10);
                if (v[0] != 0)
                    w.put_bit(v[0] < 0);
            }
            // The rest are differences in groups of eight that share one 4-bit width. After 100,
            // the values 103 and 98 differ by 3 and −5, so the width is 3. A width of 0 means the
            // whole group repeats the value before it.
            for (std::size_t i = 1; i < v.size(); i += 8) {
                std::size_t end = std::min(v.size(), i + 8);
                unsigned bits = 0;
                for (std::size_t j = i; j < end; ++j)
                    bits = std::max(bits, bitlen(unsigned(std::abs(v[j] - v[j - 1]))));
                w.put(bits, 4);
                if (bits == 0)
                    continue;
                for (std::size_t j = i; j < end; ++j) {
                    std::int32_t d = v[j] - v[j - 1];
                    w.put(unsigned(std::abs(d)), bits);
                    if (d != 0)
                        w.put_bit(d < 0);
                }
            }
            return;
        }
        case 8:
            w.put_bit(use_fill);
            if (use_fill) {
                w.put(unsigned(v[0]), 4);
                return;
            }
            for (std::int32_t r : v)
                tree.encode(w, unsigned(r));
            return;
        }
    }

    std::uint32_t m_width, m_height;
    char m_revision;
    bool m_alpha;
    std::vector<TrackSpec> m_tracks;
    Random m_random;
    Style m_style;
    std::array<std::vector<std::uint8_t>, 4> m_prev, m_cur;
    // False from the first frame with unknown pixels onwards.
    bool m_known = true;
    std::vector<std::vector<std::uint8_t>> m_frames;
    std::vector<bool> m_keys;
};

// ---- Audio ----

// One block of coded audio coefficients for one channel: the two leading
// values, a quantiser index per band, and groups of 8 coefficients each
// with a bit width and magnitudes (negative for a set sign).
struct AudioBlock {
    std::array<std::uint32_t, 2> exponent{};   // 5 bits
    std::array<std::uint32_t, 2> mantissa{};   // 23 bits
    std::array<bool, 2> negative{};
    std::vector<std::uint8_t> quant;           // one per band
    // Entry 0 is coefficient 2, because the first two are the leading values above. That explains
    // the − 2 in write_audio_packet().
    std::vector<std::int32_t> values;          // coefficients 2 … n − 1 as signed magnitudes
};

// Writes blocks (one per coded channel, channel blocks of one transform
// block together) as one packet; each transform block ends on a word.
inline std::vector<std::uint8_t> write_audio_packet(std::vector<std::vector<AudioBlock>> const& blocks, bool dct,
                                                    std::size_t frame_length)
{
    BitWriter w;
    for (auto const& channels : blocks) {
        // Each DCT transform block opens with two extra bits, set to zero here.
        if (dct)
            w.put(0, 2);
        for (AudioBlock const& b : channels) {
            for (int i = 0; i < 2; ++i) {
                w.put(b.exponent[std::size_t(i)], 5);
                w.put(b.mantissa[std::size_t(i)], 23);
                w.put_bit(b.negative[std::size_t(i)]);
            }
            for (std::uint8_t q : b.quant)
                w.put(q, 8);
            // The groups start at coefficient 2, so the last one is short: a length of 1024 leaves
            // 1022 values, 127 groups of eight and one of six. Each block must hold at least
            // frame_length − 2 values.
            for (std::size_t i = 2; i < frame_length; i += 8) {
                w.put_bit(false); // runs of 8
                unsigned width = 0;
                // One width serves the whole group, set by its largest magnitude: 3, 0 and −5 take
                // three bits each. The width itself has four bits, so magnitudes must stay below
                // 2^15. A group of zeros ends after its width.
                for (std::size_t j = i; j < i + 8 && j < frame_length; ++j)
                    width = std::max(width, bitlen(unsigned(std::abs(b.values[j - 2]))));
                w.put(width, 4);
                if (width == 0)
                    continue;
                for (std::size_t j = i; j < i + 8 && j < frame_length; ++j) {
                    std::int32_t v = b.values[j - 2];
                    w.put(unsigned(std::abs(v)), width);
                    if (v != 0)
                        w.put_bit(v < 0);
                }
            }
        }
        // Aligned once after all channels of the transform block, not after each channel.
        w.align32();
    }
    return w.bytes();
}

// ---- Random plans ----

// A random colour that every revision can code (never 0).
inline std::uint8_t random_color(Random& r) { return std::uint8_t(1 + r.below(255)); }

// A random plan for plane p of the next frame, with blocks drawn from
// `kinds` (kLarge draws one of `large_subs`). Motion offsets stay inside the
// plane; DC values stay where the first value of a segment can code them.
inline PlanePlan random_plane(FilmWriter const& fw, unsigned p, Random& r, std::vector<int> const& kinds,
                              std::vector<int> const& large_subs = {kFill, kRaw, kPattern, kRun})
{
    std::size_t bw = fw.bw(p), bh = fw.bh(p);
    bool chroma = p == 1 || p == 2;
    std::size_t pw = chroma ? fw.width() / 2 : fw.width();
    std::size_t ph = chroma ? fw.height() / 2 : fw.height();
    PlanePlan plan(bw * bh);
    auto runs = [&](Block& b) {
        b.scan = r.below(16);
        // Half of the run blocks stop at 63 places, which makes the reader take `last`; the others
        // fill all 64.
        unsigned total = 63 + r.below(2);
        unsigned filled = 0;
        while (filled < total) {
            Run run;
            // A run that would end on 63 of 64 is changed by one. From 50 places a length of 13
            // becomes 14 and finishes the block; from 47 a length of 16 becomes 15, which ends on
            // 62 and leaves two places.
            run.length = std::min<unsigned>(1 + r.below(16), total - filled);
            // The reader stops at 63 filled places: a block of 64 never stops there.
            if (total == 64 && filled + run.length == 63)
                run.length = run.length < 16 ? run.length + 1 : run.length - 1;
            run.same = r.below(2) == 0;
            for (unsigned i = 0; i < (run.same ? 1 : run.length); ++i)
                run.colors.push_back(random_color(r));
            filled += run.length;
            b.runs.push_back(std::move(run));
        }
        b.last = random_color(r);
    };
    auto coeffs = [&](Block& b, bool intra) {
        // Intra gives 0 to 2047 and inter −1023 to 1023, exactly what the first value of a DC
        // segment can hold.
        b.dc = intra ? std::int32_t(r.below(2048)) : std::int32_t(r.below(2047)) - 1023;
        unsigned count = r.below(6);
        for (unsigned i = 0; i < count; ++i) {
            // A random limit is drawn first, from 2 to 1024, so small magnitudes are more common
            // than large ones. The position drawn below may repeat, and then the later value
            // replaces the earlier one.
            std::int32_t v = std::int32_t(1 + r.below(1u << (1 + r.below(10))));
            b.coeffs[1 + r.below(63)] = r.below(2) ? -v : v;
        }
        b.quant = r.below(16);
    };
    for (std::size_t by = 0; by < bh; ++by) {
        for (std::size_t bx = 0; bx < bw; ++bx) {
            Block& b = plan[by * bw + bx];
            // A 16×16 block that is off the even grid or does not fit becomes a fill block, even
            // if `kinds` does not contain kFill. Blocks under a 16×16 one are planned too, but
            // plan_plane() passes over them.
            int kind = kinds[r.below(std::uint32_t(kinds.size()))];
            // 16×16 blocks on the even grid only, as encoders place them.
            if (kind == kLarge && (by % 2 != 0 || bx % 2 != 0 || bx + 1 >= bw || by + 1 >= bh || large_subs.empty()))
                kind = kFill;
            b.kind = kind;
            if (kind == kMotion || kind == kResidue || kind == kInter) {
                // Draws until the copy lies inside the picture. After 64 failures the offsets stay
                // 0, which copies the block from its own place.
                for (int tries = 0; tries < 64; ++tries) {
                    int mx = int(r.below(31)) - 15, my = int(r.below(31)) - 15;
                    // Inside the picture's rectangle (chroma: half the size,
                    // rounded down), as other decoders also insist.
                    std::ptrdiff_t x = std::ptrdiff_t(8 * bx) + mx, y = std::ptrdiff_t(8 * by) + my;
                    if (x >= 0 && y >= 0 && std::size_t(x) + 8 <= pw && std::size_t(y) + 8 <= ph) {
                        b.mx = mx;
                        b.my = my;
                        break;
                    }
                }
            }
            switch (kind) {
            case kLarge:
                b.sub = large_subs[r.below(std::uint32_t(large_subs.size()))];
                if (b.sub == kFill)
                    b.color = random_color(r);
                else if (b.sub == kRun)
                    runs(b);
                else if (b.sub == kIntra)
                    coeffs(b, true);
                // Every 16×16 block also gets pattern and raw contents, whatever its `sub`,
                // because it falls through to the cases below.
                [[fallthrough]];
            case kPattern:
            case kRaw:
                b.c0 = random_color(r);
                b.c1 = random_color(r);
                for (auto& row : b.pattern)
                    row = std::uint8_t(r.below(256));
                for (auto& c : b.raw)
                    c = random_color(r);
                break;
            case kRun:
                runs(b);
                break;
            case kResidue: {
                // At most six values with magnitudes up to 100, each with six set bits at most, so
                // no more than 36 changes: well under the 128 that write_residue() accepts.
                unsigned count = 1 + r.below(6);
                for (unsigned i = 0; i < count; ++i) {
                    std::int16_t v = std::int16_t(1 + r.below(100));
                    b.residue[r.below(64)] = r.below(2) ? std::int16_t(-v) : v;
                }
                break;
            }
            case kIntra:
                coeffs(b, true);
                break;
            case kInter:
                coeffs(b, false);
                break;
            case kFill:
                b.color = random_color(r);
                break;
            default:
                break;
            }
        }
    }
    return plan;
}

// The shape of a track's blocks: transform length, coded channels, bands.
struct AudioLayout {
    std::size_t frame_length;
    std::size_t coded_channels;
    std::size_t bands;
};

// Must use the same rate limits and transform sizes as FilmWriter::block_length(), or the sample
// count in the frame no longer fits the packet.
inline AudioLayout audio_layout(TrackSpec const& t)
{
    static constexpr std::uint32_t kCritical[24] = {100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720,
                                                    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};
    unsigned base = t.rate < 22050 ? 9 : t.rate < 44100 ? 10 : 11;
    std::size_t channels = (t.flags & 0x2000) ? 2 : 1;
    bool dct = (t.flags & 0x1000) != 0;
    // Without the DCT the interleaved channels are treated as one signal, so its rate is the
    // track's rate times the channels.
    std::uint64_t effective = dct ? t.rate : std::uint64_t(t.rate) * channels;
    // Half the rate, rounded up. The first limit in the table that reaches it gives the band
    // count: 22050 Hz mono gives 11025, which lies under 12000, the 23rd entry, hence 23 bands.
    // Above 15500 it stays 25.
    std::uint64_t half = effective - effective / 2;
    std::size_t bands = 25;
    for (std::size_t b = 1; b <= 24; ++b)
        if (half <= kCritical[b - 1]) {
            bands = b;
            break;
        }
    return AudioLayout{dct ? std::size_t(1) << base : channels << base, dct ? channels : 1, bands};
}

// `count` transform blocks of random sparse coefficients for a track.
inline std::vector<std::vector<AudioBlock>> random_audio_blocks(TrackSpec const& t, unsigned count, Random& r)
{
    // The same layout must be given to write_audio_packet(): its frame length, and the DCT flag of
    // the track. `count` belongs in FramePlan::audio_blocks so that the sample count matches.
    AudioLayout const layout = audio_layout(t);
    std::vector<std::vector<AudioBlock>> blocks;
    for (unsigned b = 0; b < count; ++b) {
        std::vector<AudioBlock> channels;
        for (std::size_t c = 0; c < layout.coded_channels; ++c) {
            AudioBlock ab;
            for (std::size_t i = 0; i < 2; ++i) {
                ab.exponent[i] = 8 + r.below(6);
                ab.mantissa[i] = r.below(1u << 23);
                ab.negative[i] = r.below(2) != 0;
            }
            for (std::size_t k = 0; k < layout.bands; ++k)
                ab.quant.push_back(std::uint8_t(20 + r.below(30)));
            ab.values.assign(layout.frame_length - 2, 0);
            // About one coefficient in eight gets a value from −7 to 7, which may again be 0.
            // Group widths therefore stay at three bits or fewer, and many groups are empty.
            for (auto& v : ab.values)
                if (r.below(8) == 0)
                    v = std::int32_t(r.below(15)) - 7;
            channels.push_back(std::move(ab));
        }
        blocks.push_back(std::move(channels));
    }
    return blocks;
}

} // namespace bink_writer
