// Game 5's stage: the game manager's requests, the events it logs, the
// saves it answers and the order of the frame's start (film end, free look,
// the look-at wait, the dialogue, the film step).
#include "stage_fixture.h"

#include "quelvara3_engine/core/audio.h"

#include "quelvara_test_support/bink_films.h"

#include "quelvara_data/files.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quelvara5_stage_requests_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
using g5stage::logged;
using g5stage::playing_stage;
using quelvara3_engine::core::Audio;
using quelvara_base::log::Level;
namespace c = engine::calls;
namespace r = engine::requests;
namespace ev = engine::events;
namespace texts = quelvara3_engine::quelvara5_texts;

// Saves kept in memory, with the names removed.
class MemSaves final : public quelvara5_script::saves::SaveFiles {
public:
    // The transparent comparator lets read, remove and exists look up a string_view without
    // building a std::string first.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
    // Names in the order remove was called, including names that had no file, so a test can check
    // the exact calls and not just what is left.
    std::vector<std::string> removed;

    std::optional<std::vector<std::uint8_t>> read(std::string_view name) override
    {
        // An unknown name gives nullopt, while a save stored with no bytes gives an empty vector,
        // so the two stay apart.
        auto it = files.find(name);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    }
    bool write(std::string_view name, std::span<const std::uint8_t> bytes) override
    {
        // Indexing needs an owned std::string as the key. It also creates a missing entry, so the
        // same line serves a new save and the replacement of an old one.
        files[std::string(name)] = { bytes.begin(), bytes.end() };
        return true;
    }
    void remove(std::string_view name) override
    {
        // Recorded before the lookup, so asking to remove an absent name still leaves a trace.
        removed.emplace_back(name);
        if (auto it = files.find(name); it != files.end())
            files.erase(it);
    }
    bool exists(std::string_view name) override { return files.find(name) != files.end(); }
    std::optional<std::int64_t> modified(std::string_view) override { return std::nullopt; }
    bool copy(std::string_view, std::string_view) override { return false; }
};

// ---------------------------------------------------------------------------
// Requests

struct RequestCase {
    // One row of the request table: `before` prepares a fresh playing stage, `request` is then
    // sent and must return `answer`, and `check` looks at the stage afterwards. `what` names the
    // row in failure messages.
    char const* what;
    std::function<void(Stage&)> before;
    engine::Request request;
    bool answer;
    std::function<void(Stage&)> check;
};

// Runs the table one row at a time and then proves that it covers the whole engine::Request
// variant, so a request type added later fails here until it gets a row.
TEST(Q5Requests, EveryRequestHasItsEffect)
{
    auto none = [](Stage&) { };
    // Puts something into each part of the stage that `ended` inspects: sprites, film, sound,
    // music, inventory, subject menu, options and darkness. A part left untouched here would pass
    // the later check without proving anything.
    auto busy = [](Stage& s) {
        s.call(c::SpritePlay { "guard", "Stand", engine::PlayType::Loop, 0 });
        s.call(c::PersistantSpritePlay { "door", 0 });
        s.call(c::CameraLookAt { 12, 34, false });
        s.call(c::CameraSetFov { 60, 1.0f });
        s.call(c::MusicPlay { "plain", 0 });
        s.call(c::SoundPlay { "bell", "fx/bell.ogg", 1 });
        s.call(c::VideoPlay { "f100", std::array<std::int32_t, 4> { 0, 0, 100, 100 } });
        s.inventory_open(4, { "key" }, "");
        s.request(r::SubjectMenu { "guard" });
        auto& o = s.options();
        // Of the options set here, screen_size and graphic_quality must survive the end of a game;
        // the volumes, crosshair, mouse and subtitle settings must go back to their defaults.
        o.master_vol = o.music_vol = o.voice_vol = o.fx_vol = 0.25f;
        o.display_crosshair = false;
        o.invert_mouse = true;
        o.display_subtitle = true;
        o.screen_size = 1;
        o.graphic_quality = 0;
        s.set_darkness(0.5f);
    };
    // The state shared by GameEnded and GameReset after `busy`. The two rows differ only in the
    // menu request: GameEnded leaves exactly one, GameReset none.
    auto ended = [](Stage& s) {
        EXPECT_FALSE(s.address());
        EXPECT_TRUE(s.sprites().empty());
        EXPECT_TRUE(s.persistent().empty());
        EXPECT_FALSE(s.film().film);
        EXPECT_FALSE(s.inventory());
        EXPECT_FALSE(s.subject_menu());
        EXPECT_FALSE(s.sound_path());
        EXPECT_EQ(s.music().channels[0].name, "");
        EXPECT_EQ(s.music().level.ducks, 0u);
        EXPECT_EQ(s.darkness(), 0.0f);
        // The angles and field of view stay.
        EXPECT_EQ(s.camera_state().pitch, 12.0f);
        EXPECT_EQ(s.camera_state().yaw, 34.0f);
        EXPECT_EQ(s.camera_state().fov, 1.0f);
        // Starts from default options and copies in just the two values that outlive the game, so
        // comparing the whole struct also catches an option that was wrongly kept.
        MenuOptions want;
        want.screen_size = 1;
        want.graphic_quality = 0;
        EXPECT_EQ(s.options(), want);
    };
    RequestCase const cases[] = {
        { "view", none, r::LoadView { "village", 1 }, true, [](Stage& s) { EXPECT_EQ(s.address()->second, 1); } },
        { "view that does not load", none, r::LoadView { "village", 9 }, false,
            [](Stage& s) {
                // playing_stage had already loaded view 0, and the refused load must leave it in
                // place.
                EXPECT_EQ(s.address()->second, 0);
                EXPECT_EQ(s.warnings().back(), "view village 9: datas/scenes/village.wam: no view 9");
            } },
        { "zoom", none, r::TransitionFov { 0.75f, 0.5f }, true,
            [](Stage& s) {
                // Both values are in force as soon as the request returns; no frame has to run
                // first.
                EXPECT_EQ(s.camera_state().fov, 0.75f);
                EXPECT_EQ(s.darkness(), 0.5f);
            } },
        { "zoom ends", [](Stage& s) { s.request(r::TransitionFov { 0.75f, 0.5f }); }, r::TransitionEnd {}, true,
            [](Stage& s) {
                // The end of the transition lifts the darkness but leaves the field of view where
                // the zoom put it.
                EXPECT_EQ(s.camera_state().fov, 0.75f);
                EXPECT_EQ(s.darkness(), 0.0f);
            } },
        { "autosave without a store", none, r::DeleteAutosave {}, true, none },
        { "game ended", busy, r::GameEnded {}, true,
            [&](Stage& s) {
                ended(s);
                EXPECT_EQ(s.menu_requests(), (std::vector<MenuRequest> { { MenuRequest::GameEnded, "" } }));
            } },
        { "game reset", busy, r::GameReset {}, true,
            [&](Stage& s) {
                ended(s);
                EXPECT_TRUE(s.menu_requests().empty());
            } },
        { "subject menu replaced",
            [](Stage& s) {
                // Opens a first menu and moves its fields away from their starting values, so the
                // check can tell a fresh menu from the old one with a new character name.
                s.request(r::SubjectMenu { "guard" });
                s.subject_menu()->subjects = { { "boat", true } };
                s.subject_menu()->state = 2;
                s.subject_menu()->click = { 1, 2 };
                s.subject_menu()->close = true;
            },
            r::SubjectMenu { "ann" }, true,
            [](Stage& s) {
                ASSERT_TRUE(s.subject_menu());
                auto const& m = *s.subject_menu();
                EXPECT_EQ(m.character, "ann");
                EXPECT_TRUE(m.subjects.empty());
                EXPECT_TRUE(m.icons.empty());
                EXPECT_FALSE(m.bubble);
                // The click starts at the middle of the 1024 by 576 screen: 1024 / 2 = 512 and 576
                // / 2 = 288. The old { 1, 2 } must not carry over.
                EXPECT_EQ(m.click, (std::array<std::int32_t, 2> { 512, 288 }));
                EXPECT_FALSE(m.close);
                EXPECT_EQ(m.state, 0);
            } },
    };
    std::vector<std::size_t> seen;
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        // A new stage for each row keeps the rows independent of their order.
        auto stage = playing_stage();
        k.before(*stage);
        EXPECT_EQ(stage->request(k.request), k.answer);
        k.check(*stage);
        seen.push_back(k.request.index());
    }
    // std::unique drops only neighbouring duplicates, so the indices are sorted first. The eight
    // rows give seven distinct indices, because LoadView appears twice.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), std::variant_size_v<engine::Request>);
}

TEST(Q5Requests, TheEndOfAGameSilencesEveryChannelOfTheStage)
{
    // The film's own sound track as well: the stage drops the film, and
    // its queued sound must not play on after the game.
    auto files = g5stage::game_files();
    // Stores the bell under the film's name in the video sound folder, so that f100 has a sound
    // track and the film's slot is busy. This is why the test builds its own file tree before
    // making the stage.
    files->insert("datas/sounds/video/en/f100.ogg", *files->read("datas/sounds/fx/bell.ogg"));
    auto dialogs = texts::Dialogs::parse(*files->read(texts::dialogs_path("en")));
    ASSERT_TRUE(dialogs);
    for (bool ended : { true, false }) {
        SCOPED_TRACE(ended);
        Stage stage(files);
        // The test holds on to this Audio so it can ask which slots are playing; playing_stage
        // hands its stage a temporary one.
        Audio audio;
        stage.set_audio(audio);
        // Not moved from, since the second pass of the loop needs the same dialogues.
        stage.set_dialogs(*dialogs);
        ASSERT_TRUE(stage.load_view("village", 0));
        stage.call(c::MusicPlay { "plain", 0 });
        stage.call(c::MusicPlay { "loop", 4 });
        stage.music_update(0.1);
        stage.call(c::SoundPlay { "bell", "fx/bell.ogg", 1 });
        ASSERT_EQ(stage.call(c::DialogPlay { 12 }).kind, engine::Answer::Kind::Wait);
        stage.update_start(0.1, false);
        stage.update_start(0.1, false); // the guard's voice starts
        ASSERT_EQ(stage.call(c::VideoPlay { "f100", std::nullopt }).kind, engine::Answer::Kind::Wait);
        // Sound, voice, film track and music channels 0 and 4 must all be playing first, or the
        // silence checked below would prove nothing.
        for (std::size_t slot : { kSoundSlot, kVoiceSlot, kFilmSoundSlot, kMusicSlot, kMusicSlot + 4 })
            EXPECT_TRUE(audio.is_playing(slot)) << slot;
        EXPECT_TRUE(stage.request(ended ? engine::Request { r::GameEnded {} } : engine::Request { r::GameReset {} }));
        // Goes over the whole range of slots, not just the five started above.
        for (std::size_t slot = 0; slot < quelvara3_engine::core::kChannelSlots; ++slot)
            EXPECT_FALSE(audio.is_playing(slot)) << slot;
        EXPECT_EQ(stage.dialog(), nullptr);
        EXPECT_FALSE(stage.music().level.muted);
        EXPECT_EQ(stage.music().level.ducks, 0u);
        // Nothing of the old game waits any more.
        stage.update_start(0.1, false);
        // The dialogue and the film both answered Wait. If either still reported its end here, a
        // wait of the next game could finish too early.
        EXPECT_FALSE(stage.take_waited_done());
    }
}

TEST(Q5Requests, TheAutosaveIsDeletedFromTheStore)
{
    auto stage = playing_stage();
    auto saves = std::make_shared<MemSaves>();
    saves->files["autoslot"] = { 1, 2, 3 };
    saves->files["slot_1"] = { 4 };
    stage->set_saves(saves);
    EXPECT_TRUE(stage->request(r::DeleteAutosave {}));
    // The exact list shows one removal and no other name touched; slot_1 is there to catch a
    // deletion that reaches too far.
    EXPECT_EQ(saves->removed, (std::vector<std::string> { "autoslot" }));
    EXPECT_FALSE(saves->exists("autoslot"));
    EXPECT_TRUE(saves->exists("slot_1"));
}

TEST(Q5Requests, SavesGoThroughTheStoreOnly)
{
    auto stage = playing_stage();
    std::vector<std::uint8_t> const bytes { 'q', 'v', 'l' };
    // Without a store a write answers false and a read gives nothing; neither is an error that
    // stops the stage.
    EXPECT_FALSE(stage->write_save("slot_2", bytes));
    EXPECT_FALSE(stage->read_save("slot_2"));
    auto saves = std::make_shared<MemSaves>();
    stage->set_saves(saves);
    EXPECT_TRUE(stage->write_save("slot_2", bytes));
    EXPECT_EQ(stage->read_save("slot_2"), std::optional<std::vector<std::uint8_t>>(bytes));
    EXPECT_FALSE(stage->read_save("slot_3"));
}

TEST(Q5Requests, ZoomDarkensThePictureUntilItsEnd)
{
    auto stage = playing_stage();
    std::vector<std::uint32_t> plain(kWidth * kHeight), dark(kWidth * kHeight), after(kWidth * kHeight);
    stage->render_with(plain, false);
    // Passes the current field of view back in, so the picture keeps its geometry and only the
    // darkness differs. Otherwise the pixels could not be compared one to one.
    stage->request(r::TransitionFov { stage->camera_state().fov, 0.5f });
    stage->render_with(dark, false);
    stage->request(r::TransitionEnd {});
    stage->render_with(after, false);
    for (std::size_t i = 0; i < plain.size(); i += 101) {
        std::uint32_t const p = plain[i];
        // At darkness 0.5 each channel is multiplied by 129 and shifted right by 8, rounding down:
        // 200 becomes 25800 >> 8 = 100, and 255 becomes 128. The top byte of the result is zero.
        std::uint32_t const want = ((((p >> 16) & 0xFF) * 129 >> 8) << 16) | ((((p >> 8) & 0xFF) * 129 >> 8) << 8) | ((p & 0xFF) * 129 >> 8);
        ASSERT_EQ(dark[i], want) << i;
    }
    EXPECT_EQ(after, plain);
}

// ---------------------------------------------------------------------------
// Events

TEST(Q5Requests, EventsAreLoggedAtTheirLevels)
{
    auto stage = playing_stage();
    engine::Value const args[] = { engine::Value::num(1) };
    engine::ErrorSite const file { engine::ErrorSite::Kind::File, "datas/scripts/x.lua" };
    engine::ErrorSite const load { engine::ErrorSite::Kind::Load, "datas/scripts/y.lua" };
    engine::ErrorSite const snippet { engine::ErrorSite::Kind::String, "CLuaDatabaseManipulator" };
    std::string text = "kept?";
    // An event together with the line it must add to the log; nullopt means that it must add none.
    struct Case {
        engine::Event event;
        std::optional<LogLine> line;
    };
    // ScriptFailed appears three times to cover each kind of error site. The last row holds a byte
    // that is not valid UTF-8, which must be logged as the replacement character.
    Case const cases[] = {
        { ev::Resuming { "datas/scripts/x.lua" }, std::nullopt },
        { ev::Finished { "datas/scripts/x.lua" }, std::nullopt },
        { ev::CallTrace { args, engine::Binding::SpritePlay }, std::nullopt },
        { ev::ScriptMissing { "./datas/scripts/none.lua" }, LogLine { Level::Warn, "script missing: ./datas/scripts/none.lua" } },
        { ev::BindingMessage { engine::Binding::SoundPlay, "the volume must be at most 1" },
            LogLine { Level::Info, "Qvl_Sound_Play: the volume must be at most 1" } },
        { ev::ScriptFailed { file, "attempt to call a nil value" },
            LogLine { Level::Error, "Lua error in File(\"datas/scripts/x.lua\"): attempt to call a nil value" } },
        { ev::ScriptFailed { load, "syntax" }, LogLine { Level::Error, "Lua error in Load(\"datas/scripts/y.lua\"): syntax" } },
        { ev::ScriptFailed { snippet, "bad key" }, LogLine { Level::Error, "Lua error in String(\"CLuaDatabaseManipulator\"): bad key" } },
        { ev::Log { text }, LogLine { Level::Debug, "kept?" } },
        { ev::Log { "\xff bytes" }, LogLine { Level::Debug, "\xEF\xBF\xBD bytes" } },
    };
    std::vector<std::size_t> seen;
    for (auto const& k : cases) {
        // Counts are compared with the size before the event, since loading the stage may have
        // logged lines of its own.
        std::size_t const before = stage->logged().size();
        stage->event(k.event);
        seen.push_back(k.event.index());
        if (!k.line) {
            EXPECT_EQ(stage->logged().size(), before) << k.event.index();
            continue;
        }
        ASSERT_EQ(stage->logged().size(), before + 1) << k.line->text;
        EXPECT_EQ(stage->logged().back(), *k.line);
    }
    // The borrowed text was copied.
    text = "changed";
    // The event only borrowed `text`, so finding the old words after the string was overwritten
    // shows that the log owns its lines.
    EXPECT_TRUE(logged(*stage, Level::Debug, "kept?"));
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), std::variant_size_v<engine::Event>);
}

TEST(Q5Requests, TheLogKeepsOnlyTheLatestLines)
{
    auto stage = playing_stage();
    // Each event adds one line to both lists, and 1000 must exceed kKeptLines for the oldest to be
    // pushed out.
    for (int i = 0; i < 1000; ++i)
        stage->event(ev::ScriptMissing { fmt::format("s{}.lua", i) });
    EXPECT_EQ(stage->warnings().size(), Stage::kKeptLines);
    EXPECT_EQ(stage->logged().size(), Stage::kKeptLines);
    EXPECT_EQ(stage->warnings().back(), "script missing: s999.lua");
    // The lines run from s0 to s999, so with N kept the oldest is s(1000 - N); if N were 200, that
    // would be s800.
    EXPECT_EQ(stage->warnings().front(), fmt::format("script missing: s{}.lua", 1000 - Stage::kKeptLines));
}

// ---------------------------------------------------------------------------
// The frame

TEST(Q5Frame, ALookAtEndsItsWaitInTheFrameItsTurnCompletes)
{
    auto stage = playing_stage();
    ASSERT_EQ(stage->call(c::CameraLookAt { 10, 40, true }).kind, engine::Answer::Kind::Wait);
    // The turn lasts 0.75 s: five frames of 0.125 s, then the sixth ends it.
    for (int i = 0; i < 5; ++i) {
        // 0.125 has an exact binary form, so six steps add up to exactly 0.75 and the end cannot
        // slip a frame through rounding.
        stage->update_start(0.125, false);
        ASSERT_FALSE(stage->take_waited_done()) << i;
    }
    stage->update_start(0.125, false);
    EXPECT_TRUE(stage->take_waited_done());
    // Taking the flag clears it, so one finished wait is reported once.
    EXPECT_FALSE(stage->take_waited_done());
    EXPECT_EQ(stage->camera_state().moving_type, 0u);
    EXPECT_FALSE(stage->camera_state().look_wait);
    EXPECT_NEAR(stage->camera_state().pitch, 10.0f, 1e-3);
    EXPECT_NEAR(stage->camera_state().yaw, 40.0f, 1e-3);
    EXPECT_DOUBLE_EQ(stage->clock(), 0.75);
}

TEST(Q5Frame, AFilmEndsAtTheStartOfTheFrameAfterItsLastStep)
{
    // The original ends a film of two frames with the call's own step; the
    // mended stage shows frame 2 for its time (40 ms) first.
    struct Case {
        Fixes fixes;
        int frames; // frames of 1/64 s until the film has gone
    };
    // With Fixes {} and frames of 15.625 ms, the film clock reads 0 in the first frame. Frame 2 is
    // due at 40 ms and comes in the fourth (46.9 ms); its time is over at 80 ms, which the seventh
    // reaches (93.75 ms). The eighth frame then removes the film at its start.
    for (auto const k : { Case { Fixes::original(), 1 }, Case { Fixes {}, 8 } }) {
        SCOPED_TRACE(k.frames);
        auto stage = playing_stage();
        stage->set_fixes(k.fixes);
        ASSERT_EQ(stage->call(c::VideoPlay { "f2", std::nullopt }).kind, engine::Answer::Kind::Wait);
        int frames = 0;
        bool done = false;
        // The cap keeps a film that never ends from hanging the test; the frame count below then
        // fails instead.
        while (stage->film().film && frames < 100) {
            // The end of the wait must not be reported while the film is still there: both have to
            // happen in the same update_start.
            EXPECT_FALSE(done);
            stage->update_start(1.0 / 64.0, false);
            done = stage->take_waited_done();
            ++frames;
        }
        EXPECT_EQ(frames, k.frames);
        EXPECT_TRUE(done);
        EXPECT_FALSE(stage->music().level.muted);
        EXPECT_FALSE(stage->take_waited_done());
    }
}

TEST(Q5Frame, TheFilmClockStartsAtTheFirstFrameAfterTheCall)
{
    auto stage = playing_stage();
    stage->update_start(5.0, false); // time before the film does not count
    ASSERT_EQ(stage->call(c::VideoPlay { "f100", std::nullopt }).kind, engine::Answer::Kind::Wait);
    EXPECT_EQ(stage->film().next_frame, 2u); // frame 1 came with the call
    // At 25 frames a second frame 2 is due 40 ms after the clock's start,
    // which is the first frame after the call.
    stage->update_start(1.0 / 64.0, false);
    // This frame set the clock to zero, so its own 1/64 s is not counted. The next one reads 15.6
    // ms, and the step of 1/32 s brings it to 46.9 ms, past the 40 ms at which frame 2 is due.
    EXPECT_EQ(stage->film().next_frame, 2u);
    stage->update_start(1.0 / 64.0, false);
    EXPECT_EQ(stage->film().next_frame, 2u);
    stage->update_start(1.0 / 32.0, false);
    EXPECT_EQ(stage->film().next_frame, 3u);
    int frames = 0;
    while (stage->film().film && frames < 1000) {
        EXPECT_FALSE(stage->take_waited_done());
        stage->update_start(0.04, false);
        ++frames;
    }
    EXPECT_FALSE(stage->film().film);
    EXPECT_TRUE(stage->take_waited_done());
    // Frames 3 to 100 are 98 more, and each step of 0.04 s is the length of one film frame, so the
    // film cannot properly be over in fewer steps.
    EXPECT_GE(frames, 98);
}

TEST(Q5Frame, TheDialogueStepsInTheFrameAndItsEndIsAWaitDone)
{
    // Made without a mixer so that the test can give the stage an Audio it also fills itself.
    auto stage = playing_stage(false);
    Audio audio;
    stage->set_audio(audio);
    ASSERT_EQ(stage->call(c::DialogPlay { 12 }).kind, engine::Answer::Kind::Wait);
    int frames = 0;
    bool done = false;
    // The audio thread's share of each frame: 0.05 s at 22,050 Hz.
    std::vector<float> out(2 * 1103);
    // The limit of 2000 frames is 100 s of play, enough to turn a dialogue that never ends into a
    // failure and not a hang.
    while (!done && frames < 2000) {
        // No audio thread runs here, so the test draws the samples itself. 0.05 s at 22,050 Hz is
        // 1102.5 samples, rounded up to 1103, for each of two channels.
        audio.fill(out, 22050, 2);
        // The player's line has no voice and waits for a click.
        if (stage->dialog() && stage->dialog()->phase == DialogPhase::Unpictured)
            stage->dialog_click();
        stage->update_start(0.05, false);
        stage->sprites_step(0.05);
        done = stage->take_waited_done();
        ++frames;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(stage->dialog(), nullptr);
    // Twenty frames of 0.05 s make one second, so a dialogue that skipped the voice would finish
    // too soon and fail.
    EXPECT_GT(frames, 20); // the guard's voice lasts a second
}

TEST(Q5Frame, FreeLookAndALookAtAdvanceTheTurnTwice)
{
    auto once = playing_stage();
    auto twice = playing_stage();
    once->call(c::CameraLookAt { 0, 60, true });
    twice->call(c::CameraLookAt { 0, 60, true });
    once->update_start(0.1, false);
    once->update_start(0.1, false);
    // With free look on, one frame moves the turn once for the free look and once for the pending
    // look-at, so it must match two plain frames of the same 0.1 s. Both stages add the same
    // steps, which is why exact equality holds.
    twice->update_start(0.1, true);
    EXPECT_EQ(once->camera_state().yaw, twice->camera_state().yaw);
    EXPECT_EQ(once->camera_state().turn.moving_time, twice->camera_state().turn.moving_time);
}

TEST(Q5Frame, AFilmSkippedBeforeTheFrameIsAWaitDoneOfThatFrame)
{
    auto stage = playing_stage();
    ASSERT_EQ(stage->call(c::VideoPlay { "f100", std::nullopt }).kind, engine::Answer::Kind::Wait);
    stage->update_start(0.04, false);
    EXPECT_FALSE(stage->take_waited_done());
    // The film is ended between two frames. Its finished wait has to last until the next
    // update_start and be there to take after it, or the script waiting on the film would never go
    // on.
    stage->end_film(); // the player's skip key
    stage->update_start(0.04, false);
    EXPECT_TRUE(stage->take_waited_done());
    EXPECT_FALSE(stage->film().film);
}

} // namespace

} // namespace quelvara5_stage_requests_test
