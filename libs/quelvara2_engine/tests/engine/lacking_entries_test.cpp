// Game 2's lists that a cut just after a line's end leaves a shorter whole
// list: a message the script shows that Messages.txt lacks, and a label a
// chapter's /go jumps to that the chapter lacks, are told once as their
// file; a message or label that is there tells nothing, and the game goes
// on as before either way.
#include "quelvara2_engine/engine/engine.h"

#include "../fixture.h"
#include "engine_fixture.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_test_support/q2_world_writer.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace engine_lacking_entries_test {

namespace {

using namespace quelvara2_engine::engine;
using quelvara2_engine::engine::testing::Installation;
namespace fx = quelvara_test_support::q2;

// A chapter of these lines, each ended with CR LF.
fx::Bytes chapter(std::vector<std::string> const& lines)
{
    std::string out;
    for (auto const& l : lines)
        out += l + "\r\n";
    return fx::bytes_of(out);
}

// View 1 of "chine.wam", entered by the chapter's start section, with a
// click zone WINDOW over the whole sphere.
struct Game : Installation {
    explicit Game(std::vector<std::string> const& body = {})
    {
        install["scenar/defnames.con"] = quelvara2_engine::script::testing::definitions(false).bytes();
        std::vector<std::string> lines { "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT" };
        lines.insert(lines.end(), body.begin(), body.end());
        install["scenar/chapi000.con"] = chapter(lines);
        world.views.push_back({ "v1.hnm", 1, {}, { fx::WamZone { 3, 2, "WINDOW", {} } } });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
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

constexpr char kObjects[] = "; names\r\n[ObjectNameList]\r\nKEY A key\r\n[EndObjectNameList]\r\n";

TEST(Q2ListsLacking, AMessageTheTextsLack)
{
    std::string const whole = std::string(kObjects) + "MSG_A=Hello there\r\nMSG_B=Goodbye\r\n";
    struct Case {
        char const* label;
        std::optional<std::string> texts; // none: no Messages.txt
        char const* asked;
        char const* detail; // none: no notice
    } const cases[] = {
        { "whole, the first message", whole, "MSG_A", nullptr },
        { "whole, the last message", whole, "MSG_B", nullptr },
        { "whole, the last message and more on its line", whole, "MSG_B)", nullptr },
        { "cut after a line's end, the last message", whole.substr(0, whole.find("MSG_B")), "MSG_B",
            "it has no message MSG_B, and may be cut short; that message is not shown" },
        { "cut after a line's end, a message it holds", whole.substr(0, whole.find("MSG_B")), "MSG_A", nullptr },
        { "cut, the id read to its identifier", whole.substr(0, whole.find("MSG_B")), "MSG_B) x",
            "it has no message MSG_B, and may be cut short; that message is not shown" },
        { "no messages at all", std::string(kObjects), "MSG_A", "it has no message MSG_A, and may be cut short; that message is not shown" },
        // A file that is not there is the start's own line, not this one.
        { "no Messages.txt", std::nullopt, "MSG_A", nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        Game g;
        if (c.texts)
            g.install["loc/Messages.txt"] = fx::bytes_of(*c.texts);
        std::unique_ptr<Engine> e;
        quelvara_testing::warnings_while([&] { e = g.started(); });
        quelvara_base::clear_notices();
        quelvara_testing::warnings_while([&] { e->message_clic(c.asked); });
        // The message shows as it always did, found or not.
        EXPECT_EQ(e->mode(), LoopType::Message);
        auto const notice = the_notice();
        ASSERT_EQ(notice.has_value(), c.detail != nullptr);
        if (!notice)
            continue;
        EXPECT_EQ(notice->file, "loc\\Messages.txt");
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
        EXPECT_EQ(notice->detail, c.detail);
    }
}

TEST(Q2ListsLacking, ALabelAJumpAsksFor)
{
    // A click on the window sets MYVAR and jumps to label 7, whose line
    // sets OTHER.
    std::vector<std::string> const whole = { "/1", "/con (CLICZONE=WINDOW)", "/set (MYVAR=1)", "/go 7", "/5", "/set (OTHER=5)", "/7",
        "/set (OTHER=7)" };
    struct Case {
        char const* label;
        std::size_t lines; // of the chapter's body
        std::int32_t other; // OTHER after the arrival
        bool told;
    } const cases[] = {
        { "whole", whole.size(), 7, false },
        { "cut after the label's line", whole.size() - 1, 0, false },
        { "cut before the label", whole.size() - 2, 0, true },
        { "cut after the jump", 4, 0, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        Game g(std::vector<std::string>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.lines)));
        std::unique_ptr<Engine> e;
        quelvara_testing::warnings_while([&] { e = g.started(); });
        quelvara_base::clear_notices();
        quelvara_testing::warnings_while([&] {
            e->pass(std::nullopt);
            e->click(1.0);
            e->pass(std::nullopt);
        });
        EXPECT_EQ(e->script()->var("MYVAR").value_or(-1), 1);
        EXPECT_EQ(e->script()->var("OTHER").value_or(-1), c.other);
        auto const notice = the_notice();
        ASSERT_EQ(notice.has_value(), c.told);
        if (!notice)
            continue;
        EXPECT_EQ(notice->file, "scenar\\chapi000.con");
        EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
        EXPECT_EQ(notice->detail, "it has no label /7 that a /go jumps to, and may be cut short; the lines after that label do not run");
    }
}

} // namespace

} // namespace engine_lacking_entries_test
