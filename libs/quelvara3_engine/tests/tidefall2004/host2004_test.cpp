// The 2004 edition's host side in the game-3 engine: the key positions the
// puzzles read, the start from the logos to a new game, the menu's music
// slider, the load page's save list and the place sounds.
#include "quelvara3_engine/menu/model.h"
#include "quelvara3_engine/tidefall2004/host_ops2004.h"
#include "quelvara3_engine/tidefall2004/puzzles2004.h"
#include "quelvara3_engine/tidefall2004/menus2004.h"

#include "game2004_fixture.h"
#include "quelvara_base/checked.h"
#include "quelvara3_data/tidefall2004/cfg.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>
#include <string>

namespace tidefall2004_host2004_test {

namespace {

using namespace quelvara3_engine;
using game2004::Game2004;
using core::Mode;

// ---------------------------------------------------------------- keys

struct KeyCase {
    // Raw key code as key_2004 takes it; it also indexes the keys array, so it stays within 0 to
    // 255.
    std::uint8_t vk;
    // Index of the code in kKeyCodes, or 0 where no position exists.
    std::uint8_t position;
};

// Built on the game fixture, so each case presses its key in a newly booted game and no key state
// carries over from another case.
class Q3E2004HostKeyTable : public Game2004, public ::testing::WithParamInterface<KeyCase> { };

// Checks the lookup by itself first, then the same code through the game: keys is indexed by the
// raw code while key_code holds the position. For Escape, 27, a press sets keys[27] to 1 and
// key_code to 1.
TEST_P(Q3E2004HostKeyTable, PressGivesTheKeysPosition)
{
    auto const c = GetParam();
    EXPECT_EQ(puzzles2004::key_position(c.vk), c.position) << int(c.vk);
    game().key_2004(c.vk, 1);
    EXPECT_EQ(game().puzzles_2004().key_code, c.position);
    EXPECT_EQ(game().puzzles_2004().keys[c.vk], 1);
    // The second argument is the key's state, so 0 releases it and both the flag and the position
    // must return to 0.
    game().key_2004(c.vk, 0);
    EXPECT_EQ(game().puzzles_2004().key_code, 0);
    EXPECT_EQ(game().puzzles_2004().keys[c.vk], 0);
}

// The expected positions are written out by hand rather than computed from kKeyCodes, so a table
// entry that moves fails here even though the search over the table still agrees with itself.
INSTANTIATE_TEST_SUITE_P(Positions, Q3E2004HostKeyTable,
    ::testing::Values(KeyCase { 27, 1 }, KeyCase { 49, 2 }, KeyCase { 57, 10 }, KeyCase { 48, 11 }, KeyCase { 8, 14 }, KeyCase { 9, 15 },
        KeyCase { 81, 16 }, KeyCase { 80, 25 }, KeyCase { 13, 28 }, KeyCase { 65, 30 }, KeyCase { 90, 44 }, KeyCase { 32, 57 },
        KeyCase { 112, 59 }, KeyCase { 121, 68 }, KeyCase { 122, 84 }, KeyCase { 36, 108 }, KeyCase { 38, 109 }, KeyCase { 33, 110 },
        KeyCase { 37, 111 }, KeyCase { 39, 112 }, KeyCase { 35, 113 }, KeyCase { 40, 114 }, KeyCase { 34, 115 }, KeyCase { 45, 116 },
        KeyCase { 46, 117 }, KeyCase { 17, 121 }, KeyCase { 18, 122 }, KeyCase { 16, 123 },
        // Listed twice (the keypad's decimal point and Page Up's neighbour): the later place.
        KeyCase { 110, 104 },
        // No key at 0 and 255, nor for codes the table lacks.
        KeyCase { 0, 0 }, KeyCase { 255, 0 }, KeyCase { 200, 0 }, KeyCase { 186, 0 }));

// Works out the expected position from the table itself, which covers the codes the hand-written
// cases leave out.
TEST(Q3E2004HostKeys, EveryListedCodeFindsItsLastPlace)
{
    for (std::size_t k = 0; k < puzzles2004::kKeyCodes.size(); ++k) {
        std::uint8_t const vk = puzzles2004::kKeyCodes[k];
        // 0 and 255 may stand in the table but are not keys: key_position answers 0 for them
        // wherever they are listed, so comparing them with their index would fail.
        if (vk == 0 || vk == 255)
            continue;
        // Scanning on from k finds the last duplicate whichever occurrence k is at. Code 110, for
        // example, must give 104 from its earlier place too.
        std::size_t last = k;
        for (std::size_t j = k + 1; j < puzzles2004::kKeyCodes.size(); ++j)
            if (puzzles2004::kKeyCodes[j] == vk)
                last = j;
        EXPECT_EQ(puzzles2004::key_position(vk), static_cast<std::int32_t>(last)) << int(vk);
    }
}

TEST_F(Game2004, Q3E2004HostControlIsFollowedApartAndAReleaseClearsTheCode)
{
    // A reference to the game's live key state, so the checks below see each later press and
    // release without fetching it again.
    auto const& keys = game().puzzles_2004();
    game().key_2004(17, 1);
    EXPECT_EQ(keys.ctrl, 1);
    game().key_2004(65, 1); // A with Control held
    // key_code holds one position, that of the latest press: 65 replaces Control's with 30, which
    // is why Control needs a field of its own.
    EXPECT_EQ(keys.key_code, 30);
    EXPECT_EQ(keys.ctrl, 1);
    // Releasing A clears the code, not Control.
    game().key_2004(65, 0);
    EXPECT_EQ(keys.key_code, 0);
    EXPECT_EQ(keys.ctrl, 1);
    // An unknown key is recorded, with no position.
    game().key_2004(200, 1);
    EXPECT_EQ(keys.keys[200], 1);
    EXPECT_EQ(keys.key_code, 0);
    game().key_2004(17, 0);
    EXPECT_EQ(keys.ctrl, 0);
    // Code 200 was never released, so its flag outlives the release of Control: a release clears
    // the flag of its own key, not the whole array.
    EXPECT_EQ(keys.keys[200], 1);
}

// ---------------------------------------------------------------- start

class Q3E2004HostStart : public Game2004 {
protected:
    // Runs inside SetUp before the game is built, so the logo list and both films are in place
    // when the engine opens the installation.
    void prepare() override
    {
        quelvara_testing::write_file(data() / "loc" / "text" / "english" / "logos.txt", std::string("logo1.bik\r\nlogo2.bik\r\n"));
        // The logos are read from the language's own folder on the disc in the drive, not from the
        // plain bink folder that holds film.bik.
        auto const bink = films() / "loc" / "bink" / "english";
        std::filesystem::create_directories(bink);
        // At the default 25 frames a second, 2 frames last 0.08 s and the 3 of the next logo 0.12
        // s, which is 0.2 s in all.
        quelvara_testing::write_file(bink / "logo1.bik", game2004::make_film(64, 48, 2));
        quelvara_testing::write_file(bink / "logo2.bik", game2004::make_film(64, 48, 3));
    }

    // Steps until the mode leaves Video and no logo is left, at most `limit` steps.
    void play_logos(double& t, int limit = 200)
    {
        // Both conditions are needed, because the mode can be Idle while logos are still waiting,
        // as it is right after start_logos_2004. The limit ends the loop after 4 s of game time if
        // a film never finishes, and t is a reference so the caller's clock carries on.
        for (int i = 0; i < limit && (game().mode() == Mode::Video || game().logos_2004()); ++i)
            game().step(t += 0.02);
    }
};

TEST_F(Q3E2004HostStart, TheLogosPlayThenANewGameStarts)
{
    // Starting only queues the logos: the mode stays Idle, and the first film opens at the next
    // step.
    game().start_logos_2004();
    EXPECT_EQ(game().mode(), Mode::Idle);
    // Later than the 10.0 the fixture has already stepped to, so the game's clock runs forward.
    double t = 11.0;
    game().step(t);
    ASSERT_TRUE(game().bink_2004().playing);
    EXPECT_EQ(game().bink_2004().playing->film.name(), "logo1.bik");
    // The second logo follows the first.
    bool second = false;
    // Stops at the first step that shows logo2.bik, leaving that film running for play_logos to
    // finish.
    for (int i = 0; i < 200 && !second; ++i) {
        game().step(t += 0.02);
        second = game().bink_2004().playing && game().bink_2004().playing->film.name() == "logo2.bik";
    }
    EXPECT_TRUE(second);
    play_logos(t);
    // Without menu pages there is no start page: the new game's view shows.
    EXPECT_FALSE(game().logos_2004());
    EXPECT_FALSE(game().bink_2004().playing);
    EXPECT_EQ(game().mode(), Mode::Warp);
    EXPECT_TRUE(game().current_view());
}

TEST_F(Q3E2004HostStart, SkippingEachLogoEndsItAtOnce)
{
    game().start_logos_2004();
    double t = 11.0;
    int frames = 0;
    // The first pass finds no film, so it just steps and opens the first logo; later passes skip
    // whatever is playing before they step.
    for (; frames < 20 && game().mode() != Mode::Warp; ++frames) {
        if (game().bink_2004().playing)
            game().skip();
        game().step(t += 0.02);
    }
    EXPECT_EQ(game().mode(), Mode::Warp);
    // Unskipped, the two logos last 0.2 s, or 10 steps of 0.02 s, so reaching the new game in
    // fewer shows that the skips cut them short.
    EXPECT_LT(frames, 10);
}

// ---------------------------------------------------------------- music slider

struct SliderCase {
    std::int32_t value;
    // Rounding mode of the single-precision result: 0 rounds to nearest and 2 toward zero.
    std::uint8_t mode;
    float expected;
};

// One slider step is 100/15, which is 6.6666665 in single precision. Fifteen of them make
// 99.9999976, which lies between the neighbouring floats 99.9999924 and 100, so the rounding mode
// decides the answer.
TEST(Q3E2004HostMusicVolume, SliderValueAsTheMusicPlayerTakesIt)
{
    SliderCase const cases[] = {
        { 0, 0, 0.0f },
        { 3, 0, 20.0f },
        { 15, 0, 100.0f },             // 99.9999976... rounds up to 100
        { 15, 2, 99.99999237060547f }, // toward zero it stays under
        { 15, 1, 100.0f },
        { 1, 0, 6.6666665f },
        { -3, 0, -20.0f },
    };
    // Compared exactly, because the modes differ by a single float step that a tolerance would
    // hide.
    for (auto const& c : cases)
        EXPECT_EQ(menus2004::music_volume(c.value, c.mode), c.expected) << c.value << " mode " << int(c.mode);
}

TEST_F(Game2004, Q3E2004HostMusicSliderSetsTheVolumesAndTheConfiguration)
{
    // The second argument picks the slider: false moves the music volume, true the general one.
    game().music_volume_2004(6, false); // 40
    EXPECT_EQ(game().sound_2004().music.music(), 40.0f);
    EXPECT_EQ(game().startup().config.music_volume, 40);
    float const general = game().sound_2004().music.general();
    // The configuration keeps whole numbers while the player keeps floats, so the general volume
    // is converted before the comparison.
    EXPECT_EQ(game().startup().config.global_volume, quelvara_base::to_i32(general));
    // The master slider: the general volume, clamped to 99; the music volume stays.
    game().music_volume_2004(15, true);
    // 15 works out at 100 and is held at 99, in the player as well as in the configuration.
    EXPECT_EQ(game().sound_2004().music.general(), 99.0f);
    EXPECT_EQ(game().sound_2004().music.music(), 40.0f);
    EXPECT_EQ(game().startup().config.global_volume, 99);
    EXPECT_EQ(game().startup().config.music_volume, 40);
    game().music_volume_2004(9, true); // 60
    EXPECT_EQ(game().startup().config.global_volume, 60);
    // Beyond the slider's end the music volume is held at 99.
    game().music_volume_2004(20, false);
    // 20 steps would be about 133.
    EXPECT_EQ(game().startup().config.music_volume, 99);
}

// Sends the slider's move as a menu event instead of calling music_volume_2004, to check that the
// event is passed on: 3 steps give 20.
TEST_F(Game2004, Q3E2004HostMusicVolumeEventReachesTheMusicPlayer)
{
    game().menu_event(menu::ev::MusicVolume { 3, false });
    EXPECT_EQ(game().sound_2004().music.music(), 20.0f);
    EXPECT_EQ(game().startup().config.music_volume, 20);
}

// ---------------------------------------------------------------- configuration

TEST_F(Game2004, Q3E2004HostConfigurationIsWrittenInTheEditionsOwnFormat)
{
    game().set_full_screen_setting(true);
    auto const text = game().cfg_file_text();
    // A view into text, not a copy, so text has to stay alive and unchanged until the parse is
    // done.
    auto const bytes = std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size());
    // Reading the text back with the edition's own parser checks the format without fixing the
    // order or spacing of its lines.
    auto const back = quelvara3_data::tidefall2004_cfg::Config::parse(bytes);
    EXPECT_TRUE(back.warnings.empty()) << text;
    EXPECT_TRUE(back.to_q3().full_screen) << text;
    // Compared with the running game's values rather than constants, so the test holds whatever
    // the defaults are.
    EXPECT_EQ(back.to_q3().resolution, game().startup().config.resolution) << text;
    EXPECT_EQ(back.puzzles, game().startup().puzzles_2004) << text;
    EXPECT_NE(text.find("\r\n"), std::string::npos);
}

// ---------------------------------------------------------------- save list

class SavesHost final : public menu::Host {
public:
    // The transparent comparison lets contains and find take a string_view without building a
    // string.
    std::map<std::string, std::string, std::less<>> saves;
    int thumbnails = 0;

    bool exists(std::string_view name) override { return saves.contains(name); }
    std::optional<std::vector<std::uint8_t>> read(std::string_view name) override
    {
        auto const it = saves.find(name);
        // A save holding the text "unreadable" exists but fails to read, which separates a failed
        // read from a missing file.
        if (it == saves.end() || it->second == "unreadable")
            return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    }
    std::optional<std::vector<std::uint8_t>> thumbnail(std::int32_t, std::string_view) override
    {
        // Counts the requests, so the test can tell that the list never asks for one.
        ++thumbnails;
        return std::nullopt;
    }
};

TEST(Q3E2004HostSaveList, SavesNewestNumberFirstWithTheirDatesAndNoThumbnails)
{
    SavesHost host;
    host.saves["game4_1.sav"] = "DateAndTime = first\n";
    host.saves["game4_12.sav"] = "DateAndTime = twelfth\n";
    // 256 is the highest number the list looks for, so this save also checks the upper end of the
    // range.
    host.saves["game4_256.sav"] = "unreadable";
    host.saves["game3_2.sav"] = "DateAndTime = another slot\n";
    menu::Menus menus;
    menu::MenuInput input;
    // The input holds a plain pointer, so the host must outlive the list's building.
    input.host.host = &host;
    input.game_slot = 4;
    menu::Events events;
    menus.build_list_2004(input, events);
    EXPECT_EQ(menus.slot_count, 3u);
    // The list is always filled to 256 rows: slot_count tells how many are real saves, and the
    // first row after them holds dots.
    ASSERT_EQ(menus.slot_names.size(), 256u);
    EXPECT_EQ(menus.slot_names[0], "game4_256.sav");
    // A save that cannot be read keeps its row and gets an empty label.
    EXPECT_EQ(menus.slot_labels[0], "");
    EXPECT_EQ(menus.slot_names[1], "game4_12.sav");
    EXPECT_EQ(menus.slot_labels[1], menu::date_of(std::span(reinterpret_cast<std::uint8_t const*>(host.saves["game4_12.sav"].data()),
                                        host.saves["game4_12.sav"].size())));
    EXPECT_EQ(menus.slot_names[2], "game4_1.sav");
    EXPECT_EQ(menus.slot_names[3], "...");
    EXPECT_EQ(menus.slot_labels[3], "...");
    // Every number was asked about, and no thumbnail.
    EXPECT_EQ(events.size(), 256u);
    EXPECT_EQ(host.thumbnails, 0);
}

// ---------------------------------------------------------------- place sounds

TEST_F(Game2004, Q3E2004HostPlaceSoundsKeepTheirChannels)
{
    // A second game from the same files, stepped to the same time, has the same random sequence.
    // Drawing from it by hand counts how many numbers place_sounds took from the first.
    auto twin = core::Game::with_fixes(m_install.files(), core::kAllFixes);
    ASSERT_TRUE(twin);
    twin->step(10.0);
    for (core::Game* g : { &game(), &*twin }) {
        ASSERT_TRUE(g->load_wam("sonore.wam"));
        g->enter_view(1, float(std::numbers::pi / 2), 0.0f);
    }
    // One source more than the 12 channels, 3 to 14, that place sounds may use.
    ASSERT_EQ(game().views().place_sounds.size(), 13u);
    game().place_sounds();
    // Source i on channel 3 + i; the thirteenth has no channel and draws nothing.
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_TRUE(game().audio().is_playing(3 + k)) << k;
    EXPECT_FALSE(game().audio().is_playing(15));
    // Playing channels only follow the look: no draw from the seed.
    game().place_sounds();
    // Twelve draws for two calls of place_sounds: one for each source started by the first call
    // and none for the second.
    for (int n = 0; n < 12; ++n)
        twin->script_rand();
    // Both games draw once here, so they remain level for the second count below.
    EXPECT_EQ(game().script_rand(), twin->script_rand());
    // Ended, each starts again on its own channel.
    core::Audio audio = game().audio();
    std::vector<float> out(2 * 4096);
    // 4096 stereo frames at 22050 Hz are about 0.19 s, enough for the sources to end.
    audio.fill(out, 22050, 2);
    for (std::size_t k = 0; k < 12; ++k)
        ASSERT_FALSE(game().audio().is_playing(3 + k)) << k;
    game().place_sounds();
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_TRUE(game().audio().is_playing(3 + k)) << k;
    // Starting again draws again, one number for each of the 12 channels.
    for (int n = 0; n < 12; ++n)
        twin->script_rand();
    EXPECT_EQ(game().script_rand(), twin->script_rand());
}

} // namespace

} // namespace tidefall2004_host2004_test
