// The script database qvl: its creation for a new game, its LUA_DB element in
// saves (written and read back), and the save snapshots.
#include "quelvara5_script/script.h"

#include "quelvara5_script/save.h"

#include <algorithm>

namespace quelvara5_script::script {

using brinevm::GcRef;
using brinevm::LuaResult;
using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;

namespace {

// Reported when the global qvl is absent or is not a table.
constexpr char kNoQvl[] = "CSerialisableLuaDB :: Serialize -> impossible de recuperer la table : qvl";
constexpr char kMissingTable[] = "qvl: missing table";
// Entries one database element may hold in all: far above any game's, and
// what keeps a table reachable along many paths from growing a save without
// end.
constexpr std::size_t kMaxEntries = 1u << 22;

// Wraps the collector's reference to the globals as a value, the form that raw_get, raw_set and
// settable take.
Val globals_of(LuaState& L) { return Val::object(Tag::Table, L.globals); }

// The table at a path of names below the globals, by raw reads.
std::optional<Val> table_at(LuaState& L, std::initializer_list<std::string_view> path)
{
    // Starts at the globals and goes down one name at a time: { "qvl", "event" } reads qvl, then
    // event inside it. A missing name or a value that is no table gives nullopt at any step, so a
    // result is always a table.
    Val t = globals_of(L);
    for (std::string_view name : path) {
        t = raw_get(L, t, name);
        if (!t.is_table())
            return std::nullopt;
    }
    return t;
}

// The state of one write. Its functions return nullopt on success and the error text otherwise,
// and any error ends the whole write.
struct Writer {
    LuaState& L;
    // The tables between the root and the current one, not every table seen. A table held in two
    // separate places is therefore written twice, and reads back as two tables.
    std::vector<GcRef> ancestors;
    // Counted over all levels together, so nesting does not get round the limit.
    std::size_t entries = 0;

    std::optional<std::string> table(GcRef ref, Element& element, std::uint32_t depth)
    {
        if (depth > kMaxTableDepth)
            return "CSerialisableLuaDB :: WriteTable -> table too deep";
        // A table inside itself would be written again and again down to the
        // depth limit (twice as often at each level when it holds itself
        // twice): it can only end as "too deep", so it ends at once.
        if (std::find(ancestors.begin(), ancestors.end(), ref) != ancestors.end())
            return "CSerialisableLuaDB :: WriteTable -> table too deep";
        // Pushed only after the search above, which would otherwise find the table itself. The
        // result is kept in a variable so that the pop happens on errors as well.
        ancestors.push_back(ref);
        auto result = entries_of(ref, element, depth);
        ancestors.pop_back();
        return result;
    }

    std::optional<std::string> entries_of(GcRef ref, Element& element, std::uint32_t depth)
    {
        Val key, value;
        while (true) {
            // Looked up again for each entry, so that no table pointer is kept across the
            // recursive call. The position is held in key alone, which next moves on.
            brinevm::Table* t = L.gc.tables.get(ref);
            if (!t)
                return "CSerialisableLuaDB :: WriteTable -> no table";
            auto more = t->next(key, value);
            if (!more)
                return more.error().fmt();
            if (!*more)
                return std::nullopt;
            // A nested table counts as one entry here, and its own entries are counted when they
            // are written. Entry 4194304 is still accepted; the one after it ends the write.
            if (++entries > kMaxEntries)
                return "CSerialisableLuaDB :: WriteTable -> table too deep";
            // The letter gives the type and the key is added afterwards: a field door set to true
            // becomes a B element with "True" and sk "door". A nested table becomes a T element
            // with its entries as children.
            Element entry;
            switch (value.tag) {
            case Tag::Boolean: entry = save::element_v("B", value.b ? "True" : "False"); break;
            case Tag::Number: entry = save::element_v("N", engine::number_text(value.n)); break;
            // Strings stay strings, whatever they hold ("007" is no 7).
            case Tag::String: entry = save::element_v("S", save::game_text(L.string_bytes(value))); break;
            case Tag::Table:
                entry = save::element("T");
                if (auto e = table(value.r, entry, depth + 1))
                    return e;
                break;
            // Functions and other such values cannot be saved, and a single one fails the write
            // rather than being left out.
            default: return "CSerialisableLuaDB :: WriteTable: a value of an unknown type";
            }
            // Two attribute names keep number and string keys apart, so the key 1 and the key "1"
            // survive as different entries. Keys of other types fail the write.
            if (key.is_number())
                entry.attributes.emplace_back("ik", engine::number_text(key.n));
            else if (key.is_string())
                entry.attributes.emplace_back("sk", save::game_text(L.string_bytes(key)));
            else
                return "CSerialisableLuaDB :: WriteTable: a key of an unknown type";
            element.children.push_back(std::move(entry));
        }
    }
};

// Used both for an element without its value and for an element name that read_table does not
// know.
std::string missing_v(std::string const& name)
{
    return "CSerialisableLuaDB :: ReadTable -> impossible de recuperer l'attribut \"v\" d'un Element <" + name + ">";
}

} // namespace

// Each call starts with no ancestors and a count of zero, so the limits apply to one write at a
// time.
std::optional<std::string> write_table(LuaState& L, GcRef table, Element& element, std::uint32_t depth)
{
    Writer writer { L, {}, 0 };
    return writer.table(table, element, depth);
}

// The reverse of write_table. It adds to the table it is given: equal keys are overwritten, others
// stay, and entries stored before an error remain.
std::optional<std::string> read_table(LuaState& L, GcRef table, Element const& element, std::uint32_t depth)
{
    if (depth > kMaxTableDepth)
        return "CSerialisableLuaDB :: ReadTable -> table too deep";
    for (Element const& child : element.children) {
        Val key;
        // A string key wins if an element has both attributes; an element with neither is an
        // error.
        if (auto sk = child.attr("sk")) {
            key = L.new_string(save::game_bytes(*sk));
        } else if (auto ik = child.attr("ik")) {
            auto n = read_number(*ik);
            if (!n)
                return "CSerialisableLuaDB :: ReadTable -> bad ik";
            key = Val::number(*n);
        } else {
            return "CSerialisableLuaDB :: ReadTable -> no key";
        }
        Val value;
        auto v = child.attr("v");
        // Tables come before the test for v, because a T element has only children and needs no
        // value.
        if (child.name == "T") {
            value = new_table(L);
            // Stored before it is filled, so that the collector sees it.
            if (!L.gc.tables.get(table))
                return "table not found";
            if (auto stored = raw_set(L, Val::object(Tag::Table, table), key, value); !stored)
                return stored.error().fmt();
            if (auto e = read_table(L, value.r, child, depth + 1))
                return e;
            continue;
        }
        if (!v || (child.name != "N" && child.name != "S" && child.name != "B"))
            return missing_v(child.name);
        if (child.name == "N") {
            auto n = read_number(*v);
            if (!n)
                return "CSerialisableLuaDB :: ReadTable -> bad N";
            value = Val::number(*n);
        } else if (child.name == "S") {
            value = L.new_string(save::game_bytes(*v));
        } else {
            value = Val::boolean(save::read_bool(*v));
        }
        // The table is known only by its reference, so it is looked up again before each store.
        if (!L.gc.tables.get(table))
            return "table not found";
        if (auto stored = raw_set(L, Val::object(Tag::Table, table), key, value); !stored)
            return stored.error().fmt();
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The database as a whole

LuaResult<> Script::create_database()
{
    LuaState& L = *m_lua;
    Val globals = globals_of(L);
    // qvl_args lies beside qvl in the globals, not inside it, and so is not part of what
    // database_element writes.
    QUELVARA_TRY(L.settable(globals, L.new_string("qvl_args"), new_table(L)));
    QUELVARA_TRY(L.settable(globals, L.new_string("qvl"), new_table(L)));
    struct Row {
        std::initializer_list<std::string_view> parent;
        std::initializer_list<std::string_view> tables;
    };
    // The order matters: each parent must exist when its row is reached. The first row makes event
    // and hero, the second makes click inside event, and only then can the third fill click.
    static Row const rows[] = {
        { { "qvl" }, { "flags", "puzzle", "address", "previous_address", "zones", "objects", "hero", "event" } },
        { { "qvl", "event" }, { "timer", "click" } },
        { { "qvl", "event", "click" }, { "zone", "sprite", "subject", "inventory" } },
        { { "qvl", "hero" }, { "inventory", "follower" } },
    };
    for (Row const& row : rows) {
        auto parent = table_at(L, row.parent);
        if (!parent)
            return std::unexpected(brinevm::LuaError::rt(kMissingTable));
        for (std::string_view name : row.tables)
            QUELVARA_TRY(L.settable(*parent, L.new_string(name), new_table(L)));
    }
    // The inventory starts with size 20, an empty items table and nb_items 0. The table comes from
    // the last row above, so these steps must follow the loop.
    std::string_view inventory_path[] = { "qvl", "hero", "inventory" };
    set_field(inventory_path, "size", Value::num(20));
    auto inventory = global_table();
    if (!inventory)
        return std::unexpected(brinevm::LuaError::rt(kMissingTable));
    QUELVARA_TRY(L.settable(Val::object(Tag::Table, *inventory), L.new_string("items"), new_table(L)));
    set_field(inventory_path, "nb_items", Value::num(0));
    return {};
}

// Finds the table qvl.hero.inventory, which create_database needs as a reference. It gives nullopt
// when a table on the way is missing.
std::optional<GcRef> Script::global_table()
{
    auto t = table_at(*m_lua, { "qvl", "hero", "inventory" });
    if (!t)
        return std::nullopt;
    return t->r;
}

namespace {

std::expected<Element, std::string> database_element(LuaState& L)
{
    Val qvl = raw_get(L, globals_of(L), "qvl");
    if (!qvl.is_table())
        return std::unexpected(std::string(kNoQvl));
    // qvl itself gets no element of its own: its entries become direct children of LUA_DB, which
    // is why load_lua_db can read them straight into a new table.
    Element db = save::element("LUA_DB");
    if (auto e = write_table(L, qvl.r, db, 0))
        return std::unexpected(std::move(*e));
    return db;
}

} // namespace

// The snapshot the save binding and the menu's save take.
SavedGame snapshot(LuaState& L, engine::EngineHandle const& engine)
{
    // A database that cannot be written does not stop the snapshot: the error text takes the place
    // of the element, and the engine's sections are still collected.
    SavedGame saved;
    auto db = database_element(L);
    if (db)
        saved.database = std::move(*db);
    else
        saved.database = std::move(db.error());
    saved.sections = engine.borrow()->save_sections();
    return saved;
}

std::expected<Element, std::string> Script::lua_db() { return database_element(*m_lua); }

std::optional<std::string> Script::save_db_now()
{
    SavedGame saved = snapshot(*m_lua, m_shared->engine);
    std::optional<std::string> error;
    // Copied out before the move below, after which saved no longer holds it. The snapshot is
    // queued even when there is an error, which the caller learns from the return value.
    if (auto const* text = std::get_if<std::string>(&saved.database))
        error = *text;
    m_shared->saves.push_back(std::move(saved));
    return error;
}

std::optional<std::string> Script::load_lua_db(Element const& db)
{
    LuaState& L = *m_lua;
    // The loaded database replaces the old one and is not merged with it. The new table is put
    // into the globals before it is filled, so the collector can reach it while read_table
    // allocates.
    Val qvl = new_table(L);
    if (!L.gc.tables.get(L.globals))
        return "table not found";
    if (auto stored = raw_set(L, globals_of(L), L.new_string("qvl"), qvl); !stored)
        return stored.error().fmt();
    return read_table(L, qvl.r, db, 0);
}

} // namespace quelvara5_script::script
