// Drawing the board into the frame picture: the painted background, the
// unicorn, the beast and the pawns hidden wherever the painting's depth is
// nearer, and the pawn in the player's hand over everything.
#include "quelvara3_engine/figure/board.h"

#include <algorithm>

namespace quelvara3_engine::licorne {

template<class Pixel>
void Board::draw_any(std::span<Pixel> pixels, std::vector<Pixel> const& back)
{
    if (width <= 0 || height <= 0)
        return;
    std::size_t const area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels.size() < area || back.size() < area || zbuf.size() < area)
        return;
    std::copy_n(back.begin(), area, pixels.begin());
    m_depth.assign(zbuf.begin(), zbuf.begin() + static_cast<std::ptrdiff_t>(area));
    figure::View<Pixel> view { pixels.first(area), m_depth, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height) };

    figure::PolyLog* logs = nullptr;
    if (poly_logs) {
        *poly_logs = {};
        logs = poly_logs->data();
    }
    unicorn.draw(camera, view, std::nullopt, logs ? &logs[0] : nullptr);
    tribete.draw(camera, view, std::nullopt, logs ? &logs[1] : nullptr);
    balises.draw(camera, view, std::nullopt, logs ? &logs[2] : nullptr);
    if (held < 0 || held > 3)
        return;
    std::ranges::fill(m_depth, 0u);
    if (auto node = balises.object_node(kPawnNames[static_cast<std::size_t>(held)])) {
        std::string const only = balises.nodes[*node].name;
        balises.draw(camera, view, only, logs ? &logs[3] : nullptr);
    }
}

void Board::draw(std::span<std::uint16_t> pixels) { draw_any(pixels, back16); }

void Board::draw_x888(std::span<std::uint32_t> pixels) { draw_any(pixels, back32); }

} // namespace quelvara3_engine::licorne
