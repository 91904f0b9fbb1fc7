// Building game 5's Lua state, its require, dofile and random functions,
// the script file loader, and the conversions between Lua and engine values.
#include "quelvara5_script/script.h"

#include "quelvara5_script/save.h"

#include "brinevm/execute.h"
#include "brinevm/stdlib/lib.h"
#include "brinevm/stdlib/stdlib.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/text.h"

#include <any>
#include <cmath>
#include <limits>

namespace quelvara5_script::script {

using brinevm::GcRef;
using brinevm::LuaError;
using brinevm::LuaResult;
using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;

namespace {

// Builds the Lua state the scripts run in and carries values between Lua and the engine.
// Script::create opens the chosen libraries, stores the shared record in the registry, then
// installs its own require, dofile and random functions and one closure for each engine binding.
// The functions called from Lua receive only the state, so they reach the engine and the random
// seed through shared_of. Both require and dofile compile files through load_file, whose failure
// record tells a file that could not be read from one that could not be loaded.
constexpr std::string_view kSharedKey = "quelvara5-script.shared";
constexpr std::string_view kTasksKey = "quelvara5-script.tasks";
constexpr std::uint16_t kLibraryMask = 0x17B; // base, string, math, io, os, debug, coroutine
constexpr std::uint64_t kMemoryLimit = 0x30000000;
constexpr std::uint8_t kArrayExponent = 24;

std::unexpected<LuaError> fail(std::string text) { return std::unexpected(LuaError::rt(std::move(text))); }

} // namespace

// ---------------------------------------------------------------------------
// Values

Value value_of(LuaState& L, Val v)
{
    // Strings are copied, so the result does not depend on the collector. Tables, functions,
    // threads and userdata keep only the name of their type, and to_lua turns such a value into
    // nil: they do not survive a round trip.
    switch (v.tag) {
    case Tag::Nil: return Value::nil();
    case Tag::Boolean: return Value::of_bool(v.b != 0);
    case Tag::Number: return Value::num(v.n);
    case Tag::String: return Value::str(std::string(L.string_bytes(v)));
    case Tag::Table: return Value::other("table");
    case Tag::Function: return Value::other("function");
    case Tag::Thread: return Value::other("thread");
    case Tag::Userdata:
    case Tag::LightUserdata: return Value::other("userdata");
    }
    return Value::nil();
}

// Numbers count as strings here, as in Lua's own coercion; booleans, nil and objects give none.
std::optional<std::string> bytes_of(LuaState& L, Val v)
{
    if (v.is_string())
        return std::string(L.string_bytes(v));
    if (v.is_number())
        return engine::number_text(v.n);
    return std::nullopt;
}

Val to_lua(LuaState& L, Value const& v)
{
    switch (v.kind) {
    case Value::Kind::Bool: return Val::boolean(v.boolean);
    case Value::Kind::Num: return Val::number(v.number);
    case Value::Kind::Str: return L.new_string(v.text);
    case Value::Kind::Nil:
    case Value::Kind::Other: break;
    }
    return Val();
}

std::vector<Value> args_of(LuaState& L)
{
    std::vector<Value> out;
    // Counting by nargs keeps trailing nils: a call with 1 and nil gives two values.
    std::uint32_t n = L.nargs();
    out.reserve(n);
    for (std::uint32_t i = 1; i <= n; ++i)
        out.push_back(value_of(L, L.arg(static_cast<int>(i))));
    return out;
}

namespace {

bool absent(LuaState& L, int i) { return i < 1 || static_cast<std::uint32_t>(i) > L.nargs(); }

// Strings that Lua can coerce count as numbers. None covers both a missing argument and an
// unsuitable one, and the callers choose between 0 and an error.
std::optional<double> number_arg(LuaState& L, int i)
{
    if (absent(L, i))
        return std::nullopt;
    Val v = L.arg(i);
    if (v.is_number())
        return v.n;
    if (v.is_string())
        return brinevm::execute::coerce_to_number(L.gc, v);
    return std::nullopt;
}

} // namespace

bool is_number(LuaState& L, int i) { return number_arg(L, i).has_value(); }
double to_number(LuaState& L, int i) { return number_arg(L, i).value_or(0.0); }
float to_f32(LuaState& L, int i) { return static_cast<float>(to_number(L, i)); }

std::int32_t to_int(LuaState& L, int i)
{
    double x = to_number(L, i);
    // NaN gives -2147483648, whereas a missing or unsuitable argument has already become 0.
    if (std::isnan(x))
        return std::numeric_limits<std::int32_t>::min();
    return quelvara_base::to_i32(x);
}

// The strict counterpart of to_int: an argument that is no number raises a script error instead of
// reading as 0.
LuaResult<std::int32_t> check_int(LuaState& L, int i, std::string_view function)
{
    auto x = number_arg(L, i);
    if (!x)
        return fail("bad argument #" + std::to_string(i) + " to `" + std::string(function) + "' (number expected)");
    return quelvara_base::to_i32(*x);
}

// A missing argument, a boolean and a table all give the empty string, so callers cannot tell them
// apart from one.
std::string to_string(LuaState& L, int i)
{
    if (absent(L, i))
        return {};
    return bytes_of(L, L.arg(i)).value_or(std::string());
}

std::string sound_path(std::string_view name) { return "fx/" + std::string(name) + ".ogg"; }

// ---------------------------------------------------------------------------
// Tables

Val raw_get(LuaState& L, Val table, Val key)
{
    // A value that is no table and a nil key both give nil, so callers can look up first and test
    // only the result. No metamethod is consulted.
    brinevm::Table* t = L.gc.table(table);
    if (!t || key.is_nil())
        return Val();
    return t->get(key);
}

Val raw_get(LuaState& L, Val table, std::string_view key) { return raw_get(L, table, L.new_string(key)); }

LuaResult<> raw_set(LuaState& L, Val table, Val key, Val value)
{
    if (!L.gc.table(table))
        return fail("table not found");
    QUELVARA_TRY(L.raw_set_limited(table.r, key, value));
    // The collector may already have finished with this table. Without the barrier it could miss
    // the value just stored and free it while the table still refers to it.
    L.gc.barrier_back(table.r);
    return {};
}

Val new_table(LuaState& L) { return L.new_table(); }

std::string error_text(LuaState& L, LuaError const& e)
{
    // The value the script raised comes first when it is a string or number. An error raised with
    // a table has no text, so the formatted error is used.
    if (L.error_value) {
        Val v = *L.error_value;
        if (auto b = bytes_of(L, v))
            return *b;
    }
    return e.fmt();
}

// ---------------------------------------------------------------------------
// Number tests of the database code

std::optional<double> read_number(std::string_view text)
{
    // Unicode White_Space beyond ASCII, as UTF-8.
    static constexpr std::string_view kWide[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    std::string_view s = text;
    // Repeats because the two kinds of white space can alternate. For a no-break space, a space, a
    // no-break space and "7", the first pass removes one character, the second the other two, and
    // the third changes nothing and ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        s = quelvara_base::trim_ascii(s);
        for (std::string_view ws : kWide) {
            if (s.starts_with(ws)) {
                s.remove_prefix(ws.size());
                changed = true;
            }
            if (s.ends_with(ws)) {
                s.remove_suffix(ws.size());
                changed = true;
            }
        }
    }
    return save::read_number(s);
}

std::optional<double> lua_str_number(std::string_view bytes)
{
    // The lossy conversion alters only malformed UTF-8, so a difference means the bytes are not
    // valid text.
    if (quelvara_base::utf8_lossy(bytes) != bytes)
        return std::nullopt;
    std::string_view s = quelvara_base::trim_ascii(bytes);
    // Refusing letters other than the exponent's keeps out "inf" and "nan", which
    // save::read_number would accept. "1e3" still passes.
    for (char c : s)
        if ((c >= 'a' && c <= 'z' && c != 'e') || (c >= 'A' && c <= 'Z' && c != 'E'))
            return std::nullopt;
    // A comma makes the text no number here: "1,5" gives none, although save::read_number alone
    // would read 1.5.
    return save::read_number(s.find(',') == std::string_view::npos ? s : std::string_view());
}

// ---------------------------------------------------------------------------
// The shared record

LuaResult<std::shared_ptr<Shared>> shared_of(LuaState& L)
{
    Val entry = raw_get(L, Val::object(Tag::Table, L.registry), kSharedKey);
    brinevm::Userdata* u = L.gc.udata(entry);
    if (u) {
        // The pointer form of any_cast gives null for another payload type instead of throwing, so
        // a foreign userdata ends in the error below.
        if (auto const* shared = std::any_cast<std::shared_ptr<Shared>>(&u->payload))
            return *shared;
    }
    return fail("no game in this state");
}

std::string file_chunk_name(std::string_view path)
{
    std::string name = quelvara_base::utf8_lossy(path);
    // Lua takes a chunk name starting with '@' as a file name and shows it in error messages.
    name.insert(name.begin(), '@');
    return name;
}

std::expected<Val, LoadFailure> load_file(LuaState& L, std::string_view path)
{
    auto shared = shared_of(L);
    if (!shared)
        return std::unexpected(LoadFailure { false, shared.error().fmt() });
    auto bytes = (*shared)->engine.borrow()->read_script(path);
    // The flag set to true marks an unreadable file, which lets require try its next template. A
    // file that was read but does not compile has it false.
    if (!bytes)
        return std::unexpected(LoadFailure { true, "cannot read " + std::string(path) });
    auto loaded = L.load_bytes(*bytes, file_chunk_name(path));
    if (!loaded)
        return std::unexpected(LoadFailure { false, loaded.error().fmt() });
    return Val::object(Tag::Function, *loaded);
}

// ---------------------------------------------------------------------------
// require, dofile, random

LuaResult<std::uint32_t> lua_require(LuaState& L)
{
    Val arg = L.arg(1);
    if (absent(L, 1) || !(arg.is_string() || arg.is_number()))
        return fail("bad argument #1 to `require' (string expected)");
    std::string name = *bytes_of(L, arg);
    Val globals = Val::object(Tag::Table, L.globals);
    Val loaded = raw_get(L, globals, "_LOADED");
    if (!loaded.is_table())
        return fail("`_LOADED' is not a table");
    Val key = L.new_string(name);
    // Only a true value counts as loaded, so a package recorded as false is run again.
    if (Val have = raw_get(L, loaded, key); have.truthy()) {
        L.push(have);
        return 1;
    }
    Val path_value = raw_get(L, globals, "LUA_PATH");
    std::string path = bytes_of(L, path_value).value_or("?;?.lua");
    std::size_t start = 0;
    // The bound includes size() so that the piece after a final ';' is visited too. With
    // "./datas/scripts/?;" the first template ends at 17, the second is empty and skipped, and
    // start becomes 19, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        std::string templ = path.substr(start, end - start);
        start = end + 1;
        if (templ.empty())
            continue;
        std::string file;
        // Every '?' is replaced, so a template may hold the name more than once: "?/?.lua" with
        // "a" gives "a/a.lua".
        for (char c : templ) {
            if (c == '?')
                file += name;
            else
                file += c;
        }
        auto chunk = load_file(L, file);
        if (!chunk) {
            // Only an unreadable file moves on to the next template. A syntax error ends the
            // search, so a broken script is not hidden by a later file of the same name.
            if (chunk.error().not_found)
                continue;
            return fail("error loading package `" + name + "' (" + chunk.error().message + ")");
        }
        // The chunk may itself call require, so the outer name is kept and put back after the
        // call.
        Val before = raw_get(L, globals, "_REQUIREDNAME");
        QUELVARA_TRY(raw_set(L, globals, L.new_string("_REQUIREDNAME"), key));
        std::uint64_t func = L.top;
        L.push(*chunk);
        QUELVARA_TRY(L.call_protected_alloc(func, 1));
        // The call leaves its single result in the slot the function occupied. Resetting the top
        // afterwards drops it from the stack until it is pushed as the answer.
        Val result = L.stack_get(func);
        L.top = func;
        QUELVARA_TRY(raw_set(L, globals, L.new_string("_REQUIREDNAME"), before));
        // A chunk that returns nothing is recorded as true; a nil entry would make the next
        // require run it again.
        if (result.is_nil())
            result = Val::boolean(true);
        QUELVARA_TRY(raw_set(L, loaded, key, result));
        L.push(result);
        return 1;
    }
    return fail("could not load package `" + name + "' from path `" + path + "'");
}

LuaResult<std::uint32_t> lua_dofile(LuaState& L)
{
    std::string path = to_string(L, 1);
    auto chunk = load_file(L, path);
    if (!chunk) {
        // The raised value is the message itself, which error_text prefers to the formatted error.
        L.error_value = L.new_string(chunk.error().message);
        return fail(chunk.error().message);
    }
    std::uint64_t func = L.top;
    L.push(*chunk);
    // The -1 keeps every result of the chunk. They start at the function's old slot, so the
    // distance from there to the top is their count.
    QUELVARA_TRY(L.call_protected_alloc(func, -1));
    return static_cast<std::uint32_t>(L.top - func);
}

LuaResult<std::uint32_t> lua_random(LuaState& L)
{
    QUELVARA_TRY_ASSIGN(shared, shared_of(L));
    std::uint32_t& seed = shared->seed;
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 1 the new
    // seed is 2745024, and its upper bits give k = 41. The seed moves on before the arguments are
    // checked, so a failing call uses up a number too.
    seed = seed * 214013u + 2531011u;
    std::uint32_t k = (seed >> 16) & 0x7FFF;
    // Keeps r below 1. With k = 32767, random(10) would give floor(10) + 1 = 11, outside its
    // range.
    if (k == 32767)
        k = 0;
    double r = static_cast<double>(k) / 32767.0;
    switch (L.nargs()) {
    case 0:
        L.push(Val::number(r));
        return 1;
    case 1: {
        QUELVARA_TRY_ASSIGN(u, check_int(L, 1, "random"));
        if (u < 1)
            return fail("bad argument #1 to `random' (interval is empty)");
        L.push(Val::number(std::floor(r * static_cast<double>(u)) + 1));
        return 1;
    }
    case 2: {
        QUELVARA_TRY_ASSIGN(l, check_int(L, 1, "random"));
        QUELVARA_TRY_ASSIGN(u, check_int(L, 2, "random"));
        if (l > u)
            return fail("bad argument #2 to `random' (interval is empty)");
        // Computed in double because the difference can exceed 32 bits: the full integer range has
        // a width of 4294967296. For random(3, 5) the width is 3, and the floor of 0 to 2 plus 3
        // gives 3 to 5. Since r has only 32767 distinct values, a wider interval has numbers that
        // never come up.
        double width = static_cast<double>(u) - static_cast<double>(l) + 1.0;
        L.push(Val::number(std::floor(r * width) + static_cast<double>(l)));
        return 1;
    }
    default:
        return fail("wrong number of arguments");
    }
}

LuaResult<std::uint32_t> lua_randomseed(LuaState& L)
{
    QUELVARA_TRY_ASSIGN(shared, shared_of(L));
    QUELVARA_TRY_ASSIGN(seed, check_int(L, 1, "randomseed"));
    // A negative seed wraps, so -1 becomes 4294967295. Seed 1 restarts the sequence a new state
    // begins with.
    shared->seed = static_cast<std::uint32_t>(seed);
    return 0;
}

// ---------------------------------------------------------------------------
// Building the state

LuaResult<Script> Script::create(engine::EngineHandle engine, std::optional<std::filesystem::path> save_folder)
{
    Script s;
    s.m_lua = brinevm::Lua::new_empty();
    LuaState& L = *s.m_lua;
    s.m_shared = std::make_shared<Shared>();
    s.m_shared->engine = std::move(engine);
    s.m_shared->seed = 1;

    // These settings come before the libraries are opened, so the tables the libraries create
    // already fall under them.
    L.gc.lua50_tables = true;
    L.gc.lua50_for = true;
    L.gc.max_size_exp = kArrayExponent;
    L.gc.memory_limit = kMemoryLimit;
    if (L.gc.threshold > kMemoryLimit)
        L.gc.threshold = kMemoryLimit;

    brinevm::stdlib::LibPolicy policy;
    policy.save_folder = std::move(save_folder);
    QUELVARA_TRY(brinevm::stdlib::open_libs_selective(L, kLibraryMask, std::move(policy)));

    Val registry = Val::object(Tag::Table, L.registry);
    brinevm::Userdata holder;
    // The userdata holds its own share of the record, so the record lives at least as long as the
    // registry entry.
    holder.payload = s.m_shared;
    Val shared = Val::object(Tag::Userdata, L.gc.alloc_userdata(std::move(holder)));
    QUELVARA_TRY(raw_set(L, registry, L.new_string(kSharedKey), shared));
    Val tasks = new_table(L);
    s.m_tasks = tasks.r;
    // m_tasks is a bare reference that the collector does not see from here; the registry entry is
    // what keeps the table alive.
    QUELVARA_TRY(raw_set(L, registry, L.new_string(kTasksKey), tasks));

    Val globals = Val::object(Tag::Table, L.globals);
    using brinevm::stdlib::new_closure;
    QUELVARA_TRY(raw_set(L, globals, L.new_string("_LOADED"), new_table(L)));
    // Must follow the opening of the libraries, so that these functions replace any of the same
    // name.
    QUELVARA_TRY(raw_set(L, globals, L.new_string("require"), new_closure(L, lua_require, "require", { Val() })));
    QUELVARA_TRY(raw_set(L, globals, L.new_string("dofile"), new_closure(L, lua_dofile, "dofile", { Val() })));
    if (Val math = raw_get(L, globals, "math"); math.is_table()) {
        QUELVARA_TRY(raw_set(L, math, L.new_string("random"), new_closure(L, lua_random, "random", { Val() })));
        QUELVARA_TRY(raw_set(L, math, L.new_string("randomseed"), new_closure(L, lua_randomseed, "randomseed", { Val() })));
    }
    QUELVARA_TRY(L.settable(globals, L.new_string("LUA_PATH"), L.new_string("./datas/scripts/?;")));
    for (std::size_t i = 0; i < engine::kBindingCount; ++i) {
        auto name = engine::binding_name(static_cast<engine::Binding>(i));
        // All bindings share one entry function; the number captured in each closure is its
        // position in the Binding enumeration. They are set last, so a binding replaces an earlier
        // global of the same name.
        Val fn = new_closure(L, binding_entry, std::string(name), { Val::number(static_cast<double>(i)) });
        QUELVARA_TRY(L.settable(globals, L.new_string(name), fn));
    }
    s.m_next_task_id = 1.0;
    return s;
}

Script::Script(Script&&) noexcept = default;
Script& Script::operator=(Script&&) noexcept = default;
Script::~Script() = default;

} // namespace quelvara5_script::script
