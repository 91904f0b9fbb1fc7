// Tests of the HNM6 film player: opening, the superchunk walk, the frame
// clock, sound tracks in both modes, byte stores and the one-shot helpers.
#include "quelvara_codecs/hnm.h"

#include "quelvara_test_support/hnm6_writer.h"

#include <gtest/gtest.h>

namespace hnm_test {

using namespace quelvara_codecs;
using namespace quelvara_codecs::hnm;
using namespace hnm6_writer;

namespace {

using Video = HnmVideo<std::uint16_t>;

// A 16×8 film key frame: two DC-only key blocks.
std::vector<std::uint8_t> key_frame(int dc0, int dc1)
{
    FrameWriter f;
    // The sign of the quality decides how the bit codes read. With the negative value here "110"
    // announces a key block with coefficients, while the same three bits in copy_frame, under a
    // positive quality, mean a block copied from the previous picture.
    f.quality = -50;
    for (int dc : { dc0, dc1 }) {
        f.bits.code("110");
        // Each block needs all three planes in the coefficient stream. Only the first carries a
        // value here; the other two are zero, so the block comes out as one flat grey.
        f.coeffs.dc_only(dc);
        f.coeffs.dc_only(0);
        f.coeffs.dc_only(0);
    }
    return f.finish();
}

// A 16×8 interframe that copies both blocks from the previous frame.
std::vector<std::uint8_t> copy_frame()
{
    FrameWriter f;
    f.quality = 50;
    // One "110" for each of the two blocks. No coefficients or motion bytes follow, so the picture
    // depends wholly on the one decoded before it.
    f.bits.code("110110");
    return f.finish();
}

// A frame of `blocks` DC-only key blocks of one value.
std::vector<std::uint8_t> dc_frame(int dc, int blocks)
{
    FrameWriter f;
    f.quality = 50;
    for (int i = 0; i < blocks; ++i) {
        // In the IW frames built from this, two bits mark a key block, where the film key frame
        // above takes three. The block count must match the picture area divided by 64, for
        // example 2 for 16×8 and 256 for 2048×8.
        f.bits.code("11");
        f.coeffs.dc_only(dc);
        f.coeffs.dc_only(0);
        f.coeffs.dc_only(0);
    }
    return f.finish();
}

// A 16×8 warp: two DC-only key blocks.
std::vector<std::uint8_t> warp_frame(int dc) { return dc_frame(dc, 2); }

// The buffer is the caller's old pixel memory. It may be empty or of a wrong size, and it is
// passed by value, so a test can still compare against its own copy afterwards.
std::expected<Video, DecodeError> open_bytes(std::vector<std::uint8_t> bytes, std::vector<std::uint16_t> buffer = {})
{
    return Video::with_buffers(std::move(bytes), std::move(buffer));
}

// Plays to the end; gives the number of frames or the error.
std::expected<int, DecodeError> play(Video& v)
{
    // next_frame has three outcomes: an error, a success holding nothing at the end of the film,
    // and a success holding a frame. The outer result must be tested before the inner one is
    // looked at.
    int n = 0;
    while (true) {
        auto f = v.next_frame();
        if (!f)
            return std::unexpected(f.error());
        if (!*f)
            return n;
        ++n;
    }
}

// The sample count in the header and the length of the data are set separately, so a test can make
// them differ. Each data byte yields two samples: 4,096 bytes of mono sound give 8,192.
std::vector<std::uint8_t> apc_chunk(std::uint32_t samples, std::uint32_t rate, bool stereo, std::size_t data_bytes)
{
    auto out = apc_header(samples, rate, 0, 0, stereo);
    out.resize(out.size() + data_bytes, 0x17);
    return out;
}

} // namespace

TEST(HnmOpen, HeaderErrors)
{
    // The header takes 64 bytes, so 63 is the longest file that must still be refused as too
    // short.
    EXPECT_EQ(open_bytes(std::vector<std::uint8_t>(63, 0)).error().kind, DecodeErrorKind::Truncated);
    FileWriter w;
    auto good = w.finish();
    ASSERT_TRUE(open_bytes(good));
    for (std::size_t i = 0; i < 4; ++i) {
        auto bad = good;
        // Flipping one bit in each of the first four bytes in turn shows that the whole signature
        // is compared, not just a part of it.
        bad[i] ^= 1;
        EXPECT_EQ(open_bytes(bad).error().kind, DecodeErrorKind::NotHnm6) << i;
    }
    struct Case {
        std::uint16_t width, height;
        std::uint32_t largest;
    };
    // 644 is no multiple of 8 (80 × 8 + 4), and neither is 65535. 65528 is one (8191 × 8), so that
    // case must fail on the size of the picture and not on its alignment.
    for (auto c : { Case { 644, 480, 100 }, Case { 640, 0, 100 }, Case { 0, 480, 100 }, Case { 640, 480, 23 },
             Case { 65535, 65535, 100 }, Case { 65528, 65528, 100 }, Case { 640, 480, 0xFFFFFFFF } }) {
        FileWriter bad;
        bad.width = c.width;
        bad.height = c.height;
        bad.largest_frame = c.largest;
        auto r = open_bytes(bad.finish());
        ASSERT_FALSE(r) << c.width << "x" << c.height;
        EXPECT_EQ(r.error().kind, DecodeErrorKind::InvalidFileHeader);
        EXPECT_EQ(r.error().message(), "invalid HNM6 file header");
    }
    for (auto c : { Case { 640, 480, 300000 }, Case { 2048, 768, 300000 }, Case { 2048, 1024, 300000 } }) {
        FileWriter ok;
        ok.width = c.width;
        ok.height = c.height;
        ok.largest_frame = c.largest;
        auto v = open_bytes(ok.finish());
        ASSERT_TRUE(v) << c.width;
        // With no picture chunk the file opens as a film, and a film keeps two pictures, the
        // current and the previous one. 640×480 therefore gives 614,400 pixels.
        EXPECT_EQ(v->planes().size(), std::size_t(c.width) * c.height * 2);
    }
}

TEST(HnmOpen, EmptyFileOpensAndEnds)
{
    FileWriter w;
    auto bytes = w.finish();
    ASSERT_EQ(bytes.size(), 64u);
    auto v = open_bytes(bytes);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->is_warp());
    auto f = v->next_frame();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->has_value());
}

TEST(HnmOpen, SoundTrackFromHeader)
{
    struct Case {
        std::uint8_t flags;
        bool track;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint64_t divisor;
    };
    // The rows show how the flag byte is read in direct mode: without bit 0x01 there is no track,
    // 0x20 gives 22,050 Hz, 0x40 gives 44,100 Hz and 0x80 gives two channels. The row with 0x01
    // alone has rate 0, and there the clock divisor is 1, so due times never divide by zero.
    for (auto c : { Case { 0x21, true, 22050, 1, 22050 }, Case { 0x01, true, 0, 1, 1 }, Case { 0xA1, true, 22050, 2, 22050 },
             Case { 0x41, true, 44100, 1, 44100 }, Case { 0x20, false, 0, 0, 1 } }) {
        FileWriter w;
        w.sound_flags = c.flags;
        auto v = open_bytes(w.finish());
        ASSERT_TRUE(v);
        EXPECT_EQ(v->sound_track().has_value(), c.track) << int(c.flags);
        if (c.track) {
            EXPECT_EQ(v->sound_track()->rate(), c.rate);
            EXPECT_EQ(v->sound_track()->channels(), c.channels);
            EXPECT_FALSE(v->sound_track()->is_queued());
        }
        EXPECT_EQ(v->clock_divisor(), c.divisor);
    }
    // Queued mode: byte 6 = 0x02 is enough to look for an APC chunk.
    FileWriter w;
    w.sound_flags = 0x02;
    w.superchunks.push_back({ { "AA", apc_chunk(1000, 11025, true, 64) } });
    // The last argument asks for queued sound. The format then comes from the APC header in the
    // first superchunk: 11,025 Hz in stereo, which the flag byte 0x02 does not say.
    auto v = Video::open(std::make_unique<HnmOwned>(w.finish()), {}, true);
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->sound_track());
    EXPECT_TRUE(v->sound_track()->is_queued());
    EXPECT_EQ(v->sound_track()->rate(), 11025u);
    EXPECT_EQ(v->sound_track()->channels(), 2);
    EXPECT_EQ(first_sound_format(w.finish())->rate, 11025u);
}

TEST(HnmPlay, FilmFramesAndBuffers)
{
    FileWriter w;
    w.superchunks.push_back({ { "IX", key_frame(16, -16) } });
    w.superchunks.push_back({ { "IX", copy_frame() } });
    w.superchunks.push_back({ { "IX", key_frame(0, 0) } });
    // Ten pixels are far fewer than the 256 that two 16×8 pictures need, so the player has to grow
    // the buffer it is given.
    std::vector<std::uint16_t> reused(10, 7);
    auto v = open_bytes(w.finish(), reused);
    ASSERT_TRUE(v);
    auto f1 = v->next_frame();
    ASSERT_TRUE(f1 && *f1);
    // In RGB565 0xA514 is red 20, green 40, blue 20, a neutral grey, as expected when only the
    // first plane of the block holds a value.
    EXPECT_EQ((**f1)[0], 0xA514);
    // The two pictures lie one after the other in one buffer and swap roles at each frame. The
    // first frame goes to the second half, at 16 × 8 = 128, the next one to offset 0.
    EXPECT_EQ(v->current_offset(), 128u);
    auto f2 = v->next_frame();
    ASSERT_TRUE(f2 && *f2);
    EXPECT_EQ((**f2)[0], 0xA514);
    EXPECT_EQ(v->current_offset(), 0u);
    EXPECT_EQ(v->previous_frame_mut()[0], 0xA514);
    v->frame_mut()[1] = 0x1234; // the game draws over the picture
    auto f3 = v->next_frame();
    ASSERT_TRUE(f3 && *f3);
    // The third frame was written at offset 128, so the picture drawn over became the previous one
    // with the drawn pixel intact. Interframes copy from that picture, so whatever the caller
    // draws can show up in later frames.
    EXPECT_EQ(v->previous_frame_mut()[1], 0x1234);
    EXPECT_EQ(v->frames_decoded(), 3u);
    EXPECT_FALSE(*v->next_frame());
    // Asking again after the end must stay harmless and give the same empty result.
    EXPECT_FALSE(*v->next_frame());
    auto buffers = std::move(*v).into_buffers();
    EXPECT_EQ(buffers.size(), 256u);
    // The picture that was drawn over sits at offset 0, so its pixel 1 is also element 1 of the
    // returned buffer.
    EXPECT_EQ(buffers[1], 0x1234);
}

TEST(HnmPlay, WarpKeepsTheCallersBuffer)
{
    FileWriter w;
    w.superchunks.push_back({ { "IW", warp_frame(16) } });
    std::vector<std::uint16_t> mine = { 1, 2, 3 };
    auto v = open_bytes(w.finish(), mine);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->is_warp());
    // A warp has no earlier picture to copy from. It is decoded into memory of its own, which is
    // why the caller's three values come back unchanged below.
    EXPECT_TRUE(v->previous_frame_mut().empty());
    ASSERT_TRUE(v->next_frame());
    EXPECT_EQ(v->frame()[0], 0xA514);
    EXPECT_EQ(std::move(*v).into_buffers(), mine);
}

TEST(HnmPlay, FrameClock)
{
    FileWriter w;
    for (int i = 0; i < 4; ++i)
        w.superchunks.push_back({});
    {
        auto v = open_bytes(w.finish());
        std::vector<std::uint64_t> due;
        for (int i = 0; i < 3; ++i) {
            // The due time has to be read before the frame is decoded, since decoding moves the
            // clock on. That is why the list starts at 0 and grows by the default period of 66 ms.
            due.push_back(v->next_due_ms());
            ASSERT_TRUE(*v->next_frame()); // a 4-byte superchunk is a frame
        }
        EXPECT_EQ(due, (std::vector<std::uint64_t> { 0, 66, 132 }));
    }
    {
        auto v = open_bytes(w.finish());
        v->set_frame_period(65);
        ASSERT_TRUE(*v->next_frame());
        ASSERT_TRUE(*v->next_frame());
        EXPECT_EQ(v->next_due_ms(), 130u);
    }
    {
        // Direct mode: a first sound chunk of 8,192 sample frames gives 256
        // per frame, 256,000 clock units each.
        FileWriter s;
        s.sound_flags = 0x21;
        // 4,096 bytes of mono data hold exactly the 8,192 samples the header states, and 8,192 /
        // 32 = 256 samples for each frame.
        s.superchunks.push_back({ { "AA", apc_chunk(8192, 22050, false, 4096) } });
        s.superchunks.push_back({ { "BB", std::vector<std::uint8_t>(100, 0) } });
        s.superchunks.push_back({});
        auto v = open_bytes(s.finish());
        ASSERT_TRUE(v);
        ASSERT_TRUE(*v->next_frame());
        EXPECT_EQ(v->samples_per_frame(), 256u);
        EXPECT_EQ(v->frame_clock(), 256000u);
        ASSERT_TRUE(*v->next_frame());
        ASSERT_TRUE(*v->next_frame());
        EXPECT_EQ(v->frame_clock(), 3 * 256000u);
        // The clock counts samples times 1,000, so dividing by the rate gives milliseconds,
        // rounded down: 768,000 / 22,050 = 34. The third superchunk has no sound and still
        // advances the clock by a full frame.
        EXPECT_EQ(v->next_due_ms(), 3 * 256000u / 22050);
        // 4,096 bytes from "AA" and 100 bytes from "BB", at two samples a byte. The empty
        // superchunk adds nothing in direct mode.
        EXPECT_EQ(v->sound_track()->samples.size(), 8192u + 200u);
    }
}

TEST(HnmPlay, FrameCountLimits)
{
    FileWriter w;
    for (int i = 0; i < 5; ++i)
        w.superchunks.push_back({});
    w.frame_count = 3;
    auto v = open_bytes(w.finish());
    EXPECT_EQ(play(*v).value(), 3);
    // A count of zero in the header sets no limit, so the film runs until the file ends. A count
    // of 3 stops it early even though more superchunks follow.
    w.frame_count = 0;
    auto all = open_bytes(w.finish());
    EXPECT_EQ(play(*all).value(), 5);
}

TEST(HnmPlay, SuperchunkAndChunkErrors)
{
    // The bytes are put straight after a valid 64-byte header, so each case controls its size
    // fields exactly and the file still opens.
    auto with_superchunk = [](std::vector<std::uint8_t> raw) {
        FileWriter w;
        auto bytes = w.finish();
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return bytes;
    };
    struct Case {
        char const* name;
        std::vector<std::uint8_t> raw;
        DecodeErrorKind kind;
    };
    std::vector<Case> cases;
    for (std::uint8_t n = 1; n <= 3; ++n)
        cases.push_back({ "size below 4", { n, 0, 0, 0 }, DecodeErrorKind::InvalidSuperchunk });
    // A superchunk's size includes its own 4-byte size field. Sizes 5 to 11 leave 1 to 7 bytes,
    // too few for the 8-byte header of a chunk. The bytes are really present, so the error must
    // not be Truncated.
    for (std::uint8_t n = 5; n <= 11; ++n) {
        std::vector<std::uint8_t> raw = { n, 0, 0, 0 };
        raw.resize(n, 0);
        cases.push_back({ "payload of 1 to 7", raw, DecodeErrorKind::InvalidSuperchunk });
    }
    cases.push_back({ "past the end", { 40, 0, 0, 0, 1, 2 }, DecodeErrorKind::Truncated });
    // Read as little-endian this is 16,777,215 bytes, of which the file holds four.
    cases.push_back({ "huge size", { 0xFF, 0xFF, 0xFF, 0 }, DecodeErrorKind::Truncated });
    // Chunk size below 8 and above the payload.
    cases.push_back({ "chunk size 7", { 12, 0, 0, 0, 7, 0, 0, 0, 'I', 'X', 0, 0 }, DecodeErrorKind::InvalidChunk });
    // A superchunk of 12 leaves 8 bytes of payload, so a chunk of 9 reaches one byte too far. A
    // chunk's size includes its 8-byte header, which makes 7 in the case before too small.
    cases.push_back({ "chunk size 9", { 12, 0, 0, 0, 9, 0, 0, 0, 'A', 'L', 0, 0 }, DecodeErrorKind::InvalidChunk });
    // Added to an offset in 32 bits this size would wrap round to a small number and seem to fit:
    // 4 + 0xFFFFFFFF becomes 3.
    cases.push_back({ "chunk size 0xFFFFFFFF", { 12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'L', 0, 0 }, DecodeErrorKind::InvalidChunk });
    // Second chunk: fewer than 8 bytes left, then a bad size.
    cases.push_back({ "tail of 4", { 16, 0, 0, 0, 8, 0, 0, 0, 'A', 'L', 0, 0, 1, 2, 3, 4 }, DecodeErrorKind::InvalidSuperchunk });
    // The first chunk is valid and empty. A size of 0 in the second would never move the walk
    // forward, so it has to be an error and not an empty chunk.
    cases.push_back({ "second size 0", { 20, 0, 0, 0, 8, 0, 0, 0, 'A', 'L', 0, 0, 0, 0, 0, 0, 'A', 'L', 0, 0 }, DecodeErrorKind::InvalidChunk });
    for (auto const& c : cases) {
        auto v = open_bytes(with_superchunk(c.raw));
        // Opening succeeds with a malformed first superchunk; the error is reported by the first
        // next_frame.
        ASSERT_TRUE(v) << c.name;
        auto f = v->next_frame();
        ASSERT_FALSE(f) << c.name;
        EXPECT_EQ(f.error().kind, c.kind) << c.name;
        auto after = v->next_frame();
        ASSERT_TRUE(after);
        EXPECT_FALSE(*after) << "an error ends the film";
    }
}

TEST(HnmPlay, UnexpectedChunkMessages)
{
    FileWriter w;
    w.superchunks.push_back({ { "XY", {} } });
    auto v = open_bytes(w.finish());
    auto f = v->next_frame();
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), DecodeError::unexpected_chunk(tag_of('X', 'Y')));
    EXPECT_EQ(f.error().message(), "unexpected chunk 'XY'");
    // The high byte of a tag is its first character, so 0x0741 prints byte 07 and then 'A'.
    // Control characters without a short escape appear in hexadecimal, while quotes, backslashes,
    // tabs and newlines get their usual escapes.
    EXPECT_EQ(DecodeError::unexpected_chunk(0x0741).message(), "unexpected chunk '\\x07A'");
    EXPECT_EQ(DecodeError::unexpected_chunk(0x275C).message(), "unexpected chunk '\\'\\\\'");
    EXPECT_EQ(DecodeError::unexpected_chunk(0x090A).message(), "unexpected chunk '\\t\\n'");
    EXPECT_EQ(DecodeError::bitstream("x").message(), "corrupt frame: x");
    EXPECT_EQ(debug_name(DecodeErrorKind::InvalidChunk), "InvalidChunk");
}

TEST(HnmPlay, KindOfVideoChunkIsFixedAtOpening)
{
    FileWriter w;
    // The first picture chunk is an IX, which makes the file a film. The IW in the next superchunk
    // is a well-formed frame and is refused for its kind alone.
    w.superchunks.push_back({ { "IX", key_frame(1, 1) } });
    w.superchunks.push_back({ { "IW", warp_frame(1) } });
    auto v = open_bytes(w.finish());
    ASSERT_TRUE(*v->next_frame());
    auto f = v->next_frame();
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), DecodeError::bitstream("IW frame in a video file"));
}

TEST(HnmPlay, AlphaRangeAndSkippedSound)
{
    FileWriter w;
    std::vector<std::uint8_t> mask = { 3, 31, 5, 7, 9 };
    w.superchunks.push_back({ { "SD", { 1, 2, 3 } }, { "AL", mask }, { "IX", key_frame(2, 2) } });
    w.superchunks.push_back({});
    auto v = Video::open(std::make_unique<HnmShared>(std::make_shared<std::vector<std::uint8_t>>(w.finish())), {}, false);
    ASSERT_TRUE(v);
    ASSERT_TRUE(*v->next_frame());
    ASSERT_TRUE(v->alpha_range());
    // The range covers the payload only, without the chunk's 8-byte header.
    EXPECT_EQ(v->alpha_range()->second - v->alpha_range()->first, mask.size());
    auto got = v->alpha_mask();
    ASSERT_TRUE(got);
    EXPECT_EQ(std::vector<std::uint8_t>(got->begin(), got->end()), mask);
    ASSERT_TRUE(*v->next_frame());
    // The range belongs to one frame. A superchunk without an "AL" clears it, so a mask must be
    // fetched before the next frame is asked for.
    EXPECT_FALSE(v->alpha_range());
}

TEST(HnmTrack, DirectMode)
{
    auto t = AudioTrack::direct(22050, 2);
    // "BB" before any "AA": counted, nothing decoded.
    EXPECT_EQ(t.decode(tag_of('B', 'B'), std::vector<std::uint8_t>(10, 0x11)).value(), 10u);
    EXPECT_TRUE(t.samples.empty());
    // The first mismatch is in the rate, the next in the channel count. Neither leaves samples
    // behind, and the track still accepts a correct "AA" afterwards.
    EXPECT_EQ(t.decode(tag_of('A', 'A'), apc_chunk(5, 44100, true, 4)).error(), DecodeError::bitstream("sound track format mismatch"));
    EXPECT_EQ(t.decode(tag_of('A', 'A'), apc_chunk(5, 22050, false, 4)).error(), DecodeError::bitstream("sound track format mismatch"));
    EXPECT_EQ(t.decode(tag_of('A', 'A'), std::vector<std::uint8_t>(31, 0)).error().kind, DecodeErrorKind::Truncated);
    EXPECT_EQ(t.decode(tag_of('A', 'A'), std::vector<std::uint8_t>(40, 0)).error().kind, DecodeErrorKind::NotApc);
    // The result counts the sound bytes without the header, here 4. In stereo they give 8 values,
    // as samples holds both channels in one list.
    EXPECT_EQ(t.decode(tag_of('A', 'A'), apc_chunk(5, 22050, true, 4)).value(), 4u);
    EXPECT_EQ(t.samples.size(), 8u);
    EXPECT_EQ(t.decode(tag_of('S', 'D'), std::vector<std::uint8_t>(6, 0)).value(), 6u);
    EXPECT_EQ(t.samples.size(), 8u);
    EXPECT_EQ(t.decode(tag_of('B', 'B'), std::vector<std::uint8_t>(6, 0)).value(), 6u);
    // The "SD" bytes were counted but not decoded; the 6 bytes of "BB" add 12 samples to the 8
    // already there.
    EXPECT_EQ(t.samples.size(), 20u);
    // Direct mode decodes as chunks arrive, so there is no queue to draw from at a frame.
    EXPECT_EQ(t.movie_frame(), std::make_pair(false, std::uint64_t(0)));
}

TEST(HnmTrack, QueuedMode)
{
    auto t = AudioTrack::queued(22050, 1);
    EXPECT_EQ(t.movie_frame(), std::make_pair(false, std::uint64_t(0)));
    // "BB" before the first "AA" is dropped.
    EXPECT_EQ(t.decode(tag_of('B', 'B'), std::vector<std::uint8_t>(100, 0x11)).value(), 0u);
    // Queued mode takes a first chunk whose rate differs from the track's, which direct mode
    // refuses. The result is 0 because the bytes are only stored; movie_frame decodes them later.
    EXPECT_EQ(t.decode(tag_of('A', 'A'), apc_chunk(40000, 44100, false, 16384)).value(), 0u);
    EXPECT_EQ(t.samples_per_frame(), 1024u);
    // The first call hands out a large lead at once, all 32,768 samples of the 16,384 bytes. Later
    // calls give 1,024 each, a thirty-second of that.
    EXPECT_EQ(t.movie_frame(), std::make_pair(true, std::uint64_t(32768)));
    EXPECT_EQ(t.samples.size(), 32768u);
    EXPECT_EQ(t.samples.back(), std::int16_t(t.samples.back())); // decoded, not padded
    // A later "AA" is queued whole, header and all.
    EXPECT_EQ(t.decode(tag_of('A', 'A'), std::vector<std::uint8_t>(100, 0x11)).value(), 0u);
    EXPECT_EQ(t.movie_frame(), std::make_pair(true, std::uint64_t(1024)));
    EXPECT_EQ(t.samples.size(), 32768u + 1024u);
    EXPECT_EQ(t.samples.back(), 0); // only 200 samples queued, then silence
    EXPECT_NE(t.samples[32768 + 199], 0);
    // With the queue empty a frame still gets its full 1,024 samples, all silence, so sound and
    // picture keep the same pace.
    EXPECT_EQ(t.movie_frame(), std::make_pair(true, std::uint64_t(1024)));
    EXPECT_EQ(t.samples.size(), 32768u + 2048u);
}

TEST(HnmTrack, QueuedFilmClock)
{
    FileWriter w;
    w.sound_flags = 0x02;
    w.superchunks.push_back({ { "AA", apc_chunk(40000, 22050, false, 16384) } });
    w.superchunks.push_back({});
    auto v = Video::open(std::make_unique<HnmOwned>(w.finish()), {}, true);
    ASSERT_TRUE(v);
    ASSERT_TRUE(*v->next_frame());
    EXPECT_EQ(v->samples_per_frame(), 1024u);
    ASSERT_TRUE(*v->next_frame());
    // The clock moves by 1,024 samples a frame and ignores the lead of the first one: after two
    // frames it stands at 2,048 samples while 33,792 have been delivered.
    EXPECT_EQ(v->frame_clock(), 2 * 1024000u);
    EXPECT_EQ(v->sound_track()->samples.size(), 32768u + 1024u);
}

namespace {

// A reader over memory that records each request.
struct CountingReader final : HnmReader {
    std::vector<std::uint8_t> file;
    // Not owned. The reader itself moves into the store, so the list stays with the test, which
    // must keep it alive as long as the store.
    std::vector<std::pair<std::uint64_t, std::uint64_t>>* calls;
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t count) override
    {
        calls->push_back({ offset, count });
        if (offset + count > file.size())
            return std::nullopt;
        return std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(offset), file.begin() + std::ptrdiff_t(offset + count));
    }
};

} // namespace

TEST(HnmStore, PartsWindow)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    auto reader = std::make_unique<CountingReader>();
    reader->file.resize(10000);
    for (std::size_t i = 0; i < reader->file.size(); ++i)
        reader->file[i] = std::uint8_t(i * 13);
    reader->calls = &calls;
    HnmParts parts(std::move(reader), 10000, 4096);
    auto a = parts.bytes(64, 68);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)[0], std::uint8_t(64 * 13));
    ASSERT_EQ(calls.size(), 1u);
    // The read runs from the window's start to the end of the request plus the read-ahead: 64 +
    // 4,096 = 4,160 bytes. The request for 0 to 1,000 below then needs no new read.
    EXPECT_EQ(calls[0], std::make_pair(std::uint64_t(0), std::uint64_t(4160)));
    ASSERT_TRUE(parts.bytes(0, 1000));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(parts.bytes(9000, 10001));
    EXPECT_FALSE(parts.bytes(20, 10));
    // A miss keeps the window from the previous request on.
    auto far = parts.bytes(5000, 5100);
    ASSERT_TRUE(far);
    EXPECT_EQ((*far)[0], std::uint8_t(5000 * 13));
    // The last request that was served began at 0. The two refused ones in between, one past the
    // end and one with its bounds reversed, do not count.
    EXPECT_EQ(parts.window_start(), 0u);
    auto next = parts.bytes(9500, 9600);
    ASSERT_TRUE(next);
    EXPECT_EQ(parts.window_start(), 5000u);
    // The window now starts at the request for 5,000, and its read-ahead is cut off at the end of
    // the file: 10,000 - 5,000 = 5,000 bytes.
    EXPECT_EQ(parts.window_size(), 5000u);
}

TEST(HnmStore, FilmOverParts)
{
    FileWriter w;
    for (int i = 0; i < 6; ++i)
        w.superchunks.push_back({ { "AL", { 1, 31 } }, { "IX", i % 2 ? copy_frame() : key_frame(i, -i) } });
    auto file = w.finish();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    auto reader = std::make_unique<CountingReader>();
    reader->file = file;
    reader->calls = &calls;
    // A read-ahead of 16 bytes is much smaller than a superchunk, so the window has to be refilled
    // as the film plays.
    auto store = std::make_unique<HnmData>(HnmParts(std::move(reader), file.size(), 16));
    auto v = Video::open(std::move(store), {}, false);
    ASSERT_TRUE(v);
    auto reference = open_bytes(file);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(*v->next_frame());
        ASSERT_TRUE(*reference->next_frame());
        EXPECT_TRUE(std::ranges::equal(v->frame(), reference->frame()));
        // The mask lies before the picture in the file and is asked for after the picture was
        // decoded, so the store must still be able to serve the earlier bytes.
        auto mask = v->alpha_mask();
        ASSERT_TRUE(mask);
        EXPECT_EQ((*mask)[1], 31);
    }
    EXPECT_FALSE(*v->next_frame());
}

TEST(HnmOneShot, FirstFrameAndPanorama)
{
    FileWriter w;
    w.width = 2048;
    w.height = 8;
    w.sound_flags = 0x21;
    FrameWriter f;
    f.quality = 50;
    for (int i = 0; i < 256; ++i) {
        f.bits.code("11");
        f.coeffs.dc_only(16);
        f.coeffs.dc_only(0);
        f.coeffs.dc_only(0);
    }
    w.superchunks.push_back({ { "AA", apc_chunk(100, 22050, false, 50) }, { "IW", f.finish() } });
    auto p = decode_panorama(w.finish());
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->width, 2048u);
    EXPECT_EQ(p->pixels.size(), 2048u * 8);
    // The last pixel of the first row belongs to the last of the 256 blocks, so it is right only
    // if the whole row of blocks was decoded.
    EXPECT_EQ(p->pixels[2047], 0xA514);

    FileWriter none;
    none.superchunks.push_back({});
    // The one superchunk counts as a frame but has no picture, so reaching the limit gives NoVideo
    // and not an empty picture.
    none.frame_count = 1;
    EXPECT_EQ(decode_first_frame(none.finish()).error().kind, DecodeErrorKind::NoVideo);
    EXPECT_EQ(first_video_chunk(w.finish()), tag_of('I', 'W'));

    // A first superchunk of sound only makes a film: its later "IW" is refused.
    FileWriter late;
    late.superchunks.push_back({ { "AA", apc_chunk(100, 22050, false, 50) } });
    late.superchunks.push_back({ { "IW", warp_frame(1) } });
    EXPECT_EQ(first_video_chunk(late.finish()), std::nullopt);
    EXPECT_EQ(decode_first_frame(late.finish()).error(), DecodeError::bitstream("IW frame in a video file"));
}

TEST(HnmPlay, XrgbAndRgb565Agree)
{
    FileWriter w;
    w.superchunks.push_back({ { "IX", key_frame(40, -70) } });
    w.superchunks.push_back({ { "IX", copy_frame() } });
    auto bytes = w.finish();
    auto v16 = open_bytes(bytes);
    auto v32 = HnmVideo<std::uint32_t>::open(std::make_unique<HnmRange>(bytes), {}, false);
    ASSERT_TRUE(v16 && v32);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(*v16->next_frame());
        ASSERT_TRUE(*v32->next_frame());
        for (std::size_t p = 0; p < 128; ++p) {
            std::uint32_t x = v32->frame()[p];
            // Green in the 16-bit pixels is expected to stop at 62: 251 >> 2 is 62, while 255 >> 2
            // would be 63. Red needs no mask, because the cast to 16 bits drops anything from the
            // top byte.
            unsigned r = x >> 16, g = std::min((x >> 8) & 0xFF, 251u), b = x & 0xFF;
            ASSERT_EQ(v16->frame()[p], std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))) << p;
        }
    }
}

TEST(HnmStore, DataForms)
{
    FileWriter w;
    w.superchunks.push_back({ { "IX", key_frame(16, 16) } });
    auto bytes = w.finish();
    HnmData owned(bytes);
    HnmData shared(std::make_shared<const std::vector<std::uint8_t>>(bytes));
    for (HnmData* d : { &owned, &shared }) {
        EXPECT_EQ(d->size(), bytes.size());
        ASSERT_TRUE(d->bytes(0, 4));
        EXPECT_EQ((*d->bytes(0, 4))[3], '6');
        EXPECT_FALSE(d->bytes(0, bytes.size() + 1));
        // A range whose end lies before its start is refused, as HnmParts does too.
        EXPECT_FALSE(d->bytes(5, 4));
    }
    auto v = Video::open(std::make_unique<HnmData>(bytes), {}, false);
    ASSERT_TRUE(v);
    ASSERT_TRUE(*v->next_frame());
    EXPECT_EQ(v->frame()[0], 0xA514);
}

TEST(HnmStore, FailedReadsAreTruncation)
{
    // A reader that serves only the first 100 bytes of a longer file.
    struct ShortReader final : HnmReader {
        std::vector<std::uint8_t> file;
        std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t count) override
        {
            if (offset + count > 100)
                return std::nullopt;
            return std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(offset), file.begin() + std::ptrdiff_t(offset + count));
        }
    };
    FileWriter w;
    // This superchunk takes 4 + 8 + 20 = 32 bytes and ends at offset 96, inside the 100 that can
    // be read. The next one has its size field at 96 to 99 and its body beyond, so the size is
    // read and the body fails.
    w.superchunks.push_back({ { "AL", std::vector<std::uint8_t>(20, 1) } });
    w.superchunks.push_back({ { "AL", std::vector<std::uint8_t>(200, 1) } });
    auto file = w.finish();
    auto reader = std::make_unique<ShortReader>();
    reader->file = file;
    // No read-ahead, so a read covers no more than is needed. Reading further would cross offset
    // 100 early and fail the first frame too. The store is told the full file size, so the failure
    // comes from the reader and not from a range check.
    auto v = Video::open(std::make_unique<HnmParts>(std::move(reader), file.size(), 0), {}, false);
    ASSERT_TRUE(v);
    ASSERT_TRUE(*v->next_frame());
    auto f = v->next_frame();
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().kind, DecodeErrorKind::Truncated);

    auto first_fails = std::make_unique<ShortReader>();
    first_fails->file = file;
    FileWriter big;
    big.superchunks.push_back({ { "AL", std::vector<std::uint8_t>(200, 1) } });
    auto big_file = big.finish();
    first_fails->file = big_file;
    // Opening has to look into the first superchunk to tell a film from a warp. Here it reaches to
    // offset 276, so the failed read already shows at opening.
    auto opened = Video::open(std::make_unique<HnmParts>(std::move(first_fails), big_file.size(), 0), {}, false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, DecodeErrorKind::Truncated);
}

namespace {

// A 2048×8 panorama file of DC-only key blocks of one value.
std::vector<std::uint8_t> panorama_file(int dc)
{
    FileWriter w;
    w.width = 2048;
    w.height = 8;
    w.superchunks.push_back({ { "IW", dc_frame(dc, 256) } });
    return w.finish();
}

} // namespace

// Kept memory: the picture is decoded in the pixels handed over (whatever
// they held, and larger than needed) and equals a fresh decode; the frame
// buffer comes back for the next file, also after a refused frame.
TEST(HnmOneShot, PanoramaInKeptMemory)
{
    PanoramaMemory memory;
    // Twenty rows for a picture of eight, all holding old values. The result must be cut to size
    // and must show none of them.
    memory.pixels.assign(2048 * 20, 0xFFFF);
    memory.frame_buffer.assign(3, 0x55);
    std::uint16_t const* const kept = memory.pixels.data();
    // The second pass starts with the pixels and the frame buffer left by the first, so leftovers
    // of another picture would show in the comparison with the fresh decode.
    for (int dc : { 16, -40 }) {
        auto const bytes = panorama_file(dc);
        auto fresh = decode_panorama(bytes);
        ASSERT_TRUE(fresh) << fresh.error().message();
        auto p = decode_panorama(bytes, memory);
        ASSERT_TRUE(p) << p.error().message();
        EXPECT_EQ(p->width, 2048u);
        EXPECT_EQ(p->height, 8u);
        EXPECT_EQ(p->pixels, fresh->pixels);
        EXPECT_FALSE(memory.frame_buffer.empty());
        EXPECT_TRUE(memory.pixels.empty());
        // Handing the pixels back is the caller's part; the decoder moved them out into the
        // result.
        memory.pixels = std::move(p->pixels);
    }
    // The same address after two files means the pixel memory was moved back and forth and never
    // allocated anew.
    EXPECT_EQ(memory.pixels.data(), kept);

    // A film's first picture (the second of its two planes) moves to the start.
    FileWriter film;
    film.superchunks.push_back({ { "IX", key_frame(8, -8) } });
    film.superchunks.push_back({ { "IX", copy_frame() } });
    auto const film_bytes = film.finish();
    auto first = decode_first_frame(film_bytes);
    ASSERT_TRUE(first) << first.error().message();
    auto p = decode_panorama(film_bytes, memory);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->pixels, first->pixels);

    FileWriter late;
    late.superchunks.push_back({ { "AA", apc_chunk(100, 22050, false, 50) } });
    late.superchunks.push_back({ { "IW", warp_frame(1) } });
    // Emptied first, so that finding it filled after the error proves this call gave the buffer
    // back.
    memory.frame_buffer.clear();
    EXPECT_EQ(decode_panorama(late.finish(), memory).error(), DecodeError::bitstream("IW frame in a video file"));
    EXPECT_FALSE(memory.frame_buffer.empty());

    // A file that ends before any picture is refused the same way.
    FileWriter none;
    none.superchunks.push_back({});
    none.frame_count = 1;
    memory.frame_buffer.clear();
    EXPECT_EQ(decode_panorama(none.finish(), memory).error().kind, DecodeErrorKind::NoVideo);
    EXPECT_FALSE(memory.frame_buffer.empty());
}

} // namespace hnm_test
