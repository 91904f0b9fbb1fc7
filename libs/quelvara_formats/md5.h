// MD5 digests as the build and edition tables of games 2 and 3 write them:
// 16 bytes, shown as 32 lower-case hexadecimal digits.
#pragma once

#include "quelvara_base/byte_reader.h"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quelvara_formats::md5 {

using quelvara_base::Bytes;
using Md5 = std::array<std::uint8_t, 16>;

enum class Md5Error : std::uint8_t {
    NotHexDigest, // not 32 hexadecimal digits
};

std::string_view message(Md5Error error);

// The MD5 digest of the bytes.
Md5 digest(Bytes bytes);

// Two lower-case hexadecimal digits a byte.
std::string hex(Bytes bytes);

// A digest written as 32 hexadecimal digits of either case.
std::expected<Md5, Md5Error> from_hex(std::string_view text);

} // namespace quelvara_formats::md5
