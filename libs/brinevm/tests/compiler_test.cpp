// Tests of the source compiler: listings, syntax errors and run output against luac5.1 and lua5.1, nesting limits, the lexer and Lua 5.0 loops.
#include "lua_host.h"

#include "brinevm/compiler/codegen.h"
#include "brinevm/compiler/lexer.h"
#include "brinevm/compiler/parser.h"
#include "brinevm/listing.h"
#include "brinevm/load.h"
#include "brinevm/opcodes.h"
#include "brinevm/state.h"

#include "quelvara_testing.h"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace compiler_test {

namespace {

namespace fs = std::filesystem;
using namespace brinevm;
using namespace quelvara_testing;

// Returns a view into the string's own storage, so the string must outlive the span. A temporary
// built inside the call expression is fine, because it lives until that full expression ends.
std::span<const std::uint8_t> as_bytes(std::string const& s)
{
    return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() };
}

// Our listing of a source text named t.lua, addresses removed.
std::string our_listing(std::string const& source, bool with_lines = true)
{
    // The last argument selects the Lua 5.0 loop form. It is false here because luac5.1 emits 5.1
    // loops, and any other value would change the opcodes of each for statement.
    auto p = compile_or_undump_in(as_bytes(source), "@t.lua", false);
    // A failed compile becomes ordinary text instead of a dereference of an empty result, so the
    // comparison against the reference listing fails with the message in view.
    if (!p)
        return "error: " + p.error().fmt();
    std::string text = list_chunk(**p);
    // Addresses differ from process to process. Both listing helpers replace them with the same
    // word, which leaves the rest of the text comparable byte for byte.
    text = std::regex_replace(text, std::regex("0x[0-9a-f]+"), "ADDR");
    // Drops bracketed source positions such as [1] or [-] for tests that look for an instruction's
    // text alone.
    if (!with_lines)
        text = std::regex_replace(text, std::regex("\\[[0-9-]+\\]"), "");
    return text;
}

// The luac5.1 counterpart of our_listing, normalised by the same two replacements. A pattern
// changed in one helper must change in the other, or equal listings stop comparing equal.
std::string reference_listing(std::string const& source, bool with_lines = true)
{
    TempDir tmp;
    write_file(tmp / "t.lua", source);
    // Changing into the directory first makes luac5.1 see the bare name t.lua, the same name
    // our_listing passes as "@t.lua". Standard error is merged so that a rejected source shows its
    // message in the diff.
    auto r = run("cd " + shell_quote(tmp.path().string()) + " && luac5.1 -l -p t.lua 2>&1");
    std::string text = std::regex_replace(r.out, std::regex("0x[0-9a-f]+"), "ADDR");
    if (!with_lines)
        text = std::regex_replace(text, std::regex("\\[[0-9-]+\\]"), "");
    return text;
}

// Bare names of the .lua files directly inside the corpus directory; subdirectories are not
// entered.
std::vector<std::string> corpus_files()
{
    std::vector<std::string> names;
    for (auto const& e : fs::directory_iterator(source_dir() / "libs/brinevm/tests/corpus"))
        if (e.path().extension() == ".lua")
            names.push_back(e.path().filename().string());
    // Directory iteration has no specified order, so sorting keeps the order of the checks stable
    // between runs and machines.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Listings against luac5.1 ----

// Snippets that exercise one code-generation rule each.
char const* const kSnippets[] = {
    "",
    "local a",
    "local a, b, c = 1",
    "local a, b, c = f()",
    "local a, b = ...",
    "a, b = ...",
    "local x = 1; local a = 2, 3, f()",
    "local a, i = {}, 1; a[i], i = 20, i + 1",
    "local x = a and b or c",
    "local b = x < y",
    "local x; if not x then y = 1 end",
    "function f(a) a = nil end",
    "local c; if c then local y = nil end local z",
    "local x = 1 + 2 * 3 local y = 1 / 0 local z = 0 % 0 local w = 2 ^ 0.5 local n = #'abc'",
    "local a, b, c; local d = a .. b .. c",
    "f(g()) f((g())) f(...)",
    "local o; o:m(1) o.x.y:z 'str' o:w{1}",
    "local t = {1, 2, f()} local u = {f(), x = 1} local v = {...}",
    "local t = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,"
    "41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60}",
    "local t = {[1] = 2, x = 3; 'a', b = {}, [f()] = g()}",
    "for i = 1, 3 do end for i = 10, 1, -2 do print(i) end",
    "for k, v in pairs(t) do print(k, v) end for a, b, c in f() do end",
    "while x do local y = x x = y.next end",
    "repeat local x = f() until g(x)",
    "repeat local x = f() h(function() return x end) until x",
    "while true do local z = 1 f(function() return z end) if z then break end end",
    "return f(x)",
    "return (f(x))",
    "return f(x), 1",
    "return ...",
    "return 1, 2, ...",
    "local function f() return f end",
    "function t.a.b:m(x, y) return self end",
    "local t = {} function t.f(...) local a = ... return select('#', ...) end",
    "function g(a, ...) return arg end",
    "local a = -1 local b = -x local c = - -2 local d = not nil local e = not 1 local f = not x local g = #x",
    "local a = x == 1 local b = 1 ~= x local c = x >= y local d = x > 'a' local e = x <= 2",
    "if a then b() elseif c then d() elseif e then f() else g() end",
    "if a and b then x() end if a or b then y() end if not (a and b) then z() end",
    "local x = a and b and c or d and e or f",
    "local x = (a or b) and (c or d)",
    "x = x or {} y = y and y.z",
    "local a = {} a.b.c = 1 a[1][2] = a[3]",
    "local up = 1 function f() local function g() return up end up = up + 1 return g end",
    "local a, b = 1 local c, d = b, a a, b = b, a",
    "do local x = 1 local function f() return x end end",
    "local s = 'a\\n\\t\\\\\\\"\\0\\200z' local l = [[long\nstring]] local k = [==[ ]] ]==]",
    "local n = 0x1F + 1e3 + .5 + 5. + 3e-2",
    "print(#t + 1, -t.x, t.x .. t.y)",
    "local a = {f = function(self) return self end} a:f():f()",
    "for i = 1, 2 do local x = i f(function() return x end) end",
    "for k in next, t do if k then break end end",
    "local t = {} t[1], t[2], t[3] = 1, 2",
    "local x = 10 local y = x == 10 and 'ten' or 'other'",
    "local x = nil == nil local y = true ~= false",
    "f{} f'' f()",
    "local t = setmetatable({}, {__index = function(t, k) return k end})",
};

// Compares whole listings, so a difference in opcode, register, constant order or source position
// fails. The snippet is streamed into the message to show which one it was.
TEST(brinevm_compiler, ListingsMatchTheReferenceCompiler)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    for (char const* src : kSnippets)
        EXPECT_EQ(our_listing(src), reference_listing(src)) << src;
}

TEST(brinevm_compiler, CorpusListingsMatchTheReferenceCompiler)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    for (auto const& name : corpus_files()) {
        std::string src = read_text(source_dir() / "libs/brinevm/tests/corpus" / name);
        if (name == "arith.lua")
            continue; // holds -0, checked below
        EXPECT_EQ(our_listing(src), reference_listing(src)) << name;
    }
}

// 0 and -0 are two constants for us (the reference compiler merges them, so
// its -0 literal prints 0); listings differ only there.
TEST(brinevm_compiler, NegativeZeroIsAConstantOfItsOwn)
{
    std::string listing = our_listing("local a, b = 0, -0 print(a, b)", false);
    // A listing shows constant k as -(k+1), so -1 is the first constant and -2 the second. Merging
    // 0 with -0 by numeric equality would make both instructions load -1.
    EXPECT_NE(listing.find("LOADK    \t0 -1\t; 0\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("LOADK    \t1 -2\t; -0\n"), std::string::npos) << listing;
    std::string out;
    auto L = Lua::new_empty();
    brinevm_test::open_test_base(*L, &out);
    // The division shows that the sign survives as a value and not just in printing: 1/-0 gives
    // -inf, while 1/0 would give inf.
    std::string src = "print(0, -0, 1/-0)";
    auto f = L->load_bytes(as_bytes(src), "=t");
    ASSERT_TRUE(f);
    // The index must be read before the push: the function then lands in exactly that slot, and
    // protected_call finds it there, here with 0 arguments.
    std::uint64_t func = L->top;
    L->push(Val::object(Tag::Function, *f));
    // protected_call returns an optional error, so a false result means the call succeeded.
    EXPECT_FALSE(L->protected_call(func, 0));
    EXPECT_EQ(out, "0\t-0\t-inf\n");
}

// ---- Syntax errors against luac5.1 -p ----

TEST(brinevm_compiler, SyntaxErrorsMatchTheReferenceCompiler)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    // 300 levels exceed the 200 nested levels that Lua 5.1 permits. The deep blocks, the concat
    // chain and the call chain below aim at the same limit through other grammar rules.
    std::string deep_parens = "x = " + std::string(300, '(') + "1" + std::string(300, ')');
    std::string deep_blocks;
    for (int i = 0; i < 300; ++i)
        deep_blocks += "do ";
    for (int i = 0; i < 300; ++i)
        deep_blocks += "end ";
    // Declares a0 to a200, which is 201 locals in one statement and one more than the 200 a Lua
    // 5.1 function may have.
    std::string many_locals = "local a0";
    for (int i = 1; i < 201; ++i)
        many_locals += ", a" + std::to_string(i);
    // 61 locals of the outer function, each used by the inner one, are one more than the 60
    // upvalues Lua 5.1 allows. The outer function itself stays well below its limit on locals, so
    // the upvalue limit is the one reached.
    std::string many_upvalues;
    for (int i = 0; i < 61; ++i)
        many_upvalues += "local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    many_upvalues = "local function outer()\n" + many_upvalues + "return function() return 0";
    for (int i = 0; i < 61; ++i)
        many_upvalues += " + u" + std::to_string(i);
    many_upvalues += " end\nend";
    // Concatenation is right associative, so every further operand nests one level deeper in the
    // parser even though the source has no brackets.
    std::string concat_chain = "x = a";
    for (int i = 0; i < 250; ++i)
        concat_chain += " .. a";
    std::string call_chain = "x = " + std::string(250, 'f') ;
    call_chain = "x = f";
    // substr(4) removes the leading "x = " before wrapping. "x = f" becomes "x = f(f)", then "x =
    // f(f(f))", until 250 calls are nested.
    for (int i = 0; i < 250; ++i)
        call_chain = "x = f(" + call_chain.substr(4) + ")";
    std::string const cases[] = {
        "x = 3..2", "x = 5e", "x = 1e+", "x = 0x", "x = 3in", "x = 'abc\n'", "x = \"abc", "x = '\\256'", "x = [[a [[ b]]",
        "x = [=a", "--[[ unfinished", "x = [==[ unfinished", "x = ~1", "x = !", "x", "x.y", "return 1 x = 2", "do return 1 x = 2 end",
        "do\nreturn 1\nx = 2 end", "break", "function f() break end", "while true do local function g() break end end",
        "function f(\nx)\n", "for i do end", "for i = 1 do end", "local function f(1) end", "function f() return ... end",
        "f\n(g)()", "a:b c", "x = {[1] 2}", "x = {1, 2", "x = (1", "local", "local 1", "if x then", "if x then else elseif y then end",
        "x = 1 +", "x = = 1", "f() = 1", "a, f() = 1, 2", "(a) = 1", "x = }", "\xe9", "x = '\\0659'", "local t = {x = 1,, y}", "goto x",
        "x = 1 .. ", "#!/usr/bin/lua\nx = =", deep_parens, deep_blocks, many_locals, many_upvalues, concat_chain, call_chain,
    };
    for (auto const& src : cases) {
        TempDir tmp;
        write_file(tmp / "t.lua", src);
        auto ref = run("cd " + shell_quote(tmp.path().string()) + " && luac5.1 -p t.lua 2>&1");
        auto ours = compile_or_undump_in(as_bytes(src), "@t.lua", false);
        // The reference decides whether a case is an error at all. For example '\0659' is valid,
        // since the escape takes three digits and the 9 is an ordinary character; then our
        // compiler must accept the source too.
        if (ref.exit_code == 0) {
            EXPECT_TRUE(ours) << src.substr(0, 60) << ": " << (ours ? "" : ours.error().fmt());
            continue;
        }
        // This has to be an assertion that stops the test, because the error is read below and
        // exists only if compilation failed.
        ASSERT_FALSE(ours) << src.substr(0, 60);
        std::string expected = ref.out;
        // luac5.1 puts its program name, nine characters with the colon and space, before the
        // message and a newline after it. Neither belongs to the Lua message itself.
        if (expected.starts_with("luac5.1: "))
            expected = expected.substr(9);
        while (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        // The byte form is compared because the stray 0xE9 case must quote that raw byte, as the
        // reference does, and not its UTF-8 encoding.
        EXPECT_EQ(ours.error().syntax.to_lua_bytes(), expected) << src.substr(0, 60);
        EXPECT_EQ(ours.error().kind, LuaError::Kind::Syntax);
    }
}

// ---- Run output against lua5.1 ----

struct Ran {
    // Stays false when the source does not load, so a caller that checks ok also catches compile
    // errors and finds the text in error.
    bool ok = false;
    std::string out;
    std::string error;
};

// Loads and calls the source in a fresh state, so nothing carries over between runs. Printed text
// is collected in out even if the script fails halfway.
Ran run_ours(std::string const& source, std::string const& name = "@t.lua")
{
    Ran r;
    auto L = Lua::new_empty();
    brinevm_test::open_test_base(*L, &r.out);
    auto f = L->load_bytes(as_bytes(source), name);
    // A load failure is an error object with its own formatter, while a failed call further down
    // yields a Lua value that the state has to turn into text.
    if (!f) {
        r.error = f.error().fmt();
        return r;
    }
    std::uint64_t func = L->top;
    L->push(Val::object(Tag::Function, *f));
    auto err = L->protected_call(func, 0);
    r.ok = !err;
    // The conversion needs the live state, which is destroyed when this function returns; the
    // result therefore carries a string and not the value.
    if (err)
        r.error = L->to_display(*err);
    return r;
}

TEST(brinevm_compiler, SourceRunsMatchTheReferenceInterpreter)
{
    QUELVARA_REQUIRE_TOOL("lua5.1");
    for (auto const& name : corpus_files()) {
        fs::path path = source_dir() / "libs/brinevm/tests/corpus" / name;
        std::string src = read_text(path);
        // Run from the corpus directory so that the script's chunk name is the bare file name,
        // matching the "@" + name given to run_ours.
        auto ref = run("cd " + shell_quote(path.parent_path().string()) + " && lua5.1 " + name);
        // If the reference itself fails there is no expected output, so the test stops here and
        // the remaining files are not compared.
        ASSERT_EQ(ref.exit_code, 0) << name;
        Ran ours = run_ours(src, "@" + name);
        EXPECT_TRUE(ours.ok) << name << ": " << ours.error;
        std::string expected = ref.out;
        if (name == "arith.lua") // the reference prints the merged -0 constant as 0
            expected = std::regex_replace(expected, std::regex("true\t0\n"), "true\t-0\n");
        EXPECT_EQ(ours.out, expected) << name;
    }
}

TEST(brinevm_compiler, DriverRunsAndListsFiles)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    fs::path brine = fs::path(QUELVARA_BINARY_DIR) / "tools/brine";
    TempDir tmp;
    // The shebang line is skipped but still counts as the first line, so the listing comparison
    // also checks that later positions are not shifted by one.
    write_file(tmp / "t.lua", "#!/usr/bin/env lua\nlocal t = {}\nfor i = 1, 3 do t[i] = i * i end\nprint(t[1], t[2], t[3])\n");
    std::string cd = "cd " + shell_quote(tmp.path().string()) + " && ";
    auto r = run(cd + shell_quote(brine.string()) + " t.lua");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "1\t4\t9\n");
    auto l = run(cd + shell_quote(brine.string()) + " -l t.lua");
    auto ref = run(cd + "luac5.1 -l -p t.lua");
    auto strip = [](std::string s) { return std::regex_replace(s, std::regex("0x[0-9a-f]+"), "ADDR"); };
    EXPECT_EQ(strip(l.out), strip(ref.out));
    // A precompiled file runs too.
    run(cd + "luac5.1 -o t.luac t.lua");
    auto b = run(cd + shell_quote(brine.string()) + " t.luac");
    EXPECT_EQ(b.out, "1\t4\t9\n");
    // The driver's standard error is merged into the captured output, because the expected text
    // below is the complete message, program name included.
    auto bad = run(cd + "printf 'x = = 1' > bad.lua && " + shell_quote(brine.string()) + " bad.lua 2>&1");
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_EQ(bad.out, "brine: bad.lua:1: unexpected symbol near '='\n");
}

// ---- Hostile sources ----

TEST(brinevm_compiler, LongChainsEndInACleanError)
{
    struct Case {
        char const* name;
        std::string source;
    };
    // Sums, field accesses and calls grow to the left and contain no nested brackets, yet they
    // must reach the same level limit as nested source instead of being accepted.
    std::string sum = "x = 1";
    for (int i = 0; i < 200000; ++i)
        sum += "+1";
    std::string fields = "x = a";
    for (int i = 0; i < 200000; ++i)
        fields += ".b";
    std::string calls = "f";
    for (int i = 0; i < 200000; ++i)
        calls += "()";
    // The space after each minus matters: two adjacent minus signs would start a comment and hide
    // the rest of the chain.
    std::string unary = "x = ";
    for (int i = 0; i < 100000; ++i)
        unary += "- ";
    unary += "1";
    std::string nots = "x = ";
    for (int i = 0; i < 50000; ++i)
        nots += "not ";
    nots += "1";
    Case const cases[] = { { "sum", sum }, { "fields", fields }, { "calls", calls }, { "unary", unary }, { "nots", nots } };
    for (auto const& c : cases) {
        auto r = compile_or_undump_in(as_bytes(c.source), "=t", false);
        ASSERT_FALSE(r) << c.name;
        // The chunk name "=t" appears as t without its marker. Each source is a single line, so
        // the position is 1 wherever the chain is cut off.
        EXPECT_EQ(r.error().fmt(), "t:1: chunk has too many syntax levels") << c.name;
    }
}

TEST(brinevm_compiler, RegisterAndConstantLimits)
{
    // 250 registers fit; the expression below needs more.
    std::string wide = "local t = {f(";
    // The arguments of a call occupy consecutive registers above the function, so 300 of them
    // cannot fit whatever each one is.
    for (int i = 0; i < 300; ++i) {
        if (i)
            wide += ',';
        wide += 'x';
    }
    wide += ")}";
    auto r = compile_or_undump_in(as_bytes(wide), "=t", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fmt(), "t:1: function or expression too complex");
    // Many constants are fine; indices above 255 go through registers.
    std::string many = "local t = {";
    // Builds x0 = 0.5 up to x399 = 399.5. The 400 names and 400 numbers are all distinct, giving
    // 800 constants with nothing to merge.
    for (int i = 0; i < 400; ++i) {
        auto const n = std::to_string(i);
        many.append("x").append(n).append(" = ").append(n).append(".5,");
    }
    many += "}\nreturn t.x399";
    Ran ran = run_ours(many + "\n", "=t");
    EXPECT_TRUE(ran.ok) << ran.error;
}

// ---- Lexer ----

TEST(brinevm_lexer, LinesStringsAndNumbers)
{
    using namespace compiler;
    // Collects tokens up to the end of input, which is not included. A scan error records a
    // failure and also ends the loop, leaving the tokens read so far.
    auto tokens = [](std::string src) {
        Lexer lx(src, "=t");
        std::vector<Scanned> out;
        for (;;) {
            auto s = lx.scan();
            EXPECT_TRUE(s) << src;
            if (!s || s->token.kind == TokenKind::Eof)
                break;
            out.push_back(*s);
        }
        return out;
    };
    EXPECT_EQ(tokens("a\r\nb")[1].span.line, 2u);
    EXPECT_EQ(tokens("a\n\r\nb")[1].span.line, 3u); // LF CR is one break, the LF after it another
    EXPECT_EQ(tokens("a\n\nb")[1].span.line, 3u);
    // The first line is skipped when it starts with #, but its line break is still counted.
    EXPECT_EQ(tokens("#!x\r\nb")[0].span.line, 2u);
    EXPECT_TRUE(tokens("#only a first line").empty());
    // A line break directly after the opening bracket is not part of the string; one further in is
    // kept and, as the next case shows, CR LF is stored as a single LF.
    EXPECT_EQ(tokens("[[\nabc]]")[0].token.text, "abc");
    EXPECT_EQ(tokens("[[a\r\nb]]")[0].token.text, "a\nb");
    // The closing bracket must have as many equals signs as the opening one. With two, both ]] and
    // ]=] are plain text.
    EXPECT_EQ(tokens("[==[a]]b]=]c]==]")[0].token.text, "a]]b]=]c");
    // A decimal escape takes at most three digits: \65 is A, \066 is B, and \0677 is C followed by
    // the character 7.
    EXPECT_EQ(tokens("'\\65\\066\\0677'")[0].token.text, "ABC7");
    EXPECT_EQ(tokens("'\\255'")[0].token.text, "\xff");
    EXPECT_EQ(tokens("0x1F")[0].token.number, 31);
    EXPECT_EQ(tokens("5.")[0].token.number, 5);
    EXPECT_EQ(tokens(".5")[0].token.number, 0.5);
    // The longest operator wins, so "..5" is a concatenation and the number 5, not a dot followed
    // by .5.
    auto dots = tokens("..5");
    EXPECT_EQ(dots[0].token.kind, TokenKind::Concat);
    EXPECT_EQ(dots[1].token.number, 5);
    // A byte above 127 becomes a character token with its unsigned value, 195 here; a
    // sign-extended char would give a negative number.
    EXPECT_EQ(tokens("\xc3")[0].token.ch, 0xC3);
    EXPECT_EQ(tokens("--[==[\n\n]==] x")[0].span.line, 3u);
    // "--[=x" does not open a long bracket, because no second [ follows the equals sign. It is a
    // short comment that ends with its line.
    EXPECT_EQ(tokens("--[=x\ny")[0].token.text, "y");
    EXPECT_EQ(token2str(Token::character('\t')), "char(9)");
    EXPECT_EQ(token2str(Token::character(127)), "char(127)");
    // The byte is read as the code point U+00E9 and written in UTF-8, so the display text is two
    // bytes long.
    EXPECT_EQ(token2str(Token::character(0xE9)), "\xc3\xa9");
    // Lua 5.1 has no goto statement, so the word stays an ordinary name. Keywords also match by
    // exact case.
    EXPECT_FALSE(lookup_keyword("goto"));
    EXPECT_FALSE(lookup_keyword("End"));
    EXPECT_EQ(lookup_keyword("function"), TokenKind::Function);
}

TEST(brinevm_parser, StrayHighByteKeepsTheByteInTheLuaMessage)
{
    auto r = compiler::parse("x = 1 \xe9", "=t");
    ASSERT_FALSE(r);
    // The stored message is UTF-8 text without a position. to_lua_bytes adds the "t:1:" prefix and
    // turns the character back into the single source byte that Lua code would see.
    EXPECT_EQ(r.error().syntax.message, "unexpected symbol near '\xc3\xa9'");
    EXPECT_EQ(r.error().syntax.to_lua_bytes(), "t:1: unexpected symbol near '\xe9'");
}

// ---- Lua 5.0 loops ----

std::vector<Op> opcodes(Proto const& p)
{
    // One entry per code word, so an index into this list is also an index into p.code; CodeShapes
    // relies on that to read an operand.
    std::vector<Op> ops;
    for (auto w : p.code)
        ops.push_back(get_op(w));
    return ops;
}

TEST(brinevm_lua50_loops, CodeShapes)
{
    auto num = compile_or_undump_in(as_bytes(std::string("for i = 1, 3 do end")), "=t", true);
    ASSERT_TRUE(num);
    // The three loads are start, limit and step. Sub takes one step off the start, 1 - 1 = 0, and
    // the jump enters at ForLoop50, which adds the step back before its test, so the first pass
    // sees 1.
    EXPECT_EQ(opcodes(**num), (std::vector<Op> { Op::LoadK, Op::LoadK, Op::LoadK, Op::Sub, Op::Jmp, Op::ForLoop50, Op::Return }));
    // The start and the implied step are both 1 and share a constant, leaving 1 and 3.
    EXPECT_EQ((*num)->constants.size(), 2u);
    auto gen = compile_or_undump_in(as_bytes(std::string("for k, v in pairs(t) do end")), "=t", true);
    ASSERT_TRUE(gen);
    auto ops = opcodes(**gen);
    // Guards the subtractions below, which would wrap around on a shorter list.
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops[ops.size() - 4], Op::TForPrep50);
    EXPECT_EQ(ops[ops.size() - 3], Op::TForLoop50);
    // C holds the number of loop variables minus one, so k and v give 1.
    EXPECT_EQ(get_c((*gen)->code[ops.size() - 3]), 1u);
    EXPECT_EQ(ops[ops.size() - 2], Op::Jmp);
    std::vector<std::string> names;
    for (auto const& l : (*gen)->locals)
        names.push_back(l.name);
    // The 5.0 form has two hidden locals and no third control slot: the first visible variable, k,
    // is itself the control value passed to the next iterator call.
    EXPECT_EQ(names, (std::vector<std::string> { "(for generator)", "(for state)", "k", "v" }));
}

TEST(brinevm_lua50_loops, LoopVariableIsSharedByEveryPass)
{
    std::string src = "local fs = {}\n"
                      "for i = 1, 3 do fs[i] = function() return i end end\n"
                      "print(fs[1](), fs[2](), fs[3]())\n"
                      "local n = 0\n"
                      "for k, v in pairs({a = 1, b = 2}) do n = n + v end\n"
                      "for i = 10, 1, -4 do n = n + i if i < 5 then break end end\n"
                      "print(n)\n";
    // With 5.0 loops the three closures share one i and print 3, not 4, so the step that fails the
    // limit test does not reach the variable. With 5.1 loops each pass has its own i. The sum is
    // the same either way: 1 + 2 from the table, then 10, 6 and 2, where the break is taken,
    // making 21.
    struct Case {
        bool lua50;
        char const* out;
    } const cases[] = { { false, "1\t2\t3\n21\n" }, { true, "3\t3\t3\n21\n" } };
    for (auto const& c : cases) {
        std::string out;
        auto L = Lua::new_empty();
        // Must be set before load_bytes, because the loop form is fixed when the source is
        // compiled and not when it runs.
        L->gc.lua50_for = c.lua50;
        brinevm_test::open_test_base(*L, &out);
        auto f = L->load_bytes(as_bytes(src), "=t");
        ASSERT_TRUE(f) << f.error().fmt();
        std::uint64_t func = L->top;
        L->push(Val::object(Tag::Function, *f));
        auto err = L->protected_call(func, 0);
        EXPECT_FALSE(err) << (err ? L->to_display(*err) : "");
        EXPECT_EQ(out, c.out) << c.lua50;
    }
}

// ---- Loading ----

TEST(brinevm_load, PathChosenByTheFirstBytes)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    TempDir tmp;
    write_file(tmp / "t.lua", "print('bin')");
    run("cd " + shell_quote(tmp.path().string()) + " && luac5.1 -o t.luac t.lua");
    auto bin = read_file(tmp / "t.luac");
    // The carriage return in the middle must not end the skipped line. Only after the LF do the
    // precompiled bytes begin, and they must still be recognised there.
    std::string with_line = "#!shebang\r still the first line\n";
    std::vector<std::uint8_t> shebang(with_line.begin(), with_line.end());
    shebang.insert(shebang.end(), bin.begin(), bin.end());
    EXPECT_TRUE(compile_or_undump_in(shebang, "=t", false));
    // These four bytes are the complete signature, which is enough to choose the binary loader; it
    // then fails because the header is cut off.
    std::vector<std::uint8_t> four { 0x1B, 'L', 'u', 'a' };
    auto r4 = compile_or_undump_in(four, "t", false);
    ASSERT_FALSE(r4);
    EXPECT_EQ(r4.error().syntax.message, "t: truncated in precompiled chunk");
    // One byte short of the signature, the input is treated as source text, and the escape byte 27
    // is reported as a stray symbol.
    std::vector<std::uint8_t> three { 0x1B, 'L', 'u' };
    auto r3 = compile_or_undump_in(three, "=t", false);
    ASSERT_FALSE(r3);
    EXPECT_EQ(r3.error().fmt(), "t:1: unexpected symbol near 'char(27)'");
    // A lone # is a first line without a line break; skipping it leaves an empty chunk, which is
    // valid.
    EXPECT_TRUE(compile_or_undump_in(std::vector<std::uint8_t> { '#' }, "=t", false));
    auto v52 = bin;
    // The byte after the four-byte signature is the version, 0x51 for Lua 5.1. Changing it alone
    // in a copy of a valid chunk shows that the version is what gets rejected.
    v52[4] = 0x52;
    auto r52 = compile_or_undump_in(v52, "t", false);
    ASSERT_FALSE(r52);
}

} // namespace

} // namespace compiler_test
