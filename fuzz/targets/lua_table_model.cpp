// Fuzz target: the input's bytes drive a run of table stores, removals and
// lookups (string, number and boolean keys, bulk growth past rehashes,
// constructors, metatable proxies, coroutines, collector calls and garbage
// between them), written as a Lua program for the runtime and applied at
// the same time to a std::map; the program checks each lookup against the
// map as it runs, and the table's contents are compared with the map at
// the end.
#include "fuzz_input.h"

#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

// A key or a value of the model: what the program stores, never nil.
using Item = std::variant<bool, double, std::string>;

// Removals and lookups take their keys from the same small spaces as the
// stores, so that they mostly meet keys that are there.
constexpr int kStringKeys = 64;
constexpr int kNumberKeys = 96;
// Bulk growth and removal stop past this many keys in one input: with the
// other keys (up to 450) enough for rehashes up to 1,024 slots, little
// enough for a fuzzer's pace (under the fuzz build's instrumentation a key
// stored and checked costs some 10 µs; 24,000 keys took seconds an input).
constexpr long kBulkBudget = 320;
// Garbage made by churn stops past this many tables in one input, and full
// collections past this many; further ones become collector steps. Each
// full collection walks the whole heap.
constexpr long kChurnBudget = 100;
constexpr int kFullCollections = 2;
// Operations read from one input at most: the program stays far within a
// function's limits (constants, jumps) however long the input is, and
// short enough to compile in a few milliseconds under the fuzz build.
constexpr int kMaxOperations = 1000;
// Keys looked up by one spread check at most.
constexpr std::size_t kSpreadChecks = 32;
// A failed check of the program raises an error that starts with this.
constexpr std::string_view kModelError = "model: ";

class Bytes {
public:
    explicit Bytes(quelvara_fuzz::Bytes input)
        : m_input(input)
    {
    }
    bool done() const { return m_at >= m_input.size(); }
    unsigned next() { return done() ? 0u : m_input[m_at++]; }
    unsigned next16() { return next() | next() << 8; }

private:
    quelvara_fuzz::Bytes m_input;
    std::size_t m_at = 0;
};

std::string lua_text(Item const& item)
{
    if (auto const* b = std::get_if<bool>(&item))
        return *b ? "true" : "false";
    if (auto const* s = std::get_if<std::string>(&item))
        return "\"" + *s + "\"";
    // Every number made here is a multiple of 1/2 below 2^41, written as
    // %.17g would write it (whole, or with ".5"); formatting a double
    // costs a big-number division under the fuzz build's instrumentation.
    double const n = std::get<double>(item);
    std::int64_t const halves = quelvara_base::to_i64(n * 2);
    std::int64_t const whole = (halves < 0 ? -halves : halves) / 2;
    return fmt::format("({}{}{})", n < 0 ? "-" : "", whole, halves % 2 != 0 ? ".5" : "");
}

std::string model_text(Item const& item)
{
    if (auto const* s = std::get_if<std::string>(&item))
        return *s;
    return lua_text(item);
}

// The program and the model, written side by side.
class Writer {
public:
    explicit Writer(quelvara_fuzz::Bytes input)
        : m_in(input)
    {
    }

    std::string const& program() const { return m_program; }
    std::map<Item, Item> const& model() const { return m_model; }

    void write()
    {
        // The prelude's helpers (compiled once an input, however often the
        // input calls them). Coroutines run under a count hook that never
        // comes due: the interpreter's hooked paths (calls and returns
        // through the general entry) stay covered while the main chunk runs
        // on the plain ones.
        m_program += "local t = {}\n"
                     "local keep = {}\n"
                     "local function churn(n)\n"
                     "  local junk = {}\n"
                     "  for i = 1, n do junk[i] = { i, \"j\" .. i } end\n"
                     "  keep[#keep % 4 + 1] = junk\n"
                     "end\n"
                     "local function check(k, v)\n"
                     "  if t[k] ~= v then error(\"model: t[\" .. tostring(k) .. \"]: \" .. tostring(t[k]), 0) end\n"
                     "end\n"
                     "local proxy = setmetatable({}, { __index = t, __newindex = t })\n"
                     "local setter = setmetatable({}, { __newindex = function(_, k, v) rawset(t, k, v) end })\n"
                     "local function run(f)\n"
                     "  local co = coroutine.create(f)\n"
                     "  debug.sethook(co, function() end, \"\", 50000000)\n"
                     "  repeat local ok, e = coroutine.resume(co) if not ok then error(e, 0) end\n"
                     "  until coroutine.status(co) == \"dead\"\n"
                     "end\n";
        // A pause from 100 on: at 100 the collector starts each cycle as
        // soon as the last one ends, the most it ever runs; below 100 it
        // only walked the whole heap more often for nothing new.
        unsigned pace = m_in.next();
        m_program += fmt::format("collectgarbage(\"setpause\", {})\ncollectgarbage(\"setstepmul\", {})\n",
            100 + pace % 16 * 10, 100 + pace / 16 * 60);
        for (int i = 0; i < kMaxOperations && !m_in.done(); ++i)
            operation(m_in.next(), true);
        m_program += "return t\n";
    }

private:
    Item key()
    {
        unsigned k = m_in.next();
        switch (k % 4) {
        case 0:
        case 1:
            return "k" + std::to_string(k / 4 % kStringKeys);
        case 2: {
            int n = static_cast<int>(m_in.next() % kNumberKeys) - 8;
            switch (k / 4 % 4) {
            case 0: return static_cast<double>(n);
            case 1: return static_cast<double>(n) + 0.5;
            case 2: return 1099511627776.0 + n;
            default: return static_cast<double>(n + 1);
            }
        }
        default:
            return (k & 4) != 0;
        }
    }

    Item value()
    {
        unsigned v = m_in.next();
        switch (v % 3) {
        case 0: return static_cast<double>(v / 3);
        case 1: return "v" + std::to_string(v / 3);
        default: return (v & 8) != 0;
        }
    }

    void store(Item const& k, Item const& v, unsigned how)
    {
        std::string target = "t";
        switch (how % 4) {
        case 1: target = "proxy"; break;
        case 2: target = "setter"; break;
        default: break;
        }
        // A raw store, a store through a metatable's __newindex table or
        // function, or rawset.
        if (how % 4 == 3)
            m_program += fmt::format("rawset(t, {}, {})\n", lua_text(k), lua_text(v));
        else
            m_program += fmt::format("{}[{}] = {}\n", target, lua_text(k), lua_text(v));
        m_model[k] = v;
    }

    void lookup(Item const& k, bool through_proxy)
    {
        auto at = m_model.find(k);
        std::string want = at == m_model.end() ? "nil" : lua_text(at->second);
        if (through_proxy)
            m_program += fmt::format("if proxy[{}] ~= {} then error(\"model: proxy t[{}]\", 0) end\n", lua_text(k), want,
                model_text(k));
        else
            m_program += fmt::format("check({}, {})\n", lua_text(k), want);
    }

    void bulk_grow()
    {
        static constexpr long kSizes[] = { 300, 257, 129, 40, 70 };
        unsigned b = m_in.next();
        long n = b % 8 < 5 ? kSizes[b % 8] : static_cast<long>(m_in.next16() % 320);
        n = std::min(n, kBulkBudget - m_bulk);
        if (n <= 0)
            return;
        long first = static_cast<long>(b / 8) * 100;
        bool computed = m_in.next() % 2 == 0;
        // The keys are made as the loop runs (new strings every time) or
        // formatted once into a table ahead of it.
        if (computed) {
            m_program += fmt::format("for i = {}, {} do t[\"b\" .. i] = i end\n", first, first + n - 1);
        } else {
            m_program += fmt::format("do local names = {{}} for i = {}, {} do names[#names + 1] = \"b\" .. i end\n"
                                     "for i = 1, #names do t[names[i]] = i + {} end end\n",
                first, first + n - 1, first - 1);
        }
        for (long i = first; i < first + n; ++i)
            m_model["b" + std::to_string(i)] = static_cast<double>(i);
        m_bulk += n;
        m_program += fmt::format("for i = {}, {} do if t[\"b\" .. i] ~= i then error(\"model: lost b\" .. i, 0) end end\n",
            first, first + n - 1);
    }

    void bulk_remove()
    {
        long first = static_cast<long>(m_in.next()) * 100;
        long last = first + static_cast<long>(m_in.next16() % 320);
        long step = 1 + static_cast<long>(m_in.next() % 7);
        long const count = std::min((last - first) / step + 1, kBulkBudget - m_bulk);
        if (count <= 0)
            return;
        last = first + (count - 1) * step;
        m_bulk += count;
        m_program += fmt::format("for i = {}, {}, {} do t[\"b\" .. i] = nil end\n", first, last, step);
        for (long i = first; i <= last; i += step)
            m_model.erase("b" + std::to_string(i));
    }

    // A constructor's entries copied into the table. Keyed entries are
    // stored in their order as the constructor runs, its positional items
    // after all of them (as keys 1, 2, ...), so these win over a keyed entry
    // of the same index wherever it stands.
    void constructor()
    {
        unsigned count = m_in.next() % 12;
        std::map<Item, Item> made;
        std::vector<Item> positional;
        std::string fields;
        for (unsigned i = 0; i < count; ++i) {
            if (!fields.empty())
                fields += m_in.next() % 2 ? ", " : "; ";
            if (m_in.next() % 3 == 0) {
                Item v = value();
                fields += lua_text(v);
                positional.push_back(v);
            } else {
                Item k = key();
                Item v = value();
                fields += "[" + lua_text(k) + "] = " + lua_text(v);
                made[k] = v;
            }
        }
        for (std::size_t i = 0; i < positional.size(); ++i)
            made[static_cast<double>(i + 1)] = positional[i];
        m_program += "for k, v in pairs({ " + fields + " }) do t[k] = v end\n";
        for (auto const& [k, v] : made)
            m_model[k] = v;
    }

    void operation(unsigned op, bool may_nest)
    {
        switch (op % 13) {
        case 0:
        case 1: {
            Item k = key();
            Item v = value();
            store(k, v, op / 13);
            break;
        }
        case 2:
        case 3: {
            Item k = key();
            m_program += fmt::format("{}[{}] = nil\n", op / 13 % 2 ? "proxy" : "t", lua_text(k));
            m_model.erase(k);
            break;
        }
        case 4:
        case 5:
            lookup(key(), op / 13 % 2 != 0);
            break;
        case 6:
            bulk_grow();
            break;
        case 7:
            bulk_remove();
            break;
        case 8:
        {
            long n = std::min<long>(1 + m_in.next(), kChurnBudget - m_churned);
            if (n <= 0)
                break;
            m_churned += n;
            m_program += fmt::format("churn({})\n", n);
            break;
        }
        case 9: {
            unsigned how = m_in.next();
            if (how % 3 == 0 && ++m_full_collections <= kFullCollections)
                m_program += "collectgarbage(\"collect\")\n";
            else
                m_program += fmt::format("collectgarbage(\"step\", {})\n", how / 3);
            break;
        }
        case 10:
            constructor();
            break;
        case 11: {
            // The next few operations in a coroutine, one resume each (the
            // resuming loop is the prelude's, compiled once).
            if (!may_nest)
                break;
            unsigned count = 1 + m_in.next() % 8;
            m_program += "run(function()\n";
            for (unsigned i = 0; i < count && !m_in.done(); ++i) {
                operation(m_in.next(), false);
                m_program += "coroutine.yield()\n";
            }
            m_program += "end)\n";
            break;
        }
        default: {
            // Keys spread over the whole model looked up at once, at most
            // kSpreadChecks of them (twice an input at most: every line is
            // compiled, and the end of the input looks up every key anyway).
            if (++m_full_checks > 2)
                break;
            std::vector<std::pair<Item, Item>> small;
            for (auto const& [k, v] : m_model)
                if (!std::holds_alternative<std::string>(k) || std::get<std::string>(k)[0] != 'b')
                    small.emplace_back(k, v);
            std::size_t const stride = small.size() / kSpreadChecks + 1;
            for (std::size_t i = m_in.next() % stride; i < small.size(); i += stride)
                m_program += fmt::format("check({}, {})\n", lua_text(small[i].first), lua_text(small[i].second));
            break;
        }
        }
    }

    Bytes m_in;
    std::string m_program;
    std::map<Item, Item> m_model;
    long m_bulk = 0;
    int m_full_checks = 0;
    long m_churned = 0;
    int m_full_collections = 0;
};

std::optional<Item> item_of(brinevm::LuaState& L, brinevm::Val const& v)
{
    switch (v.tag) {
    case brinevm::Tag::Boolean: return Item(v.b != 0);
    case brinevm::Tag::Number: return Item(v.n);
    case brinevm::Tag::String: return Item(std::string(L.string_bytes(v)));
    default: return std::nullopt;
    }
}

[[noreturn]] void fail(std::string const& what, std::string const& program)
{
    std::fprintf(stderr, "table model: %s\nprogram:\n%s", what.c_str(), program.c_str());
    std::abort();
}

} // namespace

#ifdef QUELVARA_FUZZING
// The fuzzer keeps no call stack of each allocation and free: recording one
// for every object the runtime makes took a tenth of the time. A finding
// replayed in the sanitizer build (fuzz/crashes/) shows them again.
extern "C" char const* __asan_default_options()
{
    return "malloc_context_size=0";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    Writer writer(quelvara_fuzz::bytes_of(data, size));
    writer.write();
    std::string const& program = writer.program();

    brinevm::LuaState L;
    if (!brinevm::stdlib::open_libs(L))
        std::abort();
    L.gc.memory_limit = 64u << 20;
    // No instruction budget: every loop of the program has fixed bounds and
    // every coroutine a fixed number of yields, so only a fault of the
    // runtime runs on, which libFuzzer's time limit reports. A count hook on
    // the main chunk would send each of its instructions through the hook
    // check.
    auto fn = L.load_bytes({ reinterpret_cast<std::uint8_t const*>(program.data()), program.size() }, "=model");
    if (!fn)
        fail("the program does not compile: " + fn.error().fmt(), program);
    std::uint64_t func = L.top;
    L.push(brinevm::Val::object(brinevm::Tag::Function, *fn));
    if (auto err = L.protected_call(func, 1)) {
        std::string text = L.to_display(*err);
        // Only the model's own checks are faults; the memory limit ends the
        // input without a verdict.
        if (text.starts_with(kModelError))
            fail(text, program);
        return 0;
    }
    if (auto faults = L.verify_heap(); !faults.empty())
        fail("heap fault: " + faults.front(), program);

    // The table as the runtime holds it: every entry that iteration finds
    // must be the model's, and every key of the model must be found by a
    // lookup with a key made anew.
    brinevm::Val table = L.stack_get(func);
    brinevm::Table* t = L.gc.table(table);
    if (!t)
        fail("the program returned no table", program);
    std::size_t entries = 0;
    brinevm::Val k, v;
    for (;;) {
        auto more = t->next(k, v);
        if (!more)
            fail("iteration fails: " + more.error().fmt(), program);
        if (!*more)
            break;
        ++entries;
        auto key = item_of(L, k);
        auto value = item_of(L, v);
        if (!key || !value)
            fail("an entry of a kind the program never stores", program);
        auto at = writer.model().find(*key);
        if (at == writer.model().end())
            fail("iteration finds the key " + model_text(*key) + ", which the model does not hold", program);
        if (at->second != *value)
            fail("iteration finds " + model_text(*key) + " = " + model_text(*value) + ", the model " + model_text(at->second), program);
    }
    if (entries != writer.model().size())
        fail(fmt::format("iteration finds {} entries, the model holds {}", entries, writer.model().size()), program);
    for (auto const& [key, value] : writer.model()) {
        brinevm::Val lookup;
        if (auto const* b = std::get_if<bool>(&key))
            lookup = brinevm::Val::boolean(*b);
        else if (auto const* n = std::get_if<double>(&key))
            lookup = brinevm::Val::number(*n);
        else
            lookup = L.new_string(std::get<std::string>(key));
        auto found = item_of(L, t->get(lookup));
        if (!found || *found != value)
            fail("a lookup of " + model_text(key) + " does not find " + model_text(value), program);
    }
    return 0;
}
