// The code generator: syntax trees to Lua 5.1 function prototypes, and the source compiler's entry point.
#pragma once

#include "brinevm/compiler/ast.h"
#include "brinevm/compiler/lexer.h"
#include "brinevm/error.h"
#include "brinevm/proto.h"

#include <string>
#include <string_view>

namespace brinevm::compiler {

// Register and constant limits of one function.
inline constexpr unsigned kMaxRegisters = 250;
inline constexpr std::uint32_t kMaxConstants = 262144;
inline constexpr unsigned kMaxLocals = 200;
inline constexpr unsigned kMaxUpvalues = 60;

// Compiles a parsed chunk. With `lua50_loops` the for statements get the
// Lua 5.0 semantics (one loop variable for all passes).
LuaResult<ProtoRef> generate(ast::Block const& chunk, std::string chunk_name, bool lua50_loops);

// Parses and compiles source text: the entry for every source chunk.
LuaResult<ProtoRef> compile_lua50(std::string_view source, std::string chunk_name, bool lua50_loops);
// The same over a lexer that may read its source bit by bit.
LuaResult<ProtoRef> compile_with_lexer(Lexer& lexer, bool lua50_loops);

} // namespace brinevm::compiler
