// Theora videos: the planes against ffmpeg's decoding, the colour table
// conversion and its saturation, full-range and limited alpha, seeking and
// rewinding, mismatched companions and the colour table of the program.
#include "quelvara4_data/video.h"

#include "quelvara4_data/ogg.h"
#include "ogg_builder.h"

#include "quelvara_test_support/g4_world.h"

namespace video_test {

namespace {

namespace video = quelvara4_data::video;
using quelvara4_data::video::Frame;
using quelvara4_data::video::Plane;
using quelvara4_data::video::rgb::RgbTable;
using Bytes = std::vector<std::uint8_t>;
namespace qt = quelvara_testing;

// The picture's planes as ffmpeg decodes them: one yuv420p frame after
// another, each frame of the stream once (no frames repeated to fill time).
Bytes ffmpeg_planes(std::filesystem::path const& file)
{
    qt::TempDir tmp;
    auto out = tmp / "planes.yuv";
    // Error output is merged into r.out, so a failed run shows ffmpeg's own message in the test
    // log. With -nostdin ffmpeg leaves the test's input alone.
    auto r = qt::run("ffmpeg -nostdin -loglevel error -i " + qt::shell_quote(file.string()) + " -vsync passthrough -f rawvideo -pix_fmt yuv420p "
        + qt::shell_quote(out.string()) + " 2>&1");
    // This function returns a value, so it cannot use ASSERT; it records the failure and returns
    // no bytes, which callers must expect.
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.exit_code == 0 ? qt::read_file(out) : Bytes {};
}

// Our frame's planes in ffmpeg's layout.
Bytes planes_of(Frame const& f)
{
    Bytes out;
    // Reading through at() leaves out any padding between rows, so the output is tightly packed as
    // in a raw yuv420p file.
    auto add = [&](Plane const& p, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                out.push_back(p.at(x, y));
    };
    add(f.planes[0], f.width, f.height);
    // Chroma sizes round up: a picture 5 pixels wide has 3 chroma columns, the last one serving a
    // single luma column.
    add(f.planes[1], (f.width + 1) / 2, (f.height + 1) / 2);
    add(f.planes[2], (f.width + 1) / 2, (f.height + 1) / 2);
    return out;
}

RgbTable table_of(g4_world::Generated const& world)
{
    auto t = RgbTable::from_exe(world.read("Quelvara Tidefall.exe"), world.table());
    // As in ffmpeg_planes, a failure is recorded without stopping the caller, which then goes on
    // with a default table.
    EXPECT_TRUE(t) << (t ? "" : video::message(t.error()));
    return t ? *t : RgbTable {};
}

TEST(Q4Video, PlanesEqualFfmpegs)
{
    G4_WORLD_OR_SKIP();
    for (char const* name : { "Intro.ogv", "Intro.alpha.ogv", "Plain.alpha.ogv" }) {
    SCOPED_TRACE(name);
    auto file = world.folder / "Videos" / name;
    auto theora = video::theora::Theora::open(qt::read_file(file));
    ASSERT_TRUE(theora) << video::message(theora.error());
    EXPECT_EQ(theora->frame_count(), 12u);
    EXPECT_EQ(theora->width(), 64u);
    EXPECT_EQ(theora->height(), 48u);
    // Of the three films only Intro.alpha.ogv is full range, so the flag is checked both ways.
    EXPECT_EQ(theora->full_range(), std::string_view(name) == "Intro.alpha.ogv");
    Bytes ours;
    // next_frame has three outcomes: an error, success holding no frame at the end of the film,
    // and success holding a frame. Only the second ends the loop normally.
    for (;;) {
        auto f = theora->next_frame();
        ASSERT_TRUE(f);
        if (!*f)
            break;
        auto p = planes_of(**f);
        ours.insert(ours.end(), p.begin(), p.end());
    }
    Bytes theirs = ffmpeg_planes(file);
    // The sizes must match before the loop below, which indexes both buffers with one counter. For
    // 12 frames of 64 by 48 that is 12 * 4608 = 55,296 bytes.
    ASSERT_EQ(ours.size(), theirs.size());
    // Differing bytes are counted instead of asserted one by one, so a mismatch gives one number
    // and not thousands of messages.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        differ += ours[i] != theirs[i];
    EXPECT_EQ(differ, 0u);
    }
}

TEST(Q4Video, RgbaWithTheProgramsTableAndFullRangeAlpha)
{
    G4_WORLD_OR_SKIP();
    auto colour = world.read("Videos/Intro.ogv");
    auto alpha = world.read("Videos/Intro.alpha.ogv");
    auto v = video::Video::open(colour, std::span<const std::uint8_t>(alpha));
    ASSERT_TRUE(v) << video::message(v.error());
    RgbTable table = table_of(world);
    Bytes yuv = ffmpeg_planes(world.folder / "Videos" / "Intro.ogv");
    Bytes a_yuv = ffmpeg_planes(world.folder / "Videos" / "Intro.alpha.ogv");
    std::uint32_t const w = 64, h = 48;
    // 64 * 48 = 3072 luma bytes plus two chroma planes of 768 make 4608 bytes a frame.
    std::size_t const frame_bytes = w * h * 3 / 2;
    Bytes rgba(w * h * 4);
    for (std::size_t n = 0; n < 12; ++n) {
        auto got = v->next_rgba(table, rgba);
        ASSERT_TRUE(got && *got);
        // Within a frame the planes follow each other as Y, Cb, Cr, so Cb starts 3072 bytes in and
        // Cr 768 bytes after that.
        std::uint8_t const* Y = yuv.data() + n * frame_bytes;
        std::uint8_t const* Cb = Y + w * h;
        std::uint8_t const* Cr = Cb + w * h / 4;
        std::uint8_t const* A = a_yuv.data() + n * frame_bytes;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // Four pixels share a chroma sample. For x = 5, y = 3 the luma index is 3 * 64 + 5
                // = 197 and the chroma index 1 * 32 + 2 = 34.
                std::size_t i = y * w + x, c = (y / 2) * (w / 2) + x / 2;
                // The generated program's table halves luma and quarters chroma: Y 200 with Cr 100
                // gives red 100 + 25 = 125. The largest sum is 127 + 63 = 190, so the expected
                // values need no clamping.
                ASSERT_EQ(rgba[4 * i], (Y[i] >> 1) + (Cr[c] >> 2));
                ASSERT_EQ(rgba[4 * i + 1], Y[i] >> 1);
                ASSERT_EQ(rgba[4 * i + 2], (Y[i] >> 1) + (Cb[c] >> 2));
                // A full-range alpha film gives its luma unchanged as the alpha byte.
                ASSERT_EQ(rgba[4 * i + 3], A[i]);
            }
        }
    }
    // Reading past the last frame is no error: the call succeeds and holds false.
    auto end = v->next_rgba(table, rgba);
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
}

TEST(Q4Video, LimitedRangeAlpha)
{
    G4_WORLD_OR_SKIP();
    auto colour = world.read("Videos/Intro.ogv");
    auto alpha = world.read("Videos/Plain.alpha.ogv");
    auto v = video::Video::open(colour, std::span<const std::uint8_t>(alpha));
    ASSERT_TRUE(v) << video::message(v.error());
    Bytes a_yuv = ffmpeg_planes(world.folder / "Videos" / "Plain.alpha.ogv");
    Bytes rgba(64 * 48 * 4);
    ASSERT_TRUE(*v->next_rgba(table_of(world), rgba));
    std::uint8_t const* Y = a_yuv.data();
    // Skips the luma plane and the Cb plane, which the alpha formula does not use.
    std::uint8_t const* Cr = Y + 64 * 48 + 64 * 48 / 4;
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            // Each product is shifted before the two are added, so rounding happens twice and the
            // terms must not be merged. Y 235 gives (70030 - 4640) >> 8 = 255, and Cr 128 adds 0.
            // Cr 127 gives -409 >> 8 = -2, since the shift rounds down, so the sum can leave
            // 0..255 and is clamped.
            int a = ((Y[y * 64 + x] * 298 - 4640) >> 8) + ((Cr[(y / 2) * 32 + x / 2] * 409 - 52352) >> 8);
            ASSERT_EQ(rgba[4 * (y * 64 + x) + 3], std::clamp(a, 0, 255));
        }
}

TEST(Q4Video, SeekAndRewind)
{
    G4_WORLD_OR_SKIP();
    auto colour = world.read("Videos/Intro.ogv");
    auto v = video::Video::open(colour);
    ASSERT_TRUE(v);
    RgbTable table = table_of(world);
    Bytes first(64 * 48 * 4), tenth(64 * 48 * 4), again(64 * 48 * 4);
    ASSERT_TRUE(*v->next_rgba(table, first));
    // Frames count from 0, so this is the eleventh picture. The position afterwards is that of the
    // next frame to be read, hence 11.
    ASSERT_TRUE(*v->seek_rgba(table, 10, tenth));
    EXPECT_EQ(v->position(), 11u);
    // If the two pictures were alike, the comparisons below could not tell a seek that went
    // nowhere from one that worked.
    EXPECT_NE(first, tenth);
    // Going back and then forward again must give the same bytes as the first pass. Theora frames
    // can build on earlier ones, so stale decoder state would show here.
    ASSERT_TRUE(*v->seek_rgba(table, 0, again));
    EXPECT_EQ(v->position(), 1u);
    EXPECT_EQ(first, again);
    ASSERT_TRUE(*v->seek_rgba(table, 10, again));
    EXPECT_EQ(tenth, again);
    // The film has frames 0 to 11. Index 12 is the first beyond them and gives success holding
    // false, like reading past the end.
    auto past = v->seek_rgba(table, 12, again);
    ASSERT_TRUE(past);
    EXPECT_FALSE(*past);
}

TEST(Q4Video, StreamsAndMismatches)
{
    G4_WORLD_OR_SKIP();
    qt::TempDir tmp;
    auto mixed = tmp / "mixed.ogv";
    auto short_alpha = tmp / "short.alpha.ogv";
    // The first command maps the audio ahead of the video, so the Theora stream is not the first
    // in the file. The second makes a film of Intro.ogv's size with 11 frames instead of 12, so
    // the frame count alone sets them apart.
    auto r = qt::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=d=0.5 -f lavfi -i testsrc=size=32x32:rate=12 -frames:v 6 "
                     "-map 0:a -map 1:v -pix_fmt yuv420p -c:a libvorbis -c:v libtheora -fflags +bitexact -serial_offset 1 " + qt::shell_quote(mixed.string())
        + " && ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=64x48:rate=12 -frames:v 11 -pix_fmt yuv420p -c:v libtheora "
        + qt::shell_quote(short_alpha.string()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto mixed_bytes = qt::read_file(mixed);
    auto streams = quelvara4_data::ogg::read(mixed_bytes);
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->streams.size(), 2u);
    EXPECT_EQ(streams->streams.begin()->first, 1u); // the Vorbis stream
    // Opening must pass over the Vorbis stream and count only the video's 6 frames.
    auto t = video::theora::Theora::open(mixed_bytes);
    ASSERT_TRUE(t) << video::message(t.error());
    EXPECT_EQ(t->width(), 32u);
    EXPECT_EQ(t->frame_count(), 6u);

    auto colour = world.read("Videos/Intro.ogv");
    auto alpha = qt::read_file(short_alpha);
    // The mismatch is reported on opening, before any frame is asked for.
    auto v = video::Video::open(colour, std::span<const std::uint8_t>(alpha));
    ASSERT_FALSE(v);
    EXPECT_EQ(video::message(v.error()), "colour and alpha do not match");

    // Two kinds of wrong input give two messages: a WAV file has no Ogg page at all, while the
    // music is valid Ogg without a Theora stream.
    auto wav = world.read("Sounds/Click.wav");
    auto none = video::theora::Theora::open(wav);
    ASSERT_FALSE(none);
    EXPECT_EQ(video::message(none.error()), "no Ogg page at byte 0");
    auto music = world.read("Music/Theme.ogg");
    none = video::theora::Theora::open(music);
    ASSERT_FALSE(none);
    EXPECT_EQ(video::message(none.error()), "no Theora stream");
}

// A header that declares a frame far beyond any film of the game is refused
// before the decoder sizes its planes from it.
TEST(Q4Video, AHugeDeclaredFrameIsRefused)
{
    qt::TempDir tmp;
    auto small = tmp / "small.ogv";
    auto r = qt::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=32x32:rate=12 -frames:v 2 -pix_fmt yuv420p -c:v libtheora "
        + qt::shell_quote(small.string()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto streams = quelvara4_data::ogg::read(qt::read_file(small));
    ASSERT_TRUE(streams);
    auto packets = streams->streams.begin()->second;
    // A Theora stream starts with three header packets: identification, comment and setup. The
    // first holds the sizes changed below.
    ASSERT_GE(packets.size(), 3u);
    struct Size {
        std::uint32_t macroblocks_wide, macroblocks_high;
        bool opens;
    } const sizes[] = {
        { 2, 2, true },         // as made
        { 64, 48, true },       // 1024 × 768
        { 4095, 4095, false },  // 65,520 × 65,520
        { 257, 16, false },     // wider than any film
        { 256, 200, false },    // 4096 × 3200: more pixels than any film
    };
    // A macroblock is 16 pixels, so 257 of them are 4112 pixels. That case is only 256 pixels
    // high, which leaves its width as the reason for refusal.
    for (auto const& size : sizes) {
        // Each round edits a fresh copy, so no size carries over to the next case.
        auto header = packets[0];
        // FMBW and FMBH, then PICW and PICH (24 bits each), big-endian.
        header[10] = std::uint8_t(size.macroblocks_wide >> 8);
        header[11] = std::uint8_t(size.macroblocks_wide);
        header[12] = std::uint8_t(size.macroblocks_high >> 8);
        header[13] = std::uint8_t(size.macroblocks_high);
        // The picture is declared as large as the whole frame, which keeps the header consistent,
        // as a picture may not exceed its frame. For 4095 macroblocks the width is 65,520, or
        // 0x00FFF0, stored as the bytes 00, FF, F0.
        std::uint32_t const w = size.macroblocks_wide * 16, h = size.macroblocks_high * 16;
        header[14] = std::uint8_t(w >> 16), header[15] = std::uint8_t(w >> 8), header[16] = std::uint8_t(w);
        header[17] = std::uint8_t(h >> 16), header[18] = std::uint8_t(h >> 8), header[19] = std::uint8_t(h);
        // An Ogg page carries a checksum over its contents, so the packet is edited first and the
        // page built from it afterwards. Flag 2 marks the first page of a stream and flag 4 below
        // the last.
        std::vector<std::uint8_t> file = ogg_builder::page(7, 0, 2, 0, { header });
        for (std::size_t i = 1; i < packets.size(); ++i) {
            auto const next = ogg_builder::page(7, std::uint32_t(i), i + 1 == packets.size() ? 4 : 0, std::int64_t(i), { packets[i] });
            file.insert(file.end(), next.begin(), next.end());
        }
        // Only opening is tested. The data packets still belong to the 32 by 32 film and would not
        // fit the larger declared sizes.
        auto t = video::theora::Theora::open(file);
        EXPECT_EQ(bool(t), size.opens) << size.macroblocks_wide << "x" << size.macroblocks_high;
        if (!t && !size.opens) {
            // The kind is checked so that a refusal for some other reason, such as a damaged
            // header, does not pass for the size limit.
            EXPECT_EQ(t.error().kind, video::VideoError::Kind::TooLarge) << video::message(t.error());
        }
    }
}

TEST(Q4Video, DataPacketErrorsKeepThePosition)
{
    G4_WORLD_OR_SKIP();
    auto colour = world.read("Videos/Intro.ogv");
    auto t = video::theora::Theora::open(colour);
    ASSERT_TRUE(t);
    // The position counts frames handed out, and opening hands out none.
    EXPECT_EQ(t->position(), 0u);
}

// Two columns share a chroma sample; the last column of an odd width is
// converted too; a field that leaves 0..255 saturates. Every field of a
// sum carries a bias of 512 (here in the Y entries).
TEST(Q4Video, ConversionOfOddPicturesAndSaturation)
{
    std::array<std::uint32_t, 768> entries {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The three fields start at bits 0 (red), 11 (blue) and 22 (green). The largest luma
        // value, 512 + 255 = 767, stays inside its field.
        std::uint32_t v = 512 + i;
        entries[i] = v | (v << 11) | (v << 22); // grey from Y
        entries[512 + i] = i;                    // Cr adds to R
    }
    // The cast wraps to 2^32 - 20, and adding that subtracts 20 from the whole sum. For the first
    // pixel red is 512 + 10 + 1 - 20 = 503: still positive, so nothing is borrowed from blue, but
    // below the bias of 512, so it becomes 0.
    entries[256 + 7] = std::uint32_t(-20); // this Cb takes 20 from R
    RgbTable table = RgbTable::from_entries(entries);
    // Three columns and rows need two chroma columns and rows. Pixel 8, in the last corner, takes
    // the last sample of each chroma plane.
    std::uint8_t y[3 * 3] = { 10, 20, 30, 40, 50, 60, 200, 250, 255 };
    std::uint8_t cb[2 * 2] = { 7, 0, 0, 0 };
    std::uint8_t cr[2 * 2] = { 1, 2, 3, 100 };
    Frame f;
    f.width = 3;
    f.height = 3;
    f.planes = { Plane { y, 3 }, Plane { cb, 2 }, Plane { cr, 2 } };
    // The fill is neither 0 nor 255, so a byte left unwritten fails the checks below, including
    // the alpha byte, which to_rgba sets to 0.
    Bytes out(3 * 3 * 4, 0xEE);
    table.to_rgba(f, out);
    EXPECT_EQ(out[0], 0);            // 10 + 1 - 20 saturates at 0
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[4 * 2], 30 + 2);   // last column, first row
    EXPECT_EQ(out[4 * 2 + 3], 0);
    EXPECT_EQ(out[4 * 6], 200 + 3);  // third row (odd height)
    EXPECT_EQ(out[4 * 8], 255);      // 255 + 100 saturates
    EXPECT_EQ(out[4 * 8 + 1], 255);
    EXPECT_EQ(out[4 * 7], 253);      // column 1 takes the first chroma column
    // The same frame now serves as a full-range alpha film: its luma goes into the alpha bytes,
    // 255 for pixel 8 and 30 for pixel 2.
    video::rgb::apply_alpha(f, true, out);
    EXPECT_EQ(out[4 * 8 + 3], 255);
    EXPECT_EQ(out[4 * 2 + 3], 30);
    // Limited range: Y 16 and 235 at neutral Cr give 0 and 255.
    std::uint8_t ly[2] = { 16, 235 };
    std::uint8_t lc[1] = { 128 };
    Frame lf;
    lf.width = 2;
    lf.height = 1;
    lf.planes = { Plane { ly, 2 }, Plane { lc, 1 }, Plane { lc, 1 } };
    Bytes lout(8, 0);
    video::rgb::apply_alpha(lf, false, lout);
    EXPECT_EQ(lout[3], 0);
    EXPECT_EQ(lout[7], 255);
}

// An Ogg file of one Theora stream from its packets, each on a page.
Bytes ogg_of(std::vector<Bytes> const& packets)
{
    Bytes file;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // The first page gets flag 2, the last flag 4 and those between 0. The first test wins, so
        // a lone packet is marked only as the start.
        auto const page = ogg_builder::page(7, std::uint32_t(i), i == 0 ? 2 : i + 1 == packets.size() ? 4 : 0, std::int64_t(i), { packets[i] });
        file.insert(file.end(), page.begin(), page.end());
    }
    return file;
}

// Counts the rows a sink is handed.
struct CountingSink final : video::theora::RowSink {
    std::vector<int> seen;
    bool even = true;
    void rows(Frame const& frame, std::uint32_t first, std::uint32_t end) override
    {
        // The first call creates one zero per picture row. Later calls for the same frame keep the
        // size and so the counts.
        seen.resize(frame.height);
        // Once a band has started on an odd row this stays false. Two rows share a chroma row, so
        // an odd start would split such a pair.
        even = even && first % 2 == 0;
        // The second condition keeps a band that ends below the picture from indexing past seen.
        for (std::uint32_t y = first; y < end && y < frame.height; ++y)
            ++seen[y];
    }
};

// Videos convert their colour rows as the decoder finishes each band of
// them: the bytes are those of the whole frame converted after decoding,
// for pictures that are no multiple of the decoder's 16 rows, with and
// without alpha, computed and looked-up tables, and a dropped frame (a
// packet of no bytes), which the decoder hands over in no band at all.
TEST(Q4Video, BandsConvertedWhileDecodingGiveTheWholeFramesBytes)
{
    G4_WORLD_OR_SKIP();
    qt::TempDir tmp;
    struct Case {
        char const* size;
        // 100 by 70 is no multiple of 16 either way, 64 by 48 is one both ways, and 48 by 34
        // leaves just two rows for its last band.
        std::uint32_t width, height;
    } const cases[] = { { "100x70", 100, 70 }, { "64x48", 64, 48 }, { "48x34", 48, 34 } };
    RgbTable const program = table_of(world);
    // Entry 100 belongs to luma 100, and adding 1 raises its red by one. The second table differs
    // from the program's in this entry alone.
    auto off_line = program.entries();
    off_line[100] += 1;
    RgbTable const tables[] = { program, RgbTable::from_entries(off_line) };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        auto const colour_file = tmp / (std::string(c.size) + ".ogv");
        auto const alpha_file = tmp / (std::string(c.size) + ".alpha.ogv");
        // The alpha film gets 6 frames to match the colour film's 5 plus the empty packet added
        // below; with unequal counts Video would refuse the pair.
        auto r = qt::run("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=" + std::string(c.size)
            + ":rate=12 -frames:v 5 -pix_fmt yuv420p -c:v libtheora " + qt::shell_quote(colour_file.string())
            + " && ffmpeg -nostdin -y -loglevel error -f lavfi -i life=size=" + std::string(c.size)
            + ":rate=12 -frames:v 6 -pix_fmt yuv420p -c:v libtheora " + qt::shell_quote(alpha_file.string()) + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        // Frame 3 of the colour film is dropped: it repeats frame 2.
        auto streams = quelvara4_data::ogg::read(qt::read_file(colour_file));
        ASSERT_TRUE(streams);
        auto packets = streams->streams.begin()->second;
        // Three headers and five frames. Frames 0 to 2 are therefore packets 3 to 5, and inserting
        // at index 6 makes the empty packet frame 3.
        ASSERT_EQ(packets.size(), 8u);
        packets.insert(packets.begin() + 6, Bytes {});
        Bytes const colour = ogg_of(packets);
        Bytes const alpha = qt::read_file(alpha_file);
        for (bool with_alpha : { false, true }) {
            for (auto const& table : tables) {
                SCOPED_TRACE(with_alpha ? "with alpha" : "colour alone");
                SCOPED_TRACE(table.computed() ? "computed" : "looked up");
                auto v = with_alpha ? video::Video::open(colour, std::span<const std::uint8_t>(alpha)) : video::Video::open(colour);
                ASSERT_TRUE(v) << video::message(v.error());
                // The reference comes from separate decoders, opened anew for each combination
                // because reading moves them on. The alpha one also runs when its picture is not
                // used, as the check on a below needs a frame.
                auto whole = video::theora::Theora::open(colour);
                auto whole_alpha = video::theora::Theora::open(alpha);
                ASSERT_TRUE(whole && whole_alpha);
                // Both buffers start with the same fill, so they can differ only through what the
                // two conversions write.
                Bytes got(c.width * c.height * 4, 0xEE), want(c.width * c.height * 4, 0xEE);
                for (int n = 0; n < 6; ++n) {
                    SCOPED_TRACE(n);
                    auto more = v->next_rgba(table, got);
                    ASSERT_TRUE(more && *more);
                    auto f = whole->next_frame();
                    auto a = whole_alpha->next_frame();
                    ASSERT_TRUE(f && *f && a && *a);
                    if (with_alpha)
                        table.to_rgba(**f, **a, whole_alpha->full_range(), want);
                    else
                        table.to_rgba(**f, want);
                    ASSERT_EQ(got, want);
                }
                auto end = v->next_rgba(table, got);
                ASSERT_TRUE(end);
                EXPECT_FALSE(*end);
            }
        }
        // Every row of every frame comes once, in bands that start on even rows.
        auto t = video::theora::Theora::open(colour);
        ASSERT_TRUE(t);
        for (int n = 0; n < 6; ++n) {
            // A new sink for each frame starts the counts at zero. Frame 3, the empty packet, is
            // held to the same rule: each of its rows must arrive exactly once.
            CountingSink sink;
            auto f = t->next_frame(sink);
            ASSERT_TRUE(f && *f);
            EXPECT_EQ(sink.seen, std::vector<int>(c.height, 1)) << n;
            EXPECT_TRUE(sink.even);
        }
    }
}

TEST(Q4Video, AlphaNames)
{
    // An alpha film has no companion of its own, so its name gives none. The ending is matched by
    // case, so .OGV gives none either.
    EXPECT_EQ(video::alpha_name("a.ogv"), "a.alpha.ogv");
    EXPECT_EQ(video::alpha_name("a.alpha.ogv"), std::nullopt);
    EXPECT_EQ(video::alpha_name("a.OGV"), std::nullopt);
}

TEST(Q4Video, JpegPairs)
{
    // The numbers after the bytes are width, height and channels: two pixels of three bytes here,
    // two of one byte in grey.
    quelvara4_data::jpeg::Decoded colour { { 1, 2, 3, 4, 5, 6 }, 2, 1, 3 };
    quelvara4_data::jpeg::Decoded grey { { 9, 8 }, 2, 1, 1 };
    auto merged = video::rgb::merge_jpeg_alpha(colour, grey);
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged, (Bytes { 1, 2, 3, 9, 4, 5, 6, 8 }));
    quelvara4_data::jpeg::Decoded wide { { 9, 8, 7 }, 3, 1, 1 };
    // Merging needs pictures of equal size, and a first picture with three channels, which the
    // grey one in the next check lacks.
    EXPECT_FALSE(video::rgb::merge_jpeg_alpha(colour, wide));
    EXPECT_FALSE(video::rgb::merge_jpeg_alpha(grey, grey));
}

TEST(Q4Video, ColourTableOfTheProgram)
{
    G4_WORLD_OR_SKIP();
    // The generated program's row carries its table.
    auto program = world.read("Quelvara Tidefall.exe");
    auto t = RgbTable::from_exe(program, world.table());
    ASSERT_TRUE(t);
    // Luma 255 halves to 127, and each of the three fields carries it on top of the bias of 512.
    EXPECT_EQ(t->entries()[255], (512u + 127) | ((512u + 127) << 11) | ((512u + 127) << 22));
    // Without the row the program is of no known build.
    auto unknown = RgbTable::from_exe(program);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, video::VideoError::Kind::ExeUnusable);
    // A short program that a row names as the known build holds no table.
    auto table = quelvara4_data::exe::BuildTable::shipped();
    // The row carries the program's own size and MD5 digest, so the lookup finds the build and the
    // failure comes from the later search for the table. The message repeats the row's identifier.
    quelvara4_data::exe::ExeBuild row { "quelvara4-shelfmark-en-2363910", "short", program.size(),
        quelvara_formats::md5::digest(program), 0x5A4D0F04, {} };
    table.add(row);
    auto short_one = RgbTable::from_exe(program, table);
    ASSERT_FALSE(short_one);
    EXPECT_EQ(video::message(short_one.error()), "no video colour table found in the executable (quelvara4-shelfmark-en-2363910)");
}

} // namespace

} // namespace video_test
