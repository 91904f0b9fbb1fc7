// Game 2's sprite banks: header parsing and the run decoder that draws them.
#include "quelvara2_data/spr.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_formats/spr_runs.h"

#include <algorithm>
#include <cstring>

namespace quelvara2_data::spr {

using quelvara_base::range_fits;
using quelvara_base::read_i16le;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

// Parses a bank of run-length coded sprites and draws them on a 16-bit 5-6-5 surface. Parsing
// copies the bytes after the magic and notes the flags, palette, sprite count and the place of the
// offset table; the sprites stay coded in that copy. A lookup resolves a number through the table,
// whose offsets count from the table itself, and drawing decodes the rows straight from the copy.
// A separate walk follows the same runs without drawing, to find those that leave the data, so the
// two must agree on how many bytes each kind of run takes.
std::string_view message(Error error)
{
    switch (error) {
    case Error::Truncated:
        return "truncated sprite bank";
    case Error::NotSpriteBank:
        return "not a sprite bank";
    case Error::SpritesCut:
        return "its sprites run past the end of the file";
    }
    return "sprite bank error";
}

namespace {

constexpr std::size_t kMagicSize = 8;

using quelvara_formats::spr_runs::next_run;
using quelvara_formats::spr_runs::RunKind;

// Halves all three components at once. The mask clears the bits that the shift pushes into the
// next component, so two halves add up without a carry between components: white, 0xFFFF, gives
// 0x7BEF.
constexpr std::uint32_t half(std::uint32_t v) { return (v >> 1) & 0x7BEF; }

// The background scaled by o / 32, component by component, as the game does it.
constexpr std::uint32_t scaled(std::uint32_t dst, std::uint32_t o)
{
    // Green's top three bits are multiplied apart from its low three and rounded: bit 4 of the
    // product is added at bit 5. For white and o = 16, p is 0x380, the red part 0x7800, the low
    // green part 0x60 and the blue 15, together 0x7BEF.
    std::uint32_t const p = ((dst >> 5) & 0x38) * o;
    return (((dst & 0x1F) * o) >> 5) + ((dst >> 11) * 64 * o & 0xF800) + (((dst >> 5) & 7) * o & 0xE0)
        + ((p + ((p << 1) & 0x20)) & 0xFE0);
}

// Gives what scaled gives for m from 0 to 31: the parts joined by OR take up separate bits there,
// so OR and addition agree.
constexpr std::uint32_t shadowed(std::uint32_t dst, std::uint32_t m)
{
    std::uint32_t const n = ((dst >> 5) & 0x38) * m;
    return ((((dst & 0x1F) * m) >> 5) | (((dst >> 5) & 7) * m & 0xE0) | ((dst >> 11) * 64 * m & 0xF800))
        + ((n + ((n << 1) & 0x20)) & 0xFE0);
}

} // namespace

std::expected<SprBank, Error> SprBank::parse(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kMagicSize)
        return std::unexpected(Error::Truncated);
    if (std::memcmp(bytes.data(), "SPRZELK ", 8) != 0 && std::memcmp(bytes.data(), "SPRZELK1", 8) != 0)
        return std::unexpected(Error::NotSpriteBank);
    SprBank bank;
    bank.m_data.assign(bytes.begin() + kMagicSize, bytes.end());
    auto const data = std::span<const std::uint8_t>(bank.m_data);
    auto flags = read_u32le(data, 0);
    if (!flags)
        return std::unexpected(Error::Truncated);
    bank.m_flags = *flags;
    std::size_t pos = 4;
    // Palettes follow the flags in this order, and each one present moves pos on. With both flags
    // set the second palette overwrites the first.
    if (bank.m_flags & kFlagPalette555) {
        if (!range_fits(data.size(), pos, 512))
            return std::unexpected(Error::Truncated);
        for (std::size_t i = 0; i < 256; ++i)
            bank.m_palette[i] = rgb555_to_565(*read_u16le(data, pos + 2 * i));
        pos += 512;
    }
    if (bank.m_flags & kFlagPalette888) {
        if (!range_fits(data.size(), pos, 1024))
            return std::unexpected(Error::Truncated);
        for (std::size_t i = 0; i < 256; ++i) {
            std::uint32_t const blue = data[pos + 4 * i];
            std::uint32_t const green = data[pos + 4 * i + 1];
            std::uint32_t const red = data[pos + 4 * i + 2];
            // Green keeps its top five bits with a zero as the sixth, so 255, 255, 255 becomes
            // 0xFFDF, not 0xFFFF. The fourth byte of each entry is skipped.
            bank.m_palette[i] = static_cast<std::uint16_t>((red >> 3) << 11 | ((green << 3) & 0x7C0) | (blue >> 3));
        }
        pos += 1024;
    }
    auto count = read_u32le(data, pos);
    if (!count)
        return std::unexpected(Error::Truncated);
    bank.m_count = *count;
    // Not yet checked against the data size: a bank can parse with a table that runs past the end,
    // and record_at tests each entry on its own.
    bank.m_table = pos + 4;
    return bank;
}

std::expected<SprBank, Error> SprBank::parse_whole(std::span<const std::uint8_t> bytes)
{
    auto bank = parse(bytes);
    if (!bank)
        return bank;
    if (auto whole = bank->check_whole(); !whole)
        return std::unexpected(whole.error());
    return bank;
}

std::expected<void, Error> SprBank::check_whole() const
{
    std::span<const std::uint8_t> const data = m_data;
    std::uint64_t const size = data.size();
    auto const cut = std::unexpected(Error::SpritesCut);
    // Tested before the reserve below, so a huge count cannot ask for memory that the data does
    // not back. The 64-bit product cannot wrap.
    if (!range_fits(size, m_table, 4ull * m_count))
        return cut;
    // Records listed under several numbers are walked once.
    std::vector<std::uint32_t> offsets;
    offsets.reserve(m_count);
    for (std::uint32_t i = 0; i < m_count; ++i)
        if (auto const offset = *read_u32le(data, m_table + 4ull * i); offset != 0)
            offsets.push_back(offset);
    std::ranges::sort(offsets);
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    bool const hot_spots = (m_flags & kFlagHotSpots) != 0;
    bool const half_shadows = (m_flags & kFlagHalfShadows) != 0;
    std::uint64_t const header = hot_spots ? 12 : 8;
    // Rows of a real bank do not overlap, so their walk reads each byte
    // about once; rows made to share their bytes stop the walk there.
    std::uint64_t budget = 2 * size + 65536;
    for (std::uint32_t const offset : offsets) {
        std::uint64_t const at = m_table + std::uint64_t { offset };
        if (!range_fits(size, at, header))
            return cut;
        std::size_t const pos = static_cast<std::size_t>(at) + (hot_spots ? 4 : 0);
        std::uint32_t const width = *read_u16le(data, pos);
        std::uint32_t const height = *read_u16le(data, pos + 2);
        // Only drawable banks' rows are known to be runs; a sprite with no
        // pixels has no rows to read.
        if (!drawable() || width == 0 || height == 0)
            continue;
        std::uint64_t const table = at + header;
        if (!range_fits(size, table, 4ull * height))
            return cut;
        std::uint64_t const rows_base = table + 4ull * height;
        for (std::uint32_t r = 0; r < height; ++r) {
            std::uint64_t p = rows_base + *read_u32le(data, static_cast<std::size_t>(table + 4ull * r));
            RunKind previous = RunKind::Start;
            std::uint64_t col = 0;
            while (col < width) {
                // Each code costs one step, and all records share the budget. When it runs out the
                // bank passes with the rest unread; draw_with still checks its own reads.
                if (budget-- == 0)
                    return {};
                if (p >= size)
                    return cut;
                // The kind of the run before is an input, so it must be carried along within a row
                // and start afresh at the next.
                auto const run = next_run(previous, data[static_cast<std::size_t>(p++)]);
                if (run.kind == RunKind::End)
                    break;
                previous = run.kind;
                std::uint64_t bytes = 0;
                // Bytes after the code: one index per Colour pixel, a level and an index per
                // Blended pixel, one level for a whole Shade run unless shadows are half. A
                // Blended run of 5 pixels takes 10.
                switch (run.kind) {
                case RunKind::Colour: bytes = run.length; break;
                case RunKind::Blended: bytes = 2ull * run.length; break;
                case RunKind::Shade: bytes = half_shadows ? 0 : 1; break;
                case RunKind::Transparent:
                case RunKind::Start:
                case RunKind::End: break;
                }
                if (!range_fits(size, p, bytes))
                    return cut;
                p += bytes;
                col += run.length;
            }
        }
    }
    return {};
}

bool SprBank::drawable() const
{
    // Bit 0 and the bits above bit 9 do not matter: flags of 0x75 count as 0x74.
    std::uint32_t const f = m_flags & 0x3FE;
    return f == 0x74 || f == 0x78 || f == 0x274;
}

std::optional<std::size_t> SprBank::record_at(std::uint32_t number) const
{
    if (number >= m_count)
        return std::nullopt;
    std::uint64_t const entry = m_table + 4ull * number;
    if (!range_fits(m_data.size(), entry, 4))
        return std::nullopt;
    std::uint32_t const offset = *read_u32le(m_data, static_cast<std::size_t>(entry));
    if (offset == 0)
        return std::nullopt;
    std::uint64_t const at = m_table + std::uint64_t { offset };
    std::uint64_t const header = (m_flags & kFlagHotSpots) ? 12 : 8;
    // A position is returned only when the whole header lies in the data, which is why info can
    // dereference its reads untested.
    if (!range_fits(m_data.size(), at, header))
        return std::nullopt;
    return static_cast<std::size_t>(at);
}

std::optional<SpriteInfo> SprBank::info(std::uint32_t number) const
{
    auto at = record_at(number);
    if (!at)
        return std::nullopt;
    std::size_t pos = *at;
    SpriteInfo info {};
    if (m_flags & kFlagHotSpots) {
        info.hot_spot = std::array { *read_u16le(m_data, pos), *read_u16le(m_data, pos + 2) };
        pos += 4;
    }
    info.width = *read_u16le(m_data, pos);
    info.height = *read_u16le(m_data, pos + 2);
    info.x_origin = *read_i16le(m_data, pos + 4);
    info.y_origin = *read_i16le(m_data, pos + 6);
    return info;
}

// False means the bank is not drawable or has no such sprite. Data that ends early stops the
// drawing but still returns true, and pixels already written stay.
bool SprBank::draw_with(Surface const& target, bool use_position, std::int32_t x, std::int32_t y,
    std::uint32_t number, bool translucent, bool solid_shadows) const
{
    if (!drawable())
        return false;
    auto sprite = info(number);
    if (!sprite)
        return false;
    std::int64_t px = x;
    std::int64_t py = y;
    // Without a position the hot spot replaces both coordinates; a sprite without one starts from
    // x = 0 but keeps the caller's y.
    if (!use_position) {
        if (sprite->hot_spot) {
            px = (*sprite->hot_spot)[0];
            py = (*sprite->hot_spot)[1];
        } else {
            px = 0;
        }
    }
    // The origin is the point of the sprite that lands on the position: x = 100 with x_origin 10
    // and width 20 covers columns 90 to 109.
    std::int64_t const x0 = px - sprite->x_origin;
    std::int64_t const y0 = py - sprite->y_origin;
    std::int64_t const x_end = x0 + sprite->width;
    if (sprite->height == 0 || sprite->width == 0 || target.stride == 0)
        return true;

    // The clip, cut to the buffer.
    std::int64_t const buffer_rows = static_cast<std::int64_t>(target.pixels.size() / target.stride);
    // Bounded by the buffer as well as by the clip, because pixels are written through a raw row
    // pointer with no further test. buffer_rows counts whole rows only.
    std::int64_t const row_begin = std::max<std::int64_t>(target.clip.row_begin, 0);
    std::int64_t const row_end = std::min<std::int64_t>(target.clip.row_end, buffer_rows);
    std::int64_t const col_begin = std::max<std::int64_t>(target.clip.col_begin, 0);
    std::int64_t const col_end = std::min<std::int64_t>(target.clip.col_end, static_cast<std::int64_t>(target.stride));

    std::span<const std::uint8_t> const data = m_data;
    std::size_t const table = *record_at(number) + ((m_flags & kFlagHotSpots) ? 12 : 8);
    std::uint64_t const rows_base = table + 4ull * sprite->height;
    bool const half_shadows = (m_flags & kFlagHalfShadows) != 0;
    // A translucent sprite halves its levels along with its colours; solid_shadows keeps the
    // shadows at full strength.
    std::uint32_t const blend_shift = translucent ? 1 : 0;
    std::uint32_t const shadow_shift = translucent && !solid_shadows ? 1 : 0;

    for (std::uint32_t r = 0; r < sprite->height; ++r) {
        std::int64_t const row = y0 + r;
        // A row can be skipped without decoding because the table gives each row its own start.
        if (row < row_begin || row >= row_end)
            continue;
        auto offset = read_u32le(data, table + 4ull * r);
        if (!offset)
            return true;
        std::uint64_t pos = rows_base + *offset;
        std::uint16_t* const line = target.pixels.data() + static_cast<std::size_t>(row) * target.stride;
        auto next = [&]() -> std::optional<std::uint8_t> {
            if (pos >= data.size())
                return std::nullopt;
            return data[static_cast<std::size_t>(pos++)];
        };
        RunKind previous = RunKind::Start;
        std::int64_t col = x0;
        while (col < x_end) {
            auto code = next();
            if (!code)
                return true;
            auto const run = next_run(previous, *code);
            if (run.kind == RunKind::End)
                break;
            previous = run.kind;
            switch (run.kind) {
            case RunKind::Transparent:
                col += run.length;
                break;
            case RunKind::Colour:
                for (std::uint32_t i = 0; i < run.length; ++i, ++col) {
                    // Read before the clip test: a clipped pixel still uses up its byte, or later
                    // codes would be read from the wrong place.
                    auto index = next();
                    if (!index)
                        return true;
                    if (col < col_begin || col >= col_end)
                        continue;
                    std::uint16_t& dst = line[col];
                    std::uint32_t const colour = m_palette[*index];
                    dst = static_cast<std::uint16_t>(translucent ? half(colour) + half(dst) : colour);
                }
                break;
            case RunKind::Blended:
                for (std::uint32_t i = 0; i < run.length; ++i, ++col) {
                    auto level = next();
                    if (!level)
                        return true;
                    auto index = next();
                    if (!index)
                        return true;
                    if (col < col_begin || col >= col_end)
                        continue;
                    std::uint16_t& dst = line[col];
                    // Level 0 keeps 31/32 of the background and level 31 none of it. With
                    // translucent set, level 31 becomes 15 and o is 16, so half of the background
                    // remains.
                    std::uint32_t const o = 31 - ((*level >> blend_shift) & 0x1F);
                    std::uint32_t const colour = m_palette[*index];
                    std::uint32_t const s = translucent ? half(colour) : colour;
                    dst = static_cast<std::uint16_t>(s + scaled(dst, o));
                }
                break;
            case RunKind::Shade: {
                std::uint32_t m = 0;
                if (!half_shadows) {
                    auto level = next();
                    if (!level)
                        return true;
                    m = 31 - ((*level >> shadow_shift) & 0x1F);
                }
                for (std::uint32_t i = 0; i < run.length; ++i, ++col) {
                    if (col < col_begin || col >= col_end)
                        continue;
                    std::uint16_t& dst = line[col];
                    // Half the background, or half plus a quarter when the shadow is softened:
                    // white becomes 0x7BEF + 0x39E7 = 0xB5D6. The second mask removes the bits
                    // that the shift by 2 pushes into the next component.
                    if (half_shadows)
                        dst = static_cast<std::uint16_t>(half(dst) + (shadow_shift ? (dst >> 2) & 0x39E7 : 0));
                    else
                        dst = static_cast<std::uint16_t>(shadowed(dst, m));
                }
                break;
            }
            case RunKind::Start:
            case RunKind::End:
                break;
            }
        }
    }
    return true;
}

} // namespace quelvara2_data::spr
