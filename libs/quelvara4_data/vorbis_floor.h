// Vorbis floors 0 (LSP curves) and 1 (piecewise lines): set-up reading, packet decoding and the curve applied to the spectrum.
#pragma once

#include "quelvara4_data/vorbis_codebook.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace quelvara4_data::vorbis {

// What a floor read from one packet for one channel: floor 0 keeps its
// coefficients then the amplitude; floor 1 one Y value per X position, bit
// 15 marking a value that was only predicted.
struct FloorMemo {
    std::vector<float> coefficients;
    std::vector<std::int32_t> posts;
};

namespace floor0 {

struct Floor0 {
    std::vector<std::size_t> books; // 1 to 16 codebook numbers
    std::size_t order = 0;          // LSP coefficients, 1 to 255
    std::size_t rate = 0;           // Hz, 1 to 65535
    std::size_t bark_map_size = 0;  // 1 to 65535
    std::size_t amplitude_offset = 0; // dB, 0 to 255
    std::size_t amplitude_bits = 0;   // 0 to 63

    static std::expected<Floor0, Error> unpack(Bits& bits, std::size_t book_count);
    std::optional<FloorMemo> inverse1(Bits& bits, std::span<const Book> books) const;
    void inverse2(std::optional<FloorMemo> const& memo, std::span<float> spectrum, std::size_t n) const;
};

} // namespace floor0

namespace floor1 {

struct Floor1 {
    std::vector<std::size_t> partition_classes;     // class of each partition (0 to 31 partitions)
    std::array<std::size_t, 16> class_dimensions {}; // 1 to 8 for classes in use
    std::array<std::uint32_t, 16> class_subclass_bits {}; // 0 to 3
    std::array<std::size_t, 16> class_master_book {};
    std::array<std::array<std::int32_t, 8>, 16> subclass_books {}; // book or -1
    std::uint32_t multiplier = 1;                   // 1 to 4
    std::uint32_t range = 256;                      // 256, 128, 86, 64
    std::vector<std::int32_t> x_list;               // 0, 2^range bits, then partition X values
    std::vector<std::size_t> sorted;                // positions in ascending X order
    std::vector<std::size_t> low_neighbours;        // for position i >= 2 at i - 2
    std::vector<std::size_t> high_neighbours;

    static std::expected<Floor1, Error> unpack(Bits& bits, std::size_t book_count);
    std::optional<FloorMemo> inverse1(Bits& bits, std::span<const Book> books) const;
    void inverse2(std::optional<FloorMemo> const& memo, std::span<float> spectrum, std::size_t n) const;
};

} // namespace floor1

using floor0::Floor0;
using floor1::Floor1;

using Floor = std::variant<Floor0, std::unique_ptr<Floor1>>;

} // namespace quelvara4_data::vorbis
