// The Chinese text substitution on a made-up REra table with GBK texts made
// by the iconv program: tag lines that fit, wrap upward, have no room or
// unbounded room, stop at a lone byte or lack their entry; whole English
// lines; and the two caches, their reuse across y and their limit.
#include "quelvara3_engine/text/rera.h"
#include "quelvara3_engine/text/texts.h"

#include "quelvara_test_support/q3_text_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace text_rera_test {

namespace {

using namespace quelvara3_engine::text;
using quelvara3_data::rera::ReraTable;
namespace q3text = quelvara_test_support::q3text;

Bytes bytes_of(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }
std::vector<std::uint8_t> vec(std::string_view s) { return { s.begin(), s.end() }; }

// UTF-8 text in GBK, by the system's iconv program (a second opinion on
// the bytes the edition's table holds).
std::string gbk(std::string const& utf8)
{
    auto r = quelvara_testing::run("printf '%s' " + quelvara_testing::shell_quote(utf8) + " | iconv -f UTF-8 -t GBK");
    EXPECT_EQ(r.exit_code, 0) << utf8;
    return r.out;
}

std::string repeat(std::string const& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Three characters of the test face's ideographs, 1000 units of 1000 each.
std::string const& zhong_wen_zi()
{
    static std::string const text = gbk("中文字");
    return text;
}

// Entry 1 translated (6 bytes), entry 2 a long text (30 characters), entry 3
// with a lone 0x9F byte after 12 characters, entry 4 without a Chinese line.
ReraTable table()
{
    std::string const t = "\r\n\r\nNo.00000001\r\nREra_Eng:Open the door please\r\nREra_Chi:" + zhong_wen_zi()
        + "\r\n\r\n\r\nNo.00000002\r\nREra_Eng:A very long sentence of the game\r\nREra_Chi:" + repeat(zhong_wen_zi(), 10)
        + "\r\n\r\n\r\nNo.00000003\r\nREra_Eng:A sentence with a stray byte\r\nREra_Chi:" + repeat(zhong_wen_zi(), 4) + "\x9F"
        + repeat(zhong_wen_zi(), 4) + "\r\n\r\n\r\nNo.00000004\r\nREra_Eng:Nothing translated here\r\n";
    return ReraTable::from_bytes(bytes_of(t), std::nullopt);
}

// A GB font whose characters are 14 pixels wide: the test face's ideographs
// at an em of 14.
GdiFont const& gb()
{
    static GdiFont const font = [] {
        GdiFont f;
        auto dbcs = std::make_shared<Dbcs>();
        dbcs->face = q3text::faces().big5_face(FontFace::Source::Loaded);
        dbcs->em = 14.0f;
        dbcs->code_page = TextCodePage::Gbk;
        f.dbcs = dbcs;
        f.height = f.line_height = 14;
        f.charset = 134;
        return f;
    }();
    return font;
}

Line line_of(std::string_view text, std::int32_t x, std::int32_t y)
{
    Line l;
    l.text = vec(text);
    l.advances.assign(text.size(), 8);
    l.x = x;
    l.y = y;
    return l;
}

Line chinese(std::string const& text, std::int32_t x, std::int32_t y)
{
    Line l;
    l.text = vec(text);
    l.advances.assign(text.size() / 2, 14);
    l.x = x;
    l.y = y;
    return l;
}

} // namespace

TEST(Q3TextRera, GbkBytesOfTheFixture)
{
    EXPECT_EQ(zhong_wen_zi(), "\xD6\xD0\xCE\xC4\xD7\xD6");
    EXPECT_EQ(gb().dbcs->advances(bytes_of(zhong_wen_zi())), (std::vector<std::int32_t> { 14, 14, 14 }));
}

TEST(Q3TextRera, TagLines)
{
    ReraTable const t = table();
    std::string const long_text = repeat(zhong_wen_zi(), 10);
    struct Case {
        char const* what;
        std::string_view tag;
        std::int32_t x, y, width;
        ReraDraw expected;
    };
    Case const cases[] = {
        { "fits in W - x - 32: 3 right, 3 below", "REra_No.00000001", 100, 200, 800,
            { ReraDraw::Kind::Lines, { chinese(zhong_wen_zi(), 103, 203) } } },
        { "fits exactly", "REra_No.00000001", 100, 200, 100 + 32 + 42,
            { ReraDraw::Kind::Lines, { chinese(zhong_wen_zi(), 103, 203) } } },
        { "v = 140, w = 420: 11, 11 and 8 characters upward", "REra_No.00000002", 100, 200, 100 + 32 + 140,
            { ReraDraw::Kind::Lines,
                { chinese(long_text.substr(0, 22), 100, 155), chinese(long_text.substr(22, 22), 100, 169),
                    chinese(long_text.substr(44), 100, 183) } } },
        { "v = 0: nothing drawn", "REra_No.00000002", 100, 200, 132, { ReraDraw::Kind::Lines, {} } },
        { "v < 0: the whole text at (x, y - 3)", "REra_No.00000002", 100, 200, 120,
            { ReraDraw::Kind::Lines, { chinese(long_text, 100, 197) } } },
        { "not in the table", "REra_No.00000099", 100, 200, 800, { ReraDraw::Kind::UnknownTag, {} } },
        { "no Chinese line, no kernel text: an empty text", "REra_No.00000004", 10, 20, 800,
            { ReraDraw::Kind::Lines, { chinese("", 13, 23) } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(rera_draw(t, gb(), line_of(c.tag, c.x, c.y), c.width), c.expected) << c.what;
}

TEST(Q3TextRera, LoneByteStopsTheWrapping)
{
    ReraTable const t = table();
    std::string const head = repeat(zhong_wen_zi(), 4);
    // v = 56: five characters a chunk (the one past 56 pixels is taken); the
    // lone byte ends the third chunk after two characters and nothing after
    // it is drawn.
    ReraDraw const wrapped = rera_draw(t, gb(), line_of("REra_No.00000003", 100, 200), 100 + 32 + 56);
    ASSERT_EQ(wrapped.kind, ReraDraw::Kind::Lines);
    ASSERT_EQ(wrapped.lines.size(), 3u);
    std::string drawn;
    for (auto const& l : wrapped.lines)
        drawn.append(l.text.begin(), l.text.end());
    EXPECT_EQ(drawn, head);
    EXPECT_EQ(wrapped.lines[2].text.size(), 4u);
    // A text that fits is drawn whole, the lone byte with it.
    ReraDraw const whole = rera_draw(t, gb(), line_of("REra_No.00000003", 100, 200), 800);
    ASSERT_EQ(whole.lines.size(), 1u);
    EXPECT_EQ(whole.lines[0].text.size(), 2 * head.size() + 1);
}

TEST(Q3TextRera, WholeEnglishLines)
{
    ReraTable const t = table();
    EXPECT_EQ(rera_draw(t, gb(), line_of("Open the door please", 40, 50), 800),
        (ReraDraw { ReraDraw::Kind::Lines, { chinese(zhong_wen_zi(), 43, 53) } }));
    EXPECT_EQ(rera_draw(t, gb(), line_of("Open the door", 40, 50), 800), ReraDraw {});
    EXPECT_EQ(rera_draw(t, gb(), line_of("O", 40, 50), 800), ReraDraw {});
    EXPECT_EQ(rera_draw(t, gb(), line_of("", 40, 50), 800), ReraDraw {});
    // 16 bytes that begin like a tag but name no entry of the table.
    EXPECT_EQ(rera_draw(t, gb(), line_of("REra_No.0000000x", 40, 50), 800).kind, ReraDraw::Kind::UnknownTag);
}

TEST(Q3TextRera, TagsAreCachedWithTheirMisses)
{
    Rera const rera(table(), q3text::faces().big5_face(FontFace::Source::Loaded));
    EXPECT_EQ(rera.tag(bytes_of("Open the door please")), vec("REra_No.00000001"));
    EXPECT_EQ(rera.tag(bytes_of("Open the door please")), vec("REra_No.00000001"));
    EXPECT_EQ(rera.tag_cache_size(), 1u);
    EXPECT_EQ(rera.tag(bytes_of("Too short")), std::nullopt);
    EXPECT_EQ(rera.tag(bytes_of("REra_No.00000001")), std::nullopt);
    EXPECT_EQ(rera.tag(bytes_of("A text the table does not hold")), std::nullopt);
    EXPECT_EQ(rera.tag_cache_size(), 4u);
    EXPECT_EQ(rera.gb().charset, 134);
    EXPECT_TRUE(rera.gb().dbcs);
}

TEST(Q3TextRera, DrawsAreCachedAcrossY)
{
    Rera const rera(table(), q3text::faces().big5_face(FontFace::Source::Loaded));
    ReraDraw const first = rera.draw(line_of("REra_No.00000002", 100, 200), 272);
    ReraDraw const lower = rera.draw(line_of("REra_No.00000002", 100, 260), 272);
    EXPECT_EQ(rera.draw_cache_size(), 1u);
    ASSERT_EQ(first.lines.size(), lower.lines.size());
    ASSERT_FALSE(first.lines.empty());
    for (std::size_t i = 0; i < first.lines.size(); ++i) {
        EXPECT_EQ(lower.lines[i].y, first.lines[i].y + 60);
        EXPECT_EQ(lower.lines[i].text, first.lines[i].text);
        EXPECT_EQ(lower.lines[i].x, first.lines[i].x);
    }
    EXPECT_EQ(rera.draw(line_of("REra_No.00000002", 100, 200), 272), first);
    EXPECT_EQ(rera_draw(rera.table(), rera.gb(), line_of("REra_No.00000002", 100, 200), 272), first);
    // Another x or width is another entry.
    (void)rera.draw(line_of("REra_No.00000002", 101, 200), 272);
    (void)rera.draw(line_of("REra_No.00000002", 100, 200), 800);
    EXPECT_EQ(rera.draw_cache_size(), 3u);
}

TEST(Q3TextRera, CachesStayBounded)
{
    Rera const rera(table(), q3text::faces().big5_face(FontFace::Source::Loaded));
    for (std::size_t i = 0; i < Rera::kCacheLimit + 50; ++i) {
        std::string const text = "A changing text number " + std::to_string(i);
        EXPECT_EQ(rera.tag(bytes_of(text)), std::nullopt);
        (void)rera.draw(line_of(text, 0, 0), 800);
        ASSERT_LE(rera.tag_cache_size(), Rera::kCacheLimit);
        ASSERT_LE(rera.draw_cache_size(), Rera::kCacheLimit);
    }
    // What was dropped is found again.
    EXPECT_EQ(rera.tag(bytes_of("Open the door please")), vec("REra_No.00000001"));
}

TEST(Q3TextRera, PrintDrawsTheChineseText)
{
    using quelvara3_data::font_txt::FontTxt;
    auto const fonts = FontTxt::parse(bytes_of("QvlFont_Default Arial 20 0 FW_NORMAL false DEFAULT_CHARSET\r\n"));
    Texts texts = Texts::from_parts(Glyphs::make(q3text::faces().latin), fonts, "chi");
    auto rera = std::make_shared<const Rera>(table(), q3text::faces().big5_face(FontFace::Source::Loaded));
    texts.set_rera(rera);
    ASSERT_EQ(texts.rera(), rera.get());
    constexpr std::int32_t kW = 800, kH = 600;
    TextBox const box { 0, 0, 0, 0, TextBox::Centre, TextBox::Middle };
    GdiFont const& font = *texts.gdi(Default, kW);

    // A text of the table is laid out as its tag and drawn as its Chinese
    // text 3 pixels right of and below the tag line.
    std::vector<std::uint32_t> printed(kW * kH), expected(kW * kH);
    texts.print(printed, kW, kH, Default, bytes_of("Open the door please"), box, 0xFFFFFF);
    auto const tag_lines = layout(font, bytes_of("REra_No.00000001"), kW, kH, box);
    ASSERT_EQ(tag_lines.size(), 1u);
    Line shown;
    shown.text = vec(zhong_wen_zi());
    shown.advances = rera->gb().dbcs->advances(bytes_of(zhong_wen_zi()));
    shown.x = tag_lines[0].x + 3;
    shown.y = tag_lines[0].y + 3;
    auto const glyphs = Glyphs::make(q3text::faces().latin);
    glyphs->draw_in(rera->gb(), std::vector<Line> { shown }, 0xFFFFFF, std::span<std::uint32_t>(expected), kW, kH);
    EXPECT_NE(std::count(expected.begin(), expected.end(), 0u), std::ptrdiff_t(expected.size()));
    EXPECT_EQ(printed, expected);

    // Any other text prints as without the table.
    std::vector<std::uint32_t> plain(kW * kH), without(kW * kH);
    texts.print(plain, kW, kH, Default, bytes_of("Hello there"), box, 0xFFFFFF);
    Texts::from_parts(Glyphs::make(q3text::faces().latin), fonts, "chi").print(without, kW, kH, Default, bytes_of("Hello there"), box, 0xFFFFFF);
    EXPECT_EQ(plain, without);
    EXPECT_NE(std::count(plain.begin(), plain.end(), 0u), std::ptrdiff_t(plain.size()));
}

TEST(Q3TextRera, LoadedWithTheEditionsTable)
{
    // The table sits at the top of the game folder, beside the Datas folder.
    std::string const api = "\r\n\r\nNo.00000001\r\nREra_Eng:Open the door please\r\nREra_Chi:" + zhong_wen_zi() + "\r\n";
    auto with = std::make_shared<quelvara_data::MemFiles>();
    with->insert("REraAPI.res", quelvara_data::ByteVec(api.begin(), api.end()));
    Texts const chinese = Texts::load(quelvara3_data::Q3Files(with), "eng");
    ASSERT_NE(chinese.rera(), nullptr);
    EXPECT_EQ(chinese.rera()->table().table, vec(api));
    EXPECT_EQ(chinese.rera()->tag(bytes_of("Open the door please")), vec("REra_No.00000001"));

    auto without = std::make_shared<quelvara_data::MemFiles>();
    without->insert("REraKernel.dll", quelvara_data::ByteVec(16, 0));
    EXPECT_EQ(Texts::load(quelvara3_data::Q3Files(without), "eng").rera(), nullptr);
}

} // namespace text_rera_test
