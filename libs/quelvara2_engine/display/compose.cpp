// The composition of a game-2 frame into a window picture.
#include "quelvara2_engine/display/compose.h"

#include "quelvara_formats/rgb565.h"

#include <algorithm>
#include <cstring>

namespace quelvara2_engine::display {

namespace hd = quelvara_engine::hd;

namespace {

// Turns a 16-bit frame into a 32-bit window picture, whole or in part. A whole composition clears
// the picture and then goes either through the HD compositor or through plain scaling, and records
// which way it went. The two partial compositions read that record and refuse, writing nothing,
// when the last picture was not made in a way they can continue, so a whole composition has to
// come first and the caller falls back to it on a refusal. The scaling columns and the engine's
// text layers are cached between calls.
constexpr std::uint8_t kTextAlpha = 0xFF;

} // namespace

std::vector<std::size_t> FrameComposer::scale(std::size_t picture_width, std::size_t source_width)
{
    std::vector<std::size_t> columns(picture_width);
    // Multiplying before dividing keeps the fraction until the end: from 640 to 800 columns,
    // column 3 takes source column 2 and column 799 takes 639, so the index stays inside the
    // source row.
    for (std::size_t x = 0; x < picture_width; ++x)
        columns[x] = x * source_width / picture_width;
    return columns;
}

void FrameComposer::compose(engine::Engine const& engine, std::span<const std::uint16_t> frame, std::size_t frame_width,
    std::size_t frame_height, std::span<std::uint32_t> picture, std::size_t width, std::size_t height, hd::HdText const* overlay)
{
    // Cleared before the checks, so a composition that gives up early does not count as an HD one.
    m_hd = false;
    // Dividing the size by the width avoids a width × height product that could overflow; the zero
    // test must come first.
    if (width == 0 || height == 0 || picture.size() / width < height)
        return;
    auto target = picture.first(width * height);
    std::fill(target.begin(), target.end(), 0u);
    if (frame_width == 0 || frame_height == 0 || frame.size() < frame_width * frame_height)
        return;
    hd::PictureRect const rect = hd::picture_rect(width, height);
    if (rect.w <= 0 || rect.h <= 0)
        return;
    // Other frame sizes take the plain path even with the HD switch on, because hd_frame needs a
    // full HD-sized frame.
    if (engine.enhancements().hd && frame_width == 640 && frame_height == 480) {
        compose_hd(engine, frame, target, width, rect, overlay);
        return;
    }
    plain_rows(frame, frame_width, frame_height, target, width, rect, 0, static_cast<std::size_t>(rect.h));
}

std::optional<std::pair<std::size_t, std::size_t>> FrameComposer::compose_rows(engine::Engine const& engine, std::span<const std::uint16_t> frame,
    std::size_t frame_width, std::size_t frame_height, std::span<std::uint32_t> picture, std::size_t width, std::size_t height, std::size_t first_row,
    std::size_t end_row)
{
    // An HD picture must not be patched with plainly scaled rows, so both the current switch and
    // the way the last picture was made are checked.
    if (width == 0 || height == 0 || picture.size() / width < height || frame_width == 0 || frame_height == 0
        || frame.size() < frame_width * frame_height || engine.enhancements().hd || m_hd)
        return std::nullopt;
    hd::PictureRect const rect = hd::picture_rect(width, height);
    if (rect.w <= 0 || rect.h <= 0)
        return std::nullopt;
    // Picture row y shows frame row y × frame height / h: the first picture
    // row of frame row r is ⌈r × h / frame height⌉.
    auto const h = static_cast<std::size_t>(rect.h);
    // With 480 frame rows shown on 600, frame row 1 starts at (600 + 479) / 480 = 2: picture row 1
    // still shows frame row 0, and row 2 shows row 1. Rows past the frame's end are clamped to the
    // picture's last row. When the picture is smaller than the frame, a frame row that is not
    // shown gives an empty range.
    auto first_of = [&](std::size_t row) { return (std::min(row, frame_height) * h + frame_height - 1) / frame_height; };
    std::size_t const y_first = first_of(first_row), y_end = first_of(end_row);
    plain_rows(frame, frame_width, frame_height, picture.first(width * height), width, rect, y_first, y_end);
    // The rows inside the rectangle are shifted by its top, since the caller counts from the top
    // of the picture.
    return std::pair(static_cast<std::size_t>(rect.y) + y_first, static_cast<std::size_t>(rect.y) + y_end);
}

void FrameComposer::plain_rows(std::span<const std::uint16_t> frame, std::size_t frame_width, std::size_t frame_height,
    std::span<std::uint32_t> target, std::size_t width, hd::PictureRect rect, std::size_t y_first, std::size_t y_end)
{
    // Plain scaling, one source column per picture column.
    auto const& widen = quelvara_formats::rgb565::scaled();
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    // The column table depends on these two widths alone, so it is rebuilt when either changes.
    if (m_columns_for != w || m_columns_source != frame_width) {
        m_columns = scale(w, frame_width);
        m_columns_for = w;
        m_columns_source = frame_width;
    }
    // No frame row has this number, so the first row written is always made from the frame.
    // Copying the one above would be wrong there: it may lie outside the rectangle or show another
    // frame row.
    std::size_t previous = frame_height;
    for (std::size_t y = y_first; y < std::min(y_end, h); ++y) {
        std::uint32_t* out = target.data() + (static_cast<std::size_t>(rect.y) + y) * width + static_cast<std::size_t>(rect.x);
        std::size_t const row = y * frame_height / h;
        if (row == previous) {
            // When enlarging, neighbouring picture rows share a frame row, and the finished row
            // just above is copied instead of converted again.
            std::memcpy(out, out - width, w * sizeof(std::uint32_t));
            continue;
        }
        std::uint16_t const* in = frame.data() + row * frame_width;
        for (std::size_t x = 0; x < w; ++x)
            out[x] = widen[in[m_columns[x]]];
        previous = row;
    }
}

std::optional<std::pair<std::size_t, std::size_t>> FrameComposer::compose_hd_rows(engine::Engine const& engine,
    std::span<const std::uint16_t> frame, std::span<std::uint32_t> picture, std::size_t width, std::size_t height, hd::HdText const* overlay,
    std::optional<std::span<const std::uint8_t>> frame_rows)
{
    // Rows are made again only over a picture the compositor finished alone; texts laid over it
    // since would be lost or left stale.
    if (!m_hd || !m_hd_rows || !engine.enhancements().hd || width == 0 || height == 0 || picture.size() / width < height
        || frame.size() != hd::kFramePixels || (overlay && !overlay->items.empty()) || texts_on_top(engine))
        return std::nullopt;
    hd::PictureRect const rect = hd::picture_rect(width, height);
    // The engine counts every change of the layer, and notes the rows of a
    // drawing of rows alone.
    auto const& state = engine.hd();
    std::optional<hd::LayerRowsChange> change;
    std::optional<hd::WindowRows> base;
    // Without a noted drawing of rows, `change` and `base` stay empty and the compositor has just
    // the layer's revision to go by.
    if (state.layer_rows) {
        change = hd::LayerRowsChange { state.layer_rows->from, state.layer_rows->to, { state.layer_rows->first, state.layer_rows->end },
            hd::WindowRows { state.layer_rows->column_first, state.layer_rows->column_end } };
        base = hd::WindowRows { state.layer_rows->base_first, state.layer_rows->base_end };
    }
    std::optional<hd::FrameChange> frame_change;
    // Flags of any other length than one per 640-pixel row are ignored, and no frame change is
    // passed on.
    if (frame_rows && frame_rows->size() == hd::kFramePixels / 640)
        frame_change = hd::FrameChange { hd::flagged_rows(*frame_rows), base };
    auto const rows = m_compositor.compose_changed(hd_frame(engine, frame, overlay), engine.enhancements().hd_options,
        picture.first(width * height), width, rect, state.revision, change, frame_change);
    if (!rows)
        return std::nullopt;
    return std::pair(rows->first, rows->end);
}

bool FrameComposer::texts_on_top(engine::Engine const& engine)
{
    return engine.hd_drawing() && !engine.hd().published_texts.runs().empty();
}

// The result points into the engine's layer, the caller's frame and overlay, and m_engine_texts,
// so it must be used while those stay alive and unchanged.
hd::HdFrame FrameComposer::hd_frame(engine::Engine const& engine, std::span<const std::uint16_t> frame, hd::HdText const* overlay)
{
    auto const& state = engine.hd();
    bool const drawing = engine.hd_drawing();
    hd::HdFrame composed;
    composed.frame = frame.first(hd::kFramePixels);
    if (drawing && state.published_panorama)
        composed.layer = &state.layer;
    composed.film = state.published_film;
    // The engine's texts first, so that their blocky letters are lifted out
    // of the picture before they are drawn again sharp. Blank layers lift
    // nothing, and are left out so that the frame's rows need not all be
    // looked at for letters.
    auto const under = state.published_texts.under();
    auto const ink = state.published_texts.ink();
    if (drawing && !state.published_texts.blank() && under.size() == hd::kFramePixels && ink.size() == hd::kFramePixels) {
        // The layers (1.2 MB) are copied again only when the engine
        // published other texts since.
        if (state.texts_stamp == 0 || m_engine_texts_stamp != state.texts_stamp) {
            m_engine_texts.under.assign(under.begin(), under.end());
            m_engine_texts.over.assign(ink.begin(), ink.end());
            m_engine_texts_stamp = state.texts_stamp;
        }
        composed.texts.push_back(&m_engine_texts);
    }
    // The overlay comes after the engine's texts in the list; an empty one is left out.
    if (overlay && !overlay->items.empty())
        composed.texts.push_back(overlay);
    return composed;
}

void FrameComposer::compose_hd(engine::Engine const& engine, std::span<const std::uint16_t> frame, std::span<std::uint32_t> target,
    std::size_t width, hd::PictureRect rect, hd::HdText const* overlay)
{
    hd::HdFrame const composed = hd_frame(engine, frame, overlay);
    bool const extra = overlay && !overlay->items.empty();
    auto const& options = engine.enhancements().hd_options;
    m_hd = true;
    // Texts drawn over the compositor's picture by others leave rows that
    // it cannot make again alone.
    m_hd_rows = !extra && !texts_on_top(engine);
    if (!hd::HdCompositor::uncovers_texts(composed, options, rect.x)) {
        m_compositor.compose(composed, options, target, width, rect);
        return;
    }
    // The overlay's texts go over the engine's.
    m_compositor.compose_with(composed, options, target, width, rect, !extra);
    // The order matters: the engine's texts need the compositor's picture beneath them, and the
    // overlay drawn last stays on top.
    engine.draw_hd_texts_top(target, width, rect, kTextAlpha);
    if (extra)
        m_compositor.draw_texts(composed, target, width, rect);
}

} // namespace quelvara2_engine::display
