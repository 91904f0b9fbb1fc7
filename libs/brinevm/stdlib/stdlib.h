// The Lua standard library: opening the libraries into a state by a mask, and the resume step embedders share.
#pragma once

#include "brinevm/state.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brinevm::stdlib {

// Library bits of `open_libs_selective`.
inline constexpr std::uint16_t kLibBase = 0x1;
inline constexpr std::uint16_t kLibString = 0x2;
inline constexpr std::uint16_t kLibTable = 0x4;
inline constexpr std::uint16_t kLibMath = 0x8;
inline constexpr std::uint16_t kLibIo = 0x10;
inline constexpr std::uint16_t kLibOs = 0x20;
inline constexpr std::uint16_t kLibDebug = 0x40;
inline constexpr std::uint16_t kLibPackage = 0x80;
inline constexpr std::uint16_t kLibCoroutine = 0x100;
inline constexpr std::uint16_t kLibTest = 0x200;
inline constexpr std::uint16_t kLibAll = 0x1FF;

// What the libraries may do to the process and its files. Game scripts come
// from game data, so by default they cannot run commands, end the program or
// load native code, and every file they open, remove or rename lies inside
// the save folder (no save folder: no files at all). The loaders (loadfile,
// dofile, require) read chunks from the game's script folders and the save
// folder only. Our own test driver lifts the restrictions.
struct LibPolicy {
    bool unrestricted = false;
    std::optional<std::filesystem::path> save_folder;
    std::vector<std::filesystem::path> script_folders;
};

// Opens the libraries of the mask in their fixed order; the first failure
// ends the call and what was registered before it stays.
LuaResult<> open_libs_selective(LuaState& L, std::uint16_t mask, LibPolicy policy = {});
// Every library but the test library.
LuaResult<> open_libs(LuaState& L, LibPolicy policy = {});

// Registration helpers every library uses.
LuaResult<> register_table_fn(LuaState& L, GcRef table, std::string_view name, HostFunction fn);
LuaResult<> register_global_val(LuaState& L, std::string_view name, Val v);
LuaResult<GcRef> new_metatable(LuaState& L, std::string_view name);
std::optional<GcRef> get_registry_metatable(LuaState& L, std::string_view name);

// Resumes a coroutine with the arguments: the values it yielded or returned
// (ok), or its one error value (not ok). The thread's status tells a yield
// (suspended) from the end (dead) afterwards.
struct AuxResume {
    bool ok = false;
    std::vector<Val> values;
};
AuxResume auxresume(LuaState& L, GcRef thread, std::span<const Val> args);

} // namespace brinevm::stdlib
