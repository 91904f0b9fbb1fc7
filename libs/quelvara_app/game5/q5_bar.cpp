// Game 5's read-ahead progress bar.
#include "quelvara_app/game5/q5_bar.h"

#include <algorithm>

namespace quelvara_app::q5_bar {

namespace {
constexpr std::size_t kRows = 6;
}

void draw(std::span<std::uint32_t> picture, std::size_t w, std::size_t h, std::uint64_t done, std::uint64_t total)
{
    if (w == 0 || picture.size() / w < h) {
        std::ranges::fill(picture, 0u);
        return;
    }
    std::fill_n(picture.begin(), w * h, 0u);
    if (total == 0 || h < kRows)
        return;
    std::size_t const width = w / 3;
    std::size_t const x0 = (w - width) / 2;
    std::size_t const y0 = (h - kRows) / 2;
    // The width is below 2^61 and the fraction at most 1: no overflow in
    // 128 bits, and the cut lies within the bar.
    auto const cut = static_cast<std::size_t>(
        static_cast<unsigned __int128>(width) * std::min(done, total) / total);
    for (std::size_t y = y0; y < y0 + kRows; ++y) {
        auto row = picture.begin() + static_cast<std::ptrdiff_t>(y * w + x0);
        std::fill_n(row, cut, kDone);
        std::fill_n(row + static_cast<std::ptrdiff_t>(cut), width - cut, kLeft);
    }
}

} // namespace quelvara_app::q5_bar
