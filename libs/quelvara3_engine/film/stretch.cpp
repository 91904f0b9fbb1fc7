// Stretching a game-3 film frame over the screen, with the transition
// sprites of the travel films.
#include "quelvara3_engine/film/stretch.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <vector>

namespace quelvara3_engine::film {

namespace {

// Scales a decoded film picture to the screen by picking one source pixel for each screen pixel,
// without blending. The public overloads for 16-bit and 32-bit pixels forward to two shared
// templates. When there are sprite banks, the sprites go onto a copy at film size, which then
// takes the same path as a plain frame, so they are scaled with the picture.
template<class P>
void stretch(std::span<const P> frame, std::uint32_t w, std::uint32_t h, std::span<P> screen, std::uint64_t screen_w, std::uint64_t screen_h)
{
    // These four values are divisors or sizes below, and a zero would divide by zero.
    if (w == 0 || h == 0 || screen_w == 0 || screen_h == 0)
        return;
    // Dividing the buffer size avoids a product of sizes that could overflow. At 640 × 480, a
    // frame one pixel short gives 307,199 / 640 = 479, below 480, and is refused.
    if (frame.size() / w < h || screen.size() / screen_w < screen_h)
        return;
    // The window's height is the float product, truncated.
    std::int64_t const g = quelvara_base::to_i64(static_cast<float>(w) * 0.75f);
    // Negative for a film wider than 4:3, hence the signed type. A 640 × 320 film gives a window
    // of 480 rows and a top of -80, so a 480-row screen has 80 black rows above and below. A 640 ×
    // 500 film gives 10 and loses 10 rows at each edge.
    std::int64_t const top = (static_cast<std::int64_t>(h) - g) / 2;
    auto const rows = static_cast<std::int64_t>(h);
    for (std::uint64_t i = 0; i < screen_h; ++i) {
        P* out = screen.data() + i * screen_w;
        std::int64_t const source = top + static_cast<std::int64_t>(i) * g / static_cast<std::int64_t>(screen_h);
        if (source < 0 || source >= rows) {
            std::fill(out, out + screen_w, P(0));
            continue;
        }
        P const* in = frame.data() + static_cast<std::size_t>(source) * w;
        // The product is 64-bit and `j` stays below screen_w, so the column stays below `w`: from
        // 640 to 1024 wide, the last is 1023 × 640 / 1024 = 639.
        for (std::uint64_t j = 0; j < screen_w; ++j)
            out[j] = in[j * w / screen_w];
    }
}

template<class P>
void frame_with_sprites(std::span<const P> frame, std::uint32_t w, std::uint32_t h, std::span<const core::travel::BankRef> banks,
    std::uint32_t number, std::span<P> screen, std::uint64_t screen_w, std::uint64_t screen_h)
{
    if (banks.empty()) {
        stretch(frame, w, h, screen, screen_w, screen_h);
        return;
    }
    // The frame is a read-only view of the film's picture, so the sprites need a buffer of their
    // own.
    std::vector<P> copy(frame.begin(), frame.end());
    core::travel::draw_transition_sprites(std::span<P>(copy), w, h, banks, number);
    stretch(std::span<const P>(copy), w, h, screen, screen_w, screen_h);
}

} // namespace

void stretch_video(std::span<const std::uint16_t> frame, std::uint32_t w, std::uint32_t h, std::span<std::uint16_t> screen,
    std::uint64_t screen_w, std::uint64_t screen_h)
{
    stretch(frame, w, h, screen, screen_w, screen_h);
}

void stretch_video(std::span<const std::uint32_t> frame, std::uint32_t w, std::uint32_t h, std::span<std::uint32_t> screen,
    std::uint64_t screen_w, std::uint64_t screen_h)
{
    stretch(frame, w, h, screen, screen_w, screen_h);
}

void video_frame(std::span<const std::uint16_t> frame, std::uint32_t w, std::uint32_t h, std::span<const core::travel::BankRef> banks,
    std::uint32_t number, std::span<std::uint16_t> screen, std::uint64_t screen_w, std::uint64_t screen_h)
{
    frame_with_sprites(frame, w, h, banks, number, screen, screen_w, screen_h);
}

void video_frame(std::span<const std::uint32_t> frame, std::uint32_t w, std::uint32_t h, std::span<const core::travel::BankRef> banks,
    std::uint32_t number, std::span<std::uint32_t> screen, std::uint64_t screen_w, std::uint64_t screen_h)
{
    frame_with_sprites(frame, w, h, banks, number, screen, screen_w, screen_h);
}

} // namespace quelvara3_engine::film
