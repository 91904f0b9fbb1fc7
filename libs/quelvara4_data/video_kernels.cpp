// The plain forms of the film colour conversion's rows.
#include "quelvara4_data/video_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quelvara4_data::video::kernels {

namespace {

// Adds the three contributions and saturates each channel field.
inline std::uint32_t pixel(std::uint32_t const* t, std::uint8_t y, std::uint8_t cb, std::uint8_t cr)
{
    std::uint32_t s = t[y] + t[256 + cb] + t[512 + cr];
    std::uint32_t g = s & 0x40080100u;
    if (g) {
        std::uint32_t g2 = g - (g >> 8);
        std::uint32_t m = g2 | s;
        s = (0x00400801u & ~(m >> 9)) + m;
    }
    return s;
}

inline void store(std::uint8_t* out, std::uint32_t s)
{
    out[0] = static_cast<std::uint8_t>(s);
    out[1] = static_cast<std::uint8_t>(s >> 22);
    out[2] = static_cast<std::uint8_t>(s >> 11);
    out[3] = 0;
}

// ---------------------------------------------------------------------------
// The linear form of a table

using Sequence = std::array<std::int64_t, 256>;

constexpr std::int64_t kOne = 65536;

// A slope and offset (16.16) whose (slope * i + offset) >> 16 is f[i] for
// every i in [begin, end), when there are any. For a slope a the offsets
// that fit form the range [lo(a), hi(a)]; hi - lo is concave in a, so a
// ternary search finds its largest value.
std::optional<std::pair<std::int32_t, std::int32_t>> fit_line(Sequence const& f, std::int64_t begin = 0, std::int64_t end = 256)
{
    auto range = [&](std::int64_t a) {
        std::int64_t lo = INT64_MIN, hi = INT64_MAX;
        for (std::int64_t i = begin; i < end; ++i) {
            lo = std::max(lo, f[std::size_t(i)] * kOne - a * i);
            hi = std::min(hi, (f[std::size_t(i)] + 1) * kOne - 1 - a * i);
        }
        return std::pair { lo, hi };
    };
    auto width = [&](std::int64_t a) { auto [lo, hi] = range(a); return hi - lo; };
    std::int64_t lo_a = -(std::int64_t(1) << 22), hi_a = std::int64_t(1) << 22;
    while (hi_a - lo_a > 2) {
        std::int64_t const m1 = lo_a + (hi_a - lo_a) / 3, m2 = hi_a - (hi_a - lo_a) / 3;
        if (width(m1) < width(m2))
            lo_a = m1 + 1;
        else
            hi_a = m2;
    }
    for (std::int64_t a = lo_a; a <= hi_a; ++a) {
        auto const [lo, hi] = range(a);
        // Both ends of the row must stay within 32-bit lanes, the bias
        // later taken off the offset included.
        if (lo <= hi && std::max(std::abs(lo), std::abs(a * 255 + lo)) < (std::int64_t(1) << 30))
            return std::pair { std::int32_t(a), std::int32_t(lo) };
    }
    return std::nullopt;
}

// The offset that puts the most entries of f on a line of slope a: the
// point in most of the entries' ranges of offsets, found by sweeping their
// ends (an end before a start at the same offset, as the ranges are closed).
std::int64_t best_offset(Sequence const& f, std::int64_t a)
{
    std::array<std::pair<std::int64_t, int>, 512> ends;
    for (std::int64_t i = 0; i < 256; ++i) {
        ends[std::size_t(2 * i)] = { f[std::size_t(i)] * kOne - a * i, 1 };
        ends[std::size_t(2 * i + 1)] = { (f[std::size_t(i)] + 1) * kOne - a * i, -1 };
    }
    std::sort(ends.begin(), ends.end());
    int inside = 0, most = 0;
    std::int64_t at = ends[0].first;
    for (auto const& [offset, step] : ends) {
        inside += step;
        if (inside > most) {
            most = inside;
            at = offset;
        }
    }
    return at;
}

// A run of samples whose entries lie `amount` off the line.
struct Run {
    std::int64_t first = 0, last = 0, amount = 0;
};

struct Fit {
    std::pair<std::int32_t, std::int32_t> line;
    std::vector<Run> runs;
};

// A line through f with as few runs off it as this finds: the slope of a
// line through some part of the entries, the offset that most entries
// agree on. None when every such line leaves more than kMaxCorrections runs.
std::optional<Fit> fit_with_corrections(Sequence const& f)
{
    if (auto const exact = fit_line(f))
        return Fit { *exact, {} };
    constexpr std::pair<std::int64_t, std::int64_t> kParts[] = { { 0, 128 }, { 128, 256 }, { 0, 64 }, { 64, 128 }, { 128, 192 },
        { 192, 256 }, { 64, 192 } };
    std::optional<Fit> best;
    for (auto const& [begin, end] : kParts) {
        auto const part = fit_line(f, begin, end);
        if (!part)
            continue;
        std::int64_t const a = part->first;
        std::int64_t const offset = best_offset(f, a);
        if (std::max(std::abs(offset), std::abs(a * 255 + offset)) >= (std::int64_t(1) << 30))
            continue;
        std::vector<Run> runs;
        bool fits = true;
        for (std::int64_t i = 0; i < 256 && fits; ++i) {
            std::int64_t const amount = f[std::size_t(i)] - ((a * i + offset) >> 16);
            if (amount == 0)
                continue;
            if (!runs.empty() && runs.back().last == i - 1 && runs.back().amount == amount)
                runs.back().last = i;
            else
                runs.push_back({ i, i, amount });
            // The amounts stay far within the 16-bit lanes they are added in.
            fits = runs.size() <= LinearTable::kMaxCorrections && std::abs(amount) <= 4096;
        }
        if (fits && (!best || runs.size() < best->runs.size()))
            best = Fit { { std::int32_t(a), std::int32_t(offset) }, std::move(runs) };
    }
    return best;
}

// One plane's entries as three field values (R at bit 0, B at bit 11, G at
// bit 22) that add up to the entry modulo 2^32, a field that `biased` marks
// read as -512 to 1535 (one holding the bias of 512), any other as -1024 to
// 1023 (the top field, of 10 bits: 0 to 1023 and -512 to 511): a negative
// contribution borrows from the field above it.
struct Fields {
    std::array<Sequence, 3> value; // R, G, B
    std::array<std::int64_t, 3> least {}, most {};
};

Fields split(std::uint32_t const* entries, std::array<int, 3> const& biased)
{
    Fields out;
    auto pick = [](std::int64_t bits, std::int64_t size, bool bias) {
        std::int64_t const top = bias ? size / 2 + 512 : size / 2;
        return bits >= top ? bits - size : bits;
    };
    for (std::size_t i = 0; i < 256; ++i) {
        std::int64_t e = entries[i];
        std::int64_t const r = pick(e & 0x7FF, 2048, biased[0] != 0);
        e = (e - r) >> 11;
        std::int64_t const b = pick(e & 0x7FF, 2048, biased[1] != 0);
        e = (e - b) >> 11;
        std::int64_t const g = pick(e & 0x3FF, 1024, biased[2] != 0);
        out.value[0][i] = r;
        out.value[1][i] = g;
        out.value[2][i] = b;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        out.least[c] = *std::min_element(out.value[c].begin(), out.value[c].end());
        out.most[c] = *std::max_element(out.value[c].begin(), out.value[c].end());
    }
    return out;
}

// One way of reading a plane: its lines, the runs off them and the ranges
// of its fields.
struct PlaneLines {
    std::array<std::pair<std::int32_t, std::int32_t>, 3> line;
    std::array<std::vector<Run>, 3> runs;
    std::array<std::int64_t, 3> least, most;
    std::size_t run_count() const { return runs[0].size() + runs[1].size() + runs[2].size(); }
};

std::vector<PlaneLines> plane_readings(std::uint32_t const* entries)
{
    std::vector<PlaneLines> out;
    for (int way = 0; way < 8; ++way) {
        Fields const f = split(entries, { way & 1, (way >> 1) & 1, (way >> 2) & 1 });
        PlaneLines p { {}, {}, f.least, f.most };
        bool fits = true;
        for (std::size_t c = 0; c < 3 && fits; ++c) {
            auto fit = fit_with_corrections(f.value[c]);
            fits = fit.has_value();
            if (fits) {
                p.line[c] = fit->line;
                p.runs[c] = std::move(fit->runs);
            }
        }
        if (fits)
            out.push_back(std::move(p));
    }
    return out;
}

// The chroma lines a conversion computes: those of one of three forms
// (each chroma plane to one channel; Cb to G and B with Cr to R and G;
// all six) that hold every line with a slope.
unsigned chroma_lines_of(LinearTable const& form)
{
    unsigned sloped = 0;
    for (std::size_t p = 1; p < 3; ++p)
        for (std::size_t c = 0; c < 3; ++c)
            sloped |= form.slope[p][c] != 0 ? 1u << (3 * (p - 1) + c) : 0u;
    return (sloped & ~LinearTable::kSeparateChroma) == 0 ? LinearTable::kSeparateChroma
        : (sloped & ~LinearTable::kVideoChroma) == 0     ? LinearTable::kVideoChroma
                                                          : LinearTable::kAllChroma;
}

// A 16-bit form of `values` when there is one, the smallest shift first.
std::optional<LinearTable::ShortLine> short_line(Sequence const& values, std::int64_t slope)
{
    for (std::int64_t k = 0; k < 8; ++k) {
        std::int64_t const middle = (slope * (std::int64_t(1) << k)) >> 16;
        for (std::int64_t m = middle - 2; m <= middle + 2; ++m) {
            std::int64_t lo = INT64_MIN, hi = INT64_MAX;
            for (std::int64_t i = 0; i < 256; ++i) {
                lo = std::max(lo, values[std::size_t(i)] * (std::int64_t(1) << k) - i * m);
                hi = std::min(hi, (values[std::size_t(i)] + 1) * (std::int64_t(1) << k) - 1 - i * m);
            }
            auto const fits16 = [](std::int64_t v) { return v >= -32768 && v <= 32767; };
            if (lo <= hi && fits16(m) && fits16(lo) && fits16(lo + 255 * m))
                return LinearTable::ShortLine { std::int16_t(m), std::int16_t(lo), std::uint8_t(k) };
        }
    }
    return std::nullopt;
}

// The 16-bit forms of the lines the conversion computes, the flat chroma
// lines taken in as its 32-bit form takes them.
std::optional<std::array<std::array<LinearTable::ShortLine, 3>, 3>> short_lines_of(LinearTable const& form)
{
    std::array<std::array<LinearTable::ShortLine, 3>, 3> out {};
    auto values = [&](std::size_t p, std::size_t c, std::int64_t flat) {
        Sequence v;
        for (std::int64_t i = 0; i < 256; ++i)
            v[std::size_t(i)] = ((std::int64_t(form.slope[p][c]) * i + form.offset[p][c]) >> 16) + flat;
        return v;
    };
    for (std::size_t c = 0; c < 3; ++c) {
        auto const y = short_line(values(0, c, 0), form.slope[0][c]);
        if (!y)
            return std::nullopt;
        out[0][c] = *y;
        std::int64_t flat = 0;
        for (std::size_t p = 1; p < 3; ++p)
            if (!(form.chroma_lines >> (3 * (p - 1) + c) & 1))
                flat += form.offset[p][c] >> 16;
        bool taken = false;
        for (std::size_t p = 1; p < 3; ++p) {
            if (!(form.chroma_lines >> (3 * (p - 1) + c) & 1))
                continue;
            auto const line = short_line(values(p, c, taken ? 0 : flat), form.slope[p][c]);
            if (!line)
                return std::nullopt;
            out[p][c] = *line;
            taken = true;
        }
    }
    return out;
}

} // namespace

std::optional<LinearTable> linear_form(std::uint32_t const* table)
{
    std::array<std::vector<PlaneLines>, 3> readings;
    for (std::size_t p = 0; p < 3; ++p) {
        readings[p] = plane_readings(table + 256 * p);
        if (readings[p].empty())
            return std::nullopt;
    }
    // With every field's sum between 256 and 1023 no field carries into
    // the next, and the saturation gives the sum less 512 clamped to a byte:
    // 512 to 767 are in range, 256 to 511 have the guard bit without bit 9
    // (0), 768 to 1023 both (255).
    // Of the readings that keep the sums there, the one with the fewest
    // runs to correct.
    std::optional<std::array<PlaneLines const*, 3>> best;
    std::size_t best_runs = LinearTable::kMaxCorrections + 1;
    for (auto const& y : readings[0]) {
        for (auto const& b : readings[1]) {
            for (auto const& r : readings[2]) {
                bool inside = true;
                for (std::size_t c = 0; c < 3; ++c)
                    inside = inside && y.least[c] + b.least[c] + r.least[c] >= 256 && y.most[c] + b.most[c] + r.most[c] <= 1023;
                std::size_t const runs = y.run_count() + b.run_count() + r.run_count();
                if (inside && runs < best_runs) {
                    best = { &y, &b, &r };
                    best_runs = runs;
                }
            }
        }
    }
    if (!best)
        return std::nullopt;
    auto const& planes = *best;
    LinearTable form;
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            form.slope[p][c] = planes[p]->line[c].first;
            form.offset[p][c] = planes[p]->line[c].second - (p == 1 ? 512 * 65536 : 0);
            for (Run const& run : planes[p]->runs[c])
                form.corrections[form.correction_count++] = { std::uint8_t(p), std::uint8_t(c), std::uint8_t(run.first), std::uint8_t(run.last),
                    std::int16_t(run.amount) };
        }
    }
    form.same_luma = planes[0]->line[0] == planes[0]->line[1] && planes[0]->line[1] == planes[0]->line[2];
    form.chroma_lines = chroma_lines_of(form);
    form.short_lines = short_lines_of(form);
    return form;
}

void rgba_row_plain(std::uint32_t const* table, std::uint8_t const* luma, std::uint8_t const* cb, std::uint8_t const* cr, std::uint8_t* dst,
    std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x)
        store(dst + 4 * x, pixel(table, luma[x], cb[x / 2], cr[x / 2]));
}

void rgba_row_pair_plain(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    rgba_row_plain(table, luma0, cb, cr, dst0, width);
    rgba_row_plain(table, luma1, cb, cr, dst1, width);
}

void rgba_alpha_row_pair_plain(std::uint32_t const* table, std::uint8_t const* luma0, std::uint8_t const* luma1, std::uint8_t const* cb,
    std::uint8_t const* cr, std::uint8_t const* alpha0, std::uint8_t const* alpha1, std::uint8_t const* alpha_cr, bool full_range,
    std::uint8_t* dst0, std::uint8_t* dst1, std::size_t width)
{
    rgba_row_pair_plain(table, luma0, luma1, cb, cr, dst0, dst1, width);
    alpha_row_plain(alpha0, alpha_cr, full_range, dst0, width);
    alpha_row_plain(alpha1, alpha_cr, full_range, dst1, width);
}

void alpha_row_plain(std::uint8_t const* luma, std::uint8_t const* cr, bool full_range, std::uint8_t* dst, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x) {
        std::int32_t const y = luma[x];
        if (full_range) {
            dst[4 * x + 3] = static_cast<std::uint8_t>(y);
            continue;
        }
        std::int32_t const a = ((y * 298 - 4640) >> 8) + ((std::int32_t(cr[x / 2]) * 409 - 52352) >> 8);
        dst[4 * x + 3] = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
    }
}

} // namespace quelvara4_data::video::kernels
