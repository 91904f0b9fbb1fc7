// The order in which the game's scripts run: the boot values, a new game, a
// loaded game, the change from one warp to another, and the globals a save
// keeps.
#include "quelvara4_script/runtime.h"

#include "brinevm/table.h"

#include "quelvara_base/try.h"

namespace quelvara4_script::runtime {

using brinevm::LuaState;
using brinevm::Tag;
using brinevm::Val;
using engine::Notice;
using engine::NoticeKind;

namespace {

// Globals a warp change clears, so that a warp without its own handler
// does not inherit the previous warp's.
constexpr std::string_view kWarpCallbacks[] = {
    "OnWarpEnter", "OnWarpLeave", "OnWarpObjectHit", "OnMovieFinished", "OnAnimationFinished", "OnDialogFinished",
    "OnDocumentClosed", "OnPuzzleWon",
};

// Runs before a save is opened, so it cannot see restored globals; the diary and inventory scripts
// run after them and can.
constexpr std::string_view kGameEnter = "3D/OnGameEnter.lua";
constexpr std::string_view kDiary = "Diary/Diary.lua";
constexpr std::string_view kInventory = "Inventory/InventoryScripts.lua";

// Wraps a Lua error raised by a table write in the same Stop that a failing handler produces, so
// change_warp has one kind of failure.
Outcome lua_failure(brinevm::LuaError e) { return std::unexpected(Stop(std::move(e))); }

} // namespace

// A missing or broken file gives an empty value and the reading goes on; only failing to create a
// state or to read the global ends it early.
std::expected<BootVars, ScriptError> read_boot_vars(EngineHandle const& engine, std::uint32_t flags)
{
    struct Row {
        std::string_view file;
        std::string_view global;
        // A pointer to member lets one loop fill the four fields of BootVars.
        std::optional<engine::BootValue> BootVars::*field;
    };
    static constexpr Row kRows[] = {
        { "Texts/ApplicationTitle.lua", "applicationTitle", &BootVars::application_title },
        { "texts/BackupPathTemplate.lua", "backupPathTemplate", &BootVars::backup_path_template },
        { "Texts/Version.lua", "versionString", &BootVars::version_string },
        { "Texts/FirstWarpPath.lua", "firstWarpPath", &BootVars::first_warp_path },
    };
    BootVars vars;
    for (Row const& row : kRows) {
        std::string path = engine.borrow()->resolve(row.file);
        // A new state for each file, so a global set by one cannot be read by the next.
        QUELVARA_TRY_ASSIGN(state, GuiState::create(engine, flags));
        // The result is not looked at: if the file did not run, the global is unset and the read
        // below comes back empty.
        state.run_file(path);
        QUELVARA_TRY_ASSIGN(value, state.read(row.global));
        // Must come before the next line, which moves the value away.
        engine.event(Notice::boot_value(std::string(row.global), value));
        vars.*row.field = std::move(value);
    }
    return vars;
}

// Runs the three common scripts in one state and then enters the first warp in that same state, so
// what they define is there for the warp's scripts.
std::expected<Script, ScriptError> new_game(EngineHandle const& engine, ErrorMode mode, std::uint32_t flags,
    std::string_view first_warp, FilePolicy const& policy)
{
    engine.event(Notice::of(NoticeKind::GameStarting));
    QUELVARA_TRY_ASSIGN(script, Script::create(engine, mode, flags, policy));
    script.run_file(kGameEnter);
    script.run_file(kDiary);
    script.run_file(kInventory);
    // The mode is used twice: while the handlers run, and when a Stop from them is turned into
    // this function's result.
    QUELVARA_TRY(stop_to_result(change_warp(script.lua(), engine, first_warp, mode), mode));
    return script;
}

std::expected<Script, ScriptError> load_game(EngineHandle const& engine, ErrorMode mode, std::uint32_t flags,
    std::string_view save_name, std::string_view first_warp, FilePolicy const& policy)
{
    engine.event(Notice::of(NoticeKind::GameStarting));
    QUELVARA_TRY_ASSIGN(script, Script::create(engine, mode, flags, policy));
    script.run_file(kGameEnter);
    // Opened after the game-enter script, so a global that both set ends up with the save's value.
    engine::SaveOpening opening = engine.borrow()->open_save(save_name);
    std::string warp;
    switch (opening.kind) {
    case engine::SaveOpening::Kind::Missing: warp = std::string(first_warp); break;
    // Returns early with a usable script, but without diary, inventory or warp; the caller gets no
    // error to tell it so.
    case engine::SaveOpening::Kind::Unreadable: return script;
    case engine::SaveOpening::Kind::Globals:
        for (auto const& [name, value] : opening.globals)
            QUELVARA_TRY(script.set_global(name, value));
        // Asks for the warp only once the globals are set; in this case first_warp is ignored.
        warp = engine.borrow()->restore_save();
        break;
    }
    script.run_file(kDiary);
    script.run_file(kInventory);
    QUELVARA_TRY(stop_to_result(change_warp(script.lua(), engine, warp, mode), mode));
    return script;
}

// Leaves the old scene, if there is one, and enters the new one. The first failure returned by a
// handler or table write ends the change at that step, with nothing undone: a failing OnWarpLeave
// returns before leave_scene, a failing queued callback after enter_scene.
Outcome change_warp(LuaState& L, EngineHandle const& engine, std::string_view path, ErrorMode mode)
{
    // One spelling for the scene, both file names and warpName: "Z//B" becomes "Z/B", which gives
    // Z/B.xml and Z/B.lua.
    std::string warp = normalise_path(path);
    engine.event(Notice::of(NoticeKind::EnteringWarp, warp));
    if (engine.borrow()->has_scene()) {
        if (auto left = execute(L, engine, "OnWarpLeave", {}, mode); !left)
            return left;
        engine.borrow()->leave_scene();
        // Taken after OnWarpLeave so that the autosave holds what it changed. warpName still names
        // the old warp at this point.
        auto globals = save_walk(L);
        if (!globals)
            return std::unexpected(Stop(std::move(globals.error())));
        engine.borrow()->save_game(kAutosave, *globals);
    }
    engine.borrow()->enter_scene(warp);
    // The queue is moved to a local first, so the engine is not borrowed while the callbacks run.
    auto callbacks = engine.borrow()->take_callbacks();
    for (auto const& cb : callbacks) {
        if (auto ran = execute(L, engine, cb.name, cb.args, mode); !ran)
            return ran;
    }
    Val globals = Val::object(Tag::Table, L.globals);
    // Writes nil over each handler name. This has to follow the queued callbacks, which belong to
    // the old warp, and precede the new warp's file, whose definitions it would otherwise wipe
    // out.
    for (std::string_view name : kWarpCallbacks) {
        if (auto cleared = L.settable(globals, L.new_string(name), Val()); !cleared)
            return lua_failure(std::move(cleared.error()));
    }
    engine.borrow()->load_scene_xml(with_extension(warp, "xml"));
    // Set before the file runs, so both its top-level code and OnWarpEnter can read it.
    if (auto named = L.settable(globals, L.new_string("warpName"), L.new_string(warp)); !named)
        return lua_failure(std::move(named.error()));
    // The outcome is not checked: a warp without a script file is still entered, and OnWarpEnter
    // is then reported as missing.
    run_file(L, engine, with_extension(warp, "lua"));
    return execute(L, engine, "OnWarpEnter", {}, mode);
}

// Collects the globals that have a string key and a boolean, number or text value. The order is
// that of the Lua table, so callers should not count on it.
std::expected<std::vector<engine::SavedGlobal>, ScriptError> save_walk(LuaState& L)
{
    using engine::SavedValue;
    std::vector<engine::SavedGlobal> out;
    Val globals = Val::object(Tag::Table, L.globals);
    Val key;
    Val value;
    for (;;) {
        // Looked up again on each step rather than held across the loop.
        brinevm::Table* t = L.gc.table(globals);
        if (!t)
            return std::unexpected(ScriptError::state("globals not found"));
        // The key is both input and output: nil starts the walk, and each later call continues
        // from the key it is given. It must therefore stay unchanged in the loop body.
        auto more = t->next(key, value);
        if (!more)
            return std::unexpected(ScriptError::state(more.error().fmt()));
        if (!*more)
            break;
        // A number key has no name to save under; turning 7 into "7" could also clash with a real
        // global of that name.
        if (!key.is_string())
            continue;
        std::string name(L.string_bytes(key));
        switch (value.tag) {
        case Tag::Boolean: out.push_back({ std::move(name), SavedValue::of_bool(value.b != 0) }); break;
        case Tag::Number: out.push_back({ std::move(name), SavedValue::of_number(value.n) }); break;
        case Tag::String: out.push_back({ std::move(name), SavedValue::of_text(std::string(L.string_bytes(value))) }); break;
        // Tables, functions and other kinds are left out without an error.
        default: break;
        }
    }
    return out;
}

} // namespace quelvara4_script::runtime
