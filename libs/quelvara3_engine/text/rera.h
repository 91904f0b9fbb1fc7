// The Chinese text substitution of game 3's Simplified-Chinese edition: a
// printed text found in the edition's REra table is laid out as its 16-byte
// entry tag, and each laid-out line that is a tag (or a whole English entry
// text) is drawn as the entry's Chinese text in a 14-pixel GB2312 font,
// wrapped upward when it is too wide. Both lookups are cached, since the same
// texts are printed every frame.
#pragma once

#include "quelvara3_engine/text/layout.h"

#include "quelvara3_data/rera.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quelvara3_engine::text {

// The substitution of one laid-out line.
struct ReraDraw {
    enum class Kind : std::uint8_t {
        Lines,      // the Chinese lines in the line's place
        Plain,      // no substitution: the line is drawn as laid out
        UnknownTag, // a tag whose Chinese text the table lacks: drawn from its own bytes
    };
    Kind kind = Kind::Plain;
    std::vector<Line> lines; // Lines only
    friend bool operator==(ReraDraw const&, ReraDraw const&) = default;
};

// Lines of one print and the font they are drawn with.
struct ReraRun {
    GdiFont const* font = nullptr;
    std::vector<Line> lines;
};

// Height and cell width of the GB2312 font the Chinese texts are drawn with.
inline constexpr std::int32_t kReraFontHeight = 14;

// The GB2312 metric font of a face: 14 pixels, GBK, charset 134.
GdiFont const& rera_font(FontFace const& gb_face);

// The substitution of one line in a target `width` pixels wide.
ReraDraw rera_draw(quelvara3_data::rera::ReraTable const& table, GdiFont const& gb, Line const& line, std::int32_t width);

class Rera {
public:
    Rera(quelvara3_data::rera::ReraTable table, FontFace gb_face);

    // The tag of a text's entry, or none; remembered per text.
    std::optional<std::vector<std::uint8_t>> tag(Bytes text) const;
    // The substitution of a line, remembered per (text, x, width) and moved
    // to the line's y.
    ReraDraw draw(Line const& line, std::int32_t width) const;
    // A print's laid-out lines with the substitution applied, in drawing
    // order: substituted lines and unknown tags in the GB font, and once one
    // line was, every later plain line too (measured again in it); earlier
    // plain lines in the text's own font.
    std::vector<ReraRun> substitute(GdiFont const& font, std::span<const Line> lines, std::int32_t width) const;

    GdiFont const& gb() const { return *m_gb; }
    quelvara3_data::rera::ReraTable const& table() const { return m_table; }
    // Entries per cache: a full cache is emptied before the next entry, so
    // that texts that change every frame cannot grow it without end.
    static constexpr std::size_t kCacheLimit = 4096;
    std::size_t tag_cache_size() const;
    std::size_t draw_cache_size() const;

private:
    quelvara3_data::rera::ReraTable m_table;
    GdiFont const* m_gb;
    mutable std::mutex m_tags_lock;
    // Keyed by the text's bytes; the drawing cache's keys end with the line's
    // x and the width, 4 bytes each.
    mutable std::unordered_map<std::string, std::optional<std::vector<std::uint8_t>>> m_tags;
    mutable std::mutex m_draws_lock;
    mutable std::unordered_map<std::string, ReraDraw> m_draws;
};

} // namespace quelvara3_engine::text
