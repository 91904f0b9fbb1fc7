// The web's models as the engine loads them for it, through its model cache.
#include "quelvara2_engine/engine/puzzles/web/models.h"

#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/puzzles/web/engine_host.h"

namespace quelvara2_engine::engine::web {

namespace {

constexpr std::string_view kFolder = "pz_araig/";

} // namespace

std::optional<ModelRef> load_model(std::uint8_t fpu, Slot slot, Read3d const& read_3d)
{
    SlotFile const& file = kSlotFiles[static_cast<std::size_t>(slot)];
    auto const bytes = read_3d(std::string(kFolder) + std::string(file.file));
    if (!bytes)
        return std::nullopt;
    auto const scene = quelvara2_data::db::Scene::parse(*bytes);
    if (!scene)
        return std::nullopt;
    // Texture names come from the game's data: they are read only inside
    // the 3D folder, whose sources refuse paths that climb out of it.
    auto const textures = [&](std::string_view name) -> std::optional<qvl3d::warp::Tga> {
        auto const picture = read_3d(std::string(kFolder) + std::string(name));
        if (!picture)
            return std::nullopt;
        auto tga = qvl3d::warp::Tga::parse(*picture);
        return tga ? std::optional<qvl3d::warp::Tga>(std::move(*tga)) : std::nullopt;
    };
    auto model = std::make_shared<qvl3d::warp::Model>(qvl3d::warp::Model::load(fpu, *scene, textures, file.scale));
    float const frames = model->frame_count;
    return ModelRef { std::move(model), frames };
}

std::optional<ModelRef> EngineHost::load_model(Slot slot)
{
    auto& cached = m_engine.m_web_models[static_cast<std::size_t>(slot)];
    if (cached)
        return cached;
    auto loaded = web::load_model(fpu(), slot, [this](std::string_view name) { return read_3d(name); });
    if (loaded)
        cached = loaded;
    return loaded;
}

} // namespace quelvara2_engine::engine::web
