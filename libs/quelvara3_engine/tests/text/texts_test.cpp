// Printing texts: the metric font of a kind and width, the blends of both
// pixel depths, clipping, bounds, the faces of Big5 texts and loading a
// generated game folder.
#include "quelvara3_engine/text/texts.h"

#include "quelvara_test_support/q3_text_faces.h"

#include "quelvara_test_support/g3_edition2004.h"
#include "quelvara_test_support/g3_world.h"

#include "quelvara_engine/hd/font_reader.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_data/files.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_texts_test {

namespace {

using namespace quelvara3_engine::text;
namespace q3text = quelvara_test_support::q3text;
using quelvara3_data::font_txt::FontTxt;

Bytes bytes_of(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

FontTxt fonts(std::string_view text) { return FontTxt::parse(bytes_of(text)); }

constexpr std::string_view kFonts = "QvlFont_Default Arial 20 0 FW_NORMAL false DEFAULT_CHARSET\r\n"
                                    "QvlFont_Bulle Arial 18 0 FW_BOLD false GREEK_CHARSET\r\n"
                                    "QvlFont_Special Arial 20 0 FW_BOLD false EASTEUROPE_CHARSET\r\n"
                                    "QvlFont_Titre Arial 25 0 FW_BOLD false DEFAULT_CHARSET\r\n"
                                    "QvlFont_Credit Arial 18 0 FW_NORMAL false CHINESEBIG5_CHARSET\r\n";

Texts latin_texts() { return Texts::from_parts(Glyphs::make(q3text::faces().latin), fonts(kFonts), "eng"); }

TEST(Q3Texts, MetricFontOfKindAndWidth)
{
    Texts const t = latin_texts();
    EXPECT_EQ(t.gdi(Default, 640), GdiFont::arial_charset(17, 0)); // 20 × 0.9 in single precision truncates to 17
    EXPECT_EQ(t.gdi(Default, 800), GdiFont::arial_charset(20, 0));
    EXPECT_EQ(t.gdi(Default, 1024), GdiFont::arial_charset(22, 0));
    EXPECT_EQ(t.gdi(Bulle, 640), GdiFont::arial_charset(16, 0)); // Greek reads the Western table
    EXPECT_EQ(t.gdi(Bulle, 1024), GdiFont::arial_charset(19, 0));
    EXPECT_EQ(t.gdi(Special, 800), GdiFont::arial_charset(20, 238));
    EXPECT_EQ(t.gdi(Titre, 800), nullptr);  // no table for 25
    EXPECT_EQ(t.gdi(Credit, 800), nullptr); // Big5 without a Big5 face
    EXPECT_EQ(t.gdi(Default, 1280), nullptr);
    EXPECT_EQ(t.gdi(5, 800), nullptr);
    Texts const chinese = Texts::from_parts(std::nullopt, fonts(kFonts), "chi", q3text::faces().big5_face(FontFace::Source::Loaded));
    ASSERT_NE(chinese.gdi(Credit, 800), nullptr);
    EXPECT_TRUE(chinese.gdi(Credit, 800)->dbcs);
    EXPECT_EQ(chinese.gdi(Credit, 800)->charset, 136);
}

TEST(Q3Texts, Blends)
{
    EXPECT_EQ(blend16(0x0000, 0xFFFFFF, 1.0f), 0xFFFF);
    EXPECT_EQ(blend16(0x0000, 0xFFFFFF, 0.5f), (15 << 11) | (31 << 5) | 15);
    EXPECT_EQ(blend16(0xFFFF, 0x000000, 0.5f), (15 << 11) | (31 << 5) | 15); // 248 / 2 and 252 / 2
    EXPECT_EQ(blend32(0xFF000000u, 0xFFFFFF, 1.0f), 0x00FFFFFFu);
    EXPECT_EQ(blend32(0xAA102030u, 0x000000, 0.0f), 0x00102030u); // the top byte becomes 0
    EXPECT_EQ(blend32(0x00000000u, 0x804020, 0.5f), 0x00402010u);
}

// The integer blends equal the float ones for every coverage byte, colour
// channel and target channel, all three channels varying at once.
TEST(Q3Texts, CoverageBlendsEqualTheFloatBlends)
{
    auto coverage = [](std::uint32_t v) { return v == 255 ? 1.0f : static_cast<float>(v) / 256.0f; };
    std::size_t wrong32 = 0, wrong16 = 0;
    for (std::uint32_t v = 0; v < 256; ++v) {
        for (std::uint32_t c = 0; c < 256; ++c) {
            std::uint32_t const colour = 0xEE000000u | c << 16 | (c ^ 0x5Au) << 8 | (255 - c);
            for (std::uint32_t t = 0; t < 256; ++t) {
                std::uint32_t const target = (t * 0x01000193u & 0xFF000000u) | t << 16 | (255 - t) << 8 | (t ^ 0xA5u);
                if (blend32_coverage(target, colour, static_cast<std::uint8_t>(v)) != blend32(target, colour, coverage(v)) && wrong32++ == 0)
                    ADD_FAILURE() << "32-bit: coverage " << v << ", colour " << std::hex << colour << ", target " << target;
            }
            for (std::uint32_t t = 0; t < 64; ++t) {
                auto const target = static_cast<std::uint16_t>((t & 31) << 11 | t << 5 | ((t ^ 21) & 31));
                if (blend16_coverage(target, colour, static_cast<std::uint8_t>(v)) != blend16(target, colour, coverage(v)) && wrong16++ == 0)
                    ADD_FAILURE() << "16-bit: coverage " << v << ", colour " << std::hex << colour << ", target " << target;
            }
        }
    }
    EXPECT_EQ(wrong32, 0u);
    EXPECT_EQ(wrong16, 0u);
}

// A row blended whole equals its pixels blended one by one: every length up
// to a few vector steps and a tail, rows that start off the vectors'
// alignment, runs of paper four pixels long, full and partial coverage.
TEST(Q3Texts, BlendRowEqualsItsPixels)
{
    std::vector<std::uint8_t> coverage(64);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        std::uint8_t const kinds[] = { 0, 255, 1, 254, 128, static_cast<std::uint8_t>(seed >> 16) };
        coverage[i] = i % 16 < 4 ? 0 : kinds[(seed >> 8) % 6]; // a paper run every 16 bytes
    }
    for (std::uint32_t const colour : { 0x000000u, 0xFFFFFFu, 0xFF80C020u }) {
        for (std::size_t start = 0; start < 4; ++start) {
            for (std::size_t count = 0; count <= 19; ++count) {
                std::vector<std::uint32_t> row(32), expected(32);
                std::vector<std::uint16_t> row16(32), expected16(32);
                for (std::size_t i = 0; i < row.size(); ++i) {
                    row[i] = expected[i] = 0x9F000000u + static_cast<std::uint32_t>(i) * 0x00070B0Du;
                    row16[i] = expected16[i] = static_cast<std::uint16_t>(0x8421u + i * 0x0843u);
                }
                auto const bytes = std::span<const std::uint8_t>(coverage).subspan(start * 7, count);
                for (std::size_t i = 0; i < count; ++i) {
                    if (bytes[i] == 0)
                        continue;
                    expected[start + i] = blend32_coverage(expected[start + i], colour, bytes[i]);
                    expected16[start + i] = blend16_coverage(expected16[start + i], colour, bytes[i]);
                }
                blend_row(std::span(row).subspan(start, count), bytes, colour);
                blend_row(std::span(row16).subspan(start, count), bytes, colour);
                EXPECT_EQ(row, expected) << "start " << start << ", count " << count << ", colour " << colour;
                EXPECT_EQ(row16, expected16) << "start " << start << ", count " << count << ", colour " << colour;
            }
        }
    }
    // Fewer pixels than coverage bytes: only the pixels are written.
    std::vector<std::uint32_t> five(5, 0);
    blend_row(std::span(five).first(3), std::span<const std::uint8_t>(coverage).subspan(4, 12), 0xFFFFFF);
    EXPECT_EQ(five[3], 0u);
    EXPECT_EQ(five[4], 0u);
}

// Glyphs drawn into both depths equal a pixel-by-pixel drawing with the
// float blends: lines inside the frame and past each of its edges, and a
// target that ends inside a row.
TEST(Q3Texts, DrawingEqualsAPixelByPixelReference)
{
    using quelvara_engine::hd::FontReader;
    std::filesystem::path const liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    auto const bytes = std::filesystem::exists(liberation) ? quelvara_testing::read_file(liberation) : q3text::faces().latin;
    auto const glyphs = Glyphs::make(bytes);
    auto const face = FontReader::parse(bytes, 0);
    ASSERT_TRUE(glyphs && face);
    constexpr std::int32_t W = 320, H = 200;
    GdiFont const& font = *GdiFont::arial_charset(20, 0);
    std::vector<std::uint8_t> const text { 'W', 'g', ',', 'A', 0xE9, 'j', 'y', '@', '%' };
    // Draws as the texts drew before rows were blended whole.
    auto reference = [&](auto& pixels, std::vector<Line> const& lines, std::uint32_t colour) {
        for (Line const& line : lines) {
            std::int64_t pen = line.x;
            for (std::size_t i = 0; i < line.text.size(); ++i) {
                char32_t const c = quelvara_data::text::char_of(TextCodePage::Windows1252, line.text[i]);
                float const scale = static_cast<float>(font.line_height);
                auto const cov = face->coverage(face->glyph_id(c), scale, scale, 0.0f, 0.0f);
                for (std::int32_t r = 0; cov && r < cov->height; ++r)
                    for (std::int32_t col = 0; col < cov->width; ++col) {
                        std::int64_t const x = pen + cov->left + col, y = line.y + font.ascent + cov->top + r;
                        std::uint8_t const v = cov->values[static_cast<std::size_t>(r * cov->width + col)];
                        std::size_t const at = static_cast<std::size_t>(y * W + x);
                        if (v == 0 || x < 0 || x >= W || y < 0 || y >= H || at >= pixels.size())
                            continue;
                        float const c = v == 255 ? 1.0f : static_cast<float>(v) / 256.0f;
                        if constexpr (sizeof(pixels[0]) == 4)
                            pixels[at] = blend32(pixels[at], colour, c);
                        else
                            pixels[at] = blend16(pixels[at], colour, c);
                    }
                pen += line.advances[i];
            }
        }
    };
    struct Case {
        char const* what;
        std::int32_t x, y;
        std::size_t size; // of the target
    };
    constexpr std::size_t kWhole = std::size_t(W) * H;
    Case const cases[] = {
        { "inside", 40, 60, kWhole },
        { "past the left edge", -13, 60, kWhole },
        { "past the right edge", W - 50, 60, kWhole },
        { "above the top", 40, -17, kWhole },
        { "below the bottom", 40, H - 12, kWhole },
        { "a target ending inside a row", 40, H - 30, kWhole - 20 * W - 131 },
    };
    for (Case const& k : cases) {
        std::vector<Line> const lines { Line { text, font.dx(text), k.x, k.y } };
        for (std::uint32_t const colour : { 0xFFFFFFu, 0x80C020u }) {
            std::vector<std::uint32_t> p32(k.size), r32(k.size);
            std::vector<std::uint16_t> p16(k.size), r16(k.size);
            for (std::size_t i = 0; i < k.size; ++i) {
                p32[i] = r32[i] = static_cast<std::uint32_t>(i * 2654435761u);
                p16[i] = r16[i] = static_cast<std::uint16_t>(i * 40503u);
            }
            glyphs->draw_in(font, lines, colour, std::span(p32), W, H);
            glyphs->draw_in(font, lines, colour, std::span(p16), W, H);
            reference(r32, lines, colour);
            reference(r16, lines, colour);
            EXPECT_TRUE(p32 == r32) << k.what;
            EXPECT_TRUE(p16 == r16) << k.what;
            EXPECT_NE(p32, std::vector<std::uint32_t>(r32.size())) << k.what;
        }
    }
}

// Prints white "Hello" into both depths over a blue frame.
TEST(Q3Texts, PrintsInBothDepths)
{
    Texts const t = latin_texts();
    constexpr std::int32_t W = 800, H = 600;
    std::vector<std::uint32_t> p32(W * H, 0xFF0000FFu);
    std::vector<std::uint16_t> p16(W * H, 0x001F);
    TextBox const box { 10, 10, 35, 5, TextBox::Left, TextBox::Bottom };
    t.print(p32, W, H, Default, bytes_of("Hello"), box, 0xFFFFFF);
    t.print(p16, W, H, Default, bytes_of("Hello"), box, 0xFFFFFF);
    std::size_t touched = 0, full = 0;
    for (std::size_t i = 0; i < p32.size(); ++i) {
        bool const changed32 = p32[i] != 0xFF0000FFu;
        EXPECT_EQ(changed32, p16[i] != 0x001F) << i; // the same pixels in both depths
        if (!changed32)
            continue;
        ++touched;
        std::int32_t const y = static_cast<std::int32_t>(i / W);
        EXPECT_LT(y, H - 5) << i;
        EXPECT_EQ(p32[i] >> 24, 0u);
        if (p32[i] == 0x00FFFFFFu) {
            ++full;
            EXPECT_EQ(p16[i], 0xFFFF);
        }
    }
    EXPECT_GT(touched, 50u);
    EXPECT_GT(full, 20u); // box glyphs cover whole pixels inside
    // The line's baseline sits at its top plus the ascent.
    auto const* font = t.gdi(Default, W);
    auto const lines = layout(*font, bytes_of("Hello"), W, H, box);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].y, H - 5 - 1 - 19);
    auto glyphs = Glyphs::make(q3text::faces().latin);
    auto bounds = glyphs->bounds(*font, lines);
    ASSERT_TRUE(bounds);
    for (std::size_t i = 0; i < p32.size(); ++i) {
        if (p32[i] == 0xFF0000FFu)
            continue;
        std::int32_t const x = static_cast<std::int32_t>(i % W), y = static_cast<std::int32_t>(i / W);
        EXPECT_TRUE(x >= bounds->x0 && x < bounds->x1 && y >= bounds->y0 && y < bounds->y1) << x << "," << y;
    }
    EXPECT_LE(bounds->y1, lines[0].y + font->ascent + 2);
}

TEST(Q3Texts, NothingDrawn)
{
    constexpr std::int32_t W = 800, H = 600;
    std::vector<std::uint32_t> p(W * H, 0);
    auto untouched = [&] { return std::all_of(p.begin(), p.end(), [](std::uint32_t v) { return v == 0; }); };
    Texts const t = latin_texts();
    t.print(p, W, H, Titre, bytes_of("no table"), TextBox {}, 0xFFFFFF);
    t.print(p, W, H, 9, bytes_of("no kind"), TextBox {}, 0xFFFFFF);
    std::vector<std::uint32_t> wide(1280 * 720, 0);
    t.print(wide, 1280, 720, Default, bytes_of("no width"), TextBox {}, 0xFFFFFF);
    EXPECT_TRUE(std::all_of(wide.begin(), wide.end(), [](std::uint32_t v) { return v == 0; }));
    Texts const faceless = Texts::from_parts(std::nullopt, fonts(kFonts), "eng");
    faceless.print(p, W, H, Default, bytes_of("no face"), TextBox {}, 0xFFFFFF);
    t.print(p, W, H, Default, bytes_of("narrow"), TextBox { 400, 400, 0, 0, 0, 0 }, 0xFFFFFF);
    EXPECT_TRUE(untouched());
}

// Glyphs partly outside the target are clipped per pixel; a target shorter
// than W x H is never written past its end.
TEST(Q3Texts, Clipping)
{
    Texts const t = latin_texts();
    constexpr std::int32_t W = 640, H = 480;
    std::vector<std::uint16_t> p(W * H, 0);
    // Bottom-aligned lines above the top edge, and a line past the right edge.
    t.print(p, W, H, Default, bytes_of("one\ntwo\nthree\nfour"), TextBox { -20, 0, 0, 470, TextBox::Left, TextBox::Bottom }, 0xFFFFFF);
    GdiFont const* font = t.gdi(Default, W);
    auto glyphs = Glyphs::make(q3text::faces().latin);
    std::vector<Line> const lines { Line { { 'W', 'W', 'W' }, { 9, 9, 9 }, W - 12, H - 10 } };
    std::vector<std::uint32_t> short_target(W * (H - 20), 0);
    glyphs->draw_in(*font, lines, 0xFFFFFF, short_target, W, H);
    std::vector<std::uint32_t> whole(W * H, 0);
    glyphs->draw_in(*font, lines, 0xFFFFFF, whole, W, H);
    for (std::int32_t y = 0; y < H; ++y)
        EXPECT_EQ(whole[static_cast<std::size_t>(y * W)], 0u) << "wrapped into the next row at " << y;
    // A line with fewer advances than bytes draws only those bytes.
    std::vector<std::uint32_t> a(W * H, 0), b(W * H, 0);
    glyphs->draw_in(*font, std::vector<Line> { Line { { 'A', 'B' }, { 10 }, 10, 10 } }, 0xFFFFFF, a, W, H);
    glyphs->draw_in(*font, std::vector<Line> { Line { { 'A' }, { 10 }, 10, 10 } }, 0xFFFFFF, b, W, H);
    EXPECT_EQ(a, b);
    // A control byte draws the face's missing-glyph box.
    std::vector<std::uint32_t> c(W * H, 0);
    glyphs->draw_in(*font, std::vector<Line> { Line { { 1 }, { 10 }, 10, 10 } }, 0xFFFFFF, c, W, H);
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](std::uint32_t v) { return v != 0; }));
}

TEST(Q3Texts, PrintsBig5)
{
    Texts const t = Texts::from_parts(Glyphs::make(q3text::faces().latin), fonts(kFonts), "chi",
        q3text::faces().big5_face(FontFace::Source::Loaded));
    constexpr std::int32_t W = 800, H = 600;
    std::vector<std::uint32_t> p(W * H, 0);
    t.print(p, W, H, Credit, bytes_of("\xA4\xA4\xA4\xE5\xA1\x43 ab"), TextBox { 10, 10, 35, 5, 0, 1 }, 0x00FF00);
    std::size_t green = static_cast<std::size_t>(std::count(p.begin(), p.end(), 0x0000FF00u));
    EXPECT_GT(green, 50u);
    // The reserved areas and spaces draw nothing.
    std::vector<std::uint32_t> q(W * H, 0);
    t.print(q, W, H, Credit, bytes_of("\xC7\x40 \x81\x40"), TextBox { 10, 10, 35, 5, 0, 1 }, 0x00FF00);
    EXPECT_TRUE(std::all_of(q.begin(), q.end(), [](std::uint32_t v) { return v == 0; }));
}

// The glyphs and faces kept between prints change nothing: a text printed
// after others (sharing characters, in another font of the same face) and
// printed again equals its first print by fresh texts.
TEST(Q3Texts, PrintsTheSameAcrossCacheStates)
{
    std::filesystem::path const liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    auto const latin = std::filesystem::exists(liberation) ? quelvara_testing::read_file(liberation) : q3text::faces().latin;
    auto make = [&] {
        return Texts::from_parts(Glyphs::make(latin),
            fonts("QvlFont_Default Arial 20 0 FW_NORMAL false DEFAULT_CHARSET\r\n"
                  "QvlFont_Bulle Arial 16 0 FW_NORMAL false CHINESEBIG5_CHARSET\r\n"
                  "QvlFont_Credit Arial 20 0 FW_NORMAL false CHINESEBIG5_CHARSET\r\n"),
            "chi", q3text::faces().big5_face(FontFace::Source::Loaded));
    };
    struct Print {
        std::uint8_t kind;
        std::string_view text;
    };
    Print const prints[] = {
        { Credit, "\xA4\xA4\xA4\xE5\xA1\x43 ab\xB0\xAA\nx\xA6\x72" },
        { Default, "Le temple ensabl\xE9 : la porte est \xE0 droite." },
    };
    constexpr std::int32_t W = 800, H = 600;
    TextBox const box { 10, 10, 35, 5, 0, 1 };
    for (Print const& print : prints) {
        std::vector<std::uint32_t> first(W * H, 0x00204060);
        make().print(first, W, H, print.kind, bytes_of(print.text), box, 0xFFFFFF);
        Texts const used = make();
        std::vector<std::uint32_t> scratch(W * H, 0);
        used.print(scratch, W, H, Bulle, bytes_of("\xA4\xE5\xA4\xA4\xA1\x43 a"), box, 0x00FF00);
        // Characters whose trail bytes are those of the text's, after other leads.
        used.print(scratch, W, H, Credit, bytes_of("\xA6\x72\xB0\xA4\xB0\xE5\xA4\xA4 b"), box, 0x00FF00);
        used.print(scratch, W, H, Default, bytes_of("la porte"), box, 0x00FF00);
        for (int again = 0; again < 2; ++again) {
            std::vector<std::uint32_t> later(W * H, 0x00204060);
            used.print(later, W, H, print.kind, bytes_of(print.text), box, 0xFFFFFF);
            EXPECT_TRUE(later == first) << print.text << ", print " << again;
        }
        EXPECT_GT(std::count(first.begin(), first.end(), 0x00FFFFFFu), 20) << print.text;
    }
}

// Heights that font.txt may give a Big5 font: far too tall draws nothing,
// zero or negative draws a one-pixel font; nothing overflows.
TEST(Q3Texts, HostileBig5Heights)
{
    Texts const t = Texts::from_parts(Glyphs::make(q3text::faces().latin),
        fonts("QvlFont_Default Arial 2147483647 0 FW_NORMAL false CHINESEBIG5_CHARSET\r\n"
              "QvlFont_Bulle Arial -5 0 x x CHINESEBIG5_CHARSET\r\n"),
        "chi", q3text::faces().big5_face(FontFace::Source::Loaded));
    std::vector<std::uint16_t> p(800 * 600, 0);
    for (std::int32_t width : { 640, 800, 1024 })
        t.print(std::span(p).first(static_cast<std::size_t>(width) * 480), width, 480, Default, bytes_of("\xA4\xA4 abc\nxyz"),
            TextBox { 10, 10, 35, 5, 0, 1 }, 0xFFFFFF);
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](std::uint16_t v) { return v == 0; }));
    ASSERT_NE(t.gdi(Bulle, 800), nullptr);
    EXPECT_EQ(t.gdi(Bulle, 800)->line_height, 1);
    t.print(p, 800, 600, Bulle, bytes_of("\xA4\xA4 abc"), TextBox { 10, 10, 35, 5, 0, 1 }, 0xFFFFFF);
}

TEST(Q3Texts, Big5FaceOfThePlayer)
{
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("mingliu.ttc", q3text::faces().big5);
    files->insert("simsun.ttc", { 1, 2, 3 });
    quelvara3_data::Q3Files q3(files);
    auto face = Texts::big5_face(q3);
    EXPECT_EQ(face.source, FontFace::Source::Loaded);
    ASSERT_TRUE(face.bytes);
    EXPECT_EQ(*face.bytes, q3text::faces().big5);
    std::string const warned = quelvara_testing::warnings_while([&] { (void)Texts::gb_face(q3); });
    EXPECT_THAT(warned, ::testing::HasSubstr("simsun.ttc: not a font the port can use"));
}

TEST(Q3Texts, LoadsTheGeneratedFolder)
{
    g3_world::Generated world("");
    auto t = Texts::load(world.files(), "eng");
    EXPECT_TRUE(t.has_glyphs());
    EXPECT_FALSE(t.has_big5_face());
    ASSERT_NE(t.dial(1, 2), nullptr);
    EXPECT_EQ(std::string(t.dial(1, 2)->begin(), t.dial(1, 2)->end()), "The door is to your right.");
    EXPECT_EQ(t.dial(9, 9), nullptr);
    EXPECT_EQ(t.gdi(Default, 800), GdiFont::arial_charset(20, 0));
}

// A dial.txt cut between two of its lines reads as a shorter whole one: a
// line the game asks for past the last line the file holds is told, one
// missing between its lines (a gap the game's lists have) and one found are
// not, nor is any when the file is missing or empty.
TEST(Q3Texts, ALineAskedPastTheEndOfDialTxtIsTold)
{
    constexpr std::string_view kWhole = "// dialogue lines\r\n#NEW Guide guide001 1 1 Welcome.\r\n#NEW Guide guide002 1 2 Right.\r\n"
                                        "#NEW Scarabee scar01 2 1 Sand.\r\n#NEW Scarabee scar05 2 5 Wind.\r\n";
    std::string const cut(kWhole.substr(0, kWhole.find("#NEW Scarabee")));
    std::string const told = "Datas/loc/text/eng/dial.txt: not valid data (it has no line 2 1 and may be cut short; "
                             "the words of that line are not shown). Check the game's disc or folder, or install the game again.";
    struct Case {
        char const* what;
        std::optional<std::string> file;
        std::int32_t group, line;
        char const* found; // the text, or null
        bool notice;
    };
    Case const cases[] = {
        { "a line of the whole list", std::string(kWhole), 2, 5, "Wind.", false },
        { "a gap between its lines", std::string(kWhole), 2, 3, nullptr, false },
        { "the list cut after a line's end, its lost line", cut, 2, 1, nullptr, true },
        { "the cut list, a line it kept", cut, 1, 2, "Right.", false },
        { "the cut list, a line before its end", cut, 1, 0, nullptr, false },
        { "no dial.txt", std::nullopt, 2, 1, nullptr, false },
        { "an emptied dial.txt", std::string(), 2, 1, nullptr, false },
        { "comments only", std::string("// nothing yet\r\n"), 2, 1, nullptr, true },
    };
    for (auto const& c : cases) {
        auto mem = std::make_shared<quelvara_data::MemFiles>();
        if (c.file)
            mem->insert("Datas/loc/text/eng/dial.txt", std::vector<std::uint8_t>(c.file->begin(), c.file->end()));
        auto const t = Texts::load(quelvara3_data::Q3Files(mem), "eng");
        quelvara_base::clear_notices();
        auto const* text = t.dial_asked(c.group, c.line);
        if (c.found) {
            ASSERT_NE(text, nullptr) << c.what;
            EXPECT_EQ(std::string(text->begin(), text->end()), c.found) << c.what;
        } else {
            EXPECT_EQ(text, nullptr) << c.what;
        }
        auto const notice = quelvara_base::take_notice();
        EXPECT_EQ(notice.has_value(), c.notice) << c.what;
        if (notice && c.group == 2 && c.line == 1) {
            EXPECT_EQ(notice->text(), told) << c.what;
        }
        // The plain lookup never tells.
        quelvara_base::clear_notices();
        (void)t.dial(c.group, c.line);
        EXPECT_FALSE(quelvara_base::notice_waiting()) << c.what;
    }
    quelvara_base::clear_notices();
}

// The system's fonts as a test hands them in: the face of that file name
// only, or none; the system's own search comes back afterwards.
struct SystemFonts {
    explicit SystemFonts(std::optional<std::string> file)
    {
        quelvara_engine::hd::set_font_finder([file](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
            if (file && name == *file)
                return q3text::faces().latin;
            return std::nullopt;
        });
    }
    ~SystemFonts() { quelvara_engine::hd::set_font_finder({}); }
};

// The generated 2004 edition ships its own face beside its font list, so that
// its dialogues have subtitles on a machine without the system's face: the
// texts load it, with no warning, at the list's sizes.
TEST(Q3Texts, TheGenerated2004EditionShipsItsFace)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    g3_edition2004::Generated edition;
    SystemFonts none(std::nullopt);
    std::optional<Texts> t;
    std::string const warned = quelvara_testing::warnings_while([&] { t = Texts::load(edition.files(), "english"); });
    EXPECT_THAT(warned, ::testing::Not(::testing::HasSubstr("Quelvara.ttf missing")));
    ASSERT_TRUE(t->has_glyphs());
    EXPECT_EQ(t->gdi(Default, 800), GdiFont::arial_charset(20, 0));
}

// A folder without the game's face draws its texts with the system's face
// the metric tables were measured on, and says so; without that face either,
// nothing is drawn and the warning says that.
TEST(Q3Texts, AMissingGameFaceFallsBackToTheMeasuredSystemFace)
{
    g3_world::Generated hostile("--variant hostile");
    {
        SystemFonts none(std::nullopt);
        std::string const warned = quelvara_testing::warnings_while([&] { EXPECT_FALSE(Texts::load(hostile.files(), "eng").has_glyphs()); });
        EXPECT_THAT(warned, ::testing::HasSubstr("font\\Quelvara.ttf missing: no text drawn"));
    }
    SystemFonts measured(std::string("LiberationSans-Regular.ttf"));
    std::optional<Texts> t;
    std::string const warned = quelvara_testing::warnings_while([&] { t = Texts::load(hostile.files(), "eng"); });
    EXPECT_THAT(warned,
        ::testing::HasSubstr(
            "font\\Quelvara.ttf missing: texts drawn with the system's Latin face (LiberationSans-Regular.ttf, the face their widths were measured on, when installed)"));
    ASSERT_TRUE(t->has_glyphs());
}

} // namespace

} // namespace text_texts_test
