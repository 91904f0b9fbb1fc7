// The spider web's frame: every creature placed and drawn inside the
// panorama through the panorama camera, again at window resolution over
// the HD panorama, the click zones rebuilt from where they stand, and the
// end of a catch once its animation has played.
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/puzzles/web/models.h"
#include "quelvara2_engine/engine/puzzles/web/web.h"
#include "quelvara2_engine/hd/workers.h"

#include <algorithm>
#include <chrono>

namespace quelvara2_engine::engine {

namespace {

// The HD pass draws over the 640 × 480 picture's HD layer only.
constexpr std::uint64_t kHdWidth = 640, kHdHeight = 480;
constexpr std::size_t kHdPixels = kHdWidth * kHdHeight;

} // namespace

void Engine::web_draw(std::optional<std::span<std::uint16_t>> frame)
{
    if (puzzle_key() != puzzles::kKeyWeb)
        return;
    namespace warp = qvl3d::warp;
    std::uint8_t const fpu = m_camera.fpu;
    auto const& q = m_camera.orientation;
    auto const width = static_cast<std::uint32_t>(m_draw_w), height = static_cast<std::uint32_t>(m_draw_h);
    warp::View const view3d = warp::View::with(fpu, { q.x, q.y, q.z, q.w }, m_camera.fx, m_camera.fy, m_camera.cx, m_camera.cy, width, height);
    web::DrawBuffers& buffers = m_web_draw;
    // On a view entry each model reports the faces it refused to draw since
    // the last one and warns again of the next.
    if (auto const entered = static_cast<std::int32_t>(m_world.view); entered != buffers.view) {
        buffers.view = entered;
        for (auto& slot : m_web.models)
            if (slot && slot->model)
                slot->model->report_refusals();
    }
    std::size_t const pixels = std::size_t(width) * height;
    if (!frame || frame->size() < pixels || pixels == 0) {
        with_web([&](web::Web& w, web::WebHost& host) { w.draw(host, view3d, nullptr, buffers.stages); });
        return;
    }
    buffers.zbuf.resize(pixels);
    warp::Target target { frame->first(pixels), buffers.zbuf, width, height };
    with_web([&](web::Web& w, web::WebHost& host) { w.draw(host, view3d, &target, buffers.stages); });
    bool const all_outside = std::ranges::all_of(
        buffers.stages, [](auto const& list) { return std::ranges::all_of(list, [](warp::ObjectStage const& s) { return s.outside; }); });

    // The HD pass: the creatures drawn again at window resolution over the HD
    // panorama of this frame. The frame must be the 640 × 480 picture the
    // HD layer stands for; a smaller one skips the pass.
    auto& hd = m_output.hd;
    if (all_outside || width != kHdWidth || height != kHdHeight || frame->size() < kHdPixels || !hd_drawing() || !hd.frame_has_panorama)
        return;
    auto const start = std::chrono::steady_clock::now();
    auto const W = static_cast<std::uint32_t>(hd.layer.width), H = static_cast<std::uint32_t>(hd.layer.height);
    std::size_t const hd_pixels = std::size_t(W) * H;
    if (hd_pixels == 0 || hd.layer.pixels.size() < hd_pixels || hd.layer.base.size() < kHdPixels)
        return;
    warp::View const hd_view = warp::View::scaled(view3d, fpu, static_cast<std::uint32_t>(hd.hd_scale), static_cast<std::uint32_t>(hd.layer.side), W, H);
    // The faces are only gathered while the creatures are placed: the
    // target gives their picture's size.
    warp::Target hd_target { {}, {}, W, H };
    // The faces are drawn once all of them are known, their rows shared
    // between the HD workers, each drawing a tile of rows at a time into
    // buffers of its own and composing it. Only the rows and columns the
    // models may have written are composed, and the view's pixels there are
    // kept first, tile by tile, so that the next frame puts them back
    // instead of drawing the whole view again.
    warp::PixelBox const box = m_web.redraw(fpu, static_cast<std::int32_t>(m_world.view), hd_view, hd_target, buffers.hd_stages, &buffers.hd_faces);
    keep_under_models(box);
    std::size_t const workers = std::min(hd::plan_chunks(W, H, hd::available_parallelism()).workers, web::kMostModelWorkers);
    std::span<std::uint32_t> const layer = std::span<std::uint32_t>(hd.layer.pixels).first(hd_pixels);
    buffers.hd_faces.draw_tiles(W, H, workers, [&](warp::Tile const& tile) {
        keep_under_tile(tile);
        web::compose_models(tile, box, layer);
    });
    std::copy_n(frame->begin(), kHdPixels, hd.layer.base.begin());
    hd.base_pass = 0; // the base is the web's picture now, not the scene's
    ++hd.revision;
    // The layer now holds models over the panorama: the next frame does not
    // reuse it as it is.
    invalidate_hd_view();
    hd.draw_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

namespace web {

void Web::draw_slot(std::uint8_t fpu, Slot slot, qvl3d::warp::View const& view3d, bool keyed, qvl3d::warp::Target& target,
    std::vector<qvl3d::warp::ObjectStage>& stages, qvl3d::warp::DeferredFaces* later)
{
    auto& ref = models[static_cast<std::size_t>(slot)];
    if (!ref || !ref->model) {
        stages.clear();
        return;
    }
    // The engine's cache holds the loaded model too: the web poses a copy
    // of its own, made once, so the cached model is never changed.
    if (ref->model.use_count() > 1)
        ref->model = std::make_shared<qvl3d::warp::Model>(*ref->model);
    qvl3d::warp::Model& model = *ref->model;
    Pose const& pose = poses[static_cast<std::size_t>(slot)];
    model.placement_rotation = pose.rotation;
    model.placement_position = pose.position;
    model.time = pose.time;
    model.draw(fpu, view3d, keyed ? 1 : 0, target, stages, later);
}

void Web::draw(WebHost& host, qvl3d::warp::View const& view3d, qvl3d::warp::Target* target,
    std::vector<std::vector<qvl3d::warp::ObjectStage>>& stages)
{
    std::size_t drawn = 0;
    if (!active) {
        stages.resize(0);
        return;
    }
    std::uint8_t const fpu = host.fpu();
    std::int32_t const view = host.view();
    if (target)
        std::fill(target->zbuf.begin(), target->zbuf.end(), 0u);
    for (std::size_t i = 0; i < creatures.size(); ++i) {
        put_at(fpu, view, true, i);
        Creature const& c = creatures[i];
        if (c.kind == Kind::Gone || !c.slot)
            continue;
        if (!models[static_cast<std::size_t>(*c.slot)]) {
            host.fatal("Qvl3D_draw_DataBase NULL (valid=0)");
            continue;
        }
        if (!target)
            continue;
        // The textures' key colour is left out for the grasshopper, the skull, the feather and the sword.
        bool const keyed = c.kind >= Kind::Grasshopper;
        if (stages.size() <= drawn)
            stages.emplace_back();
        draw_slot(fpu, *c.slot, view3d, keyed, *target, stages[drawn]);
        ++drawn;
    }
    stages.resize(drawn);
    build_quads(fpu, view);
    if (game_over == 1)
        catch_end(host);
}

qvl3d::warp::PixelBox Web::redraw(std::uint8_t fpu, std::int32_t view, qvl3d::warp::View const& view3d, qvl3d::warp::Target& target,
    std::vector<qvl3d::warp::ObjectStage>& scratch, qvl3d::warp::DeferredFaces* later)
{
    qvl3d::warp::PixelBox written;
    auto const width = static_cast<std::uint32_t>(target.width), height = static_cast<std::uint32_t>(target.height);
    for (std::size_t i = 0; i < creatures.size(); ++i) {
        put_at(fpu, view, true, i);
        Creature const& c = creatures[i];
        if (c.kind == Kind::Gone || !c.slot)
            continue;
        draw_slot(fpu, *c.slot, view3d, c.kind >= Kind::Grasshopper, target, scratch, later);
        for (auto const& stage : scratch)
            written.add(qvl3d::warp::written_box(stage, width, height));
    }
    return written;
}

} // namespace web
} // namespace quelvara2_engine::engine
