// A recording stage for the script side's tests: scripts from a map, every
// call, request and event written down as a line, answers set per call kind.
#pragma once

#include "quelvara5_script/engine.h"
#include "quelvara5_script/save.h"
#include "quelvara5_script/script.h"

#include "brinevm/stdlib/lib.h"

#include "quelvara_base/testing/quelvara_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace quelvara5_script_test {

namespace engine = quelvara5_script::engine;
namespace script = quelvara5_script::script;

// Lets tests run scripts against an in-memory stage and then compare what was recorded. A Script
// or game manager reaches FakeEngine through an EngineHandle, while the test keeps a shared
// pointer to the same object. Tests fill the maps and switches first, run code, then read the
// recordings. Requests and events also become text lines in one shared log, so their relative
// order can be checked. Fixture wires a Script to a new fake, and the helpers at the end check
// save bytes and print values in failure messages.
inline std::string site_text(engine::ErrorSite const& s)
{
    char const* kind = s.kind == engine::ErrorSite::Kind::Load ? "Load" : s.kind == engine::ErrorSite::Kind::File ? "File" : "String";
    return std::string(kind) + "(" + s.text + ")";
}

// Nothing here clears itself: a test that wants just the effects of its next step must clear the
// recordings first. Each request goes into both requests and log, so clearing one leaves the other
// filled.
class FakeEngine final : public engine::Engine {
public:
    std::map<std::string, std::string> scripts;           // path -> text
    std::map<std::string, std::vector<std::uint8_t>> saves; // name -> bytes
    std::vector<engine::Call> calls;
    std::vector<engine::Request> requests;
    std::vector<std::string> log;  // events and requests as lines, in order
    std::vector<std::string> asked; // script paths asked for
    // May stay empty, in which case calls get Answer::nothing(). It is not consulted for
    // DisplayGetScreenSize.
    std::function<engine::Answer(engine::Call const&)> answer;
    std::vector<quelvara4_data::xml::Element> sections;
    bool refuse_writes = false;
    // Runs parallel to written: entry i of both belongs to the same write. Two saves to "autoslot"
    // give two entries here but one in saves, which holds the later bytes.
    std::vector<std::string> writes; // save names written, in order
    std::vector<std::vector<std::uint8_t>> written; // their bytes
    // Handed out by centring_start; a caller that gives it back shows up in the log as
    // "camera_restore 7".
    std::uint32_t centring_value = 7;
    // How many camera_step calls answer false before the first true: with 3, the fourth call is
    // the first to return true.
    int camera_steps_left = 0;
    bool keep_traces = false;

    std::optional<engine::Bytes> read_script(std::string_view path) override
    {
        // Noted before the lookup, so paths of missing scripts are listed too.
        asked.emplace_back(path);
        auto it = scripts.find(std::string(path));
        if (it == scripts.end())
            return std::nullopt;
        return engine::Bytes(it->second.begin(), it->second.end());
    }
    engine::Answer call(engine::Call const& c) override
    {
        calls.push_back(c);
        // Answered here with a fixed size, so a test's own answer function need not handle it. The
        // call has already been recorded above.
        if (std::holds_alternative<engine::calls::DisplayGetScreenSize>(c))
            return engine::Answer::values({ 1024, 576 });
        return answer ? answer(c) : engine::Answer::nothing();
    }
    // The request is still recorded when its scene is listed here; just the result turns false.
    std::set<std::string> broken_views; // scenes whose LoadView fails
    bool request(engine::Request const& r) override
    {
        requests.push_back(r);
        log.push_back("request " + request_text(r));
        if (auto const* load = std::get_if<engine::requests::LoadView>(&r))
            return !broken_views.contains(load->scene);
        return true;
    }
    void event(engine::Event const& e) override
    {
        using namespace engine::events;
        // The last branch takes every event kind not named before it and reads its text member, so
        // a new kind without one fails to compile.
        std::string line = std::visit(
            [&](auto const& ev) -> std::string {
                using T = std::decay_t<decltype(ev)>;
                if constexpr (std::is_same_v<T, Resuming>)
                    return "Resuming " + std::string(ev.source);
                else if constexpr (std::is_same_v<T, Finished>)
                    return "Finished " + std::string(ev.source);
                else if constexpr (std::is_same_v<T, ScriptMissing>)
                    return "ScriptMissing " + std::string(ev.path);
                else if constexpr (std::is_same_v<T, CallTrace>) {
                    std::string t = "CallTrace " + std::string(engine::binding_name(ev.binding)) + "(";
                    for (std::size_t i = 0; i < ev.args.size(); ++i)
                        t += (i ? ", " : "") + ev.args[i].trace();
                    return t + ")";
                } else if constexpr (std::is_same_v<T, BindingMessage>)
                    return "BindingMessage " + std::string(ev.text);
                else if constexpr (std::is_same_v<T, ScriptFailed>)
                    return "ScriptFailed " + site_text(ev.site) + ": " + std::string(ev.message);
                else
                    return "Log " + std::string(ev.text);
            },
            e);
        // Traces are dropped unless asked for, so exact comparisons of the log need not list every
        // binding call.
        if (!keep_traces && line.starts_with("CallTrace "))
            return;
        log.push_back(std::move(line));
    }
    std::vector<quelvara4_data::xml::Element> save_sections() override { return sections; }
    void load_sections(quelvara4_data::xml::Element const&) override { log.push_back("load_sections"); }
    bool write_save(std::string_view name, std::span<const std::uint8_t> bytes) override
    {
        // A refused write leaves no trace in writes, written or saves.
        if (refuse_writes)
            return false;
        writes.emplace_back(name);
        written.emplace_back(bytes.begin(), bytes.end());
        saves[std::string(name)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        return true;
    }
    std::optional<engine::Bytes> read_save(std::string_view name) override
    {
        auto it = saves.find(std::string(name));
        if (it == saves.end())
            return std::nullopt;
        return it->second;
    }
    std::uint32_t centring_start() override
    {
        log.push_back("centring_start");
        return centring_value;
    }
    // The decrement happens on every call, so once the count is used up the answer stays true
    // until a test sets it again.
    bool camera_step(float) override { return camera_steps_left-- <= 0; }
    void camera_restore(std::uint32_t kept) override { log.push_back("camera_restore " + std::to_string(kept)); }

    // Static, so tests can turn the requests vector into the same text the log holds, without the
    // log's "request " prefix.
    static std::string request_text(engine::Request const& r)
    {
        using namespace engine::requests;
        return std::visit(
            [](auto const& q) -> std::string {
                using T = std::decay_t<decltype(q)>;
                if constexpr (std::is_same_v<T, LoadView>)
                    return "LoadView " + q.scene + " " + std::to_string(q.view);
                else if constexpr (std::is_same_v<T, TransitionFov>)
                    return "TransitionFov " + engine::number_text(q.radians) + " " + engine::number_text(q.fade);
                else if constexpr (std::is_same_v<T, TransitionEnd>)
                    return "TransitionEnd";
                else if constexpr (std::is_same_v<T, DeleteAutosave>)
                    return "DeleteAutosave";
                else if constexpr (std::is_same_v<T, GameEnded>)
                    return "GameEnded";
                else if constexpr (std::is_same_v<T, GameReset>)
                    return "GameReset";
                else
                    return "SubjectMenu " + q.character;
            },
            r);
    }
};

// A state over a fresh fake engine.
struct Fixture {
    // Members are initialised in this order, and each needs the one before it: the handle takes
    // the fake, the script takes the handle.
    std::shared_ptr<FakeEngine> fake = std::make_shared<FakeEngine>();
    engine::EngineHandle handle { fake };
    script::Script s = make(handle);

    static script::Script make(engine::EngineHandle h)
    {
        auto made = script::Script::create(std::move(h));
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }

    // Runs a snippet for one value.
    engine::Value eval(std::string const& code)
    {
        auto r = s.one_shot(code, std::nullopt, 1);
        EXPECT_TRUE(r.has_value()) << code << ": " << (r ? "" : r.error());
        // Nil keeps the test running after the failure has been recorded with the snippet and its
        // error.
        return r ? r->front() : engine::Value::nil();
    }
    std::string error_of(std::string const& code)
    {
        auto r = s.one_shot(code, std::nullopt, 1);
        // A snippet that unexpectedly succeeds yields "no error", which then shows up in the
        // caller's comparison.
        return r ? std::string("no error") : r.error();
    }
    // Runs a snippet as a task to its first stop.
    script::Outcome run_task(std::string const& code)
    {
        auto t = s.chunk_task(code);
        EXPECT_TRUE(t.has_value());
        if (!t)
            return script::Outcome::error("no task");
        // The task is local to this call, so a test that must resume it again has to use
        // chunk_task itself.
        return s.resume(*t, {});
    }
};

// A saved file's bytes checked by xmllint.
inline void expect_well_formed(std::span<const std::uint8_t> bytes)
{
    // A missing tool counts as a failure, not a skip, so the check cannot pass without having run.
    if (!quelvara_testing::have_tool("xmllint")) {
        ADD_FAILURE() << "xmllint is missing";
        return;
    }
    quelvara_testing::TempDir dir;
    auto path = dir / "save.xml";
    quelvara_testing::write_file(path, bytes);
    // Sending stderr to stdout puts xmllint's complaint into r.out, which the failure message
    // prints.
    auto r = quelvara_testing::run("xmllint --noout " + quelvara_testing::shell_quote(path.string()) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
}

inline std::string text_of(std::vector<std::uint8_t> const& b) { return std::string(b.begin(), b.end()); }

} // namespace quelvara5_script_test

namespace quelvara5_script::script {
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of
// Outcome, not in the test's.
inline void PrintTo(Outcome const& o, std::ostream* os)
{
    *os << "Outcome{" << static_cast<int>(o.kind) << " scene=" << o.scene << " view=" << o.view << " fx=" << static_cast<int>(o.fx)
        << " binding=" << static_cast<int>(o.binding) << " message=" << o.message << "}";
}
} // namespace quelvara5_script::script
namespace quelvara5_script::engine {
inline void PrintTo(Value const& v, std::ostream* os) { *os << v.trace(); }
} // namespace quelvara5_script::engine
