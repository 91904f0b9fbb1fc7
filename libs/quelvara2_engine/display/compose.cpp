// The composition of a game-2 frame into a window picture.
#include "quelvara2_engine/display/compose.h"

#include "quelvara_formats/rgb565.h"

#include <algorithm>
#include <cstring>

namespace quelvara2_engine::display {

namespace {

constexpr std::uint8_t kTextAlpha = 0xFF;

} // namespace

void FrameComposer::compose(engine::Engine const& engine, std::span<const std::uint16_t> frame, std::size_t frame_width,
    std::size_t frame_height, std::span<std::uint32_t> picture, std::size_t width, std::size_t height)
{
    namespace hd = quelvara_engine::hd;
    m_hd = false;
    if (width == 0 || height == 0 || picture.size() < width * height)
        return;
    auto target = picture.first(width * height);
    std::fill(target.begin(), target.end(), 0u);
    if (frame_width == 0 || frame_height == 0 || frame.size() < frame_width * frame_height)
        return;
    hd::PictureRect const rect = hd::picture_rect(width, height);
    if (rect.w <= 0 || rect.h <= 0)
        return;
    auto const& state = engine.hd();
    if (engine.hd_drawing() && frame_width == 640 && frame_height == 480) {
        hd::HdFrame composed;
        composed.frame = frame.first(hd::kFramePixels);
        if (state.published_panorama)
            composed.layer = &state.layer;
        composed.film = state.published_film;
        m_compositor.compose(composed, engine.enhancements().hd_options, target, width, rect);
        engine.draw_hd_texts_top(target, width, rect, kTextAlpha);
        m_hd = true;
        return;
    }
    // Plain scaling, one source column per picture column.
    auto const& widen = quelvara_formats::rgb565::scaled();
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    m_columns.resize(w);
    for (std::size_t x = 0; x < w; ++x)
        m_columns[x] = x * frame_width / w;
    std::size_t previous = frame_height;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint32_t* out = target.data() + (static_cast<std::size_t>(rect.y) + y) * width + static_cast<std::size_t>(rect.x);
        std::size_t const row = y * frame_height / h;
        if (row == previous) {
            std::memcpy(out, out - width, w * sizeof(std::uint32_t));
            continue;
        }
        std::uint16_t const* in = frame.data() + row * frame_width;
        for (std::size_t x = 0; x < w; ++x)
            out[x] = widen[in[m_columns[x]]];
        previous = row;
    }
}

} // namespace quelvara2_engine::display
