// The six cube faces of a view's panorama, read from the first six frames of
// its 512×512 HNM6 warp film.
#pragma once

#include "quelvara_codecs/decode_error.h"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quelvara2_engine::warp {

inline constexpr std::size_t kWarpFaceSide = 512;

// Which face each of the first six frames holds.
inline constexpr std::array<std::size_t, 6> kFrameFace = { 1, 3, 0, 4, 5, 2 };

using Faces = std::array<std::vector<std::uint16_t>, 6>;
using Faces32 = std::array<std::vector<std::uint32_t>, 6>;

// The faces in the renderer's order; the codec's error for a bad film,
// InvalidFileHeader for a film that is not 512×512, NoVideo for one of fewer
// than six frames.
std::expected<Faces, quelvara_codecs::DecodeError> faces_from_hnm(std::span<const std::uint8_t> film);
// The same faces decoded into `faces`, whose vectors keep their memory (the
// faces of a view no longer shown), so that a view's entry writes no fresh
// pages; what `faces` holds after an error is not to be used.
std::expected<void, quelvara_codecs::DecodeError> faces_from_hnm_into(std::span<const std::uint8_t> film, Faces& faces);
// The same faces decoded to XRGB pixels, as the HNM6 decoder delivers them
// (game 3's 32-bit screens).
std::expected<Faces32, quelvara_codecs::DecodeError> faces_from_hnm32(std::span<const std::uint8_t> film);

} // namespace quelvara2_engine::warp
