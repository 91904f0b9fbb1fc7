// The Lua lexer: source bytes to tokens, with the lexical errors of the reference compiler.
#pragma once

#include "brinevm/compiler/token.h"
#include "brinevm/error.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brinevm::compiler {

struct Scanned {
    Token token;
    Span span;
};

class Lexer {
public:
    // Gives the next piece of a source read bit by bit: the bytes, nothing at
    // the end of the input, or the reader's error.
    using Reader = std::function<LuaResult<std::optional<std::string>>()>;

    // A lexer over a complete source text. A first line starting with "#" is
    // skipped through its line break.
    Lexer(std::string_view source, std::string chunk_name);
    // A lexer over a first piece (possibly empty) that asks the reader for
    // more whenever it has consumed the text in hand, so a bad source stops
    // being read at its first error.
    // A reader's error ends the input and is the error of the next token. A
    // first line starting with "#" is skipped only when asked.
    Lexer(std::string first_piece, Reader reader, std::string chunk_name, bool skip_hash_line);

    // The next token, or a lexical error.
    LuaResult<Scanned> scan();
    // Scans one token ahead into the lookahead slot (once) and shows it.
    LuaResult<Token const*> lookahead();
    // Empties the lookahead slot, giving its token when it held one.
    std::optional<Scanned> take_lookahead();

    std::uint32_t line() const { return m_line; }
    std::string const& chunk_name() const { return m_chunk_name; }
    // The source text of the last number or string token.
    std::string const& last_token_text() const { return m_last_text; }

    // A syntax error at the current line, with " near '<near>'" when given.
    LuaError error(std::string_view message, std::optional<std::string_view> near) const;

private:
    int peek(std::size_t ahead = 0) const
    {
        return m_pos + ahead < m_src.size() ? static_cast<unsigned char>(m_src[m_pos + ahead]) : peek_more(ahead);
    }
    // Past the text in hand: asks the reader for more (when there is one).
    int peek_more(std::size_t ahead) const;
    void skip_hash_line();
    LuaResult<Scanned> scan_token();
    // Steps past the byte in hand. As in the reference lexer, the reader is
    // asked for more as soon as the last byte in hand is consumed, not when
    // the next one is first looked at: a reader is called exactly as often.
    void consume()
    {
        if (++m_pos == m_src.size() && m_reader) [[unlikely]]
            (void)peek_more(0);
    }
    void advance()
    {
        consume();
        ++m_column;
    }
    bool at_newline() const { return peek() == '\n' || peek() == '\r'; }
    void skip_newline();
    // Level of a long bracket at the current "[": n >= 0, -1 plain "[", -2 "[=" without a second "[".
    int long_bracket_level() const;
    LuaResult<std::string> read_long(int level, bool comment, std::size_t start);
    LuaResult<Token> read_string(char quote, std::size_t start);
    LuaResult<Token> read_number(std::size_t start);

    // The text read so far: grown by the reader's pieces as the scan needs
    // them (peeking is const to the scan, so these two are mutable).
    mutable std::string m_src;
    mutable Reader m_reader;
    mutable std::optional<LuaError> m_reader_error;
    std::size_t m_pos = 0;
    std::uint32_t m_line = 1;
    std::uint32_t m_column = 1;
    std::string m_chunk_name;
    std::string m_last_text;
    std::optional<Scanned> m_ahead;
};

} // namespace brinevm::compiler
