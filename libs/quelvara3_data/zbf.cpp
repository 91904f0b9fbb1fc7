// Reading the depth buffers of game 3.
#include "quelvara3_data/zbf.h"

#include <algorithm>
#include <limits>

namespace quelvara3_data::zbf {

namespace {

std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at)
{
    return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
}

} // namespace

std::string_view message(ZbfError error)
{
    switch (error) {
    case ZbfError::Truncated:
        return "zbf: the data ends early";
    case ZbfError::TooLarge:
        return "zbf: the picture is too large";
    }
    return "zbf: unknown error";
}

std::expected<Zbf, ZbfError> Zbf::parse(std::span<const std::uint8_t> data)
{
    if (data.size() < kHeaderSize)
        return std::unexpected(ZbfError::Truncated);
    std::uint64_t const n = std::uint64_t(u32_at(data, 28)) * u32_at(data, 32);
    // 4 × n and 4 × n + 37 must not wrap in 64 bits, and the values must be
    // addressable before they are compared with what the data holds.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (n > kMax / 4 || 4 * n > kMax - 37 || 4 * n > std::numeric_limits<std::size_t>::max() - kHeaderSize)
        return std::unexpected(ZbfError::TooLarge);
    std::uint64_t const bytes = 4 * n;
    if (data.size() - kHeaderSize < bytes)
        return std::unexpected(ZbfError::Truncated);
    Zbf out;
    std::copy_n(data.begin(), out.header.size(), out.header.begin());
    out.height = u32_at(data, 32);
    out.depths.resize(static_cast<std::size_t>(n));
    auto const* at = data.data() + kHeaderSize;
    for (auto& value : out.depths) {
        std::copy_n(at, 4, value.begin());
        at += 4;
    }
    return out;
}

std::uint32_t Zbf::width() const
{
    return u32_at(header, 28);
}

} // namespace quelvara3_data::zbf
