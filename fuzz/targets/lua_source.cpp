// Fuzz target: Lua source text: lexed, parsed and compiled (the first byte
// chooses the Lua 5.0 for-loop forms), then loaded and run under an
// instruction budget and a memory limit, and the heap checked afterwards.
#include "fuzz_input.h"

#include "brinevm/load.h"
#include "brinevm/state.h"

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
    if (size == 0)
        return 0;
    auto source = quelvara_fuzz::bytes_of(data, size).subspan(1);
    bool lua50_for = (data[0] & 1) != 0;
    (void)brinevm::compile_or_undump_in(source, "=fuzz", lua50_for);
    if ((data[0] & 2) == 0)
        return 0;
    brinevm::LuaState L;
    auto fn = L.load_bytes(source, "=fuzz");
    if (!fn)
        return 0;
    L.gc.memory_limit = 32u << 20;
    L.hook = L.new_host_function(out_of_budget, "budget");
    L.hook_mask = brinevm::kHookCount;
    L.hook_count = L.hook_count_left = 20000;
    std::uint64_t func = L.top;
    L.push(brinevm::Val::object(brinevm::Tag::Function, *fn));
    (void)L.protected_call(func, 0);
    if (auto faults = L.verify_heap(); !faults.empty()) {
        std::fprintf(stderr, "heap fault: %s\n", faults.front().c_str());
        std::abort();
    }
    return 0;
}
