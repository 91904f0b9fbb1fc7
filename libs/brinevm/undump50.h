// Reading Lua 5.0 binary chunks and translating their code into this runtime's instruction set.
#pragma once

#include "brinevm/error.h"
#include "brinevm/proto.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace brinevm {

// Reads a Lua 5.0 chunk (little-endian, 4-byte ints, 4- or 8-byte sizes and
// instruction slots, 8-byte numbers) into a prototype tree whose string
// constants are still pending. Every instruction becomes one instruction of
// ours; constants used as operands move to the front when Lua 5.0's wider
// operands reached beyond 255. Errors are syntax errors
// "<name>: <reason> in precompiled chunk".
LuaResult<ProtoRef> undump50(std::span<const std::uint8_t> bytes, std::string_view chunk_name);

// One Lua 5.0 instruction word in our encoding, given the new position of
// every constant; the reason of a failure otherwise.
LuaResult<std::uint32_t> translate50(std::uint32_t word, std::vector<std::uint32_t> const& new_position);

} // namespace brinevm
