// Loading a chunk: the choice between source and binary, and the closure made for a state.
#include "brinevm/load.h"

#include "brinevm/compiler/codegen.h"
#include "brinevm/state.h"
#include "brinevm/undump.h"
#include "brinevm/undump50.h"

#include <algorithm>
#include <fmt/format.h>

namespace brinevm {

namespace {

constexpr std::uint8_t kSignature[4] = { 0x1B, 'L', 'u', 'a' };

bool has_signature(std::span<const std::uint8_t> r)
{
    return r.size() >= 4 && std::equal(r.begin(), r.begin() + 4, kSignature);
}

} // namespace

LuaResult<ProtoRef> compile_or_undump_in(std::span<const std::uint8_t> bytes, std::string_view chunk_name, bool lua50_for)
{
    std::span<const std::uint8_t> rest = bytes;
    bool source = bytes.empty();
    if (!source && bytes[0] == '#') {
        // Only a line feed ends the first line here.
        auto lf = std::find(bytes.begin() + 1, bytes.end(), std::uint8_t { '\n' });
        if (lf == bytes.end())
            source = true;
        else
            rest = bytes.subspan(static_cast<std::size_t>(lf - bytes.begin()) + 1);
    }
    if (!source && has_signature(rest)) {
        bool lua50 = rest.size() >= 5 && rest[4] == 0x50;
        auto p = lua50 ? undump50(rest, chunk_name) : undump(rest, chunk_name);
        if (!p)
            return p;
        // Code from outside is checked before anything can run it: registers,
        // constants, upvalues, prototypes and jumps must stay in range.
        if (auto why = check_code_tree(**p, lua50)) {
            SyntaxError e;
            e.chunk_name = std::string(chunk_name);
            e.message = fmt::format("{}: bad code ({}) in precompiled chunk", chunk_name, *why);
            return std::unexpected(LuaError::syn(std::move(e)));
        }
        return p;
    }
    std::string_view text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    return compiler::compile_lua50(text, std::string(chunk_name), lua50_for);
}

LuaResult<GcRef> LuaState::load_bytes(std::span<const std::uint8_t> bytes, std::string_view chunk_name)
{
    // Embedders load outside any protected call: memory the system refuses
    // while compiling is the out-of-memory error here.
    LuaResult<GcRef> made = std::unexpected(LuaError::oom());
    auto r = catching_alloc_failure([&]() -> LuaResult<> {
        auto p = compile_or_undump_in(bytes, chunk_name, gc.lua50_for);
        if (!p)
            return std::unexpected(std::move(p.error()));
        ProtoRef proto = p->use_count() == 1 ? std::move(*p) : (*p)->clone();
        patch_string_constants(*this, proto);
        Closure c;
        c.is_lua = true;
        c.proto = proto;
        c.env = globals;
        for (unsigned i = 0; i < proto->num_upvalues; ++i)
            c.upvals.push_back(gc.new_upvalue(false));
        made = gc.alloc_closure(std::move(c));
        return {};
    });
    if (!r)
        return std::unexpected(std::move(r.error()));
    return made;
}

} // namespace brinevm
