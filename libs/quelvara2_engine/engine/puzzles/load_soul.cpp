// Loading one entity state's animated sprite into a new animation slot of
// the view, as the souls of the labyrinth and the octopus's tentacles are
// loaded by their set pieces rather than by the view's own list.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"

namespace quelvara2_engine::engine {

namespace {
namespace dn = quelvara2_data::defnames;
using quelvara2_data::Folder;
} // namespace

std::optional<std::size_t> Engine::spw_load(
    std::string name, Spw spw, std::int32_t kind, std::int32_t id, std::int32_t sprite, std::array<std::int32_t, 12> const& params)
{
    if (m_anims.slots.size() >= kMaxAnims) {
        engine_fatal("QvlSpw_load(): n>MAX_SPW_VISIBLES for :" + name);
        return std::nullopt;
    }
    m_anims.load(std::move(name), std::move(spw), kind, id, sprite, params);
    return m_anims.slots.size() - 1;
}

std::optional<std::size_t> Engine::load_soul(std::size_t entity, std::size_t state)
{
    auto const& entities = m_world.wam.entities;
    if (entity >= entities.size())
        return std::nullopt;
    auto const& owner = entities[entity];
    auto const records = owner.state_records();
    if (state >= records.size())
        return std::nullopt;
    std::array<std::int32_t, 12> params {};
    for (std::size_t k = 0; k < params.size(); ++k)
        params[k] = static_cast<std::int32_t>(records[state].words[k]);
    // The name comes from the world file: a ".." piece is read as missing.
    std::string name = owner.spw_name(records[state]);
    // An object's sprite number: the parameter of its definitions entry.
    std::int32_t const sprite = owner.kind == 2 && owner.id >= 0 ? m_defnames.param_of(dn::kObjects, static_cast<std::size_t>(owner.id)) : 0;
    auto bytes = read_game_file(m_files, Folder::Spw, name);
    std::optional<Spw> spw;
    if (bytes)
        if (auto parsed = Spw::parse(*bytes))
            spw = std::move(*parsed);
    puzzle_event(event::PuzzleStep::SpriteLoad, 0, spw.has_value() ? 1 : 0, 0, name);
    if (!spw) {
        quelvara_base::log::warn("quelvara2_engine::engine::labyrinth", "Can't load SPW {}", name);
        return std::nullopt;
    }
    m_anims_running = true;
    auto slot = spw_load(std::move(name), std::move(*spw), owner.kind, owner.id, sprite, params);
    if (!slot)
        return std::nullopt;
    auto& added = m_anims.slots[*slot];
    added.origin = RecordRef { entity, state };
    added.successor = next_state_record(entity, state);
    added.chained = added.successor.has_value();
    return slot;
}

} // namespace quelvara2_engine::engine
