// The game's dialogue tables: loading them for a world, the voice files of
// their lines and the line being played.
#include "quelvara3_engine/core/game.h"

#include "quelvara3_engine/place_anim/slots.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara3_engine::core {

// Loads the dialogue tables of a world into m_dialogs and answers two lookups on them: the voice
// path of a given line and the entry being played. Loading replaces the tables whole and advances
// m_seed, which the random stands and clips are drawn from. Both lookups give nothing while no
// tables are loaded.
void Game::load_dialogs(std::int32_t world)
{
    std::string const subtitle_language = quelvara_base::utf8_lossy(m_startup.config.sous_titre);
    dialog::Sources const sources {
        .video_folder = m_startup.config.warp_res == 1024 ? "HNM800" : "HNM640",
        .world = place_anim::world_name(world),
        .subtitle_language = subtitle_language,
    };
    m_dialogs = dialog::Dialogs::load_in(m_files, sources, m_seed);
}

std::optional<std::string> Game::dialog_voice_name(std::int32_t dialogue, std::int32_t line) const
{
    if (!m_dialogs)
        return std::nullopt;
    auto const* entry = m_dialogs->entry(dialogue, line);
    if (!entry)
        return std::nullopt;
    std::string path = fmt::format("loc/voix/{}/{}/{}.apc", m_startup.text_language(), m_dialogs->world(), entry->voice);
    std::ranges::replace(path, '/', '\\');
    return path;
}

std::optional<dialog::Entry> Game::dialog_entry() const
{
    auto const& run = m_dialog_play.running;
    if (!run || !m_dialogs)
        return std::nullopt;
    auto const* entry = m_dialogs->entry(run->dialog, run->line);
    // The entry is copied out, so the caller's value outlives a reload of the tables.
    return entry ? std::optional(*entry) : std::nullopt;
}

} // namespace quelvara3_engine::core
