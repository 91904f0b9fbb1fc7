// Errors of the Lua runtime: every failure is a returned value, and the chunk ids of messages.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace brinevm {

// A failure raised while running: the full message, positions included.
struct RuntimeError {
    std::string message;
    std::vector<std::tuple<std::string, std::string, std::uint32_t>> traceback; // empty in runtime errors
    std::uint32_t level = 0; // the level given to the base library's error
};

// A failure found while reading or compiling a chunk.
struct SyntaxError {
    std::string message;
    std::string chunk_name;
    std::optional<std::string> raw_message;
    std::uint32_t line = 0;

    std::string display() const;
    std::string to_lua_bytes() const { return raw_message ? *raw_message : display(); }
};

// Every failure of the runtime, in the order of its variants.
struct LuaError {
    enum class Kind : std::uint8_t { Syntax, Runtime, OutOfMemory, ErrorInErrorHandling, Io, Yield };
    Kind kind = Kind::Runtime;
    SyntaxError syntax;
    RuntimeError runtime;
    std::string io_text;
    std::uint32_t yield_count = 0;

    static LuaError rt(std::string message)
    {
        LuaError e;
        e.kind = Kind::Runtime;
        e.runtime.message = std::move(message);
        return e;
    }
    static LuaError syn(SyntaxError s)
    {
        LuaError e;
        e.kind = Kind::Syntax;
        e.syntax = std::move(s);
        return e;
    }
    static LuaError oom()
    {
        LuaError e;
        e.kind = Kind::OutOfMemory;
        return e;
    }
    // The unwinding of a coroutine that yields, with its count of values.
    static LuaError yield(std::uint32_t count)
    {
        LuaError e;
        e.kind = Kind::Yield;
        e.yield_count = count;
        return e;
    }
    bool is_runtime() const { return kind == Kind::Runtime; }
    // The display text of the error.
    std::string fmt() const;
};

template <class T = void>
using LuaResult = std::expected<T, LuaError>;

inline std::unexpected<LuaError> rt_error(std::string message) { return std::unexpected(LuaError::rt(std::move(message))); }

// The chunk id shown in position prefixes ("=name", "@file" or source text).
std::string chunkid(std::string_view name);

} // namespace brinevm
