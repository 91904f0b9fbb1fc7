// The menu page pass: what a page draws and records besides its items (the
// tooltip box, its strokes and text placements), and the tooltip colours.
#pragma once

#include "quelvara3_engine/menu/model.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace quelvara3_engine::menu {

struct PassContext {
    TooltipBox* tooltip_box = nullptr;
    std::vector<Stroke> strokes;
    std::vector<TextCall> text_calls;
    text::GdiFont const* bubble_font = nullptr; // font kind 1 at the picture's width
    std::int32_t x = 0;                         // the pointer
    std::int32_t y = 0;
    text::Texts const* texts = nullptr;
    // When set, the pass lists here the sprites and strokes it would draw
    // into the picture, in order, and draws none.
    std::vector<PictureOp>* ops = nullptr;
};

// The tooltip box's colours (ARGB).
inline constexpr std::uint32_t kTooltipFill = 0xFF4B6074;
inline constexpr std::uint32_t kTooltipDark = 0xFF354859;
inline constexpr std::uint32_t kTooltipLight = 0xFF94B0C9;
// How long the pointer rests on an item before its bubble shows.
inline constexpr double kTooltipDelay = 0.5;

// The ten strokes of a tooltip box (left, top, right, bottom).
std::vector<Stroke> tooltip_strokes(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

// Draws a stroke into a picture, clipped to it.
template<class P>
void draw_stroke(std::span<P> picture, std::int32_t width, std::int32_t height, Stroke const& stroke);

// Draws the listed drawings into a picture, in order.
template<class P>
void draw_ops(std::span<P> picture, std::int32_t width, std::int32_t height, std::span<const PictureOp> ops);
// The rows [first, end) of a picture of `height` rows that `draw_ops` of the
// listed drawings may write; empty when they draw nothing.
std::pair<std::int64_t, std::int64_t> rows_of_ops(std::int32_t height, std::span<const PictureOp> ops);
// Whether what `draw_ops` leaves does not depend on what the picture held:
// its first drawing is a sprite that fills the picture.
template<class P>
bool ops_settle(std::span<P> picture, std::int32_t width, std::int32_t height, std::span<const PictureOp> ops);

} // namespace quelvara3_engine::menu
