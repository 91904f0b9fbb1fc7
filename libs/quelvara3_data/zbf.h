// Game 3's depth buffers (".zbf"): one 4-byte depth value per pixel of a
// pre-rendered picture, against which the unicorn board draws its pieces.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara3_data::zbf {

enum class ZbfError : std::uint8_t {
    Truncated, // the data ends inside the header or before the last depth value
    TooLarge,  // width × height × 4 does not fit in the address range
};

std::string_view message(ZbfError error);

// The header is 36 bytes: 28 unread bytes, the width and the height (u32
// little-endian); the depth values follow, width × height of them.
inline constexpr std::size_t kHeaderSize = 36;

struct Zbf {
    std::vector<std::array<std::uint8_t, 4>> depths; // width × height values in file order, copied
    std::array<std::uint8_t, 32> header {};          // the first 32 bytes: the width is the last four
    std::uint32_t height = 0;

    // Bytes after the last depth value are ignored.
    static std::expected<Zbf, ZbfError> parse(std::span<const std::uint8_t> data);

    std::uint32_t width() const;
};

} // namespace quelvara3_data::zbf
