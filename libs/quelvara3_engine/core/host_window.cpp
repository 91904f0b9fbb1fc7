// What the host window asks of the game beyond stepping it: the Escape key
// and the configuration file's text.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/tidefall2004/cfg.h"

namespace quelvara3_engine::core {

// The 2004 edition's "Quelvara4.cfg" has a format of its own: written as
// game 3's file it would read back as defaults. Its Puzzles line is kept as
// it was read until the puzzles record their own.
std::string Game::cfg_file_text() const
{
    if (auto const* source = m_files.tidefall_source().get()) {
        auto const [voice, text] = source->install_languages();
        return quelvara3_data::tidefall2004_cfg::write(m_startup.config, m_startup.puzzles_2004, voice, text);
    }
    return m_startup.config.write(m_startup.language);
}

} // namespace quelvara3_engine::core
