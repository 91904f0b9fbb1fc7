// JPEG decoder: byte-exact agreement with djpeg on a cjpeg corpus, refusal of
// other coding processes, header errors and hostile inputs.
#include "quelvara4_data/jpeg.h"

#include "pnm_support.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <set>
#include <string_view>

namespace jpeg_test {

namespace {

using namespace quelvara4_data;
using quelvara_testing::run;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Oracle corpus: cjpeg writes, djpeg -dct int decodes, we must match.

struct CorpusCase {
    // `name` labels the failure trace and also becomes the stem of the files written to the
    // temporary directory, so two cases of one corpus with the same name would overwrite each
    // other's files.
    char const* name;
    // Pasted into the shell command unquoted, so one string can carry several cjpeg options; an
    // empty string leaves cjpeg at its defaults.
    char const* args;
    std::uint32_t width, height;
};

// The `_odd`, `_tiny` and `_narrow` sizes end in partly filled blocks, which checks edge cropping
// and chroma upsampling at the border. With 2x2 sampling an MCU covers 16×16 pixels, so 45×27 is
// coded as 3×2 MCUs (48×32) and must be cut back to the declared size.
constexpr CorpusCase kCorpus[] = {
    { "444", "-sample 1x1", 40, 24 },
    { "422", "-sample 2x1", 48, 32 },
    { "420", "-sample 2x2", 64, 48 },
    { "411", "-sample 4x1", 64, 16 },
    { "grey", "-grayscale", 40, 40 },
    { "444_odd", "-sample 1x1", 37, 19 },
    { "422_odd", "-sample 2x1", 37, 19 },
    { "420_odd", "-sample 2x2", 45, 27 },
    { "411_odd", "-sample 4x1", 45, 27 },
    { "grey_odd", "-grayscale", 13, 7 },
    { "420_tiny", "-sample 2x2", 3, 3 },
    { "420_narrow", "-sample 2x2", 4, 9 },
    { "one_pixel", "", 1, 1 },
    { "restart_rows", "-restart 1", 53, 41 },
    { "restart_blocks", "-restart 1B -sample 2x2", 53, 41 },
    { "restart_grey", "-restart 1B -grayscale", 21, 17 },
    { "optimize", "-optimize", 50, 30 },
    { "quality2", "-quality 2", 48, 40 },
    { "quality2_420", "-quality 2 -sample 2x2 -restart 2B", 33, 35 },
    { "quality100", "-quality 100 -sample 1x1", 32, 32 },
    { "rgb", "-rgb", 30, 20 },
    { "rgb_restart", "-rgb -restart 1B", 30, 20 },
    { "dct_float_encoder", "-dct float -sample 2x1", 31, 33 },
};

// Builds the picture from a seed derived from its size (40×24 gives 40 * 31 + 24 = 1264), so a
// given case encodes the same pixels on every run. A failing cjpeg is recorded without stopping,
// because ASSERT macros cannot be used in a function that returns a value; callers therefore
// assert that the returned bytes are not empty before going on.
Bytes cjpeg(TempDir const& dir, std::string const& args, std::uint32_t w, std::uint32_t h, std::string const& name)
{
    auto ppm = dir / (name + ".ppm");
    auto jpg = dir / (name + ".jpg");
    quelvara_testing::write_file(ppm, quelvara4_data_test::make_ppm(w, h, w * 31 + h));
    // Standard error is merged into the captured output so that the EXPECT below can print cjpeg's
    // own message.
    auto r = run(fmt::format("cjpeg {} -outfile {} {} 2>&1", args, shell_quote(jpg.string()), shell_quote(ppm.string())));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return quelvara_testing::read_file(jpg);
}

std::optional<quelvara4_data_test::Raster> djpeg(TempDir const& dir, Bytes const& jpeg, std::string const& name)
{
    // The `.in.jpg` suffix keeps this input apart from the `.jpg` that cjpeg() leaves under the
    // same name in the same directory.
    auto jpg = dir / (name + ".in.jpg");
    auto out = dir / (name + ".pnm");
    quelvara_testing::write_file(jpg, jpeg);
    // `-dct int` selects the accurate integer transform, and the result depends on that choice:
    // another transform may round differently and break the byte comparison. Since `-nosmooth` is
    // absent, djpeg's default smooth chroma upsampling is also part of what the decoder has to
    // reproduce. For a grey file `-ppm` yields a one-channel PGM, hence the channel check in the
    // caller.
    auto r = run(fmt::format("djpeg -dct int -ppm -outfile {} {} 2>&1", shell_quote(out.string()), shell_quote(jpg.string())));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return quelvara4_data_test::parse_pnm(quelvara_testing::read_file(out));
}

// Checks three routes against each other: the one-call decode against djpeg, then a long-lived
// Decoder and read_shape() against that decode. An ASSERT in here returns from this helper alone,
// so a caller's loop still goes on to its next file.
void expect_same_as_djpeg(TempDir const& dir, Bytes const& jpeg, std::string const& name)
{
    auto expected = djpeg(dir, jpeg, name);
    ASSERT_TRUE(expected) << "djpeg output unreadable";
    auto decoded = jpeg::decode(jpeg);
    ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
    EXPECT_EQ(decoded->width, expected->width);
    EXPECT_EQ(decoded->height, expected->height);
    EXPECT_EQ(decoded->components, expected->channels);
    // Fatal, because the loop below indexes both buffers by the size of the expected one.
    ASSERT_EQ(decoded->pixels.size(), expected->pixels.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < expected->pixels.size(); ++i) {
        // The counter is raised only when the bytes differ, and the first five differences are
        // printed. Later ones are still counted, so the total checked after the loop is complete.
        if (decoded->pixels[i] != expected->pixels[i] && ++mismatches <= 5)
            ADD_FAILURE() << "byte " << i << ": ours " << int(decoded->pixels[i]) << ", djpeg " << int(expected->pixels[i]);
    }
    EXPECT_EQ(mismatches, 0u);
    // One decoder and one buffer serve every file of a test binary in turn,
    // whatever size and sampling came before.
    static jpeg::Decoder reused;
    // Being static, the buffer arrives still holding the previous file's pixels and size; stale
    // contents or a size that was not adjusted would show up in the comparison below.
    static Bytes reused_pixels;
    auto shape = reused.decode(jpeg, reused_pixels);
    ASSERT_TRUE(shape) << jpeg::message(shape.error());
    EXPECT_EQ(shape->width, decoded->width);
    EXPECT_EQ(shape->height, decoded->height);
    EXPECT_EQ(shape->components, decoded->components);
    // Compared as a bool so that a mismatch does not dump the elements of both pixel buffers into
    // the log.
    EXPECT_TRUE(reused_pixels == decoded->pixels);
    // The frame header alone tells the same shape.
    auto read = jpeg::read_shape(jpeg);
    ASSERT_TRUE(read) << jpeg::message(read.error());
    EXPECT_EQ(read->width, decoded->width);
    EXPECT_EQ(read->height, decoded->height);
    EXPECT_EQ(read->components, decoded->components);
}

TEST(quelvara4_data_jpeg_oracle, CorpusMatchesDjpegByteForByte)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    QUELVARA_REQUIRE_TOOL("djpeg");
    TempDir dir;
    for (auto const& c : kCorpus) {
        SCOPED_TRACE(c.name);
        auto file = cjpeg(dir, c.args, c.width, c.height, c.name);
        ASSERT_FALSE(file.empty());
        expect_same_as_djpeg(dir, file, c.name);
    }
}

TEST(quelvara4_data_jpeg_oracle, SequentialMultiScanFilesMatchDjpeg)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    QUELVARA_REQUIRE_TOOL("djpeg");
    TempDir dir;
    // Sequential scripts: each scan carries whole blocks (0..63, no
    // successive approximation) of some components, interleaved or not.
    struct ScanCase {
        // The name also serves as the stem of the script file, next to the picture files that
        // cjpeg() writes under it.
        char const* name;
        // cjpeg's scan script syntax: each entry lists component indices counted from 0 (luma is
        // 0) and ends with a semicolon. Leaving out the progression parameters means a full
        // sequential scan.
        char const* script;
        char const* args;
    };
    // With `-restart 1B` the interval counts MCUs, whose content depends on the scan: in
    // luma_then_chroma_422 it is one block in the luma scan but a Cb and a Cr block in the second.
    // chroma_first_420 checks that scan order need not follow the frame's component order.
    constexpr ScanCase cases[] = {
        { "separate_444", "0;\n1;\n2;\n", "-sample 1x1" },
        { "separate_420", "0;\n1;\n2;\n", "-sample 2x2" },
        { "luma_then_chroma_422", "0;\n1 2;\n", "-sample 2x1 -restart 1B" },
        { "chroma_first_420", "1 2;\n0;\n", "-sample 2x2" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = dir / (std::string(c.name) + ".scans");
        quelvara_testing::write_file(script, std::string_view(c.script));
        auto file = cjpeg(dir, fmt::format("{} -scans {}", c.args, shell_quote(script.string())), 43, 29, c.name);
        ASSERT_FALSE(file.empty());
        expect_same_as_djpeg(dir, file, c.name);
    }
}

TEST(quelvara4_data_jpeg_oracle, ProgressiveAndArithmeticAreRefused)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    // The three option sets give three different frame markers: SOF2 for progressive Huffman, SOF9
    // for sequential arithmetic and SOF10 for both together. One message has to cover them all.
    for (char const* args : { "-progressive", "-arithmetic", "-progressive -arithmetic" }) {
        SCOPED_TRACE(args);
        auto file = cjpeg(dir, args, 24, 16, "refused");
        ASSERT_FALSE(file.empty());
        auto decoded = jpeg::decode(file);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(jpeg::message(decoded.error()), "JPEG: only sequential Huffman JPEGs are supported");
    }
}

TEST(quelvara4_data_jpeg_oracle, EveryTruncationEndsWithoutCrash)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    // 24×24 pixels with 2x2 sampling make 2×2 MCUs, and an interval of one MCU puts a restart
    // marker between each pair, so the cuts also fall before, inside and after restart markers.
    auto file = cjpeg(dir, "-sample 2x2 -restart 1B", 24, 24, "cut");
    // Tries each proper prefix, from no bytes up to one byte short. Either outcome is accepted,
    // but a prefix that decodes must give the full 24 * 24 * 3 = 1728 bytes, not a shortened
    // picture.
    for (std::size_t n = 0; n < file.size(); ++n) {
        auto decoded = jpeg::decode(std::span(file).first(n));
        if (decoded) {
            EXPECT_EQ(decoded->pixels.size(), 24u * 24u * 3u);
        }
    }
    // Cut inside the entropy-coded data: decodes, the missing bits as zeros.
    auto half = jpeg::decode(std::span(file).first(file.size() - 40));
    // The 40 bytes dropped are the two of EOI and the last 38 before it. This holds as long as the
    // scan data is longer than 38 bytes; a smaller picture or a much lower quality could move the
    // cut into the headers, where decoding fails.
    EXPECT_TRUE(half);
}

// ---------------------------------------------------------------------------
// A small builder of hand-made files. The base file is one 8×8 grey block
// whose DC table has one code ('0' → category 8) and whose AC table has one
// code ('0' → end of block); each data block is '0', eight bits, '0'.

Bytes segment(std::uint8_t code, Bytes const& payload)
{
    // The length field is big-endian and counts its own two bytes but not the marker: a payload of
    // 65 bytes is written as 0x00 0x43, which is 67. Payloads must not exceed 65533 bytes or the
    // field wraps.
    Bytes out { 0xFF, code, static_cast<std::uint8_t>((payload.size() + 2) >> 8), static_cast<std::uint8_t>(payload.size() + 2) };
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct ComponentSpec {
    // `hv` packs the horizontal sampling factor in the high four bits and the vertical one in the
    // low four, so 0x21 means 2x1. `tq` selects the quantisation table.
    std::uint8_t id, hv, tq;
};

Bytes sof(std::uint8_t code, std::uint16_t w, std::uint16_t h, std::vector<ComponentSpec> const& comps, std::uint8_t precision = 8)
{
    // Height goes before width in the file although the parameters come the other way round, and
    // both are big-endian: a width of 300 becomes 0x01 0x2C. The component count is taken from the
    // list, so a frame whose count disagrees with its length has to be built with segment()
    // directly, as sof_too_short_for_components does.
    Bytes p { precision, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(w >> 8),
        static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(comps.size()) };
    for (auto const& c : comps) {
        p.push_back(c.id);
        p.push_back(c.hv);
        p.push_back(c.tq);
    }
    return segment(code, p);
}

Bytes dqt_ones(std::uint8_t selector = 0)
{
    // The high four bits of the selector byte give the precision (0 for 8-bit entries), the low
    // four the table number. With 64 ones, coded coefficients pass through dequantisation
    // unchanged, which makes the expected samples easy to work out by hand.
    Bytes p { selector };
    p.insert(p.end(), 64, 1);
    return segment(0xDB, p);
}

// One-code tables: DC '0' → 8, AC '0' → 0 (end of block).
Bytes dht_simple()
{
    Bytes p;
    // Each table is a class and number byte (0x00 for DC table 0, 0x10 for AC table 0), sixteen
    // counts of codes per length, then the symbols. A count of 1 followed by fifteen zeros
    // declares one code of length one.
    for (std::uint8_t cls : { 0x00, 0x10 }) {
        p.push_back(cls);
        p.push_back(1);
        p.insert(p.end(), 15, 0);
        // DC symbol 8 means that eight more bits follow with the difference. With a leading 1 they
        // are the value itself (11111111 is +255), with a leading 0 the value less 255 (00000000
        // is −255).
        p.push_back(cls == 0 ? 8 : 0);
    }
    return segment(0xC4, p);
}

Bytes sos(std::vector<std::uint8_t> const& ids)
{
    Bytes p { static_cast<std::uint8_t>(ids.size()) };
    for (auto id : ids) {
        p.push_back(id);
        // Selects DC table 0 and AC table 0, the two that dht_simple() defines.
        p.push_back(0x00);
    }
    // Spectral range 0 to 63 with no successive approximation, the values a sequential scan has to
    // carry.
    p.insert(p.end(), { 0, 63, 0 });
    return segment(0xDA, p);
}

// Entropy-coded bytes from a string of '0' and '1', padded with ones.
Bytes bits(std::string stream)
{
    // Ones are the padding JPEG prescribes for the last byte of a scan. No stuffing is done here:
    // a stream with eight ones in one output byte would give a bare 0xFF, which starts a marker,
    // so callers must choose their bits to avoid that.
    while (stream.size() % 8 != 0)
        stream += '1';
    Bytes out;
    for (std::size_t i = 0; i < stream.size(); i += 8)
        out.push_back(static_cast<std::uint8_t>(std::stoi(stream.substr(i, 8), nullptr, 2)));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    // Parts are joined in order and an empty part adds nothing; colour_file() relies on this when
    // a case has no extra markers.
    Bytes out;
    for (auto const& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes const kSoi { 0xFF, 0xD8 };
Bytes const kEoi { 0xFF, 0xD9 };
// Three blocks: DC differences +255, −255, +255.
Bytes const kThreeBlocks { 0x7F, 0x80, 0x07, 0xFB };
// One block: DC difference −255, giving samples of 96.
Bytes const kOneBlockLow { 0x00, 0x3F };

Bytes grey_file()
{
    // kOneBlockLow reads as 0, 00000000, 0 and six padding ones: DC −255 and end of block. A block
    // with DC alone is flat at 128 + DC / 8, here 128 − 31.875, which rounds to 96.
    return concat({ kSoi, dqt_ones(), dht_simple(), sof(0xC0, 8, 8, { { 1, 0x11, 0 } }), sos({ 1 }), kOneBlockLow, kEoi });
}

// An 8×8 colour file with `markers` in front of the frame and `after` between
// the scan and the end.
Bytes colour_file(Bytes const& markers, std::uint8_t id0, std::uint8_t id1, std::uint8_t id2, Bytes const& after = {})
{
    // All three components are sampled 1x1, so the scan is a single MCU of three blocks. Each
    // component has its own DC prediction starting at zero, so the differences +255, −255 and +255
    // are also the DC values, and the planes come out flat at 160, 96 and 160.
    return concat({ kSoi, markers, dqt_ones(), dht_simple(), sof(0xC0, 8, 8, { { id0, 0x11, 0 }, { id1, 0x11, 0 }, { id2, 0x11, 0 } }),
        sos({ id0, id1, id2 }), kThreeBlocks, after, kEoi });
}

Bytes const kJfif = segment(0xE0, { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 });
// The transform is the last of the twelve payload bytes: 0 says the components are stored without
// a colour transform, 1 that they are YCbCr.
Bytes adobe(std::uint8_t transform) { return segment(0xEE, { 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform }); }

// Decodes an 8×8 colour file, alone and through a decoder that served the
// files before, and expects `rgb` at every pixel.
void expect_every_pixel(Bytes const& file, Bytes const& rgb)
{
    // Shared by every call of this helper, so a colour decision carried over from one file to the
    // next would make the final comparison fail.
    static jpeg::Decoder reused;
    static Bytes reused_pixels;
    auto decoded = jpeg::decode(file);
    ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
    ASSERT_EQ(decoded->pixels.size(), 64u * 3u);
    // Fatal, so a wrong colour is reported once and not for all 64 pixels.
    for (std::size_t i = 0; i < 64; ++i)
        ASSERT_EQ(Bytes(decoded->pixels.begin() + 3 * i, decoded->pixels.begin() + 3 * i + 3), rgb);
    ASSERT_TRUE(reused.decode(file, reused_pixels));
    EXPECT_EQ(reused_pixels, decoded->pixels);
}

TEST(quelvara4_data_jpeg, MinimalGreyFileDecodes)
{
    auto decoded = jpeg::decode(grey_file());
    ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
    EXPECT_EQ(decoded->width, 8u);
    EXPECT_EQ(decoded->components, 1);
    EXPECT_EQ(decoded->pixels, Bytes(64, 96));
}

TEST(quelvara4_data_jpeg, ColourSpaceFollowsMarkersAndIdentifiers)
{
    // Planes hold 160, 96, 160; as YCbCr they give 205, 148, 103. The scan
    // goes to the output as it is decoded: a marker after it that decides
    // the colours still gives the picture it gives in front.
    Bytes const stored { 160, 96, 160 };
    // From Y 160, Cb 96 and Cr 160, chroma offsets of −32 and +32: red is 160 + 1.402 * 32 =
    // 204.9, green 160 + 0.344 * 32 − 0.714 * 32 = 148.2, blue 160 − 1.772 * 32 = 103.3.
    Bytes const converted { 205, 148, 103 };
    struct Case {
        char const* name;
        Bytes markers;
        std::uint8_t ids[3];
        Bytes expected;
        Bytes after;
    };
    // The order of precedence these cases pin down: the last Adobe marker decides, with transform
    // 0 leaving the planes as stored and 1 or 2 converting them. Without one, a JFIF marker means
    // conversion. With neither, identifiers that are exactly R, G, B in that order mean stored,
    // and others, B, G, R included, mean conversion. Markers after the scan count as much as those
    // in front, while an unrelated APP segment changes nothing.
    Case const cases[] = {
        { "jfif rgb ids", kJfif, { 'R', 'G', 'B' }, converted, {} },
        { "no markers rgb ids", {}, { 'R', 'G', 'B' }, stored, {} },
        { "no markers 1 2 3", {}, { 1, 2, 3 }, converted, {} },
        { "no markers other ids", {}, { 'B', 'G', 'R' }, converted, {} },
        { "adobe 0", adobe(0), { 1, 2, 3 }, stored, {} },
        { "adobe 1", adobe(1), { 'R', 'G', 'B' }, converted, {} },
        { "adobe 2", adobe(2), { 'R', 'G', 'B' }, converted, {} },
        { "later adobe wins", concat({ adobe(1), adobe(0) }), { 1, 2, 3 }, stored, {} },
        { "adobe 0 after the scan", {}, { 1, 2, 3 }, stored, adobe(0) },
        { "jfif after the scan, rgb ids", {}, { 'R', 'G', 'B' }, converted, kJfif },
        { "adobe 1 after the scan, rgb ids", {}, { 'R', 'G', 'B' }, converted, adobe(1) },
        { "the later adobe after the scan wins", {}, { 1, 2, 3 }, converted, concat({ adobe(0), adobe(1) }) },
        { "adobe 0 in front, 1 after the scan", adobe(0), { 1, 2, 3 }, converted, adobe(1) },
        { "another APP after the scan", {}, { 'R', 'G', 'B' }, stored, segment(0xE1, { 'E', 'x', 'i', 'f', 0, 0 }) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        expect_every_pixel(colour_file(c.markers, c.ids[0], c.ids[1], c.ids[2], c.after), c.expected);
    }
}

TEST(quelvara4_data_jpeg, AFailedDecodeLeavesNoPicture)
{
    struct Case {
        char const* name;
        Bytes file;
        jpeg::JpegError error;
    };
    Case const cases[] = {
        // Fails before the frame: the buffer still held the last picture.
        { "no SOI", Bytes { 0x00, 0x01 }, jpeg::JpegError::NoSoi },
        // Fails after the scan wrote the picture's lines.
        { "second frame after the scan", concat({ kSoi, dqt_ones(), dht_simple(), sof(0xC0, 8, 8, { { 1, 0x11, 0 } }), sos({ 1 }),
                                               kOneBlockLow, sof(0xC0, 8, 8, { { 1, 0x11, 0 } }), kEoi }),
            jpeg::JpegError::TwoFrames },
        { "baseline scan again", concat({ kSoi, dqt_ones(), dht_simple(), sof(0xC0, 8, 8, { { 1, 0x11, 0 } }), sos({ 1 }), kOneBlockLow,
                                       sos({ 1 }), kOneBlockLow, kEoi }),
            jpeg::JpegError::TooManyScans },
    };
    // One decoder runs through all the cases, so whatever a failed decode leaves behind is carried
    // into the next one.
    jpeg::Decoder decoder;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        // Filling the buffer with a real picture first gives the emptiness check below its
        // meaning: the failed decode must clear the buffer, not merely leave it untouched.
        ASSERT_TRUE(decoder.decode(grey_file(), pixels));
        EXPECT_EQ(pixels, Bytes(64, 96));
        auto shape = decoder.decode(c.file, pixels);
        ASSERT_FALSE(shape);
        EXPECT_EQ(shape.error(), c.error);
        EXPECT_TRUE(pixels.empty());
        // The decoder serves the next file as a new one would.
        ASSERT_TRUE(decoder.decode(grey_file(), pixels));
        EXPECT_EQ(pixels, Bytes(64, 96));
    }
}

TEST(quelvara4_data_jpeg, ComponentInNoScanReadsAs128)
{
    // Only the first two components are scanned: Cr stays 128.
    auto file = concat({ kSoi, adobe(0), dqt_ones(), dht_simple(), sof(0xC0, 8, 8, { { 1, 0x11, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 } }),
        sos({ 1, 2 }), Bytes { 0x7F, 0x80, 0x0F }, kEoi });
    // The scan bytes 0x7F 0x80 0x0F hold two blocks, DC +255 and −255, then four padding ones.
    // Adobe transform 0 keeps the planes unconverted; with identifiers 1, 2, 3 and no marker they
    // would be taken as YCbCr and the 128 could not be read off directly.
    auto decoded = jpeg::decode(file);
    ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
    EXPECT_EQ(decoded->pixels[0], 160);
    EXPECT_EQ(decoded->pixels[1], 96);
    EXPECT_EQ(decoded->pixels[2], 128);
}

TEST(quelvara4_data_jpeg, QuantisationTableIsLatchedAtFirstScan)
{
    // The second scan of the same component uses the table copied at the
    // first scan even though a DQT in between doubled every value.
    Bytes dqt_twos { 0 };
    // The table is built by hand with the same selector 0 as dqt_ones(), so it redefines the table
    // the component refers to.
    dqt_twos.insert(dqt_twos.end(), 64, 2);
    // Extended sequential (SOF1): a baseline frame takes one scan per component.
    auto file = concat({ kSoi, dqt_ones(), dht_simple(), sof(0xC1, 8, 8, { { 1, 0x11, 0 } }), sos({ 1 }), kOneBlockLow,
        segment(0xDB, dqt_twos), sos({ 1 }), Bytes { 0x7F, 0xBF }, kEoi });
    auto decoded = jpeg::decode(file);
    ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
    // The second scan codes DC +255, which with the table of ones gives 128 + 31.875, so 160. With
    // the doubled table it would be 192. The value also shows that the second scan replaces the
    // coefficients and starts its DC prediction from zero: continuing from the first scan's −255
    // would give 128.
    EXPECT_EQ(decoded->pixels, Bytes(64, 160));
}

TEST(quelvara4_data_jpeg, GarbageBetweenSegmentsAndMissingEoiAreTolerated)
{
    auto file = concat({ kSoi, Bytes { 0x12, 0x34 }, dqt_ones(), Bytes { 0x00 }, dht_simple(), sof(0xC0, 8, 8, { { 1, 0x11, 0 } }),
        sos({ 1 }), kOneBlockLow });
    // The stray bytes are not 0xFF, so the search for the next marker can step over them. The file
    // ends right after the scan data, which is accepted here, whereas a file that ends after its
    // frame but before any scan is reported as truncated (frame_then_eof below).
    auto decoded = jpeg::decode(file);
    ASSERT_TRUE(decoded) << jpeg::message(decoded.error());
    EXPECT_EQ(decoded->pixels, Bytes(64, 96));
}

// ---------------------------------------------------------------------------
// Header-time failures and hostile inputs; each is kept here as a fixture.

struct ErrorCase {
    char const* name;
    Bytes file;
    char const* message;
};

// A grey frame followed by 300 scans without entropy data: each scan still
// runs through all its MCUs, so without a bound on the scans' work a few
// kilobytes keep the decoder busy for minutes.
Bytes hundreds_of_empty_scans(std::uint8_t sof_code, std::uint16_t width, std::uint16_t height)
{
    // Each SOS segment takes 10 bytes, so the whole file is 3126 bytes long. Callers pass SOF1,
    // since a baseline frame is already refused at its second scan of the one component and the
    // limit on total scan work would not be reached.
    Bytes file = concat({ kSoi, dqt_ones(), dht_simple(), sof(sof_code, width, height, { { 1, 0x11, 0 } }) });
    for (int i = 0; i < 300; ++i)
        file = concat({ file, sos({ 1 }) });
    return concat({ file, kEoi });
}

std::vector<ErrorCase> error_cases()
{
    // Takes the frame first but writes the tables in front of it, so a case can swap in a bad
    // frame while all the rest stays well formed and the frame is what the error comes from.
    auto body = [](Bytes const& frame, Bytes const& tables) {
        return concat({ kSoi, tables, frame, sos({ 1 }), kOneBlockLow, kEoi });
    };
    Bytes const tables = concat({ dqt_ones(), dht_simple() });
    // Three codes of length one, though one bit allows two. The payload is as long as its counts
    // require, so it passes the length check and fails when the codes are assigned.
    Bytes overfull_huffman { 0x00, 3 };
    overfull_huffman.insert(overfull_huffman.end(), 15, 0);
    overfull_huffman.insert(overfull_huffman.end(), { 1, 2, 3 });
    Bytes too_many_symbols { 0x10 };
    too_many_symbols.insert(too_many_symbols.end(), 16, 17); // 272 symbols, more than declared bytes
    // The high four bits give table class 2, where only 0 (DC) and 1 (AC) exist; counts and symbol
    // are otherwise complete.
    Bytes bad_class { 0x20, 1 };
    bad_class.insert(bad_class.end(), 15, 0);
    bad_class.push_back(0);
    // Table number 4 is one past the highest, 3; the 64 entries are all present, so the length is
    // not at fault.
    Bytes dqt_selector4 { 0x04 };
    dqt_selector4.insert(dqt_selector4.end(), 64, 1);
    Bytes dqt_short { 0x10 };
    dqt_short.insert(dqt_short.end(), 64, 1); // 16-bit table with only 64 bytes
    auto grey_sof = sof(0xC0, 8, 8, { { 1, 0x11, 0 } });

    // Several entries mark the exact edge of a limit. 8193 × 4096 exceeds the pixel cap, while
    // 8192 × 4096 (33,554,432 pixels) gets past it and is refused for its lack of data. Four
    // interleaved scans of all components are allowed, and a fifth scan of even one component is
    // not. Three components of 2x2 make 12 blocks per MCU where JPEG allows 10. A SOF with fewer
    // than six payload bytes is reported through the precision message, as sof_short shows.
    return {
        { "empty", {}, "JPEG: no SOI marker" },
        { "not_jpeg", { 0x89, 'P', 'N', 'G' }, "JPEG: no SOI marker" },
        { "soi_only", kSoi, "JPEG: truncated" },
        { "soi_eoi", concat({ kSoi, kEoi }), "JPEG: no frame" },
        { "frame_no_scan", concat({ kSoi, tables, grey_sof, kEoi }), "JPEG: no scan" },
        { "frame_then_eof", concat({ kSoi, tables, grey_sof }), "JPEG: truncated" },
        { "length_cut", concat({ kSoi, Bytes { 0xFF, 0xDB, 0x00 } }), "JPEG: truncated" },
        { "length_below_two", concat({ kSoi, Bytes { 0xFF, 0xDB, 0x00, 0x01 } }), "JPEG: truncated segment" },
        { "segment_past_end", concat({ kSoi, Bytes { 0xFF, 0xDB, 0x00, 0x50, 0x00 } }), "JPEG: truncated segment" },
        { "dri_short", concat({ kSoi, segment(0xDD, { 1 }) }), "JPEG: truncated" },
        { "two_frames", body(concat({ grey_sof, grey_sof }), tables), "JPEG: two frames" },
        { "progressive", body(sof(0xC2, 8, 8, { { 1, 0x11, 0 } }), tables), "JPEG: only sequential Huffman JPEGs are supported" },
        { "lossless", body(sof(0xC3, 8, 8, { { 1, 0x11, 0 } }), tables), "JPEG: only sequential Huffman JPEGs are supported" },
        { "arithmetic", body(sof(0xC9, 8, 8, { { 1, 0x11, 0 } }), tables), "JPEG: only sequential Huffman JPEGs are supported" },
        { "twelve_bit", body(sof(0xC1, 8, 8, { { 1, 0x11, 0 } }, 12), tables), "JPEG: only 8-bit samples are supported" },
        { "sof_short", concat({ kSoi, segment(0xC0, { 8, 0, 8, 0, 8 }) }), "JPEG: only 8-bit samples are supported" },
        { "four_components", body(sof(0xC0, 8, 8, { { 1, 0x11, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 }, { 4, 0x11, 0 } }), tables),
            "JPEG: unsupported frame" },
        { "zero_height_dnl", body(sof(0xC0, 8, 0, { { 1, 0x11, 0 } }), tables), "JPEG: unsupported frame" },
        { "zero_width", body(sof(0xC0, 0, 8, { { 1, 0x11, 0 } }), tables), "JPEG: unsupported frame" },
        { "sof_too_short_for_components", concat({ kSoi, segment(0xC0, { 8, 0, 8, 0, 8, 3, 1, 0x11, 0 }) }), "JPEG: unsupported frame" },
        { "sampling_zero", body(sof(0xC0, 8, 8, { { 1, 0x01, 0 } }), tables), "JPEG: bad component" },
        { "sampling_five", body(sof(0xC0, 8, 8, { { 1, 0x51, 0 } }), tables), "JPEG: bad component" },
        { "quant_selector_four", body(sof(0xC0, 8, 8, { { 1, 0x11, 4 } }), tables), "JPEG: bad component" },
        { "huge_frame", body(sof(0xC0, 65535, 65535, { { 1, 0x11, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 } }), tables),
            "JPEG: picture too large" },
        { "just_above_cap", body(sof(0xC0, 8193, 4096, { { 1, 0x11, 0 } }), tables), "JPEG: picture too large" },
        { "sampling_three_and_two", body(sof(0xC0, 8, 8, { { 1, 0x32, 0 }, { 2, 0x21, 0 }, { 3, 0x11, 0 } }), tables),
            "JPEG: unsupported sampling factors" },
        { "dht_bad_class", concat({ kSoi, segment(0xC4, bad_class) }), "JPEG: bad DHT" },
        { "dht_counts_past_payload", concat({ kSoi, segment(0xC4, too_many_symbols) }), "JPEG: bad DHT" },
        { "dht_short", concat({ kSoi, segment(0xC4, { 0x00, 1, 0 }) }), "JPEG: bad DHT" },
        { "huffman_overfull", concat({ kSoi, segment(0xC4, overfull_huffman) }), "JPEG: bad Huffman table" },
        { "dqt_selector_four", concat({ kSoi, segment(0xDB, dqt_selector4) }), "JPEG: bad DQT" },
        { "dqt_16bit_short", concat({ kSoi, segment(0xDB, dqt_short) }), "JPEG: bad DQT" },
        { "scan_before_frame", concat({ kSoi, tables, sos({ 1 }), kEoi }), "JPEG: scan before frame" },
        { "sos_zero_components", concat({ kSoi, tables, grey_sof, segment(0xDA, { 0, 0, 63, 0 }) }), "JPEG: bad SOS" },
        { "sos_short", concat({ kSoi, tables, grey_sof, segment(0xDA, { 2, 1, 0, 0, 63, 0 }) }), "JPEG: bad SOS" },
        { "sos_table_selector_four", concat({ kSoi, tables, grey_sof, segment(0xDA, { 1, 1, 0x40, 0, 63, 0 }) }), "JPEG: bad SOS" },
        { "sos_unknown_component", concat({ kSoi, tables, grey_sof, sos({ 9 }) }), "JPEG: scan of an unknown component" },
        { "sos_without_huffman", concat({ kSoi, dqt_ones(), grey_sof, sos({ 1 }) }), "JPEG: missing Huffman table" },
        { "sos_without_quant", concat({ kSoi, dht_simple(), grey_sof, sos({ 1 }) }), "JPEG: missing quantisation table" },
        { "baseline_second_scan_of_grey", concat({ kSoi, tables, grey_sof, sos({ 1 }), kOneBlockLow, sos({ 1 }), kOneBlockLow, kEoi }),
            "JPEG: more scans than components" },
        { "baseline_fourth_scan_of_colour", concat({ kSoi, tables, sof(0xC0, 8, 8, { { 1, 0x11, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 } }),
            sos({ 1 }), sos({ 2 }), sos({ 3 }), sos({ 1 }), kEoi }), "JPEG: more scans than components" },
        { "extended_hundreds_of_empty_scans", hundreds_of_empty_scans(0xC1, 64, 64), "JPEG: the scans cover the frame too many times" },
        { "extended_interleaved_scans_past_four_passes", concat({ kSoi, tables, sof(0xC1, 8, 8, { { 1, 0x11, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 } }),
            sos({ 1, 2, 3 }), sos({ 1, 2, 3 }), sos({ 1, 2, 3 }), sos({ 1, 2, 3 }), sos({ 1 }), kEoi }), "JPEG: the scans cover the frame too many times" },
        { "few_bytes_declaring_a_frame_at_the_cap", concat({ kSoi, tables, sof(0xC1, 5792, 5792, { { 1, 0x11, 0 } }), sos({ 1 }), kEoi }),
            "JPEG: frame too large for the file's data" },
        { "few_bytes_with_hundreds_of_scans_of_a_large_frame", hundreds_of_empty_scans(0xC1, 8192, 4096),
            "JPEG: frame too large for the file's data" },
        { "mcu_of_twelve_blocks", concat({ kSoi, tables, sof(0xC0, 16, 16, { { 1, 0x22, 0 }, { 2, 0x22, 0 }, { 3, 0x22, 0 } }), sos({ 1, 2, 3 }) }),
            "JPEG: too many blocks per MCU" },
    };
}

TEST(quelvara4_data_jpeg, HostileAndMalformedFilesGiveTheirErrors)
{
    for (auto const& c : error_cases()) {
        SCOPED_TRACE(c.name);
        auto decoded = jpeg::decode(c.file);
        // Ends the whole test at the first file that decodes, because error() may not be read from
        // a successful result.
        ASSERT_FALSE(decoded);
        EXPECT_EQ(jpeg::message(decoded.error()), c.message);
    }
}

// A caller sets memory aside from the frame header before decoding: what
// the header refuses, reading the shape refuses with the decode's error,
// and a file without a frame header gives no shape.
TEST(quelvara4_data_jpeg, ReadingTheShapeRefusesWhatTheFrameHeaderRefuses)
{
    // Messages outside this set are not checked, as they may come from a part that reading the
    // shape does not get to. "JPEG: truncated" is left out for that reason: frame_then_eof carries
    // it although its frame header is complete.
    std::set<std::string_view> const frame_errors { "JPEG: only 8-bit samples are supported", "JPEG: unsupported frame",
        "JPEG: bad component", "JPEG: picture too large", "JPEG: unsupported sampling factors",
        "JPEG: frame too large for the file's data", "JPEG: only sequential Huffman JPEGs are supported",
        "JPEG: no SOI marker", "JPEG: scan before frame", "JPEG: no frame" };
    for (auto const& c : error_cases()) {
        SCOPED_TRACE(c.name);
        auto shape = jpeg::read_shape(c.file);
        if (frame_errors.contains(c.message)) {
            ASSERT_FALSE(shape);
            EXPECT_EQ(jpeg::message(shape.error()), c.message);
        }
    }
    // There is no scan and no EOI, so a full decode would fail, yet the shape must be returned.
    // Unequal width and height reveal swapped fields.
    auto const grey = concat({ kSoi, dqt_ones(), dht_simple(), sof(0xC0, 300, 200, { { 1, 0x11, 0 } }) });
    auto shape = jpeg::read_shape(grey);
    ASSERT_TRUE(shape) << jpeg::message(shape.error());
    EXPECT_EQ(shape->width, 300u);
    EXPECT_EQ(shape->height, 200u);
    EXPECT_EQ(shape->components, 1u);
    // Neither file reaches a frame header: the first ends after a complete segment, the second
    // inside one that declares 0x50 bytes. Either truncation error is accepted for both.
    for (auto const& file : { concat({ kSoi, dqt_ones() }), concat({ kSoi, Bytes { 0xFF, 0xDB, 0x00, 0x50, 0x00 } }) }) {
        auto none = jpeg::read_shape(file);
        ASSERT_FALSE(none);
        EXPECT_TRUE(none.error() == jpeg::JpegError::Truncated || none.error() == jpeg::JpegError::TruncatedSegment);
    }
}

TEST(quelvara4_data_jpeg, CorruptEntropyDataIsSurvived)
{
    // Every byte of the entropy-coded data replaced in turn by markers and
    // noise: no crash, and a picture of the frame's size whenever the marker
    // walk after the scan finds nothing malformed.
    auto base = concat({ kSoi, dqt_ones(), dht_simple(), segment(0xDD, { 0, 1 }),
        sof(0xC0, 24, 16, { { 1, 0x22, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 } }), sos({ 1, 2, 3 }) });
    // The 14 bytes mix plain data, stuffed 0xFF 0x00 pairs, restart markers with numbers out of
    // turn, a doubled 0xFF before a marker and a lone 0xFF at the end. The frame has two MCUs and
    // a restart interval of one, so a single restart is expected and the data holds more.
    Bytes data { 0x12, 0xFF, 0x00, 0xFF, 0xD3, 0x55, 0xFF, 0xFF, 0xD0, 0xAA, 0xFF, 0x00, 0x01, 0xFF };
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (std::uint8_t v : { 0x00, 0xFF, 0xD9, 0xC4, 0x7E }) {
            auto file = concat({ base, data });
            // The headers in `base` stay intact. What a value does depends on its neighbour: at
            // index 2, right after a 0xFF, 0xD9 makes an early EOI, and 0xC4 makes a DHT whose
            // length is read from the next bytes, 0xFF 0xD3, far past the end of the file.
            file[base.size() + i] = v;
            auto decoded = jpeg::decode(file);
            if (decoded) {
                EXPECT_EQ(decoded->pixels.size(), 24u * 16u * 3u);
            }
        }
    }
}

TEST(quelvara4_data_jpeg_oracle, RestartNumbersOutOfSequenceAreAccepted)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    TempDir dir;
    auto file = cjpeg(dir, "-restart 1B -sample 2x2", 40, 40, "rst");
    auto reference = jpeg::decode(file);
    ASSERT_TRUE(reference);
    // Every restart marker renumbered to RST5: the same picture.
    std::size_t renumbered = 0;
    // The bound is written as i + 1 < size so that an empty file does not wrap around.
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        // In scan data a 0xFF that belongs to the picture is followed by 0x00, so these pairs are
        // restart markers. SOI (0xD8) and EOI (0xD9) lie just outside the range and stay as they
        // are.
        if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) {
            file[i + 1] = 0xD5;
            ++renumbered;
        }
    }
    // 40×40 with 2x2 sampling gives 3×3 MCUs and thus eight restart markers. Without this check
    // the comparison would pass trivially if no marker had been changed.
    ASSERT_GT(renumbered, 2u);
    auto decoded = jpeg::decode(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, reference->pixels);
}

TEST(quelvara4_data_jpeg_oracle, AcRunPastTheLastCoefficientMatchesDjpeg)
{
    QUELVARA_REQUIRE_TOOL("djpeg");
    // AC table: '0' → 0xF4 (skip 15, then four bits), '10' → end of block.
    // Four 0xF4 codes put values at positions 16, 32, 48 and then at 64,
    // which lands on 63.
    Bytes dht { 0x00, 1 };
    // Codes are assigned by length in the order of the symbols, so one code of length one and one
    // of length two, for 0xF4 and 0x00, become '0' and '10'.
    dht.insert(dht.end(), 15, 0);
    dht.push_back(8);
    dht.insert(dht.end(), { 0x10, 1, 1 });
    dht.insert(dht.end(), 14, 0);
    dht.insert(dht.end(), { 0xF4, 0x00 });
    // DC: '0' + 8 bits (10000000: +128); AC: four times '0' + '1111' (+15),
    // then '10'; padded with ones.
    auto file_with = [&](int values) {
        // Four values make 31 bits, which pad to 0x40 0x3D 0xEF 0x7D; three make 26 bits and end
        // in 0xBF instead. Neither stream contains 0xFF, as bits() requires.
        std::string stream = "010000000";
        for (int i = 0; i < values; ++i)
            stream += "01111";
        stream += "10";
        return concat({ kSoi, dqt_ones(), segment(0xC4, dht), sof(0xC0, 8, 8, { { 1, 0x11, 0 } }), sos({ 1 }), bits(stream), kEoi });
    };
    TempDir dir;
    expect_same_as_djpeg(dir, file_with(4), "ac_past_63");
    // The fourth value is stored (at 63), not dropped.
    auto four = jpeg::decode(file_with(4));
    auto three = jpeg::decode(file_with(3));
    ASSERT_TRUE(four && three);
    // If the value running past the end were dropped, both files would hold the same coefficients
    // and decode to the same picture.
    EXPECT_NE(four->pixels, three->pixels);
}

TEST(quelvara4_data_jpeg, MessagesAllBeginWithTheFormat)
{
    // Casts each integer from 0 to UnsupportedSampling, so an enumerator added after that one is
    // not covered until this bound is moved.
    for (int e = 0; e <= static_cast<int>(jpeg::JpegError::UnsupportedSampling); ++e)
        EXPECT_TRUE(jpeg::message(static_cast<jpeg::JpegError>(e)).starts_with("JPEG: "));
}

} // namespace

} // namespace jpeg_test
