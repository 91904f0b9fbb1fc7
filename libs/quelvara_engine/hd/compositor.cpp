// The HD compositor's passes: preparation, the main pass over the picture
// rows, the steady zoom, the zoom of a transition, and the sharp texts.
#include "quelvara_engine/hd/compositor.h"

#include "quelvara_engine/hd/bands.h"
#include "quelvara_engine/hd/video_sides.h"

#include "quelvara_base/checked.h"
#include "quelvara_formats/rgb565.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>

namespace quelvara_engine::hd {

namespace {

using quelvara_base::to_i64;
using quelvara_codecs::Axis;
using quelvara_codecs::Tap;

using kernels::mix;

// The 2x2 bilinear sample of a picture of rows of `stride` pixels.
std::uint32_t sample(std::span<const std::uint32_t> picture, std::size_t stride, Tap const& tx, Tap const& ty)
{
    std::uint32_t const top = mix(picture[ty.i0 * stride + tx.i0], picture[ty.i0 * stride + tx.i1], tx.frac);
    std::uint32_t const bottom = mix(picture[ty.i1 * stride + tx.i0], picture[ty.i1 * stride + tx.i1], tx.frac);
    return mix(top, bottom, ty.frac);
}

void widen_into(std::span<const std::uint16_t> frame, std::vector<std::uint32_t>& out)
{
    out.resize(frame.size());
    kernels::widen_rgb565(frame.data(), frame.size(), out.data());
}

bool consecutive(std::span<const std::size_t> columns)
{
    for (std::size_t k = 1; k < columns.size(); ++k)
        if (columns[k] != columns[k - 1] + 1)
            return false;
    return true;
}

// Cuts one frame row into runs by whether the frame still equals the layer's
// base: `runs` gets the run boundaries 0, b1, b2, ..., 640, the first run
// (maybe empty) showing the layer, the next the interface, and so on.
void layer_runs(std::uint16_t const* frame, std::uint16_t const* base, std::vector<std::uint16_t>& runs)
{
    runs.clear();
    runs.push_back(0);
    if (std::memcmp(frame, base, 640 * sizeof(std::uint16_t)) == 0) {
        runs.push_back(640);
        return;
    }
    bool layer = true;
    for (std::uint16_t c = 0; c < 640; c += 4) {
        std::uint64_t f, b;
        std::memcpy(&f, frame + c, sizeof f);
        std::memcpy(&b, base + c, sizeof b);
        if (layer && f == b)
            continue;
        for (std::uint16_t k = c; k < c + 4; ++k) {
            if ((frame[k] == base[k]) != layer) {
                runs.push_back(k);
                layer = !layer;
            }
        }
    }
    runs.push_back(640);
}

void copy_columns(std::uint32_t const* from, std::span<const std::size_t> columns, bool linear, std::uint32_t* to)
{
    if (columns.empty())
        return;
    if (linear) {
        std::memcpy(to, from + columns[0], columns.size() * sizeof(std::uint32_t));
        return;
    }
    for (std::size_t k = 0; k < columns.size(); ++k)
        to[k] = from[columns[k]];
}

// Bilinear samples of one picture for the rows of one band. The picture's
// rows mixed across (the first step of a sample) are kept for the next
// destination rows: going down, each destination row reads the lower row
// of the one before or a row near it, so most rows are mixed across once.
class BilinearRows {
public:
    // Where a row of the picture is made only when it is read: the row's
    // pixels, at least as far as the columns read.
    using RowSource = std::uint32_t const* (*)(void* context, std::size_t row);

    BilinearRows(std::span<const std::uint32_t> picture, std::size_t width, kernels::BilinearColumns const& columns,
        RowSource source = nullptr, void* context = nullptr)
        : m_picture(picture)
        , m_width(width)
        , m_columns(columns)
        , m_source(source)
        , m_context(context)
    {
    }

    // out[j] for j in j0 .. j1 - 1: the sample at column tap j and row tap ty.
    void sample(Tap const& ty, std::size_t j0, std::size_t j1, std::uint32_t* out)
    {
        std::size_t const upper = slot_for(ty.i0, j0, j1, kSlots);
        std::size_t const lower = ty.i1 == ty.i0 ? upper : slot_for(ty.i1, j0, j1, upper);
        kernels::vertical_span(&m_slots[upper].pixels[j0], &m_slots[lower].pixels[j0], ty.frac, j1 - j0, out + j0);
    }

private:
    static constexpr std::size_t kSlots = 3;
    struct Slot {
        std::size_t row = SIZE_MAX; // the picture row mixed across, if any
        std::size_t begin = 0, end = 0; // the columns that hold it
        std::size_t used = 0;
        std::vector<std::uint32_t> pixels; // indexed by destination column
    };

    // The slot holding picture row `row` mixed across columns j0 .. j1 - 1,
    // made in the least recently used slot other than `keep` when missing.
    std::size_t slot_for(std::size_t row, std::size_t j0, std::size_t j1, std::size_t keep)
    {
        ++m_clock;
        std::size_t victim = SIZE_MAX;
        for (std::size_t k = 0; k < kSlots; ++k) {
            Slot& s = m_slots[k];
            if (s.row == row && s.begin <= j0 && j1 <= s.end) {
                s.used = m_clock;
                return k;
            }
            if (k != keep && (victim == SIZE_MAX || s.used < m_slots[victim].used))
                victim = k;
        }
        Slot& s = m_slots[victim];
        if (s.pixels.size() < m_columns.first.size())
            s.pixels.resize(m_columns.first.size());
        std::uint32_t const* const from = m_source ? m_source(m_context, row) : &m_picture[row * m_width];
        kernels::horizontal_span(from, m_columns, j0, j1, s.pixels.data());
        s.row = row;
        s.begin = j0;
        s.end = j1;
        s.used = m_clock;
        return victim;
    }

    std::span<const std::uint32_t> m_picture;
    std::size_t m_width;
    kernels::BilinearColumns const& m_columns;
    RowSource m_source;
    void* m_context;
    std::array<Slot, kSlots> m_slots {};
    std::size_t m_clock = 0;
};

// A bilinear tap at position f of an axis whose last index is `last`.
Tap zoom_tap(float f, std::size_t last)
{
    auto const i0 = static_cast<std::size_t>(std::floor(f));
    return Tap { i0, std::min(i0 + 1, last), static_cast<std::uint32_t>(to_i64(std::floor((f - std::floor(f)) * 256.0f))) };
}

// The frame with a layer that is not as large as it says, or not wider
// than its sides, left out.
HdFrame with_usable_layer(HdFrame const& frame)
{
    HdFrame checked = frame;
    if (checked.layer) {
        HdLayer const& l = *checked.layer;
        if (l.width <= 2 * l.side || l.height == 0 || l.pixels.size() < l.width * l.height || l.base.size() != kFramePixels)
            checked.layer = nullptr;
    }
    return checked;
}

bool same_rect(PictureRect const& a, PictureRect const& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

bool same_item(TextItem const& a, TextItem const& b)
{
    bool const same_face = a.face.has_value() == b.face.has_value() && (!a.face || a.face->same_as(*b.face));
    return same_face && a.text == b.text && a.bitmap == b.bitmap && a.x == b.x && a.y == b.y && a.max_width == b.max_width
        && a.colour == b.colour && a.code_page == b.code_page;
}

bool erases_for_zoom(HdFrame const& frame, HdOptions const& options, std::int32_t x)
{
    return frame.film && !frame.layer && x != 0 && options.widescreen && options.video_sides == VideoSides::Zoom;
}

} // namespace

WindowRows flagged_rows(std::span<const std::uint8_t> flags)
{
    auto const first = std::ranges::find_if(flags, [](std::uint8_t f) { return f != 0; });
    if (first == flags.end())
        return {};
    auto const last = std::find_if(flags.rbegin(), flags.rend(), [](std::uint8_t f) { return f != 0; });
    return { static_cast<std::size_t>(first - flags.begin()), static_cast<std::size_t>(flags.rend() - last) };
}

PictureRect picture_rect(std::size_t width, std::size_t height)
{
    double const s = std::min(static_cast<double>(width) / 640.0, static_cast<double>(height) / 480.0);
    auto const w = static_cast<std::int32_t>(quelvara_base::to_i64(std::floor(640.0 * s)));
    auto const h = static_cast<std::int32_t>(quelvara_base::to_i64(std::floor(480.0 * s)));
    return { (static_cast<std::int32_t>(width) - w) / 2, (static_cast<std::int32_t>(height) - h) / 2, w, h };
}

bool HdCompositor::uncovers_texts(HdFrame const& frame, HdOptions const& options, std::int32_t x)
{
    return options.sharp_subtitles || erases_for_zoom(frame, options, x);
}

bool HdCompositor::lifts_texts(HdFrame const& frame, HdOptions const& options, std::int32_t x)
{
    if (!uncovers_texts(frame, options, x))
        return false;
    return std::ranges::any_of(frame.texts, [](HdText const* text) {
        return text && text->under.size() == kFramePixels && text->over.size() == kFramePixels;
    });
}

void HdCompositor::take_frame(HdFrame const& frame, bool lift, RowsSeen* seen)
{
    // Lifts the texts' letters out of one frame row (its first pixel at
    // `at`), text by text in their order.
    auto lift_row = [&](std::uint16_t* row, std::size_t at) {
        for (HdText const* text : frame.texts) {
            if (!text || text->under.size() != kFramePixels || text->over.size() != kFramePixels)
                continue;
            // Most rows hold no letter: they are passed over a row at a time.
            std::uint16_t const* over = &text->over[at];
            std::uint16_t const* under = &text->under[at];
            if (std::memcmp(over, under, 640 * sizeof(std::uint16_t)) == 0)
                continue;
            for (std::size_t i = 0; i < 640; ++i)
                if (over[i] != under[i] && row[i] == over[i])
                    row[i] = under[i];
        }
    };
    ++m_taken;
    // The rows that changed are found where a composition over the last
    // one or the kept interface picture will ask.
    bool const track = seen || m_interface_key.has_value();
    if (!track || m_frame.size() != kFramePixels) {
        m_frame.assign(frame.frame.begin(), frame.frame.end());
        m_frame.resize(kFramePixels, 0);
        if (lift)
            for (std::size_t at = 0; at < kFramePixels; at += 640)
                lift_row(&m_frame[at], at);
        if (seen)
            seen->mark_all();
        m_taken_rows_known = false;
        return;
    }
    // The frame taken last is still in m_frame: each row looked at is made
    // as prepared and compared with it, and only a changed one copied.
    RowsSeen every;
    RowsSeen& look = seen ? *seen : every;
    std::array<std::uint16_t, 640> made;
    std::size_t const end = std::min<std::size_t>(look.look.end, 480);
    for (std::size_t r = std::min(look.look.first, end); r < end; ++r) {
        std::size_t const at = r * 640;
        std::size_t const have = frame.frame.size() > at ? std::min<std::size_t>(640, frame.frame.size() - at) : 0;
        std::uint16_t const* from = frame.frame.data() + at;
        if (lift || have < 640) {
            std::fill(made.begin(), made.end(), std::uint16_t { 0 });
            if (have > 0)
                std::memcpy(made.data(), from, have * sizeof(std::uint16_t));
            if (lift)
                lift_row(made.data(), at);
            from = made.data();
        }
        if (std::memcmp(&m_frame[at], from, 640 * sizeof(std::uint16_t)) != 0) {
            look.mark(r, from, &m_frame[at]);
            std::memcpy(&m_frame[at], from, 640 * sizeof(std::uint16_t));
        }
    }
    m_taken_rows = look.rows;
    m_taken_rows_known = true;
}

void HdCompositor::RowsSeen::mark(std::size_t r, std::uint16_t const* now, std::uint16_t const* before)
{
    // Four pixels at a time from either end, then one at a time.
    auto same_four = [&](std::size_t at) { return std::memcmp(now + at, before + at, 4 * sizeof(std::uint16_t)) == 0; };
    std::size_t first = 0, end = 640;
    while (first + 4 <= end && same_four(first))
        first += 4;
    while (end >= first + 4 && same_four(end - 4))
        end -= 4;
    while (first < end && now[first] == before[first])
        ++first;
    while (end > first && now[end - 1] == before[end - 1])
        --end;
    if (first >= end)
        return;
    rows[r] = 1;
    columns = { std::min(columns.first, first), std::max(columns.end, end) };
}

HdCompositor::Prepared HdCompositor::prepare(HdFrame const& frame, HdOptions const& options, std::size_t W, PictureRect rect, RowsSeen* seen)
{
    Prepared p;
    take_frame(frame, lifts_texts(frame, options, rect.x), seen);
    // The blocks marked last stand for the frame taken before this one.
    bool const marked_kept = seen && m_marked_valid && m_marked.size() == 40 * 30;
    m_marked_valid = false;
    if (frame.film && !frame.layer && rect.x != 0 && options.widescreen && options.video_sides != VideoSides::Black)
        p.sides = options.video_sides;
    if (p.sides == VideoSides::Zoom && !(frame.video && frame.video->usable())) {
        p.early_zoom = true;
        return p;
    }
    auto const x = static_cast<std::size_t>(rect.x);
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    std::size_t lw = 1, lh = 1, ls = 0, reach = 0;
    if (frame.layer) {
        lw = frame.layer->width;
        lh = frame.layer->height;
        ls = frame.layer->side;
        std::size_t const m = lw - 2 * ls;
        reach = ls != 0 ? ls * w / m : 0;
    }
    std::size_t const left = std::min(x, reach);
    std::size_t const right = std::min(W - x - w, reach);
    p.factor = w <= 1600 ? 2 : 4;
    AxesKey const key { w, h, p.factor, lw, lh, ls, left, right };
    if (!m_axes || !(m_axes->key == key)) {
        Axes a { key, Axis::make(640, w), Axis::make(480, h), Axis::make(640 * p.factor, w), Axis::make(480 * p.factor, h), {}, {}, {}, {}, false, false, false, {}, {} };
        std::size_t const inner = lw - 2 * ls;
        a.layer_columns.resize(w);
        for (std::size_t j = 0; j < w; ++j)
            a.layer_columns[j] = ls + j * inner / w;
        a.layer_rows.resize(h);
        for (std::size_t i = 0; i < h; ++i)
            a.layer_rows[i] = i * lh / h;
        a.side_columns.resize(left + right);
        for (std::size_t k = 0; k < left + right; ++k) {
            std::int64_t const c = k < left ? static_cast<std::int64_t>(k) - static_cast<std::int64_t>(left)
                                            : static_cast<std::int64_t>(w + (k - left));
            std::int64_t const num = c * static_cast<std::int64_t>(inner);
            std::int64_t const q = num >= 0 ? num / static_cast<std::int64_t>(w) : -((-num + static_cast<std::int64_t>(w) - 1) / static_cast<std::int64_t>(w));
            a.side_columns[k] = static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(ls) + q, 0, static_cast<std::int64_t>(lw) - 1));
        }
        a.column_begin.resize(641);
        for (std::size_t c = 0, j = 0; c <= 640; ++c) {
            while (j < w && a.frame_x.nearest[j] < c)
                ++j;
            a.column_begin[c] = static_cast<std::uint32_t>(j);
        }
        a.layer_linear = consecutive(a.layer_columns);
        a.left_linear = consecutive(std::span<const std::size_t>(a.side_columns).first(left));
        a.right_linear = consecutive(std::span<const std::size_t>(a.side_columns).subspan(left));
        a.frame_columns = kernels::BilinearColumns::from(a.frame_x.taps);
        a.scaled_columns = kernels::BilinearColumns::from(a.scaled_x.taps);
        m_axes = std::move(a);
    }
    if (!options.smooth_interface) {
        p.interface_mode = 0;
    } else if (frame.film) {
        p.interface_mode = 1;
        widen_into(m_frame, m_film_rgb);
    } else {
        p.interface_mode = 2;
        // The 16x16 blocks where the frame shows the interface rather than
        // the layer. Kept between compositions: over the last one only the
        // tile rows that hold a changed row of the frame or the base are
        // marked again.
        std::vector<std::uint8_t>& marked = m_marked;
        bool const kept = marked_kept;
        if (frame.layer && frame.layer->base.size() == kFramePixels) {
            if (!kept)
                marked.assign(40 * 30, 0);
            for (std::size_t ty = 0; ty < 30; ++ty) {
                if (kept) {
                    auto const rows = std::span<const std::uint8_t>(seen->rows).subspan(16 * ty, 16);
                    if (std::ranges::find(rows, std::uint8_t { 1 }) == rows.end())
                        continue;
                    std::fill_n(marked.begin() + static_cast<std::ptrdiff_t>(40 * ty), 40, std::uint8_t { 0 });
                }
                for (std::size_t y = 16 * ty; y < 16 * ty + 16; ++y) {
                    std::uint16_t const* now = &m_frame[y * 640];
                    std::uint16_t const* base = &frame.layer->base[y * 640];
                    if (std::memcmp(now, base, 640 * sizeof(std::uint16_t)) == 0)
                        continue;
                    for (std::size_t block = 0; block < 40; ++block)
                        if (std::memcmp(now + 16 * block, base + 16 * block, 16 * sizeof(std::uint16_t)) != 0)
                            marked[ty * 40 + block] = 1;
                }
            }
            m_marked_valid = true;
        } else {
            marked.clear();
        }
        // Over the last composition the upscaler compares only the rows
        // that changed.
        std::span<const std::uint8_t> const changed_rows = seen ? std::span<const std::uint8_t>(seen->rows) : std::span<const std::uint8_t>();
        m_scaler.update(m_frame, p.factor, changed_rows, [&](std::size_t tx, std::size_t ty) {
            if (marked.empty())
                return true;
            for (std::size_t ny = ty == 0 ? 0 : ty - 1; ny <= std::min<std::size_t>(ty + 1, 29); ++ny)
                for (std::size_t nx = tx == 0 ? 0 : tx - 1; nx <= std::min<std::size_t>(tx + 1, 39); ++nx)
                    if (marked[ny * 40 + nx])
                        return true;
            return false;
        });
    }
    return p;
}

// What the main pass reads, shared read-only by its bands.
struct HdCompositor::MainPass {
    Axes const& axes;
    std::array<std::uint32_t, 65536> const& table;
    HdLayer const* layer;
    std::size_t W, x, w;
    int mode;
    bool exact; // the upscaled interface is exactly the picture's size
    std::span<const std::uint32_t> scaled;
    std::size_t scaled_width;
    // Picture columns (from the picture's left edge) whose pixels nothing
    // reads before they are drawn over: a zoom transition's frame.
    std::size_t skip_begin = 0, skip_end = 0;
    // The picture columns made (the others left as they are in the target),
    // and whether the side columns are.
    std::size_t made_begin = 0, made_end = SIZE_MAX;
    bool sides_made = true;

    bool scaled_ready() const { return scaled.size() == scaled_width * scaled_width * 3 / 4; }
};

std::tuple<Tap, Tap, bool> HdCompositor::ZoomPlan::row_taps(std::size_t r) const
{
    float const v = cy + (static_cast<float>(r) + 0.5f - cy) / s - 0.5f;
    Tap const frame_row = zoom_tap(std::clamp((v + 0.5f - fy) * 480.0f / fh - 0.5f, 0.0f, 479.0f), 479);
    Tap const window_row = zoom_tap(std::clamp(v, 0.0f, static_cast<float>(rows - 1)), rows - 1);
    bool const row_inside = fy - 0.5f <= v && v < fy + fh - 0.5f;
    return std::tuple { frame_row, window_row, row_inside };
}

// The main pass pixel by pixel, as the rules read.
void HdCompositor::main_pass_reference(MainPass const& pass, std::size_t i, std::span<std::uint32_t> row) const
{
    if (row.size() < pass.W)
        return;
    Axes const& axes = pass.axes;
    HdLayer const* layer = pass.layer;
    std::size_t const x = pass.x;
    std::size_t const w = pass.w;
    std::size_t const left = axes.key.left;
    std::size_t const right = axes.key.right;
    bool const scaled_ready = pass.scaled_ready();
    std::size_t const r = 640 * axes.frame_y.nearest[i];
    if (layer && left + right > 0) {
        std::uint32_t const* lrow = &layer->pixels[axes.layer_rows[i] * layer->width];
        for (std::size_t k = 0; k < left + right; ++k) {
            std::size_t const column = k < left ? x - left + k : x + w + (k - left);
            row[column] = lrow[axes.side_columns[k]];
        }
    }
    for (std::size_t j = 0; j < w; ++j) {
        std::size_t const at = r + axes.frame_x.nearest[j];
        std::uint16_t const px = m_frame[at];
        std::uint32_t out;
        if (layer && px == layer->base[at]) {
            out = layer->pixels[axes.layer_rows[i] * layer->width + axes.layer_columns[j]];
        } else if (pass.mode == 0) {
            out = pass.table[px];
        } else if (pass.mode == 1) {
            out = sample(m_film_rgb, 640, axes.frame_x.taps[j], axes.frame_y.taps[i]);
        } else if (!scaled_ready) {
            out = pass.table[px];
        } else if (pass.exact) {
            out = pass.scaled[i * pass.scaled_width + j];
        } else {
            out = sample(pass.scaled, pass.scaled_width, axes.scaled_x.taps[j], axes.scaled_y.taps[i]);
        }
        row[x + j] = out;
    }
}

// The main pass over the rows of one band: each frame row is cut once into
// runs that show the layer and runs that show the interface; a layer run is
// a copy (or a gather) of layer pixels, an interface run one row kernel.
void HdCompositor::main_pass_rows(MainPass const& pass, std::size_t first_row, std::span<std::uint32_t> piece) const
{
    Axes const& axes = pass.axes;
    HdLayer const* layer = pass.layer;
    std::size_t const W = pass.W;
    std::size_t const left = axes.key.left;
    std::size_t const right = axes.key.right;
    std::span<const std::size_t> const side_columns(axes.side_columns);
    std::span<const std::size_t> const layer_columns(axes.layer_columns);
    std::uint32_t const* begin = axes.column_begin.data();
    bool const scaled_ready = pass.scaled_ready();
    std::vector<std::uint16_t> runs;
    std::size_t runs_row = SIZE_MAX;
    BilinearRows film(m_film_rgb, 640, axes.frame_columns);
    BilinearRows interface(pass.scaled, pass.scaled_width, axes.scaled_columns);
    if (!layer)
        runs = { 0, 0, 640 };
    for (std::size_t k = 0; (k + 1) * W <= piece.size(); ++k) {
        std::size_t const i = first_row + k;
        std::uint32_t* const row = piece.data() + k * W;
        std::uint32_t* const picture = row + pass.x;
        std::size_t const frame_row = axes.frame_y.nearest[i];
        std::uint16_t const* const frame = &m_frame[640 * frame_row];
        std::uint32_t const* lrow = nullptr;
        if (layer) {
            lrow = &layer->pixels[axes.layer_rows[i] * layer->width];
            if (left + right > 0 && pass.sides_made) {
                copy_columns(lrow, side_columns.first(left), axes.left_linear, picture - left);
                copy_columns(lrow, side_columns.subspan(left), axes.right_linear, picture + pass.w);
            }
            if (runs_row != frame_row) {
                layer_runs(frame, &layer->base[640 * frame_row], runs);
                runs_row = frame_row;
            }
        }
        for (std::size_t m = 0; m + 1 < runs.size(); ++m) {
            std::size_t const c0 = runs[m];
            std::size_t const c1 = runs[m + 1];
            std::size_t const j0 = std::max<std::size_t>(begin[c0], pass.made_begin);
            std::size_t const j1 = std::min<std::size_t>(begin[c1], pass.made_end);
            if (j0 >= j1)
                continue;
            if (m % 2 == 0) {
                copy_columns(lrow, layer_columns.subspan(j0, j1 - j0), axes.layer_linear, picture + j0);
            } else if (pass.mode == 1) {
                if (pass.skip_begin < pass.skip_end && j0 < pass.skip_end && pass.skip_begin < j1) {
                    if (j0 < pass.skip_begin)
                        film.sample(axes.frame_y.taps[i], j0, pass.skip_begin, picture);
                    if (pass.skip_end < j1)
                        film.sample(axes.frame_y.taps[i], pass.skip_end, j1, picture);
                } else {
                    film.sample(axes.frame_y.taps[i], j0, j1, picture);
                }
            } else if (pass.mode == 2 && scaled_ready && pass.exact) {
                std::memcpy(picture + j0, &pass.scaled[i * pass.scaled_width + j0], (j1 - j0) * sizeof(std::uint32_t));
            } else if (pass.mode == 2 && scaled_ready) {
                interface.sample(axes.scaled_y.taps[i], j0, j1, picture);
            } else {
                for (std::size_t c = c0; c < c1; ++c)
                    std::fill(picture + std::clamp<std::size_t>(begin[c], j0, j1), picture + std::clamp<std::size_t>(begin[c + 1], j0, j1),
                        pass.table[frame[c]]);
            }
        }
    }
}

void HdCompositor::compose_with(HdFrame const& frame, HdOptions const& options, std::span<std::uint32_t> target,
    std::size_t W, PictureRect rect, bool draw_texts_too)
{
    m_composed.valid = false;
    if (rect.w <= 0 || rect.h <= 0 || rect.x < 0 || rect.y < 0 || W == 0)
        return;
    auto const x = static_cast<std::size_t>(rect.x);
    auto const y = static_cast<std::size_t>(rect.y);
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    // The callers keep the rectangle inside the target; a wrong one is refused.
    if (x + w > W || (y + h) * W > target.size())
        return;
    // A layer must be as large as it says and wider than its sides.
    HdFrame const checked = with_usable_layer(frame);
    Prepared const p = prepare(checked, options, W, rect);
    if (p.early_zoom) {
        compose_zoom(checked, target, W, rect);
        return;
    }
    bool fill = false;
    float share = 1.0f;
    if (!checked.video) {
        if (p.sides == VideoSides::Zoom) {
            compose_zoom(checked, target, W, rect);
            return;
        }
        fill = p.sides.has_value();
    } else {
        share = zoom_share(checked.video->progress);
        bool const done = !checked.video->usable() || share >= 1.0f;
        if (!p.sides) {
            fill = false;
        } else if (p.sides == VideoSides::Zoom && done) {
            compose_zoom(checked, target, W, rect);
            return;
        } else {
            fill = true;
        }
    }

    MainPass pass { *m_axes, quelvara_formats::rgb565::replicated(), checked.layer, W, x, w, p.interface_mode,
        w == 640 * p.factor && h == 480 * p.factor, m_scaler.out(), 640 * p.factor };
    // A zoom transition draws over the whole span of the bands and the
    // picture, reading the picture under it only outside the zoomed frame:
    // the rows skip the frame's columns that nothing reads.
    ZoomPlan* zoom = nullptr;
    // Where the main pass and the bands draw: the target, or in a zoom
    // transition the compositor's copy of the picture under the zoom (the
    // zoom draws over all of it in the target and reads only the copy).
    std::span<std::uint32_t> under = target;
    if (fill && p.sides == VideoSides::Zoom && share > 0.0f) {
        zoom = &m_zoom_plan;
        plan_zoom(*zoom, W, target.size() / W, rect, share);
        if (!m_reference_rows && zoom->hole_begin < zoom->hole_end) {
            pass.skip_begin = std::clamp(zoom->hole_begin, x, x + w) - x;
            pass.skip_end = std::clamp(zoom->hole_end, x, x + w) - x;
        }
        if (!m_reference_rows && zoom->rows != 0 && zoom->V < zoom->E) {
            m_zoom_copy.resize(zoom->rows * W);
            under = m_zoom_copy;
            zoom->made_begin = y;
            zoom->made_end = y + h;
        }
    }
    // The interface alone, resampled from its upscale, is kept between
    // frames: a menu's picture changes where its pointer or a button does.
    bool const interface_only = !m_reference_rows && !checked.layer && p.interface_mode == 2 && pass.scaled_ready() && !pass.exact && !fill;
    if (!interface_only)
        m_interface_key.reset();
    if (m_reference_rows) {
        for_each_band(target.subspan(y * W, h * W), W,
            [&](std::size_t i, std::span<std::uint32_t> row) { main_pass_reference(pass, i, row); });
    } else if (interface_only) {
        interface_from_cache(pass, target, y, h);
    } else {
        for_each_band_piece(under.subspan(y * W, h * W), W,
            [&](std::size_t first, std::span<std::uint32_t> piece) { main_pass_rows(pass, first, piece); });
    }

    if (fill) {
        if (p.sides == VideoSides::Blur || p.sides == VideoSides::Panorama) {
            // With the compositor's kept buffers.
            m_bars.prepare(*p.sides, checked.video, m_frame, W, rect, false);
            m_bars.fill(target);
        } else if (p.sides == VideoSides::Zoom) {
            // The sides of the picture under the zoom are made as the zoom
            // reads them.
            bool const bars_by_row = zoom && under.data() != target.data();
            if (bars_by_row)
                m_bars.prepare(VideoSides::Panorama, checked.video, m_frame, W, rect, true, zoom->read);
            else if (zoom && !m_reference_rows)
                fill_video_bars(VideoSides::Panorama, checked.video, m_frame, under, W, rect, true, zoom->read);
            else
                fill_video_bars(VideoSides::Panorama, checked.video, m_frame, target, W, rect, true);
            if (share < 1.0f) {
                std::size_t const band = 16 * w / 40;
                std::size_t const V = x >= band ? x - band : 0;
                std::size_t const E = x + w + std::min(W - x - w, band);
                float const s = std::max(share, 0.0f) * (static_cast<float>(E - V) / static_cast<float>(w) - 1.0f) + 1.0f;
                float const cx = static_cast<float>(x + w / 2);
                float const L = (static_cast<float>(x) - cx) * s + cx;
                float const R = (static_cast<float>(x + w) - cx) * s + cx;
                std::int64_t const radius = std::max<std::int64_t>(1, ((static_cast<std::int64_t>(h) + 39) / 40) / 2);
                auto const half_box = static_cast<std::int32_t>(std::max<std::int64_t>(1, (static_cast<std::int64_t>(h) + 199) / 200));
                // The seams of a zoom are softened row by row as the zoom
                // makes its rows, while they are still in the cache.
                if (zoom && !m_reference_rows) {
                    ZoomSeams const seams(W, L, R, static_cast<float>(radius), half_box, V, E);
                    zoom_all(*zoom, target, W, &seams, p.interface_mode == 1 ? std::span<const std::uint32_t>(m_film_rgb) : std::span<const std::uint32_t>(),
                        bars_by_row ? &m_bars : nullptr, rect);
                } else {
                    if (zoom)
                        zoom_all(*zoom, target, W, nullptr);
                    blur_zoom_seams(target, W, target.size() / W, L, R, static_cast<float>(radius), half_box, V, E);
                }
            } else if (zoom) {
                zoom_all(*zoom, target, W, nullptr, {}, bars_by_row ? &m_bars : nullptr, rect);
            }
        }
    }
    if (options.sharp_subtitles && draw_texts_too)
        draw_text_items(checked, target, W, rect);
    // Only a picture of the main pass whose texts this call drew can be
    // composed again in rows.
    remember(checked, options, target, W, rect, !m_reference_rows && !checked.film && !checked.video && !fill && draw_texts_too);
}

void HdCompositor::remember(HdFrame const& frame, HdOptions const& options, std::span<std::uint32_t> target, std::size_t W,
    PictureRect rect, bool keep, std::optional<WindowRows> layer_rows, std::optional<std::uint64_t> layer_key,
    std::span<const std::uint8_t> frame_rows, std::optional<WindowRows> layer_columns)
{
    Composed& c = m_composed;
    c.valid = false;
    if (!keep)
        return;
    c.target = target.data();
    c.target_size = target.size();
    c.stride = W;
    c.rect = rect;
    c.options = options;
    c.layer = frame.layer != nullptr;
    c.layer_key.reset();
    c.layer_memory = nullptr;
    if (HdLayer const* l = frame.layer) {
        std::size_t const n = l->width * l->height;
        bool const same_size = c.layer_width == l->width && c.layer_height == l->height && c.layer_pixels.size() == n;
        c.layer_width = l->width;
        c.layer_height = l->height;
        c.layer_side = l->side;
        c.layer_memory = l->pixels.data();
        c.layer_key = layer_key;
        if (frame_rows.size() == 480 && c.base.size() == kFramePixels) {
            for (std::size_t r = 0; r < 480; ++r)
                if (frame_rows[r])
                    std::memcpy(&c.base[r * 640], &l->base[r * 640], 640 * sizeof(std::uint16_t));
        } else {
            c.base.assign(l->base.begin(), l->base.end());
        }
        if (layer_rows && same_size) {
            std::size_t const first = std::min(layer_rows->first, l->height), end = std::min(layer_rows->end, l->height);
            std::size_t const right = layer_columns ? std::min(layer_columns->end, l->width) : l->width;
            std::size_t const left = layer_columns ? std::min(layer_columns->first, right) : 0;
            if (left == 0 && right == l->width && first < end)
                std::memcpy(c.layer_pixels.data() + first * l->width, l->pixels.data() + first * l->width,
                    (end - first) * l->width * sizeof(std::uint32_t));
            else if (left < right)
                for (std::size_t r = first; r < end; ++r)
                    std::memcpy(c.layer_pixels.data() + r * l->width + left, l->pixels.data() + r * l->width + left, (right - left) * sizeof(std::uint32_t));
        } else {
            c.layer_pixels.assign(l->pixels.begin(), l->pixels.begin() + static_cast<std::ptrdiff_t>(n));
        }
    } else {
        c.base.clear();
        c.layer_pixels.clear();
        c.layer_width = c.layer_height = c.layer_side = 0;
    }
    c.texts.resize(frame.texts.size());
    for (std::size_t k = 0; k < frame.texts.size(); ++k) {
        if (frame.texts[k])
            c.texts[k] = frame.texts[k]->items;
        else
            c.texts[k].clear();
    }
    c.valid = true;
}

bool HdCompositor::same_texts(HdFrame const& frame) const
{
    if (frame.texts.size() != m_composed.texts.size())
        return false;
    for (std::size_t k = 0; k < frame.texts.size(); ++k) {
        static std::vector<TextItem> const kNone;
        auto const& now = frame.texts[k] ? frame.texts[k]->items : kNone;
        auto const& then = m_composed.texts[k];
        if (now.size() != then.size())
            return false;
        for (std::size_t i = 0; i < now.size(); ++i)
            if (!same_item(now[i], then[i]))
                return false;
    }
    return true;
}

std::optional<WindowRows> HdCompositor::compose_changed(HdFrame const& frame, HdOptions const& options, std::span<std::uint32_t> target,
    std::size_t W, PictureRect rect, std::optional<std::uint64_t> layer_key, std::optional<LayerRowsChange> layer_change,
    std::optional<FrameChange> frame_change)
{
    Composed& c = m_composed;
    if (!c.valid || m_reference_rows || frame.film || frame.video || c.target != target.data() || c.target_size != target.size()
        || c.stride != W || !same_rect(c.rect, rect) || !(c.options == options))
        return std::nullopt;
    HdFrame const checked = with_usable_layer(frame);
    HdLayer const* layer = checked.layer;
    if ((layer != nullptr) != c.layer)
        return std::nullopt;
    if (layer && (layer->width != c.layer_width || layer->height != c.layer_height || layer->side != c.layer_side
            || c.layer_pixels.size() != layer->width * layer->height || c.base.size() != kFramePixels))
        return std::nullopt;
    if (!same_texts(checked) || m_frame.size() != kFramePixels)
        return std::nullopt;
    bool const same_memory = layer && c.layer_memory == layer->pixels.data();
    bool const unchanged = layer_key && layer_key == c.layer_key && same_memory;
    // A change named from a key at or before the one composed last holds
    // every row that changed since it (keys count the layer's changes).
    bool const named = layer_change && layer_key && c.layer_key && layer_change->from <= *c.layer_key && *c.layer_key <= layer_change->to
        && *layer_key == layer_change->to;

    // The frame rows that changed, as prepared (texts lifted out) or in the
    // base, which decides where the layer shows. The caller may say which
    // rows of the frame can have changed (and that the base stays with the
    // layer's key): the others are not compared. Texts lifted out of the
    // frame are looked at in every row, as their own pictures may change.
    RowsSeen seen;
    if (frame_change && !lifts_texts(checked, options, rect.x)) {
        seen.look.end = std::min<std::size_t>(frame_change->frame.end, 480);
        seen.look.first = std::min(frame_change->frame.first, seen.look.end);
    }
    if (layer && !(frame_change && unchanged)) {
        std::size_t first = 0, end = 480;
        if (frame_change && frame_change->base && named && same_memory) {
            end = std::min<std::size_t>(frame_change->base->end, 480);
            first = std::min(frame_change->base->first, end);
        }
        for (std::size_t r = first; r < end; ++r) {
            std::size_t const at = r * 640;
            if (std::memcmp(&layer->base[at], &c.base[at], 640 * sizeof(std::uint16_t)) != 0)
                seen.mark(r, &layer->base[at], &c.base[at]);
        }
    }
    Prepared const p = prepare(checked, options, W, rect, &seen);
    if (p.early_zoom || p.sides) {
        c.valid = false;
        return std::nullopt;
    }
    auto const x = static_cast<std::size_t>(rect.x);
    auto const y = static_cast<std::size_t>(rect.y);
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    Axes const& axes = *m_axes;
    std::array<std::uint8_t, 480> const& frame_rows = seen.rows;
    bool const any_frame_row = std::ranges::find(frame_rows, std::uint8_t { 1 }) != frame_rows.end();
    // The layer rows that changed: none when its key did not, those its
    // writer names from the key composed last to this one, else the first
    // and last that differ from the copy.
    WindowRows layer_rows, layer_columns;
    if (layer && !unchanged) {
        std::size_t const lw = layer->width;
        // The rows named (drawn again, often with a margin) or all, less
        // those above and below that came out the same.
        std::size_t first = 0, end = layer->height;
        // The columns outside the ones named are as they were.
        std::size_t named_first = 0, named_end = lw;
        if (named && same_memory) {
            end = std::min(layer_change->rows.end, layer->height);
            first = std::min(layer_change->rows.first, end);
            if (layer_change->columns) {
                named_end = std::min(layer_change->columns->end, lw);
                named_first = std::min(layer_change->columns->first, named_end);
            }
        }
        auto same_row = [&](std::size_t r) {
            return std::memcmp(&layer->pixels[r * lw + named_first], &c.layer_pixels[r * lw + named_first],
                       (named_end - named_first) * sizeof(std::uint32_t))
                == 0;
        };
        while (first < end && same_row(first))
            ++first;
        while (end > first && same_row(end - 1))
            --end;
        layer_rows = { first, end };
        // The columns in which those rows differ: each row is compared
        // only outside the columns already found.
        std::size_t column_first = named_end, column_end = named_first;
        for (std::size_t r = first; r < end; ++r) {
            std::uint32_t const* now = &layer->pixels[r * lw];
            std::uint32_t const* before = &c.layer_pixels[r * lw];
            std::size_t a = named_first, b = named_end;
            while (a < std::min(b, column_first) && now[a] == before[a])
                ++a;
            while (b > std::max(a, column_end) && now[b - 1] == before[b - 1])
                --b;
            if (a < b) {
                column_first = std::min(column_first, a);
                column_end = std::max(column_end, b);
            }
        }
        layer_columns = { column_first, column_end };
    }

    MainPass pass { axes, quelvara_formats::rgb565::replicated(), layer, W, x, w, p.interface_mode, w == 640 * p.factor && h == 480 * p.factor,
        m_scaler.out(), 640 * p.factor };
    // The upscaled interface rows that can differ: the upscaler redoes the
    // tiles up to two from a changed one (each of its passes reads one tile
    // around, and whether a tile is made at all depends on the tiles next to
    // it); a picture row mixes two upscaled rows.
    // Over the layer, an upscaler that made no tile (an animation in the
    // view, away from the interface) left its picture as it was: only the
    // frame's and the layer's changes are made again.
    bool const scaled = p.interface_mode == 2 && pass.scaled_ready() && (!layer || m_scaler.output_changed());
    std::vector<std::uint8_t> scaled_rows;
    if (scaled && any_frame_row) {
        std::size_t const tile_rows = 16 * pass.scaled_width / 640;
        scaled_rows.assign(pass.scaled_width * 3 / 4, 0);
        for (std::size_t ty = 0; ty < 30; ++ty) {
            if (std::find(frame_rows.begin() + static_cast<std::ptrdiff_t>(ty * 16), frame_rows.begin() + static_cast<std::ptrdiff_t>(ty * 16 + 16),
                    std::uint8_t { 1 })
                == frame_rows.begin() + static_cast<std::ptrdiff_t>(ty * 16 + 16))
                continue;
            std::size_t const top = (ty >= 2 ? ty - 2 : 0) * tile_rows;
            std::size_t const bottom = std::min<std::size_t>(ty + 3, 30) * tile_rows;
            std::fill(scaled_rows.begin() + static_cast<std::ptrdiff_t>(top), scaled_rows.begin() + static_cast<std::ptrdiff_t>(bottom),
                std::uint8_t { 1 });
        }
    }
    auto row_changed = [&](std::size_t i) {
        if (frame_rows[axes.frame_y.nearest[i]])
            return true;
        if (layer && layer_rows.first <= axes.layer_rows[i] && axes.layer_rows[i] < layer_rows.end)
            return true;
        if (scaled_rows.empty())
            return false;
        if (pass.exact)
            return scaled_rows[i] != 0;
        Tap const& t = axes.scaled_y.taps[i];
        return scaled_rows[t.i0] != 0 || scaled_rows[t.i1] != 0;
    };
    std::size_t b0 = 0, b1 = h;
    while (b0 < b1 && !row_changed(b0))
        ++b0;
    while (b1 > b0 && !row_changed(b1 - 1))
        --b1;

    m_changed_columns = b0 < b1 ? changed_columns(pass, seen.columns, layer_columns, scaled) : WindowRows {};

    bool const interface_only = !layer && p.interface_mode == 2 && pass.scaled_ready() && !pass.exact;
    if (!interface_only)
        m_interface_key.reset();
    if (b0 < b1) {
        if (interface_only) {
            interface_from_cache(pass, target, y, h, b0, b1);
        } else {
            // Only the columns that can change are made, unless texts are
            // drawn over the rows: they go over freshly made pixels only.
            MainPass made = pass;
            bool const texts = options.sharp_subtitles
                && std::ranges::any_of(checked.texts, [](HdText const* text) { return text && !text->items.empty(); });
            if (!texts) {
                made.made_begin = m_changed_columns.first > x ? m_changed_columns.first - x : 0;
                made.made_end = m_changed_columns.end > x ? m_changed_columns.end - x : 0;
                made.sides_made = m_changed_columns.first < x || m_changed_columns.end > x + w;
            }
            // An animation's few changed columns are made on this thread.
            std::size_t const made_end = std::min(made.made_end, w);
            std::size_t const made_width = made.sides_made ? W : made_end - std::min(made.made_begin, made_end);
            for_each_band_piece(target.subspan((y + b0) * W, (b1 - b0) * W), W, made_width,
                [&](std::size_t first, std::span<std::uint32_t> piece) { main_pass_rows(made, b0 + first, piece); });
        }
        if (options.sharp_subtitles)
            draw_text_items(checked, target.first((y + b1) * W), W, rect, y + b0);
    }
    remember(checked, options, target, W, rect, true, layer_rows, layer_key, frame_rows, layer_columns);
    if (b0 >= b1)
        return WindowRows {};
    return WindowRows { y + b0, y + b1 };
}

// The window columns that read a changed frame column (or a frame column
// whose base changed: it decides whether the layer shows there), an
// upscaled interface column the upscaler can have made again (the tiles up
// to two from a changed one, as for the rows) or a changed layer column.
WindowRows HdCompositor::changed_columns(MainPass const& pass, WindowRows frame_columns, WindowRows layer_columns, bool scaled) const
{
    Axes const& axes = pass.axes;
    std::size_t const x = pass.x, w = pass.w;
    std::size_t first = SIZE_MAX, end = 0;
    auto take = [&](std::size_t column) {
        first = std::min(first, column);
        end = std::max(end, column + 1);
    };
    if (frame_columns.first < frame_columns.end) {
        std::size_t const f0 = std::min<std::size_t>(frame_columns.first, 640), f1 = std::min<std::size_t>(frame_columns.end, 640);
        if (axes.column_begin[f0] < axes.column_begin[f1]) {
            take(x + axes.column_begin[f0]);
            take(x + axes.column_begin[f1] - 1);
        }
        if (scaled) {
            std::size_t const tile_columns = 16 * pass.scaled_width / 640;
            std::size_t const left = (f0 / 16 >= 2 ? f0 / 16 - 2 : 0) * tile_columns;
            std::size_t const right = std::min<std::size_t>((f1 - 1) / 16 + 3, 40) * tile_columns;
            for (std::size_t j = 0; j < w; ++j) {
                Tap const& t = axes.scaled_x.taps[j];
                if (pass.exact ? left <= j && j < right : t.i1 >= left && t.i0 < right)
                    take(x + j);
            }
        }
    }
    if (pass.layer && layer_columns.first < layer_columns.end) {
        for (std::size_t j = 0; j < w; ++j)
            if (layer_columns.first <= axes.layer_columns[j] && axes.layer_columns[j] < layer_columns.end)
                take(x + j);
        std::size_t const left = axes.key.left;
        for (std::size_t k = 0; k < axes.side_columns.size(); ++k)
            if (layer_columns.first <= axes.side_columns[k] && axes.side_columns[k] < layer_columns.end)
                take(k < left ? x - left + k : x + w + (k - left));
    }
    // Rows made for a change found in no column go out whole.
    if (first >= end)
        return { 0, pass.W };
    return { first, end };
}

// Makes again the rows of the kept interface picture that the frame's
// changes reach, and copies the picture into the target's rectangle.
void HdCompositor::interface_from_cache(MainPass const& pass, std::span<std::uint32_t> target, std::size_t y, std::size_t h,
    std::size_t copy_begin, std::size_t copy_end)
{
    Axes const& axes = pass.axes;
    std::size_t const w = pass.w;
    std::size_t const W = pass.W;
    std::size_t rows_begin = 0, rows_end = h; // the picture rows made again
    // The kept picture stands for the frame taken before this one: the rows
    // that changed since are known.
    bool const kept = m_interface_key && *m_interface_key == axes.key && m_interface_taken && *m_interface_taken + 1 == m_taken
        && m_taken_rows_known && m_interface.size() == w * h;
    if (kept) {
        std::size_t first_tile = SIZE_MAX, last_tile = 0;
        for (std::size_t ty = 0; ty < 30; ++ty) {
            auto const rows = std::span<const std::uint8_t>(m_taken_rows).subspan(16 * ty, 16);
            if (std::ranges::find(rows, std::uint8_t { 1 }) != rows.end()) {
                first_tile = std::min(first_tile, ty);
                last_tile = ty;
            }
        }
        rows_begin = h;
        rows_end = 0;
        if (first_tile != SIZE_MAX) {
            // The upscaler redoes the tiles up to two from a changed one (each
            // of its passes reads one tile around); a picture row mixes two
            // upscaled rows.
            std::size_t const tile_rows = 16 * pass.scaled_width / 640;
            std::size_t const top = (first_tile >= 2 ? first_tile - 2 : 0) * tile_rows;
            std::size_t const bottom = std::min<std::size_t>(last_tile + 3, 30) * tile_rows;
            for (std::size_t i = 0; i < h; ++i) {
                Tap const& t = axes.scaled_y.taps[i];
                if (t.i1 >= top && t.i0 < bottom) {
                    rows_begin = std::min(rows_begin, i);
                    rows_end = i + 1;
                }
            }
        }
    } else {
        m_interface.resize(w * h);
    }
    if (rows_begin < rows_end) {
        MainPass own = pass;
        own.W = w;
        own.x = 0;
        for_each_band_piece(std::span<std::uint32_t>(m_interface).subspan(rows_begin * w, (rows_end - rows_begin) * w), w,
            [&](std::size_t first, std::span<std::uint32_t> piece) { main_pass_rows(own, rows_begin + first, piece); });
    }
    m_interface_taken = m_taken;
    m_interface_key = axes.key;
    std::uint32_t const* const from = m_interface.data();
    std::size_t const c0 = std::min(copy_begin, h), c1 = std::min(copy_end, h);
    if (c0 >= c1)
        return;
    for_each_band(target.subspan((y + c0) * W, (c1 - c0) * W), W, [&](std::size_t i, std::span<std::uint32_t> row) {
        std::memcpy(row.data() + pass.x, from + (c0 + i) * w, w * sizeof(std::uint32_t));
    });
}

void HdCompositor::compose_zoom(HdFrame const& frame, std::span<std::uint32_t> target, std::size_t W, PictureRect rect)
{
    auto const x = static_cast<std::size_t>(rect.x);
    auto const w = static_cast<std::size_t>(rect.w);
    std::size_t const band = 16 * w / 40;
    std::size_t const left = std::min(x, band);
    std::size_t const right = std::min(W - x - w, band);
    std::size_t const Z = left + w + right;
    std::size_t const M = 480 * Z / 640;
    widen_into(m_frame, m_zoom_frame);
    auto const& F = m_zoom_frame;
    Axis const ax = Axis::make(640, Z);
    Axis const ay = Axis::make(480, M);
    std::size_t const rows = target.size() / W;
    std::size_t const top = M > rows ? (M - rows) / 2 : 0;
    std::size_t const first = rows > M ? (rows - M) / 2 : 0;
    std::size_t const n = std::min(rows, M);
    if (m_reference_rows) {
        for_each_band(target.subspan(first * W, n * W), W, [&](std::size_t i, std::span<std::uint32_t> row) {
            if (row.size() < W)
                return;
            for (std::size_t j = 0; j < Z; ++j)
                row[x - left + j] = sample(F, 640, ax.taps[j], ay.taps[top + i]);
        });
    } else {
        auto const columns = kernels::BilinearColumns::from(ax.taps);
        for_each_band_piece(target.subspan(first * W, n * W), W, [&](std::size_t first_row, std::span<std::uint32_t> piece) {
            BilinearRows rows(F, 640, columns);
            for (std::size_t k = 0; (k + 1) * W <= piece.size(); ++k)
                rows.sample(ay.taps[top + first_row + k], 0, Z, piece.data() + k * W + (x - left));
        });
    }
    draw_text_items(frame, target, W, rect);
}

void HdCompositor::plan_zoom(ZoomPlan& plan, std::size_t W, std::size_t rows, PictureRect rect, float share) const
{
    std::array<std::uint64_t, 7> const key { W, rows, static_cast<std::uint32_t>(rect.x), static_cast<std::uint32_t>(rect.y),
        static_cast<std::uint32_t>(rect.w), static_cast<std::uint32_t>(rect.h), std::bit_cast<std::uint32_t>(share) };
    if (plan.made_for == key) {
        plan.made_begin = plan.made_end = 0;
        return;
    }
    plan.made_for.reset();
    make_zoom_plan(plan, W, rows, rect, share);
    plan.made_for = key;
}

void HdCompositor::make_zoom_plan(ZoomPlan& plan, std::size_t W, std::size_t rows, PictureRect rect, float share) const
{
    plan.read_begin = plan.read_end = plan.hole_begin = plan.hole_end = 0;
    plan.made_begin = plan.made_end = 0;
    plan.runs.clear();
    auto const x = static_cast<std::size_t>(rect.x);
    auto const w = static_cast<std::size_t>(rect.w);
    auto const h = static_cast<std::size_t>(rect.h);
    std::size_t const band = 16 * w / 40;
    std::size_t const V = x >= band ? x - band : 0;
    std::size_t const E = x + w + std::min(W - x - w, band);
    float const fx = static_cast<float>(rect.x);
    float const fw = static_cast<float>(w);
    plan.fy = static_cast<float>(rect.y);
    plan.fh = static_cast<float>(h);
    plan.s = share * (static_cast<float>(E - V) / fw - 1.0f) + 1.0f;
    plan.cx = static_cast<float>(x + w / 2);
    plan.cy = static_cast<float>(static_cast<std::size_t>(rect.y) + h / 2);
    plan.rows = rows;
    plan.V = V;
    plan.E = V;
    if (rows == 0 || E <= V)
        return;
    plan.E = E;
    float const s = plan.s, cx = plan.cx;
    plan.columns.resize(E - V);
    for (std::size_t c = V; c < E; ++c) {
        float const u = cx + (static_cast<float>(c) + 0.5f - cx) / s - 0.5f;
        bool const inside = u >= fx - 0.5f && u < fx + fw - 0.5f;
        float const f = std::clamp((u + 0.5f - fx) * 640.0f / fw - 0.5f, 0.0f, 639.0f);
        float const g = std::clamp(std::clamp(u, static_cast<float>(V), static_cast<float>(E - 1)), 0.0f, static_cast<float>(W - 1));
        plan.columns[c - V] = { inside, zoom_tap(f, 639), zoom_tap(g, W - 1) };
    }
    plan.frame_taps.resize(E - V);
    plan.window_taps.resize(E - V);
    plan.runs.push_back(0);
    for (std::size_t k = 0; k < E - V; ++k) {
        plan.frame_taps[k] = plan.columns[k].frame_tap;
        plan.window_taps[k] = plan.columns[k].window_tap;
        if (k > 0 && plan.columns[k].inside != plan.columns[k - 1].inside)
            plan.runs.push_back(k);
    }
    plan.runs.push_back(E - V);
    kernels::BilinearColumns::assign(plan.frame_taps, plan.frame_columns);
    kernels::BilinearColumns::assign(plan.window_taps, plan.window_columns);
    // Rows outside the frame read the picture under the zoom in every column.
    plan.row_table.resize(rows);
    bool every_row_inside = true;
    for (std::size_t r = 0; r < rows; ++r) {
        plan.row_table[r] = plan.row_taps(r);
        every_row_inside = every_row_inside && std::get<2>(plan.row_table[r]);
    }
    plan.read.assign(W, 0);
    for (auto const& column : plan.columns) {
        if (every_row_inside && column.inside)
            continue;
        plan.read[column.window_tap.i0] = 1;
        plan.read[column.window_tap.i1] = 1;
    }
    auto const first = std::find(plan.read.begin(), plan.read.end(), std::uint8_t { 1 });
    if (first == plan.read.end()) {
        plan.hole_end = W;
        return;
    }
    plan.read_begin = static_cast<std::size_t>(first - plan.read.begin());
    plan.read_end = W;
    while (!plan.read[plan.read_end - 1])
        --plan.read_end;
    std::size_t const centre = x + w / 2;
    plan.hole_begin = plan.hole_end = centre;
    if (!plan.read[centre]) {
        while (plan.hole_begin > 0 && !plan.read[plan.hole_begin - 1])
            --plan.hole_begin;
        while (plan.hole_end < W && !plan.read[plan.hole_end])
            ++plan.hole_end;
    }
}

void HdCompositor::zoom_all(ZoomPlan const& plan, std::span<std::uint32_t> target, std::size_t W, ZoomSeams const* seams,
    std::span<const std::uint32_t> film_rgb, VideoBars const* bars, PictureRect rect)
{
    std::size_t const rows = plan.rows;
    std::size_t const V = plan.V, E = plan.E;
    if (rows == 0 || E <= V)
        return;
    // The frame widened: a film's own widening when the main pass made one
    // from this frame.
    if (film_rgb.size() != kFramePixels)
        widen_into(m_frame, m_zoom_frame);
    std::span<const std::uint32_t> const F = film_rgb.size() == kFramePixels ? film_rgb : std::span<const std::uint32_t>(m_zoom_frame);
    auto const& columns = plan.columns;
    // The picture before the zoom, read by the columns outside the frame;
    // kept between frames so that a transition does not take fresh memory
    // for it every frame.
    if (m_reference_rows) {
        m_zoom_copy.assign(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(rows * W));
        auto const& C = m_zoom_copy;
        for_each_band(target.first(rows * W), W, [&](std::size_t r, std::span<std::uint32_t> row) {
            auto const [frame_row, window_row, row_inside] = plan.row_taps(r);
            for (std::size_t c = V; c < E; ++c) {
                auto const& col = columns[c - V];
                row[c] = row_inside && col.inside ? sample(F, 640, col.frame_tap, frame_row) : sample(C, W, col.window_tap, window_row);
            }
        });
        return;
    }
    // Only the columns the zoom reads are copied, in the rows not made in
    // the copy already.
    m_zoom_copy.resize(rows * W);
    std::uint32_t* const copy = m_zoom_copy.data();
    std::size_t const left_end = std::max(plan.hole_begin, plan.read_begin);
    std::size_t const right_begin = std::min(plan.hole_end, plan.read_end);
    for_each_band(target.first(rows * W), W, [&](std::size_t r, std::span<std::uint32_t> row) {
        if (plan.made_begin <= r && r < plan.made_end)
            return;
        if (plan.read_begin < left_end)
            std::memcpy(copy + r * W + plan.read_begin, row.data() + plan.read_begin, (left_end - plan.read_begin) * sizeof(std::uint32_t));
        if (right_begin < plan.read_end)
            std::memcpy(copy + r * W + right_begin, row.data() + right_begin, (plan.read_end - right_begin) * sizeof(std::uint32_t));
    });
    std::span<const std::uint32_t> const C(m_zoom_copy);
    // With the film sides made row by row, a row of the picture under the
    // zoom is put together in a few rows the band keeps, right before it is
    // mixed across: the columns it reads of the main pass's rows (or of
    // the rows copied from the target), and the sides.
    auto const px = static_cast<std::size_t>(std::max(rect.x, 0));
    auto const py = static_cast<std::size_t>(std::max(rect.y, 0));
    std::size_t const pw = static_cast<std::size_t>(std::max(rect.w, 0));
    // How many rows ahead the copy's rows are asked for.
    constexpr std::size_t kAhead = 4;
    struct UnderRows {
        std::array<std::vector<std::uint32_t>, 3> pixels;
        std::array<std::size_t, 3> row { SIZE_MAX, SIZE_MAX, SIZE_MAX };
        std::size_t next = 0;
        VideoBars::Scratch scratch;
        // What the rows are made from.
        std::uint32_t const* copy;
        std::size_t W, made_begin, made_end, py, px, pw;
        std::array<std::pair<std::size_t, std::size_t>, 2> ranges;
        VideoBars const* bars;

        static std::uint32_t const* make(void* context, std::size_t r)
        {
            auto& u = *static_cast<UnderRows*>(context);
            for (std::size_t k = 0; k < 3; ++k)
                if (u.row[k] == r)
                    return u.pixels[k].data();
            std::size_t const k = u.next;
            u.next = (u.next + 1) % 3;
            u.pixels[k].resize(u.W);
            u.row[k] = r;
            std::uint32_t* const out = u.pixels[k].data();
            std::uint32_t const* const from = u.copy + r * u.W;
            bool const made = u.made_begin <= r && r < u.made_end;
            for (auto [begin, end] : u.ranges) {
                // In made rows only the picture's columns come from the
                // copy; the sides are made below.
                if (made) {
                    begin = std::max(begin, u.px);
                    end = std::min(end, u.px + u.pw);
                }
                if (begin < end) {
                    std::memcpy(out + begin, from + begin, (end - begin) * sizeof(std::uint32_t));
                    // The rows below are asked for ahead: the main pass
                    // wrote them long ago.
                    if (r + kAhead < u.made_end)
                        for (std::size_t c = begin; c < end; c += 16)
                            __builtin_prefetch(from + kAhead * u.W + c);
                }
            }
            if (made)
                u.bars->row(r - u.py, out, u.scratch);
            return out;
        }
    };
    // Each source row is mixed across once per band and serves the
    // destination rows that read it; the picture under the zoom is read on
    // both sides of the frame, each side keeping its own rows.
    auto const& frame_columns = plan.frame_columns;
    auto const& window_columns = plan.window_columns;
    std::size_t const centre = static_cast<std::size_t>(plan.cx) - V;
    for_each_band_piece(target.first(rows * W), W, [&](std::size_t first_row, std::span<std::uint32_t> piece) {
        BilinearRows frame(F, 640, frame_columns);
        UnderRows under;
        under.copy = copy;
        under.W = W;
        under.made_begin = plan.made_begin;
        under.made_end = plan.made_end;
        under.py = py;
        under.px = px;
        under.pw = pw;
        under.ranges = { std::pair { plan.read_begin, left_end }, std::pair { right_begin, plan.read_end } };
        under.bars = bars;
        BilinearRows::RowSource const source = bars ? &UnderRows::make : nullptr;
        BilinearRows left(C, W, window_columns, source, &under), right(C, W, window_columns, source, &under);
        ZoomSeams::Scratch scratch;
        for (std::size_t k = 0; (k + 1) * W <= piece.size(); ++k) {
            auto const& [frame_row, window_row, row_inside] = plan.row_table[first_row + k];
            std::uint32_t* const out = piece.data() + k * W + V;
            for (std::size_t m = 0; m + 1 < plan.runs.size(); ++m) {
                std::size_t const j0 = plan.runs[m], j1 = plan.runs[m + 1];
                if (row_inside && columns[j0].inside)
                    frame.sample(frame_row, j0, j1, out);
                else
                    (j0 < centre ? left : right).sample(window_row, j0, j1, out);
            }
            if (seams)
                seams->row(piece.subspan(k * W, W), scratch);
        }
    });
}

void HdCompositor::draw_texts(HdFrame const& frame, std::span<std::uint32_t> target, std::size_t stride, PictureRect rect)
{
    draw_text_items(frame, target, stride, rect);
}

void HdCompositor::draw_text_items(HdFrame const& frame, std::span<std::uint32_t> target, std::size_t W, PictureRect rect,
    std::size_t first_row)
{
    auto const& table = quelvara_formats::rgb565::replicated();
    for (HdText const* text : frame.texts) {
        if (!text)
            continue;
        for (TextItem const& item : text->items) {
            std::uint32_t const colour = table[item.colour];
            if (item.bitmap) {
                item.bitmap->draw_hd(target, W, rect, item.text, item.x, item.y, colour, first_row);
                continue;
            }
            std::uint8_t const page = std::min<std::uint8_t>(item.code_page, 5);
            FontFace const face = item.face ? *item.face : FontFace::bundled(page);
            auto it = std::find_if(m_fonts.begin(), m_fonts.end(),
                [&](CachedFont const& f) { return f.code_page == page && f.face.same_as(face); });
            if (it == m_fonts.end()) {
                m_fonts.push_back({ page, face, SubtitleFont::build(face, static_cast<TextCodePage>(page), page < 3 ? 13.0f : 16.0f) });
                it = m_fonts.end() - 1;
            }
            it->font.draw_hd(target, W, rect, item.text, item.x, item.y, item.max_width, colour, first_row);
        }
    }
}

} // namespace quelvara_engine::hd
