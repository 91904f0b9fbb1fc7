// The HD presentation's panorama preparation applied to the padded cube
// faces: sharpened on request and, for the bicubic filter, enlarged twice by
// Catmull-Rom, refreshed only where the faces changed.
#pragma once

#include "quelvara2_engine/hd/panorama.h"

#include "quelvara_codecs/panorama_prep.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvara2_engine::hd {

class PanoramaFacePrep final : public FacePrep {
public:
    // The faces are handed over as one picture `side` pixels wide (six
    // squares stacked); the sharpening byte switches the sharpening, the
    // bicubic byte the doubling.
    bool update(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t sharpen, std::uint8_t bicubic) override;
    std::span<const std::uint32_t> out() const override { return m_prep.out(); }
    std::size_t begin(std::span<const std::uint16_t> padded, std::size_t side, std::uint8_t sharpen, std::uint8_t bicubic,
        std::optional<std::span<const Rows>> changed = std::nullopt) override;
    void prepare_rows(std::size_t tile_rows) override { m_prep.prepare_rows(tile_rows); }
    bool pending() const override { return m_prep.pending(); }
    void reserve(std::size_t side, std::uint8_t bicubic, quelvara_base::WriteStop const* stop) override
    {
        m_prep.reserve(side, 6 * side, bicubic != 0 ? 1 : 0, stop);
    }

private:
    quelvara_codecs::PanoramaPrep m_prep;
};

} // namespace quelvara2_engine::hd
