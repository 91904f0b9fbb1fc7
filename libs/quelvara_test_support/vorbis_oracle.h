// Makes Ogg Vorbis files with oggenc from generated sound and decodes them with oggdec, for the tests and the benchmark.
#pragma once

#include "quelvara_testing.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vorbis_oracle {

using namespace quelvara_testing;

// A second or two of music-like sound: a few drifting partials, a beat and
// some noise, different in each channel.
inline std::vector<std::int16_t> make_pcm(std::size_t channels, std::uint32_t rate, double seconds, std::uint32_t seed)
{
    std::size_t frames = std::size_t(seconds * rate);
    std::vector<std::int16_t> pcm(frames * channels);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (std::size_t f = 0; f < frames; ++f) {
        double t = double(f) / rate;
        for (std::size_t c = 0; c < channels; ++c) {
            double base = 110.0 * (1 + c) * (1 + 0.5 * std::sin(0.7 * t + seed));
            double v = 0.3 * std::sin(2 * M_PI * base * t) + 0.15 * std::sin(2 * M_PI * base * 2.01 * t) +
                0.08 * std::sin(2 * M_PI * std::min(rate * 0.4, 3000.0 + 500 * c) * t);
            double beat = std::fmod(t * 4, 1.0);
            noise = noise * 1664525u + 1013904223u;
            double n = (double(noise >> 8) / double(1 << 24) - 0.5);
            v += beat < 0.05 ? 0.4 * n : 0.03 * n;
            pcm[f * channels + c] = std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 30000));
        }
    }
    return pcm;
}

// Encodes raw PCM with oggenc; the path of the file made.
inline bool encode(TempDir const& dir, std::string const& name, std::vector<std::int16_t> const& pcm, std::size_t channels,
                   std::uint32_t rate, int quality)
{
    auto raw = dir / (name + ".raw");
    write_file(raw, std::span(reinterpret_cast<std::uint8_t const*>(pcm.data()), pcm.size() * 2));
    std::string cmd = "oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " + std::to_string(rate) + " -q " +
        std::to_string(quality) + " --serial " + std::to_string(1000 + quality * 7 + int(rate % 97)) + " -o " +
        shell_quote((dir / name).string()) + " " + shell_quote(raw.string()) + " 2>&1";
    return run(cmd).exit_code == 0;
}

// Decodes with oggdec into signed 16-bit little-endian samples.
inline std::vector<std::int16_t> oggdec(TempDir const& dir, std::string const& name)
{
    auto out = dir / (name + ".dec");
    auto result = run("oggdec -Q -R -b 16 -o " + shell_quote(out.string()) + " " + shell_quote((dir / name).string()) + " 2>&1");
    if (result.exit_code != 0)
        return {};
    auto bytes = read_file(out);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

} // namespace vorbis_oracle
