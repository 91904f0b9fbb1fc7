// The 2004 music player: its commands, track order and repeat counts, fades
// and volumes against a recording backend; the Ogg slots against oggdec's
// frame counts and the mixer's queues.
#include "quelvara3_engine/tidefall2004/music2004.h"

#include "quelvara_test_support/vorbis_oracle.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fmt/format.h>
#include <map>
#include <set>

namespace tidefall2004_music2004_test {

namespace {

using namespace quelvara3_engine::music2004;
using quelvara3_engine::core::Audio;

// Files in memory; records every stream opened, its loop count and volumes.
class Recorder final : public Backend {
public:
    // Path to content. A playlist needs its text here, but a track can be an empty string, because
    // open() checks just that the name exists.
    std::map<std::string, std::string> files;
    std::set<std::string> unreadable; // exist, but cannot be read
    // Set by open() and cleared by close(). Nothing here runs out by itself, so a test has to
    // report the end of a track through end_pass.
    std::array<bool, kSlots> playing {};
    std::vector<std::pair<std::size_t, std::string>> opened;
    std::array<std::int32_t, kSlots> loops {};
    std::array<std::int32_t, kSlots> volume {};
    std::vector<std::size_t> closed;
    // Handed out unchanged on each call to rand(), so a test knows which track a random start
    // picks.
    std::uint32_t next_rand = 0;

    bool exists(std::string_view path) override { return files.contains(std::string(path)); }
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) override
    {
        auto it = files.find(std::string(path));
        // An unreadable file gives the same empty result as a missing one, while exists() and
        // open() still accept it. That gap lets a playlist pass the existence check and then fail
        // to load.
        if (it == files.end() || unreadable.contains(it->first))
            return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    }
    bool open(std::size_t slot, std::string_view path) override
    {
        // A failed open leaves no trace in opened or playing, so the track lists hold streams that
        // really started.
        if (!exists(path))
            return false;
        opened.emplace_back(slot, path);
        playing[slot] = true;
        return true;
    }
    void set_loop_count(std::size_t slot, std::int32_t n) override { loops[slot] = n; }
    void set_volume(std::size_t slot, std::int32_t v) override { volume[slot] = v; }
    void close(std::size_t slot) override
    {
        closed.push_back(slot);
        playing[slot] = false;
    }
    bool is_playing(std::size_t slot) override { return playing[slot]; }
    // Does nothing: the tests mark the end of a track on the player with set_ended instead.
    void add_end_of_song(std::size_t) override { }
    std::uint32_t rand() override { return next_rand; }

    // Tracks opened on one slot, oldest first. Closed streams stay in the list, so it shows the
    // whole play order and not the current state.
    std::vector<std::string> names(std::size_t slot) const
    {
        std::vector<std::string> out;
        for (auto const& [s, p] : opened)
            if (s == slot)
                out.push_back(p);
        return out;
    }
};

TEST(Music2004, Couche)
{
    // The number comes back as written, with no range check: 6, 0 and -2 are all valid results
    // here. Case does not matter, and text without a number gives 0. Each command decides for
    // itself what to do outside 1 to 5.
    std::vector<std::pair<std::string_view, std::int32_t>> const cases = {
        {"couche1", 1}, {"COUCHE5", 5}, {"couche6", 6}, {"couche0", 0}, {"3", 3}, {"40", 40}, {"couche 3", 3}, {"", 0}, {"x-2", -2},
    };
    for (auto const& [text, n] : cases)
        EXPECT_EQ(Music2004::couche(text), n) << text;
}

TEST(Music2004, StartPicksSlotAndPath)
{
    Recorder b;
    b.files = {{"music/theme.mls", "a.ogg tpsfi=0"}, {"music/a.ogg", ""}, {"music/sea.MLS", "a.ogg"}};
    Music2004 m;
    // Commands count from 1 and slots from 0, so couche2 is slot 1. The bare name gains the music
    // folder and the .mls ending.
    m.start_musik_value(b, "couche2 theme");
    EXPECT_EQ(b.names(1), std::vector<std::string>{"music/a.ogg"});
    EXPECT_EQ(m.slot(1).path, "music/theme.mls");
    // 7 is outside 1 to 5 and falls back to slot 0. The name already has its ending, in capitals,
    // and is kept as written.
    m.start_musik_value(b, "(7, sea.MLS)");
    EXPECT_EQ(m.slot(0).path, "music/sea.MLS");
    // The same playlist again changes nothing.
    m.start_musik_value(b, "2 theme");
    // One open for slot 1 and one for slot 0; the repeated command added none.
    EXPECT_EQ(b.opened.size(), 2u);
    // A missing playlist: nothing.
    m.start_musik_value(b, "couche3 nothing");
    EXPECT_TRUE(b.names(2).empty());
    EXPECT_EQ(m.slot(2).path, "");
}

// The end of a pass of the current track, as the pump reports it.
void end_pass(Music2004& m, Recorder& b, std::size_t slot)
{
    // The mark must come before the tick, since the tick is what acts on it and moves the slot to
    // its next pass or track.
    m.set_ended(slot);
    m.tick(b);
}

TEST(Music2004, TrackOrderAndRepeatCounts)
{
    Recorder b;
    b.files = {{"music/l.mls", "a.ogg tpsfi=0\nb.ogg tpsfi=0\nc.ogg tpsfi=0"},
               {"music/r.mls", "3xa.ogg tpsfi=0\nb.ogg tpsfi=0"},
               {"music/f.mls", "999xa.ogg tpsfi=0\nb.ogg"},
               {"music/rnd.mls", "rnd\na.ogg tpsfi=0\nb.ogg tpsfi=0\nc.ogg tpsfi=0"},
               {"music/a.ogg", ""}, {"music/b.ogg", ""}, {"music/c.ogg", ""}};
    Music2004 m;
    m.start_musik_value(b, "1 l");
    // The loop count holds the passes after the first, so a track without a repeat prefix gets 0.
    EXPECT_EQ(b.loops[0], 0);
    // Three ends take the slot from a to b, b to c and c back to a, which makes four opens with
    // the first.
    for (int i = 0; i < 3; ++i)
        end_pass(m, b, 0);
    EXPECT_EQ(b.names(0), (std::vector<std::string>{"music/a.ogg", "music/b.ogg", "music/c.ogg", "music/a.ogg"}));

    m.start_musik_value(b, "2 r");
    // 3x means three passes in all: the first plus 2 repeats.
    EXPECT_EQ(b.loops[1], 2);
    // The first two ends use up the repeats without a new open; the third moves on to b.ogg.
    for (int i = 0; i < 3; ++i)
        end_pass(m, b, 1);
    EXPECT_EQ(b.names(1), (std::vector<std::string>{"music/a.ogg", "music/b.ogg"}));

    m.start_musik_value(b, "3 f");
    // A prefix of 999 is endless and becomes -1, so even 20 ends leave the slot on a.ogg.
    EXPECT_EQ(b.loops[2], -1);
    for (int i = 0; i < 20; ++i)
        end_pass(m, b, 2);
    EXPECT_EQ(b.names(2), (std::vector<std::string>{"music/a.ogg"}));

    b.next_rand = 32767; // 32767 % 3 = 1
    // Index 1 is b.ogg. The random draw picks just the starting track here; after it the list runs
    // in order and wraps, giving c and then a.
    m.start_musik_value(b, "4 rnd");
    end_pass(m, b, 3);
    end_pass(m, b, 3);
    EXPECT_EQ(b.names(3), (std::vector<std::string>{"music/b.ogg", "music/c.ogg", "music/a.ogg"}));
}

TEST(Music2004, EmptyAndRandomEmptyListsStartNothing)
{
    Recorder b;
    // The list asks for a random start but has no tracks, so there is no count to take the
    // remainder by. The player has to handle this before it draws an index.
    b.files = {{"music/e.mls", "rnd\n// nothing\n"}};
    b.next_rand = 12345;
    Music2004 m;
    m.start_musik_value(b, "1 e");
    EXPECT_TRUE(b.opened.empty());
    // loaded says the playlist was read, open says a stream is running; an empty list has the
    // first without the second.
    EXPECT_TRUE(m.slot(0).loaded);
    EXPECT_FALSE(m.slot(0).open);
}

TEST(Music2004, StopWithFadeOutStartsThePendingList)
{
    Recorder b;
    b.files = {{"music/one.mls", "a.ogg tpsfi=0 vol=50 tpsfo=100"}, {"music/two.mls", "b.ogg tpsfi=0"},
               {"music/a.ogg", ""}, {"music/b.ogg", ""}};
    Music2004 m;
    m.start_musik_value(b, "1 one");
    // The running track has a fade-out time, so the new list does not cut it off but waits in
    // pending.
    m.start_musik_value(b, "1 two");
    // Values of fade seen in these tests: 0 none, 1 fade-in, 2 a commanded fade, 3 a fade-out with
    // a list waiting behind it.
    EXPECT_EQ(m.slot(0).fade, 3);
    EXPECT_EQ(m.slot(0).pending, "music/two.mls");
    EXPECT_EQ(b.names(0).size(), 1u);
    // 50 down to 0 in steps of 50 / (100 × 0.015): the second step arrives.
    m.tick(b);
    EXPECT_EQ(b.names(0).size(), 1u);
    // The step is about 33.3, so the volume goes from 50 to 16.7 and then reaches 0. In that same
    // tick the old stream ends and the pending list opens its first track.
    m.tick(b);
    EXPECT_EQ(b.names(0), (std::vector<std::string>{"music/a.ogg", "music/b.ogg"}));
    EXPECT_EQ(m.slot(0).path, "music/two.mls");
    EXPECT_TRUE(m.slot(0).pending.empty());
}

TEST(Music2004, StopWithoutFadeForgetsTheList)
{
    Recorder b;
    b.files = {{"music/l.mls", "a.ogg tpsfo=0\nb.ogg"}, {"music/a.ogg", ""}, {"music/b.ogg", ""}};
    Music2004 m;
    m.start_musik_value(b, "1 l");
    m.stop_musik_value(b, "couche1");
    EXPECT_FALSE(m.slot(0).open);
    EXPECT_TRUE(m.slot(0).tracks.empty());
    EXPECT_EQ(b.volume[0], 0);
    // An end reported after the stop must not start b.ogg; with the track list emptied there is
    // nothing to go on to.
    end_pass(m, b, 0);
    EXPECT_EQ(b.names(0).size(), 1u);
    // STOPMUSIK outside 1 to 5 does nothing.
    m.start_musik_value(b, "1 l");
    // Unlike the start and fade commands, which turn a bad number into slot 0, a stop with a bad
    // number is ignored.
    m.stop_musik_value(b, "couche6");
    EXPECT_TRUE(m.slot(0).open);
}

// Mend: a playlist that exists but cannot be read starts nothing (the old
// player went on with the former list's first track).
TEST(Music2004, UnreadableNewPlaylistStartsNothing)
{
    Recorder b;
    b.files = {{"music/old.mls", "a.ogg tpsfi=0"}, {"music/bad.mls", "b.ogg"}, {"music/a.ogg", ""}, {"music/b.ogg", ""}};
    b.unreadable = {"music/bad.mls"};
    Music2004 m;
    m.start_musik_value(b, "1 old");
    // The track ends by a fade to silence, leaving the old list loaded.
    m.fade_musik_value(b, "1 0 0");
    m.tick(b);
    // The slot has to be silent first. A start over a playing track can end up pending behind a
    // fade-out, and then the lack of a new open would prove nothing about the unreadable file.
    ASSERT_FALSE(b.playing[0]);
    std::size_t const before = b.opened.size();
    m.start_musik_value(b, "1 bad");
    EXPECT_EQ(b.opened.size(), before);
    EXPECT_FALSE(m.slot(0).open);
}

// Tick counts and mixer volumes worked out with IEEE single and double
// arithmetic outside this code (Python's struct round trips).
struct FadeCase {
    std::string_view playlist;
    int ticks; // ticks until the fade-in ends
};

TEST(Music2004, FadeInLengths)
{
    // The step is the volume divided by (ms × 0.015), so the volume cancels out and the length is
    // ms × 0.015 rounded up: 2000 gives 30, 1500 gives 22.5 and so 23, 100 gives 1.5 and so 2.
    std::vector<FadeCase> const cases = {{"a.ogg vol=50 tpsfi=2000", 30}, {"a.ogg vol=70 tpsfi=1500", 23}, {"a.ogg vol=33 tpsfi=100", 2}};
    for (auto const& c : cases) {
        Recorder b;
        b.files = {{"music/l.mls", std::string(c.playlist)}, {"music/a.ogg", ""}};
        Music2004 m;
        m.start_musik_value(b, "1 l");
        EXPECT_EQ(m.slot(0).fade, 1);
        EXPECT_EQ(m.slot(0).volume, 0.0f);
        int ticks = 0;
        // The limit turns a fade that never ends into a failed count instead of a hang.
        while (m.slot(0).fade != 0 && ticks < 1000) {
            m.tick(b);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.playlist;
        // Exact equality holds because the last step lands on the target and does not overshoot:
        // 23 steps of 70 / 22.5 would otherwise come to about 71.6.
        EXPECT_EQ(m.slot(0).volume, m.slot(0).target);
    }
}

TEST(Music2004, FadeCommands)
{
    Recorder b;
    b.files = {{"music/l.mls", "a.ogg vol=50 tpsfi=0\nb.ogg tpsfi=0"}, {"music/a.ogg", ""}, {"music/b.ogg", ""}};
    Music2004 m;
    m.start_musik_value(b, "1 l");
    // To the current volume in 0 ms: 0 / 0 is NaN, which is "not above": done at once.
    m.fade_musik_value(b, "1 50 0");
    EXPECT_EQ(m.slot(0).fade, 2);
    m.tick(b);
    EXPECT_EQ(m.slot(0).fade, 0);
    EXPECT_EQ(m.slot(0).volume, 50.0f);
    // Down to 20 in 1,000 ms: 15 ticks.
    m.fade_musik_value(b, "couche1 20 1000");
    int ticks = 0;
    // The step is (50 - 20) / (1,000 × 0.015) = 2 a tick.
    while (m.slot(0).fade != 0 && ticks < 100) {
        m.tick(b);
        ++ticks;
    }
    EXPECT_EQ(ticks, 15);
    EXPECT_EQ(m.slot(0).volume, 20.0f);
    // To 0: the stream closes, then the end-of-track step plays the next track.
    m.fade_musik_value(b, "1 0 0");
    // 20 to 0 over 0 ms is an infinite step, so a single tick finishes the fade and also opens the
    // next track.
    m.tick(b);
    EXPECT_EQ(b.names(0), (std::vector<std::string>{"music/a.ogg", "music/b.ogg"}));
    // A slot number outside 1 to 5 fades slot 0.
    m.fade_musik_value(b, "9 10 0");
    EXPECT_EQ(m.slot(0).fade, 2);
}

// effective is general × music × vol × level / 10,000, as in 40 × 99 × 70 × 0.5 / 10,000 = 13.86.
// The mixer values agree with 2.55 times that, fraction dropped: 49.005 gives 124.96 and so 124.
struct VolumeCase {
    float general, music, vol, level;
    std::int32_t mixer;
    float effective;
};

TEST(Music2004, EffectiveVolumes)
{
    std::vector<VolumeCase> const cases = {
        {99, 99, 50, 1, 124, 49.00499725341797f},
        {99, 50, 100, 1, 126, 49.499996185302734f},
        {40, 99, 70, 0.5f, 35, 13.859999656677246f},
        {99, 99, 0, 1, 0, 0.0f},
    };
    for (auto const& c : cases) {
        Recorder b;
        b.files = {{"music/l.mls", fmt::format("a.ogg tpsfi=0 vol={}", c.vol)}, {"music/a.ogg", ""}};
        Music2004 m;
        m.set_general(c.general);
        m.apply(b, c.music);
        // The level has to be in place before the start, because the volume checked below is the
        // one set when the track opens.
        if (c.level != 1) {
            m.start_level_fade(c.level, 0); // ends at the first tick, at the target
            m.tick(b);
        }
        m.start_musik_value(b, "1 l");
        EXPECT_EQ(b.volume[0], c.mixer) << c.general << " " << c.music << " " << c.vol;
        // Compared bit for bit, so reordering the player's float multiplications can fail this
        // even when the result looks the same.
        EXPECT_EQ(m.slot(0).effective, c.effective);
    }
}

TEST(Music2004, ApplyClampsTheMusicVolume)
{
    Recorder b;
    Music2004 m;
    // The range is 0 to 99, so 150 becomes 99 and -3 becomes 0. No slot needs to be open for this.
    m.apply(b, 150);
    EXPECT_EQ(m.music(), 99.0f);
    m.apply(b, -3);
    EXPECT_EQ(m.music(), 0.0f);
}

TEST(Music2004, LevelFadeLowersAndRestores)
{
    Recorder b;
    b.files = {{"music/l.mls", "a.ogg tpsfi=0 vol=100"}, {"music/a.ogg", ""}};
    Music2004 m;
    m.start_musik_value(b, "1 l");
    std::int32_t const full = b.volume[0];
    m.start_level_fade(0.5f, 1000);
    int ticks = 0;
    // From 1 to 0.5 in 1,000 ms is again 15 ticks; the length depends on the time, not on the
    // distance.
    while (m.level_fading() && ticks < 100) {
        m.tick(b);
        ++ticks;
    }
    EXPECT_EQ(ticks, 15);
    EXPECT_EQ(m.level(), 0.5f);
    // The fade reaches a stream that is already open: its volume is sent to the backend again
    // without a restart.
    EXPECT_LT(b.volume[0], full);
    EXPECT_EQ(m.music(), 99.0f); // applying a level leaves the music volume
    m.start_level_fade(1.0f, 1000);
    while (m.level_fading())
        m.tick(b);
    EXPECT_EQ(b.volume[0], full);
}

TEST(Music2004, DisabledPlayerDoesNothingButApply)
{
    Recorder b;
    b.files = {{"music/l.mls", "a.ogg"}, {"music/a.ogg", ""}};
    Music2004 m;
    m.set_enabled(false);
    m.start_musik_value(b, "1 l");
    EXPECT_TRUE(b.opened.empty());
    // A disabled player still stores the music volume, though it starts no track.
    m.apply(b, 20);
    EXPECT_EQ(m.music(), 20.0f);
}

// ---- Ogg slots ----

TEST(OggFrames, LastPageGranule)
{
    EXPECT_EQ(ogg_frames({}), 0u);
    std::vector<std::uint8_t> short_file = {'O', 'g', 'g', 'S', 0, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ogg_frames(short_file), 0u); // 13 bytes: no room for the granule
    // The granule is eight bytes, lowest first, at offset 6 of the page, so 14 bytes are the least
    // that can hold it. This zero is its top byte and the value is 1.
    short_file.push_back(0);
    EXPECT_EQ(ogg_frames(short_file), 1u);
    std::vector<std::uint8_t> none(100, 'x');
    EXPECT_EQ(ogg_frames(none), 0u);
    // A last page whose granule is all ones is passed over.
    std::vector<std::uint8_t> two(80, 0);
    std::memcpy(two.data(), "OggS", 4);
    two[6] = 7;
    std::memcpy(two.data() + 40, "OggS", 4);
    // Offset 6 to 13 of the second page, which starts at 40. All ones means no packet ends on that
    // page, so the count falls back to the 7 of the page before.
    std::fill(two.begin() + 46, two.begin() + 54, 0xFF);
    EXPECT_EQ(ogg_frames(two), 7u);
}

struct Encoded {
    std::vector<std::uint8_t> bytes;
    std::uint64_t frames = 0; // oggdec's count
};

Encoded encode(std::size_t channels, std::uint32_t rate, double seconds)
{
    quelvara_testing::TempDir dir;
    auto pcm = vorbis_oracle::make_pcm(channels, rate, seconds, 3);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(vorbis_oracle::encode(dir, "m.ogg", pcm, channels, rate, 1));
    // oggdec's output counts the samples of all channels, so it is divided down to frames. This
    // gives a reference that does not depend on ogg_frames.
    return {quelvara_testing::read_file(dir / "m.ogg"), vorbis_oracle::oggdec(dir, "m.ogg").size() / channels};
}

// Pulls stereo output and throws it away; the point is to move the mixer's played counts forward.
void play(Audio& audio, std::size_t frames, std::uint32_t rate)
{
    std::vector<float> out(frames * 2);
    audio.fill(out, rate, 2);
}

TEST(OggSlots, PumpLooksAheadAndReportsTrackEnds)
{
    if (!quelvara_testing::have_tool("oggenc"))
        GTEST_SKIP() << "oggenc is not installed";
    auto ogg = encode(2, 22050, 1.5);
    // Also keeps the subtraction of 100 frames below from wrapping around.
    ASSERT_GT(ogg.frames, 1000u);
    EXPECT_EQ(ogg_frames(ogg.bytes), ogg.frames);
    Audio audio;
    OggSlots slots;
    EXPECT_FALSE(slots.open(audio, 1, std::vector<std::uint8_t>(50, 'x')));
    EXPECT_EQ(slots.stream(1), nullptr);
    ASSERT_TRUE(slots.open(audio, 1, ogg.bytes));
    EXPECT_EQ(audio.played(23), 0u); // a fresh channel on 22 + slot
    slots.stream(1)->loops = 1;      // two passes
    EXPECT_TRUE(slots.pump(audio).empty());
    EXPECT_GE(slots.stream(1)->decoded, kLookAhead);
    // The pump decodes in blocks until it is at least kLookAhead ahead, so it can overshoot by
    // less than one block.
    EXPECT_LT(slots.stream(1)->decoded, kLookAhead + kReadFrames);
    // The first pass's end-of-track point lies 100 frames before its end;
    // the second pass's follows one pass later. Played a frame at a time,
    // pumped after each, every report comes on the frame that reaches a point.
    std::uint64_t const first = ogg.frames - 100;
    std::vector<std::uint64_t> reports;
    // The 10 frames past the second pass would expose a report too many.
    for (std::uint64_t frame = 1; frame <= 2 * ogg.frames + 10; ++frame) {
        // Output at the file's own rate makes one mixed frame equal one decoded frame, so the
        // played count can be compared with the track's positions.
        play(audio, 1, 22050);
        auto r = slots.pump(audio);
        if (!r.empty()) {
            EXPECT_EQ(r, std::vector<std::size_t>{1});
            reports.push_back(audio.played(23).value_or(0));
        }
        ASSERT_LE(slots.stream(1)->decoded, audio.played(23).value_or(0) + kLookAhead + kReadFrames);
    }
    // With 33,075 frames a pass, for example, the reports would come at 32,975 and 66,050.
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{first, first + ogg.frames}));
    EXPECT_TRUE(slots.stream(1)->drained);
    EXPECT_EQ(slots.stream(1)->decoded, 2 * ogg.frames);
    EXPECT_EQ(slots.stream(1)->loops, 0);
}

TEST(OggSlots, GameBackendVolumesSeedAndPlaying)
{
    if (!quelvara_testing::have_tool("oggenc"))
        GTEST_SKIP() << "oggenc is not installed";
    auto ogg = encode(1, 22050, 0.5);
    Audio audio;
    OggSlots slots;
    std::uint32_t seed = 1;
    std::vector<std::string> opened;
    quelvara_testing::TempDir dir;
    std::filesystem::create_directories(dir / "Datas" / "music");
    quelvara_testing::write_file(dir / "Datas" / "music" / "m.ogg", ogg.bytes);
    quelvara3_data::Q3Files files(std::make_shared<quelvara_data::StdDir>(dir.path()));
    GameBackend b(files, audio, seed, slots, opened);
    // The sum is made first, then shifted, then masked. From seed 1 it is 2,745,024, and the
    // result is 41.
    EXPECT_EQ(b.rand(), (1u * 214013u + 2531011u) >> 16 & 0x7FFF);
    EXPECT_TRUE(b.exists("music/m.ogg"));
    EXPECT_FALSE(b.open(0, "music/none.ogg"));
    ASSERT_TRUE(b.open(0, "music/m.ogg"));
    // The failed open above left no entry; just the track that started is listed.
    EXPECT_EQ(opened, std::vector<std::string>{"music/m.ogg"});
    b.set_loop_count(0, 0);
    EXPECT_TRUE(b.is_playing(0));
    slots.pump(audio); // the whole half second fits the look-ahead: drained
    EXPECT_TRUE(slots.stream(0)->drained);
    EXPECT_TRUE(b.is_playing(0)); // the mixer still has it queued
    play(audio, std::size_t(ogg.frames) + 10, 22050);
    // Playing ends when both halves are done: the decoder is drained and the mixer has used up its
    // queue.
    EXPECT_FALSE(b.is_playing(0));
    b.close(0);
    EXPECT_EQ(slots.stream(0), nullptr);
    // Closing removes the mixer channel along with the stream, so slot 0's channel 22 has no
    // played count left, not even 0.
    EXPECT_FALSE(audio.played(22).has_value());
}

} // namespace

} // namespace tidefall2004_music2004_test
