// Names of values and functions for messages, worked out from a function's bytecode.
#pragma once

#include "brinevm/proto.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brinevm {

class LuaState;
class Gc;

// What a register held: a kind ("local", "global", "field", "method",
// "upvalue") and a name.
struct ObjName {
    std::string kind;
    std::string name;
};

std::optional<ObjName> getobjname(Gc const& gc, Proto const& p, std::uint64_t pc, unsigned reg);
std::uint32_t symbexec(Proto const& p, std::uint64_t lastpc, unsigned reg);
std::string kname(Gc const& gc, Proto const& p, unsigned c);
struct CallInfo;
struct Val;

// The name of the function running in frame `frame`, as its caller called it.
std::optional<ObjName> getfuncname(LuaState const& L, std::uint64_t frame);
// The same over a frame list and a stack given apart (a snapshot, as
// tracebacks take it).
std::optional<ObjName> getfuncname_raw(std::span<const CallInfo> frames, std::uint64_t frame, std::span<const Val> stack, Gc const& gc);

} // namespace brinevm
