// Vorbis residue decoding: partition class words, cascaded passes and the three vector layouts.
#include "quelvara4_data/vorbis_residue.h"

#include <algorithm>
#include <cmath>

namespace quelvara4_data::vorbis::residue {

namespace {

// More rows than this would make the class table larger than any real stream needs.
constexpr double kMaxClassRows = 16777216.0;

} // namespace

// Reads the whole header before checking book numbers, then builds the lookup data that inverse
// uses. After success, the stored book numbers are valid indices into books, so inverse must be
// given the same list.
std::expected<Residue, Error> Residue::unpack(unsigned kind, Bits& bits, std::span<const Book> books)
{
    auto const bad = std::unexpected(Error::BadResidue);
    Residue r;
    r.kind = kind;
    std::int64_t begin = bits.read(24);
    std::int64_t end = bits.read(24);
    std::int64_t size = bits.read(24);
    std::int64_t classes = bits.read(6);
    std::int64_t classbook = bits.read(8);
    if (begin < 0 || end < 0 || size < 0 || classbook < 0)
        return bad;
    r.begin = std::size_t(begin);
    r.end = std::size_t(end);
    r.partition_size = std::size_t(size) + 1;
    r.classifications = std::size_t(classes < 0 ? 0 : classes) + 1;
    r.classbook = std::size_t(classbook);

    for (std::size_t c = 0; c < r.classifications; ++c) {
        std::int64_t low = bits.read(3);
        // A failed read sets the stage bits, which makes the class ask for book numbers; those
        // reads fail as well, and the number check refuses the header.
        std::uint32_t cascade = low < 0 ? 0x7 : std::uint32_t(low);
        if (bits.read(1) == 1) {
            std::int64_t high = bits.read(5);
            // Bits 0 to 2 come from the first field and bits 3 to 7 from the second: low 5 and
            // high 2 give 21, meaning stages 0, 2 and 4.
            cascade |= (high < 0 ? 0x1Fu : std::uint32_t(high)) << 3;
        }
        r.cascades.push_back(cascade);
    }
    // The numbers follow the cascades of all classes in the stream, so they need a loop of their
    // own. Failed reads are stored as -1 and caught below.
    std::vector<std::vector<std::int64_t>> numbers(r.classifications);
    for (std::size_t c = 0; c < r.classifications; ++c)
        for (unsigned s = 0; s < 8; ++s)
            if (r.cascades[c] & (1u << s))
                numbers[c].push_back(bits.read(8));

    if (r.classbook >= books.size())
        return bad;
    for (auto const& list : numbers)
        for (std::int64_t number : list)
            if (number < 0 || std::size_t(number) >= books.size())
                return bad;

    std::size_t dims = books[r.classbook].dimensions();
    // The number of possible class words, such as 10 classes in 2 dimensions giving 100. Computing
    // it in double lets a huge power meet the limit instead of wrapping an integer.
    double rows = std::nearbyint(std::pow(double(r.classifications), double(dims)));
    if (rows > kMaxClassRows)
        return bad;
    // A class book of no dimensions lets no partition be decoded: refused.
    if (dims == 0)
        return bad;
    r.class_dims = dims;
    r.class_rows = std::size_t(rows);

    r.books.resize(r.classifications);
    for (std::size_t c = 0; c < r.classifications; ++c) {
        std::uint32_t cascade = r.cascades[c];
        // One slot up to the highest stage in use. Cascade 21 gives 5 slots, with 1 and 3 left
        // empty. Zero is handled apart because __builtin_clz(0) is undefined.
        std::size_t count = cascade == 0 ? 0 : std::size_t(32 - __builtin_clz(cascade));
        r.books[c].assign(count, std::nullopt);
        std::size_t next = 0;
        for (std::size_t s = 0; s < count; ++s)
            if (cascade & (1u << s))
                r.books[c][s] = std::size_t(numbers[c][next++]);
        r.passes = std::max(r.passes, count);
    }

    // A class word is split into its D classes (most significant first) by
    // these powers rather than by a table of every word, whose size a
    // hostile header could push to hundreds of megabytes.
    // With a single class every digit is 0 and the book may have any number
    // of dimensions: no powers are kept.
    if (r.classifications > 1) {
        r.class_powers.resize(dims);
        // With 3 classes and 2 dimensions the powers are 3 and 1, so word 7 splits into classes 2
        // and 1.
        std::size_t m = r.class_rows;
        for (std::size_t d = 0; d < dims; ++d) {
            m /= r.classifications;
            r.class_powers[d] = m;
        }
    }
    return r;
}

// Adds the decoded values to what the spectra already hold. When a codeword cannot be read, it
// returns at once and keeps what was added so far. decode needs one flag per spectrum.
void Residue::inverse(Bits& bits, std::span<const Book> all_books, std::span<std::vector<float>* const> spectra,
                      std::span<const bool> decode, std::size_t n) const
{
    // The vectors to decode: the flagged spectra, or for type 2 all of them interleaved.
    std::vector<std::vector<float>*> vectors;
    std::size_t limit;
    if (kind == 2) {
        // One flagged channel is enough for type 2 to decode them all, as their values are
        // interleaved.
        if (std::none_of(decode.begin(), decode.end(), [](bool b) { return b; }))
            return;
        limit = spectra.size() * (n / 2);
    } else {
        for (std::size_t i = 0; i < spectra.size(); ++i)
            if (decode[i])
                vectors.push_back(spectra[i]);
        if (vectors.empty())
            return;
        limit = n / 2;
    }
    std::size_t stop = std::min(end, limit);
    // Also keeps the unsigned subtraction below from wrapping. A remainder shorter than a
    // partition is not decoded.
    if (begin >= stop)
        return;
    std::size_t partitions = (stop - begin) / partition_size;
    if (passes == 0 || partitions == 0)
        return;
    std::size_t word_vectors = kind == 2 ? 1 : vectors.size();
    // Rounds up: 10 partitions with 4 classes per word need 3 words, the last used for 2.
    std::size_t words_per_vector = (partitions + class_dims - 1) / class_dims;
    std::vector<std::size_t> words(word_vectors * words_per_vector);
    Book const& class_book = all_books[classbook];

    auto decode_partition = [&](std::size_t vector, Book const& book, std::size_t o) -> bool {
        switch (kind) {
        case 0: {
            auto& spectrum = *vectors[vector];
            // subspan needs an offset within the span, so a partition starting past the end
            // becomes an empty run.
            return book.decodevs_add(std::span<float>(spectrum).subspan(std::min(o, spectrum.size())), bits, partition_size);
        }
        case 1: {
            // Without dimensions j would not advance and the loop below would not end.
            if (book.dimensions() == 0)
                return false;
            // Nothing can be read from such a book, so the stage adds nothing and decoding goes
            // on.
            if (book.used_entries() == 0)
                return true;
            auto& spectrum = *vectors[vector];
            std::size_t j = 0;
            do {
                std::int32_t p = book.decode_packed(bits);
                if (p < 0)
                    return false;
                auto values = book.vector(std::size_t(p));
                for (std::size_t k = 0; k < values.size(); ++k) {
                    // The last vector may cross the end of the partition when its size is no
                    // multiple of the dimensions, so the bound tested is the spectrum itself.
                    std::size_t at = o + j + k;
                    if (at < spectrum.size())
                        spectrum[at] += values[k];
                }
                j += book.dimensions();
            } while (j < partition_size);
            return true;
        }
        default:
            return book.decodevv_add(spectra, o, spectra.size(), bits, partition_size);
        }
    };

    // Class words are read in the first pass alone, just ahead of the partitions they describe;
    // later passes reuse them. The loop order mirrors the bit order of the packet and cannot be
    // rearranged.
    for (std::size_t s = 0; s < passes; ++s) {
        std::size_t i = 0;
        for (std::size_t w = 0; i < partitions; ++w) {
            if (s == 0) {
                for (std::size_t v = 0; v < word_vectors; ++v) {
                    if (class_book.used_entries() == 0)
                        return;
                    std::int32_t p = class_book.decode_packed(bits);
                    if (p < 0)
                        return;
                    std::size_t e = class_book.entry(std::size_t(p));
                    // A larger entry does not split into valid classes.
                    if (e >= class_rows)
                        return;
                    words[v * words_per_vector + w] = e;
                }
            }
            for (std::size_t k = 0; k < class_dims && i < partitions; ++k, ++i) {
                for (std::size_t v = 0; v < word_vectors; ++v) {
                    // A single class keeps no powers, so the power is 0 and class 0 is chosen
                    // without dividing. A class with no book for this stage then consumes no bits.
                    std::size_t power = k < class_powers.size() ? class_powers[k] : 0;
                    std::size_t c = power == 0 ? 0 : (words[v * words_per_vector + w] / power) % classifications;
                    if (c >= books.size() || !(cascades[c] & (1u << s)) || s >= books[c].size() || !books[c][s])
                        continue;
                    if (!decode_partition(v, all_books[*books[c][s]], begin + i * partition_size))
                        return;
                }
            }
        }
    }
}

} // namespace quelvara4_data::vorbis::residue
