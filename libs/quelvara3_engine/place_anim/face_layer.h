// The cube's faces with the place animations drawn in, kept from frame to
// frame: a frame whose animations show the sprites of the frame before
// changes no pixel, and one whose sprites changed puts back and draws again
// only the face rows the changed sprites cover.
#pragma once

#include "quelvara3_data/spr.h"
#include "quelvara3_engine/core/px.h"
#include "quelvara3_engine/place_anim/slots.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quelvara3_engine::place_anim {

class FaceLayer {
public:
    // Brings the layer up to date with the faces `base`, whose change count
    // is `changes`, and the face sprites `slots` show now: the same pixels as
    // copying the faces and drawing every sprite into them (Slots::draw_faces).
    // A layer without sprites keeps no copy of the faces.
    void update(core::px::Faces const& base, std::uint64_t changes, Slots const& slots);

    // Whether any sprite is drawn into the layer's faces.
    bool animated() const { return !m_drawn.empty(); }
    // The faces with the sprites drawn in, while `animated()`.
    core::px::Faces const& faces() const { return m_faces; }
    // A count that changes with every change of the layer's pixels.
    std::uint64_t generation() const { return m_generation; }
    // The face rows drawn again by the last update that changed any (whole
    // faces when the faces were copied), for the tests.
    std::size_t rows_redrawn() const { return m_rows_redrawn; }

private:
    template<class P>
    void redraw(std::array<std::vector<P>, 6>& layer, std::array<std::vector<P>, 6> const& base);

    core::px::Faces m_faces;
    std::optional<std::uint64_t> m_base; // the change count of the faces copied
    std::vector<FaceSprite> m_drawn;     // the sprites drawn into `m_faces`, in order
    std::vector<FaceSprite> m_next;      // the sprites shown now
    std::vector<std::uint8_t> m_dirty;   // per row of a face: put back and drawn again
    std::vector<std::uint8_t> m_again;   // per sprite of `m_next` on that face: drawn again
    std::uint64_t m_generation = 0;
    std::size_t m_rows_redrawn = 0;
};

} // namespace quelvara3_engine::place_anim
