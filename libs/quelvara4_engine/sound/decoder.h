// A sound file read a quarter of a second at a time for the 3D edition's
// streams: Ogg Vorbis through the streaming decoder, or 16-bit PCM WAVE.
#pragma once

#include "quelvara4_data/files.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

namespace quelvara4_engine::sound {

enum class DecoderError : std::uint8_t {
    Unreadable,   // the file cannot be read
    NotVorbis,    // an ".ogg" file the Vorbis reader refuses
    NotWave,      // no RIFF WAVE header or chunks
    NotPcm16,     // a WAVE file that is not 16-bit integer PCM
    Channels,     // neither one nor two channels
    Rate,         // 0 Hz, or above the highest rate taken
};

std::string_view message(DecoderError error);

// The highest rate a sound may have: beyond it a quarter-second chunk would
// be large for nothing, since the mixer plays at most four input frames an
// output frame.
inline constexpr std::uint32_t kMaxSoundRate = 384000;

class Decoder {
public:
    // Reads the file whole; ".ogg" (any case) opens the Vorbis reader on its
    // first stream, anything else must be a 16-bit PCM WAVE file. One or two
    // channels, 1 to 384,000 Hz.
    static std::expected<Decoder, DecoderError> open(quelvara4_data::files::Q4Files const& files, std::string_view path);

    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    ~Decoder();

    // The next quarter of a second (rate / 4 frames), interleaved; fewer at
    // the end, empty once the file has ended.
    std::vector<std::int16_t> chunk();

    std::uint16_t channels() const;
    std::uint32_t rate() const;

    struct State;

private:
    explicit Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The frames of one chunk: integer division of channels × rate / 2 by
// 2 × channels.
std::size_t chunk_frames(std::uint16_t channels, std::uint32_t rate);

} // namespace quelvara4_engine::sound
