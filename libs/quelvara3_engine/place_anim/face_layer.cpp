// The faces with the place animations drawn in, put back and drawn again by
// face rows.
#include "quelvara3_engine/place_anim/face_layer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <variant>

namespace quelvara3_engine::place_anim {

namespace {

bool same_sprites(std::vector<FaceSprite> const& a, std::vector<FaceSprite> const& b)
{
    return std::ranges::equal(a, b, [](FaceSprite const& x, FaceSprite const& y) { return x.same(y); });
}

} // namespace

void FaceLayer::update(core::px::Faces const& base, std::uint64_t changes, Slots const& slots)
{
    slots.face_sprites(core::px::is32(base), m_next);
    if (m_next.empty()) {
        // Nothing to draw in: the faces are drawn as they are, and the next
        // sprites start from a fresh copy.
        m_drawn.clear();
        m_base.reset();
        return;
    }
    bool const fresh = m_base != changes || m_faces.index() != base.index();
    if (!fresh && same_sprites(m_next, m_drawn))
        return;
    std::visit(
        [&](auto const& six) {
            using Six = std::remove_cvref_t<decltype(six)>;
            if (fresh) {
                if (!std::holds_alternative<Six>(m_faces))
                    m_faces = Six {};
                auto& layer = std::get<Six>(m_faces);
                m_rows_redrawn = 0;
                for (std::size_t face = 0; face < 6; ++face) {
                    layer[face].assign(six[face].begin(), six[face].end());
                    m_rows_redrawn += face_edge(six[face].size());
                }
                for (auto const& sprite : m_next)
                    blit_face_sprite(std::span(layer[sprite.face]), sprite);
            } else {
                redraw(std::get<Six>(m_faces), six);
            }
        },
        base);
    std::swap(m_drawn, m_next);
    m_base = changes;
    ++m_generation;
}

// Face by face: the sprites after the first one that differs (before and
// now) make rows dirty; a sprite shown now that meets a dirty row makes its
// own rows dirty too, until no more do. The dirty rows are put back from the
// faces and the sprites meeting them drawn again in order, each whole: every
// row they write is dirty, and no other sprite writes a dirty row, so each
// dirty row ends as a full drawing leaves it, and the other rows are as the
// drawing before left them, which drew the same sprites there in the same
// order.
template<class P>
void FaceLayer::redraw(std::array<std::vector<P>, 6>& layer, std::array<std::vector<P>, 6> const& base)
{
    m_rows_redrawn = 0;
    for (std::uint32_t face = 0; face < 6; ++face) {
        std::size_t const edge = face_edge(base[face].size());
        if (edge == 0)
            continue;
        auto on_face = [face](FaceSprite const& s) { return s.face == face; };
        // The first sprite on this face where the two lists part.
        auto before = m_drawn.begin(), now = m_next.begin();
        auto const next_on = [&](auto it, auto end) { return std::find_if(it, end, on_face); };
        before = next_on(before, m_drawn.end());
        now = next_on(now, m_next.end());
        while (before != m_drawn.end() && now != m_next.end() && before->same(*now)) {
            before = next_on(before + 1, m_drawn.end());
            now = next_on(now + 1, m_next.end());
        }
        if (before == m_drawn.end() && now == m_next.end())
            continue;
        m_dirty.assign(edge, 0);
        auto mark = [&](FaceSprite const& s) {
            auto const [first, end] = face_sprite_rows(s.info, edge);
            std::fill(m_dirty.begin() + static_cast<std::ptrdiff_t>(first), m_dirty.begin() + static_cast<std::ptrdiff_t>(end), 1);
        };
        auto meets = [&](FaceSprite const& s) {
            auto const [first, end] = face_sprite_rows(s.info, edge);
            return std::any_of(m_dirty.begin() + static_cast<std::ptrdiff_t>(first), m_dirty.begin() + static_cast<std::ptrdiff_t>(end),
                [](std::uint8_t d) { return d != 0; });
        };
        for (; before != m_drawn.end(); before = next_on(before + 1, m_drawn.end()))
            mark(*before);
        m_again.assign(m_next.size(), 0);
        for (; now != m_next.end(); now = next_on(now + 1, m_next.end())) {
            mark(*now);
            m_again[static_cast<std::size_t>(now - m_next.begin())] = 1;
        }
        for (bool grown = true; grown;) {
            grown = false;
            for (std::size_t i = 0; i < m_next.size(); ++i) {
                if (m_next[i].face == face && !m_again[i] && meets(m_next[i])) {
                    mark(m_next[i]);
                    m_again[i] = 1;
                    grown = true;
                }
            }
        }
        for (std::size_t row = 0; row < edge;) {
            if (!m_dirty[row]) {
                ++row;
                continue;
            }
            std::size_t end = row;
            while (end < edge && m_dirty[end])
                ++end;
            std::memcpy(layer[face].data() + row * edge, base[face].data() + row * edge, (end - row) * edge * sizeof(P));
            m_rows_redrawn += end - row;
            row = end;
        }
        for (std::size_t i = 0; i < m_next.size(); ++i) {
            if (m_again[i])
                blit_face_sprite(std::span(layer[face]), m_next[i]);
        }
    }
}

} // namespace quelvara3_engine::place_anim
