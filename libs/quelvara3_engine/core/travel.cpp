// Destinations, aims, transition names and transition sprites of game 3.
#include "quelvara3_engine/core/travel.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"

#include <fmt/format.h>

namespace quelvara3_engine::core::travel {

namespace {

// Finds where a move leads, computes the aim toward a zone, builds the file names of a move's film
// and sprite banks, and draws one frame of those banks over a picture. The lookups and names
// depend only on their arguments and no state is kept between calls. The two public drawing
// overloads share one template, in which the pixel type decides which banks fit.
std::string_view resolution_folder(std::int64_t warp_res, std::string_view wide, std::string_view narrow)
{
    return warp_res == 1024 ? wide : narrow;
}

template<class P>
void draw_sprites(std::span<P> pixels, std::uint32_t width, std::uint32_t height, std::span<const BankRef> banks, std::uint32_t frame)
{
    if (frame == 0 || banks.empty())
        return;
    // The product is taken in 64 bits so that large sizes cannot wrap and slip past the check
    // against the real pixel count; a picture smaller than its stated size is left untouched.
    std::uint64_t const area = std::uint64_t(width) * height;
    if (area > pixels.size())
        return;
    // The limits are signed 32-bit values, hence the cap on height and width before the casts.
    quelvara3_data::spr::BlitTarget<P> const target { pixels.first(static_cast<std::size_t>(area)), width, 0,
        static_cast<std::int32_t>(std::min<std::uint32_t>(height, 0x7FFFFFFF)), 0,
        static_cast<std::int32_t>(std::min<std::uint32_t>(width, 0x7FFFFFFF)) };
    bool const deep = sizeof(P) == 4;
    for (auto const& bank : banks) {
        // A bank's pixels must have the depth of the target, so an empty reference, a bank of the
        // other depth or a face bank is passed over while the rest are still drawn.
        if (!bank || bank->out32() != deep || (bank->flags() & quelvara3_data::spr::kFlagFaces))
            continue;
        auto const position = bank->sprite_at(frame - 1);
        // Banks may differ in length: one without a sprite for this frame adds nothing.
        if (!position)
            continue;
        auto const info = bank->info_at(*position);
        if (!info)
            continue;
        std::int32_t const x = info->origin ? (*info->origin)[0] : 0;
        std::int32_t const y = info->origin ? (*info->origin)[1] : 0;
        bank->blit(target, *position, *info, x, y);
    }
}

} // namespace

Destination const* destination(Wam const& world, std::int32_t from, std::int32_t to)
{
    // The result points into `world`, so it is valid only while that world file's lists stay
    // unchanged; a caller that keeps it longer needs a copy.
    for (auto const& place : world.places)
        for (auto const& view : place.views)
            if (view.number == from)
                for (auto const& d : view.destinations)
                    if (d.view == to)
                        return &d;
    return nullptr;
}

std::pair<float, float> zone_aim_q3(std::uint8_t mode, std::span<const quelvara2_data::wam::Point> points)
{
    using namespace quelvara2_engine::camera;
    // The sum is not divided by the number of points, because the mean lies in the same direction:
    // (2, 0, 2) and (1, 0, 1) aim alike.
    quelvara2_engine::camera::Vec3 sum;
    if (mode == kFpuSingle) {
        for (auto const& p : points) {
            sum.x += p.x;
            sum.y += p.y;
            sum.z += p.z;
        }
    } else {
        // Outside single mode the coordinates add up in doubles and are narrowed once at the end,
        // toward zero in that mode and to nearest otherwise.
        bool const toward_zero = mode == kFpuTowardZero;
        auto const add = [toward_zero](double a, double b) { return toward_zero ? add_toward_zero(a, b) : a + b; };
        double x = 0.0, y = 0.0, z = 0.0;
        for (auto const& p : points) {
            x = add(x, p.x);
            y = add(y, p.y);
            z = add(z, p.z);
        }
        auto const narrow = [toward_zero](double v) { return toward_zero ? narrow_toward_zero(v) : static_cast<float>(v); };
        sum = { narrow(x), narrow(y), narrow(z) };
    }
    return direction_angles(mode, sum);
}

std::string film_path(std::int64_t warp_res, std::string_view world_folder, std::string_view name)
{
    // Only 1024 selects the first folder; a resolution of 800 also reads from "HNM640".
    return fmt::format("hnmtraj/{}/{}/{}", resolution_folder(warp_res, "HNM800", "HNM640"), world_folder, name);
}

std::string bank_path(std::int64_t warp_res, std::string_view world_folder, std::string_view base, std::int32_t from, std::int32_t to)
{
    // Views 5 and 12 give "005012" after the base name; a view of four digits keeps all four.
    return fmt::format("spf/{}/{}/{}{:03}{:03}.spr", resolution_folder(warp_res, "SPF800", "SPF640"), world_folder, base, from, to);
}

void draw_transition_sprites(std::span<std::uint16_t> pixels, std::uint32_t width, std::uint32_t height, std::span<const BankRef> banks,
    std::uint32_t frame)
{
    draw_sprites(pixels, width, height, banks, frame);
}

void draw_transition_sprites(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, std::span<const BankRef> banks,
    std::uint32_t frame)
{
    draw_sprites(pixels, width, height, banks, frame);
}

} // namespace quelvara3_engine::core::travel
