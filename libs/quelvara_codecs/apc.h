// APC sound: IMA ADPCM behind a 32-byte header. Games 1 to 3 decode their
// sounds with `decode_apc`; game 2 streams its music with the decoder state.
#pragma once

#include "quelvara_codecs/decode_error.h"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quelvara_codecs::apc {

inline constexpr std::size_t kHeaderSize = 32;

// The 32-byte header: "ZELK_APC", version "1.20", then these fields.
struct ApcHeader {
    std::uint32_t samples = 0;        // sample count per channel
    std::uint32_t rate = 0;           // sample rate in Hz
    std::int32_t left_predictor = 0;  // initial predictor of the first channel
    std::int32_t right_predictor = 0; // initial predictor of the second channel
    bool stereo = false;              // bit 0 of byte 28

    // `Truncated` below 32 bytes, `NotApc` for another magic or version.
    static std::expected<ApcHeader, DecodeError> parse(std::span<const std::uint8_t> bytes);

    // The samples of both channels, one after the other, two a byte.
    std::uint64_t total_samples() const { return std::uint64_t(samples) * (stereo ? 2 : 1); }
    // Whether `data_bytes` after the header hold every sample counted. The
    // last byte of an odd count may hold one, so a file that lacks only
    // that half byte is whole.
    bool holds_all(std::uint64_t data_bytes) const { return data_bytes >= total_samples() / 2; }
};

// True when the bytes begin with the APC magic and version.
bool has_apc_magic(std::span<const std::uint8_t> bytes);

// One channel's IMA ADPCM state.
struct ApcChannel {
    std::uint8_t step_index = 0; // 0 … 88
    std::int32_t predictor = 0;  // a 32-bit sum, never clamped
    std::int32_t step = 7;       // the step table's value at the step index
};

// Decodes one 4-bit code into a channel and returns the sample (the
// predictor's low 16 bits). Game 1's music ring decodes its stream with it.
std::int16_t decode_nibble(ApcChannel& channel, unsigned code);

// The decoder state; its users set the fields directly.
struct ApcDecoder {
    ApcChannel left;
    ApcChannel right;
    std::uint8_t stereo = 2; // 0 mono, 1 stereo, 2 no header read yet (sound tracks)

    // Both step indices 0, predictors and stereo flag from the header.
    static ApcDecoder start(ApcHeader const& header);
    // A decoder at a stored mark; step indices above 88 (read as unsigned) become 88.
    static ApcDecoder resume(std::uint8_t stereo, std::int32_t left_predictor, std::int32_t right_predictor,
        std::int32_t left_index, std::int32_t right_index);

    // Appends two samples a byte: high nibble first; in stereo the high
    // nibble is the left channel's and the low nibble the right's.
    void decode(std::span<const std::uint8_t> data, std::vector<std::int16_t>& samples);
};

// A whole decoded sound.
struct DecodedSound {
    std::vector<std::int16_t> samples; // interleaved by channel
    std::uint32_t rate = 0;
    std::uint16_t channels = 1;
};

// Decodes a whole APC file. A data part shorter than the header says gives
// fewer samples, not an error.
std::expected<DecodedSound, DecodeError> decode_apc(std::span<const std::uint8_t> bytes);

} // namespace quelvara_codecs::apc
