// The GPU check's comparison of two frames and its printed form.
#include "quelvara4_gl/check.h"

#include "quelvara4_gl/renderer.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace quelvara4_gl::check {

Diff compare(std::span<const std::uint32_t> processor, std::span<const std::uint32_t> card, std::uint32_t width)
{
    Diff diff;
    std::size_t const count = std::min(processor.size(), card.size());
    diff.count = count;
    // At least 1, so that a width of 0 cannot divide by zero when the first pixel is placed.
    std::uint64_t const columns = std::max<std::uint32_t>(width, 1);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t const a = processor[i], b = card[i];
        // Equal pixels add nothing to the sum but still count in the mean's divisor.
        if (((a ^ b) & 0xFFFFFF) == 0)
            continue;
        int largest = 0;
        for (int shift : { 0, 8, 16 }) {
            // Converted to int before subtracting, since an unsigned difference would wrap below
            // zero.
            int const d = std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
            sum += std::uint64_t(d);
            largest = std::max(largest, d);
        }
        diff.max = std::max<std::uint8_t>(diff.max, std::uint8_t(largest));
        ++diff.differing;
        // A difference of exactly kThreshold is not over.
        if (largest > kThreshold) {
            ++diff.over;
            // With a width of 640, index 643 becomes x 3, y 1.
            if (!diff.first)
                diff.first = FirstOver { i % columns, i / columns, a, b };
        }
    }
    // Three channels a pixel: a single channel off by 9 among 100 pixels gives 9 / 300 = 0.03. The
    // lower bound of 1 keeps an empty comparison at a mean of 0.
    diff.mean = double(sum) / (3.0 * double(std::max<std::uint64_t>(diff.count, 1)));
    return diff;
}

// For 640x480 (307200 pixels) up to 614 may be over.
bool Diff::within_tolerance() const { return mean <= 0.5 && double(over) <= 0.002 * double(count); }

std::string Diff::to_string() const
{
    auto text = fmt::format("{} of {} pixels differ, max {} levels, mean {:.4f}, {} over {}", differing, count, max, mean,
        over, kThreshold);
    if (first)
        text += fmt::format(" (first at {},{}: processor {:06x}, card {:06x})", first->x, first->y, first->processor,
            first->card);
    return text;
}

std::string log_line(std::uint32_t width, std::uint32_t height, Diff const& diff)
{
    return fmt::format("GPU check {}x{}: {}{}", width, height, diff.to_string(),
        diff.within_tolerance() ? "" : " (over the tolerance)");
}

std::optional<Diff> Checker::after_frame(quelvara4_gl::Renderer& renderer, std::uint64_t now_us, std::uint32_t width,
    std::uint32_t height, quelvara4_engine::canvas::CpuCache& cache,
    quelvara_base::FunctionRef<void(quelvara4_engine::canvas::Canvas&)> draw)
{
    constexpr std::uint64_t kSecond = 1'000'000;
    if (m_last_us && now_us - *m_last_us < kSecond)
        return std::nullopt;
    // Set before the canvas is made, so a failed attempt also waits a second.
    m_last_us = now_us;
    auto const card = renderer.read_pixels();
    // Sized and cleared before the canvas is created over it; the width is widened first so that
    // the product cannot overflow in 32 bits.
    m_processor.assign(static_cast<std::size_t>(width) * height, 0);
    auto canvas = quelvara4_engine::canvas::CpuCanvas::create(m_processor, width, height, cache);
    if (!canvas)
        return std::nullopt;
    draw(*canvas);
    auto const diff = compare(m_processor, card, width);
    quelvara_base::log::info("quelvara4_gl::check", "{}", log_line(width, height, diff));
    return diff;
}

} // namespace quelvara4_gl::check
