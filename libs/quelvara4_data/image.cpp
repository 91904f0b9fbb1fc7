// The image front end: PNG through libpng with 8-bit normalisation and a
// memory limit, TGA types 2 and 10, and JPEG through our own decoder.
#include "quelvara4_data/image.h"

#include "quelvara4_data/jpeg.h"
#include "quelvara_formats/tga.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace quelvara4_data::image {

namespace {

namespace tga = quelvara_formats::tga;
using Bytes = std::span<const std::uint8_t>;
using Fail = std::unexpected<ImageError>;

Fail fail(Error error) { return Fail(ImageError { error, std::string(message(error)), {} }); }

// ---------------------------------------------------------------------------
// PNG
//
// libpng reports errors by longjmp to the setjmp in decode_png. Everything
// that must survive such a jump lives in PngState on the heap, and no C++
// object with a destructor is created between the setjmp and the last
// libpng call, so the jump skips no destructor.

struct PngState {
    Bytes file;
    std::size_t pos = 0;
    std::string reader_error;   // libpng's description of its failure
    std::optional<Error> own_error; // our failure found between libpng calls
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 0;
    bool done = false;          // the picture was read whole
};

void png_read_from_memory(png_structp png, png_bytep out, std::size_t length)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (length > state->file.size() - state->pos)
        png_error(png, "unexpected end of file");
    std::memcpy(out, state->file.data() + state->pos, length);
    state->pos += length;
}

[[noreturn]] void png_on_error(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->reader_error = text ? text : "unknown error";
    png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) { }

// 16-bit samples are reduced the way ImageMagick reduces the same files:
// colour and grey v become v / 257 rounded down, alpha a becomes
// 255 − (65535 − a) / 257 (its opacity rounded down). libpng's own
// reductions (high byte, or rounding) differ from it by one on half of all
// values.
void png_reduce_16_to_8(png_structp, png_row_infop row, png_bytep data)
{
    if (row->bit_depth != 16)
        return;
    std::size_t channels = row->channels;
    std::size_t samples = std::size_t(row->width) * channels;
    std::size_t alpha = (row->color_type & PNG_COLOR_MASK_ALPHA) ? channels - 1 : channels;
    for (std::size_t i = 0; i < samples; ++i) {
        unsigned v = unsigned(data[2 * i]) << 8 | data[2 * i + 1];
        data[i] = static_cast<png_byte>(i % channels == alpha ? 255 - (65535 - v) / 257 : v / 257);
    }
    row->bit_depth = 8;
    row->pixel_depth = static_cast<png_byte>(8 * row->channels);
    row->rowbytes = samples;
}

// The work between the setjmp and the end; sets `done` on success and
// own_error for a failure of ours.
void png_read_body(png_structp png, png_infop info, PngState& state)
{
    png_set_read_fn(png, &state, png_read_from_memory);
    png_set_chunk_malloc_max(png, kPngMemoryLimit);
    png_read_info(png, info);
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16) {
        png_set_read_user_transform_fn(png, png_reduce_16_to_8);
        png_set_user_transform_info(png, nullptr, 8, 0);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    state.width = png_get_image_width(png, info);
    state.height = png_get_image_height(png, info);
    std::uint64_t line = png_get_rowbytes(png, info);
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY: state.channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: state.channels = 2; break;
    case PNG_COLOR_TYPE_RGB: state.channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: state.channels = 4; break;
    default:
        state.own_error = Error::PngPaletteNotExpanded;
        return;
    }
    // Both factors are below 2^32, so the product fits in 64 bits; it is
    // checked against what this process can address, then against the limit.
    std::uint64_t size = line * state.height;
    if (line != 0 && size / line != state.height) {
        state.own_error = Error::PngTooLarge;
        return;
    }
    if (size > std::numeric_limits<std::size_t>::max()) {
        state.own_error = Error::PngTooLarge;
        return;
    }
    if (size > kPngMemoryLimit) {
        state.own_error = Error::PngMemoryLimit;
        return;
    }
    state.pixels.resize(static_cast<std::size_t>(size));
    state.rows.resize(state.height);
    for (std::uint32_t y = 0; y < state.height; ++y)
        state.rows[y] = state.pixels.data() + y * line;
    png_read_image(png, state.rows.data());
    state.done = true;
}

} // namespace

std::string_view message(Error error)
{
    switch (error) {
    case Error::PngReader: return "PNG: ";
    case Error::PngChunkPastEnd: return "PNG: a chunk runs past the end of the file";
    case Error::PngOutOfMemory: return "PNG: out of memory";
    case Error::PngTooLarge: return "PNG: too large";
    case Error::PngMemoryLimit: return "PNG: memory limit exceeded";
    case Error::PngPaletteNotExpanded: return "PNG: palette not expanded";
    case Error::TgaTruncatedHeader: return "TGA: truncated header";
    case Error::TgaUnsupported: return "TGA: only true-colour types 2 and 10, 24 or 32 bits";
    case Error::TgaTruncated: return "TGA: truncated";
    case Error::Jpeg: return "JPEG: ";
    }
    return "unknown picture error";
}

// True when a chunk before IEND declares more bytes than the file holds
// after its header. libpng allocates and clears a text chunk's whole
// declared length before reading it, so a few hundred bytes declaring a
// 1 GB chunk would cost a gigabyte; such a file is refused before libpng
// sees it. A file cut inside a chunk header is left to libpng.
bool starts_as_png(std::span<const std::uint8_t> file)
{
    return file.size() >= 4 && file[0] == 0x89 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G';
}

bool png_chunk_past_end(std::span<const std::uint8_t> file)
{
    std::size_t pos = 8; // the signature, which libpng checks
    while (pos <= file.size() && file.size() - pos >= 8) {
        std::uint64_t length = std::uint64_t(file[pos]) << 24 | std::uint64_t(file[pos + 1]) << 16
            | std::uint64_t(file[pos + 2]) << 8 | file[pos + 3];
        if (length + 12 > file.size() - pos)
            return true;
        if (std::memcmp(file.data() + pos + 4, "IEND", 4) == 0)
            return false;
        pos += static_cast<std::size_t>(length) + 12;
    }
    return false;
}

std::expected<Image, ImageError> decode_png(std::span<const std::uint8_t> file)
{
    if (png_chunk_past_end(file))
        return fail(Error::PngChunkPastEnd);
    auto state = std::make_unique<PngState>();
    state->file = file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), png_on_error, png_on_warning);
    if (!png)
        return fail(Error::PngOutOfMemory);
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(Error::PngOutOfMemory);
    }
    if (setjmp(png_jmpbuf(png)) == 0)
        png_read_body(png, info, *state);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!state->reader_error.empty())
        return Fail(ImageError { Error::PngReader, "PNG: " + state->reader_error, {} });
    if (!state->done)
        return fail(state->own_error.value_or(Error::PngReader));
    Image image;
    image.pixels = std::move(state->pixels);
    image.width = state->width;
    image.height = state->height;
    image.channels = state->channels;
    return image;
}

std::expected<Image, ImageError> decode_tga(std::span<const std::uint8_t> file)
{
    auto header = tga::Header::read(file);
    if (!header)
        return fail(Error::TgaTruncatedHeader);
    std::uint8_t const type = header->image_type;
    std::uint8_t const depth = header->depth;
    if (header->colour_map_type != 0 || (type != tga::kTrueColour && type != tga::kTrueColourRle) || (depth != 24 && depth != 32))
        return fail(Error::TgaUnsupported);

    Image image;
    image.width = header->width;
    image.height = header->height;
    image.channels = 4;
    if (image.width == 0 || image.height == 0)
        return image;
    // File pixels in file order, b bytes each.
    auto data = tga::unpack(file, *header);
    if (!data)
        return fail(Error::TgaTruncated);

    std::size_t const width = image.width;
    std::size_t const height = image.height;
    std::size_t const b = header->bytes_per_pixel();
    image.pixels.resize(width * height * 4);
    bool const top_left = header->top_row_first();
    for (std::size_t y = 0; y < height; ++y) {
        std::size_t file_line = top_left ? y : height - 1 - y;
        std::uint8_t const* src = data->data() + file_line * width * b;
        std::uint8_t* dst = image.pixels.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, src += b, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = b == 4 ? src[3] : 255;
        }
    }
    return image;
}

std::expected<Image, ImageError> decode_jpeg(std::span<const std::uint8_t> file)
{
    auto decoded = jpeg::decode(file);
    if (!decoded)
        return Fail(ImageError { Error::Jpeg, std::string(jpeg::message(decoded.error())), decoded.error() });
    Image image;
    image.pixels = std::move(decoded->pixels);
    image.width = decoded->width;
    image.height = decoded->height;
    image.channels = decoded->components;
    return image;
}

} // namespace quelvara4_data::image
