// Shared helpers of the standard library modules: argument checks, error shapes, pushes and each library's opening.
#pragma once

#include "brinevm/stdlib/stdlib.h"

#include "brinevm/state.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brinevm::stdlib {

using Ret = LuaResult<std::uint32_t>;

// The longest string a library function builds; beyond it the call fails
// with "not enough memory" rather than asking the system for gigabytes.
inline constexpr std::uint64_t kMaxBuiltString = std::uint64_t { 256 } << 20;
inline std::unexpected<LuaError> out_of_memory() { return std::unexpected(LuaError::oom()); }

// Per-state data of the libraries, kept in the state.
struct LibData {
    LibPolicy policy;
};
LibData& lib_data(LuaState& L);

// Whether a buffer that a library function grows to `bytes` still fits
// under the memory limit beside what is charged; "not enough memory" when
// it cannot.
inline LuaResult<> check_buffer(LuaState& L, std::uint64_t bytes) { return L.check_growth(bytes); }

// ---- Errors ----

// "bad argument #n to 'name' (message)", with the library's own name.
inline std::unexpected<LuaError> bad_arg(std::string_view name, int n, std::string_view message)
{
    return std::unexpected(LuaError::rt("bad argument #" + std::to_string(n) + " to '" + std::string(name) + "' (" + std::string(message) + ")"));
}
// The call-site forms, named as the caller's instruction shows the function.
inline std::unexpected<LuaError> arg_err(LuaState& L, int n, std::string_view message) { return std::unexpected(L.arg_error(n, message)); }
inline std::unexpected<LuaError> type_err(LuaState& L, int n, std::string_view expected) { return std::unexpected(L.type_error(n, expected)); }
inline std::unexpected<LuaError> rt(std::string message) { return std::unexpected(LuaError::rt(std::move(message))); }

// ---- Arguments ----

inline bool is_absent(LuaState& L, int n) { return L.base + static_cast<std::uint64_t>(n) - 1 >= L.top; }
inline bool is_none_or_nil(LuaState& L, int n) { return is_absent(L, n) || L.arg(n).is_nil(); }

// Truncation toward zero with saturation (NaN gives 0).
inline std::int64_t to_i64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}
inline std::uint64_t to_u64(double x)
{
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}
inline std::uint32_t to_u32(double x)
{
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 4294967295.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(x);
}
inline std::int32_t to_i32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

// A number argument (numeral strings converted), or the type error.
LuaResult<double> check_num(LuaState& L, int n);
LuaResult<double> opt_num(LuaState& L, int n, double def);
// Integer arguments: the number ones inline, the rest (numeral strings,
// errors) through check_int_any.
LuaResult<std::int64_t> check_int_any(LuaState& L, int n);
inline LuaResult<std::int64_t> check_int(LuaState& L, int n)
{
    std::uint64_t slot = L.base + static_cast<std::uint64_t>(n) - 1;
    if (slot < L.top) {
        Val v = L.stack_get(slot);
        if (v.is_number())
            return to_i64(v.n);
    }
    return check_int_any(L, n);
}
inline LuaResult<std::int64_t> opt_int(LuaState& L, int n, std::int64_t def)
{
    std::uint64_t slot = L.base + static_cast<std::uint64_t>(n) - 1;
    if (slot >= L.top)
        return def;
    Val v = L.stack_get(slot);
    if (v.is_number())
        return to_i64(v.n);
    if (v.is_nil())
        return def;
    return check_int_any(L, n);
}
// A string argument (numbers in their display form), or the type error.
LuaResult<std::string> check_str(LuaState& L, int n);
LuaResult<std::string> opt_str(LuaState& L, int n, std::string_view def);
// The same without a copy: a string argument's own bytes (they stay put while
// the argument is on the stack), or a number's display form kept in `scratch`.
// String arguments inline, numbers and errors through check_str_view_any.
LuaResult<std::string_view> check_str_view_any(LuaState& L, int n, std::string& scratch);
inline LuaResult<std::string_view> check_str_view(LuaState& L, int n, std::string& scratch)
{
    std::uint64_t slot = L.base + static_cast<std::uint64_t>(n) - 1;
    if (slot < L.top) {
        Val v = L.stack_get(slot);
        if (v.tag == Tag::String)
            if (LuaString* s = L.gc.strings.get(v.r))
                return std::string_view(s->bytes);
    }
    return check_str_view_any(L, n, scratch);
}
// A table argument.
LuaResult<Table*> check_table(LuaState& L, int n);
// Any value present.
LuaResult<> check_any(LuaState& L, int n);

// ---- Values ----

inline void push_str(LuaState& L, std::string_view s) { L.push(L.new_string(s)); }
inline void push_num(LuaState& L, double x) { L.push(Val::number(x)); }
inline void push_bool(LuaState& L, bool b) { L.push(Val::boolean(b)); }
inline void push_nil(LuaState& L) { L.push(Val()); }

// Bytes as text: every invalid UTF-8 sequence becomes U+FFFD.
std::string lossy(std::string_view s);
// The metatable of any value (own or per type).
std::optional<GcRef> metatable_of(LuaState& L, Val const& v);
// A raw field of a value's metatable, when present and not nil.
std::optional<Val> get_metafield(LuaState& L, Val const& v, std::string_view event);
// tostring's text of a value: "__tostring" first, else the display form.
LuaResult<Val> tostring_value(LuaState& L, Val v);
// Raw field of a table by string key.
Val raw_get_str(LuaState& L, Val t, std::string_view key);
LuaResult<> raw_set_str(LuaState& L, Val t, std::string_view key, Val v);
// The upvalue i of the running host closure.
Val self_upvalue(LuaState& L, std::size_t i);
void set_self_upvalue(LuaState& L, std::size_t i, Val v);
// A new host closure with upvalues.
Val new_closure(LuaState& L, HostFunction fn, std::string name, std::vector<Val> upvalues);
// Calls the function at stack slot `func` with the values above it.
inline LuaResult<> call(LuaState& L, std::uint64_t func, int nresults) { return L.call_function(func, nresults); }
// Results: moves the values at [first, top) to be the last of the stack (they
// already are) and returns their count.
inline std::uint32_t results_from(LuaState& L, std::uint64_t first) { return static_cast<std::uint32_t>(L.top - first); }

// The system's error text: description, " (os error N)".
std::string os_error_text(int err);
// A result triple of a failing system call: nil, message, number.
std::uint32_t push_os_failure(LuaState& L, int err, std::string const& name);

// Level resolution on the running stack: found with a frame, or not.
struct LevelResult {
    enum class Kind { Found, TailCall, OutOfRange } kind = Kind::OutOfRange;
    std::uint64_t frame = 0;
};
LevelResult resolve_stack_level(LuaState& L, std::int64_t level);

// ---- Openings ----

// Each opening runs once per state. Marked cold, the compiler places them
// side by side with the other rarely run code instead of one per library's
// code, so that opening the libraries faults in a few pages of the program
// rather than a page range in every library (resident memory at start).
[[gnu::cold]] LuaResult<> open_base(LuaState& L);
[[gnu::cold]] LuaResult<> open_coroutine(LuaState& L);
[[gnu::cold]] LuaResult<> open_package(LuaState& L);
[[gnu::cold]] LuaResult<> refresh_package_loaded(LuaState& L);
[[gnu::cold]] LuaResult<> open_table(LuaState& L);
[[gnu::cold]] LuaResult<> open_io(LuaState& L);
[[gnu::cold]] LuaResult<> open_os(LuaState& L);
[[gnu::cold]] LuaResult<> open_string(LuaState& L);
[[gnu::cold]] LuaResult<> open_math(LuaState& L);
[[gnu::cold]] LuaResult<> open_debug(LuaState& L);
[[gnu::cold]] LuaResult<> open_test(LuaState& L);

// A new library table with its functions, stored under a global name.
struct FnEntry {
    char const* name;
    HostFunction fn;
};
[[gnu::cold]] LuaResult<Val> new_lib(LuaState& L, std::span<const FnEntry> fns);

} // namespace brinevm::stdlib

namespace brinevm::stdlib {

// An owned file descriptor (-1 for none), closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) { }
    Fd(Fd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) { }
    Fd& operator=(Fd&& o) noexcept;
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd();
    bool valid() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// Files by a script's name. Unrestricted states take the name as it is.
// Game states reach only relative names without ".." below the save folder,
// opened one part at a time without following symbolic links; a name that
// breaks the rule, or meets a link, is refused with an error.

// The folder that holds the name's last part (`dir` not valid: the current
// folder), or the system's error number of reaching it.
struct PlacedName {
    Fd dir;
    std::string leaf;
    int err = 0;
};
LuaResult<PlacedName> place_for_script(LuaState& L, std::string_view name);
// A file opened with open(2) flags, or the system's error number.
struct OpenedFile {
    Fd fd;
    int err = 0;
};
LuaResult<OpenedFile> open_for_script(LuaState& L, std::string_view name, int flags);
// A chunk for loadfile, dofile and require: game states look in their script
// folders, then in the save folder, for reading only.
LuaResult<OpenedFile> open_script_for_loading(LuaState& L, std::string_view name);
// A C stream opened with an fopen mode, or the system's error number.
struct StreamOpen {
    std::FILE* stream = nullptr;
    int err = 0;
};
LuaResult<StreamOpen> fopen_for_script(LuaState& L, std::string_view name, std::string_view mode);
// An anonymous temporary file opened for update, removed by the system when
// it is closed: in the save folder for game states (refused without one),
// where the C library puts it for our own driver.
LuaResult<StreamOpen> tmpfile_for_script(LuaState& L);
// Compiles the chunk a stream holds, reading it piece by piece as the
// compiler needs it (so a bad source stops being read at its first error)
// and charging what was read to the memory limit. A read error is the
// runtime error `read_error` followed by the system's error text.
LuaResult<ProtoRef> load_chunk_from_stream(LuaState& L, std::FILE* f, std::string const& chunk_name, std::string const& read_error);

// The refusal of a function that game scripts may not use.
std::unexpected<LuaError> not_for_games(std::string_view what);
inline bool unrestricted(LuaState& L) { return lib_data(L).policy.unrestricted; }

} // namespace brinevm::stdlib
