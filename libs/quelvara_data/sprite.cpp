// Decoders of game 1's SPR banks, SPW frame files and 15-bit TGA pictures.
#include "quelvara_data/sprite.h"

#include "quelvara_base/byte_reader.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quelvara_data::sprite {

namespace {

// The game's sprite reader: reads past the end give zero and latch `ended`;
// positions are clamped to the end of the bytes.
class ZeroReader {
public:
    explicit ZeroReader(Bytes bytes) : m_bytes(bytes) { }

    std::size_t position() const { return m_pos; }
    bool ended() const { return m_ended; }
    // Moves to `position` (clamped to the end) and clears the ended flag.
    void seek(std::uint64_t position)
    {
        m_pos = static_cast<std::size_t>(std::min<std::uint64_t>(position, m_bytes.size()));
        m_ended = false;
    }
    void skip(std::uint64_t n) { m_pos = static_cast<std::size_t>(std::min<std::uint64_t>(m_pos + n, m_bytes.size())); }

    std::uint8_t u8()
    {
        if (m_pos >= m_bytes.size()) {
            m_ended = true;
            return 0;
        }
        return m_bytes[m_pos++];
    }
    std::uint16_t u16()
    {
        std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::uint32_t u32()
    {
        std::uint32_t lo = u16();
        return lo | (std::uint32_t(u16()) << 16);
    }

private:
    Bytes m_bytes;
    std::size_t m_pos = 0;
    bool m_ended = false;
};

// Scales each channel of `t` by v / 32, truncating.
std::uint16_t darken(std::uint16_t t, std::uint32_t v)
{
    std::uint32_t red = ((t >> 11) * v) >> 5;
    std::uint32_t green = (((t >> 5) & 0x3F) * v) >> 5;
    std::uint32_t blue = ((t & 0x1F) * v) >> 5;
    return static_cast<std::uint16_t>((red << 11) | (green << 5) | blue);
}

// Decodes one sprite record; true when its row table or a row ran past the
// end of the bytes.
bool decode_sprite(ZeroReader& reader, SprSprite const& header, SprImage& sprite, std::array<std::uint16_t, 256> const& palette)
{
    std::size_t width = header.width;
    std::size_t height = header.height;
    std::vector<std::uint32_t> rows(height);
    for (auto& row : rows)
        row = reader.u32();
    std::uint64_t row_base = reader.position();
    bool cut = reader.ended();
    sprite.pixels.assign(width * height, 0);
    sprite.mask.assign(width * height, kTransparent);
    for (std::size_t r = 0; r < height; ++r) {
        reader.seek(row_base + rows[r]);
        std::size_t x = 0;
        std::size_t base = r * width;
        while (x < width && !reader.ended()) {
            std::uint8_t code = reader.u8();
            if (reader.ended())
                break;
            std::size_t n = code & 0x3F;
            switch (code >> 6) {
            case 0:
                x += n;
                break;
            case 1:
                for (std::size_t i = 0; i < n && x < width; ++i) {
                    std::uint8_t index = reader.u8();
                    if (reader.ended())
                        break;
                    sprite.pixels[base + x] = palette[index];
                    sprite.mask[base + x] = kOpaque;
                    ++x;
                }
                break;
            default:
                for (std::size_t i = 0; i < n && x < width; ++i) {
                    std::uint8_t shade = reader.u8();
                    std::uint8_t index = reader.u8();
                    if (reader.ended())
                        break;
                    sprite.pixels[base + x] = palette[index];
                    sprite.mask[base + x] = shade & 0x1F;
                    ++x;
                }
                break;
            }
        }
        cut = cut || reader.ended();
    }
    return cut;
}

} // namespace

std::string_view message(Error error)
{
    switch (error) {
    case Error::TruncatedHeader:
        return "Sprite: the file ends inside its header";
    case Error::BadSpriteCount:
        return "Sprite: the bank does not hold 1 to 256 sprites";
    case Error::NotTrueColour:
        return "Sprite: the TGA picture is not uncompressed true colour";
    case Error::EmptyPicture:
        return "Sprite: the TGA picture has no pixels";
    case Error::Not15Bit:
        return "Sprite: the TGA picture is not of 15-bit colour";
    case Error::TooLarge:
        return "Sprite: the TGA picture is too large";
    }
    return "Sprite: unknown error";
}

// ---- SPR banks

std::expected<SprBank, Error> read_spr_bank(Bytes bytes, std::uint16_t max_width, std::uint16_t max_height)
{
    ZeroReader reader(bytes);
    std::uint16_t flags = reader.u16();
    std::array<std::uint16_t, 256> palette {};
    if (flags & 4) {
        for (auto& colour : palette)
            colour = rgb555_to_565(reader.u16());
    }
    if (flags & 8)
        reader.skip(512);
    std::uint16_t count = reader.u16();
    if (count < 1 || count > 256)
        return std::unexpected(reader.ended() ? Error::TruncatedHeader : Error::BadSpriteCount);
    std::uint64_t table = reader.position();
    std::vector<std::uint32_t> offsets(count);
    for (auto& offset : offsets)
        offset = reader.u32();
    // A seek clears the reader's ended flag, so a read past the end is
    // noted after each part.
    bool cut = reader.ended();

    std::vector<SprSprite> bank(count);
    // Records already decoded, by position: slots naming one record share
    // its image, and the budget counts each record once.
    std::map<std::uint64_t, std::shared_ptr<const SprImage>> decoded;
    std::uint64_t pixels_left = kMaxBankPixels;
    for (std::size_t i = 0; i < count; ++i) {
        SprSprite& sprite = bank[i];
        std::uint64_t at = table + offsets[i];
        reader.seek(at);
        sprite.width = reader.u16();
        sprite.height = reader.u16();
        sprite.hot_x = static_cast<std::int16_t>(reader.u16());
        sprite.hot_y = static_cast<std::int16_t>(reader.u16());
        cut = cut || reader.ended();
        bool fits = sprite.width != 0 && sprite.height >= 1 && sprite.height <= max_height
            && sprite.width <= max_width;
        if (!fits)
            continue;
        if (auto it = decoded.find(at); it != decoded.end()) {
            sprite.image = it->second;
            continue;
        }
        std::uint64_t pixels = std::uint64_t(sprite.width) * sprite.height;
        if (pixels > pixels_left)
            continue;
        pixels_left -= pixels;
        auto image = std::make_shared<SprImage>();
        cut = decode_sprite(reader, sprite, *image, palette) || cut;
        sprite.image = image;
        decoded.emplace(at, std::move(image));
    }
    return SprBank { std::move(bank), cut };
}

std::expected<std::vector<SprSprite>, Error> read_spr_file(Bytes bytes, std::uint16_t max_width, std::uint16_t max_height)
{
    auto read = read_spr_bank(bytes, max_width, max_height);
    if (!read)
        return std::unexpected(read.error());
    return std::move(read->sprites);
}

void SprSprite::draw(std::span<std::uint16_t> frame, std::size_t stride, std::size_t frame_height, std::int32_t x,
    std::int32_t y) const
{
    if (!image || width == 0 || height == 0)
        return;
    std::size_t w = width;
    auto const& pixels = image->pixels;
    auto const& mask = image->mask;
    if (pixels.size() < w * height || mask.size() < w * height)
        return;
    for (std::int64_t i = 0; i < height; ++i) {
        std::int64_t row = std::int64_t(y) + i - hot_y;
        if (row < 0 || std::uint64_t(row) >= frame_height)
            continue;
        for (std::int64_t j = 0; j < width; ++j) {
            std::int64_t col = std::int64_t(x) - hot_x + j;
            if (col < 0 || std::uint64_t(col) >= stride)
                continue;
            std::uint64_t target = std::uint64_t(row) * stride + std::uint64_t(col);
            if (target >= frame.size())
                continue;
            std::size_t source = std::size_t(i) * w + std::size_t(j);
            std::uint8_t m = mask[source];
            if (m == kTransparent)
                continue;
            if (m == kOpaque) {
                frame[target] = pixels[source];
                continue;
            }
            std::uint32_t v = 32 - (m & 0x1F);
            frame[target] = static_cast<std::uint16_t>(darken(frame[target], v) + pixels[source]);
        }
    }
}

// ---- TGA

std::expected<Tga15, Error> read_tga15(Bytes bytes)
{
    using quelvara_base::read_u16le;
    using quelvara_base::read_u8;
    auto id_length = read_u8(bytes, 0);
    auto type = read_u8(bytes, 2);
    auto width = read_u16le(bytes, 12);
    auto height = read_u16le(bytes, 14);
    auto depth = read_u8(bytes, 16);
    if (!id_length || !type || !width || !height || !depth)
        return std::unexpected(Error::TruncatedHeader);
    if (*type != 2)
        return std::unexpected(Error::NotTrueColour);
    if (*width == 0 || *height == 0)
        return std::unexpected(Error::EmptyPicture);
    if (*depth != 15)
        return std::unexpected(Error::Not15Bit);
    std::uint64_t count = std::uint64_t(*width) * *height;
    if (count > kMaxTgaPixels)
        return std::unexpected(Error::TooLarge);
    Tga15 out;
    out.width = *width;
    out.height = *height;
    out.pixels.assign(static_cast<std::size_t>(count), 0);
    ZeroReader reader(bytes);
    reader.seek(18 + std::uint64_t(*id_length));
    for (std::size_t i = 0; i < out.height; ++i) {
        std::size_t row = out.height - 1 - i;
        for (std::size_t j = 0; j < out.width; ++j)
            out.pixels[row * out.width + j] = rgb555_to_565(reader.u16());
    }
    return out;
}

// ---- SPW frame files

std::uint32_t spw_frame_count(Bytes spw)
{
    return quelvara_base::read_u32le(spw, 4).value_or(0);
}

namespace {

// Whether the codes of a frame, read from `pos` to the end of the file (or
// its end code), hold a run whose pixels or a long skip whose second word
// lie past the end. A frame whose codes stop at a code word's boundary, or
// inside one, without an end code is not told: the decoder takes a frame
// without one, and a copy may pad its last frame.
bool spw_codes_cut(Bytes spw, std::uint64_t pos)
{
    std::uint64_t const end = spw.size();
    while (pos <= end && end - pos >= 2) {
        std::uint16_t const c = static_cast<std::uint16_t>(spw[pos] | (spw[pos + 1] << 8));
        pos += 2;
        if (c == 0x8000)
            return false;
        std::uint64_t needs = 0;
        if (c >= 0xC000)
            needs = 2;
        else if (c < 0x4000)
            needs = c;
        else if (c < 0x8000)
            needs = 2 * std::uint64_t(c & 0x3FFF);
        if (needs > end - pos)
            return true;
        pos += needs;
    }
    return false;
}

} // namespace

bool spw_cut(Bytes spw)
{
    auto const count = quelvara_base::read_u32le(spw, 4);
    if (!count)
        return true;
    // The table is checked whole before its entries are walked, so the walk
    // is bounded by the file's own size.
    if (20 + 4 * std::uint64_t(*count) > spw.size())
        return true;
    // The frame that begins last is the one a cut inside the frames' codes
    // falls in: every later one would lie past the end with its header.
    std::optional<std::uint64_t> last_codes;
    std::uint64_t last_start = 0;
    for (std::uint64_t k = 0; k < *count; ++k) {
        std::uint64_t const start = *quelvara_base::read_u32le(spw, std::size_t(20 + 4 * k)) & ~std::uint32_t(3);
        if (start == 0)
            continue;
        auto const header = quelvara_base::read_u32le(spw, std::size_t(std::min<std::uint64_t>(start + 20, spw.size())));
        if (!header)
            return true;
        if (*header < 24)
            continue;
        if (start + *header > spw.size())
            return true;
        if (!last_codes || start > last_start) {
            last_start = start;
            last_codes = start + *header;
        }
    }
    // Only that frame's codes are walked, once: a table naming one long
    // frame many times costs no more.
    return last_codes && spw_codes_cut(spw, *last_codes);
}

namespace {

// Walks frame `frame` of an SPW file as its decoding does, handing each
// pixel it writes below `limit` to `put(offset, colour, shade)`: shade
// kReplace replaces the pixel by the colour, any other (1 to 32) adds the
// colour to the pixel scaled by shade / 32. The decoding, its clipped form and the extent
// share this walk, so that they can never disagree about a pixel.
constexpr std::uint32_t kReplace = 0;

template<class Put>
void walk_spw(Bytes spw, std::uint64_t limit, std::uint32_t frame, Put&& put)
{
    ZeroReader reader(spw);
    reader.seek(20 + 4 * std::uint64_t(frame));
    std::uint64_t start = reader.u32() & ~std::uint32_t(3);
    if (start == 0)
        return;
    reader.seek(start + 20);
    std::uint32_t header = reader.u32();
    if (header < 24)
        return;
    std::uint32_t colours = (header - 24) / 2;
    std::array<std::uint16_t, 256> palette {};
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(colours, 256); ++i)
        palette[i] = reader.u16();

    std::uint64_t pos = start + header;
    std::uint64_t end = spw.size();
    auto whole = [&](std::uint64_t n) { return pos <= end && n <= end - pos; };
    auto word = [&] {
        std::uint16_t w = static_cast<std::uint16_t>(spw[pos] | (spw[pos + 1] << 8));
        pos += 2;
        return w;
    };
    std::uint64_t o = 0;
    while (whole(2)) {
        std::uint16_t c = word();
        if (c == 0x8000)
            return;
        if (c > 0x8000 && c < 0xC000) {
            o += c & 0x7FFF;
            if (o >= limit)
                return;
        } else if (c >= 0xC000) {
            if (!whole(2))
                return;
            std::uint64_t d = word();
            o += std::uint64_t(c & 0x3FFF) * 65536 + d;
            if (o >= limit)
                return;
        } else if (c < 0x4000) {
            for (std::uint32_t i = 0; i < c; ++i) {
                if (!whole(1))
                    return;
                std::uint8_t index = spw[pos++];
                if (o < limit)
                    put(o, palette[index], kReplace);
                ++o;
            }
        } else {
            std::uint32_t n = c & 0x3FFF;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!whole(2))
                    return;
                std::uint8_t index = spw[pos];
                std::uint32_t v = 32 - (spw[pos + 1] & 0x1F);
                pos += 2;
                if (o < limit)
                    put(o, palette[index], v);
                ++o;
            }
        }
    }
}

// The pixels a frame may write into a picture of `out_size` pixels taken
// as width x height.
std::uint64_t spw_limit(std::size_t out_size, std::size_t width, std::size_t height)
{
    std::uint64_t limit = std::min<std::uint64_t>(std::uint64_t(width) * height, out_size);
    if (width != 0 && std::uint64_t(width) * height / width != height)
        limit = out_size;
    return limit;
}

// One pixel of a frame: its colour, or the colour over the pixel beneath
// shaded by the run's value.
void put_spw_pixel(std::span<std::uint16_t> out, std::uint64_t o, std::uint16_t colour, std::uint32_t v)
{
    if (v == kReplace) {
        out[o] = colour;
        return;
    }
    std::uint32_t t = out[o];
    std::uint32_t shaded = ((t & 0x1F) * v >> 5) + ((((t >> 11) * v) << 6 & 0xF800) | ((((t >> 5) & 0x3F) * v) & 0xFC0));
    out[o] = static_cast<std::uint16_t>(colour + shaded);
}

} // namespace

void decode_spw_pixels(Bytes spw, std::span<std::uint16_t> out, std::size_t width, std::size_t height,
    std::uint32_t frame)
{
    walk_spw(spw, spw_limit(out.size(), width, height), frame,
        [&](std::uint64_t o, std::uint16_t colour, std::uint32_t v) { put_spw_pixel(out, o, colour, v); });
}

void decode_spw_rows(Bytes spw, std::span<std::uint16_t> out, std::size_t width, std::size_t height, std::uint32_t frame,
    std::size_t row_first, std::size_t row_end)
{
    std::uint64_t const lo = std::uint64_t(row_first) * width;
    std::uint64_t const hi = std::uint64_t(row_end) * width;
    walk_spw(spw, spw_limit(out.size(), width, height), frame, [&](std::uint64_t o, std::uint16_t colour, std::uint32_t v) {
        if (o >= lo && o < hi)
            put_spw_pixel(out, o, colour, v);
    });
}

SpwExtent spw_frame_extent(Bytes spw, std::size_t out_size, std::size_t width, std::size_t height, std::uint32_t frame)
{
    SpwExtent extent;
    if (width == 0)
        return extent;
    bool any = false;
    std::uint64_t run_first = 0, run_last = 0;
    // Offsets come in runs of neighbours: each run is placed once.
    auto close_run = [&] {
        std::uint64_t const top = run_first / width, bottom = run_last / width;
        std::uint64_t left = run_first % width, right = run_last % width + 1;
        if (top != bottom) {
            left = 0;
            right = width;
        }
        if (extent.row_first == extent.row_end) {
            extent = { top, bottom + 1, left, right };
            return;
        }
        extent.row_first = std::min(extent.row_first, top);
        extent.row_end = std::max(extent.row_end, bottom + 1);
        extent.column_first = std::min(extent.column_first, left);
        extent.column_end = std::max(extent.column_end, right);
    };
    walk_spw(spw, spw_limit(out_size, width, height), frame, [&](std::uint64_t o, std::uint16_t, std::uint32_t) {
        if (any && o == run_last + 1) {
            run_last = o;
            return;
        }
        if (any)
            close_run();
        any = true;
        run_first = run_last = o;
    });
    if (any)
        close_run();
    return extent;
}

void composite_spf_frame(Bytes spw, std::uint32_t frame, std::span<std::uint16_t> out, std::size_t width,
    std::size_t height)
{
    if (spw.size() < 5 || frame >= spw[4])
        return;
    decode_spw_pixels(spw, out, width, height, frame);
}

} // namespace quelvara_data::sprite
