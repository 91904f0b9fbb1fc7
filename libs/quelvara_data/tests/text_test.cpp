// Code pages against Python's codecs and the documented cases, the number
// and Latin-1 readers, and the system-font finder.
#include "quelvara_data/reader.h"
#include "quelvara_data/system_fonts.h"
#include "quelvara_data/text.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cmath>
#include <random>

namespace text_test {

namespace {

using namespace quelvara_data;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

std::u32string to_u32(std::string const& utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto u = static_cast<unsigned char>(utf8[i]);
        std::size_t len = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? u : u & (0xFF >> (len + 1));
        for (std::size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

std::u32string decode32(TextCodePage page, Bytes const& bytes) { return to_u32(text::decode(page, bytes)); }

std::string show(std::u32string const& s)
{
    std::string out;
    for (auto c : s)
        out += fmt::format("U+{:04X} ", static_cast<std::uint32_t>(c));
    return out;
}

std::string show(Bytes const& b)
{
    std::string out;
    for (auto c : b)
        out += fmt::format("{:02X} ", c);
    return out;
}

// Python's decoding of each byte string, U+FFFD written as U+0000.
std::vector<std::u32string> python_decode(std::string const& codec, std::vector<Bytes> const& inputs)
{
    TempDir dir;
    Bytes packed;
    for (auto const& in : inputs) {
        packed.push_back(static_cast<std::uint8_t>(in.size()));
        packed.push_back(static_cast<std::uint8_t>(in.size() >> 8));
        packed.insert(packed.end(), in.begin(), in.end());
    }
    quelvara_testing::write_file(dir / "in", packed);
    auto cmd = fmt::format("python3 {} {} {} {}", quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/code_pages/python_decode.py").string()),
        codec, quelvara_testing::shell_quote((dir / "in").string()), quelvara_testing::shell_quote((dir / "out").string()));
    EXPECT_EQ(quelvara_testing::run(cmd).exit_code, 0) << cmd;
    auto out = quelvara_testing::read_file(dir / "out");
    std::vector<std::u32string> result;
    std::size_t pos = 0;
    while (pos + 4 <= out.size()) {
        auto n = *quelvara_base::read_u32le(out, pos);
        pos += 4;
        std::u32string s;
        for (std::uint32_t i = 0; i < n; ++i, pos += 4)
            s.push_back(*quelvara_base::read_u32le(out, pos));
        result.push_back(s);
    }
    EXPECT_EQ(result.size(), inputs.size());
    return result;
}

struct Page {
    TextCodePage page;
    std::string codec;
};

std::vector<Page> all_pages()
{
    return { { TextCodePage::Windows1252, "cp1252" }, { TextCodePage::Cp850, "cp850" }, { TextCodePage::Windows1250, "cp1250" },
        { TextCodePage::Big5, "big5" }, { TextCodePage::Gbk, "gbk" }, { TextCodePage::ShiftJis, "cp932" } };
}

std::vector<Page> double_byte_pages()
{
    auto pages = all_pages();
    std::erase_if(pages, [](Page const& p) { return !text::is_double_byte(p.page); });
    return pages;
}

class CodePage : public ::testing::TestWithParam<Page> {
protected:
    void SetUp() override { QUELVARA_REQUIRE_TOOL("python3"); }
};

std::string page_name(::testing::TestParamInfo<Page> const& info) { return info.param.codec; }

// Where the platform's converter and Python's codecs part ways on single
// bytes (U+0000 standing for a refused byte):
//   Big5 0x80: ours U+0080, Python refuses it (as does the WHATWG decoder);
//   GBK 0x80: ours U+20AC (as the WHATWG decoder), Python refuses it;
//   code page 932 0x80: ours refused, Python and WHATWG give U+0080;
//   code page 932 0xA0, 0xFD to 0xFF: ours refused (as WHATWG), Python gives
//   the private-use U+F8F0 to U+F8F3.
bool known_single_byte_difference(TextCodePage page, std::uint8_t b)
{
    switch (page) {
    case TextCodePage::Big5:
    case TextCodePage::Gbk:
        return b == 0x80;
    case TextCodePage::ShiftJis:
        return b == 0x80 || b == 0xA0 || b >= 0xFD;
    default:
        return false;
    }
}

TEST_P(CodePage, EveryByteAgreesWithPython)
{
    auto [page, codec] = GetParam();
    std::vector<Bytes> singles;
    for (int b = 0; b < 256; ++b)
        singles.push_back({ static_cast<std::uint8_t>(b) });
    auto expected = python_decode(codec, singles);
    ASSERT_EQ(expected.size(), 256u);
    int differences = 0;
    for (int b = 0; b < 256; ++b) {
        char32_t theirs = expected[b].empty() ? 0 : expected[b][0];
        char32_t ours = text::char_of(page, static_cast<std::uint8_t>(b));
        if (ours != theirs && !known_single_byte_difference(page, static_cast<std::uint8_t>(b))) {
            ADD_FAILURE() << fmt::format("byte {:02X}: ours U+{:04X}, Python U+{:04X}", b, std::uint32_t(ours), std::uint32_t(theirs));
            ++differences;
        }
    }
    EXPECT_EQ(differences, 0);
    if (!text::is_double_byte(page)) {
        // All bytes at once: one character per byte, the same as Python's.
        Bytes all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<std::uint8_t>(b));
        auto ours = decode32(page, all);
        ASSERT_EQ(ours.size(), 256u);
        std::u32string theirs;
        for (auto const& s : expected)
            theirs += s;
        EXPECT_EQ(show(ours), show(theirs));
    }
}

// Python's big5 is plain Big5 with the ETEN additions; our Big5 is the WHATWG
// one (Big5 with the Hong Kong additions). They part ways on symbols of the
// leads 0xA1 and 0xA2 (for example 0xA145 is U+2027 for WHATWG, U+2022 for
// Python) and on the ETEN kana and box drawing of 0xC6 and 0xC7; the Hong
// Kong characters are only ours. GBK and code page 932 agree fully.
bool known_pair_difference(TextCodePage page, std::uint8_t lead, bool theirs_valid)
{
    if (page != TextCodePage::Big5)
        return false;
    return !theirs_valid || lead == 0xA1 || lead == 0xA2 || lead == 0xC6 || lead == 0xC7;
}

class DoubleBytePage : public CodePage { };

TEST_P(DoubleBytePage, EveryTwoByteCharacterAgreesWithPython)
{
    auto [page, codec] = GetParam();
    std::vector<Bytes> pairs;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        if (!text::is_lead_byte(page, static_cast<std::uint8_t>(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            pairs.push_back({ static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail) });
    }
    auto expected = python_decode(codec, pairs);
    ASSERT_EQ(expected.size(), pairs.size());
    std::size_t decoded = 0;
    std::size_t known = 0;
    std::vector<std::string> differences;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Python writes one replacement per byte of a bad pair where the
        // WHATWG rule writes one for both, so only validity and the
        // character itself are compared.
        auto ours = decode32(page, pairs[i]);
        bool ours_valid = !ours.empty() && ours.find(U'\0') == std::u32string::npos;
        bool theirs_valid = !expected[i].empty() && expected[i].find(U'\0') == std::u32string::npos;
        if (ours_valid)
            ++decoded;
        if (ours_valid == theirs_valid && (!ours_valid || ours == expected[i]))
            continue;
        if (known_pair_difference(page, pairs[i][0], theirs_valid))
            ++known;
        else
            differences.push_back(fmt::format("{}: ours {}, Python {}", show(pairs[i]), show(ours), show(expected[i])));
    }
    EXPECT_GT(decoded, 6'000u);
    EXPECT_THAT(differences, ::testing::IsEmpty());
    if (page != TextCodePage::Big5) {
        EXPECT_EQ(known, 0u);
    }
}

TEST_P(CodePage, MixedStringsAgreeWithPython)
{
    auto [page, codec] = GetParam();
    // Strings of ASCII, valid two-byte characters (taken from Python's
    // decoding of pairs) and stray high bytes.
    std::mt19937 rng(static_cast<unsigned>(page) + 3);
    std::vector<Bytes> strings;
    for (int s = 0; s < 400; ++s) {
        Bytes b;
        int n = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) {
            switch (rng() % 3) {
            case 0:
                b.push_back(static_cast<std::uint8_t>(0x20 + rng() % 0x5F));
                break;
            case 1:
                b.push_back(static_cast<std::uint8_t>(0xB0 + rng() % 0x20));
                b.push_back(static_cast<std::uint8_t>(0xA1 + rng() % 0x40));
                break;
            default:
                b.push_back(static_cast<std::uint8_t>(0x80 + rng() % 0x80));
            }
        }
        strings.push_back(b);
    }
    auto expected = python_decode(codec, strings);
    ASSERT_EQ(expected.size(), strings.size());
    std::vector<std::string> differences;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        auto ours = decode32(page, strings[i]);
        if (!text::is_double_byte(page)) {
            ASSERT_EQ(ours.size(), strings[i].size());
        }
        if (ours != expected[i])
            differences.push_back(fmt::format("{}: ours {}, Python {}", show(strings[i]), show(ours), show(expected[i])));
    }
    // Python's multibyte codecs resynchronise after a bad pair in their own
    // way; ours follows the WHATWG rule. Every string must still agree up to
    // its first replacement. Big5 strings that touch the leads where the two
    // tables differ (see above) are left out.
    auto known_difference = [page](Bytes const& b) {
        return std::any_of(b.begin(), b.end(), [page](std::uint8_t c) {
            if (page == TextCodePage::Big5)
                return (c >= 0x80 && c <= 0xA2) || (c >= 0xC6 && c <= 0xC8) || c >= 0xFA;
            return known_single_byte_difference(page, c);
        });
    };
    std::size_t compared = 0;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (known_difference(strings[i]))
            continue;
        ++compared;
        auto ours = decode32(page, strings[i]);
        auto const& theirs = expected[i];
        auto cut = [](std::u32string const& s) { return s.substr(0, s.find(U'\0')); };
        EXPECT_EQ(show(cut(ours)), show(cut(theirs))) << show(strings[i]);
    }
    EXPECT_GT(compared, 50u);
    if (!text::is_double_byte(page)) {
        EXPECT_THAT(differences, ::testing::IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePage, ::testing::ValuesIn(all_pages()), page_name);
INSTANTIATE_TEST_SUITE_P(Pages, DoubleBytePage, ::testing::ValuesIn(double_byte_pages()), page_name);

TEST(TextCodePage, DocumentedCases)
{
    using text::char_of;
    using text::decode;
    EXPECT_EQ(decode(TextCodePage::Windows1252, "a\x80z"), "a\u20ACz");
    EXPECT_EQ(decode(TextCodePage::Windows1252, std::string_view("a\x81z", 3)), std::string("a\0z", 3));
    EXPECT_EQ(decode(TextCodePage::Windows1252, std::string_view("\xE9\0\xFF", 3)), std::string("\u00E9\0\u00FF", 5));
    EXPECT_EQ(decode(TextCodePage::Cp850, "\x82"), "\u00E9");
    EXPECT_EQ(decode(TextCodePage::Windows1250, "\x8A"), "\u0160");
    EXPECT_EQ(decode(TextCodePage::Windows1250, "\x83"), std::string(1, '\0'));
    // "日本" and a lone lead byte at the end.
    EXPECT_EQ(decode(TextCodePage::ShiftJis, "\x93\xFA\x96\x7B\x82"), std::string("\u65E5\u672C\0", 7));
    EXPECT_EQ(decode(TextCodePage::ShiftJis, "\xB1"), "\uFF71");
    // A lead byte before an ASCII byte: the ASCII character survives.
    EXPECT_EQ(decode(TextCodePage::Big5, "\xA4\x0A"), std::string("\0\n", 2));
    EXPECT_EQ(decode(TextCodePage::Big5, "\xA4\x41"), "\u4E59");
    EXPECT_EQ(decode(TextCodePage::Big5, "\xA4\xA4"), "\u4E2D");
    // A lead byte before a non-ASCII byte that makes no character: one
    // U+0000 for the pair, and decoding goes on after it.
    EXPECT_EQ(decode(TextCodePage::ShiftJis, "\x81\xFF" "A\x82\xA0"), std::string("\0A\u3042", 5));
    EXPECT_EQ(decode(TextCodePage::Big5, "\x81\x80\xA4\xA4"), std::string("\0\u4E2D", 4));
    EXPECT_EQ(decode(TextCodePage::Gbk, "\xFF\xD6\xD0"), std::string("\0\u4E2D", 4));
    EXPECT_EQ(decode(TextCodePage::Gbk, "\xD6\xD0\xCE\xC4"), "\u4E2D\u6587");
    EXPECT_EQ(decode(TextCodePage::Gbk, ""), "");
    EXPECT_EQ(char_of(TextCodePage::Big5, 0xA4), U'\0');
    for (int p = 0; p <= 5; ++p)
        EXPECT_EQ(char_of(static_cast<TextCodePage>(p), 0x41), U'A');
    EXPECT_EQ(char_of(TextCodePage::ShiftJis, 0xB1), U'\uFF71');
    EXPECT_FALSE(text::is_lead_byte(TextCodePage::ShiftJis, 0xA0));
    EXPECT_TRUE(text::is_lead_byte(TextCodePage::Big5, 0xA0));
    EXPECT_TRUE(text::is_lead_byte(TextCodePage::Gbk, 0xA0));
    EXPECT_FALSE(text::is_lead_byte(TextCodePage::ShiftJis, 0xFD));
    EXPECT_TRUE(text::is_lead_byte(TextCodePage::Gbk, 0xFD));
    EXPECT_TRUE(text::is_lead_byte(TextCodePage::ShiftJis, 0x81));
    EXPECT_TRUE(text::is_lead_byte(TextCodePage::ShiftJis, 0xFC));
    EXPECT_FALSE(text::is_lead_byte(TextCodePage::Gbk, 0xFF));
    EXPECT_FALSE(text::is_lead_byte(TextCodePage::Windows1252, 0x81));
}

TEST(TextCodePage, LongDoubleByteTextsAcrossTheConverterBuffer)
{
    std::string sjis;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        sjis += "\x93\xFA" "a";
        expected += "\u65E5a";
    }
    sjis += "\xFF";
    expected += '\0';
    EXPECT_EQ(text::decode(TextCodePage::ShiftJis, sjis), expected);
}

// ---------------------------------------------------------------------------
// Readers

TEST(Reader, Latin1)
{
    Bytes b { 0x41, 0xE9, 0x00, 0x42 };
    EXPECT_EQ(reader::latin1(b), "A\u00E9");
    Bytes all { 0x7F, 0x80, 0xFF };
    EXPECT_EQ(reader::latin1(all), "\x7F\u0080\u00FF");
    EXPECT_EQ(reader::latin1({}), "");
}

// ---------------------------------------------------------------------------
// System fonts

TEST(SystemFonts, FindsFontsByNameOneLevelDown)
{
    TempDir dir;
    auto first = dir / "first";
    auto second = dir / "second";
    quelvara_testing::write_file(first / "sub" / "Nested.TTF", "nested");
    quelvara_testing::write_file(first / "sub" / "deeper" / "Deep.ttf", "deep");
    quelvara_testing::write_file(second / "MSGothic.TTC", "gothic");
    quelvara_testing::write_file(second / "nested.ttf", "second wins only when first has none");
    fs::create_directories(first / "folder.ttf");
    std::vector<fs::path> folders { dir / "missing", first, second };
    EXPECT_EQ(system_fonts::font_in(folders, "msgothic.ttc"), Bytes({ 'g', 'o', 't', 'h', 'i', 'c' }));
    auto nested = system_fonts::font_in(folders, "nested.ttf");
    ASSERT_TRUE(nested);
    EXPECT_EQ(std::string(nested->begin(), nested->end()), "nested");
    EXPECT_FALSE(system_fonts::font_in(folders, "deep.ttf"));
    EXPECT_FALSE(system_fonts::font_in(folders, "folder.ttf"));
    EXPECT_FALSE(system_fonts::font_in(folders, "absent.ttf"));
}

TEST(SystemFonts, ThePlatformFolders)
{
    // The roots are named, not looked at: nothing here reads this machine.
#if defined(__APPLE__)
    EXPECT_THAT(system_fonts::platform_font_roots(std::nullopt),
        ::testing::ElementsAre("/Library/Fonts", "/Library/Fonts/Microsoft", "/System/Library/Fonts"));
    EXPECT_EQ(system_fonts::platform_font_roots(fs::path("/home/player")).back(), fs::path("/home/player/Library/Fonts"));
#else
    EXPECT_THAT(system_fonts::platform_font_roots(std::nullopt), ::testing::ElementsAre("/usr/share/fonts"));
    EXPECT_THAT(system_fonts::platform_font_roots(fs::path("/home/player")),
        ::testing::ElementsAre("/usr/share/fonts", "/home/player/.local/share/fonts"));
#endif
}

TEST(SystemFonts, FoldersUnderFakeRoots)
{
    TempDir dir;
    quelvara_testing::write_file(dir / "system/truetype/b/x.ttf", "x");
    quelvara_testing::write_file(dir / "system/a.ttf", "a");
    fs::create_directories(dir / "system/opentype");
    fs::create_directories(dir / "home");
    std::vector<fs::path> roots { dir / "system", dir / "home", dir / "missing" };
    auto dirs = system_fonts::font_dirs_in(roots);
#if defined(__APPLE__)
    EXPECT_EQ(dirs, roots);
#else
    // Each root, then its own sub-folders in name order; files are no folders.
    EXPECT_EQ(dirs, (std::vector<fs::path> { dir / "system", dir / "system/opentype", dir / "system/truetype", dir / "home", dir / "missing" }));
#endif
    EXPECT_FALSE(system_fonts::font_in(dirs, "no such font 7f3a.ttf"));
    EXPECT_TRUE(system_fonts::font_in(dirs, "A.TTF"));
}

TEST(SystemFonts, FontconfigFamiliesTwoLevelsDownAreFound)
{
    quelvara_testing::TempDir home;
    quelvara_testing::write_file(home / ".local/share/fonts/truetype/family/SimSun.TTC", "font bytes");
    auto* saved = std::getenv("HOME");
    std::string old = saved ? saved : "";
    ::setenv("HOME", home.path().c_str(), 1);
    auto found = system_fonts::system_font_file("simsun.ttc");
    if (saved)
        ::setenv("HOME", old.c_str(), 1);
    else
        ::unsetenv("HOME");
#if !defined(__APPLE__)
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(found->begin(), found->end()), "font bytes");
#endif
}

} // namespace

} // namespace text_test
