// Table storage, lookup, growth, length and iteration.
#include "brinevm/table.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace brinevm {

namespace {

// ceil(log2(x)) for x >= 1.
int ceil_log2(std::uint64_t x)
{
    // Subtracting one first keeps exact powers in their own slice: 4 gives 2, while 5 gives 3.
    return x <= 1 ? 0 : 64 - std::countl_zero(x - 1);
}


} // namespace

// Rounds `nhash` up to a power of two, so 5 asks for 8 nodes, and caps the exponent at 30. With
// `nhash` 0 the node vector stays empty and `lsize` stays 0; that is why lookups test
// `nodes.empty()` rather than `lsize`, which is also 0 for one node.
Table Table::with_sizes(std::uint32_t narray, std::uint32_t nhash)
{
    Table t;
    t.array.resize(narray);
    if (nhash > 0) {
        int e = nhash == 1 ? 0 : ceil_log2(nhash);
        if (e > 30)
            e = 30;
        t.nodes.resize(std::size_t(1) << e);
        t.lsize = static_cast<std::uint8_t>(e);
    }
    // One past the last node, because `new_key` decrements before it looks.
    t.free_pos = static_cast<std::uint32_t>(t.nodes.size());
    return t;
}

// Gives the node where the chain of `key` starts. Keys that compare equal must give the same
// index, or lookups would start on the wrong chain.
std::uint32_t Table::main_position(Val const& key) const
{
    if (nodes.empty())
        return 0;
    std::uint32_t mask = (1u << lsize) - 1;
    // With a single node the mask is 0, and `| 1` keeps the modulo below from dividing by zero.
    // With 8 nodes the divisor is 7, so these keys start at nodes 0 to 6 and the last node is
    // reached only through a chain or a masked key.
    std::uint32_t odd = mask | 1;
    switch (key.tag) {
    case Tag::Boolean: return key.b & mask;
    case Tag::String: return key.hash & mask;
    case Tag::Number: {
        // Adding 1 turns 0 and -0 into the same bits, as they are equal keys. Key 1 becomes 2.0,
        // whose two halves sum to 0x40000000; with 8 nodes that is 1 modulo 7, so node 1.
        double y = key.n + 1;
        std::uint64_t bits;
        std::memcpy(&bits, &y, 8);
        auto sum = static_cast<std::uint32_t>(bits >> 32) + static_cast<std::uint32_t>(bits);
        return sum % odd;
    }
    case Tag::LightUserdata: return static_cast<std::uint32_t>(key.p) % odd;
    case Tag::Nil: return 0;
    default: return key.r.index % odd;
    }
}

Val Table::get_int(std::int64_t k) const
{
    // `k >= 1` is tested before the unsigned cast, so zero and negative keys go to the hash part
    // instead of wrapping to huge indices.
    if (k >= 1 && static_cast<std::uint64_t>(k) <= array.size())
        return array[static_cast<std::size_t>(k - 1)];
    return get(Val::number(static_cast<double>(k)));
}

// An integral key from 1 to the array size is read from the array alone. Any code that grows the
// array must therefore move such keys out of the nodes, or they would become unreachable.
Val Table::get(Val const& key) const
{
    switch (key.tag) {
    case Tag::Nil: return Val();
    case Tag::String: return get_string(key);
    case Tag::Number: {
        std::int64_t k;
        if (number_to_index(key.n, k) && k >= 1 && static_cast<std::uint64_t>(k) <= array.size())
            return array[static_cast<std::size_t>(k - 1)];
        break;
    }
    default: break;
    }
    if (nodes.empty())
        return Val();
    std::int32_t i = static_cast<std::int32_t>(main_position(key));
    // `next` holds an absolute node index, and a negative value ends the chain. The first node is
    // always examined, even when it belongs to another chain.
    do {
        Node const& n = nodes[static_cast<std::size_t>(i)];
        if (n.key.eq(key))
            return n.val;
        i = n.next;
    } while (i >= 0);
    return Val();
}

// Gives a pointer to the value of a key that is present, or null. The value may itself be nil,
// since a cleared key keeps its node. The pointer does not survive a resize of either part.
Val* Table::find_other_slot(Val const& key)
{
    if (key.tag == Tag::Number) {
        std::int64_t k;
        if (number_to_index(key.n, k) && k >= 1 && static_cast<std::uint64_t>(k) <= array.size())
            return &array[static_cast<std::size_t>(k - 1)];
    }
    if (nodes.empty())
        return nullptr;
    std::int32_t i = static_cast<std::int32_t>(main_position(key));
    do {
        Node& n = nodes[static_cast<std::size_t>(i)];
        if (n.key.eq(key))
            return &n.val;
        i = n.next;
    } while (i >= 0);
    return nullptr;
}

LuaResult<> Table::raw_set(Val const& key, Val const& value, std::uint64_t allowance)
{
    // The flags are reset before the store is tried, so they are cleared even when it fails or
    // writes nil.
    if (key.is_dunder_string())
        absent_flags = 0;
    return raw_set_impl(key, value, true, allowance);
}

// Tries the existing slot, then a new node, then one rehash followed by a second attempt.
// `may_rehash` is false on that second attempt and while `resize` reinserts, so a full hash part
// gives an error there instead of recursing.
LuaResult<> Table::raw_set_impl(Val const& key, Val const& value, bool may_rehash, std::uint64_t allowance)
{
    if (key.is_nil())
        return rt_error("table index is nil");
    // NaN is not equal to itself, so a value stored under it could never be found again.
    if (key.tag == Tag::Number && std::isnan(key.n))
        return rt_error("table index is NaN");
    if (lua50)
        return raw_set50(key, value, allowance);
    if (Val* slot = find_slot(key)) {
        *slot = value;
        return {};
    }
    // An error here first means that no node is free; it reaches the caller only when rehashing is
    // not allowed.
    auto node = new_key(key);
    if (node) {
        nodes[*node].val = value;
        return {};
    }
    if (!may_rehash)
        return std::unexpected(node.error());
    if (auto r = rehash_for(key, allowance); !r)
        return r;
    // Starts over from the lookup, because the rehash may have grown the array to cover `key`.
    return raw_set_impl(key, value, false);
}

// Claims a node for a key that is not yet present and returns its index; the caller writes the
// value. It never looks at the array part, which `resize` relies on while shrinking.
LuaResult<std::uint32_t> Table::new_key(Val const& key)
{
    if (nodes.empty())
        return rt_error("table overflow");
    std::uint32_t mp = main_position(key);
    Node* m = &nodes[mp];
    // A node whose value is nil can be taken over even if it still has a key. Its `next` is left
    // alone, since the node may sit in the middle of a chain that other keys need.
    if (!m->key.is_nil() && !m->val.is_nil()) {
        std::int32_t f = -1;
        // `free_pos` only moves down, so a node it has passed is not offered again until a resize
        // resets it. Nodes below it may already be filled as main positions, hence the key test.
        while (free_pos > 0) {
            --free_pos;
            if (nodes[free_pos].key.is_nil()) {
                f = static_cast<std::int32_t>(free_pos);
                break;
            }
        }
        if (f < 0)
            return rt_error("table overflow");
        std::uint32_t o = main_position(m->key);
        // A key outside its main position gives way to one that belongs there. The walk from `o`
        // finds its predecessor, which relies on every live key being reachable from its own main
        // position.
        if (o != mp) {
            // The occupant is not in its own main position: move it to the free node.
            std::uint32_t prev = o;
            while (nodes[prev].next != static_cast<std::int32_t>(mp))
                prev = static_cast<std::uint32_t>(nodes[prev].next);
            nodes[prev].next = f;
            // The copy takes the old `next` along, so the rest of the occupant's chain stays
            // linked; only then is `next` at `mp` reset to start a new chain.
            nodes[static_cast<std::size_t>(f)] = nodes[mp];
            nodes[mp].next = -1;
            nodes[mp].val = Val();
            nodes[mp].key = key;
            return mp;
        }
        // The free node goes in right behind the main one. It must take over `m->next` before that
        // is overwritten, or the tail of the chain would be lost.
        nodes[static_cast<std::size_t>(f)].next = m->next;
        m->next = f;
        nodes[static_cast<std::size_t>(f)].key = key;
        return static_cast<std::uint32_t>(f);
    }
    m->key = key;
    return mp;
}

namespace {

// Adds an integral key to the counters; true when counted.
bool count_int(Val const& key, std::uint32_t* nums, int max_exp)
{
    if (key.tag != Tag::Number)
        return false;
    std::int64_t k;
    if (!number_to_index(key.n, k))
        return false;
    // Counts keys from 1 to 2^max_exp. Keys 5 to 8 all land in `nums[3]`, key 1 in `nums[0]`.
    if (k < 1 || static_cast<std::uint64_t>(k) > (std::uint64_t(1) << max_exp))
        return false;
    nums[ceil_log2(static_cast<std::uint64_t>(k))]++;
    return true;
}

} // namespace

// Picks new sizes for both parts from the keys with non-nil values plus `extra`, which is not
// stored yet and must be counted to get room. Keys 1, 2, 3 and 10 give an array of 4 holding three
// of them and a request for one node: at size 8 the four integer keys could not fill more than
// half.
LuaResult<> Table::rehash_for(Val const& extra, std::uint64_t allowance)
{
    int emax = max_exp;
    std::uint32_t nums[32] = {};
    // Keys in the array part, by slices (2^(i-1), 2^i].
    std::uint64_t na = 0;
    {
        std::uint64_t i = 1;
        for (int lg = 0, ttlg = 1; lg <= emax; ++lg, ttlg *= 2) {
            std::uint32_t lc = 0;
            std::uint64_t lim = static_cast<std::uint64_t>(ttlg);
            // The last slice is cut at the array's end, as the array size need not be a power of
            // two.
            if (lim > array.size()) {
                lim = array.size();
                if (i > lim)
                    break;
            }
            for (; i <= lim; ++i)
                if (!array[i - 1].is_nil())
                    ++lc;
            nums[lg] += lc;
            na += lc;
        }
    }
    std::uint64_t total = na;
    std::uint64_t nint = 0;
    for (Node const& n : nodes) {
        if (!n.val.is_nil()) {
            if (count_int(n.key, nums, emax))
                ++nint;
            ++total;
        }
    }
    if (count_int(extra, nums, emax))
        ++nint;
    ++total;
    na += nint;
    // Largest power of two such that more than half of its slots are used.
    std::uint64_t a = 0, nacount = 0, optimal = 0;
    for (int i = 0; i <= emax; ++i) {
        std::uint64_t twotoi = std::uint64_t(1) << i;
        // Even if all integer keys fell in this range, they would not fill more than half of it,
        // so larger sizes need no look.
        if (twotoi / 2 >= na)
            break;
        if (nums[i] > 0) {
            a += nums[i];
            if (a > twotoi / 2) {
                optimal = twotoi;
                nacount = a;
            }
        }
        if (a == na)
            break;
    }
    // Integer keys beyond the chosen array size stay in `total - nacount` and so get nodes.
    return resize(static_cast<std::uint32_t>(optimal), static_cast<std::uint32_t>(total - nacount), allowance);
}

LuaResult<> Table::resize(std::uint32_t na, std::uint32_t nh, std::uint64_t allowance)
{
    // The new storage is allocated before anything moves, so a refused
    // allocation leaves the table as it was.
    int e = 0;
    std::vector<Node> fresh;
    if (nh > 0) {
        e = nh == 1 ? 0 : ceil_log2(nh);
        if (e > max_exp)
            return rt_error("table overflow");
    }
    // The allowance is checked before the nodes are allocated and before the array grows.
    if (!growth_fits(na, nh > 0 ? std::uint64_t(1) << e : 0, allowance))
        return std::unexpected(LuaError::oom());
    if (nh > 0)
        fresh.resize(std::size_t(1) << e);
    // The array grows before the old nodes are reinserted, so that keys now in its range land
    // there.
    if (na > array.size())
        array.resize(na);
    std::vector<Node> old = std::exchange(nodes, std::move(fresh));
    lsize = static_cast<std::uint8_t>(e);
    free_pos = static_cast<std::uint32_t>(nodes.size());
    // Values past the new end move to the new nodes while the array still has its old size.
    // `new_key` is called directly, because a normal store would find the old array slot and the
    // value would be cut off with it.
    if (na < array.size()) {
        for (std::size_t i = na; i < array.size(); ++i) {
            if (!array[i].is_nil()) {
                Val k = Val::number(static_cast<double>(i + 1));
                auto n = new_key(k);
                if (!n)
                    return std::unexpected(n.error());
                nodes[*n].val = array[i];
            }
        }
        array.resize(na);
    }
    // Keys with nil values are dropped here, which is what frees their nodes. The backward order
    // decides who wins a main position and so shapes the order `next` visits.
    for (std::size_t i = old.size(); i-- > 0;) {
        if (!old[i].val.is_nil()) {
            if (auto r = raw_set_impl(old[i].key, old[i].val, false); !r)
                return r;
        }
    }
    return {};
}

LuaResult<> Table::ensure_array_capacity(std::uint32_t n, std::uint64_t allowance)
{
    if (array.size() >= n)
        return {};
    // `resize50` takes an exponent, where 0 means no nodes at all. A single node is therefore
    // dropped, and `raw_set50` makes one again if its key needs it.
    if (lua50)
        return resize50(n, nodes.size() < 2 ? 0 : lsize, allowance);
    return resize(n, nodes.empty() ? 0 : static_cast<std::uint32_t>(nodes.size()), allowance);
}

// Finds a border above `j`, where `j` is 0 or the index of a non-nil value. Doubling finds a nil,
// then bisection narrows the gap: from 4 with keys 5, 6 and 7 in the nodes, it probes 5, 10, 7 and
// 8 and returns 7.
std::uint64_t Table::unbound_search(std::uint64_t j) const
{
    std::uint64_t i = j;
    ++j;
    while (!get_int(static_cast<std::int64_t>(j)).is_nil()) {
        i = j;
        // Stops before `j *= 2` could leave the signed range that `get_int` takes.
        if (j > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 2) {
            // Something is odd: fall back to a linear count.
            std::uint64_t k = 1;
            while (!get_int(static_cast<std::int64_t>(k)).is_nil())
                ++k;
            return k - 1;
        }
        j *= 2;
    }
    while (j - i > 1) {
        std::uint64_t m = i + (j - i) / 2;
        if (get_int(static_cast<std::int64_t>(m)).is_nil())
            j = m;
        else
            i = m;
    }
    return i;
}

// Returns a border, not a count: with slots a, nil, c, nil the bisection probes 2, then 1, and
// gives 1 although slot 3 is filled. Only when the last array slot is filled, or there is no
// array, does the search go on in the nodes.
std::uint64_t Table::len() const
{
    std::uint64_t n = array.size();
    if (n > 0 && array[n - 1].is_nil()) {
        std::uint64_t lo = 0, hi = n;
        while (hi - lo > 1) {
            std::uint64_t m = lo + (hi - lo) / 2;
            if (array[m - 1].is_nil())
                hi = m;
            else
                lo = m;
        }
        return lo;
    }
    if (nodes.empty())
        return n;
    return unbound_search(n);
}

// Numbers the array slots from 0 and the nodes after them: with 3 array slots, node 1 has index 4.
// Nil gives -1, so that `next` starts at 0.
LuaResult<std::int64_t> Table::find_index(Val const& key) const
{
    if (key.is_nil())
        return -1;
    if (key.tag == Tag::Number) {
        std::int64_t k;
        if (number_to_index(key.n, k) && k >= 1 && static_cast<std::uint64_t>(k) <= array.size())
            return k - 1;
    }
    if (!nodes.empty()) {
        std::int32_t i = static_cast<std::int32_t>(main_position(key));
        do {
            Node const& n = nodes[static_cast<std::size_t>(i)];
            // The value is not checked, so a key cleared during a traversal is still found and the
            // traversal can go on from it.
            if (n.key.eq(key))
                return static_cast<std::int64_t>(array.size()) + i;
            i = n.next;
        } while (i >= 0);
    }
    return rt_error("invalid key to 'next'");
}

LuaResult<bool> Table::next(Val& key, Val& value) const
{
    auto pos = find_index(key);
    if (!pos)
        return std::unexpected(pos.error());
    std::uint64_t i = static_cast<std::uint64_t>(*pos + 1);
    for (; i < array.size(); ++i) {
        if (!array[i].is_nil()) {
            key = Val::number(static_cast<double>(i + 1));
            value = array[i];
            return true;
        }
    }
    // The first loop ends only with `i` at or past the array size, so the subtraction cannot wrap.
    // At the end of the table `key` and `value` are left unchanged.
    for (i -= array.size(); i < nodes.size(); ++i) {
        if (!nodes[i].val.is_nil()) {
            key = nodes[i].key;
            value = nodes[i].val;
            return true;
        }
    }
    return false;
}

// ---- Lua 5.0 key store and resizing ----
//
// Tables made while the collector's Lua 5.0 flag is on place new keys the way
// Lua 5.0 did, so that `next` visits the keys of game 5's scripts in the order
// those scripts were written against.

namespace {

// The array-slot index of an integral number key within the array, or -1.
std::int64_t array_index(Table const& t, Val const& key)
{
    if (key.tag != Tag::Number)
        return -1;
    std::int64_t k;
    if (!number_to_index(key.n, k) || k < 1 || static_cast<std::uint64_t>(k) > t.array.size())
        return -1;
    return k - 1;
}

} // namespace

// Stores like `raw_set_impl`, but resizes as soon as an insertion uses up the last free node
// rather than at the next insertion. Storing key 1 in an empty table fills the one node, which
// leads to an array of 1 and no nodes, and the value goes into the array.
LuaResult<> Table::raw_set50(Val const& key, Val const& value, std::uint64_t allowance)
{
    // Keys in the array range go to the array.
    if (std::int64_t i = array_index(*this, key); i >= 0) {
        array[static_cast<std::size_t>(i)] = value;
        return {};
    }
    if (!nodes.empty()) {
        std::int32_t i = static_cast<std::int32_t>(main_position(key));
        do {
            Node& n = nodes[static_cast<std::size_t>(i)];
            if (n.key.eq(key)) {
                n.val = value;
                return {};
            }
            i = n.next;
        } while (i >= 0);
    } else {
        // An empty hash part behaves as one free node.
        nodes.resize(1);
        lsize = 0;
        free_pos = 0;
    }
    // A free position left by other code is brought back to the invariant
    // (a free node, or node 0) before it is used.
    if (free_pos >= nodes.size())
        free_pos = static_cast<std::uint32_t>(nodes.size() - 1);
    // Unlike in `new_key`, `free_pos` names the free node itself, so it is read without
    // decrementing first.
    while (!nodes[free_pos].key.is_nil() && free_pos > 0)
        --free_pos;
    std::uint32_t mp = main_position(key);
    if (!nodes[mp].val.is_nil() && !nodes[free_pos].key.is_nil()) {
        // Only reached from a table whose nodes were filled by other code:
        // make room first.
        auto [na, e] = sizes50();
        if (auto r = resize50(na, static_cast<std::uint8_t>(e + 1), allowance); !r)
            return r;
        return raw_set50(key, value);
    }
    std::uint32_t target = mp;
    // A nil value makes the main position available, as in `new_key`. Otherwise the check above
    // has made sure that the node at `free_pos` has no key.
    if (!nodes[mp].val.is_nil()) {
        std::uint32_t f = free_pos;
        std::uint32_t o = main_position(nodes[mp].key);
        if (o == mp) {
            nodes[f].next = nodes[mp].next;
            nodes[mp].next = static_cast<std::int32_t>(f);
            target = f;
        } else {
            // The occupant is out of its main position: move it to the free node.
            std::uint32_t prev = o;
            while (nodes[prev].next != static_cast<std::int32_t>(mp))
                prev = static_cast<std::uint32_t>(nodes[prev].next);
            nodes[prev].next = static_cast<std::int32_t>(f);
            nodes[f] = nodes[mp];
            nodes[mp].next = -1;
            nodes[mp].val = Val();
        }
    }
    nodes[target].key = key;
    while (!nodes[free_pos].key.is_nil() && free_pos > 0)
        --free_pos;
    // A free node remains for the next collision, so the value can be stored without resizing.
    if (nodes[free_pos].key.is_nil()) {
        nodes[target].val = value;
        return {};
    }
    // No free node is left: count the new key (false is not nil) and rehash.
    nodes[target].val = Val::boolean(false);
    auto [na, e] = sizes50();
    if (!growth_fits(na, e > 0 ? std::uint64_t(1) << e : 0, allowance)) {
        // Refused before anything moves: the placeholder goes again.
        nodes[target].val = Val();
        return std::unexpected(LuaError::oom());
    }
    if (auto r = resize50(na, e); !r)
        return r;
    // The resize moved everything, so `target` is stale and the key must be looked up again, in
    // the array first.
    if (std::int64_t i = array_index(*this, key); i >= 0) {
        array[static_cast<std::size_t>(i)] = value;
        return {};
    }
    if (Val* slot = find_slot(key)) {
        *slot = value;
        return {};
    }
    return rt_error("table overflow");
}

// Returns the array size and the node exponent for the keys now held. Half full is enough here,
// whereas `rehash_for` wants more than half: keys 1 and 3 give an array of 4 here but of 1 there.
std::pair<std::uint32_t, std::uint8_t> Table::sizes50() const
{
    int emax = max_exp;
    std::uint64_t c[27] = {};
    std::uint64_t total = 0;
    // Array slots by slices (2^(i-1), 2^i], slice 0 holding key 1.
    {
        std::uint64_t k = 1;
        for (int i = 0; i <= emax && k <= array.size(); ++i) {
            std::uint64_t lim = std::min<std::uint64_t>(std::uint64_t(1) << i, array.size());
            for (; k <= lim; ++k)
                if (!array[k - 1].is_nil())
                    ++c[i];
            total += c[i];
        }
    }
    std::uint64_t nint = total;
    for (Node const& n : nodes) {
        if (n.val.is_nil())
            continue;
        ++total;
        std::int64_t k;
        // The range is 1 to 2^emax, as in `count_int`.
        if (n.key.tag == Tag::Number && number_to_index(n.key.n, k) && k >= 1
            && static_cast<std::uint64_t>(k - 1) < (std::uint64_t(1) << emax)) {
            ++c[ceil_log2(static_cast<std::uint64_t>(k))];
            ++nint;
        }
    }
    std::uint64_t a = c[0];
    std::uint64_t n_array = 0;
    int candidate = -1;
    // Key 1 alone justifies an array of one slot; larger sizes are tried only if other integer
    // keys exist.
    if (a > 0) {
        candidate = 0;
        n_array = a;
    }
    if (a < nint) {
        for (int i = 1; i <= 26 && nint >= (std::uint64_t(1) << (i - 1)); ++i) {
            if (c[i] > 0) {
                a += c[i];
                if (a >= (std::uint64_t(1) << (i - 1))) {
                    candidate = i;
                    n_array = a;
                }
            }
            if (a >= nint)
                break;
        }
    }
    std::uint32_t na = candidate < 0 ? 0 : (1u << candidate);
    std::uint64_t h = total - n_array;
    // 2 to the `bit_width` of `h` is always greater than `h`: 3 keys get 4 nodes and 4 keys get 8.
    // The spare node keeps the reinsertion in `resize50` from filling the hash part and resizing
    // again.
    std::uint8_t e = static_cast<std::uint8_t>(h == 0 ? 0 : std::bit_width(h));
    return {na, e};
}

LuaResult<> Table::resize50(std::uint32_t na, std::uint8_t e, std::uint64_t allowance)
{
    if (e > max_exp)
        return rt_error("table overflow");
    if (!growth_fits(na, e > 0 ? std::uint64_t(1) << e : 0, allowance))
        return std::unexpected(LuaError::oom());
    std::vector<Node> fresh;
    if (e > 0)
        fresh.resize(std::size_t(1) << e);
    if (na > array.size())
        array.resize(na);
    std::vector<Node> old = std::exchange(nodes, std::move(fresh));
    lsize = e;
    // The last node itself, not one past it as in `resize`, because `raw_set50` reads
    // `nodes[free_pos]` directly.
    free_pos = nodes.empty() ? 0 : static_cast<std::uint32_t>(nodes.size() - 1);
    if (na < array.size()) {
        // The cut values are copied and the array shortened before they are stored again, since
        // `raw_set50` would put them back into an array that still covered their keys. With `na`
        // 2, the first cut value has key 3.
        std::vector<Val> cut(array.begin() + na, array.end());
        array.resize(na);
        for (std::size_t i = 0; i < cut.size(); ++i)
            if (!cut[i].is_nil())
                if (auto r = raw_set50(Val::number(static_cast<double>(na + i + 1)), cut[i]); !r)
                    return r;
    }
    // Reinserts from the last node to the first and leaves out nil values; the order affects where
    // colliding keys end up.
    for (std::size_t i = old.size(); i-- > 0;)
        if (!old[i].val.is_nil())
            if (auto r = raw_set50(old[i].key, old[i].val); !r)
                return r;
    return {};
}

} // namespace brinevm
