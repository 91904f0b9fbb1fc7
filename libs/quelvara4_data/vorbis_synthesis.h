// Vorbis synthesis: a stream's set-up, the inverse MDCT, the window slopes and the decoding of one audio packet into a block.
#pragma once

#include "quelvara4_data/ogg.h"
#include "quelvara4_data/vorbis_codebook.h"
#include "quelvara4_data/vorbis_floor.h"
#include "quelvara4_data/vorbis_residue.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace quelvara4_data::vorbis {

namespace mdct {

// Inverse MDCT of one block size, by the butterfly factorisation of the
// reference decoder, with precomputed twiddles and bit-reversal.
class Mdct {
public:
    explicit Mdct(std::size_t n);

    // Reads the spectrum from the first n/2 values and writes the n output
    // samples over the whole array.
    void backward(std::span<float> data) const;

    // The same transform one value at a time, the form the vector one
    // follows bit for bit (kept for tests and for builds without vectors).
    void backward_plain(std::span<float> data) const;

    std::size_t size() const { return m_n; }

private:
    std::vector<float> m_trig;       // n + n/4 twiddles
    std::vector<std::int32_t> m_bitrev; // n/4 bit-reversal offsets
    std::vector<float> m_butterfly;  // the twiddles of each butterfly level in the order the vector form takes them
    std::size_t m_n = 0;
    std::uint32_t m_log2n = 0;
};

// The 16-point butterfly of the 32-point stage.
void butterfly_16(float* x);

} // namespace mdct

namespace window {

// The rising window slope for block size n (n/2 values), or an empty span
// when n is not a power of two from 64 to 8192. Built once for all sizes.
std::span<const float> window(std::size_t n);

} // namespace window

using mdct::Mdct;

// Mapping type 0.
struct Mapping {
    std::vector<std::pair<std::size_t, std::size_t>> coupling; // (magnitude, angle) channels
    std::vector<std::size_t> mux;                               // submap of each channel
    std::vector<std::pair<std::size_t, std::size_t>> submaps;   // (floor, residue)
};

struct VorbisMode {
    std::size_t mapping = 0; // mapping number
    bool long_block = false; // block flag
};

// Everything the identification and set-up headers of one logical stream say.
struct Setup {
    std::size_t channels = 0;                 // 1 to 255
    std::uint32_t rate = 0;                   // Hz
    std::array<std::size_t, 2> block_sizes {}; // short, long
    std::vector<Book> books;
    std::vector<Floor> floors;
    std::vector<Residue> residues;
    std::vector<Mapping> mappings;
    std::vector<VorbisMode> modes;
    std::vector<Mdct> transforms; // short and long
    std::uint32_t mode_bits = 0;  // width of the mode number in an audio packet
};

// One decoded, not yet windowed block.
struct DecodedBlock {
    std::vector<std::vector<float>> pcm; // per channel, block size values
    std::size_t block_flag = 0;          // 0 short, 1 long
    std::int64_t granule_position = -1;
    std::int64_t packet_number = 0;
    bool last = false;
};

// Decodes one packet; none for a header packet, an empty one or one too
// short to name its mode. `block` is reused to spare allocations.
bool synthesis(Setup const& setup, Packet const& packet, std::span<const std::uint8_t> bytes, DecodedBlock& block);

} // namespace quelvara4_data::vorbis
