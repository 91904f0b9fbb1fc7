// Game 3's text readers on hostile input: files cut at every byte, texts of
// every byte value, lying numbers and names that climb out of folders.
#include "quelvara3_data/cfg.h"
#include "quelvara3_data/coord.h"
#include "quelvara3_data/dialog.h"
#include "quelvara3_data/font_txt.h"
#include "quelvara3_data/objects.h"
#include "quelvara3_data/rera.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <cmath>

namespace hostile_texts_test {

namespace {

using namespace quelvara3_data;
using tokens::bytes_of;

constexpr std::string_view kCoord = "[PersoList]\r\nPerso1 guide 1 2 3\r\n[EndPersoList]\r\n[WarpList]\r\nWarp1 4 5 6\r\n[EndWarpList]\r\n";

// A coordinate file cut anywhere inside a section fails; cut outside one,
// it reads what it holds.
TEST(Q3HostileTexts, CutCoordinateFiles)
{
    std::size_t const warp_open = kCoord.find("[WarpList]");
    std::size_t const warp_close = kCoord.find("[EndWarpList]");
    std::size_t const perso_close = kCoord.find("[EndPersoList]");
    for (std::size_t n = 0; n <= kCoord.size(); ++n) {
        auto c = coord::Coord::parse(bytes_of(kCoord.substr(0, n)));
        // A section is open from its whole marker word to its whole end word.
        bool const in_persos = n >= std::string_view("[PersoList]").size() && n < perso_close + std::string_view("[EndPersoList]").size();
        bool const in_warps = n >= warp_open + std::string_view("[WarpList]").size() && n < warp_close + std::string_view("[EndWarpList]").size();
        EXPECT_EQ(c.has_value(), !in_persos && !in_warps) << n;
        if (c && n == kCoord.size()) {
            EXPECT_EQ(c->warps.at(1), (coord::Position { 4, 5, 6 }));
        }
    }
}

// Every prefix of a configuration reads without failing; the values it
// holds are those of the lines it holds whole.
TEST(Q3HostileTexts, CutConfiguration)
{
    std::string_view const text = "Resolution\t\t= 1024 768\r\nMusicVolume\t\t= 40\r\nTime\t\t1 2 3 4 5\r\n";
    for (std::size_t n = 0; n <= text.size(); ++n) {
        cfg::Config c;
        (void)quelvara_testing::warnings_while([&] { c = cfg::Config::parse(bytes_of(text.substr(0, n))); });
        if (n >= text.find("MusicVolume")) {
            EXPECT_EQ(c.resolution, (std::array { 1024, 768 })) << n;
        }
        if (n == text.size()) {
            EXPECT_EQ(c.time, (std::array { 1, 2, 3, 4, 5 }));
        }
    }
}

// Texts of every byte value: bytes 128 to 255 and control bytes are data,
// kept in names and texts and taken one to a character in identifiers.
TEST(Q3HostileTexts, EveryByteValue)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (!tokens::is_separator(static_cast<std::uint8_t>(b)))
            all.push_back(static_cast<char>(b));
    std::string const objects = "#NEW " + all + " " + all;
    auto names = objects::ObjectNames::parse(bytes_of(objects));
    ASSERT_TRUE(names);
    ASSERT_EQ(names->entries.size(), 1u);
    EXPECT_EQ(names->entries[0].id, con::text(bytes_of(all)));
    EXPECT_EQ(tokens::view_of(names->entries[0].name), all);

    auto lines = dialog::parse_dial(bytes_of("#NEW " + all + " v 1 2 " + all));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].perso, con::text(tokens::lower(bytes_of(all))));
    EXPECT_EQ(tokens::view_of(lines[0].text), all);

    cfg::Config c;
    (void)quelvara_testing::warnings_while([&] { c = cfg::Config::parse(bytes_of("Langue = " + all + "\r\nPixelFormat = " + all)); });
    EXPECT_EQ(c.langue, all);
    ASSERT_EQ(c.warnings.size(), 1u);
    EXPECT_EQ(c.warnings[0].text, con::text(bytes_of(all))); // logged as text, never raw bytes
}

// Numbers that lie: counts and sizes far beyond the file wrap or saturate as
// the game's C library did, and nothing is allocated for them.
TEST(Q3HostileTexts, LyingNumbers)
{
    auto fonts = font_txt::FontTxt::parse(bytes_of("F face 99999999999999999999 -99999999999999999999"));
    ASSERT_EQ(fonts.fonts.size(), 1u);
    EXPECT_EQ(fonts.fonts[0].height, qvl::atoi(bytes_of("99999999999999999999")));
    auto c = coord::Coord::parse(bytes_of("[WarpList]\nWarp4294967297 1e999 -1e999 1e-999\n[EndWarpList]"));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->warps.count(1), 1u); // the number wraps to 1
    EXPECT_TRUE(std::isinf(c->warps.at(1)[0]) && c->warps.at(1)[0] > 0);
    EXPECT_TRUE(std::isinf(c->warps.at(1)[1]) && c->warps.at(1)[1] < 0);
    EXPECT_EQ(c->warps.at(1)[2], 0.0f);
    auto persos = dialog::parse_info(bytes_of("[Perso] a\n[TabWeight4294967300] 1\n[TabWeight-1] 2\n[TabWeight01] 3\n[FinPerso]"));
    ASSERT_TRUE(persos);
    // 4294967300 wraps to 4: entry 4 is cleared; "[TabWeight-1]" is no weight
    // row (its digits removed leave a "-"); "01" is entry 1.
    EXPECT_EQ((*persos)[0].weights, (std::array<float, 9> { 1, 0, 1, 1, 0, 1, 1, 1, 1 }));
    EXPECT_EQ((*persos)[0].focale(1, INT32_MAX), 76.0f);
    EXPECT_EQ((*persos)[0].focale(1, INT32_MIN), 76.0f);
}

// Names that would climb out of the game folder are data to these readers:
// kept as written, never turned into paths here.
TEST(Q3HostileTexts, NamesWithDots)
{
    auto names = objects::ObjectNames::parse(bytes_of("#NEW ..\\..\\cle ../../etc/passwd"));
    ASSERT_TRUE(names);
    EXPECT_EQ(tokens::view_of(*names->name("..\\..\\cle")), "../../etc/passwd");
    EXPECT_EQ(coord::Coord::file_name("..\\..\\x.wam"), "Coord..\\..\\x.txt");
    auto com = dialog::parse_com(bytes_of("1 2 ../x ..\\Perso s1 s2"));
    ASSERT_EQ(com.size(), 1u);
    EXPECT_EQ(com[0].label, "../x");
    EXPECT_EQ(com[0].perso, "..\\perso");
}

} // namespace

} // namespace hostile_texts_test
