// The collector record: object arenas, string table, allocation accounting and collector state.
#pragma once

#include "brinevm/metatable.h"
#include "brinevm/object.h"
#include "brinevm/string.h"
#include "brinevm/table.h"
#include "brinevm/value.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace brinevm {

enum class GcPhase : std::uint8_t { Pause = 0, Propagate = 1, SweepStrings = 2, Sweep = 3, Finalize = 4 };

// The collector's stress mode, for finding faults of barriers and roots:
// off, an automatic step at every collector check (the instructions that
// allocate, the return of every host function), or a full collection at
// each; in both, the heap is checked before the atomic part of every cycle
// (no black object may refer to a white one) and after every cycle (no
// reference may name a freed object). New states take it from the
// environment variable BRINEVM_GC_STRESS ("step" or "full").
enum class GcStress : std::uint8_t { Off, Step, Full };

// An entry of the gray lists.
struct GrayItem {
    enum class Kind : std::uint8_t { Table, Closure, Thread, Running };
    Kind kind = Kind::Table;
    GcRef ref {};
};

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// Charges of the objects, in bytes.
inline constexpr std::uint64_t kStringCharge = 48; // plus the length
inline constexpr std::uint64_t kTableCharge = 64;  // plus 16 per slot, 32 per node
inline constexpr std::uint64_t kClosureCharge = 48;
inline constexpr std::uint64_t kUpvalueCharge = 24;
inline constexpr std::uint64_t kUserdataCharge = 48;
inline constexpr std::uint64_t kThreadCharge = 256;

class Gc {
public:
    Gc();

    // Arenas and the string table.
    Arena<LuaString> strings;
    StringTable string_table;
    Arena<Table> tables;
    Arena<Closure> closures;
    Arena<Upvalue> upvalues;
    Arena<Userdata> userdata;
    Arena<LuaThread> threads;

    // Collector state. The lists grow while marking; a growth the system
    // refuses is absorbed there (see push_gray): what could not be listed
    // is found again by a walk of the arenas, so that a collection never
    // needs memory it cannot have.
    std::vector<GrayItem> gray;
    std::vector<GrayItem> gray_again;
    std::vector<GcRef> weak;
    std::vector<GcRef> to_be_finalized;
    // A gray object could not be put on the gray or gray-again list: the
    // marking walks the table, closure and thread arenas for gray objects
    // before it ends.
    bool lost_gray = false;
    // A traversed thread could not be put on the gray-again list: the atomic
    // part traverses every black thread again.
    bool lost_thread = false;
    // A weak table could not be put on the weak list: the atomic part clears
    // every marked weak table.
    bool lost_weak = false;
    GcStress stress = GcStress::Off;
    // In the stress mode the threshold stays 0; this is the one the pacing
    // set, which decides the steps that run finalizers.
    std::uint64_t paced_threshold = 65536;
    std::uint64_t alloc_count = 0;
    std::uint64_t threshold = 65536;
    std::uint32_t sweep_pos = 0;
    std::uint8_t sweep_arena = 0; // 0 tables, 1 closures, 2 upvalues, 3 userdata, 4 threads
    std::uint64_t estimate = 0;
    std::uint64_t debt = 0;
    std::uint64_t udata_counter = 0;
    std::uint64_t memory_limit = kNoLimit;
    // The string bytes and table slots that the end of a cycle leaves out
    // of the allocation count (see set_threshold), as found on the objects
    // that survived the last sweep. The memory limit counts them, so that a
    // program holding ever larger tables cannot pass the limit unnoticed.
    std::uint64_t uncounted = 0;
    std::uint64_t survivor_bytes = 0; // charged bytes of the survivors of the sweep in progress
    std::uint32_t pause = 200;
    std::uint32_t stepmul = 200;
    bool running = false;
    GcPhase phase = GcPhase::Pause;

    std::array<std::optional<GcRef>, 9> type_metatables {};
    std::array<Val, kNumTm> tm_names {};
    // "not enough memory", made at creation and never collected: the
    // error value of a refused allocation needs no memory of its own.
    Val oom_text;

    bool lua50_tables = false;
    bool lua50_for = false;
    std::uint8_t current_white = 0;
    std::uint8_t max_size_exp = kDefaultMaxSizeExponent;

    // Test builds: the collector check fails with "not enough memory" once
    // this many checks have passed (none by default).
    std::uint64_t inject_oom_after = kNoLimit;
    // Set when the system refused an allocation: the garbage the failed call
    // left behind is collected in full at the next collector check, so that
    // the state has room to go on at once.
    bool collect_after_refusal = false;
    // How many times a protected call (pcall, xpcall, a coroutine's resume)
    // has caught an out-of-memory error. A host function during which this
    // rose has reported the state full already (see LuaState::precall).
    std::uint64_t refusals_caught = 0;

    // Charging is one addition: every allocation pays it, so the peak is
    // not followed here but where the count goes down (uncharge, recount),
    // which only the collector does.
    void charge(std::uint64_t bytes) { alloc_count += bytes; }
    void uncharge(std::uint64_t bytes)
    {
        note_peak();
        alloc_count = bytes > alloc_count ? 0 : alloc_count - bytes;
    }
    // Sets the charged bytes anew (the end of a cycle counts the survivors).
    void recount(std::uint64_t bytes)
    {
        note_peak();
        alloc_count = bytes;
    }
    // The most bytes ever charged at once: the peaks before each fall of
    // the count, and the count now.
    std::uint64_t high_water() const { return std::max(m_peak, alloc_count); }
    // Whether the charged memory, with what the last cycle left out of the
    // count, is above the memory limit.
    bool over_memory_limit() const { return counted_bytes() > memory_limit; }
    // The memory in use as the limit counts it, and as the scripts see it.
    std::uint64_t counted_bytes() const { return alloc_count + uncounted; }

    Val intern_string(std::string_view bytes);
    std::optional<GcRef> find_interned_string(std::string_view bytes) const;
    GcRef alloc_table(Table t);
    GcRef alloc_closure(Closure c);
    // A new Lua closure built in its slot, its upvalue list still empty.
    std::pair<GcRef, Closure*> new_lua_closure(ProtoRef const& proto, GcRef env);
    // A new upvalue built in its slot: open on stack slot `slot`, or closed
    // and nil.
    UpvalRef new_upvalue(bool open, std::uint64_t slot = 0);
    GcRef alloc_userdata(Userdata u);
    GcRef alloc_thread(LuaThread t);

    LuaString* str(Val const& v) const { return v.tag == Tag::String ? strings.get(v.r) : nullptr; }
    Table* table(Val const& v) const { return v.tag == Tag::Table ? tables.get(v.r) : nullptr; }
    Closure* closure(Val const& v) const { return v.tag == Tag::Function ? closures.get(v.r) : nullptr; }
    Userdata* udata(Val const& v) const { return v.tag == Tag::Userdata ? userdata.get(v.r) : nullptr; }

    std::uint8_t white_mark() const { return static_cast<std::uint8_t>(current_white + 1); }
    std::uint8_t other_white_mark() const { return static_cast<std::uint8_t>((current_white ^ 1) + 1); }

    // Marking and barriers.
    void mark_value(Val const& v);
    void mark_table(GcRef r);
    void mark_closure(GcRef r);
    void mark_thread(GcRef r);
    void mark_userdata(GcRef r);
    void mark_upvalue(GcRef r);
    void mark_string(GcRef r);
    void mark_proto_constants(Proto const& p);
    void barrier_back(GcRef table);
    // The lists' growth, absorbing a refusal of the system (see lost_gray).
    void push_gray(GrayItem item);
    void push_gray_again(GrayItem item);
    void push_weak(GcRef table);
    // Stores into a collected table. A table the marking has made black is
    // looked at again once it holds something collectable that the marking
    // may not have reached: a new value, and a new key as much (a fresh
    // string key that only the table holds would be freed while the table
    // still refers to it). Code outside the table module adds keys to a
    // collected table only through table_store and table_add_key.
    void barrier_store(GcRef table, Val const& key, Val const& value)
    {
        if (phase == GcPhase::Propagate && (key.is_collectable() || value.is_collectable()))
            barrier_back(table);
    }
    // The raw store of `key` and `value` into `t`, the object of `table`
    // (Table::raw_set), and its barrier.
    LuaResult<> table_store(GcRef table, Table& t, Val const& key, Val const& value, std::uint64_t allowance = kAnyGrowth);
    // A new key in the room the hash part of `t` (the object of `table`) has
    // already, barriered (Table::new_key): the slot of its value, nil until
    // the caller stores one, or null when no node is free.
    Val* table_add_key(GcRef table, Table& t, Val const& key);
    // Inline: upvalue writes and closings run it for every value, and it
    // has work to do only while marking.
    void barrier_forward_val(std::uint8_t holder_mark, Val const& v)
    {
        if (phase == GcPhase::Propagate && holder_mark == kMarkBlack && v.is_collectable() && mark_of(v) == white_mark())
            mark_value(v);
    }

    // The mark of the object a value refers to (kMarkFree for non-objects).
    std::uint8_t mark_of(Val const& v) const;

private:
    void note_peak()
    {
        if (alloc_count > m_peak)
            m_peak = alloc_count;
    }

    // The highest charge seen before the count last went down.
    std::uint64_t m_peak = 0;
};

} // namespace brinevm
