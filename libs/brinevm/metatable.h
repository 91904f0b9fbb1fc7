// Metamethod events and their lookup in metatables.
#pragma once

#include "brinevm/value.h"

#include <cstdint>
#include <optional>

namespace brinevm {

class Gc;

// Metamethod events, numbered as their names are interned.
enum class Tm : std::uint8_t {
    Index, NewIndex, Gc, Mode, Eq, Add, Sub, Mul, Div, Mod, Pow, Unm, Len, Lt, Le, Concat, Call,
};
inline constexpr unsigned kNumTm = 17;

// Lookup: the metamethod of any value, from a known metatable, and the
// metamethod two operands share for "__eq", "__lt" and "__le".
std::optional<Val> gettmbyobj(Gc const& gc, Val const& v, Tm event);
std::optional<Val> fasttm(Gc const& gc, GcRef metatable, Tm event);
std::optional<Val> get_comp_tm(Gc const& gc, std::optional<GcRef> mt1, std::optional<GcRef> mt2, Tm event);
// Raw equality that also equates distinct strings with equal bytes.
bool val_raw_equal(Gc const& gc, Val const& a, Val const& b);
// The metatable of a table or full userdata.
std::optional<GcRef> own_metatable(Gc const& gc, Val const& v);

} // namespace brinevm
