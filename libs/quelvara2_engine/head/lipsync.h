// Lip sync of game 2's dialogue lines: the speech's loudness and zero-crossing
// run lengths per 256-sample block, turned into the seven mouth weights
// ("diaobsv") at any moment of the line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara2_engine::lipsync {

class LipSync {
public:
    // `params`: ten poses of seven weights; `samples`: the line's 16-bit PCM
    // at 22,050 Hz; `count`: the line's sample count (samples past the data
    // read as silence); `smoothing`: the line's output smoothing value.
    LipSync(std::uint8_t fpu, std::array<float, 70> const& params, std::span<const std::int16_t> samples, std::uint32_t count, float smoothing);

    // The weights at `time` seconds into the line.
    std::array<float, 7> eval(float time);

    // The precision mode of the next evaluations (a dialogue hands its own).
    void set_fpu(std::uint8_t fpu) { m_fpu = fpu; }
    std::uint8_t fpu() const { return m_fpu; }

    double duration() const { return m_duration; }
    std::uint32_t blocks() const { return m_blocks; }
    std::int32_t peak() const { return m_peak; }
    // Block k's loudness and normalised run-length histogram (0 outside).
    std::int32_t loudness(std::int64_t k) const { return sum_at(k + 8); }
    std::array<std::uint8_t, 8> histogram(std::int64_t k) const { return bins_at(k + 8); }

private:
    std::int32_t sum_at(std::int64_t i) const;
    std::array<std::uint8_t, 8> bins_at(std::int64_t i) const;
    double quietness(std::int64_t a) const;
    std::array<double, 8> smoothed(std::int64_t c) const;
    double power(double base, double x) const;

    // Only the blocks that the data reaches are stored: every later block
    // of the line is silent and reads as 0 like the margins.
    std::vector<std::int32_t> m_sums;
    std::vector<std::array<std::uint8_t, 8>> m_bins;
    std::array<double, 70> m_params {};
    std::uint32_t m_blocks = 0;
    double m_duration = 0;
    double m_smoothing = 0;
    double m_last_time = 100.0;
    std::array<double, 4> m_band_memory {};
    std::array<double, 7> m_weights {};
    std::uint32_t m_samples = 0;
    std::int32_t m_peak = 1;
    std::uint8_t m_fpu = 0;
};

} // namespace quelvara2_engine::lipsync
