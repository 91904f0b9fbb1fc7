// The body of every binding global: the tolua++ argument tests with their
// fallbacks, the conversion into a Call, the engine's call, the queued
// callbacks, and the bindings whose work the runtime finishes itself.
#include "quelvara4_script/runtime.h"
#include "quelvara4_script/tolua.h"

#include "brinevm/execute.h"
#include "brinevm/stdlib/lib.h"

#include "quelvara_base/try.h"

#include <fmt/format.h>

namespace quelvara4_script::runtime {

using brinevm::LuaError;
using brinevm::LuaResult;
using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;
using tolua::Binding;
using tolua::Entry;
using tolua::Param;
using tolua::TypeCode;

namespace {

constexpr std::string_view kTeString = "const TeString";

// Wraps a text as a Lua runtime error, the form in which every binding here reports a failure of
// its own.
std::unexpected<LuaError> fail(std::string text) { return std::unexpected(LuaError::rt(std::move(text))); }

// Positions count from 1. An explicit nil is present, not absent: after f(nil), position 1 is
// there and position 2 is absent. The tests and conversions below treat the two differently.
bool absent(LuaState& L, std::uint32_t k) { return k > L.nargs(); }

// The registry's name for a metatable or class table: its string (or a
// number's display form), or none.
std::optional<std::string> registered_name(LuaState& L, Val key)
{
    Val v = raw_get(L, Val::object(Tag::Table, L.registry), key);
    if (v.is_string())
        return std::string(L.string_bytes(v));
    if (v.is_number())
        return brinevm::format_number(v.n);
    return std::nullopt;
}

// Names the actual argument for the error message. A table that is itself a key in the registry is
// reported as a class; a userdata goes by the name of its metatable.
std::string type_name(LuaState& L, std::uint32_t k)
{
    if (absent(L, k))
        return "[no object]";
    Val v = L.arg(static_cast<int>(k));
    switch (v.tag) {
    case Tag::Nil: return "nil";
    case Tag::Boolean: return "boolean";
    case Tag::Number: return "number";
    case Tag::String: return "string";
    case Tag::Function: return "function";
    case Tag::Thread: return "thread";
    case Tag::LightUserdata: return "userdata";
    case Tag::Userdata: {
        brinevm::Userdata* u = L.gc.udata(v);
        if (!u || !u->metatable)
            return "userdata";
        return registered_name(L, Val::object(Tag::Table, *u->metatable)).value_or("[undefined]");
    }
    case Tag::Table: {
        if (auto name = registered_name(L, v))
            return "class " + *name;
        return "table";
    }
    }
    return "nil";
}

bool is_te_string_userdata(LuaState& L, Val v)
{
    brinevm::Userdata* u = L.gc.udata(v);
    if (!u || !u->metatable)
        return false;
    // The name must be exactly the one above; no parent class is looked up, so a userdata
    // registered under another name is refused.
    Val name = raw_get(L, Val::object(Tag::Table, L.registry), Val::object(Tag::Table, *u->metatable));
    return name.is_string() && L.string_bytes(name) == kTeString;
}

// Numbers pass as they are and strings go through Lua's coercion, so "12" counts as 12. Nil and
// the other types give no value.
std::optional<double> number_of(LuaState& L, Val v)
{
    if (v.is_number())
        return v.n;
    if (v.is_string())
        return brinevm::execute::coerce_to_number(L.gc, v);
    return std::nullopt;
}

// A failed test: the argument and the name that was expected.
struct Mismatch {
    std::uint32_t position = 0;
    std::string expected;
};

// Tests one argument against its type code; an empty result means it fits. Absent optional
// arguments are skipped by test_entry before they get here.
std::optional<Mismatch> test_param(LuaState& L, Param const& p, std::uint32_t k)
{
    bool missing = absent(L, k);
    Val v = missing ? Val() : L.arg(static_cast<int>(k));
    std::string name(tolua::type_code_name(p.code));
    switch (p.code) {
    case TypeCode::String:
    case TypeCode::OptString:
        // Nil is accepted when passed explicitly, yet leaving the argument out fails.
        if (!missing && (v.is_nil() || v.is_number() || v.is_string()))
            return std::nullopt;
        break;
    case TypeCode::Number:
    case TypeCode::OptNumber:
        if (!missing && number_of(L, v))
            return std::nullopt;
        break;
    case TypeCode::Boolean:
    case TypeCode::OptBoolean:
        // Unlike text and numbers, a flag may be left out even when its code isn't optional.
        if (missing || v.is_nil() || v.tag == Tag::Boolean)
            return std::nullopt;
        break;
    case TypeCode::ConstTeString:
        if (missing)
            break;
        // Nil has its own expected word in the message, "value", instead of the type's name.
        if (v.is_nil())
            return Mismatch { k, "value" };
        if (is_te_string_userdata(L, v))
            return std::nullopt;
        // An object may also come as a Lua table that keeps the userdata in its ".c_instance"
        // field.
        if (v.is_table() && is_te_string_userdata(L, raw_get(L, v, L.new_string(".c_instance"))))
            return std::nullopt;
        break;
    }
    return Mismatch { k, name };
}

bool optional_code(TypeCode c) { return c == TypeCode::OptString || c == TypeCode::OptNumber || c == TypeCode::OptBoolean; }

// Returns the first mismatch from left to right, so the message names the lowest failing position.
std::optional<Mismatch> test_entry(LuaState& L, Entry const& e)
{
    std::uint32_t n = L.nargs();
    for (std::uint32_t k = 1; k <= e.count; ++k) {
        Param const& p = e.params[k - 1];
        if (k > n && optional_code(p.code))
            continue;
        if (auto m = test_param(L, p, k))
            return m;
    }
    // Surplus arguments fail too, nils included: an entry of 2 called with 4 reports position 3.
    if (n > e.count)
        return Mismatch { e.count + 1u, "[no object]" };
    return std::nullopt;
}

// Called once test_entry has accepted the arguments. Defaults apply only to absent ones; an
// explicit nil becomes no text, 0 or false instead.
engine::Arg convert(LuaState& L, Param const& p, std::uint32_t k)
{
    using engine::Arg;
    bool missing = absent(L, k);
    Val v = missing ? Val() : L.arg(static_cast<int>(k));
    switch (p.kind) {
    case Param::Kind::Text:
        if (missing)
            return Arg::of_text(p.has_text_default ? std::optional<std::string>(std::string(p.text_default)) : std::nullopt);
        if (v.is_string())
            return Arg::of_text(std::string(L.string_bytes(v)));
        if (v.is_number())
            return Arg::of_text(brinevm::format_number(v.n));
        return Arg::of_text(std::nullopt);
    case Param::Kind::Number:
        if (missing)
            return Arg::of_number(p.number_default);
        return Arg::of_number(number_of(L, v).value_or(0.0));
    case Param::Kind::Flag:
        if (missing)
            return Arg::of_flag(p.flag_default);
        if (v.is_nil())
            return Arg::of_flag(false);
        if (v.tag == Tag::Boolean)
            return Arg::of_flag(v.b != 0);
        return Arg::of_flag(true);
    // An object argument carries nothing over; it only keeps its place in the list.
    case Param::Kind::Object: return Arg::object();
    }
    return Arg::object();
}

LuaResult<> set_condition(LuaState& L, engine::Call const& call, bool value)
{
    std::string name = call.str().value_or(std::string());
    // Assigns through settable, which can fail, so the callers pass its error on.
    return L.settable(Val::object(Tag::Table, L.globals), L.new_string(name), Val::boolean(value));
}

} // namespace

// The shared body of all binding globals. It picks the entry, converts the arguments, calls the
// engine, runs the callbacks that call queued, and only then does the binding's own work and
// pushes a result. The returned number is the count of Lua results.
LuaResult<std::uint32_t> binding_entry(LuaState& L)
{
    Val index = brinevm::stdlib::self_upvalue(L, 0);
    // The range is checked while the value is still a double, since casting an out-of-range one is
    // undefined; the negated comparison also turns away NaN.
    if (!index.is_number() || !(index.n >= 0) || index.n >= static_cast<double>(tolua::kBindingCount))
        return fail("binding without its index");
    Entry const* e = &tolua::table()[static_cast<std::size_t>(index.n)];
    // On a mismatch the same arguments are tested again from the start against the fallback entry.
    // Only the last entry in the chain reports, so the message carries its name and its mismatch.
    for (;;) {
        auto mismatch = test_entry(L, *e);
        if (!mismatch)
            break;
        if (e->fallback) {
            e = &tolua::table()[*e->fallback];
            continue;
        }
        return fail(fmt::format("error in function '{}'.\n     argument #{} is '{}'; '{}' expected.\n", e->name, mismatch->position,
            type_name(L, mismatch->position), mismatch->expected));
    }

    engine::Call call;
    // Taken from the entry that matched, which after a fallback isn't the one the closure was
    // registered for.
    call.binding = e->binding;
    // Runs over the entry's count, not the caller's, so the engine gets every position, with
    // defaults where arguments were left out.
    for (std::uint32_t k = 1; k <= e->count; ++k)
        call.args.push_back(convert(L, e->params[k - 1], k));
    QUELVARA_TRY_ASSIGN(engine, engine_of(L));
    engine::Reply reply = engine.borrow()->call(call);
    // Each borrow ends with its statement, so none from here is held while the callbacks run and
    // perhaps enter a binding again. Such a nested call takes the callbacks it queued itself.
    auto callbacks = engine.borrow()->take_callbacks();
    for (auto const& cb : callbacks) {
        auto outcome = execute(L, engine, cb.name, cb.args, ErrorMode::Raise);
        // The first failure ends the binding: later callbacks don't run and the work below is
        // skipped. A LuaError is passed on unchanged, a ScriptError becomes text.
        if (!outcome) {
            if (auto* lua = std::get_if<LuaError>(&outcome.error()))
                return std::unexpected(std::move(*lua));
            return fail(std::get<ScriptError>(outcome.error()).display());
        }
    }

    switch (e->binding) {
    case Binding::Selected:
    case Binding::TestObjectLimit:
        // A reply of another kind still yields one result, false here and 0 for the count below,
        // so the script gets a value of the expected type.
        L.push(Val::boolean(reply.kind == engine::Reply::Kind::Bool && reply.flag));
        return 1;
    case Binding::ObjectCount:
        L.push(Val::number(reply.kind == engine::Reply::Kind::Number ? reply.number : 0.0));
        return 1;
    case Binding::SetCondition:
        QUELVARA_TRY(set_condition(L, call, true));
        return 0;
    case Binding::UnsetCondition:
        QUELVARA_TRY(set_condition(L, call, false));
        return 0;
    case Binding::ChangeWarp: {
        // Without a Warp reply from the engine there is no change, and the script sees no error.
        if (reply.kind != engine::Reply::Kind::Warp)
            return 0;
        auto outcome = change_warp(L, engine, call.str().value_or(std::string()), ErrorMode::Raise);
        if (!outcome) {
            if (auto* lua = std::get_if<LuaError>(&outcome.error()))
                return std::unexpected(std::move(*lua));
            return fail(std::get<ScriptError>(outcome.error()).display());
        }
        return 0;
    }
    case Binding::SaveGame: {
        // The globals are gathered before the engine is asked to save, so a failed walk leaves
        // save_game uncalled.
        auto globals = save_walk(L);
        if (!globals)
            return fail(globals.error().message);
        engine.borrow()->save_game(call.str().value_or(std::string()), *globals);
        return 0;
    }
    default: return 0;
    }
}

LuaResult<> register_bindings(LuaState& L)
{
    Val globals = Val::object(Tag::Table, L.globals);
    auto const& table = tolua::table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The closures differ only in name and in the index they keep as upvalue 0, which
        // binding_entry reads back. Should two entries share a name, the later one stays in the
        // global.
        Val fn = brinevm::stdlib::new_closure(L, binding_entry, std::string(table[i].name), { Val::number(static_cast<double>(i)) });
        QUELVARA_TRY(raw_set(L, globals, L.new_string(table[i].name), fn));
    }
    return {};
}

} // namespace quelvara4_script::runtime
