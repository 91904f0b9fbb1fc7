// Game 2's animated sprites (SPW): per frame up to six run-length coded
// pictures, one per face of the panorama cube, drawn into 512 x 512 RGB565 faces.
#pragma once

#include "quelvara2_data/spr.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara2_data::spw {

enum class Error {
    Truncated,  // no room for the flags, the palette or the frame count
    WrongMagic, // a "SPWZELK" file, not a game-2 animated sprite
    FramesCut,  // the frame table, a frame's face table, a face's header, row table or a row runs past the end
};
std::string_view message(Error error);

inline constexpr std::size_t kFaceSize = 512;
inline constexpr std::size_t kFacePixels = kFaceSize * kFaceSize;
inline constexpr std::size_t kFaces = 6;

// Bits of an animated sprite's flags.
inline constexpr std::uint16_t kFlagSkippedBlock = 0x8;
inline constexpr std::uint16_t kFlagPalette = 0x4;
inline constexpr std::uint16_t kFlagIndexed = 0x40;
inline constexpr std::uint16_t kFlagNotDrawn = 0x200;

// The tables translucent pixels scale the background with: by (level, byte),
// each component scaled by (32 - level) / 32 and left at its place in an RGB565 word.
struct Blend {
    std::vector<std::uint32_t> blue;   // [level * 256 + (dst & 0xFF)]
    std::vector<std::uint32_t> green;  // [level * 256 + ((dst >> 5) & 0xFF)]
    std::vector<std::uint32_t> red;    // [level * 256 + (dst >> 8)]

    static Blend rgb565();
};

// A face picture's placement.
struct FaceBox {
    std::uint16_t width;
    std::uint16_t rows;
    std::uint16_t x;  // first column on the face
    std::uint16_t y;  // first row on the face
};

class Spw {
public:
    static std::expected<Spw, Error> parse(std::span<const std::uint8_t> bytes);

    // FramesCut when the frame table, a frame's six face offsets, a listed
    // face's header or row table, or a row's runs need bytes past the end
    // (the file was cut short); faces whose rows share their bytes too much
    // to be walked cheaply are taken as whole, so that no good file is
    // ever refused.
    std::expected<void, Error> check_whole() const;

    std::uint16_t flags() const { return m_flags; }
    std::span<const std::uint16_t> palette() const { return m_palette; }
    std::span<const std::uint8_t> data() const { return m_data; }

    // The frame count, 0 when it cannot be read.
    std::int16_t frame_count() const;

    std::optional<FaceBox> face_box(std::int32_t frame, std::uint32_t face) const;

    // Draws a face picture into a 512-wide target of at least 512 x 512
    // pixels; the clip is cut to the face.
    bool draw(std::int32_t frame, std::uint32_t face, std::span<std::uint16_t> target, spr::Clip clip,
        Blend const& blend) const;

private:
    // The position of a face picture's header, when it lies inside the data.
    std::optional<std::size_t> face_at(std::int32_t frame, std::uint32_t face) const;
    void convert_colours();

    std::vector<std::uint8_t> m_data;  // the file, with its direct colours turned into RGB565
    std::vector<std::uint16_t> m_palette;
    std::size_t m_count_at = 0;  // position of the frame count
    std::uint16_t m_flags = 0;
};

} // namespace quelvara2_data::spw
