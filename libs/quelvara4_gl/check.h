// The GPU check: how far the graphics card's picture of a frame lies from
// the processor's, and whether that is within the tolerance.
#pragma once

#include "quelvara4_engine/draw/canvas.h"
#include "quelvara_base/function_ref.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara4_gl {
class Renderer;
}

namespace quelvara4_gl::check {

// A channel difference above this counts a pixel as over.
inline constexpr std::uint8_t kThreshold = 4;

// The first pixel over the threshold.
struct FirstOver {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint32_t processor = 0;
    std::uint32_t card = 0;
    friend bool operator==(FirstOver const&, FirstOver const&) = default;
};

struct Diff {
    std::uint64_t count = 0;     // pixels compared
    std::uint64_t differing = 0; // pixels whose red, green or blue differ
    std::uint64_t over = 0;      // differing pixels with a channel off by more than kThreshold
    std::uint8_t max = 0;        // the largest channel difference
    double mean = 0;             // mean absolute channel difference
    std::optional<FirstOver> first;

    // Mean at most 0.5 and at most 0.2 % of the pixels over the threshold.
    bool within_tolerance() const;
    // "12 of 100 pixels differ, max 9 levels, mean 0.0100, 1 over 4 (first
    // at 3,0: processor 102030, card 10203a)".
    std::string to_string() const;
};

// Compares the processor's and the card's pixels (0x00RRGGBB, the top byte
// ignored) over the shorter length; `width` places the first pixel over.
Diff compare(std::span<const std::uint32_t> processor, std::span<const std::uint32_t> card, std::uint32_t width);

// The host's log line of a check: "GPU check 640x480: <diff>" and
// " (over the tolerance)" when it is not within it.
std::string log_line(std::uint32_t width, std::uint32_t height, Diff const& diff);

// The host's check: after the card's frame is finished, at most once a
// second, the same frame drawn by the processor and compared; the result
// logged at information level. The processor's buffer stays for the next
// check.
class Checker {
public:
    // Checks the renderer's finished width × height frame, which `draw`
    // paints again on the processor's canvas over `cache`; none when the
    // last check lies less than a second before `now_us` (the host's
    // clock in microseconds).
    std::optional<Diff> after_frame(quelvara4_gl::Renderer& renderer, std::uint64_t now_us, std::uint32_t width,
        std::uint32_t height, quelvara4_engine::canvas::CpuCache& cache,
        quelvara_base::FunctionRef<void(quelvara4_engine::canvas::Canvas&)> draw);

private:
    std::optional<std::uint64_t> m_last_us;
    std::vector<std::uint32_t> m_processor;
};

} // namespace quelvara4_gl::check
