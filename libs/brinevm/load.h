// Loading a chunk: source text, Lua 5.1 or Lua 5.0 binary, chosen by its first bytes.
#pragma once

#include "brinevm/error.h"
#include "brinevm/proto.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace brinevm {

// Compiles source text or reads a precompiled chunk into a prototype tree
// whose string constants are still pending; touches no state. A first line
// starting with "#" is set aside. `lua50_for` asks the source compiler for
// the Lua 5.0 for-loop forms.
LuaResult<ProtoRef> compile_or_undump_in(std::span<const std::uint8_t> bytes, std::string_view chunk_name, bool lua50_for);

} // namespace brinevm
