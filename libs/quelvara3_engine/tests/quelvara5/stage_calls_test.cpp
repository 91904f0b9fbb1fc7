// Game 5's stage: every script call and its effect on the stage, the sound
// effects (mixer gain, cutting, stopping, bad and unsafe files) and the
// calls the stage leaves to the game manager.
#include "stage_fixture.h"

#include "quelvara3_engine/core/audio.h"

#include "quelvara4_data/audio.h"
#include "quelvara_test_support/bink_films.h"

#include "quelvara_data/files.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quelvara5_stage_calls_test {

namespace {

using namespace quelvara3_engine::quelvara5_play;
using g5stage::logged;
using g5stage::playing_stage;
using quelvara3_engine::core::Audio;
using quelvara_base::log::Level;
namespace c = engine::calls;
namespace texts = quelvara3_engine::quelvara5_texts;
using Kind = engine::Answer::Kind;

// Counts by name alone, whatever the animation, since an ordinary and a persistent sprite can go
// by the same name. The cast turns count_if's signed result into the unsigned type the checks
// compare with.
std::size_t count_named(Stage const& stage, std::string_view name)
{
    return std::size_t(std::count_if(stage.sprites().begin(), stage.sprites().end(), [&](Sprite const& s) { return s.name == name; }));
}

// ---------------------------------------------------------------------------
// The call table

struct CallCase {
    // Names the case in failure messages, through SCOPED_TRACE.
    char const* what;
    // Brings the fresh stage into the state the call needs; "none" where the starting stage will
    // do.
    std::function<void(Stage&)> before;
    // A variant with one alternative for each kind of script call; its index feeds the coverage
    // check at the end of the test.
    engine::Call call;
    // Wait is expected where something lasting has begun: a film, a gradual turn of the camera or
    // a dialogue. Calls that finish at once, or fail to start anything, expect Nothing.
    Kind answer;
    // A function of its own, so a failed ASSERT inside it leaves only this check and the remaining
    // cases still run.
    std::function<void(Stage&)> check;
};

// Runs each row on a new stage: prepare, call, compare the answer's kind, then look at what the
// call changed. The last lines compare the kinds of call seen with the variant's size, so a kind
// added to engine::Call fails the test until it gets a row here.
TEST(Q5Calls, EveryCallReachesItsPartOfTheStage)
{
    auto none = [](Stage&) { };
    CallCase const cases[] = {
        { "full-screen film", none, c::VideoPlay { "f2", std::nullopt }, Kind::Wait,
            [](Stage& s) {
                // A full-screen film silences the music entirely, whereas the paper-back film in
                // the next case only lowers it.
                ASSERT_TRUE(s.film().film);
                EXPECT_TRUE(s.music().level.muted);
                EXPECT_FALSE(s.film().paper);
            } },
        { "paper-back film", none, c::VideoPlay { "f100", std::array<std::int32_t, 4> { 100, 200, 400, 800 } }, Kind::Wait,
            [](Stage& s) {
                ASSERT_TRUE(s.film().paper);
                // Each pair of the script's numbers is swapped on the way in: 100, 200 becomes
                // 200, 100 and 400, 800 becomes 800, 400. Passing the array straight through would
                // put the film in the wrong place and shape.
                EXPECT_EQ(s.film().paper_rect, (PictureRect { 200, 100, 800, 400 }));
                EXPECT_FALSE(s.music().level.muted);
                // The lowering is kept as a count, here one for the one film playing.
                EXPECT_EQ(s.music().level.ducks, 1u);
            } },
        { "missing film", none, c::VideoPlay { "nothing", std::nullopt }, Kind::Nothing,
            [](Stage& s) {
                EXPECT_FALSE(s.film().film);
                // The music has to be left alone when the film can't be opened, or it would stay
                // silent with no film to end the silence.
                EXPECT_FALSE(s.music().level.muted);
                EXPECT_EQ(s.warnings().back(), "datas/videos/nothing.bik: not found");
            } },
        { "address", none, c::AddressGo { "village", 1, engine::Fx::Centring }, Kind::Nothing,
            [](Stage& s) {
                EXPECT_TRUE(logged(s, Level::Info, "not ported yet: AddressGo { scene: \"village\", view: 1, fx: Centring }"));
                // The stage is still at view 0: the request for view 1 is written to the log and
                // moves nothing.
                EXPECT_EQ(s.address()->second, 0);
            } },
        { "sprite", none, c::SpritePlay { "guard", "Stand", engine::PlayType::Loop, 5 }, Kind::Nothing,
            [](Stage& s) {
                ASSERT_EQ(s.sprites().size(), 1u);
                EXPECT_EQ(s.sprites()[0].animation, "Stand");
                EXPECT_EQ(s.sprites()[0].mode, PlayMode::Loop);
                EXPECT_EQ(s.sprites()[0].priority, 5);
                // SpritePlay carries no frame range, so the last frame comes from the file:
                // "Stand" has 4 frames, 0 to 3.
                EXPECT_EQ(s.sprites()[0].last, 3u);
            } },
        { "sprite without a file", [](Stage& s) { s.call(c::SpritePlay { "guard", "Stand", engine::PlayType::Stay, 0 }); },
            c::SpritePlay { "guard", "dance", engine::PlayType::Stop, 0 }, Kind::Nothing,
            [](Stage& s) {
                // Sprites of that name are cleared before the new file is looked up, so a missing
                // file leaves no guard at all. A failed random change differs here and keeps the
                // old animation.
                EXPECT_TRUE(s.sprites().empty()); // the older one is gone as well
                EXPECT_EQ(s.warnings().back(), "datas/sprites3d/(village)_(000)_(guard)_(dance).spw: not found");
            } },
        { "rebound looping", none, c::SpritePlayRebound { "guard", "z1", true, 2, 3, 6 }, Kind::Nothing,
            [](Stage& s) {
                ASSERT_EQ(s.sprites().size(), 1u);
                EXPECT_EQ(s.sprites()[0].mode, PlayMode::ReboundLoop);
                // After the loop flag the call gives the priority first and then the range: 2,
                // then frames 3 to 6 of the ten in "z1".
                EXPECT_EQ(s.sprites()[0].first, 3u);
                EXPECT_EQ(s.sprites()[0].last, 6u);
                EXPECT_EQ(s.sprites()[0].priority, 2);
            } },
        { "rebound once", none, c::SpritePlayRebound { "guard", "Stand", false, 0, 0, 3 }, Kind::Nothing,
            [](Stage& s) {
                ASSERT_EQ(s.sprites().size(), 1u);
                // The same call with its loop flag false ends after one way there and back.
                EXPECT_EQ(s.sprites()[0].mode, PlayMode::Rebound);
            } },
        { "stop",
            [](Stage& s) {
                s.call(c::SpritePlay { "guard", "Stand", engine::PlayType::Loop, 0 });
                s.call(c::SpritePlay { "door", "open", engine::PlayType::Loop, 0 });
                // The randomization is set up as well, because stopping must drop it along with
                // the sprite.
                s.call(c::SpriteRandomize { "guard", 10, 10 });
            },
            c::SpriteStop { "guard" }, Kind::Nothing,
            [](Stage& s) {
                EXPECT_EQ(count_named(s, "guard"), 0u);
                // Only the named object is stopped; the door keeps playing.
                EXPECT_EQ(count_named(s, "door"), 1u);
                EXPECT_TRUE(s.randomized().empty());
            } },
        { "frame of another animation", [](Stage& s) { s.call(c::SpritePlay { "guard", "Stand", engine::PlayType::Loop, 0 }); },
            c::SpriteGetFrame { "guard", "Tick1" }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.warnings().back(), "Qvl_Sprite_GetFrame: no sprite guard Tick1"); } },
        { "randomize replaces", [](Stage& s) { s.call(c::SpriteRandomize { "guard", 10, 20 }); }, c::SpriteRandomize { "guard", 30, 40 },
            Kind::Nothing,
            [](Stage& s) {
                // One entry is kept per object: the second call overwrites 10 and 20 with 30 and
                // 40 and adds nothing.
                ASSERT_EQ(s.randomized().size(), 1u);
                EXPECT_EQ(s.randomized()[0].tick1, 30.0f);
                EXPECT_EQ(s.randomized()[0].tick2, 40.0f);
                EXPECT_FALSE(s.randomized()[0].suspended);
            } },
        { "priority", none, c::SpriteSetPriority { "guard", 3 }, Kind::Nothing,
            [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: SpriteSetPriority { object: \"guard\", priority: 3 }")); } },
        { "persistent twice", [](Stage& s) { s.call(c::PersistantSpritePlay { "guard", 4 }); }, c::PersistantSpritePlay { "guard", 4 },
            Kind::Nothing,
            [](Stage& s) {
                // The repeat counts as harmless, so it is logged at Info and not added to the
                // warnings.
                EXPECT_TRUE(logged(s, Level::Info, "persistent sprite guard already"));
                EXPECT_EQ(s.persistent().size(), 1u);
                ASSERT_EQ(s.sprites().size(), 1u);
                // The call names no animation; a persistent sprite plays "z1".
                EXPECT_EQ(s.sprites()[0].animation, "z1");
                EXPECT_TRUE(s.sprites()[0].persistent);
                EXPECT_EQ(s.sprites()[0].priority, 4);
            } },
        { "persistent stop of none", none, c::PersistantSpriteStop { "ghost" }, Kind::Nothing,
            [](Stage& s) {
                // Stopping an unknown name changes nothing and is logged at Info. The text is
                // compared in full, so its French wording is part of what the test holds fixed.
                EXPECT_TRUE(logged(s, Level::Info, "Qvl_PersistantSprite_Stop -> le sprite persistant ghost n'existe pas"));
            } },
        { "persistent stop", [](Stage& s) { s.call(c::PersistantSpritePlay { "guard", 0 }); }, c::PersistantSpriteStop { "guard" },
            Kind::Nothing,
            [](Stage& s) {
                // Both halves have to go: an entry left behind would make the next
                // PersistantSpritePlay for the guard do nothing.
                EXPECT_TRUE(s.persistent().empty());
                EXPECT_TRUE(s.sprites().empty());
            } },
        { "persistent stop all takes ordinary namesakes",
            [](Stage& s) {
                s.call(c::PersistantSpritePlay { "guard", 0 });
                // An ordinary sprite under the persistent one's name, with another animation.
                // Stopping goes by name, so this one is taken as well.
                s.call(c::SpritePlay { "guard", "Stand", engine::PlayType::Loop, 0 });
                s.call(c::SpritePlay { "door", "open", engine::PlayType::Loop, 0 });
            },
            c::PersistantSpriteStopAll {}, Kind::Nothing,
            [](Stage& s) {
                EXPECT_TRUE(s.persistent().empty());
                EXPECT_EQ(count_named(s, "guard"), 0u);
                EXPECT_EQ(count_named(s, "door"), 1u);
            } },
        { "yaw limit", none, c::CameraLimitYaw { engine::Limit { true, -30, 40 } }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.camera_state().yaw_limit, (engine::Limit { true, -30, 40 })); } },
        { "pitch limit", [](Stage& s) { s.call(c::CameraLimitPitch { engine::Limit { true, -5, 5 } }); },
            c::CameraLimitPitch { engine::Limit {} }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.camera_state().pitch_limit, engine::Limit {}); } },
        { "look at once", none, c::CameraLookAt { 10, 400, false }, Kind::Nothing,
            [](Stage& s) {
                EXPECT_EQ(s.camera_state().pitch, 10.0f);
                // The yaw is brought back into one full turn: 400 - 360 = 40. The pitch of 10 is
                // stored as given.
                EXPECT_EQ(s.camera_state().yaw, 40.0f);
                EXPECT_FALSE(s.camera_state().look_wait);
            } },
        { "look at in a turn", none, c::CameraLookAt { 10, 40, true }, Kind::Wait,
            [](Stage& s) {
                // With the last argument true the camera turns over time. The call only sets the
                // turn going and answers Wait; no time passes in this test, so the final angles
                // aren't checked.
                EXPECT_TRUE(s.camera_state().look_wait);
                EXPECT_EQ(s.camera_state().look_saved, 0u);
                EXPECT_EQ(s.camera_state().moving_type, 2u);
                EXPECT_TRUE(s.camera_state().turn.active);
            } },
        { "field of view in radians", none, c::CameraSetFov { 60, 0.5f }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.camera_state().fov, 0.5f); } },
        { "boat", none, c::CameraActivateFx { engine::CameraFx { true, 0, 0, 1 } }, Kind::Nothing,
            [](Stage& s) {
                // The boat effect sets two pieces of state, the sway and the parent's activity.
                // The next case checks that both are cleared again, since one left behind would
                // keep half of the effect.
                EXPECT_EQ(s.camera_state().sway, 1u);
                EXPECT_TRUE(s.camera_state().parent_active);
            } },
        { "no boat", [](Stage& s) { s.call(c::CameraActivateFx { engine::CameraFx { true, 0, 0, 1 } }); },
            c::CameraActivateFx { engine::CameraFx {} }, Kind::Nothing,
            [](Stage& s) {
                EXPECT_EQ(s.camera_state().sway, 0u);
                EXPECT_FALSE(s.camera_state().parent_active);
            } },
        { "dialogue", [](Stage& s) { s.call(c::SpritePlay { "guard", "Stand", engine::PlayType::Loop, 0 }); }, c::DialogPlay { 12 },
            Kind::Wait,
            [](Stage& s) {
                ASSERT_NE(s.dialog(), nullptr);
                // Starting the dialogue switches the guard's sprite from "Stand" to "facing",
                // which is why the case puts a guard on stage first.
                EXPECT_EQ(s.sprites()[0].animation, "facing");
            } },
        { "dialogue out of range", none, c::DialogPlay { -7 }, Kind::Nothing,
            [](Stage& s) {
                // An unknown number starts nothing, and the answer is Nothing because there is no
                // dialogue for the script to wait on.
                EXPECT_EQ(s.dialog(), nullptr);
                EXPECT_TRUE(logged(s, Level::Info, "LUA_Dialog_Play: no dialog -7"));
            } },
        { "music", none, c::MusicPlay { "plain", 2 }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.music().channels[2].name, "plain"); } },
        { "music channel 5", none, c::MusicPlay { "plain", 5 }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.warnings().back(), "music channel 5"); } },
        { "music channel -1", none, c::MusicPlay { "plain", -1 }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.warnings().back(), "music channel -1"); } },
        { "music stop", [](Stage& s) { s.call(c::MusicPlay { "plain", 1 }); }, c::MusicStop { 1, 0 }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.music().channels[1].name, ""); } },
        { "music stop out of range", [](Stage& s) { s.call(c::MusicPlay { "plain", 1 }); }, c::MusicStop { -1, 0 }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.music().channels[1].name, "plain"); } },
        { "music stop all with a fade",
            [](Stage& s) {
                // Channels 0 and 4 are the two ends of the valid range; the cases above show -1
                // and 5 refused with a warning.
                s.call(c::MusicPlay { "plain", 0 });
                s.call(c::MusicPlay { "loop", 4 });
            },
            c::MusicStopAll { 2 }, Kind::Nothing,
            [](Stage& s) {
                // With a fade time the channels are marked to fall and then stop. In the "music
                // stop" case the fade is 0 and the channel's name is empty right after the call.
                EXPECT_EQ(s.music().channels[0].fade, FadeState::FallingThenStop);
                EXPECT_EQ(s.music().channels[4].fade, FadeState::FallingThenStop);
            } },
        { "music fade", [](Stage& s) { s.call(c::MusicPlay { "plain", 3 }); }, c::MusicFade { 3, 0.25f, 2 }, Kind::Nothing,
            [](Stage& s) {
                // The target level and the duration are recorded on the channel when the call is
                // made; no time has to pass first.
                EXPECT_EQ(s.music().channels[3].fade_to, 0.25f);
                EXPECT_EQ(s.music().channels[3].fade_duration, 2.0f);
            } },
        { "sound", none, c::SoundPlay { "bell", "fx/bell.ogg", 1 }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.sound_path(), std::optional<std::string>("fx/bell.ogg")); } },
        { "sound stop of another case", [](Stage& s) { s.call(c::SoundPlay { "bell", "fx/bell.ogg", 1 }); },
            c::SoundStop { "Bell", "fx/Bell.ogg" }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.sound_path(), std::optional<std::string>("fx/bell.ogg")); } },
        { "sound stop", [](Stage& s) { s.call(c::SoundPlay { "bell", "fx/bell.ogg", 1 }); }, c::SoundStop { "bell", "fx/bell.ogg" },
            Kind::Nothing, [](Stage& s) { EXPECT_EQ(s.sound_path(), std::nullopt); } },
        { "timer", none, c::TimerCreate { "t", 1.5, -1 }, Kind::Nothing,
            [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: TimerCreate { name: \"t\", duration: 1.5, repeat: -1 }")); } },
        { "timer destroy", none, c::TimerDestroy { "t" }, Kind::Nothing,
            [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: TimerDestroy { name: \"t\" }")); } },
        { "timers cleared", none, c::TimerClearAll {}, Kind::Nothing,
            [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: TimerClearAll")); } },
        { "timer duration", none, c::TimerSetDuration { "t", 2 }, Kind::Nothing,
            [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: TimerSetDuration { name: \"t\", duration: 2 }")); } },
        { "chapter", none, c::InitChapter { 3 }, Kind::Nothing,
            [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: InitChapter { chapter: 3 }")); } },
        { "poker", none, c::PuzzlePokerStart {}, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.menu_requests(), (std::vector<MenuRequest> { { 12, "" } })); } },
        { "terminate without a menu", none, c::TerminateDialog {}, Kind::Nothing,
            [](Stage& s) { EXPECT_FALSE(s.subject_menu()); } },
        { "terminate the menu", [](Stage& s) { s.request(engine::requests::SubjectMenu { "guard" }); }, c::TerminateDialog {},
            Kind::Nothing, [](Stage& s) { EXPECT_EQ(s.subject_menu()->state, 4); } },
        { "examine", none, c::ExamineItem { "key" }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.menu_requests(), (std::vector<MenuRequest> { { 11, "key" } })); } },
        { "game over", none, c::GameOver { "drowned" }, Kind::Nothing,
            [](Stage& s) { EXPECT_EQ(s.menu_requests(), (std::vector<MenuRequest> { { 10, "drowned" } })); } },
        { "save", none, c::Save {}, Kind::Nothing, [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: Save")); } },
        { "load", none, c::Load {}, Kind::Nothing, [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: Load")); } },
        { "end", none, c::TerminateGame {}, Kind::Nothing,
            [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "not ported yet: TerminateGame")); } },
        { "print", none,
            c::Print { engine::Binding::PrintMessage, { engine::Value::num(42), engine::Value::str("a"), engine::Value::nil() } },
            Kind::Nothing, [](Stage& s) { EXPECT_TRUE(logged(s, Level::Info, "Qvl_PrintMessage: 42, \"a\", nil")); } },
    };
    std::vector<std::size_t> seen;
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets its own stage, so sprites, warnings and log lines of one can't satisfy
        // the checks of another.
        auto stage = playing_stage();
        k.before(*stage);
        auto const answer = stage->call(k.call);
        EXPECT_EQ(answer.kind, k.answer);
        k.check(*stage);
        // The index tells which kind of call this was. Several cases of one kind add the same
        // number, and the duplicates are removed below.
        seen.push_back(k.call.index());
    }
    // Every kind of call but the screen size (below) is in the table.
    std::sort(seen.begin(), seen.end());
    // unique drops only neighbouring duplicates, so it relies on the sort just before it.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    // The 1 taken off is DisplayGetScreenSize, which answers with numbers and is tested on its own
    // in the next test.
    EXPECT_EQ(seen.size(), std::variant_size_v<engine::Call> - 1);
}

TEST(Q5Calls, NumbersAnswered)
{
    auto stage = playing_stage();
    auto size = stage->call(c::DisplayGetScreenSize {});
    ASSERT_EQ(size.kind, Kind::Numbers);
    // The width comes first, then the height.
    EXPECT_EQ(size.numbers, (std::vector<double> { 1024, 576 }));
    stage->call(c::SpritePlay { "guard", "Stand", engine::PlayType::Stay, 0 });
    // 2.5/15 s is the middle of frame 2, away from the edges where rounding could give 1 or 3.
    stage->sprites_step(2.5 / 15.0);
    auto frame = stage->call(c::SpriteGetFrame { "guard", "Stand" });
    ASSERT_EQ(frame.kind, Kind::Numbers);
    // The answer is the frame showing now, counted from 0, and it travels as a double like the
    // other numbers given to scripts.
    EXPECT_EQ(frame.numbers, (std::vector<double> { 2 }));
}

// The requests queue up on the stage until someone takes them. The calls are made in the order 11,
// 12, 10 by request number, so a queue sorted by number would fail.
TEST(Q5Calls, MenuRequestsAreTakenOnceInOrder)
{
    auto stage = playing_stage();
    stage->call(c::ExamineItem { "key" });
    stage->call(c::PuzzlePokerStart {});
    stage->call(c::GameOver { "fell" });
    auto const taken = stage->take_menu_requests();
    EXPECT_EQ(taken, (std::vector<MenuRequest> { { MenuRequest::Examine, "key" }, { MenuRequest::Poker, "" }, { MenuRequest::GameOver, "fell" } }));
    // Taking empties the queue; otherwise the same menu would be asked for again the next time.
    EXPECT_TRUE(stage->take_menu_requests().empty());
}

// ---------------------------------------------------------------------------
// Sound effects

TEST(Q5CallsSound, PlaysOnTheEffectChannelAtTheVolumesProduct)
{
    auto stage = playing_stage(false);
    Audio audio;
    stage->set_audio(audio);
    stage->options().fx_vol = 0.5f;
    stage->options().master_vol = 0.75f;
    stage->call(c::SoundPlay { "bell", "fx/bell.ogg", 0.8f });
    ASSERT_TRUE(audio.is_playing(kSoundSlot));
    // Decoding the file here a second time gives the samples that the mixer's output is measured
    // against.
    auto const decoded = quelvara4_data::audio::decode_vorbis(quelvara_testing::read_file(g5world::generated().folder / "datas/sounds/fx/bell.ogg"));
    ASSERT_TRUE(decoded);
    // The loop below reads one sample per frame and expects it on both sides, which holds only for
    // a mono file.
    ASSERT_EQ(decoded->channels, 1);
    // Mixed at its own rate, each output value is a sample times the gain.
    float const gain = 0.8f * 0.5f * 0.75f;
    // Two interleaved values for each of 1000 frames, left and right.
    std::vector<float> out(2 * 1000);
    audio.fill(out, decoded->sample_rate, 2);
    for (std::size_t f = 0; f < 1000; ++f) {
        // A 16-bit sample is scaled to the range -1 to 1 and then by the gain of 0.8 * 0.5 * 0.75
        // = 0.3, so 16384 comes out as about 0.15. The comparison is exact, so the order of the
        // multiplications matters: another order could differ in the last bit.
        float const want = float(decoded->samples[f]) * (1.0f / 32768.0f) * gain;
        ASSERT_EQ(out[2 * f], want) << f;
        ASSERT_EQ(out[2 * f + 1], want) << f;
    }
    // It plays once: after its length the channel has nothing left.
    std::vector<float> rest(2 * decoded->samples.size());
    // The buffer has room for the whole effect although 1000 frames are already gone, so this call
    // runs past the end. A channel still repeating would go on playing.
    audio.fill(rest, decoded->sample_rate, 2);
    EXPECT_FALSE(audio.is_playing(kSoundSlot));
}

TEST(Q5CallsSound, ANewEffectCutsTheOldAndOnlyItsOwnPathStopsIt)
{
    auto stage = playing_stage(false);
    Audio audio;
    stage->set_audio(audio);
    stage->call(c::SoundPlay { "bell", "fx/bell.ogg", 1 });
    // 200 values at two per frame make 100 frames, and played() counts frames.
    std::vector<float> out(200);
    audio.fill(out, 22050, 2);
    EXPECT_EQ(audio.played(kSoundSlot), std::optional<std::uint64_t>(100));
    stage->call(c::SoundPlay { "chime", "fx/chime.ogg", 1 });
    // The count restarts at 0, which shows that the chime took the slot over from the bell.
    EXPECT_EQ(audio.played(kSoundSlot), std::optional<std::uint64_t>(0)); // a new channel
    EXPECT_EQ(stage->sound_path(), std::optional<std::string>("fx/chime.ogg"));
    // The bell was cut already, so its late stop must not silence the chime now in the slot. The
    // path decides, and it has to match exactly: the table has a stop with a capital B that leaves
    // the bell alone.
    stage->call(c::SoundStop { "bell", "fx/bell.ogg" });
    EXPECT_TRUE(audio.is_playing(kSoundSlot));
    stage->call(c::SoundStop { "chime", "fx/chime.ogg" });
    EXPECT_FALSE(audio.is_playing(kSoundSlot));
    EXPECT_FALSE(stage->sound_path());
}

TEST(Q5CallsSound, BadOrUnsafeFilesWarnAndPlayNothing)
{
    struct Case {
        char const* path;
        bool with_audio;
        char const* warning;          // the prefix of the last warning, or none
        // The path the stage remembers afterwards. It stays empty when the file can't be opened,
        // but is kept when the file was found and only its contents couldn't be played.
        std::optional<std::string> sound_path;
    };
    // "fx/../escape.ogg" would still end up inside the game folder, yet it is refused: a ".." in
    // the path is enough. Backslashes count as separators too. The broken file's warning is given
    // only up to the colon, since the rest is the decoder's own wording.
    Case const cases[] = {
        { "fx/none.ogg", true, "datas/sounds/fx/none.ogg: not found", std::nullopt },
        { "fx/../escape.ogg", true, "datas/sounds/fx/../escape.ogg: leaves the game folder", std::nullopt },
        { "../x", true, "datas/sounds/../x: leaves the game folder", std::nullopt },
        { "fx/..\\..\\..\\x.ogg", true, "datas/sounds/fx/..\\..\\..\\x.ogg: leaves the game folder", std::nullopt },
        { "fx/broken.ogg", true, "datas/sounds/fx/broken.ogg: ", "fx/broken.ogg" },
        { "fx/three.ogg", true, "datas/sounds/fx/three.ogg: 3 channels at 22050 Hz cannot be played", "fx/three.ogg" },
        // Without a mixer nothing is decoded, but the name is kept.
        { "fx/broken.ogg", false, nullptr, "fx/broken.ogg" },
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.path);
        auto stage = playing_stage(false);
        // Made in every case but handed to the stage only when the case asks for it, so the
        // silence check below can be the same for all.
        Audio audio;
        if (k.with_audio)
            stage->set_audio(audio);
        // Counted before the call, so the check further down sees exactly one new warning and not
        // one left from setting up the stage.
        std::size_t const before = stage->warnings().size();
        // A failed effect answers Nothing just as a good one does, so the script carries on either
        // way.
        EXPECT_EQ(stage->call(c::SoundPlay { "x", k.path, 1 }).kind, Kind::Nothing);
        EXPECT_FALSE(audio.is_playing(kSoundSlot));
        EXPECT_EQ(stage->sound_path(), k.sound_path);
        if (!k.warning) {
            EXPECT_EQ(stage->warnings().size(), before);
            continue;
        }
        ASSERT_EQ(stage->warnings().size(), before + 1);
        // Compares only as many characters as the expected prefix has. A shorter warning is no
        // trouble: substr returns what there is and the comparison fails.
        EXPECT_EQ(stage->warnings().back().substr(0, std::string_view(k.warning).size()), k.warning);
    }
}

TEST(Q5CallsSound, HoldingTheSoundForgetsTheEffect)
{
    auto stage = playing_stage(false);
    Audio audio;
    stage->set_audio(audio);
    stage->call(c::SoundPlay { "bell", "fx/bell.ogg", 1 });
    // Holding ends the effect for good instead of pausing it: the slot is emptied and the
    // remembered path is cleared with it. If the path stayed, the stage would name an effect that
    // no longer sounds.
    stage->hold_sound(true);
    EXPECT_FALSE(audio.is_playing(kSoundSlot));
    EXPECT_FALSE(stage->sound_path());
}

} // namespace

} // namespace quelvara5_stage_calls_test
