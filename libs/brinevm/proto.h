// Function prototypes: compiled code shared by the closures made from it.
#pragma once

#include "brinevm/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brinevm {

struct LocalVar {
    std::string name;
    std::uint32_t start_pc = 0; // first instruction where the local is active
    std::uint32_t end_pc = 0;   // first instruction where it is no longer active
};

struct Proto;
using ProtoRef = std::shared_ptr<Proto>;

// Vararg flag bits of a prototype.
inline constexpr std::uint8_t kVarargHasArg = 1;
inline constexpr std::uint8_t kVarargIsVararg = 2;
inline constexpr std::uint8_t kVarargNeedsArg = 4;

struct Proto {
    std::vector<std::uint32_t> code;
    std::vector<Val> constants;
    std::vector<ProtoRef> protos;
    std::vector<std::uint32_t> lineinfo;
    std::vector<LocalVar> locals;
    std::vector<std::string> upvalue_names;
    std::string source;
    // String constants not yet interned: (constant index, bytes).
    std::vector<std::pair<std::uint32_t, std::string>> pending_strings;
    std::uint32_t line_defined = 0;
    std::uint32_t last_line_defined = 0;
    std::uint8_t num_upvalues = 0;
    std::uint8_t num_params = 0;
    std::uint8_t is_vararg = 0;
    std::uint8_t max_stack = 2;

    static ProtoRef make(std::string source)
    {
        auto p = std::make_shared<Proto>();
        p->source = std::move(source);
        return p;
    }
    ProtoRef clone() const { return std::make_shared<Proto>(*this); }
};

} // namespace brinevm
