// Sprite drawing of games 3 to 5: opaque and translucent drawing of a bank's
// sprites straight from their run-length rows into RGB565 or XRGB pixels.
#include "quelvara3_data/spr.h"

#include "quelvara3_data/spr_rows.h"
#include "quelvara_base/byte_reader.h"

#include <algorithm>

namespace quelvara3_data::spr {

using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

namespace {

// Draws run-length coded sprites into a clipped pixel target and can also tell whether a sprite
// would cover the clip completely. The public calls first resolve a sprite number to data, header
// and position through placed, then check that the bank's output depth matches the pixel type.
// Drawing goes through each_row, which finds the rows inside the clip and passes each to one
// Drawer decoder, chosen by the bank's flags or by the translucent call. A decoder has to consume
// every run from the row's left edge, even outside the clip, because codes depend on the run
// before and data positions on the lengths already read. Data that ends early stops the whole
// sprite but leaves the pixels already written.
enum class Use { Drawn, Refused, Ignored };

// Sorts a bank kind by output depth, since the two depths accept different sets: 116 is Drawn for
// 16-bit output but Ignored for 32-bit. Refused makes blit return false, while Ignored makes it
// return true with no pixel touched, so moving a kind between those two changes what callers see.
Use use_of(std::uint32_t kind, bool out32)
{
    if (out32) {
        switch (kind) {
        case 288:
        case 768:
            return Use::Refused;
        case 40:
        case 104:
        case 120:
        case 304:
        case 632:
            return Use::Drawn;
        default:
            return Use::Ignored;
        }
    }
    switch (kind) {
    case 36:
    case 640:
        return Use::Refused;
    case 40:
    case 104:
    case 116:
    case 120:
    case 160:
    case 176:
    case 628:
    case 632:
        return Use::Drawn;
    default:
        return Use::Ignored;
    }
}

// Each kind listed here is also Drawn in use_of for the same depth. draw_trs sends these kinds
// straight to translucent_row without looking at the run or direct-colour flags, so a kind added
// here must have state-coded rows with palette indices.
bool translucent_kind(std::uint32_t kind, bool out32)
{
    if (out32)
        return kind == 120 || kind == 632;
    return kind == 116 || kind == 120 || kind == 628 || kind == 632;
}

// The clip rectangle, kept inside the pixel slice.
struct Clip {
    std::int64_t top = 0;
    std::int64_t bottom = 0;
    std::int64_t left = 0;
    std::int64_t right = 0;
};

template<class P>
Clip clip_of(BlitTarget<P> const& target)
{
    // All four edges start at zero, which is an empty clip; returning it early makes every caller
    // draw nothing.
    Clip clip;
    if (target.stride == 0 || target.stride > std::uint64_t(INT32_MAX))
        return clip;
    std::int64_t const stride = std::int64_t(target.stride);
    // The division rounds down, so a last row that is only partly present is left out: 1000 pixels
    // at stride 300 give 3 rows. This bound is what keeps the row pointer in each_row inside the
    // slice.
    std::int64_t const rows = std::int64_t(target.pixels.size() / target.stride);
    clip.top = std::max<std::int64_t>(target.top, 0);
    clip.bottom = std::min<std::int64_t>(target.bottom, rows);
    clip.left = std::max<std::int64_t>(target.left, 0);
    clip.right = std::min<std::int64_t>(target.right, stride);
    return clip;
}

// One row being drawn: its pixels, the clip's columns and the column of the
// next run.
template<class P>
struct Line {
    P* pixels;
    std::int64_t clip_left;
    std::int64_t clip_right;
    // Counted in target columns and negative when the sprite starts left of the target, so it may
    // only be used for access through offsets that visible has returned.
    std::int64_t column;

    // Columns [first, last) of a run of n from the current column that lie
    // inside the clip, as offsets into the run.
    std::pair<std::uint32_t, std::uint32_t> visible(std::uint32_t n) const
    {
        // With clip columns 10 to 20, column 6 and n 8, a is 4 and b is 14 cut to 8, so offsets 4
        // to 7 are drawn, at columns 10 to 13.
        std::int64_t const a = std::clamp<std::int64_t>(clip_left - column, 0, n);
        std::int64_t const b = std::clamp<std::int64_t>(clip_right - column, 0, n);
        // When the clip's right edge lies left of its left edge, b would fall below a; raising it
        // to a yields an empty range.
        return { std::uint32_t(a), std::uint32_t(std::max(a, b)) };
    }
    // Does no bounds check of its own; the offset must come from the range given by visible.
    P& at(std::uint32_t offset) { return pixels[column + offset]; }

    // Calls f with the offset into the run and not the target column, so that f can index the
    // run's data even when the first pixels are clipped away.
    template<class F>
    void each(std::uint32_t n, F f)
    {
        auto [a, b] = visible(n);
        for (std::uint32_t j = a; j < b; ++j)
            f(j, at(j));
    }
};

// A row's outcome: next row, or stop the whole sprite (data cut short).
enum class RowEnd { Next, Stop };

// Holds only views of the bank's bytes and palette, so it must not outlive the bank. Its row
// decoders share one contract: they start at the line's column, write only through the visible
// range, and return Next once the row is done or Stop when data runs out.
template<class P>
struct Drawer {
    std::span<const std::uint8_t> data;
    std::array<std::uint32_t, 256> const& palette;
    std::uint32_t flags;
    // Target column just past the sprite's width. It is compared only after a whole run, so a run
    // that crosses it is still drawn in full as far as the clip allows.
    std::int64_t right_end;

    bool half_shadows() const { return (flags & kFlagHalfShadows) != 0; }
    P colour(std::uint8_t index) const { return Pixel<P>::from_palette(palette[index]); }

    // State-coded runs with palette indices.
    RowEnd palette_row(Line<P>& line, std::size_t at) const
    {
        RunKind previous = RunKind::Start;
        for (;;) {
            if (at >= data.size())
                return RowEnd::Stop;
            // The meaning of a code byte depends on the kind of the run before it, so previous
            // must be updated after every run, including transparent and fully clipped ones.
            Run const run = next_run(previous, data[at++]);
            std::uint32_t const n = run.length;
            switch (run.kind) {
            case RunKind::Transparent:
                break;
            case RunKind::Colour: {
                // The position is at most the data size here, so the subtraction cannot wrap. A
                // run cut short still draws the pixels it has before the sprite stops.
                std::uint32_t const have = std::uint32_t(std::min<std::size_t>(n, data.size() - at));
                line.each(have, [&](std::uint32_t j, P& d) { d = colour(data[at + j]); });
                if (have < n)
                    return RowEnd::Stop;
                at += n;
                break;
            }
            case RunKind::Blended: {
                // Each blended pixel takes two bytes, its level first and then its palette index.
                // With 7 bytes left and n 4, have is 3: three pixels are drawn, the odd byte is
                // unused and the sprite stops.
                std::uint32_t const have = std::uint32_t(std::min<std::size_t>(n, (data.size() - at) / 2));
                line.each(have, [&](std::uint32_t j, P& d) {
                    d = Pixel<P>::add_shaded(colour(data[at + 2 * j + 1]), d, data[at + 2 * j]);
                });
                if (have < n)
                    return RowEnd::Stop;
                at += 2 * std::size_t(n);
                break;
            }
            case RunKind::Shade:
                // With this flag set, the shade run has no level byte in the data. Reading one
                // anyway would shift every later code in the row.
                if (half_shadows()) {
                    line.each(n, [](std::uint32_t, P& d) { d = Pixel<P>::half(d); });
                } else {
                    if (at >= data.size())
                        return RowEnd::Stop;
                    std::uint8_t const level = data[at++];
                    line.each(n, [&](std::uint32_t, P& d) { d = Pixel<P>::shade(d, level); });
                }
                break;
            default:
                return RowEnd::Next;
            }
            line.column += n;
            // A row may end by reaching its width without an end code, so no further byte may be
            // demanded once the column gets here.
            if (line.column >= right_end)
                return RowEnd::Next;
            previous = run.kind;
        }
    }

    // The colour stream of a direct kind's row block.
    struct Stream {
        std::span<const std::uint8_t> data;
        std::size_t at;
        // Whether the next n colours lie inside the data.
        bool fits(std::uint32_t n) const { return at <= data.size() && (data.size() - at) / sizeof(P) >= n; }
        // Colour k after the current one, which `fits` has checked.
        P at_offset(std::uint32_t k) const
        {
            std::uint8_t const* p = data.data() + at + std::size_t(k) * sizeof(P);
            if constexpr (sizeof(P) == 2)
                return static_cast<P>(p[0] | p[1] << 8);
            else
                return P(p[0]) | P(p[1]) << 8 | P(p[2]) << 16 | P(p[3]) << 24;
        }
        // The next colour, none past the end.
        std::optional<P> next()
        {
            // The position advances even when the read fails, so the stream stays past its end and
            // later calls to fits for a non-empty run answer false.
            if constexpr (sizeof(P) == 2) {
                auto c = read_u16le(data, at);
                at += 2;
                return c;
            } else {
                auto c = read_u32le(data, at);
                at += 4;
                return c;
            }
        }
    };

    // State-coded runs with colours from the block's stream.
    RowEnd direct_row(Line<P>& line, std::size_t block, std::uint16_t width) const
    {
        // A block opens with a 4-byte offset, counted from the block's own start, to its run
        // codes; the colours follow that offset directly. For a block at 100 with offset 24,
        // colours start at 104 and codes at 124. The two positions then advance independently.
        auto const code_offset = read_u32le(data, block);
        if (!code_offset)
            return RowEnd::Stop;
        // The decoding loop tests the width only after a run, so without this check a sprite of
        // zero width would still draw its first run.
        if (width == 0)
            return RowEnd::Next;
        Stream colours { data, block + 4 };
        std::size_t at = block + *code_offset;
        RunKind previous = RunKind::Start;
        for (;;) {
            if (at >= data.size())
                return RowEnd::Stop;
            Run const run = next_run(previous, data[at++]);
            std::uint32_t const n = run.length;
            auto [a, b] = line.visible(n);
            switch (run.kind) {
            case RunKind::Transparent:
                break;
            case RunKind::Colour:
                // A run whose colours are all there is checked once.
                if (colours.fits(n)) {
                    // Only visible colours are read, yet the stream must then move past all n of
                    // them or the next run would take its colours from the wrong place.
                    for (std::uint32_t j = a; j < b; ++j)
                        line.at(j) = colours.at_offset(j);
                    colours.at += std::size_t(n) * sizeof(P);
                    break;
                }
                // Slow path for a run whose colours end early. It reads colours for clipped pixels
                // too, to keep the stream in step, and draws until the first missing one stops the
                // sprite.
                for (std::uint32_t j = 0; j < n; ++j) {
                    auto c = colours.next();
                    if (!c)
                        return RowEnd::Stop;
                    if (j >= a && j < b)
                        line.at(j) = *c;
                }
                break;
            case RunKind::Blended:
                // A blended run draws on both streams, colours from the block and one level byte
                // per pixel from among the codes, so the fast path needs both to hold n entries.
                if (colours.fits(n) && at <= data.size() && data.size() - at >= n) {
                    for (std::uint32_t j = a; j < b; ++j)
                        line.at(j) = Pixel<P>::add_shaded(colours.at_offset(j), line.at(j), data[at + j]);
                    colours.at += std::size_t(n) * sizeof(P);
                    at += n;
                    break;
                }
                // Advances the level position together with the pixel, so that after n pixels it
                // stands on the next code, just as the fast path leaves it.
                for (std::uint32_t j = 0; j < n; ++j, ++at) {
                    auto c = colours.next();
                    if (!c || at >= data.size())
                        return RowEnd::Stop;
                    if (j >= a && j < b)
                        line.at(j) = Pixel<P>::add_shaded(*c, line.at(j), data[at]);
                }
                break;
            case RunKind::Shade: {
                if (at >= data.size())
                    return RowEnd::Stop;
                // The level byte is always read for direct colours; the half-shadow flag has no
                // part in this decoder.
                std::uint8_t const level = data[at++];
                line.each(n, [&](std::uint32_t, P& d) { d = Pixel<P>::shade(d, level); });
                break;
            }
            default:
                return RowEnd::Next;
            }
            line.column += n;
            if (line.column >= right_end)
                return RowEnd::Next;
            previous = run.kind;
        }
    }

    // Control-byte runs: palette indices after each copy code, or (with a
    // block) colours from the block's stream.
    RowEnd control_row(Line<P>& line, std::size_t at, bool with_block) const
    {
        Stream colours { data, 0 };
        // With a block, the layout matches that of direct_row: an offset to the codes, then the
        // colours. Otherwise codes and palette indices share one position, and the colour stream
        // stays unused.
        if (with_block) {
            auto const code_offset = read_u32le(data, at);
            if (!code_offset)
                return RowEnd::Stop;
            colours.at = at + 4;
            at += *code_offset;
        }
        ControlState state = ControlState::Start;
        for (;;) {
            if (at >= data.size())
                return RowEnd::Stop;
            ControlRun const run = next_control_run(state, data[at++]);
            if (run.end)
                return RowEnd::Next;
            std::uint32_t const n = run.length;
            if (run.copy) {
                auto [a, b] = line.visible(n);
                // Goes through all n pixels and not just the visible ones, because each step also
                // moves the index position or the colour stream past its pixel.
                for (std::uint32_t j = 0; j < n; ++j) {
                    P c;
                    if (with_block) {
                        auto next = colours.next();
                        if (!next)
                            return RowEnd::Stop;
                        c = *next;
                    } else {
                        if (at >= data.size())
                            return RowEnd::Stop;
                        c = colour(data[at++]);
                    }
                    if (j >= a && j < b)
                        line.at(j) = c;
                }
            }
            line.column += n;
            if (line.column >= right_end)
                return RowEnd::Next;
            // The next control byte is decoded according to whether this run copied or skipped, so
            // the state is set even for runs outside the clip.
            state = run.copy ? ControlState::Copy : ControlState::Transparent;
        }
    }

    // State-coded palette runs drawn with an opacity J of 0 to 31.
    RowEnd translucent_row(Line<P>& line, std::size_t at, std::uint32_t opacity) const
    {
        // The caller has already masked the opacity to 0 to 31, so the narrowing loses nothing.
        std::uint8_t const j8 = static_cast<std::uint8_t>(opacity);
        RunKind previous = RunKind::Start;
        for (;;) {
            if (at >= data.size())
                return RowEnd::Stop;
            Run const run = next_run(previous, data[at++]);
            std::uint32_t const n = run.length;
            switch (run.kind) {
            case RunKind::Transparent:
                break;
            case RunKind::Colour: {
                std::uint32_t const have = std::uint32_t(std::min<std::size_t>(n, data.size() - at));
                line.each(have, [&](std::uint32_t j, P& d) { d = Pixel<P>::trs(colour(data[at + j]), d, j8, j8); });
                if (have < n)
                    return RowEnd::Stop;
                at += n;
                break;
            }
            case RunKind::Blended: {
                std::uint32_t const have = std::uint32_t(std::min<std::size_t>(n, (data.size() - at) / 2));
                line.each(have, [&](std::uint32_t j, P& d) {
                    // Scales the pixel's own level by the opacity, rounding down: level 20 at
                    // opacity 15 gives 300 / 31 = 9. Both factors are at most 31, so the result is
                    // too.
                    std::uint8_t const v = static_cast<std::uint8_t>(((data[at + 2 * j] & 31u) * opacity) / 31u);
                    d = Pixel<P>::trs(colour(data[at + 2 * j + 1]), d, j8, v);
                });
                if (have < n)
                    return RowEnd::Stop;
                at += 2 * std::size_t(n);
                break;
            }
            case RunKind::Shade: {
                // Half-shadow runs carry no level byte and use a fixed 15 before scaling; at
                // opacity 20 that gives 300 / 31 = 9.
                std::uint32_t level = 15;
                if (!half_shadows()) {
                    if (at >= data.size())
                        return RowEnd::Stop;
                    level = data[at++] & 31u;
                }
                std::uint8_t const effective = static_cast<std::uint8_t>((level * opacity) / 31u);
                line.each(n, [&](std::uint32_t, P& d) { d = Pixel<P>::trs_shade(d, effective); });
                break;
            }
            default:
                return RowEnd::Next;
            }
            line.column += n;
            if (line.column >= right_end)
                return RowEnd::Next;
            previous = run.kind;
        }
    }
};

// Walks the sprite's rows that meet the clip, handing each to `row` with
// its line and the position of its data.
template<class P, class RowFn>
void each_row(std::span<const std::uint8_t> data, BlitTarget<P> const& target, std::size_t position, SprInfo const& info,
    std::int32_t x, std::int32_t y, RowFn row)
{
    Clip const clip = clip_of(target);
    // Must be the same expression as in blit and draw_trs, which derive the drawer's right_end
    // from it; if they differed, rows would end at the wrong column.
    std::int64_t const left = wrap16(std::int64_t(x) - info.hot_x);
    std::int64_t const top = wrap16(std::int64_t(y) - info.hot_y);
    for (std::uint32_t i = 0; i < info.height; ++i) {
        std::int64_t const target_row = top + i;
        // Rows outside the clip are skipped before their data is looked up, so a bad entry for a
        // hidden row does not end the sprite.
        if (target_row < clip.top || target_row >= clip.bottom)
            continue;
        // A row that cannot be located ends the drawing, and the rows above it stay drawn. The
        // function reports nothing back, so blit and draw_trs still return true.
        auto const at = row_data(data, position, info.height, i);
        if (!at)
            return;
        Line<P> line { target.pixels.data() + target_row * std::int64_t(target.stride), clip.left, clip.right, left };
        if (row(line, *at) == RowEnd::Stop)
            return;
    }
}

} // namespace

// The kind is judged by m_out32 and not by P, so the two must already agree; draw_with checks this
// before it calls. False means a refused kind, while true does not promise that any pixel changed.
template<class P>
bool Bank::blit(BlitTarget<P> const& target, std::size_t position, SprInfo const& info, std::int32_t x, std::int32_t y) const
{
    std::uint32_t const kind = kind_of(m_flags);
    Use const use = use_of(kind, m_out32);
    // Tested before the height, so a refused kind answers false even for a sprite without rows.
    if (use == Use::Refused)
        return false;
    if (use == Use::Ignored || info.height == 0)
        return true;
    std::int64_t const left = wrap16(std::int64_t(x) - info.hot_x);
    Drawer<P> const drawer { m_bytes, m_palette, m_flags, left + info.width };
    bool const state_runs = (m_flags & kFlagStateRuns) != 0;
    bool const direct = (m_flags & (kFlagDirect16 | kFlagDirect32)) != 0;
    each_row(std::span<const std::uint8_t>(m_bytes), target, position, info, x, y, [&](Line<P>& line, std::size_t at) {
        // The state-run flag picks the family of codes and the direct flags the source of colours.
        // Control-byte rows handle both sources in one decoder, while state-coded rows have one
        // decoder for each.
        if (!state_runs)
            return drawer.control_row(line, at, direct);
        if (direct)
            return drawer.direct_row(line, at, info.width);
        return drawer.palette_row(line, at);
    });
    return true;
}

template<class P>
bool Bank::draw_with(BlitTarget<P> const& target, bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n) const
{
    auto const at = placed(use_given, x, y, n);
    // Four-byte pixels are accepted only by a bank set to 32-bit output and two-byte pixels only
    // by one that is not.
    if (!at || m_out32 != (sizeof(P) == 4))
        return false;
    return blit(target, at->position, at->info, at->x, at->y);
}

// The sprite's rows are walked as `palette_row` draws them; any hole,
// translucent or shaded run in the clip, a row cut short or a row of the
// clip the sprite does not reach answers false.
template<class P>
bool Bank::fills(BlitTarget<P> const& target, bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n) const
{
    auto const at = placed(use_given, x, y, n);
    if (!at || m_out32 != (sizeof(P) == 4) || use_of(kind_of(m_flags), m_out32) != Use::Drawn)
        return false;
    // Only state-coded palette rows are examined; for other layouts the answer is false even if
    // the sprite would in fact cover the clip.
    if (!(m_flags & kFlagStateRuns) || (m_flags & (kFlagDirect16 | kFlagDirect32)))
        return false;
    Clip const clip = clip_of(target);
    std::int64_t const left = wrap16(std::int64_t(at->x) - at->info.hot_x);
    std::int64_t const top = wrap16(std::int64_t(at->y) - at->info.hot_y);
    std::int64_t const right_end = left + at->info.width;
    // An empty clip also answers false. The top, bottom and left edges are settled here for the
    // whole sprite, which also keeps r - top within the sprite's height below. The right edge is
    // left to each row, whose runs decide how far it reaches.
    if (clip.top >= clip.bottom || clip.left >= clip.right || top > clip.top || top + at->info.height < clip.bottom || left > clip.left)
        return false;
    std::span<const std::uint8_t> const data(m_bytes);
    for (std::int64_t r = clip.top; r < clip.bottom; ++r) {
        auto const row = row_data(data, at->position, at->info.height, std::size_t(r - top));
        if (!row)
            return false;
        std::size_t p = *row;
        std::int64_t column = left;
        RunKind previous = RunKind::Start;
        for (bool more = true; more;) {
            if (p >= data.size())
                return false;
            Run const run = next_run(previous, data[p++]);
            switch (run.kind) {
            case RunKind::Colour:
                // Stricter than palette_row, which draws the part that is present: a colour run
                // cut short fails at once.
                if (data.size() - p < run.length)
                    return false;
                p += run.length;
                break;
            case RunKind::Transparent:
                // A hole matters only where it overlaps the clip. With the clip's left edge at 10,
                // a hole over columns 0 to 9 passes, but one pixel more fails.
                if (column + run.length > clip.left && column < clip.right)
                    return false;
                break;
            case RunKind::Blended:
            case RunKind::Shade:
                // These runs mix with what is already in the target, so one met anywhere in the
                // walk, even outside the clip's columns, gives false.
                return false;
            default:
                more = false;
                // Goes to the loop's condition and skips the column update, so the end code adds
                // nothing to the width covered.
                continue;
            }
            column += run.length;
            more = column < right_end;
            previous = run.kind;
        }
        // Checks the column actually reached and not the declared width. A last run that passes
        // right_end counts in full, as it does in drawing: from column 45, a run of 20 reaches 65
        // even if right_end is 50.
        if (column < clip.right)
            return false;
    }
    return true;
}

// Returns true without drawing for kinds that have no translucent form and for empty sprites;
// false is kept for a sprite that cannot be placed or a pixel size that does not match.
template<class P>
bool Bank::draw_trs(BlitTarget<P> const& target, bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n,
    std::uint32_t opacity) const
{
    auto const at = placed(use_given, x, y, n);
    if (!at || m_out32 != (sizeof(P) == 4))
        return false;
    if (!translucent_kind(kind_of(m_flags), m_out32) || at->info.width == 0 || at->info.height == 0)
        return true;
    std::int64_t const left = wrap16(std::int64_t(at->x) - at->info.hot_x);
    Drawer<P> const drawer { m_bytes, m_palette, m_flags, left + at->info.width };
    each_row(std::span<const std::uint8_t>(m_bytes), target, at->position, at->info, at->x, at->y,
        [&](Line<P>& line, std::size_t row) { return drawer.translucent_row(line, row, opacity & 31u); });
    return true;
}

// Shared first step of draw_with, fills and draw_trs, so all three agree on where a sprite lies.
// It gives nothing for a bank with the faces flag, an unknown sprite number or an unreadable
// header. The hot spot is not yet subtracted from the position returned.
std::optional<Bank::Placed> Bank::placed(bool use_given, std::int32_t x, std::int32_t y, std::uint32_t n) const
{
    if (m_flags & kFlagFaces)
        return std::nullopt;
    auto const position = sprite_at(n);
    if (!position)
        return std::nullopt;
    auto const info = info_at(*position);
    if (!info)
        return std::nullopt;
    // The sprite's own origin replaces both coordinates when there is one. Without it, x becomes 0
    // and y stays as the caller passed it.
    if (!use_given) {
        if (info->origin) {
            x = (*info->origin)[0];
            y = (*info->origin)[1];
        } else {
            x = 0;
        }
    }
    return Placed { *position, *info, x, y };
}

// The template bodies are defined in this source file, so other sources can link only against the
// pixel types instantiated here; a new pixel type needs its own line for each of the four methods.
template bool Bank::blit(BlitTarget<std::uint16_t> const&, std::size_t, SprInfo const&, std::int32_t, std::int32_t) const;
template bool Bank::blit(BlitTarget<std::uint32_t> const&, std::size_t, SprInfo const&, std::int32_t, std::int32_t) const;
template bool Bank::draw_with(BlitTarget<std::uint16_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
template bool Bank::draw_with(BlitTarget<std::uint32_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
template bool Bank::fills(BlitTarget<std::uint16_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
template bool Bank::fills(BlitTarget<std::uint32_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t) const;
template bool Bank::draw_trs(BlitTarget<std::uint16_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) const;
template bool Bank::draw_trs(BlitTarget<std::uint32_t> const&, bool, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) const;

} // namespace quelvara3_data::spr
