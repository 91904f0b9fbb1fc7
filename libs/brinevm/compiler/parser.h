// The Lua parser: tokens to a syntax tree, with the reference compiler's syntax errors and nesting limits.
#pragma once

#include "brinevm/compiler/ast.h"
#include "brinevm/compiler/lexer.h"
#include "brinevm/error.h"

#include <string_view>

namespace brinevm::compiler {

// Nesting of blocks and sub-expressions.
inline constexpr std::uint32_t kMaxSyntaxLevels = 200;
inline constexpr std::uint32_t kMaxParserLocals = 200;
inline constexpr std::uint32_t kMaxParserUpvalues = 60;
// Depth of operator and suffix chains (a + b + c ..., a.b.c ...), which the
// parser builds without recursing but the code generator walks recursively.
inline constexpr std::uint32_t kMaxChainDepth = 2000;

// Parses a whole source text into the main block, or the first syntax error.
LuaResult<ast::Block> parse(std::string_view source, std::string chunk_name);
// The same over a lexer that may read its source bit by bit.
LuaResult<ast::Block> parse_lexer(Lexer& lexer);

} // namespace brinevm::compiler
