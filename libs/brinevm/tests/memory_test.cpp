// Memory faults: allocations the system refuses, reads that grow past the memory limit, and the figures the limit and the scripts see.
#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace brinevm;
using namespace quelvara_testing;

fs::path brine_path() { return fs::path(QUELVARA_BINARY_DIR) / "tools/brine"; }

// Runs a script with brine and with lua5.1 under the same address-space
// limit (in KiB), both outputs with the exit status appended.
std::pair<std::string, std::string> run_both_limited(std::string const& script, int limit_kib)
{
    TempDir tmp;
    write_file(tmp / "t.lua", script);
    std::string pre = "cd " + shell_quote(tmp.path().string()) + " && ulimit -v " + std::to_string(limit_kib) + " && ";
    auto ours = run("(" + pre + shell_quote(brine_path().string()) + " t.lua; echo status $?) 2>&1");
    auto ref = run("(" + pre + "lua5.1 t.lua; echo status $?) 2>&1");
    return { ours.out, ref.out };
}

// ---- Allocations the system refuses ----

// Growth that the system refuses (under an address-space limit, with no
// memory limit of our own) ends in the catchable "not enough memory" at the
// protected call, inside coroutines too, and the state goes on as before.
TEST(brinevm_memory, RefusedAllocationIsACatchableError)
{
    QUELVARA_REQUIRE_TOOL("lua5.1");
    std::string const script = R"(
local function grow() local t = {} for i = 1, 1e9 do t[i] = i end end
print(pcall(grow))
local co = coroutine.create(function() coroutine.yield(1) grow() end)
print(coroutine.resume(co))
print(coroutine.resume(co))
print(coroutine.status(co))
print(pcall(function() local h = {} for i = 1, 1e9 do h[i * 0.5] = i end end))
print(pcall(function() local s = string.rep('x', 2^20) while true do s = s .. s end end))
collectgarbage()
local t = {} for i = 1, 1000 do t[i] = i end
print(#t, select('#', unpack(t)))
)";
    auto [ours, ref] = run_both_limited(script, 150000);
    EXPECT_EQ(ref.substr(0, 27), "false\tnot enough memory\ntru") << ref;
    EXPECT_EQ(ours, ref);
}

} // namespace
