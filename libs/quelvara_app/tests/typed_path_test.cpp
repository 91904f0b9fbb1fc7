// Tests of the typed game-folder path: the field's keys and text (UTF-8,
// Backspace over whole characters, the bound on long pastes), the check of
// the typed folder, the page the field is drawn on and the text it takes
// from the queue when it opens.
#include "quelvara_app/library/first_start.h"
#include "quelvara_app/library/library_window.h"
#include "quelvara_app/library/typed_path.h"

#include "library_fonts.h"
#include "quelvara_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace typed_path_test {

namespace {

namespace fs = std::filesystem;
namespace art = quelvara_app::launcher_art;
using namespace quelvara_app::typed_path;
using quelvara_testing::TempDir;

// One step of a key table: text typed, a paste or a key, then what the
// field holds and answers.
struct Step {
    enum class Do : std::uint8_t { Type, Paste, Press } what;
    std::string text; // for Type and Paste
    Key key = Key::Enter; // for Press
    std::string expect_text;
    Answer expect_answer = Answer::Editing;
};

Step type(std::string text, std::string expect) { return { Step::Do::Type, std::move(text), Key::Enter, std::move(expect) }; }
Step paste(std::string text, std::string expect) { return { Step::Do::Paste, std::move(text), Key::Enter, std::move(expect) }; }
Step press(Key key, std::string expect, Answer answer = Answer::Editing) { return { Step::Do::Press, {}, key, std::move(expect), answer }; }

TEST(TypedPath, KeyTable)
{
    struct Case {
        char const* what;
        std::vector<Step> steps;
    };
    std::vector<Case> const cases {
        { "typing appends", { type("/ga", "/ga"), type("mes", "/games") } },
        { "UTF-8 text is kept whole", { type("/Spiele/Élan ", "/Spiele/Élan "), type("游戏", "/Spiele/Élan 游戏") } },
        { "Backspace takes one byte of ASCII", { type("/ab", "/ab"), press(Key::Backspace, "/a") } },
        { "Backspace takes a two-byte character whole", { type("/é", "/é"), press(Key::Backspace, "/") } },
        { "Backspace takes a three-byte character whole", { type("/游", "/游"), press(Key::Backspace, "/") } },
        { "Backspace takes a four-byte character whole", { type("/x\xF0\x9F\x8E\xAE", "/x\xF0\x9F\x8E\xAE"), press(Key::Backspace, "/x") } },
        { "Backspace on nothing stays empty", { press(Key::Backspace, ""), type("a", "a") } },
        { "control characters are dropped", { type("/a\tb\x7F" "c\x1B", "/abc"), type("\xC2\x85z", "/abcz") } },
        { "invalid bytes are dropped", { type("/a\xFF\xC3(b\xE6\x88", "/a(b"), type("\xED\xA0\x80!", "/a(b!") } },
        { "an overlong form is dropped", { type("\xC0\xAF/x", "/x") } },
        { "a paste takes its first line", { type("/", "/"), paste("\n\r\ngames/q\nsecond\n", "/games/q") } },
        { "a paste ending in CR LF", { paste("/g\r\n", "/g") } },
        { "Escape cancels and keeps the text", { type("/q", "/q"), press(Key::Escape, "/q", Answer::Cancelled) } },
        { "Enter on nothing stays", { press(Key::Enter, "", Answer::Editing) } },
    };
    for (auto const& c : cases) {
        Field field("Prompt", "/home/player");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            auto const& s = c.steps[i];
            Answer answer = Answer::Editing;
            switch (s.what) {
            case Step::Do::Type:
                field.type(s.text);
                break;
            case Step::Do::Paste:
                field.paste(s.text);
                break;
            case Step::Do::Press:
                answer = field.key(s.key);
                break;
            }
            EXPECT_EQ(field.text(), s.expect_text) << c.what << ", step " << i;
            EXPECT_EQ(answer, s.expect_answer) << c.what << ", step " << i;
        }
        EXPECT_FALSE(field.folder()) << c.what;
    }
}

TEST(TypedPath, AVeryLongPasteIsBoundedAtACharacterBoundary)
{
    Field field("Prompt", "/home/player");
    std::string huge = "/";
    while (huge.size() < 1'000'000)
        huge += "é"; // two bytes: the bound (even) falls after "/" and 2047 of them
    field.paste(huge);
    EXPECT_LE(field.text().size(), Field::kMaxBytes);
    EXPECT_EQ(field.text().size(), Field::kMaxBytes - 1);
    EXPECT_NE(field.note().find("4096 bytes"), std::string::npos) << field.note();
    // Still whole characters: Backspace takes exactly one off.
    field.key(Key::Backspace);
    EXPECT_EQ(field.text().size(), Field::kMaxBytes - 3);
    EXPECT_TRUE(field.note().empty());
    // Typing up to the bound is taken; a character that would pass it is
    // refused whole.
    field.type("ab");
    EXPECT_EQ(field.text().size(), Field::kMaxBytes - 1);
    field.type("游");
    EXPECT_EQ(field.text().size(), Field::kMaxBytes - 1);
    EXPECT_FALSE(field.note().empty());
}

TEST(TypedPath, EnterAcceptsAnExistingFolderOnly)
{
    TempDir dir;
    fs::create_directories(dir / "home/Games/Q 2");
    quelvara_testing::write_file(dir / "home/file.txt", "x");
    auto const home = dir / "home";
    auto const q2 = (dir / "home/Games/Q 2").lexically_normal();

    struct Case {
        char const* what;
        std::string text;
        std::optional<fs::path> folder; // none: refused with the error
        Error error = Error::Empty;
    } const cases[] = {
        { "the whole path", q2.string(), q2 },
        { "a separator at the end", q2.string() + "/", q2 },
        { "dots inside", (dir / "home/Games/./../Games/Q 2").string(), q2 },
        { "spaces around", "  " + q2.string() + "\t", q2 },
        { "single quotes of a terminal", "'" + q2.string() + "'", q2 },
        { "double quotes", "\"" + q2.string() + "\"", q2 },
        { "home", "~/Games/Q 2", q2 },
        { "a file address", "file://" + (dir / "home/Games/Q%202").string(), q2 },
        { "a file address from localhost", "FILE://localhost" + (dir / "home/Games/Q%202").string(), q2 },
        { "only spaces", "   ", std::nullopt, Error::Empty },
        { "empty quotes", "''", std::nullopt, Error::Empty },
        { "a relative path", "Games/Q 2", std::nullopt, Error::NotAbsolute },
        { "another user's home", "~other/Games", std::nullopt, Error::NotAbsolute },
        { "another computer", "file://server/share/q", std::nullopt, Error::NotLocal },
        { "nothing there", (dir / "home/Games/Q 3").string(), std::nullopt, Error::NotFound },
        { "a file", (dir / "home/file.txt").string(), std::nullopt, Error::NotFolder },
    };
    for (auto const& c : cases) {
        auto checked = folder_of(c.text, home);
        if (c.folder) {
            ASSERT_TRUE(checked) << c.what << ": " << message(checked.error());
            EXPECT_EQ(*checked, *c.folder) << c.what;
        } else {
            ASSERT_FALSE(checked) << c.what << ": " << checked->string();
            EXPECT_EQ(checked.error(), c.error) << c.what;
        }

        // The same through the field: Enter accepts or says why and stays.
        Field field("Prompt", home);
        field.paste(c.text);
        auto const answer = field.key(Key::Enter);
        if (c.folder) {
            EXPECT_EQ(answer, Answer::Accepted) << c.what;
            EXPECT_EQ(field.folder(), c.folder) << c.what;
            EXPECT_TRUE(field.note().empty()) << c.what;
        } else {
            EXPECT_EQ(answer, Answer::Editing) << c.what;
            EXPECT_FALSE(field.folder()) << c.what;
            EXPECT_FALSE(field.note().empty()) << c.what;
        }
    }
    // Without a home folder "~" cannot be read.
    EXPECT_EQ(folder_of("~/Games", fs::path()).error(), Error::NotAbsolute);
}

TEST(TypedPath, TheNoteSaysWhyEnterWasRefused)
{
    TempDir dir;
    Field field("Prompt", dir.path());
    field.type((dir / "missing").string());
    EXPECT_EQ(field.key(Key::Enter), Answer::Editing);
    EXPECT_EQ(field.note(), (dir / "missing").string() + ": there is no folder here");
    // Any edit clears it.
    field.key(Key::Backspace);
    EXPECT_TRUE(field.note().empty());
    Field empty("Prompt", dir.path());
    empty.key(Key::Enter);
    EXPECT_EQ(empty.note(), "Type the path of the folder, then press Enter");
}

class TypedPathPage : public launcher_test::TestFonts { };

std::vector<art::TextItem> texts(std::vector<art::Item> const& items)
{
    std::vector<art::TextItem> out;
    for (auto const& item : items)
        if (auto const* t = std::get_if<art::TextItem>(&item))
            out.push_back(*t);
    return out;
}

TEST_F(TypedPathPage, DrawsThePromptTheTextAndTheNote)
{
    // A short prompt, and the program's own (every edition's program named).
    for (std::string const& prompt : { std::string("Choose the folder of your game (the one with quelvara.exe, quelvara2.exe for Quelvara "
                                                  "II, Game.exe, or Quelvara Tidefall.exe)"),
             std::string(quelvara_app::desktop::kPickerTitle) })
    for (std::uint32_t width : { 640u, 853u }) {
        Field field(prompt, "/home/player");
        field.type("/nowhere/at/all");
        field.key(Key::Enter);
        std::vector<std::uint16_t> frame(std::size_t(width) * 480);
        auto items = texts(field.draw_scene(frame, width));
        // The prompt is wrapped inside the panel, every word kept in order.
        std::string joined;
        for (auto const& t : items) {
            if (t.y >= 140 && t.y < 220) {
                EXPECT_LE(t.x + art::width(t.style, t.text), float(width) - 48 + 0.01f) << t.text;
                joined += (joined.empty() ? "" : " ") + t.text;
            }
        }
        EXPECT_EQ(joined, prompt) << width;
        auto has = [&](std::string_view text) {
            return std::any_of(items.begin(), items.end(), [&](auto const& t) { return t.text == text; });
        };
        EXPECT_TRUE(has("/nowhere/at/all")) << width;
        EXPECT_TRUE(has("/nowhere/at/all: there is no folder here")) << width;
        EXPECT_TRUE(has(hint_line())) << width;
        // The caret stands right of the typed text, in the field's box.
        auto typed = std::find_if(items.begin(), items.end(), [](auto const& t) { return t.text == "/nowhere/at/all"; });
        auto const caret_x = std::size_t(std::ceil(typed->x + art::width(typed->style, typed->text))) + 2;
        auto const caret = frame[250 * std::size_t(width) + caret_x];
        EXPECT_GT(caret >> 11, 20u) << "no warm caret at x " << caret_x;
    }
}

TEST_F(TypedPathPage, ALongPathShowsItsEnd)
{
    Field field("Prompt", "/home/player");
    std::string path = "/";
    for (int i = 0; i < 60; ++i)
        path += "folder" + std::to_string(i) + "/";
    path += "Quelvara II";
    field.type(path);
    std::vector<std::uint16_t> frame(640 * 480);
    auto items = texts(field.draw_scene(frame, 640));
    auto typed = std::find_if(items.begin(), items.end(), [](auto const& t) { return t.text.ends_with("Quelvara II"); });
    ASSERT_NE(typed, items.end());
    EXPECT_TRUE(typed->text.starts_with("…")) << typed->text;
    EXPECT_LE(typed->x + art::width(typed->style, typed->text), 640.0f - 48);
}

} // namespace

// When the field opens, SDL's queue may still hold the text of the key that
// asked for it, and keys typed while the field was being opened: only the
// first is dropped. Queues written as events: "K" a key press, "U" a key
// release, other strings text.
TEST(TypedPathQueue, OnlyTheTextOfKeysAlreadyHandledIsDropped)
{
    struct Case {
        std::vector<std::string> queued;
        std::vector<std::string> left;
    };
    std::vector<Case> const cases {
        { { "a", "U", "K", "/", "K", "t" }, { "U", "K", "/", "K", "t" } }, // "a" asked for it
        { { "U", "K", "/", "K", "t" }, { "U", "K", "/", "K", "t" } }, // asked by Enter: nothing typed
        { { "K", "/", "K", "t" }, { "K", "/", "K", "t" } }, // asked by a click
        { { "é", "ü", "K", "x" }, { "K", "x" } }, // one key's text in two events
        { { "a" }, {} },
        { {}, {} },
    };
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    for (auto const& c : cases) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (auto const& e : c.queued) {
            SDL_Event event {};
            if (e == "K" || e == "U") {
                event.type = e == "K" ? SDL_KEYDOWN : SDL_KEYUP;
                event.key.keysym.sym = SDLK_a;
            } else {
                event.type = SDL_TEXTINPUT;
                std::snprintf(event.text.text, sizeof event.text.text, "%s", e.c_str());
            }
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        quelvara_app::library_window::drop_text_of_handled_keys();
        std::vector<std::string> left;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN)
                left.emplace_back("K");
            else if (event.type == SDL_KEYUP)
                left.emplace_back("U");
            else if (event.type == SDL_TEXTINPUT)
                left.emplace_back(event.text.text);
        }
        EXPECT_EQ(left, c.left) << ::testing::PrintToString(c.queued);
    }
    SDL_Quit();
}

} // namespace typed_path_test
