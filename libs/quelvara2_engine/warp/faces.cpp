// Panorama faces from a warp film.
#include "quelvara2_engine/warp/faces.h"

#include "quelvara_codecs/hnm.h"

#include <memory>

namespace quelvara2_engine::warp {

using quelvara_codecs::DecodeError;
using quelvara_codecs::DecodeErrorKind;

namespace {

// Decodes into vectors the caller owns. A failure at open or at the size check leaves them
// untouched, but one at a later frame leaves the faces of the frames before it already replaced.
template<class Pixel>
std::expected<void, DecodeError> faces_in(std::span<const std::uint8_t> film, std::array<std::vector<Pixel>, 6>& faces)
{
    namespace hnm = quelvara_codecs::hnm;
    auto video = hnm::HnmVideo<Pixel>::open(std::make_unique<hnm::HnmRange>(film), {}, false);
    if (!video)
        return std::unexpected(video.error());
    if (video->width() != kWarpFaceSide || video->height() != kWarpFaceSide)
        return std::unexpected(DecodeError { DecodeErrorKind::InvalidFileHeader });
    for (std::size_t frame = 0; frame < 6; ++frame) {
        // The result has two layers: the outer one carries a decode error, the inner one is empty
        // once the film has run out, as on the sixth pass over a film of five frames.
        auto next = video->next_frame();
        if (!next)
            return std::unexpected(next.error());
        if (!*next)
            return std::unexpected(DecodeError { DecodeErrorKind::NoVideo });
        // The table reorders: frame 0 fills face 1 and frame 2 fills face 0.
        faces[kFrameFace[frame]].assign((*next)->begin(), (*next)->end());
    }
    return {};
}

template<class Pixel>
std::expected<std::array<std::vector<Pixel>, 6>, DecodeError> faces_in(std::span<const std::uint8_t> film)
{
    std::array<std::vector<Pixel>, 6> faces;
    // Calls the two-argument overload above, with Pixel deduced from the array.
    if (auto decoded = faces_in(film, faces); !decoded)
        return std::unexpected(decoded.error());
    return faces;
}

} // namespace

std::expected<Faces, DecodeError> faces_from_hnm(std::span<const std::uint8_t> film)
{
    return faces_in<std::uint16_t>(film);
}

std::expected<void, DecodeError> faces_from_hnm_into(std::span<const std::uint8_t> film, Faces& faces)
{
    return faces_in<std::uint16_t>(film, faces);
}

std::expected<Faces32, DecodeError> faces_from_hnm32(std::span<const std::uint8_t> film)
{
    return faces_in<std::uint32_t>(film);
}

} // namespace quelvara2_engine::warp
