// The web's models as the engine loads them for it.
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/puzzles/web/engine_host.h"

namespace quelvara2_engine::engine::web {

std::optional<ModelRef> EngineHost::load_model(Slot)
{
    // The panorama's model renderer is not in this build: no slot loads,
    // and the web reports the file as missing and switches itself off.
    m_engine.not_built("web models");
    return std::nullopt;
}

} // namespace quelvara2_engine::engine::web
