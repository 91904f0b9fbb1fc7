// Closures, upvalues, full userdata and threads as collectable objects.
#pragma once

#include "brinevm/error.h"
#include "brinevm/proto.h"
#include "brinevm/value.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brinevm {

class LuaState;

// A host function: reads its arguments between base and top, pushes its
// results and returns their count, or fails.
using HostFunction = LuaResult<std::uint32_t> (*)(LuaState&);

// The object behind a function value: a Lua closure or a host closure.
struct Closure {
    bool is_lua = true;
    // Lua closure.
    ProtoRef proto;
    std::vector<GcRef> upvals;
    GcRef env {};
    // Host closure.
    HostFunction fn = nullptr;
    std::vector<Val> host_upvals;
    std::string name;
    std::optional<GcRef> host_env;
};

// A variable captured by closures: open while its stack slot lives.
struct Upvalue {
    bool open = true;
    std::uint64_t slot = 0;
    Val value;
};

struct Userdata {
    std::any payload;
    std::uint64_t serial = 0;
    std::optional<GcRef> metatable;
    std::optional<GcRef> env;
    bool finalized = false;
};

// A coroutine's saved stack; switching threads is not part of this runtime yet.
struct LuaThread {
    std::uint8_t status = 0;
    std::vector<Val> stack;
    std::uint64_t top = 0;
    std::vector<GcRef> open_upvalues;
    std::optional<GcRef> globals;
    Val hook;
};

} // namespace brinevm
