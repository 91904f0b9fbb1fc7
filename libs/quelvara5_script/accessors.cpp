// The engine's view of the qvl database: the hero's hand and inventory, the
// addresses, the last event, objects and zones, and the two script functions
// the engine asks (dialogue subjects, current address).
#include "quelvara5_script/script.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/text.h"

namespace quelvara5_script::script {

using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;

namespace {

// Follows the names down from the globals and gives nil as soon as one step is not a table, so
// callers test only the final result. An empty path gives the globals table itself.
Val walk(LuaState& L, std::span<const std::string_view> path)
{
    Val t = Val::object(Tag::Table, L.globals);
    for (std::string_view name : path) {
        t = raw_get(L, t, name);
        if (!t.is_table())
            return Val();
    }
    return t;
}

// Lets callers write the path in braces. The span points into the list's temporary array, which
// lives until the call is over.
Val walk(LuaState& L, std::initializer_list<std::string_view> path) { return walk(L, std::span(path.begin(), path.size())); }

// Accepts true numbers only: the string "3" gives 0 here, while number_in would read it as 3.
std::int32_t truncated(Val v) { return v.is_number() ? quelvara_base::to_i32(v.n) : 0; }

// A number, or a string of valid UTF-8 that reads as one once trimmed.
std::optional<double> number_in(LuaState& L, Val v)
{
    if (v.is_number())
        return v.n;
    if (!v.is_string())
        return std::nullopt;
    std::string_view s = L.string_bytes(v);
    // The lossy conversion alters a string only where its bytes are not valid UTF-8, so any
    // difference means the text is refused.
    if (quelvara_base::utf8_lossy(s) != s)
        return std::nullopt;
    s = quelvara_base::trim_ascii(s);
    // "1,5" is refused here, before read_number gets to see it.
    if (s.find(',') != std::string_view::npos)
        return std::nullopt;
    return read_number(s);
}

} // namespace

// Nil means either that the field is unset or that a table on the path is missing; the caller
// cannot tell which.
Value Script::get_field(std::span<const std::string_view> path, std::string_view key)
{
    LuaState& L = *m_lua;
    Val t = walk(L, path);
    return t.is_table() ? value_of(L, raw_get(L, t, key)) : Value::nil();
}

// Creates no tables: if a step of the path is missing, the write is dropped without a sign. The
// result of the write itself is dropped too, so success is not reported.
void Script::set_field(std::span<const std::string_view> path, std::string_view key, Value const& v)
{
    LuaState& L = *m_lua;
    Val t = walk(L, path);
    if (t.is_table())
        (void)L.settable(t, L.new_string(key), to_lua(L, v));
}

// An unknown object and an unset field both give nullopt. A field holding false is still returned,
// because only nil counts as unset.
std::optional<Val> Script::object_field(std::string_view object, std::string_view field)
{
    LuaState& L = *m_lua;
    Val objects = walk(L, { "qvl", "objects" });
    Val o = raw_get(L, objects, object);
    if (!o.is_table())
        return std::nullopt;
    Val v = raw_get(L, o, field);
    if (v.is_nil())
        return std::nullopt;
    return v;
}

std::expected<std::string, std::string> Script::handled_item()
{
    LuaState& L = *m_lua;
    Val v = raw_get(L, walk(L, { "qvl", "hero" }), "handled_item");
    // An unset field means an empty hand and is not an error; a value that has no text form is.
    if (v.is_nil())
        return std::string();
    if (auto b = bytes_of(L, v))
        return *b;
    return std::unexpected(std::string("GetHandledItem: qvl.hero.handled_item is not a string"));
}

// No name writes nil, which handled_item then reads back as an empty string.
void Script::set_handled_item(std::optional<std::string_view> name)
{
    std::string_view path[] = { "qvl", "hero" };
    set_field(path, "handled_item", name ? Value::str(std::string(*name)) : Value::nil());
}

// Returns the slot count and one entry per slot, empty slots included, so the vector's size equals
// the count and an item's index is its slot from 0.
std::pair<std::uint32_t, std::vector<std::optional<std::string>>> Script::inventory()
{
    LuaState& L = *m_lua;
    Val inv = walk(L, { "qvl", "hero", "inventory" });
    Val size = raw_get(L, inv, "size");
    // A size that is missing, not a number, zero, negative or NaN gives no slots; the test for > 0
    // also keeps negative values away from the unsigned conversion.
    std::uint32_t count = size.is_number() && size.n > 0 ? quelvara_base::to_u32(size.n) : 0;
    // A slot count far above the bar's is a broken database, not a reason
    // to build millions of entries.
    count = std::min<std::uint32_t>(count, 4096);
    Val items = raw_get(L, inv, "items");
    // Sized before items is looked at, so a missing items table gives empty slots, not a shorter
    // list.
    std::vector<std::optional<std::string>> slots(count);
    if (items.is_table()) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Lua counts from 1: slot 0 is items[1]. A gap does not end the loop, so items[3] is
            // still found when items[2] is nil.
            Val v = raw_get(L, items, Val::number(i + 1.0));
            if (v.is_string())
                slots[i] = std::string(L.string_bytes(v));
        }
    }
    return { count, std::move(slots) };
}

// Fills or empties one slot, counted from 0, and moves nb_items up or down by one. The count
// changes whatever the slot held before, so give a name only for an empty slot and nullopt only
// for a filled one.
void Script::inventory_write(std::uint32_t slot, std::optional<std::string_view> name)
{
    LuaState& L = *m_lua;
    Val inv = walk(L, { "qvl", "hero", "inventory" });
    Val items = raw_get(L, inv, "items");
    Val count = raw_get(L, inv, "nb_items");
    // Both are tested before either is written, so the list does not change without its count.
    if (!items.is_table() || !count.is_number())
        return;
    (void)raw_set(L, items, Val::number(slot + 1.0), name ? L.new_string(*name) : Val());
    (void)L.settable(inv, L.new_string("nb_items"), Val::number(count.n + (name ? 1.0 : -1.0)));
}

// True means a character, false an item. A missing, non-text or other semantic is an error that
// names the object, so false never stands for "unknown".
std::expected<bool, std::string> Script::object_semantic(std::string_view object)
{
    LuaState& L = *m_lua;
    auto v = object_field(object, "semantic");
    std::string name(object);
    if (!v)
        return std::unexpected("GetSemantic: no qvl.objects." + name + ".semantic");
    auto text = bytes_of(L, *v);
    if (!text)
        return std::unexpected("GetSemantic: " + name + " has no string semantic");
    if (*text == "character")
        return true;
    if (*text == "item")
        return false;
    return std::unexpected("GetSemantic: unknown semantic of " + name);
}

// Tells whether the object's list of views holds the given one. The list is read from 1 up to the
// first nil, and entries may be numbers or text that reads as a number, so { 2, "4" } matches view
// 4.
std::expected<bool, std::string> Script::warp_reachable(std::string_view object, std::int32_t view)
{
    LuaState& L = *m_lua;
    std::string name(object);
    auto array = object_field(object, "warp_reachable");
    if (!array || !array->is_table())
        return std::unexpected("IsReachable: qvl.objects." + name + ".warp_reachable is not a table");
    bool found = false;
    // The index is a double because that is what Lua 5.1 uses for number keys.
    for (double i = 1;; i += 1) {
        Val entry = raw_get(L, *array, Val::number(i));
        if (entry.is_nil())
            break;
        auto n = number_in(L, entry);
        // Since the loop does not stop at a match, one bad entry spoils the whole answer: { 3, "x"
        // } asked for view 3 gives an error for entry 2, not true.
        if (!n)
            return std::unexpected("IsReachable: entry " + engine::number_text(i) + " of " + name);
        if (quelvara_base::to_i32(*n) == view)
            found = true;
    }
    return found;
}

// A zone is stored by position, with its kind at 1 and its active flag at 2. An unknown zone gives
// nullopt, but a known one with a bad kind gives 0.
std::optional<std::pair<std::int32_t, bool>> Script::zone(std::string_view name)
{
    LuaState& L = *m_lua;
    Val z = raw_get(L, walk(L, { "qvl", "zones" }), name);
    if (!z.is_table())
        return std::nullopt;
    Val kind = raw_get(L, z, Val::number(1));
    Val active = raw_get(L, z, Val::number(2));
    // Stricter than Lua's own truth test: a zone whose flag is 1 or a string counts as inactive.
    return std::pair { truncated(kind), active.tag == Tag::Boolean && active.b != 0 };
}

// Does not fail: a missing or wrongly typed scene gives an empty string and such a view gives 0,
// so a caller cannot tell view 0 from no view.
std::pair<std::string, std::int32_t> Script::address()
{
    LuaState& L = *m_lua;
    Val a = walk(L, { "qvl", "address" });
    Val scene = raw_get(L, a, "scene");
    return { scene.is_string() ? std::string(L.string_bytes(scene)) : std::string(), truncated(raw_get(L, a, "view")) };
}

// Moves the current address into previous_address and stores the new one. From ("hall", 2),
// entering ("attic", 1) leaves address at attic 1 and previous_address at hall 2. Entering the
// same view again makes both equal.
void Script::set_entered_view(std::string_view scene, std::int32_t view)
{
    LuaState& L = *m_lua;
    Val a = walk(L, { "qvl", "address" });
    // The old scene and view are copied out before any write, because the writes below replace
    // them.
    std::string old_scene = bytes_of(L, raw_get(L, a, "scene")).value_or(std::string());
    Val old_view_value = raw_get(L, a, "view");
    // Kept as a double and not cut to an integer, so the old view is handed on exactly as it was
    // stored.
    double old_view = old_view_value.is_number() ? old_view_value.n : 0.0;
    std::string_view address[] = { "qvl", "address" };
    std::string_view previous[] = { "qvl", "previous_address" };
    set_field(address, "scene", Value::str(std::string(scene)));
    set_field(address, "view", Value::num(view));
    set_field(previous, "scene", Value::str(old_scene));
    set_field(previous, "view", Value::num(old_view));
}

// Sets the type and clears the details of every kind of event set here, so a script handling a
// timer cannot find the zone of an earlier click. Each setter below calls it first; called after
// the details were written, it would erase them.
void Script::begin_event(std::string_view type)
{
    std::string_view event[] = { "qvl", "event" };
    std::string_view zone[] = { "qvl", "event", "click", "zone" };
    std::string_view sprite[] = { "qvl", "event", "click", "sprite" };
    std::string_view subject[] = { "qvl", "event", "click", "subject" };
    std::string_view inventory[] = { "qvl", "event", "click", "inventory" };
    std::string_view timer[] = { "qvl", "event", "timer" };
    set_field(event, "type", Value::str(std::string(type)));
    set_field(zone, "id", Value::nil());
    set_field(zone, "name", Value::nil());
    set_field(sprite, "name", Value::nil());
    set_field(sprite, "anim_name", Value::nil());
    set_field(subject, "character", Value::nil());
    set_field(subject, "name", Value::nil());
    set_field(inventory, "num_slot", Value::nil());
    set_field(timer, "name", Value::nil());
}

void Script::set_click_zone(double id, std::string_view name)
{
    begin_event("click_zone");
    std::string_view zone[] = { "qvl", "event", "click", "zone" };
    set_field(zone, "id", Value::num(id));
    // A zone without a name leaves the field nil, so scripts can test for it directly. The sprite,
    // subject and timer setters store their text as it is, even when empty.
    set_field(zone, "name", name.empty() ? Value::nil() : Value::str(std::string(name)));
}

void Script::set_click_sprite(std::string_view sprite, std::string_view animation)
{
    begin_event("click_sprite");
    std::string_view path[] = { "qvl", "event", "click", "sprite" };
    set_field(path, "name", Value::str(std::string(sprite)));
    set_field(path, "anim_name", Value::str(std::string(animation)));
}

void Script::set_click_subject(std::string_view character, std::string_view subject)
{
    begin_event("click_subject");
    std::string_view path[] = { "qvl", "event", "click", "subject" };
    set_field(path, "character", Value::str(std::string(character)));
    set_field(path, "name", Value::str(std::string(subject)));
}

// The timer's table sits directly under event, not under click as the other details do.
void Script::set_timer_event(std::string_view name)
{
    begin_event("timer");
    std::string_view path[] = { "qvl", "event", "timer" };
    set_field(path, "name", Value::str(std::string(name)));
}

// The slot counts from 1, as the scripts do, and is stored unchanged; inventory_write takes its
// slot from 0.
void Script::set_inventory_event(std::uint32_t slot_from_1)
{
    begin_event("compound_inventory_object");
    std::string_view path[] = { "qvl", "event", "click", "inventory" };
    set_field(path, "num_slot", Value::num(slot_from_1));
}

namespace {

// The subject entries of the table the scripts' function returned.
std::expected<std::vector<Subject>, std::string> subjects_in(LuaState& L, Val result)
{
    // The returned list holds entries of the form { name, flag, number }, read from 1 up to the
    // first nil.
    if (!result.is_table())
        return std::unexpected(std::string("GetSubjects: the result is not a table"));
    std::vector<Subject> out;
    for (double i = 1;; i += 1) {
        Val entry = raw_get(L, result, Val::number(i));
        if (entry.is_nil())
            return out;
        // An entry that is not a table fails the whole list, while a table with unsuitable fields
        // is only skipped further down.
        if (!entry.is_table())
            return std::unexpected("GetSubjects: entry " + engine::number_text(i) + " is not a table");
        Val name = raw_get(L, entry, Val::number(1));
        Val flag = raw_get(L, entry, Val::number(2));
        // The third field may also be text, so "2" is read as 2.
        auto number = number_in(L, raw_get(L, entry, Val::number(3)));
        // The test on name guards the unchecked dereference of bytes_of below it. The flag must be
        // a true boolean: { "key", 1, 2 } is left out.
        if ((name.is_string() || name.is_number()) && flag.tag == Tag::Boolean && number)
            out.push_back(Subject { *bytes_of(L, name), flag.b != 0, *number });
    }
}

} // namespace

// Gives the number of usable subjects, not the length of the scripts' table: three entries of
// which one is skipped give 2. The scripts' function runs on each call, so any effects it has are
// repeated.
std::expected<std::uint32_t, std::string> Script::character_subjects(std::string_view character)
{
    LuaState& L = *m_lua;
    Value arg = Value::str(std::string(character));
    auto result = call_global("Qvl_Character_GetSubjects", std::span(&arg, 1), 1);
    if (!result) {
        // The direct call's text names the accessor, not the function.
        std::string text = result.error();
        std::string prefix = "Qvl_Character_GetSubjects: ";
        // Cut off so that the message reads "GetSubjects: ..." without naming the function a
        // second time.
        if (text.starts_with(prefix))
            text = text.substr(prefix.size());
        return std::unexpected("GetSubjects: " + text);
    }
    // One result was asked for in the call, so there is a front to read.
    QUELVARA_TRY_ASSIGN(list, subjects_in(L, result->front()));
    return static_cast<std::uint32_t>(list.size());
}

// Runs the same script function and filter as character_subjects, but hands back the entries and
// leaves the text of a failed call unchanged.
std::expected<std::vector<Subject>, std::string> Script::character_subject_list(std::string_view character)
{
    Value arg = Value::str(std::string(character));
    auto result = call_global("Qvl_Character_GetSubjects", std::span(&arg, 1), 1);
    if (!result)
        return std::unexpected(result.error());
    return subjects_in(*m_lua, result->front());
}

// Asks the scripts for the address, where address() reads the table directly. Only a failed call
// is an error.
std::expected<std::pair<std::string, double>, std::string> Script::address_get_current()
{
    LuaState& L = *m_lua;
    auto result = call_global("Qvl_Address_GetCurrent", {}, 2);
    if (!result)
        return std::unexpected(result.error());
    // Unsuitable results fall back to an empty scene and view 0, each by itself: a good scene is
    // kept when the view cannot be read. The view may be text and keeps its fraction.
    std::string scene = bytes_of(L, (*result)[0]).value_or(std::string());
    double view = number_in(L, (*result)[1]).value_or(0.0);
    return std::pair { std::move(scene), view };
}

} // namespace quelvara5_script::script
