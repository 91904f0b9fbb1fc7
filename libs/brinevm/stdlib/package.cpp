// The package library: require, module, the searchers over package.path, and package.loaded.
#include "brinevm/stdlib/lib.h"

#include "brinevm/load.h"
#include "brinevm/undump.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace brinevm::stdlib {

namespace {

// Loads Lua modules by name and keeps each result in a table, so that a module's loader normally
// runs once. open_package builds the library and gives require, module and the four searchers the
// package table as upvalue 0, where package_table finds it again. ll_require looks in
// package.loaded, then asks the searchers in turn; a string result is one more reason for the
// failure message, and a function is the loader to run. While a loader runs, package.loaded holds
// a sentinel under the module's name, which is how a require loop is noticed. Code outside the
// game restrictions may search the whole file system, while game states go through
// open_script_for_loading.
constexpr char const* kDefaultPath = "./?.lua;/usr/local/share/lua/5.1/?.lua;/usr/local/share/lua/5.1/?/init.lua;/usr/local/lib/lua/5.1/?.lua;/usr/local/lib/lua/5.1/?/init.lua";
constexpr char const* kDefaultCPath = "./?.so;/usr/local/lib/lua/5.1/?.so;/usr/local/lib/lua/5.1/loadall.so";
constexpr std::uint64_t kSentinel = 0xDEADCAFE;

// The tag is tested along with the payload, so another kind of value with the same bits is not
// taken for the loading mark.
bool is_sentinel(Val const& v) { return v.tag == Tag::LightUserdata && v.p == kSentinel; }

// A number is refused here, not converted. The result is an owned copy that stays usable while the
// callers run other Lua code.
LuaResult<std::string> name_arg(LuaState& L, char const* fn)
{
    if (is_absent(L, 1) || !L.arg(1).is_string())
        return std::unexpected(bad_arg(fn, 1, "string expected").error());
    return lossy(L.string_bytes(L.arg(1)));
}

// Reads the table from upvalue 0 of the running built-in, not from the global "package". A script
// that assigns another value to that global therefore does not change which table require, module
// and the searchers work on. It works only inside a closure made with the table as its first
// upvalue.
LuaResult<Val> package_table(LuaState& L)
{
    Val f = L.stack_get(L.frames[L.ci].func);
    if (!f.is_function())
        return std::unexpected(LuaError::rt("package: cannot get package table from non-function"));
    Closure* c = L.gc.closure(f);
    if (!c)
        return std::unexpected(LuaError::rt("package: closure not found"));
    if (c->is_lua)
        return std::unexpected(LuaError::rt("package: a built-in closure was expected"));
    if (c->host->upvals.empty() || !c->host->upvals[0].is_table())
        return std::unexpected(LuaError::rt("package: upvalue[0] is not a table"));
    return c->host->upvals[0];
}

bool exists(std::string const& path)
{
    // With the error_code form a failed query does not throw. It counts as a missing file.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec) && !ec;
}

// Whether a game state may load the file: a relative name without ".."
// found in the game's script folders or the save folder.
bool exists_for_game(LuaState& L, std::string const& candidate)
{
    // The test is an actual open through the function loader_lua uses later, so both apply the
    // same rule about which files may be read.
    auto opened = open_script_for_loading(L, candidate);
    return opened && opened->fd.valid();
}

// The file the name stands for on the path, or the "no file" lines. Game
// states look only inside their folders: other entries of the path count as
// no file.
LuaResult<std::pair<std::optional<std::string>, std::string>> search_path(LuaState& L, std::string const& name, std::string_view path)
{
    bool game = !unrestricted(L);
    // Dots become directory separators: "a.b" turns into "a/b", and the piece "./?.lua" then gives
    // "./a/b.lua".
    std::string copy = name;
    for (char& c : copy)
        if (c == '.')
            c = '/';
    // A name that starts with a dot or a slash ends up here as an absolute path. Game states get
    // an error at once. Others try it as it stands, with no suffix added, and go on to the path
    // pieces when no such file exists.
    if (!copy.empty() && copy[0] == '/') {
        if (game)
            return std::unexpected(LuaError::rt("cannot load module '" + lossy(name) + "': game scripts load modules only from their script folders and the save folder"));
        if (exists(copy))
            return std::pair<std::optional<std::string>, std::string> { copy, {} };
    }
    std::string message;
    std::size_t start = 0;
    // The test is <= so that the piece after the last semicolon is handled too. That last piece
    // sets start to size + 1, which ends the loop; an empty path gives one empty piece, which is
    // skipped.
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string piece(path.substr(start, end - start));
        start = end + 1;
        auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!piece.empty() && space(piece.front()))
            piece.erase(0, 1);
        while (!piece.empty() && space(piece.back()))
            piece.pop_back();
        if (piece.empty())
            continue;
        std::string candidate;
        // Each question mark in the piece is replaced, not just the first. A piece without one
        // names the same file for every module.
        for (char c : piece) {
            if (c == '?')
                candidate += copy;
            else
                candidate += c;
        }
        if (game ? exists_for_game(L, candidate) : exists(candidate))
            return std::pair<std::optional<std::string>, std::string> { candidate, {} };
        // Each line brings its own line break and tab, so ll_require can join the texts of several
        // searchers without separators.
        message += "\n\tno file '" + candidate + "'";
    }
    return std::pair<std::optional<std::string>, std::string> { std::nullopt, message };
}

// Reads the field without metamethods and returns a copy, so later changes to the package table do
// not affect a search already under way.
LuaResult<std::string> string_field(LuaState& L, Val package, char const* field, char const* message)
{
    Val v = raw_get_str(L, package, field);
    if (!v.is_string())
        return std::unexpected(LuaError::rt(message));
    return std::string(L.string_bytes(v));
}

// Hands back whatever package.preload holds under the name, without checking that it is a
// function; ll_require sorts that out. A missing entry gives a message line instead, so the search
// goes on.
Ret loader_preload(LuaState& L)
{
    auto name = name_arg(L, "loader_preload");
    if (!name)
        return std::unexpected(name.error());
    auto pkg = package_table(L);
    if (!pkg)
        return std::unexpected(pkg.error());
    Val preload = raw_get_str(L, *pkg, "preload");
    if (!preload.is_table())
        return rt("'package.preload' must be a table");
    Val v = raw_get_str(L, preload, *name);
    if (!v.is_nil())
        L.push(v);
    else
        push_str(L, "\n\tno field package.preload['" + *name + "']");
    return 1;
}

// Separates two kinds of failure. A file that is not found gives a string, and ll_require moves on
// to the next searcher. A file that is found but cannot be read or compiled gives an error, which
// ends the whole require.
Ret loader_lua(LuaState& L)
{
    auto name = name_arg(L, "loader_lua");
    if (!name)
        return std::unexpected(name.error());
    auto pkg = package_table(L);
    if (!pkg)
        return std::unexpected(pkg.error());
    auto path = string_field(L, *pkg, "path", "'package.path' must be a string");
    if (!path)
        return std::unexpected(path.error());
    auto found = search_path(L, *name, *path);
    if (!found)
        return std::unexpected(found.error());
    auto [file, message] = *found;
    if (!file) {
        push_str(L, message);
        return 1;
    }
    std::string prefix = "error loading module '" + *name + "' from file '" + *file + "':\n\t";
    auto opened = open_script_for_loading(L, *file);
    if (!opened)
        return std::unexpected(opened.error());
    // On success the stream owns the descriptor, so it is released from its holder below and
    // closed once, by fclose. If fdopen fails, the holder still has it.
    std::FILE* in = opened->fd.valid() ? ::fdopen(opened->fd.get(), "rb") : nullptr;
    if (!in)
        return rt(prefix + "cannot read the file");
    opened->fd.release();
    auto p = load_chunk_from_stream(L, in, "@" + *file, "cannot read the file: ");
    // Closed before the result is looked at, so the error returns below do not leave the stream
    // open.
    std::fclose(in);
    // Running out of memory is passed on with its own kind and does not become a load error with
    // the file's name in front.
    if (!p && p.error().kind == LuaError::Kind::OutOfMemory)
        return std::unexpected(p.error());
    if (!p)
        return rt(prefix + (p.error().kind == LuaError::Kind::Syntax ? p.error().syntax.to_lua_bytes() : p.error().fmt()));
    // patch_string_constants works on the proto for this state, so a proto that something else
    // also holds is cloned first. One held only here is moved without a copy.
    ProtoRef proto = p->use_count() == 1 ? std::move(*p) : (*p)->clone();
    patch_string_constants(L, proto);
    Closure c;
    c.is_lua = true;
    c.proto = proto;
    // The chunk starts with the global table as its environment. A call to module inside it can
    // change that for the rest of the chunk.
    c.env = L.globals;
    // The closure needs as many upvalues as its proto declares, so fresh ones are made for it.
    for (unsigned i = 0; i < proto->num_upvalues; ++i)
        c.upvals.push_back(L.gc.new_upvalue(false));
    L.push(Val::object(Tag::Function, L.gc.alloc_closure(std::move(c))));
    return 1;
}

// Does not load anything: after its checks it returns a message string whether or not a file was
// found, so its effect on require is one more entry in the failure text.
Ret loader_c(LuaState& L)
{
    auto name = name_arg(L, "loader_c");
    if (!name)
        return std::unexpected(name.error());
    auto pkg = package_table(L);
    if (!pkg)
        return std::unexpected(pkg.error());
    auto cpath = string_field(L, *pkg, "cpath", "'package.cpath' must be a string");
    if (!cpath)
        return std::unexpected(cpath.error());
    auto found = search_path(L, *name, *cpath);
    if (!found)
        return std::unexpected(found.error());
    auto [file, message] = *found;
    push_str(L, file ? "\n\tnative modules not enabled (cannot load '" + *name + "')" : message);
    return 1;
}

// Searches for the part before the first dot, so "a.b.c" looks for "a" on package.cpath. A name
// without a dot has no separate root and yields no result. Like loader_c it only reports and does
// not supply a loader.
Ret loader_croot(LuaState& L)
{
    auto name = name_arg(L, "loader_croot");
    if (!name)
        return std::unexpected(name.error());
    auto dot = name->find('.');
    if (dot == std::string::npos)
        return 0;
    auto pkg = package_table(L);
    if (!pkg)
        return std::unexpected(pkg.error());
    auto cpath = string_field(L, *pkg, "cpath", "'package.cpath' must be a string");
    if (!cpath)
        return std::unexpected(cpath.error());
    auto found = search_path(L, name->substr(0, dot), *cpath);
    if (!found)
        return std::unexpected(found.error());
    auto [file, message] = *found;
    push_str(L, file ? "\n\tno module '" + *name + "' in native root file" : message);
    return 1;
}

Ret ll_require(LuaState& L)
{
    auto name = name_arg(L, "require");
    if (!name)
        return std::unexpected(name.error());
    auto pkg = package_table(L);
    if (!pkg)
        return std::unexpected(pkg.error());
    Val loaded = raw_get_str(L, *pkg, "loaded");
    if (!loaded.is_table())
        return rt("'package.loaded' must be a table");
    // The tables stay on the stack, where the collector can see them, even if the module's code
    // replaces package.loaded or package.loaders while it runs.
    L.push(*pkg);
    L.push(loaded);
    Val v = raw_get_str(L, loaded, *name);
    // Only a truthy entry counts as loaded, so a module stored as false is loaded again. The
    // sentinel is truthy and is told apart here.
    if (v.truthy()) {
        if (is_sentinel(v))
            return rt("loop or previous error loading module '" + *name + "'");
        L.push(v);
        return 1;
    }
    Val loaders = raw_get_str(L, *pkg, "loaders");
    if (!loaders.is_table())
        return rt("'package.loaders' must be a table");
    L.push(loaders);
    // The mark must be set before any searcher or loader runs. If "a" requires "b" and "b"
    // requires "a", the second request for "a" finds it and stops. An error from a searcher or
    // loader leaves the mark in place, which is the "previous error" case of the message above.
    if (auto r = raw_set_str(L, loaded, *name, Val::light(kSentinel)); !r)
        return std::unexpected(r.error());
    Val name_val = L.new_string(*name);
    L.push(name_val);
    std::string message;
    Val loader;
    for (double i = 1;; ++i) {
        // The table pointer is fetched again in each round because a searcher, which may be a
        // script function, has run in between. The first nil entry ends the list.
        Table* lt = L.gc.table(loaders);
        Val f = lt ? lt->get(Val::number(i)) : Val();
        if (f.is_nil()) {
            // When no searcher has a loader the mark is removed, so a later require of the same
            // name searches afresh.
            if (auto r = raw_set_str(L, loaded, *name, Val()); !r)
                return std::unexpected(r.error());
            return rt("module '" + *name + "' not found:" + message);
        }
        // The function's slot also receives the result. Setting top back to it drops the call's
        // remains, so the stack does not grow with the number of searchers.
        std::uint64_t func = L.top;
        L.push(f);
        L.push(name_val);
        if (auto r = L.call_function(func, 1); !r)
            return std::unexpected(std::move(r.error()));
        Val res = L.stack_get(func);
        L.top = func;
        if (res.is_string()) {
            message += lossy(L.string_bytes(res));
        } else if (res.is_function()) {
            loader = res;
            break;
        }
    }
    std::uint64_t func = L.top;
    L.push(loader);
    L.push(name_val);
    if (auto r = L.call_function(func, 1); !r)
        return std::unexpected(std::move(r.error()));
    Val res = L.stack_get(func);
    L.top = func;
    // A nil result leaves the entry as the loader left it. A file that calls module("a") and
    // returns nothing thus keeps the table ll_module stored. If the sentinel is still there, the
    // module set no value and true is stored instead.
    if (!res.is_nil())
        if (auto r = raw_set_str(L, loaded, *name, res); !r)
            return std::unexpected(r.error());
    v = raw_get_str(L, loaded, *name);
    if (is_sentinel(v)) {
        v = Val::boolean(true);
        if (auto r = raw_set_str(L, loaded, *name, v); !r)
            return std::unexpected(r.error());
    }
    L.push(v);
    return 1;
}

// Walks a dotted name from root and makes the tables that are missing: "a.b.c" finds or creates a,
// then b in it, then c in that, and returns the last. Reads are raw, so an inherited field does
// not count as present. A value that is not a table stops the walk, and tables made before that
// point remain.
LuaResult<Val> find_or_create_table(LuaState& L, Val root, std::string const& dotted)
{
    Val t = root;
    std::size_t start = 0;
    while (true) {
        std::size_t end = dotted.find('.', start);
        std::string piece = dotted.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Val v = raw_get_str(L, t, piece);
        if (v.is_nil()) {
            Val n = L.new_table();
            // On the stack the new table stays reachable while it is being stored.
            L.push(n);
            if (auto r = raw_set_str(L, t, piece, n); !r)
                return std::unexpected(r.error());
            t = n;
        } else if (v.is_table()) {
            t = v;
        } else {
            return std::unexpected(LuaError::rt("name conflict for module '" + dotted + "'"));
        }
        if (end == std::string::npos)
            return t;
        start = end + 1;
    }
}

Ret ll_module(LuaState& L)
{
    auto name = name_arg(L, "module");
    if (!name)
        return std::unexpected(name.error());
    auto pkg = package_table(L);
    if (!pkg)
        return std::unexpected(pkg.error());
    Val loaded = raw_get_str(L, *pkg, "loaded");
    if (!loaded.is_table())
        return rt("'package.loaded' must be a table");
    // During a require this entry is the sentinel, which is not a table. The module table is then
    // looked up or made under the globals and replaces the mark.
    Val m = raw_get_str(L, loaded, *name);
    if (!m.is_table()) {
        auto t = find_or_create_table(L, Val::object(Tag::Table, L.globals), *name);
        if (!t)
            return std::unexpected(t.error());
        m = *t;
        if (auto r = raw_set_str(L, loaded, *name, m); !r)
            return std::unexpected(r.error());
    }
    L.push(m);
    // A module that already has _NAME keeps its fields, so calling module again for it does not
    // reset them.
    if (raw_get_str(L, m, "_NAME").is_nil()) {
        auto dot = name->rfind('.');
        // The package part keeps its last dot: "a.b.c" gives "a.b.", and a name without dots gives
        // an empty string.
        std::string package = dot == std::string::npos ? std::string() : name->substr(0, dot + 1);
        if (auto r = raw_set_str(L, m, "_M", m); !r)
            return std::unexpected(r.error());
        if (auto r = raw_set_str(L, m, "_NAME", L.new_string(*name)); !r)
            return std::unexpected(r.error());
        if (auto r = raw_set_str(L, m, "_PACKAGE", L.new_string(package)); !r)
            return std::unexpected(r.error());
    }
    if (L.ci > 0) {
        // The function that called module gets the module table as its environment, so globals it
        // sets afterwards become the module's fields. Built-in callers are left alone. The barrier
        // must follow the write, since the collector may already have visited the closure.
        Val caller = L.stack_get(L.frames[L.ci - 1].func);
        Closure* c = L.gc.closure(caller);
        if (c && c->is_lua) {
            c->env = m.r;
            L.gc.barrier_forward_val(L.gc.closures.mark(caller.r.index), m);
        }
    }
    std::uint32_t n = L.nargs();
    // Arguments after the name are options, called in order with the module table; package.seeall
    // is the usual one. Their results are dropped.
    for (std::uint32_t i = 2; i <= n; ++i) {
        Val opt = L.arg(static_cast<int>(i));
        if (!opt.is_function())
            continue;
        std::uint64_t func = L.top;
        L.push(opt);
        L.push(m);
        if (auto r = L.call_function(func, 0); !r)
            return std::unexpected(std::move(r.error()));
        L.top = func;
    }
    return 0;
}

// Lets a module read globals through __index. A metatable that is already there is kept and only
// its __index is replaced, so tables sharing that metatable are affected as well.
Ret ll_seeall(LuaState& L)
{
    Val m = L.arg(1);
    Table* t = is_absent(L, 1) ? nullptr : L.gc.table(m);
    if (!t)
        return bad_arg("package.seeall", 1, "table expected");
    if (!t->metatable) {
        Val mt = L.new_table();
        // Fetched again so that no table pointer is held across the allocation above.
        t = L.gc.table(m);
        t->metatable = mt.r;
        t->absent_flags = 0;
        L.gc.barrier_back(m.r);
    }
    Val mt = Val::object(Tag::Table, *t->metatable);
    if (auto r = raw_set_str(L, mt, "__index", Val::object(Tag::Table, L.globals)); !r)
        return std::unexpected(r.error());
    return 0;
}

// Reports failure through three return values, not an error, and does not look at its arguments.
Ret ll_loadlib(LuaState& L)
{
    push_nil(L);
    push_str(L, "dynamic libraries not enabled; check your Lua installation");
    push_str(L, "absent");
    return 3;
}

// Takes the search path from the environment, or def when the variable is unset or its text does
// not survive lossy unchanged. A double semicolon stands for the default: with default D, "x;;y"
// becomes "x;D;y".
[[gnu::cold]] std::string path_value(char const* variable, char const* def)
{
    char const* env = std::getenv(variable);
    if (!env || lossy(env) != env)
        return def;
    std::string text = env;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, ";;") == 0) {
            out.append(1, ';').append(def).append(1, ';');
            i += 2;
        } else {
            out += text[i++];
        }
    }
    // At either end the added semicolon would border on nothing, so it is taken off: ";;x" gives
    // "D;x", "x;;" gives "x;D", and ";;" alone gives "D".
    if (text.starts_with(";;"))
        out.erase(0, 1);
    if (text.size() >= 2 && text.ends_with(";;") && !out.empty())
        out.pop_back();
    return out;
}

// Libraries that are not in the globals are skipped, so it can run before all of them are open,
// and again later.
[[gnu::cold]] void fill_loaded(LuaState& L, Val loaded)
{
    static constexpr char const* names[] = { "string", "table", "math", "os", "io", "coroutine", "debug", "package" };
    Val g = Val::object(Tag::Table, L.globals);
    for (char const* n : names) {
        Val v = raw_get_str(L, g, n);
        if (!v.is_nil())
            (void)raw_set_str(L, loaded, n, v);
    }
}

} // namespace

LuaResult<> open_package(LuaState& L)
{
    static constexpr FnEntry fns[] = { { "loadlib", ll_loadlib }, { "seeall", ll_seeall } };
    auto pkg = new_lib(L, fns);
    if (!pkg)
        return std::unexpected(pkg.error());
    Val loaders = L.new_table();
    // The order is the search order: a preloaded module wins over a file of the same name.
    static constexpr FnEntry searchers[] = {
        { "loader_preload", loader_preload }, { "loader_lua", loader_lua }, { "loader_c", loader_c }, { "loader_croot", loader_croot },
    };
    for (std::size_t i = 0; i < 4; ++i) {
        Val f = new_closure(L, searchers[i].fn, searchers[i].name, { *pkg });
        Table* t = L.gc.table(loaders);
        if (!t)
            return rt_error("loaders table not found");
        // Keys run from 1 to 4 without a gap, because ll_require stops at the first nil.
        if (auto r = L.gc.table_store(loaders.r, *t, Val::number(static_cast<double>(i + 1)), f); !r)
            return r;
    }
    if (auto r = raw_set_str(L, *pkg, "loaders", loaders); !r)
        return r;
    if (auto r = raw_set_str(L, *pkg, "path", L.new_string(path_value("LUA_PATH", kDefaultPath))); !r)
        return r;
    if (auto r = raw_set_str(L, *pkg, "cpath", L.new_string(path_value("LUA_CPATH", kDefaultCPath))); !r)
        return r;
    // Informational for scripts: search_path has its separators and the question mark built in and
    // does not read this string.
    if (auto r = raw_set_str(L, *pkg, "config", L.new_string("/\n;\n?\n!\n-\n")); !r)
        return r;
    Val loaded = L.new_table();
    if (auto r = raw_set_str(L, *pkg, "loaded", loaded); !r)
        return r;
    // The registry and package.loaded name the same table, so an entry added through one is seen
    // through the other.
    if (auto r = raw_set_str(L, Val::object(Tag::Table, L.registry), "_LOADED", loaded); !r)
        return r;
    if (auto r = raw_set_str(L, *pkg, "preload", L.new_table()); !r)
        return r;
    if (auto r = register_global_val(L, "package", *pkg); !r)
        return r;
    if (auto r = register_global_val(L, "module", new_closure(L, ll_module, "module", { *pkg })); !r)
        return r;
    if (auto r = register_global_val(L, "require", new_closure(L, ll_require, "require", { *pkg })); !r)
        return r;
    // Comes after "package" is registered as a global, so the library lists itself too.
    fill_loaded(L, loaded);
    return {};
}

// Enters libraries that were opened after the package library. It goes through the global table,
// since no closure with the upvalue is running, and does nothing when a script has replaced
// package or its loaded field with something other than a table.
LuaResult<> refresh_package_loaded(LuaState& L)
{
    Val pkg = raw_get_str(L, Val::object(Tag::Table, L.globals), "package");
    if (!pkg.is_table())
        return {};
    Val loaded = raw_get_str(L, pkg, "loaded");
    if (loaded.is_table())
        fill_loaded(L, loaded);
    return {};
}

} // namespace brinevm::stdlib
