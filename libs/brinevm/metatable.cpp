// Metamethod lookup through own and per-type metatables, and raw equality for comparisons.
#include "brinevm/metatable.h"

#include "brinevm/gc.h"

namespace brinevm {

namespace {

std::optional<Val> find_event(Gc const& gc, Table const& mt, Tm event)
{
    Val const& name = gc.tm_names[static_cast<unsigned>(event)];
    // The handle of the event name is checked first, since the lookup needs a live string.
    if (!gc.strings.is_live(name.r) || mt.nodes.empty())
        return std::nullopt;
    Val v = mt.get_string(name);
    // A nil field counts as no metamethod, so callers have a single absent case to handle.
    if (v.is_nil())
        return std::nullopt;
    return v;
}

} // namespace

std::optional<GcRef> own_metatable(Gc const& gc, Val const& v)
{
    if (Table* t = gc.table(v))
        return t->metatable;
    if (Userdata* u = gc.udata(v))
        return u->metatable;
    return std::nullopt;
}

std::optional<Val> gettmbyobj(Gc const& gc, Val const& v, Tm event)
{
    std::optional<GcRef> mt;
    // Tables and userdata use only their own metatable and never fall back to one for their type;
    // other values share one per tag.
    if (v.tag == Tag::Table || v.tag == Tag::Userdata)
        mt = own_metatable(gc, v);
    else
        mt = gc.type_metatables[static_cast<unsigned>(v.tag)];
    if (!mt)
        return std::nullopt;
    Table* t = gc.tables.get(*mt);
    if (!t)
        return std::nullopt;
    return find_event(gc, *t, event);
}

std::optional<Val> fasttm(Gc const& gc, GcRef metatable, Tm event)
{
    Table* t = gc.tables.get(metatable);
    if (!t)
        return std::nullopt;
    auto e = static_cast<unsigned>(event);
    // Only events 0 to 4, Index to Eq, have a bit in absent_flags, so their order in Tm matters:
    // Eq uses bit 4, value 16. Later events are searched anew each time.
    if (e <= 4 && (t->absent_flags & (1u << e)))
        return std::nullopt;
    auto r = find_event(gc, *t, event);
    // Remember an absent event so that the next lookup is free; raw stores
    // of "__" keys clear the flags again.
    if (!r && e <= 4)
        t->absent_flags = static_cast<std::uint8_t>(t->absent_flags | (1u << e));
    return r;
}

std::optional<Val> get_comp_tm(Gc const& gc, std::optional<GcRef> mt1, std::optional<GcRef> mt2, Tm event)
{
    if (!mt1)
        return std::nullopt;
    auto tm1 = fasttm(gc, *mt1, event);
    if (!tm1)
        return std::nullopt;
    if (!mt2)
        return std::nullopt;
    // One shared metatable settles the matter without a second lookup. Different metatables must
    // hold raw-equal metamethods.
    if (*mt1 == *mt2)
        return tm1;
    auto tm2 = fasttm(gc, *mt2, event);
    if (!tm2)
        return std::nullopt;
    if (val_raw_equal(gc, *tm1, *tm2))
        return tm1;
    return std::nullopt;
}

bool val_raw_equal(Gc const& gc, Val const& a, Val const& b)
{
    // Only strings with different references need their bytes compared. If either lookup gives
    // null, the result is false.
    if (a.tag == Tag::String && b.tag == Tag::String && !(a.r == b.r)) {
        LuaString* x = gc.str(a);
        LuaString* y = gc.str(b);
        return x && y && x->bytes == y->bytes;
    }
    return a.eq(b);
}

} // namespace brinevm
