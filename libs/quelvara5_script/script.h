// Game 5's Lua state: one state in Lua 5.0 mode with the engine's require,
// dofile and random, the 39 Qvl_ bindings, the script tasks (coroutines that
// wait for the engine), the qvl database accessors and its persistence.
#pragma once

#include "quelvara5_script/engine.h"

#include "brinevm/state.h"

#include "quelvara_base/try.h"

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

namespace quelvara5_script::script {

using engine::Value;
using quelvara4_data::xml::Element;

// The scripts folder as the scripts and the game manager name it.
inline constexpr std::string_view kScriptsFolder = "./datas/scripts/";

// ---------------------------------------------------------------------------
// Tasks and their outcomes

// What one resume of a task reports.
struct Outcome {
    enum class Kind : std::uint8_t { Finished, Go, Wait, Error };
    Kind kind = Kind::Finished;
    std::string scene;                    // Go
    std::int32_t view = 0;                // Go
    engine::Fx fx = engine::Fx::NoFx;     // Go
    engine::Binding binding = engine::Binding::PrintMessage; // Wait
    std::string message;                  // Error

    static Outcome finished() { return {}; }
    static Outcome go(std::string scene, std::int32_t view, engine::Fx fx) { Outcome o; o.kind = Kind::Go; o.scene = std::move(scene); o.view = view; o.fx = fx; return o; }
    static Outcome wait(engine::Binding b) { Outcome o; o.kind = Kind::Wait; o.binding = b; return o; }
    static Outcome error(std::string m) { Outcome o; o.kind = Kind::Error; o.message = std::move(m); return o; }
    friend bool operator==(Outcome const&, Outcome const&) = default;
};

// Script code run as a coroutine; kept alive by the state's tasks table.
struct Task {
    std::string source; // the script path, or the snippet's text
    double id = 0;
    brinevm::GcRef thread {};
};

// A save snapshot: the stage's sections and the database element (or the
// error text that stood in its way).
struct SavedGame {
    std::vector<Element> sections;
    std::variant<Element, std::string> database;
};

// What the state and its built-in functions share.
struct Shared {
    std::vector<engine::Call> calls;   // for the game manager
    std::vector<SavedGame> saves;      // oldest first
    std::optional<Outcome> pending;    // for the running task
    std::optional<Outcome> after;      // a Go to perform when the run ends
    engine::EngineHandle engine;
    std::uint32_t seed = 1;            // the random generator's state
};

// A subject of a character's dialogue menu.
struct Subject {
    std::string name;
    bool flag = false;
    double number = 0;
    friend bool operator==(Subject const&, Subject const&) = default;
};

// The depth of the deepest table the database can hold (qvl is 0).
inline constexpr std::uint32_t kMaxTableDepth = 64;
// Instructions a synchronous snippet or global call may run before it is
// ended as stuck (far above anything the game's scripts do in one call).
inline constexpr std::uint32_t kSyncInstructionBudget = 50'000'000;

class Script {
public:
    // The save folder, when given, is the only place the io and os libraries
    // may touch.
    static brinevm::LuaResult<Script> create(engine::EngineHandle engine, std::optional<std::filesystem::path> save_folder = {});
    Script(Script&&) noexcept;
    Script& operator=(Script&&) noexcept;
    ~Script();

    brinevm::LuaState& lua() { return *m_lua; }
    Shared& shared() { return *m_shared; }
    engine::EngineHandle const& engine() const { return m_shared->engine; }
    // Forwards one event to the engine.
    void event(engine::Event const& e) const { m_shared->engine.event(e); }

    // ---- Tasks
    std::optional<Task> new_task(brinevm::Val function, std::string source);
    std::optional<Task> chunk_task(std::string_view snippet);
    std::optional<std::pair<Task, std::vector<Value>>> string_task(std::string_view snippet, std::vector<Value> args);
    std::optional<Task> file_task(std::string_view path);
    // A script the game cannot start without (its main script, the new
    // game's): an empty one is a damaged copy and fails as such, named,
    // instead of failing later on what it did not define.
    std::optional<Task> needed_file_task(std::string_view path);
    Outcome resume(Task const& task, std::span<const Value> args);
    void drop_task(Task const& task);
    // Runs code to completion: n values, or the error text.
    std::expected<std::vector<Value>, std::string> one_shot(std::string_view snippet, std::optional<std::vector<Value>> args, std::size_t n);
    std::expected<std::vector<brinevm::Val>, std::string> call_global(std::string_view name, std::span<const Value> args, std::size_t n);
    // Whether one_shot keeps the compiled snippets by their text (on by
    // default: the play loop runs the same few snippets every frame).
    void set_snippet_cache(bool on) { m_cache_snippets = on; }
    // Threads a task holds in the tasks table (for tests of leaks).
    std::size_t task_count();

    // ---- Database accessors (qvl)
    Value get_field(std::span<const std::string_view> path, std::string_view key);
    void set_field(std::span<const std::string_view> path, std::string_view key, Value const& v);
    std::optional<brinevm::Val> object_field(std::string_view object, std::string_view field);
    // The accessors that can fail give their error text as the unexpected value.
    std::expected<std::string, std::string> handled_item();
    void set_handled_item(std::optional<std::string_view> name);
    std::pair<std::uint32_t, std::vector<std::optional<std::string>>> inventory();
    void inventory_write(std::uint32_t slot, std::optional<std::string_view> name);
    std::expected<bool, std::string> object_semantic(std::string_view object);
    std::expected<bool, std::string> warp_reachable(std::string_view object, std::int32_t view);
    std::optional<std::pair<std::int32_t, bool>> zone(std::string_view name);
    std::pair<std::string, std::int32_t> address();
    void set_entered_view(std::string_view scene, std::int32_t view);
    void begin_event(std::string_view type);
    void set_click_zone(double id, std::string_view name);
    void set_click_sprite(std::string_view sprite, std::string_view animation);
    void set_click_subject(std::string_view character, std::string_view subject);
    void set_timer_event(std::string_view name);
    void set_inventory_event(std::uint32_t slot_from_1);
    std::expected<std::uint32_t, std::string> character_subjects(std::string_view character);
    std::expected<std::vector<Subject>, std::string> character_subject_list(std::string_view character);
    std::expected<std::pair<std::string, double>, std::string> address_get_current();

    // ---- Database persistence
    brinevm::LuaResult<> create_database();
    std::optional<brinevm::GcRef> global_table();
    std::expected<Element, std::string> lua_db();
    std::optional<std::string> save_db_now();
    std::optional<std::string> load_lua_db(Element const& db);

private:
    std::optional<Task> file_task_of(std::string_view path, bool needed);
    Script() = default;
    std::unique_ptr<brinevm::LuaState> m_lua;
    std::shared_ptr<Shared> m_shared;
    brinevm::GcRef m_tasks {};
    double m_next_task_id = 1.0;
    // Compiled one_shot snippets by text, a registry table (kept alive there).
    std::optional<brinevm::GcRef> m_snippets;
    std::size_t m_snippet_count = 0;
    bool m_cache_snippets = true;
    brinevm::LuaResult<brinevm::Val> snippet_chunk(std::string_view snippet);
};

// ---------------------------------------------------------------------------
// Services of the state that the built-in functions share

// The shared record of a state made by Script::create, or "no game in this state".
brinevm::LuaResult<std::shared_ptr<Shared>> shared_of(brinevm::LuaState& L);

struct LoadFailure {
    bool not_found = false;
    std::string message;
};
// "@" and the path read as UTF-8: the chunk name of a script file.
std::string file_chunk_name(std::string_view path);
// A script file through the engine, loaded as a function.
std::expected<brinevm::Val, LoadFailure> load_file(brinevm::LuaState& L, std::string_view path);

brinevm::LuaResult<std::uint32_t> lua_require(brinevm::LuaState& L);
brinevm::LuaResult<std::uint32_t> lua_dofile(brinevm::LuaState& L);
brinevm::LuaResult<std::uint32_t> lua_random(brinevm::LuaState& L);
brinevm::LuaResult<std::uint32_t> lua_randomseed(brinevm::LuaState& L);
// The dispatcher behind every Qvl_ global.
brinevm::LuaResult<std::uint32_t> binding_entry(brinevm::LuaState& L);

// Arguments of the running built-in function, from 1; past the last: absent.
bool is_number(brinevm::LuaState& L, int i);
double to_number(brinevm::LuaState& L, int i);
float to_f32(brinevm::LuaState& L, int i);
std::int32_t to_int(brinevm::LuaState& L, int i);
brinevm::LuaResult<std::int32_t> check_int(brinevm::LuaState& L, int i, std::string_view function);
std::string to_string(brinevm::LuaState& L, int i);
std::string sound_path(std::string_view name);
std::vector<Value> args_of(brinevm::LuaState& L);

Value value_of(brinevm::LuaState& L, brinevm::Val v);
std::optional<std::string> bytes_of(brinevm::LuaState& L, brinevm::Val v);
brinevm::Val to_lua(brinevm::LuaState& L, Value const& v);

brinevm::Val raw_get(brinevm::LuaState& L, brinevm::Val table, brinevm::Val key);
brinevm::Val raw_get(brinevm::LuaState& L, brinevm::Val table, std::string_view key);
brinevm::LuaResult<> raw_set(brinevm::LuaState& L, brinevm::Val table, brinevm::Val key, brinevm::Val value);
brinevm::Val new_table(brinevm::LuaState& L);

// Whether a text reads as a number for the reader ("3,5" included).
std::optional<double> read_number(std::string_view text);
// The writer's number test of strings: valid UTF-8, C white space trimmed,
// no letter but e/E, decimal syntax.
std::optional<double> lua_str_number(std::string_view bytes);

// The database element's entries of a table, and back.
std::optional<std::string> write_table(brinevm::LuaState& L, brinevm::GcRef table, Element& element, std::uint32_t depth);
std::optional<std::string> read_table(brinevm::LuaState& L, brinevm::GcRef table, Element const& element, std::uint32_t depth);

// The error text of a Lua error as scripts see it.
std::string error_text(brinevm::LuaState& L, brinevm::LuaError const& e);

} // namespace quelvara5_script::script
