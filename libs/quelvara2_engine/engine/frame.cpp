// The game-2 engine's frame: the pass of the current mode, the panorama pass
// that takes a click to the sprites, zones and script and completes moves,
// and the drawing of the view with its animations and centre plan.
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/engine/puzzles/cursor_loop.h"

#include "quelvara2_engine/camera/rotation.h"
#include "quelvara2_engine/display/blit.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quelvara2_engine::engine {

namespace {

constexpr std::string_view kEngineFrameLog = "quelvara2_engine::engine";
constexpr std::string_view kDisplayTarget = "quelvara2_engine::engine::display";
constexpr std::int32_t kDisabledZone = 88888;
// The cursor over the web's spiders.
constexpr std::int32_t kWebPreyCursor = 99;
namespace dn = quelvara2_data::defnames;

bool faces_loaded(Faces const& faces)
{
    return std::all_of(faces.begin(), faces.end(), [](auto const& f) { return f.size() == quelvara2_data::spw::kFacePixels; });
}

// An RGB565 value from 0x..RRGGBB.
std::uint16_t rgb565(std::uint32_t c)
{
    return static_cast<std::uint16_t>(((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu));
}

} // namespace

bool for_changed_rects(std::span<const std::uint16_t> rects_before, std::span<const std::uint16_t> sprites_before,
    std::span<const std::uint16_t> rects_now, std::span<const std::uint16_t> sprites_now,
    quelvara_base::FunctionRef<bool(std::size_t, std::size_t, std::size_t, std::size_t, std::size_t)> mark)
{
    constexpr std::size_t kSide = quelvara2_data::spw::kFaceSize;
    constexpr std::size_t kValues = 5;
    // The pixels kept of a rectangle: its part on the face, as the source
    // of a drawing lists them.
    auto pixels_of = [&](std::span<const std::uint16_t> r) -> std::size_t {
        if (r[0] >= 6 || r[1] >= kSide || r[2] >= kSide)
            return 0;
        return (std::min<std::size_t>(std::size_t(r[1]) + r[3], kSide) - r[1]) * (std::min<std::size_t>(std::size_t(r[2]) + r[4], kSide) - r[2]);
    };
    auto total = [&](std::span<const std::uint16_t> rects) {
        std::size_t sum = 0;
        for (std::size_t at = 0; at + kValues <= rects.size(); at += kValues)
            sum += pixels_of(rects.subspan(at, kValues));
        return sum;
    };
    // Pixels that cannot be told apart by rectangle are not compared.
    if (rects_before.size() % kValues != 0 || rects_now.size() % kValues != 0 || total(rects_before) != sprites_before.size()
        || total(rects_now) != sprites_now.size())
        return false;
    auto give = [&](std::span<const std::uint16_t> r) {
        return mark(r[0], r[1], r[2], std::size_t(r[1]) + r[3], std::size_t(r[2]) + r[4]);
    };
    std::size_t before_at = 0, now_at = 0;
    for (std::size_t at = 0; at < std::max(rects_before.size(), rects_now.size()); at += kValues) {
        bool const has_before = at < rects_before.size(), has_now = at < rects_now.size();
        auto const before = has_before ? rects_before.subspan(at, kValues) : std::span<const std::uint16_t> {};
        auto const now = has_now ? rects_now.subspan(at, kValues) : std::span<const std::uint16_t> {};
        std::size_t const before_pixels = has_before ? pixels_of(before) : 0, now_pixels = has_now ? pixels_of(now) : 0;
        bool const same = has_before && has_now && std::ranges::equal(before, now)
            && std::ranges::equal(sprites_before.subspan(before_at, before_pixels), sprites_now.subspan(now_at, now_pixels));
        before_at += before_pixels;
        now_at += now_pixels;
        if (same)
            continue;
        if ((has_before && !give(before)) || (has_now && !give(now)))
            return false;
    }
    return true;
}

std::optional<warp::ViewExtent> grown_part_extent(std::size_t face, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1,
    double margin, camera::Mat3 const& m, camera::Camera const& camera, double hidden_nearer)
{
    constexpr double kSide = static_cast<double>(quelvara2_data::spw::kFaceSize);
    return warp::face_part_extent(face, (static_cast<double>(x0) - margin) / kSide, (static_cast<double>(y0) - margin) / kSide,
        (static_cast<double>(x1) + margin) / kSide, (static_cast<double>(y1) + margin) / kSide, m, camera.fx, camera.fy, camera.cx,
        camera.cy, hidden_nearer);
}

bool grown_part_beyond(std::size_t face, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1, double margin, camera::Mat3 const& m,
    camera::Camera const& camera, std::array<double, 4> const& sides)
{
    // Each side of the view is a plane through the eye: a pixel at x is
    // seen where cx + fx·x/z ≥ left, that is fx·x + (cx − left)·z ≥ 0 (and
    // so for the other sides). A flat part whose corners all lie on the
    // other side of one plane meets no ray; the extent tells that side as
    // it tells a part behind the eye once the matrix gives the plane's
    // normal for the depth.
    auto const [left, top, right, bottom] = sides;
    float const fx = camera.fx, fy = camera.fy, cx = camera.cx, cy = camera.cy;
    auto beyond = [&](float along_x, float along_y, float along_depth) {
        camera::Mat3 side = m;
        for (std::size_t i = 0; i < 3; ++i)
            side[3 * i + 2] = along_x * m[3 * i] + along_y * m[3 * i + 1] + along_depth * m[3 * i + 2];
        auto const extent = grown_part_extent(face, x0, y0, x1, y1, margin, side, camera, 0.0);
        return extent && extent->hidden;
    };
    return beyond(fx, 0.0F, cx - static_cast<float>(left)) || beyond(-fx, 0.0F, static_cast<float>(right) - cx)
        || beyond(0.0F, fy, cy - static_cast<float>(top)) || beyond(0.0F, -fy, static_cast<float>(bottom) - cy);
}

// ---- The kept frame ----

void KeptFrame::set_host_keeps(bool on)
{
    m_host_keeps = on;
    forget();
}

void KeptFrame::start(std::uint16_t const* frame, std::size_t size, bool plain)
{
    bool const same = m_closed && frame != nullptr && frame == m_frame && size == m_size;
    m_followed = m_host_keeps && plain && frame != nullptr;
    m_held = m_followed && same;
    m_closed = false;
    m_known = false;
    m_frame = frame;
    m_size = size;
}

void KeptFrame::close(Base base, std::uint64_t generation, std::span<const std::uint8_t> over, std::optional<std::span<const std::uint8_t>> changed)
{
    if (!m_followed)
        return;
    m_closed = true;
    m_base = base;
    m_generation = generation;
    m_over.assign(over.begin(), over.end());
    m_known = changed.has_value();
    if (changed)
        m_changed.assign(changed->begin(), changed->end());
}

namespace {

// Puts back the runs of a kept drawing that lie in the flagged rows only.
void put_back_rows(std::span<const warp::WrittenRun> runs, std::span<const std::uint16_t> kept, std::span<std::uint16_t> out, std::size_t width,
    std::span<const std::uint8_t> rows)
{
    for (auto const& run : runs) {
        auto const row = static_cast<std::size_t>(run.row);
        if (row >= rows.size() || rows[row] == 0)
            continue;
        std::size_t const at = row * width + static_cast<std::size_t>(run.first);
        std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(run.end - run.first),
            out.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

} // namespace

// ---- Screen ----

void Engine::set_screen_800(bool on)
{
    m_screen_setting_w = on ? 800 : 640;
    m_screen_setting_h = on ? 600 : 480;
}

void Engine::sync_surface()
{
    // The HD output draws the 640×480 picture whatever the screen setting.
    bool const hd_mode = m_enhancements.hd && m_output.hd.hd_active;
    std::uint32_t const wanted_w = hd_mode ? 640 : m_screen_setting_w;
    std::uint32_t const wanted_h = hd_mode ? 480 : m_screen_setting_h;
    if (wanted_w != m_screen_w || wanted_h != m_screen_h) {
        quelvara_base::log::info(kDisplayTarget, "screen {} x {}", wanted_w, wanted_h);
        m_screen_w = wanted_w;
        m_screen_h = wanted_h;
        if (m_screen_w == 800 && m_screen_h == 600 && m_output.back_640.empty())
            m_output.back_640.assign(display::kSmallWidth * display::kSmallHeight, 0);
        m_full_size = (static_cast<std::uint8_t>(m_mode) & 3) == 0;
        bool const large = m_screen_w == 800 && m_screen_h == 600;
        m_draw_w = m_full_size || !large ? m_screen_w : 640;
        m_draw_h = m_full_size || !large ? m_screen_h : 480;
        m_camera.cx = static_cast<float>(m_draw_w / 2);
        m_camera.cy = static_cast<float>(m_draw_h / 2);
        m_camera.set_fov(static_cast<std::uint32_t>(m_draw_w), static_cast<std::uint32_t>(m_draw_h), camera::kDefaultFov);
        if (m_mode == LoopType::Dialog && m_dialogs.dialog && full_screen_dialog(m_dialogs.dialog->number()))
            dialog_drawing_size(true);
        if (m_menus.menu)
            m_menus.menu->screen_changed(static_cast<std::uint32_t>(m_screen_w));
    }
    if (m_renderer.width != m_draw_w || m_renderer.height != m_draw_h) {
        m_renderer.width = m_draw_w;
        m_renderer.height = m_draw_h;
    }
}

void Engine::reset_view_size() { enter_mode(LoopType::Warp); }

// ---- Frames ----

void Engine::pass(std::optional<std::span<std::uint16_t>> frame)
{
    m_menus.waits = false;
    sync_surface();
    std::size_t const need = static_cast<std::size_t>(m_screen_w * m_screen_h);
    if (!frame) {
        pass_surface(std::nullopt);
    } else if (frame->size() < need) {
        quelvara_base::log::warn(kDisplayTarget, "a frame of {} pixels for a {} x {} screen: not drawn", frame->size(), m_screen_w, m_screen_h);
        pass_surface(std::nullopt);
    } else {
        m_frame_drawn = true;
        std::size_t const pitch = static_cast<std::size_t>(m_screen_w);
        bool const large = m_screen_w == 800 && m_screen_h == 600;
        if (large && m_renderer.width == 640 && m_mode != LoopType::Menu) {
            // A 640×480 mode in the large screen: drawn into the back buffer
            // and scaled, unless the pass drew nothing to show. The menu
            // centres its own picture in the frame.
            through_back(*frame, display::kLargeWidth, [&](std::span<std::uint16_t> back) {
                pass_surface(back);
                return !m_full_size && m_frame_drawn;
            });
        } else {
            // Only a plain 640x480 frame drawn straight into is followed
            // from pass to pass; in HD only over the view, whose drawing
            // keeps the HD layer's base and texts as a whole drawing does.
            bool const plain = m_screen_w == display::kSmallWidth && m_screen_h == display::kSmallHeight
                && (!hd_drawing() || m_mode == LoopType::Warp) && !m_draw_whole;
            pass_surface(frame->first(need), plain);
            if (large && m_screen_w == 800 && m_screen_h == 600 && !m_full_size && m_film.loaded()) {
                // A film started during the pass shows its first picture now.
                sync_surface();
                through_back(*frame, pitch, [&](std::span<std::uint16_t> back) {
                    draw_video(back);
                    return true;
                });
            }
        }
    }
    // No tick while the please-wait page shows.
    if (input_held())
        return;
    if (std::exchange(m_clock.tick_due, false)) {
        tick();
        m_clock.next_tick = next_tick_after(m_clock.last_clock);
    }
}

void Engine::render(std::span<std::uint16_t> frame)
{
    m_kept_frame.forget();
    m_menus.waits = false;
    sync_surface();
    std::size_t const need = static_cast<std::size_t>(m_screen_w * m_screen_h);
    if (frame.size() < need)
        return;
    auto redraw = [&](std::span<std::uint16_t> picture) {
        hd_pass_begin();
        if (m_film.loaded()) {
            draw_video(picture);
            m_output.hd.frame_has_film = true;
        } else {
            draw_scene(picture);
            // The hands and the centre cross of the last pass, as the pass drew them.
            if (faces_loaded(m_world.work_faces))
                draw_plan(picture);
        }
        hd_pass_end(picture);
    };
    if (m_screen_w == 800 && m_screen_h == 600 && m_renderer.width == 640) {
        through_back(frame, display::kLargeWidth, [&](std::span<std::uint16_t> back) {
            redraw(back);
            return true;
        });
        return;
    }
    redraw(frame.first(need));
}

void Engine::through_back(std::span<std::uint16_t> frame, std::size_t pitch, std::function<bool(std::span<std::uint16_t>)> const& draw)
{
    // Lent out for the drawing, so that a pass inside it cannot reach it.
    auto back = std::exchange(m_output.back_640, {});
    back.resize(display::kSmallWidth * display::kSmallHeight);
    if (draw(back))
        display::blit_640_to_800(back, frame, pitch);
    m_output.back_640 = std::move(back);
}

void Engine::pass_surface(std::optional<std::span<std::uint16_t>> frame, bool plain)
{
    m_kept_frame.start(frame ? frame->data() : nullptr, frame ? frame->size() : 0, plain);
    m_plan.clear();
    hd_pass_begin();
    auto const picture = frame ? std::optional<std::span<const std::uint16_t>>(*frame) : std::nullopt;
    if (input_held()) {
        // The pause shows the menu's please-wait page; the game stands still.
        wait_pass(frame);
        hd_pass_end(picture);
        m_clock.tick_marker = false;
        return;
    }
    if (m_audio.media.disc_asked)
        open_disc_page();
    (void)music_frame();
    free_done_sound();
    m_ui_state.draws.clear();
    if (m_mode == LoopType::Warp) {
        warp_pass(frame);
    } else if (m_mode == LoopType::Message) {
        message_pass(frame);
    } else if (m_mode == LoopType::Picture) {
        picture_pass(frame);
    } else if (m_mode == LoopType::Video) {
        video_pass(frame);
    } else if (m_mode == LoopType::Dialog) {
        dialog_pass(frame);
    } else if (m_mode == LoopType::Menu) {
        menu_pass(frame);
    } else if (m_mode == LoopType::Canoe) {
        canoe_pass(frame);
    } else {
        // A mode byte outside the seven: back to the view.
        reset_view_size();
    }
    hd_pass_end(picture);
    m_clock.tick_marker = false;
    check_fatal();
}

bool Engine::render_faces(std::span<std::uint16_t> frame, std::span<const FaceRect> drawn, std::vector<std::uint8_t>* changed)
{
    auto const m = m_camera.matrix();
    m_renderer.fpu = m_camera.fpu;
    auto& kept = m_kept_view;
    KeptView::From from;
    from.faces = m_world.faces_loads;
    // The work faces are the loaded ones but under the animations drawn in.
    constexpr std::size_t kSide = quelvara2_data::spw::kFaceSize;
    for (auto const& rect : drawn) {
        auto const& box = rect.box;
        from.rects.insert(from.rects.end(), { rect.face, box.x, box.y, box.width, box.rows });
        if (rect.face >= 6 || m_world.work_faces[rect.face].size() < kSide * kSide)
            continue;
        auto const& face = m_world.work_faces[rect.face];
        std::size_t const y_end = std::min<std::size_t>(std::size_t(box.y) + box.rows, kSide);
        std::size_t const x_end = std::min<std::size_t>(std::size_t(box.x) + box.width, kSide);
        for (std::size_t y = box.y; y < y_end && box.x < x_end; ++y)
            from.sprites.insert(from.sprites.end(), face.begin() + static_cast<std::ptrdiff_t>(y * kSide + box.x),
                face.begin() + static_cast<std::ptrdiff_t>(y * kSide + x_end));
    }
    from.camera = warp::camera_bits(m, m_camera.fx, m_camera.fy, m_camera.cx, m_camera.cy);
    from.width = m_renderer.width;
    from.height = m_renderer.height;
    from.pixels = frame.size();
    from.fpu = m_renderer.fpu;
    from.shared_clip_points = m_renderer.shared_clip_points;

    // The same camera, faces and settings as the kept drawing's: where
    // only animations changed, the kept drawing goes back and only the
    // rows the changed ones can reach are drawn again.
    bool const same_ground = kept.kept && kept.last && kept.picture.size() == frame.size() && kept.last->faces == from.faces
        && kept.last->camera == from.camera && kept.last->fpu == from.fpu && kept.last->pixels == from.pixels && kept.last->width == from.width
        && kept.last->height == from.height && kept.last->shared_clip_points == from.shared_clip_points;
    if (m_draw_whole) {
        kept.kept = false;
        kept.last.reset();
    }
    // A frame that holds the kept drawing but for the rows the last pass
    // drew over it needs only those rows put back (and the ones drawn
    // again).
    auto const over = m_kept_frame.over();
    bool const held = changed && kept.kept && m_kept_frame.holds(KeptFrame::Base::View, kept.drawings) && over.size() == m_renderer.height
        && kept.picture.size() == frame.size();
    bool followed = false;
    if (kept.kept && kept.last == from && kept.picture.size() == frame.size()) {
        // The drawing wrote these runs and nothing else: the same pixels go
        // back (later runs over earlier ones end as the kept picture).
        if (held) {
            changed->assign(over.begin(), over.end());
            put_back_rows(kept.runs, kept.picture, frame, m_renderer.width, *changed);
            followed = true;
        } else {
            warp::put_back<std::uint16_t>(kept.runs, kept.picture, frame, m_renderer.width);
        }
        m_renderer.fpu = kept.fpu_after;
    } else if (same_ground && !m_draw_whole && mark_view_rows(*kept.last, from, m)) {
        if (held) {
            changed->assign(over.begin(), over.end());
            for (std::size_t y = 0; y < changed->size() && y < m_renderer.only_rows.size(); ++y)
                (*changed)[y] |= m_renderer.only_rows[y];
            put_back_rows(kept.runs, kept.picture, frame, m_renderer.width, *changed);
        } else {
            warp::put_back<std::uint16_t>(kept.runs, kept.picture, frame, m_renderer.width);
        }
        // Animations that changed only outside the view reach no row: the
        // kept drawing is the picture, and nothing is drawn.
        bool const any_row = std::ranges::any_of(m_renderer.only_rows, [](std::uint8_t row) { return row != 0; });
        std::array<std::span<const std::uint16_t>, 6> faces;
        for (std::size_t i = 0; i < 6 && any_row; ++i)
            faces[i] = m_world.work_faces[i];
        auto const rendered = any_row ? m_renderer.render<warp::Rgb565>(faces, m, m_camera.fx, m_camera.fy, m_camera.cx, m_camera.cy, frame)
                                      : std::expected<void, warp::RenderError> {};
        if (rendered) {
            // The runs stay those of the kept drawing: they depend on the
            // camera alone. The rows drawn again go into the kept picture.
            std::size_t const width = m_renderer.width;
            for (std::size_t y = 0; y < m_renderer.only_rows.size(); ++y)
                if (m_renderer.only_rows[y] != 0)
                    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(y * width), width,
                        kept.picture.begin() + static_cast<std::ptrdiff_t>(y * width));
            m_renderer.fpu = kept.fpu_after;
            followed = held;
        } else {
            quelvara_base::log::warn(kDisplayTarget, "{}", warp::message(rendered.error()));
            kept.kept = false;
        }
        m_renderer.only_rows.clear();
        kept.last = std::move(from);
        ++kept.row_drawings;
    } else {
        // A view standing still keeps its drawing, whatever its animations
        // changed since the last one: a turning view pays no copy.
        bool const keep = kept.last && kept.last->camera == from.camera && kept.last->fpu == from.fpu
            && kept.last->pixels == from.pixels && kept.last->width == from.width && kept.last->height == from.height;
        kept.kept = false;
        kept.last = std::move(from);
        ++kept.drawings;
        std::array<std::span<const std::uint16_t>, 6> faces;
        for (std::size_t i = 0; i < 6; ++i)
            faces[i] = m_world.work_faces[i];
        // Room for what keeping a drawing takes (the runs of a picture and
        // the picture), made at the first drawing, so that a view coming to
        // a stand allocates nothing.
        if (m_renderer.written.capacity() == 0)
            m_renderer.written.reserve(8 * static_cast<std::size_t>(m_renderer.height));
        kept.picture.reserve(frame.size());
        m_renderer.record_written = keep;
        auto const rendered = m_renderer.render<warp::Rgb565>(faces, m, m_camera.fx, m_camera.fy, m_camera.cx, m_camera.cy, frame);
        m_renderer.record_written = false;
        if (!rendered) {
            quelvara_base::log::warn(kDisplayTarget, "{}", warp::message(rendered.error()));
        } else if (keep) {
            // Exchanged, so that the next recording writes into the runs'
            // old buffer instead of growing a new one.
            std::swap(kept.runs, m_renderer.written);
            m_renderer.written.clear();
            kept.picture.assign(frame.begin(), frame.end());
            kept.fpu_after = m_renderer.fpu;
            kept.kept = true;
        }
    }
    m_camera.fpu = m_renderer.fpu;
    hd_scene(frame, m, *kept.last, followed ? std::optional<std::span<const std::uint8_t>>(*changed) : std::nullopt);
    return followed;
}

bool Engine::mark_view_rows(KeptView::From const& before, KeptView::From const& now, camera::Mat3 const& m)
{
    // The span path reads texels a little beside a pixel's exact place
    // (its blocks step the texture position in straight lines): the
    // rectangles are grown by a few texels and their rows by a few rows.
    constexpr double kMarginTexels = 4.0;
    constexpr double kMarginRows = 2.0;
    // Nothing nearer than the near plane (at 2) is drawn; a little room is
    // left for the precision of its clipping.
    constexpr double kHiddenNearer = 1.5;
    auto& rows = m_renderer.only_rows;
    std::size_t const height = m_renderer.height;
    if (height == 0)
        return false;
    rows.assign(height, 0);
    std::array const sides { -kMarginRows, -kMarginRows, static_cast<double>(m_renderer.width) + kMarginRows,
        static_cast<double>(height) + kMarginRows };
    bool const bounded = for_changed_rects(before.rects, before.sprites, now.rects, now.sprites,
        [&](std::size_t face, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
            if (grown_part_beyond(face, x0, y0, x1, y1, kMarginTexels, m, m_camera, sides))
                return true;
            auto const extent = grown_part_extent(face, x0, y0, x1, y1, kMarginTexels, m, m_camera, kHiddenNearer);
            if (!extent)
                return false;
            double const limit = static_cast<double>(height);
            if (extent->hidden || extent->right < -kMarginRows || extent->left > static_cast<double>(m_renderer.width) + kMarginRows)
                return true;
            auto const first = quelvara_base::to_i64(std::clamp(std::floor(extent->top - kMarginRows), 0.0, limit));
            auto const end = quelvara_base::to_i64(std::clamp(std::ceil(extent->bottom + kMarginRows) + 1.0, 0.0, limit));
            for (auto y = first; y < end; ++y)
                rows[static_cast<std::size_t>(y)] = 1;
            return true;
        });
    if (!bounded)
        rows.clear();
    return bounded;
}

void Engine::draw_scene(std::span<std::uint16_t> frame)
{
    if (!faces_loaded(m_world.work_faces)) {
        std::fill(frame.begin(), frame.end(), 0);
        return;
    }
    auto drawn = m_anims.draw(m_world.work_faces, Pick {}, false);
    render_faces(frame, drawn.drawn);
    restore(m_world.work_faces, m_world.faces, drawn.drawn);
}

void Engine::anim_tick()
{
    if (!m_clock.anim_step || !m_anims_running)
        return;
    m_clock.anim_step = false;
    auto [advanced, frame] = m_anims.step(m_seed);
    if (advanced && m_script)
        m_script->set_var("FRAMECHEVAL", frame);
}

void Engine::draw(std::optional<std::span<std::uint16_t>> frame)
{
    if (!faces_loaded(m_world.work_faces)) {
        if (frame)
            std::fill(frame->begin(), frame->end(), 0);
        return;
    }
    auto drawn = m_anims.draw(m_world.work_faces, centre_pick(), m_input.clicked && !m_input.bag_open);
    m_input.cursor_request = drawn.cursor;
    m_input.clicked_sprite = drawn.hit ? std::optional(drawn.hit_index) : std::nullopt;
    if (auto fight = octopus_cursor(static_cast<std::int32_t>(m_draw_w), static_cast<std::int32_t>(m_draw_h)))
        m_plan = std::move(*fight);
    else if (m_input.bag_open)
        m_plan.clear();
    else
        centre_plan_into(m_plan, static_cast<std::int32_t>(m_draw_w), static_cast<std::int32_t>(m_draw_h));
    // A followed frame of the view: what it changed is told from the rows
    // put back, drawn again and drawn over (the spider web's drawing is not
    // bounded).
    bool const follow = frame && m_kept_frame.followed() && m_mode == LoopType::Warp && puzzle_key() != puzzles::kKeyWeb
        && m_draw_w == display::kSmallWidth && m_draw_h == display::kSmallHeight;
    bool held = false;
    if (frame) {
        held = render_faces(*frame, drawn.drawn, follow ? &m_rows_changed : nullptr);
        draw_plan(*frame);
        if (follow) {
            m_rows_over.assign(m_draw_h, 0);
            (void)mark_drawn_over(m_rows_over, true);
        }
    } else {
        // What a drawing through the exact-perspective path leaves.
        m_camera.fpu = 2;
        m_renderer.fpu = 2;
    }
    web_draw(frame);
    restore(m_world.work_faces, m_world.faces, drawn.drawn);
    anim_tick();
    if (!m_input.bag_open && !m_input.subject_request) {
        std::int32_t start = 0;
        std::int32_t end = 0;
        if (m_input.cursor_request == 1) {
            start = 13;
            end = 25;
        } else if (m_input.cursor_request == 2) {
            start = 25;
            end = 40;
        }
        if (start != 0) {
            run_cursor_loop(m_ui, m_clock.cursor_step, start, end);
        } else if (m_web.hover(m_camera.fpu, m_camera)) {
            choose_cursor(kWebPreyCursor, 2);
        } else if (auto const* zone = hovered_zone_of_view()) {
            choose_cursor(zone->kind, 0);
        } else if (m_ui.cursor_loop_start != -1) {
            m_ui.cursor.shown = false;
            m_ui.cursor_loop_start = -1;
        }
    }
    rod_frame();
    if (m_ui_state.overlays.any_shown())
        overlay_draw();
    if (m_input.subject_request) {
        if (m_ui_state.subjects.variant == 2) {
            blackbird_menu_pass();
        } else {
            subjects_draw();
        }
    } else if (m_input.bag_open) {
        bag_draw();
    }
    if (frame)
        paint_ui(*frame, m_draw_w, m_draw_h);
    if (follow) {
        if (m_kept_view.kept && mark_drawn_over(m_rows_over, false)) {
            std::optional<std::span<const std::uint8_t>> changed;
            if (held) {
                for (std::size_t y = 0; y < m_rows_changed.size() && y < m_rows_over.size(); ++y)
                    m_rows_changed[y] |= m_rows_over[y];
                changed = m_rows_changed;
            }
            m_kept_frame.close(KeptFrame::Base::View, m_kept_view.drawings, m_rows_over, changed);
        }
    }
    if (m_input.subject_request && m_input.clicked)
        subjects_click();
}

bool Engine::mark_drawn_over(std::vector<std::uint8_t>& rows, bool plan) const
{
    auto const height = static_cast<std::int64_t>(rows.size());
    auto mark = [&](std::int64_t first, std::int64_t end) {
        for (auto y = std::max<std::int64_t>(first, 0); y < std::min(end, height); ++y)
            rows[static_cast<std::size_t>(y)] = 1;
    };
    // A sprite drawn at its position covers the rows of its record, as the
    // bank draws it.
    auto sprite = [&](SprBank const* bank, std::int32_t y, std::int32_t number) {
        if (!bank || number < 0)
            return;
        if (auto const info = bank->info(static_cast<std::uint32_t>(number))) {
            std::int64_t const top = static_cast<std::int64_t>(y) - info->y_origin;
            mark(top, top + info->height);
        }
    };
    if (plan) {
        for (auto const& item : m_plan) {
            if (auto const* s = std::get_if<CentreSprite>(&item))
                sprite(centre_bank(s->bank), s->y, s->frame);
            else if (auto const* l = std::get_if<CentreLine>(&item))
                mark(std::min(l->y0, l->y1), static_cast<std::int64_t>(std::max(l->y0, l->y1)) + 1);
        }
        return true;
    }
    for (auto const& item : m_ui_state.draws) {
        if (auto const* s = std::get_if<UiSprite>(&item))
            sprite(ui_bank(s->bank), s->y, s->frame);
        else if (m_ui_state.interface_font)
            return false;
    }
    return true;
}

void Engine::draw_plan(std::span<std::uint16_t> frame)
{
    auto const w = static_cast<std::int32_t>(m_draw_w);
    auto const h = static_cast<std::int32_t>(m_draw_h);
    for (auto const& item : m_plan) {
        if (auto const* s = std::get_if<CentreSprite>(&item)) {
            SprBank const* bank = centre_bank(s->bank);
            if (!bank || s->frame < 0)
                continue;
            quelvara2_data::spr::Surface surface { frame, static_cast<std::size_t>(w), { 0, h, 0, w } };
            bank->draw(surface, true, s->x, s->y, static_cast<std::uint32_t>(s->frame));
        } else if (auto const* l = std::get_if<CentreLine>(&item)) {
            std::uint16_t const colour = rgb565(l->colour);
            for (std::int32_t y = std::max(0, std::min(l->y0, l->y1)); y <= std::min(h - 1, std::max(l->y0, l->y1)); ++y)
                for (std::int32_t x = std::max(0, std::min(l->x0, l->x1)); x <= std::min(w - 1, std::max(l->x0, l->x1)); ++x)
                    frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = colour;
        }
    }
}

// ---- The panorama pass ----

void Engine::warp_pass(std::optional<std::span<std::uint16_t>> frame)
{
    if (!m_input.bag_open && !m_input.subject_request && !m_ui_state.overlays.pointer_hold) {
        turn_or_look();
        refresh_hovered_zone();
    }
    overlay_click();
    bool const invalid = m_script && m_script->key_value(script::key::NextWarpInvalide) == 2;
    if (!invalid && !m_move.skip_draw) {
        draw(frame);
        if (std::exchange(m_film.film_finished, false))
            music_volume_percent(100);
    }
    m_move.skip_draw = false;
    if (!m_move.turn) {
        sprite_click();
        // The blackbird hears every click of its view, on a zone or not.
        if (m_input.click_pending && !m_input.subject_request && m_world.view == 73 && puzzles::view_prefix(current_view_name(), "ir"))
            blackbird_click();
        // The web sees the click first: a click on a spider is its own.
        bool web_took = false;
        if (m_input.click_pending && !m_input.subject_request && !m_input.bag_open)
            with_web([&](web::Web& w, web::WebHost& host) { web_took = w.zone_click(host, m_camera, m_input.click_pending); });
        if (!web_took && m_input.click_pending && !m_input.subject_request && !m_input.bag_open)
            zone_click();
        // The arrival and the script's frame logic.
        auto announce = [&](std::int32_t arrival) {
            per_view_reset();
            m_copies.arriveevue = arrival;
        };
        if (m_script) {
            if (auto arrival = m_script->key_value(script::key::ArriveeVue); arrival != 0)
                announce(arrival);
            auto ray = m_camera.ray(m_camera.cx, m_camera.cy);
            auto [yaw, pitch] = camera::direction_angles(m_camera.fpu, ray);
            with_script([&](Script& s, script::host::Host& host) { s.gere_frame(host, yaw, pitch); });
            m_copies.arriveevue = 0;
        } else if (m_copies.arriveevue != 0) {
            announce(m_copies.arriveevue);
            m_copies.arriveevue = 0;
        }
        if (m_input.click_pending && !m_input.bag_open && !m_input.subject_request) {
            bool given = false;
            std::int32_t character = 0;
            if (m_input.clicked_sprite && *m_input.clicked_sprite < m_anims.slots.size()) {
                auto const& slot = m_anims.slots[*m_input.clicked_sprite];
                if (slot.click == 2) {
                    given = true;
                    character = slot.id;
                    m_copies.clicperso = slot.id;
                }
            }
            // The statue of the Yucatan world answers as its character.
            if (std::exchange(m_puzzles.character_click, false)) {
                given = true;
                character = m_copies.clicperso;
            }
            emit(event::Routine { "click scan" });
            with_script([&](Script& s, script::host::Host& host) { s.click_scan(host, given, character); });
            m_copies.clicobjet = 0;
            m_copies.clicperso = 0;
            m_input.click_pending = false;
        }
        place_sounds_frame();
    }
    m_input.click_pending = false;
    m_input.clicked = false;
    m_input.right_state = 0;
    m_puzzles.character_click = false;
    if (m_move.move_ready)
        complete_move();
    if (puzzle_key() != puzzles::kKeyNone)
        (void)puzzle_tick();
    set_cliczone(0);
}

void Engine::zone_click()
{
    if (!m_world.hovered_zone || !m_world.entered_view || m_world.hovered_zone->first != *m_world.entered_view)
        return;
    auto const* view = m_world.wam.view(static_cast<std::int32_t>(*m_world.entered_view));
    std::size_t const index = m_world.hovered_zone->second;
    if (!view || index >= view->zones.size())
        return;
    auto const zone = view->zones[index];
    emit(event::ZoneClicked { *m_world.entered_view, index, zone.kind, zone.id });
    bool const irish = m_enhancements.fixes.ireland_clicks
        && puzzles::irish_plain_value_zone(current_view_name(), m_world.view, static_cast<std::uint32_t>(zone.kind));
    bool const plain = zone.kind >= 3 && zone.kind < kDisabledZone;
    if (!m_input.clicked_sprite) {
        emit(event::Routine { "departure scan" });
        auto go_on = with_script([&](Script& s, script::host::Host& host) { return s.departure_scan(host, zone.kind == 1 || zone.kind == 2, zone.id); });
        if (go_on && !*go_on)
            return;
        if (puzzle_hooks(index, zone))
            return;
        if (plain && !irish) {
            set_cliczone(zone.id);
            emit(event::Variable { "CLICZONE", zone.id });
        }
        if (zone.kind == 1)
            move_setup(zone);
        else if (zone.kind == 2)
            link_setup(static_cast<std::uint32_t>(zone.id));
        return;
    }
    std::int32_t const old = m_copies.cliczone;
    set_cliczone(zone.id);
    (void)puzzle_hooks(index, zone);
    if (irish)
        set_cliczone(old);
}

void Engine::sprite_click()
{
    if (!m_input.clicked_sprite || *m_input.clicked_sprite >= m_anims.slots.size())
        return;
    std::size_t const index = *m_input.clicked_sprite;
    auto const slot_id = m_anims.slots[index].id;
    auto const click = m_anims.slots[index].click;
    auto const sprite = m_anims.slots[index].sprite;
    emit(event::SpriteClicked { index, slot_id, click });
    switch (click) {
    case 2: {
        if (m_input.subject_request)
            return;
        bool const subjects = m_script && slot_id >= 0 && slot_id < 256 && m_script->subjects.count(static_cast<std::uint32_t>(slot_id)) > 0;
        if (subjects && m_copies.objetenmain == 0 && !m_input.bag_open && !m_ui_state.overlays.pointer_hold) {
            open_subjects(slot_id);
            return;
        }
        quelvara_base::log::debug(kEngineFrameLog, "{}: no subject menu", name_of(dn::kCharacters, slot_id));
        return;
    }
    case 1: {
        if (m_input.bag_open)
            return;
        m_copies.clicobjet = slot_id;
        for (auto& s : m_anims.slots) {
            if (s.kind == 2 && s.id == slot_id) {
                s.visible = false;
                s.frame = 0;
                break;
            }
        }
        m_anims.set_show_state(slot_id, 0, 2);
        if (std::find(m_ui.taken_objects.begin(), m_ui.taken_objects.end(), slot_id) == m_ui.taken_objects.end())
            m_ui.taken_objects.push_back(slot_id);
        if (!m_script)
            take_into_own_bag(slot_id, sprite);
        m_ui.cursor = HandSprite { true, 1, slot_id, sprite };
        if (m_script) {
            m_script->hand_drawn = true;
            m_script->hand_slot = sprite;
        }
        m_copies.objetenmain = slot_id;
        m_ui.hand = HandSprite { true, 1, slot_id, sprite };
        m_ui.second_hand.shown = false;
        quelvara_base::log::info(kEngineFrameLog, "Objet pris en spw : {}", name_of(dn::kObjects, slot_id));
        with_script([&](Script& s, script::host::Host& host) { s.take_object(host, slot_id, static_cast<std::uint8_t>(sprite & 0xFF)); });
        return;
    }
    case 3:
        m_copies.clicobjet = slot_id;
        if (m_script)
            m_script->set_key(script::key::ClicObjet, slot_id);
        return;
    case 4:
        m_copies.clicperso = slot_id;
        if (m_script)
            m_script->set_key(script::key::ClicPerso, slot_id);
        return;
    default:
        return;
    }
}

} // namespace quelvara2_engine::engine
