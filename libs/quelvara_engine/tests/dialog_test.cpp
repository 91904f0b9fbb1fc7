// Dialogue lines: the rules file, line headers, the camera choice and the
// line view, and whole lines played by the line player over a small game
// (voice end, click and Escape skips, subtitles, body video and head, music
// ducking, missing files).
#include "quelvara_engine/game1/dialog_lines.h"
#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/services/box_font.h"

#include "engine_fixture.h"
#include "hd/font_fixture.h"

#include "quelvara_test_support/head_writer.h"
#include "quelvara_test_support/hnm6_writer.h"
#include "quelvara_formats/rgb565.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace dialog_test {

namespace {

using namespace engine_fixture;
namespace dialog = quelvara_engine::dialog;
namespace hw = head_writer;

// The span borrows the characters. The calls here pass string literals, which live for the whole
// program; a temporary std::string would be gone before a stored span was read.
std::span<const std::uint8_t> as_bytes(std::string_view s)
{
    return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() };
}

// Builds a script line without any script text being parsed. `rest` is whatever follows the
// speaker on the header, which is where the camera and off words of the cases below are placed.
con_script::ConLine con_line(std::string speaker, std::string rest = "", std::string text = "Bonjour.")
{
    con_script::ConLine l;
    l.speaker = std::move(speaker);
    l.rest = std::move(rest);
    l.line_text = std::move(text);
    return l;
}

// ---------------------------------------------------------------- rules

TEST(DialogRules, ParsesRowsUntilFin)
{
    auto rules = dialog::DialInit::parse(as_bytes(
        "# comment line\r\n"
        "  +12\tX m t u s v2 v3 NONE none o2 none\r\n"
        "7 X m t u hero a b c d\n"
        "9 X m t u s a b c\r\n"   // nine fields: ignored
        "0 X m t u s a b c d\r\n" // row 0: ignored
        "12 Y m2 t u s w2 w3 w4 w5\r\n"
        "FIN\r\n"
        "20 Z m t u s a b c d\r\n"));
    // Only 7 and 12 remain of the numbers in the text. "+12" parses as 12 and shares its entry
    // with the later 12, 9 and 0 are dropped, and 20 stands after FIN, where reading has stopped.
    EXPECT_EQ(rules.rows.size(), 2u);
    // The hero number comes from the row whose fourth head field is the word "hero". That row also
    // stays an ordinary one, as the lookup of row 7 below shows.
    EXPECT_EQ(rules.hero, 7);
    auto const* row = rules.row(12);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->videos[0], "w2"); // a later row of the same number replaces it
    EXPECT_EQ(row->heads[0], "m2");
    // The first row 12 had the overlay "o2". It is gone, so a later row replaces the earlier one
    // whole and its shorter field list leaves no old overlays behind.
    EXPECT_TRUE(row->overlays[0].empty());
    EXPECT_EQ(rules.row(7)->heads[3], "hero");
    EXPECT_EQ(rules.row(20), nullptr);
    EXPECT_TRUE(dialog::DialInit::parse({}).rows.empty());
}

// The test is a case-sensitive prefix match: "nonesuch" is refused because it starts with "none",
// while "NONE" counts as a video name.
TEST(DialogRules, VideosCountUnlessTheyBeginWithNone)
{
    EXPECT_FALSE(dialog::video_counts(""));
    EXPECT_FALSE(dialog::video_counts("none"));
    EXPECT_FALSE(dialog::video_counts("nonesuch"));
    EXPECT_TRUE(dialog::video_counts("NONE"));
    EXPECT_TRUE(dialog::video_counts("agat2"));
}

TEST(DialogRules, HeaderNamesCameraHeroAndOff)
{
    struct Case {
        char const* speaker;
        char const* rest;
        std::uint8_t cam;
        bool seth, off, off0, off1;
    };
    // The camera word may stand inside a longer one ("xCam4") and its first letter may be either
    // case, but "CAM4" does not match. A match without a digit gives 0, meaning no camera named,
    // and the digit 7 gives camera 2. "Seth" needs its capital, and "off0" or "off1" sets the
    // plain off flag along with its own.
    Case const cases[] = {
        { "Agat", "cam4", 4, false, false, false, false },
        { "Agat", "xCam4", 4, false, false, false, false },
        { "Agat", "cam7", 2, false, false, false, false },
        { "Agat", "CAM4", 0, false, false, false, false },
        { "cam", "", 0, false, false, false, false },
        { "Seth", "", 0, true, false, false, false },
        { "seth", "", 0, false, false, false, false },
        { "Agat", "off", 0, false, true, false, false },
        { "Agat", "x off0", 0, false, true, true, false },
        { "Seth", "off1", 0, true, true, false, true },
    };
    for (auto const& c : cases) {
        auto h = dialog::LineHeader::parse(con_line(c.speaker, c.rest));
        EXPECT_EQ(h.cam, c.cam) << c.speaker << "," << c.rest;
        EXPECT_EQ(h.seth, c.seth) << c.speaker << "," << c.rest;
        EXPECT_EQ(h.off, c.off) << c.speaker << "," << c.rest;
        EXPECT_EQ(h.off0, c.off0) << c.speaker << "," << c.rest;
        EXPECT_EQ(h.off1, c.off1) << c.speaker << "," << c.rest;
    }
}

TEST(DialogRules, CameraChoice)
{
    // The four video fields belong to cameras 2 to 5 in order, so in row 5 "none v3 none v5"
    // leaves 3 and 5. Row 560 has a video for each of the four.
    auto rules = dialog::DialInit::parse(as_bytes("5 X m t u s none v3 none v5\r\n560 X m t u s a b c d\r\n"));
    dialog::LineHeader none;
    for (std::uint64_t s = 0; s < 16; ++s) {
        std::uint64_t seed = s;
        // Only cameras 3 and 5 count for row 5: the first pick avoids the
        // previous camera (5), the second moves off the first pick (to 3).
        auto cam = dialog::pick_dial_cam(rules, 5, none, 3, false, seed);
        // With 3 as the previous camera the first pick can only be 5, and moving off 5 leads back
        // to 3. The previous camera can therefore come up again, since only the first pick avoids
        // it.
        EXPECT_EQ(cam, 3) << s;
        EXPECT_GT(seed, s); // the seed advanced past the first pick
        seed = s;
        // Without a row every camera counts: the first pick is the seed's
        // own camera unless it is the previous one, the result the next.
        cam = dialog::pick_dial_cam(rules, 99, none, 4, false, seed);
        // The low two bits of the seed choose among cameras 2 to 5. For s = 2 the seed's camera is
        // 4, the previous one, so the first pick becomes 5 and the result wraps round to 2. For s
        // = 0 the first pick is 2 and the result 3. Sixteen seeds cover each value of those bits
        // four times.
        std::uint64_t const first = (s & 3) + 2 == 4 ? ((s + 1) & 3) + 2 : (s & 3) + 2;
        EXPECT_EQ(cam, ((first - 2 + 1) & 3) + 2) << s;
        EXPECT_GE(cam, 2);
        EXPECT_LE(cam, 5);
        seed = s;
        // With the flag set, row 560 gives camera 2 for each of these seeds, although its four
        // videos all count.
        EXPECT_EQ(dialog::pick_dial_cam(rules, 560, none, 4, true, seed), 2) << s;
    }
    dialog::LineHeader named;
    named.cam = 4;
    std::uint64_t seed = 0;
    // A camera named in the header wins over both rules: 4 is returned although row 5 has "none"
    // for it and it was also the previous camera.
    EXPECT_EQ(dialog::pick_dial_cam(rules, 5, named, 4, false, seed), 4);
    dialog::LineHeader hero;
    hero.seth = true;
    EXPECT_EQ(dialog::pick_dial_cam(rules, 5, hero, 3, false, seed), 3);
}

// The lip angles are derived from the view, while the plain angles keep what was passed in. The
// lip x stays within one full turn, and a lip y above zero is brought down to zero.
TEST(DialogRules, LineViewTurnsHalfATurnOrTakesTheOwnView)
{
    double const p = dialog::dialog_pi();
    EXPECT_FLOAT_EQ(float(p), 3.14159265f);
    auto turned = dialog::line_view(true, 3, std::nullopt, 1.0, 0.2, -0.5);
    EXPECT_TRUE(turned.turn);
    // 1.0 plus pi is about 4.14, still below a full turn of 6.28, so the half turn is added. A
    // negative y such as -0.5 passes unchanged.
    EXPECT_DOUBLE_EQ(turned.lip_x, 1.0 + p);
    EXPECT_DOUBLE_EQ(turned.lip_y, -0.5);
    EXPECT_DOUBLE_EQ(turned.plain_x, 1.0);
    auto far = dialog::line_view(true, 3, std::nullopt, 5.0, 0.2, 0.5);
    // 5.0 plus pi would be about 8.14 and pass the full turn, so the half turn is subtracted
    // instead, giving about 1.86.
    EXPECT_DOUBLE_EQ(far.lip_x, 5.0 - p);
    EXPECT_DOUBLE_EQ(far.lip_y, 0.0);
    auto own = dialog::line_view(false, 3, std::pair { -0.5f, 2.0f }, 1.0, 0.2, 0.6);
    EXPECT_FALSE(own.turn);
    // The line's own view replaces the current x and is not turned. Its negative angle is lifted
    // by a full turn, from -0.5 to about 5.78. The expected value starts from the float because
    // the view holds floats.
    EXPECT_DOUBLE_EQ(own.lip_x, double(-0.5f) + 2 * p);
    EXPECT_DOUBLE_EQ(own.plain_y, 0.6);
    auto row = dialog::line_view(false, 600, std::nullopt, 1.0, 0.2, 0.6);
    EXPECT_TRUE(row.apply);
    EXPECT_DOUBLE_EQ(row.lip_y, 0.0);
}

// ---------------------------------------------------------------- lines

ByteVec voice_bytes(std::uint32_t samples = 4410)
{
    // The body takes half a byte a sample, so 4410 samples need 2205 bytes after the header. The
    // division rounds down, so an odd count would lose its last sample.
    auto out = hnm6_writer::apc_header(samples, 11025, 0, 0, false);
    out.resize(out.size() + samples / 2, 0x13);
    return out;
}

ByteVec ubb_bytes(std::uint32_t frames = 4)
{
    // A film reduced to a 64-byte header and one 32-bit word a frame, each holding 4. Four frames
    // make 80 bytes, which the cut film in the edge test relies on.
    ByteVec out(64, 0);
    std::memcpy(out.data(), "UBB2", 4);
    // Width and height share one word, with 640 in the low half and 480 in the high half. The
    // shift binds tighter than the bitwise or, so no parentheses are needed.
    hw::set_u32(out, 8, 640 | 480u << 16);
    hw::set_u32(out, 16, frames);
    hw::set_u32(out, 28, 640 * 480);
    for (std::uint32_t i = 0; i < frames; ++i)
        hnm6_writer::put_u32(out, 4);
    return out;
}

// A square head facing its camera, one flat face and one textured.
void add_head(quelvara_data::MemFiles& files)
{
    hw::Model m;
    hw::Node n;
    // The square is 400 units wide and centred on the origin. Its corners lie about 283 units out,
    // inside the radius of 400 set below.
    n.vertices = { { -200, -200, 0 }, { 200, -200, 0 }, { 200, 200, 0 }, { -200, 200, 0 } };
    n.normals = { { 0, 0, -32768 } };
    n.radius = 400;
    hw::Group eye { "EYE", 1, {} };
    eye.faces.push_back({ 0, 2, 1, {}, 0, -32768, 0, { 1, 2, 3 } });
    n.groups = { eye };
    m.nodes = { n };
    m.materials = { { "EYE", "", 0x1000 } };
    std::vector<hw::Track> tracks(1);
    tracks[0].length = 1000;
    hw::Scene s;
    s.nodes = { 0 };
    s.rows = { { 0 } };
    // The four cameras are identical, so the head covers the same pixels whichever camera a line
    // picks. The pixel checks at (420, 180) depend on that.
    s.cameras = { { 0, 0, 0, 0, 0, -800, 1.0, 60.0 }, { 0, 0, 0, 0, 0, -800, 1.0, 60.0 }, { 0, 0, 0, 0, 0, -800, 1.0, 60.0 },
        { 0, 0, 0, 0, 0, -800, 1.0, 60.0 } };
    // The shape has a zero vector ahead of the four corners, so corner i of the node stands at
    // place i + 1 here.
    std::vector<hw::Vec3> shape { { 0, 0, 0 }, { -200, -200, 0 }, { 200, -200, 0 }, { 200, 200, 0 }, { -200, 200, 0 } };
    // The stems M, T, U and S are the "m t u s" of the rule rows in the rig. Renaming a file means
    // changing those rows as well.
    files.insert("DIALOG/PERSO/M.3DC", hw::model_file(m));
    files.insert("DIALOG/PERSO/T.3DA", hw::tracks_file(tracks));
    files.insert("DIALOG/PERSO/U.3DA", hw::shapes_file({ shape }));
    files.insert("DIALOG/PERSO/S.S3D", hw::scene_file(s));
}

// Points the subtitle fonts at the test packages' folders while it lives.
struct TestFontFolders {
    TestFontFolders()
    {
        // The finder is global to the engine. The folders are looked up at each call, and nothing
        // of this object is captured, so the lambda holds no reference to it.
        quelvara_engine::hd::set_font_finder([](std::string_view name) {
            auto folders = hd_test::font_folders();
            return quelvara_data::system_fonts::font_in(folders, name);
        });
    }
    // An empty function removes the finder. With two of these objects alive at once, the first to
    // be destroyed would remove it for both.
    ~TestFontFolders() { quelvara_engine::hd::set_font_finder({}); }
    // Copying is forbidden because the destruction of a copy would clear the global finder while
    // the original still needs it.
    TestFontFolders(TestFontFolders const&) = delete;
    TestFontFolders& operator=(TestFontFolders const&) = delete;
};

// Holds everything one line needs: files in memory, a fixture built on first use, and the result
// of the last play. Tests may add or replace files after construction, and the same store is
// handed to the game when the fixture is made.
struct LineRig {
    // Declared first so that it is destroyed last: the font finder stays in place until the
    // fixture and the dialogues are gone.
    TestFontFolders fonts;
    std::shared_ptr<quelvara_data::MemFiles> files = std::make_shared<quelvara_data::MemFiles>();
    std::optional<Fixture> f;
    dialog::Dialogs dialogs;
    // Filled by the wrapper task in play() when the line finishes. It stays empty if the line is
    // still running when the frame limit is reached.
    std::optional<scripts::LineResult> result;
    // After play() this is the index of the step that ended the line, or the frame limit if none
    // did.
    int frames = 0;

    LineRig()
    {
        files->insert("DIALOG/INITDIAL.TXT",
            bytes_of("512 AGAT m t u s body body body body none none none none\r\n"
                     "513 NOBODY m t u s none none none none\r\n"));
        // The digits are the section and the last letter is the request's letter. Section 1 has a
        // voice only, sections 2 and 3 also have a SYC file, and section 9 has nothing, so the
        // section number alone chooses the kind of line.
        files->insert("WAV/QVA0001A.APC", voice_bytes());
        files->insert("WAV/QVA0002A.APC", voice_bytes());
        files->insert("WAV/QVA0002A.SYC", hw::syc_file({ { 0, 0 }, { 2000, 0 }, { 4000, 26 } }));
        files->insert("WAV/QVA0003A.SYC", hw::syc_file({ { 0, 0 }, { 2000, 0 }, { 4000, 26 } }));
        files->insert("WAV/QVA0003A.APC", voice_bytes());
        files->insert("DIALOG/PERSO/BODY.UBB", ubb_bytes());
        add_head(*files);
    }
    Fixture& fixture()
    {
        // Built lazily so that a test can first insert files or choose an edition through the
        // other overload. Later calls return the same fixture, including any switches set on it.
        if (!f)
            f.emplace(std::make_shared<LooseGame>(files, BuildFacts {}));
        return *f;
    }
    // The fixture made anew as the edition that `build` describes.
    Fixture& fixture(BuildFacts const& build)
    {
        // Replaces an existing fixture, so references taken from an earlier one must not be used
        // after this call. play() then runs on the new one.
        f.emplace(std::make_shared<LooseGame>(files, build));
        return *f;
    }
    // Plays a line, `input(frame)` pushing the inputs of each frame and the
    // mixer drained after every step when `drain`.
    void play(scripts::LineRequest request, std::function<void(int)> const& input = {}, bool drain = true, int max = 400)
    {
        auto& fx = fixture();
        // The closure is a named local declared before the runner because the coroutine reaches
        // `result` through it and must not outlive it. The inner task is taken by value so that
        // the coroutine's own frame keeps it alive.
        auto wrapper = [&](Task<scripts::LineResult> inner) -> Task<void> { result = co_await std::move(inner); };
        sys::Runner r(fx.sys, wrapper(dialogs.line(fx.engine, std::move(request))));
        // 704 floats over two channels are 352 frames, about 16 ms at 22,050 Hz, so the sound
        // keeps pace with the clock in the loop. A voice of 4410 samples then takes 13 steps, as
        // 4410 / 352 is about 12.5. At the 11,025 Hz of its header it would take 26.
        std::vector<float> audio(704);
        for (frames = 0; frames < max; ++frames) {
            // Inputs are pushed before the step, so the step of the same number sees them. By the
            // same order, a callback that inspects the frame or the events sees the work of the
            // step before.
            if (input)
                input(frames);
            // A false return means the task has finished. Leaving here skips the increment, which
            // is why `frames` names the step that ended the line.
            if (!r.step(fx.sys->time + 16))
                break;
            // Without draining, the mixer consumes no samples and the voice does not run out. The
            // line then lasts until an input ends it, which keeps tests with a late click or key
            // independent of the voice's length.
            if (drain)
                fx.sys->mixer.fill(audio, 22050, 2);
        }
    }
    std::vector<std::string> events() { return texts(*fixture().events); }
};

scripts::LineRequest request(std::int32_t section, std::int32_t row = 0, std::string rest = "")
{
    return { con_line("AGAT", rest, "Bonjour tout le monde."), 'A', section, row, 0, true };
}

TEST(DialogLine, VoiceWithoutVideoPlaysToItsEndUnderDuckedMusic)
{
    LineRig rig;
    bool ducked = false;
    rig.play(request(1), [&](int frame) {
        // The fade is read while the voice is still sounding. Once the line is over the state has
        // already moved on to rising, which is checked after the play.
        if (frame == 3)
            ducked = rig.fixture().engine.music().fade().music_state == music::MusicFade::kDucking;
    });
    ASSERT_TRUE(rig.result);
    EXPECT_TRUE(ducked);
    EXPECT_FALSE(rig.result->skip_dialogue);
    EXPECT_EQ(rig.fixture().engine.music().fade().music_state, music::MusicFade::kRising);
    auto ev = rig.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0], "Voice(\"WAV\\\\QVA0001A.APC\")");
    // Only the two ends of the report are compared, which leaves its frame count free to change
    // with the timing.
    EXPECT_TRUE(ev[1].starts_with("LinePlayed { section: 1, letter: 'A', video: None, frames: ")) << ev[1];
    EXPECT_TRUE(ev[1].ends_with("voice: true, subtitles: 1 }")) << ev[1];
    EXPECT_EQ(rig.fixture().sys->mixer.voice_count(), 0u);
    // The voice of 4410 samples lasts 200 ms at 22,050 Hz whatever its
    // header says; the mixer drains 704 frames a step.
    EXPECT_LE(rig.frames, 16);
}

TEST(DialogLine, ClickEndsTheLineAndStopsItsVoice)
{
    LineRig rig;
    rig.play(request(1), [&](int frame) {
        if (frame == 2)
            rig.fixture().sys->push_input(sys::Input::press(0, 10, 10));
    }, false);
    ASSERT_TRUE(rig.result);
    EXPECT_EQ(rig.frames, 2); // ended in the step of the click
    // The mixer was not drained, so the voice still had all its samples. The count can be zero
    // only because the click removed it.
    EXPECT_EQ(rig.fixture().sys->mixer.voice_count(), 0u);
    EXPECT_FALSE(rig.result->skip_dialogue);
}

// Escape ends both kinds of line within a couple of steps. What differs is the result: only the
// line with the SYC file asks the caller to skip the rest of the dialogue.
TEST(DialogLine, EscapeOnACameraLineSkipsTheDialogue)
{
    for (bool camera : { false, true }) {
        LineRig rig;
        rig.play(request(camera ? 2 : 1), [&](int frame) {
            if (frame == 8)
                rig.fixture().sys->push_input(sys::Input::key_down(sys::Key::of(sys::Key::Tag::Escape)));
        }, false);
        ASSERT_TRUE(rig.result);
        EXPECT_EQ(rig.result->skip_dialogue, camera);
        EXPECT_LE(rig.frames, 10);
    }
}

TEST(DialogLine, CameraLineShowsVideoAndHeadAndStartsTheVoiceAfterTwoFrames)
{
    LineRig rig;
    std::optional<int> voice_frame;
    std::uint16_t head_pixel = 0;
    rig.play(request(2), [&](int frame) {
        auto const ev = rig.events();
        // Records the first frame at which the voice event is visible. The callback runs before
        // its step, so an event seen at frame 2 was made during steps 0 or 1.
        if (!voice_frame && !ev.empty() && ev.back().starts_with("Voice"))
            voice_frame = frame;
        if (frame == 20) {
            // Pixel (420, 180) lies on the square head. It is read before the click is pushed,
            // because that click ends the line in the step that follows.
            head_pixel = rig.fixture().sys->frame[std::size_t(180) * 640 + 420];
            rig.fixture().sys->push_input(sys::Input::press(0, 10, 10));
        }
    }, false);
    ASSERT_TRUE(rig.result);
    ASSERT_TRUE(voice_frame) << ::testing::PrintToString(rig.events());
    EXPECT_GE(*voice_frame, 2);
    // The face's colour is the material's 0x1000 plus 5000, that is 4096 + 5000 = 9096.
    EXPECT_EQ(head_pixel, static_cast<std::uint16_t>(0x1000 + 5000));
    auto ev = rig.events();
    ASSERT_FALSE(ev.empty());
    EXPECT_TRUE(ev.back().starts_with("LinePlayed { section: 2, letter: 'A', video: Some(\"body.ubb\")")) << ev.back();
    // The dialogues object remembers the camera it picked, for the next line to avoid. Cameras
    // start at 2, so a smaller value would mean that none was stored.
    EXPECT_GE(rig.dialogs.previous_camera(), 2);
}

TEST(DialogLine, MissingFilesGiveTheirOutcome)
{
    {
        LineRig rig; // no voice at all: nothing shown, still reported
        rig.play(request(9));
        ASSERT_TRUE(rig.result);
        EXPECT_EQ(rig.events(),
            (std::vector<std::string> { "LinePlayed { section: 9, letter: 'A', video: None, frames: 0, voice: false, subtitles: 1 }" }));
    }
    {
        LineRig rig; // a lip-sync line whose row names no video: skipped with the modern interface
        // This call builds the fixture, and play() reuses it, so the switch is in force when the
        // line starts.
        rig.fixture().sys->enhancements.ui_ux = true;
        rig.play(request(3, 1));
        ASSERT_TRUE(rig.result);
        auto ev = rig.events();
        ASSERT_EQ(ev.size(), 1u);
        // The voice file of section 3 exists, yet the report says no voice and no subtitles: the
        // line is left before either of them starts.
        EXPECT_EQ(ev[0], "LinePlayed { section: 3, letter: 'A', video: Some(\"none.ubb\"), frames: 0, voice: false, subtitles: 0 }");
    }
}

} // namespace

// ---------------------------------------------------------------- HD

namespace hd = quelvara_engine::hd;

// A line rig whose engine shows a panorama (a colour ramp) in a window of HD
// tile t with e tiles of widescreen extension on each side.
struct HdLineRig : LineRig {
    // With t = 32, one HD tile stands for 16 frame pixels, so frame coordinates are doubled. The
    // extension e widens the picture by e tiles on both the left and the right.
    std::size_t t;
    std::size_t e;
    HdLineRig(std::size_t tile, std::size_t extension) : t(tile), e(extension)
    {
        auto& fx = fixture();
        // A 2048 by 1024 ramp: x / 64 runs from 0 to 31 in the red bits and y / 16 from 0 to 63 in
        // the low six bits. At x = 640, y = 160 this gives 10 << 11 | 10, or 0x500A. Neighbouring
        // areas differ, so a shifted or badly scaled view shows up in the comparisons.
        std::vector<std::uint16_t> panorama(std::size_t(2048) * 1024);
        for (std::size_t i = 0; i < panorama.size(); ++i)
            panorama[i] = static_cast<std::uint16_t>((i % 2048) / 64 << 11 | (i / 2048) / 16);
        fx.engine.place_view().install(std::move(panorama), 1024);
        fx.engine.view().warp.set_hfov(quelvara_engine::Warp::default_hfov);
        fx.sys->set_hd_tile(true, tile);
        fx.sys->hd_wide = extension;
    }
};

TEST(DialogLineHd, CameraLineComposesViewHeadAndSubtitlesAtWindowResolution)
{
    HdLineRig rig(32, 1);
    auto& sys = *rig.fixture().sys;
    // The frame is 40 by 30 tiles of 16 pixels. With one extra tile on each side the layer is 42 *
    // 32 = 1344 pixels wide and 30 * 32 = 960 high.
    std::size_t const t = rig.t, side = rig.e * t, width = (40 + 2 * rig.e) * t;
    // A failed ASSERT inside the callback leaves only the callback, not the test. This flag, set
    // on the last lines, shows that the checks were reached and ran through.
    bool checked = false;
    rig.play(request(2), [&](int frame) {
        if (frame != 20)
            return;
        auto const& table = quelvara_formats::rgb565::replicated();
        auto const& layer = sys.hd_view;
        auto const view = rig.fixture().engine.hd_view().view();
        ASSERT_EQ(layer.pixels.size(), width * 30 * t);
        ASSERT_EQ(view.size(), layer.pixels.size());
        EXPECT_EQ(layer.tile, t);
        EXPECT_EQ(layer.side, side);
        EXPECT_EQ(layer.shift, 0); // the film touches neither edge
        EXPECT_TRUE(sys.hd_shown());
        // Where the frame shows the view, the layer is the view at HD, in
        // the frame's part and in the widescreen sides alike.
        for (std::size_t at : { std::size_t(0), side, width - 1, width * 100 + side + 5 })
            EXPECT_EQ(layer.pixels[at], view[at]) << at;
        // The head is drawn again at HD: its colour at the HD place of a
        // frame pixel it covers.
        std::uint16_t const head = static_cast<std::uint16_t>(0x1000 + 5000);
        ASSERT_EQ(sys.frame[std::size_t(180) * 640 + 420], head);
        // Frame pixel (420, 180) lands on x = 32 + 840 = 872 and y = 360 in the layer. The table
        // turns the 16-bit colour into the layer's 32-bit one.
        EXPECT_EQ(layer.pixels[(180 * t / 16) * width + side + 420 * t / 16], table[head]);
        // The engine's own view does not contain the head, so the head goes into the layer and
        // leaves the view as it was.
        EXPECT_NE(view[(180 * t / 16) * width + side + 420 * t / 16], table[head]);
        // The layer stands for the frame before the subtitles.
        ASSERT_EQ(layer.base.size(), sys.frame.size());
        EXPECT_EQ(layer.base[std::size_t(180) * 640 + 420], head);
        // The base already holds the head but not the subtitles, which are drawn into the frame
        // later. That order is what makes the two differ.
        EXPECT_NE(layer.base, sys.frame);
        // The subtitle row goes to the sharp text layer in the subtitle
        // font's face: shadow, then text, the last row's top at 434.
        ASSERT_EQ(sys.hd_text.items.size(), 2u);
        // Each row adds two items, the shadow first. The order matters because the white text has
        // to lie over its black shadow, which is one pixel further right and down.
        auto const& shadow = sys.hd_text.items[0];
        auto const& text = sys.hd_text.items[1];
        // Vector rows begin with a space that the script's text does not have; the row splitter
        // puts it before each word.
        EXPECT_EQ(text.text, " Bonjour tout le monde.");
        EXPECT_EQ(text.colour, 0xFFFF);
        EXPECT_EQ(text.x, 5);
        EXPECT_EQ(text.y, 434);
        ASSERT_TRUE(text.face);
        EXPECT_TRUE(text.face->same_as(hd::FontFace::bundled(0)));
        EXPECT_EQ(shadow.colour, 0x0000);
        EXPECT_EQ(shadow.x, 6);
        EXPECT_EQ(shadow.y, 435);
        // The text layer keeps a copy of the frame with the rows already drawn in it, while its
        // `under` picture, used by later tests, is the same frame without them.
        EXPECT_EQ(sys.hd_text.over, sys.frame);
        EXPECT_TRUE(sys.hd_text_shown());
        checked = true;
        sys.push_input(sys::Input::press(0, 10, 10));
    }, false);
    ASSERT_TRUE(rig.result);
    EXPECT_TRUE(checked);
}

TEST(DialogLineHd, LineWithoutVideoShowsTheViewLayerAndNothingWithoutTile)
{
    for (bool on : { false, true }) {
        HdLineRig rig(32, 0);
        auto& sys = *rig.fixture().sys;
        // The constructor turned the tile on, so the plain case has to turn it off again before
        // the line starts.
        if (!on)
            sys.set_hd_tile(false, 0);
        bool checked = false;
        rig.play(request(1), [&](int frame) {
            // This line is played with the mixer draining and ends after about 13 steps, so frame
            // 4 falls well inside it.
            if (frame != 4)
                return;
            EXPECT_EQ(sys.hd_shown(), on);
            EXPECT_EQ(sys.hd_text_shown(), on);
            if (on) {
                // The layer is the view itself; the frame differs from its
                // base only where the subtitles are.
                EXPECT_EQ(std::vector<std::uint32_t>(sys.hd_view.pixels),
                    std::vector<std::uint32_t>(rig.fixture().engine.hd_view().view().begin(),
                        rig.fixture().engine.hd_view().view().end()));
                // The single subtitle row starts at y = 434, so the first 400 rows of the frame
                // cannot contain any of it.
                for (std::size_t i = 0; i < std::size_t(400) * 640; ++i)
                    ASSERT_EQ(sys.hd_view.base[i], sys.frame[i]) << i;
            }
            checked = true;
        });
        EXPECT_TRUE(checked);
    }
}

TEST(DialogLineHd, VideoEdgesOfSyntheticFilms)
{
    // A whole film of the full 640 by 480 size gives an answer, here that neither the left nor the
    // right edge is touched. The empty optional below is a different result: no answer could be
    // had.
    EXPECT_EQ(dialog::video_edges(ubb_bytes()), (std::optional<std::pair<bool, bool>>(std::pair { false, false })));
    auto small = ubb_bytes();
    // The header now says 320 by 240. Only the size is changed, so it alone is the cause of the
    // empty result.
    hw::set_u32(small, 8, 320 | 240u << 16);
    EXPECT_EQ(dialog::video_edges(small), std::nullopt);
    auto cut = ubb_bytes(4);
    cut.resize(cut.size() - 8); // two of four frames
    EXPECT_EQ(dialog::video_edges(cut), std::nullopt);
    EXPECT_EQ(dialog::video_edges({}), std::nullopt);
}

// ---------------------------------------------------------------- bitmap font

// A bitmap font whose every character is a full 8x8 block of ink except the
// space, which is empty.
ByteVec block_font()
{
    // 256 characters of 64 bytes make 16384, one byte a pixel with non-zero meaning ink. The space
    // has code 32, so its cell starts at 32 * 64 = 2048.
    ByteVec font(16384, 1);
    std::fill_n(font.begin() + 32 * 64, 64, std::uint8_t(0));
    return font;
}

// Plays line 1 in an edition with bitmap subtitles and the sharp layer on,
// running `check` at the fourth frame; false when no fourth frame came.
bool play_bitmap_edition(LineRig& rig, std::function<void(sys::Sys&)> const& check)
{
    // The fixture is made here and not by play(), because the edition has to be known when the
    // game is built. Font files must already be in the rig before this call.
    BuildFacts build;
    build.bitmap_subtitles = true;
    auto& sys = *rig.fixture(build).sys;
    sys.set_hd_tile(true, 32);
    bool checked = false;
    rig.play(request(1), [&](int frame) {
        if (frame != 4)
            return;
        check(sys);
        checked = true;
    });
    return checked;
}

TEST(DialogLineBitmapFont, EditionsWithTheFontDrawTheirRowsInIt)
{
    LineRig rig;
    rig.files->insert("DIALOG/FONTS.BIN", block_font());
    bool checked = play_bitmap_edition(rig, [&](sys::Sys& sys) {
        // One row "Bonjour tout le monde." at y = 452 - 10, x = 5 in white,
        // its shadow one pixel right and down in black.
        std::int32_t const top = 452 - 10;
        EXPECT_EQ(sys.frame[std::size_t(top) * 640 + 5], 0xFFFF);
        // White covers y 442 to 449 and the shadow 443 to 450, so the shadow is bare only in its
        // last row. That is where it can be checked.
        EXPECT_EQ(sys.frame[std::size_t(top + 8) * 640 + 6], 0x0000);
        // 'r' is letter 6 of "Bonjour", so its cell starts at 5 + 6 * 8 = 53 and the pixel three
        // further in is x = 56.
        EXPECT_EQ(sys.frame[std::size_t(top) * 640 + 5 + 6 * 8 + 3], 0xFFFF); // 'r'
        EXPECT_NE(sys.frame[std::size_t(top) * 640 + 5 + 7 * 8 + 3], 0xFFFF); // the space has no ink
        ASSERT_EQ(sys.hd_text.items.size(), 2u);
        EXPECT_TRUE(sys.hd_text.items[0].bitmap);
        // The bitmap rows keep the text as it is, without the leading space of the vector rows.
        EXPECT_EQ(sys.hd_text.items[1].text, "Bonjour tout le monde.");
        EXPECT_EQ(sys.hd_text.items[1].x, 5);
        EXPECT_EQ(sys.hd_text.items[1].y, top);
    });
    EXPECT_TRUE(checked);
    ASSERT_TRUE(rig.result);
}

TEST(DialogLineBitmapFont, MissingOrShortFontFallsBackToTheVectorRows)
{
    // Size 0 leaves the file out. 16383 is one byte short of 256 full characters and is refused as
    // a whole, not drawn in part.
    for (std::size_t size : { std::size_t(0), std::size_t(16383) }) {
        LineRig rig;
        if (size)
            rig.files->insert("DIALOG/FONTS.BIN", ByteVec(size, 1));
        bool checked = play_bitmap_edition(rig, [&](sys::Sys& sys) {
            ASSERT_EQ(sys.hd_text.items.size(), 2u);
            EXPECT_FALSE(sys.hd_text.items[0].bitmap);
        });
        ASSERT_TRUE(rig.result);
        EXPECT_TRUE(checked);
        auto ev = rig.events();
        ASSERT_FALSE(ev.empty());
        EXPECT_TRUE(ev.back().ends_with("voice: true, subtitles: 1 }")) << ev.back();
    }
}

// ---------------------------------------------------------------- overlays

void put16(ByteVec& b, std::uint16_t v)
{
    // Low byte first, the order in which the SPF and TGA data built here store their 16-bit
    // values.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// An SPF overlay of one square per frame (left, top, side, palette index)
// over the 640x480 picture; palette entry i is the RGB565 colour `colours[i]`.
ByteVec spf_overlay(std::vector<std::array<std::uint16_t, 4>> const& frames, std::vector<std::uint16_t> const& colours)
{
    // A 20-byte header, then one 32-bit offset a frame. The offsets are filled in as the records
    // are appended, since their places depend on the padding before them.
    ByteVec b(20 + 4 * frames.size(), 0);
    hw::set_u32(b, 4, std::uint32_t(frames.size()));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        auto const [left, top, side, index] = frames[k];
        // Each record starts at a multiple of four. For the two-frame overlay below, the first
        // record runs from 28 to 218, so two zero bytes are added and the second starts at 220.
        while (b.size() % 4)
            b.push_back(0);
        hw::set_u32(b, 20 + 4 * k, std::uint32_t(b.size()));
        ByteVec record(24, 0);
        // Offset, from the record's start, of the runs that follow the palette: 24 + 2 * 2 = 28
        // with two colours.
        hw::set_u32(record, 20, std::uint32_t(24 + 2 * colours.size()));
        for (auto c : colours)
            put16(record, c);
        std::uint32_t at = 0;
        for (std::uint32_t y = top; y < std::uint32_t(top) + side; ++y) {
            // Each run skips pixels counted from the end of the run before, not from the start of
            // the row. For a square of side 10 at (100, 50) the first skip is 50 * 640 + 100 =
            // 32100, and each later one is 640 - 10 = 630.
            std::uint32_t const skip = y * 640 + left - at;
            // The skip is split over two words, the first carrying the bits above 16 beside its
            // marker. They are needed because positions pass 65535 from about row 102 of the
            // picture on.
            put16(record, static_cast<std::uint16_t>(0xC000 | (skip >> 16)));
            put16(record, static_cast<std::uint16_t>(skip & 0xFFFF));
            put16(record, side);
            record.insert(record.end(), side, static_cast<std::uint8_t>(index));
            at = y * 640 + left + side;
        }
        // Ends the record's list of runs. The palette index of a run was repeated once for each of
        // its pixels.
        put16(record, 0x8000);
        b.insert(b.end(), record.begin(), record.end());
    }
    return b;
}

TEST(DialogLineOverlays, SpeakerSpritesAndTheHeldObjectAreDrawnOverTheLine)
{
    std::uint16_t const colour_a = 0xF800, colour_b = 0x07E0;
    for (bool fix : { true, false }) {
        LineRig rig;
        rig.files->insert("DIALOG/INITDIAL.TXT",
            bytes_of("512 AGAT m t u s body body body body ov ov ov ov\r\n"));
        rig.files->insert("DIALOG/PERSO/OV.SPF",
            spf_overlay({ { 100, 50, 10, 0 }, { 100, 50, 10, 1 } }, { colour_a, colour_b }));
        rig.files->insert("SPRITE/2D/OBJETS1.SPR", spr_bank({ { 4, 1 }, { 8, 31 } }));
        BuildFacts build;
        // The held object 77 stands at index 1 of this table, so the second sprite of the bank is
        // drawn. Its value 31 is the colour expected below.
        build.object_icons = { 5, 77 };
        auto& fx = rig.fixture(build);
        fx.sys->enhancements.fixes.set(quelvara_engine::BugFix::HeadOverlay, fix);
        fx.engine.story().vars.set("objetenmain", 77);
        std::set<std::uint16_t> seen;
        std::uint16_t icon = 0;
        rig.play(request(2), [&](int frame) {
            if (frame > 2 && frame < 30) {
                // The middle of the 10 by 10 square. Colours are gathered over many frames because
                // the two overlay frames take turns, and one sample would show only one of them.
                seen.insert(fx.sys->frame[std::size_t(55) * 640 + 105]);
                icon = fx.sys->frame[std::size_t(424) * 640 + 314];
            }
            if (frame == 30)
                fx.sys->push_input(sys::Input::press(0, 10, 10));
        }, false);
        ASSERT_TRUE(rig.result);
        // Icon 1 of the bank (the object's place in the icon table) at (310, 420).
        EXPECT_EQ(icon, quelvara_data::sprite::rgb555_to_565(31));
        // The speaker overlay depends on its fix: both of its frames appear with it, and neither
        // without it. The held object's icon is checked outside that condition and is drawn either
        // way.
        EXPECT_EQ(seen.count(colour_a) != 0, fix);
        EXPECT_EQ(seen.count(colour_b) != 0, fix);
    }
}

// ---------------------------------------------------------------- vector subtitles

namespace {

// The picture is taken by value, so the rows are drawn into a copy and the `under` picture passed
// by the callers stays unchanged.
std::vector<std::uint16_t> drawn_over(hd::Subtitler const& layout, hd::Rows const& rows, std::vector<std::uint16_t> picture)
{
    layout.draw_subtitles(picture, 640, 480, rows, 0);
    return picture;
}

// Built apart from the dialogues' own font, with the bundled Latin face at size 13, so an equal
// frame shows that the engine chose the same face, code page and size.
std::shared_ptr<hd::SubtitleFont> latin_font()
{
    return std::make_shared<hd::SubtitleFont>(hd::SubtitleFont::build(hd::FontFace::bundled(0), hd::TextCodePage::Windows1252, 13.0f));
}

// Looks at the rows from `top` up to but not including `bottom`, which lets neighbouring subtitle
// rows be tested without overlap.
bool any_white(std::vector<std::uint16_t> const& frame, int top, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 640; ++x)
            if (frame[std::size_t(y) * 640 + std::size_t(x)] == 0xFFFF)
                return true;
    return false;
}

} // namespace

TEST(DialogLineSubtitles, LatinRowsAreTheSubtitleFontsAtTheLayoutsPlaces)
{
    HdLineRig rig(32, 0);
    auto& sys = *rig.fixture().sys;
    // 121 bytes: two word rows, the second one cut before its space.
    std::string const text = std::string(60, 'a') + " " + std::string(60, 'b');
    hd::Rows const rows { " " + std::string(60, 'a'), " " + std::string(60, 'b') };
    bool checked = false;
    rig.play({ con_line("AGAT", "", text), 'A', 1, 0, 0, true }, [&](int frame) {
        if (frame != 4)
            return;
        // The frame holds the rows exactly as the Latin subtitle font draws
        // them over the picture below: 14 pixels apart, the last row's top
        // at 434, white at x 5 over a black shadow at x 6.
        auto const layout = hd::Subtitler::vector(2, 0, hd::TextCodePage::Windows1252, latin_font());
        ASSERT_EQ(sys.hd_text.under.size(), sys.frame.size());
        // Comparing whole frames covers the letters, the shadows and every pixel outside the rows
        // at once.
        EXPECT_EQ(sys.frame, drawn_over(layout, rows, sys.hd_text.under));
        // The ramp has almost no green and cannot give 0xFFFF, so white here comes from the text
        // alone.
        EXPECT_TRUE(any_white(sys.frame, 420, 434));
        EXPECT_TRUE(any_white(sys.frame, 434, 448));
        EXPECT_FALSE(any_white(sys.frame, 448, 480));
        ASSERT_EQ(sys.hd_text.items.size(), 4u);
        std::int32_t const tops[] = { 420, 434 };
        for (std::size_t i = 0; i < 2; ++i) {
            auto const& shadow = sys.hd_text.items[2 * i];
            auto const& row = sys.hd_text.items[2 * i + 1];
            EXPECT_EQ(row.text, rows[i]);
            // Row tops follow 462 - 14 * (n + 1 - i): for two rows that is 420 and 434. Rows are
            // added upwards, so the last one stays in place.
            EXPECT_EQ(std::pair(row.x, row.y), std::pair(5, tops[i]));
            EXPECT_EQ(std::pair(shadow.x, shadow.y), std::pair(6, tops[i] + 1));
            EXPECT_EQ(row.max_width, 630);
        }
        EXPECT_EQ(sys.hd_text.over, sys.frame);
        checked = true;
    });
    EXPECT_TRUE(checked);
    auto ev = rig.events();
    ASSERT_FALSE(ev.empty());
    EXPECT_TRUE(ev.back().ends_with("subtitles: 2 }")) << ev.back();
}

TEST(DialogLineSubtitles, ChineseAndJapaneseEditionsTakeTheirRowRules)
{
    using hd::TextCodePage;
    std::string const you = "\xC4\xE3";       // a GBK ideograph
    std::string const space = "\xA1\xA1";     // the ideographic space
    // 51 double-byte characters, 102 bytes in all. The ideographic space after the thirtieth gives
    // the row rules a place to break that is not an ASCII space.
    std::string chinese;
    for (int i = 0; i < 30; ++i)
        chinese += you;
    chinese += space;
    for (int i = 0; i < 20; ++i)
        chinese += you;
    std::string const japanese = "ab cd";
    struct Case {
        char const* what;
        TextCodePage page;
        std::uint8_t language;
        bool dvd;
        std::uint8_t state;
        bool fix;
        std::string text;
        hd::Rows rows;
        // Used as base - 18 * (n + 1 - i). One row on base 462 has its top at 426; the two rows on
        // base 498 have theirs at 444 and 462.
        std::int32_t base;
    } const cases[] = {
        { "GBK, rows with their fix", TextCodePage::Gbk, 2, false, 0, true, chinese,
            hd::split_subtitle_cjk(chinese, hd::cjk_params(1, 2, TextCodePage::Gbk)), 462 },
        { "GBK, rows as the original cut them", TextCodePage::Gbk, 2, false, 0, false, chinese,
            hd::split_subtitle_cjk(chinese, hd::cjk_params(0, 2, TextCodePage::Gbk)), 462 },
        { "Japanese DVD, state 0: a row a word", TextCodePage::ShiftJis, 3, true, 0, true, japanese, { "ab", "cd" }, 498 },
        { "Japanese DVD, state 1: word rows", TextCodePage::ShiftJis, 3, true, 1, true, japanese, { " ab cd" }, 462 },
    };
    // The two Chinese rules differ on this text, and neither is the word rule.
    ASSERT_NE(cases[0].rows, cases[1].rows);
    // The expected Chinese rows come from the engine's own splitter, so this test shows which rule
    // a line takes, not that the rule cuts well. It can do so only while the rules give different
    // rows for this text.
    ASSERT_NE(cases[0].rows, hd::split_subtitle(chinese));
    for (auto const& c : cases) {
        LineRig rig;
        BuildFacts build;
        build.code_page = c.page;
        build.cjk_language = c.language;
        build.japanese_dvd = c.dvd;
        build.subtitle_row_pitch = 18;
        auto& fx = rig.fixture(build);
        fx.sys->set_hd_tile(true, 32);
        // The fix, the state and the tile are set on the running fixture before the line starts,
        // while the code page and the language belong to the build and had to be given when it was
        // made.
        fx.sys->enhancements.fixes.set(quelvara_engine::BugFix::ChineseRows, c.fix);
        fx.engine.settings().subtitle_state = c.state;
        bool checked = false;
        rig.play({ con_line("AGAT", "", c.text), 'A', 1, 0, 0, true }, [&](int frame) {
            if (frame != 4)
                return;
            auto const& items = fx.sys->hd_text.items;
            auto const n = static_cast<std::int32_t>(c.rows.size());
            ASSERT_EQ(items.size(), 2 * c.rows.size()) << c.what;
            for (std::int32_t i = 0; i < n; ++i) {
                auto const& row = items[std::size_t(2 * i + 1)];
                EXPECT_EQ(row.text, c.rows[std::size_t(i)]) << c.what;
                EXPECT_EQ(row.y, c.base - 18 * (n + 1 - i)) << c.what;
                EXPECT_EQ(row.code_page, static_cast<std::uint8_t>(c.page)) << c.what;
                EXPECT_EQ(row.max_width, c.dvd ? 536870911 : 630) << c.what;
                // A shared pointer to the face must be present before it is compared, since the
                // next check reads through it.
                ASSERT_TRUE(row.face) << c.what;
                EXPECT_TRUE(row.face->same_as(hd::FontFace::bundled(static_cast<std::uint8_t>(c.page)))) << c.what;
            }
            checked = true;
        });
        EXPECT_TRUE(checked) << c.what;
    }
}

TEST(DialogLineSubtitles, WithoutAnyFaceTheBuiltInFaceDrawsTheRowsAndNothingIsSharp)
{
    LineRig rig;
    // Replaces the finder that the rig has just installed, so the order of these two lines
    // matters. The rig's destructor then clears this one too, and later tests do not inherit it.
    quelvara_engine::hd::set_font_finder([](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); });
    auto& sys = *rig.fixture().sys;
    sys.set_hd_tile(true, 32);
    bool checked = false;
    rig.play(request(1), [&](int frame) {
        if (frame != 4)
            return;
        // The row stands where the layout puts it, in the built-in face.
        std::vector<std::uint16_t> expected(sys.frame.size(), 0);
        // The rig shows no panorama, so the picture under the row is black and the expected frame
        // starts as zeros.
        quelvara_engine::options_menu::BoxFont const box;
        // The shadow is drawn first; in the other order its black would cover parts of the white
        // letters.
        box.draw(expected, 640, 480, " Bonjour tout le monde.", 6, 435, 630, 0x0000);
        box.draw(expected, 640, 480, " Bonjour tout le monde.", 5, 434, 630, 0xFFFF);
        EXPECT_EQ(sys.frame, expected);
        // The window shows the frame's own row: no sharp text stands for it.
        EXPECT_TRUE(sys.hd_text.items.empty());
        EXPECT_FALSE(sys.hd_text_shown());
        checked = true;
    });
    EXPECT_TRUE(checked);
    auto ev = rig.events();
    ASSERT_FALSE(ev.empty());
    EXPECT_TRUE(ev.back().ends_with("voice: true, subtitles: 1 }")) << ev.back();
}

// ---------------------------------------------------------------- game over

namespace {

// A 15-bit TGA of one colour.
ByteVec tga15(std::uint16_t w, std::uint16_t h, std::uint16_t rgb555)
{
    // The 18-byte TGA header: type 2 is an uncompressed true-colour image, bytes 12 to 15 hold
    // width and height with the low byte first, and byte 16 is the depth. The other fields stay
    // zero, so the pixels follow at once.
    ByteVec b(18, 0);
    b[2] = 2;
    b[12] = static_cast<std::uint8_t>(w);
    b[13] = static_cast<std::uint8_t>(w >> 8);
    b[14] = static_cast<std::uint8_t>(h);
    b[15] = static_cast<std::uint8_t>(h >> 8);
    b[16] = 15;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        put16(b, rgb555);
    return b;
}

} // namespace

TEST(GameOverSubtitles, TheNarratorsTextTakesTheDialoguesLayoutAndTheSharpLayer)
{
    for (bool bitmap : { false, true }) {
        LineRig rig;
        rig.files->insert("IMAGES/GOVER01.TGA", tga15(64, 48, 0x1234));
        BuildFacts build;
        if (bitmap) {
            rig.files->insert("DIALOG/FONTS.BIN", block_font());
            build.bitmap_subtitles = true;
        }
        auto& fx = rig.fixture(build);
        auto& sys = *fx.sys;
        sys.set_hd_tile(true, 32);
        // What the section runner copied from the narrator's line.
        fx.engine.story().set_subtitle_text(" THE END");
        bool done = false;
        auto wrapper = [&](Task<void> inner) -> Task<void> {
            co_await std::move(inner);
            done = true;
        };
        sys::Runner r(fx.sys, wrapper(rig.dialogs.game_over(fx.engine, { std::string("THE END"), 'A', 12, 1 })));
        // No voice file exists for this section, so nothing ends the picture by itself. After
        // three steps it must still be waiting for the click.
        for (int i = 0; i < 3; ++i)
            r.step(sys.time + 16);
        ASSERT_FALSE(done);
        if (bitmap) {
            // One bitmap row cut from the subtitle buffer: its top at 442, x 5.
            EXPECT_EQ(sys.frame[std::size_t(442) * 640 + 5 + 8 + 3], 0xFFFF);
            // The buffer starts with a space, which has no ink in this font, so the pixel is taken
            // in the second cell. Row 450 is the one that only the shadow reaches.
            EXPECT_EQ(sys.frame[std::size_t(450) * 640 + 6 + 8 + 3], 0x0000);
            ASSERT_EQ(sys.hd_text.items.size(), 2u);
            EXPECT_TRUE(sys.hd_text.items[1].bitmap);
            // The leading space shows where the text came from: it is in the story's buffer but
            // not in the "THE END" of the request.
            EXPECT_EQ(sys.hd_text.items[1].text, " THE END");
            EXPECT_EQ(std::pair(sys.hd_text.items[1].x, sys.hd_text.items[1].y), std::pair(5, 442));
        } else {
            // The vector row over the picture, as the Latin subtitle font
            // draws it, with the picture's own pixels elsewhere.
            auto const layout = hd::Subtitler::vector(2, 0, hd::TextCodePage::Windows1252, latin_font());
            ASSERT_EQ(sys.hd_text.under.size(), sys.frame.size());
            EXPECT_EQ(sys.frame, drawn_over(layout, { " THE END" }, sys.hd_text.under));
            // The first pixel is far from any text, so it shows the picture's colour after
            // conversion from 15 to 16 bits.
            EXPECT_EQ(sys.hd_text.under[0], quelvara_data::sprite::rgb555_to_565(0x1234));
            EXPECT_TRUE(any_white(sys.frame, 434, 448));
            ASSERT_EQ(sys.hd_text.items.size(), 2u);
            EXPECT_FALSE(sys.hd_text.items[1].bitmap);
            ASSERT_TRUE(sys.hd_text.items[1].face);
            EXPECT_EQ(std::pair(sys.hd_text.items[1].x, sys.hd_text.items[1].y), std::pair(5, 434));
        }
        EXPECT_EQ(sys.hd_text.over, sys.frame);
        EXPECT_TRUE(sys.hd_text_shown());
        sys.push_input(sys::Input::press(0, 10, 10));
        // The click is handled within a few steps. The bound keeps the loop finite if the picture
        // does not close.
        for (int i = 0; i < 3 && !done; ++i)
            r.step(sys.time + 16);
        EXPECT_TRUE(done);
    }
}

// ---------------------------------------------------------------- the dialogues' vector font

TEST(DialogSubtitleFont, EditionsGiveTheirCodePageRowRuleAndPitch)
{
    using hd::TextCodePage;
    // Page, language, row pitch and letter set vary on their own. The French edition has code page
    // 850 in its table, while the Dutch one keeps 1252 with the DOS letters flag, so that the page
    // can depend on a switch.
    struct Case {
        char const* id;
        TextCodePage page;
        std::uint8_t language;
        bool dvd;
        std::int32_t pitch;
        bool dos;
    } const cases[] = {
        { "quelvara-cd-zh-tw-696832", TextCodePage::Big5, 1, false, 18, false },
        { "quelvara-cd-zh-cn-692736", TextCodePage::Gbk, 2, false, 18, false },
        { "quelvara-dvd-ja-696832", TextCodePage::ShiftJis, 3, true, 18, false },
        { "quelvara-cd-cs-714240", TextCodePage::Windows1250, 0, false, 14, false },
        { "quelvara-cd-fr-688640", TextCodePage::Cp850, 0, false, 14, false },
        { "quelvara-dvd-nl-695808", TextCodePage::Windows1252, 0, false, 14, true },
        { "quelvara-cd-en-714240", TextCodePage::Windows1252, 0, false, 14, false },
    };
    for (auto const& c : cases) {
        auto const* row = quelvara_data::BuildTable::shipped().find(c.id);
        // A missing id stops the whole test here, since the row is read through this pointer next.
        ASSERT_NE(row, nullptr) << c.id;
        auto const facts = facts_of(*row);
        EXPECT_EQ(facts.code_page, c.page) << c.id;
        EXPECT_EQ(facts.cjk_language, c.language) << c.id;
        EXPECT_EQ(facts.japanese_dvd, c.dvd) << c.id;
        EXPECT_EQ(facts.subtitle_row_pitch, c.pitch) << c.id;
        EXPECT_EQ(facts.dos_letters, c.dos) << c.id;
    }
}

namespace {

// A loader whose files beside the game are the ones given; it records what
// was asked.
class BesideLoader final : public quelvara_engine::hooks::Loader {
public:
    explicit BesideLoader(std::map<std::string, ByteVec> files) : m_files(std::move(files)) { }
    // Finishes at once without fetching anything, so only the reads beside the game are recorded.
    Task<void> prefetch(GameData&, std::vector<std::string>) override { co_return; }
    // The name is taken by value because a coroutine may run on after its caller's temporary is
    // gone.
    Task<std::optional<ByteVec>> read_beside(quelvara_data::SharedSource, std::string name) override
    {
        // Recorded before the lookup, so a name that is not found counts as asked as well.
        asked.push_back(name);
        auto it = m_files.find(name);
        if (it == m_files.end())
            co_return std::nullopt;
        co_return it->second;
    }
    std::vector<std::string> asked;

private:
    std::map<std::string, ByteVec> m_files;
};

// The dialogues' font of an edition, made over a loader.
std::shared_ptr<hd::SubtitleFont> dialog_font(dialog::Dialogs& dialogs, Engine& engine)
{
    // Stays null if the font is not ready after five steps, which the callers test first. The
    // shared pointer is returned as it is, so comparing two results tells whether the font was
    // kept or made again.
    std::shared_ptr<hd::SubtitleFont> font;
    auto wrapper = [&](Task<std::shared_ptr<hd::SubtitleFont>> inner) -> Task<void> { font = co_await std::move(inner); };
    sys::Runner r(engine.shared_sys(), wrapper(dialogs.font(engine)));
    for (int i = 0; i < 5 && !font; ++i)
        r.step(engine.sys().time + 16);
    return font;
}

} // namespace

TEST(DialogSubtitleFont, AChineseFaceIsAskedBesideTheGameFirst)
{
    // The finder is installed before any font is made and outlives the engines of the loop.
    TestFontFolders fonts;
    auto const folders = hd_test::font_folders();
    auto droid = quelvara_data::system_fonts::font_in(folders, "DroidSansFallbackFull.ttf");
    ASSERT_TRUE(droid);
    for (bool beside : { true, false }) {
        std::map<std::string, ByteVec> files;
        // A known face is given under the name that is asked for. Its content is a real font, so
        // it can be loaded, and the name is what leads to it.
        if (beside)
            files["simsun.ttc"] = *droid;
        auto loader = std::make_shared<BesideLoader>(files);
        BuildFacts build;
        build.code_page = hd::TextCodePage::Gbk;
        build.cjk_language = 2;
        build.subtitle_row_pitch = 18;
        // The variable takes the name of the namespace. This compiles because a name before :: is
        // looked up among namespaces and types only, so the variable is passed over.
        auto sys = sys::Sys::create(audio::Mixer());
        Engine engine(sys, std::make_shared<LooseGame>(std::make_shared<quelvara_data::MemFiles>(), build), loader);
        dialog::Dialogs dialogs;
        auto font = dialog_font(dialogs, engine);
        ASSERT_TRUE(font);
        // The list is the same in both cases: one request, made before any other source is used,
        // whether or not the file is there.
        EXPECT_EQ(loader->asked, std::vector<std::string> { "simsun.ttc" });
        // The player's face from beside the game, else the program's own.
        EXPECT_EQ(font->face().source, beside ? hd::FontFace::Source::Loaded : hd::FontFace::Source::Embedded);
        EXPECT_EQ(font->code_page(), hd::TextCodePage::Gbk);
        // The Chinese font is built at 16 with a pitch of 18, against 13 and 14 for the Latin one
        // in the next test.
        EXPECT_EQ(font->size(), 16.0f);
        EXPECT_EQ(font->row_pitch, 18);
        EXPECT_EQ(font->max_width, 630);
        EXPECT_TRUE(font->usable());
        // Kept while the code page stays the same.
        EXPECT_EQ(dialog_font(dialogs, engine), font);
        // Still one request after the second call, so the kept font is returned without another
        // read.
        EXPECT_EQ(loader->asked.size(), 1u);
    }
}

TEST(DialogSubtitleFont, DosLettersTakeCodePage850WithTheirFix)
{
    TestFontFolders fonts;
    for (bool fix : { true, false }) {
        BuildFacts build;
        build.dos_letters = true;
        Fixture f(std::make_shared<LooseGame>(std::make_shared<quelvara_data::MemFiles>(), build));
        f.sys->enhancements.fixes.set(quelvara_engine::BugFix::DosLetters, fix);
        dialog::Dialogs dialogs;
        auto font = dialog_font(dialogs, f.engine);
        ASSERT_TRUE(font);
        // The flag of the edition alone does not change the page. It takes the flag and the fix
        // together to read the text as code page 850.
        EXPECT_EQ(font->code_page(), fix ? hd::TextCodePage::Cp850 : hd::TextCodePage::Windows1252);
        EXPECT_EQ(font->size(), 13.0f);
        EXPECT_EQ(font->row_pitch, 14);
        // The font follows the switch: a new page makes a new font.
        f.sys->enhancements.fixes.set(quelvara_engine::BugFix::DosLetters, !fix);
        auto other = dialog_font(dialogs, f.engine);
        ASSERT_TRUE(other);
        // The first font is still held here, so its address cannot have been reused and different
        // pointers do mean a new font.
        EXPECT_NE(other, font);
        EXPECT_EQ(other->code_page(), fix ? hd::TextCodePage::Windows1252 : hd::TextCodePage::Cp850);
    }
}

TEST(GameOverSubtitles, TheNarratorsVoicePlaysAtTheDialoguesRate)
{
    LineRig rig;
    rig.files->insert("IMAGES/GOVER01.TGA", tga15(64, 48, 0x1234));
    rig.files->insert("WAV/QVA0012A.APC", voice_bytes()); // 4410 samples, its header says 11,025 Hz
    auto& fx = rig.fixture();
    auto& sys = *fx.sys;
    bool done = false;
    auto wrapper = [&](Task<void> inner) -> Task<void> {
        co_await std::move(inner);
        done = true;
    };
    sys::Runner r(fx.sys, wrapper(rig.dialogs.game_over(fx.engine, { std::string("THE END"), 'A', 12, 1 })));
    // Twice the floats of the rig's buffer, so each fill takes 704 frames, about 32 ms, while the
    // clock moves 16 ms.
    std::vector<float> audio(704 * 2);
    int steps = 0;
    // No input is pushed, so the picture closes only when the voice is over. By the clock 200 ms
    // would take 13 steps; ending within ten shows that the end follows the samples the mixer has
    // used up.
    for (; steps < 40 && !done; ++steps) {
        r.step(sys.time + 16);
        sys.mixer.fill(audio, 22050, 2);
    }
    EXPECT_TRUE(done);
    // 4410 frames at 22,050 Hz last seven fills of 704 frames; at the
    // header's rate they would last thirteen.
    EXPECT_LE(steps, 10);
    EXPECT_GE(steps, 6);
    auto ev = rig.events();
    ASSERT_FALSE(ev.empty());
    // The voice is the first event of all, and its name is built from section 12 and letter A just
    // as for a dialogue line.
    EXPECT_EQ(ev.front(), "Voice(\"WAV\\\\QVA0012A.APC\")");
}

} // namespace dialog_test
