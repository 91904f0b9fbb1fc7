// The Bink file reader: header checks in order, frame packets, audio routing,
// rewinding, and hostile headers, frames and blocks with the error each gives.
#include "quelvara3_data/bink/file.h"

#include "quelvara_test_support/bink_writer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

namespace bink_file_test {

namespace {

using namespace quelvara3_data::bink;
namespace bw = bink_writer;

// Takes the bytes by value and moves them into shared storage. A test that passes a named vector
// keeps its own copy, which it can patch and open again without touching the film already open.
std::shared_ptr<const std::vector<std::uint8_t>> share(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Writes the value with its low byte first, so 65537 becomes 1, 0, 1, 0. There is no bounds check:
// at + 4 must not exceed the size.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A valid film of `frames` frames of fill blocks, 32×16, revision g.
std::vector<std::uint8_t> small_film(int frames = 2, std::vector<bw::TrackSpec> tracks = {})
{
    bw::FilmWriter writer(32, 16, 'g', false, tracks, bw::Style{1, true});
    // The fixed seed makes every call with the same arguments return the same bytes, so whatever a
    // test patches is the only difference from a film that opens.
    bw::Random r{1};
    for (int f = 0; f < frames; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, {bw::kFill, bw::kRaw});
        // One packet per track goes in track order, each holding a single block; the audio test
        // counts its samples on that basis.
        for (auto const& t : tracks)
            plan.audio.push_back(bw::write_audio_packet(bw::random_audio_blocks(t, 1, r), (t.flags & 0x1000) != 0,
                                                        bw::audio_layout(t).frame_length));
        writer.add_frame(plan);
    }
    return writer.bytes();
}

// ---- Header ----

struct HeaderCase {
    char const* name;
    // Edits the bytes of a valid film in place, and may also shorten them.
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::optional<Error> error; // none: opens
};

TEST(BinkFile, HeaderChecksInOrder)
{
    // The patched words are the frame count at 8, largest frame at 12, width at 20, height at 24,
    // rate at 28 and 32, and track count at 40. Pairs sit on either side of a limit: 65536 passes
    // as a width and 65537 fails as a height, and a largest frame of b.size() passes where one
    // more fails. Where two fields are bad, the expected error tells which check comes first. The
    // track count 0x40000000 times 4 or 12 is 0 in 32 bits, so a wrapped size must not pass as a
    // fit.
    HeaderCase const cases[] = {
        {"three bytes", [](auto& b) { b.resize(3); }, Error::NotBink},
        {"revision b", [](auto& b) { b[3] = 'b'; }, Error::NotBink},
        {"revision j", [](auto& b) { b[3] = 'j'; }, Error::NotBink},
        {"other letters", [](auto& b) { b[0] = 'K'; }, Error::NotBink},
        {"eight bytes", [](auto& b) { b.resize(8); }, Error::CutShort},
        {"largest = size + 8", [](auto& b) { put32(b, 12, std::uint32_t(b.size())); }, std::nullopt},
        {"largest = size + 9", [](auto& b) { put32(b, 12, std::uint32_t(b.size() + 1)); }, Error::LargestFrameTooBig},
        {"rate 0/1", [](auto& b) { put32(b, 28, 0); }, Error::InvalidFrameRate},
        {"rate 25/0", [](auto& b) { put32(b, 32, 0); }, Error::InvalidFrameRate},
        {"rate before size", [](auto& b) { put32(b, 32, 0); put32(b, 20, 0); }, Error::InvalidFrameRate},
        {"width 0", [](auto& b) { put32(b, 20, 0); }, Error::InvalidSize},
        {"height 65537", [](auto& b) { put32(b, 24, 65537); }, Error::InvalidSize},
        {"width 65536", [](auto& b) { put32(b, 20, 65536); }, std::nullopt},
        {"huge picture", [](auto& b) { put32(b, 20, 65536); put32(b, 24, 65536); }, Error::TooLarge},
        {"no frames", [](auto& b) { put32(b, 8, 0); }, Error::NoFrames},
        {"index past the end", [](auto& b) { put32(b, 8, 1000); }, Error::FrameIndexCutShort},
        {"tracks past the end", [](auto& b) { put32(b, 40, 0x40000000); }, Error::CutShort},
    };
    for (auto const& c : cases) {
        auto bytes = small_film();
        c.change(bytes);
        auto film = BinkVideo::open(share(bytes));
        if (!c.error) {
            EXPECT_TRUE(film.has_value()) << c.name << ": " << (film ? "" : message(film.error()));
            // There is no error to look at once the film has opened.
            continue;
        }
        ASSERT_FALSE(film.has_value()) << c.name;
        EXPECT_EQ(film.error(), *c.error) << c.name << ": " << message(film.error());
    }
    // The wording of a message and the sorting of errors into kinds are part of what callers see,
    // so a sample of each is pinned.
    EXPECT_EQ(message(Error::LargestFrameTooBig), "largest frame size greater than file size");
    EXPECT_EQ(kind(Error::InvalidSize), ErrorKind::BadHeader);
    EXPECT_EQ(kind(Error::CopyOutOfBounds), ErrorKind::Corrupt);
}

// Three frames and one track are enough to check that the index entries join up: each size comes
// from where the next frame begins, and the last one from the end of the file.
TEST(BinkFile, HeaderFieldsAndIndex)
{
    auto bytes = small_film(3, {{22050, 0x1000}});
    auto film = BinkVideo::open(share(bytes));
    ASSERT_TRUE(film.has_value());
    EXPECT_EQ(film->width(), 32u);
    EXPECT_EQ(film->height(), 16u);
    EXPECT_EQ(film->fps_num(), 25u);
    EXPECT_EQ(film->fps_den(), 1u);
    // The revision is the four letters of the signature with the first in the highest byte: B, I,
    // K, then g as 0x67.
    EXPECT_EQ(film->revision(), 0x42494b67u);
    ASSERT_EQ(film->track_count(), 1u);
    EXPECT_EQ(film->tracks()[0].rate, 22050);
    EXPECT_EQ(film->tracks()[0].flags, 0x1000);
    ASSERT_EQ(film->frame_count(), 3u);
    EXPECT_TRUE(film->index()[0].key);
    EXPECT_FALSE(film->index()[1].key);
    // The last frame runs to the end of the file.
    EXPECT_EQ(film->index()[2].offset + film->index()[2].size, bytes.size());
    EXPECT_EQ(film->index()[0].offset + film->index()[0].size, film->index()[1].offset);
}

// ---- Frames ----

TEST(BinkFile, EndAndRewind)
{
    // next_frame has two layers: an empty outer value means the film is over, and an inner one
    // without a frame carries an error. Hence the double test below.
    auto film = BinkVideo::open(share(small_film(3)));
    ASSERT_TRUE(film.has_value());
    std::vector<std::uint8_t> first;
    for (std::uint32_t n = 0; n < 3; ++n) {
        auto frame = film->next_frame();
        ASSERT_TRUE(frame && *frame);
        EXPECT_EQ((*frame)->number, n);
        EXPECT_EQ((*frame)->key, n == 0);
        // The luma is copied out so it can be compared after later calls have decoded other
        // frames.
        if (n == 0)
            first.assign((*frame)->y.begin(), (*frame)->y.end());
    }
    // Asking again after the end must keep giving the same empty answer.
    EXPECT_FALSE(film->next_frame().has_value());
    EXPECT_FALSE(film->next_frame().has_value());
    film->rewind();
    EXPECT_EQ(film->next(), 0u);
    auto again = film->next_frame();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(std::vector((*again)->y.begin(), (*again)->y.end()), first);
}

// A track has no decoder until it is enabled, so audio(0) stays null throughout, even though its
// packets sit ahead of track 1's in each frame and must be stepped over.
TEST(BinkFile, AudioGoesToEnabledTracksOnly)
{
    std::vector<bw::TrackSpec> tracks = {{22050, 0x1000}, {44100, 0}};
    auto film = BinkVideo::open(share(small_film(3, tracks)));
    ASSERT_TRUE(film.has_value());
    EXPECT_EQ(film->audio(0), nullptr);
    film->enable_audio(1);
    // Each packet holds one block, so samples grow by one block length per frame and are not
    // cleared between frames.
    std::size_t per_frame = AudioTrack(44100, 0).block_length();
    for (std::size_t n = 1; n <= 3; ++n) {
        auto frame = film->next_frame();
        ASSERT_TRUE(frame && *frame);
        EXPECT_EQ(film->audio(1)->samples.size(), n * per_frame);
    }
    // Taken as a copy because rewind empties the track's samples.
    auto samples = film->audio(1)->samples;
    film->rewind();
    EXPECT_TRUE(film->audio(1)->samples.empty());
    // The loop ends when the outer value is empty; a frame that fails stops the test instead.
    while (auto frame = film->next_frame())
        ASSERT_TRUE(*frame);
    EXPECT_EQ(film->audio(1)->samples, samples); // a new decoder starts afresh
    EXPECT_EQ(film->audio(0), nullptr);
}

// An audio length of 0 to 3 takes only its own word.
TEST(BinkFile, ShortAudioLengthsTakeOnlyTheirWord)
{
    for (std::uint32_t length : {0u, 1u, 2u, 3u}) {
        bw::FilmWriter writer(16, 16, 'f', false, {{22050, 0}, {22050, 0}}, bw::Style{1, false});
        bw::Random r{2};
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, {bw::kFill});
        // Track 0 gets an empty packet and track 1 a real one, so the second track shows whether
        // the reader stepped over the first correctly.
        plan.audio = {{}, bw::write_audio_packet(bw::random_audio_blocks({22050, 0}, 1, r), false, 512)};
        writer.add_frame(plan);
        auto bytes = writer.bytes();
        auto film = BinkVideo::open(share(bytes));
        ASSERT_TRUE(film);
        // The first open serves only to find where frame 0 starts; its first word is the length
        // for track 0. The film holds its own copy of the bytes, so the patched ones have to be
        // opened again.
        put32(bytes, film->index()[0].offset, length);
        film = BinkVideo::open(share(bytes));
        ASSERT_TRUE(film);
        film->enable_audio(0);
        film->enable_audio(1);
        auto frame = film->next_frame();
        ASSERT_TRUE(frame && *frame) << length;
        EXPECT_TRUE(film->audio(0)->samples.empty());
        // A full block here means the reader moved on by exactly the 4-byte word. Had it also
        // skipped the 1 to 3 bytes claimed, track 1's own length would have been read from the
        // wrong place.
        EXPECT_EQ(film->audio(1)->samples.size(), AudioTrack(22050, 0).block_length());
    }
}

struct FrameCase {
    char const* name;
    // The film handed over is opened from the unpatched bytes, so a case can find a frame's offset
    // and size through its index.
    std::function<void(std::vector<std::uint8_t>&, BinkVideo const&)> change;
    Error error;
};

TEST(BinkFile, HostileFrames)
{
    // With one track of 12 header bytes the index begins at 44 + 12 = 56, and the entry for frame
    // 1 is at 60. Moving the second entry past the file stretches frame 0 beyond the end. An audio
    // length equal to the whole frame size is too long because the length word itself takes 4 of
    // those bytes.
    FrameCase const cases[] = {
        {"offset past the end", [](auto& b, auto const& f) { put32(b, 44 + 12 + 4, std::uint32_t(b.size() + 8)); (void)f; },
         Error::BadFrame},
        {"offsets out of order",
         [](auto& b, auto const&) {
             // Frame 0 starts after frame 1: its size wraps and its audio runs past the file.
             put32(b, 44 + 12, std::uint32_t(b.size() - 4));
         },
         Error::BadFrame},
        {"audio longer than the frame",
         [](auto& b, auto const& f) { put32(b, f.index()[0].offset, f.index()[0].size); }, Error::AudioPacketTooBig},
        {"audio length word past the end",
         [](auto& b, auto const&) {
             // Both entries point at the last bytes of the file, which are too few to hold a
             // 4-byte audio length.
             put32(b, 44 + 12, std::uint32_t(b.size() - 2));
             put32(b, 44 + 16, std::uint32_t(b.size() - 2));
         },
         Error::BadFrame},
    };
    for (auto const& c : cases) {
        auto bytes = small_film(2, {{22050, 0}});
        auto film = BinkVideo::open(share(bytes));
        ASSERT_TRUE(film);
        c.change(bytes, *film);
        film = BinkVideo::open(share(bytes));
        // A bad index entry or packet does not stop the film from opening; the error belongs to
        // the frame and comes from next_frame.
        ASSERT_TRUE(film) << c.name;
        film->enable_audio(0);
        auto frame = film->next_frame();
        ASSERT_TRUE(frame.has_value()) << c.name;
        ASSERT_FALSE(frame->has_value()) << c.name;
        EXPECT_EQ(frame->error(), c.error) << c.name << ": " << message(frame->error());
        EXPECT_EQ(film->failed_frame(), 0u);
        // An error is final: the next call reports the end and does not try frame 1.
        EXPECT_FALSE(film->next_frame().has_value()) << c.name << ": the film ends after an error";
    }
}

// ---- Hostile blocks ----

struct BlockCase {
    char const* name;
    // Changes the planned luma blocks of an otherwise valid frame. The writer is passed for its
    // block counts, bw and bh.
    std::function<void(bw::PlanePlan&, bw::FilmWriter const&)> change;
    Error error;
};

TEST(BinkFile, HostileBlocks)
{
    // The luma plane is 32×24, so 4 blocks by 3: block 11 is the last and block 8 begins the last
    // row. Each case breaks a single rule, and the expected error names that rule.
    BlockCase const cases[] = {
        {"run reaching 65",
         [](auto& plan, auto const&) {
             bw::Block& b = plan[0];
             b.kind = bw::kRun;
             // Five runs of 13 make 65 pixels where a block has 64; the first four reach only 52,
             // so the last run is the one refused.
             b.runs.assign(5, bw::Run{13, true, {9}});
         },
         Error::RunOutOfBounds},
        {"motion left of the top-left block",
         [](auto& plan, auto const&) {
             plan[0].kind = bw::kMotion;
             plan[0].mx = -1;
         },
         Error::CopyOutOfBounds},
        {"motion below the plane",
         [](auto& plan, auto const& w) {
             plan[w.bw(0) * w.bh(0) - 1].kind = bw::kMotion;
             // The last block covers rows 16 to 23, and one row down it would need row 24.
             plan[w.bw(0) * w.bh(0) - 1].my = 1;
         },
         Error::CopyOutOfBounds},
        {"16x16 in the last row",
         [](auto& plan, auto const& w) {
             // A 16×16 block starting at row 16 would need rows up to 31, but the plane ends after
             // 23.
             plan[w.bw(0) * (w.bh(0) - 1)].kind = bw::kLarge;
         },
         Error::BlockOutsidePlane},
        {"block type 10", [](auto& plan, auto const&) { plan[1].kind = 10; }, Error::UnknownBlockType},
        {"16x16 of kind 7",
         [](auto& plan, auto const&) {
             plan[0].kind = bw::kLarge;
             plan[0].sub = bw::kInter;
         },
         Error::Invalid16x16BlockType},
    };
    for (auto const& c : cases) {
        bw::FilmWriter writer(32, 24, 'h', false, {}, bw::Style{4, true});
        bw::Random r{8};
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, {bw::kFill});
        // Only plane 0 is altered, after a valid plan has been made for all four, so the error
        // cannot come from the other planes.
        c.change(plan.planes[0], writer);
        writer.add_frame(plan);
        auto film = BinkVideo::open(share(writer.bytes()));
        ASSERT_TRUE(film) << c.name;
        auto frame = film->next_frame();
        ASSERT_TRUE(frame.has_value()) << c.name;
        ASSERT_FALSE(frame->has_value()) << c.name;
        EXPECT_EQ(frame->error(), c.error) << c.name << ": " << message(frame->error());
    }
}

// Motion in the first block of the second row may start at the last pixel
// of the row above and run on into the next rows.
TEST(BinkFile, MotionRunsAcrossRowEnds)
{
    bw::FilmWriter writer(32, 24, 'f', false, {}, bw::Style{6, true});
    bw::Random r{6};
    std::array<std::vector<std::uint8_t>, 4> want;
    for (int f = 0; f < 2; ++f) {
        bw::FramePlan plan;
        // Raw blocks of random pixels make a copy from a wrong position visible, which flat fills
        // might hide.
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, {bw::kRaw});
        if (f == 1) {
            // Block 4 starts at x = 0, y = 8, byte 256 of the 32-wide plane. With mx = −1 the copy
            // begins at byte 255, which is x = 31, y = 7, and goes on into byte 256. The same
            // vector on block 0 would start before the plane and is an error.
            plan.planes[0][4].kind = bw::kMotion;
            plan.planes[0][4].mx = -1;
            plan.planes[0][4].my = 0;
        }
        auto planes = writer.add_frame(plan);
        ASSERT_TRUE(planes);
        want = *planes;
    }
    auto film = BinkVideo::open(share(writer.bytes()));
    ASSERT_TRUE(film);
    // The first frame is decoded only to become the source of the second frame's motion.
    film->next_frame();
    auto frame = film->next_frame();
    ASSERT_TRUE(frame && *frame);
    EXPECT_EQ(std::vector((*frame)->y.begin(), (*frame)->y.end()), want[0]);
}

// A packet that ends after the luma plane leaves both chroma planes as they
// were two frames before (revision h stores V first).
TEST(BinkFile, MissingChromaKeepsTheOlderPicture)
{
    bw::FilmWriter writer(32, 32, 'h', false, {}, bw::Style{2, true});
    bw::Random r{12};
    std::vector<std::array<std::vector<std::uint8_t>, 4>> want;
    for (int f = 0; f < 4; ++f) {
        bw::FramePlan plan;
        for (unsigned p = 0; p < 4; ++p)
            plan.planes[p] = bw::random_plane(writer, p, r, {bw::kFill, bw::kRaw});
        // Frames 0 and 1 carry both chroma planes, frame 2 one and frame 3 none, so two complete
        // pictures exist before anything is left out.
        plan.chroma_planes = f < 2 ? 2 : f == 2 ? 1 : 0;
        want.push_back(*writer.add_frame(plan));
    }
    // These two lines check the writer's own model first, so that a mismatch further down points
    // at the reader.
    EXPECT_EQ(want[3][1], want[1][1]);
    EXPECT_EQ(want[2][1], want[0][1]); // only V was coded in frame 2
    auto film = BinkVideo::open(share(writer.bytes()));
    ASSERT_TRUE(film);
    for (int f = 0; f < 4; ++f) {
        auto frame = film->next_frame();
        ASSERT_TRUE(frame && *frame);
        EXPECT_EQ(std::vector((*frame)->u.begin(), (*frame)->u.end()), want[std::size_t(f)][1]) << f;
        EXPECT_EQ(std::vector((*frame)->v.begin(), (*frame)->v.end()), want[std::size_t(f)][2]) << f;
    }
}

// A skipped block takes the previous picture, and before the first frame there is none. The reader
// must then supply luma 0 and alpha 255, that is, black and fully opaque.
TEST(BinkFile, BlankPicturesAtTheStart)
{
    bw::FilmWriter writer(16, 16, 'g', true, {}, bw::Style{1, false});
    bw::Random r{1};
    bw::FramePlan plan;
    for (unsigned p = 0; p < 4; ++p)
        plan.planes[p] = bw::random_plane(writer, p, r, {bw::kSkip});
    writer.add_frame(plan);
    auto film = BinkVideo::open(share(writer.bytes()));
    ASSERT_TRUE(film);
    auto frame = film->next_frame();
    ASSERT_TRUE(frame && *frame);
    for (auto v : (*frame)->y)
        ASSERT_EQ(v, 0);
    for (auto v : (*frame)->alpha)
        ASSERT_EQ(v, 255);
}

// DCT results keep their low 8 bits: an intra value of 300 is 44, and an
// inter value of −1 over 0 gives 255 (DC only: pixel = (32 × DC + 127) >> 8).
TEST(BinkFile, DctResultsWrapInsteadOfClamping)
{
    // A 16×8 luma plane is two blocks side by side, so pixel 0 belongs to the first and pixel 8 to
    // the second. Everything not set below is skipped and keeps its earlier value.
    bw::FilmWriter writer(16, 8, 'g', false, {}, bw::Style{3, true});
    bw::Random r{3};
    bw::FramePlan first, second;
    for (unsigned p = 0; p < 4; ++p) {
        first.planes[p] = bw::random_plane(writer, p, r, {bw::kSkip});
        second.planes[p] = bw::random_plane(writer, p, r, {bw::kSkip});
    }
    first.planes[0][0].kind = bw::kIntra;
    first.planes[0][0].dc = 100;
    first.planes[0][1].kind = bw::kIntra;
    // 32 × 2397 + 127 is 76831, and shifted right by 8 that is 300; its low 8 bits are 300 − 256 =
    // 44.
    first.planes[0][1].dc = 2397;
    writer.add_frame(first);
    second.planes[0][0].kind = bw::kSkip;
    second.planes[0][1].kind = bw::kInter;
    // 32 × −5 + 127 is −33, which shifts to −1, so the 44 from the first frame becomes 43.
    second.planes[0][1].dc = -5;
    second.planes[1][0].kind = bw::kInter; // over the blank chroma: 0 − 1 is 255
    second.planes[1][0].dc = -5;
    writer.add_frame(second);
    auto film = BinkVideo::open(share(writer.bytes()));
    ASSERT_TRUE(film);
    auto frame = film->next_frame();
    ASSERT_TRUE(frame && *frame);
    EXPECT_EQ((*frame)->y[0], (32 * 100 + 127) >> 8);
    EXPECT_EQ((*frame)->y[8], 44);
    frame = film->next_frame();
    ASSERT_TRUE(frame && *frame);
    EXPECT_EQ((*frame)->y[0], (32 * 100 + 127) >> 8);
    EXPECT_EQ((*frame)->y[8], 43);
    // Row 7, column 15 is the far corner of the second block, so the change must have reached the
    // whole block and not just its first pixel.
    EXPECT_EQ((*frame)->y[7 * 16 + 15], 43);
    for (auto v : (*frame)->u)
        ASSERT_EQ(v, 255);
}

} // namespace

} // namespace bink_file_test
