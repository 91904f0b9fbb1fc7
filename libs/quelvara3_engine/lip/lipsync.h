// Lip sync of game 3's talking heads: one voice line analysed once into the
// loudness and zero-crossing run lengths of its 256-sample blocks (the block
// analysis game 2 uses, with run classes stretched per character), then
// evaluated at each drawn frame into nine mouth weights: the eight shapes of
// "siaeownp" and the mood's closed mouth.
#pragma once

#include "quelvara2_engine/head/lipsync.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quelvara3_engine::lipsync {

// Nine mouth weights or blend factors: shapes s, i, a, e, o, w, n, p, then
// the rest mouth.
using Weights = std::array<float, 9>;

// The voices' sample rate the analysis assumes, whatever the file says.
inline constexpr std::uint32_t kVoiceRate = 22'050;
// Entries of margin before the first block and after the last.
inline constexpr std::uint32_t kMargin = 8;

class LipSync {
public:
    // `mode`: the precision mode (the game uses 2); `samples`: the decoded
    // voice, every channel interleaved as one sequence; `count`: its sample
    // count (samples past the data read as silence); `weights`, `smooth`,
    // `stretch`: the speaker's tuning; `gain`: `gw08` of its global weight.
    // An empty voice or a negative gain makes a lip sync that answers none.
    LipSync(std::uint8_t mode, std::span<const std::int16_t> samples, std::uint32_t count, Weights const& weights, float smooth,
        float stretch, float gain);

    // The mouth at `t` seconds into the line; none when not valid.
    std::optional<Weights> eval(float t);
    // The histogram of entry i smoothed over entries i - 6 to i + 6.
    std::array<float, 8> g(std::int64_t i) const;

    bool valid() const { return m_valid; }
    std::uint8_t mode() const { return m_mode; }
    std::uint32_t samples() const { return m_samples; }
    std::uint32_t blocks() const { return m_samples / 256; }
    // Blocks + 16: the length of the amplitude and class lists.
    std::uint64_t len() const { return m_valid ? std::uint64_t(blocks()) + 2 * kMargin : 0; }
    float duration() const { return m_duration; }
    std::int64_t peak() const { return m_voice.peak(); }
    // Entry i's amplitude and normalised run-length counts (0 outside).
    std::int64_t amplitude(std::int64_t i) const { return m_voice.loudness_at(i); }
    std::array<std::uint8_t, 8> classes(std::int64_t i) const { return m_voice.histogram_at(i); }
    // The inclusive upper bounds of run classes 1 to 6 the stretch gave.
    quelvara2_engine::lipsync::RunBounds const& run_bounds() const { return m_bounds; }

private:
    quelvara2_engine::lipsync::VoiceBlocks m_voice;
    quelvara2_engine::lipsync::RunBounds m_bounds {};
    std::array<float, 4> m_raw_prev {};
    Weights m_weights {};
    float m_smooth = 0.0f;
    float m_gain = 0.0f;
    float m_t_prev = 100.0f;
    std::uint32_t m_samples = 0;
    float m_duration = 0.0f;
    Weights m_state {};
    bool m_valid = false;
    std::uint8_t m_mode = 2;
};

// The run-class bounds of a stretch (clamped into [0.5, 2]).
quelvara2_engine::lipsync::RunBounds run_bounds(std::uint8_t mode, float stretch);

// The blend factors that rebuild a weighted mix of the nine mouths as a chain
// of blends toward shape 0, 1, ..., 8; a factor's divisor is not guarded
// (0 / 0 gives NaN, which the head skips for a zero weight).
Weights lerp_factors(std::uint8_t mode, Weights const& weights);

// 0.8 x, the gain made from a speaker's global weight.
float gw08(std::uint8_t mode, float x);

} // namespace quelvara3_engine::lipsync
