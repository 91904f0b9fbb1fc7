// Sprite banks of games 3 to 5: parsing, lookups, opacity tests and the
// load-time colour conversion of the direct 16-bit kinds.
#include "quelvara3_data/spr.h"

#include "quelvara3_data/spr_rows.h"
#include "quelvara_base/byte_reader.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

namespace quelvara3_data::spr {

using quelvara_base::range_fits;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

std::string_view message(SprError error)
{
    switch (error) {
    case SprError::Truncated:
        return "truncated sprite bank";
    case SprError::BadMagic:
        return "not an SPRZELK or SPWZELK sprite bank";
    }
    return "sprite bank error";
}

std::string message(Cut const& cut)
{
    auto const what = [&]() -> std::string_view {
        switch (cut.part) {
        case CutPart::Table:
            return "the table of sprites";
        case CutPart::Faces:
            return "its table of faces";
        case CutPart::Header:
            return "its header";
        case CutPart::RowTable:
            return "its table of rows";
        case CutPart::Rows:
            return "its rows";
        }
        return "a part";
    }();
    if (cut.part == CutPart::Table)
        return fmt::format("{} ({} entries) runs past the end of the bank", what, cut.count);
    return fmt::format("sprite {} of {}: {} lie{} past the end of the bank", cut.entry, cut.count, what, cut.part == CutPart::Rows ? "" : "s");
}

namespace {

constexpr std::size_t kMagicSize = 8;
constexpr std::array<std::string_view, 3> kMagics = { "SPRZELK1", "SPRZELK ", "SPWZELK " };

std::optional<SprInfo> header_at(std::span<const std::uint8_t> data, std::size_t position)
{
    if (!range_fits(data.size(), position, 8))
        return std::nullopt;
    SprInfo info;
    info.width = *read_u16le(data, position);
    info.height = *read_u16le(data, position + 2);
    info.hot_x = static_cast<std::int16_t>(*read_u16le(data, position + 4));
    info.hot_y = static_cast<std::int16_t>(*read_u16le(data, position + 6));
    return info;
}

std::optional<std::array<std::int16_t, 2>> origin_before(std::span<const std::uint8_t> data, std::size_t position)
{
    if (position < 4 || !range_fits(data.size(), position - 4, 4))
        return std::nullopt;
    return std::array<std::int16_t, 2> { static_cast<std::int16_t>(*read_u16le(data, position - 4)),
        static_cast<std::int16_t>(*read_u16le(data, position - 2)) };
}

} // namespace

// ---- Parsing ---------------------------------------------------------------

std::expected<Bank, SprError> Bank::parse(std::span<const std::uint8_t> bytes, bool out32)
{
    if (bytes.size() < kMagicSize)
        return std::unexpected(SprError::Truncated);
    std::string_view const magic(reinterpret_cast<char const*>(bytes.data()), kMagicSize);
    if (std::find(kMagics.begin(), kMagics.end(), magic) == kMagics.end())
        return std::unexpected(SprError::BadMagic);
    Bank bank;
    bank.m_bytes.assign(bytes.begin() + kMagicSize, bytes.end());
    bank.m_out32 = out32;
    auto const flags = read_u32le(bank.m_bytes, 0);
    if (!flags)
        return std::unexpected(SprError::Truncated);
    bank.m_flags = *flags;
    if (!out32 && (bank.m_flags & kFlagDirect16))
        conv_spr32_64(bank.m_bytes);

    std::size_t cursor = 4;
    if (bank.m_flags & kFlagPalette555) {
        if (!range_fits(bank.m_bytes.size(), 4, 512))
            return std::unexpected(SprError::Truncated);
        for (std::size_t i = 0; i < 256; ++i) {
            std::uint32_t const g = *read_u16le(bank.m_bytes, 4 + 2 * i);
            bank.m_palette[i] = ((g & 0x7FE0) << 1) | (g & 0x1F);
        }
        cursor = 516;
    }
    if (bank.m_flags & kFlagPalette32) {
        if (!range_fits(bank.m_bytes.size(), cursor, 1024))
            return std::unexpected(SprError::Truncated);
        for (std::size_t i = 0; i < 256; ++i) {
            std::uint32_t const w = *read_u32le(bank.m_bytes, cursor + 4 * i);
            if (out32) {
                bank.m_palette[i] = w;
            } else {
                std::uint32_t const blue = w & 0xFF, green = (w >> 8) & 0xFF, red = (w >> 16) & 0xFF;
                std::uint32_t const rgb565 = (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
                bank.m_palette[i] = rgb565 | (rgb565 << 16);
            }
        }
        cursor += 1024;
    }
    auto const count = read_u32le(bank.m_bytes, cursor);
    if (!count)
        return std::unexpected(SprError::Truncated);
    bank.m_count = *count;
    bank.m_table_start = cursor + 4;
    return bank;
}

namespace {

// What the walk of one row's codes found.
enum class RowCheck : std::uint8_t {
    Whole,   // the row ends (at its width or an end code) inside the bank
    Cut,     // a code, a run's bytes or its colours lie past the end
    Unknown, // a kind whose rows are not known as runs, or the walk's budget spent
};

// Walks one row as drawing reads it, from `start` (the row's block for the
// direct kinds): codes until the column reaches the width or an end code,
// with each run's palette indices, level bytes and, for the direct kinds,
// its colours in the block's stream. `budget` bounds the code bytes of all
// rows walked.
RowCheck check_row(std::span<const std::uint8_t> data, std::uint32_t flags, std::size_t start, std::uint16_t width, std::uint64_t& budget)
{
    std::uint32_t const kind = kind_of(flags);
    bool const direct = kind == 160 || kind == 176 || kind == 304;
    bool const palette = kind == 40 || kind == 104 || kind == 116 || kind == 120 || kind == 628 || kind == 632;
    if ((!direct && !palette) || width == 0)
        return RowCheck::Unknown;
    std::uint64_t const size = data.size();
    std::uint64_t code = start;
    std::uint64_t colours = 0; // colours the row takes from a direct kind's stream
    if (direct) {
        auto const offset = read_u32le(data, start);
        if (!offset)
            return RowCheck::Cut;
        code += *offset;
    }
    std::uint64_t column = 0;
    bool const state_runs = (flags & kFlagStateRuns) != 0;
    RunKind previous = RunKind::Start;
    ControlState state = ControlState::Start;
    for (;;) {
        if (budget == 0)
            return RowCheck::Unknown;
        --budget;
        if (code >= size)
            return RowCheck::Cut;
        std::uint8_t const b = data[std::size_t(code++)];
        std::uint64_t length = 0;
        std::uint64_t bytes = 0; // what follows the code byte among the codes
        if (state_runs) {
            Run const run = next_run(previous, b);
            if (run.kind == RunKind::End)
                break;
            length = run.length;
            switch (run.kind) {
            case RunKind::Colour:
                if (direct)
                    colours += length;
                else
                    bytes = length;
                break;
            case RunKind::Blended:
                if (direct)
                    colours += length;
                bytes = direct ? length : 2 * length;
                break;
            case RunKind::Shade:
                bytes = direct || !(flags & kFlagHalfShadows) ? 1 : 0;
                break;
            case RunKind::Start:
            case RunKind::Transparent:
            case RunKind::End:
                break;
            }
            previous = run.kind;
        } else {
            ControlRun const run = next_control_run(state, b);
            if (run.end)
                break;
            length = run.length;
            if (run.copy) {
                if (direct)
                    colours += length;
                else
                    bytes = length;
            }
            state = run.copy ? ControlState::Copy : ControlState::Transparent;
        }
        if (bytes > size - code)
            return RowCheck::Cut;
        code += bytes;
        column += length;
        if (column >= width)
            break;
    }
    // The colours follow the block's code offset: 4 bytes each for the
    // 32-bit kind, 2 for the others.
    if (direct && colours * (kind == 304 ? 4 : 2) > size - (std::uint64_t(start) + 4))
        return RowCheck::Cut;
    return RowCheck::Whole;
}

} // namespace

std::optional<Cut> Bank::cut() const
{
    std::size_t const size = m_bytes.size();
    auto const at = [&](CutPart part, std::uint32_t entry) { return Cut { part, entry, m_count }; };
    if (!range_fits(size, m_table_start, std::uint64_t(m_count) * 4))
        return at(CutPart::Table, 0);
    // A sprite is whole when its header, its row table and each row lie
    // inside the bank: a row's codes until its width or its end code, with
    // the bytes and colours its runs take. Entries
    // may share a sprite, checked once. The row tables of a real bank's
    // sprites hold distinct bytes; a hostile bank can point thousands of
    // entries at overlapping tall sprites, so the rows checked are bounded
    // by the size, past which only the headers and tables are checked. The
    // sprites remembered are bounded too: a hostile table of millions of
    // entries, each at its own header, would otherwise fill memory.
    constexpr std::size_t kMostRemembered = 1u << 16;
    std::unordered_set<std::uint64_t> checked;
    std::uint64_t row_budget = size / 4 + 1024;
    // The rows' codes are walked too, so that a bank cut inside its last
    // row is found; rows of a real bank hold distinct bytes, so the walk
    // reads each about once, and rows made to share theirs end it early
    // (what is left is taken as whole, so no good bank is refused).
    std::uint64_t code_budget = 2 * std::uint64_t(size) + 65536;
    auto const sprite_cut = [&](std::uint64_t header, std::uint32_t entry) -> std::optional<Cut> {
        if (checked.contains(header))
            return std::nullopt;
        if (checked.size() < kMostRemembered)
            checked.insert(header);
        if (!range_fits(size, header, 8))
            return at(CutPart::Header, entry);
        std::uint16_t const width = *read_u16le(m_bytes, std::size_t(header));
        std::uint16_t const height = *read_u16le(m_bytes, std::size_t(header) + 2);
        if (!range_fits(size, header + 8, std::uint64_t(height) * 4))
            return at(CutPart::RowTable, entry);
        if (row_budget < height)
            return std::nullopt;
        row_budget -= height;
        for (std::uint16_t row = 0; row < height; ++row) {
            auto const start = row_data(m_bytes, std::size_t(header), height, row);
            if (!start || *start >= size)
                return at(CutPart::Rows, entry);
            if (check_row(m_bytes, m_flags, *start, width, code_budget) == RowCheck::Cut)
                return at(CutPart::Rows, entry);
        }
        return std::nullopt;
    };
    for (std::uint32_t n = 0; n < m_count; ++n) {
        std::uint32_t const entry = *read_u32le(m_bytes, m_table_start + std::size_t(n) * 4);
        if (entry == 0)
            continue;
        std::uint64_t const base = std::uint64_t(m_table_start) + entry;
        if (m_flags & kFlagFaces) {
            if (!range_fits(size, base, 24))
                return at(CutPart::Faces, n);
            for (std::size_t face = 0; face < 6; ++face) {
                std::uint32_t const offset = *read_u32le(m_bytes, std::size_t(base) + 4 * face);
                if (offset == 0)
                    continue;
                if (auto cut = sprite_cut(base + offset, n))
                    return cut;
            }
            continue;
        }
        if (m_flags & kFlagOrigins) {
            if (!range_fits(size, base, 4))
                return at(CutPart::Header, n);
            if (auto cut = sprite_cut(base + 4, n))
                return cut;
        } else if (auto cut = sprite_cut(base, n)) {
            return cut;
        }
    }
    return std::nullopt;
}

std::expected<KeptBank, Refusal> parse_keeping_cut(std::span<const std::uint8_t> bytes, bool out32)
{
    using quelvara_base::Trouble;
    if (bytes.empty())
        return std::unexpected(Refusal { Trouble::Empty, std::string(message(SprError::Truncated)) });
    auto bank = Bank::parse(bytes, out32);
    if (!bank) {
        // A bank too short for its header is cut when what it holds begins
        // one of the magics.
        std::string_view const head(reinterpret_cast<char const*>(bytes.data()), std::min(bytes.size(), kMagicSize));
        bool const banklike
            = std::any_of(kMagics.begin(), kMagics.end(), [&](std::string_view magic) { return magic.starts_with(head); });
        bool const cut = bank.error() == SprError::Truncated && banklike;
        return std::unexpected(Refusal { cut ? Trouble::Cut : Trouble::NotValid,
            cut ? "its header lies past the end of the bank" : std::string(message(banklike ? bank.error() : SprError::BadMagic)) });
    }
    auto const cut = bank->cut();
    return KeptBank { std::move(*bank), cut };
}

std::expected<Bank, Refusal> parse_whole(std::span<const std::uint8_t> bytes, bool out32)
{
    auto kept = parse_keeping_cut(bytes, out32);
    if (!kept)
        return std::unexpected(std::move(kept.error()));
    if (kept->cut)
        return std::unexpected(Refusal { quelvara_base::Trouble::Cut, message(*kept->cut) });
    return std::move(kept->bank);
}

Bank Bank::as_drawn_at(bool out32) const
{
    Bank copy = *this;
    copy.m_out32 = out32;
    return copy;
}

// ---- Lookups ---------------------------------------------------------------

std::optional<std::size_t> Bank::sprite_at(std::uint32_t n) const
{
    if (n >= m_count)
        return std::nullopt;
    auto const entry = read_u32le(m_bytes, m_table_start + std::size_t(n) * 4);
    if (!entry || *entry == 0)
        return std::nullopt;
    return m_table_start + *entry + ((m_flags & kFlagOrigins) ? 4 : 0);
}

std::optional<std::size_t> Bank::face_at(std::uint32_t n, std::uint32_t face) const
{
    if (n >= m_count || face > 5)
        return std::nullopt;
    auto const entry = read_u32le(m_bytes, m_table_start + std::size_t(n) * 4);
    if (!entry)
        return std::nullopt;
    std::size_t const table = m_table_start + *entry;
    auto const offset = read_u32le(m_bytes, table + std::size_t(face) * 4);
    if (!offset || *offset == 0)
        return std::nullopt;
    return table + *offset;
}

std::optional<SprInfo> Bank::info(std::uint32_t n) const
{
    if (m_flags & kFlagFaces)
        return std::nullopt;
    auto const position = sprite_at(n);
    if (!position)
        return std::nullopt;
    auto info = header_at(m_bytes, *position);
    if (!info)
        return std::nullopt;
    if (m_flags & kFlagOrigins) {
        info->origin = origin_before(m_bytes, *position);
        if (!info->origin)
            return std::nullopt;
    }
    return info;
}

std::optional<SprInfo> Bank::info_at(std::size_t position) const
{
    auto info = header_at(m_bytes, position);
    if (!info)
        return std::nullopt;
    if ((m_flags & (kFlagOrigins | kFlagFaces)) == kFlagOrigins) {
        info->origin = origin_before(m_bytes, position);
        if (!info->origin)
            return std::nullopt;
    }
    return info;
}

std::optional<SprInfo> Bank::face_info(std::uint32_t n, std::uint32_t face) const
{
    if (!(m_flags & kFlagFaces))
        return std::nullopt;
    auto const position = face_at(n, face);
    if (!position)
        return std::nullopt;
    return header_at(m_bytes, *position);
}

// ---- Opacity ---------------------------------------------------------------

bool Bank::opaque_at(std::uint32_t n, bool use_given, std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py) const
{
    if (m_flags & kFlagFaces)
        return false;
    auto const position = sprite_at(n);
    if (!position)
        return false;
    auto const info = info_at(*position);
    if (!info)
        return false;
    if (!use_given) {
        if (!info->origin)
            return false;
        x = (*info->origin)[0];
        y = (*info->origin)[1];
    }
    return opaque_in(*position, *info, x, y, px, py);
}

bool Bank::face_opaque_at(std::uint32_t n, std::uint32_t face, std::int32_t px, std::int32_t py) const
{
    if (!(m_flags & kFlagFaces))
        return false;
    auto const position = face_at(n, face);
    if (!position)
        return false;
    auto const info = header_at(m_bytes, *position);
    return info && opaque_in(*position, *info, 0, 0, px, py);
}

std::pair<std::int64_t, std::int64_t> Bank::rows_of(SprInfo const& info, std::int32_t y)
{
    std::int64_t const top = wrap16(std::int64_t(y) - info.hot_y);
    return { top, top + info.height };
}

bool Bank::opaque_in(std::size_t position, SprInfo const& info, std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py) const
{
    std::uint32_t const kind = kind_of(m_flags);
    bool const direct = m_out32 ? kind == 304 : kind == 176;
    bool const palette = m_out32 ? (kind == 120 || kind == 632) : (kind == 116 || kind == 120 || kind == 628 || kind == 632);
    if (!direct && !palette)
        return false;
    std::int64_t const left = wrap16(x - std::int64_t(info.hot_x));
    std::int64_t const top = wrap16(y - std::int64_t(info.hot_y));
    std::int64_t const row = std::int64_t(py) - top;
    if (row < 0 || row >= info.height || px < left || px >= left + info.width)
        return false;
    auto cursor = row_data(m_bytes, position, info.height, std::size_t(row));
    if (!cursor)
        return false;
    if (direct) {
        auto const codes = read_u32le(m_bytes, *cursor);
        if (!codes)
            return false;
        *cursor += *codes;
    }
    bool const half_shadows = (m_flags & kFlagHalfShadows) != 0;
    std::size_t at = *cursor;
    std::int64_t run_start = left;
    RunKind previous = RunKind::Start;
    while (at < m_bytes.size()) {
        Run const run = next_run(previous, m_bytes[at++]);
        if (run.kind == RunKind::End)
            return false;
        if (std::int64_t(px) - run_start <= std::int64_t(run.length))
            return run.kind == RunKind::Colour || run.kind == RunKind::Blended;
        run_start += run.length;
        if (palette)
            at += run.kind == RunKind::Colour ? run.length : run.kind == RunKind::Blended ? 2 * std::size_t(run.length) : 0;
        else if (run.kind == RunKind::Blended)
            at += run.length;
        if (run.kind == RunKind::Shade && !half_shadows)
            at += 1;
        previous = run.kind;
    }
    return false;
}

// ---- Colour conversion -----------------------------------------------------

namespace {

std::uint16_t rgb555_to_565(std::uint16_t c) { return static_cast<std::uint16_t>((c & 0x1F) | ((c & 0x7FE0) << 1)); }

// Converts the colours of one row block; the position after its colour
// stream, or none when a read passed the end.
std::optional<std::size_t> convert_block(std::span<std::uint8_t> data, std::size_t block, std::uint32_t flags, std::uint16_t width,
    std::uint64_t& budget)
{
    auto const code_offset = read_u32le(data, block);
    if (!code_offset)
        return std::nullopt;
    std::size_t colour = block + 4;
    std::size_t code = block + *code_offset;
    auto convert = [&](std::uint32_t n) -> bool {
        if (!range_fits(data.size(), colour, std::uint64_t(n) * 2))
            return false;
        for (std::uint32_t i = 0; i < n; ++i, colour += 2) {
            std::uint16_t const c = rgb555_to_565(*read_u16le(data, colour));
            data[colour] = static_cast<std::uint8_t>(c);
            data[colour + 1] = static_cast<std::uint8_t>(c >> 8);
        }
        return true;
    };
    std::uint32_t column = 0;
    if (flags & kFlagStateRuns) {
        RunKind previous = RunKind::Start;
        for (;;) {
            if (code >= data.size() || budget-- == 0)
                return std::nullopt;
            Run const run = next_run(previous, data[code++]);
            if (run.kind == RunKind::End)
                return colour;
            if (run.kind == RunKind::Colour || run.kind == RunKind::Blended) {
                if (!convert(run.length))
                    return std::nullopt;
            }
            if (run.kind == RunKind::Blended)
                code += run.length;
            if (run.kind == RunKind::Shade && !(flags & kFlagHalfShadows))
                code += 1;
            column += run.length;
            if (column >= width)
                return colour;
            previous = run.kind;
        }
    }
    ControlState state = ControlState::Start;
    for (;;) {
        if (code >= data.size() || budget-- == 0)
            return std::nullopt;
        ControlRun const run = next_control_run(state, data[code++]);
        if (run.end)
            return colour;
        if (run.copy && !convert(run.length))
            return std::nullopt;
        column += run.length;
        if (column >= width)
            return colour;
        state = run.copy ? ControlState::Copy : ControlState::Transparent;
    }
}

} // namespace

void conv_spr32_64(std::span<std::uint8_t> data)
{
    if (data.size() < 6)
        return;
    std::uint32_t const flags = *read_u32le(data, 0);
    if (!(flags & kFlagDrawable))
        return;
    std::uint32_t const count = *read_u16le(data, 4);
    constexpr std::size_t kTable = 8;
    // Several entries may name one sprite: each header is converted once.
    std::unordered_set<std::size_t> done;
    // Rows of a real bank have codes of their own, each read once here;
    // a hostile bank can point every row of every sprite at the same long
    // run of codes. The run count is bounded by a multiple of the size, past
    // which the conversion stops as at a cut file.
    std::uint64_t budget = 16 * std::uint64_t(data.size()) + (1u << 20);
    for (std::uint32_t n = count; n-- > 0;) {
        auto const entry = read_u32le(data, kTable + std::size_t(n) * 4);
        if (!entry)
            return;
        if (*entry == 0)
            continue;
        std::size_t const header = kTable + *entry + ((flags & kFlagOrigins) ? 4 : 0);
        if (!range_fits(data.size(), header, 4))
            return;
        std::uint16_t const width = *read_u16le(data, header);
        std::uint16_t const height = *read_u16le(data, header + 2);
        if (height == 0)
            continue;
        if (!done.insert(header).second)
            continue;
        std::size_t block = header + 8 + 4 * std::size_t(height);
        for (std::uint16_t row = 0; row < height; ++row) {
            auto const next = convert_block(data, block, flags, width, budget);
            if (!next)
                return;
            block = *next;
        }
    }
}

} // namespace quelvara3_data::spr
