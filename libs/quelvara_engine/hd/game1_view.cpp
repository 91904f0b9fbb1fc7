// Game 1's HD view: keys, preparation, projection, the layer copy and the
// film strips.
#include "quelvara_engine/hd/game1_view.h"

#include "quelvara_base/log.h"
#include "quelvara_formats/rgb565.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

namespace quelvara_engine::hd {

namespace {

constexpr char kGame1ViewLog[] = "quelvara_engine::hd";

// Writes the next of `parts` parts of fresh memory for `n` pixels into
// `memory` (reserved for all of them first).
template<class Vector>
void write_part(Vector& memory, std::size_t n, std::size_t parts)
{
    if (memory.capacity() < n) {
        memory = {};
        memory.reserve(n);
    }
    std::size_t const part = (n + parts - 1) / parts;
    memory.resize(std::min(n, memory.size() + part), 0);
}

} // namespace

std::size_t hd_tile_for(bool on, std::size_t width, std::size_t height)
{
    std::size_t const four_three = std::min(width, 4 * height / 3);
    std::size_t const t = std::min<std::size_t>((four_three + 39) / 40, 64);
    return on && t > 16 ? t : 0;
}

std::size_t widescreen_extension(bool hd_view, bool widescreen, std::int32_t x, std::int32_t w)
{
    if (!hd_view || !widescreen || w <= 0 || x <= 0)
        return 0;
    auto const tiles = (40 * static_cast<std::int64_t>(x) + w - 1) / w;
    return static_cast<std::size_t>(std::min<std::int64_t>(tiles, 16));
}

bool HdView::project(Warp& warp, std::size_t t, PanoFilter filter, std::span<std::uint32_t> out)
{
    auto const tile = static_cast<std::uint32_t>(t);
    auto done = filter == PanoFilter::Bicubic ? warp.render_bilinear_2x(m_prep.out(), tile, out) : warp.render_bilinear(m_prep.out(), tile, out);
    if (!done) {
        quelvara_base::log::error(kGame1ViewLog, "HD view: {}", done.error().text());
        return false;
    }
    return true;
}

std::vector<std::uint8_t> HdView::blocks_reading(Warp& warp, quelvara_codecs::PanoChanges const& changes, std::size_t rows)
{
    // The changed tiles of the preparation, 64 panorama pixels a side.
    constexpr std::int64_t kTile = 64;
    auto const reach = warp.block_reach();
    std::vector<std::uint8_t> only(reach.size(), 0);
    if (changes.kind == quelvara_codecs::PanoChanges::Kind::Everything) {
        std::ranges::fill(only, std::uint8_t { 1 });
        return only;
    }
    for (std::size_t k = 0; k < reach.size(); ++k) {
        auto const& r = reach[k];
        // Rows are read modulo 1,024: a block reaching outside them may read any.
        bool const any_row = r.top < 0 || r.bottom >= 1024;
        for (auto const& [tx, ty] : changes.tiles) {
            std::int64_t const x0 = kTile * tx, y0 = kTile * ty;
            bool const rows_meet = any_row || (r.top < y0 + kTile && y0 <= r.bottom && y0 < static_cast<std::int64_t>(rows));
            std::int64_t const after = ((x0 - r.column) % 2048 + 2048) % 2048;
            std::int64_t const before = ((static_cast<std::int64_t>(r.column) - x0) % 2048 + 2048) % 2048;
            bool const columns_meet = after < static_cast<std::int64_t>(r.columns) || before < kTile;
            if (rows_meet && columns_meet) {
                only[k] = 1;
                break;
            }
        }
    }
    return only;
}

namespace {

// Whether each block of the view can read the prepared panorama around
// `rect`: a change of the picture reaches the preparation's pixels as far
// as its margin to every side (columns wrapping around), as the
// preparation's own change marking takes it.
std::vector<std::uint8_t> blocks_near(Warp& warp, Warp::PanoramaRect const& rect)
{
    constexpr std::int64_t kMargin = 3;
    auto const reach = warp.block_reach();
    std::vector<std::uint8_t> near(reach.size(), 0);
    if (rect.column_first >= rect.column_end || rect.row_first >= rect.row_end)
        return near;
    std::int64_t const x0 = ((static_cast<std::int64_t>(rect.column_first) - kMargin) % 2048 + 2048) % 2048;
    std::int64_t const columns = std::min<std::int64_t>(static_cast<std::int64_t>(rect.column_end - rect.column_first) + 2 * kMargin, 2048);
    std::int64_t const y0 = static_cast<std::int64_t>(rect.row_first) - kMargin;
    std::int64_t const y1 = static_cast<std::int64_t>(std::min<std::uint64_t>(rect.row_end, 1u << 20)) + kMargin;
    for (std::size_t k = 0; k < reach.size(); ++k) {
        auto const& r = reach[k];
        // Rows are read modulo 1,024: a block reaching outside them may read any.
        bool const rows_meet = r.top < 0 || r.bottom >= 1024 || (r.top < y1 && y0 <= r.bottom);
        std::int64_t const after = ((x0 - r.column) % 2048 + 2048) % 2048;
        std::int64_t const before = ((static_cast<std::int64_t>(r.column) - x0) % 2048 + 2048) % 2048;
        bool const columns_meet = r.columns >= 2048 || columns >= 2048 || after < static_cast<std::int64_t>(r.columns) || before < columns;
        near[k] = rows_meet && columns_meet ? 1 : 0;
    }
    return near;
}

} // namespace

bool HdView::project_changes(Warp& warp, std::size_t t, PanoFilter filter, quelvara_codecs::PanoChanges const& changes, std::size_t rows,
    std::optional<Warp::PanoramaRect> within)
{
    auto only = blocks_reading(warp, changes, rows);
    if (within) {
        auto const near = blocks_near(warp, *within);
        if (near.size() == only.size())
            for (std::size_t k = 0; k < only.size(); ++k)
                only[k] &= near[k];
    }
    if (std::ranges::find(only, std::uint8_t { 1 }) == only.end())
        return true;
    auto const done = warp.render_bilinear_blocks(m_prep.out(), filter == PanoFilter::Bicubic, static_cast<std::uint32_t>(t), m_view, only);
    if (!done) {
        quelvara_base::log::error(kGame1ViewLog, "HD view: {}", done.error().text());
        m_redrawn_all = true;
        return false;
    }
    if (m_redrawn.size() != only.size()) {
        m_redrawn.assign(only.size(), 0);
        m_redrawn_all = true;
    }
    for (std::size_t k = 0; k < only.size(); ++k)
        m_redrawn[k] |= only[k];
    return true;
}

bool HdView::copy_redrawn_blocks(HdLayer& layer, std::size_t t, std::size_t e)
{
    std::size_t const across = 40 + 2 * e;
    std::size_t const width = across * t;
    if (m_redrawn.size() != across * 30 || m_view.size() != width * 30 * t || layer.pixels.size() != m_view.size())
        return false;
    bool changed = false;
    std::size_t rows_first = layer.height, rows_end = 0;
    for (std::size_t k = 0; k < m_redrawn.size(); ++k) {
        if (!m_redrawn[k])
            continue;
        std::size_t const first = (k / across) * t * width + (k % across) * t;
        for (std::size_t y = 0; y < t; ++y) {
            auto const from = m_view.begin() + static_cast<std::ptrdiff_t>(first + y * width);
            auto const to = layer.pixels.begin() + static_cast<std::ptrdiff_t>(first + y * width);
            if (!std::equal(from, from + static_cast<std::ptrdiff_t>(t), to)) {
                std::copy_n(from, t, to);
                changed = true;
                rows_first = std::min(rows_first, (k / across) * t + y);
                rows_end = std::max(rows_end, (k / across) * t + y + 1);
            }
        }
    }
    if (changed) {
        ++layer.revision;
        m_last_write.rows_first = rows_first;
        m_last_write.rows_end = rows_end;
    }
    return true;
}

HdView::ViewKey HdView::key_of(std::uint64_t revision, Warp const& warp, std::size_t t, std::size_t e, HdOptions const& options)
{
    return { revision, t, e, std::bit_cast<std::uint32_t>(warp.yaw), std::bit_cast<std::uint32_t>(warp.pitch),
        std::bit_cast<std::uint32_t>(warp.hfov), options.panorama, options.sharpen };
}

void HdView::end_steps()
{
    // Memory still being written for the steps is not waited for: the
    // thread stops within a MiB.
    m_memory_ahead = {};
    m_fresh.reset();
    m_memory_ahead_started = false;
    if (m_steps) {
        m_steps.reset();
        m_view_key.reset();
        m_view_drawn = false;
        m_redrawn_all = true;
    }
    if (m_prep.pending())
        m_prep.prepare_rows(m_prep.tile_rows());
}

bool HdView::render_in_steps(std::span<const std::uint16_t> panorama, std::uint64_t revision, Warp& warp, std::size_t t, std::size_t e,
    HdOptions const& options, HdLayer const& layer)
{
    if (t == 0)
        return false;
    ViewKey const wanted = key_of(revision, warp, t, e, options);
    auto const prep_key = std::tuple(revision, options.sharpen, options.panorama);
    unsigned const shift = options.panorama == PanoFilter::Bicubic ? 1 : 0;
    if (!m_steps) {
        if ((m_view_key && *m_view_key == wanted) || (m_prep_key && *m_prep_key == prep_key)) {
            render(panorama, revision, warp, t, e, options);
            return m_view_drawn;
        }
        // The first picture of all, whole in steps: the preparation takes
        // its fresh memory at the next call, not in the one that entered
        // the place (and decoded the panorama).
        std::size_t const all_tiles = (kPanoramaColumns / 64) * ((panorama.size() / kPanoramaColumns + 63) / 64);
        if (m_prep.width() == 0 && all_tiles > kTilesAtOnce) {
            m_steps = Steps { wanted, false, {}, false };
            m_memory_ahead_started = false;
            m_memory_waits = 0;
            m_view_key.reset();
            m_view_drawn = false;
            m_redrawn_all = true;
            return false;
        }
        // A new picture: only one that changed in many tiles is made in steps.
        std::size_t const tiles = m_prep.begin_update(
            panorama, kPanoramaColumns, options.sharpen, shift, rows_since_prepared(revision, options.sharpen, options.panorama));
        m_prep_key = prep_key;
        if (tiles <= kTilesAtOnce) {
            m_prep.prepare_rows(m_prep.tile_rows());
            render(panorama, revision, warp, t, e, options);
            return m_view_drawn;
        }
        m_steps = Steps { wanted, false, {} };
        m_memory_ahead_started = false;
        m_memory_waits = 0;
        m_view_key.reset();
        m_view_drawn = false;
        m_redrawn_all = true;
        return false;
    }
    ViewKey same_picture = wanted;
    same_picture.revision = m_steps->key.revision;
    if (!(same_picture == m_steps->key)) {
        // The view turned or its options changed: made whole now, as a
        // turning view is each frame.
        end_steps();
        render(panorama, revision, warp, t, e, options);
        return m_view_drawn;
    }
    warp.side_columns = e;
    if (!m_steps->begun) {
        m_prep.begin_update(panorama, kPanoramaColumns, options.sharpen, shift);
        m_prep_key = prep_key;
        m_steps->key.revision = revision;
        m_steps->begun = true;
        return false;
    }
    if (revision != m_steps->key.revision) {
        // The panorama changed meanwhile (a sprite's step): its changed
        // tiles join those still to prepare, and the blocks already
        // projected that read them are projected again.
        std::size_t const tiles = m_prep.begin_update(
            panorama, kPanoramaColumns, options.sharpen, shift, rows_since_prepared(revision, options.sharpen, options.panorama));
        m_prep_key = prep_key;
        m_steps->key.revision = revision;
        if (tiles > kTilesAtOnce) {
            // A new picture again (the next place): prepared in steps anew.
            m_steps->projecting = false;
            m_steps->todo.clear();
        } else if (m_steps->projecting) {
            m_prep.prepare_rows(m_prep.tile_rows());
            auto const again = blocks_reading(warp, m_prep.take_changes(), panorama.size() / kPanoramaColumns);
            if (again.size() == m_steps->todo.size())
                for (std::size_t k = 0; k < again.size(); ++k)
                    m_steps->todo[k] |= again[k];
        }
    }
    std::size_t const across = 40 + 2 * e;
    std::size_t const width = across * t;
    std::size_t const height = 30 * t;
    if (!m_steps->projecting) {
        m_prep.prepare_rows(kPrepRowsAStep);
        if (m_prep.pending()) {
            // Memory being written on its own thread is not written here.
            if (!take_memory_ahead(false))
                return false;
            ready_layer_memory(layer, t, e);
            // A view larger than the memory it has gets fresh memory
            // written a part a step as well.
            if (m_view.capacity() < width * height)
                write_part(m_view_memory, width * height, kLayerMemoryParts);
            return false;
        }
        // The projection needs the view's memory: that written on its own
        // thread is waited for a few steps, then taken as far as written.
        if (!take_view_memory_ahead(m_memory_waits >= kMemoryWaitSteps)) {
            ++m_memory_waits;
            return false;
        }
        // This step writes what is left of the view's memory: the layer's
        // waits a step. The whole view is projected from the new
        // preparation, every pixel of it.
        m_prep.take_changes();
        if (m_view.capacity() < width * height && m_view_memory.capacity() >= width * height) {
            m_view_memory.resize(width * height, 0);
            std::swap(m_view, m_view_memory);
        }
        m_view_memory = {};
        m_view.resize(width * height, 0);
        m_steps->todo.assign(across * 30, 1);
        m_steps->projecting = true;
        return false;
    }
    // The next block rows with blocks to project.
    std::vector<std::uint8_t> only(m_steps->todo.size(), 0);
    std::size_t rows = 0;
    for (std::size_t r = 0; r < 30 && rows < kBlockRowsAStep; ++r) {
        auto const row = std::span(m_steps->todo).subspan(r * across, across);
        if (std::ranges::find(row, std::uint8_t { 1 }) == row.end())
            continue;
        std::ranges::copy(row, only.begin() + static_cast<std::ptrdiff_t>(r * across));
        std::ranges::fill(row, std::uint8_t { 0 });
        ++rows;
    }
    if (rows != 0) {
        auto const done
            = warp.render_bilinear_blocks(m_prep.out(), options.panorama == PanoFilter::Bicubic, static_cast<std::uint32_t>(t), m_view, only);
        if (!done) {
            quelvara_base::log::error(kGame1ViewLog, "HD view: {}", done.error().text());
            end_steps();
            return false;
        }
    }
    if (std::ranges::find(m_steps->todo, std::uint8_t { 1 }) != m_steps->todo.end()) {
        if (take_memory_ahead(false))
            ready_layer_memory(layer, t, e);
        return false;
    }
    // The showing needs the layer's memory.
    if (!take_memory_ahead(m_memory_waits >= kMemoryWaitSteps)) {
        ++m_memory_waits;
        return false;
    }
    ViewKey key = m_steps->key;
    key.yaw = std::bit_cast<std::uint32_t>(warp.yaw);
    key.pitch = std::bit_cast<std::uint32_t>(warp.pitch);
    m_view_key = key;
    m_view_drawn = true;
    m_redrawn.assign(across * 30, 0);
    m_redrawn_all = true;
    m_steps.reset();
    return true;
}

void HdView::render(std::span<const std::uint16_t> panorama, std::uint64_t revision, Warp& warp, std::size_t t, std::size_t e,
    HdOptions const& options)
{
    if (t == 0)
        return;
    ViewKey const wanted = key_of(revision, warp, t, e, options);
    if (m_view_key && *m_view_key == wanted)
        return;
    // A view made in steps is finished at once.
    end_steps();
    bool const timed = quelvara_base::log::enabled(quelvara_base::log::Level::Trace, kGame1ViewLog);
    auto const start = std::chrono::steady_clock::now();
    auto const prep_key = std::tuple(revision, options.sharpen, options.panorama);
    if (!m_prep_key || *m_prep_key != prep_key) {
        m_prep.update(panorama, kPanoramaColumns, options.sharpen, options.panorama == PanoFilter::Bicubic ? 1 : 0,
            rows_since_prepared(revision, options.sharpen, options.panorama));
        m_prep_key = prep_key;
    }
    // A view that only waits for a new revision of the panorama (a sprite
    // that moved) is drawn again only where the panorama changed.
    auto const changes = m_prep.take_changes();
    ViewKey same_revision = wanted;
    if (m_view_key)
        same_revision.revision = m_view_key->revision;
    bool const only_panorama = m_view_key && *m_view_key == same_revision && m_view_drawn;
    warp.side_columns = e;
    std::size_t const width = (40 + 2 * e) * t;
    std::size_t const height = 30 * t;
    if (only_panorama && m_view.size() == width * height && changes.kind != quelvara_codecs::PanoChanges::Kind::Everything) {
        if (changes.kind == quelvara_codecs::PanoChanges::Kind::Tiles) {
            // The picture changed since the view's revision only there.
            std::optional<Warp::PanoramaRect> within;
            if (m_changed_rect && m_view_key->revision <= revision)
                within = m_changed_rect(m_view_key->revision);
            m_view_drawn = project_changes(warp, t, options.panorama, changes, panorama.size() / kPanoramaColumns, within);
        }
    } else {
        m_view.resize(width * height, 0);
        m_view_drawn = project(warp, t, options.panorama, m_view);
        m_redrawn.assign((40 + 2 * e) * 30, 0);
        m_redrawn_all = true;
    }
    ViewKey key = wanted;
    key.yaw = std::bit_cast<std::uint32_t>(warp.yaw);
    key.pitch = std::bit_cast<std::uint32_t>(warp.pitch);
    m_view_key = key;
    if (timed) {
        double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        quelvara_base::log::trace(kGame1ViewLog, "HD view {}x{}: {:.2f} ms", width, height, ms);
    }
}

void HdView::view_on_cpu(Warp& warp, std::size_t t, HdOptions const& options)
{
    if (m_view_drawn || t == 0)
        return;
    end_steps();
    m_view_drawn = project(warp, t, options.panorama, m_view);
    m_redrawn_all = true;
}

std::optional<quelvara_codecs::PanoramaPrep::Rows> HdView::rows_since_prepared(std::uint64_t revision, bool sharpen, PanoFilter filter) const
{
    if (!m_changed_rect || !m_prep_key || std::get<1>(*m_prep_key) != sharpen || std::get<2>(*m_prep_key) != filter
        || std::get<0>(*m_prep_key) > revision)
        return std::nullopt;
    auto const rect = m_changed_rect(std::get<0>(*m_prep_key));
    if (!rect)
        return std::nullopt;
    return quelvara_codecs::PanoramaPrep::Rows { static_cast<std::size_t>(rect->row_first), static_cast<std::size_t>(rect->row_end) };
}

void HdView::show_over(HdLayer& layer, std::span<const std::uint16_t> base, std::size_t t, std::size_t e, std::optional<std::uint64_t> base_key,
    std::optional<BaseChange> base_change)
{
    // Whether the layer's base is still the one shown last: nobody wrote the
    // layer since (anyone who does moves its revision on).
    bool const untouched = m_base_shown && m_base_shown->layer == &layer && m_base_shown->revision == layer.revision
        && layer.base.size() == kFramePixels;
    m_last_write = LayerWrite { layer.revision, layer.revision, 0, 0, 0, 0 };
    if (m_layer_key != m_view_key || layer.tile != t || layer.side != e * t) {
        // The layer still holds the view it was last given, and only some
        // blocks were drawn again since: those alone are compared and copied.
        bool const partial = m_layer_key && !m_redrawn_all && layer.tile == t && layer.side == e * t && layer.shift == 0
            && layer.width == (40 + 2 * e) * t && layer.height == 30 * t;
        if (partial && copy_redrawn_blocks(layer, t, e)) {
            m_layer_key = m_view_key;
            std::ranges::fill(m_redrawn, std::uint8_t { 0 });
            show_base(layer, base, base_key, base_change, untouched);
            return;
        }
        auto const before = std::pair { layer.width, layer.height };
        std::size_t const wanted = HdLayer::pixels_of(t, e);
        if (layer.pixels.capacity() < wanted && m_layer_memory.capacity() >= wanted && !m_layer_memory.empty()) {
            // Memory written over the steps that made the view: what is left
            // of it is written now, the rest takes no page faults.
            m_layer_memory.resize(wanted, 0);
            std::swap(layer.pixels, m_layer_memory);
        }
        m_layer_memory = {};
        if (layer.base.capacity() < kFramePixels && m_base_memory.capacity() >= kFramePixels) {
            // The same for the frame's memory, its pixels kept.
            m_base_memory.assign(layer.base.begin(), layer.base.end());
            std::swap(layer.base, m_base_memory);
        }
        m_base_memory = {};
        layer.resize(t, e);
        std::size_t const n = std::min(layer.pixels.size(), m_view.size());
        // A view projected again after a change outside it (a sprite that
        // moves behind the player) may give the same pixels: the layer then
        // keeps its revision and the host need not show it again.
        bool const same = before == std::pair { layer.width, layer.height } && layer.shift == 0
            && std::equal(m_view.begin(), m_view.begin() + static_cast<std::ptrdiff_t>(n), layer.pixels.begin());
        if (!same) {
            std::copy_n(m_view.begin(), n, layer.pixels.begin());
            ++layer.revision;
            m_last_write.rows_first = 0;
            m_last_write.rows_end = layer.height;
        }
        layer.shift = 0;
        m_layer_key = m_view_key;
        m_redrawn_all = false;
        std::ranges::fill(m_redrawn, std::uint8_t { 0 });
    }
    show_base(layer, base, base_key, base_change, untouched);
}

void HdView::write_memory_ahead(HdLayer const& layer)
{
    // Begun with the preparation: not in the step that entered the place,
    // nor beside the writing of the preparation's own memory ahead.
    if (!m_steps || !m_steps->begun || m_memory_ahead_started)
        return;
    m_memory_ahead_started = true;
    std::size_t const n = HdLayer::pixels_of(m_steps->key.tile, m_steps->key.extension);
    // Only what the steps would write: memory already there is kept.
    std::size_t const view = m_view.capacity() < n && m_view_memory.capacity() < n ? n : 0;
    std::size_t const pixels = layer.pixels.capacity() < n && m_layer_memory.capacity() < n ? n : 0;
    std::size_t const base = layer.base.capacity() < kFramePixels && m_base_memory.capacity() < kFramePixels ? kFramePixels : 0;
    if (view == 0 && pixels == 0 && base == 0)
        return;
    m_fresh = std::make_shared<FreshMemory>();
    m_memory_ahead = quelvara_base::WrittenAhead<std::shared_ptr<FreshMemory>>::start(
        [fresh = m_fresh, view, pixels, base](quelvara_base::WriteStop const& stop) {
            // In the order the steps need it.
            quelvara_base::grow_written(fresh->view, view, 0u, &stop);
            fresh->view_written.store(true, std::memory_order_release);
            quelvara_base::grow_written(fresh->layer, pixels, 0u, &stop);
            quelvara_base::reserve_written(fresh->base, base, &stop);
            return fresh;
        });
}

bool HdView::take_memory_ahead(bool now)
{
    if (!m_memory_ahead.valid())
        return true;
    if (!m_memory_ahead.ready()) {
        if (!now)
            return false;
        m_memory_ahead.stop();
    }
    auto const taken = m_memory_ahead.take();
    auto& fresh = *taken;
    if (fresh.view.capacity() > m_view_memory.capacity())
        m_view_memory = std::move(fresh.view);
    if (fresh.layer.capacity() > m_layer_memory.capacity())
        m_layer_memory = std::move(fresh.layer);
    if (fresh.base.capacity() > m_base_memory.capacity())
        m_base_memory = std::move(fresh.base);
    m_fresh.reset();
    return true;
}

bool HdView::take_view_memory_ahead(bool now)
{
    if (!m_memory_ahead.valid())
        return true;
    if (!m_fresh->view_written.load(std::memory_order_acquire))
        return take_memory_ahead(now);
    if (m_fresh->view.capacity() > m_view_memory.capacity())
        m_view_memory = std::move(m_fresh->view);
    return true;
}

void HdView::ready_layer_memory(HdLayer const& layer, std::size_t t, std::size_t e)
{
    std::size_t const n = HdLayer::pixels_of(t, e);
    if (layer.pixels.capacity() >= n)
        return;
    write_part(m_layer_memory, n, kLayerMemoryParts);
}

void HdView::show_base(HdLayer& layer, std::span<const std::uint16_t> base, std::optional<std::uint64_t> base_key,
    std::optional<BaseChange> base_change, bool untouched)
{
    // The same base again over a layer nobody changed since: nothing to
    // compare; the base of another key over it that differs in some rows:
    // those rows.
    std::size_t first = 0, end = 480;
    if (untouched && base.size() >= kFramePixels) {
        if (base_key && m_base_shown->key == *base_key) {
            first = end = 0;
        } else if (base_change && m_base_shown->key == base_change->since_key) {
            end = std::min<std::size_t>(base_change->end, 480);
            first = std::min(base_change->first, end);
        }
    }
    if (base.size() < kFramePixels || layer.base.size() != kFramePixels) {
        layer.base.assign(base.begin(), base.end());
        layer.base.resize(kFramePixels, 0);
        ++layer.revision;
        m_last_write.base_first = 0;
        m_last_write.base_end = 480;
    } else {
        std::size_t changed_first = 480, changed_end = 0;
        for (std::size_t r = first; r < end; ++r) {
            std::uint16_t const* from = base.data() + r * 640;
            std::uint16_t* to = layer.base.data() + r * 640;
            if (std::memcmp(from, to, 640 * sizeof(std::uint16_t)) != 0) {
                std::memcpy(to, from, 640 * sizeof(std::uint16_t));
                changed_first = std::min(changed_first, r);
                changed_end = r + 1;
            }
        }
        if (changed_first < changed_end) {
            ++layer.revision;
            m_last_write.base_first = changed_first;
            m_last_write.base_end = changed_end;
        }
    }
    m_last_write.to = layer.revision;
    m_base_shown.reset();
    if (base_key)
        m_base_shown = BaseShown { *base_key, &layer, layer.revision };
}

std::optional<VideoPanorama> HdView::film_strips(Warp const& warp, std::size_t t, std::size_t e, HdOptions const& options,
    std::optional<std::pair<float, float>> departure, std::span<const std::uint16_t> arrival,
    std::optional<std::pair<float, float>> arrival_angles)
{
    std::size_t const width = (40 + 2 * e) * t;
    std::size_t const height = 30 * t;
    if (t == 0 || e == 0 || m_view.size() != width * height)
        return std::nullopt;
    VideoPanorama pano;
    pano.tile = t;
    pano.strip_width = e * t;
    pano.strip_rows = height;
    if (departure) {
        Warp copy = warp;
        copy.yaw = departure->first;
        copy.pitch = departure->second;
        copy.dirty = true;
        std::vector<std::uint32_t> view(width * height, 0);
        project(copy, t, options.panorama, view);
        pano.from_strips = VideoPanorama::sides_of(view, width, height, pano.strip_width);
    } else {
        pano.from_strips = VideoPanorama::sides_of(m_view, width, height, pano.strip_width);
    }
    if (arrival.size() >= kPanoramaColumns) {
        auto const& table = quelvara_formats::rgb565::replicated();
        std::vector<std::uint32_t> wide(arrival.size());
        for (std::size_t i = 0; i < arrival.size(); ++i)
            wide[i] = table[arrival[i]];
        Warp fresh;
        if (arrival_angles) {
            fresh.yaw = arrival_angles->first;
            fresh.pitch = arrival_angles->second;
        }
        fresh.side_columns = e;
        std::vector<std::uint32_t> view(width * height, 0);
        if (fresh.render_bilinear(wide, static_cast<std::uint32_t>(t), view))
            pano.to_strips = VideoPanorama::sides_of(view, width, height, pano.strip_width);
    }
    pano.progress = 0.0f;
    pano.active = true;
    return pano;
}

} // namespace quelvara_engine::hd
