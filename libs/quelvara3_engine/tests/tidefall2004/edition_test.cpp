// A generated 2004 edition in the game-3 engine: its "Quelvara4.cfg" read at
// start-up into the game-3 record, and its JP6 cubes loaded with faces equal
// to djpeg's decoding of each face's JPEG file.
#include "quelvara3_engine/core/px.h"
#include "quelvara3_engine/core/startup.h"

#include "quelvara3_data/tidefall2004_jp6.h"
#include "quelvara_test_support/djpeg.h"
#include "quelvara_test_support/g3_edition2004.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tidefall2004_edition_test {

namespace {

using namespace quelvara3_engine::core;
namespace q3cfg = quelvara3_data::cfg;
namespace jp6 = quelvara3_data::tidefall2004_jp6;

// The start-up runs inside the warnings capture, so the checks on the values and the check on the
// log below speak of the same read. The expected numbers are those the generated edition puts in
// its file, and several differ from what a missing file gives: 800 by 600 against 1024 by 768, and
// WarpRes 1024 against 768.
TEST(Edition2004, StartUpReadsQuelvara4Cfg)
{
    g3_edition2004::Generated game;
    auto const files = game.files();
    std::string log = quelvara_testing::warnings_while([&] {
        Startup const s = Startup::read_with(files, Fixes {});
        q3cfg::Config const& c = s.config;
        EXPECT_EQ(c.resolution, (std::array { 800, 600 }));
        EXPECT_EQ(c.pixel_format, q3cfg::PixelFormat::R5G5B5);
        EXPECT_FALSE(c.full_screen);
        EXPECT_TRUE(c.smooth);
        EXPECT_EQ(c.warp_res, 1024);
        EXPECT_EQ(c.screen_size, (std::array { 800, 600 }));
        EXPECT_EQ(c.global_volume, 77);
        EXPECT_EQ(c.sfx_volume, 99);
        EXPECT_EQ(c.music_volume, 40);
        EXPECT_EQ(c.time, (std::array { 11, 22, 33, 44, 55 }));
        // The puzzle flags stand beside the config in the Startup, not in it, so they are checked
        // on `s`.
        EXPECT_EQ(s.puzzles_2004, (std::array { 1, 0, 1, 0, 0, 1, 0, 1 }));
        // The languages come from the installation.
        EXPECT_EQ(c.langue, "english");
        EXPECT_EQ(c.sous_titre, "english");
    });
    // A Smooth value that cannot be read as a boolean is reported with its bytes as numbers. The
    // settings around it are still read, and `smooth` comes out true, so one bad line costs a
    // warning and not the file.
    EXPECT_NE(log.find("Quelvara4.cfg: Bool(\"Smooth\", [109, 97, 121, 98, 101])"), std::string::npos) << log;
}

// The file is taken out of a freshly generated installation, so the other files are still there
// and the config's absence is the one thing that differs from the test above.
TEST(Edition2004, MissingCfgGivesTheDefaults)
{
    g3_edition2004::Generated game;
    std::filesystem::remove(game.folder / "datas" / "Quelvara4.cfg");
    std::string log = quelvara_testing::warnings_while([&] {
        Startup const s = Startup::read_with(game.files(), Fixes {});
        EXPECT_EQ(s.config.resolution, (std::array { 1024, 768 }));
        EXPECT_EQ(s.config.warp_res, 768);
        // The empty braces give eight zeros: without a file no puzzle flag is set.
        EXPECT_EQ(s.puzzles_2004, (std::array<std::int32_t, 8> {}));
    });
    EXPECT_NE(log.find("Datas\\Quelvara4.cfg not found: the defaults"), std::string::npos) << log;
}

// The game writes WarpRes, Time and Puzzles every time it stores the file,
// Puzzles last: a file cut between two lines lacks at least that one and is
// told, its other lines read as before; the generated whole file and an
// emptied one (told as empty) are not told so.
TEST(Edition2004, ACfgLackingAKeyTheGameAlwaysWritesIsTold)
{
    // The same constant is the path to write to and the name expected in the notice, so the notice
    // must spell it with a forward slash and in these letters.
    constexpr std::string_view kFile = "datas/Quelvara4.cfg";
    struct Case {
        char const* what;
        std::optional<std::string> text; // none: the generated file
        char const* detail;              // none: no such notice
        std::int32_t warp_res;
    };
    // A `warp_res` of 768 has two sources here. The files "cut before its WarpRes line" and
    // "emptied" have no such line and fall back to the default, while two other cases write 768
    // themselves.
    Case const cases[] = {
        { "the generated file", std::nullopt, nullptr, 1024 },
        { "cut after its WarpRes line", "Resolution\t\t= 800 600\r\nWarpRes\t\t= 1024\r\n",
            "it has no line for Time or Puzzles and may be cut short; the settings it lacks are the defaults", 1024 },
        { "cut after its Time line", "WarpRes\t\t= 512\r\nTime\t\t1 2 3 4 5\r\n",
            "it has no line for Puzzles and may be cut short; the settings it lacks are the defaults", 512 },
        { "cut before its WarpRes line", "Resolution\t\t= 800 600\r\nFullScreen\t= false\r\nSmo",
            "it has no line for WarpRes, Time or Puzzles and may be cut short; the settings it lacks are the defaults", 768 },
        { "the three keys in another order", "Puzzles\t\t0 0 0 0 0 0 0 0\r\nTime\t\t0 0 0 0 0\r\nWarpRes\t\t= 768\r\n", nullptr, 768 },
        { "a key in other letters does not count", "WarpRes\t\t= 768\r\nTime\t\t0 0 0 0 0\r\npuzzles\t\t0\r\n",
            "it has no line for Puzzles and may be cut short; the settings it lacks are the defaults", 768 },
        { "emptied", "", nullptr, 768 },
    };
    g3_edition2004::Generated game;
    // Read before the loop, because the cases overwrite this very file.
    std::string const generated = quelvara_testing::read_text(game.folder / kFile);
    for (auto const& c : cases) {
        // An absent text puts the generated file back, while the "emptied" case holds an empty
        // string, which is a value, and so really writes an empty file.
        quelvara_testing::write_file(game.folder / kFile, c.text.value_or(generated));
        // Notices outlive the Startup that raised them. One left over from an earlier read would
        // be taken for this case's.
        quelvara_base::clear_notices();
        (void)quelvara_testing::warnings_while([&] {
            Startup const s = Startup::read_with(game.files(), Fixes {});
            EXPECT_EQ(s.config.warp_res, c.warp_res) << c.what;
        });
        std::optional<quelvara_base::FileNotice> lacking;
        // Takes notices until none is left and keeps the last one of the NotValid kind. Notices of
        // another kind are dropped, so they do not count as a lacking key.
        while (auto notice = quelvara_base::take_notice())
            if (notice->trouble == quelvara_base::Trouble::NotValid)
                lacking = std::move(*notice);
        // A null `detail` means that no such notice may come. Checking this first also keeps the
        // comparison below from running with a null text.
        ASSERT_EQ(lacking.has_value(), c.detail != nullptr) << c.what;
        if (lacking) {
            EXPECT_EQ(lacking->file, kFile) << c.what;
            EXPECT_EQ(lacking->detail, c.detail) << c.what;
        }
    }
    quelvara_base::clear_notices();
}

TEST(Edition2004, JpSixCubeFacesEqualDjpeg)
{
    QUELVARA_REQUIRE_TOOL("djpeg");
    g3_edition2004::Generated game;
    auto const files = game.files();
    auto const bytes = files.read("warp/cube1.jp6");
    ASSERT_TRUE(bytes);
    auto const parsed = jp6::Jp6::parse(*bytes);
    ASSERT_TRUE(parsed);
    // The depth of 32 must match the `Faces32` taken from the variant below; `std::get` throws if
    // the variant holds another type.
    auto const faces = px::faces_of_jp6(*bytes, 32);
    ASSERT_TRUE(faces) << faces.error();
    auto const& six = std::get<px::Faces32>(*faces);
    quelvara_testing::TempDir dir;
    for (std::size_t k = 0; k < 6; ++k) {
        // The JPEG comes from the separately parsed cube, so djpeg decodes the stream of the very
        // face that `six[k]` holds.
        auto const jpeg = parsed->faces[k].jpeg();
        ASSERT_TRUE(jpeg);
        auto const want = quelvara_test_support::jpeg_oracle::djpeg(dir, *jpeg, "face" + std::to_string(k));
        ASSERT_EQ(six[k].size(), std::size_t(want.width) * want.height) << k;
        std::vector<std::uint8_t> rgb;
        // Unpacks a pixel into red, green and blue bytes, the order of djpeg's output, and drops
        // the top byte. The pixel 0x00112233 gives 0x11, 0x22, 0x33.
        for (std::uint32_t p : six[k]) {
            rgb.push_back(std::uint8_t(p >> 16));
            rgb.push_back(std::uint8_t(p >> 8));
            rgb.push_back(std::uint8_t(p));
        }
        EXPECT_EQ(rgb, want.rgb) << "face " << k;
    }

    // A face table entry past the file: the cube is refused.
    auto const cut = files.read("warp/cut.jp6");
    ASSERT_TRUE(cut);
    // Reading the cut file succeeds; the refusal has to come from the face decoding, which gives
    // an error and no partial set of faces.
    auto const refused = px::faces_of_jp6(*cut, 32);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Truncated");
}

} // namespace

} // namespace tidefall2004_edition_test
