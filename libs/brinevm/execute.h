// The interpreter's value semantics and error builders: coercion, arithmetic, comparison, concatenation, indexing.
#pragma once

#include "brinevm/error.h"
#include "brinevm/gc.h"
#include "brinevm/proto.h"
#include "brinevm/value.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace brinevm {
class LuaState;
}

namespace brinevm::execute {

// Number conversion of values (numbers as they are, numeric strings converted).
std::optional<double> coerce_to_number(Gc const& gc, Val const& v);
std::optional<double> string_to_number(std::string_view s);
// strtod over a copy of the bytes: the value and the count of bytes read.
std::optional<std::pair<double, std::size_t>> libc_strtod(std::string_view s);
// String order by the locale's collation, piece by piece around zero bytes.
int l_strcmp(std::string_view a, std::string_view b);

// A positioned error at instruction pc - 1.
LuaError runtime_error(Proto const& p, std::uint64_t pc, std::string_view message);
LuaError type_error(LuaState& L, Proto const& p, std::uint64_t pc, std::uint64_t base, unsigned reg, std::string_view verb);
LuaError compare_error(Proto const& p, std::uint64_t pc, Tag a, Tag b);

// Metamethod-aware operations used by the loop and by the embedding operations.
// `reg` is the register that held `t` (for error messages), when it came from one.
struct Site {
    Proto const* proto = nullptr;
    std::uint64_t pc = 0; // instruction index plus one
    std::uint64_t base = 0;
};
// Values are taken by copy: a caller may pass stack slots, and every call
// may grow (and so move) the stack.
LuaResult<> vm_gettable(LuaState& L, Val t, Val k, std::uint64_t dest, Site const& site, std::optional<unsigned> reg);
LuaResult<> vm_settable(LuaState& L, Val t, Val k, Val v, Site const& site, std::optional<unsigned> reg);
LuaResult<bool> equal_values(LuaState& L, Val a, Val b);
LuaResult<bool> less_than(LuaState& L, Val a, Val b, Site const& site);
LuaResult<bool> less_equal(LuaState& L, Val a, Val b, Site const& site);
LuaResult<> call_tm_res(LuaState& L, Val tm, Val a, Val b, std::uint64_t dest);
LuaResult<> call_tm_void(LuaState& L, Val tm, Val t, Val k, Val v);

} // namespace brinevm::execute
