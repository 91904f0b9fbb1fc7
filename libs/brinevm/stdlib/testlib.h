// The test library's shared pieces: separate states, test userdata, its string readers and the testC command interpreter.
#pragma once

#include "brinevm/stdlib/lib.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brinevm::stdlib::testlib {

// A separate state driven from a test script; closing it drops the state.
struct RemoteState {
    std::shared_ptr<LuaState> state;
};

// The largest test userdata buffer made on request.
inline constexpr std::uint64_t kMaxTestUserdata = std::uint64_t { 1 } << 30;

// The payload of a test userdata: its bytes, size and serial identifier.
struct TestUserdata {
    std::vector<std::uint8_t> data;
    std::uint64_t size = 0;
    std::uint64_t id = 0;
};

// The string at an absolute stack slot: "string expected" for anything else,
// "invalid string" when its reference no longer resolves. `get_string` gives
// the bytes as text (invalid UTF-8 replaced).
LuaResult<std::string> get_string_bytes(LuaState& L, std::uint64_t slot);
LuaResult<std::string> get_string(LuaState& L, std::uint64_t slot);

// A new test userdata of `size` zero bytes with the next serial identifier.
LuaResult<Val> create_test_userdata(LuaState& L, std::uint64_t size);

// A Lua closure of a loaded prototype over the globals, its upvalues nil.
Val make_function(LuaState& L, ProtoRef p);

// "testC": runs a program of command words on the caller's stack or on a
// separate state.
Ret t_testc(LuaState& L);
// Runs the words of `program` on the stack of `L` with the frame base
// `base`; `running` is the function whose upvalues and environment the
// special indices read. Gives the count of values "return" left at the base.
Ret run_testc_program(LuaState& L, std::string_view program, std::uint64_t base, std::optional<Val> running);

} // namespace brinevm::stdlib::testlib
