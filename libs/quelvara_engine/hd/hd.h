// The shared pieces of the HD presentation: the panorama side strips, the HD
// layer and the sharp texts (its RGB565 widening is the shared table
// quelvara_formats::rgb565::replicated).
#pragma once

#include "quelvara_engine/hd/subtitle_fonts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_engine::hd {

inline constexpr std::size_t kFramePixels = 640 * 480;

// Entry k is the frame column (or row) that HD column (or row) k shows for
// the HD tile t: 16k / t.
std::vector<std::size_t> low_res_map(std::size_t n, std::size_t t);

// The side strips of the panorama view beside a transition film.
struct VideoPanorama {
    std::vector<std::uint32_t> from_strips; // departure: left strip rows, then right strip rows
    std::vector<std::uint32_t> to_strips;   // arrival, empty until known
    std::size_t tile = 0;                   // HD pixels per 16 frame pixels
    std::size_t strip_width = 0;            // one strip's width in HD pixels
    std::size_t strip_rows = 0;             // one strip's rows (30 x tile)
    float progress = 0.0f;                  // 0 at the film's first frame, 1 at its last
    bool active = false;                    // the strips belong to the film now playing

    bool usable() const { return active && strip_width != 0; }

    // The two side strips of a picture of `rows` rows of `stride` pixels:
    // the first `width` pixels of every row, then the last `width` pixels of
    // every row. Empty when the strips do not fit the picture.
    static std::vector<std::uint32_t> sides_of(
        std::span<const std::uint32_t> pixels, std::size_t stride, std::size_t rows, std::size_t width);
};

// A picture at window resolution that the frame stands for where it still
// equals `base`: the panorama view or a dialogue frame, maybe wider than the
// 640x480 picture by `side` pixels on each side.
struct HdLayer {
    std::vector<std::uint32_t> pixels; // width x height, 0x00RRGGBB
    std::vector<std::uint16_t> base;   // the 640x480 frame the layer stands for
    std::size_t tile = 0;
    std::size_t width = 0;  // (40 + 2e) x tile
    std::size_t height = 0; // 30 x tile
    std::size_t side = 0;   // e x tile
    std::ptrdiff_t shift = 0; // how far a dialogue picture moved sideways
    std::uint64_t revision = 0; // moved on by every writer of the pixels or the base


    void resize(std::size_t t, std::size_t e);
    // Pixels of a layer (or a view) of tile t and extension e.
    static constexpr std::size_t pixels_of(std::size_t t, std::size_t e) { return (40 + 2 * e) * t * 30 * t; }
};

// What one writer of an HD layer changed in it: from the layer's revision
// before to the one after, the rows of its pixels and of its frame (the
// base) that can differ.
struct LayerWrite {
    std::uint64_t from = 0, to = 0;
    std::size_t rows_first = 0, rows_end = 0; // layer rows
    std::size_t base_first = 0, base_end = 0; // frame rows
};

// One line of text in frame coordinates, to be drawn again sharp.
struct TextItem {
    std::optional<FontFace> face; // none: the program's face of the code page
    std::string text;             // bytes in the code page
    std::shared_ptr<const BitmapFont> bitmap; // drawn with this font when set
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t max_width = 630;
    std::uint16_t colour = 0; // RGB565
    std::uint8_t code_page = 0;
};

// Texts drawn into the frame, with the frame before (`under`) and after
// (`over`) they were drawn.
struct HdText {
    std::vector<TextItem> items;
    std::vector<std::uint16_t> under;
    std::vector<std::uint16_t> over;

    void set(std::vector<TextItem> new_items, std::span<const std::uint16_t> new_under, std::span<const std::uint16_t> new_over)
    {
        items = std::move(new_items);
        under.assign(new_under.begin(), new_under.end());
        over.assign(new_over.begin(), new_over.end());
    }
};

} // namespace quelvara_engine::hd
