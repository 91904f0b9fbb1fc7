// The table library: concat, insert, remove, sort, maxn and the Lua 5.0 foreach, foreachi, getn and setn.
#include "brinevm/stdlib/lib.h"

#include "brinevm/metatable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>
#include <fmt/format.h>

namespace brinevm::stdlib {

namespace {

// Raw element access by integer key; the table is looked up again each time
// because calls in between may move the arena's storage.
Val get_raw(LuaState& L, Val t, std::int64_t k)
{
    Table* tab = L.gc.table(t);
    // The key becomes a double, which is exact for integers up to 2^53 in magnitude. A table that
    // cannot be found reads as an empty value, whereas set_raw reports an error for it.
    return tab ? tab->get(Val::number(static_cast<double>(k))) : Val();
}

// A store that grows the table is charged and kept under the memory limit.
LuaResult<> set_raw(LuaState& L, Val t, std::int64_t k, Val v)
{
    if (!L.gc.table(t))
        return rt_error("invalid table");
    return L.raw_set_charged(t.r, Val::number(static_cast<double>(k)), v);
}

std::int64_t length(LuaState& L, Val t)
{
    Table* tab = L.gc.table(t);
    return tab ? static_cast<std::int64_t>(tab->len()) : 0;
}

LuaResult<Val> table_arg(LuaState& L, char const* name)
{
    // The function name is passed in just for the error text. Callers run this check first, so a
    // bad table is reported before any other bad argument.
    if (is_absent(L, 1) || !L.arg(1).is_table())
        return std::unexpected(bad_arg(name, 1, "table expected").error());
    return L.arg(1);
}

// A number value (numeral strings refused), truncated.
std::optional<std::int64_t> number_value(LuaState& L, int n)
{
    Val v = L.arg(n);
    if (is_absent(L, n) || !v.is_number())
        return std::nullopt;
    return to_i64(v.n);
}

Ret tab_concat(LuaState& L)
{
    auto t = table_arg(L, "concat");
    if (!t)
        return std::unexpected(t.error());
    std::string sep;
    if (!is_none_or_nil(L, 2)) {
        Val s = L.arg(2);
        if (s.is_string())
            sep = L.string_bytes(s);
        else if (s.is_number())
            sep = format_number(s.n);
        else
            return bad_arg("concat", 2, "string expected");
    }
    // The range defaults to 1 up to the table's length. An explicit end replaces the length
    // altogether, so it may reach past the last element, and the loop then fails on the first nil
    // it meets.
    std::int64_t i = 1, j;
    if (!is_none_or_nil(L, 3)) {
        auto v = number_value(L, 3);
        if (!v)
            return bad_arg("concat", 3, "number expected");
        i = *v;
    }
    if (!is_none_or_nil(L, 4)) {
        auto v = number_value(L, 4);
        if (!v)
            return bad_arg("concat", 4, "number expected");
        j = *v;
    } else {
        j = length(L, *t);
    }
    std::string out;
    // A range with i above j skips the loop and yields the empty string. Otherwise the separator
    // goes in front of each element but the first: "a", "b", "c" with "-" grows as "a", "a-b",
    // "a-b-c".
    for (std::int64_t k = i; k <= j; ++k) {
        if (k != i)
            out += sep;
        Val v = get_raw(L, *t, k);
        if (v.is_string())
            out += L.string_bytes(v);
        else if (v.is_number())
            out += format_number(v.n);
        else
            return bad_arg("concat", 1, "table contains non-strings");
        // With j at the largest int64, k <= j could never become false and ++k would overflow, so
        // the loop has to leave here.
        if (k == std::numeric_limits<std::int64_t>::max())
            break;
        // Testing inside the loop stops a long range early; the text passes the limit by at most
        // one separator and one element.
        if (out.size() > kMaxBuiltString)
            return out_of_memory();
    }
    push_str(L, out);
    return 1;
}

// Lua 5.0 states (either compatibility flag set) keep that version's
// unchecked positions.
bool lua50_state(LuaState& L) { return L.gc.lua50_tables || L.gc.lua50_for; }

// The positions of a shift over a far range that can change anything: the
// integer keys in [lo, hi] with a value, each with its neighbour at `step`
// (the slot it moves to), ascending. Every other step copies nil over nil.
std::vector<std::int64_t> shift_positions(LuaState& L, Val t, std::int64_t lo, std::int64_t hi, std::int64_t step)
{
    std::vector<std::int64_t> out;
    Table* tab = L.gc.table(t);
    if (!tab || lo > hi)
        return out;
    auto consider = [&](double k) {
        // Drops keys outside the range and fractional ones such as 2.5, which no step of the shift
        // reads or writes.
        if (k < static_cast<double>(lo) || k > static_cast<double>(hi) || k != std::floor(k))
            return;
        auto ik = static_cast<std::int64_t>(k);
        // Both slots matter: the neighbour receives this value, and this slot is overwritten from
        // its other side, perhaps with nil. The neighbour can fall outside [lo, hi], so callers
        // filter the positions again.
        out.push_back(ik);
        out.push_back(ik + step);
    };
    // Array index i holds key i + 1; the remaining integer keys, including negative ones, are
    // found among the hash nodes below.
    for (std::size_t i = 0; i < tab->array.size(); ++i)
        if (!tab->array[i].is_nil())
            consider(static_cast<double>(i + 1));
    for (Node const& n : tab->nodes)
        if (n.key.is_number() && !n.val.is_nil())
            consider(n.key.n);
    std::sort(out.begin(), out.end());
    // Adjacent keys name the same slot twice: keys 1 and 2 with step 1 give 1, 2, 2, 3, which
    // shrinks to 1, 2, 3. A repeated position would shift its slot twice.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Whether a shift over [lo, hi] is short enough to walk as it is.
bool short_range(LuaState& L, Val t, std::int64_t lo, std::int64_t hi)
{
    Table* tab = L.gc.table(t);
    std::uint64_t size = tab ? tab->array.size() + tab->nodes.size() : 0;
    // The subtraction is unsigned because the signed distance from a very low position could
    // overflow; lo < hi is settled first, so it does not wrap. With 5 stored elements, lo 1 and hi
    // 6 are 5 apart and are walked directly, while lo -1000000 is not. The walk thus stays
    // proportional to the table's storage.
    return lo >= hi || static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) <= size + 1;
}

Ret tab_insert(LuaState& L)
{
    auto t = table_arg(L, "insert");
    if (!t)
        return std::unexpected(t.error());
    std::int64_t e = length(L, *t) + 1;
    // The argument count picks the form, not whether values are nil: insert(t, 2, nil) still
    // shifts the list and stores nil at 2.
    std::uint32_t n = L.nargs();
    if (n == 2) {
        if (auto r = set_raw(L, *t, e, L.arg(2)); !r)
            return std::unexpected(r.error());
    } else if (n == 3) {
        auto pos = number_value(L, 2);
        if (!pos)
            return bad_arg("insert", 2, "number expected");
        // t[k] = t[k-1] for k from e down to pos+1.
        auto move_up = [&](std::int64_t k) { return set_raw(L, *t, k, get_raw(L, *t, k - 1)); };
        if (short_range(L, *t, *pos, e)) {
            // Going downward reads each value before it is overwritten. For {10, 20, 30} and
            // position 2, slot 4 gets 30, then slot 3 gets 20, and slot 2 is free for the new
            // value. A position at or past e shifts nothing and is just stored to.
            for (std::int64_t k = e; k > *pos; --k)
                if (auto r = move_up(k); !r)
                    return std::unexpected(r.error());
        } else {
            // For {10, 20} and position -1000000, e is 3 and the positions are 1, 2, 3. Walked in
            // reverse they set slot 3 to 20, slot 2 to 10 and slot 1 to nil, the same result as a
            // million single steps.
            auto ks = shift_positions(L, *t, *pos, e - 1, 1);
            for (auto k = ks.rbegin(); k != ks.rend(); ++k)
                if (*k > *pos && *k <= e)
                    if (auto r = move_up(*k); !r)
                        return std::unexpected(r.error());
        }
        if (auto r = set_raw(L, *t, *pos, L.arg(3)); !r)
            return std::unexpected(r.error());
    } else {
        return rt("wrong number of arguments to 'insert'");
    }
    // The table may already have been scanned in the current collection cycle; the back barrier
    // makes the collector look at it again and find the newly stored values.
    L.gc.barrier_back(t->r);
    return 0;
}

Ret tab_remove(LuaState& L)
{
    auto t = table_arg(L, "remove");
    if (!t)
        return std::unexpected(t.error());
    std::int64_t n = length(L, *t);
    bool lua50 = lua50_state(L);
    // An empty list returns no value, and this comes before the position is examined, so even a
    // position of the wrong type passes here.
    if (n == 0)
        return 0;
    std::int64_t pos = n;
    if (!is_none_or_nil(L, 2)) {
        auto p = number_value(L, 2);
        if (!p)
            return bad_arg("remove", 2, "number expected");
        pos = *p;
    }
    // Lua 5.1 removes only positions inside the list; 5.0 takes any.
    if (!lua50 && (pos < 1 || pos > n))
        return 0;
    // The value must be read before the shift, whose first step overwrites this slot.
    Val v = get_raw(L, *t, pos);
    // t[k] = t[k+1] for k from pos up to n-1.
    auto move_down = [&](std::int64_t k) { return set_raw(L, *t, k, get_raw(L, *t, k + 1)); };
    if (short_range(L, *t, pos, n)) {
        // Going upward reads each value before it is overwritten: removing position 1 of {10, 20,
        // 30} sets slot 1 to 20 and slot 2 to 30, and the store after the loop clears slot 3.
        for (std::int64_t k = pos; k < n; ++k)
            if (auto r = move_down(k); !r)
                return std::unexpected(r.error());
    } else {
        for (std::int64_t k : shift_positions(L, *t, pos, n, -1))
            if (k >= pos && k < n)
                if (auto r = move_down(k); !r)
                    return std::unexpected(r.error());
    }
    // Slot n is cleared whatever the position was. In a 5.0 state, a position past n shifts
    // nothing but still drops the last element, while the value returned is the one at that
    // position.
    if (auto r = set_raw(L, *t, n, Val()); !r)
        return std::unexpected(r.error());
    L.gc.barrier_back(t->r);
    L.push(v);
    return 1;
}

// Calls f with two values and one result wanted.
LuaResult<Val> call2(LuaState& L, Val f, Val a, Val b)
{
    // The function's slot is kept as an index, which stays valid if the call makes the stack grow
    // and move.
    std::uint64_t func = L.top;
    L.push(f);
    L.push(a);
    L.push(b);
    if (auto r = L.call_function(func, 1); !r)
        return std::unexpected(std::move(r.error()));
    // The single result replaces the function in its slot. Resetting top afterwards leaves the
    // stack as it was, so loops over many elements do not pile up values.
    Val v = L.stack_get(func);
    L.top = func;
    return v;
}

Ret tab_foreach(LuaState& L)
{
    auto t = table_arg(L, "foreach");
    if (!t)
        return std::unexpected(t.error());
    if (is_absent(L, 2) || !L.arg(2).is_function())
        return bad_arg("foreach", 2, "function expected");
    Val f = L.arg(2);
    Val k;
    while (true) {
        // The callback can create tables and move the arena's storage, so the pointer is fetched
        // anew each round; k alone carries the position of the traversal.
        Table* tab = L.gc.table(*t);
        if (!tab)
            return 0;
        Val v;
        auto more = tab->next(k, v);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return 0;
        auto r = call2(L, f, k, v);
        if (!r)
            return std::unexpected(r.error());
        // The first non-nil result ends the traversal and becomes the result of foreach; false
        // counts as non-nil too.
        if (!r->is_nil()) {
            L.push(*r);
            return 1;
        }
    }
}

Ret tab_foreachi(LuaState& L)
{
    auto t = table_arg(L, "foreachi");
    if (!t)
        return std::unexpected(t.error());
    if (is_absent(L, 2) || !L.arg(2).is_function())
        return bad_arg("foreachi", 2, "function expected");
    Val f = L.arg(2);
    // The length is read once, but the elements are read as the loop reaches them. Items the
    // callback appends are not visited, and ones it removes arrive as nil.
    std::int64_t n = length(L, *t);
    for (std::int64_t i = 1; i <= n; ++i) {
        auto r = call2(L, f, Val::number(static_cast<double>(i)), get_raw(L, *t, i));
        if (!r)
            return std::unexpected(r.error());
        if (!r->is_nil()) {
            L.push(*r);
            return 1;
        }
    }
    return 0;
}

Ret tab_getn(LuaState& L)
{
    auto t = table_arg(L, "getn");
    if (!t)
        return std::unexpected(t.error());
    push_num(L, static_cast<double>(length(L, *t)));
    return 1;
}

Ret tab_maxn(LuaState& L)
{
    auto t = table_arg(L, "maxn");
    if (!t)
        return std::unexpected(t.error());
    // Starting from 0 means a table without positive numeric keys gives 0. Fractional keys count
    // as well: keys 1, 2.5 and -3 give 2.5.
    double best = 0;
    // One lookup is enough here, unlike in foreach, because the loop runs no Lua code that could
    // move the table.
    Table* tab = L.gc.table(*t);
    Val k, v;
    while (tab) {
        auto more = tab->next(k, v);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            break;
        if (k.is_number() && k.n > best)
            best = k.n;
    }
    push_num(L, best);
    return 1;
}

Ret tab_setn(LuaState& L)
{
    auto t = table_arg(L, "setn");
    if (!t)
        return std::unexpected(t.error());
    // Even a valid call ends in this error; a first argument that is not a table gets the argument
    // error instead.
    return rt("'setn' is obsolete");
}

// ---- Sorting ----

struct Sorter {
    LuaState& L;
    Val t;
    // When empty, lt falls back to the built-in order of numbers, strings and __lt metamethods.
    std::optional<Val> comp;

    // Decides whether a sorts strictly before b. The sort relies on equal values giving false in
    // both directions, and a comparator or metamethod may run arbitrary Lua code in here, so
    // callers must not hold table pointers across it.
    LuaResult<bool> lt(Val a, Val b)
    {
        if (comp) {
            auto r = call2(L, *comp, a, b);
            if (!r)
                return std::unexpected(r.error());
            return r->truthy();
        }
        if (a.is_number() && b.is_number())
            return a.n < b.n;
        if (a.is_string() && b.is_string()) {
            std::string_view x = L.string_bytes(a), y = L.string_bytes(b);
            // Strings are ordered by unsigned byte value, not by locale, so "Z" (90) comes before
            // "a" (97). If the common part is equal the shorter one is less, as with "ab" and
            // "abc". Zero bytes take part like any others.
            int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
            return c < 0 || (c == 0 && x.size() < y.size());
        }
        auto tm1 = gettmbyobj(L.gc, a, Tm::Lt);
        auto tm2 = gettmbyobj(L.gc, b, Tm::Lt);
        // The metamethod runs just when both values supply the same one; two different __lt
        // functions count as not comparable.
        if (tm1 && tm2 && val_raw_equal(L.gc, *tm1, *tm2)) {
            auto r = call2(L, *tm1, a, b);
            if (!r)
                return std::unexpected(r.error());
            return r->truthy();
        }
        char const* ta = type_name(a.tag);
        char const* tb = type_name(b.tag);
        if (std::strcmp(ta, tb) == 0)
            return std::unexpected(LuaError::rt(fmt::format("attempt to compare two {} values", ta)));
        return std::unexpected(LuaError::rt(fmt::format("attempt to compare {} with {}", ta, tb)));
    }

    Val get(std::int64_t k) { return get_raw(L, t, k); }
    LuaResult<> set(std::int64_t k, Val v) { return set_raw(L, t, k, v); }

    // An in-place quicksort of slots lo to up, both inclusive. Each round orders the first, middle
    // and last elements, partitions around the middle one, recurses into the smaller part and
    // loops on the larger, which keeps the recursion depth logarithmic in the length.
    LuaResult<> sort(std::int64_t lo, std::int64_t up)
    {
        while (lo < up) {
            Val a = get(lo), b = get(up);
            auto c = lt(b, a);
            if (!c)
                return std::unexpected(c.error());
            if (*c) {
                if (auto r = set(lo, b); !r)
                    return r;
                if (auto r = set(up, a); !r)
                    return r;
            }
            // Two elements are in order after the exchange above. Three are in order after the
            // middle one is placed: {3, 1, 2} becomes {2, 1, 3}, then {1, 2, 3}, and the later
            // test returns.
            if (up - lo == 1)
                return {};
            std::int64_t m = lo + (up - lo) / 2;
            a = get(m);
            b = get(lo);
            c = lt(a, b);
            if (!c)
                return std::unexpected(c.error());
            if (*c) {
                if (auto r = set(m, b); !r)
                    return r;
                if (auto r = set(lo, a); !r)
                    return r;
            } else {
                // This comparison is needed only if the middle was not exchanged with the first.
                // After that exchange the middle holds the old first element, already known not to
                // exceed the last.
                Val cu = get(up);
                auto d = lt(cu, a);
                if (!d)
                    return std::unexpected(d.error());
                if (*d) {
                    if (auto r = set(m, cu); !r)
                        return r;
                    if (auto r = set(up, a); !r)
                        return r;
                }
            }
            if (up - lo == 2)
                return {};
            Val pivot = get(m);
            // The pivot stays on the stack while comparators run, so that
            // the collector keeps it even if a comparator empties the table.
            std::uint64_t keep = L.top;
            L.push(pivot);
            // The pivot is parked at up - 1, out of the way of the partition. There it also stops
            // the upward scan, since it is not less than itself, while slot lo, not above the
            // pivot, stops the downward one.
            if (auto r = set(m, get(up - 1)); !r)
                return r;
            if (auto r = set(up - 1, pivot); !r)
                return r;
            // Both indexes start one step outside the unsorted part, because each scan moves
            // before it compares: the first slots looked at are lo + 1 and up - 2.
            std::int64_t i = lo, j = up - 1;
            while (true) {
                while (true) {
                    ++i;
                    auto x = lt(get(i), pivot);
                    if (!x)
                        return std::unexpected(x.error());
                    if (!*x)
                        break;
                    // A consistent order stops at the parked pivot at the latest. A comparator
                    // that always returns true carries i on to up + 1, and this test ends the scan
                    // there instead of letting it run on.
                    if (i > up)
                        return rt_error("invalid order function for sorting");
                }
                while (true) {
                    --j;
                    auto x = lt(pivot, get(j));
                    if (!x)
                        return std::unexpected(x.error());
                    if (!*x)
                        break;
                    if (j < lo)
                        return rt_error("invalid order function for sorting");
                }
                // Once the scans cross, slots below i hold nothing greater than the pivot and
                // slots from i on nothing less, so the partition is complete.
                if (j < i)
                    break;
                Val vi = get(i), vj = get(j);
                if (auto r = set(i, vj); !r)
                    return r;
                if (auto r = set(j, vi); !r)
                    return r;
            }
            // The pivot's stack slot is released before the recursion, so nested calls do not
            // accumulate them.
            L.top = keep;
            // Exchanging the parked pivot with slot i puts it in its final place, which is why
            // neither part below includes i.
            Val vu = get(up - 1), vi = get(i);
            if (auto r = set(up - 1, vi); !r)
                return r;
            if (auto r = set(i, vu); !r)
                return r;
            // With lo 1, up 10 and i 4, the parts have 3 and 6 elements: slots 1 to 3 are sorted
            // by the call and the loop goes on with 5 to 10.
            if (i - lo < up - i) {
                if (auto r = sort(lo, i - 1); !r)
                    return r;
                lo = i + 1;
            } else {
                if (auto r = sort(i + 1, up); !r)
                    return r;
                up = i - 1;
            }
        }
        return {};
    }
};

Ret tab_sort(LuaState& L)
{
    auto t = table_arg(L, "sort");
    if (!t)
        return std::unexpected(t.error());
    // The bounds are fixed here, before any comparator runs, so a comparator that changes the
    // table's length does not change the range being sorted.
    std::int64_t n = length(L, *t);
    Sorter s { L, *t, std::nullopt };
    if (!is_none_or_nil(L, 2)) {
        // The comparator is checked before the length matters, so a wrong argument fails even for
        // an empty list. An explicit nil counts as no comparator.
        if (!L.arg(2).is_function())
            return bad_arg("sort", 2, "function expected");
        s.comp = L.arg(2);
    }
    if (n > 1) {
        if (auto r = s.sort(1, n); !r)
            return std::unexpected(r.error());
        L.gc.barrier_back(t->r);
    }
    return 0;
}

} // namespace

LuaResult<> open_table(LuaState& L)
{
    static constexpr FnEntry fns[] = {
        { "concat", tab_concat }, { "foreach", tab_foreach }, { "foreachi", tab_foreachi }, { "getn", tab_getn },
        { "insert", tab_insert }, { "maxn", tab_maxn }, { "remove", tab_remove }, { "setn", tab_setn }, { "sort", tab_sort },
    };
    auto t = new_lib(L, fns);
    if (!t)
        return std::unexpected(t.error());
    return register_global_val(L, "table", *t);
}

} // namespace brinevm::stdlib
