// The padded cube faces handed to the shared panorama preparation.
#include "quelvara2_engine/hd/face_prep.h"

namespace quelvara2_engine::hd {

bool PanoramaFacePrep::update(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t sharpen, std::uint8_t bicubic)
{
    // The apron of each face holds 4 repeated edge pixels, more than the 3
    // that the sharpening and the filter reach, so the texels the renderer
    // reads depend on their own face only: the rows of the neighbouring face
    // above or below, and the columns that wrap around, reach only the
    // outer apron.
    return m_prep.update(padded, side, sharpen != 0, bicubic != 0 ? 1 : 0) != 0;
}

std::size_t PanoramaFacePrep::begin(
    std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t sharpen, std::uint8_t bicubic, std::optional<std::span<const Rows>> changed)
{
    if (!changed)
        return m_prep.begin_update(padded, side, sharpen != 0, bicubic != 0 ? 1 : 0);
    return m_prep.begin_update(padded, side, sharpen != 0, bicubic != 0 ? 1 : 0, *changed);
}

} // namespace quelvara2_engine::hd
