// Small sound files for the sound-channel tests: 16-bit WAVE files written
// here (with fields that can lie), Ogg Vorbis through oggenc, and a game
// folder in memory holding them.
#pragma once

#include "quelvara4_data/files.h"
#include "quelvara_data/files.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q4sound {

struct WavFields {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    // The data chunk's declared size; the true size when absent.
    std::optional<std::uint32_t> declared = std::nullopt;
};

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// RIFF, WAVE, a 16-byte "fmt " chunk and the data chunk.
inline std::vector<std::uint8_t> wav(std::vector<std::int16_t> const& samples, WavFields f = {})
{
    std::vector<std::uint8_t> out { 'R', 'I', 'F', 'F' };
    auto const data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    put32(out, 36 + data_bytes);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32(out, 16);
    put16(out, f.format);
    put16(out, f.channels);
    put32(out, f.rate);
    put32(out, f.rate * f.channels * 2);
    put16(out, f.channels * 2);
    put16(out, f.bits);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    put32(out, f.declared.value_or(data_bytes));
    for (auto s : samples)
        put16(out, static_cast<std::uint16_t>(s));
    return out;
}

// A mono tone of `frames` frames.
inline std::vector<std::int16_t> tone(std::size_t frames, std::size_t channels = 1)
{
    std::vector<std::int16_t> out(frames * channels);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>((i * 523) % 4000 - 2000);
    return out;
}

// The game folder in memory over the given files (a "Texts/en.xml" is added
// so that the folder has a language).
inline quelvara4_data::files::Q4Files folder(std::map<std::string, std::vector<std::uint8_t>> files)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    mem->insert("Texts/en.xml", { '<', 'x', '/', '>' });
    for (auto& [path, bytes] : files)
        mem->insert(path, std::move(bytes));
    return quelvara4_data::files::Q4Files(mem);
}

} // namespace q4sound
