// Building the states, running files and chunks, calling script functions
// by name, and the GUI states' constructors.
#include "quelvara4_script/runtime.h"

#include "brinevm/stdlib/lib.h"
#include "brinevm/stdlib/stdlib.h"
#include "brinevm/table.h"

#include "quelvara_base/text.h"
#include "quelvara_base/try.h"

#include <any>
#include <limits>

namespace quelvara4_script::runtime {

using brinevm::GcRef;
using brinevm::LuaError;
using brinevm::LuaResult;
using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;
using engine::Notice;
using engine::NoticeKind;

namespace {

// Builds Lua states that carry an engine handle, then runs files and named functions in them,
// reporting progress and failures to the engine as notices. new_state stores the handle in the
// registry, where host functions such as gui_constructor fetch it back through engine_of. Script
// adds the tolua table and the bindings, while GuiState adds constants and constructors that turn
// Lua tables into layout entries. Files go through run_file, run_chunk and protected_call;
// callbacks go through execute, whose error mode decides whether a failure is raised, reported, or
// reported and returned.
std::unexpected<LuaError> fail(std::string text) { return std::unexpected(LuaError::rt(std::move(text))); }

Val globals_of(LuaState& L) { return Val::object(Tag::Table, L.globals); }
Val registry_of(LuaState& L) { return Val::object(Tag::Table, L.registry); }

// Strings are allocated in L, so the result belongs to that state and must not be passed to
// another.
Val to_lua(LuaState& L, Value const& v)
{
    switch (v.kind) {
    case Value::Kind::Text: return L.new_string(v.text);
    case Value::Kind::Number: return Val::number(v.number);
    case Value::Kind::Bool: return Val::boolean(v.flag);
    }
    return Val();
}

std::string type_word(Val const& v)
{
    switch (v.tag) {
    case Tag::Table: return "table";
    case Tag::Function: return "function";
    case Tag::Thread: return "thread";
    // Full and light userdata share one word, as in Lua's own type names.
    case Tag::Userdata:
    case Tag::LightUserdata: return "userdata";
    case Tag::Boolean: return "boolean";
    case Tag::Number: return "number";
    case Tag::String: return "string";
    case Tag::Nil: return "nil";
    }
    return "nil";
}

// The one text a closure's first upvalue names: a string's bytes, a
// number's display form, else empty.
std::string upvalue_text(LuaState& L)
{
    Val v = brinevm::stdlib::self_upvalue(L, 0);
    if (v.is_string())
        return std::string(L.string_bytes(v));
    if (v.is_number())
        return brinevm::format_number(v.n);
    return {};
}

// One host function serves every tolua stub. The closure's upvalue says which name was called, so
// calling cast fails with "tolua.cast is not available".
LuaResult<std::uint32_t> tolua_unavailable(LuaState& L)
{
    return fail("tolua." + upvalue_text(L) + " is not available");
}

// Shared by the GUI class constructors, with the class name in the upvalue. Lua evaluates
// arguments first, so in a nested expression the inner constructor runs before the outer one, and
// its id is already a value in the outer table.
LuaResult<std::uint32_t> gui_constructor(LuaState& L)
{
    std::string name = quelvara_base::utf8_lossy(upvalue_text(L));
    QUELVARA_TRY_ASSIGN(engine, engine_of(L));
    std::optional<engine::GuiEntries> entries;
    // Without a table the engine is still told about the call, but with no entries, and the script
    // gets no result. An empty table differs: it gives an empty list and an id.
    bool with_table = L.nargs() >= 1 && L.arg(1).is_table();
    if (with_table) {
        QUELVARA_TRY_ASSIGN(list, gui_entries(L, L.arg(1), 0));
        entries = std::move(list);
    }
    std::uint64_t id = engine.borrow()->gui_layout(name, entries);
    if (!with_table)
        return 0;
    // The id travels as light userdata, which gui_entries turns back into an Object value when
    // this result sits in another constructor's table.
    L.push(Val::light(id));
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Errors and paths

std::string ScriptError::display() const
{
    if (kind == Kind::State)
        return "Lua state: " + message;
    // Script messages may hold bytes that are not UTF-8, so they are converted for display;
    // message itself keeps the raw bytes.
    return "Lua: " + quelvara_base::utf8_lossy(message);
}

// Turns backslashes into slashes and collapses runs of them, so "a\\b//c" becomes "a/b/c". A
// leading or trailing slash stays, and "." and ".." parts are not resolved.
std::string normalise_path(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            c = '/';
        // Compares with the output rather than the input, so a mixed pair such as a backslash
        // followed by a slash collapses too.
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    return out;
}

// Replaces the extension or adds one; ext comes without its dot. With "lua", "x/y.txt" becomes
// "x/y.lua" and "x/y" becomes "x/y.lua". Only forward slashes separate folders here, so
// backslashes should be normalised first.
std::string with_extension(std::string_view path, std::string_view ext)
{
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension and becomes
    // "a.b/c.lua".
    bool has_ext = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    std::string out(has_ext ? path.substr(0, dot) : path);
    out += '.';
    out += ext;
    return out;
}

// ---------------------------------------------------------------------------
// Tables

Val raw_get(LuaState& L, Val table, Val key)
{
    brinevm::Table* t = L.gc.table(table);
    if (!t || key.is_nil())
        return Val();
    return t->get(key);
}

LuaResult<> raw_set(LuaState& L, Val table, Val key, Val value)
{
    if (!L.gc.table(table))
        return fail("table not found");
    QUELVARA_TRY(L.raw_set_limited(table.r, key, value));
    // Tells the collector that the table has changed, so that a newly stored object is not missed
    // if the table was already scanned.
    L.gc.barrier_back(table.r);
    return {};
}

// ---------------------------------------------------------------------------
// States

std::expected<std::unique_ptr<LuaState>, ScriptError> new_state(EngineHandle const& engine, std::uint32_t flags,
    FilePolicy const& policy)
{
    auto L = brinevm::Lua::new_empty();
    // With the threshold at the largest 64-bit value, allocation does not reach the point that
    // starts a collection.
    if (flags & kNoAutoCollect)
        L->gc.threshold = std::numeric_limits<std::uint64_t>::max();
    // Game scripts come from game data: no commands, no exit, no native
    // code, and files only inside the edition's save folder.
    brinevm::stdlib::LibPolicy lib_policy;
    lib_policy.save_folder = policy.save_folder;
    if (auto opened = brinevm::stdlib::open_libs_selective(*L, brinevm::stdlib::kLibAll, std::move(lib_policy)); !opened)
        return std::unexpected(ScriptError::state(opened.error().fmt()));
    brinevm::Userdata holder;
    // The payload holds a copy of the handle, which shares the engine. Its stored type must remain
    // EngineHandle, because engine_of casts to exactly that type.
    holder.payload = engine;
    Val cell = Val::object(Tag::Userdata, L->gc.alloc_userdata(std::move(holder)));
    // The registry entry keeps the userdata reachable, so the collector leaves it alone while the
    // state lives.
    if (auto stored = raw_set(*L, registry_of(*L), L->new_string(kEngineKey), cell); !stored)
        return std::unexpected(ScriptError::state(stored.error().fmt()));
    return L;
}

// Returns a copy of the handle that new_state stored. A missing entry, a value other than userdata
// or a payload of another type gives a Lua error instead of a null handle.
LuaResult<EngineHandle> engine_of(LuaState& L)
{
    Val entry = raw_get(L, registry_of(L), L.new_string(kEngineKey));
    if (brinevm::Userdata* u = L.gc.udata(entry)) {
        if (auto const* handle = std::any_cast<EngineHandle>(&u->payload))
            return *handle;
    }
    return fail("no engine in this state");
}

std::expected<Script, ScriptError> Script::create(EngineHandle engine, ErrorMode mode, std::uint32_t flags,
    FilePolicy const& policy)
{
    Script s;
    // new_state copies the handle, so this must come before the move into m_engine below.
    QUELVARA_TRY_ASSIGN(lua, new_state(engine, flags, policy));
    s.m_lua = std::move(lua);
    s.m_engine = std::move(engine);
    s.m_mode = mode;
    auto registered = register_tolua_table(*s.m_lua);
    // Runs only if the tolua table went in; either failure discards the whole script and is
    // returned as a state error.
    if (registered)
        registered = register_bindings(*s.m_lua);
    if (!registered)
        return std::unexpected(ScriptError::state(registered.error().fmt()));
    return s;
}

Script::Script(Script&&) noexcept = default;
Script& Script::operator=(Script&&) noexcept = default;
Script::~Script() = default;

std::expected<void, ScriptError> Script::set_global(std::string_view name, engine::LoadedValue const& value)
{
    LuaState& L = *m_lua;
    Val v;
    switch (value.kind) {
    case engine::LoadedValue::Kind::Bool: v = Val::boolean(value.flag); break;
    case engine::LoadedValue::Kind::Number: v = Val::number(value.number); break;
    case engine::LoadedValue::Kind::Text: v = L.new_string(value.text); break;
    // v is already nil, so loading a nil value clears the global.
    case engine::LoadedValue::Kind::Nil: break;
    }
    if (auto stored = L.settable(globals_of(L), L.new_string(name), v); !stored)
        return std::unexpected(ScriptError::state(stored.error().fmt()));
    return {};
}

std::expected<std::vector<engine::SavedGlobal>, ScriptError> Script::globals() { return save_walk(*m_lua); }

// The same mode goes to both steps: execute decides what to report, and stop_to_result decides
// what the caller still sees as an error.
std::expected<void, ScriptError> Script::callback(std::string_view name, std::vector<Value> const& args)
{
    return stop_to_result(execute(*m_lua, m_engine, name, args, m_mode), m_mode);
}

// Load and run failures reach the engine as notices; the caller gets no result to check.
void Script::run_file(std::string_view path) { runtime::run_file(*m_lua, m_engine, path); }

// Fills a tolua table with stubs, so a script that calls one gets an error naming the function
// rather than a failed call on nil.
LuaResult<> register_tolua_table(LuaState& L)
{
    static constexpr std::string_view kNames[] = { "type", "takeownership", "releaseownership", "cast", "inherit", "setpeer", "getpeer" };
    Val table = L.new_table();
    for (std::string_view name : kNames) {
        Val fn = brinevm::stdlib::new_closure(L, tolua_unavailable, std::string(name), { L.new_string(name) });
        QUELVARA_TRY(raw_set(L, table, L.new_string(name), fn));
    }
    // Published last, so the global appears only once the table is complete.
    return L.settable(globals_of(L), L.new_string("tolua"), table);
}

std::expected<GuiState, ScriptError> GuiState::create(EngineHandle engine, std::uint32_t flags)
{
    GuiState s;
    // Passes no file policy, so the declared default applies.
    QUELVARA_TRY_ASSIGN(lua, new_state(engine, flags));
    s.m_lua = std::move(lua);
    s.m_engine = std::move(engine);
    LuaState& L = *s.m_lua;
    // Values repeat across names, for example Pixel, None and MultiLine are all 0, so a number
    // read back does not identify its constant.
    static constexpr std::pair<std::string_view, double> kConstants[] = {
        { "Pixel", 0 }, { "Percent", 1 }, { "None", 0 }, { "LetterBox", 1 }, { "PanScan", 2 }, { "MultiLine", 0 }, { "SingleLine", 1 },
    };
    // The lambda gives the TRY macros a function that returns LuaResult; its error is converted to
    // a ScriptError once, below.
    auto build = [&]() -> LuaResult<> {
        for (auto const& [name, value] : kConstants)
            QUELVARA_TRY(L.settable(globals_of(L), L.new_string(name), Val::number(value)));
        for (std::string_view name : kGuiClasses) {
            // The name serves as the closure's name, as the upvalue that gui_constructor reads,
            // and as the global's key.
            Val fn = brinevm::stdlib::new_closure(L, gui_constructor, std::string(name), { L.new_string(name) });
            QUELVARA_TRY(L.settable(globals_of(L), L.new_string(name), fn));
        }
        return L.settable(globals_of(L), L.new_string("__TeLuaGUIThis"), Val::light(0));
    };
    if (auto built = build(); !built)
        return std::unexpected(ScriptError::state(built.error().fmt()));
    return s;
}

GuiState::GuiState(GuiState&&) noexcept = default;
GuiState& GuiState::operator=(GuiState&&) noexcept = default;
GuiState::~GuiState() = default;

void GuiState::run_file(std::string_view path) { runtime::run_file(*m_lua, m_engine, path); }

// Strings are copied, so the result does not depend on the state afterwards. A nil global and one
// never set both give nullopt, while a table gives Other("table").
std::expected<std::optional<engine::BootValue>, ScriptError> GuiState::read(std::string_view name)
{
    LuaState& L = *m_lua;
    auto got = L.gettable(globals_of(L), L.new_string(name));
    if (!got)
        return std::unexpected(ScriptError::state(got.error().fmt()));
    Val v = *got;
    using engine::BootValue;
    switch (v.tag) {
    case Tag::Nil: return std::nullopt;
    case Tag::Boolean: return BootValue::of_bool(v.b != 0);
    case Tag::Number: return BootValue::of_number(v.n);
    case Tag::String: return BootValue::of_text(std::string(L.string_bytes(v)));
    default: return BootValue::other(type_word(v));
    }
}

// Copies a Lua table into plain entries, in the table's own traversal order, and recurses into
// nested tables. The outermost call passes depth 0.
LuaResult<engine::GuiEntries> gui_entries(LuaState& L, Val table, std::uint32_t depth)
{
    using engine::GuiKey;
    using engine::GuiValue;
    engine::GuiEntries out;
    Val key;
    Val value;
    for (;;) {
        // Looked up again on each round, so no table pointer is held across the recursive call.
        brinevm::Table* t = L.gc.table(table);
        if (!t)
            return fail("table not found");
        // A nil key starts the traversal; next then moves key and value on together, so key must
        // not be changed inside the loop.
        QUELVARA_TRY_ASSIGN(more, t->next(key, value));
        if (!more)
            break;
        GuiKey k;
        switch (key.tag) {
        case Tag::Number: k = GuiKey::of_number(key.n); break;
        case Tag::String: k = GuiKey::name(std::string(L.string_bytes(key))); break;
        default: k = GuiKey::other(type_word(key)); break;
        }
        GuiValue v;
        switch (value.tag) {
        case Tag::Nil: break;
        case Tag::Boolean: v = GuiValue::of_bool(value.b != 0); break;
        case Tag::Number: v = GuiValue::of_number(value.n); break;
        case Tag::String: v = GuiValue::of_text(std::string(L.string_bytes(value))); break;
        case Tag::LightUserdata: v = GuiValue::object(value.p); break;
        case Tag::Table:
            // Tables at depths 0 to 8 are expanded, nine levels in all; one nested deeper becomes
            // Other("table"). The limit also ends the recursion when a table contains itself.
            if (depth <= 7) {
                QUELVARA_TRY_ASSIGN(inner, gui_entries(L, value, depth + 1));
                v = GuiValue::of_table(std::move(inner));
            } else {
                v = GuiValue::other("table");
            }
            break;
        default: v = GuiValue::other(type_word(value)); break;
        }
        out.emplace_back(std::move(k), std::move(v));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Running code

std::string error_message(LuaState& L, Val value)
{
    if (value.is_string())
        return std::string(L.string_bytes(value));
    if (value.is_number())
        return brinevm::format_number(value.n);
    return "(non-string error)";
}

// Returns the raised value, or nullopt on success. The function's own results are discarded.
std::optional<Val> protected_call(LuaState& L, Val function, std::span<const Val> args)
{
    L.ensure_stack(args.size() + 1);
    // The call expects the function in this slot with its arguments directly above, so the index
    // is taken before anything is pushed.
    std::uint64_t func = L.top;
    L.push(function);
    for (Val const& a : args)
        L.push(a);
    auto error = L.protected_call(func, 0);
    // Restores the stack on success and on failure, so repeated calls leave nothing behind.
    L.top = func;
    return error;
}

// A chunk that does not load gives LoadFailed and nothing runs; an error while running gives
// FileFailed. Effects the script had before that error remain.
void run_chunk(LuaState& L, EngineHandle const& engine, std::span<const std::uint8_t> bytes, std::string_view path)
{
    // This name becomes the source of the functions compiled from the chunk, which source_file
    // later reads to find the file.
    std::string chunk_name = quelvara_base::utf8_lossy(path);
    auto loaded = L.load_bytes(bytes, chunk_name);
    if (!loaded) {
        engine.event(Notice::of(NoticeKind::LoadFailed, std::string(path), loaded.error().fmt()));
        return;
    }
    if (auto error = protected_call(L, Val::object(Tag::Function, *loaded), {}))
        engine.event(Notice::of(NoticeKind::FileFailed, std::string(path), error_message(L, *error)));
}

void run_file(LuaState& L, EngineHandle const& engine, std::string_view path)
{
    // Sent before the read, so a missing file produces FileStarted followed by FileMissing.
    engine.event(Notice::of(NoticeKind::FileStarted, std::string(path)));
    // The borrow ends with this statement. It must not last into run_chunk, because the script's
    // own calls and the notices borrow the engine again.
    auto bytes = engine.borrow()->read_script(path);
    if (!bytes) {
        engine.event(Notice::of(NoticeKind::FileMissing, std::string(path)));
        return;
    }
    // The span points into bytes, which stays alive until run_chunk returns.
    auto const* data = reinterpret_cast<std::uint8_t const*>(bytes->data());
    run_chunk(L, engine, std::span<const std::uint8_t>(data, bytes->size()), path);
}

namespace {

// The script file a Lua function was compiled from, or nothing for a host
// function or a chunk made from a string: the game's files are run under
// their own paths as chunk names, and only those end in ".lua".
std::string source_file(LuaState& L, Val function)
{
    auto const* closure = L.gc.closure(function);
    if (!closure || !closure->is_lua || !closure->proto)
        return {};
    std::string_view const source = closure->proto->source;
    // A chunk made from a string can have its text as its source, so a line break rules it out.
    // The name must be longer than ".lua" itself, and case is ignored: "a.LUA" counts.
    bool const a_file = source.size() > 4 && source.find('\n') == std::string_view::npos
        && quelvara_base::ascii_iequals(source.substr(source.size() - 4), ".lua");
    return a_file ? std::string(source) : std::string();
}

} // namespace

// Looks up a global function and calls it with converted arguments. Raise hands back the Lua error
// without a CallbackFailed notice; the other modes catch it and send one, and ReportAndReturn also
// returns it.
Outcome execute(LuaState& L, EngineHandle const& engine, std::string_view name, std::vector<Value> const& args, ErrorMode mode)
{
    auto found = L.gettable(globals_of(L), L.new_string(name));
    if (!found)
        return std::unexpected(Stop(std::move(found.error())));
    Val fn = *found;
    // A missing function is reported but counts as success in every mode. A value that is not a
    // function, such as a table, is treated the same way.
    if (!fn.is_function()) {
        engine.event(Notice::of(NoticeKind::FunctionMissing, std::string(name)));
        return {};
    }
    // Sent before the call, so it precedes notices raised by the function itself.
    engine.event(Notice::callback_started(std::string(name), args));
    std::vector<Val> values;
    values.reserve(args.size());
    for (Value const& a : args)
        values.push_back(to_lua(L, a));
    if (mode == ErrorMode::Raise) {
        L.ensure_stack(values.size() + 1);
        std::uint64_t func = L.top;
        L.push(fn);
        for (Val const& v : values)
            L.push(v);
        auto called = L.call_function(func, 0);
        if (!called)
            return std::unexpected(Stop(std::move(called.error())));
        L.top = func;
        return {};
    }
    auto error = protected_call(L, fn, values);
    if (!error)
        return {};
    std::string message = error_message(L, *error);
    // The notice takes a copy of the message, since the original is moved into the returned error
    // below.
    Notice failed = Notice::of(NoticeKind::CallbackFailed, std::string(name), message);
    failed.file = source_file(L, fn);
    engine.event(failed);
    if (mode == ErrorMode::ReportAndReturn)
        return std::unexpected(Stop(ScriptError::script(std::string(name), std::move(message))));
    return {};
}

// Reduces an execute outcome to what a host caller sees. A ScriptError passes through unchanged,
// whatever the mode.
std::expected<void, ScriptError> stop_to_result(Outcome outcome, ErrorMode mode)
{
    if (outcome)
        return {};
    if (auto* e = std::get_if<ScriptError>(&outcome.error()))
        return std::unexpected(std::move(*e));
    // From here on the stop is a LuaError. Report mode turns it into success; otherwise it is
    // wrapped with an empty function name.
    if (mode == ErrorMode::Report)
        return {};
    return std::unexpected(ScriptError::script({}, std::get<LuaError>(outcome.error()).fmt()));
}

} // namespace quelvara4_script::runtime
