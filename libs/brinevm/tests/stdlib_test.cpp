// The standard library's own rules, case by case: where this engine's library is specified apart from lua5.1, the opening masks, and what game states may not do.
#include "lua_host.h"

#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace stdlib_test {

namespace {

namespace fs = std::filesystem;
using namespace brinevm;
using namespace quelvara_testing;

using brinevm_test::eval;

// Builds a new state, opens the libraries in the mask under the given policy, and hands ownership
// to the caller. Nothing carries over from one call to the next. The default policy is the
// permissive one: its first field is true, where the game-state test passes false and then finds
// os.execute refused, and its empty second field is where that test passes a save folder.
std::unique_ptr<LuaState> state(std::uint16_t mask = stdlib::kLibAll, stdlib::LibPolicy policy = { true, std::nullopt, {} })
{
    auto L = Lua::new_empty();
    auto r = stdlib::open_libs_selective(*L, mask, std::move(policy));
    // This has to be EXPECT: the ASSERT macros leave the function with a plain return, which does
    // not compile in a function that returns a value. A failed opening is therefore recorded, but
    // the test goes on with whatever state it has.
    EXPECT_TRUE(r.has_value());
    return L;
}

// One Lua chunk and the text eval must give for it. The source is an owned string because some
// rows build it at run time with joined() or a prefix. The expected text is a bare literal that
// ends at its first zero byte, so a row cannot expect a result with a zero byte in it; the '%q'
// row gets by because its zero comes out as the characters \000.
struct Case {
    std::string source;
    char const* expected;
};

// Runs a whole table in one state with the default mask. Locals end with their chunk, but globals,
// the random sequence, the collector's settings and hooks stay for the rows after it, so adding or
// moving a row can change a later result. A mismatch does not stop the loop, and the streamed
// source tells which row failed.
void run_cases(std::span<const Case> cases)
{
    auto L = state();
    for (auto const& c : cases)
        EXPECT_EQ(eval(*L, c.source), c.expected) << c.source;
}

// Joins the results of an expression list with "|".
constexpr char const* kJoin = "local function j(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end return table.concat(t, '|') end ";

// The helper j is local to the chunk, so it leaves no global behind in a shared state. It counts
// with select('#'), which keeps nils in the middle and at the end: package.loadlib's nil first
// result shows up as "nil|...". The extra parentheses around select(i, ...) cut it to one value
// for tostring.
std::string joined(char const* expr) { return std::string(kJoin) + "return j(" + expr + ")"; }

// Error rows call the library function through pcall and take the second result, the message. With
// pcall as the direct caller there is no script line to report, so these messages carry no
// "test:1:" in front.
TEST(brinevm_stdlib, BaseLibraryRules)
{
    // Numbers print with 14 significant digits: 10^11 + 1 has 12 and stays plain, while
    // 99999999999999.99 rounds up to 10^14, needs 15 digits and turns into 1e+14. The getfenv row
    // shows level -1 as 4294967295, which is 2^32 - 1, its unsigned 32-bit form. In the setpause
    // row the first call passes no value and the second returns the setting before it, still 200;
    // the 100 it sets stays in force for the rows that follow.
    Case const cases[] = {
        { "return tostring(0/0)", "-nan" },
        { "return tostring(-(0/0))", "-nan" },
        { "local z = 0; return tostring(-z)", "-0" },
        { "return tostring(10^11 + 1)", "100000000001" },
        { "return tostring(99999999999999.99)", "1e+14" },
        { "return tostring(setmetatable({}, {__tostring = function() return 42 end}))", "42" },
        { "return select('#', coroutine.running())", "0" },
        { "return select(2, pcall(select, 0))", "bad argument #1 to 'select' (index out of range)" },
        { "return select(2, pcall(select, '2', 'a'))", "bad argument #1 to 'select' (number or string expected)" },
        { "return select(2, pcall(tonumber, 10, 16))", "bad argument #1 to 'tonumber' (string expected)" },
        { "return select(2, pcall(tonumber, '1', 37))", "bad argument #2 to 'tonumber' (base out of range)" },
        { "return select(2, pcall(tonumber, '1', '8'))", "bad argument #2 to 'tonumber' (number expected, got non-number)" },
        { "return tostring(tonumber('-ff', 16))", "nil" },
        { "return tostring(tonumber('+ff', 16))", "255" },
        { "return select(2, pcall(unpack, {}, '1'))", "bad argument #2 to 'unpack' (number expected)" },
        { "return select(2, pcall(unpack, {}, 1, 1e9))", "too many results to unpack" },
        { "return select(2, pcall(rawset, {}, 1))", "bad argument #3 to 'rawset' (value expected)" },
        { "return select(2, pcall(ipairs))", "bad argument #1 to 'ipairs' (value expected)" },
        { "return select(2, pcall(setmetatable, {}, 1))", "bad argument #2 to 'setmetatable' (nil or table expected)" },
        { "local t = setmetatable({}, {__metatable = false}); return tostring(getmetatable(t)) .. ' ' .. select(2, pcall(setmetatable, t, {}))",
            "false cannot change a protected metatable" },
        { "return select(2, pcall(getfenv, -1))", "bad argument #1 to 'getfenv' (invalid level 4294967295)" },
        { "return select(2, pcall(setfenv, nil, {}))", "bad argument #1 to 'setfenv' (number or function expected)" },
        { "return select(2, pcall(error, '\\255', 1))", "\xEF\xBF\xBD" },
        { "return select(2, pcall(error, 'x', '2'))", "x" },
        { "return loadstring('#!line\\nreturn 2')()", "2" },
        { "return select(2, load(function() return 42 end))", "reader function must return a string" },
        { "local n = 0; return select(2, load(function() n = n + 1; if n == 3 then error('r', 0) end return ' ' end))", "r" },
        { "return select(2, loadfile('/nonexistent/x.lua'))", "cannot open /nonexistent/x.lua: No such file or directory (os error 2)" },
        { "return select(2, pcall(collectgarbage, 'Collect'))", "bad argument #1 to 'collectgarbage' (invalid option 'Collect')" },
        { "return select(2, pcall(collectgarbage, 1))", "bad argument #1 to 'collectgarbage' (string expected)" },
        { "collectgarbage('setpause'); return collectgarbage('setpause', 100)", "200" },
        { "return select(2, pcall(xpcall, print))", "bad argument #2 to 'xpcall' (value expected)" },
        { "return type(newproxy(1)) .. tostring(getmetatable(newproxy({})))", "userdatanil" },
    };
    run_cases(cases);
}

// The same argument error reads differently by caller. Straight from pcall the function is '?' and
// has no position; from a Lua function it is 'format' with "test:1:", also when the call is in a
// return statement. In the method form ('%d'):format('x') the string itself is not counted, so the
// bad value is argument #1, not #2.
TEST(brinevm_stdlib, StringLibraryRules)
{
    // Several rows sit on a limit. 32 position captures succeed and find returns 34 values, the
    // two indices plus the captures; 33 fail. 199 optional items match against 200 letters, while
    // 200 are too complex. '%c' keeps the low byte, so 321 - 256 = 65 gives 'A', but negative
    // values become 0 there as well as in string.char and '%u'. In gmatch '^' does not tie the
    // match to the start, hence three hits in 'aaa'.
    Case const cases[] = {
        { "return string.format('%q', 'a\\r\\0b')", "\"a\\r\\000b\"" },
        { "return string.format('%10q', 'x')", "\"x\"" },
        { "return string.format('%u|%x', -1, -1)", "0|0" },
        { "return select(2, pcall(string.format, '%d', '0x10'))", "bad argument #2 to '?' (number expected, got string)" },
        { "return select(2, pcall(string.format, '%d'))", "bad argument #2 to '?' (no value)" },
        { "return select(2, pcall(function() return string.format('%d', 'x') end))", "test:1: bad argument #2 to 'format' (number expected, got string)" },
        { "return select(2, pcall(function() local s = string.format('%s %5.1f', 'a', {}) return s end))", "test:1: bad argument #3 to 'format' (number expected, got table)" },
        { "return select(2, pcall(function() local s = ('%d'):format('x') return s end))", "test:1: bad argument #1 to 'format' (number expected, got string)" },
        { "return select(2, pcall(function() local s = string.format('%x') return s end))", "test:1: bad argument #2 to 'format' (no value)" },
        { "return select(2, pcall(string.format, '%q', 12))", "bad argument #2 to 'string.format' (string expected)" },
        { "return select(2, pcall(string.format, 'abc%'))", "invalid format string (ends with '%')" },
        { "return select(2, pcall(string.format, '%5'))", "invalid format string" },
        { "return select(2, pcall(string.format, '%y'))", "bad argument #1 to 'string.format' (invalid option '%y')" },
        { "return select(2, pcall(string.format, '%5%'))", "bad argument #1 to 'string.format' (invalid option '%%')" },
        { "return string.format('%c', 321) .. string.format('%c', -5):byte()", "A0" },
        { "return string.format('%#g|%+g|%05f|%5.1f', 1, -0.0 * 1, 1/0, -1/0)", "1|-0|  inf| -inf" },
        { "return string.format('%s|%s', nil, true)", "nil|true" },
        { "return #string.format('%1000000s', 'x')", "1000000" },
        { "return select(2, pcall(string.format, '%99999999999d', 1))", "invalid format (width or precision too long)" },
        { "return select(2, pcall(string.rep, 'ab', 3000000000))", "string length overflow" },
        { "return #string.rep('', 1e12)", "0" },
        { "return select(2, pcall(string.char, 256))", "bad argument #1 to '?' (invalid value)" },
        { "return string.char(-1):byte()", "0" },
        { "return select(2, pcall(string.dump, print))", "unable to dump given function" },
        { "return (string.gsub('abc', 'b', '%x'))", "a%xc" },
        { "return select(2, pcall(string.gsub, 'abc', '%w', '%2'))", "invalid capture index %2" },
        { "return (string.gsub('abc', 'b', {b = true}))", "atruec" },
        { "return (string.gsub('abc', 'b', true))", "abc" },
        { "return select(2, pcall(string.gsub, 'abc', 'b'))", "bad argument #3 to '?' (string/function/table expected, got no value)" },
        { "return tostring(string.find('abc', '%'))", "nil" },
        { "return tostring(string.find('a]', '[abc'))", "1" },
        { "return select(2, pcall(string.find, 'abc', 'b)'))", "invalid pattern capture" },
        { "return select(2, pcall(string.find, 'abc', '(b'))", "unfinished capture" },
        { "return select(2, pcall(string.find, 'a', '%f'))", "missing '[' after '%f' in pattern" },
        { "return select(2, pcall(string.find, 'a', '%b('))", "unbalanced pattern" },
        { "return select(2, pcall(string.find, 'a', string.rep('()', 33)))", "too many captures" },
        { "return select('#', string.find('a', string.rep('()', 32)))", "34" },
        { "return select(2, pcall(string.find, string.rep('a', 200), string.rep('a?', 200)))", "pattern too complex" },
        { "return select(2, string.find(string.rep('a', 200), string.rep('a?', 199)))", "199" },
        { "return select(2, pcall(string.find, string.rep('a', 5000), string.rep('a*', 300) .. 'b'))", "pattern too complex" },
        { "return string.gfind == string.gmatch", "true" },
        { "local t = {} for a in string.gmatch('aaa', '^a') do t[#t + 1] = a end return #t", "3" },
        { "return ('x'):upper()", "X" },
    };
    run_cases(cases);
}

// The row with three math.random() calls expects the opening numbers of a fresh state's sequence.
// It must stay ahead of the randomseed rows and of anything else that draws a number, because the
// state is shared.
TEST(brinevm_stdlib, TableAndMathRules)
{
    // Row "033" is three results glued together: remove(t, 7) returns no values, #t is still 3 and
    // t[3] is still 3. Seeds and ldexp exponents wrap at 32 bits: 4294967297 is 2^32 + 1 and acts
    // as 1, so the seed equals 1.9 cut to 1, and ldexp gives 3 * 2 = 6. The comparator a <= b
    // answers true both ways for the equal fives, which is no strict order, and sort has to report
    // it instead of running off the list.
    Case const cases[] = {
        { "return select(2, pcall(table.concat, {1, 2}, ', ', '1'))", "bad argument #3 to 'concat' (number expected)" },
        { "return select(2, pcall(table.concat, {1, {}, 3}))", "bad argument #1 to 'concat' (table contains non-strings)" },
        { "return select(2, pcall(table.insert, {}))", "wrong number of arguments to 'insert'" },
        { "return select(2, pcall(table.insert, {}, '1', 2))", "bad argument #2 to 'insert' (number expected)" },
        { "local t = {1, 2, 3}; return select('#', table.remove(t, 7)) .. #t .. t[3]", "033" },
        { "return select('#', table.remove({}, 'x'))", "0" },
        { "return select(2, pcall(table.setn, {}, 3))", "'setn' is obsolete" },
        { "return select(2, pcall(table.setn, 5))", "bad argument #1 to 'setn' (table expected)" },
        { "return select(2, pcall(table.sort, {}, 5))", "bad argument #2 to 'sort' (function expected)" },
        { "return select(2, pcall(table.sort, {3, 1, 'x'}))", "attempt to compare string with number" },
        { "return select(2, pcall(table.sort, {{}, {}}))", "attempt to compare two table values" },
        { "return select(2, pcall(table.sort, {5, 5, 5, 5, 1, 2, 3, 4, 6, 7, 8, 9}, function(a, b) return a <= b end))",
            "invalid order function for sorting" },
        { "local t = {'b', 'a', 'B', 'ab'}; os.setlocale('C'); table.sort(t); return table.concat(t, ' ')", "B a ab b" },
        { joined("math.random(), math.random(), math.random()"), "0.5138700783783|0.1757413033283|0.30865151635774" },
        { "math.randomseed(1); return math.random(10)", "6" },
        { "math.randomseed(1); return math.random(5, 7)", "6" },
        { "math.randomseed(4294967297); local a = math.random(); math.randomseed(1.9); return a == math.random()", "true" },
        { "return select(2, pcall(math.random, 1, 2, 3))", "wrong number of arguments" },
        { "return select(2, pcall(math.random, 0.5))", "bad argument #1 to '?' (interval is empty)" },
        { "return math.mod == math.fmod", "false" },
        { "return math.mod(7, 3)", "1" },
        { joined("math.frexp(2^-1074)"), "0.5|-1073" },
        { "return math.ldexp(3, 4294967297)", "6" },
        { joined("math.modf(math.huge)"), "inf|-nan" },
        { "return math.pi", "3.1415926535898" },
    };
    run_cases(cases);
}

// The rows touch the real system: the /nonexistent paths must not exist, and os.execute needs a
// shell. The date row uses '!' for UTC, so the machine's time zone does not matter: 3600 * 25 + 60
// seconds is one day, one hour and one minute, which prints 01:01.
TEST(brinevm_stdlib, IoOsPackageAndDebugRules)
{
    // The sethook row clears its hook before returning; otherwise print would stay installed as a
    // count hook for the later rows. In the traceback row the parentheses around r(n - 1) prevent
    // a tail call, so 41 frames of r really pile up. The trace then shortens the middle: one line
    // break for the heading, 12 for the first levels, one for "..." and 10 for the last levels
    // make 24.
    Case const cases[] = {
        { "return select(2, io.open('/nonexistent/x'))", "/nonexistent/x: No such file or directory (os error 2)" },
        { "return select(2, os.remove('/nonexistent/x'))", "/nonexistent/x: No such file or directory (os error 2)" },
        { "return select(2, pcall(io.read, 'x'))", "bad argument #1 to 'read' (invalid option)" },
        { "return select(2, pcall(io.read, '*x'))", "bad argument #1 to 'read' (invalid format)" },
        { "return select(2, pcall(io.write, {}))", "bad argument #1 to 'write' (string or number expected)" },
        { "return select(2, pcall(io.open))", "bad argument #1 to 'open' (string expected)" },
        { "return select(2, pcall(io.type))", "bad argument #1 to 'type' (value expected)" },
        { "return select(2, pcall(io.input, 5))", "bad argument #1 to '?' (FILE* expected, got number)" },
        { "return os.difftime(10, 2.5)", "7.5" },
        { "return os.execute('exit 3')", "3" },
        { "return os.execute()", "1" },
        { "return select(2, pcall(os.setlocale, 'C', 'Time'))", "bad argument #2 to '?' (invalid option)" },
        { "return select(2, pcall(os.time, {year = 2000, month = 1, day = '1'}))", "field 'day' missing in date table" },
        { "return os.date('!%H:%M', 3600 * 25 + 60)", "01:01" },
        { "return select(2, pcall(os.date, string.rep('%c', 200)))", "'date' format too long" },
        { joined("package.loadlib('a', 'b')"), "nil|dynamic libraries not enabled; check your Lua installation|absent" },
        { "return package.config", "/\n;\n?\n!\n-\n" },
        { "return tostring(package.loaded._G)", "nil" },
        { "return select(2, pcall(require, 1))", "bad argument #1 to 'require' (string expected)" },
        { "return select(2, pcall(package.seeall, 1))", "bad argument #1 to 'package.seeall' (table expected)" },
        { "return select(2, pcall(debug.getinfo, '1'))", "bad argument #1 to 'getinfo' (function or level expected)" },
        { "return select(2, pcall(debug.sethook, print, 5))", "bad argument #2 to 'sethook' (string expected)" },
        { "return select(2, pcall(debug.sethook, 5, 'c'))", "bad argument #1 to 'sethook' (function expected)" },
        { "debug.sethook(print, 'xyz', 10); local a, b, c = debug.gethook(); debug.sethook(); return tostring(a == print) .. '|' .. b .. '|' .. c", "true||10" },
        { "local function r(n) if n == 0 then return debug.traceback('m') end return (r(n - 1)) end local s = r(40) "
          "local n = 0 for _ in s:gmatch('\\n') do n = n + 1 end return n",
            "24" },
        { "return debug.traceback('m', 1000)", "m\nstack traceback:" },
        { "return select('#', debug.getupvalue(string.gmatch('a', 'a'), 1))", "0" },
    };
    run_cases(cases);
}

// run_cases opens only the default mask, so this test makes its own state with kLibTest added and
// repeats the loop. The rows share that state too, including the slots handed out by T.ref.
TEST(brinevm_stdlib, TestLibraryInspectsAndDrivesStates)
{
    auto L = state(stdlib::kLibAll | stdlib::kLibTest);
    // int2fb packs a number into a small exponent and mantissa and rounds up: 17 is halved to 9
    // with exponent 1, stored as 17, and reads back as 9 * 2 = 18. log2 gives -1 for 0 and stops
    // at 31 even for 2^32. In the ref row nil gets -1 and no slot, and the slot freed by unref(1)
    // is the next one given out, hence "-1 1 2 1 3".
    Case const cases[] = {
        { joined("T.querytab({})"), "0|0|0" },
        { joined("T.querytab({1, 2, 3}, 0)"), "0|1|nil" },
        { joined("T.querytab({}, -2)"), "nil|nil|nil" },
        { joined("T.int2fb(17)"), "17|18" },
        { joined("T.int2fb(-5)"), "0|0" },
        { joined("T.log2(0), T.log2(1), T.log2(255), T.log2(256), T.log2(2^32)"), "-1|0|7|8|31" },
        { "return T.s2d(T.d2s(3.25))", "3.25" },
        { "return select(2, pcall(T.s2d, '1234567'))", "bad argument #1 to '?' (string must be at least 8 bytes)" },
        { "return T.listcode(function() end)[1]", "(   1)    0 - RETURN         0    1    0" },
        { "return select(2, pcall(T.listcode, print))", "bad argument #1 to '?' (Lua function expected)" },
        { "local x = 5 local function f() return x end return T.upvalue(f, 1, 7) .. f()", "57" },
        { joined("T.gsub('aaa', 'a', 'bb'), T.gsub('abc', '', 'x'), T.gsub('a%b%', '%', 'P')"), "bbbbbb|abc|aPbP" },
        { "local r = {} r[1] = T.ref(nil) r[2] = T.ref('a') r[3] = T.ref('b') T.unref(r[2]) r[4] = T.ref('c') r[5] = T.ref('d') return table.concat(r, ' ')",
            "-1 1 2 1 3" },
        { "local u = T.newuserdata(10) local id = T.udataval(u) return tostring(T.pushuserdata(id) == u) .. T.udataval(T.pushuserdata(2^40))",
            "true1099511627776" },
        { "local s = T.newstate() return select(3, T.doremote(s, 'print(1)'))", "doremote:1: attempt to call global 'print' (a nil value)" },
        { "local s = T.newstate() T.loadlib(s) return table.concat({T.doremote(s, \"baselibopen() return 1, nil, true, 'str'\")}, ',')",
            "1,nil,true,str" },
        { "local s = T.newstate() T.loadlib(s) return table.concat({T.doremote(s, 'baselibopen() strlibopen() packageopen() return type(package.loaded.string), type(table)')}, ',')",
            "table,nil" },
        { "local s = T.newstate() T.closestate(s) return select(2, pcall(T.doremote, s, 'return 1'))", "doremote: invalid remote state" },
        { joined("T.doonnewstack('coroutine.yield()')"), "0" },
        { joined("T.doonnewstack('error(\"x\", 0)')"), "1|x" },
        { "local co = coroutine.create(function() end) T.resume(co) return select(2, T.resume(co))", "cannot resume dead coroutine" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(eval(*L, c.source), c.expected) << c.source;
}

// The testC command interpreter, driven by a script of cases (programs,
// their further arguments and the expected results or errors).
TEST(brinevm_stdlib, TestCommandInterpreterRunsPrograms)
{
    auto L = state(stdlib::kLibAll | stdlib::kLibTest);
    std::string script = read_text(source_dir() / "libs/brinevm/tests/testlib/testc.lua");
    EXPECT_EQ(eval(*L, script), "ok");
    // Looks at the heap after the script, in the same state, so damage left behind by a program
    // that still returned the right values shows up here.
    EXPECT_TRUE(L->verify_heap().empty());
}

TEST(brinevm_stdlib, MasksChooseTheLibraries)
{
    struct MaskCase {
        std::uint16_t mask;
        char const* expected;
    };
    // 0x17B lacks two bits of 0x1FF, and the columns that change are table and the package trio:
    // package, require and module. 0x5FF adds one more bit, which changes none of the ten names
    // checked.
    static MaskCase const cases[] = {
        { 0x17B, "nil nil nil nil table table table table table table" },
        { 0x1FF, "table table function function table table table table table table" },
        { 0x5FF, "table table function function table table table table table table" },
    };
    for (auto const& c : cases) {
        auto L = state(c.mask);
        std::string got;
        // The order of this list fixes the columns of the expected strings, so a name added or
        // moved here needs the same change in each row.
        for (char const* name : { "table", "package", "require", "module", "string", "math", "io", "os", "debug", "coroutine" }) {
            if (!got.empty())
                got += ' ';
            got += eval(*L, std::string("return type(") + name + ")");
        }
        // The mask is streamed as a decimal number: a failure for 0x17B is labelled 379.
        EXPECT_EQ(got, c.expected) << c.mask;
    }
    // An empty mask still gives a state that runs chunks; only the globals are absent, so print is
    // nil and not an error.
    auto none = state(0);
    EXPECT_EQ(eval(*none, "return 1"), "1");
    EXPECT_EQ(eval(*none, "return print"), "nil");
    auto strings = state(stdlib::kLibBase);
    // Methods on strings come with the string library, not with the base library. Without it,
    // indexing a string fails, and eval reports the failure as text starting with "error: ".
    EXPECT_EQ(eval(*strings, "return ('x'):upper()"), "error: test:1: attempt to index a string value");
    // Opens two libraries without the base one and checks that table is entered in package.loaded
    // as the very same table as the global.
    auto both = state(stdlib::kLibPackage | stdlib::kLibTable);
    EXPECT_EQ(eval(*both, "return package.loaded.table == table"), "true");
}

TEST(brinevm_stdlib, GameStatesCannotReachTheSystem)
{
    // Declared before the state, so it is destroyed after it: the state is gone before the folder
    // is cleaned up.
    TempDir tmp;
    fs::create_directories(tmp / "save");
    auto L = state(0x17B, { false, tmp / "save", {} });
    // Each refusal is a raised error, not the usual nil plus message; with a returned nil, the
    // value after pcall's flag would be nil and the row would fail. The rename row has a valid
    // first name and a bad second one, so both names have to be checked, and the message quotes
    // the one refused.
    Case const refused[] = {
        { "return select(2, pcall(os.execute, 'touch gone'))", "os.execute is not available to game scripts" },
        { "return select(2, pcall(os.exit, 0))", "os.exit is not available to game scripts" },
        { "return select(2, pcall(io.popen, 'ls'))", "io.popen is not available to game scripts" },
        { "return select(2, pcall(io.open, '../escape.txt', 'w'))", "cannot use file '../escape.txt': names must be relative to the save folder and must not contain '..'" },
        { "return select(2, pcall(io.open, 'a/../../b', 'w'))", "cannot use file 'a/../../b': names must be relative to the save folder and must not contain '..'" },
        { "return select(2, pcall(io.open, '/etc/passwd'))", "cannot use file '/etc/passwd': names must be relative to the save folder and must not contain '..'" },
        { "return select(2, pcall(os.remove, '/tmp/x'))", "cannot use file '/tmp/x': names must be relative to the save folder and must not contain '..'" },
        { "return select(2, pcall(os.rename, 'a', '../b'))", "cannot use file '../b': names must be relative to the save folder and must not contain '..'" },
        { "return select(2, pcall(io.output, '../o.txt'))", "cannot use file '../o.txt': names must be relative to the save folder and must not contain '..'" },
        { "return select(2, pcall(io.lines, '/etc/passwd'))", "cannot use file '/etc/passwd': names must be relative to the save folder and must not contain '..'" },
    };
    for (auto const& c : refused)
        EXPECT_EQ(eval(*L, c.source), c.expected) << c.source;
    // Files inside the save folder work as usual.
    EXPECT_EQ(eval(*L, "local f = assert(io.open('slot1.sav', 'w')); f:write('data'); f:close(); "
                       "assert(os.rename('slot1.sav', 'slot2.sav')); local g = io.open('slot2.sav'); local s = g:read('*a'); g:close(); return s"),
        "data");
    // Reads the file from the host side, which shows that the script's bare name landed in the
    // save folder and not in the process's working directory.
    EXPECT_EQ(read_text(tmp / "save/slot2.sav"), "data");
    EXPECT_EQ(eval(*L, "return os.remove('slot2.sav')"), "true");
    EXPECT_FALSE(fs::exists(tmp / "save/slot2.sav"));
    // '../escape.txt' seen from the save folder would be this path, so the refused open must not
    // have created the file before raising its error.
    EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
    // Without a save folder a game state opens no file at all.
    auto bare = state(0x17B, {});
    // Passing {} is not the same as leaving the policy out: the default argument allows system
    // access, while an empty policy falls under the game rules and has no folder to resolve
    // 'x.txt' against.
    EXPECT_EQ(eval(*bare, "return select(2, pcall(io.open, 'x.txt', 'w'))"), "cannot use file 'x.txt': game scripts have no save folder");
}

// Positions far outside the list end at once (the shifts skip the empty
// stretch); Lua 5.0 states keep removing at any position.
TEST(brinevm_stdlib, FarPositionsOfInsertAndRemoveEndAtOnce)
{
    // Walks a fixed index range and prints nil for the holes, which table.concat on the list
    // itself would reject. The result starts with #t, so the length and the placement are checked
    // together.
    constexpr char const* kShow = "local function show(t, lo, hi) local p = {} for i = lo, hi do p[#p + 1] = tostring(t[i]) end return #t .. ':' .. table.concat(p, ' ') end ";
    // Inserting at -1e300 uses position -2^63 and moves everything above it up by one: 1, 2, 3 go
    // to 2, 3, 4, slots 0 and 1 are nil, and 'x' sits at -2^63. In the next row 'm' moves from -9
    // to -8. Stepping through each index would take about 2^53 rounds or more, so these rows
    // finish only if empty stretches are skipped.
    Case const lua51[] = {
        { std::string(kShow) + "local t = {1, 2, 3} table.insert(t, -1e300, 'x') return show(t, 0, 4) .. ' ' .. t[-2^63]", "4:nil nil 1 2 3 x" },
        { std::string(kShow) + "local t = {1, 2, 3, [-9] = 'm'} table.insert(t, -2^53, 'x') return show(t, -9, -8) .. ' ' .. t[-2^53]", "4:nil m x" },
        { std::string(kShow) + "local t = {1, 2, 3} table.insert(t, 1e300, 'x') return show(t, 1, 3)", "3:1 2 3" },
        { std::string(kShow) + "local t = {1, 2, 3} return select('#', table.remove(t, -1e300)) .. show(t, 1, 3)", "03:1 2 3" },
        { std::string(kShow) + "local t = {1, 2, 3} return select('#', table.remove(t, 1e300)) .. show(t, 1, 3)", "03:1 2 3" },
    };
    run_cases(lua51);
    auto L = state();
    // Must be set before the chunks run, and run_cases makes a state of its own without it, hence
    // the separate loop below.
    L->gc.lua50_tables = true;
    // With the flag on, remove(t, 7) returns nil and still drops the last element, leaving length
    // 2. Removing at -2^40 returns 'a' and shifts the rest down by one: 'b' goes from -2^39 to
    // -2^39 - 1, and 1, 2, 3 go to slots 0, 1, 2.
    Case const lua50[] = {
        { std::string(kShow) + "local t = {1, 2, 3} return tostring(table.remove(t, 7)) .. show(t, 1, 3)", "nil2:1 2 nil" },
        { std::string(kShow) + "local t = {1, 2, 3, [-2^40] = 'a', [-2^39] = 'b'} return tostring(table.remove(t, -2^40)) .. show(t, 0, 3) .. tostring(t[-2^40]) .. tostring(t[-2^39 - 1])", "a2:1 2 3 nilnilb" },
        { std::string(kShow) + "local t = {1, 2, 3} return tostring(table.remove(t, -2^62)) .. show(t, 0, 3)", "nil2:1 2 3 nil" },
    };
    for (auto const& c : lua50)
        EXPECT_EQ(eval(*L, c.source), c.expected) << c.source;
}

TEST(brinevm_stdlib, HostileInputEndsInCleanErrors)
{
    // These inputs must end in an ordinary error that pcall can catch, without long loops or huge
    // allocations. The random comparator may make sort succeed or fail, so its row checks only
    // that pcall returns a boolean and the list still has 100 elements. The 'cyc' loader requires
    // itself while it is still running, which must be noticed on the second entry instead of
    // recursing without end.
    Case const cases[] = {
        { "return select(2, pcall(string.rep, 'x', 2^62))", "string length overflow" },
        { "return select(2, pcall(string.find, string.rep('a', 100000), string.rep('a-', 1000) .. 'b'))", "pattern too complex" },
        { "return (select(2, pcall(string.match, string.rep('(', 100) .. 'a', string.rep('%(', 100) .. string.rep('(', 40))))", "too many captures" },
        { "return select(2, pcall(table.concat, {1, 2, nil, 4}, '', 1, 4))", "bad argument #1 to 'concat' (table contains non-strings)" },
        { "local t = {} for i = 1, 100 do t[i] = i end return select(2, pcall(table.sort, t, function() return true end))",
            "invalid order function for sorting" },
        { "local t = {} for i = 1, 100 do t[i] = i % 7 end return type((pcall(table.sort, t, function(a, b) return math.random() < 0.5 end))) .. #t", "boolean100" },
        { "package.preload.cyc = function() return require('cyc') end return select(2, pcall(require, 'cyc'))",
            "test:1: loop or previous error loading module 'cyc'" },
        { "return select(2, pcall(setmetatable, setmetatable({}, {__metatable = 1}), nil))", "cannot change a protected metatable" },
    };
    run_cases(cases);
}

} // namespace

} // namespace stdlib_test
