// Lip sync of game 2's dialogue lines: the speech's loudness and zero-crossing
// run lengths per 256-sample block, turned into the seven mouth weights
// ("diaobsv") at any moment of the line. The block analysis is shared with
// game 3's lip sync, which sorts the runs by its own bounds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quelvara2_engine::lipsync {

// Where a run between two zero crossings falls: runs shorter than 3 samples
// are class 0, runs up to bound[c - 1] samples class c (1 to 6), longer ones
// class 7.
using RunBounds = std::array<std::uint32_t, 6>;
inline constexpr RunBounds kGame2RunBounds = { 4, 8, 14, 50, 80, 100002 };

// A voice cut into 256-sample blocks: per block the loudness (sum of the
// absolute sample values) and the run-length histogram, each counter of
// 8 bits (wrapping) scaled to 256 crossings. Entry b + 8 holds block b; the
// 8 entries before the first block and every entry past the stored ones read
// as 0.
class VoiceBlocks {
public:
    VoiceBlocks() = default;
    // The first `blocks` blocks of `samples`; samples past the data read as
    // silence, and only the blocks the data reaches are stored.
    VoiceBlocks(std::span<const std::int16_t> samples, std::uint32_t blocks, RunBounds const& bounds);

    std::int32_t loudness_at(std::int64_t entry) const;
    std::array<std::uint8_t, 8> histogram_at(std::int64_t entry) const;
    // Each class's histogram over entries entry - 6 to entry + 6 weighed by
    // the binomial row of 12 (total 4096), divided by 4096, at most 255.
    std::array<double, 8> smoothed(std::int64_t entry) const;
    // The largest block loudness, at least 1.
    std::int32_t peak() const { return m_peak; }

private:
    std::vector<std::int32_t> m_sums;
    std::vector<std::array<std::uint8_t, 8>> m_bins;
    std::int32_t m_peak = 1;
};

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
    std::int32_t peak() const { return m_voice.peak(); }
    // Block k's loudness and normalised run-length histogram (0 outside).
    std::int32_t loudness(std::int64_t k) const { return sum_at(k + 8); }
    std::array<std::uint8_t, 8> histogram(std::int64_t k) const { return m_voice.histogram_at(k + 8); }

private:
    std::int32_t sum_at(std::int64_t i) const { return m_voice.loudness_at(i); }
    double quietness(std::int64_t a) const;
    double power(double base, double x) const;

    VoiceBlocks m_voice;
    std::array<double, 70> m_params {};
    std::uint32_t m_blocks = 0;
    double m_duration = 0;
    double m_smoothing = 0;
    double m_last_time = 100.0;
    std::array<double, 4> m_band_memory {};
    std::array<double, 7> m_weights {};
    std::uint32_t m_samples = 0;
    std::uint8_t m_fpu = 0;
};

} // namespace quelvara2_engine::lipsync
