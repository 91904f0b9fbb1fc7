// Panorama faces from a warp film.
#include "quelvara2_engine/warp/faces.h"

#include "quelvara_codecs/hnm.h"

#include <memory>

namespace quelvara2_engine::warp {

using quelvara_codecs::DecodeError;
using quelvara_codecs::DecodeErrorKind;

std::expected<Faces, DecodeError> faces_from_hnm(std::span<const std::uint8_t> film)
{
    namespace hnm = quelvara_codecs::hnm;
    auto video = hnm::HnmVideo<std::uint16_t>::open(std::make_unique<hnm::HnmRange>(film), {}, false);
    if (!video)
        return std::unexpected(video.error());
    if (video->width() != kWarpFaceSide || video->height() != kWarpFaceSide)
        return std::unexpected(DecodeError { DecodeErrorKind::InvalidFileHeader });
    Faces faces;
    for (std::size_t frame = 0; frame < 6; ++frame) {
        auto next = video->next_frame();
        if (!next)
            return std::unexpected(next.error());
        if (!*next)
            return std::unexpected(DecodeError { DecodeErrorKind::NoVideo });
        faces[kFrameFace[frame]].assign((*next)->begin(), (*next)->end());
    }
    return faces;
}

} // namespace quelvara2_engine::warp
