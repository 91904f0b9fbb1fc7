// Game 3's lip sync: the voice analysis, the evaluation of the nine mouth
// weights and the blend factors, in the three precision modes.
#include "quelvara3_engine/lip/lipsync.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/portable_math.h"

#include <algorithm>

namespace quelvara3_engine::lipsync {

namespace {

using quelvara2_engine::camera::Fpu;
using quelvara2_engine::camera::kFpuSingle;
using quelvara2_engine::camera::kFpuTowardZero;
using quelvara2_engine::lipsync::RunBounds;

// The single-precision constants of the evaluation, taken as doubles.
constexpr double kSampleTime = static_cast<double>(1.0f / 22050.0f);
constexpr double k07 = static_cast<double>(0.7f);
constexpr double k12 = static_cast<double>(1.2f);
constexpr double k16 = static_cast<double>(1.6f);
constexpr double k1e5 = static_cast<double>(1e-5f);
constexpr double k1e4 = static_cast<double>(1e-4f);
constexpr double kMinFrames = static_cast<double>(0.001f);
constexpr double kTwoThirds = 0.6666666666666666;
// Blocks a position needs before it: the histogram window reaches 6 back.
constexpr std::int64_t kWindowBefore = 6;

// The closed mouth alone.
constexpr Weights kRest = { 0, 0, 0, 0, 0, 0, 0, 0, 1.0f };


// base^y by the portable power; mode 1 keeps the result in single precision.
double power(Fpu const& f, double base, double y)
{
    double const r = quelvara_base::pm::pow(base, y);
    return f.mode() == kFpuSingle ? nr(f, r) : r;
}

// The largest run length k with k <= bound (bound a single-precision
// threshold); a NaN bound holds no run.
std::uint32_t inclusive_bound(float bound) { return quelvara_base::to_u32(bound); }

} // namespace

RunBounds run_bounds(std::uint8_t mode, float stretch)
{
    Fpu const f(mode);
    double const s = static_cast<double>(std::clamp(stretch, 0.5f, 2.0f));
    RunBounds out {};
    // T0 = 2 (s + 1): the sum rounded by the mode, then doubled exactly.
    out[0] = inclusive_bound(f.narrow(f.add(s, 1.0) * 2.0));
    constexpr double kMultipliers[5] = { 6.0, 12.0, 48.0, 78.0, 100000.0 };
    for (std::size_t i = 0; i < 5; ++i)
        out[i + 1] = inclusive_bound(f.narrow(f.add(f.mul(kMultipliers[i], s), 2.0)));
    return out;
}

LipSync::LipSync(std::uint8_t mode, std::span<const std::int16_t> samples, std::uint32_t count, Weights const& weights, float smooth,
    float stretch, float gain)
    : m_weights(weights)
    , m_smooth(smooth)
    , m_gain(gain)
    , m_samples(count)
    , m_mode(mode)
{
    Fpu const f(mode);
    m_duration = f.narrow(f.mul(static_cast<double>(count), kSampleTime));
    if (count == 0 || gain < 0.0f)
        return;
    m_bounds = lipsync::run_bounds(mode, stretch);
    m_voice = quelvara2_engine::lipsync::VoiceBlocks(samples, count / 256, m_bounds);
    m_valid = true;
}

std::array<float, 8> LipSync::g(std::int64_t i) const
{
    Fpu const f(m_mode);
    // The weighted sum is an integer below 2^21 and 4096 a power of two: the
    // quotient is exact in every mode.
    std::array<double, 8> const smoothed = m_voice.smoothed(i);
    std::array<float, 8> out {};
    for (std::size_t j = 0; j < 8; ++j)
        out[j] = f.narrow(smoothed[j]);
    return out;
}

std::optional<Weights> LipSync::eval(float t_in)
{
    if (!m_valid)
        return std::nullopt;
    Fpu const f(m_mode);
    double const t = t_in;
    auto const W = [&](std::size_t i) { return static_cast<double>(m_weights[i]); };

    // Elapsed frames since the previous evaluation, and the line's position.
    double frames = nr(f, f.mul(f.sub(t, m_t_prev), 15.0));
    if (!(frames >= kMinFrames)) // also after a time that was no number
        frames = kMinFrames;
    double const u = nr(f, f.div(t, m_duration));
    // A time outside the voice (or no time at all) shows the rest mouth.
    if (!(u >= 0.0 && u <= 1.0)) {
        m_t_prev = t_in;
        return kRest;
    }
    double const d = f.mul(f.mul(u, static_cast<double>(m_samples)), -1.0 / 256.0);
    std::int64_t const p = std::min<std::int64_t>(8 - quelvara_base::to_i64(d), blocks());
    // A voice under six blocks has no full window before its positions: the
    // original read before its lists there; it shows the rest mouth.
    if (p < kWindowBefore) {
        m_t_prev = t_in;
        return kRest;
    }

    std::array<float, 8> A = g(p);
    std::array<float, 8> const B = g(p + 4);

    // Classes 1 to 4 smoothed over time.
    double const k = power(f, kTwoThirds, frames);
    double const k1 = f.sub(1.0, k);
    for (std::size_t j = 1; j <= 4; ++j) {
        float const raw = A[j];
        A[j] = f.narrow(f.add(f.mul(k1, static_cast<double>(m_raw_prev[j - 1])), f.mul(k, static_cast<double>(raw))));
        m_raw_prev[j - 1] = raw;
    }
    auto const a = [&](std::size_t j) { return static_cast<double>(A[j]); };
    auto const b = [&](std::size_t j) { return static_cast<double>(B[j]); };

    // Hissing, vowel and dark measures, now and four blocks ahead.
    double const hiss_scale = f.mul(k07, W(0));
    double const m = f.mul(f.add(f.add(f.add(W(3), W(4)), W(2)), W(1)), 0.125);
    double const w5 = f.mul(k12, W(5));
    double const w6 = f.mul(k16, W(6));
    double const h0 = nr(f, f.mul(f.div(a(0), 256.0), hiss_scale));
    double const v = nr(f, f.mul(f.div(f.add(f.add(f.add(a(3), a(4)), a(2)), a(1)), 256.0), m));
    double const d5 = nr(f, f.mul(f.div(a(5), 256.0), w5));
    double const d6 = nr(f, f.mul(f.div(f.add(a(6), a(7)), 256.0), w6));
    double const e0 = nr(f, f.mul(f.div(b(0), 256.0), hiss_scale));
    double const ev = f.mul(f.div(f.add(f.add(f.add(b(3), b(4)), b(2)), b(1)), 256.0), m);
    double const e5 = f.mul(f.div(b(5), 256.0), w5);
    double const e6 = f.mul(f.div(f.add(b(6), b(7)), 256.0), w6);

    // Loudness around the position and ahead of it.
    auto const amp = [&](std::int64_t offset) { return amplitude(p + offset); };
    std::int64_t const near_sum = (amp(-2) + amp(2)) * 6 + amp(-3) + amp(0) * 20 + amp(3) + (amp(-1) + amp(1)) * 15;
    double const near = static_cast<double>(near_sum / 64);
    double const peak_d = static_cast<double>(peak());
    double const n = f.sub(1.0, f.div(near, peak_d));
    double const n4 = f.mul(f.mul(n, n), f.mul(n, n));
    double const closed = nr(f, f.mul(n4, n4));
    double const peak3 = nr(f, f.mul(3.0, peak_d));
    double const ahead = f.div(static_cast<double>(amp(1) + amp(2) + amp(3)), peak3);
    double const later = f.div(nr(f, static_cast<double>(amp(5) + amp(6) + amp(7))), peak3);

    std::array<double, 9> o {};
    auto const set = [&](std::size_t i, double value) { o[i] = nr(f, value); };

    // The dominant vowel class; ties keep the lower one.
    std::size_t vowel = 1;
    double best = nr(f, f.mul(W(1), a(1)));
    for (std::size_t j = 2; j <= 4; ++j) {
        double const score = nr(f, f.mul(W(j), a(j)));
        if (score > best) {
            best = score;
            vowel = j;
        }
    }
    o[vowel] = 1.0;

    // Hissing or dark sounds.
    if (v < h0 && d5 < h0 && d6 < h0) {
        double const l = f.div(h0, f.add(hiss_scale, k1e4));
        double const keep = f.sub(1.0, l);
        for (std::size_t i = 1; i <= 4; ++i)
            set(i, f.mul(keep, o[i]));
        set(0, l);
    } else if (v < d5 || v < d6) {
        double const r = f.div(d5, f.add(f.add(d5, d6), k1e5));
        for (std::size_t i = 0; i <= 4; ++i)
            o[i] = 0.0;
        set(5, r);
        set(6, f.sub(1.0, r));
    }

    // Opening: the closed share goes to the rest mouth.
    double const open = f.sub(1.0, closed);
    for (std::size_t i = 0; i <= 7; ++i)
        set(i, f.mul(f.mul(open, o[i]), W(8)));
    set(8, f.mul(W(8), closed));

    // Plosive: a vowel ahead after a quiet stretch closes the lips first.
    double q = f.div(f.mul(2.0, later), f.add(f.mul(ahead, 20.0), 1.0));
    q = q > 1.0 ? 0.0 : f.sub(1.0, q);
    double const c = f.mul(f.div(ev, f.add(f.add(f.add(ev, f.add(e5, e6)), e0), k1e5)), f.sub(1.0, f.mul(q, q)));
    double const pl = f.mul(f.mul(c, f.mul(c, W(7))), 7.0);
    double const unplosive = f.sub(1.0, pl);
    for (std::size_t i = 0; i <= 8; ++i)
        set(i, std::max(0.0, f.mul(unplosive, o[i])));
    set(7, std::max(0.0, pl));

    // Normalisation.
    double sum = f.add(o[0], k1e5);
    for (std::size_t i = 1; i <= 8; ++i)
        sum = f.add(sum, o[i]);
    if (sum == 0.0)
        sum = kMinFrames;
    for (std::size_t i = 0; i <= 8; ++i)
        set(i, std::max(0.0, f.div(o[i], sum)));

    // Smoothing over time: weight 7 by its own rate, weight 6 not at all.
    double const smooth = m_smooth;
    double const x = power(f, f.div(smooth, f.add(smooth, 1.0)), frames);
    double const y = power(f, f.div(smooth, f.add(smooth, 2.0)), frames);
    auto const follow = [&](std::size_t i, double rate) {
        m_state[i] = f.narrow(f.add(f.mul(rate, static_cast<double>(m_state[i])), f.mul(f.sub(1.0, rate), o[i])));
        o[i] = m_state[i];
    };
    for (std::size_t i : std::array<std::size_t, 7> { 0, 1, 2, 3, 4, 5, 8 })
        follow(i, x);
    follow(7, y);

    Weights out {};
    for (std::size_t i = 0; i <= 7; ++i)
        out[i] = f.narrow(f.mul(static_cast<double>(m_gain), o[i]));
    out[8] = static_cast<float>(o[8]);
    m_t_prev = t_in;
    return out;
}

Weights lerp_factors(std::uint8_t mode, Weights const& w)
{
    Fpu const f(mode);
    Weights out {};
    out[8] = w[8];
    double higher = static_cast<double>(w[8]);
    for (std::size_t i = 8; i-- > 0;) {
        out[i] = f.narrow(f.div(static_cast<double>(w[i]), f.sub(1.0, higher)));
        higher = f.add(higher, static_cast<double>(w[i]));
    }
    return out;
}

float gw08(std::uint8_t mode, float x)
{
    if (mode == kFpuTowardZero) {
        Fpu const f(mode);
        return f.narrow(f.mul(static_cast<double>(x), static_cast<double>(0.8f)));
    }
    return x * 0.8f;
}

} // namespace quelvara3_engine::lipsync
