// The Chinese text substitution: tag lookups, the wrapping of a Chinese text
// in the place of one line, and the two caches.
#include "quelvara3_engine/text/rera.h"

#include <limits>
#include <numeric>

namespace quelvara3_engine::text {

namespace {

using quelvara3_data::rera::ReraTable;
using quelvara3_data::rera::Resolved;

constexpr std::size_t kTagSize = 16;
// A substituted line stands this far right of and below the line it replaces.
constexpr std::int32_t kInset = 3;
// Pixels kept free at the right of the target when a Chinese text is wrapped.
constexpr std::int32_t kRightMargin = 32;
constexpr std::uint8_t kGbkCharset = 134;

std::string key_of(Bytes text) { return { reinterpret_cast<char const*>(text.data()), text.size() }; }

void append_i32(std::string& key, std::int32_t v)
{
    auto const u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        key.push_back(static_cast<char>((u >> shift) & 0xFF));
}

Line chinese_line(GdiFont const& gb, Bytes text, std::int32_t x, std::int32_t y)
{
    Line out;
    out.text.assign(text.begin(), text.end());
    out.advances = gb.dbcs ? gb.dbcs->advances(text) : std::vector<std::int32_t>();
    out.x = x;
    out.y = y;
    return out;
}

// The end of the chunk that starts at `from`: characters are taken until
// their count times the cell width exceeds `room` (the one that does is
// taken too); a lone byte below 0x20 or of 0x80 and above ends it.
std::size_t chunk_end(Bytes text, std::size_t from, std::int64_t room)
{
    std::size_t at = from;
    std::int64_t count = 0;
    while (at < text.size()) {
        std::uint8_t const lead = text[at];
        std::size_t size = 1;
        if (lead >= 0xA0 && at + 1 < text.size() && text[at + 1] >= 0xA0)
            size = 2;
        else if (lead < 0x20 || lead >= 0x80)
            break;
        at += size;
        if (++count * kReraFontHeight > room)
            break;
    }
    return at;
}

// A tag line's Chinese text in the room the target leaves it.
std::vector<Line> wrapped(GdiFont const& gb, Bytes chinese, Line const& line, std::int32_t width)
{
    std::vector<std::int32_t> const advances = gb.dbcs ? gb.dbcs->advances(chinese) : std::vector<std::int32_t>();
    std::int64_t const w = std::accumulate(advances.begin(), advances.end(), std::int64_t(0));
    std::int64_t const v = std::int64_t(width) - line.x - kRightMargin;
    if (w <= v)
        return { chinese_line(gb, chinese, line.x + kInset, line.y + kInset) };
    if (v == 0)
        return {};
    // A negative room counts as unbounded: one chunk with the whole text.
    std::int64_t const room = v < 0 ? std::numeric_limits<std::int64_t>::max() : v;
    std::int64_t const chunks = v < 0 ? 0 : std::max<std::int64_t>(w, 0) / v;
    std::vector<Line> out;
    std::size_t at = 0;
    for (std::int64_t t = 0; t <= chunks; ++t) {
        std::size_t const end = chunk_end(chinese, at, room);
        if (end == at)
            break; // an empty chunk: every later one is empty too
        auto const y = static_cast<std::int32_t>(std::int64_t(line.y) - kInset - kReraFontHeight * (chunks - t));
        out.push_back(chinese_line(gb, chinese.subspan(at, end - at), line.x, y));
        at = end;
    }
    return out;
}

} // namespace

GdiFont const& rera_font(FontFace const& gb_face)
{
    return GdiFont::double_byte_cached(gb_face, kReraFontHeight, TextCodePage::Gbk, kGbkCharset);
}

ReraDraw rera_draw(ReraTable const& table, GdiFont const& gb, Line const& line, std::int32_t width)
{
    Bytes const text = line.text;
    if (text.size() < 2)
        return {};
    if (text.size() == kTagSize && ReraTable::is_tag(text)) {
        auto const resolved = table.tag_chinese(text);
        // A malformed entry has no Chinese text either.
        if (!resolved || resolved->kind == Resolved::Kind::Malformed)
            return { ReraDraw::Kind::UnknownTag, {} };
        return { ReraDraw::Kind::Lines, wrapped(gb, resolved->text, line, width) };
    }
    auto const found = table.search(text, text.size());
    if (!found)
        return {};
    return { ReraDraw::Kind::Lines, { chinese_line(gb, table.text(*found), line.x + kInset, line.y + kInset) } };
}

// ---------------------------------------------------------------- Rera

Rera::Rera(ReraTable table, FontFace gb_face)
    : m_table(std::move(table))
    , m_gb(&rera_font(gb_face))
{
}

std::optional<std::vector<std::uint8_t>> Rera::tag(Bytes text) const
{
    std::string key = key_of(text);
    std::lock_guard lock(m_tags_lock);
    if (auto it = m_tags.find(key); it != m_tags.end())
        return it->second;
    auto answer = m_table.tag(text);
    if (m_tags.size() >= kCacheLimit)
        m_tags.clear();
    m_tags.emplace(std::move(key), answer);
    return answer;
}

ReraDraw Rera::draw(Line const& line, std::int32_t width) const
{
    std::string key = key_of(line.text);
    append_i32(key, line.x);
    append_i32(key, width);
    ReraDraw out;
    {
        std::lock_guard lock(m_draws_lock);
        auto it = m_draws.find(key);
        if (it == m_draws.end()) {
            Line at_top = line;
            at_top.y = 0;
            if (m_draws.size() >= kCacheLimit)
                m_draws.clear();
            it = m_draws.emplace(std::move(key), rera_draw(m_table, *m_gb, at_top, width)).first;
        }
        out = it->second;
    }
    for (Line& l : out.lines)
        l.y += line.y;
    return out;
}

std::vector<ReraRun> Rera::substitute(GdiFont const& font, std::span<const Line> lines, std::int32_t width) const
{
    std::vector<ReraRun> out;
    bool in_gb = false;
    for (Line const& line : lines) {
        ReraDraw d = draw(line, width);
        if (d.kind == ReraDraw::Kind::Lines) {
            out.push_back({ m_gb, std::move(d.lines) });
            in_gb = true;
        } else if (d.kind == ReraDraw::Kind::UnknownTag || in_gb) {
            out.push_back({ m_gb, { at_advances(*m_gb, line) } });
            in_gb = true;
        } else {
            out.push_back({ &font, { line } });
        }
    }
    return out;
}

std::size_t Rera::tag_cache_size() const
{
    std::lock_guard lock(m_tags_lock);
    return m_tags.size();
}

std::size_t Rera::draw_cache_size() const
{
    std::lock_guard lock(m_draws_lock);
    return m_draws.size();
}

} // namespace quelvara3_engine::text
