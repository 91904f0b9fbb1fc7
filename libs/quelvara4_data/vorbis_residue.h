// Vorbis residues (types 0, 1 and 2): reading a definition and adding a packet's residue into the channel spectra.
#pragma once

#include "quelvara4_data/vorbis_codebook.h"

#include <optional>
#include <span>
#include <vector>

namespace quelvara4_data::vorbis::residue {

class Residue {
public:
    // Reads one definition of type `kind`; "Vorbis: bad residue" on refusal.
    static std::expected<Residue, Error> unpack(unsigned kind, Bits& bits, std::span<const Book> books);

    // Adds the packet's residue into the spectra of one submap (channel
    // order); spectra whose flag is false are not decoded. Ends early
    // without a report when the packet runs out or a code is impossible.
    void inverse(Bits& bits, std::span<const Book> books, std::span<std::vector<float>* const> spectra,
                 std::span<const bool> decode, std::size_t n) const;

    unsigned kind = 0;                 // residue type 0, 1 or 2
    std::size_t begin = 0;             // first spectral position coded
    std::size_t end = 0;               // position after the last coded
    std::size_t partition_size = 0;    // values per partition
    std::size_t classifications = 0;  // number of partition classes
    std::size_t classbook = 0;         // codebook of the class words
    std::vector<std::uint32_t> cascades; // per class: bit s = a book in pass s
    std::vector<std::vector<std::optional<std::size_t>>> books; // per class and pass
    std::size_t class_rows = 0;        // classifications^D: the class words there are
    std::vector<std::size_t> class_powers; // classifications^(D-1-k): splits a word into its D classes
    std::size_t class_dims = 0;        // D, the class book's dimensions
    std::size_t passes = 0;            // passes decoded
};

} // namespace quelvara4_data::vorbis::residue

namespace quelvara4_data::vorbis {
using residue::Residue;
}
