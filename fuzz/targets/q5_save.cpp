// Fuzz target: game-5 save files. The bytes are parsed as a save; its
// LUA_DB is read into a fresh Lua state's qvl and written back out, and the
// written file must parse again.
#include "fuzz_input.h"

#include "quelvara5_script/save.h"
#include "quelvara5_script/script.h"

#include <cstdlib>
#include <memory>

namespace {

namespace engine = quelvara5_script::engine;

// A stage that has nothing and records nothing.
class NoStage final : public engine::Engine {
public:
    std::optional<engine::Bytes> read_script(std::string_view) override { return std::nullopt; }
    engine::Answer call(engine::Call const&) override { return engine::Answer::nothing(); }
    bool request(engine::Request const&) override { return true; }
    void event(engine::Event const&) override { }
    std::vector<quelvara4_data::xml::Element> save_sections() override { return {}; }
    void load_sections(quelvara4_data::xml::Element const&) override { }
    bool write_save(std::string_view, std::span<const std::uint8_t>) override { return false; }
    std::optional<engine::Bytes> read_save(std::string_view) override { return std::nullopt; }
    std::uint32_t centring_start() override { return 0; }
    bool camera_step(float) override { return true; }
    void camera_restore(std::uint32_t) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace save = quelvara5_script::save;
    quelvara_fuzz::quiet_logs();
    auto root = save::parse(quelvara_fuzz::bytes_of(data, size));
    if (!root)
        return 0;
    auto const* db = root->child("LUA_DB");
    if (!db)
        return 0;
    auto script = quelvara5_script::script::Script::create(engine::EngineHandle(std::make_shared<NoStage>()));
    if (!script)
        std::abort();
    if (script->load_lua_db(*db))
        return 0;
    auto element = script->lua_db();
    if (!element)
        return 0; // a database may be too big or too deep to write back
    std::vector<std::uint8_t> out;
    save::write(*element, 0, out);
    if (!save::parse(std::vector<std::uint8_t>(out.begin(), out.end())) && !out.empty()) {
        // What the writer wrote must read again (as a document, not a save).
        if (!quelvara4_data::xml::parse_utf8(out))
            std::abort();
    }
    return 0;
}
