// The interface's script operations through the chapter of the generated
// game-2 world (tools/g2world): each row sets UIROW, clicks where no zone
// lies, and the click scan runs the row's section — a message, a long
// message on two lines, a big picture, a hostile picture name and an object
// taken into the bag.
#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/message/message.h"

#include "../g2world_files.h"

#include <gtest/gtest.h>

namespace engine_ui_g2world_test {

namespace {

using namespace quelvara2_engine::engine;

std::unique_ptr<Engine> started_on_g2world()
{
    auto e = Engine::boot(g2_world::open(g2_world::generated("normal")), 0, 640, 480);
    EXPECT_TRUE(e) << (e ? "" : message(e.error()));
    EXPECT_TRUE((*e)->start_new_game());
    return std::move(*e);
}

std::string id_of(Engine const& e)
{
    auto const& id = e.ui().message.id;
    return id ? std::string(id->begin(), id->end()) : "(none)";
}

TEST(Q2UiOnG2World, ChapterSectionsDriveTheInterface)
{
    struct Row {
        std::int32_t row;
        LoopType mode;
        std::string message;
        bool picture;
        std::int32_t bag;
    };
    Row const rows[] = {
        // The id runs to the line's end; the lookup takes its identifier.
        { 1, LoopType::Message, "MSG_BONJOUR)", false, 0 },
        { 2, LoopType::Message, "MSG_LONG)", false, 0 },
        { 3, LoopType::Picture, "(none)", true, 0 },
        { 4, LoopType::Picture, "(none)", false, 0 },
        { 5, LoopType::Warp, "(none)", false, 1 },
    };
    for (auto const& r : rows) {
        auto e = started_on_g2world();
        ASSERT_EQ(e->world().view, 1u);
        EXPECT_TRUE(e->has_subject_bank()) << "world 5's subject icons";
        // Looking down, where view 1 has no zone: the click reaches only the
        // script's click scan.
        e->run_command("(AngleWarpYNow=60)");
        e->pass(std::nullopt);
        ASSERT_FALSE(e->world().hovered_zone.has_value());
        e->run_command("(UIROW=" + std::to_string(r.row) + ")");
        e->click(1.0);
        e->release();
        e->pass(std::nullopt);
        EXPECT_EQ(e->mode(), r.mode) << r.row;
        EXPECT_EQ(id_of(*e), r.message) << r.row;
        EXPECT_EQ(e->big_sprite().has_value(), r.picture) << r.row;
        EXPECT_EQ(e->ui().bag.count, r.bag) << r.row;
        EXPECT_EQ(e->script()->var("UIROW"), 0) << r.row;
    }
}

TEST(Q2UiOnG2World, MessagesComeFromTheMessageFile)
{
    auto e = started_on_g2world();
    auto const& texts = e->ui().message_texts;
    auto id = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    auto hello = quelvara2_engine::message::lookup(texts, id("MSG_BONJOUR"));
    EXPECT_TRUE(hello.found);
    EXPECT_EQ(std::string(hello.text.begin(), hello.text.end()), "Welcome to the made-up monastery");
    // An object name line of the same file has the key but no "=": an
    // empty message.
    auto horse = quelvara2_engine::message::lookup(texts, id("CHEVAL"));
    EXPECT_TRUE(horse.found);
    EXPECT_TRUE(horse.text.empty());
    EXPECT_FALSE(quelvara2_engine::message::lookup(texts, id("MSG_NONE")).found);
    // The long one is wider than the screen with the game's message font.
    ASSERT_TRUE(e->ui().message_font.has_value());
    auto long_one = quelvara2_engine::message::lookup(texts, id("MSG_LONG"));
    ASSERT_TRUE(long_one.found);
    auto lines = quelvara2_engine::message::layout(long_one.text, true, *e->ui().message_font, 640, 480);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[0].y, lines[1].y);
    EXPECT_EQ(lines[0].bytes + lines[1].bytes, std::string(long_one.text.begin(), long_one.text.end()));
    EXPECT_EQ(lines[0].bytes.size(), long_one.text.size() / 2);

    // Drawn in a frame of the message mode, in the middle rows.
    e->run_command("(MESSAGE_CLIC=MSG_BONJOUR)");
    ASSERT_EQ(e->mode(), LoopType::Message);
    std::vector<std::uint16_t> plain(640 * 480), shown(640 * 480);
    e->render(plain);
    e->pass(shown);
    EXPECT_NE(plain, shown);
}

} // namespace

} // namespace engine_ui_g2world_test
