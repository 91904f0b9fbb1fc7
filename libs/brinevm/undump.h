// Reading Lua 5.1 binary chunks, checking their code, and loading them as closures.
#pragma once

#include "brinevm/error.h"
#include "brinevm/proto.h"
#include "brinevm/value.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace brinevm {

class LuaState;

// Reads a chunk (little-endian, 4-byte ints, 8-byte sizes and numbers) into
// a prototype tree whose string constants are still pending. Errors are
// syntax errors "<name>: <reason> in precompiled chunk".
LuaResult<ProtoRef> undump(std::span<const std::uint8_t> bytes, std::string_view chunk_name);

// Checks code before it runs: registers within the frame, constant,
// upvalue and prototype indexes within their lists, jump targets inside the
// code, the words that instructions read after themselves present. The
// reason of a failure, or nothing.
std::optional<std::string> check_code(Proto const& p);
// The same, allowing the Lua 5.0 instructions of translated Lua 5.0 chunks.
std::optional<std::string> check_code(Proto const& p, bool lua50_opcodes);
// The check over a prototype and every nested one.
std::optional<std::string> check_code_tree(Proto const& p, bool lua50_opcodes = false);

// Interns the pending string constants of a tree into the state (copying
// prototypes that are shared before changing them).
void patch_string_constants(LuaState& L, ProtoRef& p);

// Reads, checks and interns a chunk and returns a new closure over the
// globals, with its declared upvalues present and nil.
LuaResult<Val> load_precompiled(LuaState& L, std::span<const std::uint8_t> bytes, std::string_view chunk_name);

} // namespace brinevm
