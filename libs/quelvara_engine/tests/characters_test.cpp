// Clicks on characters, guests and objects: the speaker codes, which /Con
// section answers a subject, and an object picked up into the bar.
#include "engine_fixture.h"

#include "quelvara_engine/game1/characters.h"

namespace characters_test {

using namespace engine_fixture;

namespace {

constexpr char kNames[] = "zoom\r\nnewsound\r\nobjetenmain\r\nchapter\r\nclicperso\r\ncliczone\r\nenablesuj\r\n"
                          "given\r\nnine\r\nthree\r\nplain\r\ngameover\r\n";

// Character 520 may talk about subjects 3 and 4.
constexpr char kChapter[] = "/INIT\r\n/Set(enablesuj=520,3,4)\r\n"
                            "/10\r\n/Con* (objetenmain=5)\r\n/Set(given=1)\r\n"
                            "/11\r\n/Con*\r\n/Suj 9\r\n/Set(nine=1)\r\n"
                            "/12\r\n/Con*\r\n/Suj 3\r\n/Set(three=1)\r\n"
                            "/13\r\n/Con*\r\n/Set(plain=1)\r\n";

// A presenter whose subject menu gives a chosen answer and notes its calls.
class ChoosingPresenter final : public scripts::DialogPresenter {
public:
    explicit ChoosingPresenter(std::optional<std::int32_t> choice, std::vector<std::string>& calls)
        : m_choice(choice), m_calls(calls) { }
    Task<scripts::LineResult> play_line(Engine&, scripts::LineRequest) override { co_return scripts::LineResult {}; }
    Task<std::optional<std::int32_t>> subject_menu(Engine&, std::int32_t perso, std::vector<std::uint8_t> subjects) override
    {
        m_calls.push_back(fmt::format("menu {} {}", perso, subjects.size()));
        co_return m_choice;
    }
    Task<void> game_over(Engine&, scripts::GameOverRequest) override { co_return; }

private:
    std::optional<std::int32_t> m_choice;
    std::vector<std::string>& m_calls;
};

std::shared_ptr<GameData> character_game()
{
    auto files = synthetic_files();
    files->insert("SCENAR/VARIAS.CON", bytes_of(kNames));
    files->insert("SCENAR/CHAPI001.CON", bytes_of(kChapter));
    // Place 1 shows object 300 (icon 6) twice and character 512.
    files->insert("SPRLIST/SPR1.TXT", bytes_of("1 0 0 300 6 OBJ.SPW\r\n1 0 0 300 6 OBJ2.SPW\r\n1 0 0 -512 -1 A.SPW\r\nFIN\r\n"));
    return std::make_shared<LooseGame>(files, BuildFacts {});
}

struct CharacterFixture {
    sys::SharedSys sys = sys::Sys::create(audio::Mixer());
    std::shared_ptr<GameData> game = character_game();
    Engine engine { sys, game, std::make_shared<hooks::DirectLoader>() };
    std::vector<std::string> calls;
    scripts::Scripts scripts;

    explicit CharacterFixture(std::optional<std::int32_t> choice = std::nullopt)
        : scripts(std::make_unique<ChoosingPresenter>(choice, calls))
    {
        drive(sys, [this]() -> Task<bool> {
            co_await engine.load_wam("QUELV1.WAM");
            co_await scripts.chapter_loaded(engine, 1, false);
            co_return true;
        }());
        engine.location().enter(0, 1);
    }
    void press_every_frame(std::uint8_t button)
    {
        auto* s = sys.get();
        auto count = std::make_shared<int>(0);
        sys->add_timer([s, button, count](std::uint64_t) {
            s->push_input((*count)++ % 2 == 0 ? sys::Input::press(button, 100, 100) : sys::Input::release(button, 100, 100));
        });
    }
    void click(std::int32_t id, int frames = 100)
    {
        drive(sys, [this, id]() -> Task<bool> {
            co_await scripts.npc_click(engine, id);
            co_return true;
        }(), frames);
    }
};

} // namespace

TEST(Characters, SpeakerCodes)
{
    struct Case {
        char const* speaker;
        std::int32_t id;
    };
    Case const cases[] = {
        { "Seth", 514 }, { "Sethos,1,2", 514 }, { "Reinem", 561 }, { "Reine", 560 }, { "rein", 560 }, { "Sold", 604 },
        { "Passante7", 606 }, { "Passant9", 602 }, { "JPil", 571 }, { "Enne", 667 }, { "enne", 0 }, { "Ag", 0 },
        { "AGAT", 0 }, { "", 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(scripts::speaker_id(c.speaker), c.id) << c.speaker;
}

TEST(Characters, TheChosenSubjectPicksTheSection)
{
    struct Case {
        std::optional<std::int32_t> choice;
        std::int32_t perso;
        char const* played; // the variable its section sets, or none
    };
    Case const cases[] = {
        { 3, 520, "three" },
        // Subject 9 is listed by section 11 but not enabled for 520: the walk goes on.
        { 9, 520, "plain" },
        // No choice: the first playable section has a list, so nothing plays.
        { std::nullopt, 520, nullptr },
        // A character without subjects: no menu, the first playable section plays.
        { std::nullopt, 530, "nine" },
    };
    for (auto const& c : cases) {
        CharacterFixture f(c.choice);
        f.click(c.perso);
        for (char const* v : { "three", "plain", "nine", "given" })
            EXPECT_EQ(f.engine.story().vars.get(v), c.played && std::string_view(v) == c.played ? 1 : 0) << c.perso << " " << v;
        EXPECT_EQ(f.calls.size(), c.perso == 520 ? 1u : 0u);
        EXPECT_EQ(f.engine.story().vars.get("clicperso"), 0);
        EXPECT_FALSE(f.engine.story().script_running);
    }
}

TEST(Characters, AnObjectInHandIsGivenWithoutTheMenu)
{
    CharacterFixture f(3);
    f.engine.story().vars.set("objetenmain", 5);
    f.click(520);
    EXPECT_EQ(f.engine.story().vars.get("given"), 1);
    EXPECT_EQ(f.engine.story().vars.get("three"), 0);
    EXPECT_EQ(f.engine.story().vars.get("objetenmain"), 0);
    EXPECT_TRUE(f.calls.empty());
}

TEST(Characters, AGuestTalkShowsOnlyThatGuestAndPutsTheOthersBack)
{
    CharacterFixture f(3);
    f.engine.bar().guests.count = 2;
    f.engine.bar().guests.ids = { 600, 520 };
    f.engine.bar().guests.sprites = { 1, 2 };
    drive(f.sys, [&]() -> Task<bool> {
        f.engine.bar().bar_state.guest_talk = true;
        co_await f.scripts.interact_npc(f.engine, 520);
        co_return true;
    }());
    EXPECT_EQ(f.engine.story().vars.get("three"), 1);
    EXPECT_EQ(f.engine.bar().guests.sprites[0], 1);
    EXPECT_EQ(f.engine.bar().guests.sprites[1], 2);
    EXPECT_FALSE(f.engine.bar().bar_state.guest_talk);
}

TEST(Characters, AnObjectIsPickedUpOncePerRow)
{
    for (bool keep : { false, true }) {
        CharacterFixture f;
        // A click every other frame ends each pick-up display: a right press keeps
        // the object in hand, a left press puts it in the bar.
        f.press_every_frame(keep ? 1 : 0);
        f.engine.bar().inventory = { 257 };
        f.engine.bar().icon_overrides.clear();
        f.click(300, 200);
        EXPECT_EQ(f.engine.bar().inventory, (std::vector<std::int32_t> { 257, 300, 300 }));
        EXPECT_EQ(f.engine.bar().icon_overrides,
            (std::vector<std::optional<std::uint8_t>> { std::nullopt, 6, 6 }));
        EXPECT_EQ(f.engine.bar().hidden_characters, (std::vector<std::int32_t> { 300 }));
        EXPECT_EQ(f.engine.story().vars.get("objetenmain"), keep ? 300 : 0);
        EXPECT_FALSE(f.engine.bar().bar_open);
        EXPECT_EQ(f.engine.bar().bar_state.positions[0], bar::kSlideOutEnd);
        for (auto const& row : f.engine.world().place_sprites) {
            if (row.id == 300) {
                EXPECT_FALSE(row.shown);
            }
        }
    }
}

TEST(Characters, AFullInventoryStillHidesAndHoldsTheObject)
{
    CharacterFixture f;
    f.press_every_frame(1);
    f.engine.bar().inventory.assign(30, 257);
    f.engine.bar().icon_overrides.clear();
    f.click(300, 200);
    EXPECT_EQ(f.engine.bar().inventory.size(), 30u);
    EXPECT_EQ(f.engine.story().vars.get("objetenmain"), 300);
}

TEST(Characters, HiddenListIsCappedAndKeepsOneEntryPerId)
{
    Fixture f;
    f.engine.hide_perso(7);
    f.engine.hide_perso(7);
    EXPECT_EQ(f.engine.bar().hidden_characters, (std::vector<std::int32_t> { 7 }));
    for (std::int32_t i = 100; i < 400; ++i)
        f.engine.hide_perso(i);
    EXPECT_EQ(f.engine.bar().hidden_characters.size(), 256u);
    f.engine.show_perso(7);
    EXPECT_EQ(f.engine.bar().hidden_characters.size(), 255u);
}

TEST(Characters, AnObjectGivenToAGuestEndsTheTalk)
{
    CharacterFixture f(3);
    f.engine.bar().guests.count = 1;
    f.engine.bar().guests.ids[0] = 520;
    f.engine.story().vars.set("objetenmain", 5);
    drive(f.sys, [&]() -> Task<bool> {
        co_await f.scripts.talk_to_guest(f.engine, 520);
        co_return true;
    }());
    EXPECT_EQ(f.engine.story().vars.get("given"), 1);
    EXPECT_EQ(f.engine.story().vars.get("objetenmain"), 0);
    EXPECT_FALSE(f.engine.bar().bar_state.guest_talk);
    EXPECT_TRUE(f.calls.empty());
}

} // namespace characters_test
