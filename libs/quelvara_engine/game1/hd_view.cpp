// The game-1 engine's HD view operations: the view at window resolution in
// the shared HD layer and the strips beside a transition film.
#include "quelvara_engine/game1/engine.h"

#include "quelvara_codecs/hnm.h"

#include <chrono>
#include <future>

namespace quelvara_engine::engine {

void Engine::take_hd_preparation(bool needed)
{
    if (!m_hd_prep_ahead.valid())
        return;
    if (!m_hd_prep_ahead.ready()) {
        if (!needed)
            return;
        // The writing stops within a MiB; what it wrote is used, the rest is
        // fresh memory written a part a step, as without it.
        m_hd_prep_ahead.stop();
    }
    // Taken only while the view has prepared nothing; once it has, the
    // memory written ahead is given back.
    m_hd.use_preparation(m_hd_prep_ahead.take());
}

bool Engine::waiting_for_hd_preparation()
{
    if (!m_hd_prep_ahead.valid() || !m_hd.in_steps() || m_hd_prep_ahead.ready())
        return false;
    if (!m_hd_prep_wait_until)
        m_hd_prep_wait_until = m_sys->time + kHdPrepWaitMs;
    return m_sys->time < *m_hd_prep_wait_until;
}

void Engine::hd_render_view(std::size_t t)
{
    if (!m_place_view.loaded())
        return;
    take_hd_preparation(true);
    m_hd.render(m_place_view.layer(), m_place_view.generation(), m_view.warp, t, m_sys->hd_wide, m_sys->hd_options);
}

void Engine::hd_view_on_cpu(std::size_t t) { m_hd.view_on_cpu(m_view.warp, t, m_sys->hd_options); }

void Engine::hd_show_view_over(std::optional<std::span<const std::uint16_t>> base, std::optional<std::uint64_t> base_key,
    std::optional<hd::HdView::BaseChange> base_change)
{
    auto const t = m_sys->hd_tile();
    if (!t || !m_place_view.loaded())
        return;
    hd_render_view(*t);
    m_hd.show_over(m_sys->hd_view, base ? *base : std::span<const std::uint16_t>(m_sys->frame), *t, m_sys->hd_wide, base_key, base_change);
    m_sys->hd_view_write = m_hd.last_write();
    m_sys->hd_drawn = true;
    m_sys->hd_video.active = false;
}

void Engine::hd_show_view_in_steps(std::optional<std::uint64_t> base_key, std::optional<hd::HdView::BaseChange> base_change)
{
    auto const t = m_sys->hd_tile();
    if (!t || !m_place_view.loaded())
        return;
    m_sys->hd_video.active = false;
    // The memory written ahead: in the entering step when it is ready; the
    // next steps prepare (the first place: nothing prepared yet), and take
    // it when it is written or, after a while, as far as it is written (the
    // same pixels either way).
    if (waiting_for_hd_preparation())
        return;
    take_hd_preparation(m_hd.in_steps());
    // Until the view is whole the host shows the frame scaled.
    if (!m_hd.render_in_steps(m_place_view.layer(), m_place_view.generation(), m_view.warp, *t, m_sys->hd_wide, m_sys->hd_options, m_sys->hd_view)) {
        // The fresh memory the view and the layer still need is written
        // beside the steps, not in them.
        m_hd.write_memory_ahead(m_sys->hd_view);
        return;
    }
    m_hd.show_over(m_sys->hd_view, m_sys->frame, *t, m_sys->hd_wide, base_key, base_change);
    m_sys->hd_view_write = m_hd.last_write();
    m_sys->hd_drawn = true;
}

namespace {

bool strips_wanted(sys::Sys const& sys)
{
    auto const& options = sys.hd_options;
    return sys.hd_tile() && options.widescreen && sys.hd_wide != 0
        && (options.video_sides == VideoSides::Zoom || options.video_sides == VideoSides::Panorama);
}

} // namespace

Task<void> Engine::hd_video_panorama_start(quelvara_data::wam::Transition exit, std::optional<std::string> target_panorama)
{
    auto const t = m_sys->hd_tile();
    if (!strips_wanted(*m_sys) || !m_place_view.loaded())
        co_return;
    hd_render_view(*t);
    hd_view_on_cpu(*t);
    std::size_t const e = m_sys->hd_wide;
    if (m_hd.view().size() != hd::HdLayer::pixels_of(*t, m_view.warp.side_columns))
        co_return;

    // The target place's panorama, 2,048 columns wide, or none.
    std::vector<std::uint16_t> arrival;
    if (target_panorama) {
        std::string path = place::cyclo_path(*target_panorama, [this](std::string_view p) { return m_game->contains(p); });
        std::optional<ByteVec> bytes = co_await read(path);
        if (bytes) {
            auto picture = quelvara_codecs::decode_panorama(*bytes);
            if (picture && picture->width == place::kPanoramaWidth)
                arrival = std::move(picture->pixels);
        }
    }
    auto strips = m_hd.film_strips(m_view.warp, *t, e, m_sys->hd_options, std::pair { exit.yaw, exit.pitch }, arrival,
        std::pair { exit.arrival_yaw, exit.arrival_pitch });
    if (!strips)
        co_return;
    bool const view = m_sys->hd_video.view;
    static_cast<hd::VideoPanorama&>(m_sys->hd_video) = std::move(*strips);
    m_sys->hd_video.view = view;
}

} // namespace quelvara_engine::engine
