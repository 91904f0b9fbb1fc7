// Test support: a handful of base functions registered into a state, and a chunk runner that captures print.
#pragma once

#include "brinevm/state.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brinevm_test {

// Registers print, tostring, type, pairs, ipairs, next, setmetatable,
// getmetatable, rawget, rawset, rawequal, pcall, error, select, unpack,
// assert, tonumber, newproxy, collectgarbage and coroutine.create, resume,
// yield and status. print appends to `out`.
void open_test_base(brinevm::LuaState& L, std::string* out);

struct RunOutcome {
    bool loaded = false;
    bool ok = false;
    std::string output;  // what print wrote
    std::string error;   // load or run error text
};

// Runs a source chunk named "=test" in the state under a protected call and
// gives its first result's display text, or "error: " and the error value's
// text ("load error: " and the message when it does not compile).
std::string eval(brinevm::LuaState& L, std::string const& source);

// Loads a binary chunk and runs it in a fresh state under a protected call.
RunOutcome run_chunk(std::span<const std::uint8_t> chunk, std::string_view chunk_name, brinevm::LuaState* state = nullptr);

} // namespace brinevm_test
