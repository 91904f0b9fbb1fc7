// Vorbis codebooks: header reading, canonical codeword assignment, value vectors and table-driven decoding.
#include "quelvara4_data/vorbis_codebook.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quelvara4_data::vorbis::book {

namespace {

// Turns a packed codebook header into tables that map a bit stream to value vectors. Unpacking
// reads a codeword length per entry, gives each used entry its codeword, sorts the codewords as
// left-aligned 32-bit numbers and stores codes, lengths, entry numbers and vectors by sorted
// position. A first-bits table is then built over that order. Decoding returns a sorted position,
// not an entry number, and the two adding decoders use it directly to index the value vectors, so
// these arrays must stay in the same order.
constexpr std::int64_t kSyncPattern = 0x564342;

// An ordered length list describes any number of entries in a few bits, so
// its size is not backed by the packet; no encoder writes books anywhere near
// this many entries, and the limit keeps a hostile header from sizing
// hundreds of megabytes of tables.
constexpr std::int64_t kMaxOrderedEntries = std::int64_t(1) << 20;

// Swaps halves, then bytes, nibbles, bit pairs and single bits. The stream delivers a codeword's
// first bit lowest while the sorted codes hold it highest, so this converts between the two in
// both directions.
std::uint32_t reverse32(std::uint32_t x)
{
    x = ((x >> 16) & 0x0000FFFF) | ((x << 16) & 0xFFFF0000);
    x = ((x >> 8) & 0x00FF00FF) | ((x << 8) & 0xFF00FF00);
    x = ((x >> 4) & 0x0F0F0F0F) | ((x << 4) & 0xF0F0F0F0);
    x = ((x >> 2) & 0x33333333) | ((x << 2) & 0xCCCCCCCC);
    x = ((x >> 1) & 0x55555555) | ((x << 1) & 0xAAAAAAAA);
    return x;
}

// base^exponent in 64-bit signed arithmetic that saturates on overflow.
std::int64_t saturating_power(std::int64_t base, std::size_t exponent)
{
    std::int64_t acc = 1;
    for (std::size_t i = 0; i < exponent; ++i) {
        std::int64_t next;
        // A saturated result compares as larger than any entry count, so the search below steps
        // down instead of being misled by a wrapped product.
        if (__builtin_mul_overflow(acc, base, &next))
            return (acc < 0) != (base < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        acc = next;
    }
    return acc;
}

// The number of values per dimension of a lookup type 1 book: the greatest
// v with v^dimensions <= entries.
std::int64_t type1_value_count(std::int64_t entries, std::size_t dimensions)
{
    // The floating-point root is just a first guess and may fall one short of an exact power. For
    // 81 entries and 4 dimensions a guess of 2 gives 16 and 81; since 81 is not below 81, v moves
    // to 3, where 81 <= 81 < 256 holds.
    std::int64_t v = quelvara_base::saturate_cast<std::int64_t>(std::floor(std::pow(double(entries), 1.0 / double(dimensions))));
    for (;;) {
        std::int64_t acc = saturating_power(v, dimensions);
        std::int64_t acc1 = saturating_power(v + 1, dimensions);
        if (acc <= entries && entries < acc1)
            return std::max<std::int64_t>(v, 0);
        if (acc > entries)
            --v;
        else
            ++v;
    }
}

} // namespace

// The low 21 bits are an unsigned integer mantissa, the next 10 the exponent and the top bit the
// sign. 0xE2800003 has mantissa 3 and exponent 788, so it gives -3 * 2^0 = -3.
float unpack_float32(std::uint32_t field)
{
    double mantissa = double(field & 0x1FFFFF);
    int exponent = int((field >> 21) & 0x3FF);
    double value = std::ldexp(mantissa, exponent - 788);
    if (field & 0x80000000u)
        value = -value;
    return float(value);
}

// Builds the vectors of the used entries alone. Multiplicands are chosen by the original entry
// number e, but the result is written at sorted position p, which is what decoding hands back.
std::vector<float> unquantize(int lookup_type, std::uint32_t minimum_field, std::uint32_t delta_field, bool sequence,
                              std::span<const std::uint32_t> multiplicands, std::size_t value_count,
                              std::span<const std::uint32_t> used_entries_in_order,
                              std::span<const std::uint32_t> sorted_position_of, std::size_t dimensions)
{
    float minimum = unpack_float32(minimum_field);
    float delta = unpack_float32(delta_field);
    std::vector<float> values(used_entries_in_order.size() * dimensions);
    for (std::size_t u = 0; u < used_entries_in_order.size(); ++u) {
        std::uint64_t e = used_entries_in_order[u];
        std::size_t p = sorted_position_of[u];
        float last = 0;
        std::uint64_t divisor = 1;
        for (std::size_t j = 0; j < dimensions; ++j) {
            std::uint64_t index;
            if (lookup_type == 1) {
                // The entry number is read as digits in base value_count, lowest digit first: with
                // 3 values and 2 dimensions, entry 5 takes multiplicands 2 and 1. A used entry
                // implies at least one entry, which makes value_count at least 1, so the modulo
                // has no zero divisor.
                index = (e / divisor) % value_count;
                divisor *= value_count;
            } else {
                // Type 2 stores a full vector for each entry, used or not, so the unsorted entry
                // number is the right row.
                index = e * dimensions + j;
            }
            float multiplicand = float(multiplicands[index]);
            float value = float(double(std::fabs(multiplicand)) * double(delta) + double(minimum) + double(last));
            // In a sequence book each value builds on the one before it. With minimum 1, delta 2
            // and multiplicands 1 and 3 the vector is 3, then 7 + 3 = 10; without the flag it is
            // 3, 7.
            if (sequence)
                last = value;
            values[p * dimensions + j] = value;
        }
    }
    return values;
}

// Reads fields in strict stream order and gives BadCodebook on a malformed or truncated header. A
// null budget means no limit; otherwise it is lowered by the size of the tables built for the used
// entries.
std::expected<Book, Error> Book::unpack(Bits& bits, std::size_t* budget)
{
    // Bytes of tables per used entry: code, entry map, length, and the
    // temporaries of the codeword assignment and sorting.
    constexpr std::uint64_t kBytesPerEntry = 4 + 4 + 1 + 4 + 4 + 4 + 1;
    auto fits = [&](std::uint64_t bytes) { return !budget || bytes <= *budget; };
    auto const bad = std::unexpected(Error::BadCodebook);
    if (bits.read(24) != kSyncPattern)
        return bad;
    std::int64_t dimensions = bits.read(16);
    std::int64_t entries = bits.read(24);
    if (dimensions < 0 || entries < 0)
        return bad;
    // Books of more than 2^24 entries x dimensions are refused before their
    // tables are sized, as the reference decoder does.
    if (ilog(dimensions) + ilog(entries) > 24)
        return bad;
    std::int64_t ordered = bits.read(1);
    if (ordered < 0)
        return bad;
    // How many entries are used is not known yet, so this tests the worst case before anything is
    // allocated. The charge made later counts used entries alone.
    if (!fits(std::uint64_t(entries) * kBytesPerEntry))
        return bad;

    std::vector<std::uint8_t> lengths;
    if (ordered) {
        if (entries > kMaxOrderedEntries)
            return bad;
        lengths.assign(std::size_t(entries), 0);
        std::int64_t current = bits.read(5);
        current = current < 0 ? 0 : current + 1;
        std::int64_t assigned = 0;
        while (assigned < entries) {
            // A count of zero assigns nothing but still raises the length, so this limit also ends
            // a list that makes no progress.
            if (current > 32)
                return bad;
            std::int64_t count = bits.read(ilog(entries - assigned));
            if (count < 0)
                return bad;
            // The count field can hold more than what is left: with 5 entries to go it is 3 bits
            // wide and may say 7, so the excess is cut off.
            std::int64_t take = std::min(count, entries - assigned);
            std::fill_n(lengths.begin() + assigned, take, std::uint8_t(current));
            assigned += take;
            ++current;
        }
    } else {
        bool sparse = bits.read(1) == 1;
        // Every entry takes five bits (a sparse one at least one): a list
        // that the packet cannot hold would fail at its last length or at the
        // lookup type after it, so it is refused before it sizes anything.
        if (std::uint64_t(entries) * (sparse ? 1 : 5) > bits.remaining())
            return bad;
        lengths.assign(std::size_t(entries), 0);
        for (std::int64_t e = 0; e < entries; ++e) {
            if (sparse) {
                if (bits.read(1) != 1)
                    continue;
            }
            std::int64_t length = bits.read(5);
            if (length < 0)
                return bad;
            // Stored lengths run from 1 to 32, which leaves 0 to mark an entry without a codeword.
            lengths[std::size_t(e)] = std::uint8_t(length + 1);
        }
    }

    std::int64_t lookup = bits.read(4);
    if (lookup < 0 || lookup > 2)
        return bad;
    std::uint32_t minimum = 0xFFFFFFFF, delta = 0xFFFFFFFF;
    bool sequence = false;
    std::vector<std::uint32_t> multiplicands;
    std::size_t value_count = 0;
    if (lookup != 0) {
        std::int64_t v = bits.read(32);
        minimum = v < 0 ? 0xFFFFFFFF : std::uint32_t(v);
        v = bits.read(32);
        delta = v < 0 ? 0xFFFFFFFF : std::uint32_t(v);
        v = bits.read(4);
        unsigned value_bits = v < 0 ? 0 : unsigned(v + 1);
        sequence = bits.read(1) == 1;
        if (lookup == 1) {
            if (dimensions == 0)
                return bad; // the value-count search would never end
            value_count = std::size_t(type1_value_count(entries, std::size_t(dimensions)));
        } else {
            value_count = std::size_t(entries) * std::size_t(dimensions);
        }
        // The multiplicands come from the packet: refuse a count the packet cannot hold.
        if (value_count != 0 && value_bits != 0 && std::uint64_t(value_count) * value_bits > bits.remaining())
            return bad;
        multiplicands.resize(value_count);
        std::int64_t read = 0;
        for (auto& m : multiplicands) {
            read = bits.read(value_bits);
            m = read < 0 ? 0 : std::uint32_t(read);
        }
        if (value_count != 0 && read < 0)
            return bad;
    }

    Book book;
    book.m_dimensions = std::size_t(dimensions);
    std::vector<std::uint32_t> used_entries;
    for (std::size_t e = 0; e < lengths.size(); ++e)
        if (lengths[e] != 0)
            used_entries.push_back(std::uint32_t(e));
    // A book without used entries is accepted; it has no codewords, and the decoders test for that
    // before touching any table.
    if (used_entries.empty())
        return book;
    std::uint64_t table_bytes = std::uint64_t(used_entries.size()) * kBytesPerEntry +
        (lookup != 0 ? std::uint64_t(used_entries.size()) * std::uint64_t(dimensions) * sizeof(float) : 0) + 256 * 4;
    if (!fits(table_bytes))
        return bad;
    if (budget)
        *budget -= std::size_t(table_bytes);

    // Canonical codewords: each used entry takes the lowest free codeword of its length.
    std::uint32_t marker[33] = {};
    std::vector<std::uint32_t> top_codes(used_entries.size());
    for (std::size_t u = 0; u < used_entries.size(); ++u) {
        unsigned length = lengths[used_entries[u]];
        std::uint32_t entry = marker[length];
        if (length < 32 && (entry >> length) != 0)
            return bad; // over-full code
        std::uint32_t code = entry;
        // Taking a codeword also uses up its prefixes, so the shorter markers move on too. An even
        // marker steps to its sibling and the walk continues to the parent; an odd one has no
        // sibling left and restarts below the next free shorter codeword, where the walk stops.
        for (unsigned j = length; j > 0; --j) {
            if (marker[j] & 1) {
                marker[j] = j == 1 ? marker[1] + 1 : marker[j - 1] << 1;
                break;
            }
            marker[j]++;
        }
        // Longer markers that pointed below the codeword just taken would break the prefix rule,
        // so they are moved under the new free node. The chain ends at the first length whose
        // marker lies elsewhere.
        for (unsigned j = length + 1; j < 33; ++j) {
            if ((marker[j] >> 1) != entry)
                break;
            entry = marker[j];
            marker[j] = marker[j - 1] << 1;
        }
        // Left alignment lets codewords of different lengths be compared as plain integers: 00, 01
        // and 1 become 0, 0x40000000 and 0x80000000.
        top_codes[u] = length == 32 ? code : code << (32 - length);
    }

    std::vector<std::uint32_t> order(used_entries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return top_codes[a] < top_codes[b]; });
    std::size_t used = used_entries.size();
    std::vector<std::uint32_t> sorted_position_of(used);
    book.m_codes.resize(used);
    book.m_entry_map.resize(used);
    book.m_lengths.resize(used);
    for (std::size_t p = 0; p < used; ++p) {
        std::uint32_t u = order[p];
        sorted_position_of[u] = std::uint32_t(p);
        book.m_codes[p] = top_codes[u];
        book.m_entry_map[p] = used_entries[u];
        book.m_lengths[p] = lengths[used_entries[u]];
        book.m_longest = std::max<unsigned>(book.m_longest, book.m_lengths[p]);
    }
    book.m_used = used;

    if (lookup != 0)
        book.m_values = unquantize(int(lookup), minimum, delta, sequence, multiplicands, value_count, used_entries,
                                   sorted_position_of, std::size_t(dimensions));

    // Direct lookup of the first k bits: a short codeword is found at once, a
    // longer one narrows the bisection to the codes sharing those bits.
    // Up to 10 bits: most codewords of the residue books are found at once.
    // The bisection below finds the same entries, so k only sets the speed.
    int k = int(ilog(std::int64_t(used))) + 1;
    book.m_k = unsigned(std::clamp(k, 5, 10));
    std::size_t table_size = std::size_t(1) << book.m_k;
    book.m_first_table.assign(table_size, 0);
    for (std::size_t p = 0; p < used; ++p) {
        unsigned length = book.m_lengths[p];
        if (length > book.m_k)
            continue;
        std::uint32_t c = reverse32(book.m_codes[p]);
        // A short codeword owns each index whose low bits match it, whatever follows. With k = 5,
        // codeword 01 reverses to 2 and fills 2, 6, 10 and so on up to 30. Storing p + 1 keeps 0
        // free to mean an empty slot.
        for (std::uint32_t j = 0; j < (1u << (book.m_k - length)); ++j)
            book.m_first_table[c | (j << length)] = std::uint32_t(p + 1);
    }
    std::uint32_t mask = 0xFFFFFFFEu << (31 - book.m_k);
    std::size_t lo = 0, hi = 0;
    // Words are visited in ascending order, so lo and hi can move forward without restarting. lo
    // ends at the last code not above the word, hi at the first code whose top k bits exceed it.
    for (std::size_t i = 0; i < table_size; ++i) {
        std::uint32_t word = std::uint32_t(i) << (32 - book.m_k);
        std::uint32_t index = reverse32(word);
        if (book.m_first_table[index] != 0)
            continue;
        while (lo + 1 < used && book.m_codes[lo + 1] <= word)
            ++lo;
        while (hi < used && word >= (book.m_codes[hi] & mask))
            ++hi;
        // Each bound has 15 bits. The upper one is stored as a distance from the end, so capping
        // either value can widen the search range but not exclude the right code.
        std::size_t loval = std::min<std::size_t>(lo, 0x7FFF);
        std::size_t hival = std::min<std::size_t>(used - hi, 0x7FFF);
        book.m_first_table[index] = 0x80000000u | std::uint32_t(loval << 15) | std::uint32_t(hival);
    }
    return book;
}

// Returns the sorted position of the next codeword, or -1 if the book is empty or no codeword fits
// the bits left. On success exactly the codeword's length is consumed.
std::int32_t Book::decode_packed(Bits& bits) const
{
    if (m_used == 0)
        return -1;
    std::uint64_t remaining = bits.remaining();
    if (remaining == 0)
        return -1;
    std::size_t lo = 0, hi = m_used;
    // The table needs k real bits; near the end of the packet the search covers the whole book
    // instead.
    if (remaining >= m_k) {
        std::uint32_t entry = m_first_table[bits.peek(m_k)];
        if (!(entry & 0x80000000u)) {
            bits.skip(m_lengths[entry - 1]);
            return std::int32_t(entry - 1);
        }
        lo = (entry >> 15) & 0x7FFF;
        hi = m_used - (entry & 0x7FFF);
    }
    unsigned read = m_longest;
    if (remaining < read)
        read = unsigned(remaining);
    std::uint32_t word = reverse32(bits.peek(read));
    // Keeps codes[lo] <= word, with codes from hi on above it. This holds from the start because
    // the first used entry gets the all-zero codeword, which sorts to position 0.
    while (hi - lo > 1) {
        std::size_t p = (hi - lo) >> 1;
        if (m_codes[lo + p] > word)
            hi -= p;
        else
            lo += p;
    }
    // When the packet ends early the missing bits read as zeros in the word, so a match counts
    // only if its full length was really present.
    if (m_lengths[lo] <= read) {
        bits.skip(m_lengths[lo]);
        return std::int32_t(lo);
    }
    bits.skip(read);
    return -1;
}

// Adds the vectors interleaved: value j of vector k goes to j * step + k. With n = 8 and 2
// dimensions, vector 1 lands on out[1] and out[5]. A remainder of n too small for a whole vector
// is not decoded.
bool Book::decodevs_add(std::span<float> out, Bits& bits, std::size_t n) const
{
    if (m_used == 0)
        return true;
    if (m_dimensions == 0)
        return false;
    std::size_t step = n / m_dimensions;
    if (n < m_dimensions)
        return true;
    // All positions are decoded before anything is added, so a failed decode leaves out unchanged.
    std::vector<std::int32_t> positions(step);
    for (auto& p : positions) {
        p = decode_packed(bits);
        if (p < 0)
            return false;
    }
    for (std::size_t j = 0; j < m_dimensions; ++j) {
        for (std::size_t k = 0; k < step; ++k) {
            std::size_t at = j * step + k;
            std::size_t from = std::size_t(positions[k]) * m_dimensions + j;
            if (at < out.size() && from < m_values.size())
                out[at] += m_values[from];
        }
    }
    return true;
}

// offset and n count values over all ch channels together, hence the divisions by ch. Values are
// dealt to the channels in turn: with 2 channels, a 4-value vector fills index 0 of both, then
// index 1 of both. A failure midway keeps what was already added.
bool Book::decodevv_add(std::span<std::vector<float>* const> channels, std::size_t offset, std::size_t ch, Bits& bits,
                        std::size_t n) const
{
    // Zero channels would divide by zero, and zero dimensions would never advance i.
    if (ch == 0 || m_dimensions == 0)
        return false;
    if (m_used == 0)
        return true;
    std::size_t i = offset / ch;
    std::size_t end = (offset + n) / ch;
    std::size_t c = 0;
    while (i < end) {
        std::int32_t p = decode_packed(bits);
        if (p < 0)
            return false;
        std::size_t start = std::size_t(p) * m_dimensions;
        // A book without a value lookup has no vectors; its codewords are still consumed, but
        // nothing is added.
        bool inside = start < m_values.size() && m_values.size() - start >= m_dimensions;
        for (std::size_t j = 0; j < m_dimensions; ++j) {
            if (inside && c < channels.size() && i < channels[c]->size())
                (*channels[c])[i] += m_values[start + j];
            // c carries over between vectors, so a dimension count that is not a multiple of ch
            // continues at the next channel. The end is tested between vectors, so the last one
            // may run past it, limited by the channel size check.
            if (++c == ch) {
                c = 0;
                ++i;
            }
        }
    }
    return true;
}

} // namespace quelvara4_data::vorbis::book
