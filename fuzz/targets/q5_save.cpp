// Fuzz target: game-5 save files. The bytes are parsed as a save; its
// LUA_DB is read into a fresh Lua state's qvl and written back out, and the
// element it writes must parse again.
#include "fuzz_input.h"

#include "quelvara5_script/save.h"
#include "quelvara5_script/script.h"

#include <cstdlib>
#include <memory>

namespace engine = quelvara5_script::engine;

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
    auto script = quelvara5_script::script::Script::create(engine::EngineHandle(std::make_shared<engine::NullEngine>()));
    if (!script)
        std::abort();
    if (script->load_lua_db(*db))
        return 0;
    auto element = script->lua_db();
    if (!element)
        return 0; // a database may be too big or too deep to write back
    std::vector<std::uint8_t> out;
    save::write(*element, 0, out);
    // What the writer wrote must be a well-formed document again.
    if (!quelvara4_data::xml::parse_utf8(out))
        std::abort();
    return 0;
}
