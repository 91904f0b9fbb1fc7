// Game 5's fonts: faces chosen by font.txt, metrics against fontTools,
// line breaking, heights and a drawn string against its golden hash. The
// fonts come from the Liberation package's folder (and a made-up
// "lucon.ttf" beside it), never from the machine's own font folders.
#include "g5world_fixture.h"

#include "quelvara3_engine/quelvara5/fonts.h"

#include "quelvara_data/files.h"
#include "quelvara_data/system_fonts.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quelvara5_fonts_test {

namespace {

using namespace quelvara3_engine::quelvara5_fonts;
namespace fs = std::filesystem;

fs::path const kLiberation = "/usr/share/fonts/truetype/liberation2";

// One file stands for the whole package, though the tests read its bold and mono faces too.
bool have_fonts() { return fs::exists(kLiberation / "LiberationSans-Regular.ttf"); }

// The fake font folders: the Liberation package's folder, and with `lucida`
// a folder holding Liberation Mono under the name "lucon.ttf".
struct FontFolders {
    quelvara_testing::TempDir dir;
    bool lucida = false;

    // copy_file throws if the package is absent, so a test calls have_fonts() before it builds
    // this with true.
    explicit FontFolders(bool with_lucida)
        : lucida(with_lucida)
    {
        if (lucida)
            fs::copy_file(kLiberation / "LiberationMono-Regular.ttf", dir / "lucon.ttf");
    }
    // The finder carries paths, not font data, so this object and its "lucon.ttf" should still
    // exist when the fonts are loaded.
    Fonts::Finder finder() const
    {
        std::vector<fs::path> folders { kLiberation };
        if (lucida)
            folders.push_back(dir.path());
        // The list is captured by value because the finder is used after this function has
        // returned.
        return [folders](std::string_view name) { return quelvara_data::system_fonts::font_in(folders, name); };
    }
};

Fonts load(FontFolders const& folders)
{
    // EXPECT is used because an ASSERT returns without a value, which a function returning Fonts
    // cannot do. The script's output is added to explain a failure.
    EXPECT_TRUE(g5world::generated().ok) << g5world::generated().output;
    // This folder object ends with the function while the Fonts lives on, so load_with has to take
    // what it needs and keep no reference to it.
    quelvara_data::StdDir game(g5world::generated().folder);
    return Fonts::load_with(game, "en", folders.finder());
}

// Metrics measured outside the engine, to hold its own against: one a/b/c triple for each of the
// 256 byte values, then the ascent and the average width.
struct Oracle {
    std::vector<quelvara3_engine::text::Abc> abc;
    std::int32_t ascent = 0;
    std::int32_t average = 0;
};

// Has the Python script measure the font file itself, so an error in the engine's own metrics
// cannot also be in the expected values.
Oracle measured(fs::path const& font, std::int32_t height, bool bold)
{
    auto script = quelvara_testing::source_dir() / "tools" / "g5world" / "g5font_metrics.py";
    // Paths are quoted because a source folder may contain spaces. Error output is joined to the
    // normal output so that a failed run shows its reason in the message below.
    auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " "
        + quelvara_testing::shell_quote(font.string()) + " " + std::to_string(height) + (bold ? " --bold" : "") + " 2>&1");
    EXPECT_EQ(result.exit_code, 0) << result.out;
    std::istringstream in(result.out);
    Oracle o;
    // The script's output is read strictly in order: 256 triples by byte value, then ascent, then
    // average. A change to the script's print order has to be made here as well.
    for (int v = 0; v < 256; ++v) {
        quelvara3_engine::text::Abc abc;
        in >> abc.a >> abc.b >> abc.c;
        o.abc.push_back(abc);
    }
    in >> o.ascent >> o.average;
    return o;
}

// Follows each font name to its face number, first without and then with a "lucon.ttf". The
// numbers seen are 0 for Sans, 1 for its bold, 2 for Mono and 5 for the Lucida face.
TEST(Q5Fonts, FacesOfTheDefinitions)
{
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    FontFolders without(false);
    Fonts fonts = load(without);
    EXPECT_EQ(fonts.face("QvlFont_Dialog"), 0);  // Arial
    EXPECT_EQ(fonts.face("QvlFont_Title"), 1);   // Arial bold
    EXPECT_EQ(fonts.face("QvlFont_Mono"), 2);    // Courier New
    EXPECT_EQ(fonts.face("QvlFont_Console"), 1); // no lucon.ttf: Liberation Sans, bold
    EXPECT_EQ(fonts.face("QvlFont_Odd"), 0);     // Tahoma
    // A name without a definition still gets face 0, so face() cannot tell whether a font exists;
    // gdi() can, as it comes back empty for this name.
    EXPECT_EQ(fonts.face("QvlFont_None"), 0);
    EXPECT_FALSE(fonts.has_face(5));
    // The whole list is compared: Arial and Courier New have shipped twins and are replaced
    // without a message, while the two names without one are reported.
    EXPECT_EQ(fonts.messages(), (std::vector<std::string> {
        "font.txt: QvlFont_Console asks for \"Lucida Console\", which has no shipped twin and is not installed: Liberation Sans stands in",
        "font.txt: QvlFont_Odd asks for \"Tahoma\", which has no shipped twin and is not installed: Liberation Sans stands in" }));

    FontFolders with(true);
    Fonts lucida = load(with);
    EXPECT_TRUE(lucida.has_face(5));
    EXPECT_FALSE(lucida.has_face(4)); // nobody asks for it
    EXPECT_EQ(lucida.face("QvlFont_Console"), 5);
    EXPECT_EQ(lucida.messages().at(0), "font.txt: QvlFont_Console asks for \"Lucida Console\": the system's lucon.ttf");
}

// Compares each advance with fontTools at the size the definitions give, for real and for made
// bold faces.
TEST(Q5Fonts, MetricsAgainstFontTools)
{
    if (!have_fonts() || quelvara_testing::run("/usr/bin/python3 -c 'import fontTools'").exit_code != 0)
        GTEST_SKIP() << "fonts-liberation2 or fontTools is not installed";
    FontFolders with(true);
    Fonts fonts = load(with);
    struct Case {
        char const* font;
        char const* file;
        std::int32_t height;
        // True where bold is made from a regular face. The title font has a bold file of its own,
        // so it is false there.
        bool synthetic_bold;
    };
    Case const cases[] = {
        { "QvlFont_Dialog", "LiberationSans-Regular.ttf", 20, false },
        { "QvlFont_Title", "LiberationSans-Bold.ttf", 32, false },
        { "QvlFont_Mono", "LiberationMono-Regular.ttf", 16, false },
        { "QvlFont_Console", "LiberationMono-Regular.ttf", 18, true }, // lucon.ttf
    };
    for (auto const& c : cases) {
        auto gdi = fonts.gdi(c.font);
        ASSERT_TRUE(gdi) << c.font;
        // For the console font the package's Mono file is measured, since "lucon.ttf" is a plain
        // copy of it.
        Oracle const o = measured(kLiberation / c.file, c.height, c.synthetic_bold);
        // An ASSERT, because the loop below indexes all 256 entries.
        ASSERT_EQ(o.abc.size(), 256u);
        for (int v = 0; v < 256; ++v)
            EXPECT_EQ(gdi->abc[std::size_t(v)], o.abc[std::size_t(v)]) << c.font << " byte " << v << ": " << gdi->abc[std::size_t(v)].a
                                                                      << " " << gdi->abc[std::size_t(v)].b << " "
                                                                      << gdi->abc[std::size_t(v)].c;
        EXPECT_EQ(gdi->ascent, o.ascent) << c.font;
        EXPECT_EQ(gdi->average_width, o.average) << c.font;
        EXPECT_EQ(gdi->line_height, c.height);
        EXPECT_EQ(gdi->height, c.height);
    }
    EXPECT_FALSE(fonts.gdi("QvlFont_None"));
}

// A font of known widths: every byte 10 pixels wide, a space 5.
quelvara3_engine::text::GdiFont tens()
{
    quelvara3_engine::text::GdiFont f;
    // A byte's advance is a + b + c, here 1 + 8 + 1 = 10, so the widths in the tests below can be
    // worked out by hand.
    for (auto& abc : f.abc)
        abc = { 1, 8, 1 };
    f.abc[' '] = { 0, 0, 5 };
    f.line_height = 20;
    f.height = 20;
    f.ascent = 16;
    return f;
}

std::vector<std::uint8_t> bytes(std::string_view s) { return { s.begin(), s.end() }; }
std::string text(std::vector<std::uint8_t> const& b) { return { b.begin(), b.end() }; }

// A line is broken before the word that makes it reach the width, and the space after that word
// counts too. In "ab cd ef" at 50, "ab cd" is only 45, but its space brings it to 50 and "cd"
// moves down.
TEST(Q5Fonts, Partition)
{
    struct Case {
        char const* input;
        std::int32_t width;
        // Set when a single word reaches the width by itself. The text is then not fully broken:
        // "cdefgh" at 60 overruns a box of 50, and "ij" stays on its line. Callers should look at
        // this before using the output.
        bool too_wide;
        char const* output;
    };
    Case const cases[] = {
        { "a b", 26, false, "a b" },        // 10 + 5 + 10 = 25 below 26
        { "a b", 25, false, "a\nb" },       // reaching the width breaks
        { "abc", 30, true, "abc" },         // one word as wide as the box
        { "ab cd ef", 50, false, "ab\ncd ef" }, // "ab cd " is 50 wide
        { "ab\ncd ef", 40, false, "ab\ncd\nef" },
        { "ab cdefgh ij", 50, true, "ab\ncdefgh ij" },
        { "", 10, false, "" },
    };
    for (auto const& c : cases) {
        auto [too_wide, out] = Fonts::partition(tens(), bytes(c.input), c.width);
        EXPECT_EQ(too_wide, c.too_wide) << c.input << " " << c.width;
        EXPECT_EQ(text(out), c.output) << c.input << " " << c.width;
    }
}

// 1 is right, 2 is centred and other values count as left. The free width is 101 - 10 - 20 - 30 =
// 41, so right starts at 10 + 41 = 51 and centred at 10 + 20 = 30, as half of 41 is rounded down.
TEST(Q5Fonts, PlacedAlignments)
{
    struct Case {
        std::int32_t horizontal;
        std::int32_t x;
    };
    // Width 101, margins 10 and 20, a line of 30: free width 41.
    Case const cases[] = { { 0, 10 }, { 1, 51 }, { 2, 30 }, { 7, 10 } };
    for (auto const& c : cases) {
        quelvara3_engine::text::TextBox box;
        box.left = 10;
        box.right = 20;
        box.top = 3;
        box.horizontal = c.horizontal;
        auto lines = Fonts::placed(tens(), bytes("abc\nd"), 101, box);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].x, c.x) << c.horizontal;
        EXPECT_EQ(lines[0].y, 3);
        // The second line lies one line height further down: 3 + 20 = 23.
        EXPECT_EQ(lines[1].y, 23);
        EXPECT_EQ(lines[0].advances, (std::vector<std::int32_t> { 10, 10, 10 }));
    }
}

// A word too wide for the box is treated in two ways: lines() keeps it as one line, while
// lines_partitioned() returns nothing. text_height() still counts one line of 20 for it.
TEST(Q5Fonts, LinesHeightsAndWideWords)
{
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    FontFolders folders(false);
    Fonts fonts = load(folders);
    quelvara3_engine::text::TextBox box;
    std::string const word = "Unbreakablewordthatisfartoowide";
    EXPECT_EQ(fonts.lines("QvlFont_Dialog", word, 60, 100, box).size(), 1u);
    EXPECT_TRUE(fonts.lines_partitioned("QvlFont_Dialog", word, 60, box).empty());
    EXPECT_EQ(fonts.text_height("QvlFont_Dialog", word, 60), 20);
    // The raw height ignores any box width and counts line feeds alone: three lines of 20.
    EXPECT_EQ(fonts.text_height_raw("QvlFont_Dialog", "a\nb\nc"), 60);
    EXPECT_EQ(fonts.text_height("QvlFont_None", "a", 100), 0);
    EXPECT_TRUE(fonts.lines("QvlFont_None", "a", 100, 100, box).empty());
    auto lines = fonts.lines_partitioned("QvlFont_Dialog", "The tide turns at dusk", 120, box);
    EXPECT_GT(lines.size(), 1u);
    // The number of lines depends on the font's widths and is not fixed here. What must hold is
    // that text_height and lines_partitioned break the text alike.
    EXPECT_EQ(fonts.text_height("QvlFont_Dialog", "The tide turns at dusk", 120), std::int32_t(20 * lines.size()));
}

// Each character becomes one byte, so a three-byte UTF-8 sequence outside the page yields a single
// "?" and not three.
TEST(Q5Fonts, EncodingToWindows1252)
{
    EXPECT_EQ(encode("a\r\nb"), bytes("a\nb"));
    EXPECT_EQ(encode("\xE2\x82\xAC"), std::vector<std::uint8_t> { 0x80 });       // euro sign
    EXPECT_EQ(encode("\xC3\xA9"), std::vector<std::uint8_t> { 0xE9 });           // é
    EXPECT_EQ(encode("\xC2\x81"), std::vector<std::uint8_t> { 0x81 });           // unassigned, itself
    EXPECT_EQ(encode("\xE4\xB8\xAD"), bytes("?"));                               // not in the page
    EXPECT_EQ(encode("\xFF"), bytes("?"));                                       // not UTF-8
}

std::uint64_t fnv(std::span<const std::uint32_t> pixels)
{
    // The golden values depend on this start and on the factor below; changing either means new
    // goldens for all fonts.
    std::uint64_t h = 1469598103934665603ull;
    for (auto p : pixels)
        for (int i = 0; i < 4; ++i) {
            // Bytes are taken by shifting, lowest first, so the hash is the same on machines of
            // either byte order. The product wraps at 64 bits, which is well defined for unsigned
            // numbers.
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// Writes the pictures one under the other as a PPM file when the
// environment variable names one, for a person to look at.
void dump(std::vector<std::uint32_t> const& pixels, std::int32_t width, char const* variable)
{
    // Without the variable nothing is written, so an ordinary run leaves no file behind.
    char const* path = std::getenv(variable);
    if (!path)
        return;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    // The height is worked out from the pixel count, so the pictures have to be whole rows of the
    // given width. Three pictures of 200 x 60 give 200 x 180.
    std::fprintf(f, "P6\n%d %zu\n255\n", width, pixels.size() / std::size_t(width));
    for (std::uint32_t p : pixels) {
        // PPM wants red, green, blue and has no alpha, so the top byte is dropped.
        unsigned char const rgb[3] = { static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p) };
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// Draws one string in three fonts and compares the pixels with fixed hashes. The checks before the
// hash say what is wrong in plainer terms, since a hash only tells that something changed.
TEST(Q5Fonts, DrawnStringGolden)
{
    if (!have_fonts())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    // The console case needs the Lucida face; without it another face would be drawn and its
    // golden would not match.
    FontFolders folders(true);
    Fonts fonts = load(folders);
    constexpr std::int32_t W = 200;
    constexpr std::int32_t H = 60;
    quelvara3_engine::text::TextBox box;
    struct Case {
        char const* font;
        std::uint64_t golden;
    };
    Case const cases[] = {
        { "QvlFont_Dialog", 0xa8d3a423034d1564ull },  // antialiased
        { "QvlFont_Mono", 0xb6439c8f862ae743ull },    // hard edges: only the colour or the paper
        { "QvlFont_Console", 0x57c4f3c8439ebbc7ull }, // drawn twice, one pixel apart
    };
    std::vector<std::uint32_t> all;
    for (auto const& c : cases) {
        std::vector<std::uint32_t> picture(std::size_t(W * H), 0xFF102030u);
        auto lines = fonts.lines(c.font, "Hello, tide!", W, H, box);
        ASSERT_EQ(lines.size(), 1u);
        fonts.draw(c.font, lines, 0xF0E0D0, picture, W, H, 5, 7);
        std::size_t ink = 0;
        for (auto p : picture) {
            // The ink colour is given without alpha, yet each pixel has to stay opaque, blended
            // edges included.
            EXPECT_EQ(p >> 24, 0xFFu);
            if (p != 0xFF102030u)
                ++ink;
        }
        EXPECT_GT(ink, 50u) << c.font;
        // This font is drawn without smoothing, so a mixed colour would mean that antialiasing was
        // switched on for it.
        if (std::string_view(c.font) == "QvlFont_Mono") {
            for (auto p : picture)
                ASSERT_TRUE(p == 0xFF102030u || p == 0xFFF0E0D0u) << std::hex << p;
        }
        // On a mismatch the new hash is printed in hexadecimal, ready to be compared with the
        // table.
        EXPECT_EQ(fnv(picture), c.golden) << c.font << " " << std::hex << fnv(picture);
        all.insert(all.end(), picture.begin(), picture.end());
    }
    dump(all, W, "QUELVARA_Q5_FONTS_PPM");
    // Nothing is drawn into a target smaller than it says.
    std::vector<std::uint32_t> small(10, 0);
    // The buffer holds 10 pixels but is announced as 200 x 60 = 12000. The draw has to notice this
    // before it writes.
    fonts.draw("QvlFont_Dialog", fonts.lines("QvlFont_Dialog", "Hi", W, H, box), 0xFFFFFF, small, W, H, 0, 0);
    EXPECT_EQ(small, std::vector<std::uint32_t>(10, 0));
}

} // namespace

namespace {

// Needs no installed fonts, so it runs on each machine. Definitions are still read when there are
// no faces, but measuring gives 0 or nothing and drawing leaves the picture alone.
TEST(Q5Fonts, WithoutFacesNothingIsMeasuredOrDrawn)
{
    ASSERT_TRUE(g5world::generated().ok) << g5world::generated().output;
    quelvara_data::StdDir game(g5world::generated().folder);
    // A font folder without a single face, and no finder at all.
    for (Fonts::Finder finder : { Fonts::Finder([](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); }), Fonts::Finder() }) {
        Fonts fonts = Fonts::load_with(game, "en", finder);
        EXPECT_EQ(fonts.defs().fonts.size(), 6u);
        for (std::uint8_t f = 0; f < kFaces; ++f)
            EXPECT_FALSE(fonts.has_face(f));
        EXPECT_FALSE(fonts.gdi("QvlFont_Dialog"));
        EXPECT_EQ(fonts.text_height("QvlFont_Dialog", "a b", 100), 0);
        quelvara3_engine::text::TextBox box;
        EXPECT_TRUE(fonts.lines("QvlFont_Dialog", "a b", 100, 100, box).empty());
        std::vector<std::uint32_t> picture(100, 7u);
        // The line is made by hand, as lines() returns none here; draw has to refuse by itself and
        // not rely on an empty list.
        fonts.draw("QvlFont_Dialog", std::vector<Line>(1), 0xFFFFFF, picture, 10, 10, 0, 0);
        EXPECT_EQ(picture, std::vector<std::uint32_t>(100, 7u));
    }
    // A missing language folder: no definitions.
    EXPECT_TRUE(Fonts::load_with(game, "xx", {}).defs().fonts.empty());
}

} // namespace

} // namespace quelvara5_fonts_test
