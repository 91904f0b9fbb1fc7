// The game-1 engine's HD view operations: the view at window resolution in
// the shared HD layer and the strips beside a transition film.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_codecs/hnm.h"

namespace quelvara_engine::engine {

void Engine::hd_render_view(std::size_t t)
{
    if (!m_place_view.loaded())
        return;
    m_hd.render(m_place_view.layer(), m_place_view.generation(), m_view.warp, t, m_sys->hd_wide, m_sys->hd_options);
}

void Engine::hd_view_on_cpu(std::size_t t) { m_hd.view_on_cpu(m_view.warp, t, m_sys->hd_options); }

void Engine::hd_show_view_over(std::optional<std::span<const std::uint16_t>> base)
{
    auto const t = m_sys->hd_tile();
    if (!t || !m_place_view.loaded())
        return;
    hd_render_view(*t);
    m_hd.show_over(m_sys->hd_view, base ? *base : std::span<const std::uint16_t>(m_sys->frame), *t, m_sys->hd_wide);
    m_sys->hd_drawn = true;
    m_sys->hd_video.active = false;
}

namespace {

bool strips_wanted(sys::Sys const& sys)
{
    auto const& options = sys.hd_options;
    return sys.hd_tile() && options.widescreen && sys.hd_wide != 0
        && (options.video_sides == VideoSides::Zoom || options.video_sides == VideoSides::Panorama);
}

} // namespace

Task<std::vector<std::uint16_t>> Engine::hd_arrival_panorama(std::uint16_t place)
{
    std::vector<std::uint16_t> none;
    if (!strips_wanted(*m_sys) || !m_place_view.loaded())
        co_return none;
    std::string name;
    for (auto const& p : m_world.wam.places)
        if (p.number == place) {
            name = p.name;
            break;
        }
    if (name.empty())
        co_return none;
    std::string path = place::cyclo_path(name, [this](std::string_view p) { return m_game->contains(p); });
    std::optional<ByteVec> bytes = co_await read(path);
    if (!bytes)
        co_return none;
    auto picture = quelvara_codecs::decode_panorama(*bytes);
    if (!picture || picture->width != place::kPanoramaWidth)
        co_return none;
    co_return std::move(picture->pixels);
}

void Engine::hd_video_panorama_start(std::optional<std::pair<float, float>> departure, std::span<const std::uint16_t> arrival)
{
    m_sys->hd_video.active = false;
    auto const t = m_sys->hd_tile();
    auto const& options = m_sys->hd_options;
    std::size_t const e = m_sys->hd_wide;
    if (!strips_wanted(*m_sys) || !m_place_view.loaded())
        return;
    hd_render_view(*t);
    hd_view_on_cpu(*t);
    auto strips = m_hd.film_strips(m_view.warp, *t, e, options, departure, arrival, std::nullopt);
    if (!strips)
        return;
    bool const view = m_sys->hd_video.view;
    static_cast<hd::VideoPanorama&>(m_sys->hd_video) = std::move(*strips);
    m_sys->hd_video.view = view;
}

} // namespace quelvara_engine::engine
