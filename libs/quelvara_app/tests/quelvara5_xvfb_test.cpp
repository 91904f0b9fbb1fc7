// The program's library window on a real (virtual) X display copying a
// game-5 DVD: "c" on the focused DVD row starts the copy on its thread, the
// window polls it, and the finished copy takes the DVD's places in the game
// library; Escape then leaves the library.
#include "xvfb_display.h"

#include "quelvara_test_support/q5_media.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace quelvara5_xvfb_test {

namespace {

using quelvara_testing::TempDir;
using xvfb_display::poll_until;
using xvfb_display::sh;

class Quelvara5LibraryOnX : public xvfb_display::ProgramsOnX<Quelvara5LibraryOnX> { };

} // namespace

TEST_F(Quelvara5LibraryOnX, CopyToThisComputerCopiesTheDvdAndMovesItsEntries)
{
    TempDir dir;
    q5_media::write_dvd(dir / "dvd", { .language_cabinets = q5_media::language_cabinets({ "french", "english" }) });
    auto english = dir / "dvd/DATAS_english.cab", french = dir / "dvd/DATAS_french.cab";
    quelvara_testing::write_file(dir / "data/games.txt", english.string() + "\n" + french.string() + "\n");

    xvfb_display::Running library(dir.path(), xvfb_display::program_command(dir / "data", ""), "^Quelvara Brisel");
    auto text = [&] { return library.log(); };
    ASSERT_FALSE(library.id.empty()) << "the window did not appear\n" << text();

    EXPECT_EQ(sh("xdotool windowfocus --sync " + library.id + " key c").exit_code, 0);
    auto copy = dir / "data/quelvara5/disc";
    auto moved = (copy / "DATAS_english.cab").string() + "\n" + (copy / "DATAS_french.cab").string() + "\n";
    EXPECT_TRUE(poll_until([&] { return quelvara_testing::read_text(dir / "data/games.txt") == moved; }))
        << quelvara_testing::read_text(dir / "data/games.txt") << "\n" << text();
    EXPECT_NE(text().find("copying " + english.string() + " to " + copy.string()), std::string::npos) << text();
    EXPECT_TRUE(std::filesystem::is_regular_file(copy / "DATAS.cab"));

    // The copy is over: Escape quits the library.
    EXPECT_EQ(sh("xdotool key Escape").exit_code, 0);
    EXPECT_TRUE(poll_until([&] { return library.ended(); })) << text();
}

} // namespace quelvara5_xvfb_test
