// Tokens of Lua source: kinds, positions, display texts and the reserved words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brinevm::compiler {

// Token kinds in declaration order: the 21 reserved words first.
enum class TokenKind : std::uint8_t {
    And, Break, Do, Else, ElseIf, End, False, For, Function, If, In, Local, Nil, Not, Or, Repeat, Return, Then,
    True, Until, While,
    Concat, Dots, Eq, Ge, Le, Ne, Number, Name, String, Char, Eof,
};

// A source position, both counted from 1.
struct Span {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

struct Token {
    TokenKind kind = TokenKind::Eof;
    double number = 0;   // Number
    std::string text;    // Name (the name) and String (the bytes)
    unsigned char ch = 0; // Char

    static Token of(TokenKind k) { return Token { k, 0, {}, 0 }; }
    static Token character(unsigned char c) { return Token { TokenKind::Char, 0, {}, c }; }
    bool operator==(Token const& o) const;
    bool is_char(char c) const { return kind == TokenKind::Char && ch == static_cast<unsigned char>(c); }
};

// The display text of a token in "expected" messages.
std::string token2str(Token const& t);
// The token as quoted in a "near" part, without the quotes.
std::string txt_token(Token const& t);
// The reserved-word kind of a name, or none.
std::optional<TokenKind> lookup_keyword(std::string_view name);

} // namespace brinevm::compiler
