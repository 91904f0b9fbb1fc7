// The run's notices about unusable files: their text, once per file, in order.
#include "quelvara_base/file_notice.h"

#include <gtest/gtest.h>

namespace {

using quelvara_base::FileNotice;
using quelvara_base::Remedy;
using quelvara_base::Trouble;

// Fixes the wording of notices about unusable files, the trouble each reader error turns into, and
// the queue that hands notices out. A posted notice waits until it is taken, in posting order, and
// its file name stays remembered afterwards, so the same file is refused until the notices are
// cleared. The queue is reached through free functions and outlives a single test, which is why
// the last test clears it before and after its own work.
TEST(FileNotice, TextNamesTheFileTheTroubleAndWhatToDo)
{
    struct Case {
        FileNotice notice;
        std::string_view text;
    };
    // The detail is optional: without one, Cut keeps its own explanation in brackets, while
    // NotValid has no brackets at all. With NoAdvice the text ends after the trouble.
    Case const cases[] = {
        { { "cyclo/place2.hnm", Trouble::Cut, "frame 3 of 12", Remedy::CheckCopy, "" },
            "cyclo/place2.hnm: cut short (shorter than its contents say: frame 3 of 12). Check the game's disc or "
            "folder, or install the game again." },
        { { "cyclo/place2.hnm", Trouble::Cut, "", Remedy::CheckCopy, "" },
            "cyclo/place2.hnm: cut short (shorter than its contents say). Check the game's disc or folder, or install "
            "the game again." },
        { { "save/slot1.sav", Trouble::NotValid, "", Remedy::SaveKeptAside, "slot1.sav.damaged" },
            "save/slot1.sav: not valid data. The save was kept aside as \"slot1.sav.damaged\"." },
        { { "save/slot2.sav", Trouble::NotWritten, "No space left on device", Remedy::FreeSpace, "" },
            "save/slot2.sav: could not be written (No space left on device). Free some space or make the save "
            "folder writable." },
        { { "Texts/en.xml", Trouble::NotRegularFile, "", Remedy::NoAdvice, "" }, "Texts/en.xml: not a regular file." },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.notice.text(), c.text);
}

TEST(FileNotice, ReaderRefusalsKeepTheirReason)
{
    using quelvara_base::OpenError;
    EXPECT_EQ(quelvara_base::trouble_of(OpenError::NotFound), Trouble::NotFound);
    EXPECT_EQ(quelvara_base::trouble_of(OpenError::NotRegularFile), Trouble::NotRegularFile);
    EXPECT_EQ(quelvara_base::trouble_of(OpenError::TooLarge), Trouble::TooLarge);
    // A read that reaches past the end of the file is reported as a file cut short.
    EXPECT_EQ(quelvara_base::trouble_of(OpenError::OutOfRange), Trouble::Cut);
    EXPECT_EQ(quelvara_base::trouble_of(OpenError::PermissionDenied), Trouble::NotReadable);
}

TEST(FileNotice, EachFileIsToldOnceInTheOrderPosted)
{
    quelvara_base::clear_notices();
    EXPECT_TRUE(quelvara_base::post_notice(FileNotice::game_file("a.wam", Trouble::Empty)));
    EXPECT_TRUE(quelvara_base::post_notice(FileNotice::game_file("b.tga", Trouble::Cut)));
    // The file name alone decides: a different trouble for the same file is refused, and the first
    // one, Empty, is what gets taken below.
    EXPECT_FALSE(quelvara_base::post_notice(FileNotice::game_file("a.wam", Trouble::NotValid)));
    ASSERT_TRUE(quelvara_base::notice_waiting());
    auto first = quelvara_base::take_notice();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->file, "a.wam");
    EXPECT_EQ(first->trouble, Trouble::Empty);
    auto second = quelvara_base::take_notice();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->file, "b.tga");
    EXPECT_FALSE(quelvara_base::take_notice());
    // Taking a notice does not forget its file; clear_notices does, as the next post shows.
    EXPECT_FALSE(quelvara_base::post_notice(FileNotice::game_file("b.tga", Trouble::Cut)));
    quelvara_base::clear_notices();
    EXPECT_TRUE(quelvara_base::post_notice(FileNotice::game_file("b.tga", Trouble::Cut)));
    quelvara_base::clear_notices();
}

} // namespace
