// Display texts of tokens and the reserved-word lookup.
#include "brinevm/compiler/token.h"

#include "brinevm/value.h"

#include "quelvara_base/text.h"

#include <array>
#include <fmt/format.h>

namespace brinevm::compiler {

namespace {

// Display texts of tokens and the reserved-word lookup both read one table indexed by TokenKind,
// so its entries must stay in the order of the enum. The empty entry sits at Char, whose text
// token2str builds from the byte. txt_token shows what a name, string or number holds and leaves
// the other kinds to token2str.
constexpr std::array<std::string_view, 32> kTokenTexts = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in", "local", "nil", "not", "or",
    "repeat", "return", "then", "true", "until", "while", "..", "...", "==", ">=", "<=", "~=", "<number>", "<name>",
    "<string>", "", "<eof>",
};

} // namespace

bool Token::operator==(Token const& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case TokenKind::Number: return number == o.number;
    case TokenKind::Name:
    case TokenKind::String: return text == o.text;
    case TokenKind::Char: return ch == o.ch;
    default: return true;
    }
}

std::string token2str(Token const& t)
{
    if (t.kind != TokenKind::Char)
        return std::string(kTokenTexts[static_cast<std::size_t>(t.kind)]);
    // Control bytes show as their number, so a newline gives "char(10)".
    if (t.ch < 32 || t.ch == 127)
        return fmt::format("char({})", t.ch);
    if (t.ch < 128)
        return std::string(1, static_cast<char>(t.ch));
    // Bytes 128 to 255 show as the characters U+0080 to U+00FF.
    std::string s;
    // A two-byte UTF-8 sequence: byte 0xE9 gives 0xC3, then 0xA9.
    s += static_cast<char>(0xC0 | (t.ch >> 6));
    s += static_cast<char>(0x80 | (t.ch & 0x3F));
    return s;
}

std::string txt_token(Token const& t)
{
    switch (t.kind) {
    case TokenKind::Name: return t.text;
    case TokenKind::String: return quelvara_base::utf8_lossy(t.text);
    case TokenKind::Number: return format_number(t.number);
    default: return token2str(t);
    }
}

std::optional<TokenKind> lookup_keyword(std::string_view n)
{
    // Reserved words have 2 to 6 or 8 bytes; others are rejected at once.
    if (n.size() < 2 || n.size() > 8 || n.size() == 7)
        return std::nullopt;
    // Stopping at While, the last reserved word, keeps names from matching operator texts or
    // placeholders further on in the table.
    for (std::size_t k = 0; k <= static_cast<std::size_t>(TokenKind::While); ++k)
        if (kTokenTexts[k] == n)
            return static_cast<TokenKind>(k);
    return std::nullopt;
}

} // namespace brinevm::compiler
