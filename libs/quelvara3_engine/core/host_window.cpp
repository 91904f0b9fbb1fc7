// What the host window asks of the game beyond stepping it: the Escape key
// and the configuration file's text.
#include "quelvara3_engine/core/game.h"

namespace quelvara3_engine::core {

std::string Game::cfg_file_text() const { return m_startup.config.write(m_startup.language); }

} // namespace quelvara3_engine::core
