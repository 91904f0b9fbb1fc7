// Game 2's mixer: voice gains, the 22,050 Hz mix, the linear resampling to
// the output, the attenuation table and the music level ramp.
#include "quelvara2_engine/sound/voices.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/portable_math.h"

#include <algorithm>
#include <cmath>

namespace quelvara2_engine::sound {

namespace {

// Mixes the voices of all slots at 22,050 Hz and converts the sum to the output's rate and channel
// count. Voices passes each call to the one Mixer it shares; Mixer::fill pulls frames from mix,
// which adds up mix_voice for each slot and empties the slots whose voice has ended. Between calls
// fill keeps two mixed frames and a fractional position, so consecutive buffers join without a
// gap. The attenuation table turns levels into the values voice_gains expects, and MusicVolume
// moves the music level towards its target, one step a call.
constexpr float kSampleScale = 1.0f / 32768.0f; // 2^-15

// Grows a scratch buffer with room to spare, so that the next calls, whose
// sizes differ by a frame or two, allocate nothing.
void ensure_size(std::vector<Frame>& buffer, std::size_t n)
{
    if (buffer.size() >= n)
        return;
    buffer.reserve(std::max<std::size_t>(n + n / 2, 1024));
    // The size grows to the full capacity, so the test above passes next time. Frames past those a
    // caller fills hold old data; callers use only the first n.
    buffer.resize(buffer.capacity());
}

// One voice's contribution to `acc`. False when the voice ended.
bool mix_voice(Voice& v, std::span<Frame> acc)
{
    // Computed once a call, so a new attenuation or pan is heard from the next mix on.
    Frame const gain = voice_gains(v.attenuation, v.pan);
    std::vector<std::int16_t> const& s = *v.samples;
    std::size_t const c = std::max<std::uint16_t>(v.channels, 1);
    std::size_t const n = s.size() / c;
    std::size_t const right = c > 1 ? 1 : 0;
    double const step = double(v.rate) / 22050.0;
    // Written as a negation so that NaN is reset too.
    if (!(v.position >= 0.0))
        v.position = 0.0; // a position moved before the start plays from it
    for (auto& out : acc) {
        if (v.position >= double(n)) {
            // The empty case must leave here, before the fmod below could divide by zero. Frames
            // already added to acc stay.
            if (n == 0 || !v.looping)
                return false;
            v.position = v.position - double(n);
            // A loop shorter than one step: stay inside the sound.
            if (v.position >= double(n))
                v.position = std::fmod(v.position, double(n));
        }
        auto const i = static_cast<std::size_t>(v.position);
        std::size_t j = i + 1;
        // The last frame blends into the first when looping, which avoids a click at the seam;
        // otherwise it blends with itself.
        if (j >= n)
            j = v.looping ? 0 : i;
        float const t = static_cast<float>(v.position - double(i));
        float const u = 1.0f - t;
        float const l0 = s[i * c], l1 = s[j * c];
        float const r0 = s[i * c + right], r1 = s[j * c + right];
        float const lv = (u * l0 + t * l1) * kSampleScale;
        float const rv = (u * r0 + t * r1) * kSampleScale;
        out.left += gain.left * lv;
        out.right += gain.right * rv;
        v.position = step + v.position;
    }
    // Reports a voice that has just used up its last frame, so its slot is freed now and not at
    // the next mix.
    return v.looping || v.position < double(n);
}

// Writes one output frame of `channels` channels.
void put(float* out, std::uint16_t channels, float left, float right)
{
    if (channels == 1) {
        out[0] = (left + right) * 0.5f;
    } else {
        // Channels beyond the second are not written and keep the zeros from fill.
        out[0] = left;
        out[1] = right;
    }
}

} // namespace

Frame voice_gains(std::int32_t attenuation, std::int32_t pan)
{
    // Values are hundredths of a decibel: -2000 gives a gain of 0.1. From -10000 down the gain is
    // exactly 0, not 0.00001.
    float const g = attenuation < -9999 ? 0.0f : quelvara_base::pm::exp10f(float(attenuation) / 2000.0f);
    // Pan only ever lowers one side: 2000 leaves the right at g and takes the left to a tenth of
    // it.
    float const left = pan >= 10000 ? 0.0f : g * quelvara_base::pm::exp10f(float(-std::max(pan, 0)) / 2000.0f);
    float const right = pan < -9999 ? 0.0f : g * quelvara_base::pm::exp10f(float(std::min(pan, 0)) / 2000.0f);
    return { left, right };
}

// ---------------------------------------------------------------------------
// Mixer

Mixer::Mixer() = default;

Voice* Mixer::voice(std::size_t slot)
{
    // The pointer reaches into the slot itself, so it must not be kept past a stop or a mix that
    // may clear that slot.
    return slot < kVoiceSlots && m_voices[slot] ? &*m_voices[slot] : nullptr;
}

Voice const* Mixer::voice(std::size_t slot) const
{
    return slot < kVoiceSlots && m_voices[slot] ? &*m_voices[slot] : nullptr;
}

void Mixer::play(std::size_t slot, Voice voice)
{
    if (slot < kVoiceSlots)
        m_voices[slot] = std::move(voice);
}

void Mixer::stop(std::size_t slot)
{
    if (slot < kVoiceSlots)
        m_voices[slot].reset();
}

// The result is a view of m_scratch and lasts only until the next mix.
std::span<const Frame> Mixer::mix(std::size_t frames)
{
    ensure_size(m_scratch, frames);
    std::span<Frame> acc(m_scratch.data(), frames);
    std::fill(acc.begin(), acc.end(), Frame {});
    for (auto& slot : m_voices) {
        if (!slot)
            continue;
        if (!slot->samples || !mix_voice(*slot, acc))
            slot.reset();
    }
    for (auto& f : acc) {
        // Clamped after all voices are added, so loud voices of opposite sign can still cancel:
        // 0.8 + 0.7 - 0.9 gives 0.6.
        f.left = std::clamp(f.left, -1.0f, 1.0f);
        f.right = std::clamp(f.right, -1.0f, 1.0f);
    }
    return acc;
}

void Mixer::fill(std::span<float> out, std::uint32_t rate, std::uint16_t channels)
{
    // Also silences what the code below does not write: a partial last frame and channels beyond
    // the second.
    std::fill(out.begin(), out.end(), 0.0f);
    if (rate == 0 || channels == 0)
        return;
    std::size_t const frames = out.size() / channels;
    if (rate == kMixRate) {
        auto mixed = mix(frames);
        for (std::size_t i = 0; i < frames; ++i)
            put(&out[i * channels], channels, mixed[i].left, mixed[i].right);
        return;
    }
    // Interpolation needs a frame on either side of the first output. Both are copied out here,
    // before the next mix overwrites them.
    if (!m_primed) {
        auto first = mix(2);
        m_older = first[0];
        m_newer = first[1];
        m_primed = true;
    }
    // Mixed frames used per output frame. At 44,100 Hz this is 0.5, so 3 output frames from
    // position 0 end at 1.5: one fresh frame is mixed, and 0.5 is carried over.
    double const e = 22050.0 / double(rate);
    double const end = e * double(frames) + m_resample_pos;
    auto const fresh_count = static_cast<std::size_t>(std::floor(end));
    auto fresh = mix(fresh_count);
    ensure_size(m_sequence, fresh_count + 2);
    // The two held frames come first, so index m + 1 stays inside the fresh_count + 2 frames even
    // for the last output.
    m_sequence[0] = m_older;
    m_sequence[1] = m_newer;
    std::copy(fresh.begin(), fresh.end(), m_sequence.begin() + 2);
    for (std::size_t i = 0; i < frames; ++i) {
        double const d = e * double(i) + m_resample_pos;
        auto const m = static_cast<std::size_t>(d);
        float const t = static_cast<float>(d - double(m));
        Frame const a = m_sequence[m];
        Frame const b = m_sequence[m + 1];
        put(&out[i * channels], channels, (b.left - a.left) * t + a.left, (b.right - a.right) * t + a.right);
    }
    auto const k = static_cast<std::size_t>(end);
    if (k > 0) {
        // The frames around the end position become the start of the next sequence, matching the
        // fraction kept below.
        m_older = m_sequence[k];
        m_newer = m_sequence[k + 1];
    }
    m_resample_pos = end - double(k);
}

// ---------------------------------------------------------------------------
// Voices

Voices::Voices()
    : m_shared(std::make_shared<Shared>())
{
}

void Voices::attach_output()
{
    with_mixer([](Mixer& m) { m.attach(); });
}

bool Voices::attached() const
{
    return with_mixer([](Mixer& m) { return m.attached(); });
}

void Voices::fill(std::span<float> out, std::uint32_t rate, std::uint16_t channels) const
{
    if (rate == 0 || channels == 0) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    with_mixer([&](Mixer& m) { m.fill(out, rate, channels); });
}

void Voices::play(std::size_t slot, Pcm const& pcm, bool looping, std::int32_t attenuation, std::int32_t pan) const
{
    if (slot >= kVoiceSlots)
        return;
    // Built before the mixer is entered, starting at frame 0; playing on an occupied slot replaces
    // its voice.
    Voice v { pcm.samples, pcm.rate, pcm.channels, 0.0, attenuation, pan, looping };
    with_mixer([&](Mixer& m) { m.play(slot, std::move(v)); });
}

void Voices::stop(std::size_t slot) const
{
    with_mixer([&](Mixer& m) { m.stop(slot); });
}

void Voices::set_attenuation(std::size_t slot, std::int32_t attenuation) const
{
    with_mixer([&](Mixer& m) {
        if (auto* v = m.voice(slot))
            v->attenuation = attenuation;
    });
}

void Voices::set_pan(std::size_t slot, std::int32_t pan) const
{
    with_mixer([&](Mixer& m) {
        if (auto* v = m.voice(slot))
            v->pan = pan;
    });
}

bool Voices::is_playing(std::size_t slot) const
{
    // A voice that runs out leaves its slot during a mix, so this turns false without a call to
    // stop.
    return with_mixer([&](Mixer& m) { return m.voice(slot) != nullptr; });
}

// ---------------------------------------------------------------------------
// Attenuation table and music ramp

std::array<std::int32_t, 128> const& attenuation_table()
{
    static std::array<std::int32_t, 128> const table = [] {
        std::array<std::int32_t, 128> t {};
        for (int i = 0; i < 128; ++i) {
            // The factor 1.4427 is log2(e), so this is -0.5 * e^((127 - i) * 0.0735): about 0 at
            // level 127, -51 at 64 and -5,280 at 1.
            double const x = quelvara_base::pm::exp2((double(127 - i) * 0.07352941176470588) * 1.4426950408889634) * -0.5;
            t[std::size_t(i)] = std::clamp(quelvara_base::to_i32(x), -10000, 0);
        }
        // The curve only reaches about -5,680 here; level 0 is set to the value that voice_gains
        // treats as silence.
        t[0] = -10000;
        return t;
    }();
    return table;
}

std::int32_t attenuation_for(std::array<std::int32_t, 128> const& table, std::int32_t scale, std::int32_t level)
{
    // The product as the game forms it, a wrapping 32-bit multiplication.
    auto const product = static_cast<std::int32_t>(static_cast<std::uint32_t>(scale) * static_cast<std::uint32_t>(level));
    // Scale 256 leaves the level as it is, and scale 128 halves it: 128 * 100 / 256 is index 50.
    // Results outside the table take its nearest end.
    return table[std::size_t(std::clamp(product / 256, 0, 127))];
}

void MusicVolume::arm()
{
    ramp_end = target;
    state = 3;
    // A negative start marks the clock as unset; the next step records its own time there.
    start_time = -1.0f;
    ramp_start = level;
    // Mode 1 computes the length as mode 0 does, although step uses the mode itself.
    camera::Fpu const fpu(precision == 2 ? 2 : 0);
    // A change of 127 levels gets length 1 and smaller ones proportionally less, so every ramp has
    // the same slope.
    double const q = fpu.div(std::fabs(double(ramp_end) - double(ramp_start)), 127.0);
    ramp_length = fpu.narrow(q);
}

std::optional<std::int32_t> MusicVolume::step(double now)
{
    if (state != 3)
        return std::nullopt;
    camera::Fpu const fpu(precision);
    if (start_time < 0.0f)
        start_time = precision == 2 ? camera::narrow_toward_zero(now) : static_cast<float>(now);
    double const elapsed = fpu.sub(now, double(start_time));
    float const elapsed32 = precision == 2 ? camera::narrow_toward_zero(elapsed) : static_cast<float>(elapsed);
    // After a gap of more than 2 the ramp starts again from the current level instead of jumping
    // to its end. This also picks up a target changed during a ramp, since ramp_end stays fixed
    // until arm runs.
    if (elapsed > 2.0) {
        arm();
        return std::nullopt;
    }
    // Tested before the division below, because a ramp with no distance to cover has length 0.
    if (level == target) {
        state = then;
        if (then == 1 || then == 2)
            target = next_target;
        return std::nullopt;
    }
    // The difference as the game forms it, a wrapping 32-bit subtraction.
    auto const span = static_cast<std::int32_t>(static_cast<std::uint32_t>(ramp_end) - static_cast<std::uint32_t>(ramp_start));
    double const q = fpu.div(double(elapsed32), double(ramp_length));
    double const d = fpu.mul(q, double(span));
    std::int64_t const moved = (d != d || std::fabs(d) >= 9223372036854775808.0) ? 0 : static_cast<std::int64_t>(d);
    auto next = static_cast<std::int32_t>(static_cast<std::int64_t>(ramp_start) + moved);
    // A late step must not overshoot: from 0 to 127, elapsed 0.5 gives 63, while 1.2 would give
    // 152 and is held at 127.
    if (ramp_end > ramp_start)
        next = std::min(next, ramp_end);
    else if (ramp_end < ramp_start)
        next = std::max(next, ramp_end);
    // No value is returned while the whole-number level stands still, so a result always means a
    // new attenuation.
    if (next == level)
        return std::nullopt;
    level = next;
    return attenuation();
}

} // namespace quelvara2_engine::sound
