// The window picture of a game-2 frame: the HD compositor over the engine's
// published HD data when the engine draws in HD, else the frame scaled
// into the largest centred 4:3 rectangle; the sharp texts drawn over it.
#pragma once

#include "quelvara2_engine/engine/engine.h"

#include "quelvara_engine/hd/compositor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <span>
#include <vector>

namespace quelvara2_engine::display {

class FrameComposer {
public:
    // Composes `frame` (frame_width × frame_height RGB565 pixels, as the
    // engine's screen) into `picture` (width × height pixels 0x00RRGGBB,
    // rows of `width`); the picture is cleared first. With the engine's HD
    // switch on, a 640×480 frame goes through the HD compositor: the view's
    // layer while the engine draws in HD, the engine's texts lifted out and
    // drawn sharp, then `overlay` (the options overlay's texts, empty items:
    // none) sharp on top. A picture shorter than width × height or a frame
    // shorter than its size leaves the picture black.
    void compose(engine::Engine const& engine, std::span<const std::uint16_t> frame, std::size_t frame_width, std::size_t frame_height,
        std::span<std::uint32_t> picture, std::size_t width, std::size_t height, quelvara_engine::hd::HdText const* overlay = nullptr);

    // Composes again, into a picture this composer made whole from a frame
    // of the same size at the same picture size, only the picture rows that
    // show frame rows first_row .. end_row − 1 (the rows a frame changed):
    // the picture rows written, [first, end); none when the frame goes
    // through the HD compositor or the sizes are wrong (nothing written).
    std::optional<std::pair<std::size_t, std::size_t>> compose_rows(engine::Engine const& engine, std::span<const std::uint16_t> frame,
        std::size_t frame_width, std::size_t frame_height, std::span<std::uint32_t> picture, std::size_t width, std::size_t height,
        std::size_t first_row, std::size_t end_row);

    // Composes again in HD, into a picture this composer made last in HD
    // from a 640×480 frame at the same picture size, only the picture rows
    // whose pixels changed (the HD compositor's rows of a changed frame or
    // layer): the rows written, empty when none changed. None, with nothing
    // written, when the picture cannot be composed so (the engine's texts
    // drawn over it, the overlay's texts, a film): compose it whole.
    // `frame_rows` (one flag a frame row), when given, holds every row in
    // which `frame` can differ from the frame composed last (the engine's
    // frame_rows of the pass right after it): only those rows of the frame,
    // and of the layer's base the rows the engine names, are compared.
    std::optional<std::pair<std::size_t, std::size_t>> compose_hd_rows(engine::Engine const& engine, std::span<const std::uint16_t> frame,
        std::span<std::uint32_t> picture, std::size_t width, std::size_t height, quelvara_engine::hd::HdText const* overlay = nullptr,
        std::optional<std::span<const std::uint8_t>> frame_rows = std::nullopt);

    // The picture columns [first, end) of the rows the last compose_hd_rows
    // wrote in which the picture can have changed.
    quelvara_engine::hd::WindowRows hd_columns() const { return m_compositor.changed_columns(); }

    // Whether the last composition went through the HD compositor.
    bool composed_hd() const { return m_hd; }

    // The source column of each of `picture_width` columns: i × source
    // width / picture width.
    static std::vector<std::size_t> scale(std::size_t picture_width, std::size_t source_width);

private:
    // Picture rows y_first .. y_end − 1 of the plain scaling's rectangle.
    void plain_rows(std::span<const std::uint16_t> frame, std::size_t frame_width, std::size_t frame_height, std::span<std::uint32_t> target,
        std::size_t width, quelvara_engine::hd::PictureRect rect, std::size_t y_first, std::size_t y_end);
    void compose_hd(engine::Engine const& engine, std::span<const std::uint16_t> frame, std::span<std::uint32_t> target, std::size_t width,
        quelvara_engine::hd::PictureRect rect, quelvara_engine::hd::HdText const* overlay);
    // What the HD compositor gets for the frame: the view's layer, the
    // engine's texts and the overlay's.
    quelvara_engine::hd::HdFrame hd_frame(engine::Engine const& engine, std::span<const std::uint16_t> frame,
        quelvara_engine::hd::HdText const* overlay);
    // Whether the engine draws texts over the HD picture itself.
    static bool texts_on_top(engine::Engine const& engine);

    quelvara_engine::hd::HdCompositor m_compositor;
    quelvara_engine::hd::HdText m_engine_texts; // the engine's published text layers
    std::uint64_t m_engine_texts_stamp = 0;     // the stamp of the texts copied there
    std::vector<std::size_t> m_columns;
    std::size_t m_columns_for = 0, m_columns_source = 0;
    bool m_hd = false;
    bool m_hd_rows = false; // the last HD picture can be composed again in rows
};

} // namespace quelvara2_engine::display
