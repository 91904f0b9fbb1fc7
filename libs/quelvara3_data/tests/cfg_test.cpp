// Game 3's "Quelvara3.cfg": reading with its defaults and refusals, writing
// back only what differs, and saving through a temporary file.
#include "quelvara3_data/cfg.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

namespace cfg_test {

namespace {

using namespace quelvara3_data;
using cfg::CfgWarning;
using cfg::Config;
using cfg::PixelFormat;
using tokens::bytes_of;

// Hands a literal to the reader as raw bytes, so that a byte such as \xE9 in "1.2\xE9" arrives
// undecoded.
Config parse(std::string_view text) { return Config::parse(bytes_of(text)); }

TEST(Q3Cfg, Defaults)
{
    Config const d = parse("");
    // An empty text must leave a default-built Config untouched. The lines after it pin the
    // numbers themselves, since this comparison alone would still hold if a default changed on
    // both sides.
    EXPECT_EQ(d, Config {});
    EXPECT_EQ(d.resolution, (std::array { 800, 600 }));
    EXPECT_EQ(d.screen_size, (std::array { 640, 480 }));
    EXPECT_EQ(d.install, "NORM");
    EXPECT_EQ(d.warp_res, 512);
    EXPECT_EQ(d.music_volume, 50);
    EXPECT_EQ(d.pixel_format, PixelFormat::R5G6B5);
    EXPECT_TRUE(d.full_screen && d.smooth && d.cursor && d.sub_title_on);
    // Both pixel format flags start false: pixel_format_given tells that a valid format was read,
    // and pixel_format_line makes write put the line out even for the default format.
    EXPECT_FALSE(d.invert_mouse_y || d.log_file || d.humeur || d.super_cine || d.pixel_format_given || d.pixel_format_line);
}

TEST(Q3Cfg, PixelFormatNames)
{
    struct Case {
        char const* name;
        std::optional<PixelFormat> format;
    };
    // The match is exact and case-sensitive: "32Bits" and the empty name give nothing, while
    // "32bits" and "x8r8g8b8" are two names of one format, as are "16bits" and "r5g6b5".
    for (auto c : { Case { "32bits", PixelFormat::X8R8G8B8 }, Case { "x8r8g8b8", PixelFormat::X8R8G8B8 }, Case { "r8g8b8", PixelFormat::R8G8B8 },
             Case { "16bits", PixelFormat::R5G6B5 }, Case { "r5g6b5", PixelFormat::R5G6B5 }, Case { "r5g5b5", PixelFormat::R5G5B5 },
             Case { "32Bits", std::nullopt }, Case { "24bits", std::nullopt }, Case { "", std::nullopt } })
        EXPECT_EQ(cfg::pixel_format_from_name(c.name), c.format) << c.name;
}

// One line each, what it sets and which warning it records.
TEST(Q3Cfg, Lines)
{
    struct Case {
        char const* text;
        void (*check)(Config const&);
        std::vector<CfgWarning> warnings;
    };
    using K = CfgWarning::Kind;
    // Numbers are bent to fit rather than refused: a volume of 150 becomes 99, -4 becomes 0, "7x"
    // reads as 7 and a missing number as 0. Time takes the words right after its key, so in "Time
    // = 1 2 3 4 5" the "=" itself reads as 0, the numbers move up one place and the 5 is lost. A
    // warning does not always mean refusal: 1280 1024 and WarpRes 700 are kept and still warned
    // about, whereas an unknown pixel format or "False" leaves the default.
    std::vector<Case> const cases = {
        { "Resolution = 1024 768", [](Config const& c) { EXPECT_EQ(c.resolution, (std::array { 1024, 768 })); }, {} },
        { "Resolution = 1280 1024", [](Config const& c) { EXPECT_EQ(c.resolution, (std::array { 1280, 1024 })); },
            { { .kind = K::Resolution, .first = 1280, .second = 1024 } } },
        // "=" is no separator: the key "Resolution=" is unknown.
        { "Resolution=(640,480)", [](Config const& c) { EXPECT_EQ(c.resolution, (std::array { 800, 600 })); }, {} },
        // Without "=", the first number is skipped in its place.
        { "Resolution (640,480)", [](Config const& c) { EXPECT_EQ(c.resolution, (std::array { 480, 0 })); },
            { { .kind = K::Resolution, .first = 480, .second = 0 } } },
        { "PixelFormat = 32bits", [](Config const& c) { EXPECT_TRUE(c.pixel_format == PixelFormat::X8R8G8B8 && c.pixel_format_given); }, {} },
        { "PixelFormat = 24bits", [](Config const& c) { EXPECT_TRUE(c.pixel_format == PixelFormat::R5G6B5 && !c.pixel_format_given); },
            { { .kind = K::PixelFormat, .text = "24bits" } } },
        { "WarpRes = 1024", [](Config const& c) { EXPECT_EQ(c.screen_size, (std::array { 800, 600 })); }, {} },
        { "WarpRes = 700", [](Config const& c) { EXPECT_TRUE(c.warp_res == 700 && c.screen_size == (std::array { 640, 480 })); },
            { { .kind = K::WarpRes, .first = 700 } } },
        { "FullScreen = False", [](Config const& c) { EXPECT_TRUE(c.full_screen); },
            { { .kind = K::Bool, .key = "FullScreen", .text = "False" } } },
        { "FullScreen = false\r\nSmooth = false\r\nCursor = false\r\nInvertMouseY = true\r\nSubTitleOn = false\r\n"
          "Humeur = true\r\nSuperCine = true\r\nLogFile = true",
            [](Config const& c) {
                EXPECT_FALSE(c.full_screen || c.smooth || c.cursor || c.sub_title_on);
                EXPECT_TRUE(c.invert_mouse_y && c.humeur && c.super_cine && c.log_file);
            },
            {} },
        { "SFXVolume = 150\nMusicVolume = -4\nGlobalVolume = 7x\nVoicesVolume =",
            [](Config const& c) { EXPECT_TRUE(c.sfx_volume == 99 && c.music_volume == 0 && c.global_volume == 7 && c.voices_volume == 0); }, {} },
        { "  // FullScreen = false\nfullscreen = false", [](Config const& c) { EXPECT_TRUE(c.full_screen); }, {} },
        { "Time 1 2 3 4 5", [](Config const& c) { EXPECT_EQ(c.time, (std::array { 1, 2, 3, 4, 5 })); }, {} },
        { "Time = 1 2 3 4 5", [](Config const& c) { EXPECT_EQ(c.time, (std::array { 0, 1, 2, 3, 4 })); }, {} },
        { "Time 9", [](Config const& c) { EXPECT_EQ(c.time, (std::array { 9, 0, 0, 0, 0 })); }, {} },
        { "Langue = fra\nSousTitre : ger\nInstall = FULL\nVersion = 1.2\xE9",
            [](Config const& c) {
                EXPECT_EQ(c.langue, "fra");
                EXPECT_EQ(c.sous_titre, "ger");
                EXPECT_EQ(c.install, "FULL");
                EXPECT_EQ(c.version, "1.2\xE9"); // the game's bytes, unchanged
            },
            {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        Config config;
        // The reading runs inside warnings_while so that its log output can be compared; config
        // lives outside the lambda because the checks after it need the result.
        auto logged = quelvara_testing::warnings_while([&] { config = parse(c.text); });
        c.check(config);
        EXPECT_EQ(config.warnings, c.warnings);
        // Each warning has to appear twice: in the config's own list and in the log, where its
        // debug text follows the file's name.
        for (auto const& w : c.warnings)
            EXPECT_THAT(logged, ::testing::HasSubstr("Quelvara3.cfg: " + w.debug()));
    }
    EXPECT_EQ((CfgWarning { .kind = CfgWarning::Kind::WarpRes, .first = 700 }).debug(), "WarpRes(700)");
    EXPECT_EQ((CfgWarning { .kind = CfgWarning::Kind::Bool, .key = "FullScreen", .text = "False" }).debug(), "Bool(\"FullScreen\", \"False\")");
}

// A view the game could never allocate or show is refused for the default
// one; the warning still names what the file asked for.
TEST(Q3Cfg, OversizedResolutionGivesTheDefaultView)
{
    struct Case {
        char const* text;
        std::int32_t w, h;
    };
    // One side over 2048 is enough to lose both: 800 2049 misses by a single pixel, and -800 4000
    // is refused for its second number, as a negative side alone is kept.
    for (auto c : { Case { "Resolution = 4096 600", 4096, 600 }, Case { "Resolution = 800 2049", 800, 2049 },
             Case { "Resolution = 2147483647 2147483647", INT32_MAX, INT32_MAX }, Case { "Resolution = -800 4000", -800, 4000 } }) {
        Config config;
        (void)quelvara_testing::warnings_while([&] { config = parse(c.text); });
        EXPECT_EQ(config.resolution, (std::array { 800, 600 })) << c.text;
        EXPECT_EQ(config.warnings, (std::vector<CfgWarning> { { .kind = CfgWarning::Kind::Resolution, .first = c.w, .second = c.h } })) << c.text;
    }
    // The largest side, and sides below one (the engine takes one pixel), are kept.
    struct Kept {
        char const* text;
        std::array<std::int32_t, 2> resolution;
    };
    for (auto c : { Kept { "Resolution = 2048 1536", { 2048, 1536 } }, Kept { "Resolution = 0 -5", { 0, -5 } } }) {
        Config kept;
        (void)quelvara_testing::warnings_while([&] { kept = parse(c.text); });
        EXPECT_EQ(kept.resolution, c.resolution) << c.text;
        EXPECT_EQ(kept.warnings.size(), 1u) << c.text;
    }
}

TEST(Q3Cfg, Write)
{
    // WarpRes and Time are written even at their defaults. Reading 1024 also changed screen_size,
    // yet that gets no line of its own, as it follows from WarpRes at the next reading.
    EXPECT_EQ(parse("WarpRes = 1024").write(""), "WarpRes\t\t= 1024\r\nTime\t\t0 0 0 0 0\r\n");
    Config same;
    same.langue = "eng";
    same.sous_titre = "eng";
    // Langue and SousTitre are left out when they equal the language passed in, here "eng".
    EXPECT_EQ(same.write("eng"), "WarpRes\t\t= 512\r\nTime\t\t0 0 0 0 0\r\n");

    Config all;
    all.resolution = { 1024, 768 };
    // R8G8B8 is written as "32bits", the name that reads as X8R8G8B8, so this value does not
    // survive the round trip.
    all.pixel_format = PixelFormat::R8G8B8;
    all.full_screen = false;
    all.langue = "fra";
    all.sous_titre = "ger";
    all.sub_title_on = false;
    all.smooth = false;
    all.cursor = false;
    all.invert_mouse_y = true;
    all.global_volume = 10;
    all.sfx_volume = 20;
    all.voices_volume = 30;
    all.music_volume = 40;
    all.humeur = true;
    all.super_cine = true;
    all.log_file = true;
    // Time is written without "=", since on reading a "=" would take the first number's place; the
    // -2 shows that the sign survives.
    all.time = { 1, -2, 3, 4, 5 };
    all.version = "v9";
    all.install = "FULL";
    std::string const text = all.write("eng");
    EXPECT_EQ(text,
        "Resolution\t\t= 1024 768\r\nPixelFormat\t\t= 32bits\r\nFullScreen\t\t= false\r\nLangue\t\t= fra\r\nSousTitre\t\t= ger\r\n"
        "SubTitleOn\t\t= false\r\nWarpRes\t\t= 512\r\nSmooth\t\t= false\r\nCursor\t\t= false\r\nInvertMouseY\t= true\r\n"
        "GlobalVolume\t= 10\r\nSFXVolume\t\t= 20\r\nVoicesVolume\t= 30\r\nMusicVolume\t\t= 40\r\nHumeur\t = true\r\n"
        "SuperCine\t = true\r\nLogFile\t\t= true\r\nTime\t\t1 -2 3 4 5\r\n");
    // Read back, everything written comes back (Install and Version are never written).
    Config back = Config::parse(bytes_of(text));
    // Reading a PixelFormat line sets this flag, which was not set in the config written, so it is
    // cleared before the two are compared.
    back.pixel_format_given = false;
    all.install = "NORM";
    all.version = "";
    all.pixel_format = PixelFormat::X8R8G8B8;
    EXPECT_EQ(back, all);

    Config line16;
    // The default R5G6B5 is normally left out of the file; with this flag set the line is written
    // anyway, as "16bits".
    line16.pixel_format_line = true;
    EXPECT_THAT(line16.write(""), ::testing::StartsWith("PixelFormat\t\t= 16bits\r\n"));
}

TEST(Q3Cfg, Install)
{
    Config c;
    // Switched off first so that the check can tell that apply_install turns subtitles back on;
    // the one language given goes to both langue and sous_titre.
    c.sub_title_on = false;
    c.apply_install("fra", "1.0");
    EXPECT_TRUE(c.langue == "fra" && c.sous_titre == "fra" && c.version == "1.0" && c.sub_title_on);
    Config t;
    // A language set beforehand stays: "ger" is not overwritten by "fra", while sous_titre, not
    // set here, takes "eng".
    t.langue = "ger";
    t.apply_install_2004("fra", "eng", "2004");
    EXPECT_TRUE(t.langue == "ger" && t.sous_titre == "eng" && t.version == "2004");
}

TEST(Q3Cfg, SaveReplacesTheFileWhole)
{
    quelvara_testing::TempDir dir;
    auto const path = dir / "Quelvara3.cfg";
    // The old contents differ from the new text, so the comparison below fails if save appended to
    // the file or left it alone.
    quelvara_testing::write_file(path, std::string_view("old"));
    Config c;
    c.music_volume = 12;
    ASSERT_TRUE(cfg::save(path, c, ""));
    EXPECT_EQ(quelvara_testing::read_text(path), c.write(""));
    std::size_t entries = 0;
    for ([[maybe_unused]] auto const& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u); // no temporary file left
    // A folder that does not exist: an error, nothing written.
    auto failed = cfg::save(dir / "missing" / "Quelvara3.cfg", c, "");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::make_error_code(std::errc::no_such_file_or_directory));
}

} // namespace

} // namespace cfg_test
