// A readable listing of prototypes in the form of the reference compiler's "luac -l".
#pragma once

#include "brinevm/gc.h"
#include "brinevm/proto.h"

#include <string>

namespace brinevm {

// Lists the prototype and its nested prototypes. String constants come from
// `gc` once interned, else from the pending entries. Addresses print as the
// prototype's position in the listing so that listings compare stably.
std::string list_chunk(Proto const& main, Gc const* gc = nullptr);

} // namespace brinevm
