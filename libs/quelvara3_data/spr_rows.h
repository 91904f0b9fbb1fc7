// Row helpers that the sprite bank's lookups, conversion and drawing share:
// the 16-bit wrap of a drawing position, the row table and the control-byte
// runs of the older kinds.
#pragma once

#include "quelvara_base/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quelvara3_data::spr {

// A position difference truncated to 16 bits and sign-extended.
constexpr std::int32_t wrap16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Where row `row` of the sprite whose header is at `header` begins, when its
// row-table entry lies inside the data.
inline std::optional<std::size_t> row_data(std::span<const std::uint8_t> data, std::size_t header, std::uint16_t height, std::size_t row)
{
    auto const offset = quelvara_base::read_u32le(data, header + 8 + 4 * row);
    if (!offset)
        return std::nullopt;
    return header + 8 + 4 * std::size_t(height) + *offset;
}

// Control-byte runs: the meaning of a code depends on the previous run.
enum class ControlState : std::uint8_t { Start, Copy, Transparent };

struct ControlRun {
    bool end;
    bool copy;
    std::uint32_t length;
};

constexpr ControlRun next_control_run(ControlState previous, std::uint8_t b)
{
    std::uint32_t const by1 = (b >> 1) + 1u;
    std::uint32_t const by2 = (b >> 2) + 1u;
    switch (previous) {
    case ControlState::Start:
        if (b & 1)
            return { false, false, by1 };
        if ((b & 3) == 2)
            return { false, true, by2 };
        return { true, false, 0 };
    case ControlState::Copy:
        if (b & 1)
            return { false, true, by1 };
        if ((b & 3) == 2)
            return { false, false, by2 };
        return { true, false, 0 };
    case ControlState::Transparent:
        return { false, (b & 1) != 0, by1 };
    }
    return { true, false, 0 };
}

} // namespace quelvara3_data::spr
