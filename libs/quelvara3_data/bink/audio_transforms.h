// The transforms of Bink audio in 32-bit floats: a split-radix complex FFT,
// a real DFT built on it and a DCT-III built on the real DFT.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quelvara3_data::bink {

// cos(2π·i/size) for the first quarter turn, mirrored: size/2 entries.
std::vector<float> cosine_table(std::uint32_t size);

// Where the split-radix FFT takes point i of n from.
std::int32_t split_radix_permutation(std::int32_t i, std::int32_t n, bool inverse);

// A complex split-radix FFT of 2^m points (m from 2 to 16), unscaled. The
// direction lies only in the input permutation.
class Fft {
public:
    Fft(unsigned m, bool inverse);

    // Transforms n = 2^m complex values (interleaved real, imaginary) that are already permuted.
    void fft(std::span<float> z) const;
    // Permutes the complex values of z through a copy, then transforms them.
    void permute_and_run(std::span<float> z) const;

    std::span<const std::uint16_t> permutation() const { return m_permutation; }
    unsigned bits() const { return m_bits; }

private:
    void run(float* z, unsigned m) const;
    void pass(float* z, unsigned m) const;

    std::vector<std::uint16_t> m_permutation;
    std::vector<std::vector<float>> m_cosines; // tables of 16, 32, … 2^m points
    unsigned m_bits = 0;
};

// A real DFT of n = 2^m values. Types: 0 samples to spectrum e^(−2πi), 1
// spectrum to samples minus sine, 2 samples to spectrum e^(+2πi), 3
// spectrum to samples plus sine.
class Rdft {
public:
    Rdft(unsigned m, unsigned type);
    // Transforms the first n values of d in place.
    void calc(std::span<float> d) const;

private:
    Fft m_fft;
    std::vector<float> m_sines;
    std::vector<float> m_cosines;
    std::uint32_t m_sine_offset = 0;
    unsigned m_bits = 0;
    float m_sign = 1.0f;
    bool m_inverse = false;
};

// A DCT-III of n = 2^m values: y[j] = (2/n)·(½·d[0] + Σ d[k]·cos(π·k·(2j+1)/(2n))).
class Dct3 {
public:
    explicit Dct3(unsigned m);
    void calc(std::span<float> d) const;

private:
    std::vector<float> m_cosines;
    std::vector<float> m_cosecants;
    Rdft m_rdft;
    unsigned m_bits = 0;
};

} // namespace quelvara3_data::bink
