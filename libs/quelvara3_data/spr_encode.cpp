// Encoding save thumbnails as one-sprite banks: median-cut palette, nearest
// colours, control-byte rows.
#include "quelvara3_data/spr_encode.h"

#include <algorithm>

namespace quelvara3_data::spr_encode {

namespace {

constexpr std::size_t kColours = 1 << 15;
constexpr std::uint32_t kKindPalette = 0x68; // kind 104: four-byte palette, control-byte rows
constexpr std::size_t kReserve = 32536;

// The top five bits of red, green and blue of an XRGB pixel.
constexpr std::uint16_t colour15(std::uint32_t p)
{
    return static_cast<std::uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F));
}

// Channel k (0 blue, 1 green, 2 red) of a 15-bit colour as an 8-bit value.
constexpr std::uint8_t channel(std::uint16_t c, int k) { return static_cast<std::uint8_t>(((c >> (5 * k)) & 0x1F) * 8); }

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// What precedes a chunk of the row's runs.
enum class Previous : std::uint8_t { RowStart, Transparent, Opaque };

struct Code {
    std::uint8_t base;
    std::uint8_t shift;
};

// The code of a chunk by what came before it and by its own kind.
constexpr Code code_for(Previous previous, bool transparent)
{
    switch (previous) {
    case Previous::RowStart:
        return transparent ? Code { 1, 1 } : Code { 2, 2 };
    case Previous::Transparent:
        return transparent ? Code { 0, 1 } : Code { 1, 1 };
    case Previous::Opaque:
        break;
    }
    return transparent ? Code { 2, 2 } : Code { 1, 1 };
}

} // namespace

// ---- Colour reduction ------------------------------------------------------

namespace {

Box make_box(std::span<const std::uint16_t> colours, std::uint32_t first, std::uint32_t last, std::uint32_t count, std::uint32_t level)
{
    Box box { first, last, count, level, { 255, 255, 255 }, { 0, 0, 0 } };
    for (std::uint32_t i = first; i <= last; ++i) {
        for (int k = 0; k < 3; ++k) {
            box.min[k] = std::min(box.min[k], channel(colours[i], k));
            box.max[k] = std::max(box.max[k], channel(colours[i], k));
        }
    }
    return box;
}

// The channel a box is split along: red when its range is the widest (ties
// to red), then green, else blue.
int split_axis(Box const& box)
{
    int const b = box.max[0] - box.min[0];
    int const g = box.max[1] - box.min[1];
    int const r = box.max[2] - box.min[2];
    if (r >= g && r >= b)
        return 2;
    if (g >= b && g >= r)
        return 1;
    return 0;
}

// Sorts colours by one channel's 5-bit value: a counting sort, keeping the
// order of equal values.
void sort_by_channel(std::span<std::uint16_t> colours, int axis)
{
    std::array<std::uint32_t, 33> start {};
    for (std::uint16_t c : colours)
        ++start[((c >> (5 * axis)) & 0x1F) + 1];
    for (std::size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    std::vector<std::uint16_t> const copy(colours.begin(), colours.end());
    for (std::uint16_t c : copy)
        colours[start[(c >> (5 * axis)) & 0x1F]++] = c;
}

} // namespace

void ThumbEncoder::reduce(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride)
{
    m_histogram.assign(kColours, 0);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            ++m_histogram[colour15(pixels[std::size_t(r) * stride + c])];
    m_colours.clear();
    for (std::size_t c = 0; c < kColours; ++c)
        if (m_histogram[c] != 0)
            m_colours.push_back(static_cast<std::uint16_t>(c));

    m_boxes.clear();
    m_boxes.push_back(make_box(m_colours, 0, static_cast<std::uint32_t>(m_colours.size() - 1), width * height, 0));
    while (m_boxes.size() < 256) {
        // The least split box that still holds several colours.
        std::size_t pick = m_boxes.size();
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            if (m_boxes[i].last > m_boxes[i].first && (pick == m_boxes.size() || m_boxes[i].level < m_boxes[pick].level))
                pick = i;
        if (pick == m_boxes.size())
            break;
        Box const parent = m_boxes[pick];
        int const axis = split_axis(parent);
        sort_by_channel(std::span(m_colours).subspan(parent.first, parent.last - parent.first + 1), axis);
        // Walk to half the box's pixels, leaving at least one colour over.
        std::uint32_t sum = 0;
        std::uint32_t i = parent.first;
        for (;; ++i) {
            sum += m_histogram[m_colours[i]];
            if (sum >= parent.count >> 1 || i + 1 == parent.last)
                break;
        }
        m_boxes[pick] = make_box(m_colours, parent.first, i, sum, parent.level + 1);
        m_boxes.push_back(make_box(m_colours, i + 1, parent.last, parent.count - sum, parent.level + 1));
    }

    for (std::size_t k = 0; k < m_boxes.size(); ++k) {
        Box const& box = m_boxes[k];
        std::array<std::uint64_t, 3> sums {};
        for (std::uint32_t i = box.first; i <= box.last; ++i)
            for (int ch = 0; ch < 3; ++ch)
                sums[ch] += std::uint64_t(m_histogram[m_colours[i]]) * channel(m_colours[i], ch);
        for (int ch = 0; ch < 3; ++ch)
            m_palette[k][ch] = static_cast<std::uint8_t>(sums[ch] / box.count);
    }

    // Each colour's nearest entry (the lowest of equal distances), kept in
    // its bin from now on. The search starts from the entry of the colour's
    // own box and walks the entries in green order away from the colour's
    // green, each way only while the green difference alone can still tie.
    std::uint32_t const entries = static_cast<std::uint32_t>(m_boxes.size());
    std::vector<std::uint32_t> by_green(entries);
    for (std::uint32_t e = 0; e < entries; ++e)
        by_green[e] = e;
    std::stable_sort(by_green.begin(), by_green.end(), [&](std::uint32_t a, std::uint32_t b) { return m_palette[a][1] < m_palette[b][1]; });
    for (std::uint32_t k = 0; k < entries; ++k) {
        for (std::uint32_t i = m_boxes[k].first; i <= m_boxes[k].last; ++i) {
            std::uint16_t const colour = m_colours[i];
            std::array<std::int32_t, 3> const value { channel(colour, 0), channel(colour, 1), channel(colour, 2) };
            auto const distance_to = [&](std::uint32_t entry) {
                std::int32_t distance = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    std::int32_t const d = value[ch] - std::int32_t(m_palette[entry][ch]);
                    distance += d * d;
                }
                return distance;
            };
            std::uint32_t best = k;
            std::int32_t best_distance = distance_to(k);
            auto const consider = [&](std::uint32_t entry) {
                std::int32_t const dg = value[1] - std::int32_t(m_palette[entry][1]);
                if (dg * dg > best_distance)
                    return false;
                std::int32_t const distance = distance_to(entry);
                if (distance < best_distance || (distance == best_distance && entry < best)) {
                    best_distance = distance;
                    best = entry;
                }
                return true;
            };
            auto const start = std::partition_point(by_green.begin(), by_green.end(),
                [&](std::uint32_t e) { return std::int32_t(m_palette[e][1]) < value[1]; });
            for (auto up = start; up != by_green.end() && consider(*up); ++up) { }
            for (auto down = start; down != by_green.begin() && consider(*(down - 1)); --down) { }
            m_histogram[colour] = best;
        }
    }
}

// ---- Row coding ------------------------------------------------------------

bool ThumbEncoder::transparent(std::uint32_t p) const
{
    std::uint64_t const pixel = p;
    if (m_fix_mask)
        return ((pixel >> 19) & 31) == 0 && ((pixel >> 11) & 31) == 0 && ((pixel >> 3) & 31) == 0;
    // Shifts up to 34: the pixel is widened so that every shift is defined
    // and bits past 31 read as zero.
    unsigned const red = (m_red_shift & 31) + 3;
    unsigned const green = ((m_red_shift - m_red_green_gap) & 31) + 3;
    return ((pixel >> red) & 31) == 0 && ((pixel >> green) & 31) == 0 && ((pixel >> 3) & 31) == 0;
}

std::vector<std::uint8_t> ThumbEncoder::encode(std::span<const std::uint32_t> pixels, std::uint32_t width,
    std::uint32_t height, std::uint32_t stride, std::span<const std::uint8_t> tail)
{
    std::uint64_t const stored = std::uint64_t(stride) * height;
    if (width > 0xFFFF || height > 0xFFFF || stride < width || pixels.size() < stored)
        return {};
    if (width == 0 || height == 0)
        return {};
    reduce(pixels, width, height, stride);
    if (width < 2 || height < 2)
        return {};

    m_indices.assign(stored, 0);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c) {
            std::size_t const at = std::size_t(r) * stride + c;
            m_indices[at] = static_cast<std::uint8_t>(m_histogram[colour15(pixels[at])]);
        }

    // Pixels past the picture come from the tail, then read as zero.
    auto const pixel_at = [&](std::uint64_t i) -> std::uint32_t {
        if (i < stored)
            return pixels[i];
        std::uint64_t const byte = (i - stored) * 4;
        std::uint32_t p = 0;
        for (std::uint64_t k = 0; k < 4; ++k)
            if (byte + k < tail.size())
                p |= std::uint32_t(tail[byte + k]) << (8 * k);
        return p;
    };

    std::vector<std::uint8_t> out;
    out.reserve(kReserve);
    put_u32(out, kKindPalette);
    for (auto const& entry : m_palette) {
        out.insert(out.end(), entry.begin(), entry.end());
        out.push_back(0);
    }
    put_u32(out, 1);
    put_u32(out, 4);
    put_u16(out, width);
    put_u16(out, height);
    put_u16(out, 0);
    put_u16(out, 0);
    std::size_t const table = out.size();
    out.resize(out.size() + 4 * std::size_t(height), 0);
    std::size_t const pixel_base = out.size();

    bool const as_stored = m_straight || m_fix_mask;
    std::uint32_t const positions = as_stored ? width : width - 1;
    std::vector<bool> clear(positions);
    for (std::uint32_t r = 0; r < height; ++r) {
        if (r >= 1) {
            auto const at = static_cast<std::uint32_t>(out.size() - pixel_base);
            for (int k = 0; k < 4; ++k)
                out[table + 4 * r + k] = static_cast<std::uint8_t>(at >> (8 * k));
        }
        // The row's transparency; the game sold tests each row one pixel
        // further along than it codes it.
        std::uint32_t coded = 0;
        for (std::uint32_t q = 0; q < positions; ++q) {
            std::uint64_t const at = as_stored ? std::uint64_t(r) * stride + q : std::uint64_t(r) * (std::uint64_t(stride) + 1) + 1 + q;
            clear[q] = transparent(pixel_at(at));
            if (!clear[q])
                coded = q + 1;
        }

        Previous previous = Previous::RowStart;
        std::size_t const row = std::size_t(r) * stride;
        for (std::uint32_t pos = 0; pos < coded;) {
            bool const kind = clear[pos];
            std::uint32_t end = pos;
            while (end < coded && clear[end] == kind)
                ++end;
            while (pos < end) {
                Code const code = code_for(previous, kind);
                std::uint32_t const chunk = std::min(end - pos, 256u >> code.shift);
                out.push_back(static_cast<std::uint8_t>(code.base | ((chunk - 1) << code.shift)));
                if (!kind)
                    out.insert(out.end(), m_indices.begin() + row + pos, m_indices.begin() + row + pos + chunk);
                pos += chunk;
                previous = kind ? Previous::Transparent : Previous::Opaque;
            }
        }
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> ThumbEncoder::thumbnail(std::span<const std::uint32_t, kThumbWidth * kThumbHeight> picture)
{
    std::vector<std::uint32_t> pixels(picture.begin(), picture.end());
    for (auto& p : pixels)
        if ((p & 0xF8F8F8) == 0)
            p = 0xFF080808;
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    auto const bank = encode(pixels, kThumbWidth, kThumbHeight, kThumbWidth);
    out.insert(out.end(), bank.begin(), bank.end());
    return out;
}

} // namespace quelvara3_data::spr_encode
