// The game-2 engine's HD output: the host's window size turned into the HD
// scale, the view drawn again at window resolution after the cube renderer
// drew it (free when nothing changed), the texts of the frame kept for their
// sharp redrawing, and the publication of each outermost pass's HD data.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_engine/hd/compositor.h"
#include "quelvara_engine/hd/dialogue_compose.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

namespace quelvara2_engine::engine {

namespace {

constexpr std::string_view kHdLog = "quelvara2_engine::engine::hd";
constexpr std::size_t kPicturePixels = 640 * 480;
constexpr std::uint64_t kLargestScale = 64;
constexpr std::uint64_t kMostSides = 16;
// A change of the faces up to this many tiles of 64 × 64 texels (an
// animation's frame) is prepared at once; more (a new view's faces, 441
// tiles) a few rows of tiles a pass.
constexpr std::size_t kTilesAtOnce = 96;
constexpr std::size_t kTileRowsAPass = 8;
constexpr std::size_t kPictureWidth = 640;

// Makes `kept` hold `picture`, comparing and copying only the rows flagged
// in `rows` (one flag a row of 640) when `kept` held the picture before
// them but in those rows; every row without flags. Whether any pixel
// changed.
bool take_rows(std::vector<std::uint16_t>& kept, std::span<const std::uint16_t> picture, std::optional<std::span<const std::uint8_t>> rows)
{
    if (!rows || kept.size() != picture.size() || rows->size() * kPictureWidth != picture.size()) {
        if (std::ranges::equal(kept, picture))
            return false;
        kept.assign(picture.begin(), picture.end());
        return true;
    }
    bool changed = false;
    for (std::size_t y = 0; y < rows->size(); ++y) {
        if ((*rows)[y] == 0)
            continue;
        auto const from = picture.begin() + static_cast<std::ptrdiff_t>(y * kPictureWidth);
        auto const to = kept.begin() + static_cast<std::ptrdiff_t>(y * kPictureWidth);
        if (std::equal(from, from + static_cast<std::ptrdiff_t>(kPictureWidth), to))
            continue;
        std::copy_n(from, kPictureWidth, to);
        changed = true;
    }
    return changed;
}

// Stamps for published texts, unique among all engines of the program so
// that a composer handed another engine's texts never takes them for the
// ones it copied.
std::uint64_t next_texts_stamp()
{
    static std::atomic<std::uint64_t> stamps { 0 };
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

HdOutput hd_output_for(std::uint64_t width, std::uint64_t height, bool widescreen)
{
    std::uint64_t const m = std::min(width, 4 * height / 3);
    std::uint64_t const e = (m + 39) / 40;
    HdOutput out { e > 16, std::min(e, kLargestScale), 0 };
    if (widescreen) {
        double const s = std::min(static_cast<double>(width) / 640.0, static_cast<double>(height) / 480.0);
        auto const p = static_cast<std::uint64_t>(quelvara_base::to_i64(s * 640.0));
        if (p > 0)
            out.sides = std::min(((width - std::min(width, p)) / 2 * 40 + p - 1) / p, kMostSides);
    }
    return out;
}

void Engine::set_hd_output(bool on, std::uint64_t scale, std::uint64_t side)
{
    auto& hd = m_output.hd;
    hd.hd_active = on && scale != 0;
    hd.hd_scale = scale;
    hd.hd_side = side;
    prepare_hd_memory();
}

HdMemory write_hd_memory(std::size_t scale, std::size_t side, std::uint8_t bicubic, quelvara_base::WriteStop const* stop)
{
    HdMemory memory;
    // The layer's memory in parts, then its sizes (which then write nothing).
    if (!quelvara_base::grow_written(memory.layer.pixels, quelvara_engine::hd::HdLayer::pixels_of(scale, side), std::uint32_t { 0 }, stop)
        || !quelvara_base::grow_written(memory.layer.base, kPicturePixels, std::uint16_t { 0 }, stop))
        return memory;
    memory.layer.resize(scale, side);
    memory.panorama.emplace(quelvara2_data::spw::kFaceSize);
    if (!memory.panorama->reserve(bicubic, stop) || !quelvara_base::reserve_written(memory.last_frame, kPicturePixels, stop))
        return memory;
    memory.complete = true;
    return memory;
}

void Engine::prepare_hd_memory()
{
    auto& hd = m_output.hd;
    // Once a view was drawn, the drawing takes what a new scale needs itself.
    if (!hd_drawing() || hd.view)
        return;
    if (hd.memory_asked) {
        take_hd_memory(false);
        return;
    }
    hd.memory_asked = true;
    hd.memory_ahead = quelvara_base::WrittenAhead<HdMemory>::start(
        [scale = static_cast<std::size_t>(hd.hd_scale), side = static_cast<std::size_t>(hd.hd_side), bicubic = hd_option_bytes()[0]](
            quelvara_base::WriteStop const& stop) { return write_hd_memory(scale, side, bicubic, &stop); });
}

void Engine::take_hd_memory(bool wait)
{
    auto& hd = m_output.hd;
    if (!hd.memory_ahead.valid())
        return;
    if (!wait && !hd.memory_ahead.ready())
        return;
    HdMemory memory = hd.memory_ahead.take();
    // What the engine made meanwhile stays; the scale and the options of
    // the drawing are set again by the drawing itself.
    if (hd.layer.pixels.empty() && hd.layer.base.empty()) {
        ++hd.revision;
        hd.layer.pixels = std::move(memory.layer.pixels);
        hd.layer.base = std::move(memory.layer.base);
        hd.base_pass = 0;
        hd.layer.resize(static_cast<std::size_t>(hd.hd_scale), static_cast<std::size_t>(hd.hd_side));
    }
    if (!hd.panorama) {
        hd.panorama = std::move(memory.panorama);
        hd.taken_loads.reset();
    }
    if (hd.last_frame.empty() && hd.last_frame.capacity() < memory.last_frame.capacity())
        hd.last_frame = std::move(memory.last_frame);
}

bool Engine::hd_drawing() const
{
    return m_enhancements.hd && m_output.hd.hd_active && m_renderer.width == 640 && m_renderer.height == 480;
}

std::array<std::uint8_t, 6> Engine::hd_option_bytes() const
{
    auto const& o = m_enhancements.hd_options;
    return { static_cast<std::uint8_t>(o.panorama), o.sharpen, o.smooth_interface, o.sharp_subtitles, o.widescreen,
        static_cast<std::uint8_t>(o.video_sides) };
}

void Engine::invalidate_hd_view() { m_output.hd.view_key.options[0] = 2; }

void Engine::hd_pass_begin()
{
    if (m_output.pass_depth++ != 0)
        return;
    ++m_output.passes;
    m_output.hd.frame_has_panorama = false;
    m_output.hd.frame_has_film = false;
    m_ui_state.texts.begin(hd_drawing());
}

bool Engine::mark_hd_rows(KeptView::From const& faces, camera::Mat3 const& m)
{
    // The prepared faces are the faces with an apron, sharpened and
    // resampled: a texel changes those a few texels around it, and the
    // drawing blends four of them. The rectangles are grown by that reach.
    constexpr double kMarginTexels = 8.0;
    auto& hd = m_output.hd;
    std::size_t const height = hd.layer.height;
    double const scale = static_cast<double>(hd.hd_scale) / 16.0;
    if (height == 0 || !(scale > 0.0) || !hd.view)
        return false;
    // The faces lie 10 or more from the eye: a point of them less than 1
    // ahead of it lies more than 7 aside, outside a view whose rays reach
    // less far aside than 6.5 for 1 ahead. Such parts are not shown.
    constexpr double kHiddenNearer = 1.0;
    constexpr double kWidestRay = 6.5;
    auto const& view = *hd.view;
    double const widest_x = std::max(std::fabs((0.5 - view.x_offset) / view.scale - view.cx),
                                std::fabs((static_cast<double>(hd.layer.width) - 0.5 - view.x_offset) / view.scale - view.cx))
        / std::fabs(view.fx);
    double const widest_y
        = std::max(std::fabs(0.5 / view.scale - view.cy), std::fabs((static_cast<double>(height) - 0.5) / view.scale - view.cy)) / std::fabs(view.fy);
    double const hidden_nearer = widest_x < kWidestRay && widest_y < kWidestRay ? kHiddenNearer : 0.0;
    hd.rows.assign(height, 0);
    hd.row_columns = { hd.layer.width, 0 };
    double const margin_rows = std::ceil(scale) + 2.0;
    // The layer's edges in game pixels, a few window pixels further out:
    // window column c shows game column (c + 0.5 - x_offset) / scale.
    double const margin = margin_rows / scale;
    double const left = (0.5 - view.x_offset) / scale - margin;
    double const right = (static_cast<double>(hd.layer.width) - 0.5 - view.x_offset) / scale + margin;
    double const top = 0.5 / scale - margin;
    double const bottom = (static_cast<double>(height) - 0.5) / scale + margin;
    std::array const sides { left, top, right, bottom };
    return for_changed_rects(hd.drawn_rects, hd.drawn_sprites, faces.rects, faces.sprites,
        [&](std::size_t face, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
            if (grown_part_beyond(face, x0, y0, x1, y1, kMarginTexels, m, m_camera, sides))
                return true;
            auto const extent = grown_part_extent(face, x0, y0, x1, y1, kMarginTexels, m, m_camera, hidden_nearer);
            if (!extent)
                return false;
            if (extent->hidden)
                return true;
            // Window row r shows game row (r + 0.5) / scale.
            double const limit = static_cast<double>(height);
            auto const first = quelvara_base::to_i64(std::clamp(std::floor(extent->top * scale - 0.5 - margin_rows), 0.0, limit));
            auto const end = quelvara_base::to_i64(std::clamp(std::ceil(extent->bottom * scale + margin_rows) + 1.0, 0.0, limit));
            for (auto y = first; y < end; ++y)
                hd.rows[static_cast<std::size_t>(y)] = 1;
            // Window column c shows game column (c + 0.5 - x_offset) / scale.
            double const columns = static_cast<double>(hd.layer.width);
            auto const left_column
                = quelvara_base::to_i64(std::clamp(std::floor(extent->left * scale + view.x_offset - 0.5 - margin_rows), 0.0, columns));
            auto const end_column
                = quelvara_base::to_i64(std::clamp(std::ceil(extent->right * scale + view.x_offset + margin_rows) + 1.0, 0.0, columns));
            if (first < end && left_column < end_column)
                hd.row_columns = { std::min(hd.row_columns.first, static_cast<std::size_t>(left_column)),
                    std::max(hd.row_columns.second, static_cast<std::size_t>(end_column)) };
            return true;
        });
}

void Engine::hd_scene(std::span<const std::uint16_t> picture, camera::Mat3 const& m, KeptView::From const& drawn_from,
    std::optional<std::span<const std::uint8_t>> changed_rows)
{
    if (!hd_drawing())
        return;
    auto const start = std::chrono::steady_clock::now();
    auto& hd = m_output.hd;
    take_hd_memory(true);
    // Any drawing but one of rows alone leaves the layer's changed rows unknown.
    auto const rows_before = std::exchange(hd.layer_rows, std::nullopt);
    std::uint64_t const revision_before = hd.revision;
    std::uint32_t const* const memory_before = hd.layer.pixels.data();
    std::array const size_before { hd.layer.width, hd.layer.height, hd.layer.side, hd.layer.pixels.size(), hd.layer.base.size() };
    hd.layer.resize(static_cast<std::size_t>(hd.hd_scale), static_cast<std::size_t>(hd.hd_side));
    if (size_before != std::array { hd.layer.width, hd.layer.height, hd.layer.side, hd.layer.pixels.size(), hd.layer.base.size() }) {
        ++hd.revision;
        hd.base_pass = 0;
    }
    if (picture.size() < kPicturePixels) {
        quelvara_base::log::error(kHdLog, "a picture of {} pixels drawn in HD", picture.size());
        return;
    }
    // The base holds the last pass's scene, drawn in the same memory: only
    // the rows this pass changed in it can differ.
    bool const base_follows = changed_rows && hd.base_pass != 0 && hd.base_pass + 1 == m_output.passes && hd.base_picture == picture.data();
    bool const scene_changed = take_rows(hd.layer.base, picture.first(kPicturePixels), base_follows ? changed_rows : std::nullopt);
    if (scene_changed)
        ++hd.revision;
    auto const base_flagged = base_follows ? quelvara_engine::hd::flagged_rows(*changed_rows) : quelvara_engine::hd::WindowRows { 0, 480 };
    std::pair<std::size_t, std::size_t> const base_rows { base_flagged.first, base_flagged.end };
    hd.base_pass = m_output.passes;
    hd.base_picture = picture.data();
    if (!hd.panorama) {
        hd.panorama.emplace(quelvara2_data::spw::kFaceSize);
        hd.taken_loads.reset();
    }
    std::array<std::span<const std::uint16_t>, 6> faces;
    for (std::size_t i = 0; i < 6; ++i)
        faces[i] = m_world.work_faces[i];
    auto const options = hd_option_bytes();
    HdViewKey key;
    key.camera = { std::bit_cast<std::uint32_t>(m_camera.fx), std::bit_cast<std::uint32_t>(m_camera.fy),
        std::bit_cast<std::uint32_t>(m_camera.cx), std::bit_cast<std::uint32_t>(m_camera.cy) };
    for (std::size_t i = 0; i < 9; ++i)
        key.camera[4 + i] = std::bit_cast<std::uint32_t>(m[i]);
    key.scale = hd.hd_scale;
    key.side = hd.hd_side;
    key.options = options;
    // The end of a turn's easing moves the camera by a few units in the
    // last place of its floats a pass (standing for at most one pass in
    // between) for seconds, which changes no pixel of the 640×480 picture
    // and only a few of the HD view: while the camera still moves so, less
    // than a tenth of a game pixel from the view drawn last, over the same
    // scene, faces and animations, the HD view stays as drawn; once the
    // camera has stood for kRestingPasses (or a pass changes the picture)
    // it is drawn for the camera then.
    constexpr std::uint32_t kRestingPasses = 3;
    constexpr double kSubPixel = 0.1;
    hd.resting_passes = key == hd.pass_key ? hd.resting_passes + 1 : 0;
    hd.pass_key = key;
    auto const barely_moved = [&] {
        auto const& view = *hd.view;
        if (view.fx != m_camera.fx || view.fy != m_camera.fy || view.cx != m_camera.cx || view.cy != m_camera.cy)
            return false;
        double moved = 0.0;
        for (std::size_t i = 0; i < 9; ++i)
            moved = std::max(moved, std::fabs(static_cast<double>(m[i]) - view.m[i]));
        return moved * std::max(std::fabs(view.fx), std::fabs(view.fy)) < kSubPixel;
    };
    if (!scene_changed && hd.resting_passes < kRestingPasses && hd.view && barely_moved() && hd.revision == revision_before
        && !hd.preparing && !hd.panorama->pending() && hd.layer_current && hd.view_key.options[0] != 2 && same_but_camera(key, hd.view_key)
        && hd.drawn_loads == drawn_from.faces && hd.taken_loads == drawn_from.faces && hd.taken_rects == hd.drawn_rects
        && hd.taken_sprites == hd.drawn_sprites && mark_hd_rows(drawn_from, m) && std::ranges::find(hd.rows, 1) == hd.rows.end()) {
        // Animations that changed where the view does not reach are taken
        // as they are when the view is turned to.
        hd.unseen_changes = hd.unseen_changes || hd.drawn_rects != drawn_from.rects || hd.drawn_sprites != drawn_from.sprites;
        hd.layer_rows = rows_before;
        hd.frame_has_panorama = true;
        hd.frame_has_film = false;
        hd.draw_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return;
    }
    // The same view over the same faces, whose animations changed only
    // where the layer does not reach (the view turned away from them):
    // the layer, its faces and what the host composes stay as they are.
    // The faces' changes are taken by the next drawing that shows them
    // (the panorama compares the faces with what it took), and the layer's
    // animations stay those of its last drawing, so that the next drawing
    // of rows compares with them.
    if (!m_draw_whole && !hd.preparing && !hd.panorama->pending() && hd.view && hd.layer_current && hd.view_key.options[0] != 2
        && key == hd.view_key && hd.drawn_loads == drawn_from.faces && hd.taken_loads == drawn_from.faces && hd.taken_rects == hd.drawn_rects
        && hd.taken_sprites == hd.drawn_sprites && mark_hd_rows(drawn_from, m) && std::ranges::find(hd.rows, 1) == hd.rows.end()) {
        hd.unseen_changes = hd.unseen_changes || hd.drawn_rects != drawn_from.rects || hd.drawn_sprites != drawn_from.sprites;
        if (hd.revision == revision_before)
            hd.layer_rows = rows_before;
        hd.frame_has_panorama = true;
        hd.frame_has_film = false;
        hd.draw_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return;
    }
    // Once a view has been drawn, the faces of a new one (most of their tiles
    // changed) are prepared a few rows of tiles a pass, so that no frame
    // waits for all of them; the first drawing, and one with other options,
    // prepares them at once.
    // Changes of the faces left unseen are taken at once, as they would
    // have been one by one.
    bool const in_steps = hd.preparing
        || (hd.view.has_value() && options == hd.prepared_options && !(hd.unseen_changes && hd.taken_loads == drawn_from.faces));
    // Faces as the panorama last took them (their loads, the animations'
    // rectangles and pixels) and the same options need not be compared
    // with its copy again (6 MB a pass).
    bool const taken = !m_draw_whole && !hd.preparing && !hd.panorama->pending() && options == hd.prepared_options && hd.taken_loads == drawn_from.faces
        && hd.taken_rects == drawn_from.rects && hd.taken_sprites == drawn_from.sprites;
    hd.prepared_options = options;
    auto const tiles = taken ? std::expected<std::size_t, hd::HdError>(0) : hd.panorama->begin_update(faces, options, changed_face_rows(drawn_from));
    if (!tiles) {
        quelvara_base::log::warn(kHdLog, "{}", hd::message(tiles.error()));
        hd.taken_loads.reset();
        return;
    }
    if (!taken) {
        hd.taken_loads = drawn_from.faces;
        hd.taken_rects = drawn_from.rects;
        hd.taken_sprites = drawn_from.sprites;
    }
    bool const was_preparing = hd.preparing;
    bool const changed = *tiles != 0 || hd.preparing;
    if (hd.panorama->pending()) {
        if (in_steps && (hd.preparing || *tiles > kTilesAtOnce)) {
            hd.preparing = true;
            hd.panorama->prepare_rows(kTileRowsAPass);
        } else {
            hd.panorama->prepare_rows(std::numeric_limits<std::size_t>::max());
        }
        if (hd.panorama->pending()) {
            hd.draw_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            return;
        }
    }
    hd.preparing = false;
    hd.unseen_changes = false;
    // A layer painted over (byte 0 of the options 2) is the same view once
    // the pixels under the paint are put back.
    bool const painted = hd.view_key.options[0] == 2;
    HdViewKey unpainted = hd.view_key;
    unpainted.options[0] = key.options[0];
    bool same = !m_draw_whole && !changed && hd.view && key == unpainted;
    if (same && painted) {
        ++hd.revision; // the pixels under the models are put back
        same = put_back_under_models();
    }
    // Only animations changed since the layer's drawing: the rows they can
    // reach are drawn again over it (the models' paint put back first).
    bool const rows_only = !same && !m_draw_whole && !was_preparing && hd.view && key == unpainted && hd.drawn_loads == drawn_from.faces
        && mark_hd_rows(drawn_from, m) && (!painted || put_back_under_models());
    if (same) {
        if (!hd.layer_current) {
            ++hd.revision;
            std::swap(hd.layer.pixels, hd.kept_picture);
            hd.layer_current = true;
        }
        hd.view_key = key;
    } else if (rows_only) {
        ++hd.revision;
        if (!hd.layer_current) {
            std::swap(hd.layer.pixels, hd.kept_picture);
            hd.layer_current = true;
        }
        hd.under_models.valid = false;
        hd.view_key = key;
        hd.drawn_rects = drawn_from.rects;
        hd.drawn_sprites = drawn_from.sprites;
        ++hd.row_drawings;
        if (auto drawn = hd.panorama->render_rows(*hd.view, hd.layer.width, hd.layer.height, hd.rows, hd.layer.pixels, hd.row_columns); !drawn)
            quelvara_base::log::warn(kHdLog, "{}", hd::message(drawn.error()));
        else if (!painted && memory_before == hd.layer.pixels.data()
            && size_before == std::array { hd.layer.width, hd.layer.height, hd.layer.side, hd.layer.pixels.size(), hd.layer.base.size() })
            note_layer_rows(rows_before, revision_before, base_rows);
    } else {
        ++hd.revision;
        hd.under_models.valid = false;
        hd.view_key = key;
        hd.layer_current = true;
        hd::HdView view;
        std::copy(m.begin(), m.end(), view.m.begin());
        view.fx = m_camera.fx;
        view.fy = m_camera.fy;
        view.cx = m_camera.cx;
        view.cy = m_camera.cy;
        view.scale = static_cast<double>(hd.hd_scale) / 16.0;
        view.x_offset = static_cast<double>(hd.layer.side);
        hd.view = view;
        ++hd.drawings;
        hd.drawn_loads = drawn_from.faces;
        hd.drawn_rects = drawn_from.rects;
        hd.drawn_sprites = drawn_from.sprites;
        if (auto drawn = hd.panorama->render(view, hd.layer.width, hd.layer.height, hd.layer.pixels); !drawn)
            quelvara_base::log::warn(kHdLog, "{}", hd::message(drawn.error()));
    }
    hd.frame_has_panorama = true;
    hd.frame_has_film = false;
    hd.draw_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::optional<hd::HdPanorama::FaceRows> Engine::changed_face_rows(KeptView::From const& faces) const
{
    // The faces are the loaded ones but for the animations' rectangles: over
    // the same load, they differ from the faces the panorama took only in
    // the rectangles drawn then and now. An engine that draws every view
    // whole has the panorama compare them all.
    auto const& hd = m_output.hd;
    if (m_draw_whole || hd.taken_loads != faces.faces)
        return std::nullopt;
    hd::HdPanorama::FaceRows rows {};
    for (auto const* rects : { &hd.taken_rects, &faces.rects }) {
        if (rects->size() % 5 != 0)
            return std::nullopt;
        for (std::size_t i = 0; i < rects->size(); i += 5) {
            std::size_t const face = (*rects)[i], top = (*rects)[i + 2], end = top + (*rects)[i + 4];
            if (face >= rows.size())
                return std::nullopt;
            auto& [first, last] = rows[face];
            first = first < last ? std::min(first, top) : top;
            last = std::max(last, end);
        }
    }
    return rows;
}

void Engine::note_layer_rows(std::optional<HdState::LayerRows> before, std::uint64_t since, std::pair<std::size_t, std::size_t> base_rows)
{
    auto& hd = m_output.hd;
    std::size_t const height = hd.layer.height;
    // No row asked for is every row drawn.
    std::size_t first = 0, end = height;
    if (!hd.rows.empty()) {
        std::size_t const n = std::min(hd.rows.size(), height);
        first = n;
        end = 0;
        for (std::size_t r = 0; r < n; ++r) {
            if (hd.rows[r] != 0) {
                first = std::min(first, r);
                end = r + 1;
            }
        }
        if (first >= end)
            first = end = 0;
    }
    HdState::LayerRows rows { since, hd.revision, first, end, base_rows.first, base_rows.second, hd.row_columns.first, hd.row_columns.second };
    if (rows.column_first >= rows.column_end)
        rows.column_first = rows.column_end = 0;
    // Rows drawn since the last ones noted, with nothing else in between.
    if (before && before->to == since) {
        rows.from = before->from;
        if (before->first < before->end)
            rows.first = first < end ? std::min(first, before->first) : before->first;
        rows.end = std::max(end, before->end);
        if (before->base_first < before->base_end) {
            rows.base_first = rows.base_first < rows.base_end ? std::min(rows.base_first, before->base_first) : before->base_first;
            rows.base_end = std::max(rows.base_end, before->base_end);
        }
        if (before->column_first < before->column_end) {
            rows.column_first = rows.column_first < rows.column_end ? std::min(rows.column_first, before->column_first) : before->column_first;
            rows.column_end = std::max(rows.column_end, before->column_end);
        }
    }
    hd.layer_rows = rows;
}

void Engine::keep_under_models(qvl3d::warp::PixelBox const& box)
{
    auto& hd = m_output.hd;
    auto& under = hd.under_models;
    std::size_t const width = hd.layer.width;
    under.valid = false;
    if (hd.view_key.options[0] == 2 || !hd.layer_current || box.right > width || std::size_t(box.bottom) * width > hd.layer.pixels.size())
        return;
    under.left = box.left;
    under.top = box.top;
    under.width = box.empty() ? 0 : box.right - box.left;
    under.height = box.empty() ? 0 : box.bottom - box.top;
    under.pixels.resize(under.width * under.height);
    // Nothing is kept until the tiles' composition says where it writes.
    under.rows.assign(under.height, UnderModels::Columns {});
    under.layer = hd.layer.pixels.data();
    under.valid = true;
}

void Engine::keep_under_tile(qvl3d::warp::Tile const& tile)
{
    auto& hd = m_output.hd;
    auto& under = hd.under_models;
    std::size_t const width = hd.layer.width;
    if (!under.valid || tile.width != width)
        return;
    std::size_t const first = std::max<std::size_t>(under.top, tile.first);
    std::size_t const end = std::min({ under.top + under.height, std::size_t(tile.end), tile.first + tile.spans.size() });
    std::size_t const box_right = under.left + under.width;
    for (std::size_t y = first; y < end; ++y) {
        auto const& span = tile.spans[y - tile.first];
        std::size_t const left = std::max<std::size_t>(under.left, span.left);
        std::size_t const right = std::min<std::size_t>(box_right, span.right);
        if (left >= right)
            continue;
        std::copy(hd.layer.pixels.begin() + static_cast<std::ptrdiff_t>(y * width + left),
            hd.layer.pixels.begin() + static_cast<std::ptrdiff_t>(y * width + right),
            under.pixels.begin() + static_cast<std::ptrdiff_t>((y - under.top) * under.width + (left - under.left)));
        under.rows[y - under.top] = { static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right) };
    }
}

bool Engine::put_back_under_models()
{
    auto& hd = m_output.hd;
    auto& under = hd.under_models;
    bool const valid = std::exchange(under.valid, false);
    if (!hd.layer_current) {
        std::swap(hd.layer.pixels, hd.kept_picture);
        hd.layer_current = true;
    }
    std::size_t const width = hd.layer.width;
    if (!valid || under.layer != hd.layer.pixels.data() || under.left + under.width > width
        || (under.top + under.height) * width > hd.layer.pixels.size() || under.rows.size() != under.height)
        return false;
    for (std::size_t y = 0; y < under.height; ++y) {
        auto const [left, right] = under.rows[y];
        if (left >= right)
            continue;
        std::copy(under.pixels.begin() + static_cast<std::ptrdiff_t>(y * under.width + (left - under.left)),
            under.pixels.begin() + static_cast<std::ptrdiff_t>(y * under.width + (right - under.left)),
            hd.layer.pixels.begin() + static_cast<std::ptrdiff_t>((under.top + y) * width + left));
    }
    return true;
}

void Engine::hd_pass_end(std::optional<std::span<const std::uint16_t>> picture)
{
    std::uint32_t const depth = m_output.pass_depth;
    if (depth > 0)
        --m_output.pass_depth;
    if (depth > 1 || !picture)
        return;
    auto& hd = m_output.hd;
    if (!hd_drawing()) {
        if (hd.published_panorama || hd.published_film)
            ++hd.revision;
        hd.published_panorama = false;
        hd.published_film = false;
        return;
    }
    // The frame is compared once: a view standing still keeps its copy
    // instead of writing it again every pass. After a pass whose picture
    // the copy holds, a pass that tells the rows it changed (the host keeps
    // the frame) has only those compared and copied.
    bool const follows = hd.last_frame_pass != 0 && hd.last_frame_pass + 1 == m_output.passes;
    bool const same_frame = !take_rows(hd.last_frame, *picture, follows ? m_kept_frame.changed() : std::nullopt);
    hd.last_frame_pass = m_output.passes;
    if (!hd.frame_has_panorama && !hd.frame_has_film && same_frame)
        return;
    auto const& texts = m_ui_state.texts;
    auto const& published = hd.published_texts;
    // Two frames without texts hold the same blank layers.
    bool const both_blank = texts.blank() && published.blank();
    bool const texts_changed = texts.on() != published.on() || !std::ranges::equal(texts.runs(), published.runs())
        || (!both_blank && !std::ranges::equal(texts.under(), published.under()))
        || (!both_blank && !std::ranges::equal(texts.ink(), published.ink()));
    if (hd.published_panorama != hd.frame_has_panorama || hd.published_film != hd.frame_has_film || texts_changed)
        ++hd.revision;
    if (texts_changed)
        hd.texts_stamp = next_texts_stamp();
    hd.published_panorama = hd.frame_has_panorama;
    hd.published_film = hd.frame_has_film;
    std::swap(m_ui_state.texts, hd.published_texts);
}

dialog::DialogHd* Engine::hd_dialog_capture()
{
    auto& hd = m_output.hd;
    if (!hd_drawing() || !hd.frame_has_panorama)
        return nullptr;
    hd.dialog_capture.scale = static_cast<std::uint32_t>(hd.hd_scale);
    return &hd.dialog_capture;
}

void Engine::hd_dialog_compose(std::span<const std::uint16_t> picture)
{
    namespace shared = quelvara_engine::hd;
    auto& hd = m_output.hd;
    auto& capture = hd.dialog_capture;
    capture.valid = false;
    if (picture.size() != kPicturePixels || capture.after_head.size() != kPicturePixels)
        return;
    auto const start = std::chrono::steady_clock::now();
    ++hd.revision;
    hd.base_pass = 0;
    // The view's HD picture stays aside as the background; the layer takes
    // the dialogue's picture until the view is drawn again.
    if (hd.layer_current) {
        std::swap(hd.layer.pixels, hd.kept_picture);
        hd.layer_current = false;
    }
    auto const t = static_cast<std::size_t>(hd.hd_scale);
    auto const e = static_cast<std::size_t>(hd.hd_side);
    if (hd.kept_picture.size() < t * (40 + 2 * e) * 30 * t)
        return;
    shared::DialogFrames const frames { capture.background, capture.with_film, capture.after_head, picture, capture.film_mask };
    std::optional<shared::HdHead> head;
    if (capture.head_drawn && capture.scale == t)
        head = shared::HdHead { capture.head_pixels, capture.head_mask };
    shared::DialogFlags const flags { m_enhancements.hd_options.smooth_interface, capture.edges[0], capture.edges[1] };
    shared::compose_dialog(hd.layer, t, e, hd.kept_picture, frames, head, flags);
    hd.layer.base.assign(capture.after_head.begin(), capture.after_head.end());
    hd.draw_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Engine::draw_hd_texts_top(std::span<std::uint32_t> target, std::size_t stride, quelvara_engine::hd::PictureRect rect, std::uint8_t alpha) const
{
    if (!hd_drawing())
        return;
    for (auto const& run : m_output.hd.published_texts.runs()) {
        subtitle::SubtitleFont const* font = nullptr;
        if (run.font == hd::kFontSubtitle && m_dialogs.font)
            font = &*m_dialogs.font;
        else if (run.font == hd::kFontInterface)
            font = m_ui_state.interface_font ? &*m_ui_state.interface_font
                : m_menus.menu                ? m_menus.menu->font()
                                              : nullptr;
        else if (run.font == hd::kFontMessage && m_ui_state.message_font)
            font = &*m_ui_state.message_font;
        if (!font)
            continue;
        subtitle::TextOut const line { run.bytes, run.x, run.y, run.colour };
        font->draw_hd_top(target, stride, rect, line, run.style, alpha);
    }
}

} // namespace quelvara2_engine::engine
