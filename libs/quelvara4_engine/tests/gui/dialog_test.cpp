// The dialogue panel over the generated game folder (tools/g4world with
// g4dialog.py): lines queued behind a playing voice, the slide down and up
// between them with their callbacks, answers, closing, clicks, drawing and
// the frame key; hostile panel scripts and a folder without the panel.
#include "quelvara4_engine/gui/dialog.h"

#include "../golden.h"

#include "quelvara_data/files.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"

#include "quelvara_test_support/file_damage.h"
#include "quelvara_test_support/g4_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gui_dialog_test {

namespace {

namespace dialog = quelvara4_engine::dialog;
namespace sound = quelvara4_engine::sound;
namespace canvas = quelvara4_engine::canvas;
using quelvara4_data::files::Q4Files;

constexpr std::string_view kUp = "dialogAnimationUp";
constexpr std::string_view kDown = "dialogAnimationDown";

dialog::Callback finished(std::string_view line) { return { "OnDialogFinished", dialog::s(line) }; }
dialog::Callback closed() { return { "OnDialogClosed", {} }; }

// The generated folder in memory, with files replaced or taken away
// (a value of none takes the path away).
std::shared_ptr<quelvara_data::MemFiles> world_with(std::filesystem::path const& folder,
    std::map<std::string, std::optional<std::string>> const& changes)
{
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        auto const path = std::filesystem::relative(entry.path(), folder).generic_string();
        if (!changes.contains(path))
            mem->insert(path, quelvara_testing::read_file(entry.path()));
    }
    for (auto const& [path, bytes] : changes)
        if (bytes)
            mem->insert(path, quelvara_data::ByteVec(bytes->begin(), bytes->end()));
    return mem;
}

// The generated program's video colour table (made up: no channel
// saturates).
quelvara4_data::video::rgb::RgbTable const* colour_table()
{
    static auto const table = [] {
        auto const& world = g4_world::shared();
        return quelvara4_data::video::rgb::RgbTable::from_exe(world.read("Quelvara Tidefall.exe"), world.table());
    }();
    EXPECT_TRUE(table.has_value());
    return table ? &*table : nullptr;
}

// What the game object does with the panel each frame, on the sounds'
// clock: the sounds, the voice's end, the panel, the callbacks heard.
struct Rig {
    Q4Files files;
    sound::Sounds sounds;
    dialog::Dialogs dialogs;
    double now = 1000.0;
    std::vector<dialog::Callback> heard;
    quelvara4_data::video::rgb::RgbTable const* colours = colour_table();

    // The sounds' clock starts where the panel's does.
    explicit Rig(quelvara_data::SharedSource source) : files(std::move(source)), sounds(files.language())
    {
        sounds.update(files, now);
    }

    dialog::Context ctx() { return { files, sounds, now, colours }; }

    void frame()
    {
        now += 1000.0 / 60.0;
        sounds.update(files, now);
        for (auto const& event : sounds.take_events())
            if (event.kind == sound::SoundEvent::Kind::VoiceStopped)
                dialogs.voice_stopped(ctx());
        dialogs.update(ctx());
        for (auto& callback : dialogs.take_callbacks())
            heard.push_back(std::move(callback));
    }

    // Frames until the condition holds (at most ten seconds of them).
    template<class Condition>
    bool until(Condition condition)
    {
        for (int i = 0; i < 600; ++i) {
            if (condition())
                return true;
            frame();
        }
        return condition();
    }

    void line(std::string_view name, std::string_view voice, std::int32_t character, std::string_view background = "")
    {
        dialogs.draw_text(ctx(), name, voice, character, "", background);
    }

    bool voice_playing() const
    {
        auto const* voice = sounds.stream(sound::Kind::Dialog);
        return voice && voice->playing;
    }

    std::uint64_t key() const
    {
        auto hasher = quelvara_base::SipHasher::frame_key();
        dialogs.hash_into(hasher);
        return hasher.finish();
    }
};

Rig world_rig()
{
    return Rig(std::make_shared<quelvara_data::StdDir>(g4_world::shared().folder));
}

// The frame position of a node's laid-out centre.
std::pair<double, double> centre_of(quelvara4_engine::gui::Gui const& tree, std::size_t node, double width, double height)
{
    auto const& n = tree.node(node);
    return { width / 2 + n.laid_out_centre[0], height / 2 + n.laid_out_centre[1] };
}

std::pair<double, double> panel_node_centre(dialog::Dialogs const& dialogs, std::string_view name, double width,
    double height)
{
    auto const* tree = dialogs.panel_tree();
    auto node = tree->find(name);
    EXPECT_TRUE(node) << name;
    return centre_of(*tree, node.value_or(0), width, height);
}

std::vector<std::uint32_t> draw(dialog::Dialogs& dialogs, Q4Files const& files, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint32_t> frame(std::size_t(width) * height, 0x00304050);
    canvas::CpuCache cache;
    auto made = canvas::CpuCanvas::create(frame, width, height, cache);
    EXPECT_TRUE(made);
    if (made)
        dialogs.draw_on(files, *made);
    return frame;
}

// ---------------------------------------------------------------------------
// Lines

TEST(Q4Dialog, LinesWaitForTheVoiceSlideDownAndComeUpInTurn)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    ASSERT_TRUE(rig.dialogs.has_panel());
    EXPECT_TRUE(rig.dialogs.panel_shown());
    rig.line("Dlg01", "Dlg01.ogg", 1);
    ASSERT_TRUE(rig.dialogs.current());
    EXPECT_EQ(rig.dialogs.current()->name, "Dlg01");
    EXPECT_TRUE(rig.voice_playing());
    EXPECT_TRUE(rig.dialogs.animation_running(kUp));
    // Two lines while the first one's voice plays: both wait.
    rig.line("Dlg02", "Dlg02.ogg", 2);
    rig.line("Dlg03", "Dlg03.ogg", 1);
    ASSERT_EQ(rig.dialogs.queue().size(), 2u);
    EXPECT_EQ(rig.dialogs.queue()[0].name, "Dlg02");

    // The voice ends: the panel goes down with the first line still on show.
    ASSERT_TRUE(rig.until([&] { return rig.dialogs.animation_running(kDown); }));
    EXPECT_FALSE(rig.voice_playing());
    EXPECT_EQ(rig.dialogs.current()->name, "Dlg01");
    EXPECT_TRUE(rig.heard.empty());

    // Down: the next line comes up, the scripts hear the first has finished.
    ASSERT_TRUE(rig.until([&] { return !rig.heard.empty(); }));
    EXPECT_EQ(rig.heard, (std::vector<dialog::Callback> { finished("Dlg01") }));
    EXPECT_EQ(rig.dialogs.current()->name, "Dlg02");
    EXPECT_EQ(rig.dialogs.queue().size(), 1u);
    EXPECT_TRUE(rig.dialogs.animation_running(kUp));
    EXPECT_TRUE(rig.voice_playing());

    // The third follows the second's voice; then the panel idles with "quit".
    ASSERT_TRUE(rig.until([&] { return rig.heard.size() == 3; }));
    EXPECT_EQ(rig.heard, (std::vector<dialog::Callback> { finished("Dlg01"), finished("Dlg02"), finished("Dlg03") }));
    EXPECT_TRUE(rig.dialogs.queue().empty());
    EXPECT_TRUE(rig.dialogs.panel_shown());
    auto const* tree = rig.dialogs.panel_tree();
    EXPECT_TRUE(tree->node(*tree->find("quit")).visible);
}

// A conversation that no script closes idles with the panel's "quit": a
// button the player can see (a red box) and read (its light word), not a
// dot.
TEST(Q4Dialog, AnOpenConversationShowsItsWayOutWithItsWord)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Dlg03", "Dlg03.ogg", 1);
    ASSERT_TRUE(rig.until([&] { return rig.heard.size() == 1; }));
    auto const* tree = rig.dialogs.panel_tree();
    auto const quit = tree->find("quit");
    ASSERT_TRUE(quit);
    ASSERT_TRUE(rig.until([&] { return tree->node(*quit).visible && !rig.dialogs.animation_running(kDown); }));
    ASSERT_TRUE(rig.dialogs.panel_shown());

    constexpr std::uint32_t kW = 800, kH = 600;
    auto const frame = draw(rig.dialogs, rig.files, kW, kH);
    rig.dialogs.layout(rig.files, kW, kH);
    auto const& node = tree->node(*quit);
    EXPECT_GE(node.laid_out_size[0], 48.0f);
    EXPECT_GE(node.laid_out_size[1], 20.0f);
    auto const [cx, cy] = centre_of(*tree, *quit, kW, kH);
    std::size_t box = 0, ink = 0;
    for (double y = cy - node.laid_out_size[1] / 2; y < cy + node.laid_out_size[1] / 2; ++y)
        for (double x = cx - node.laid_out_size[0] / 2; x < cx + node.laid_out_size[0] / 2; ++x) {
            if (x < 0 || y < 0 || x >= kW || y >= kH)
                continue;
            auto const c = frame[std::size_t(y) * kW + std::size_t(x)];
            int const r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            box += r >= 150 && g < 90 && b < 90 ? 1 : 0;
            ink += r >= 200 && g >= 200 && b >= 200 ? 1 : 0;
        }
    EXPECT_GT(box, 600u);
    EXPECT_GT(ink, 60u);
}

TEST(Q4Dialog, LineContents)
{
    G4_WORLD_OR_SKIP();
    struct Case {
        char const* what;
        std::int32_t character;
        char const* background;
        std::optional<std::string> avatar;
        float avatar_ratio;
        std::string shown_background;
    } const cases[] = {
        { "a found character and background", 1, "Deck", "2D/Dialogs/Character_1.png", 0.75f, "2D/Deck.jpg" },
        { "a missing background shows the init one", 2, "Nowhere", "2D/Dialogs/Character_2.png", 1.0f, "2D/Harbour.png" },
        { "a missing character clears the picture", 7, "", std::nullopt, 0.0f, "2D/Harbour.png" },
    };
    for (auto const& c : cases) {
        Rig rig = world_rig();
        rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
        rig.line("Dlg02", "Dlg02.ogg", c.character, c.background);
        auto const* tree = rig.dialogs.panel_tree();
        ASSERT_TRUE(tree);
        auto const& avatar = tree->node(*tree->find("avatar"));
        EXPECT_EQ(avatar.image, c.avatar) << c.what;
        if (c.avatar) {
            EXPECT_EQ(avatar.ratio, c.avatar_ratio) << c.what;
        }
        auto const& background = tree->node(*tree->find("background"));
        EXPECT_TRUE(background.visible) << c.what;
        EXPECT_EQ(background.image, c.shown_background) << c.what;
        // The table's text through the panel's text format.
        EXPECT_EQ(tree->node(*tree->find("text")).text,
            "<font file=\"Fonts/Small.tef\">Then we walk along the pier.</font>") << c.what;
    }
}

TEST(Q4Dialog, LineVideoFallsBackToItsPicture)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.dialogs.draw_text(rig.ctx(), "Dlg01", "Dlg01.ogg", 1, "Gull", "");
    auto const* tree = rig.dialogs.panel_tree();
    auto const& video = tree->node(*tree->find("video"));
    EXPECT_TRUE(video.visible);
    EXPECT_EQ(video.image, "2D/Dialogs/Gull.png");
    EXPECT_EQ(video.ratio, 8.0f / 6.0f);
    EXPECT_EQ(rig.dialogs.line_video(), nullptr);
}

TEST(Q4Dialog, LinesMissingFromTheTableQueueNothing)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Nobody", "Dlg01.ogg", 1);
    EXPECT_FALSE(rig.dialogs.current());
    EXPECT_TRUE(rig.dialogs.queue().empty());
    EXPECT_FALSE(rig.voice_playing());
}

TEST(Q4Dialog, AThousandQueuedLinesStayInTurn)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Dlg01", "Dlg01.ogg", 1);
    for (int i = 0; i < 1000; ++i)
        rig.line(i % 2 ? "Dlg02" : "Dlg03", "Dlg03.ogg", 1);
    EXPECT_EQ(rig.dialogs.queue().size(), 1000u);
    EXPECT_EQ(rig.dialogs.queue().back().name, "Dlg02");
    EXPECT_EQ(rig.dialogs.current()->name, "Dlg01");
}

TEST(Q4Dialog, MissingVoicePlaysTheSilenceAndTheLineEnds)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Dlg01", "Nobody.ogg", 1);
    ASSERT_TRUE(rig.voice_playing());
    EXPECT_EQ(rig.sounds.stream(sound::Kind::Dialog)->path, "Sounds/Dialogs/silence5s.ogg");
    ASSERT_TRUE(rig.until([&] { return !rig.heard.empty(); }));
    EXPECT_EQ(rig.heard, (std::vector<dialog::Callback> { finished("Dlg01") }));
}

TEST(Q4Dialog, TextTablesMissingBrokenOrOfAnotherLanguage)
{
    G4_WORLD_OR_SKIP();
    auto english = world.read("Texts/en.xml");
    std::string const french = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                               "<dialog name=\"Dlg01\" avatar=\"Kael\" text=\"Le bac est en retard.\"/>\n";
    {
        // Not XML: no table, no line found.
        Rig rig(world_with(world.folder, { { "Texts/en.xml", std::string("<dialog name=") } }));
        rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
        rig.line("Dlg01", "Dlg01.ogg", 1);
        EXPECT_FALSE(rig.dialogs.current());
        EXPECT_TRUE(rig.dialogs.queue().empty());
    }
    {
        Rig rig(world_with(world.folder, { { "Texts/fr.xml", french } }));
        ASSERT_EQ(rig.files.language(), "en");
        rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
        rig.line("Dlg01", "Dlg01.ogg", 1);
        rig.line("Dlg01", "Dlg01.ogg", 1);
        ASSERT_EQ(rig.dialogs.queue().size(), 1u);
        EXPECT_EQ(rig.dialogs.queue()[0].text, "The ferry is late again.");
        // The next call to the panel reads the newly chosen language's lines.
        rig.files.choose_language("fr");
        rig.line("Dlg01", "Dlg01.ogg", 1);
        rig.line("Dlg02", "Dlg02.ogg", 1);
        ASSERT_EQ(rig.dialogs.queue().size(), 2u);
        EXPECT_EQ(rig.dialogs.queue()[1].text, "Le bac est en retard.");
    }
}

// A text table damaged on disk in each way a copy may leave it: the
// player is told of the file with what is wrong with it, once, and the
// game goes on without its lines (nothing queued, the panel still open
// and its answers still made).
struct TableDamage {
    std::string name;
    quelvara_base::Trouble trouble;
    std::function<void(std::filesystem::path const&)> make;
};

std::vector<TableDamage> table_damages()
{
    namespace fs = std::filesystem;
    using quelvara_base::Trouble;
    std::vector<TableDamage> out {
        { "cut", Trouble::Cut,
            [](fs::path const& p) {
                // A third of the bytes: the end comes inside a line's element.
                auto bytes = g4_world::shared().read("Texts/en.xml");
                bytes.resize(bytes.size() / 3);
                quelvara_testing::write_file(p, bytes);
            } },
        { "empty", Trouble::Empty, [](fs::path const& p) { quelvara_testing::write_file(p, std::string()); } },
        { "not XML", Trouble::NotValid, [](fs::path const& p) { quelvara_testing::write_file(p, std::string("Hall01 = The chest\n")); } },
        { "lines of no name", Trouble::NotValid,
            [](fs::path const& p) { quelvara_testing::write_file(p, std::string("<dialog avatar=\"Kael\" text=\"x\"/>\n")); } },
    };
    for (auto const& d : quelvara_test_support::file_damages())
        out.push_back({ std::string(d.label), d.reason == "too large" ? Trouble::TooLarge : Trouble::NotRegularFile, d.make });
    return out;
}

TEST(Q4Dialog, ADamagedTextTableIsToldOnceAndTheGameGoesOnWithoutItsLines)
{
    G4_WORLD_OR_SKIP();
    g4_world::Generated copy;
    ASSERT_TRUE(copy.ok) << copy.output;
    auto const table = copy.folder / "Texts/en.xml";
    for (auto const& damage : table_damages()) {
        SCOPED_TRACE(damage.name);
        std::filesystem::remove_all(table);
        damage.make(table);
        quelvara_base::clear_notices();
        Rig rig(std::make_shared<quelvara_data::StdDir>(copy.folder));
        ASSERT_EQ(rig.files.language(), "en");
        rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
        rig.line("Hall01", "Hall01.ogg", 1);
        rig.line("Dlg01", "Dlg01.ogg", 1);
        auto const notice = quelvara_base::take_notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, "Texts/en.xml");
        EXPECT_EQ(notice->trouble, damage.trouble) << notice->text();
        EXPECT_EQ(notice->remedy, quelvara_base::Remedy::CheckCopy);
        EXPECT_TRUE(notice->detail.ends_with("the game's lines are not shown")) << notice->detail;
        // A trouble's words that end in a bracket take the detail inside it.
        std::string words(quelvara_base::message(damage.trouble));
        if (words.ends_with(')'))
            words.pop_back();
        EXPECT_TRUE(notice->text().starts_with("Texts/en.xml: " + words)) << notice->text();
        EXPECT_FALSE(quelvara_base::notice_waiting());
        EXPECT_FALSE(rig.dialogs.current());
        EXPECT_TRUE(rig.dialogs.queue().empty());
        EXPECT_TRUE(rig.dialogs.is_open());
        // An answer is still made, with no words on it.
        rig.dialogs.push_answer(rig.ctx(), "Ans01", dialog::kAnswerFile);
        ASSERT_EQ(rig.dialogs.answers().size(), 1u);
        EXPECT_TRUE(rig.dialogs.questions_shown());
        rig.frame();
        EXPECT_FALSE(quelvara_base::notice_waiting());
    }
    // The same copy with its table whole again shows its lines.
    std::filesystem::remove_all(table);
    quelvara_testing::write_file(table, g4_world::shared().read("Texts/en.xml"));
    quelvara_base::clear_notices();
    Rig rig(std::make_shared<quelvara_data::StdDir>(copy.folder));
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Hall01", "Hall01.ogg", 1);
    ASSERT_TRUE(rig.dialogs.current());
    EXPECT_EQ(rig.dialogs.current()->text, "The chest is locked.");
    EXPECT_FALSE(quelvara_base::notice_waiting());
}

// A text table cut between two of its lines is a shorter list of whole
// lines to the reader: its lines still show, and a line the game asks for
// that it lacks is only logged, as a whole table's lacking one is (the
// game's scripts name lines some of its tables do not hold).
TEST(Q4Dialog, ATableCutBetweenTwoLinesShowsItsLinesAndOnlyLogsOneItLacks)
{
    G4_WORLD_OR_SKIP();
    g4_world::Generated copy;
    ASSERT_TRUE(copy.ok) << copy.output;
    auto whole = g4_world::shared().read("Texts/en.xml");
    std::string text(whole.begin(), whole.end());
    auto const cut_at = text.find("<dialog name=\"Dlg03\"");
    ASSERT_NE(cut_at, std::string::npos);
    auto const table = copy.folder / "Texts/en.xml";
    std::filesystem::remove(table);
    quelvara_testing::write_file(table, text.substr(0, cut_at));
    quelvara_base::clear_notices();
    Rig rig(std::make_shared<quelvara_data::StdDir>(copy.folder));
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Dlg01", "Dlg01.ogg", 1);
    EXPECT_FALSE(quelvara_base::notice_waiting());
    quelvara_base::log::install_stderr("info");
    testing::internal::CaptureStderr();
    rig.line("Hall01", "Hall01.ogg", 1);
    auto const logged = testing::internal::GetCapturedStderr();
    quelvara_base::log::install_stderr("warn");
    EXPECT_NE(logged.find("\tDrawText(Hall01): no such line"), std::string::npos) << logged;
    EXPECT_FALSE(quelvara_base::notice_waiting());
    // The answer of a lacking line is made without words, and told neither.
    rig.dialogs.push_answer(rig.ctx(), "Hall02", dialog::kAnswerFile);
    rig.line("Dlg02", "Dlg02.ogg", 1);
    EXPECT_FALSE(quelvara_base::notice_waiting());
    ASSERT_TRUE(rig.dialogs.current());
    EXPECT_EQ(rig.dialogs.current()->text, "The ferry is late again.");
    std::vector<std::string> queued;
    for (auto const& line : rig.dialogs.queue())
        queued.push_back(line.text);
    EXPECT_EQ(queued, (std::vector<std::string> { "Then we walk along the pier." }));
    EXPECT_EQ(rig.dialogs.answers().size(), 1u);
}

// ---------------------------------------------------------------------------
// Closing

TEST(Q4Dialog, HideDialogGivesClosedAndTheNextInitStartsEmpty)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Dlg01", "Dlg01.ogg", 1);
    rig.line("Dlg02", "Dlg02.ogg", 1);
    rig.line("Dlg03", "Dlg03.ogg", 1);
    rig.dialogs.hide_dialog();
    EXPECT_EQ(rig.dialogs.take_callbacks(), (std::vector<dialog::Callback> { closed() }));
    EXPECT_FALSE(rig.dialogs.is_open());
    EXPECT_FALSE(rig.dialogs.panel_shown());
    EXPECT_FALSE(rig.dialogs.animation_running(kUp));
    EXPECT_EQ(rig.dialogs.queue().size(), 2u);
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    EXPECT_TRUE(rig.dialogs.queue().empty());
    EXPECT_TRUE(rig.dialogs.is_open());
}

TEST(Q4Dialog, QuitClickClosesThePanel)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.dialogs.layout(rig.files, 96, 72);
    auto [x, y] = panel_node_centre(rig.dialogs, "quit", 96, 72);
    EXPECT_TRUE(rig.dialogs.press(x, y));
    auto actions = rig.dialogs.release(rig.ctx(), x, y);
    ASSERT_TRUE(actions);
    EXPECT_EQ(*actions, (std::vector<dialog::Action> { closed() }));
    EXPECT_TRUE(rig.dialogs.callbacks().empty());
    EXPECT_FALSE(rig.dialogs.panel_shown());
    // A closed panel takes no more clicks.
    EXPECT_FALSE(rig.dialogs.press(x, y));
    EXPECT_FALSE(rig.dialogs.release(rig.ctx(), x, y));
}

// ---------------------------------------------------------------------------
// Clicks on the line

TEST(Q4Dialog, ClickOnTheLineSkipsItUnlessItSlides)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.line("Dlg02", "Dlg02.ogg", 1);
    auto click = [&] {
        rig.dialogs.layout(rig.files, 96, 72);
        auto [x, y] = panel_node_centre(rig.dialogs, "dialog", 96, 72);
        EXPECT_TRUE(rig.dialogs.press(x, y));
        return rig.dialogs.release(rig.ctx(), x, y);
    };
    // While it comes up: only the node's sound.
    ASSERT_TRUE(rig.dialogs.animation_running(kUp));
    auto during = click();
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->empty());
    EXPECT_TRUE(rig.voice_playing());
    EXPECT_EQ(rig.sounds.free_sounds().size(), 1u);

    // Once up, the voice stops and the panel goes down at once.
    ASSERT_TRUE(rig.until([&] { return !rig.dialogs.animation_running(kUp); }));
    ASSERT_TRUE(rig.voice_playing());
    auto after = click();
    ASSERT_TRUE(after);
    EXPECT_FALSE(rig.voice_playing());
    rig.frame();
    EXPECT_TRUE(rig.dialogs.animation_running(kDown));
    ASSERT_TRUE(rig.until([&] { return !rig.heard.empty(); }));
    EXPECT_EQ(rig.heard, (std::vector<dialog::Callback> { finished("Dlg02") }));
}

// ---------------------------------------------------------------------------
// Answers

TEST(Q4Dialog, AnsweringQueuesOnAnsweredAndHidesTheAnswers)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.push_answer(rig.ctx(), "Ans01", dialog::kAnswerFile);
    rig.dialogs.push_answer(rig.ctx(), "Ans02", dialog::kAnswerFile);
    ASSERT_EQ(rig.dialogs.answers().size(), 2u);
    EXPECT_TRUE(rig.dialogs.questions_shown());
    rig.dialogs.layout(rig.files, 96, 72);
    auto const& first = rig.dialogs.answers()[0];
    auto const& second = rig.dialogs.answers()[1];
    auto [x1, y1] = centre_of(first.tree, first.node, 96, 72);
    auto [x2, y2] = centre_of(second.tree, second.node, 96, 72);
    EXPECT_LT(y1, y2); // listed downwards in the order pushed
    auto const& text = first.tree.node(*first.tree.find("text"));
    EXPECT_EQ(text.text, "<font file=\"Fonts/Small.tef\">Wait</font>");

    // Hovering the second, pressing the first.
    rig.dialogs.hover(x2, y2);
    EXPECT_EQ(second.tree.node(second.node).button_state, 3);
    EXPECT_TRUE(rig.dialogs.press(x1, y1));
    auto actions = rig.dialogs.release(rig.ctx(), x1, y1);
    ASSERT_TRUE(actions);
    EXPECT_EQ(*actions, (std::vector<dialog::Action> { dialog::Callback { "OnAnswered", dialog::s("Ans01") },
                            dialog::HideAnswers {} }));
    EXPECT_EQ(second.tree.node(second.node).button_state, 0);
    EXPECT_EQ(rig.sounds.free_sounds().size(), 1u);

    // The host carries the actions out.
    rig.dialogs.hide_answers();
    EXPECT_TRUE(rig.dialogs.answers().empty());
    EXPECT_FALSE(rig.dialogs.questions_shown());
    EXPECT_FALSE(rig.dialogs.press(x1, y1));
}

TEST(Q4Dialog, PressBesideTheAnswersPassesThrough)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.push_answer(rig.ctx(), "Ans01", dialog::kAnswerFile);
    rig.dialogs.layout(rig.files, 96, 72);
    // The questions' lock lets clicks through; with no panel up nothing takes it.
    EXPECT_FALSE(rig.dialogs.press(2, 70));
    EXPECT_FALSE(rig.dialogs.release(rig.ctx(), 2, 70));
    EXPECT_TRUE(rig.dialogs.questions_shown());
}

// ---------------------------------------------------------------------------
// Drawing and the frame key

TEST(Q4DialogDraw, LineAndAnswersGoldens)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    // Nothing shown: nothing drawn.
    auto untouched = draw(rig.dialogs, rig.files, 96, 72);
    EXPECT_EQ(untouched, std::vector<std::uint32_t>(96 * 72, 0x00304050));

    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.dialogs.draw_text(rig.ctx(), "Dlg01", "Dlg01.ogg", 1, "Gull", "");
    ASSERT_TRUE(rig.until([&] { return !rig.dialogs.animation_running(kUp); }));
    ASSERT_EQ(rig.dialogs.current()->name, "Dlg01");
    ASSERT_FALSE(rig.dialogs.animation_running(kDown));
    q4_golden::expect_golden("dialog_line_96x72.png", draw(rig.dialogs, rig.files, 96, 72), 96, 72);

    rig.dialogs.push_answer(rig.ctx(), "Ans01", dialog::kAnswerFile);
    rig.dialogs.push_answer(rig.ctx(), "Ans02", dialog::kAnswerFile);
    q4_golden::expect_golden("dialog_answers_96x72.png", draw(rig.dialogs, rig.files, 96, 72), 96, 72);
}

TEST(Q4DialogDraw, FrameKeyFollowsTheVisibleState)
{
    G4_WORLD_OR_SKIP();
    Rig a = world_rig();
    Rig b = world_rig();
    EXPECT_EQ(a.key(), b.key());
    for (Rig* rig : { &a, &b }) {
        rig->dialogs.init_dialog(rig->ctx(), "Harbour", "");
        rig->line("Dlg01", "Dlg01.ogg", 1);
        rig->dialogs.layout(rig->files, 96, 72);
    }
    EXPECT_EQ(a.key(), b.key());
    auto const before = a.key();
    // The slide moves the panel.
    a.frame();
    b.frame();
    EXPECT_EQ(a.key(), b.key());
    EXPECT_NE(a.key(), before);
    // Answers shown in one only.
    a.dialogs.push_answer(a.ctx(), "Ans01", dialog::kAnswerFile);
    EXPECT_NE(a.key(), b.key());
    a.dialogs.hide_answers();
    EXPECT_EQ(a.key(), b.key());
}

// ---------------------------------------------------------------------------
// Line videos: Theora from tools/g4world ("Talk" opaque, "Wave" with its
// alpha companion, "Broken" cut inside its headers), 64 x 48, 12 frames at
// 12 a second.

constexpr std::uint32_t kNoFrame = 0xFFFFFFFF;

// The panel open on a line ("Dlg02", whose voice lasts 1.2 s) with a video.
Rig rig_with_line_video(std::string_view video, quelvara4_data::video::rgb::RgbTable const* colours = colour_table())
{
    Rig rig = world_rig();
    rig.colours = colours;
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
    rig.dialogs.draw_text(rig.ctx(), "Dlg02", "Dlg02.ogg", 1, video, "");
    return rig;
}

// A log file for the records of one test.
struct LogFile {
    quelvara_testing::TempDir dir;
    std::filesystem::path path = dir.path() / "log.txt";
    LogFile()
    {
        quelvara_testing::write_file(path, "");
        EXPECT_TRUE(quelvara_base::log::install_file(path));
    }
    std::string text() const { return quelvara_testing::read_text(path); }
};

TEST(Q4DialogVideo, LineVideoOpensStartsAndDecodesOnTheGameClock)
{
    G4_WORLD_OR_SKIP();
    Rig rig = rig_with_line_video("Talk");
    auto const* video = rig.dialogs.line_video();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->name(), "Videos/Dialogs/Talk.ogv");
    EXPECT_TRUE(video->playing());
    EXPECT_EQ(video->timing().start, rig.now);
    EXPECT_EQ(video->timing().part_first, 0u);
    EXPECT_EQ(video->timing().part_length, kNoFrame);
    EXPECT_EQ(video->timing().frame_count, 12u);
    // Nothing decoded before the panel's first step.
    EXPECT_EQ(video->current_frame(), kNoFrame);
    EXPECT_FALSE(video->picture());
    auto const* tree = rig.dialogs.panel_tree();
    auto const& node = tree->node(*tree->find("video"));
    EXPECT_TRUE(node.visible);
    EXPECT_FALSE(node.image);
    EXPECT_EQ(node.ratio, 64.0f / 48.0f);

    rig.frame();
    EXPECT_EQ(video->current_frame(), 0u);
    ASSERT_TRUE(video->picture());
    EXPECT_EQ(video->picture()->width, 64u);
    EXPECT_EQ(video->picture()->height, 48u);
    ASSERT_TRUE(video->edge_colours());
    EXPECT_EQ(video->edge_colours()->rows.size(), 48u);
    EXPECT_EQ(video->edge_colours()->columns.size(), 64u);
    // Half a second later: frame 6.
    ASSERT_TRUE(rig.until([&] { return rig.now >= video->timing().start + 500.0; }));
    EXPECT_EQ(video->current_frame(), 6u);
}

TEST(Q4DialogVideo, FrameKeyChangesWithEachVideoFrameAndIsSteadyBetween)
{
    G4_WORLD_OR_SKIP();
    Rig rig = rig_with_line_video("Talk");
    ASSERT_TRUE(rig.until([&] { return !rig.dialogs.animation_running(kUp); }));
    auto const* video = rig.dialogs.line_video();
    ASSERT_NE(video, nullptr);
    int changes = 0;
    int steady = 0;
    for (int i = 0; i < 40; ++i) {
        auto const key = rig.key();
        auto const frame = video->current_frame();
        rig.frame();
        ASSERT_EQ(rig.dialogs.line_video(), video);
        if (video->current_frame() != frame) {
            EXPECT_NE(rig.key(), key) << "frame " << video->current_frame();
            ++changes;
        } else {
            EXPECT_EQ(rig.key(), key) << "frame " << frame;
            ++steady;
        }
    }
    // 40 steps of a 60 Hz clock over a 12 Hz video.
    EXPECT_GE(changes, 7);
    EXPECT_GE(steady, 28);
}

TEST(Q4DialogVideo, EndingWhileTheVoicePlaysStartsAgain)
{
    G4_WORLD_OR_SKIP();
    Rig rig = rig_with_line_video("Talk");
    auto const* video = rig.dialogs.line_video();
    ASSERT_NE(video, nullptr);
    double const first = video->timing().start;
    // The video's second lasts less than the voice's 1.2.
    ASSERT_TRUE(rig.until([&] { return video->timing().start != first; }));
    EXPECT_TRUE(video->playing());
    EXPECT_TRUE(rig.voice_playing());
    EXPECT_EQ(video->timing().start, rig.now);
    EXPECT_EQ(video->current_frame(), 11u); // the last frame stays until the next step
    auto const* tree = rig.dialogs.panel_tree();
    EXPECT_FALSE(tree->node(*tree->find("quit")).visible);
    rig.frame();
    EXPECT_EQ(video->current_frame(), 0u);
}

TEST(Q4DialogVideo, PanelShowsTheVideoFramesGoldens)
{
    G4_WORLD_OR_SKIP();
    struct Case {
        char const* video;
        char const* golden;
    } const cases[] = {
        { "Talk", "dialog_video_192x144.png" },
        { "Wave", "dialog_video_alpha_192x144.png" },
    };
    for (auto const& c : cases) {
        Rig rig = rig_with_line_video(c.video);
        auto const* video = rig.dialogs.line_video();
        ASSERT_NE(video, nullptr) << c.video;
        EXPECT_EQ(video->has_alpha(), std::string_view(c.video) == "Wave");
        ASSERT_TRUE(rig.until([&] { return !rig.dialogs.animation_running(kUp) && video->current_frame() == 6; }))
            << c.video;
        auto const frame = draw(rig.dialogs, rig.files, 192, 144);
        q4_golden::expect_golden(c.golden, frame, 192, 144);
        // Another frame of the video draws another picture.
        ASSERT_TRUE(rig.until([&] { return video->current_frame() == 7; })) << c.video;
        EXPECT_NE(draw(rig.dialogs, rig.files, 192, 144), frame) << c.video;
    }
}

TEST(Q4DialogVideo, NoFrameYetLeavesItsPlaceEmpty)
{
    G4_WORLD_OR_SKIP();
    // The panel up on a line without a video; then the dialogue's own video
    // in one of them. Before the panel's next step that video has no
    // picture: its place shows what lies under it.
    Rig with = rig_with_line_video("");
    Rig without = rig_with_line_video("");
    for (Rig* rig : { &with, &without })
        ASSERT_TRUE(rig->until([&] { return !rig->dialogs.animation_running(kUp); }));
    with.dialogs.init_dialog(with.ctx(), "Harbour", "Talk");
    without.dialogs.init_dialog(without.ctx(), "Harbour", "");
    auto const* video = with.dialogs.line_video();
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->picture());
    EXPECT_EQ(without.dialogs.line_video(), nullptr);
    EXPECT_EQ(draw(with.dialogs, with.files, 192, 144), draw(without.dialogs, without.files, 192, 144));
    // Its first frame is drawn.
    with.frame();
    without.frame();
    ASSERT_TRUE(video->picture());
    EXPECT_NE(draw(with.dialogs, with.files, 192, 144), draw(without.dialogs, without.files, 192, 144));
}

TEST(Q4DialogVideo, WithoutTheColourTableThePictureStandsIn)
{
    G4_WORLD_OR_SKIP();
    LogFile log;
    Rig rig = rig_with_line_video("Talk", nullptr);
    EXPECT_EQ(rig.dialogs.line_video(), nullptr);
    auto const* tree = rig.dialogs.panel_tree();
    auto const& node = tree->node(*tree->find("video"));
    EXPECT_TRUE(node.visible);
    EXPECT_EQ(node.image, "2D/Dialogs/Talk.png");
    EXPECT_EQ(node.ratio, 2.0f);
    for (int i = 0; i < 60; ++i)
        rig.frame();
    EXPECT_EQ(log.text().find("WARN"), std::string::npos) << log.text();
}

TEST(Q4DialogVideo, MissingOrDamagedVideoFallsBackToThePicture)
{
    G4_WORLD_OR_SKIP();
    struct Case {
        char const* name;
        std::optional<std::string> image; // the "video" node's picture
        char const* logged;               // a part of the warning, or empty for none
    } const cases[] = {
        { "Gull", "2D/Dialogs/Gull.png", "" },
        { "Broken", "2D/Dialogs/Broken.png", "line video: video Videos/Dialogs/Broken.ogv: " },
        { "Nothing", std::nullopt, "[Dialog2] no video or picture Nothing" },
        // "Videos/Intro.ogv" is there, but a name never climbs out of its folder.
        { "../Intro", std::nullopt, "[Dialog2] no video or picture ../Intro" },
    };
    for (auto const& c : cases) {
        LogFile log;
        Rig rig = rig_with_line_video(c.name);
        EXPECT_EQ(rig.dialogs.line_video(), nullptr) << c.name;
        auto const* tree = rig.dialogs.panel_tree();
        auto const& node = tree->node(*tree->find("video"));
        EXPECT_EQ(node.image, c.image) << c.name;
        EXPECT_EQ(node.visible, c.image.has_value()) << c.name;
        auto const text = log.text();
        if (*c.logged)
            EXPECT_NE(text.find(c.logged), std::string::npos) << c.name << ": " << text;
        else
            EXPECT_EQ(text.find("WARN"), std::string::npos) << c.name << ": " << text;
        rig.frame();
        draw(rig.dialogs, rig.files, 96, 72);
    }
}

TEST(Q4DialogVideo, PictureAfterAVideoDropsTheVideo)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "Talk");
    ASSERT_NE(rig.dialogs.line_video(), nullptr);
    rig.dialogs.draw_text(rig.ctx(), "Dlg01", "Dlg01.ogg", 1, "Gull", "");
    EXPECT_EQ(rig.dialogs.line_video(), nullptr);
    auto const* tree = rig.dialogs.panel_tree();
    EXPECT_EQ(tree->node(*tree->find("video")).image, "2D/Dialogs/Gull.png");
}

TEST(Q4DialogVideo, LineWithoutAVideoStopsItAndTheNextFrameStartsItAgain)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    // The dialogue's own video plays while no line is on show.
    rig.dialogs.init_dialog(rig.ctx(), "Harbour", "Talk");
    auto const* video = rig.dialogs.line_video();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->playing());
    for (int i = 0; i < 20; ++i)
        rig.frame();
    EXPECT_EQ(video->current_frame(), 4u);
    rig.dialogs.draw_text(rig.ctx(), "Dlg03", "Dlg03.ogg", 1, "", "");
    ASSERT_EQ(rig.dialogs.current()->name, "Dlg03");
    ASSERT_EQ(rig.dialogs.line_video(), video);
    EXPECT_FALSE(video->playing());
    EXPECT_TRUE(video->picture()); // its last picture stays
    rig.frame();
    EXPECT_TRUE(video->playing());
    EXPECT_EQ(video->timing().start, rig.now);
    rig.frame();
    EXPECT_EQ(video->current_frame(), 0u);
}

TEST(Q4DialogVideo, HideDialogDropsTheVideo)
{
    G4_WORLD_OR_SKIP();
    Rig rig = rig_with_line_video("Talk");
    ASSERT_TRUE(rig.until([&] { return !rig.dialogs.animation_running(kUp); }));
    ASSERT_NE(rig.dialogs.line_video(), nullptr);
    rig.dialogs.hide_dialog();
    EXPECT_EQ(rig.dialogs.line_video(), nullptr);
    auto const* tree = rig.dialogs.panel_tree();
    EXPECT_FALSE(tree->node(*tree->find("video")).visible);
    // Behind the closed panel nothing plays on: the frame key stays.
    auto const key = rig.key();
    for (int i = 0; i < 30; ++i)
        rig.frame();
    EXPECT_EQ(rig.key(), key);
    EXPECT_EQ(rig.dialogs.line_video(), nullptr);
}

TEST(Q4DialogVideo, ClickOnTheLineStopsTheVideo)
{
    G4_WORLD_OR_SKIP();
    Rig rig = rig_with_line_video("Talk");
    ASSERT_TRUE(rig.until([&] { return !rig.dialogs.animation_running(kUp); }));
    auto const* video = rig.dialogs.line_video();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->playing());
    rig.dialogs.layout(rig.files, 96, 72);
    auto [x, y] = panel_node_centre(rig.dialogs, "dialog", 96, 72);
    EXPECT_TRUE(rig.dialogs.press(x, y));
    ASSERT_TRUE(rig.dialogs.release(rig.ctx(), x, y));
    EXPECT_FALSE(rig.voice_playing());
    EXPECT_FALSE(video->playing());
    // The panel goes down; when it is down the line is over and its video
    // stops with it.
    ASSERT_TRUE(rig.until([&] { return !rig.heard.empty(); }));
    EXPECT_EQ(rig.heard, (std::vector<dialog::Callback> { finished("Dlg02") }));
}

// ---------------------------------------------------------------------------
// Hostile and missing panel scripts

TEST(Q4DialogHostile, PanelScriptsWithoutTheirNodes)
{
    G4_WORLD_OR_SKIP();
    struct Case {
        char const* what;
        std::optional<std::string> panel; // the hostile script as "GUI/dialog.lua", none: no file
        bool questions_missing;
    } const cases[] = {
        { "no dialog.lua", std::nullopt, false },
        { "no quit node", "GUI/Hostile/Dialog/NoQuit.lua", false },
        { "slides and dialog node of other classes", "GUI/Hostile/Dialog/WrongClasses.lua", false },
        { "no questions.lua either", std::nullopt, true },
    };
    for (auto const& c : cases) {
        std::map<std::string, std::optional<std::string>> changes;
        if (c.panel) {
            auto bytes = world.read(*c.panel);
            changes["GUI/dialog.lua"] = std::string(bytes.begin(), bytes.end());
        } else {
            changes["GUI/dialog.lua"] = std::nullopt;
        }
        if (c.questions_missing)
            changes["GUI/questions.lua"] = std::nullopt;
        Rig rig(world_with(world.folder, changes));
        rig.dialogs.init_dialog(rig.ctx(), "Harbour", "");
        EXPECT_FALSE(rig.dialogs.has_panel()) << c.what;
        EXPECT_EQ(rig.dialogs.has_questions(), !c.questions_missing) << c.what;

        // Lines queue and voices play; nothing is shown or takes clicks.
        rig.line("Dlg03", "Dlg03.ogg", 1);
        rig.line("Dlg01", "Dlg01.ogg", 1);
        EXPECT_TRUE(rig.voice_playing()) << c.what;
        EXPECT_EQ(rig.dialogs.queue().size(), 1u) << c.what;
        EXPECT_EQ(draw(rig.dialogs, rig.files, 32, 24), std::vector<std::uint32_t>(32 * 24, 0x00304050)) << c.what;
        EXPECT_FALSE(rig.dialogs.press(16, 12)) << c.what;
        EXPECT_FALSE(rig.dialogs.release(rig.ctx(), 16, 12)) << c.what;
        auto zeros = quelvara_base::SipHasher::frame_key();
        zeros.write_u8(0);
        zeros.write_u8(0);
        EXPECT_EQ(rig.key(), zeros.finish()) << c.what;

        // Each voice's end is its line's end: the scripts are not kept waiting.
        ASSERT_TRUE(rig.until([&] { return rig.heard.size() == 2; })) << c.what;
        EXPECT_EQ(rig.heard, (std::vector<dialog::Callback> { finished("Dlg03"), finished("Dlg01") })) << c.what;

        // Answers without a questions tree are kept but never shown.
        rig.dialogs.push_answer(rig.ctx(), "Ans01", dialog::kAnswerFile);
        EXPECT_EQ(rig.dialogs.questions_shown(), !c.questions_missing) << c.what;
    }
}

TEST(Q4DialogHostile, AnswerTreeWithoutItsButtonAddsNothing)
{
    G4_WORLD_OR_SKIP();
    Rig rig = world_rig();
    rig.dialogs.push_answer(rig.ctx(), "Ans01", "GUI/Hostile/Dialog/NoAnswerButton.lua");
    rig.dialogs.push_answer(rig.ctx(), "Ans02", "GUI/Nowhere.lua");
    EXPECT_TRUE(rig.dialogs.answers().empty());
    EXPECT_FALSE(rig.dialogs.questions_shown());
    // An answer missing from the table still shows, without text.
    rig.dialogs.push_answer(rig.ctx(), "Unknown", dialog::kAnswerFile);
    ASSERT_EQ(rig.dialogs.answers().size(), 1u);
    auto const& tree = rig.dialogs.answers()[0].tree;
    EXPECT_EQ(tree.node(*tree.find("text")).text, "<font file=\"Fonts/Small.tef\"></font>");
}

} // namespace

} // namespace gui_dialog_test
