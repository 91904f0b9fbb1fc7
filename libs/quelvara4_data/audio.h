// Sound files of game 4's 3D edition (also read by game 5's player): the
// RIFF WAVE header walk and whole-file Ogg Vorbis decoding.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quelvara4_data::audio {

struct WavInfo {
    std::uint64_t data_offset = 0;     // first byte of the data chunk's body
    std::uint64_t data_length = 0;     // its declared size
    std::uint32_t sample_rate = 0;
    std::uint16_t format_tag = 0;      // 1 is integer PCM (not tested here)
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    friend bool operator==(WavInfo const&, WavInfo const&) = default;
};

struct AudioError {
    std::string message;
    friend bool operator==(AudioError const&, AudioError const&) = default;
};

struct Decoded {
    std::vector<std::int16_t> samples; // interleaved by channel
    std::uint8_t channels = 0;
    std::uint32_t sample_rate = 0;
};

std::expected<WavInfo, AudioError> wav_info(std::span<const std::uint8_t> file);
std::expected<Decoded, AudioError> decode_vorbis(std::span<const std::uint8_t> file);

} // namespace quelvara4_data::audio
