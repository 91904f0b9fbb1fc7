// Fuzz target: Lua 5.1 binary chunks: read, checked and loaded, then run
// under an instruction budget (a count hook that raises an error) and a
// memory limit, and the heap checked afterwards.
#include "fuzz_input.h"

#include "brinevm/state.h"
#include "brinevm/undump.h"

#include <cstdio>
#include <cstdlib>

namespace {

brinevm::LuaResult<std::uint32_t> out_of_budget(brinevm::LuaState&)
{
    return std::unexpected(brinevm::LuaError::rt("instruction budget spent"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    brinevm::LuaState L;
    auto fn = brinevm::load_precompiled(L, quelvara_fuzz::bytes_of(data, size), "=fuzz");
    if (!fn)
        return 0;
    // An instruction may copy a string as large as the memory limit (a
    // concatenation, the collection it forces): the budget and the limit
    // together keep an input's run within a few seconds under the sanitizers.
    L.gc.memory_limit = 8u << 20;
    L.hook = L.new_host_function(out_of_budget, "budget");
    L.hook_mask = brinevm::kHookCount;
    L.hook_count = L.hook_count_left = 5000;
    std::uint64_t func = L.top;
    L.push(*fn);
    (void)L.protected_call(func, 0);
    if (auto faults = L.verify_heap(); !faults.empty()) {
        std::fprintf(stderr, "heap fault: %s\n", faults.front().c_str());
        std::abort();
    }
    return 0;
}
