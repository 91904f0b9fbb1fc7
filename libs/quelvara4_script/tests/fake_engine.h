// A recording engine for the script side's tests: scripts from a map, every
// notice, call and engine operation written down as a line, in order.
#pragma once

#include "brinevm/value.h"
#include "quelvara4_script/engine.h"
#include "quelvara4_script/runtime.h"
#include "quelvara4_script/tolua.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quelvara4_script_test {

namespace engine = quelvara4_script::engine;
namespace runtime = quelvara4_script::runtime;
namespace tolua = quelvara4_script::tolua;

// A global of a state as the script would print it; "error" when reading it
// raised.
inline std::string global_text(brinevm::LuaState& L, std::string_view name)
{
    auto v = L.gettable(brinevm::Val::object(brinevm::Tag::Table, L.globals), L.new_string(name));
    return v ? L.to_display(*v) : "error";
}

class FakeEngine final : public engine::Engine {
public:
    std::map<std::string, std::string> scripts; // path -> text
    std::vector<std::string> log;               // notices and operations, in order
    std::vector<engine::Notice> notices;        // the notices themselves, in order
    std::vector<engine::Call> calls;
    std::function<engine::Reply(engine::Call const&)> answer;
    std::vector<engine::Callback> queued;       // handed out by the next take_callbacks
    bool scene = false;
    engine::SaveOpening opening;
    std::string restored_warp = "Zone/Saved";
    std::vector<std::vector<engine::SavedGlobal>> saves;
    std::uint64_t next_id = 100;
    std::vector<std::pair<std::string, std::optional<engine::GuiEntries>>> layouts;

    engine::Reply call(engine::Call const& c) override
    {
        calls.push_back(c);
        log.push_back("call " + std::string(tolua::entry(c.binding).name));
        return answer ? answer(c) : engine::Reply::none();
    }
    std::optional<engine::Bytes> read_script(std::string_view path) override
    {
        auto it = scripts.find(std::string(path));
        if (it == scripts.end())
            return std::nullopt;
        return it->second;
    }
    std::string resolve(std::string_view path) override
    {
        std::string p(path);
        if (p.starts_with("texts/"))
            p.replace(0, 5, "Texts");
        return p;
    }
    bool has_scene() override { return scene; }
    void leave_scene() override { log.push_back("leave_scene"); scene = false; }
    void save_game(std::string_view name, std::vector<engine::SavedGlobal> const& globals) override
    {
        log.push_back("save_game " + std::string(name));
        saves.push_back(globals);
    }
    engine::SaveOpening open_save(std::string_view name) override
    {
        log.push_back("open_save " + std::string(name));
        return opening;
    }
    std::string restore_save() override
    {
        log.push_back("restore_save");
        return restored_warp;
    }
    void enter_scene(std::string_view path) override
    {
        log.push_back("enter_scene " + std::string(path));
        scene = true;
    }
    void load_scene_xml(std::string_view path) override { log.push_back("load_scene_xml " + std::string(path)); }
    std::uint64_t gui_layout(std::string_view name, std::optional<engine::GuiEntries> const& entries) override
    {
        layouts.emplace_back(std::string(name), entries);
        return next_id++;
    }
    void event(engine::Notice const& n) override
    {
        log.push_back(n.describe());
        notices.push_back(n);
    }
    std::vector<engine::Callback> take_callbacks() override { return std::exchange(queued, {}); }
};

struct Rig {
    std::shared_ptr<FakeEngine> fake = std::make_shared<FakeEngine>();
    engine::EngineHandle handle { fake };

    runtime::Script script(runtime::ErrorMode mode = runtime::ErrorMode::Report)
    {
        auto s = runtime::Script::create(handle, mode, 0);
        EXPECT_TRUE(s.has_value());
        return std::move(*s);
    }
    // Runs a chunk of text in the state, as the file "test.lua".
    void run(brinevm::LuaState& L, std::string const& text)
    {
        runtime::run_chunk(L, handle, std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()), "test.lua");
    }
    // The notices since the last call, and a fresh log.
    std::vector<std::string> take()
    {
        return std::exchange(fake->log, {});
    }
};

} // namespace quelvara4_script_test
