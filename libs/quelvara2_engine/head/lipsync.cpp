// The lip-sync analysis and its evaluation in the three precision modes.
#include "quelvara2_engine/head/lipsync.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/portable_math.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::lipsync {

namespace {

using camera::Fpu;


// Turns 16-bit speech samples into seven mouth weights for a moment of the line. The VoiceBlocks
// constructor walks the samples once and stores a loudness and a run-length histogram for each
// 256-sample block. LipSync::eval maps the time to a block, smooths both measures around it, picks
// and blends poses out of m_params and eases m_weights toward the result. It also rewrites
// m_last_time and m_band_memory, so a result depends on the calls before it and the same time
// asked twice can give different weights.
constexpr double kSampleTime = 4.535147309070453e-05; // the f32 nearest 1/22050
constexpr double kLog2TwoThirds = -0.5849625007211563;
// The row adds up to 64, which quietness divides out again.
constexpr std::int64_t kWeights7[7] = { 1, 6, 15, 20, 15, 6, 1 };
constexpr std::int64_t kWeights13[13] = { 1, 12, 66, 220, 495, 792, 924, 792, 495, 220, 66, 12, 1 };

// With kGame2RunBounds a run of 2 is class 0, 3 and 4 are class 1, 5 is class 2 and 100003 is
// class 7.
std::uint8_t run_class(std::uint32_t run, RunBounds const& bounds)
{
    if (run < 3)
        return 0;
    for (std::size_t c = 0; c < bounds.size(); ++c)
        if (run <= bounds[c])
            return static_cast<std::uint8_t>(c + 1);
    return 7;
}

// Truncation toward zero; NaN and magnitudes of 2^63 or more give 0.
std::int64_t trunc64(double v)
{
    // The test is written as a negated "less than" so that NaN fails it too; casting NaN or an
    // out-of-range double to an integer would be undefined.
    if (!(std::fabs(v) < 0x1p63))
        return 0;
    return static_cast<std::int64_t>(v);
}

} // namespace

VoiceBlocks::VoiceBlocks(std::span<const std::int16_t> samples, std::uint32_t blocks, RunBounds const& bounds)
{
    // Past the data every sample is 0: at most the block holding the data's
    // end sees a crossing, every later block is silent.
    std::size_t const stored = std::min<std::size_t>(blocks, samples.size() / 256 + 1);
    // Eight zero entries go on either side of the stored blocks, so a 13-entry window centred on
    // the first block (entry 8) starts at entry 2.
    m_sums.assign(stored + 16, 0);
    m_bins.assign(stored + 16, {});
    std::uint32_t run = 0;
    // Run and sign carry over from block to block, so a run counts in the block where it ends. As
    // the sign starts negative and 0 counts as non-negative, a voice opening with silence has a
    // crossing at its first sample, with run 0 and class 0.
    bool negative = true;
    for (std::size_t k = 0; k < stored; ++k) {
        std::int32_t sum = 0;
        std::uint32_t crossings = 0;
        std::array<std::uint8_t, 8> counters {};
        for (std::size_t i = 0; i < 256; ++i) {
            std::size_t const at = 256 * k + i;
            std::int32_t const s = at < samples.size() ? samples[at] : 0;
            // The sample is already widened to 32 bits, so -32768 can be negated, and a block's
            // sum is at most 256 × 32768 = 8388608.
            sum += s < 0 ? -s : s;
            bool const now_negative = s < 0;
            if (now_negative != negative) {
                ++counters[run_class(run, bounds)];
                ++crossings;
                negative = now_negative;
                run = 1;
            } else if (run < 0xFFFFFFFFu) {
                ++run;
            }
        }
        // A block without crossings keeps zero counters and avoids the division. 3 of 12 crossings
        // become 64; a class holding all of a block's crossings reaches 256, which the 8-bit cast
        // wraps to 0.
        if (crossings != 0)
            for (auto& c : counters)
                c = static_cast<std::uint8_t>((std::uint32_t(c) * 256) / crossings);
        m_sums[k + 8] = sum;
        m_bins[k + 8] = counters;
        m_peak = std::max(m_peak, sum);
    }
}

std::int32_t VoiceBlocks::loudness_at(std::int64_t i) const
{
    return i >= 0 && static_cast<std::uint64_t>(i) < m_sums.size() ? m_sums[static_cast<std::size_t>(i)] : 0;
}

std::array<std::uint8_t, 8> VoiceBlocks::histogram_at(std::int64_t i) const
{
    return i >= 0 && static_cast<std::uint64_t>(i) < m_bins.size() ? m_bins[static_cast<std::size_t>(i)] : std::array<std::uint8_t, 8> {};
}

std::array<double, 8> VoiceBlocks::smoothed(std::int64_t c) const
{
    std::array<double, 8> out {};
    for (std::size_t i = 0; i < 8; ++i) {
        std::int64_t k = 0;
        for (std::int64_t j = -6; j <= 6; ++j)
            k += kWeights13[j + 6] * histogram_at(c + j)[i];
        // The sum k is at most 4096 × 255, so both the conversion and the scaling by a power of
        // two are exact and need no precision mode.
        out[i] = std::min(static_cast<double>(k) * 0x1p-12, 255.0);
    }
    return out;
}

LipSync::LipSync(std::uint8_t fpu, std::array<float, 70> const& params, std::span<const std::int16_t> samples, std::uint32_t count, float smoothing)
    : m_voice(samples, count / 256, kGame2RunBounds)
    , m_fpu(fpu)
{
    Fpu const f(fpu);
    m_blocks = count / 256;
    for (std::size_t i = 0; i < 70; ++i)
        m_params[i] = params[i];
    // The length in seconds: 22050 samples give about 1.0.
    m_duration = nr(f, f.mul(static_cast<double>(count), kSampleTime));
    m_smoothing = smoothing;
    m_samples = count;
}

// The weighted sum becomes a mean loudness a relative to the peak, and the result is (1 - a) to
// the 8th power: 1 in silence, 1/256 at half the peak, 0 at the peak. The peak starts at 1, so the
// division is defined for a silent voice.
double LipSync::quietness(std::int64_t a_sum) const
{
    Fpu const f(m_fpu);
    double const a = f.div(static_cast<double>(a_sum / 64), static_cast<double>(m_voice.peak()));
    double const one = f.sub(1.0, a);
    double const o = f.mul(one, one);
    return nr(f, f.mul(f.mul(o, o), f.mul(o, o)));
}

// base^x: the portable 64-bit power, or in mode 1 the processor's way,
// 2^L × 2^(K − L) with K = x × log2(base) and L the nearest integer to K.
double LipSync::power(double base, double x) const
{
    if (m_fpu != camera::kFpuSingle)
        return quelvara_base::pm::pow(base, x);
    Fpu const f(m_fpu);
    double const lg = base == 0.6666666666666666 ? kLog2TwoThirds : std::log2(base);
    double const k = f.mul(x, lg);
    double const l = std::nearbyint(k);
    // A base of 0, which a smoothing value of 0 produces, makes K minus infinity; exp2 then gives
    // 0 directly, where l - k would be NaN.
    if (!std::isfinite(l))
        return std::exp2(k);
    double const frac = nr(f, std::exp2(-nr(f, l - k)));
    // The clamp keeps the cast to int defined. For 2/3 squared, K is about -1.17 and L is -1, so
    // 2^-0.17 = 0.889 is halved to 0.444.
    return std::ldexp(frac, static_cast<int>(std::clamp(l, -100000.0, 100000.0)));
}

std::array<float, 7> LipSync::eval(float time)
{
    Fpu const f(m_fpu);
    double const t = time;
    auto pose = [&](std::size_t n) {
        std::array<double, 7> p {};
        std::copy_n(m_params.begin() + static_cast<std::ptrdiff_t>(7 * n), 7, p.begin());
        return p;
    };
    auto blend = [&](double a, std::array<double, 7> const& p, std::array<double, 7> const& q) {
        double const rest = f.sub(1.0, a);
        std::array<double, 7> out {};
        for (std::size_t k = 0; k < 7; ++k)
            out[k] = nr(f, f.add(f.mul(a, p[k]), f.mul(rest, q[k])));
        return out;
    };
    constexpr double kMinStep = static_cast<double>(0.001f);
    double x = f.mul(f.sub(t, m_last_time), 15.0);
    // The step since the last call, in fifteenths of a second. m_last_time starts at 100, so a
    // first call at time 0 yields -1500 and is raised to the minimum, as is any jump backwards.
    x = x < kMinStep ? kMinStep : nr(f, x);

    double const fr = f.div(t, m_duration);
    // Outside the line pose 7 is returned as it is; m_weights and the band memory stay untouched.
    if (fr < 0 || nr(f, fr) > 1) {
        m_last_time = t;
        std::array<float, 7> out {};
        for (std::size_t k = 0; k < 7; ++k)
            out[k] = f.narrow(m_params[49 + k]);
        return out;
    }
    double const g = f.mul(nr(f, fr), static_cast<double>(m_samples));
    double const d = f.mul(g, -1.0 / 256.0);
    std::int64_t r = 8 - trunc64(d);
    // r is an entry index, 8 above the block number: sample 22050 lies in block 86, so r is 94.
    // The upper limit comes last and therefore wins when the line has fewer than 8 blocks.
    r = std::max<std::int64_t>(r, 8);
    r = std::min<std::int64_t>(r, m_blocks);

    auto loud = [&](std::int64_t c) {
        std::int64_t a = 0;
        for (std::int64_t j = -3; j <= 3; ++j)
            a += kWeights7[j + 3] * sum_at(c + j);
        return a;
    };
    double const q = quietness(loud(r)), q_next = quietness(loud(r + 3));
    std::array<double, 8> H = m_voice.smoothed(r);
    std::array<double, 8> const Hn = m_voice.smoothed(r + 3);

    double const c = power(0.6666666666666666, x);
    double const b = f.sub(1.0, c);
    for (std::size_t i = 1; i <= 4; ++i) {
        double const raw = H[i];
        H[i] = nr(f, f.add(f.mul(c, H[i]), f.mul(b, m_band_memory[i - 1])));
        // The unblended value is remembered, so the memory reaches back exactly one call instead
        // of accumulating.
        m_band_memory[i - 1] = raw;
    }

    constexpr double k07 = static_cast<double>(0.7f), k12 = static_cast<double>(1.2f), k16 = static_cast<double>(1.6f);
    constexpr double k256 = 1.0 / 256.0;
    double const hiss = nr(f, f.mul(f.mul(H[0], k256), k07));
    double const voice = nr(f, f.mul(f.mul(f.add(f.add(f.add(H[4], H[3]), H[2]), H[1]), k256), 0.5));
    double const mid = nr(f, f.mul(f.mul(H[5], k256), k12));
    double const low = nr(f, f.mul(f.mul(f.add(H[7], H[6]), k256), k16));
    double const hiss_n = nr(f, f.mul(f.mul(Hn[0], k256), k07));
    double const voice_n = nr(f, f.mul(f.mul(f.add(f.add(f.add(Hn[3], Hn[4]), Hn[2]), Hn[1]), k256), 0.5));
    double const mid_n = f.mul(f.mul(Hn[5], k256), k12);
    double const low_n = nr(f, f.mul(f.mul(f.add(Hn[7], Hn[6]), k256), k16));

    std::int64_t const s3 = std::int64_t(sum_at(r)) + sum_at(r + 1) + sum_at(r + 2);
    std::int64_t const s6 = s3 + sum_at(r + 4) + sum_at(r + 5) + sum_at(r + 6);
    // w is the share of the three entries from r in the loudness of those and entries r + 4 to r +
    // 6; entry r + 3 is left out. B grows when it is quiet now and loud soon: q = 1, q_next = 0
    // and w = 0.5 give 0.75.
    double const w = f.div(static_cast<double>(s3), static_cast<double>(s6));
    double const B = nr(f, f.mul(q, f.mul(f.sub(1.0, q_next), f.sub(1.0, f.mul(w, w)))));

    std::array<double, 7> R;
    // The comparisons are strict, so a tie goes to the lower class and four empty classes end at
    // pose 1.
    if (H[4] > std::max(H[3], std::max(H[2], H[1])))
        R = pose(4);
    else if (H[3] > std::max(H[2], H[1]))
        R = pose(3);
    else if (H[2] > H[1])
        R = pose(2);
    else
        R = pose(1);

    if (hiss > voice && hiss > mid && hiss > low) {
        // The factor cancels the 0.7 in hiss, so z is H[0] / 256 and stays below 1.
        double const z = nr(f, f.mul(hiss, static_cast<double>(1.4285714626312256f)));
        R = blend(z, pose(0), R);
    } else if ((mid > low && mid > voice) || (low > mid && low > voice)) {
        // One of the two exceeds the other and voice, so the divisor is positive; mid 0.3 and low
        // 0.1 give pose 5 a share of 0.75. When mid equals low neither case applies and R stays as
        // chosen above.
        double const y = nr(f, f.div(mid, f.add(mid, low)));
        R = blend(y, pose(5), pose(6));
    }
    R = blend(q, pose(9), R);
    // Judged on the histogram three blocks ahead: pose 8 comes in when voice leads there and hiss
    // lies between 0.2 and 2 times voice.
    if (voice_n > low_n && mid_n < voice_n && f.mul(hiss_n, 0.5) < voice_n && hiss_n > f.mul(voice_n, static_cast<double>(0.2f)))
        R = blend(B, pose(8), R);

    double const e = f.div(m_smoothing, f.add(m_smoothing, 1.0));
    // The share of the old weights that survives the step: a smoothing value of 3 gives e = 0.75,
    // so after one fifteenth of a second 75% is kept.
    double const kk = nr(f, power(e, x));
    double const rest = f.sub(1.0, kk);
    std::array<float, 7> out {};
    for (std::size_t k = 0; k < 7; ++k) {
        m_weights[k] = nr(f, f.add(f.mul(m_weights[k], kk), f.mul(R[k], rest)));
        out[k] = static_cast<float>(m_weights[k]);
    }
    m_last_time = t;
    return out;
}

} // namespace quelvara2_engine::lipsync
