// Fuzz target: Lua source run in game 5's state, through the Qvl_ bindings'
// dispatcher and a stage that answers every call (a wait for films,
// dialogues and turns, numbers for the screen size and frames).
#include "fuzz_input.h"

#include "quelvara5_script/script.h"

#include <cstdlib>
#include <memory>

namespace {

namespace engine = quelvara5_script::engine;

class AnsweringStage final : public engine::NullEngine {
public:
    std::optional<engine::Bytes> read_script(std::string_view path) override
    {
        if (path.ends_with("lib"))
            return engine::Bytes { 'x', '=', '1' };
        return std::nullopt;
    }
    engine::Answer call(engine::Call const& call) override
    {
        ++calls;
        if (std::holds_alternative<engine::calls::VideoPlay>(call) || std::holds_alternative<engine::calls::DialogPlay>(call))
            return engine::Answer::wait();
        if (std::holds_alternative<engine::calls::DisplayGetScreenSize>(call))
            return engine::Answer::values({ 1024, 576 });
        if (std::holds_alternative<engine::calls::SpriteGetFrame>(call))
            return engine::Answer::values({ 3 });
        return engine::Answer::nothing();
    }
    void event(engine::Event const&) override { ++events; }

    std::size_t calls = 0;
    std::size_t events = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    if (size > 4096)
        return 0;
    auto script = quelvara5_script::script::Script::create(engine::EngineHandle(std::make_shared<AnsweringStage>()));
    if (!script)
        std::abort();
    (void)script->create_database();
    std::string_view source = quelvara_fuzz::text_of(data, size);
    // Synchronously, where nothing can wait, under the instruction budget.
    (void)script->one_shot(source, std::nullopt, 2);
    // The saves and calls it queued.
    (void)script->lua_db();
    script->shared().calls.clear();
    script->shared().saves.clear();
    return 0;
}
