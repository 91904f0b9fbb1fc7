// The conditions of game 1's scripts: "(name=3)&(INVENT12=1)|(vue>100)",
// read strictly left to right from a section's entry line; and the parser
// of their Set commands "/Set(name=value)".
#pragma once

#include "quelvara_engine/game1/con_vars.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>

namespace quelvara_engine::con_script {

// The value of a variable given its full (lower-case) name.
using Lookup = std::function<std::int32_t(std::string_view)>;

// The evaluator's 16-byte name buffer; a caller that keeps one across calls
// lets the bytes of a longer, earlier name stay behind a shorter one.
using NameBuffer = std::array<std::uint8_t, 16>;

// Told each name that the names file does not list (as the script wrote
// it, raised to upper case), before the lookup fails as it always does.
using UnknownName = std::function<void(std::string_view)>;

// Whether the condition that starts at `pos` of `text` holds.
bool evaluate(ConVariableNames const& names, Lookup const& lookup, std::span<const std::int32_t> inventory,
    std::string_view text, std::size_t pos, NameBuffer* buffer = nullptr, UnknownName const& unknown = {});

// A parsed Set command.
struct ParsedSet {
    std::string name;               // full lower-case name; empty for an inventory command
    std::optional<std::string> arg; // "changewam"'s text argument
    bool is_invent = false;         // "INVENT" + object number
    std::int32_t object = 0;
    std::int32_t invent_value = 0;
    std::int32_t value = 0;
    std::int32_t op_pos = 0;
    std::int32_t value_pos = 0;
};

// The Set command at `position` of `text` ("/Set(name=value)"): none for a
// name the names file does not know (logged) or a value without digits.
std::optional<ParsedSet> parse_con_set(ConVariableNames const& names, std::string_view text, std::size_t position,
    UnknownName const& unknown = {});

} // namespace quelvara_engine::con_script
