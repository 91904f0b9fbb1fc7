// Memory faults: allocations the system refuses, reads that grow past the memory limit, and the figures the limit and the scripts see.
#include "lua_host.h"

#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace memory_test {

namespace {

namespace fs = std::filesystem;
using namespace brinevm;
using namespace quelvara_testing;

fs::path brine_path() { return fs::path(QUELVARA_BINARY_DIR) / "tools/brine"; }

// The address sanitizer reserves terabytes of address space and doubles
// what a program holds: limits on either mean nothing in such a build.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "address limits do not apply under the sanitizer"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

using brinevm_test::eval;

// ---- Reads and the memory limit ----

// Reads charge the memory limit as their buffers grow and stop with "not
// enough memory"; the state goes on. The loaders read a chunk piece by
// piece as the compiler asks, so a bad start ends the reading at once.
TEST(brinevm_memory, ReadsStopAtTheMemoryLimit)
{
    TempDir tmp;
    fs::create_directories(tmp / "save");
    {
        // Sparse: 4 GiB of zeros that take no room on disk.
        std::ofstream(tmp / "save/huge.dat").put('x');
        fs::resize_file(tmp / "save/huge.dat", std::uint64_t { 4 } << 30);
        write_file(tmp / "save/long_line.txt", std::string(std::size_t { 24 } << 20, 'a'));
        write_file(tmp / "save/comment.lua", "--[[");
        std::ofstream(tmp / "save/comment.lua", std::ios::app).put(' ');
        fs::resize_file(tmp / "save/comment.lua", std::uint64_t { 4 } << 30);
    }
    struct Case {
        char const* what;
        char const* source;
        char const* expected;
    } const cases[] = {
        { "read all", "local f = io.open('huge.dat') return select(2, pcall(f.read, f, '*a'))", "not enough memory" },
        { "read a count", "local f = io.open('huge.dat') return select(2, pcall(f.read, f, 2^40))", "not enough memory" },
        { "read a line", "local f = io.open('long_line.txt') return select(2, pcall(f.read, f, '*l'))", "not enough memory" },
        { "lines", "return select(2, pcall(function() for l in io.lines('long_line.txt') do end end))", "not enough memory" },
        { "loadfile of a long comment", "return select(2, pcall(loadfile, 'comment.lua'))", "not enough memory" },
        { "loadfile of zeros", "return select(2, loadfile('huge.dat'))", "huge.dat:1: '=' expected near 'char(0)'" },
        { "state goes on", "local t = {} for i = 1, 1000 do t[i] = i end return #t", "1000" },
    };
    for (std::uint16_t mask : { std::uint16_t { 0x17B }, std::uint16_t { 0x1FF } }) {
        stdlib::LibPolicy policy;
        policy.save_folder = tmp / "save";
        auto L = Lua::new_empty();
        ASSERT_TRUE(stdlib::open_libs_selective(*L, mask, policy).has_value());
        L->gc.memory_limit = 8u << 20;
        for (auto const& c : cases)
            EXPECT_EQ(eval(*L, c.source), c.expected) << mask << ": " << c.what;
    }
}

// A reader is asked only until the source shows its first error.
TEST(brinevm_memory, LoadAsksTheReaderOnlyUntilTheFirstError)
{
    auto L = Lua::new_empty();
    ASSERT_TRUE(stdlib::open_libs(*L, { true, std::nullopt, {} }).has_value());
    EXPECT_EQ(eval(*L, "local n = 0 local f, e = load(function() n = n + 1 if n == 1 then return 'x = = 1 ' end error('read too far') end) "
                       "return n .. ' ' .. e"),
        "1 (load):1: unexpected symbol near '='");
    EXPECT_EQ(eval(*L, "local n = 0 local f = load(function() n = n + 1 return ({'return ', '4', '2'})[n] end) return f() .. n"), "424");
    EXPECT_EQ(eval(*L, "local n = 0 local f, e = load(function() n = n + 1 if n < 3 then return 'x = 1 ' end error('stop') end) return e"),
        "test:1: stop");
}

// Running out of memory inside a protected call is that call's error:
// pcall gives false and "not enough memory", and the script goes on. What
// the call filled may stay: an array or hash part whose next doubling was
// refused leaves room below the limit; other kept data is let go first, as
// a script must do when memory is full.
TEST(brinevm_memory, CaughtOutOfMemoryStaysCaught)
{
    struct Case {
        char const* what;
        char const* fill;
        bool let_go;
    } const cases[] = {
        { "array kept", "for i = 1, 1e9 do keep[i] = i end", false },
        { "hash kept", "for i = 1, 1e9 do keep[i + 0.5] = i end", false },
        { "array filled by a library function", "for i = 1, 1e9 do table.insert(keep, i) end", false },
        { "tables kept", "for i = 1, 1e9 do keep[i] = {i} end", true },
        { "strings kept", "for i = 1, 1e9 do keep[i] = 'item ' .. i end", true },
        // No table grows and no instruction allocates: the library function
        // that makes the string past the limit fails.
        { "strings made by a library function",
            "for i = 1, 2e5 do keep[i] = false end for i = 1, 2e5 do keep[i] = string.format('%099d', i) end", true },
        { "tables in a local", "local t = {} for i = 1, 1e9 do t[i] = {i} end", false },
        { "string doubled", "local s = string.rep('x', 2^20) while true do s = s .. s end", false },
    };
    for (auto const& c : cases) {
        auto L = Lua::new_empty();
        ASSERT_TRUE(stdlib::open_libs(*L).has_value());
        L->gc.memory_limit = 20u << 20;
        std::string const source = std::string("keep = {} local ok, e = pcall(function() ") + c.fill + " end) "
            + (c.let_go ? "keep = nil " : "")
            + "local after = {} for i = 1, 100 do after[i] = {i, 'a little ' .. i} end "
              "return tostring(ok) .. ' ' .. tostring(e) .. ' ' .. #after";
        EXPECT_EQ(eval(*L, source), "false not enough memory 100") << c.what;
        // Once the kept data is let go, the whole limit is there again.
        EXPECT_EQ(eval(*L, "keep = nil local t = {} for i = 1, 200000 do t[i] = i end return #t"), "200000") << c.what;
        EXPECT_TRUE(L->verify_heap().empty()) << c.what;
    }
}

// collectgarbage('count'), the test library's totalmem and the memory limit
// count the same bytes: a limit just above the figure leaves room to work.
TEST(brinevm_memory, OneFigureForTheLimitAndTheScripts)
{
    auto L = Lua::new_empty();
    ASSERT_TRUE(stdlib::open_libs_selective(*L, stdlib::kLibAll | stdlib::kLibTest, { true, std::nullopt, {} }).has_value());
    // Survivors of a cycle hold more than the count of their objects.
    EXPECT_EQ(eval(*L, "big = {} for i = 1, 100000 do big[i] = i end collectgarbage() "
                       "local kb = collectgarbage('count') local total = T.totalmem() "
                       "return tostring(math.abs(kb * 1024 - total) < 4096)"),
        "true");
    EXPECT_EQ(eval(*L, "T.totalmem(T.totalmem() + 200000) local t = {} for i = 1, 100 do t[i] = {} end T.totalmem(false) return #t"), "100");
}

} // namespace

namespace {

// Runs brine on a script file and gives its output's status and its peak
// resident memory in KiB.
long peak_kib_of_brine(fs::path const& script)
{
    std::string prog = brine_path().string(), file = script.string();
    char* argv[] = { prog.data(), file.data(), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return ru.ru_maxrss;
}

// The memory limit is checked before a growth takes its memory, so the
// process's peak stays near the limit even when a table or a string
// doubles at the end.
TEST(brinevm_memory, PeakMemoryStaysNearTheLimit)
{
    SKIP_UNDER_SANITIZER();
    TempDir tmp;
    constexpr long kLimitKib = 128 * 1024;
    struct Case {
        char const* what;
        char const* body;
    } const cases[] = {
        { "growing array", "local t = {} for i = 1, 1e9 do t[i] = i end" },
        { "growing hash", "local t = {} for i = 1, 1e9 do t[i + 0.5] = i end" },
        { "doubling string", "local s = string.rep('x', 2^20) while true do s = s .. s end" },
    };
    for (auto const& c : cases) {
        write_file(tmp / "t.lua", "T.totalmem(" + std::to_string(kLimitKib * 1024) + ") local ok, e = pcall(function() " + c.body
                + " end) T.totalmem(false) assert(not ok and e == 'not enough memory', e)");
        long peak = peak_kib_of_brine(tmp / "t.lua");
        EXPECT_GT(peak, 0) << c.what;
        // What the process holds before any script runs comes on top.
        EXPECT_LT(peak, kLimitKib + kLimitKib / 10 + 16 * 1024) << c.what;
    }
}

} // namespace

} // namespace memory_test
