// The interface through which the 3D edition's Lua scripts act on the game
// (13 operations), the values that cross it, and the handle that lends the
// engine to one operation at a time.
#pragma once

#include "quelvara_base/borrow_cell.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_script::tolua {
enum class Binding : std::uint8_t;
}

namespace quelvara4_script::engine {

// A script string: the script's own bytes (the game's single-byte code page).
using Bytes = std::string;

// ---------------------------------------------------------------------------
// Values

// An argument of a queued callback.
struct Value {
    enum class Kind : std::uint8_t { Text, Number, Bool };
    Kind kind = Kind::Text;
    Bytes text;
    double number = 0;
    bool flag = false;

    static Value of_text(Bytes t) { Value v; v.text = std::move(t); return v; }
    static Value of_number(double n) { Value v; v.kind = Kind::Number; v.number = n; return v; }
    static Value of_bool(bool b) { Value v; v.kind = Kind::Bool; v.flag = b; return v; }
    friend bool operator==(Value const&, Value const&) = default;
};

// One converted argument of a binding call.
struct Arg {
    enum class Kind : std::uint8_t { Text, Number, Flag, Object };
    Kind kind = Kind::Text;
    std::optional<Bytes> text; // Text: none for an absent text
    double number = 0;
    bool flag = false;

    static Arg of_text(std::optional<Bytes> t) { Arg a; a.text = std::move(t); return a; }
    static Arg of_number(double n) { Arg a; a.kind = Kind::Number; a.number = n; return a; }
    static Arg of_flag(bool b) { Arg a; a.kind = Kind::Flag; a.flag = b; return a; }
    static Arg object() { Arg a; a.kind = Kind::Object; return a; }
    friend bool operator==(Arg const&, Arg const&) = default;
};

// A binding call: which of the 54 entries matched, and its arguments.
struct Call {
    tolua::Binding binding {};
    std::vector<Arg> args;

    // The first argument when it is present text.
    std::optional<Bytes> str() const;
    friend bool operator==(Call const&, Call const&) = default;
};

// What the engine answers a call.
struct Reply {
    enum class Kind : std::uint8_t { None, Bool, Number, Warp };
    Kind kind = Kind::None;
    bool flag = false;
    double number = 0;

    static Reply none() { return {}; }
    static Reply of_bool(bool b) { Reply r; r.kind = Kind::Bool; r.flag = b; return r; }
    static Reply of_number(double n) { Reply r; r.kind = Kind::Number; r.number = n; return r; }
    static Reply warp() { Reply r; r.kind = Kind::Warp; return r; }
    friend bool operator==(Reply const&, Reply const&) = default;
};

// A global written into a save.
struct SavedValue {
    enum class Kind : std::uint8_t { Bool, Number, Text };
    Kind kind = Kind::Bool;
    bool flag = false;
    double number = 0;
    Bytes text;

    static SavedValue of_bool(bool b) { SavedValue v; v.flag = b; return v; }
    static SavedValue of_number(double n) { SavedValue v; v.kind = Kind::Number; v.number = n; return v; }
    static SavedValue of_text(Bytes t) { SavedValue v; v.kind = Kind::Text; v.text = std::move(t); return v; }
    // "1"/"0", the shortest decimal form of the number, or the bytes.
    std::string text_form() const;
    friend bool operator==(SavedValue const&, SavedValue const&) = default;
};

struct SavedGlobal {
    Bytes name;
    SavedValue value;
    friend bool operator==(SavedGlobal const&, SavedGlobal const&) = default;
};

// A global read back from a save.
struct LoadedValue {
    enum class Kind : std::uint8_t { Bool, Number, Text, Nil };
    Kind kind = Kind::Nil;
    bool flag = false;
    double number = 0;
    Bytes text;

    static LoadedValue of_bool(bool b) { LoadedValue v; v.kind = Kind::Bool; v.flag = b; return v; }
    static LoadedValue of_number(double n) { LoadedValue v; v.kind = Kind::Number; v.number = n; return v; }
    static LoadedValue of_text(Bytes t) { LoadedValue v; v.kind = Kind::Text; v.text = std::move(t); return v; }
    static LoadedValue nil() { return {}; }
    friend bool operator==(LoadedValue const&, LoadedValue const&) = default;
};

// What opening a save found.
struct SaveOpening {
    enum class Kind : std::uint8_t { Missing, Unreadable, Globals };
    Kind kind = Kind::Missing;
    std::vector<std::pair<Bytes, LoadedValue>> globals; // Globals, in file order
};

// A global read from a GUI or boot file's state.
struct BootValue {
    enum class Kind : std::uint8_t { Number, Bool, Text, Other };
    Kind kind = Kind::Other;
    double number = 0;
    bool flag = false;
    std::string text; // Text: the bytes; Other: the type name

    static BootValue of_number(double n) { BootValue v; v.kind = Kind::Number; v.number = n; return v; }
    static BootValue of_bool(bool b) { BootValue v; v.kind = Kind::Bool; v.flag = b; return v; }
    static BootValue of_text(Bytes t) { BootValue v; v.kind = Kind::Text; v.text = std::move(t); return v; }
    static BootValue other(std::string type) { BootValue v; v.text = std::move(type); return v; }
    friend bool operator==(BootValue const&, BootValue const&) = default;
};

// Key of a GUI constructor's table entry.
struct GuiKey {
    enum class Kind : std::uint8_t { Number, Name, Other };
    Kind kind = Kind::Number;
    double number = 0;
    std::string text; // Name: the bytes; Other: the type name

    static GuiKey of_number(double n) { GuiKey k; k.number = n; return k; }
    static GuiKey name(Bytes b) { GuiKey k; k.kind = Kind::Name; k.text = std::move(b); return k; }
    static GuiKey other(std::string t) { GuiKey k; k.kind = Kind::Other; k.text = std::move(t); return k; }
    friend bool operator==(GuiKey const&, GuiKey const&) = default;
};

struct GuiValue;
using GuiEntries = std::vector<std::pair<GuiKey, GuiValue>>;

// Value of a GUI constructor's table entry.
struct GuiValue {
    enum class Kind : std::uint8_t { Nil, Bool, Number, Text, Object, Table, Other };
    Kind kind = Kind::Nil;
    bool flag = false;
    double number = 0;
    std::string text;     // Text: the bytes; Other: the type name
    std::uint64_t id = 0; // Object
    GuiEntries table;     // Table

    static GuiValue of_bool(bool b) { GuiValue v; v.kind = Kind::Bool; v.flag = b; return v; }
    static GuiValue of_number(double n) { GuiValue v; v.kind = Kind::Number; v.number = n; return v; }
    static GuiValue of_text(Bytes t) { GuiValue v; v.kind = Kind::Text; v.text = std::move(t); return v; }
    static GuiValue object(std::uint64_t id) { GuiValue v; v.kind = Kind::Object; v.id = id; return v; }
    static GuiValue of_table(GuiEntries e) { GuiValue v; v.kind = Kind::Table; v.table = std::move(e); return v; }
    static GuiValue other(std::string t) { GuiValue v; v.kind = Kind::Other; v.text = std::move(t); return v; }
    friend bool operator==(GuiValue const&, GuiValue const&) = default;
};

// ---------------------------------------------------------------------------
// What the runtime reports

enum class NoticeKind : std::uint8_t {
    LoadFailed = 0,      // file, message
    FileFailed = 1,      // file, message
    CallbackFailed = 2,  // function, message
    FileStarted = 3,     // file
    FileMissing = 4,     // file
    EngineReport = 5,    // name, message: raised by engines, never by the runtime
    CallbackStarted = 6, // function, arguments
    FunctionMissing = 7, // function
    GameStarting = 8,
    EnteringWarp = 9,    // normalised warp path
    BootValueRead = 10,  // global, value
};

struct Notice {
    NoticeKind kind = NoticeKind::GameStarting;
    std::string name;  // the file, function, warp path or global
    std::string message;
    std::vector<Value> args;        // CallbackStarted
    std::optional<BootValue> value; // BootValueRead
    std::string file;               // CallbackFailed: the script file that made the function, when a file did

    static Notice of(NoticeKind kind, std::string name = {}, std::string message = {})
    {
        Notice n;
        n.kind = kind;
        n.name = std::move(name);
        n.message = std::move(message);
        return n;
    }
    static Notice callback_started(std::string function, std::vector<Value> args)
    {
        Notice n = of(NoticeKind::CallbackStarted, std::move(function));
        n.args = std::move(args);
        return n;
    }
    static Notice boot_value(std::string global, std::optional<BootValue> value)
    {
        Notice n = of(NoticeKind::BootValueRead, std::move(global));
        n.value = std::move(value);
        return n;
    }

    // The debug form: LoadFailed("file", "message"), GameStarting, ...
    std::string describe() const;
    friend bool operator==(Notice const&, Notice const&) = default;
};

std::string_view notice_name(NoticeKind kind);

// A callback the engine queued: a global function's name and its arguments.
struct Callback {
    std::string name;
    std::vector<Value> args;
    friend bool operator==(Callback const&, Callback const&) = default;
};

// ---------------------------------------------------------------------------
// The interface

// Implemented by the game object, the GUI tree builder and the ending
// reader. Operations an implementation has no use for keep the neutral
// answers below.
class Engine {
public:
    virtual ~Engine() = default;
    virtual Reply call(Call const&) { return Reply::none(); }
    virtual std::optional<Bytes> read_script(std::string_view) { return std::nullopt; }
    virtual std::string resolve(std::string_view path) { return std::string(path); }
    virtual bool has_scene() { return false; }
    virtual void leave_scene() { }
    virtual void save_game(std::string_view, std::vector<SavedGlobal> const&) { }
    virtual SaveOpening open_save(std::string_view) { return {}; }
    virtual std::string restore_save() { return {}; }
    virtual void enter_scene(std::string_view) { }
    virtual void load_scene_xml(std::string_view) { }
    virtual std::uint64_t gui_layout(std::string_view, std::optional<GuiEntries> const&) { return 0; }
    virtual void event(Notice const&) { }
    virtual std::vector<Callback> take_callbacks() { return {}; }
};

// The shared engine cell. Copies share the engine; `borrow` lends it for one
// operation and catches a second borrow while the first one lasts (a debug
// build stops there; a release build logs and counts it).
class EngineHandle : public quelvara_base::BorrowCell<Engine> {
public:
    EngineHandle() = default;
    explicit EngineHandle(std::shared_ptr<Engine> engine) : BorrowCell(std::move(engine), "quelvara4_script::engine") { }
    explicit EngineHandle(BorrowCell<Engine> cell) : BorrowCell(std::move(cell)) { }

    void event(Notice const& notice) const { borrow()->event(notice); }
};

} // namespace quelvara4_script::engine
