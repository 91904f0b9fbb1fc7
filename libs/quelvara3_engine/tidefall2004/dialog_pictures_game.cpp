// The 2004 dialogue pictures in the game: which variant of a speaker the
// view shows, the speaking place animation of a speaker without a head, the
// head film and background of a line read from the game's files, and the
// dialogue frame put on the screen.
#include "quelvara3_engine/core/game.h"

#include <algorithm>

namespace quelvara3_engine::core {

namespace {

using quelvara_base::log::Level;
namespace dn = quelvara2_data::defnames;

// Each entry point starts from the names or file paths it is handed and ends in a choice, an
// animation change or a copy of pixels. The two speaker methods walk the names in list order, skip
// those that transition_hidden reports or that the definitions table lacks, and stop at the first
// match in the animation slots. The two picture methods work on a Pictures object owned by the
// caller: one loads a line's background and head into it, the other asks it what to draw at the
// current clock time.
constexpr std::int32_t kCharacterKind = 1;

} // namespace

// List order outranks slot order: the outer loop runs over the names, so an earlier name with a
// visible slot wins over a later one. The returned index counts skipped names too: if name 0 is
// hidden and name 1 is visible, the variant holds 1, a position in idtexts as passed in.
std::optional<dialog2004::Variant> Game::head_variant_2004(std::span<const std::string> idtexts) const
{
    if (!m_defnames)
        return std::nullopt;
    for (std::size_t k = 0; k < idtexts.size(); ++k) {
        if (transition_hidden(idtexts[k]))
            continue;
        auto const id = m_defnames->id(dn::kCharacters, idtexts[k]);
        if (!id)
            continue;
        for (auto const& slot : m_anims.slots.slots()) {
            if (slot.visible && slot.owner_kind == kCharacterKind && slot.owner_id == static_cast<std::int32_t>(*id))
                return dialog2004::Variant { k, slot.state[3] };
        }
    }
    return std::nullopt;
}

bool Game::speak_animation_2004(std::span<const std::string> idtexts, std::span<const std::int32_t> neutre)
{
    // This test must come before the draw below, whose remainder by the list size needs at least
    // one entry.
    if (neutre.empty()) {
        note(Level::Warn, "[Spw] speaker without [Neutre]: the original divides by zero");
        return false;
    }
    // The seed is drawn before any name is looked at, so a call with a non-empty list uses up one
    // draw even when no speaker is found. With three entries, a draw of 7 picks index 1.
    std::int32_t const u = neutre[static_cast<std::size_t>(draw_seed()) % neutre.size()];
    if (!m_defnames)
        return false;
    for (auto const& name : idtexts) {
        if (transition_hidden(name))
            continue;
        auto const id = m_defnames->id(dn::kCharacters, name);
        if (!id)
            continue;
        auto const w = static_cast<std::int32_t>(*id);
        // Visibility is not asked for here: a hidden slot of the character that carries the drawn
        // animation is enough.
        bool const has = std::ranges::any_of(m_anims.slots.slots(),
            [&](auto const& s) { return s.owner_kind == kCharacterKind && s.owner_id == w && s.state[1] == u; });
        if (!has)
            continue;
        quelvara_base::log::debug("quelvara3_engine::game", "[Spw] speaker: perso {} animation {}", w, u);
        // The hide comes first because it names only the character, while the show names the drawn
        // animation as well; reversed, the hide would also address the animation just shown.
        m_anims.slots.hide(w, kCharacterKind, m_clock.now);
        m_anims.slots.show(w, kCharacterKind, u, m_clock.now);
        if (m_script)
            m_script->show_row(w, true, kCharacterKind);
        return true;
    }
    return false;
}

void Game::choose_line_picture_2004(dialog2004::Pictures& pictures, std::string const& head, std::string const& background,
    std::string const& fallback)
{
    auto read = [this](std::string_view path) { return m_files.read(path); };
    auto warn = [this](std::string text) { note(Level::Warn, "{}", text); };
    pictures.choose_background(m_files.size(background) ? background : fallback, read, warn);
    pictures.choose_head(head, read, [this] { return static_cast<std::uint32_t>(draw_seed()); }, m_clock.now, warn);
}

void Game::show_dialog_picture_2004(dialog2004::Pictures& pictures, bool off, bool light, bool spw)
{
    switch (pictures.frame(m_clock.now, off, light, spw)) {
    case dialog2004::Draw::Nothing:
        break;
    case dialog2004::Draw::View:
        draw_warp_only();
        break;
    case dialog2004::Draw::Letterbox:
        draw_letterbox_2004(static_cast<std::int32_t>(dialog2004::kBandRows));
        break;
    case dialog2004::Draw::Picture:
        // Pixels are copied only when the surface has the picture's depth and the same pixel
        // count, since ranges::copy does not check the room at its destination. On a mismatch the
        // surface stays as it was.
        if (auto* p = m_surface.p32(); p && pictures.deep() && p->size() == pictures.surface32().size())
            std::ranges::copy(pictures.surface32(), p->begin());
        else if (auto* p16 = m_surface.p16(); p16 && !pictures.deep() && p16->size() == pictures.surface16().size())
            std::ranges::copy(pictures.surface16(), p16->begin());
        break;
    }
}

} // namespace quelvara3_engine::core
