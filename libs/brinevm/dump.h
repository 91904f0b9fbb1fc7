// Writing prototype trees as Lua 5.1 binary chunks.
#pragma once

#include "brinevm/proto.h"
#include "brinevm/string.h"
#include "brinevm/value.h"

#include <cstdint>
#include <vector>

namespace brinevm {

// Writes the chunk. String constants come from `strings` when given (live
// references), else from the prototype's pending entries. `strip` leaves out
// line information, local variables and upvalue names.
std::vector<std::uint8_t> dump(Proto const& main, Arena<LuaString> const* strings, bool strip);

} // namespace brinevm
