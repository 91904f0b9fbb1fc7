// Walking a PE image's resource directory to its first icon and decoding the
// icon's bitmap (1, 4, 8, 24 or 32 bits a pixel, with its AND mask).
#include "quelvara_data/exe_icon.h"

#include "quelvara_formats/pe.h"

namespace quelvara_data {

using quelvara_base::Bytes;
using quelvara_base::range_fits;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

namespace {

// Finds the first icon in a PE32 image and returns it as top-down RGBA pixels. exe_icon asks
// resource_root for the start of the resource directory, takes three steps through it with
// first_resource, and maps the data entry it reaches to a file offset with rva_to_offset. It then
// checks the bitmap's header and sizes before it converts the pixels. A failed check at any stage
// gives no icon, never a partial one.
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint32_t kIconType = 3;
// Set in an entry's offset when it leads to another directory, clear when it leads to a data
// entry.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

// The resource root's file offset, after the optional header's checks.
std::optional<std::uint64_t> resource_root(Bytes image)
{
    auto p = quelvara_formats::pe::header_offset(image);
    if (!p || !range_fits(image.size(), *p, 140))
        return std::nullopt;
    // The optional header follows the 4-byte signature and the 20-byte file header. Only PE32
    // passes, because in PE32+ the data directories start 16 bytes later and the read at 136 would
    // hit another field.
    if (read_u16le(image, *p + 24) != kPe32Magic)
        return std::nullopt;
    std::uint32_t const rva = *read_u32le(image, *p + 136);
    // Zero means the image has no resource directory.
    if (rva == 0)
        return std::nullopt;
    return rva_to_offset(image, rva);
}

} // namespace

std::optional<std::uint64_t> rva_to_offset(Bytes image, std::uint32_t rva)
{
    auto offset = quelvara_formats::pe::file_offset(image, rva);
    if (!offset)
        return std::nullopt;
    return *offset;
}

std::optional<std::vector<ResourceEntry>> resource_entries(Bytes image, std::uint64_t dir)
{
    if (!range_fits(image.size(), dir, 16))
        return std::nullopt;
    // Named entries and numbered entries are counted separately but stored in one run. With 2 and
    // 3 of them, 5 entries take 40 bytes after the 16-byte header.
    std::uint64_t const count = std::uint64_t(*read_u16le(image, dir + 12)) + *read_u16le(image, dir + 14);
    if (!range_fits(image.size(), dir + 16, count * 8))
        return std::nullopt;
    std::vector<ResourceEntry> out;
    out.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t const at = dir + 16 + 8 * i;
        out.push_back({ *read_u32le(image, at), *read_u32le(image, at + 4) });
    }
    return out;
}

std::optional<ResourceEntry> first_resource(Bytes image, std::uint64_t dir, std::optional<std::uint32_t> id)
{
    auto entries = resource_entries(image, dir);
    if (!entries)
        return std::nullopt;
    // Without an id the first entry wins, whatever it is called.
    for (auto const& e : *entries) {
        if (!id || e.name_or_id == *id)
            return e;
    }
    return std::nullopt;
}

std::optional<Icon> exe_icon(Bytes image)
{
    auto root = resource_root(image);
    if (!root)
        return std::nullopt;
    // Type, name, then language: three fixed steps, so a directory that
    // points back at itself cannot keep the walk going.
    auto type = first_resource(image, *root, kIconType);
    if (!type)
        return std::nullopt;
    // Offsets in the directory count from the resource root, not from the current directory, and
    // the flag bit must be cleared first: 0x80000030 leads to root + 0x30.
    auto name = first_resource(image, *root + (type->offset & ~kSubdirectoryBit));
    if (!name)
        return std::nullopt;
    auto language = first_resource(image, *root + (name->offset & ~kSubdirectoryBit));
    // The third level has to end in a data entry, so a further subdirectory is refused.
    if (!language || (language->offset & kSubdirectoryBit))
        return std::nullopt;
    std::uint64_t const data_entry = *root + language->offset;
    if (!range_fits(image.size(), data_entry, 8))
        return std::nullopt;
    // Unlike the directory offsets, this field is an RVA and has to be mapped through the
    // sections.
    auto data_at = rva_to_offset(image, *read_u32le(image, data_entry));
    std::uint32_t const data_size = *read_u32le(image, data_entry + 4);
    if (!data_at || !range_fits(image.size(), *data_at, data_size) || data_size < 16)
        return std::nullopt;
    Bytes const data = image.subspan(*data_at, data_size);

    // The bitmap header of an icon image: its height covers the colour rows
    // and the mask rows.
    auto header_size = read_u32le(data, 0);
    auto width = quelvara_base::read_i32le(data, 4);
    auto stored_height = quelvara_base::read_i32le(data, 8);
    auto bits = read_u16le(data, 14);
    // Only a positive height is accepted. It has no upper limit here; the range check on the
    // colour rows bounds it.
    if (!header_size || *header_size < 40 || !width || *width < 1 || *width > 256 || !stored_height
        || *stored_height < 1 || !bits || *bits > 32)
        return std::nullopt;
    std::uint32_t const b = *bits;
    std::uint64_t palette_count = 0;
    if (b == 1 || b == 4 || b == 8) {
        if (data.size() < 36)
            return std::nullopt;
        palette_count = *read_u32le(data, 32);
        // A stored count of 0 stands for the full palette, 16 colours at 4 bits.
        if (palette_count == 0)
            palette_count = 1u << b;
    } else if (b != 24 && b != 32) {
        return std::nullopt;
    }
    std::uint64_t const w = std::uint64_t(*width);
    // A stored height of 64 means a picture 32 rows high; a stored height of 1 halves to 0 and is
    // refused.
    std::uint64_t const h = std::uint64_t(*stored_height) / 2;
    if (h == 0)
        return std::nullopt;
    std::uint64_t const palette_at = *header_size;
    if (!range_fits(data.size(), palette_at, palette_count * 4))
        return std::nullopt;
    // Rows are padded to a multiple of 4 bytes. At width 5 and 24 bits, 15 bytes become (120 + 31)
    // / 8 = 18, rounded down to 16.
    std::uint64_t const colour_row = ((w * b + 31) / 8) & ~std::uint64_t(3);
    std::uint64_t const mask_row = ((w + 31) / 8) & ~std::uint64_t(3);
    std::uint64_t const colour_at = palette_at + palette_count * 4;
    std::uint64_t const mask_at = colour_at + colour_row * h;
    // Every byte read is checked here, before the picture is allocated.
    if (!range_fits(data.size(), colour_at, colour_row * h))
        return std::nullopt;
    // 32-bit icons carry their own alpha, so their mask is neither read nor required.
    bool const uses_mask = b != 32;
    if (uses_mask && !range_fits(data.size(), mask_at, mask_row * h))
        return std::nullopt;

    Icon icon;
    icon.width = static_cast<std::uint32_t>(w);
    icon.height = static_cast<std::uint32_t>(h);
    icon.rgba.resize(w * h * 4);
    for (std::uint64_t y = 0; y < h; ++y) {
        // Rows are stored bottom first: with h = 32, output row 0 comes from stored row 31.
        std::uint64_t const stored_row = h - 1 - y;
        Bytes const colours = data.subspan(colour_at + stored_row * colour_row, colour_row);
        Bytes const mask = uses_mask ? data.subspan(mask_at + stored_row * mask_row, mask_row) : Bytes {};
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint8_t* out = &icon.rgba[(y * w + x) * 4];
            // A set mask bit makes the pixel transparent. The leftmost pixel is the highest bit,
            // so x = 9 is bit 6 of byte 1.
            std::uint8_t const mask_alpha = uses_mask && ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
            if (b == 32) {
                // Stored as blue, green, red, alpha, so the first and third bytes change places.
                out[0] = colours[x * 4 + 2];
                out[1] = colours[x * 4 + 1];
                out[2] = colours[x * 4 + 0];
                out[3] = colours[x * 4 + 3];
            } else if (b == 24) {
                out[0] = colours[x * 3 + 2];
                out[1] = colours[x * 3 + 1];
                out[2] = colours[x * 3 + 0];
                out[3] = mask_alpha;
            } else {
                std::uint64_t const bit = x * b;
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12, so
                // byte 1 is shifted by 0 and gives its low half.
                std::uint32_t const shift = 8 - b - std::uint32_t(bit % 8);
                std::uint32_t const index = (colours[bit / 8] >> shift) & ((1u << b) - 1);
                // An index past the palette's count reads the bytes that
                // follow it, still inside the icon's data.
                std::uint64_t const entry = palette_at + std::uint64_t(index) * 4;
                if (!range_fits(data.size(), entry, 4))
                    return std::nullopt;
                out[0] = data[entry + 2];
                out[1] = data[entry + 1];
                out[2] = data[entry + 0];
                out[3] = mask_alpha;
            }
        }
    }
    return icon;
}

} // namespace quelvara_data
