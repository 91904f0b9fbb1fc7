// "Quelvara4.cfg": reading over the defaults with warnings, the game-3
// record made from it, the writer's changed lines, and round trips through
// the writer and the reader (the 800 × 600, R5G5B5 and R8G8B8 mends).
#include "quelvara3_data/cfg_lines.h"
#include "quelvara3_data/tidefall2004/cfg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tidefall2004_cfg_test {

namespace {

using namespace quelvara3_data::tidefall2004_cfg;
using quelvara3_data::tokens::ByteString;
using quelvara3_data::tokens::bytes_of;
using Kind = CfgWarning::Kind;
namespace q3 = quelvara3_data::cfg;

Config parse(std::string_view text) { return Config::parse(bytes_of(text)); }

ByteString bytes(std::string_view text) { return ByteString(text.begin(), text.end()); }

TEST(Cfg2004, EmptyTextIsTheDefaults)
{
    Config const c = parse("");
    EXPECT_EQ(c, Config {});
    EXPECT_TRUE(c.warnings.empty());
    EXPECT_EQ(c.resolution, (std::array { 1024, 768 }));
    EXPECT_EQ(c.warp_res, 768);
    EXPECT_EQ(c.screen, (std::array { 800, 600 }));
    EXPECT_EQ(c.install, "NORM");
    EXPECT_EQ(c.music_volume1, 99.0f);
}

TEST(Cfg2004, LinesAndTheirWarnings)
{
    struct Case {
        char const* text;
        std::function<bool(Config const&)> check;
        std::vector<CfgWarning> warnings;
    };
    // A key is the first blank-separated word, compared with its case, so FullScreen=false and
    // fullscreen are unknown keys, skipped with no warning. FullScreen true has the key but no =
    // before the value, which warns with an empty value and leaves the default. Time and Puzzles
    // take their numbers straight after the key instead, so in Time = 1 2 3 4 5 the = is read as
    // 0, the rest move up one place and the 5 is lost. A repeated key keeps its last value.
    Case const cases[] = {
        { "FullScreen true\r\n", [](Config const& c) { return c.full_screen; }, { { .kind = Kind::Bool, .key = "FullScreen" } } },
        { "FullScreen=false\r\n", [](Config const& c) { return c.full_screen; }, {} },
        { "fullscreen = false\r\n", [](Config const& c) { return c.full_screen; }, {} },
        { "FullScreen = false\r\nSmooth = false\nLogFile = true\rHumeur = true",
            [](Config const& c) { return !c.full_screen && !c.smooth && c.log_file && c.humeur; }, {} },
        { "SuperCine = True", [](Config const& c) { return !c.super_cine; }, { { .kind = Kind::Bool, .key = "SuperCine", .value = bytes("True") } } },
        { "Resolution = 1280 1024", [](Config const& c) { return c.resolution == std::array { 1280, 1024 }; },
            { { .kind = Kind::Resolution, .first = 1280, .second = 1024 } } },
        { "Resolution = (800, 600)", [](Config const& c) { return c.resolution == std::array { 800, 600 }; }, {} },
        { "WarpRes = 600", [](Config const& c) { return c.warp_res == 600 && c.screen == std::array { 800, 600 }; },
            { { .kind = Kind::WarpRes, .first = 600 } } },
        { "WarpRes = 512", [](Config const& c) { return c.warp_res == 512; }, {} },
        { "GlobalVolume = 150.5\nSFXVolume = -3\nMusicVolume1 = 42.9\nVoicesVolume = 12abc",
            [](Config const& c) {
                // Volumes are held between 0 and 99: 150.5 gives 99 and -3 gives 0. They stay
                // floats here, and 42.9 becomes 42 only in the game-3 record; 12abc reads as 12
                // without a warning.
                return c.global_volume == 99.0f && c.sfx_volume == 0 && c.music_volume1 == 42.9f && c.voices_volume == 12 && c.to_q3().music_volume == 42;
            },
            {} },
        { "GlobalVolume = -1e999", [](Config const& c) { return c.global_volume == 0.0f; }, {} },
        { "Time = 1 2 3 4 5", [](Config const& c) { return c.time == std::array { 0, 1, 2, 3, 4 }; }, {} },
        { "Time 1 2 3", [](Config const& c) { return c.time == std::array { 1, 2, 3, 0, 0 }; }, {} },
        { "Puzzles 1 0 1 0 1 1 0 9 77", [](Config const& c) { return c.puzzles == std::array { 1, 0, 1, 0, 1, 1, 0, 9 }; }, {} },
        { "PixelFormat = 32BITS", [](Config const& c) { return c.pixel_format == PixelFormat::R5G6B5; },
            { { .kind = Kind::PixelFormat, .value = bytes("32BITS") } } },
        { "PixelFormat = r5g5b5", [](Config const& c) { return c.pixel_format == PixelFormat::R5G5B5; }, {} },
        { "  // FullScreen = false\n\t//Cursor = false", [](Config const& c) { return c.full_screen && c.cursor; }, {} },
        { "Langue = francais\nSousTitre =\nInstall = FULL\nVersion = v2",
            [](Config const& c) { return c.langue == "francais" && c.sous_titre.empty() && c.install == "FULL" && c.version == "v2"; }, {} },
        { "Cursor = false\nCursor = true", [](Config const& c) { return c.cursor; }, {} },
        { "Resolution = 99999999999 -5", [](Config const& c) { return c.resolution[1] == -5; },
            { { .kind = Kind::Resolution, .first = static_cast<std::int32_t>(99999999999LL & 0xFFFFFFFF), .second = -5 } } },
    };
    // The warnings differ in effect: an odd Resolution or WarpRes is still stored, as 1280 1024
    // and 600 are, while an unknown PixelFormat or Bool word leaves the default in place. A number
    // too large for 32 bits is reported by its low bits, so 99999999999 appears as 1215752191.
    for (auto const& c : cases) {
        Config const config = parse(c.text);
        EXPECT_TRUE(c.check(config)) << c.text;
        EXPECT_EQ(config.warnings, c.warnings) << c.text;
    }
}

TEST(Cfg2004, NulAndLoneCrDoNotHideLaterLines)
{
    // The NUL before junk follows a space, so the value false has already ended there; the NUL
    // between tr and ue stands inside a word and stays in it. Each lone CR ends its line, without
    // which Smooth and the keys after it would be lost in the first line.
    static constexpr char kText[] = "Cursor = false \0junk\rSmooth = false\rWarpRes = 1024\rSuperCine = tr\0ue";
    // sizeof counts the array's terminating NUL, hence the - 1; without a length the string would
    // end at the first NUL.
    std::string const text(kText, sizeof kText - 1);
    Config const c = Config::parse(bytes_of(text));
    EXPECT_FALSE(c.cursor);
    EXPECT_FALSE(c.smooth);
    EXPECT_EQ(c.warp_res, 1024);
    ASSERT_EQ(c.warnings.size(), 1u);
    EXPECT_EQ(c.warnings[0].value, (ByteString { 't', 'r', 0, 'u', 'e' }));
}

TEST(Cfg2004, WarningDebugForms)
{
    EXPECT_EQ((CfgWarning { .kind = Kind::Resolution, .first = 1280, .second = 1024 }).debug(), "Resolution(1280, 1024)");
    EXPECT_EQ((CfgWarning { .kind = Kind::WarpRes, .first = 600 }).debug(), "WarpRes(600)");
    // Value bytes are printed as decimal numbers, not as text: '3' is 51 and '2' is 50.
    EXPECT_EQ((CfgWarning { .kind = Kind::PixelFormat, .value = bytes("32") }).debug(), "PixelFormat([51, 50])");
    EXPECT_EQ((CfgWarning { .kind = Kind::Bool, .key = "FullScreen" }).debug(), "Bool(\"FullScreen\", [])");
}

TEST(Cfg2004, GameThreeRecord)
{
    Config c = parse("Langue = en\nSousTitre = fr\nResolution = 640 480\nWarpRes = 1024\nGlobalVolume = 50.99\nSFXVolume = 7\n"
                     "VoicesVolume = 8\nSubTitleOn = false\nInvertMouseY = true\nPixelFormat = 32bits\nTime 1 2 3 4 5\nPuzzles 1 1 1 1 1 1 1 1");
    q3::Config const r = c.to_q3();
    EXPECT_EQ(r.langue, "en");
    EXPECT_EQ(r.sous_titre, "fr");
    EXPECT_EQ(r.install, "NORM");
    EXPECT_EQ(r.resolution, (std::array { 640, 480 }));
    EXPECT_EQ(r.screen_size, (std::array { 800, 600 }));
    EXPECT_EQ(r.warp_res, 1024);
    // The fraction is cut, not rounded: 50.99 gives 50.
    EXPECT_EQ(r.global_volume, 50);
    EXPECT_EQ(r.sfx_volume, 7);
    EXPECT_EQ(r.voices_volume, 8);
    EXPECT_EQ(r.music_volume, 99);
    EXPECT_FALSE(r.sub_title_on);
    EXPECT_TRUE(r.invert_mouse_y);
    EXPECT_EQ(r.pixel_format, PixelFormat::X8R8G8B8);
    EXPECT_EQ(r.time, (std::array { 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(r.warnings.empty());

    // Warnings stay behind.
    EXPECT_TRUE(parse("WarpRes = 3").to_q3().warnings.empty());
}

TEST(Cfg2004, WriterHoldsOnlyChangedLines)
{
    std::array<std::int32_t, 8> const puzzles { 1, 0, 0, 1, 0, 0, 0, 2 };
    // Even an unchanged record yields three lines: WarpRes, Time and Puzzles are written whatever
    // their values.
    EXPECT_EQ(write(Config {}.to_q3(), puzzles, "", ""), "WarpRes\t\t= 768\r\nTime\t\t0 0 0 0 0\r\nPuzzles\t\t1 0 0 1 0 0 0 2\r\n");

    q3::Config r = Config {}.to_q3();
    r.resolution = { 640, 480 };
    r.full_screen = false;
    // The last two arguments of write are the languages the record is held against: de equals the
    // one given below, so no Langue line comes out, while fr differs from en and gets its
    // SousTitre line.
    r.langue = "de";
    r.sous_titre = "fr";
    r.sub_title_on = false;
    r.smooth = false;
    r.cursor = false;
    r.invert_mouse_y = true;
    r.global_volume = 3;
    r.sfx_volume = -4;
    r.voices_volume = 5;
    r.music_volume = 6;
    r.humeur = true;
    r.super_cine = true;
    r.log_file = true;
    r.time = { -1, 2, 3, 4, 5 };
    r.pixel_format = PixelFormat::X8R8G8B8;
    // The whole text is compared, so the order of the lines and the uneven tabs and blanks around
    // each = are part of what must be kept. The {} for the puzzles gives eight zeros.
    EXPECT_EQ(write(r, {}, "de", "en"),
        "Resolution\t\t= 640 480\r\nPixelFormat\t\t= 32bits\r\nFullScreen\t= false\r\nSousTitre\t\t= fr\r\nSubTitleOn\t\t= false\r\n"
        "WarpRes\t\t= 768\r\nSmooth\t\t= false\r\nCursor\t\t= false\r\nInvertMouseY\t= true\r\nGlobalVolume\t= 3\r\n"
        "SFXVolume\t\t= -4\r\nVoicesVolume\t= 5\r\nMusicVolume1\t\t= 6\r\nHumeur\t = true\r\nSuperCine\t = true\r\n"
        "LogFile\t\t= true\r\nTime\t\t-1 2 3 4 5\r\nPuzzles\t\t0 0 0 0 0 0 0 0\r\n");
}

// The original wrote no line for 800 × 600 nor for R5G5B5 (nor told R8G8B8
// from X8R8G8B8), so those read back as 1024 × 768, R5G6B5 and X8R8G8B8.
TEST(Cfg2004, EveryResolutionAndPixelFormatReadsBackAsWritten)
{
    // All sixteen pairs are tried. 1024 × 768 and R5G6B5 are the defaults, for which the writer
    // puts no line and the reader must supply the value; the others must survive through a line of
    // their own.
    for (auto res : { std::array { 640, 480 }, std::array { 800, 600 }, std::array { 1024, 768 }, std::array { 1280, 1024 } }) {
        for (auto format : { PixelFormat::X8R8G8B8, PixelFormat::R8G8B8, PixelFormat::R5G6B5, PixelFormat::R5G5B5 }) {
            q3::Config r = Config {}.to_q3();
            r.resolution = res;
            r.pixel_format = format;
            Config const back = parse(write(r, {}, "", ""));
            EXPECT_EQ(back.resolution, res) << res[0];
            EXPECT_EQ(back.pixel_format, format) << int(format);
        }
    }
}

TEST(Cfg2004, RoundTripKeepsEveryWrittenValue)
{
    // The switches, the sizes and the pixel format all differ from the defaults, so a line dropped
    // by the writer would read back as the default and show. The volumes are whole numbers, since
    // a fraction would be lost in the game-3 record.
    Config c = parse("Resolution = 800 600\nPixelFormat = r5g5b5\nFullScreen = false\nLangue = it\nSousTitre = es\nWarpRes = 1024\n"
                     "GlobalVolume = 12\nSFXVolume = 13\nVoicesVolume = 14\nMusicVolume1 = 15\nSmooth = false\nCursor = false\n"
                     "InvertMouseY = true\nHumeur = true\nSuperCine = true\nLogFile = true\nSubTitleOn = false\nTime 9 8 7 6 5\n"
                     "Puzzles 1 2 3 4 5 6 7 8\n");
    ASSERT_TRUE(c.warnings.empty());
    Config const back = parse(write(c.to_q3(), c.puzzles, "fr", "fr"));
    EXPECT_EQ(back.to_q3(), c.to_q3());
    EXPECT_EQ(back.puzzles, c.puzzles);
}

// The keys taken as always written are those every text of the writer
// holds, whatever the record; a text the writer made and then cut after any
// of its line ends lacks one of them, the whole text none.
TEST(Cfg2004, EveryWrittenTextHoldsTheKeysAlwaysWrittenAndACutOneLacksOne)
{
    q3::Config changed = Config {}.to_q3();
    changed.resolution = { 640, 480 };
    changed.full_screen = false;
    changed.log_file = true;
    changed.time = { 1, 2, 3, 4, 5 };
    for (auto const& record : { Config {}.to_q3(), changed }) {
        std::string const text = write(record, { 1, 0, 0, 0, 0, 0, 0, 1 }, "de", "en");
        EXPECT_TRUE(q3::lacking_keys(bytes_of(text), kAlwaysWritten).empty()) << text;
        // Keeping end + 2 below the size leaves out the last line end, whose cut would be the
        // whole text. A cut after WarpRes lacks Time and Puzzles, one after Time lacks Puzzles.
        for (std::size_t end = text.find("\r\n"); end != std::string::npos && end + 2 < text.size(); end = text.find("\r\n", end + 2)) {
            auto const cut = text.substr(0, end + 2);
            auto const lacking = q3::lacking_keys(bytes_of(cut), kAlwaysWritten);
            ASSERT_FALSE(lacking.empty()) << cut;
            EXPECT_EQ(lacking.back(), "Puzzles") << cut;
        }
    }
}

TEST(Cfg2004, LackingKeysInTheOrderAsked)
{
    struct Case {
        char const* text;
        std::vector<std::string_view> lacking;
    };
    // The answer follows the order of kAlwaysWritten, not that of the text, and a key counts as
    // present even with no value after it. Blanks before it are skipped, and a lone CR ends a
    // line.
    Case const cases[] = {
        { "", { "WarpRes", "Time", "Puzzles" } },
        { "Time 1 2 3 4 5\r\n", { "WarpRes", "Puzzles" } },
        { "// WarpRes = 768\r\nPuzzles 0\r\n", { "WarpRes", "Time" } }, // a comment holds no key
        { "  WarpRes=768\r\nTime\r\nPuzzles\r\n", { "WarpRes" } },       // "WarpRes=768" is one word, another key
        { "warpres = 768\nTime\nPuzzles\n", { "WarpRes" } },              // keys are compared with their case
        { "Puzzles\rTime\rWarpRes = 1\r", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(q3::lacking_keys(bytes_of(c.text), kAlwaysWritten), c.lacking) << c.text;
}

} // namespace

} // namespace tidefall2004_cfg_test
