// Script tasks: script files, chunks and snippets run as coroutines that wait
// for the engine, and the two synchronous ways of running script code.
#include "quelvara5_script/script.h"

#include "brinevm/stdlib/stdlib.h"

#include "quelvara_base/text.h"

namespace quelvara5_script::script {

using brinevm::GcRef;
using brinevm::LuaResult;
using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;
using engine::ErrorSite;

namespace {

// By Lua's convention a leading "=" makes the rest of the chunk name appear as it stands, so error
// positions in a snippet begin with one_shot_func instead of quoting its text.
constexpr std::string_view kSnippetName = "=one_shot_func";

// The text of a raised error value.
std::string raised_text(LuaState& L, Val v)
{
    if (v.is_string())
        return std::string(L.string_bytes(v));
    if (v.is_number())
        return engine::number_text(v.n);
    // Tables, nil and other values without a text of their own all give this fixed message; resume
    // uses the same one when an error comes with no value.
    return "(non-string error)";
}

// The same, other values by their display text (the messages of one_shot).
std::string raised_text_or_display(LuaState& L, Val v)
{
    if (v.is_string() || v.is_number())
        return raised_text(L, v);
    return L.to_display(v);
}

// "{where}: {text}".
std::string prefixed(std::string_view where, std::string_view text)
{
    std::string out;
    out.reserve(where.size() + text.size() + 2);
    out.append(where);
    out.append(": ");
    out.append(text);
    return out;
}

// The view shares the string's memory and copies nothing, so the string must outlive it.
std::span<const std::uint8_t> bytes(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

// Ends synchronous code that runs too long: a count hook that raises.
LuaResult<std::uint32_t> budget_spent(LuaState&)
{
    // The raise ends the run like a script error, so protected_call hands it to one_shot and
    // call_global, which return it as their error text.
    return std::unexpected(brinevm::LuaError::rt("the code ran past its instruction budget"));
}

// Puts the instruction budget in place for the length of a synchronous run
// and gives back whatever hook the scripts had set.
class Budget {
public:
    // The four hook fields are copied before the body overwrites them.
    explicit Budget(LuaState& L) : m_L(L), m_hook(L.hook), m_count(L.hook_count), m_left(L.hook_count_left), m_mask(L.hook_mask)
    {
        L.hook = L.new_host_function(budget_spent, "budget");
        L.hook_count = kSyncInstructionBudget;
        // The remaining count is set too, so the run starts with the full budget and not with what
        // was left of a script's own count.
        L.hook_count_left = kSyncInstructionBudget;
        L.hook_mask = brinevm::kHookCount;
    }
    // Restoring in the destructor covers every return path, error returns included. Nested budgets
    // unwind in order: the inner one gives the outer one its remaining count back.
    ~Budget()
    {
        m_L.hook = m_hook;
        m_L.hook_count = m_count;
        m_L.hook_count_left = m_left;
        m_L.hook_mask = m_mask;
    }
    Budget(Budget const&) = delete;
    Budget& operator=(Budget const&) = delete;

private:
    LuaState& m_L;
    Val m_hook;
    std::uint32_t m_count, m_left;
    std::uint8_t m_mask;
};

} // namespace

// Wraps the function in a coroutine that shares the state's globals. Nothing runs until resume is
// called.
std::optional<Task> Script::new_task(Val function, std::string source)
{
    LuaState& L = *m_lua;
    GcRef thread = L.gc.alloc_thread(brinevm::LuaThread::make(function, L.globals));
    double id = m_next_task_id;
    m_next_task_id += 1.0;
    // This entry keeps the thread reachable for the collector between resumes; the reference
    // inside Task does not. The id is the key by which drop_task finds it again.
    if (!raw_set(L, Val::object(Tag::Table, m_tasks), Val::number(id), Val::object(Tag::Thread, thread)))
        return std::nullopt;
    return Task { std::move(source), id, thread };
}

std::optional<Task> Script::chunk_task(std::string_view snippet)
{
    auto chunk = m_lua->load_bytes(bytes(snippet), kSnippetName);
    if (!chunk) {
        event(engine::events::ScriptFailed { ErrorSite { ErrorSite::Kind::String, std::string(snippet) }, chunk.error().fmt() });
        return std::nullopt;
    }
    return new_task(Val::object(Tag::Function, *chunk), std::string(snippet));
}

// The snippet must evaluate to a function, as in "return function(a) ... end". The chunk runs here
// at once, and the function it returns becomes the task's body. The arguments are handed back
// untouched for the caller to pass to the first resume.
std::optional<std::pair<Task, std::vector<Value>>> Script::string_task(std::string_view snippet, std::vector<Value> args)
{
    LuaState& L = *m_lua;
    ErrorSite site { ErrorSite::Kind::String, std::string(snippet) };
    auto chunk = L.load_bytes(bytes(snippet), kSnippetName);
    if (!chunk) {
        event(engine::events::ScriptFailed { site, chunk.error().fmt() });
        return std::nullopt;
    }
    std::uint64_t func = L.top;
    L.push(Val::object(Tag::Function, *chunk));
    auto error = L.protected_call(func, 1);
    Val result = error ? Val() : L.stack_get(func);
    // The result is read from the chunk's own slot before the stack is cut back to where it was.
    L.top = func;
    if (error || !result.is_function()) {
        event(engine::events::ScriptFailed { site, "not a function" });
        return std::nullopt;
    }
    auto task = new_task(result, std::string(snippet));
    if (!task)
        return std::nullopt;
    return std::pair { std::move(*task), std::move(args) };
}

std::optional<Task> Script::file_task(std::string_view path) { return file_task_of(path, false); }

std::optional<Task> Script::needed_file_task(std::string_view path) { return file_task_of(path, true); }

std::optional<Task> Script::file_task_of(std::string_view path, bool needed)
{
    auto file = m_shared->engine.borrow()->read_script(path);
    if (!file) {
        event(engine::events::ScriptMissing { path });
        return std::nullopt;
    }
    // An empty file is a valid Lua chunk that does nothing, so without this test it would load and
    // simply finish on its first resume.
    if (needed && file->empty()) {
        event(engine::events::ScriptFailed { ErrorSite { ErrorSite::Kind::Load, std::string(path) }, "empty" });
        return std::nullopt;
    }
    auto chunk = m_lua->load_bytes(*file, file_chunk_name(path));
    if (!chunk) {
        event(engine::events::ScriptFailed { ErrorSite { ErrorSite::Kind::Load, std::string(path) }, chunk.error().fmt() });
        return std::nullopt;
    }
    return new_task(Val::object(Tag::Function, *chunk), std::string(path));
}

// Runs the task until it yields, ends or raises. A yield gives the outcome a built-in function
// left in the shared pending field; the other two end the task.
Outcome Script::resume(Task const& task, std::span<const Value> args)
{
    LuaState& L = *m_lua;
    std::vector<Val> values;
    values.reserve(args.size());
    for (Value const& v : args)
        values.push_back(to_lua(L, v));
    // An outcome left from earlier must not be taken for the one belonging to this run's yield.
    m_shared->pending.reset();

    Outcome outcome;
    brinevm::LuaThread* thread = L.gc.threads.get(task.thread);
    if (!thread) {
        outcome = Outcome::finished();
    } else {
        // The caller's stack position and frame are put back after the run, however the coroutine
        // ended.
        std::uint64_t top = L.top, base = L.base, ci = L.ci;
        auto result = brinevm::stdlib::auxresume(L, task.thread, values);
        L.top = top;
        L.base = base;
        L.ci = ci;
        if (L.ci < brinevm::kMaxFrames)
            L.frame_overflow = false;
        // Looked up again because the script may have created or released threads while it ran.
        thread = L.gc.threads.get(task.thread);
        if (!result.ok) {
            outcome = Outcome::error(result.values.empty() ? std::string("(non-string error)") : raised_text(L, result.values.front()));
        } else if (thread && thread->status == brinevm::kThreadSuspended) {
            if (m_shared->pending) {
                outcome = std::move(*m_shared->pending);
                m_shared->pending.reset();
            } else {
                // A yield that left no pending outcome, such as a script's own coroutine.yield, is
                // reported as a plain wait.
                outcome = Outcome::wait(engine::Binding::PrintMessage);
            }
        } else {
            outcome = Outcome::finished();
        }
    }
    // Go and Wait keep the table entry, since the task is to be resumed later.
    if (outcome.kind == Outcome::Kind::Finished || outcome.kind == Outcome::Kind::Error)
        drop_task(task);
    return outcome;
}

// Storing nil under the id removes the entry, which leaves the thread to the collector.
void Script::drop_task(Task const& task)
{
    (void)raw_set(*m_lua, Val::object(Tag::Table, m_tasks), Val::number(task.id), Val());
}

std::size_t Script::task_count()
{
    LuaState& L = *m_lua;
    brinevm::Table* t = L.gc.tables.get(m_tasks);
    if (!t)
        return 0;
    std::size_t n = 0;
    Val key, value;
    while (true) {
        // A nil key starts the walk, and each call moves key and value on to the next entry.
        auto more = t->next(key, value);
        if (!more || !*more)
            break;
        ++n;
    }
    return n;
}

// Without args the snippet itself is called for its n values. With args it is called first for one
// function, which then gets them: "return function(a) return a + 1 end" with 2 and n = 1 gives 3.
std::expected<std::vector<Value>, std::string> Script::one_shot(std::string_view snippet, std::optional<std::vector<Value>> args, std::size_t n)
{
    LuaState& L = *m_lua;
    auto failed = [&](std::string const& text) { return std::unexpected(prefixed(snippet, text)); };
    auto chunk = snippet_chunk(snippet);
    if (!chunk)
        return failed(chunk.error().fmt());
    // One budget spans both calls below; compiling the snippet is not counted.
    Budget budget(L);
    std::uint64_t top = L.top;
    std::uint64_t func = L.top;
    L.push(*chunk);
    int wanted = static_cast<int>(n);
    if (args) {
        if (auto error = L.protected_call(func, 1)) {
            L.top = top;
            return failed(raised_text_or_display(L, *error));
        }
        // Only the returned function stays, in the slot at func, so the arguments land directly
        // above it.
        L.top = func + 1;
        for (Value const& v : *args)
            L.push(to_lua(L, v));
    }
    if (auto error = L.protected_call(func, wanted)) {
        L.top = top;
        return failed(raised_text_or_display(L, *error));
    }
    std::vector<Value> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(func + i < L.top ? value_of(L, L.stack_get(func + i)) : Value::nil());
    L.top = top;
    return out;
}

LuaResult<Val> Script::snippet_chunk(std::string_view snippet)
{
    LuaState& L = *m_lua;
    // Few distinct snippets run again and again; a flood of different ones
    // starts the cache afresh rather than grow it without end.
    constexpr std::size_t kMaxSnippets = 256;
    Val key;
    if (m_cache_snippets) {
        // The count is tested before the lookup, so once 256 snippets are stored the next call
        // starts a new table, even for a text the old one held. The new table takes the old one's
        // registry key.
        if (!m_snippets || m_snippet_count >= kMaxSnippets || !L.gc.tables.get(*m_snippets)) {
            Val table = new_table(L);
            QUELVARA_TRY(raw_set(L, Val::object(Tag::Table, L.registry), L.new_string("quelvara5-script.snippets"), table));
            m_snippets = table.r;
            m_snippet_count = 0;
        }
        key = L.new_string(snippet);
        if (Val cached = raw_get(L, Val::object(Tag::Table, *m_snippets), key); cached.is_function())
            return cached;
    }
    // A snippet that fails to compile returns here and is not stored, so it is compiled again next
    // time.
    QUELVARA_TRY_ASSIGN(chunk, L.load_bytes(bytes(snippet), kSnippetName));
    Val fn = Val::object(Tag::Function, chunk);
    if (m_cache_snippets) {
        QUELVARA_TRY(raw_set(L, Val::object(Tag::Table, *m_snippets), key, fn));
        ++m_snippet_count;
    }
    return fn;
}

// Results come back as raw Lua values, so tables and functions stay usable as such. The stack no
// longer holds them after the return, so use them before more script code runs.
std::expected<std::vector<Val>, std::string> Script::call_global(std::string_view name, std::span<const Value> args, std::size_t n)
{
    LuaState& L = *m_lua;
    Val fn = raw_get(L, Val::object(Tag::Table, L.globals), name);
    Budget budget(L);
    std::uint64_t top = L.top;
    std::uint64_t func = L.top;
    L.ensure_stack(args.size() + 2);
    L.push(fn);
    for (Value const& v : args)
        L.push(to_lua(L, v));
    if (auto error = L.protected_call(func, static_cast<int>(n))) {
        L.top = top;
        return std::unexpected(prefixed(name, raised_text_or_display(L, *error)));
    }
    std::vector<Val> out;
    // The caller gets exactly n values, with nil for those beyond the top of the stack.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(func + i < L.top ? L.stack_get(func + i) : Val());
    L.top = top;
    return out;
}

} // namespace quelvara5_script::script
