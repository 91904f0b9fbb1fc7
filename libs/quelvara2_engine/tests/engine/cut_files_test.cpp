// Game 2's sounds, music marks and menu texts cut short: each reader's file
// cut at its telling places gives the notice of a cut file with what it
// lacks, and the whole file or a cut the format cannot tell gives none.
#include "quelvara2_engine/engine/game_file.h"
#include "quelvara2_engine/menu/menu.h"
#include "quelvara2_engine/sound/music.h"

#include "quelvara2_data/files.h"
#include "quelvara2_data/menu_txt.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_data/files.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q2_cut_files_test {

namespace {

using quelvara2_data::Folder;
using quelvara2_data::Q2Files;
using Bytes = std::vector<std::uint8_t>;

// An APC file: the 32-byte header ("ZELK_APC1.20", samples per channel,
// rate, two predictors, the stereo flag) and `data` bytes of silence codes.
Bytes apc(std::uint32_t samples, bool stereo, std::size_t data)
{
    std::string const magic = "ZELK_APC1.20";
    Bytes out(magic.begin(), magic.end());
    for (std::uint32_t v : { samples, 22050u, 0u, 0u, stereo ? 1u : 0u })
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    out.resize(out.size() + data, 0);
    return out;
}

// The installation and the first disc, where the music tracks are.
struct Files {
    std::shared_ptr<quelvara_data::MemFiles> source = std::make_shared<quelvara_data::MemFiles>();
    std::shared_ptr<quelvara_data::MemFiles> disc = std::make_shared<quelvara_data::MemFiles>();
    void put(Folder kind, std::string_view name, Bytes bytes)
    {
        (kind == Folder::ApcMusic ? disc : source)->insert(quelvara2_data::folder_path(kind, name), std::move(bytes));
    }
    Q2Files q2() const
    {
        disc->insert(std::string(quelvara2_data::disc_marker(1)), Bytes { 'm' });
        return Q2Files(source, { { "disc", disc } });
    }
};

// The one notice posted, or none; a second one fails the test.
std::optional<quelvara_base::FileNotice> the_notice()
{
    auto notice = quelvara_base::take_notice();
    EXPECT_FALSE(quelvara_base::notice_waiting());
    quelvara_base::clear_notices();
    return notice;
}

TEST(Q2CutFiles, ASoundWhoseHeaderCountsMoreSamplesThanItHolds)
{
    struct Case {
        char const* label;
        Bytes file;
        char const* detail; // none: whole
    } const cases[] = {
        { "mono, whole", apc(1000, false, 500), nullptr },
        { "mono, odd count, whole", apc(1001, false, 501), nullptr },
        { "mono, odd count without its last half byte", apc(1001, false, 500), nullptr },
        { "mono, longer than its count", apc(1000, false, 800), nullptr },
        { "mono, one byte lost", apc(1000, false, 499), "its header counts 1000 samples, its data holds 998" },
        { "mono, cut to a third", apc(3000, false, 500), "its header counts 3000 samples, its data holds 1000" },
        { "stereo, whole", apc(1000, true, 1000), nullptr },
        { "stereo, cut to a half", apc(1000, true, 500), "its header counts 2000 samples, its data holds 1000" },
        { "no data at all", apc(1000, false, 0), "its header counts 1000 samples, its data holds 0" },
        { "no samples", apc(0, false, 0), nullptr },
        { "inside its header", Bytes(20, 'Z'), nullptr },
    };
    quelvara_base::clear_notices();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        Files files;
        files.put(Folder::Apc, "vent.apc", c.file);
        bool told = false;
        quelvara_testing::warnings_while(
            [&] { told = quelvara2_engine::engine::tell_cut_apc(files.q2(), Folder::Apc, "vent.apc", c.file, c.file.size()); });
        auto const notice = the_notice();
        EXPECT_EQ(told, c.detail != nullptr);
        ASSERT_EQ(notice.has_value(), c.detail != nullptr);
        if (!notice)
            continue;
        EXPECT_EQ(notice->file, "datas_q2\\apc\\vent.apc");
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Cut);
        EXPECT_EQ(notice->detail, c.detail);
    }
}

// A music track cut short is refused (no music rather than a shorter
// track); its marks cannot tell a cut.
TEST(Q2CutFiles, MusicTracksAndTheirMarks)
{
    namespace music = quelvara2_engine::music;
    using quelvara_base::Trouble;
    struct Case {
        char const* label;
        Bytes track;
        std::optional<Bytes> marks;
        bool opens;
        char const* file;   // the file told, none for no notice
        Trouble trouble;
        char const* detail;
    } const cases[] = {
        { "whole, no marks", apc(4000, false, 2000), std::nullopt, true, nullptr, Trouble::Cut, "" },
        { "whole, two marks", apc(4000, false, 2000), Bytes(2 * music::kMarkRecord), true, nullptr, Trouble::Cut, "" },
        { "the track cut", apc(4000, false, 700), std::nullopt, false, "datas_q2\\apc\\music\\muzik03.apc", Trouble::Cut,
            "its header counts 4000 samples, its data holds 1400" },
        // Marks of no whole number of records are a track without marks.
        { "the marks cut inside a record", apc(4000, false, 2000), Bytes(music::kMarkRecord + 20), true, nullptr, Trouble::Cut, "" },
        // Emptied, they are named: the track plays without them.
        { "the marks emptied", apc(4000, false, 2000), Bytes(), true, "datas_q2\\apc\\music\\muzik03.spp", Trouble::Empty, "" },
    };
    quelvara_base::clear_notices();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        Files files;
        files.put(Folder::ApcMusic, "muzik03.apc", c.track);
        if (c.marks)
            files.put(Folder::ApcMusic, "muzik03.spp", *c.marks);
        std::optional<music::OpenFile> opened;
        quelvara_testing::warnings_while([&] { opened = music::load_music(files.q2(), 3); });
        EXPECT_EQ(opened.has_value(), c.opens);
        auto const notice = the_notice();
        ASSERT_EQ(notice.has_value(), c.file != nullptr);
        if (!notice)
            continue;
        EXPECT_EQ(notice->file, c.file);
        EXPECT_EQ(notice->trouble, c.trouble);
        EXPECT_EQ(notice->detail, c.detail);
    }
}

// Menu.txt cut before some sections have the lines their pages read: the
// notice names them; a cut among the comments after the last line reads
// whole.
TEST(Q2CutFiles, MenuTextsThatLackTheirLines)
{
    using quelvara2_data::menu_txt::kSections;
    std::string whole = "; menu texts\r\n";
    for (auto const& section : kSections) {
        whole += fmt::format("[{}]\r\n", section.name);
        for (std::size_t n = 0; n < section.wanted; ++n)
            whole += fmt::format("{} {}\r\n", section.name, n);
    }
    whole += "; the end\r\n";
    auto upto = [&](std::string_view end) { return whole.substr(0, whole.find(end) + end.size()); };
    struct Case {
        char const* label;
        std::string text;
        char const* detail; // none: whole
    } const cases[] = {
        { "whole", whole, nullptr },
        { "inside the last comment", upto("; the"), nullptr },
        { "inside the last line", upto("Messages 3"), nullptr },
        { "before the last line", upto("Messages 2\r\n"), "[Messages] lacks lines" },
        { "inside [CDMenu]", upto("CDMenu 1"), "[CDMenu] and [Messages] lack lines" },
        { "inside [SoundMenu]", upto("SoundMenu 0"), "[SoundMenu], [LoadMenu], [CDMenu] and [Messages] lack lines" },
    };
    quelvara_base::clear_notices();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        Files files;
        files.put(Folder::Loc, "Menu.txt", Bytes(c.text.begin(), c.text.end()));
        quelvara_testing::warnings_while([&] { (void)quelvara2_engine::menu::Menu::create(files.q2()); });
        std::optional<quelvara_base::FileNotice> notice;
        // The menu tells its missing banks and fonts too: only the text's
        // notice is looked at.
        while (auto n = quelvara_base::take_notice())
            if (n->file == "loc\\Menu.txt")
                notice = std::move(*n);
        quelvara_base::clear_notices();
        ASSERT_EQ(notice.has_value(), c.detail != nullptr);
        if (!notice)
            continue;
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::Cut);
        EXPECT_EQ(notice->detail, c.detail);
    }
}

} // namespace

} // namespace q2_cut_files_test
