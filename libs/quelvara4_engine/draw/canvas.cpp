// The processor's canvas: clear, fill, pictures, turned pictures, stretched
// pictures and text here; the panorama, meshes and sprites wait for the
// processor's renderer.
#include "quelvara4_engine/draw/canvas.h"

#include "quelvara4_engine/draw/render_sprite.h"

#include "quelvara4_engine/draw/picture.h"
#include "quelvara4_engine/draw/stretch.h"


#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace quelvara4_engine::canvas {

namespace {


// An entry of a colour list; past its end the last entry, as the graphics
// card's clamped lookup reads it (the original read past the list).
std::uint32_t list_entry(std::span<const std::uint32_t> list, std::int64_t index)
{
    if (list.empty())
        return 0;
    return list[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(list.size()) - 1))];
}

} // namespace

// Inside the picture the rule plays no part. Outside it, Clamp repeats the nearest edge texel.
// Clear gives 0 to the right and above, and repeats the edge to the left and below: in a picture 4
// wide and 3 high, (4, 1) and (1, -1) give 0, but (-2, 5) reads texel (0, 2).
std::uint32_t around_texel(Around const& rule, package::Picture const& picture, std::int64_t x, std::int64_t y)
{
    std::int64_t const w = picture.width, h = picture.height;
    if (x >= 0 && x < w && y >= 0 && y < h)
        return picture.texel_clamped(x, y);
    if (std::holds_alternative<around::Clamp>(rule))
        return picture.texel_clamped(x, y);
    if (std::holds_alternative<around::Clear>(rule)) {
        if (x >= w || y < 0)
            return 0;
        return picture.texel_clamped(std::max<std::int64_t>(x, 0), std::min<std::int64_t>(y, h - 1));
    }
    auto const& colours = std::get<around::Colours>(rule);
    // The right side is tested before the bottom, so the lower right corner takes its colour from
    // the row list, not from the column list.
    if (x >= w) {
        // Rows below the picture read the list's last entry.
        std::int64_t const row = y >= h ? std::numeric_limits<std::int64_t>::max() : std::max<std::int64_t>(y, 0);
        return list_entry(colours.rows, row);
    }
    if (y >= h)
        return list_entry(colours.columns, std::max<std::int64_t>(x, 0));
    // What remains lies left of or above the picture, with x < w and y < h, and repeats the
    // nearest edge texel.
    return picture.texel_clamped(x, y);
}

// ----------------------------------------------------------------------------
// The cache

bool CpuCache::BackgroundKey::same_as(BackgroundKey const& other) const
{
    // Floats are compared by their bits, so a NaN matches itself and cannot force a new drawing
    // each frame. In return 0.0 and -0.0 count as different views.
    for (std::size_t i = 0; i < 4; ++i)
        if (std::bit_cast<std::uint32_t>(orientation[i]) != std::bit_cast<std::uint32_t>(other.orientation[i]))
            return false;
    return revision == other.revision && width == other.width && height == other.height
        && std::bit_cast<std::uint32_t>(fov) == std::bit_cast<std::uint32_t>(other.fov);
}

std::span<const std::uint32_t> CpuCache::background(BackgroundKey const& key,
    quelvara_base::FunctionRef<void(std::span<std::uint32_t>)> render)
{
    // Records whether this view repeats the last one. background_ahead() reads the flag and does
    // no work ahead while the view is changing.
    m_still = m_background_key && m_background_key->same_as(key);
    if (m_still)
        return m_background;
    // The image of the last key is drawn over: a turning view draws one a
    // frame, and a fresh buffer would cost its pages every time.
    m_background_key.reset();
    m_background.resize(static_cast<std::size_t>(key.width) * key.height);
    render(m_background);
    m_background_key = key;
    return m_background;
}

// Draws the image for an expected view in slices over several calls and returns true once it is
// complete. Calls with the same key continue at m_ahead_rows; another key drops the progress and
// starts again at row 0.
bool CpuCache::background_ahead(BackgroundKey const& key, std::uint32_t rows, Rows render)
{
    if (m_ahead_key && m_ahead_key->same_as(key) && m_ahead_rows >= key.height)
        return true;
    if (!m_still || rows == 0)
        return false;
    if (!m_ahead_key || !m_ahead_key->same_as(key)) {
        m_ahead.resize(static_cast<std::size_t>(key.width) * key.height);
        m_ahead_key = key;
        m_ahead_rows = 0;
    }
    // The last slice is cut to the rows that are left, so render is not asked for rows below the
    // image.
    std::uint32_t const count = std::min(rows, key.height - m_ahead_rows);
    render(m_ahead, m_ahead_rows, count);
    m_ahead_rows += count;
    return m_ahead_rows >= key.height;
}

// Makes the image drawn ahead the current background if it is for this key. With another key
// nothing changes, and the work done so far is kept.
bool CpuCache::take_ahead(BackgroundKey const& key, Rows render)
{
    if (!m_ahead_key || !m_ahead_key->same_as(key))
        return false;
    // Rows not yet drawn are finished now, so an incomplete image never becomes the background.
    if (m_ahead_rows < key.height)
        render(m_ahead, m_ahead_rows, key.height - m_ahead_rows);
    // The image it replaces is drawn over by the next image ahead.
    std::swap(m_background, m_ahead);
    m_background_key = key;
    // After the swap m_ahead holds the old background, perhaps of another size. Without its key it
    // cannot be taken for a finished image, and the next background_ahead() resizes it.
    m_ahead_key.reset();
    m_ahead_rows = 0;
    m_still = false;
    return true;
}

// ----------------------------------------------------------------------------
// The canvas

std::string_view message(CanvasError error)
{
    switch (error) {
    case CanvasError::ShortPixels:
        return "the pixel buffer is smaller than the frame";
    }
    return "unknown canvas error";
}

std::expected<CpuCanvas, CanvasError> CpuCanvas::create(std::span<std::uint32_t> pixels, std::uint32_t width,
    std::uint32_t height, CpuCache& cache)
{
    // Multiplied in 64 bits, because 65536 by 65536 would wrap to 0 in 32 bits and let any buffer
    // pass. A larger buffer is accepted, and the pixels after the frame are left alone.
    std::uint64_t const size = static_cast<std::uint64_t>(width) * height;
    if (pixels.size() < size)
        return std::unexpected(CanvasError::ShortPixels);
    return CpuCanvas(pixels.first(static_cast<std::size_t>(size)), width, height, cache);
}

void CpuCanvas::clear() { std::fill(m_pixels.begin(), m_pixels.end(), 0); }

void CpuCanvas::fill(layout::Rect const& rect, std::uint32_t colour)
{
    // The rectangle is limited to the frame here, which keeps the row offsets below within
    // m_pixels. right and bottom are exclusive, and the colour replaces the old pixels without
    // blending.
    auto const box = layout::pixels_of(rect, { 0, m_width, 0, m_height });
    if (!box)
        return;
    for (std::int64_t y = box->top; y < box->bottom; ++y) {
        auto row = m_pixels.subspan(static_cast<std::size_t>(y) * m_width, m_width);
        std::fill(row.begin() + box->left, row.begin() + box->right, colour);
    }
}

// Shows the panorama from the cache when the view is unchanged, and otherwise draws it into both
// the cache and the frame. The key carries the frame's size, and `revision` has to change whenever
// the faces do, since their pixels are not compared.
void CpuCanvas::background(camera::Camera const& camera, Faces const& faces, std::uint64_t revision)
{
    CpuCache::BackgroundKey const key { revision, camera.orientation, m_width, m_height, camera.field_of_view };
    // A panorama drawn ahead for this frame becomes the cached one, which
    // the cache then gives.
    if (std::size_t(camera.width) * camera.height == m_pixels.size())
        m_cache->take_ahead(key, [&](std::span<std::uint32_t> image, std::uint32_t first, std::uint32_t count) {
            render::render_rows(camera, faces, image, first, count);
        });
    bool drawn = false;
    auto const image = m_cache->background(key, [&](std::span<std::uint32_t> out) {
        drawn = true;
        std::size_t const area = std::size_t(camera.width) * camera.height;
        if (area != out.size()) {
            // A camera of another size than the frame: what it leaves is black.
            std::fill(out.begin(), out.end(), 0);
            render::render(camera, faces, out);
            std::copy(out.begin(), out.end(), m_pixels.begin());
            return;
        }
        // Each band's rows go into the frame while they are fresh.
        render::render(camera, faces, out, m_pixels);
    });
    // When the callback ran, it has already filled the frame; the copy is needed only for an image
    // that came from the cache.
    if (!drawn)
        std::copy(image.begin(), image.end(), m_pixels.begin());
}

void CpuCanvas::background_ahead(camera::Camera const& camera, Faces const& faces, std::uint64_t revision)
{
    // Slices are drawn straight into an image of the frame's size, so a camera with another pixel
    // count is left to background().
    if (std::size_t(camera.width) * camera.height != m_pixels.size())
        return;
    CpuCache::BackgroundKey const key { revision, camera.orientation, m_width, m_height, camera.field_of_view };
    (void)m_cache->background_ahead(key, (m_height + 15) / 16, [&](std::span<std::uint32_t> image, std::uint32_t first, std::uint32_t count) {
        render::render_rows(camera, faces, image, first, count);
    });
}

void CpuCanvas::mesh(camera::Camera const& camera, Mesh const& mesh, package::Picture const& picture)
{
    render::draw_mesh(camera, mesh.positions, mesh.coords, mesh.indices, picture, m_pixels, m_cache->meshes());
}

void CpuCanvas::sprite(package::Picture const& picture, Region const& region, double x, double y)
{
    sprite::Region const texels { double(region.x), double(region.y), double(region.width), double(region.height) };
    sprite::draw(picture, texels, x, y, m_pixels, m_width, m_height);
}

void CpuCanvas::picture(package::Picture const& picture, layout::Rect const& rect, std::optional<PixelBox> const& clip,
    std::uint32_t colour)
{
    gui::draw_picture(m_pixels, m_width, m_height, picture, rect, clip, colour);
}

void CpuCanvas::rotated(package::Picture const& picture, layout::Rect const& rect, std::uint32_t colour, float angle)
{
    gui::draw_rotated(m_pixels, m_width, m_height, picture, rect, colour, angle);
}

void CpuCanvas::stretched(package::Picture const& picture, layout::Rect const& rect, Blend blend, Around const& around,
    std::optional<PixelBox> const& hole)
{
    // Hands the edge rule to the stretcher as a texel reader, so coordinates outside the picture
    // are settled by around_texel. It holds references to the arguments and must not be kept
    // beyond this call.
    auto reader = [&](std::int64_t x, std::int64_t y) { return around_texel(around, picture, x, y); };
    movie::draw_stretched_around(m_pixels, m_width, m_height, picture, rect,
        blend == Blend::Opaque ? movie::StretchMode::Opaque : movie::StretchMode::Blended, reader, hole);
}

void CpuCanvas::text(gui::text::Font const& font, gui::text::TextLayout const& layout, std::int64_t x, std::int64_t y,
    std::optional<PixelBox> const& clip, std::uint32_t colour)
{
    gui::text::draw(m_pixels, m_width, m_height, font, layout, x, y, clip, colour);
}

} // namespace quelvara4_engine::canvas
