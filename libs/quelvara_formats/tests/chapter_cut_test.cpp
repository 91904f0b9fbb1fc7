// The chapter cut check as games 2, 3 and 2004 read a chapter: one table of
// texts with the answer of each game's reading, including the texts where
// the readings differ (a NUL end, a CR left at the end, a CR alone inside
// the last line, a chapter with no start section).
#include "quelvara_formats/chapter_cut.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace chapter_cut_test {

namespace {

using quelvara_formats::chapter::Cut;
using quelvara_formats::chapter::cut_short;
using quelvara_formats::chapter::kGame2Reading;
using quelvara_formats::chapter::kGame3Reading;

std::span<const std::uint8_t> bytes_of(std::string const& text) { return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }; }

constexpr char kWhole[] = "# chapter 1\r\n/INIT\r\n/set (MONDE=1)\r\n/set (VUE=1)\r\n/FININIT\r\n/1\r\n/con (CLICZONE=PORTE)\r\n/set (VISITE++)\r\n";

TEST(ChapterCutReadings, EachGameTellsItsOwnCuts)
{
    std::string const whole = kWhole;
    auto const upto = [&](std::string_view end) { return whole.substr(0, whole.find(end) + end.size()); };
    auto const before = [&](std::string_view part) { return whole.substr(0, whole.find(part)); };
    struct Case {
        char const* where;
        std::string text;
        std::optional<Cut> game2;
        std::optional<Cut> game3;
    } const cases[] = {
        // Texts both games read alike.
        { "whole", whole, std::nullopt, std::nullopt },
        { "empty", "", std::nullopt, std::nullopt },
        { "without its last line end", whole.substr(0, whole.size() - 2), std::nullopt, std::nullopt },
        { "between two lines", before("/con"), std::nullopt, std::nullopt },
        { "inside a label", upto("/FININIT\r\n/"), std::nullopt, std::nullopt },
        { "inside a comment", whole + "# (note", std::nullopt, std::nullopt },
        { "before /INIT", before("/INIT"), std::nullopt, std::nullopt },
        { "just after /INIT", upto("/INIT"), Cut::NoFinInit, Cut::NoFinInit },
        { "inside the start section", before("/set (VUE"), Cut::NoFinInit, Cut::NoFinInit },
        { "inside /FININIT", upto("/FINI"), Cut::NoFinInit, Cut::NoFinInit },
        { "/fininit in small letters", before("/FININIT") + "/fininit\r\n", std::nullopt, std::nullopt },
        { "inside a condition", before("PORTE"), Cut::OpenLine, Cut::OpenLine },
        { "inside the last command", before("VISITE++"), Cut::OpenLine, Cut::OpenLine },
        { "a cut command after blanks", whole + " \t/set (A", Cut::OpenLine, Cut::OpenLine },
        { "a closed last command", whole + "/set (A=1)", std::nullopt, std::nullopt },
        { "a last line that is no command", whole + "x (", std::nullopt, std::nullopt },
        // Game 2 reads every byte; games 3 and 2004 stop at the first NUL.
        { "a NUL before /FININIT", before("/FININIT") + '\0' + whole.substr(whole.find("/FININIT")), std::nullopt, Cut::NoFinInit },
        { "a NUL after a cut command", before("VISITE++") + '\0' + "x", Cut::OpenLine, Cut::OpenLine },
        { "a NUL inside the last command", whole + "/set (A" + '\0' + ")", std::nullopt, Cut::OpenLine },
        // Game 2's lines end at their LF: a CR left at the end lost its LF.
        // In games 3 and 2004 a CR ends a line by itself.
        { "between a CR and its LF", upto("/set (VISITE++)\r"), Cut::LineEnd, std::nullopt },
        { "a CR at the end of CR lines", "/INIT\r/FININIT\r", std::nullopt, std::nullopt },
        { "a cut command before a lone CR", whole + "/set (A\rB", Cut::OpenLine, std::nullopt },
        { "a cut command after a lone CR", whole + "x\r/set (A", std::nullopt, Cut::OpenLine },
        { "a cut command after a vertical tab", whole + "\v/set (A", Cut::OpenLine, std::nullopt },
        // Games 3 and 2004 take a text with no /INIT for no chapter at all.
        { "no start section, a cut command", "/1\r\n/set (A", Cut::OpenLine, std::nullopt },
        { "no start section, a CR at the end", "/1\r\n/set (A=1)\r", Cut::LineEnd, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(cut_short(bytes_of(c.text), kGame2Reading), c.game2);
        EXPECT_EQ(cut_short(bytes_of(c.text), kGame3Reading), c.game3);
    }
}

TEST(ChapterCutReadings, EachCutHasItsWords)
{
    EXPECT_EQ(quelvara_formats::chapter::message(Cut::NoFinInit), "its start section has no /FININIT line");
    EXPECT_EQ(quelvara_formats::chapter::message(Cut::LineEnd), "its last line stops inside its line end");
    EXPECT_EQ(quelvara_formats::chapter::message(Cut::OpenLine), "its last line stops inside a command's parentheses");
}

} // namespace

} // namespace chapter_cut_test
