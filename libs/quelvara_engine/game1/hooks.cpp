// The direct loader: every game file is ready at once.
#include "quelvara_engine/game1/hooks.h"

#include "quelvara_engine/game1/engine.h"

namespace quelvara_engine::hooks {

Task<void> DirectLoader::prefetch(engine::GameData&, std::vector<std::string>)
{
    co_return;
}

Task<std::optional<ByteVec>> DirectLoader::read_beside(quelvara_data::SharedSource source, std::string name)
{
    if (!engine::stays_in_game_folder(name))
        co_return std::nullopt;
    co_return source->read_beside(name);
}

} // namespace quelvara_engine::hooks
