// Tests of the support reminder: "support.ini", the due rule, the play clock
// and the page's keys, pointer and drawing.
#include "quelvara_app/library/support.h"

#include "quelvara_testing.h"
#include "quelvara_data/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace support_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_app::support;
using quelvara_testing::read_text;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

} // namespace

TEST(SupportState, ParsesLeniently)
{
    struct Case {
        std::string text;
        SupportState expected;
    };
    // The expected values are played_seconds, last_shown, launches and never, an order unlike the
    // file's. A value that does not parse leaves the default: 4294967296 is one too many for 32
    // bits. When a key is repeated the last line wins, and "Launches" is ignored because keys are
    // case-sensitive.
    Case const cases[] = {
        { "", {} },
        { "never = On\n", {} },
        { "never = 2\n", {} },
        { "never=yes\r\n", { 0, 0, 0, true } },
        { "launches = -1\n", {} },
        { "launches = 4294967296\n", {} },
        { "launches = +7\n", { 0, 0, 7, false } },
        { "launches = 7\nlaunches = 8\nplayed_seconds = 18446744073709551615\nlast_shown = 12\n",
            { 18446744073709551615ull, 12, 8, false } },
        { "# never = on\nLaunches = 3\nno equals sign\n", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(SupportState::parse(c.text), c.expected) << c.text;
}

TEST(SupportState, FileRoundTripAndMissingFile)
{
    TempDir dir;
    EXPECT_EQ(SupportState::load(dir / "nothing"), SupportState {});
    SupportState s { 7200, 99, 3, true };
    // Neither "data" nor "deeper" exists yet, so saving has to create the folders on the way.
    s.save(dir / "data/deeper");
    EXPECT_EQ(read_text(dir / "data/deeper/support.ini"),
        "# Quelvara Brisel: the support screen shown now and then at start-up.\n# never = on: it is not shown again.\n"
        "launches = 3\nplayed_seconds = 7200\nlast_shown = 99\nnever = on\n");
    EXPECT_EQ(SupportState::load(dir / "data/deeper"), s);
    // One bad byte rejects the whole file: the valid "launches = 5" before it is not kept either.
    write_file(dir / "bad/support.ini", std::string("launches = 5\n\xFF\n"));
    EXPECT_EQ(SupportState::load(dir / "bad"), SupportState {}); // not UTF-8
    // The play time is added to the saved total, so 7200 becomes 7210.
    add_played(dir / "data/deeper", 10);
    EXPECT_EQ(SupportState::load(dir / "data/deeper").played_seconds, 7210u);
    // The choice must also stick when no file, and not even its folder, has been made yet.
    set_never(dir / "fresh");
    EXPECT_TRUE(SupportState::load(dir / "fresh").never);
}

TEST(SupportState, SpecialOrHugeFileGivesTheDefaultWithAWarning)
{
    // The folder is shared by the cases, each in its own subfolder, because the save at the end
    // needs the FIFO that the first case left behind.
    TempDir dir;
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> make;
        char const* warning;
    };
    Case const cases[] = {
        // A FIFO with no writer would block a plain open for ever.
        { "fifo", [](fs::path const& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file" },
        // A link to an endless device would be read until memory runs out.
        { "zero", [](fs::path const& f) { fs::create_symlink("/dev/zero", f); }, "not a regular file" },
        { "huge",
            [](fs::path const& f) {
                write_file(f, "launches = 9\n");
                // The file is stretched to 2 GiB without writing that much data. Its first line is
                // valid, so getting the default shows that nothing was taken from an oversized
                // file.
                fs::resize_file(f, std::uint64_t(1) << 31);
            },
            "too large" },
        { "folder", [](fs::path const& f) { fs::create_directories(f); }, "not a regular file" },
    };
    for (auto const& c : cases) {
        auto data = dir / c.name;
        fs::create_directories(data);
        c.make(data / "support.ini");
        // Starting from values that all differ from the default proves that the load replaced
        // them.
        SupportState loaded { 1, 1, 1, true };
        auto warnings = quelvara_testing::warnings_while([&] { loaded = SupportState::load(data); });
        EXPECT_EQ(loaded, SupportState {}) << c.name;
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
    }
    // A save replaces the FIFO with the file instead of waiting on it.
    SupportState s { 5, 6, 7, false };
    s.save(dir / "fifo");
    EXPECT_TRUE(fs::is_regular_file(dir / "fifo/support.ini"));
    EXPECT_EQ(SupportState::load(dir / "fifo"), s);
}

TEST(SupportState, DueRule)
{
    // Enough play time and one earlier launch: the calls below raise the count to 2, which is too
    // few, and then to 3, which is due. The state carries over from call to call, so their order
    // matters.
    SupportState s { 7200, 0, 1, false };
    EXPECT_FALSE(start_up(s, true, 1000)); // second start
    EXPECT_TRUE(start_up(s, true, 1000));  // third
    EXPECT_EQ(s.last_shown, 1000u);
    EXPECT_EQ(s.launches, 3u);
    // The wait runs from last_shown, now 1000: one short of 604800 is too early, and exactly
    // 604800 is due again.
    EXPECT_FALSE(start_up(s, true, 1000 + 604799));
    EXPECT_TRUE(start_up(s, true, 1000 + 604800));
    EXPECT_FALSE(start_up(s, false, 1'000'000'000)); // a direct start counts nothing
    // Four counted starts took the launches from 1 to 5; the direct start added nothing.
    EXPECT_EQ(s.launches, 5u);
    SupportState never { 7200, 0, 10, true };
    EXPECT_FALSE(start_up(never, true, 1'000'000'000));
    // One second short of the 7200 needed, with everything else in order.
    SupportState little { 7199, 0, 10, false };
    EXPECT_FALSE(start_up(little, true, 1'000'000'000));
    // Both numbers are at their limits. If last_shown plus the wait wrapped round, it would give a
    // small number and the page would be due at once; the launch count likewise stays at its
    // maximum and does not return to 0.
    SupportState full { 7200, 18446744073709551615ull, 4294967295u, false };
    EXPECT_FALSE(start_up(full, true, 18446744073709551614ull)); // the sum saturates
    EXPECT_EQ(full.launches, 4294967295u);
}

TEST(SupportClock, DropsLongGaps)
{
    using namespace std::chrono;
    PlayClock clock;
    auto t = steady_clock::time_point {};
    // The first tick only sets the starting point, and the 2.5 s gap after it is dropped whole, so
    // no play time has been gathered.
    EXPECT_FALSE(clock.tick(t));
    EXPECT_FALSE(clock.tick(t + milliseconds(2500)));
    EXPECT_EQ(clock.take_seconds(), 0u);
    // Continues from the last tick, so that the first step of the loop is 16.7 ms long like the
    // others.
    auto now = t + milliseconds(2500);
    bool reached = false;
    int steps = 0;
    // The bound on the steps makes a clock that never reports fail the test instead of hanging it.
    while (!reached && steps < 20000) {
        now += microseconds(16700);
        reached = clock.tick(now);
        ++steps;
    }
    EXPECT_TRUE(reached);
    // 17,964 steps come to 299.9988 s and one more to 300.0155 s, so the report comes on the first
    // tick past 300 s.
    EXPECT_EQ(steps, 17965); // 300 s of 16.7 ms steps
    EXPECT_EQ(clock.take_seconds(), 300u);
    // Once reported and taken, the 300 s are not reported again by the next tick.
    EXPECT_FALSE(clock.tick(now + milliseconds(10)));
}

TEST(SupportScreen, Keys)
{
    SupportScreen page;
    EXPECT_EQ(page.key(Key::Enter), Answer::Close); // nothing selected
    EXPECT_EQ(page.key(Key::Right), Answer::Stay);
    EXPECT_EQ(page.selected, 0);
    // A fresh page again, with nothing selected: Right goes from there to the first item and Left
    // to the last, number 3.
    page = {};
    EXPECT_EQ(page.key(Key::Left), Answer::Stay);
    EXPECT_EQ(page.selected, 3);
    // On the box Space only flips `never`, while Enter closes the page with the choice made there.
    EXPECT_EQ(page.key(Key::Space), Answer::Stay);
    EXPECT_TRUE(page.never);
    EXPECT_EQ(page.key(Key::Enter), Answer::CloseNever); // Enter on the box closes
    // Tab wraps round from the last item to the first.
    EXPECT_EQ(page.key(Key::Tab), Answer::Stay);
    EXPECT_EQ(page.selected, 0);
    EXPECT_EQ(page.key(Key::Space), Answer::OpenDonation);
    page.key(Key::Right);
    EXPECT_EQ(page.key(Key::Enter), Answer::OpenProject);
    page.key(Key::Right);
    // Item 2 closes the page, and its answer still carries the box ticked earlier. Once `never` is
    // cleared, Escape gives a plain Close.
    EXPECT_EQ(page.key(Key::Space), Answer::CloseNever);
    page.never = false;
    EXPECT_EQ(page.key(Key::Escape), Answer::Close);
    page.key(Key::Left);
    page.key(Key::Left);
    EXPECT_EQ(page.selected, 0);
}

// The subtitle face from the package folder of tools/deps/hd.test.debian,
// never the machine's own font lists.
class SupportPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The finder has to be in place before a test builds its Fonts. It is not tied to the
        // fixture's lifetime, so TearDown puts an empty one back.
        quelvara_engine::hd::set_font_finder([](std::string_view name) {
            std::vector<fs::path> folders { "/usr/share/fonts/truetype/liberation2" };
            return quelvara_data::system_fonts::font_in(folders, name);
        });
        // A fatal failure in SetUp keeps the test body from running, so a missing font is reported
        // here and not as a wrong pixel further down.
        ASSERT_TRUE(quelvara_engine::hd::FontFace::bundled(0).bytes)
            << "LiberationSans-Regular.ttf missing: install the packages of tools/deps/hd.test.debian";
    }
    void TearDown() override { quelvara_engine::hd::set_font_finder({}); }
};

TEST_F(SupportPage, PointerAndDrawing)
{
    Fonts fonts;
    SupportScreen page;
    // The first button takes columns 112 to 261, and column 262 already belongs to no item. The
    // second value of the pair tells whether the point is on the link, which shares item 1 with
    // the project button.
    EXPECT_EQ(page.item_at(112, 298, fonts), std::pair(std::uint8_t(0), false));
    EXPECT_EQ(page.item_at(261, 329, fonts), std::pair(std::uint8_t(0), false));
    EXPECT_EQ(page.item_at(262, 310, fonts), std::pair(kNoItem, false));
    EXPECT_EQ(page.item_at(413, 310, fonts), std::pair(std::uint8_t(1), false));
    EXPECT_EQ(page.item_at(527, 310, fonts), std::pair(std::uint8_t(2), false));
    EXPECT_EQ(page.item_at(320, 380, fonts), std::pair(std::uint8_t(1), true));
    EXPECT_EQ(page.item_at(320, 356, fonts), std::pair(std::uint8_t(3), false));

    // The fill colour is one the page is not expected to leave behind: a black pixel in the corner
    // shows that the area around the panel is painted too. Pixels are addressed as row * 640 +
    // column.
    std::vector<std::uint16_t> frame(640 * 480, 0x1234);
    page.draw(frame, fonts);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[39 * 640 + 89], 0xBDF7);
    EXPECT_EQ(frame[40 * 640 + 90], 0x18E3);
    // This is column 111, row 297, one pixel up and left of the first point that item_at gives to
    // the button, so the drawn frame encloses the area that answers the pointer.
    EXPECT_EQ(frame[297 * 640 + 111], 0x9CF3);  // a button's frame, not lit
    EXPECT_EQ(frame[300 * 640 + 114], 0x3A0C);  // the donation button's inside
    EXPECT_EQ(frame[300 * 640 + 276], 0x2945);  // the project button's
    // Counts white pixels in rows 145 to 174. A lower bound is enough, as the exact number depends
    // on how the font is rasterised.
    auto white = std::count(frame.begin() + 145 * 640, frame.begin() + 175 * 640, std::uint16_t(0xFFFF));
    EXPECT_GT(white, 100); // the title

    // Selecting the project button changes its frame and gives its inside 0x3A0C, the colour that
    // the donation button had in the first picture.
    page.selected = 1;
    page.never = true;
    page.on_link = true;
    std::vector<std::uint16_t> lit(640 * 480, 0);
    page.draw(lit, fonts);
    EXPECT_EQ(lit[297 * 640 + 273], 0xFEA0);
    EXPECT_EQ(lit[300 * 640 + 276], 0x3A0C);
    // Row 394 alone is counted: more than 100 pixels of one colour in a single row mean a line and
    // not letters.
    EXPECT_EQ(std::count(lit.begin() + 394 * 640, lit.begin() + 395 * 640, std::uint16_t(0x95BF)) > 100, true); // underline
    EXPECT_NE(lit, frame);
}

} // namespace support_test
