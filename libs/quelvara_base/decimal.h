// Strict decimal numbers as the program's own files and names write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvara_base {

// An optional '+', then one or more digits, with a value up to `max`; none
// for anything else (no white space, no other sign, no overflow).
constexpr std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max)
            return std::nullopt;
    }
    return value;
}

} // namespace quelvara_base
