// Vorbis floor decoding: floor 0 through interpolated lookup tables, floor 1 by integer line drawing.
#include "quelvara4_data/vorbis_floor.h"

#include "quelvara4_data/vorbis_tables.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/portable_math.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quelvara4_data::vorbis {

namespace {

// The decoder's own lookup tables for the floor-0 curve.
struct Floor0Tables {
    // cos and invsq hold one point more than they have intervals (128 and 32), because the lookups
    // interpolate between entry i and entry i + 1.
    std::array<float, 129> cos {};
    std::array<float, 33> invsq {};
    // Entry j is 2^((32 - j) / 2), so entry 32 is 1 and the index is a binary exponent shifted by
    // 32.
    std::array<float, 65> invsq2exp {};
    // A coarse and a fine table whose product covers 35 * 32 = 1120 steps of 1/8 dB: one coarse
    // step is 32 fine ones.
    std::array<float, 35> fromdb {};
    std::array<float, 32> fromdb2 {};

    Floor0Tables()
    {
        for (int i = 0; i <= 128; ++i)
            cos[std::size_t(i)] = float(quelvara_base::pm::cos(3.14159265358979323846 * i / 128));
        // The double nearest to pi/2 has a cosine of about 6e-17; this store makes the midpoint
        // exactly zero.
        cos[64] = 0.0f;
        for (int j = 0; j <= 32; ++j)
            invsq[std::size_t(j)] = float(1 / std::sqrt(0.5 + j / 64.0));
        for (int j = 0; j <= 64; ++j)
            invsq2exp[std::size_t(j)] = float(std::pow(2.0, (32 - j) / 2.0));
        for (int j = 0; j <= 34; ++j)
            fromdb[std::size_t(j)] = float(std::pow(10.0, -0.2 * j));
        for (int j = 0; j < 32; ++j)
            fromdb2[std::size_t(j)] = float(std::pow(10.0, -(j + 0.5) / 160));
    }
};

// Built on the first call; C++ makes the initialisation of a local static thread-safe, and the
// tables are const afterwards.
Floor0Tables const& floor0_tables()
{
    static Floor0Tables const tables;
    return tables;
}

// Rounds to the nearest integer, ties to even, saturating.
std::int64_t round_even(double x)
{
    // nearbyint follows the current rounding mode, so ties go to even only while the default mode
    // is set.
    return quelvara_base::saturate_cast<std::int64_t>(std::nearbyint(x));
}

// Converts Hz to the Bark scale. The constants are rounded to float and then widened, while the
// sums run in double; writing 13.1 for double(13.1f) would change the low digits and could move a
// bin to another map step in inverse2.
double to_bark(double x)
{
    return (double(13.1f) * quelvara_base::pm::atan(double(0.00074f) * x) +
            double(2.24f) * quelvara_base::pm::atan(double(1.85e-8f) * (x * x))) +
        double(0.0001f) * x;
}

// Cosine of t radians by linear interpolation; 40.74366592 is about 128 / pi. For t = 1, d is
// 40.74, so i = 40 and the result lies 0.74 of the way from entry 40 to entry 41. The clamp makes
// an angle outside 0 to pi extend the end segment instead of indexing outside the table.
float coslook(float t)
{
    auto const& table = floor0_tables().cos;
    double d = double(t) * 40.74366592;
    std::int64_t i = std::clamp<std::int64_t>(round_even(d - 0.5), 0, 127);
    return float(double(table[std::size_t(i)]) + (double(table[std::size_t(i + 1)]) - double(table[std::size_t(i)])) * (d - double(i)));
}

// 1 / sqrt(mantissa) for the range 0.5 to 1 that frexp yields: 0.75 gives d = 16 and about 1.1547.
// The mantissa of a zero sum is 0; it extends the first segment to about 2.1, so the result stays
// finite.
float invsqlook(float mantissa)
{
    auto const& table = floor0_tables().invsq;
    double d = double(mantissa) * 64 - 32;
    std::int64_t j = std::clamp<std::int64_t>(round_even(d - 0.5), 0, 31);
    return float(double(table[std::size_t(j)]) + (double(table[std::size_t(j + 1)]) - double(table[std::size_t(j)])) * (d - double(j)));
}

// Turns decibels into a gain in steps of 1/8 dB. For v = -20, t is 160, which splits into coarse
// entry 5 and fine entry 0, about 0.0993. A positive v gives 1, so the curve does not amplify.
float fromdb(float v)
{
    auto const& tables = floor0_tables();
    std::int64_t t = round_even(double(v) * -8 - 0.5);
    if (t < 0)
        return 1.0f;
    // 1119 is the last step the tables hold (1119 >> 5 is 34); from -140 dB down the gain is 0.
    if (t > 1119)
        return 0.0f;
    return tables.fromdb[std::size_t(t >> 5)] * tables.fromdb2[std::size_t(t & 31)];
}

} // namespace

// ---------------------------------------------------------------------------
// Floor 0

namespace floor0 {

// Reads the fixed fields in stream order and tests them together. That works because an overrun
// makes the later reads fail too, so a header cut at the amplitude offset shows up as a negative
// count. Zero order, rate or map size is refused since inverse2 divides by values derived from the
// last two.
std::expected<Floor0, Error> Floor0::unpack(Bits& bits, std::size_t book_count)
{
    auto const bad = std::unexpected(Error::BadFloor0);
    Floor0 floor;
    std::int64_t order = bits.read(8);
    std::int64_t rate = bits.read(16);
    std::int64_t bark = bits.read(16);
    std::int64_t amp_bits = bits.read(6);
    std::int64_t amp_offset = bits.read(8);
    std::int64_t count = bits.read(4);
    if (order <= 0 || rate <= 0 || bark <= 0 || amp_bits < 0 || count < 0)
        return bad;
    floor.order = std::size_t(order);
    floor.rate = std::size_t(rate);
    floor.bark_map_size = std::size_t(bark);
    floor.amplitude_bits = std::size_t(amp_bits);
    floor.amplitude_offset = amp_offset < 0 ? 0 : std::size_t(amp_offset);
    for (std::int64_t i = 0; i < count + 1; ++i) {
        // Checked here so that inverse1 can index its book list directly; it must be given the
        // same list that book_count measured.
        std::int64_t book = bits.read(8);
        if (book < 0 || std::size_t(book) >= book_count)
            return bad;
        floor.books.push_back(std::size_t(book));
    }
    return floor;
}

// Decodes one channel's curve parameters. An empty result covers a zero amplitude, a packet that
// ends early and an unusable book number alike, and inverse2 answers it by zeroing the spectrum.
std::optional<FloorMemo> Floor0::inverse1(Bits& bits, std::span<const Book> books) const
{
    if (amplitude_bits == 0)
        return std::nullopt;
    std::int64_t amplitude;
    // One read takes at most 32 bits. A 40-bit field keeps its low 32 bits, and the other 8 are
    // read to advance the position and to notice the end of the packet.
    if (amplitude_bits > 32) {
        amplitude = bits.read(32);
        if (bits.read(unsigned(amplitude_bits - 32)) < 0)
            amplitude = -1;
    } else {
        amplitude = bits.read(unsigned(amplitude_bits));
    }
    if (amplitude <= 0)
        return std::nullopt;
    // The width comes from the number of books, not from the highest index: four books take 3
    // bits, so indices 4 to 7 can occur and are refused.
    std::int64_t index = bits.read(ilog(std::int64_t(this->books.size())));
    if (index < 0 || std::size_t(index) >= this->books.size())
        return std::nullopt;
    Book const& book = books[this->books[std::size_t(index)]];
    std::size_t d = book.dimensions();
    if (d == 0)
        return std::nullopt;
    std::size_t m = order;
    // The last book vector may run past the order. With m = 10 and d = 4 the runs start at 0, 4
    // and 8 and write up to index 11, so d extra places are kept, plus one for the amplitude.
    std::vector<float> vector(m + d + 1, 0.0f);
    if (book.used_entries() != 0) {
        for (std::size_t start = 0; start < m; start += d) {
            std::int32_t p = book.decode_packed(bits);
            if (p < 0)
                return std::nullopt;
            auto values = book.vector(std::size_t(p));
            std::copy(values.begin(), values.end(), vector.begin() + std::ptrdiff_t(start));
        }
    }
    // A book vector is relative to the last value of the one before it: (0.1, 0.3) then (0.2, 0.5)
    // becomes 0.1, 0.3, 0.5, 0.8.
    float last = 0;
    for (std::size_t start = 0; start < m; start += d) {
        for (std::size_t j = 0; j < d; ++j)
            vector[start + j] += last;
        last = vector[start + d - 1];
    }
    double full_scale = std::ldexp(1.0, int(amplitude_bits)) - 1;
    // Must follow the running sum, because slot m may still hold a surplus value of the last run.
    // The amplitude is scaled to the offset: 51 of 255 with an offset of 100 dB gives 20.
    vector[m] = float(double(float(std::uint32_t(amplitude))) / full_scale * double(amplitude_offset));
    vector.resize(m + 1);
    return FloorMemo { std::move(vector), {} };
}

// Multiplies the first n bins in place by the curve. The memo must come from inverse1 of the same
// floor, since the amplitude is found at index order.
void Floor0::inverse2(std::optional<FloorMemo> const& memo, std::span<float> spectrum, std::size_t n) const
{
    n = std::min(n, spectrum.size());
    if (!memo) {
        std::fill_n(spectrum.begin(), n, 0.0f);
        return;
    }
    auto const& tables = floor0_tables();
    std::size_t m = order;
    float const* c = memo->coefficients.data();
    double amplitude = memo->coefficients[m];
    double offset = double(float(amplitude_offset));

    float half = float(rate) / 2.0f;
    float scale = float(double(bark_map_size) / to_bark(half));
    std::vector<std::int64_t> map(n + 1);
    // Gives each bin its step on the Bark map; the top is limited to bark_map_size - 1, which
    // keeps the angle computed below under pi.
    for (std::size_t j = 0; j < n; ++j) {
        double bark = to_bark(double(half) / double(n) * double(j));
        std::int64_t v = quelvara_base::saturate_cast<std::int64_t>(std::floor(bark * double(scale)));
        map[j] = std::min<std::int64_t>(v, std::int64_t(bark_map_size) - 1);
    }
    map[n] = -1;

    std::vector<float> lsp(m);
    for (std::size_t i = 0; i < m; ++i)
        lsp[i] = coslook(c[i]);
    float wdel = float(3.14159274 / double(bark_map_size));

    std::size_t i = 0;
    // Neighbouring bins that share a map step share one gain, so the curve is evaluated once per
    // run.
    while (i < n) {
        std::int64_t k = map[i];
        float w = coslook(float(double(wdel) * double(k)));
        // Both products start at sqrt(1/2), which contributes a factor of 1/2 once they are
        // squared.
        float q = 0.70710677f, p = 0.70710677f;
        std::size_t j = 0;
        for (; j + 1 < m; j += 2) {
            q = float(double(q) * (double(lsp[j]) - double(w)));
            p = float(double(p) * (double(lsp[j + 1]) - double(w)));
        }
        // An odd order leaves one coefficient without a partner; it goes into q, and the closing
        // factors differ from those of an even order.
        if (m & 1) {
            q = float(double(q) * (double(lsp[m - 1]) - double(w)));
            q = q * q;
            p = float(((1 - double(w) * double(w)) * double(p)) * double(p));
        } else {
            q = float(((1 + double(w)) * double(q)) * double(q));
            p = float(((1 - double(w)) * double(p)) * double(p));
        }
        int exponent = 0;
        float mantissa = float(std::frexp(double(q) + double(p), &exponent));
        float invsq = invsqlook(mantissa);
        // The products use cos differences without their factors of 2, so the sum is short by 2^m;
        // adding m to the exponent restores it. With m = 10 and exponent -4 the index is 38 and
        // the factor 2^-3. The clamp holds the index inside the 65 entries.
        float invsq2 = tables.invsq2exp[std::size_t(std::clamp<std::int64_t>(std::int64_t(exponent) + std::int64_t(m) + 32, 0, 64))];
        float v = float((amplitude * double(invsq)) * double(invsq2) - offset);
        float gain = fromdb(v);
        do {
            spectrum[i] *= gain;
            ++i;
        } while (i < n && map[i] == k);
    }
}

} // namespace floor0

// ---------------------------------------------------------------------------
// Floor 1

namespace floor1 {

// A failed partition count or class number is taken as 0 here. The overrun persists, so the tested
// reads that follow still refuse the header.
std::expected<Floor1, Error> Floor1::unpack(Bits& bits, std::size_t book_count)
{
    auto const bad = std::unexpected(Error::BadFloor1);
    Floor1 floor;
    std::int64_t partitions = bits.read(5);
    if (partitions < 0)
        partitions = 0;
    std::int64_t classes = 0;
    for (std::int64_t i = 0; i < partitions; ++i) {
        std::int64_t c = bits.read(4);
        if (c < 0)
            c = 0;
        floor.partition_classes.push_back(std::size_t(c));
        classes = std::max(classes, c + 1);
    }
    // Definitions are stored for every number up to the highest class used: partitions of classes
    // 0, 2, 2 are followed by three definitions, including the unused class 1.
    for (std::int64_t c = 0; c < classes; ++c) {
        std::int64_t dims = bits.read(3);
        std::int64_t sub = bits.read(2);
        if (dims < 0 || sub < 0)
            return bad;
        floor.class_dimensions[std::size_t(c)] = std::size_t(dims + 1);
        floor.class_subclass_bits[std::size_t(c)] = std::uint32_t(sub);
        if (sub != 0) {
            std::int64_t master = bits.read(8);
            if (master < 0 || std::size_t(master) >= book_count)
                return bad;
            floor.class_master_book[std::size_t(c)] = std::size_t(master);
        }
        floor.subclass_books[std::size_t(c)].fill(-1);
        for (std::int64_t k = 0; k < (std::int64_t(1) << sub); ++k) {
            // The field holds the book number plus one, so 0 becomes -1 (no book) and 5 becomes
            // book 4.
            std::int64_t v = bits.read(8);
            if (v < 0 || v - 1 >= std::int64_t(book_count))
                return bad;
            floor.subclass_books[std::size_t(c)][std::size_t(k)] = std::int32_t(v - 1);
        }
    }
    std::int64_t multiplier = bits.read(2);
    std::int64_t range_bits = bits.read(4);
    if (multiplier < 0 || range_bits < 0)
        return bad;
    floor.multiplier = std::uint32_t(multiplier + 1);
    // Range times multiplier comes to about 256 in each case (86 * 3 = 258), matching the 0 to 255
    // lookup in inverse2.
    static constexpr std::uint32_t kRanges[] = { 256, 128, 86, 64 };
    floor.range = kRanges[multiplier];
    // The two end posts come first. Later values have range_bits bits, so they stay below the
    // second post.
    floor.x_list = { 0, std::int32_t(1) << range_bits };
    for (std::size_t c : floor.partition_classes) {
        for (std::size_t k = 0; k < floor.class_dimensions[c]; ++k) {
            std::int64_t x = bits.read(unsigned(range_bits));
            if (x < 0)
                return bad;
            floor.x_list.push_back(std::int32_t(x));
            if (floor.x_list.size() > 65)
                return bad;
        }
    }
    std::size_t posts = floor.x_list.size();
    floor.sorted.resize(posts);
    std::iota(floor.sorted.begin(), floor.sorted.end(), std::size_t(0));
    // Stability keeps post 0 first even when another post also has X = 0; inverse2 relies on that
    // when it starts from y[0].
    std::stable_sort(floor.sorted.begin(), floor.sorted.end(),
                     [&](std::size_t a, std::size_t b) { return floor.x_list[a] < floor.x_list[b]; });
    // Finds the nearest posts on either side among those listed earlier, since inverse1 works in
    // list order and has just those heights. For X values 0, 128, 64, 32, 96, post 3 (32) gets
    // posts 0 and 2, and post 4 (96) gets posts 2 and 1.
    for (std::size_t i = 2; i < posts; ++i) {
        std::int32_t x = floor.x_list[i];
        std::size_t low = 0, high = 1;
        std::int32_t low_value = 0, high_value = floor.x_list[1];
        for (std::size_t j = 0; j < i; ++j) {
            std::int32_t xj = floor.x_list[j];
            if (low_value < xj && xj < x) {
                low = j;
                low_value = xj;
            }
            if (x < xj && xj < high_value) {
                high = j;
                high_value = xj;
            }
        }
        floor.low_neighbours.push_back(low);
        floor.high_neighbours.push_back(high);
    }
    return floor;
}

// Reads the raw numbers for the posts, then turns them into heights in a second loop. A cleared
// first bit, or a codeword that cannot be decoded, gives an empty result.
std::optional<FloorMemo> Floor1::inverse1(Bits& bits, std::span<const Book> books) const
{
    if (bits.read(1) != 1)
        return std::nullopt;
    std::size_t posts = x_list.size();
    std::vector<std::int32_t> y(posts, 0);
    unsigned b = ilog(std::int64_t(range) - 1);
    y[0] = std::int32_t(bits.read(b));
    y[1] = std::int32_t(bits.read(b));

    // Yields the entry number of the next codeword; a book without used entries counts as a
    // failure here, unlike in floor 0.
    auto decode_entry = [&](std::size_t book_number) -> std::int64_t {
        Book const& book = books[book_number];
        if (book.used_entries() == 0)
            return -1;
        std::int32_t p = book.decode_packed(bits);
        return p < 0 ? -1 : std::int64_t(book.entry(std::size_t(p)));
    };

    std::size_t j = 2;
    for (std::size_t c : partition_classes) {
        std::uint32_t s = class_subclass_bits[c];
        std::int64_t cval = 0;
        if (s > 0) {
            cval = decode_entry(class_master_book[c]);
            if (cval < 0)
                return std::nullopt;
        }
        for (std::size_t k = 0; k < class_dimensions[c]; ++k) {
            // The class word packs one sub-book choice per post, s bits each, lowest first: with s
            // = 2, the word 27 selects 3, then 2, then 1. With s = 0 the mask is 0 and the first
            // sub-book is used throughout.
            std::int32_t book = subclass_books[c][std::size_t(cval & ((std::int64_t(1) << s) - 1))];
            cval >>= s;
            if (book < 0) {
                y[j + k] = 0;
            } else {
                std::int64_t v = decode_entry(std::size_t(book));
                if (v < 0)
                    return std::nullopt;
                y[j + k] = std::int32_t(v);
            }
        }
        j += class_dimensions[c];
    }

    for (std::size_t i = 2; i < posts; ++i) {
        std::size_t lo = low_neighbours[i - 2], hi = high_neighbours[i - 2];
        std::int32_t y0 = y[lo] & 0x7FFF, y1 = y[hi] & 0x7FFF;
        std::int32_t dy = y1 - y0;
        std::int32_t adx = x_list[hi] - x_list[lo];
        // Interpolates between the neighbours, rounding towards y0. From 100 at X 0 to 40 at X
        // 128, a post at X 32 gets 60 * 32 / 128 = 15, so 85 is predicted.
        std::int32_t off = adx == 0 ? 0 : std::int32_t((std::int64_t(std::abs(dy)) * (x_list[i] - x_list[lo])) / adx);
        std::int32_t predicted = dy < 0 ? y0 - off : y0 + off;
        std::int32_t val = y[i];
        // Zero means that the post lies on the predicted line; its height is kept for later
        // predictions, but inverse2 does not bend the line there.
        if (val == 0) {
            y[i] = predicted | 0x8000;
            continue;
        }
        // Offsets alternate in sign while both sides have room, then continue on the roomier side.
        // With range 256 and prediction 85, room is 170: 6 gives +3, 7 gives -4, and 200 gives
        // +115, height 200. With prediction 200, room is 112 and 120 gives -65, height 135.
        std::int32_t highroom = std::int32_t(range) - predicted;
        std::int32_t lowroom = predicted;
        std::int32_t room = 2 * std::min(highroom, lowroom);
        if (val >= room)
            val = lowroom < highroom ? val - lowroom : highroom - val - 1;
        else
            val = (val & 1) ? -((val + 1) >> 1) : val >> 1;
        y[i] = predicted + val;
        // A post that supports a real offset becomes a corner of the curve, so its mark is removed
        // even if it was itself predicted.
        y[lo] &= ~0x8000;
        y[hi] &= ~0x8000;
    }
    return FloorMemo { {}, std::move(y) };
}

void Floor1::inverse2(std::optional<FloorMemo> const& memo, std::span<float> spectrum, std::size_t n) const
{
    n = std::min(n, spectrum.size());
    if (!memo) {
        std::fill_n(spectrum.begin(), n, 0.0f);
        return;
    }
    auto const& y = memo->posts;
    auto lookup = [](std::int64_t v) { return kFloor1InverseDb[std::size_t(std::clamp<std::int64_t>(v, 0, 255))]; };
    std::int64_t lx = 0;
    std::int64_t ly = std::int64_t(y[0]) * multiplier;
    for (std::size_t s = 1; s < sorted.size(); ++s) {
        std::size_t position = sorted[s];
        // The unsigned cast turns a negative height into a large number, so it is skipped in the
        // same way as a marked post.
        std::uint32_t value = std::uint32_t(y[position]);
        if (value >= 0x8000)
            continue;
        std::int64_t hx = x_list[position];
        std::int64_t hy = std::int64_t(value) * multiplier;
        // Posts with equal X draw nothing, yet the later one still sets the height from which the
        // next segment starts.
        if (hx > lx) {
            std::int64_t dy = hy - ly;
            std::int64_t adx = hx - lx;
            // Integer line drawing with an error term. From 10 at X 0 to 17 at X 4, base is 1, sy
            // 2 and ady 3, which gives 10, 11, 13, 15; the 17 belongs to the next segment. The end
            // is cut to n because posts may lie beyond the spectrum.
            std::int64_t base = dy / adx;
            std::int64_t sy = dy < 0 ? base - 1 : base + 1;
            std::int64_t ady = std::abs(dy) - std::abs(base * adx);
            std::int64_t end = std::min<std::int64_t>(std::int64_t(n), hx);
            std::int64_t x = lx, yy = ly, err = 0;
            if (x < end)
                spectrum[std::size_t(x)] *= lookup(yy);
            while (++x < end) {
                err += ady;
                if (err >= adx) {
                    err -= adx;
                    yy += sy;
                } else {
                    yy += base;
                }
                spectrum[std::size_t(x)] *= lookup(yy);
            }
        }
        lx = hx;
        ly = hy;
    }
    // Bins to the right of the last drawn post keep its height.
    for (std::int64_t x = std::max<std::int64_t>(lx, 0); x < std::int64_t(n); ++x)
        spectrum[std::size_t(x)] *= lookup(ly);
}

} // namespace floor1

} // namespace quelvara4_data::vorbis
