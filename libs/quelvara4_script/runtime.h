// The Lua states of the 3D edition: the game state with its bindings, the
// GUI and boot file states with their constructors, running files and
// chunks, calling script functions by name in three error modes, and the
// warp changes, new and loaded games and boot values.
#pragma once

#include "quelvara4_script/engine.h"

#include "brinevm/state.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara4_script::runtime {

using engine::EngineHandle;
using engine::Value;

// The registry key of the engine handle.
inline constexpr std::string_view kEngineKey = "quelvara4-script.engine";

// What a failing script function does to its caller.
enum class ErrorMode : std::uint8_t {
    Report = 0,          // reported to the engine; the caller goes on
    ReportAndReturn = 1, // reported and returned as a ScriptError
    Raise = 2,           // raised into the running Lua code, not reported
};

struct ScriptError {
    enum class Kind : std::uint8_t { State, Script };
    Kind kind = Kind::State;
    std::string name;    // Script: the function's name (empty for a bare error)
    std::string message; // State: the text; Script: the message bytes

    static ScriptError state(std::string text) { return { Kind::State, {}, std::move(text) }; }
    static ScriptError script(std::string name, std::string message) { return { Kind::Script, std::move(name), std::move(message) }; }
    // "Lua state: {}" or "Lua: {}".
    std::string display() const;
    friend bool operator==(ScriptError const&, ScriptError const&) = default;
};

// The outcome of calling script code: success, a ScriptError, or a Lua
// error still to be raised or turned into a result.
using Stop = std::variant<ScriptError, brinevm::LuaError>;
using Outcome = std::expected<void, Stop>;

// Bit 0 of a state's flags stops the automatic collection.
inline constexpr std::uint32_t kNoAutoCollect = 1;

// Where the io, os and loader functions of a game state may reach.
struct FilePolicy {
    std::optional<std::filesystem::path> save_folder; // none: no files at all
};

// ---------------------------------------------------------------------------
// States

// An empty state with the standard libraries (never the test library, and
// confined as `policy` says) and the engine in its registry.
std::expected<std::unique_ptr<brinevm::LuaState>, ScriptError> new_state(EngineHandle const& engine, std::uint32_t flags,
    FilePolicy const& policy = {});

// The engine a state holds, or "no engine in this state".
brinevm::LuaResult<EngineHandle> engine_of(brinevm::LuaState& L);

// The game state: the bindings, the tolua stub table and an error mode.
class Script {
public:
    static std::expected<Script, ScriptError> create(EngineHandle engine, ErrorMode mode, std::uint32_t flags,
        FilePolicy const& policy = {});
    Script(Script&&) noexcept;
    Script& operator=(Script&&) noexcept;
    ~Script();

    brinevm::LuaState& lua() { return *m_lua; }
    EngineHandle const& engine() const { return m_engine; }
    ErrorMode mode() const { return m_mode; }

    std::expected<void, ScriptError> set_global(std::string_view name, engine::LoadedValue const& value);
    std::expected<std::vector<engine::SavedGlobal>, ScriptError> globals();
    // Runs a callback the engine queued outside any binding.
    std::expected<void, ScriptError> callback(std::string_view name, std::vector<Value> const& args);
    void run_file(std::string_view path);

private:
    Script() = default;
    std::unique_ptr<brinevm::LuaState> m_lua;
    EngineHandle m_engine;
    ErrorMode m_mode = ErrorMode::Report;
};

// A state for one GUI or boot file: the layout constructors and constants.
class GuiState {
public:
    static std::expected<GuiState, ScriptError> create(EngineHandle engine, std::uint32_t flags);
    GuiState(GuiState&&) noexcept;
    GuiState& operator=(GuiState&&) noexcept;
    ~GuiState();

    void run_file(std::string_view path);
    std::expected<std::optional<engine::BootValue>, ScriptError> read(std::string_view name);
    brinevm::LuaState& lua() { return *m_lua; }

private:
    GuiState() = default;
    std::unique_ptr<brinevm::LuaState> m_lua;
    EngineHandle m_engine;
};

// The constructors a GUI state registers, in order.
inline constexpr std::array<std::string_view, 13> kGuiClasses = {
    "TeLayout", "TeListLayout", "TeSpriteLayout", "TeButtonLayout", "TeCheckboxLayout",
    "TeLayoutPositionLinearAnimation", "TeLayoutAnchorLinearAnimation", "TeTextLayout", "TeClipLayout",
    "TeColorLinearAnimation", "TeRotationLinearAnimation", "TeScrollingLayout", "TeExtendedTextLayout",
};

// A table's entries for a constructor, nested tables converted up to
// eight levels below it.
brinevm::LuaResult<engine::GuiEntries> gui_entries(brinevm::LuaState& L, brinevm::Val table, std::uint32_t depth);

// ---------------------------------------------------------------------------
// Running code

void run_file(brinevm::LuaState& L, EngineHandle const& engine, std::string_view path);
void run_chunk(brinevm::LuaState& L, EngineHandle const& engine, std::span<const std::uint8_t> bytes, std::string_view path);
// lua_pcall with no handler and no results: the error value, or none.
std::optional<brinevm::Val> protected_call(brinevm::LuaState& L, brinevm::Val function, std::span<const brinevm::Val> args);
// The message of an error value: a string's bytes, a number's display
// form, else "(non-string error)".
std::string error_message(brinevm::LuaState& L, brinevm::Val value);
Outcome execute(brinevm::LuaState& L, EngineHandle const& engine, std::string_view name, std::vector<Value> const& args,
    ErrorMode mode);
std::expected<void, ScriptError> stop_to_result(Outcome outcome, ErrorMode mode);

// Backslashes to slashes, runs of slashes to one.
std::string normalise_path(std::string_view path);
// The path with its extension replaced by (or given) `ext`.
std::string with_extension(std::string_view path, std::string_view ext);

brinevm::Val raw_get(brinevm::LuaState& L, brinevm::Val table, brinevm::Val key);
brinevm::LuaResult<> raw_set(brinevm::LuaState& L, brinevm::Val table, brinevm::Val key, brinevm::Val value);

// ---------------------------------------------------------------------------
// Game sequences

inline constexpr std::string_view kAutosave = "save.xml";

struct BootVars {
    std::optional<engine::BootValue> application_title;
    std::optional<engine::BootValue> backup_path_template;
    std::optional<engine::BootValue> version_string;
    std::optional<engine::BootValue> first_warp_path;
    friend bool operator==(BootVars const&, BootVars const&) = default;
};

std::expected<BootVars, ScriptError> read_boot_vars(EngineHandle const& engine, std::uint32_t flags);
std::expected<Script, ScriptError> new_game(EngineHandle const& engine, ErrorMode mode, std::uint32_t flags,
    std::string_view first_warp, FilePolicy const& policy = {});
std::expected<Script, ScriptError> load_game(EngineHandle const& engine, ErrorMode mode, std::uint32_t flags,
    std::string_view save_name, std::string_view first_warp, FilePolicy const& policy = {});
Outcome change_warp(brinevm::LuaState& L, EngineHandle const& engine, std::string_view path, ErrorMode mode);
// The savable globals: string keys with boolean, number or string values,
// in the order `next` visits them.
std::expected<std::vector<engine::SavedGlobal>, ScriptError> save_walk(brinevm::LuaState& L);

// The program-side function behind every binding global.
brinevm::LuaResult<std::uint32_t> binding_entry(brinevm::LuaState& L);
// The global `tolua`: its seven functions only raise "tolua.<name> is not
// available".
brinevm::LuaResult<> register_tolua_table(brinevm::LuaState& L);
// Registers the 54 binding globals in table order.
brinevm::LuaResult<> register_bindings(brinevm::LuaState& L);

} // namespace quelvara4_script::runtime
