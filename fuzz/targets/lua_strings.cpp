// Fuzz target: the string library's pattern matcher and format on hostile subjects, patterns, replacements and formats, in a game state (no system access), with a memory limit and the heap checked afterwards.
#include "fuzz_input.h"

#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The input: a selector byte, then the subject, the pattern and the
// replacement or format argument, separated by zero bytes.
constexpr char const* kScript =
    "local op, s, p, r = ...\n"
    "if op == 0 then return string.find(s, p) end\n"
    "if op == 1 then return string.match(s, p) end\n"
    "if op == 2 then return string.gsub(s, p, r) end\n"
    "if op == 3 then local n = 0 for a in string.gmatch(s, p) do n = n + 1 if n > 1000 then break end end return n end\n"
    "if op == 4 then return string.format(p, s, s, r, #s) end\n"
    "if op == 5 then return string.format(p, #s, -#r, #p / 3) end\n"
    "if op == 6 then return string.gsub(s, p, {a = r, [1] = s}) end\n"
    "return string.gsub(s, p, function(...) return select('#', ...) end)\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size == 0)
        return 0;
    std::string_view rest = quelvara_fuzz::text_of(data + 1, size - 1);
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
        auto z = rest.find('\0');
        parts[i] = std::string(rest.substr(0, z));
        rest = z == std::string_view::npos ? std::string_view() : rest.substr(z + 1);
    }
    brinevm::LuaState L;
    if (!brinevm::stdlib::open_libs_selective(L, 0x17B))
        return 0;
    L.gc.memory_limit = 64u << 20;
    std::string_view script = kScript;
    auto fn = L.load_bytes({ reinterpret_cast<std::uint8_t const*>(script.data()), script.size() }, "=fuzz");
    if (!fn)
        std::abort();
    std::uint64_t func = L.top;
    L.push(brinevm::Val::object(brinevm::Tag::Function, *fn));
    L.push(brinevm::Val::number(data[0] % 8));
    for (auto const& p : parts)
        L.push(L.new_string(p));
    (void)L.protected_call(func, -1);
    if (auto faults = L.verify_heap(); !faults.empty()) {
        std::fprintf(stderr, "heap fault: %s\n", faults.front().c_str());
        std::abort();
    }
    return 0;
}
