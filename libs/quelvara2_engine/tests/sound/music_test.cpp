// Game 2's music streams: lists, the choice of the next piece, marks, the
// ring writes of refills and jumps, and the length check of restarts.
#include "quelvara2_engine/sound/music.h"

#include "quelvara2_data/files.h"
#include "quelvara2_engine/game_random.h"
#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

#include <map>

namespace sound_music_test {

namespace {

using namespace quelvara2_engine::music;

// A ring that records what the stream does to it.
struct FakeRing final : Ring {
    // An empty value stands for a ring without a voice. The stream reads it through cursor() and
    // moves it through set_cursor(), so tests set it before a call and look at it afterwards.
    std::optional<std::int32_t> play = 0;
    std::vector<std::pair<std::int32_t, std::size_t>> writes; // offset, samples
    std::vector<std::int16_t> bytes = std::vector<std::int16_t>(kRingBytes / 2, 0);

    std::optional<std::int32_t> cursor() const override { return play; }
    void set_cursor(std::int32_t offset) override { play = offset; }
    void write(std::int32_t offset, std::span<const std::int16_t> samples) override
    {
        writes.emplace_back(offset, samples.size());
        // Offsets are bytes and the vector holds 16-bit samples, hence the halving. Samples beyond
        // the end are dropped rather than wrapped, so only the log in writes shows a write that
        // runs over.
        auto const first = static_cast<std::size_t>(std::max(offset, 0) / 2);
        for (std::size_t i = 0; i < samples.size() && first + i < bytes.size(); ++i)
            bytes[first + i] = samples[i];
    }
};

// An APC track of `data` ADPCM bytes whose header declares `samples` per
// channel; filled with `fill`.
std::vector<std::uint8_t> track_bytes(std::size_t data, std::uint32_t samples, bool stereo, std::uint8_t fill = 0x17)
{
    auto out = hnm6_writer::apc_header(samples, 22050, 0, 0, stereo);
    out.resize(out.size() + data, fill);
    return out;
}

// A stereo track whose header agrees with its length.
OpenFile track(std::int32_t number, std::size_t data, std::vector<Mark> marks = {}, std::uint8_t fill = 0x17)
{
    OpenFile file;
    file.number = number;
    file.marks = std::move(marks);
    // In stereo each ADPCM byte holds one 4-bit sample for each channel, so the samples per
    // channel equal the data bytes. 40000 bytes thus decode to 40000 × 2 channels × 2 bytes =
    // 160000 PCM bytes.
    file.data = std::make_shared<const std::vector<std::uint8_t>>(track_bytes(data, static_cast<std::uint32_t>(data), true, fill));
    return file;
}

// The state before the one whose draw is `draw`: the generator run back.
std::uint32_t state_before_draw(std::uint32_t draw)
{
    // An odd number is its own inverse modulo 8, so the start value has three right bits. Each
    // round doubles them: 6, 12, 24, 48, which passes 32 on the fourth of the five rounds.
    std::uint32_t inverse = 214013u; // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // The draw is read from bits 16 to 30 of the state after the step, so shifting it there and
    // leaving the other bits zero gives one state that yields it.
    std::uint32_t const after = draw << 16;
    return (after - 2531011u) * inverse;
}

std::vector<std::uint8_t> mark_record(std::uint32_t offset, bool stereo, std::int32_t lp, std::int32_t rp, std::int32_t ls, std::int32_t rs)
{
    std::vector<std::uint8_t> out(kMarkRecord, 0xEE);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, offset);
    // One byte alone holds the flag. Bytes 5 to 7 keep the filler 0xEE, so reading the flag as a
    // 32-bit word would make a mono record look stereo.
    out[4] = stereo ? 1 : 0;
    put(28, static_cast<std::uint32_t>(lp));
    put(32, static_cast<std::uint32_t>(rp));
    put(36, static_cast<std::uint32_t>(ls));
    put(40, static_cast<std::uint32_t>(rs));
    return out;
}

// ---- Lists ----

struct ListCase {
    std::string text;
    std::vector<Entry> entries;
};

TEST(MusicList, ReadsEntriesAsTheGameDoes)
{
    // A missing mark reads as -1 and a missing count as 0, while a dash without digits gives mark
    // 0. A comma opens another entry even at the end of the text, hence the extra track 0 after
    // "5,". The list may end with a parenthesis or with the text.
    std::vector<ListCase> const cases = {
        { "12 13-2*3)", { { 12, -1, 0 }, { 13, 2, 3 } } },
        { "5", { { 5, -1, 0 } } },
        { "5,", { { 5, -1, 0 }, { 0, -1, 0 } } },
        { ")", {} },
        { "", {} },
        { "7-", { { 7, 0, 0 } } },
        { "7*", { { 7, -1, 0 } } },
        { "(4\t-1 * 2 )", { { 4, 1, 2 } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_list(c.text), c.entries) << c.text;
}

TEST(MusicList, CarriageReturnBeforeTheParenthesisEnds)
{
    // The game read the entry at a carriage return for ever.
    EXPECT_EQ(parse_list("5\r\n6)"), (std::vector<Entry> { { 5, -1, 0 }, { 6, -1, 0 } }));
    EXPECT_EQ(parse_list("\r"), std::vector<Entry> {});
    EXPECT_EQ(parse_list("\r\r\r)"), std::vector<Entry> {});
    auto const marked = parse_list("3-\r2*\r4\r)");
    EXPECT_FALSE(marked.empty());
    EXPECT_LE(marked.size(), 3u);
}

// ---- Selection ----

TEST(MusicSelect, FirstDrawFromStateZeroIs38)
{
    // One step from state 0 gives 0 × 214013 + 2531011, and 2531011 >> 16 is 38. The list is
    // empty, yet the generator still moves, so a call without a result also costs a draw.
    std::uint32_t state = 0;
    auto chosen = select(state, "", 0, 0);
    EXPECT_EQ(state, 2531011u);
    EXPECT_EQ((state >> 16) & 0x7FFF, 38u);
    EXPECT_FALSE(chosen.entry);
    EXPECT_EQ(chosen.count, 0u);
}

struct SelectCase {
    std::uint32_t draw;
    std::int32_t current;
    std::int32_t mark;
    std::int32_t track; // chosen
};

TEST(MusicSelect, TwoEntriesPreferTheOtherPiece)
{
    // Entries 10 (mark -1) and 20.
    std::vector<SelectCase> const cases = {
        { 27851, 10, 0, 20 }, // first playing: the second when r < 27852
        { 27852, 10, 0, 10 },
        { 100, 20, 0, 10 },   // second playing: mostly the first
        { 30000, 20, 0, 20 },
        { 100, 99, 0, 10 },   // neither: (200 r) / 3276700
        { 16384, 99, 0, 20 },
    };
    // For a piece outside the list, 16384 is the first draw to reach the second entry: 200 × 16384
    // / 3276700 is 1, while 200 × 16383 / 3276700 is still 0. With the first entry playing, 27852
    // of the 32768 draws, about 85 percent, go to the second.
    for (auto const& c : cases) {
        std::uint32_t state = state_before_draw(c.draw);
        auto chosen = select(state, "10 20)", c.current, c.mark);
        ASSERT_TRUE(chosen.entry);
        EXPECT_EQ(chosen.entry->track, c.track) << c.draw << " " << c.current;
        EXPECT_EQ(chosen.count, 2u);
    }
}

TEST(MusicSelect, SameTrackTwiceChoosesByMark)
{
    // Both entries name track 10; s picks the second unless the mark differs
    // from the first entry's.
    std::uint32_t state = state_before_draw(100);
    EXPECT_EQ(select(state, "10-1 10-2)", 10, 1).entry->mark, 2);
    state = state_before_draw(100);
    // Mark 2 differs from the first entry's 1, so the second entry counts as the one playing, and
    // the same low draw goes back to the first.
    EXPECT_EQ(select(state, "10-1 10-2)", 10, 2).entry->mark, 1);
}

TEST(MusicSelect, ThreeEntriesDrawAgainAndAvoidTheCurrentIndex)
{
    std::uint32_t state = 0;
    auto chosen = select(state, "1 2 3)", 5, 0);
    // First draw 38 is not used; the second gives (3 × 100 × r) / 3276700.
    std::uint32_t replay = 0;
    quelvara2_engine::next_random(replay);
    // From state 0 the second draw is 7719, and 300 × 7719 / 3276700 is 0, so the first entry
    // wins. The equal states checked below show that select made exactly two draws.
    std::uint32_t const r = quelvara2_engine::next_random(replay);
    ASSERT_TRUE(chosen.entry);
    EXPECT_EQ(chosen.entry->track, static_cast<std::int32_t>(1 + (300 * std::int64_t(r)) / 3276700));
    EXPECT_EQ(state, replay);
    EXPECT_EQ(chosen.count, 3u);
}

TEST(MusicSelect, OneEntryIsAlwaysChosen)
{
    std::uint32_t state = 77;
    auto chosen = select(state, "4-3*2)", 4, 3);
    ASSERT_TRUE(chosen.entry);
    EXPECT_EQ(*chosen.entry, (Entry { 4, 3, 2 }));
    EXPECT_NE(state, 77u);
}

// ---- Marks ----

TEST(MusicMarks, RecordsOf56Bytes)
{
    auto bytes = mark_record(4096, true, -5, 7, 12, 200);
    auto second = mark_record(8192, false, 1, 2, 3, 4);
    bytes.insert(bytes.end(), second.begin(), second.end());
    ASSERT_EQ(bytes.size(), 112u);
    auto marks = parse_marks(bytes);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], (Mark { 4096, -5, 7, 12, 200, true }));
    EXPECT_EQ(marks[1], (Mark { 8192, 1, 2, 3, 4, false }));
    // 100 bytes are one whole record and 44 bytes of another. The result is empty rather than one
    // mark, so a length that is not a multiple of 56 discards the whole list.
    bytes.resize(100);
    EXPECT_TRUE(parse_marks(bytes).empty());
}

TEST(MusicMarks, LoadedFromDiscOrInstalledCopies)
{
    auto install = std::make_shared<quelvara_data::MemFiles>();
    auto disc = std::make_shared<quelvara_data::MemFiles>();
    // The marks of track 3 exist among the installed files and its music on the disc, in a
    // different folder, so each must be found without the other beside it.
    install->insert("music/muzik03.spp", mark_record(64, true, 0, 0, 0, 0));
    disc->insert("datas_q2/apc/music/muzik03.apc", track_bytes(128, 128, true));
    disc->insert("datas_q2/apc/music/muzik07.apc", track_bytes(128, 128, true));
    disc->insert("datas_q2/apc/music/muzik07.spp", std::vector<std::uint8_t>(57, 0));
    disc->insert("datas_q2/spf/sphex.spr", { 1 });
    quelvara2_data::Q2Files files(install, { { "disc", disc } });
    auto three = load_music(files, 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->number, 3);
    EXPECT_EQ(three->data->size(), 160u);
    ASSERT_EQ(three->marks.size(), 1u);
    EXPECT_EQ(three->marks[0].offset, 64u);
    auto seven = load_music(files, 7);
    ASSERT_TRUE(seven);
    EXPECT_TRUE(seven->marks.empty());
    EXPECT_FALSE(load_music(files, 8));
}

// ---- Opening and the length check ----

TEST(MusicStream, LengthCheckAllowsSmallDifferences)
{
    // Mono: PCM = samples × 2; the file says (length − 32) × 4.
    struct Case {
        std::uint32_t samples;
        bool opens;
    };
    // (1032 − 32) × 4 is 4000 PCM bytes, which 2000 mono samples match exactly. 2002 samples make
    // 4004 and pass with a gap of 4; 2003 make 4006 and fail with 6.
    std::size_t const data = 1000;
    std::vector<Case> const cases = {
        { 2000, true },  // equal
        { 2001, true },  // 2 bytes more
        { 1999, true },  // 2 bytes less
        { 2002, true },  // 4 bytes
        { 1998, true },
        { 2003, false }, // 6 bytes
        { 2004, false },
        { 0, false },
    };
    for (auto const& c : cases) {
        OpenFile file;
        file.number = 9;
        file.data = std::make_shared<const std::vector<std::uint8_t>>(track_bytes(data, c.samples, false));
        Stream stream;
        EXPECT_EQ(stream.open(file), c.opens) << c.samples;
        EXPECT_EQ(stream.has_file(), c.opens);
        auto events = stream.take_events();
        ASSERT_EQ(events.size(), 1u);
        if (c.opens) {
            EXPECT_EQ(events[0], StreamEvent(Opened { 9 }));
            // The total comes from the header, not from the file length: 2002 samples give 4004
            // although the data decodes to 4000.
            EXPECT_EQ(stream.total(), static_cast<std::int32_t>(c.samples * 2));
            EXPECT_EQ(stream.channels(), 1);
        } else {
            EXPECT_EQ(events[0], StreamEvent(RewindRefused { 9 }));
        }
    }
}

TEST(MusicStream, NotAnApcFileIsRefused)
{
    OpenFile file;
    file.number = 2;
    file.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(100, 'x'));
    Stream stream;
    EXPECT_FALSE(stream.open(file));
    EXPECT_FALSE(stream.has_file());
    EXPECT_TRUE(stream.take_events().empty());
    file.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(10, 'x'));
    EXPECT_FALSE(stream.open(file));
}

TEST(MusicStream, DecodeStartFillsTheRingImage)
{
    Stream stream;
    ASSERT_TRUE(stream.open(track(1, 200000, {}, 0x77)));
    stream.decode_start();
    EXPECT_EQ(stream.produced(), kRingBytes);
    EXPECT_EQ(stream.write_pos(), 0);
    // Each of the 32 chunks takes 4096 ADPCM bytes and gives 16384 PCM bytes, four for one; the
    // other 32 is the header.
    EXPECT_EQ(stream.read_pos(), 32u + 32u * 4096u);
    EXPECT_NE(stream.ring()[0], 0);
    EXPECT_NE(stream.ring()[262143], 0);
}

// ---- Marks and jumps ----

TEST(MusicStream, JumpStepsBackFiveChunksAndWritesFour)
{
    Stream stream;
    std::vector<Mark> marks = { { 8192, 0, 0, 0, 0, true } };
    ASSERT_TRUE(stream.open(track(4, 200000, marks)));
    stream.take_events();
    FakeRing ring;
    ring.play = 1234;
    std::uint32_t state = 0;
    ASSERT_TRUE(stream.goto_mark(1, state, ring));
    ASSERT_EQ(ring.writes.size(), 4u);
    // The writer stands at 0, and five chunks back is −5 × 16384 = −81920, which wraps to 524288 −
    // 81920 = 442368. The other writes follow in steps of 16384.
    std::int32_t const at[] = { 442368, 458752, 475136, 491520 };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ring.writes[i].first, at[i]);
        EXPECT_EQ(ring.writes[i].second, 8192u);
    }
    EXPECT_EQ(ring.play, 442368);
    EXPECT_EQ(stream.write_pos(), 507904); // the chunk after the four written
    EXPECT_EQ(stream.mark(), 1);
    EXPECT_EQ(stream.read_pos(), 8192u + 32u + 4u * 4096u);
    // The count goes on from the mark's place in the track, 8192 × 4 = 32768 PCM bytes, not from
    // zero, so it can still be compared with total() to find the end.
    EXPECT_EQ(stream.produced(), 8192 * 4 + 4 * 16384);
    EXPECT_EQ(stream.take_events(), (std::vector<StreamEvent> { Jumped { 442368, 1234 } }));
    EXPECT_EQ(state, 0u); // a given mark draws nothing
}

TEST(MusicStream, JumpWithoutAVoiceReportsOffsetZero)
{
    Stream stream;
    ASSERT_TRUE(stream.open(track(4, 200000)));
    stream.take_events();
    FakeRing ring;
    ring.play.reset();
    std::uint32_t state = 0;
    ASSERT_TRUE(stream.goto_mark(0, state, ring));
    EXPECT_EQ(stream.take_events(), (std::vector<StreamEvent> { Jumped { 442368, 0 } }));
    EXPECT_EQ(stream.read_pos(), 32u + 4u * 4096u);
}

TEST(MusicStream, MarkOutOfRangeIsABadMark)
{
    Stream stream;
    ASSERT_TRUE(stream.open(track(4, 200000, { Mark {}, Mark {} })));
    stream.take_events();
    FakeRing ring;
    std::uint32_t state = 0;
    // Two marks allow the numbers 0 to 2, where 0 is the start of the track. −1 is no error
    // either: it asks seek_mark for a random mark.
    EXPECT_FALSE(stream.goto_mark(3, state, ring));
    EXPECT_FALSE(stream.goto_mark(-2, state, ring));
    EXPECT_TRUE(ring.writes.empty());
    EXPECT_EQ(stream.take_events(), (std::vector<StreamEvent> { BadMark { "QvlMuzik_GotoMark(3) invalide (2 marks)" },
                                        BadMark { "QvlMuzik_GotoMark(-2) invalide (2 marks)" } }));
}

TEST(MusicStream, RandomMarkOfThreeDrawsFourOnlyAtTheTopDraw)
{
    std::vector<Mark> marks(3, Mark { 64, 0, 0, 0, 0, true });
    for (bool fix : { false, true }) {
        Stream stream;
        ASSERT_TRUE(stream.open(track(6, 20000, marks)));
        stream.take_events();
        // The third flag alone varies. The top draw gives 4 × 32767 / 32767 = 4, one above the
        // last of three marks: with the flag the stream ends at mark 3, without it the seek is
        // refused and reported.
        stream.set_fixes({ true, true, fix });
        std::uint32_t state = state_before_draw(32767);
        auto offset = stream.seek_mark(-1, state);
        if (fix) {
            ASSERT_TRUE(offset);
            EXPECT_EQ(stream.mark(), 3);
        } else {
            EXPECT_FALSE(offset);
            EXPECT_EQ(stream.take_events(), (std::vector<StreamEvent> { BadMark { "QvlMuzik_GotoMark(4) invalide (3 marks)" } }));
        }
    }
    // Every other draw gives 0 to 3; a draw equal to the current mark is
    // drawn again.
    Stream stream;
    ASSERT_TRUE(stream.open(track(6, 20000, marks)));
    // The draws sit at the edges of the index steps: 4 × 8191 / 32767 is 0 and 4 × 8192 / 32767 is
    // 1, 24575 gives 2 and 24576 gives 3. One stream serves all of them, so the mark left by one
    // draw is the current mark of the next.
    for (std::uint32_t draw : { 0u, 8191u, 8192u, 16384u, 24575u, 24576u, 32766u }) {
        std::uint32_t state = state_before_draw(draw);
        std::uint32_t const start = state;
        std::int32_t const before = stream.mark();
        ASSERT_TRUE(stream.seek_mark(-1, state)) << draw;
        std::int32_t const index = static_cast<std::int32_t>((4 * draw) / 32767);
        if (index != before)
            EXPECT_EQ(stream.mark(), index) << draw;
        else
            EXPECT_NE(state, start * 214013u + 2531011u);
    }
}

// ---- Refills ----

TEST(MusicStream, RefillWaitsWhileTheVoiceIsInTheNextChunk)
{
    Stream stream;
    ASSERT_TRUE(stream.open(track(1, 400000)));
    stream.decode_start();
    FakeRing ring;
    std::uint32_t state = 0;
    ring.play = 100;
    EXPECT_FALSE(stream.refill(ring, "", 1, false, state, {}, {}));
    // The writer is at 0 and its chunk ends at 16384. A voice exactly on that end still blocks the
    // write; one byte further lets it through.
    ring.play = 16384;
    EXPECT_FALSE(stream.refill(ring, "", 1, false, state, {}, {}));
    // A missing voice gives the same false as a voice in the way, so the result alone does not
    // tell why nothing was written.
    ring.play.reset();
    EXPECT_FALSE(stream.refill(ring, "", 1, false, state, {}, {}));
    ring.play = 16385;
    EXPECT_TRUE(stream.refill(ring, "", 1, false, state, {}, {}));
    ASSERT_EQ(ring.writes.size(), 1u);
    EXPECT_EQ(ring.writes[0], (std::pair<std::int32_t, std::size_t> { 0, 8192 }));
    EXPECT_EQ(stream.write_pos(), 16384);
    EXPECT_EQ(stream.produced(), kRingBytes + 16384);
    EXPECT_TRUE(ring.writes.size() == 1 && state == 0u);
}

// Runs refills with the voice always far from the writer until the track
// ends, and gives the state of the last refill.
bool refill_to_end(Stream& stream, FakeRing& ring, std::string_view list, bool hold, std::uint32_t& state, LoadTrack const& load,
    MusicFixes fixes, std::int32_t track)
{
    for (int i = 0; i < 100; ++i) {
        // Half a ring, 262144 bytes, from the writer, well outside the chunk that makes refill
        // wait.
        ring.play = (stream.write_pos() + kRingBytes / 2) % kRingBytes;
        // Worked out before the call, because refill may reset produced() and, with another track,
        // change total(). The 64-bit sum cannot overflow near the top of the 32-bit range.
        bool const ending = static_cast<std::int64_t>(stream.produced()) + kChunkBytes > stream.total();
        bool const ok = stream.refill(ring, list, track, hold, state, load, fixes);
        if (ending)
            return ok;
    }
    return false;
}

TEST(MusicStream, CountedPieceRestartsWithTheFix)
{
    // 40,000 ADPCM bytes: 160,000 PCM bytes, 9 whole chunks and 12,928 bytes.
    Stream stream;
    // decode_start is not called, so produced() and the writer start from 0 and the tenth refill
    // is the one that meets the end.
    ASSERT_TRUE(stream.open(track(5, 40000)));
    stream.set_plays(2);
    stream.take_events();
    FakeRing ring;
    std::uint32_t state = 0;
    ASSERT_TRUE(refill_to_end(stream, ring, "5*2)", false, state, {}, {}, 5));
    EXPECT_EQ(stream.plays(), 1);
    EXPECT_TRUE(stream.has_file());
    // The last chunk holds the end and the start again.
    ASSERT_GE(ring.writes.size(), 2u);
    // 160000 − 9 × 16384 leaves 12544 bytes of the old pass for the last chunk, written as 6272
    // samples. The new pass fills the remaining 3840 bytes with 1920 samples directly behind them,
    // so the ring has no gap.
    auto const end = ring.writes[ring.writes.size() - 2];
    auto const again = ring.writes.back();
    EXPECT_EQ(end.second, 12544u / 2u);
    EXPECT_EQ(again.first, end.first + 12544);
    EXPECT_EQ(again.second, (16384u - 12544u) / 2u);
    EXPECT_EQ(stream.produced(), 16384 - 12544);
    EXPECT_EQ(state, 0u); // the count decides, the list is not read
}

TEST(MusicStream, CountedPieceIsNotHeardTwiceWithoutTheFix)
{
    Stream stream;
    ASSERT_TRUE(stream.open(track(5, 40000)));
    stream.set_plays(2);
    stream.take_events();
    FakeRing ring;
    std::uint32_t state = 0;
    // With the second flag off the restart is refused although the count was 2, and the stream
    // lets go of its file.
    EXPECT_FALSE(refill_to_end(stream, ring, "5*2)", false, state, {}, { true, false, true }, 5));
    EXPECT_FALSE(stream.has_file());
    EXPECT_EQ(stream.take_events(), (std::vector<StreamEvent> { RewindRefused { 5 } }));
}

TEST(MusicStream, NextPieceFollowsInsideTheChunkWithTheEndFix)
{
    std::map<std::int32_t, OpenFile> tracks = { { 8, track(8, 100000, {}, 0x33) } };
    LoadTrack load = [&](std::int32_t n) -> std::optional<OpenFile> {
        auto it = tracks.find(n);
        if (it == tracks.end())
            return std::nullopt;
        return it->second;
    };
    Stream stream;
    ASSERT_TRUE(stream.open(track(5, 40000)));
    stream.take_events();
    FakeRing ring;
    std::uint32_t state = 0;
    ASSERT_TRUE(refill_to_end(stream, ring, "8*3)", false, state, load, {}, 5));
    EXPECT_EQ(stream.track(), 8);
    EXPECT_EQ(stream.plays(), 3);
    EXPECT_EQ(stream.mark(), 0); // the only entry starts at its beginning
    // Opened without a Jumped shows that the voice was not moved: the new piece starts where the
    // old one ended.
    EXPECT_EQ(stream.take_events(), (std::vector<StreamEvent> { Opened { 8 } }));
    auto const end = ring.writes[ring.writes.size() - 2];
    auto const next = ring.writes.back();
    EXPECT_EQ(next.first, end.first + 12544);
    EXPECT_EQ(stream.produced(), 16384 - 12544);
    // The shared chunk still counts as one, so the writer stays on a multiple of 16384: 147456 +
    // 16384 = 163840.
    EXPECT_EQ(stream.write_pos(), end.first + 16384);
    EXPECT_EQ(state, 2531011u); // one draw for the choice
}

TEST(MusicStream, NextPieceJumpsBackWithoutTheEndFix)
{
    std::map<std::int32_t, OpenFile> tracks = { { 8, track(8, 100000) } };
    LoadTrack load = [&](std::int32_t n) -> std::optional<OpenFile> { return tracks.at(n); };
    Stream stream;
    ASSERT_TRUE(stream.open(track(5, 40000)));
    stream.take_events();
    FakeRing ring;
    std::uint32_t state = 0;
    // With the first flag off the new piece is still opened, but it comes in by a jump, so the
    // events are Opened and then Jumped.
    ASSERT_TRUE(refill_to_end(stream, ring, "8)", false, state, load, { false, true, true }, 5));
    auto events = stream.take_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], StreamEvent(Opened { 8 }));
    EXPECT_TRUE(std::holds_alternative<Jumped>(events[1]));
    EXPECT_EQ(stream.track(), 8);
}

TEST(MusicStream, MissingNextPieceStopsTheStream)
{
    LoadTrack load = [](std::int32_t) -> std::optional<OpenFile> { return std::nullopt; };
    Stream stream;
    ASSERT_TRUE(stream.open(track(5, 40000)));
    FakeRing ring;
    std::uint32_t state = 0;
    EXPECT_FALSE(refill_to_end(stream, ring, "8)", false, state, load, {}, 5));
    // With no next piece the old file is dropped too, and a further refill on the empty stream
    // gives false again.
    EXPECT_FALSE(stream.has_file());
    EXPECT_FALSE(stream.refill(ring, "8)", 5, false, state, load, {}));
}

TEST(MusicStream, HoldReopensTheCurrentTrackAtItsStart)
{
    int loads = 0;
    LoadTrack load = [&](std::int32_t n) -> std::optional<OpenFile> {
        ++loads;
        return track(n, 40000);
    };
    Stream stream;
    ASSERT_TRUE(stream.open(track(5, 40000)));
    stream.take_events();
    FakeRing ring;
    std::uint32_t state = 0;
    // With hold set, the entry "8-2*4)" has no say: the loader is asked once for the given track
    // 5, and neither the mark 2 nor the count 4 is taken over.
    ASSERT_TRUE(refill_to_end(stream, ring, "8-2*4)", true, state, load, {}, 5));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(stream.track(), 5);
    EXPECT_EQ(stream.plays(), 0);
    EXPECT_EQ(stream.mark(), 0);
}

} // namespace

} // namespace sound_music_test
