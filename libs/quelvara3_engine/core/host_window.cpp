// What the host window asks of the game beyond stepping it: the Escape key
// and the configuration file's text.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_data/tidefall2004/cfg.h"

namespace quelvara3_engine::core {

// The 2004 edition's "Quelvara4.cfg" has a format of its own: written as
// game 3's file it would read back as defaults. Its Puzzles line keeps what
// was read and adds the puzzles reached in this run, so a run that reaches
// none does not erase the stored markers.
std::string Game::cfg_file_text() const
{
    if (auto const* source = m_files.tidefall_source().get()) {
        auto const [voice, text] = source->install_languages();
        auto puzzles = m_startup.puzzles_2004;
        for (std::size_t k = 0; k < puzzles.size() && k < m_puzzles2004.reached.size(); ++k)
            if (m_puzzles2004.reached[k] != 0)
                puzzles[k] = m_puzzles2004.reached[k];
        return quelvara3_data::tidefall2004_cfg::write(m_startup.config, puzzles, voice, text);
    }
    return m_startup.config.write(m_startup.language);
}

} // namespace quelvara3_engine::core
