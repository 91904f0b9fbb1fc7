// The interface through which game 5's scripts and game manager act on the
// stage: its 11 operations, the calls the Qvl_ functions make, the requests
// and the events; and `number_text`, the one text form of script numbers.
#pragma once

#include "quelvara4_data/xml.h"
#include "quelvara_base/borrow_cell.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara5_script::engine {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Values and call types

// One Qvl_ function; the number is its registration index.
enum class Binding : std::uint8_t {
    VideoPlay, AddressGo, SpritePlay, SpritePlayRebound, SpriteStop, SpriteGetFrame, SpriteRandomize,
    SpriteSetPriority, PersistantSpritePlay, PersistantSpriteStop, PersistantSpriteStopAll, CameraLimitYaw,
    CameraLimitPitch, CameraLookAt, CameraSetFov, CameraActivateFx, DialogPlay, DisplayGetScreenSize, MusicPlay,
    MusicStop, MusicStopAll, MusicFade, SoundPlay, SoundStop, TimerCreate, TimerDestroy, TimerClearAll,
    TimerSetDuration, InitChapter, PuzzlePokerStart, TerminateDialog, ExamineItem, GameOver, Save, Load,
    TerminateGame, PrintStack, PrintVars, PrintMessage,
};
inline constexpr std::size_t kBindingCount = 39;

// The script name of a binding ("Qvl_Video_Play"); out-of-range values give
// "Qvl_PrintMessage".
std::string_view binding_name(Binding binding);

// A script value as the engine sees it. Strings are the script's bytes.
struct Value {
    enum class Kind : std::uint8_t { Nil, Bool, Num, Str, Other };
    Kind kind = Kind::Nil;
    bool boolean = false;
    double number = 0;
    std::string text; // Str: the bytes; Other: the type word ("table", "function", "thread", "userdata")

    static Value nil() { return {}; }
    static Value of_bool(bool b) { Value v; v.kind = Kind::Bool; v.boolean = b; return v; }
    static Value num(double n) { Value v; v.kind = Kind::Num; v.number = n; return v; }
    static Value str(std::string s) { Value v; v.kind = Kind::Str; v.text = std::move(s); return v; }
    static Value other(std::string type) { Value v; v.kind = Kind::Other; v.text = std::move(type); return v; }

    // The trace text: nil, true, 42, "quoted", {...}, function: ?
    std::string trace() const;
    friend bool operator==(Value const&, Value const&) = default;
};

// The text of a script number: at most 14 significant digits, integral
// values below 1e14 as integers, a three-digit exponent ("1e+014"), "nan",
// "inf", "-inf".
std::string number_text(double x);

enum class Fx : std::uint8_t { NoFx = 0, Centring = 1, ZoomAndFade = 2 };
enum class PlayType : std::uint8_t { Stay = 0, Stop = 1, Loop = 3 };

struct Limit {
    bool range = false; // false: no limit
    float min = 0;
    float max = 0;
    friend bool operator==(Limit const&, Limit const&) = default;
};

struct CameraFx {
    bool boat = false; // false: no effect
    float x = 0, y = 0, z = 0;
    friend bool operator==(CameraFx const&, CameraFx const&) = default;
};

// ---------------------------------------------------------------------------
// Calls: one performed Qvl_ function each

namespace calls {
struct VideoPlay { std::string name; std::optional<std::array<std::int32_t, 4>> rect; bool operator==(VideoPlay const&) const = default; };
struct AddressGo { std::string scene; std::int32_t view = 0; Fx fx = Fx::NoFx; bool operator==(AddressGo const&) const = default; };
struct SpritePlay { std::string object, animation; PlayType play = PlayType::Stay; std::int32_t priority = 0; bool operator==(SpritePlay const&) const = default; };
struct SpritePlayRebound { std::string object, animation; bool looped = false; std::int32_t priority = 0, first = 0, last = 0; bool operator==(SpritePlayRebound const&) const = default; };
struct SpriteStop { std::string object; bool operator==(SpriteStop const&) const = default; };
struct SpriteGetFrame { std::string object, animation; bool operator==(SpriteGetFrame const&) const = default; };
struct SpriteRandomize { std::string object; float tick1 = 0, tick2 = 0; bool operator==(SpriteRandomize const&) const = default; };
struct SpriteSetPriority { std::string object; std::int32_t priority = 0; bool operator==(SpriteSetPriority const&) const = default; };
struct PersistantSpritePlay { std::string object; std::int32_t priority = 0; bool operator==(PersistantSpritePlay const&) const = default; };
struct PersistantSpriteStop { std::string object; bool operator==(PersistantSpriteStop const&) const = default; };
struct PersistantSpriteStopAll { bool operator==(PersistantSpriteStopAll const&) const = default; };
struct CameraLimitYaw { Limit limit; bool operator==(CameraLimitYaw const&) const = default; };
struct CameraLimitPitch { Limit limit; bool operator==(CameraLimitPitch const&) const = default; };
struct CameraLookAt { float pitch = 0, yaw = 0; bool animated = false; bool operator==(CameraLookAt const&) const = default; };
struct CameraSetFov { float degrees = 0, radians = 0; bool operator==(CameraSetFov const&) const = default; };
struct CameraActivateFx { CameraFx fx; bool operator==(CameraActivateFx const&) const = default; };
struct DialogPlay { std::int32_t number = 0; bool operator==(DialogPlay const&) const = default; };
struct DisplayGetScreenSize { bool operator==(DisplayGetScreenSize const&) const = default; };
struct MusicPlay { std::string playlist; std::int32_t channel = 0; bool operator==(MusicPlay const&) const = default; };
struct MusicStop { std::int32_t channel = 0; float fade = 0; bool operator==(MusicStop const&) const = default; };
struct MusicStopAll { float fade = 0; bool operator==(MusicStopAll const&) const = default; };
struct MusicFade { std::int32_t channel = 0; float volume = 0, time = 0; bool operator==(MusicFade const&) const = default; };
struct SoundPlay { std::string name, path; float volume = 1; bool operator==(SoundPlay const&) const = default; };
struct SoundStop { std::string name, path; bool operator==(SoundStop const&) const = default; };
struct TimerCreate { std::string name; double duration = 0; std::int32_t repeat = -1; bool operator==(TimerCreate const&) const = default; };
struct TimerDestroy { std::string name; bool operator==(TimerDestroy const&) const = default; };
struct TimerClearAll { bool operator==(TimerClearAll const&) const = default; };
struct TimerSetDuration { std::string name; double duration = 0; bool operator==(TimerSetDuration const&) const = default; };
struct InitChapter { std::uint32_t chapter = 0; bool operator==(InitChapter const&) const = default; };
struct PuzzlePokerStart { bool operator==(PuzzlePokerStart const&) const = default; };
struct TerminateDialog { bool operator==(TerminateDialog const&) const = default; };
struct ExamineItem { std::string object; bool operator==(ExamineItem const&) const = default; };
struct GameOver { std::string name; bool operator==(GameOver const&) const = default; };
struct Save { bool operator==(Save const&) const = default; };
struct Load { bool operator==(Load const&) const = default; };
struct TerminateGame { bool operator==(TerminateGame const&) const = default; };
struct Print { Binding binding = Binding::PrintMessage; std::vector<Value> args; bool operator==(Print const&) const = default; };
} // namespace calls

// The variant index is the call's number.
using Call = std::variant<calls::VideoPlay, calls::AddressGo, calls::SpritePlay, calls::SpritePlayRebound,
    calls::SpriteStop, calls::SpriteGetFrame, calls::SpriteRandomize, calls::SpriteSetPriority,
    calls::PersistantSpritePlay, calls::PersistantSpriteStop, calls::PersistantSpriteStopAll, calls::CameraLimitYaw,
    calls::CameraLimitPitch, calls::CameraLookAt, calls::CameraSetFov, calls::CameraActivateFx, calls::DialogPlay,
    calls::DisplayGetScreenSize, calls::MusicPlay, calls::MusicStop, calls::MusicStopAll, calls::MusicFade,
    calls::SoundPlay, calls::SoundStop, calls::TimerCreate, calls::TimerDestroy, calls::TimerClearAll,
    calls::TimerSetDuration, calls::InitChapter, calls::PuzzlePokerStart, calls::TerminateDialog, calls::ExamineItem,
    calls::GameOver, calls::Save, calls::Load, calls::TerminateGame, calls::Print>;

// What the stage answers to a call: nothing, wait for the action's end, or
// numbers handed back to the script.
struct Answer {
    enum class Kind : std::uint8_t { Nothing, Wait, Numbers };
    Kind kind = Kind::Nothing;
    std::vector<double> numbers;

    static Answer nothing() { return {}; }
    static Answer wait() { return { Kind::Wait, {} }; }
    static Answer values(std::vector<double> n) { return { Kind::Numbers, std::move(n) }; }
};

// ---------------------------------------------------------------------------
// Requests and events

namespace requests {
struct LoadView { std::string scene; std::int32_t view = 0; bool operator==(LoadView const&) const = default; };
struct TransitionFov { float radians = 0, fade = 0; bool operator==(TransitionFov const&) const = default; };
struct TransitionEnd { bool operator==(TransitionEnd const&) const = default; };
struct DeleteAutosave { bool operator==(DeleteAutosave const&) const = default; };
struct GameEnded { bool operator==(GameEnded const&) const = default; };
struct GameReset { bool operator==(GameReset const&) const = default; };
struct SubjectMenu { std::string character; bool operator==(SubjectMenu const&) const = default; };
} // namespace requests
using Request = std::variant<requests::LoadView, requests::TransitionFov, requests::TransitionEnd,
    requests::DeleteAutosave, requests::GameEnded, requests::GameReset, requests::SubjectMenu>;

// Where a script error happened.
struct ErrorSite {
    enum class Kind : std::uint8_t { Load, File, String };
    Kind kind = Kind::String;
    std::string text; // the script path, the snippet, or a fixed name
    friend bool operator==(ErrorSite const&, ErrorSite const&) = default;
};

// Texts in events are borrowed for the call; keep a copy to keep them.
namespace events {
struct Resuming { std::string_view source; };
struct Finished { std::string_view source; };
struct ScriptMissing { std::string_view path; };
struct CallTrace { std::span<const Value> args; Binding binding; };
struct BindingMessage { Binding binding; std::string_view text; };
struct ScriptFailed { ErrorSite const& site; std::string_view message; };
struct Log { std::string_view text; };
} // namespace events
using Event = std::variant<events::Resuming, events::Finished, events::ScriptMissing, events::CallTrace,
    events::BindingMessage, events::ScriptFailed, events::Log>;

// ---------------------------------------------------------------------------
// The engine interface

class Engine {
public:
    virtual ~Engine() = default;
    // A script file by the path the scripts name it ("./datas/scripts/x.lua").
    virtual std::optional<Bytes> read_script(std::string_view path) = 0;
    virtual Answer call(Call const& call) = 0;
    // Performs a request; false when it could not be done (only a LoadView
    // of a view that does not load answers false, and the game manager then
    // stays where it was).
    virtual bool request(Request const& request) = 0;
    // Records or shows an event; may not touch the script side.
    virtual void event(Event const& event) = 0;
    virtual std::vector<quelvara4_data::xml::Element> save_sections() = 0;
    virtual void load_sections(quelvara4_data::xml::Element const& root) = 0;
    virtual bool write_save(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
    virtual std::optional<Bytes> read_save(std::string_view name) = 0;
    virtual std::uint32_t centring_start() = 0;
    virtual bool camera_step(float dt) = 0;
    virtual void camera_restore(std::uint32_t kept) = 0;
};

// A stage with nothing in it: no scripts, no saves, every call answered with
// nothing. The base of headless stand-ins that override what they need.
class NullEngine : public Engine {
public:
    std::optional<Bytes> read_script(std::string_view) override { return std::nullopt; }
    Answer call(Call const&) override { return Answer::nothing(); }
    bool request(Request const&) override { return true; }
    void event(Event const&) override { }
    std::vector<quelvara4_data::xml::Element> save_sections() override { return {}; }
    void load_sections(quelvara4_data::xml::Element const&) override { }
    bool write_save(std::string_view, std::span<const std::uint8_t>) override { return false; }
    std::optional<Bytes> read_save(std::string_view) override { return std::nullopt; }
    std::uint32_t centring_start() override { return 0; }
    bool camera_step(float) override { return true; }
    void camera_restore(std::uint32_t) override { }
};

// A shared handle on the stage. Each operation borrows it for its own length;
// a call made while another one runs is a fault of the caller, which the
// handle reports (and stops on in debug builds).
class EngineHandle : public quelvara_base::BorrowCell<Engine> {
public:
    EngineHandle() = default;
    explicit EngineHandle(std::shared_ptr<Engine> engine) : BorrowCell(std::move(engine), "quelvara5_script::engine") { }

    // Shorthands that borrow for one operation.
    void event(Event const& e) const { borrow()->event(e); }
    void log(std::string_view text) const { event(events::Log { text }); }
    void failed(ErrorSite const& site, std::string_view message) const { event(events::ScriptFailed { site, message }); }
};

} // namespace quelvara5_script::engine
