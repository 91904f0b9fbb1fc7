// The 3D edition's fill function: pull, convert, resample and spread.
#include "quelvara_app/game4/audio.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace quelvara_app::q4 {

namespace {

float to_float(std::int16_t s) { return static_cast<float>(s) / 32768.0f; }

// One frame to the device: mono gets the average, two channels left and
// right, more channels left, right and silence.
void write_frame(float* frame, std::uint16_t channels, float left, float right)
{
    if (channels == 1) {
        frame[0] = (left + right) * 0.5f;
        return;
    }
    frame[0] = left;
    frame[1] = right;
    std::fill(frame + 2, frame + channels, 0.0f);
}

} // namespace

AudioFill::AudioFill(quelvara4_engine::sound::CorePtr core)
    : m_core(std::move(core))
    , m_scratch(2 * kFillFrames, 0)
{
    m_buffer.reserve(2 * kResampleFrames);
}

void AudioFill::operator()(float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels)
{
    if (channels == 0 || rate == 0) {
        std::fill(out, out + samples, 0.0f);
        return;
    }
    std::size_t const frames = samples / channels;
    // Samples past the last whole frame (a device never asks for them).
    std::fill(out + frames * channels, out + samples, 0.0f);
    auto core = m_core->lock();
    if (rate == kSoundRate) {
        for (std::size_t done = 0; done < frames;) {
            std::size_t const n = std::min(frames - done, kFillFrames);
            auto const pulled = std::span(m_scratch).first(2 * n);
            core->pull(pulled);
            for (std::size_t f = 0; f < n; ++f)
                write_frame(out + (done + f) * channels, channels, to_float(pulled[2 * f]), to_float(pulled[2 * f + 1]));
            done += n;
        }
        return;
    }
    double const step = static_cast<double>(kSoundRate) / static_cast<double>(rate);
    // The frames of a run whose pulls stay inside the held storage: a run
    // passes at most `whole_step` source frames a frame, and leaves two frames
    // and a pulled block's worth behind.
    double const whole_step = std::ceil(step);
    double const room = static_cast<double>(kResampleFrames - 4 - kResampleBlock / 2);
    std::size_t const run = whole_step <= room ? std::min(kFillFrames, quelvara_base::saturate_cast<std::size_t>(std::floor(room / whole_step))) : 0;
    if (run == 0) {
        // A device rate far below any real one: silence rather than storage.
        std::fill(out, out + frames * channels, 0.0f);
        return;
    }
    for (std::size_t done = 0; done < frames;) {
        std::size_t const n = std::min(frames - done, run);
        for (std::size_t f = done; f < done + n; ++f) {
            auto const i = static_cast<std::size_t>(m_position);
            while (m_buffer.size() < 2 * i + 4) {
                std::size_t const end = m_buffer.size();
                m_buffer.resize(end + kResampleBlock);
                core->pull(std::span(m_buffer).subspan(end));
            }
            float const t = static_cast<float>(m_position - static_cast<double>(i));
            float const left = (1.0f - t) * to_float(m_buffer[2 * i]) + t * to_float(m_buffer[2 * i + 2]);
            float const right = (1.0f - t) * to_float(m_buffer[2 * i + 1]) + t * to_float(m_buffer[2 * i + 3]);
            write_frame(out + f * channels, channels, left, right);
            m_position += step;
        }
        std::size_t const passed = std::min(static_cast<std::size_t>(m_position), m_buffer.size() / 2);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(2 * passed));
        m_position -= static_cast<double>(passed);
        done += n;
    }
}

std::unique_ptr<audio_out::Stream> start_sound(quelvara4_engine::sound::CorePtr core)
{
    auto fill = std::make_shared<AudioFill>(std::move(core));
    return audio_out::start_config(
        [fill](float* out, std::size_t samples, std::uint32_t rate, std::uint16_t channels) { (*fill)(out, samples, rate, channels); },
        kSoundRate, nullptr);
}

std::unique_ptr<audio_out::Stream> start_sound(quelvara4_engine::sound::Sounds& sounds)
{
    auto stream = start_sound(sounds.core());
    if (stream)
        sounds.set_clocked(false);
    return stream;
}

} // namespace quelvara_app::q4
