// Reading the depth buffers of game 3.
#include "quelvara3_data/zbf.h"

#include "quelvara_base/byte_reader.h"

#include <algorithm>
#include <limits>

namespace quelvara3_data::zbf {

namespace {

// The width occupies bytes 28 to 31, the end of the 32 header bytes that are kept, so width() can
// read it again later. The height starts at 32, past that copy, and is stored on its own.
constexpr std::size_t kWidthAt = 28;
constexpr std::size_t kHeightAt = 32;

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
    auto const width = quelvara_base::read_u32le(data, kWidthAt);
    auto const height = quelvara_base::read_u32le(data, kHeightAt);
    if (data.size() < kHeaderSize || !width || !height)
        return std::unexpected(ZbfError::Truncated);
    // Widened before multiplying: 65536 × 65536 would come out as 0 in 32 bits.
    std::uint64_t const n = std::uint64_t(*width) * *height;
    // 4 × n and 4 × n + 37 must not wrap in 64 bits, and the values must be
    // addressable before they are compared with what the data holds.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (n > kMax / 4 || 4 * n > kMax - 37 || 4 * n > std::numeric_limits<std::size_t>::max() - kHeaderSize)
        return std::unexpected(ZbfError::TooLarge);
    std::uint64_t const bytes = 4 * n;
    // The header size was tested above, so this subtraction cannot wrap. A 2 × 3 picture needs 24
    // bytes here, 60 in all.
    if (data.size() - kHeaderSize < bytes)
        return std::unexpected(ZbfError::Truncated);
    Zbf out;
    std::copy_n(data.begin(), out.header.size(), out.header.begin());
    out.height = *height;
    // The allocation follows the length test, so a header that claims a huge picture never
    // reserves more than the data holds.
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
    return quelvara_base::read_u32le(header, kWidthAt).value_or(0);
}

} // namespace quelvara3_data::zbf
