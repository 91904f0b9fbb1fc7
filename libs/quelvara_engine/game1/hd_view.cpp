// The game-1 engine's HD view operations: the view at window resolution in
// the shared HD layer and the strips beside a transition film.
#include "quelvara_engine/game1/engine.h"

namespace quelvara_engine::engine {

void Engine::hd_render_view(std::size_t t)
{
    if (!m_place_view.loaded())
        return;
    m_hd.render(m_place_view.layer(), m_place_view.generation(), warp, t, m_sys->hd_wide, m_sys->hd_options);
}

void Engine::hd_view_on_cpu(std::size_t t) { m_hd.view_on_cpu(warp, t, m_sys->hd_options); }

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

void Engine::hd_video_panorama_start(std::optional<std::pair<float, float>> departure)
{
    m_sys->hd_video.active = false;
    auto const t = m_sys->hd_tile();
    auto const& options = m_sys->hd_options;
    std::size_t const e = m_sys->hd_wide;
    if (!t || !options.widescreen || (options.video_sides != VideoSides::Zoom && options.video_sides != VideoSides::Panorama)
        || e == 0 || !m_place_view.loaded())
        return;
    hd_render_view(*t);
    hd_view_on_cpu(*t);
    auto strips = m_hd.film_strips(warp, *t, e, options, departure, {}, std::nullopt);
    if (!strips)
        return;
    bool const view = m_sys->hd_video.view;
    static_cast<hd::VideoPanorama&>(m_sys->hd_video) = std::move(*strips);
    m_sys->hd_video.view = view;
}

} // namespace quelvara_engine::engine
