// Dialogues: the script's errors, the lines and cameras a dialogue is built
// with, the sequencer's voices and lip time, the camera turns toward the hero
// and for "DS", and names from the data that would leave their folders.
#include "dialog_fixture.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"
#include "quelvara2_engine/dialog/dialog.h"
#include "quelvara2_engine/game_random.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <functional>

namespace dialog_dialog_test {

namespace {

namespace fx = dialog_fixture;
using namespace quelvara2_engine;
using namespace quelvara2_engine::dialog;

// The tests lean on these numbers: Moine's three focal values belong to stand 1, and his offset of
// 0.125 is added to the lip time. Heros, DS and Paul have no focal table. A head's scene is named
// from the mesh, an "s" and the stand, so Paul's stand 1 is pauls1.db.
constexpr char kInfo[] = "[Perso]Moine\n[Mesh]moine\n[Focale1] 60, 50, 40\n[Smooth]0.25\n[Offset]0.125\n[FinPerso]\n"
                         "[Perso]Heros\n[Mesh]heros\n[FinPerso]\n[Perso]DS\n[Mesh]ds\n[FinPerso]\n"
                         "[Perso]Paul\n[Mesh]paul\n[FinPerso]\n";

// A world "TI" (index 4) whose dial and com files hold `lines`: key,
// speaker and the command items.
struct World {
    // Kept as a plain map so that a test can replace or erase a file after construction. A change
    // counts for the calls of q2(), script() and build() that come after it.
    std::map<std::string, fx::Bytes> files;

    // Both lists get one line per entry in the same order, because the dialogue pairs them by
    // place. The comma is written just when there are items, so an empty string gives a bare
    // speaker. Moine has scenes for stands 1 and 5 with three cameras each, Paul one with a single
    // camera, and Heros and DS have none, which several tests depend on.
    explicit World(std::vector<std::array<std::string, 3>> const& lines, std::string const& info = kInfo)
    {
        std::string dial, com;
        for (auto const& [key, speaker, items] : lines) {
            dial += key + "\t" + speaker + "\ttext of " + key + "\r\n";
            com += key + "\t" + speaker + (items.empty() ? "" : "," + items) + "\r\n";
        }
        files["loc/dialTI.txt"] = fx::text(dial);
        files["scenar/comTI.txt"] = fx::text(com);
        files["scenar/infoTI.txt"] = fx::text(info);
        files["datas_q2/3d/dial/moines1.db"] = fx::head_scene(3);
        files["datas_q2/3d/dial/moines5.db"] = fx::head_scene(3);
        files["datas_q2/3d/dial/pauls1.db"] = fx::head_scene(1);
        files["datas_q2/3d/dial/face.tga"] = fx::tga(8, 8, 200);
    }

    Q2Files q2() const { return fx::files(files); }

    DialogScript script(std::uint8_t precision = 0) const
    {
        auto s = DialogScript::load(q2(), DialogWorld { "TI", 4 }, precision);
        EXPECT_TRUE(s) << (s ? "" : message(s.error()));
        return *s;
    }

    // The seed is passed by reference so that a test can tell from its final value how many
    // cameras were drawn. The script and the installation are made anew for each call, so two
    // builds share no script state.
    std::expected<Dialog, DialogError> build(std::uint32_t number, std::uint32_t& seed) const
    {
        return Dialog::initialise(number, script(), q2(), seed, 0);
    }
};

// ---- Errors ----

TEST(DialogScript, AMissingFileNamesIt)
{
    World w({ { "1_1", "Moine", "" } });
    for (std::string const path : { "loc/dialTI.txt", "scenar/comTI.txt", "scenar/infoTI.txt" }) {
        auto files = w.files;
        files.erase(path);
        auto s = DialogScript::load(fx::files(files), DialogWorld { "TI", 4 }, 0);
        ASSERT_FALSE(s) << path;
        // The message carries the file's name without its folder: "loc/dialTI.txt" gives
        // "dialTI.txt not found".
        EXPECT_EQ(message(s.error()), path.substr(path.find('/') + 1) + " not found");
    }
}

// Line numbers must start at 1 and have no gap: 1_4 fails after 1_2, and 2_2 fails as the first
// line of its dialogue. A refused item is quoted as written after the key of its line, while a
// number that no line carries has a message of its own.
TEST(Dialog, ScriptErrorsGiveTheirTexts)
{
    struct Case {
        std::vector<std::array<std::string, 3>> lines;
        std::uint32_t number;
        std::string text;
    };
    std::vector<Case> const cases = {
        { { { "1_1", "Moine", "" }, { "1_2", "Moine", "" }, { "1_4", "Moine", "" } }, 1, "dialog script error: dial 1: line 1_4 out of order" },
        { { { "1_1", "Moine", "humeur0" } }, 1, "dialog script error: dial 1: 1_1: humeur0" },
        { { { "1_1", "Moine", "humeur6" } }, 1, "dialog script error: dial 1: 1_1: humeur6" },
        { { { "1_1", "Moine", "stand9" } }, 1, "dialog script error: dial 1: 1_1: stand9" },
        { { { "1_1", "Moine", "camera0" } }, 1, "dialog script error: dial 1: 1_1: camera0" },
        { { { "1_1", "Nobody", "" } }, 1, "dialog script error: dial 1: 1_1: unknown speaker Nobody" },
        { { { "1_1", "Moine", "" } }, 7, "dialog 7 is in no line of the script" },
        { { { "2_2", "Moine", "" } }, 2, "dialog script error: dial 2: line 2_2 out of order" },
    };
    for (auto const& c : cases) {
        World w(c.lines);
        // The seed's value does not matter here, since the cases differ in their script lines and
        // not in a draw.
        std::uint32_t seed = 5;
        auto d = w.build(c.number, seed);
        ASSERT_FALSE(d) << c.text;
        EXPECT_EQ(message(d.error()), c.text);
    }
    // Keys of the two files that differ; a command line without a speaker.
    World differ({ { "1_1", "Moine", "" } });
    differ.files["scenar/comTI.txt"] = fx::text("1_9\tMoine\r\n");
    std::uint32_t seed = 0;
    EXPECT_EQ(message(differ.build(1, seed).error()), "dialog script error: dial 1: 1_1 and 1_9 differ");
    // This replaces the mismatched key of the step before. The speaker is the text before the
    // first comma, here empty, so the line fails before its humeur2 could matter.
    differ.files["scenar/comTI.txt"] = fx::text("1_1\t,humeur2\r\n");
    EXPECT_EQ(message(differ.build(1, seed).error()), "dialog script error: dial 1: 1_1: no speaker");
    // Without character records every line fails on its speaker.
    World nobody({ { "1_1", "Moine", "" } }, "");
    EXPECT_EQ(message(nobody.build(1, seed).error()), "dialog script error: dial 1: 1_1: unknown speaker Moine");
}

TEST(Dialog, OnlyTheFirstBlockOfADialogueIsTaken)
{
    // Dialogue 5 cuts dialogue 4 in two. Taking lines stops at 5_1, so 4_3 is left out without an
    // error although it would be the next number, and the malformed key at the end does no harm.
    World w({ { "4_1", "Moine", "voixoff" }, { "4_2", "Moine", "voixoff" }, { "5_1", "Moine", "voixoff" }, { "4_3", "Moine", "voixoff" },
        { "bad key", "Moine", "" } });
    std::uint32_t seed = 0;
    auto d = w.build(4, seed);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->lines().size(), 2u);
    EXPECT_EQ(d->lines()[1].key, "4_2");
    // Without a voice named in the items, the file name comes from the line's key.
    EXPECT_EQ(d->lines()[1].voice, "4_2.apc");
    EXPECT_EQ(d->lines()[1].kind, LineKind::VoiceOver);
    EXPECT_FALSE(d->lines()[1].head);
    EXPECT_FALSE(d->lines()[1].film);
    EXPECT_FALSE(d->running());
    EXPECT_TRUE(d->line_done());
    EXPECT_EQ(d->cinema_frames(), -1);
}

// ---- A list that lacks the lines asked for ----

// The subtitle and command lists pair their lines by place; a list cut just
// after a line's end reads as a shorter whole one. Asked for a dialogue
// whose line the other list still holds past its end, the shorter list's
// file is told once, and the dialogue is built as before without it; a
// dialogue both lists hold whole, or one neither holds, tells nothing.
TEST(DialogListsLacking, ALineTheOtherListHoldsIsToldAsTheShorterFile)
{
    std::vector<std::array<std::string, 3>> const lines = { { "1_1", "Moine", "voixoff" }, { "1_2", "Moine", "voixoff" },
        { "2_1", "Moine", "voixoff" }, { "2_2", "Moine", "voixoff" }, { "3_1", "Moine", "voixoff" } };
    // Builds the two lists from the same five lines but ends each after its own number of lines.
    // The cut falls behind a line's end, so neither file looks damaged by itself; just the
    // comparison with the other list shows it.
    auto lists = [&](std::size_t dial_lines, std::size_t com_lines) {
        World w(lines);
        std::string dial, com;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i < dial_lines)
                dial += lines[i][0] + "\tMoine\ttext of " + lines[i][0] + "\r\n";
            if (i < com_lines)
                com += lines[i][0] + "\tMoine,voixoff\r\n";
        }
        w.files["loc/dialTI.txt"] = fx::text(dial);
        w.files["scenar/comTI.txt"] = fx::text(com);
        return w;
    };
    struct Case {
        char const* label;
        std::size_t dial_lines;
        std::size_t com_lines;
        std::uint32_t number;
        std::size_t built;  // the dialogue's lines; 0: no dialogue
        char const* file;   // the file told; none: no notice
        char const* detail;
    } const cases[] = {
        { "both whole, the last dialogue", 5, 5, 3, 1, nullptr, "" },
        { "both whole, a dialogue of neither", 5, 5, 4, 0, nullptr, "" },
        { "subtitles cut, a dialogue before the cut", 3, 5, 1, 2, nullptr, "" },
        { "subtitles cut, a dialogue of neither", 3, 5, 4, 0, nullptr, "" },
        { "subtitles cut inside the dialogue", 3, 5, 2, 1, "loc\\dialTI.txt",
            "it has no line 2_2, which scenar\\comTI.txt gives, and may be cut short; dialogue 2 stops before that line" },
        { "subtitles cut before the last dialogue", 4, 5, 3, 0, "loc\\dialTI.txt",
            "it has no line 3_1, which scenar\\comTI.txt gives, and may be cut short; dialogue 3 is not played" },
        { "commands cut before the last dialogue", 5, 4, 3, 0, "scenar\\comTI.txt",
            "it has no line 3_1, which loc\\dialTI.txt gives, and may be cut short; dialogue 3 is not played" },
        { "commands cut, two dialogues past the cut", 5, 2, 3, 0, "scenar\\comTI.txt",
            "it has no line 3_1, which loc\\dialTI.txt gives, and may be cut short; dialogue 3 is not played" },
    };
    // Notices are kept outside the dialogue, so one left over from an earlier test would be taken
    // for this one's.
    quelvara_base::clear_notices();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto const w = lists(c.dial_lines, c.com_lines);
        std::uint32_t seed = 0;
        std::optional<std::expected<Dialog, DialogError>> built;
        quelvara_testing::warnings_while([&] { built = w.build(c.number, seed); });
        ASSERT_EQ(built->has_value(), c.built != 0);
        if (*built)
            EXPECT_EQ((*built)->lines().size(), c.built);
        else
            EXPECT_EQ((*built).error(), (DialogError { DialogErrorKind::NoLines, {}, c.number }));
        // Taking the notice removes it, so the check after it shows that there was no second one.
        auto const notice = quelvara_base::take_notice();
        EXPECT_FALSE(quelvara_base::notice_waiting());
        ASSERT_EQ(notice.has_value(), c.file != nullptr);
        if (notice) {
            EXPECT_EQ(notice->file, c.file);
            EXPECT_EQ(notice->trouble, quelvara_base::Trouble::NotValid);
            EXPECT_EQ(notice->detail, c.detail);
        }
        // Asked again, the file is not told a second time.
        quelvara_testing::warnings_while([&] { built = w.build(c.number, seed); });
        // The second build runs before the notices are cleared, which is what tests that a file is
        // told once. The clearing that follows must stay at the end of the loop, because the next
        // case may name the same file and expects to be told again.
        EXPECT_FALSE(quelvara_base::take_notice());
        quelvara_base::clear_notices();
    }
}

// ---- Cameras ----

std::int32_t expected_draw(std::uint32_t seed, std::size_t n, std::uint8_t precision)
{
    // The products and the difference are formed in the precision mode under test, since rounding
    // could move a value across a whole number and so pick another camera.
    camera::Fpu const f(precision);
    double const r = next_random(seed);
    // Scales the random number to the camera count and cuts off the fraction. For r = 16384 and n
    // = 3 it is 16384 * 32769 / 1073741824 = 0.500015, times 2.9 = 1.45, so camera 1. The minimum
    // below keeps the result at n - 1 or less.
    double const v = f.mul(f.mul(r, 32769.0 / 1073741824.0), f.sub(double(n), 0.1));
    return std::min(static_cast<std::int32_t>(v), std::int32_t(n) - 1);
}

TEST(Dialog, CamerasAreReusedForTheSameSpeakerAndDrawnForANewOne)
{
    // Script cameras count from 1 and the built ones from 0, so camera2 is stored as 1, while the
    // film's name keeps the script's number: moines1c2. A line without a camera item takes over
    // the camera of the line before if the speaker is the same, and otherwise draws one.
    World w({ { "1_1", "Moine", "camera2" }, { "1_2", "Moine", "" }, { "1_3", "Paul", "" }, { "1_4", "Moine", "" },
        { "1_5", "Moine", "stand5" }, { "1_6", "Moine", "camera3" } });
    for (std::uint32_t start : { 0u, 1u, 77u, 123456789u, 0xFFFFFFFFu }) {
        std::uint32_t seed = start;
        auto d = w.build(1, seed);
        ASSERT_TRUE(d);
        auto const& l = d->lines();
        EXPECT_EQ(l[0].camera, 1);
        EXPECT_EQ(l[0].film, "dial/moines1c2.hnm");
        EXPECT_EQ(l[1].camera, 1) << "the same speaker keeps the camera";
        // Paul's head has one camera: the draw always gives 0.
        std::uint32_t expected_seed = start;
        EXPECT_EQ(l[2].camera, 0);
        EXPECT_EQ(l[2].film, "dial/pauls1c1.hnm");
        // Paul's draw can give just one result but still uses up a random number. expected_draw
        // works on a copy of the seed, so the seed has to be moved on separately here and after
        // the monk's draw.
        next_random(expected_seed);
        // Back to the monk after Paul: a new draw among his three cameras.
        EXPECT_EQ(l[3].camera, expected_draw(expected_seed, 3, 0)) << start;
        next_random(expected_seed);
        // Stand 5 of the same speaker keeps the camera of the line before.
        EXPECT_EQ(l[4].camera, l[3].camera);
        EXPECT_EQ(l[4].head, 4u);
        EXPECT_EQ(l[5].camera, 2);
        EXPECT_EQ(seed, expected_seed) << "two draws advance the seed twice";
    }
}

TEST(Dialog, TheRandomCameraFollowsThePrecisionMode)
{
    // Some starts have the top bit set, to catch a seed handled as a signed number. Each result
    // must match the formula and also lie from 0 to n - 1, as it is used as an index.
    for (std::uint8_t precision : { 0, 1, 2 })
        for (std::size_t n : { 1u, 2u, 3u, 7u })
            for (std::uint32_t start : { 0u, 9u, 0x80000000u, 0xDEADBEEFu }) {
                std::uint32_t seed = start;
                std::int32_t const got = random_camera(seed, n, precision);
                EXPECT_EQ(got, expected_draw(start, n, precision));
                EXPECT_GE(got, 0);
                EXPECT_LT(got, std::int32_t(n));
                if (n == 1) {
                    EXPECT_EQ(got, 0);
                }
            }
}

TEST(Dialog, AStandWithoutHeadGetsCameraZero)
{
    // Heros has no scene for either stand, so there are no cameras to draw from: the line gets 0
    // and the seed stays at 42. The dialogue is still built, its film name is still formed, and
    // each missing stand is logged.
    World w({ { "1_1", "Heros", "" }, { "1_2", "Heros", "stand3" } });
    std::uint32_t seed = 42;
    std::string log;
    std::expected<Dialog, DialogError> d = std::unexpected(DialogError {});
    log = quelvara_testing::warnings_while([&] { d = w.build(1, seed); });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lines()[0].camera, 0);
    EXPECT_EQ(d->lines()[0].film, "dial/heross1c1.hnm");
    EXPECT_EQ(seed, 42u);
    EXPECT_NE(log.find("bool dlg_Perso::AddAnime(const long p_lStand) ERREUR: impossible de trouver le fichier heross1.db."), std::string::npos);
    EXPECT_NE(log.find("heross3.db"), std::string::npos);
}

TEST(Dialog, NamesThatLeaveTheirFoldersAreNotRead)
{
    struct Case {
        char const* what;
        std::string mesh;
        std::string texture;
    };
    Case const cases[] = {
        { "scene of a mesh name with ..", "../moine", "face.tga" },
        { "texture named with ..", "moine", "..\\face.tga" },
    };
    for (auto const& c : cases) {
        World w({ { "1_1", "Moine", "" } }, "[Perso]Moine\n[Mesh]" + c.mesh + "\n[FinPerso]\n");
        auto scene = quelvara_test_support::head_scene::game2_head();
        scene.materials[0].texture = c.texture;
        // The scene and the texture are stored under the very paths their names spell, so the test
        // does not rest on the files being absent. In the second case the mesh name is plain, yet
        // the texture's name alone makes the whole head fail to load.
        w.files["datas_q2/3d/dial/" + c.mesh + "s1.db"] = scene.bytes();
        w.files["datas_q2/3d/" + c.texture] = fx::tga(8, 8, 1);
        std::string log = quelvara_testing::warnings_while([&] {
            auto head = load_head(w.q2(), c.mesh, 0, 0);
            EXPECT_FALSE(head) << c.what;
        });
        EXPECT_NE(log.find("a name that leaves its folder, not read"), std::string::npos) << c.what << log;
    }
    // A film named through a mesh name with "..".
    World w({ { "1_1", "Moine", "camera1" } }, "[Perso]Moine\n[Mesh]../../x\n[FinPerso]\n");
    // Building the dialogue accepts the name and stores it as it is. It is refused when the
    // sequencer opens the film, after which the line goes on without one.
    w.files["datas_q2/hnm/dial/../../xs1c1.hnm"] = fx::film(16, 8, { { 0, {} }, { 0, {} } });
    std::uint32_t seed = 0;
    auto d = w.build(1, seed);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lines()[0].film, "dial/../../xs1c1.hnm");
    sound::Voices voices;
    camera::Camera cam(0, 640, 480);
    auto files = w.q2();
    SequencerContext ctx { files, cam, voices, 0.0 };
    std::string log = quelvara_testing::warnings_while([&] { d->sequencer(ctx); });
    EXPECT_FALSE(d->film());
    EXPECT_NE(log.find("a name that leaves its folder, not read"), std::string::npos) << log;
    EXPECT_NE(log.find("void HnmStream::Open(string) ERROR: dial/../../xs1c1.hnm not found"), std::string::npos) << log;
}

// ---- The sequencer ----

struct Running {
    // Must stay ahead of files and dialog: members are initialised in the order they are declared,
    // and both are made from the world.
    World world;
    Q2Files files;
    Dialog dialog;
    sound::Voices voices;
    camera::Camera camera { 0, 640, 480 };
    std::uint32_t seed = 3;

    Running(World w, std::uint32_t number = 1)
        : world(std::move(w))
        , files(world.q2())
        , dialog(*world.build(number, seed))
    {
    }

    // One step's context at the given clock, in seconds. The default volume of 127 and scale of
    // 256 give full loudness, an attenuation of 0.
    SequencerContext at(double clock, std::int32_t volume = 127, std::int32_t scale = 256)
    {
        return SequencerContext { files, camera, voices, clock, 640, 480, volume, scale };
    }
};

TEST(DialogSequencer, AVoiceEndsTheLineAtItsLengthWithoutOutput)
{
    struct Case {
        char const* name;
        fx::Bytes voice;
        double seconds;
    };
    // A voice's length is its sample count divided by its rate: 44100 / 22050 = 2 seconds. For
    // stereo the count is in frames, so two channels do not double the time. The empty voice ends
    // at the moment it starts.
    Case const cases[] = {
        { "44,100 samples at 22,050 Hz", fx::voice(44100), 2.0 },
        { "44,100 frames of stereo at 22,050 Hz", fx::voice(44100, 22050, true), 2.0 },
        { "44,100 samples at 44,100 Hz", fx::voice(44100, 44100), 1.0 },
        { "an empty voice", fx::voice(0), 0.0 },
    };
    for (auto const& c : cases) {
        World w({ { "1_1", "Moine", "voixoff" }, { "1_2", "Moine", "voixoff" } });
        w.files["datas_q2/apc/dial/1_1.apc"] = c.voice;
        Running r(w);
        // A start other than 0 shows that the length is measured from the voice's start and not
        // from the clock's zero.
        double const start = 0.5;
        ASSERT_TRUE(r.dialog.sequencer(r.at(start)));
        EXPECT_EQ(r.dialog.line_index(), 0u);
        EXPECT_TRUE(r.dialog.has_voice()) << c.name;
        EXPECT_DOUBLE_EQ(r.dialog.voice_start(), start);
        // An empty voice has no moment before its end, so there is nothing to check here.
        if (c.seconds > 0) {
            r.dialog.sequencer(r.at(start + c.seconds - 0.001));
            EXPECT_FALSE(r.dialog.line_done()) << c.name;
        }
        r.dialog.sequencer(r.at(start + c.seconds));
        EXPECT_TRUE(r.dialog.line_done()) << c.name;
        EXPECT_EQ(r.dialog.line_index(), 0u) << "the next line starts at the next step";
        r.dialog.sequencer(r.at(start + c.seconds + 1.0 / 15));
        EXPECT_EQ(r.dialog.line_index(), 1u) << c.name;
        EXPECT_FALSE(r.dialog.has_voice()) << "line 1_2 has no voice file";
    }
}

TEST(DialogSequencer, WithAnOutputAPlayingVoiceEndsOneSecondLateAtMost)
{
    // The voice lasts 44100 / 22050 = 2 seconds. While the output still reports it as playing, the
    // line gets one more second: it is open at 2.9 and done at 3.0, so a stuck output cannot hold
    // up the dialogue.
    World w({ { "1_1", "Moine", "voixoff" }, { "1_2", "Moine", "voixoff" } });
    w.files["datas_q2/apc/dial/1_1.apc"] = fx::voice(44100);
    Running r(w);
    r.voices.attach_output();
    r.dialog.sequencer(r.at(0.0));
    ASSERT_TRUE(r.voices.is_playing(kDialogVoice));
    r.dialog.sequencer(r.at(2.9));
    EXPECT_FALSE(r.dialog.line_done()) << "the output still plays it";
    r.dialog.sequencer(r.at(3.0));
    EXPECT_TRUE(r.dialog.line_done());
    // Once the output has played it out the line ends at its length.
    Running s(w);
    s.voices.attach_output();
    s.dialog.sequencer(s.at(0.0));
    // Stopping the voice stands in for an output that has finished with it. At 0.5 the line is
    // done, although the voice's own length is 2 seconds.
    s.voices.stop(kDialogVoice);
    s.dialog.sequencer(s.at(0.5));
    EXPECT_TRUE(s.dialog.line_done());
}

TEST(DialogSequencer, TheVoicePlaysAtThePlayersVolume)
{
    struct Case {
        std::int32_t volume, scale, attenuation;
    };
    // Volume and scale combine to 127 * 128 / 256 = 63.5, cut to entry 63 of the table. A negative
    // volume counts as silence, like 0.
    Case const cases[] = { { 127, 256, 0 }, { 0, 256, -10000 }, { 127, 128, sound::attenuation_table()[63] }, { -3, 256, -10000 } };
    for (auto const& c : cases) {
        World w({ { "1_1", "Moine", "voixoff" } });
        w.files["datas_q2/apc/dial/1_1.apc"] = fx::voice(100);
        Running r(w);
        r.dialog.sequencer(r.at(0.0, c.volume, c.scale));
        // A missing voice becomes an empty optional, so the comparison fails instead of reading
        // through a null pointer.
        auto got = r.voices.with_mixer([](sound::Mixer& m) { return m.voice(kDialogVoice) ? std::optional(m.voice(kDialogVoice)->attenuation) : std::nullopt; });
        EXPECT_EQ(got, c.attenuation) << c.volume << " " << c.scale;
    }
}

TEST(DialogSequencer, NoLipTimeBeforeTheVoice)
{
    World w({ { "1_1", "Moine", "" }, { "1_2", "Moine", "" } });
    w.files["datas_q2/apc/dial/1_1.apc"] = fx::voice(22050);
    Running r(w);
    EXPECT_EQ(r.dialog.lip_time(5.0), std::nullopt) << "no line yet";
    EXPECT_FALSE(r.dialog.has_lipsync());
    r.dialog.sequencer(r.at(1.0));
    EXPECT_TRUE(r.dialog.has_lipsync());
    // The voice started at 1.0, so at 1.5 half a second has passed; Moine's offset of 0.125 is
    // added, giving 0.625.
    EXPECT_EQ(r.dialog.lip_time(1.5), 0.125f + 0.5f);
    // Mode 2 forms the time toward zero.
    r.camera.fpu = 2;
    // lip_time gets just a clock, so the dialogue has to learn the new mode from the camera in
    // this step. The expected value narrows after the subtraction and again after the addition;
    // leaving out either one could change the last bit.
    r.dialog.sequencer(r.at(1.1));
    EXPECT_EQ(r.dialog.lip_time(1.1 + 1.0 / 3), camera::Fpu(2).narrow(camera::Fpu(2).add(0.125f, camera::Fpu(2).narrow(camera::Fpu(2).sub(1.1 + 1.0 / 3, 1.0)))));
    // The next line has no voice: no lip time, the mouth moves idly.
    r.dialog.set_skip(true);
    r.dialog.tick(r.at(1.2));
    EXPECT_EQ(r.dialog.line_index(), 1u);
    EXPECT_EQ(r.dialog.lip_time(1.3), std::nullopt);
    std::uint32_t seed = 1;
    // There is nothing to compare; the call shows that the mouth can be updated on a line without
    // a voice.
    r.dialog.update_mouth(seed, 1.3);
}

TEST(DialogSequencer, AClickSkipsTheLineAndTheLastEndsTheDialogue)
{
    World w({ { "1_1", "Moine", "voixoff" }, { "1_2", "Moine", "voixoff" } });
    Running r(w);
    EXPECT_TRUE(r.dialog.tick(r.at(0.0)));
    // With no voice file there is no length that could end the line, so ten seconds later it is
    // still the same one.
    EXPECT_TRUE(r.dialog.tick(r.at(10.0))) << "a line without voice waits";
    EXPECT_EQ(r.dialog.line_index(), 0u);
    r.dialog.set_skip(true);
    EXPECT_TRUE(r.dialog.tick(r.at(10.1)));
    EXPECT_EQ(r.dialog.line_index(), 1u);
    // The tick uses up the skip. If it stayed set, the following line would be skipped as well.
    EXPECT_FALSE(r.dialog.skip());
    r.dialog.set_skip(true);
    EXPECT_FALSE(r.dialog.tick(r.at(10.2)));
    EXPECT_FALSE(r.dialog.running());
}

TEST(DialogSequencer, CinemaLinesLastTheirFrames)
{
    World w({ { "2_1", "Moine", "from10,to20,cinema" }, { "2_2", "Moine", "from20,to22,cinema" } });
    Running r(w, 2);
    int steps_on_first = 0;
    for (int i = 0; i < 40 && r.dialog.line_index() == 0; ++i, ++steps_on_first)
        r.dialog.sequencer(r.at(i / 15.0));
    // cinema_frames counts from -1: it passes 20 on the 22nd step of the line.
    EXPECT_EQ(steps_on_first, 23);
    EXPECT_EQ(r.dialog.line_index(), 1u);
    EXPECT_EQ(r.dialog.cinema_frames(), 21) << "the count goes on across lines";
}

// The camera's turns, mirrored on a second camera.
TEST(DialogSequencer, TheCameraTurnsTowardTheHeroAndTiltsForDS)
{
    // The list walks through the changes of speaker: voice-over lines before any arranged one, the
    // hero twice in a row, the way back from him, and "DS" before and after a normal speaker. Its
    // order matters, because each move depends on who spoke before.
    World w({ { "1_1", "Moine", "voixoff" }, { "1_2", "Heros", "voixoff" }, { "1_3", "Heros", "stand1" }, { "1_4", "Heros", "stand1" },
        { "1_5", "Moine", "stand2" }, { "1_6", "DS", "stand1" }, { "1_7", "Moine", "stand2" }, { "1_8", "Heros", "stand2" },
        { "1_9", "Paul", "voixoff0" }, { "1_10", "DS", "stand3" } });
    Running r(w);
    // The opening pitch is not used when it is set. It waits for the first arranged line, 1_3,
    // since the two voice-overs before it leave the camera alone.
    r.dialog.set_open_pitch(0.25f);
    // The mirror gets the same turns in the same order, so the orientations can be compared for
    // exact equality. Pitch and yaw do not commute, which is why 1_3 tilts first and turns second.
    camera::Camera mirror = r.camera;
    auto turn = [&] { mirror.yaw(camera::kPi32); };
    auto tilt = [&](float a) { mirror.pitch(a); };
    // What each step does to the camera, after it starts the line.
    std::vector<std::function<void()>> const expected = {
        [] {},                                                    // 1_1 voice-over: no move
        [] {},                                                    // 1_2 voice-over: no move
        [&] { tilt(0.25f); turn(); },                             // 1_3 the hero: first arranged line, then the turn
        [] {},                                                    // 1_4 the hero again: no second turn
        [&] { turn(); },                                          // 1_5 back from the hero
        [&] { tilt(kSpeakerTilt); },                              // 1_6 "DS"
        [&] { tilt(-kSpeakerTilt); },                             // 1_7 back from "DS"
        [&] { turn(); },                                          // 1_8 the hero
        [&] { turn(); },                                          // 1_9 a third speaker's voixoff0 turns back
        [&] { tilt(kSpeakerTilt); },                              // 1_10 "DS"
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The first line starts by itself; from then on a skip is needed, because no line here has
        // a voice that could end it.
        r.dialog.set_skip(i > 0);
        ASSERT_TRUE(r.dialog.tick(r.at(double(i))));
        ASSERT_EQ(r.dialog.line_index(), i);
        expected[i]();
        EXPECT_EQ(r.camera.orientation, mirror.orientation) << "after line " << r.dialog.lines()[i].key;
    }
    // This stays true after the hero has been shown, although the last two lines belong to others.
    EXPECT_TRUE(r.dialog.hero_shown());
    // The dialogue ends on "DS": the tilt goes back.
    r.dialog.set_skip(true);
    // Skipping the last line ends the dialogue, and the tilt for "DS" is undone in that same tick.
    // Otherwise the camera would be handed back still tilted.
    EXPECT_FALSE(r.dialog.tick(r.at(20.0)));
    tilt(-kSpeakerTilt);
    EXPECT_EQ(r.camera.orientation, mirror.orientation);
}

TEST(DialogSequencer, FieldOfViewFromTheFocalTable)
{
    // Degrees times pi times 1/180, with both products formed before the one narrowing to float.
    // The fields are compared exactly, so the order of these steps has to match.
    auto radians = [](float degrees) {
        camera::Fpu const f(0);
        return f.narrow(f.mul(f.mul(degrees, 3.1415927410125732), 0.0055555556900799274));
    };
    struct Case {
        char const* items;
        float degrees;
    };
    // Moine's table for stand 1 is 60, 50, 40, so camera 1 gives 60 and camera 3 gives 40. Camera
    // 9 lies past its end and stand 5 has no table; both fall back to 76 degrees.
    Case const cases[] = {
        { "stand1,camera1", 60.0f },
        { "stand1,camera3", 40.0f },
        { "stand5,camera1", 76.0f },
        { "stand1,camera9", 76.0f },
        { "stand2,camera1", 76.0f }, // no table for stand 2
    };
    for (auto const& c : cases) {
        World w({ { "1_1", "Moine", c.items } });
        Running r(w);
        r.dialog.tick(r.at(0.0));
        camera::Camera expected(0, 640, 480);
        expected.set_fov(640, 480, radians(c.degrees));
        EXPECT_EQ(r.camera.fov, expected.fov) << c.items;
        EXPECT_EQ(r.camera.fx, expected.fx) << c.items;
    }
}

TEST(DialogSequencer, TheLineFilmLoopsAndPosesTheHead)
{
    World w({ { "1_1", "Moine", "camera1" }, { "1_2", "Moine", "camera1" }, { "1_3", "Moine", "camera2" } });
    // Three frames, numbered 0 to 2. The first step leaves the film at frame 1, the second at 2,
    // and the loop leads back to 1 and not to 0.
    w.files["datas_q2/hnm/dial/moines1c1.hnm"] = fx::film(16, 8, { { 0, {} }, { 10, {} }, { 20, {} } });
    w.files["datas_q2/hnm/dial/moines1c2.hnm"] = fx::Bytes(30, 1);
    Running r(w);
    r.dialog.sequencer(r.at(0.0));
    ASSERT_TRUE(r.dialog.film());
    EXPECT_EQ(r.dialog.film()->frame(), 1);
    r.dialog.sequencer(r.at(0.1));
    EXPECT_EQ(r.dialog.film()->frame(), 2);
    r.dialog.sequencer(r.at(0.2));
    EXPECT_EQ(r.dialog.film()->frame(), 1) << "looped";
    // The next line names the same film: it goes on.
    r.dialog.set_skip(true);
    r.dialog.tick(r.at(0.3));
    // Frame 2 shows that the film was not opened again, as a new start would have given 1.
    EXPECT_EQ(r.dialog.film()->frame(), 2);
    // A film that is not HNM6: the line plays without one.
    r.dialog.set_skip(true);
    std::string log = quelvara_testing::warnings_while([&] { r.dialog.tick(r.at(0.4)); });
    // The film of the line before must be gone as well, or the new line would go on showing the
    // wrong picture.
    EXPECT_FALSE(r.dialog.film());
    EXPECT_NE(log.find("void HnmStream::Open(string) ERROR: dial/moines1c2.hnm: "), std::string::npos) << log;
}

TEST(DialogDraw, TheHeadAndFilmAreDrawnOverThePicture)
{
    World w({ { "1_1", "Moine", "camera1" } });
    w.files["datas_q2/hnm/dial/moines1c1.hnm"] = fx::film(16, 8, { { 0, {} }, { 40, {} } });
    Running r(w);
    // One step has to come first: it starts the line and opens the film that draw then shows.
    r.dialog.sequencer(r.at(0.0));
    std::vector<std::uint16_t> picture(640 * 480, 0x1111);
    std::vector<std::uint32_t> depth(640 * 480, 5);
    DialogHd hd;
    hd.scale = 2;
    DialogDraw const context { 640, 480, 0.0, nullptr, &hd, nullptr, 2, true };
    std::uint32_t seed = 9;
    r.dialog.draw(picture, depth, context, seed);
    // The film is 16 by 8 pixels and has no mask. Index 0 is its first pixel, 320 + 240 * 640 the
    // middle of the picture, and 639 + 479 * 640 the last pixel, which neither film nor head may
    // touch.
    EXPECT_EQ(picture[0], r.dialog.film()->video().frame()[0]) << "the film at the top-left";
    EXPECT_NE(picture[320 + 240 * 640], 0x1111) << "the head at the centre";
    EXPECT_EQ(picture[639 + 479 * 640], 0x1111);
    EXPECT_TRUE(hd.valid);
    // The background is the picture as it was before the head and the film were drawn, so it must
    // still hold the fill value everywhere.
    EXPECT_EQ(hd.background, std::vector<std::uint16_t>(640 * 480, 0x1111));
    EXPECT_EQ(hd.after_head, picture);
    EXPECT_EQ(hd.film_mask[0], 1);
    // Pixel 16 is the first one to the right of the film.
    EXPECT_EQ(hd.film_mask[16], 0);
    EXPECT_EQ(hd.edges[0], 0) << "a 16x8 film has no edge flags";
    EXPECT_TRUE(hd.head_drawn);
    EXPECT_EQ(hd.head_pixels.size(), 80u * 60u);
    // The step before ran with the camera's mode 0, so the 2 comes from the draw context.
    EXPECT_EQ(r.dialog.precision(), 2);
}

} // namespace

} // namespace dialog_dialog_test
