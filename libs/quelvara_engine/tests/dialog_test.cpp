// Dialogue lines: the rules file, line headers, the camera choice and the
// line view, and whole lines played by the line player over a small game
// (voice end, click and Escape skips, subtitles, body video and head, music
// ducking, missing files).
#include "quelvara_engine/game1/dialog_lines.h"
#include "quelvara_engine/game1/engine.h"

#include "engine_fixture.h"

#include "quelvara_test_support/head_writer.h"
#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace engine_fixture;
namespace dialog = quelvara_engine::dialog;
namespace hw = head_writer;

std::span<const std::uint8_t> as_bytes(std::string_view s)
{
    return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() };
}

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
    EXPECT_EQ(rules.rows.size(), 2u);
    EXPECT_EQ(rules.hero, 7);
    auto const* row = rules.row(12);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->videos[0], "w2"); // a later row of the same number replaces it
    EXPECT_EQ(row->heads[0], "m2");
    EXPECT_TRUE(row->overlays[0].empty());
    EXPECT_EQ(rules.row(7)->heads[3], "hero");
    EXPECT_EQ(rules.row(20), nullptr);
    EXPECT_TRUE(dialog::DialInit::parse({}).rows.empty());
}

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
    auto rules = dialog::DialInit::parse(as_bytes("5 X m t u s none v3 none v5\r\n560 X m t u s a b c d\r\n"));
    dialog::LineHeader none;
    for (std::uint64_t s = 0; s < 16; ++s) {
        std::uint64_t seed = s;
        // Only cameras 3 and 5 count for row 5: the first pick avoids the
        // previous camera (5), the second moves off the first pick (to 3).
        auto cam = dialog::pick_dial_cam(rules, 5, none, 3, false, seed);
        EXPECT_EQ(cam, 3) << s;
        EXPECT_GT(seed, s); // the seed advanced past the first pick
        seed = s;
        // Without a row every camera counts: the first pick is the seed's
        // own camera unless it is the previous one, the result the next.
        cam = dialog::pick_dial_cam(rules, 99, none, 4, false, seed);
        std::uint64_t const first = (s & 3) + 2 == 4 ? ((s + 1) & 3) + 2 : (s & 3) + 2;
        EXPECT_EQ(cam, ((first - 2 + 1) & 3) + 2) << s;
        EXPECT_GE(cam, 2);
        EXPECT_LE(cam, 5);
        seed = s;
        EXPECT_EQ(dialog::pick_dial_cam(rules, 560, none, 4, true, seed), 2) << s;
    }
    dialog::LineHeader named;
    named.cam = 4;
    std::uint64_t seed = 0;
    EXPECT_EQ(dialog::pick_dial_cam(rules, 5, named, 4, false, seed), 4);
    dialog::LineHeader hero;
    hero.seth = true;
    EXPECT_EQ(dialog::pick_dial_cam(rules, 5, hero, 3, false, seed), 3);
}

TEST(DialogRules, LineViewTurnsHalfATurnOrTakesTheOwnView)
{
    double const p = dialog::dialog_pi();
    EXPECT_FLOAT_EQ(float(p), 3.14159265f);
    auto turned = dialog::line_view(true, 3, std::nullopt, 1.0, 0.2, -0.5);
    EXPECT_TRUE(turned.turn);
    EXPECT_DOUBLE_EQ(turned.lip_x, 1.0 + p);
    EXPECT_DOUBLE_EQ(turned.lip_y, -0.5);
    EXPECT_DOUBLE_EQ(turned.plain_x, 1.0);
    auto far = dialog::line_view(true, 3, std::nullopt, 5.0, 0.2, 0.5);
    EXPECT_DOUBLE_EQ(far.lip_x, 5.0 - p);
    EXPECT_DOUBLE_EQ(far.lip_y, 0.0);
    auto own = dialog::line_view(false, 3, std::pair { -0.5f, 2.0f }, 1.0, 0.2, 0.6);
    EXPECT_FALSE(own.turn);
    EXPECT_DOUBLE_EQ(own.lip_x, double(-0.5f) + 2 * p);
    EXPECT_DOUBLE_EQ(own.plain_y, 0.6);
    auto row = dialog::line_view(false, 600, std::nullopt, 1.0, 0.2, 0.6);
    EXPECT_TRUE(row.apply);
    EXPECT_DOUBLE_EQ(row.lip_y, 0.0);
}

TEST(DialogRules, SubtitleRowsCutAtBlanks)
{
    auto rows = dialog::subtitle_rows("one two three four five six seven eight nine ten", 60);
    ASSERT_GT(rows.size(), 1u);
    std::string joined;
    for (auto const& r : rows)
        joined += (joined.empty() ? "" : " ") + r;
    EXPECT_EQ(joined, "one two three four five six seven eight nine ten");
    EXPECT_EQ(dialog::subtitle_rows("Bonjour.", 600).size(), 1u);
    EXPECT_TRUE(dialog::subtitle_rows("", 600).empty());
}

// ---------------------------------------------------------------- lines

ByteVec voice_bytes(std::uint32_t samples = 4410)
{
    auto out = hnm6_writer::apc_header(samples, 11025, 0, 0, false);
    out.resize(out.size() + samples / 2, 0x13);
    return out;
}

ByteVec ubb_bytes(std::uint32_t frames = 4)
{
    ByteVec out(64, 0);
    std::memcpy(out.data(), "UBB2", 4);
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
    s.cameras = { { 0, 0, 0, 0, 0, -800, 1.0, 60.0 }, { 0, 0, 0, 0, 0, -800, 1.0, 60.0 }, { 0, 0, 0, 0, 0, -800, 1.0, 60.0 },
        { 0, 0, 0, 0, 0, -800, 1.0, 60.0 } };
    std::vector<hw::Vec3> shape { { 0, 0, 0 }, { -200, -200, 0 }, { 200, -200, 0 }, { 200, 200, 0 }, { -200, 200, 0 } };
    files.insert("DIALOG/PERSO/M.3DC", hw::model_file(m));
    files.insert("DIALOG/PERSO/T.3DA", hw::tracks_file(tracks));
    files.insert("DIALOG/PERSO/U.3DA", hw::shapes_file({ shape }));
    files.insert("DIALOG/PERSO/S.S3D", hw::scene_file(s));
}

struct LineRig {
    std::shared_ptr<quelvara_data::MemFiles> files = std::make_shared<quelvara_data::MemFiles>();
    std::optional<Fixture> f;
    dialog::Dialogs dialogs;
    std::optional<scripts::LineResult> result;
    int frames = 0;

    LineRig()
    {
        files->insert("DIALOG/INITDIAL.TXT",
            bytes_of("512 AGAT m t u s body body body body none none none none\r\n"
                     "513 NOBODY m t u s none none none none\r\n"));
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
        if (!f)
            f.emplace(std::make_shared<LooseGame>(files, BuildFacts {}));
        return *f;
    }
    // Plays a line, `input(frame)` pushing the inputs of each frame and the
    // mixer drained after every step when `drain`.
    void play(scripts::LineRequest request, std::function<void(int)> const& input = {}, bool drain = true, int max = 400)
    {
        auto& fx = fixture();
        auto wrapper = [&](Task<scripts::LineResult> inner) -> Task<void> { result = co_await std::move(inner); };
        sys::Runner r(fx.sys, wrapper(dialogs.line(fx.engine, std::move(request))));
        std::vector<float> audio(704);
        for (frames = 0; frames < max; ++frames) {
            if (input)
                input(frames);
            if (!r.step(fx.sys->time + 16))
                break;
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
    EXPECT_EQ(rig.fixture().sys->mixer.voice_count(), 0u);
    EXPECT_FALSE(rig.result->skip_dialogue);
}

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
        if (!voice_frame && !ev.empty() && ev.back().starts_with("Voice"))
            voice_frame = frame;
        if (frame == 20) {
            head_pixel = rig.fixture().sys->frame[std::size_t(180) * 640 + 420];
            rig.fixture().sys->push_input(sys::Input::press(0, 10, 10));
        }
    }, false);
    ASSERT_TRUE(rig.result);
    ASSERT_TRUE(voice_frame) << ::testing::PrintToString(rig.events());
    EXPECT_GE(*voice_frame, 2);
    EXPECT_EQ(head_pixel, static_cast<std::uint16_t>(0x1000 + 5000));
    auto ev = rig.events();
    ASSERT_FALSE(ev.empty());
    EXPECT_TRUE(ev.back().starts_with("LinePlayed { section: 2, letter: 'A', video: Some(\"body.ubb\")")) << ev.back();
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
        rig.fixture().sys->enhancements.ui_ux = true;
        rig.play(request(3, 1));
        ASSERT_TRUE(rig.result);
        auto ev = rig.events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0], "LinePlayed { section: 3, letter: 'A', video: Some(\"none.ubb\"), frames: 0, voice: false, subtitles: 0 }");
    }
}

} // namespace
