// Image front end: PNG and TGA against ImageMagick's RGBA output on files
// made by ImageMagick and netpbm, TGA edge cases, hostile headers.
#include "quelvara4_data/image.h"

#include "pnm_support.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace image_test {

namespace {

using namespace quelvara4_data::image;
namespace jpeg = quelvara4_data::jpeg;
using quelvara_testing::run;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Sources and the oracle

// A PAM with alpha (8 or 16 bits a sample) so that converted files carry
// real transparency and real 16-bit values.
Bytes make_pam_rgba(std::uint32_t w, std::uint32_t h, bool sixteen)
{
    std::string header = fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL {}\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h, sixteen ? 65535 : 255);
    Bytes out(header.begin(), header.end());
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Red ramps from 0 to 65535 across the picture and green does so down it, so both
            // sides must be at least 2 to avoid dividing by zero. Blue is the top half of a
            // product that wraps at 32 bits. Alpha is 0 where x + y is a multiple of 5, and
            // elsewhere starts at 20000 and grows with x, reaching 58620 at x = 28 of 29.
            std::uint32_t v[4] = { (x * 65535) / (w - 1), (y * 65535) / (h - 1), ((x * 7919 + y * 104729) * 2654435761u) >> 16,
                ((x + y) % 5 == 0) ? 0u : (x * 40000) / w + 20000 };
            for (auto s : v) {
                s &= 0xFFFF;
                // 16-bit samples go out high byte first, as PAM wants. The 8-bit form keeps just
                // the high byte, so an alpha of 20000 (0x4E20) becomes 0x4E, or 78.
                if (sixteen) {
                    out.push_back(static_cast<std::uint8_t>(s >> 8));
                    out.push_back(static_cast<std::uint8_t>(s));
                } else {
                    out.push_back(static_cast<std::uint8_t>(s >> 8));
                }
            }
        }
    }
    return out;
}

// ImageMagick's RGBA bytes of a file. Its TGA reader keeps the lines in
// file order and only records the origin, so TGA files are read with
// -auto-orient, which applies it.
Bytes magick_rgba(std::string const& path, char const* options = "")
{
    // The raw rgba: format has no header, so the result can be compared byte for byte, and -depth
    // 8 brings 16-bit sources down to one byte a sample. The options stand after the input name so
    // that they act on the picture already read.
    auto out = path + ".rgba";
    auto r = run(fmt::format("convert {} {} -depth 8 rgba:{} 2>&1", shell_quote(path), options, shell_quote(out)));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return quelvara_testing::read_file(out);
}

// Brings a decoded picture to the four-channel layout of magick_rgba. Grey is copied into red,
// green and blue, and a picture without alpha gets 255. A channel count outside 1 to 3 is read as
// 4.
Bytes as_rgba(Image const& image)
{
    Bytes out;
    out.reserve(std::size_t(image.width) * image.height * 4);
    // The product is formed in size_t so that it can't wrap at 32 bits on a 64-bit build.
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i) {
        std::uint8_t const* p = image.pixels.data() + i * image.channels;
        switch (image.channels) {
        case 1: out.insert(out.end(), { p[0], p[0], p[0], 255 }); break;
        case 2: out.insert(out.end(), { p[0], p[0], p[0], p[1] }); break;
        case 3: out.insert(out.end(), { p[0], p[1], p[2], 255 }); break;
        default: out.insert(out.end(), { p[0], p[1], p[2], p[3] }); break;
        }
    }
    return out;
}

// The size check guards the indexing below. As an ASSERT in a helper it returns from here alone,
// and the calling test goes on to its next case.
void expect_rgba_equal(Bytes const& ours, Bytes const& theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The order of the conditions matters: every differing byte is counted, but just the first
        // five are printed. Byte 10, for example, is the blue of pixel 2.
        if (ours[i] != theirs[i] && ++mismatches <= 5)
            ADD_FAILURE() << "byte " << i << " (pixel " << i / 4 << "): ours " << int(ours[i]) << ", ImageMagick " << int(theirs[i]);
    }
    EXPECT_EQ(mismatches, 0u);
}

// Holds paths, not contents. The directory passed to write_sources has to outlast their use.
struct Sources {
    std::string ppm, pgm, pam, pam16;
};

// The odd widths leave packed PNG lines ending inside a byte: 37 pixels at 1 bit take 5 bytes with
// 3 bits unused, and at 4 bits take 19 bytes with half of the last unused. The PGM is made from
// the PPM, so the PPM has to be written first.
Sources write_sources(TempDir const& dir)
{
    Sources s { (dir / "src.ppm").string(), (dir / "src.pgm").string(), (dir / "src.pam").string(), (dir / "src16.pam").string() };
    quelvara_testing::write_file(s.ppm, quelvara4_data_test::make_ppm(37, 23, 5));
    quelvara_testing::write_file(s.pam, make_pam_rgba(29, 17, false));
    quelvara_testing::write_file(s.pam16, make_pam_rgba(29, 17, true));
    auto r = run(fmt::format("ppmtopgm {} > {}", shell_quote(s.ppm), shell_quote(s.pgm)));
    EXPECT_EQ(r.exit_code, 0);
    return s;
}

// ---------------------------------------------------------------------------
// PNG

struct PngCase {
    char const* name;
    char const* command; // {src}, {pgm}, {pam}, {pam16} and {out} are filled in
    int colour_type;     // IHDR colour type the file must have
    int bit_depth;       // IHDR bit depth
    bool interlaced;
    // The count follows transparency as well as colour type: a palette gives 3, or 4 with tRNS,
    // and grey gives 1, or 2 with tRNS. Bit depth doesn't change it, since each sample comes out
    // as 8 bits.
    std::uint8_t channels; // what we give
};

// Besides the file names, {colour} and {grey} are filled in, with the value of a pixel from the
// source. The commands are run by a shell, so pipes and redirections work.
constexpr PngCase kPngCases[] = {
    { "rgb8", "convert {src} PNG24:{out}", 2, 8, false, 3 },
    { "rgba8", "convert {pam} PNG32:{out}", 6, 8, false, 4 },
    { "rgb16", "convert {pam16} -alpha off PNG48:{out}", 2, 16, false, 3 },
    { "rgba16", "convert {pam16} PNG64:{out}", 6, 16, false, 4 },
    { "palette", "convert {src} -colors 16 PNG8:{out}", 3, 8, false, 3 },
    { "palette_trns", "convert {pam} -colors 32 PNG8:{out}", 3, 8, false, 4 },
    { "grey8", "pnmtopng {pgm} > {out}", 0, 8, false, 1 },
    { "grey1", "pgmtopbm {pgm} | pnmtopng > {out}", 0, 1, false, 1 },
    { "grey4", "pnmdepth 15 {pgm} | pnmtopng > {out}", 0, 4, false, 1 },
    { "grey_trns", "pnmtopng -transparent =rgb:{grey}/{grey}/{grey} {pgm} > {out}", 0, 8, false, 2 },
    { "grey_alpha16", "convert {pam16} -colorspace gray -define png:color-type=4 -define png:bit-depth=16 {out}", 4, 16, false, 2 },
    { "rgb_trns", "pnmtopng -transparent =rgb:{colour} {src} > {out}", 2, 8, false, 4 },
    { "interlaced_rgb", "pnmtopng -interlace {src} > {out}", 2, 8, true, 3 },
    { "interlaced_rgba16", "convert {pam16} -interlace PNG PNG64:{out}", 6, 16, true, 4 },
    { "interlaced_palette4", "pnmquant 7 {src} | pnmtopng -interlace > {out}", 3, 4, true, 3 },
    { "palette2", "pnmquant 4 {src} | pnmtopng > {out}", 3, 2, false, 3 },
};

TEST(quelvara4_data_image_oracle, PngMatchesImageMagick)
{
    QUELVARA_REQUIRE_TOOL("convert");
    QUELVARA_REQUIRE_TOOL("pnmtopng");
    TempDir dir;
    auto src = write_sources(dir);
    // A colour and a grey level that occur in the sources, for tRNS.
    auto ppm = quelvara4_data_test::parse_pnm(quelvara_testing::read_file(src.ppm));
    auto pgm = quelvara4_data_test::parse_pnm(quelvara_testing::read_file(src.pgm));
    ASSERT_TRUE(ppm && pgm);
    // Two hex digits for each component make the form that -transparent takes: a pixel of 255, 0,
    // 16 gives ff/00/10. Taking the first pixel ensures that at least one pixel of the source has
    // the transparent colour.
    std::string colour = fmt::format("{:02x}/{:02x}/{:02x}", ppm->pixels[0], ppm->pixels[1], ppm->pixels[2]);
    std::string grey = fmt::format("{:02x}", pgm->pixels[0]);
    for (auto const& c : kPngCases) {
        SCOPED_TRACE(c.name);
        auto out = (dir / (std::string(c.name) + ".png")).string();
        std::string command = c.command;
        auto fill = [&](std::string const& key, std::string const& value) {
            // Repeats until the key is gone, because grey_trns uses {grey} three times. A value
            // that contained its own key would make this loop endless.
            for (std::size_t at; (at = command.find(key)) != std::string::npos;)
                command.replace(at, key.size(), value);
        };
        fill("{src}", shell_quote(src.ppm));
        fill("{pgm}", shell_quote(src.pgm));
        fill("{pam}", shell_quote(src.pam));
        fill("{pam16}", shell_quote(src.pam16));
        fill("{out}", shell_quote(out));
        fill("{colour}", colour);
        fill("{grey}", grey);
        // The parentheses make 2>&1 cover each stage of a pipeline. Without them, the messages of
        // a command ending in "> {out}" would be written into the picture file.
        auto r = run("( " + command + " ) 2>&1");
        ASSERT_EQ(r.exit_code, 0) << command << "\n" << r.out;
        auto file = quelvara_testing::read_file(out);
        // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13
        // and CRC 4. The IHDR data starts at byte 16, which puts bit depth at 24, colour type at
        // 25 and interlace at 28. Checking them shows that the tool really made the kind of file
        // the row is meant to cover.
        ASSERT_GT(file.size(), 33u);
        EXPECT_EQ(file[24], c.bit_depth) << "bit depth of the made file";
        EXPECT_EQ(file[25], c.colour_type) << "colour type of the made file";
        EXPECT_EQ(file[28], c.interlaced ? 1 : 0) << "interlace of the made file";
        auto image = decode_png(file);
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->channels, c.channels);
        EXPECT_EQ(image->pixels.size(), std::size_t(image->width) * image->height * image->channels);
        expect_rgba_equal(as_rgba(*image), magick_rgba(out));
    }
}

// The CRC that PNG chunks use, computed bit by bit from `from` to the end of the buffer. It
// therefore has to run before the CRC itself is appended.
std::uint32_t crc32(Bytes const& data, std::size_t from)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied just when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends one chunk with big-endian numbers. The length counts the data alone, while the CRC
// covers type and data, which is why `start` is taken after the length is written. `type` must
// have at least four characters.
void put_chunk(Bytes& out, char const* type, Bytes const& data)
{
    auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    be32(static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(crc32(out, start));
}

// A PNG whose header claims the given size; its IDAT is not real data.
Bytes png_header_only(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colour_type)
{
    Bytes out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    Bytes ihdr { static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
        static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16),
        static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h), depth, colour_type, 0, 0, 0 };
    // With the 8-byte signature, IHDR takes 25 bytes, IDAT 16 and IEND 12, so the file is 61 bytes
    // whatever size it claims. The tests below rely on these positions.
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", { 0x78, 0x9C, 0x03, 0x00 });
    put_chunk(out, "IEND", {});
    return out;
}

TEST(quelvara4_data_image, PngAboveTheMemoryLimitIsRefusedBeforeDecoding)
{
    struct Case {
        char const* name;
        Bytes file;
    };
    // At 8 bits a sample the pictures would need 256 MB for 8000 × 8000 × 4, about 2.1 GB for the
    // single grey column and 400 MB for 1000000 × 100 × 4.
    Case const cases[] = {
        { "rgba_8000_square", png_header_only(8000, 8000, 8, 6) },
        { "rgb16_over_limit", png_header_only(5000, 5000, 16, 2) }, // 75 MB once scaled to 8 bits
        { "grey_huge_height", png_header_only(1, 0x7FFFFFFF, 8, 0) },
        { "rgba_max_width", png_header_only(1000000, 100, 8, 6) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode_png(c.file);
        ASSERT_FALSE(image);
        EXPECT_TRUE(image.error().message.starts_with("PNG: ")) << image.error().message;
        EXPECT_NE(image.error().error, Error::TgaTruncated);
    }
    // Just the first case is held to the memory limit's own code and text. The others may be
    // refused on different grounds, as long as the message starts with "PNG: ".
    EXPECT_EQ(decode_png(cases[0].file).error().error, Error::PngMemoryLimit);
    EXPECT_EQ(decode_png(cases[0].file).error().message, "PNG: memory limit exceeded");
}

TEST(quelvara4_data_image, PngFailuresCarryTheReadersDescription)
{
    Bytes not_png = { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 };
    auto image = decode_png(not_png);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().error, Error::PngReader);
    EXPECT_TRUE(image.error().message.starts_with("PNG: ")) << image.error().message;
    // "PNG: " is five characters, so there must be text after it.
    EXPECT_GT(image.error().message.size(), 5u);

    auto bad_crc = png_header_only(4, 4, 8, 2);
    // The IHDR CRC takes bytes 29 to 32: 8 of signature, 4 of length, 4 of type and 13 of data
    // come before it.
    bad_crc[29] ^= 0xFF; // inside the IHDR CRC
    image = decode_png(bad_crc);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().error, Error::PngReader);
    EXPECT_TRUE(image.error().message.starts_with("PNG: ")) << image.error().message;

    // An empty input has to give an error too.
    EXPECT_FALSE(decode_png({}));
}

TEST(quelvara4_data_image, PngChunkLongerThanTheFileIsRefusedBeforeLibpng)
{
    // A valid picture with, before its data, a text chunk whose header
    // declares 1 GB: libpng would allocate and clear all of it.
    Bytes file = png_header_only(4, 4, 8, 2);
    // The length 0x3C000000 is 1006632960 bytes, while three bytes of data follow the type. The
    // chunk has no CRC of its own.
    Bytes const huge_text = { 0x3C, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'k', 0, 'v' };
    file.insert(file.begin() + 33, huge_text.begin(), huge_text.end()); // after IHDR
    auto image = decode_png(file);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().error, Error::PngChunkPastEnd);
    EXPECT_EQ(image.error().message, "PNG: a chunk runs past the end of the file");

    // The same check with a length that fits 4 bytes short, and past IEND
    // trailing bytes are not chunks.
    Bytes cut = png_header_only(4, 4, 8, 2);
    // IEND starts at byte 49 and needs 12 bytes, up to 61. The cut file has 57, so its last chunk
    // reaches 4 bytes too far even though its declared length is 0.
    cut.resize(cut.size() - 4); // inside the IEND CRC
    EXPECT_EQ(decode_png(cut).error().message, "PNG: a chunk runs past the end of the file");
    Bytes trailing = png_header_only(4, 4, 8, 2);
    // Read as a chunk header, these bytes would declare a length of 0xFFFFFFFF and set off the
    // error, so the walk over the chunks must stop at IEND.
    trailing.insert(trailing.end(), { 0xFF, 0xFF, 0xFF, 0xFF, 'j', 'u', 'n', 'k' });
    auto read = decode_png(trailing);
    // The image data isn't real, so decoding may well fail. What counts is that it doesn't fail
    // with this message.
    EXPECT_NE(read ? std::string() : read.error().message, "PNG: a chunk runs past the end of the file");
}

TEST(quelvara4_data_image_oracle, EveryTruncatedPngFailsCleanly)
{
    QUELVARA_REQUIRE_TOOL("pnmtopng");
    TempDir dir;
    auto src = write_sources(dir);
    auto out = (dir / "cut.png").string();
    ASSERT_EQ(run(fmt::format("pnmtopng -interlace {} > {}", shell_quote(src.ppm), shell_quote(out))).exit_code, 0);
    auto file = quelvara_testing::read_file(out);
    // The whole file must decode first, or the failures below would say nothing about the cuts.
    ASSERT_TRUE(decode_png(file));
    // Cut anywhere before the image data ends: an error, never a crash.
    // (The IEND chunk and the end of the last IDAT's CRC may go missing
    // without harm to the picture, so the last 20 bytes are left out.)
    for (std::size_t n = 0; n + 20 < file.size(); ++n) {
        // The span covers the first n bytes without copying. It starts at 0, so the empty file and
        // cuts inside the signature and IHDR are tried too.
        auto image = decode_png(std::span(file).first(n));
        ASSERT_FALSE(image) << n;
        EXPECT_TRUE(image.error().message.starts_with("PNG: "));
    }
}

// ---------------------------------------------------------------------------
// TGA

struct TgaCase {
    char const* name;
    // Holds one of {src} and {pam}, and one {out}. Each is replaced once, unlike in the PNG
    // commands.
    char const* command;
    std::uint8_t type, depth;
    // Expected state of bit 0x20 in the descriptor byte: set when the first line in the file is
    // the top one.
    bool top_left;
};

constexpr TgaCase kTgaCases[] = {
    { "type2_24_bottom", "convert {src} -compress None {out}", 2, 24, false },
    { "type2_24_top", "convert {src} -compress None -orient TopLeft {out}", 2, 24, true },
    { "type10_24_bottom", "convert {src} -compress RLE {out}", 10, 24, false },
    { "type10_24_top", "convert {src} -compress RLE -orient TopLeft {out}", 10, 24, true },
    { "type2_32_bottom", "convert {pam} -compress None {out}", 2, 32, false },
    { "type2_32_top", "convert {pam} -compress None -orient TopLeft {out}", 2, 32, true },
    { "type10_32_bottom", "convert {pam} -compress RLE {out}", 10, 32, false },
    { "type10_32_top", "convert {pam} -compress RLE -orient TopLeft {out}", 10, 32, true },
    { "netpbm_type2_with_id", "ppmtotga -rgb -norle {src} > {out}", 2, 24, false },
    { "netpbm_type10_with_id", "ppmtotga -rgb {src} > {out}", 10, 24, false },
};

TEST(quelvara4_data_image_oracle, TgaMatchesImageMagick)
{
    QUELVARA_REQUIRE_TOOL("convert");
    QUELVARA_REQUIRE_TOOL("ppmtotga");
    TempDir dir;
    auto src = write_sources(dir);
    for (auto const& c : kTgaCases) {
        SCOPED_TRACE(c.name);
        auto out = (dir / (std::string(c.name) + ".tga")).string();
        std::string command = c.command;
        // Both source keys are 5 characters long, so one length serves either. The arguments are
        // worked out before the text changes, so both searches see the same command.
        command.replace(command.find("{src}") != std::string::npos ? command.find("{src}") : command.find("{pam}"), 5,
            shell_quote(command.find("{src}") != std::string::npos ? src.ppm : src.pam));
        command.replace(command.find("{out}"), 5, shell_quote(out));
        auto r = run("( " + command + " ) 2>&1");
        ASSERT_EQ(r.exit_code, 0) << command << "\n" << r.out;
        auto file = quelvara_testing::read_file(out);
        ASSERT_GE(file.size(), 18u);
        // The TGA header keeps the image type at byte 2, the bits a pixel at 16 and the descriptor
        // at 17. As with PNG, this confirms what the tool wrote before the decoder is judged.
        EXPECT_EQ(file[2], c.type);
        EXPECT_EQ(file[16], c.depth);
        EXPECT_EQ((file[17] & 0x20) != 0, c.top_left);
        auto image = decode_tga(file);
        ASSERT_TRUE(image) << image.error().message;
        // 24-bit files also come out with four channels, so the pixels are compared below without
        // going through as_rgba.
        EXPECT_EQ(image->channels, 4);
        expect_rgba_equal(image->pixels, magick_rgba(out, "-auto-orient"));
    }
}

// A TGA with the given header fields followed by `data`.
Bytes tga(std::uint8_t type, std::uint16_t w, std::uint16_t h, std::uint8_t depth, std::uint8_t descriptor, Bytes const& data,
    std::uint8_t colour_map = 0, Bytes const& id = {})
{
    // Header bytes that aren't set below, 3 to 11, stay zero. Width and height are stored low byte
    // first, so 300 becomes 0x2C, 0x01. The id's length must fit one byte.
    Bytes out(18 + id.size() + data.size(), 0);
    out[0] = static_cast<std::uint8_t>(id.size());
    out[1] = colour_map;
    out[2] = type;
    out[12] = static_cast<std::uint8_t>(w);
    out[13] = static_cast<std::uint8_t>(w >> 8);
    out[14] = static_cast<std::uint8_t>(h);
    out[15] = static_cast<std::uint8_t>(h >> 8);
    out[16] = depth;
    out[17] = descriptor;
    std::copy(id.begin(), id.end(), out.begin() + 18);
    std::copy(data.begin(), data.end(), out.begin() + 18 + static_cast<std::ptrdiff_t>(id.size()));
    return out;
}

TEST(quelvara4_data_image, TgaOriginsAndAlpha)
{
    // Two lines of one pixel: file line 0 is blue, line 1 is red (B, G, R).
    Bytes const lines { 255, 0, 0, 0, 0, 255 };
    auto bottom = decode_tga(tga(2, 1, 2, 24, 0x00, lines));
    ASSERT_TRUE(bottom);
    // With descriptor 0 the file starts at the bottom line, so the red line comes out first.
    EXPECT_EQ(bottom->pixels, (Bytes { 255, 0, 0, 255, 0, 0, 255, 255 }));
    // The same lines with the top-left bit set keep their order. The two id bytes must be skipped,
    // or the colours would shift.
    auto top = decode_tga(tga(2, 1, 2, 24, 0x20, lines, 0, { 'i', 'd' }));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->pixels, (Bytes { 0, 0, 255, 255, 255, 0, 0, 255 }));
    // 0x28 is the top-left bit with 8 alpha bits. B, G, R, A of 1, 2, 3, 4 becomes 3, 2, 1, 4.
    auto alpha = decode_tga(tga(2, 1, 1, 32, 0x28, { 1, 2, 3, 4 }));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->pixels, (Bytes { 3, 2, 1, 4 }));
}

TEST(quelvara4_data_image, TgaRunLengthPackets)
{
    // A run of 3 then 2 literals, across the line end of a 2×2 picture; the
    // run's surplus beyond the last pixel is dropped.
    auto image = decode_tga(tga(10, 2, 2, 24, 0x20, { 0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9 }));
    ASSERT_TRUE(image) << image.error().message;
    // A packet's low 7 bits hold its count less one, and the high bit marks a run: 0x82 repeats
    // one pixel 3 times, and 0x01 brings 2 literals. Four pixels fill the picture, so the literal
    // 7, 8, 9 is left out.
    EXPECT_EQ(image->pixels, (Bytes { 3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255 }));
    // 0xFF is a run of 128 pixels, of which two are kept, giving 8 bytes.
    auto surplus = decode_tga(tga(10, 2, 1, 24, 0x20, { 0xFF, 1, 2, 3 }));
    ASSERT_TRUE(surplus);
    EXPECT_EQ(surplus->pixels.size(), 8u);
    // The run gives 3 of the 4 pixels and the data then ends, which is an error and not a partly
    // filled picture.
    auto short_by_one = decode_tga(tga(10, 2, 2, 24, 0x20, { 0x82, 1, 2, 3 }));
    ASSERT_FALSE(short_by_one);
    EXPECT_EQ(short_by_one.error().error, Error::TgaTruncated);
    EXPECT_EQ(short_by_one.error().message, "TGA: truncated");
}

TEST(quelvara4_data_image, TgaErrorsAndEmptyPictures)
{
    struct Case {
        char const* name;
        Bytes file;
        Error error;
    };
    // The short cases miss by little: type2_short has 11 of the 12 bytes that 2 × 2 × 3 needs, and
    // in id_past_end the id uses up both bytes, leaving none for the pixel. The last two claim
    // about 17 GB.
    Case const cases[] = {
        { "short_header", Bytes(17, 0), Error::TgaTruncatedHeader },
        { "colour_mapped", tga(1, 1, 1, 8, 0, { 0 }, 1), Error::TgaUnsupported },
        { "colour_map_on_true_colour", tga(2, 1, 1, 24, 0, { 0, 0, 0 }, 1), Error::TgaUnsupported },
        { "grey", tga(3, 1, 1, 8, 0, { 0 }), Error::TgaUnsupported },
        { "rle_mapped", tga(9, 1, 1, 8, 0, { 0 }), Error::TgaUnsupported },
        { "rle_grey", tga(11, 1, 1, 8, 0, { 0 }), Error::TgaUnsupported },
        { "sixteen_bits", tga(2, 1, 1, 16, 0, { 0, 0 }), Error::TgaUnsupported },
        { "type2_short", tga(2, 2, 2, 24, 0, Bytes(11, 0)), Error::TgaTruncated },
        { "id_past_end", tga(2, 1, 1, 24, 0, {}, 0, { 1, 2 }), Error::TgaTruncated },
        { "rle_no_packet", tga(10, 1, 1, 24, 0, {}), Error::TgaTruncated },
        { "rle_cut_in_run", tga(10, 1, 1, 24, 0, { 0x80, 1, 2 }), Error::TgaTruncated },
        { "rle_cut_in_literals", tga(10, 2, 1, 24, 0, { 0x01, 1, 2, 3, 4 }), Error::TgaTruncated },
        // Hostile: 65535 × 65535 × 4 bytes asked for by a few bytes of data.
        { "rle_huge_header", tga(10, 65535, 65535, 32, 0, { 0xFF, 1, 2, 3, 4 }), Error::TgaTruncated },
        { "raw_huge_header", tga(2, 65535, 65535, 32, 0, { 1, 2, 3, 4 }), Error::TgaTruncated },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode_tga(c.file);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().error, c.error);
        // The expected text comes from the library's own message(), so this checks that code and
        // text belong together, not the wording.
        EXPECT_EQ(image.error().message, message(c.error));
    }
    // A width of 0 needs no pixels, so missing data isn't an error here, while rle_no_packet above
    // fails with one pixel due. The header's height is kept.
    auto empty = decode_tga(tga(10, 0, 7, 24, 0, {}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width, 0u);
    EXPECT_EQ(empty->height, 7u);
    EXPECT_EQ(empty->channels, 4);
    EXPECT_TRUE(empty->pixels.empty());
}

// ---------------------------------------------------------------------------
// JPEG

TEST(quelvara4_data_image_oracle, JpegGivesComponentsAsChannels)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    auto src = write_sources(dir);
    // Both rounds write the same file name, and each reads its file back before the next
    // overwrites it.
    for (auto [args, channels] : { std::pair { "-grayscale", 1 }, std::pair { "", 3 } }) {
        auto out = (dir / "x.jpg").string();
        ASSERT_EQ(run(fmt::format("cjpeg {} -outfile {} {}", args, shell_quote(out), shell_quote(src.ppm))).exit_code, 0);
        auto image = decode_jpeg(quelvara_testing::read_file(out));
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->channels, channels);
        EXPECT_EQ(image->width, 37u);
        EXPECT_EQ(image->height, 23u);
    }
    // These two bytes are the JPEG start-of-image marker with nothing after it. The error carries
    // both the general code and the JPEG reader's own reason.
    auto bad = decode_jpeg(Bytes { 0xFF, 0xD8 });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().error, Error::Jpeg);
    EXPECT_EQ(bad.error().jpeg, jpeg::JpegError::Truncated);
    EXPECT_EQ(bad.error().message, "JPEG: truncated");
}

} // namespace

} // namespace image_test
