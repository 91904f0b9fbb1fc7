// Game 2's animated sprites: parsing, the colour conversion of direct-colour
// faces and the face decoder.
#include "quelvara2_data/spw.h"

#include "quelvara_base/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace quelvara2_data::spw {

using quelvara_base::range_fits;
using quelvara_base::read_i16le;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

// The views point at string literals, so they stay valid for the life of the program.
std::string_view message(Error error)
{
    switch (error) {
    case Error::Truncated:
        return "truncated animated sprite";
    case Error::WrongMagic:
        return "not a game-2 animated sprite";
    case Error::FramesCut:
        return "its frames run past the end of the file";
    }
    // Reached only for a value outside the enumerators, since each case returns.
    return "animated sprite error";
}

// Each table has 32 rows of 256 entries, one row per level. The results already sit at their bit
// places, so three lookups can be summed into one RGB565 word. Level 0 keeps the background whole,
// level 31 keeps 1/32 of it.
Blend Blend::rgb565()
{
    Blend b;
    b.blue.resize(32 * 256);
    b.green.resize(32 * 256);
    b.red.resize(32 * 256);
    for (std::uint32_t i = 0; i < 32; ++i)
        for (std::uint32_t j = 0; j < 256; ++j) {
            // The index is the low byte of a pixel, which also holds three green bits; the mask
            // drops them before scaling. With level 16, blue 31 becomes 31 * 16 >> 5 = 15.
            b.blue[i * 256 + j] = ((j & 0x1F) * (32 - i)) >> 5;
            // Halving the product by 64 - 2 * i leaves green * (32 - i), which is the scaled green
            // already shifted up by five. The mask cuts the fraction that would spill into blue:
            // level 16 and green 63 give 0x3F0, kept as 0x3E0.
            b.green[i * 256 + j] = (((j & 0x3F) * (64 - 2 * i)) >> 1) & 0xFE0;
            // The shift by 6 is the 11 of red's place less the 5 of the division by 32. Level 16
            // and red 31 give 0x7C00, and the mask trims it to 0x7800, which is red 15.
            b.red[i * 256 + j] = ((j >> 3) * ((32 - i) << 6)) & 0x1F800;
        }
    return b;
}

namespace {

// Four 16-bit words: width, rows, x and y. The row table starts right behind them.
constexpr std::size_t kFaceHeader = 8;

// The colour conversion visits each face's rows; a file whose rows overlap
// could make it revisit the same bytes without end, so its work is capped
// well above what any real file needs.
constexpr std::uint64_t kConversionWorkPerByte = 16;
constexpr std::uint64_t kConversionWorkBase = 1 << 20;

} // namespace

std::expected<Spw, Error> Spw::parse(std::span<const std::uint8_t> bytes)
{
    // The length test comes first so that the comparison stays inside the input.
    if (bytes.size() > 6 && std::memcmp(bytes.data(), "SPWZELK", 7) == 0)
        return std::unexpected(Error::WrongMagic);
    auto flags = read_u16le(bytes, 0);
    if (!flags)
        return std::unexpected(Error::Truncated);
    Spw spw;
    spw.m_flags = *flags;
    // Kept in 64 bits and moved past optional blocks unchecked; the next range test catches a
    // block that ran beyond the end.
    std::uint64_t pos = 2;
    if (spw.m_flags & kFlagSkippedBlock)
        pos += 1024;
    if (spw.m_flags & kFlagPalette) {
        if (!range_fits(bytes.size(), pos, 512))
            return std::unexpected(Error::Truncated);
        spw.m_palette.resize(256);
        // The range test above covers all 512 bytes, so each read can be dereferenced.
        for (std::size_t i = 0; i < 256; ++i)
            spw.m_palette[i] = spr::rgb555_to_565(*read_u16le(bytes, static_cast<std::size_t>(pos + 2 * i)));
        pos += 512;
    }
    if (!range_fits(bytes.size(), pos, 2))
        return std::unexpected(Error::Truncated);
    spw.m_count_at = static_cast<std::size_t>(pos);
    // The whole input is copied, flags included, so positions found in the input hold in m_data
    // too. Both this and m_count_at must be set before frame_count and convert_colours are used.
    spw.m_data.assign(bytes.begin(), bytes.end());
    // Only direct colours are converted here. In an indexed file the pixel bytes are palette
    // indices, and rewriting them as words would destroy them.
    if ((spw.m_flags & 0x30) && !(spw.m_flags & kFlagIndexed) && spw.frame_count() > 0)
        spw.convert_colours();
    return spw;
}

// The count is signed and a negative one is passed on as it is; callers compare against it so that
// such a file has no frames.
std::int16_t Spw::frame_count() const { return read_i16le(m_data, m_count_at).value_or(0); }

std::expected<void, Error> Spw::check_whole() const
{
    std::span<const std::uint8_t> const data = m_data;
    std::uint64_t const size = data.size();
    auto const cut = std::unexpected(Error::FramesCut);
    std::int32_t const count = frame_count();
    if (count <= 0)
        return {};
    // Three bases are chained: frame offsets count from this table, face offsets from their
    // frame's face table, row offsets from the end of the row table. With the count at 2 this
    // table is at 4; a frame offset of 4 leads to 8, a face offset of 24 to a header at 32, and
    // with 2 rows the row table is at 40 and the runs start from 48.
    std::uint64_t const table = m_count_at + 2;
    if (!range_fits(size, table, 4ull * static_cast<std::uint32_t>(count)))
        return cut;
    // Faces listed by several frames are walked once.
    std::vector<std::uint64_t> faces;
    for (std::int32_t frame = 0; frame < count; ++frame) {
        std::uint64_t const frame_at = table + *read_u32le(data, static_cast<std::size_t>(table + 4ull * static_cast<std::uint32_t>(frame)));
        if (!range_fits(size, frame_at, 4ull * kFaces))
            return cut;
        // A zero offset marks a face the frame does not have, which is no error.
        for (std::uint32_t face = 0; face < kFaces; ++face)
            if (auto const offset = *read_u32le(data, static_cast<std::size_t>(frame_at + 4ull * face)); offset != 0)
                faces.push_back(frame_at + offset);
    }
    // Sorting puts equal positions side by side, which unique needs to drop them all.
    std::ranges::sort(faces);
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    bool const indexed = (m_flags & kFlagIndexed) != 0;
    std::uint64_t const pixel_bytes = indexed ? 1 : 2;
    // The faces of a real file do not overlap: their walk reads each byte
    // about once.
    std::uint64_t budget = 2 * size + 65536;
    for (std::uint64_t const at : faces) {
        if (!range_fits(size, at, kFaceHeader))
            return cut;
        std::uint32_t const width = *read_u16le(data, static_cast<std::size_t>(at));
        // The header is required even for a face that is then passed over as empty or not drawn.
        std::uint32_t const rows = *read_u16le(data, static_cast<std::size_t>(at) + 2);
        // The rows of a file that is never drawn are not known to be runs.
        if ((m_flags & kFlagNotDrawn) || width == 0 || rows == 0)
            continue;
        std::uint64_t const rows_table = at + kFaceHeader;
        if (!range_fits(size, rows_table, 4ull * rows))
            return cut;
        std::uint64_t const base = rows_table + 4ull * rows;
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::uint64_t pos = base + *read_u32le(data, static_cast<std::size_t>(rows_table + 4ull * r));
            std::uint32_t px = 0;
            while (px < width) {
                // One unit is spent per run code, whatever its length. Running out ends the whole
                // check with success.
                if (budget-- == 0)
                    return {};
                if (pos >= size)
                    return cut;
                std::uint8_t const c = data[static_cast<std::size_t>(pos++)];
                if (c == 0)
                    break;
                // Codes 1 to 63 skip that many pixels and carry no data, so only px moves.
                if (c < 64) {
                    px += c;
                    continue;
                }
                std::uint64_t const n = c & 0x3F;
                // Codes from 128 on carry a level byte with each pixel. In a direct-colour file
                // 0x83 is 3 pixels of 1 + 2 bytes, 9 in all; in an indexed file 0x43 is 3 pixels
                // of one byte.
                std::uint64_t const bytes = n * (pixel_bytes + (c >= 128 ? 1 : 0));
                if (!range_fits(size, pos, bytes))
                    return cut;
                pos += bytes;
                px += static_cast<std::uint32_t>(n);
            }
        }
    }
    return {};
}

// A returned position has its eight header bytes inside the data, which is why callers dereference
// header reads without a test. The row table and the runs are not covered by this.
std::optional<std::size_t> Spw::face_at(std::int32_t frame, std::uint32_t face) const
{
    if (face >= kFaces || frame < 0 || frame >= frame_count())
        return std::nullopt;
    std::uint64_t const table = m_count_at + 2;
    auto frame_offset = read_u32le(m_data, static_cast<std::size_t>(table + 4ull * static_cast<std::uint32_t>(frame)));
    if (!frame_offset)
        return std::nullopt;
    std::uint64_t const frame_at = table + *frame_offset;
    // Only the entries up to the requested face must fit, so early faces of a cut face table can
    // still be found; check_whole asks for all six.
    if (!range_fits(m_data.size(), frame_at, 4ull * (face + 1)))
        return std::nullopt;
    std::uint32_t const face_offset = *read_u32le(m_data, static_cast<std::size_t>(frame_at + 4ull * face));
    if (face_offset == 0)
        return std::nullopt;
    std::uint64_t const at = frame_at + face_offset;
    if (!range_fits(m_data.size(), at, kFaceHeader))
        return std::nullopt;
    return static_cast<std::size_t>(at);
}

std::optional<FaceBox> Spw::face_box(std::int32_t frame, std::uint32_t face) const
{
    auto at = face_at(frame, face);
    if (!at)
        return std::nullopt;
    return FaceBox { *read_u16le(m_data, *at), *read_u16le(m_data, *at + 2), *read_u16le(m_data, *at + 4),
        *read_u16le(m_data, *at + 6) };
}

// Rewrites the pixel words in m_data in place by walking the runs just as draw does. The two walks
// must agree on the run format, or draw would read words that were left in RGB555.
void Spw::convert_colours()
{
    // Each colour is converted once, even when several frames share a face.
    std::vector<bool> converted(m_data.size(), false);
    // Spent by one for each row and each run code, not for single pixels. A file of 1000 bytes
    // gets 1048576 + 16000 steps.
    std::uint64_t budget = kConversionWorkBase + kConversionWorkPerByte * m_data.size();
    std::size_t const size = m_data.size();
    auto convert_at = [&](std::size_t at) {
        // Converting twice would shift red and green again: 0x7FFF becomes 0xFFDF, and a second
        // pass would make it 0xFF9F. The mark is kept at the word's first byte.
        if (converted[at])
            return;
        converted[at] = true;
        std::uint16_t const v = static_cast<std::uint16_t>(m_data[at] | m_data[at + 1] << 8);
        std::uint16_t const c = spr::rgb555_to_565(v);
        m_data[at] = static_cast<std::uint8_t>(c);
        m_data[at + 1] = static_cast<std::uint8_t>(c >> 8);
    };
    std::int32_t const count = frame_count();
    for (std::int32_t frame = 0; frame < count; ++frame)
        for (std::uint32_t face = 0; face < kFaces; ++face) {
            auto at = face_at(frame, face);
            if (!at)
                continue;
            std::uint32_t const width = *read_u16le(m_data, *at);
            std::uint32_t const rows = *read_u16le(m_data, *at + 2);
            std::uint64_t const table = *at + kFaceHeader;
            std::uint64_t const base = table + 4ull * rows;
            for (std::uint32_t r = 0; r < rows; ++r) {
                if (budget == 0)
                    return;
                --budget;
                auto offset = read_u32le(m_data, static_cast<std::size_t>(table + 4ull * r));
                // The table is read in rising order, so once one entry lies past the end the later
                // ones do too.
                if (!offset)
                    break;
                std::uint64_t pos = base + *offset;
                std::uint32_t px = 0;
                while (px < width && pos < size) {
                    if (budget == 0)
                        return;
                    --budget;
                    std::uint8_t const c = m_data[static_cast<std::size_t>(pos++)];
                    if (c == 0)
                        break;
                    if (c < 64) {
                        px += c;
                        continue;
                    }
                    std::uint32_t const n = c & 0x3F;
                    bool const translucent = c >= 128;
                    bool cut = false;
                    for (std::uint32_t i = 0; i < n; ++i, ++px) {
                        // The level byte stands before its colour and must stay unchanged.
                        if (translucent)
                            ++pos;
                        // convert_at touches two bytes without a test of its own, so the word has
                        // to fit here.
                        if (pos + 2 > size) {
                            cut = true;
                            break;
                        }
                        convert_at(static_cast<std::size_t>(pos));
                        pos += 2;
                    }
                    // Ends this row only; a later row may point to an earlier, complete place.
                    if (cut)
                        break;
                }
            }
        }
}

// False means that nothing was drawn because the call or the face was unusable. Data that ends
// partway still gives true, with the pixels before the cut left in the target.
bool Spw::draw(std::int32_t frame, std::uint32_t face, std::span<std::uint16_t> target, spr::Clip clip,
    Blend const& blend) const
{
    if (m_flags & kFlagNotDrawn)
        return false;
    if (!read_i16le(m_data, m_count_at))
        return false;
    if (target.size() < kFacePixels)
        return false;
    auto at = face_at(frame, face);
    if (!at)
        return false;
    auto box = *face_box(frame, face);

    // After this cut any row and column that pass the tests below lie in 0 to 511, which keeps the
    // writes inside the target. A clip with its begin at or past its end draws nothing.
    std::int64_t const row_begin = std::max<std::int64_t>(clip.row_begin, 0);
    std::int64_t const row_end = std::min<std::int64_t>(clip.row_end, kFaceSize);
    std::int64_t const col_begin = std::max<std::int64_t>(clip.col_begin, 0);
    std::int64_t const col_end = std::min<std::int64_t>(clip.col_end, kFaceSize);
    bool const indexed = (m_flags & kFlagIndexed) != 0;
    std::span<const std::uint8_t> const data = m_data;
    std::uint64_t const table = *at + kFaceHeader;
    std::uint64_t const base = table + 4ull * box.rows;

    for (std::uint32_t r = 0; r < box.rows; ++r) {
        std::int64_t const row = std::int64_t { box.y } + r;
        if (row < row_begin || row >= row_end)
            continue;
        auto offset = read_u32le(data, static_cast<std::size_t>(table + 4ull * r));
        if (!offset)
            return true;
        std::uint64_t pos = base + *offset;
        // A row that starts past the end is left out, and the following rows are still tried.
        if (pos >= data.size())
            continue;
        std::uint16_t* const line = target.data() + static_cast<std::size_t>(row) * kFaceSize;
        auto byte = [&]() -> std::optional<std::uint8_t> {
            if (pos >= data.size())
                return std::nullopt;
            return data[static_cast<std::size_t>(pos++)];
        };
        // A pixel's colour: a palette entry or a direct RGB565 word; none at
        // the end of the data, and 0 with `missing` set for an index past the palette.
        auto colour = [&](bool& missing) -> std::optional<std::uint16_t> {
            if (indexed) {
                auto index = byte();
                if (!index)
                    return std::nullopt;
                // An indexed file without a palette has an empty m_palette, so each index counts
                // as missing and its pixel leaves the target as it was.
                missing = *index >= m_palette.size();
                return missing ? std::uint16_t { 0 } : m_palette[*index];
            }
            auto value = read_u16le(data, static_cast<std::size_t>(std::min<std::uint64_t>(pos, data.size())));
            if (!value)
                return std::nullopt;
            pos += 2;
            return *value;
        };
        std::uint32_t px = 0;
        std::int64_t col = box.x;
        // The width is tested between codes only. A run that crosses it is drawn to its end,
        // limited by the clip.
        while (px < box.width) {
            auto code = byte();
            if (!code)
                return true;
            std::uint8_t const c = *code;
            if (c == 0)
                break;
            if (c < 64) {
                px += c;
                col += c;
                continue;
            }
            std::uint32_t const n = c & 0x3F;
            bool const translucent = c >= 128;
            for (std::uint32_t i = 0; i < n; ++i, ++px, ++col) {
                std::uint32_t level = 0;
                if (translucent) {
                    auto l = byte();
                    if (!l)
                        return true;
                    // Five bits keep the level within the 32 rows of the blend tables.
                    level = *l & 0x1F;
                }
                bool missing = false;
                auto value = colour(missing);
                if (!value)
                    return true;
                // Tested after the level and colour have been read, so that pos stays in step with
                // the runs for clipped pixels too.
                if (missing || col < col_begin || col >= col_end)
                    continue;
                std::uint16_t& dst = line[col];
                if (!translucent) {
                    dst = *value;
                    continue;
                }
                std::uint32_t const d = dst;
                // The source colour is added unscaled; only the background is weakened. Over
                // 0xFFFF at level 16 the tables give 0x000F, 0x03E0 and 0x7800, so a source of 0
                // leaves 0x7BEF.
                dst = static_cast<std::uint16_t>(*value + blend.blue[level * 256 + (d & 0xFF)]
                    + blend.green[level * 256 + ((d >> 5) & 0xFF)] + blend.red[level * 256 + (d >> 8)]);
            }
        }
    }
    return true;
}

} // namespace quelvara2_data::spw
