// The Lua lexer: names, numbers, short and long strings, comments and operators.
#include "brinevm/compiler/lexer.h"

#include "brinevm/execute.h"

#include "quelvara_base/text.h"

#include <clocale>

namespace brinevm::compiler {

namespace {

// Plain ASCII range tests on the int that peek gives: the end mark -1 and bytes from 128 up match
// none of them, so a non-ASCII byte cannot be part of a name.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }

} // namespace

Lexer::Lexer(std::string_view source, std::string chunk_name)
    : m_src(source)
    , m_chunk_name(std::move(chunk_name))
{
    skip_hash_line();
}

Lexer::Lexer(std::string first_piece, Reader reader, std::string chunk_name, bool skip_hash)
    : m_src(std::move(first_piece))
    , m_reader(std::move(reader))
    , m_chunk_name(std::move(chunk_name))
{
    if (skip_hash)
        skip_hash_line();
}

void Lexer::skip_hash_line()
{
    if (peek() == '#') {
        while (peek() >= 0 && !at_newline())
            consume();
        if (peek() >= 0)
            skip_newline();
        m_column = 1;
    }
}

// Slow path of peek: appends pieces until the wanted byte is in hand. An error, no piece and an
// empty piece all end the input and drop the reader, so it is not called again; only the error is
// kept, for scan to report. Offsets into m_src stay valid when it grows, but a string_view into it
// may not, so take views after the last peek.
int Lexer::peek_more(std::size_t ahead) const
{
    while (m_reader && m_pos + ahead >= m_src.size()) {
        auto piece = m_reader();
        if (!piece || !*piece || (*piece)->empty()) {
            if (!piece)
                m_reader_error = std::move(piece.error());
            m_reader = nullptr;
            break;
        }
        m_src += **piece;
    }
    // Going through unsigned char makes byte 0xFF the value 255, which cannot be mistaken for the
    // end mark -1.
    return m_pos + ahead < m_src.size() ? static_cast<unsigned char>(m_src[m_pos + ahead]) : -1;
}

LuaError Lexer::error(std::string_view message, std::optional<std::string_view> near) const
{
    SyntaxError e;
    e.chunk_name = m_chunk_name;
    // This is the line the scan has reached, so an error inside a token that spans lines names the
    // later line, not the one where it began.
    e.line = m_line;
    e.message = std::string(message);
    if (near) {
        e.message += " near '";
        e.message += *near;
        e.message += "'";
    }
    return LuaError::syn(std::move(e));
}

void Lexer::skip_newline()
{
    int old = peek();
    consume();
    // Two different break bytes in a row ("\r\n" or "\n\r") are one line break; two equal ones
    // ("\n\n") are two and leave the second for the next call.
    if (at_newline() && peek() != old)
        consume();
    ++m_line;
    m_column = 1;
}

int Lexer::long_bracket_level() const
{
    // Looks ahead without consuming. For "[==[" the count stops at i = 3 and gives level 2; "[["
    // gives 0, "[x" gives -1 and "[=x" gives -2.
    std::size_t i = 1;
    while (peek(i) == '=')
        ++i;
    if (peek(i) == '[')
        return static_cast<int>(i - 1);
    return i == 1 ? -1 : -2;
}

// long string: "[" "="* "[" ... "]" "="* "]"
LuaResult<std::string> Lexer::read_long(int level, bool comment, std::size_t start)
{
    for (int i = 0; i < level + 2; ++i)
        advance();
    // A line break right after the opening bracket is counted but left out of the text.
    if (at_newline())
        skip_newline();
    std::string text;
    for (;;) {
        int c = peek();
        if (c < 0)
            return std::unexpected(error(comment ? "unfinished long comment" : "unfinished long string", "<eof>"));
        // Each form of line break enters the text as a single "\n", so the value does not depend
        // on the file's line endings.
        if (c == '\n' || c == '\r') {
            text += '\n';
            skip_newline();
        } else if (c == ']') {
            // Only a "]" with exactly `level` equals signs closes. Otherwise one "]" is taken as
            // text and the scan resumes at the next byte, which may start the real end: at level
            // 1, "]]=]" gives the text "]" and then closes.
            int n = 0;
            while (peek(1 + static_cast<std::size_t>(n)) == '=')
                ++n;
            if (n == level && peek(1 + static_cast<std::size_t>(n)) == ']') {
                for (int i = 0; i < level + 2; ++i)
                    advance();
                break;
            }
            text += ']';
            advance();
        } else if (c == '[' && level == 0 && peek(1) == '[') {
            // Only level 0 is refused, and in comments as well as strings; "[=[ a [[ b ]=]" is
            // accepted.
            return std::unexpected(error("nesting of [[...]] is deprecated", "["));
        } else {
            text += static_cast<char>(c);
            advance();
        }
    }
    // `start` is at the opening bracket, so the kept text includes both delimiters. A comment
    // leaves m_last_text as it was.
    if (!comment)
        m_last_text = quelvara_base::utf8_lossy(std::string_view(m_src).substr(start, m_pos - start));
    return text;
}

// short string: quote { char | escape } quote
LuaResult<Token> Lexer::read_string(char quote, std::size_t start)
{
    advance();
    std::string text;
    // The near text is the opening quote plus the decoded characters, not the source spelling:
    // "\65" shows up as A.
    auto partial = [&] { return quelvara_base::utf8_lossy(std::string(1, quote) + text); };
    for (;;) {
        int c = peek();
        if (c < 0)
            return std::unexpected(error("unfinished string", "<eof>"));
        if (c == '\n' || c == '\r')
            return std::unexpected(error("unfinished string", partial()));
        if (c == quote) {
            advance();
            break;
        }
        if (c != '\\') {
            text += static_cast<char>(c);
            advance();
            continue;
        }
        advance();
        c = peek();
        switch (c) {
        case -1: return std::unexpected(error("unfinished string", "<eof>"));
        case '\n':
        case '\r':
            // An escaped line break is kept as "\n". skip_newline has already moved past it, so
            // `continue` avoids the advance after the switch, which would swallow one more byte.
            text += '\n';
            skip_newline();
            continue;
        case 'a': text += '\a'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'v': text += '\v'; break;
        default:
            if (is_digit(c)) {
                int d = 0;
                // At most three digits are taken, so "\0651" is "A" followed by "1", and "\300" is
                // refused as over 255. The digits are already consumed, hence the `continue`
                // below.
                for (int i = 0; i < 3 && is_digit(peek()); ++i) {
                    d = d * 10 + (peek() - '0');
                    advance();
                }
                if (d > 255)
                    return std::unexpected(error("escape sequence too large", partial()));
                text += static_cast<char>(d);
                continue;
            }
            // A backslash before any other byte yields that byte; this is how quotes and the
            // backslash itself are written.
            text += static_cast<char>(c);
            break;
        }
        advance();
    }
    m_last_text = quelvara_base::utf8_lossy(std::string_view(m_src).substr(start, m_pos - start));
    Token t = Token::of(TokenKind::String);
    t.text = std::move(text);
    return t;
}

// number: { digit | "." } [ ("E" | "e") ["+" | "-"] ] { alnum | "_" }
LuaResult<Token> Lexer::read_number(std::size_t start)
{
    // The run is collected greedily and judged only by the conversion: "3..2" is taken whole and
    // refused as malformed, not read as 3 .. 2.
    while (is_digit(peek()) || peek() == '.')
        advance();
    if (peek() == 'e' || peek() == 'E') {
        advance();
        if (peek() == '+' || peek() == '-')
            advance();
    }
    // Letters stuck to the number belong to it, so "3x" is one malformed number and not a number
    // followed by a name.
    while (is_alnum(peek()))
        advance();
    std::string text = m_src.substr(start, m_pos - start);
    m_last_text = quelvara_base::utf8_lossy(text);
    auto conv = execute::libc_strtod(text);
    if (!conv || conv->second != text.size()) {
        // A locale whose decimal point is not "." reads the text with its own.
        char const* point = std::localeconv()->decimal_point;
        if (point && point[0] && point[0] != '.') {
            // One byte replaces one byte, so the length test against `text` still holds, and the
            // error goes on quoting the source spelling.
            std::string alt = text;
            for (char& ch : alt)
                if (ch == '.')
                    ch = point[0];
            conv = execute::libc_strtod(alt);
        }
        if (!conv || conv->second != text.size())
            return std::unexpected(error("malformed number", m_last_text));
    }
    Token t = Token::of(TokenKind::Number);
    t.number = conv->first;
    return t;
}

LuaResult<Scanned> Lexer::scan()
{
    auto r = scan_token();
    // A failed read looks like the end of input to scan_token, which may then return Eof or an
    // "unfinished" error. The reader's own error wins over either, and stays set for later calls.
    if (m_reader_error)
        return std::unexpected(*m_reader_error);
    return r;
}

LuaResult<Scanned> Lexer::scan_token()
{
    for (;;) {
        while (peek() == ' ' || peek() == '\t' || peek() == '\v' || peek() == '\f')
            advance();
        // Taken again on each pass, after the blanks, so comments and line breaks do not shift the
        // position of the token that follows.
        Span span { m_line, m_column };
        int c = peek();
        if (c < 0)
            return Scanned { Token::of(TokenKind::Eof), span };
        std::size_t start = m_pos;
        switch (c) {
        case '\n':
        case '\r': skip_newline(); continue;
        case '-':
            advance();
            if (peek() != '-')
                return Scanned { Token::character('-'), span };
            advance();
            if (peek() == '[') {
                int level = long_bracket_level();
                // "--[" without a full long bracket, such as "--[==", is an ordinary comment up to
                // the line break. The break itself is left for the next pass, where skip_newline
                // counts it.
                if (level >= 0) {
                    auto r = read_long(level, true, m_pos);
                    if (!r)
                        return std::unexpected(r.error());
                    continue;
                }
            }
            while (peek() >= 0 && !at_newline())
                advance();
            continue;
        case '[': {
            int level = long_bracket_level();
            if (level >= 0) {
                auto r = read_long(level, false, start);
                if (!r)
                    return std::unexpected(r.error());
                Token t = Token::of(TokenKind::String);
                t.text = std::move(*r);
                // String tokens carry the position after their end, unlike the other tokens; a
                // string over several lines is placed on its last line.
                return Scanned { std::move(t), Span { m_line, m_column } };
            }
            if (level == -2) {
                // The near text is what was read of the delimiter: "[" and its "="s.
                std::size_t n = 1;
                while (peek(n) == '=')
                    ++n;
                return std::unexpected(error("invalid long string delimiter", std::string_view(m_src).substr(m_pos, n)));
            }
            advance();
            return Scanned { Token::character('['), span };
        }
        case '=':
        case '<':
        case '>':
            advance();
            if (peek() != '=')
                return Scanned { Token::character(static_cast<unsigned char>(c)), span };
            advance();
            return Scanned { Token::of(c == '=' ? TokenKind::Eq : c == '<' ? TokenKind::Le : TokenKind::Ge), span };
        case '~':
            advance();
            if (peek() != '=')
                return std::unexpected(error("unexpected symbol", "~"));
            advance();
            return Scanned { Token::of(TokenKind::Ne), span };
        case '"':
        case '\'': {
            auto t = read_string(static_cast<char>(c), start);
            if (!t)
                return std::unexpected(t.error());
            return Scanned { std::move(*t), Span { m_line, m_column } };
        }
        case '.':
            if (peek(1) == '.') {
                advance();
                advance();
                if (peek() == '.') {
                    advance();
                    return Scanned { Token::of(TokenKind::Dots), span };
                }
                return Scanned { Token::of(TokenKind::Concat), span };
            }
            // A "." before a digit falls through to the number case, so ".5" is a number.
            if (!is_digit(peek(1))) {
                advance();
                return Scanned { Token::character('.'), span };
            }
            [[fallthrough]];
        default:
            if (is_digit(c) || c == '.') {
                auto t = read_number(start);
                if (!t)
                    return std::unexpected(t.error());
                return Scanned { std::move(*t), span };
            }
            if (is_alpha(c)) {
                while (is_alnum(peek()))
                    advance();
                // Made only after the loop, because each peek may grow m_src and move its bytes.
                std::string_view name = std::string_view(m_src).substr(start, m_pos - start);
                if (auto k = lookup_keyword(name))
                    return Scanned { Token::of(*k), span };
                Token t = Token::of(TokenKind::Name);
                t.text = std::string(name);
                return Scanned { std::move(t), span };
            }
            advance();
            // A byte with no meaning here is still handed out as a token, and it is the parser
            // that refuses it.
            return Scanned { Token::character(static_cast<unsigned char>(c)), span };
        }
    }
}

LuaResult<Token const*> Lexer::lookahead()
{
    // scan does not look at this slot, so a caller must empty it with take_lookahead before
    // scanning on, or tokens come out of order. The pointer given is good only until then.
    if (!m_ahead) {
        auto s = scan();
        if (!s)
            return std::unexpected(s.error());
        m_ahead = std::move(*s);
    }
    return &m_ahead->token;
}

std::optional<Scanned> Lexer::take_lookahead()
{
    std::optional<Scanned> r = std::move(m_ahead);
    // Moving from an optional leaves it engaged; without the reset the slot would still count as
    // full.
    m_ahead.reset();
    return r;
}

} // namespace brinevm::compiler
