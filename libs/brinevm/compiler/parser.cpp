// The Lua parser: blocks, statements, expressions, and the scope records behind its limits.
#include "brinevm/compiler/parser.h"
#include "quelvara_base/try.h"

#include <algorithm>
#include <fmt/format.h>

namespace brinevm::compiler {

using namespace ast;

namespace {

using TK = TokenKind;

// One function under construction, for the local and upvalue limits only.
struct FuncScope {
    // Names in scope, innermost last. Blocks cut the list back to its old length when they end.
    std::vector<std::string> locals;
    // Outer names this function or one nested in it uses, each once, as found by note_name.
    std::vector<std::string> upvalues;
    std::uint32_t line = 0;
    // Number of locals in scope, including the three unnamed ones of each open for loop, so it can
    // be larger than locals.size().
    std::uint32_t active = 0;
    bool is_vararg = false;
};

// A recursive descent parser: m_tok is the token in hand, and each method starts with it on its
// first token and leaves it on the first token it did not use. start must run before parse_chunk.
// An error is returned at once through all callers without undoing m_level, m_loop_depth or
// m_scopes, so a Parser is of no use after a failure.
class Parser {
public:
    explicit Parser(Lexer& lexer)
        : m_lex(lexer)
    {
        // The main chunk's record stays at the bottom of the stack: scope always has one to
        // return, and function_label knows the main function by its place. Its last field lets the
        // chunk use "...".
        m_scopes.push_back(FuncScope { {}, {}, 0, 0, true });
    }

    LuaResult<> start()
    {
        auto s = m_lex.scan();
        if (!s)
            return std::unexpected(s.error());
        m_tok = std::move(s->token);
        m_span = s->span;
        return {};
    }

    // chunk: block EOF
    LuaResult<Block> parse_chunk()
    {
        auto b = parse_block();
        if (!b)
            return b;
        // parse_block also stops at `end`, `else`, `elseif` and `until`, and after a `return` or
        // `break`. At the top level nothing may follow, so a stray `end` is caught here.
        if (m_tok.kind != TK::Eof)
            return std::unexpected(error_expected("<eof>"));
        return b;
    }

private:
    // ---- Token level ----

    LuaResult<> advance()
    {
        // Keeps the line of the token being left, which parse_func_args compares with the line of
        // a "(".
        m_last_line = m_span.line;
        // A token scanned ahead comes before whatever the lexer would scan next, so the slot is
        // emptied first.
        if (auto a = m_lex.take_lookahead()) {
            m_tok = std::move(a->token);
            m_span = a->span;
            return {};
        }
        auto s = m_lex.scan();
        if (!s)
            return std::unexpected(s.error());
        m_tok = std::move(s->token);
        m_span = s->span;
        return {};
    }

    bool is(TK k) const { return m_tok.kind == k; }
    bool is_char(char c) const { return m_tok.is_char(c); }

    LuaResult<bool> test_next(Token const& t)
    {
        // False leaves the token in place. An error can come only from scanning the token after a
        // match.
        if (!(m_tok == t))
            return false;
        QUELVARA_TRY(advance());
        return true;
    }
    LuaResult<bool> test_next(TK k) { return test_next(Token::of(k)); }
    LuaResult<bool> test_next(char c) { return test_next(Token::character(static_cast<unsigned char>(c))); }

    LuaResult<Span> expect(Token const& t)
    {
        if (!(m_tok == t))
            return std::unexpected(error_expected(token2str(t)));
        // Copied first, since advance overwrites m_span with the next token's position.
        Span s = m_span;
        QUELVARA_TRY(advance());
        return s;
    }
    LuaResult<Span> expect(TK k) { return expect(Token::of(k)); }
    LuaResult<Span> expect(char c) { return expect(Token::character(static_cast<unsigned char>(c))); }

    LuaResult<std::string> expect_name()
    {
        if (!is(TK::Name))
            return std::unexpected(error_expected("<name>"));
        // Moved out before advance replaces m_tok.
        std::string n = std::move(m_tok.text);
        QUELVARA_TRY(advance());
        return n;
    }

    LuaResult<> check_match(Token const& what, Token const& who, std::uint32_t line)
    {
        if (m_tok == what)
            return advance();
        if (line == m_lex.line())
            return std::unexpected(error_expected(token2str(what)));
        return std::unexpected(error_near(fmt::format("'{}' expected (to close '{}' at line {})", token2str(what), token2str(who), line)));
    }

    LuaError error_expected(std::string_view text) { return error_near(fmt::format("'{}' expected", text)); }

    LuaError syntax_error(std::string message) const
    {
        SyntaxError e;
        e.chunk_name = m_lex.chunk_name();
        // The line the lexer has reached, not that of m_span. The two can differ after a lookahead
        // or a token that spans lines.
        e.line = m_lex.line();
        e.message = std::move(message);
        return LuaError::syn(std::move(e));
    }

    // An error quoting the current token.
    LuaError error_near(std::string const& message) const
    {
        std::string near;
        // Numbers and strings are quoted as written in the source, which only the lexer still has;
        // the token holds just the converted value.
        if (m_tok.kind == TK::Number || m_tok.kind == TK::String)
            near = m_lex.last_token_text();
        else
            near = txt_token(m_tok);
        LuaError e = syntax_error(message + " near '" + near + "'");
        if (m_tok.kind == TK::Char && m_tok.ch >= 128) {
            // The Lua error string carries the byte itself.
            e.syntax.raw_message = fmt::format("{}:{}: {} near '{}'", chunkid(m_lex.chunk_name()), m_lex.line(), message,
                std::string(1, static_cast<char>(m_tok.ch)));
        }
        return e;
    }

    // ---- Scope records ----

    FuncScope& scope() { return m_scopes.back(); }

    LuaResult<> register_locals(std::uint32_t n)
    {
        // Tested before the count changes; reaching the limit exactly is allowed.
        if (scope().active + n > kMaxParserLocals)
            return std::unexpected(syntax_error(fmt::format("{} has more than {} local variables", function_label(scope()), kMaxParserLocals)));
        scope().active += n;
        return {};
    }

    LuaResult<> register_locals_named(std::vector<std::string> const& names)
    {
        // The whole list is counted first, so no name is recorded when it does not fit.
        QUELVARA_TRY(register_locals(static_cast<std::uint32_t>(names.size())));
        for (auto const& n : names)
            scope().locals.push_back(n);
        return {};
    }

    // Records a name as an upvalue of each function between the one that holds it and the one that
    // uses it, since every level has to pass it inward. If the main chunk has a local x and
    // function f contains g, which reads x, both f and g get x. A name found nowhere is a global
    // and is not recorded. Matching is by name.
    LuaResult<> note_name(std::string const& name)
    {
        // The main function has nothing around it to take an upvalue from.
        if (m_scopes.size() < 2)
            return {};
        auto holds = [&](FuncScope const& s) {
            return std::find(s.locals.begin(), s.locals.end(), name) != s.locals.end()
                || std::find(s.upvalues.begin(), s.upvalues.end(), name) != s.upvalues.end();
        };
        std::size_t inner = m_scopes.size() - 1;
        if (holds(m_scopes[inner]))
            return {};
        std::size_t k = inner;
        // The test reads k before lowering it, so from inner = 2 the body sees 1, then 0. After
        // the loop k is the index of the holder; if the main function does not hold the name
        // either, the method has already returned.
        while (k-- > 0) {
            if (holds(m_scopes[k]))
                break;
            if (k == 0)
                return {};
        }
        for (std::size_t i = k + 1; i <= inner; ++i) {
            auto& ups = m_scopes[i].upvalues;
            if (std::find(ups.begin(), ups.end(), name) != ups.end())
                continue;
            // Checked for each function on the way, so the error may name an enclosing function
            // rather than the one that uses the name.
            if (ups.size() >= kMaxParserUpvalues)
                return std::unexpected(syntax_error(fmt::format("{} has more than {} upvalues", function_label(m_scopes[i]), kMaxParserUpvalues)));
            ups.push_back(name);
        }
        return {};
    }

    LuaResult<> enter_level()
    {
        // Blocks and subexpressions share this one count, which bounds how deep the parser
        // recurses on nested source. Callers lower it themselves when they succeed.
        if (++m_level > kMaxSyntaxLevels)
            return std::unexpected(syntax_error("chunk has too many syntax levels"));
        return {};
    }

    // Only variables and fields can be assigned to.
    LuaResult<> check_target(Expr const& e)
    {
        // A parenthesised name has kind Paren and is refused, so "(a) = 1" is an error, as is a
        // call in the target list: "a, f() = 1, 2".
        if (e.kind != Expr::Kind::Name && e.kind != Expr::Kind::Index && e.kind != Expr::Kind::Field)
            return std::unexpected(error_near("syntax error"));
        return {};
    }

    // "main function" or "function at line N", for the limit messages.
    std::string function_label(FuncScope const& f) const
    {
        // Compares addresses, so `f` has to be the element of m_scopes itself, not a copy.
        if (&f == &m_scopes.front())
            return "main function";
        return fmt::format("function at line {}", f.line);
    }

    // ---- Blocks and statements ----

    bool block_follow() const
    {
        // These tokens end a block but are not consumed here; the statement that opened the block
        // checks that it got the right one.
        switch (m_tok.kind) {
        case TK::Else: case TK::ElseIf: case TK::End: case TK::Until: case TK::Eof: return true;
        default: return false;
        }
    }

    // block: { stat [";"] }
    LuaResult<Block> parse_block()
    {
        QUELVARA_TRY(enter_level());
        // Both counts are restored at the end, which takes the block's locals out of scope and
        // frees their share of the limit for the next block.
        std::uint32_t active = scope().active;
        std::size_t nlocals = scope().locals.size();
        Block block;
        while (!block_follow()) {
            // Noted before the statement is parsed, because m_tok has moved on afterwards. A
            // `return` or `break` ends the block, after an optional ";", so in "return 1 x = 2"
            // the x meets the caller's check for the closing token.
            bool last = is(TK::Return) || is(TK::Break);
            auto s = parse_statement();
            if (!s)
                return std::unexpected(s.error());
            block.push_back(std::move(*s));
            QUELVARA_TRY(test_next(';'));
            if (last)
                break;
        }
        scope().active = active;
        scope().locals.resize(nlocals);
        --m_level;
        return block;
    }

    LuaResult<Stat> parse_statement()
    {
        Span sp = m_span;
        // Kept for check_match, since m_span will be at the closing token by then.
        std::uint32_t L = sp.line;
        Stat s;
        s.span = sp;
        switch (m_tok.kind) {
        case TK::If: return parse_if(sp);
        case TK::While: {
            // while: WHILE cond DO block END
            QUELVARA_TRY(advance());
            s.kind = Stat::Kind::While;
            auto c = parse_sub_expr(0);
            if (!c)
                return std::unexpected(c.error());
            s.conds.push_back(std::move(*c));
            QUELVARA_TRY(expect(TK::Do));
            // Open loops are counted so that `break` can be refused outside of one.
            ++m_loop_depth;
            auto b = parse_block();
            if (!b)
                return std::unexpected(b.error());
            --m_loop_depth;
            s.blocks.push_back(std::move(*b));
            // Read while `end` is still the token in hand; check_match steps past it.
            s.end_line = m_span.line;
            QUELVARA_TRY(check_match(Token::of(TK::End), Token::of(TK::While), L));
            return s;
        }
        case TK::Do: {
            // do: DO block END
            QUELVARA_TRY(advance());
            s.kind = Stat::Kind::Do;
            auto b = parse_block();
            if (!b)
                return std::unexpected(b.error());
            s.blocks.push_back(std::move(*b));
            s.end_line = m_span.line;
            QUELVARA_TRY(check_match(Token::of(TK::End), Token::of(TK::Do), L));
            return s;
        }
        case TK::For: return parse_for(sp);
        case TK::Repeat: {
            // repeat: REPEAT block UNTIL cond
            QUELVARA_TRY(advance());
            s.kind = Stat::Kind::Repeat;
            ++m_loop_depth;
            auto b = parse_block();
            if (!b)
                return std::unexpected(b.error());
            s.blocks.push_back(std::move(*b));
            QUELVARA_TRY(check_match(Token::of(TK::Until), Token::of(TK::Repeat), L));
            auto c = parse_sub_expr(0);
            if (!c)
                return std::unexpected(c.error());
            --m_loop_depth;
            s.conds.push_back(std::move(*c));
            return s;
        }
        case TK::Function: {
            // funcstat: FUNCTION funcname body; funcname: NAME {"." NAME} [":" NAME]
            QUELVARA_TRY(advance());
            s.kind = Stat::Kind::Function;
            // The position of the first name, while s.span stays at the `function` keyword.
            s.func_name.span = m_span;
            auto n = expect_name();
            if (!n)
                return std::unexpected(n.error());
            s.func_name.names.push_back(std::move(*n));
            // "a.b.c:m" gives the names a, b, c and the method m. The ":" is tried once, after the
            // loop, so in "a:b.c()" the second "." fails where parse_func_body wants "(".
            for (;;) {
                auto dot = test_next('.');
                if (!dot)
                    return std::unexpected(dot.error());
                if (!*dot)
                    break;
                auto m = expect_name();
                if (!m)
                    return std::unexpected(m.error());
                s.func_name.names.push_back(std::move(*m));
            }
            auto colon = test_next(':');
            if (!colon)
                return std::unexpected(colon.error());
            if (*colon) {
                auto m = expect_name();
                if (!m)
                    return std::unexpected(m.error());
                s.func_name.method = std::move(*m);
            }
            auto body = parse_func_body(sp);
            if (!body)
                return std::unexpected(body.error());
            s.body = std::move(*body);
            return s;
        }
        case TK::Local: return parse_local(sp);
        case TK::Return: {
            // retstat: RETURN [explist]
            QUELVARA_TRY(advance());
            s.kind = Stat::Kind::Return;
            // A bare `return` is known by what follows, the end of the block or ";", and leaves
            // s.values untouched.
            if (!block_follow() && !is_char(';')) {
                auto l = parse_expr_list();
                if (!l)
                    return std::unexpected(l.error());
                s.values = std::move(*l);
            }
            return s;
        }
        case TK::Break:
            QUELVARA_TRY(advance());
            s.kind = Stat::Kind::Break;
            // Tested after stepping past `break`, so the message quotes the token that follows it.
            if (m_loop_depth == 0)
                return std::unexpected(error_near("no loop to break"));
            return s;
        default: {
            // exprstat: func | assignment
            auto e = parse_suffixed_expr();
            if (!e)
                return std::unexpected(e.error());
            // The expression decides what the statement is: a call may stand alone, anything else
            // must go on as an assignment. After a call an "=" is not looked at, so "f() = 1" ends
            // the call statement there and the "=" then fails as an unexpected symbol.
            bool is_call = e->kind == Expr::Kind::Call || e->kind == Expr::Kind::MethodCall;
            if (!is_call && (is_char('=') || is_char(','))) {
                s.kind = Stat::Kind::Assign;
                QUELVARA_TRY(check_target(*e));
                s.targets.push_back(std::move(*e));
                for (;;) {
                    auto comma = test_next(',');
                    if (!comma)
                        return std::unexpected(comma.error());
                    if (!*comma)
                        break;
                    auto t = parse_suffixed_expr();
                    if (!t)
                        return std::unexpected(t.error());
                    QUELVARA_TRY(check_target(*t));
                    s.targets.push_back(std::move(*t));
                }
                QUELVARA_TRY(expect('='));
                auto l = parse_expr_list();
                if (!l)
                    return std::unexpected(l.error());
                // The number of values is not compared with the number of targets; both lists are
                // kept as written.
                s.values = std::move(*l);
                return s;
            }
            // Reached by a lone "x" or "a.b", and also by "(f())", whose kind is Paren and not
            // Call.
            if (!is_call)
                return std::unexpected(error_expected("="));
            s.kind = Stat::Kind::CallStat;
            s.call = std::move(*e);
            return s;
        }
        }
    }

    // ifstat: IF cond THEN block {ELSEIF cond THEN block} [ELSE block] END
    LuaResult<Stat> parse_if(Span sp)
    {
        Stat s;
        s.kind = Stat::Kind::If;
        s.span = sp;
        do {
            // Steps past `if` on the first pass and `elseif` on the later ones. Each pass adds one
            // condition and one block, so conds[i] belongs to blocks[i].
            QUELVARA_TRY(advance());
            auto c = parse_sub_expr(0);
            if (!c)
                return std::unexpected(c.error());
            s.conds.push_back(std::move(*c));
            QUELVARA_TRY(expect(TK::Then));
            auto b = parse_block();
            if (!b)
                return std::unexpected(b.error());
            s.blocks.push_back(std::move(*b));
        } while (is(TK::ElseIf));
        auto e = test_next(TK::Else);
        if (!e)
            return std::unexpected(e.error());
        if (*e) {
            auto b = parse_block();
            if (!b)
                return std::unexpected(b.error());
            s.else_block = std::move(*b);
        }
        s.end_line = m_span.line;
        QUELVARA_TRY(check_match(Token::of(TK::End), Token::of(TK::If), sp.line));
        return s;
    }

    // localstat: LOCAL FUNCTION NAME body | LOCAL NAME {"," NAME} ["=" explist]
    LuaResult<Stat> parse_local(Span sp)
    {
        QUELVARA_TRY(advance());
        Stat s;
        s.span = sp;
        auto fn = test_next(TK::Function);
        if (!fn)
            return std::unexpected(fn.error());
        if (*fn) {
            s.kind = Stat::Kind::LocalFunction;
            auto n = expect_name();
            if (!n)
                return std::unexpected(n.error());
            // The name is registered before the body is parsed, so a function that calls itself
            // finds its own name in the enclosing scope and note_name records it as an upvalue.
            QUELVARA_TRY(register_locals(1));
            scope().locals.push_back(*n);
            s.names.push_back(std::move(*n));
            auto body = parse_func_body(sp);
            if (!body)
                return std::unexpected(body.error());
            s.body = std::move(*body);
            return s;
        }
        s.kind = Stat::Kind::Local;
        for (;;) {
            auto n = expect_name();
            if (!n)
                return std::unexpected(n.error());
            s.names.push_back(std::move(*n));
            auto comma = test_next(',');
            if (!comma)
                return std::unexpected(comma.error());
            if (!*comma)
                break;
        }
        // Registered as one group once the list is complete, so too many locals are reported
        // before any value is parsed.
        QUELVARA_TRY(register_locals_named(s.names));
        auto eq = test_next('=');
        if (!eq)
            return std::unexpected(eq.error());
        if (*eq) {
            auto l = parse_expr_list();
            if (!l)
                return std::unexpected(l.error());
            s.values = std::move(*l);
        }
        return s;
    }

    // forstat: FOR (fornum | forlist) END
    LuaResult<Stat> parse_for(Span sp)
    {
        std::uint32_t L = sp.line;
        QUELVARA_TRY(advance());
        auto first = expect_name();
        if (!first)
            return std::unexpected(first.error());
        // Taken before the loop's own variables are added. parse_block restores only to the point
        // after them, so the loop has to remove them itself at the end.
        std::uint32_t active = scope().active;
        std::size_t nlocals = scope().locals.size();
        Stat s;
        s.span = sp;
        s.names.push_back(std::move(*first));
        if (is_char('=')) {
            // fornum: NAME = exp1, exp1 [, exp1] DO block
            s.kind = Stat::Kind::ForNum;
            // Three unnamed locals are counted for the loop's hidden state but get no entry in
            // `locals`. With its variable a numeric loop takes 4 of the limit; "for k, v in" takes
            // 3 + 2 = 5.
            QUELVARA_TRY(register_locals(3));
            QUELVARA_TRY(register_locals(1));
            scope().locals.push_back(s.names[0]);
            QUELVARA_TRY(advance());
            // The first two expressions are required and the third is read only after a comma: "1,
            // 10" leaves two entries in conds and "1, 10, 2" leaves three.
            for (int i = 0; i < 3; ++i) {
                if (i == 2) {
                    auto comma = test_next(',');
                    if (!comma)
                        return std::unexpected(comma.error());
                    if (!*comma)
                        break;
                }
                auto e = parse_sub_expr(0);
                if (!e)
                    return std::unexpected(e.error());
                s.conds.push_back(std::move(*e));
                if (i == 0)
                    QUELVARA_TRY(expect(','));
            }
        } else if (is_char(',') || is(TK::In)) {
            // forlist: NAME {"," NAME} IN explist DO block
            s.kind = Stat::Kind::ForIn;
            // When the token in hand is already `in`, the first test fails and the loop has just
            // the one name.
            for (;;) {
                auto comma = test_next(',');
                if (!comma)
                    return std::unexpected(comma.error());
                if (!*comma)
                    break;
                auto n = expect_name();
                if (!n)
                    return std::unexpected(n.error());
                s.names.push_back(std::move(*n));
            }
            QUELVARA_TRY(register_locals(3));
            QUELVARA_TRY(register_locals_named(s.names));
            QUELVARA_TRY(expect(TK::In));
            // expect has moved on, so this is the line of the first token after `in`, which may be
            // below the keyword.
            s.in_line = m_span.line;
            auto l = parse_expr_list();
            if (!l)
                return std::unexpected(l.error());
            s.values = std::move(*l);
        } else {
            return std::unexpected(error_near("'=' or 'in' expected"));
        }
        QUELVARA_TRY(expect(TK::Do));
        ++m_loop_depth;
        auto b = parse_block();
        if (!b)
            return std::unexpected(b.error());
        --m_loop_depth;
        s.blocks.push_back(std::move(*b));
        s.end_line = m_span.line;
        QUELVARA_TRY(check_match(Token::of(TK::End), Token::of(TK::For), L));
        // The loop's variables and its three hidden locals end here, after the closing `end` is
        // accepted.
        scope().active = active;
        scope().locals.resize(nlocals);
        return s;
    }

    // body: "(" [parlist] ")" block END; parlist: NAME {"," NAME} ["," "..."] | "..."
    LuaResult<std::unique_ptr<FuncBody>> parse_func_body(Span sp)
    {
        auto fb = std::make_unique<FuncBody>();
        fb->line = sp.line;
        fb->column = sp.column;
        // The line of "(" serves the message for a missing `end`, while fb->line and the limit
        // messages use the line of `sp`, where the statement or the `function` keyword begins.
        std::uint32_t open = m_span.line;
        QUELVARA_TRY(expect('('));
        if (!is_char(')')) {
            for (;;) {
                if (is(TK::Name)) {
                    fb->params.push_back(std::move(m_tok.text));
                    QUELVARA_TRY(advance());
                } else if (is(TK::Dots)) {
                    QUELVARA_TRY(advance());
                    fb->is_vararg = true;
                    // "..." must come last: no comma is tried after it, so "(..., a)" fails at the
                    // ")" check. A trailing comma as in "(a,)" fails on the next pass, which wants
                    // a name or "...".
                    break;
                } else {
                    return std::unexpected(error_near("<name> or '...' expected"));
                }
                auto comma = test_next(',');
                if (!comma)
                    return std::unexpected(comma.error());
                if (!*comma)
                    break;
            }
        }
        QUELVARA_TRY(expect(')'));
        // Pushed only once the parameter list is read, since the record needs to know about "...".
        // The parameters then count as the first locals of the new function.
        m_scopes.push_back(FuncScope { {}, {}, sp.line, 0, fb->is_vararg });
        QUELVARA_TRY(register_locals_named(fb->params));
        std::uint32_t loops = m_loop_depth;
        // A `break` cannot leave a loop outside its own function, so the count starts from zero
        // for the body and is put back afterwards.
        m_loop_depth = 0;
        auto b = parse_block();
        if (!b)
            return std::unexpected(b.error());
        m_loop_depth = loops;
        m_scopes.pop_back();
        fb->body = std::move(*b);
        fb->end_line = m_span.line;
        QUELVARA_TRY(check_match(Token::of(TK::End), Token::of(TK::Function), open));
        return fb;
    }

    // ---- Expressions ----

    // explist: expr {"," expr}
    LuaResult<std::vector<Expr>> parse_expr_list()
    {
        std::vector<Expr> list;
        for (;;) {
            // At least one expression is required, and one more after each comma, so an empty list
            // or a trailing comma is an error.
            auto e = parse_sub_expr(0);
            if (!e)
                return std::unexpected(e.error());
            list.push_back(std::move(*e));
            auto comma = test_next(',');
            if (!comma)
                return std::unexpected(comma.error());
            if (!*comma)
                return list;
        }
    }

    // Sets the node's depth to one more than its deeper child. Chains such as "a.b.c" or "a + b +
    // c" are built in a loop and do not raise m_level, yet each link puts the tree so far one step
    // further down on the left; this limit is what bounds them.
    LuaResult<Expr> with_child_depth(Expr e)
    {
        std::uint32_t d = 0;
        if (e.left)
            d = std::max(d, e.left->depth);
        if (e.right)
            d = std::max(d, e.right->depth);
        if (d + 1 > kMaxChainDepth)
            return std::unexpected(syntax_error("chunk has too many syntax levels"));
        e.depth = d + 1;
        return e;
    }

    // subexpr: (simpleexp | unop subexpr) { binop subexpr }
    LuaResult<Expr> parse_sub_expr(int limit)
    {
        // Takes only operators whose left priority is above `limit`. For "a + b * c" the right
        // side of "+" is read with limit 6, and "*" with 7 is taken there, giving a + (b * c). For
        // "a - b - c" the second "-" has 6, not above 6, so it returns to the outer loop, giving
        // (a - b) - c.
        QUELVARA_TRY(enter_level());
        Span p = m_span;
        Expr e;
        std::optional<UnOpr> un;
        if (is(TK::Not))
            un = UnOpr::Not;
        else if (is_char('-'))
            un = UnOpr::Neg;
        else if (is_char('#'))
            un = UnOpr::Len;
        if (un) {
            QUELVARA_TRY(advance());
            // 8 lies above every binary operator except "^", whose left priority is 10: "-x^2" is
            // -(x^2), while "-a * b" is (-a) * b.
            auto operand = parse_sub_expr(8);
            if (!operand)
                return operand;
            e.kind = Expr::Kind::UnOp;
            e.unop = *un;
            e.span = p;
            e.left = std::make_unique<Expr>(std::move(*operand));
            auto d = with_child_depth(std::move(e));
            if (!d)
                return d;
            e = std::move(*d);
        } else {
            auto s = parse_simple_expr();
            if (!s)
                return s;
            e = std::move(*s);
        }
        for (;;) {
            auto op = binary_op();
            // The operator is still the token in hand when this stops, so the caller with the
            // lower limit sees it next.
            if (!op || kPriority[static_cast<int>(*op)].left <= limit)
                break;
            QUELVARA_TRY(advance());
            auto right = parse_sub_expr(kPriority[static_cast<int>(*op)].right);
            if (!right)
                return right;
            Expr b;
            b.kind = Expr::Kind::BinOp;
            b.binop = *op;
            // A binary node takes the position of its first operand's first token, not that of the
            // operator.
            b.span = p;
            // All that was read so far becomes the left child, so a run of operators of equal rank
            // grows to the left.
            b.left = std::make_unique<Expr>(std::move(e));
            b.right = std::make_unique<Expr>(std::move(*right));
            auto d = with_child_depth(std::move(b));
            if (!d)
                return d;
            e = std::move(*d);
        }
        --m_level;
        return e;
    }

    struct Priority {
        int left, right;
    };
    // Indexed by the BinOpr value, so the rows must keep the order of its enumerators. A right
    // priority below the left one makes an operator group to the right: in "2^3^2" the right side
    // is read with limit 9, takes the second "^" with its 10, and gives 2^(3^2) = 512. ".." with 5
    // and 4 works the same way.
    static constexpr Priority kPriority[] = {
        { 6, 6 }, { 6, 6 }, { 7, 7 }, { 7, 7 }, { 7, 7 }, { 10, 9 }, { 5, 4 }, // + - * / % ^ ..
        { 3, 3 }, { 3, 3 }, { 3, 3 }, { 3, 3 }, { 3, 3 }, { 3, 3 },             // < <= > >= == ~=
        { 2, 2 }, { 1, 1 },                                                      // and or
    };

    // Only looks at the token; parse_sub_expr consumes it after the priority test.
    std::optional<BinOpr> binary_op() const
    {
        switch (m_tok.kind) {
        case TK::Concat: return BinOpr::Concat;
        case TK::Ne: return BinOpr::Ne;
        case TK::Eq: return BinOpr::Eq;
        case TK::Le: return BinOpr::Le;
        case TK::Ge: return BinOpr::Ge;
        case TK::And: return BinOpr::And;
        case TK::Or: return BinOpr::Or;
        case TK::Char:
            switch (m_tok.ch) {
            case '+': return BinOpr::Add;
            case '-': return BinOpr::Sub;
            case '*': return BinOpr::Mul;
            case '/': return BinOpr::Div;
            case '%': return BinOpr::Mod;
            case '^': return BinOpr::Pow;
            case '<': return BinOpr::Lt;
            case '>': return BinOpr::Gt;
            default: return std::nullopt;
            }
        default: return std::nullopt;
        }
    }

    // simpleexp: NUMBER | STRING | NIL | TRUE | FALSE | "..." | constructor | FUNCTION body | primaryexp
    LuaResult<Expr> parse_simple_expr()
    {
        Expr e;
        e.span = m_span;
        // Cases that `break` are one token long and share the advance at the end. Those that
        // return have already used up their tokens.
        switch (m_tok.kind) {
        case TK::Number:
            e.kind = Expr::Kind::Number;
            e.number = m_tok.number;
            break;
        case TK::String:
            e.kind = Expr::Kind::String;
            e.text = std::move(m_tok.text);
            break;
        case TK::Nil: e.kind = Expr::Kind::Nil; break;
        case TK::True: e.kind = Expr::Kind::True; break;
        case TK::False: e.kind = Expr::Kind::False; break;
        case TK::Dots:
            // Only the innermost function counts: a plain function inside a vararg one cannot use
            // the outer "...".
            if (!scope().is_vararg)
                return std::unexpected(error_near("cannot use '...' outside a vararg function"));
            e.kind = Expr::Kind::VarArg;
            break;
        case TK::Char:
            if (m_tok.ch == '{')
                return parse_table_ctor();
            return parse_suffixed_expr();
        case TK::Function: {
            Span sp = m_span;
            QUELVARA_TRY(advance());
            auto body = parse_func_body(sp);
            if (!body)
                return std::unexpected(body.error());
            e.kind = Expr::Kind::Function;
            e.body = std::move(*body);
            return e;
        }
        default: return parse_suffixed_expr();
        }
        QUELVARA_TRY(advance());
        return e;
    }

    // primaryexp: NAME | "(" expr ")"; suffixedexp: primaryexp { "." NAME | "[" exp "]" | ":" NAME funcargs | funcargs }
    LuaResult<Expr> parse_suffixed_expr()
    {
        Span p = m_span;
        Expr e;
        e.span = p;
        if (is(TK::Name)) {
            e.kind = Expr::Kind::Name;
            e.text = std::move(m_tok.text);
            // Called before advance, so an upvalue limit error carries the line of the name and
            // not that of the next token.
            QUELVARA_TRY(note_name(e.text));
            QUELVARA_TRY(advance());
        } else if (is_char('(')) {
            std::uint32_t line = m_span.line;
            QUELVARA_TRY(advance());
            auto inner = parse_sub_expr(0);
            if (!inner)
                return inner;
            QUELVARA_TRY(check_match(Token::character(')'), Token::character('('), line));
            // The parentheses stay in the tree as a node of their own, which is how check_target
            // and the statement parser tell "(a)" from "a" and "(f())" from "f()".
            e.kind = Expr::Kind::Paren;
            e.left = std::make_unique<Expr>(std::move(*inner));
            auto d = with_child_depth(std::move(e));
            if (!d)
                return d;
            e = std::move(*d);
        } else {
            return std::unexpected(error_near("unexpected symbol"));
        }
        // Each suffix wraps the expression so far as its left child: "a.b:c(1)" becomes a
        // MethodCall c over a Field b over the Name a. All of these nodes carry the position of
        // the first token.
        for (;;) {
            Expr s;
            s.span = p;
            if (is_char('.')) {
                QUELVARA_TRY(advance());
                auto n = expect_name();
                if (!n)
                    return std::unexpected(n.error());
                s.kind = Expr::Kind::Field;
                s.text = std::move(*n);
            } else if (is_char('[')) {
                QUELVARA_TRY(advance());
                auto k = parse_sub_expr(0);
                if (!k)
                    return k;
                QUELVARA_TRY(expect(']'));
                s.kind = Expr::Kind::Index;
                s.right = std::make_unique<Expr>(std::move(*k));
            } else if (is_char(':')) {
                QUELVARA_TRY(advance());
                auto n = expect_name();
                if (!n)
                    return std::unexpected(n.error());
                s.kind = Expr::Kind::MethodCall;
                s.text = std::move(*n);
                auto a = parse_func_args();
                if (!a)
                    return std::unexpected(a.error());
                s.args = std::move(*a);
            } else if (is_char('(') || is(TK::String) || is_char('{')) {
                s.kind = Expr::Kind::Call;
                auto a = parse_func_args();
                if (!a)
                    return std::unexpected(a.error());
                s.args = std::move(*a);
            } else {
                return e;
            }
            s.left = std::make_unique<Expr>(std::move(e));
            auto d = with_child_depth(std::move(s));
            if (!d)
                return d;
            e = std::move(*d);
        }
    }

    // funcargs: "(" [explist] ")" | constructor | STRING
    LuaResult<std::vector<Expr>> parse_func_args()
    {
        std::vector<Expr> args;
        // A string or table directly after the function is its only argument. No line check is
        // made for these two, so they may start on a later line.
        if (is(TK::String)) {
            Expr e;
            e.kind = Expr::Kind::String;
            e.span = m_span;
            e.text = std::move(m_tok.text);
            QUELVARA_TRY(advance());
            args.push_back(std::move(e));
            return args;
        }
        if (is_char('{')) {
            auto t = parse_table_ctor();
            if (!t)
                return std::unexpected(t.error());
            args.push_back(std::move(*t));
            return args;
        }
        if (!is_char('('))
            return std::unexpected(error_near("function arguments expected"));
        std::uint32_t line = m_span.line;
        // A "(" on a later line than the token before it could continue the call or begin a new
        // statement, as in "f" followed on the next line by "(g)()", so it is refused. String
        // tokens are placed on their last line, so a "(" right after the end of a long one passes.
        if (line != m_last_line)
            return std::unexpected(error_near("ambiguous syntax (function call x new statement)"));
        QUELVARA_TRY(advance());
        if (!is_char(')')) {
            auto l = parse_expr_list();
            if (!l)
                return l;
            args = std::move(*l);
        }
        QUELVARA_TRY(check_match(Token::character(')'), Token::character('('), line));
        return args;
    }

    // constructor: "{" [ field { sep field } [sep] ] "}"
    LuaResult<Expr> parse_table_ctor()
    {
        Expr t;
        t.kind = Expr::Kind::Table;
        t.span = m_span;
        std::uint32_t line = m_span.line;
        QUELVARA_TRY(expect('{'));
        // Tested again after each separator, which is what allows a trailing "," or ";". A
        // separator with no field before it, as in "{,}", fails because a value is expected.
        while (!is_char('}')) {
            TableField f;
            f.span = m_span;
            bool named = false;
            if (is(TK::Name)) {
                // A name alone does not settle the kind of field: "{x = 1}" is named, but "{x}"
                // and "{x + 1}" are positional. One token is scanned ahead to tell them apart, and
                // the next advance takes it from the lexer's slot.
                auto ahead = m_lex.lookahead();
                if (!ahead)
                    return std::unexpected(ahead.error());
                named = (*ahead)->is_char('=');
            }
            if (named) {
                f.kind = TableField::Kind::Named;
                auto n = expect_name();
                if (!n)
                    return std::unexpected(n.error());
                f.name = std::move(*n);
                QUELVARA_TRY(expect('='));
            } else if (is_char('[')) {
                f.kind = TableField::Kind::Keyed;
                QUELVARA_TRY(advance());
                auto k = parse_sub_expr(0);
                if (!k)
                    return k;
                f.key = std::make_unique<Expr>(std::move(*k));
                QUELVARA_TRY(expect(']'));
                QUELVARA_TRY(expect('='));
            } else {
                f.kind = TableField::Kind::Positional;
            }
            // All three kinds of field end in a value, so it is read here once.
            auto v = parse_sub_expr(0);
            if (!v)
                return v;
            f.value = std::make_unique<Expr>(std::move(*v));
            t.fields.push_back(std::move(f));
            auto comma = test_next(',');
            if (!comma)
                return std::unexpected(comma.error());
            if (!*comma) {
                auto semi = test_next(';');
                if (!semi)
                    return std::unexpected(semi.error());
                // With neither separator the list is over, and check_match below insists on "}".
                if (!*semi)
                    break;
            }
        }
        QUELVARA_TRY(check_match(Token::character('}'), Token::character('{'), line));
        return t;
    }

    // Held by reference: the lexer must outlive the parser.
    Lexer& m_lex;
    // The innermost function is last. A reference from scope() must not be kept across a
    // push_back, which may move the records.
    std::vector<FuncScope> m_scopes;
    Token m_tok;
    Span m_span;
    // Line of the token before m_tok.
    std::uint32_t m_last_line = 1;
    // Open loops in the function being parsed; zero means `break` is an error.
    std::uint32_t m_loop_depth = 0;
    // Blocks and subexpressions currently open, over all functions: unlike m_loop_depth it is not
    // reset for a function body.
    std::uint32_t m_level = 0;
};

#undef TRY

} // namespace

LuaResult<Block> parse(std::string_view source, std::string chunk_name)
{
    // This constructor skips a first line that starts with "#"; parse_lexer leaves that choice to
    // whoever made the lexer.
    Lexer lex(source, std::move(chunk_name));
    return parse_lexer(lex);
}

LuaResult<Block> parse_lexer(Lexer& lex)
{
    Parser p(lex);
    // Loads the first token, which parse_chunk reads straight away; a lexical error in that token
    // is returned here. On success the lexer has been read through to its end.
    if (auto r = p.start(); !r)
        return std::unexpected(r.error());
    return p.parse_chunk();
}

} // namespace brinevm::compiler
