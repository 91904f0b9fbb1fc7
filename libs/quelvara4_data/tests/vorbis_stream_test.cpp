// Tests of the Vorbis decoder against oggenc-made files decoded by oggdec, and of its stream bookkeeping.
#include "quelvara4_data/vorbis_stream.h"

#include "ogg_builder.h"
#include "quelvara_test_support/vorbis_oracle.h"

#include <fmt/format.h>

namespace vorbis_stream_test {

namespace {

using namespace quelvara4_data;
using namespace quelvara_testing;

// Compares our decoder with oggdec on sound encoded by oggenc, and checks how a stream keeps its
// place. The oracle tests make samples, encode them into a temporary directory, decode the file
// both ways and pass the results through expect_matches, which uses compare for the sample
// differences. The remaining tests alter or join encoded files, or drive VorbisStream directly, to
// check chained links, damaged pages, granule positions, a repeated serial number and streams over
// shared bytes.
struct Difference {
    std::size_t exact = 0;
    std::size_t within_one = 0;
    int largest = 0;
};

// Looks at the common length and ignores any tail, so equal sizes have to be checked by the
// caller. The counters overlap: differences of 0, 1 and 2 give exact 1, within_one 2 and largest
// 2.
Difference compare(std::vector<std::int16_t> const& ours, std::vector<std::int16_t> const& theirs)
{
    Difference d;
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        int diff = std::abs(int(ours[i]) - int(theirs[i]));
        d.exact += diff == 0;
        d.within_one += diff <= 1;
        d.largest = std::max(d.largest, diff);
    }
    return d;
}

// The assertions here return from this helper and not from the calling test, which goes on with
// its next statement after a failure. Work that depends on a match therefore needs its own check
// in the caller.
void expect_matches(std::vector<std::uint8_t> const& file, std::vector<std::int16_t> const& reference, std::string const& name,
                    std::size_t expected_channels, std::uint32_t expected_rate)
{
    // Also keeps the share below from dividing by zero.
    ASSERT_FALSE(reference.empty()) << name;
    auto decoded = vorbis::decode(file);
    ASSERT_TRUE(decoded.has_value()) << name << ": " << vorbis::message(decoded.error());
    EXPECT_EQ(decoded->channels, expected_channels) << name;
    EXPECT_EQ(decoded->rate, expected_rate) << name;
    // Must come before compare, which would accept a decode that is too short as long as its
    // samples match.
    ASSERT_EQ(decoded->samples.size(), reference.size()) << name;
    auto d = compare(decoded->samples, reference);
    double share = double(d.within_one) / double(reference.size());
    EXPECT_GE(share, 0.999) << name;
    EXPECT_LE(d.largest, 2) << name;
    std::printf("%s: %zu samples, %.4f%% equal to oggdec, %.5f%% within 1 LSB, largest difference %d\n", name.c_str(),
                reference.size(), 100.0 * double(d.exact) / double(reference.size()), share * 100, d.largest);
}

// The file must already be in dir under this name, as both decoders read it from there.
void expect_matches_oggdec(TempDir const& dir, std::string const& name, std::size_t expected_channels,
                           std::uint32_t expected_rate)
{
    expect_matches(read_file(dir / name), vorbis_oracle::oggdec(dir, name), name, expected_channels, expected_rate);
}

// One encoding to make and check. Quality is oggenc's scale and may be negative, which matters for
// the test names and for the sum in the test body.
struct EncodeCase {
    std::size_t channels;
    std::uint32_t rate;
    int quality;
    double seconds;
};

class VorbisOracle : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(VorbisOracle, MatchesOggdec)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    QUELVARA_REQUIRE_TOOL("oggdec");
    auto c = GetParam();
    TempDir dir;
    // The int quality is converted to unsigned and wraps back in the sum, so rate 8000 with
    // quality -1 gives 7999. Cases of equal length and channels thus get a different last argument
    // when rate or quality differs.
    auto pcm = vorbis_oracle::make_pcm(c.channels, c.rate, c.seconds, c.rate + c.quality);
    std::string name = fmt::format("c{}_r{}_q{}.ogg", c.channels, c.rate, c.quality);
    ASSERT_TRUE(vorbis_oracle::encode(dir, name, pcm, c.channels, c.rate, c.quality));
    expect_matches_oggdec(dir, name, c.channels, c.rate);
}

INSTANTIATE_TEST_SUITE_P(Encodings, VorbisOracle,
                         ::testing::Values(EncodeCase { 1, 8000, -1, 1.0 }, EncodeCase { 2, 11025, 0, 1.0 },
                                           EncodeCase { 1, 16000, 2, 1.0 }, EncodeCase { 2, 22050, 4, 1.0 },
                                           EncodeCase { 2, 32000, 6, 1.0 }, EncodeCase { 1, 44100, 8, 1.0 },
                                           EncodeCase { 2, 44100, 10, 1.5 }, EncodeCase { 2, 48000, 3, 1.0 },
                                           EncodeCase { 2, 44100, -1, 1.0 }, EncodeCase { 1, 48000, 10, 0.5 },
                                           EncodeCase { 2, 22050, 5, 0.03 }),
                         [](auto const& info) {
                             // A minus sign is not allowed in a test name, so quality -1 is
                             // written m1. The 0.03 second case becomes c2_r22050_q5_short.
                             auto const& c = info.param;
                             return fmt::format("c{}_r{}_q{}", c.channels, c.rate, c.quality < 0 ? "m1" : std::to_string(c.quality)) +
                                 (c.seconds < 0.1 ? "_short" : "");
                         });

// Every quality, channel count and rate of the speed benchmark's set.
std::vector<EncodeCase> benchmark_set()
{
    // Gives 4 qualities x 2 channel counts x 7 rates = 56 cases of 0.6 seconds.
    std::vector<EncodeCase> cases;
    for (int quality : { -1, 0, 5, 10 })
        for (std::size_t channels : { 1, 2 })
            for (std::uint32_t rate : { 8000, 11025, 16000, 22050, 32000, 44100, 48000 })
                cases.push_back({ channels, rate, quality, 0.6 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BenchmarkSet, VorbisOracle, ::testing::ValuesIn(benchmark_set()), [](auto const& info) {
    auto const& c = info.param;
    // These names need to be unique within this set alone, since the BenchmarkSet prefix keeps
    // them apart from Encodings. The first is qm1_c1_r8000.
    return fmt::format("q{}_c{}_r{}", c.quality < 0 ? "m1" : std::to_string(c.quality), c.channels, c.rate);
});

// Joins three stereo files of different rates into one chain. Decoding it whole must give the
// links' samples one after another, and reading it in steps must show each link's rate in turn.
TEST(VorbisChained, LinksFollowEachOther)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    QUELVARA_REQUIRE_TOOL("oggdec");
    TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(2, 22050, 0.7, 1), 2, 22050, 3));
    ASSERT_TRUE(vorbis_oracle::encode(dir, "b.ogg", vorbis_oracle::make_pcm(2, 44100, 0.6, 2), 2, 44100, 6));
    ASSERT_TRUE(vorbis_oracle::encode(dir, "c.ogg", vorbis_oracle::make_pcm(2, 16000, 0.5, 3), 2, 16000, 0));
    ASSERT_EQ(run("cat " + shell_quote((dir / "a.ogg").string()) + " " + shell_quote((dir / "b.ogg").string()) + " " +
                  shell_quote((dir / "c.ogg").string()) + " > " + shell_quote((dir / "chain.ogg").string()))
                  .exit_code,
              0);
    // oggdec refuses links whose rate changes (and stops after the first
    // link of a chain), so the reference is its decoding of each link.
    std::vector<std::int16_t> reference;
    // The order must be that of the cat command above, or the samples would not line up.
    for (char const* part : { "a.ogg", "b.ogg", "c.ogg" }) {
        auto samples = vorbis_oracle::oggdec(dir, part);
        reference.insert(reference.end(), samples.begin(), samples.end());
    }
    // The rate expected of a whole decode is that of the last link, 16000 from c.ogg.
    expect_matches(read_file(dir / "chain.ogg"), reference, "chain.ogg", 2, 16000);

    // Channels and rate follow the link being read.
    auto stream = vorbis::VorbisStream::create(read_file(dir / "chain.ogg"));
    ASSERT_TRUE(stream.has_value());
    // Before the first read the stream already stands in the first link.
    EXPECT_EQ(stream->rate(), 22050u);
    std::vector<std::int16_t> out;
    // Takes a rate when it differs from the one before, looked at after a read that gave frames.
    // Many reads within a link leave one entry, so three links give three.
    std::vector<std::uint32_t> rates;
    while (stream->read(out, 1000) != 0)
        if (rates.empty() || rates.back() != stream->rate())
            rates.push_back(stream->rate());
    EXPECT_EQ(rates, (std::vector<std::uint32_t> { 22050, 44100, 16000 }));
    // The end is lasting: another read after the one that returned 0 gives 0 again.
    EXPECT_EQ(stream->read(out, 1000), 0u);
}

TEST(VorbisStream, ReadOfZeroFramesChangesNothing)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(1, 8000, 0.2, 1), 1, 8000, 1));
    auto stream = vorbis::VorbisStream::create(read_file(dir / "a.ogg"));
    ASSERT_TRUE(stream.has_value());
    std::vector<std::int16_t> out;
    // Zero is also what a read returns at the end, so the full count below is what shows that this
    // call neither ended the stream nor used up frames.
    EXPECT_EQ(stream->read(out, 0), 0u);
    EXPECT_TRUE(out.empty());
    std::size_t total = 0;
    while (std::size_t k = stream->read(out, 333)) {
        EXPECT_LE(k, 333u);
        total += k;
    }
    // 0.2 seconds at 8000 frames per second is 1600. As this is no multiple of 333, at least one
    // read comes back short.
    EXPECT_EQ(total, 1600u); // the last granule position
}

TEST(VorbisStream, DamagedPageCostsOnlyItsPackets)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(2, 44100, 2.0, 5), 2, 44100, 4));
    auto file = read_file(dir / "a.ogg");
    auto clean = vorbis::decode(file);
    ASSERT_TRUE(clean.has_value());
    // Damage a byte in the middle of the file: the page around it is skipped.
    file[file.size() / 2] ^= 0x55;
    auto damaged = vorbis::decode(file);
    ASSERT_TRUE(damaged.has_value());
    // The damage must cost something, yet more than a third of the sound has to survive: the
    // decoder goes on past the bad page instead of stopping there.
    EXPECT_LT(damaged->samples.size(), clean->samples.size());
    EXPECT_GT(damaged->samples.size(), clean->samples.size() / 3);
    // A file cut short simply ends.
    file.resize(file.size() * 3 / 4);
    // The cut at three quarters leaves the damaged middle byte in the file, so the result is
    // compared with the damaged decode and not with the clean one.
    auto cut = vorbis::decode(file);
    ASSERT_TRUE(cut.has_value());
    EXPECT_LT(cut->samples.size(), damaged->samples.size());
}

// Rewrites the granule position of page `index` and its checksum.
void set_granule(std::vector<std::uint8_t>& file, std::size_t index, std::int64_t granule)
{
    // The file is parsed for the page's offset and length, so it must still be readable when this
    // is called. A failed assertion leaves the file unchanged and returns to the test, which
    // continues.
    auto pages = ogg::read(file);
    ASSERT_TRUE(pages.has_value());
    ASSERT_LT(index, pages->pages.size());
    auto const& page = pages->pages[index];
    // The granule position takes bytes 6 to 13 of the page header, lowest byte first: 500 is
    // stored as F4 01 and six zeros. Going through an unsigned type keeps the shifts well defined
    // for negative positions too.
    for (int i = 0; i < 8; ++i)
        file[page.offset + 6 + std::size_t(i)] = std::uint8_t(std::uint64_t(granule) >> (8 * i));
    // Computed after the new position is written, because the checksum covers it; with the old one
    // the page would count as damaged. The result goes into bytes 22 to 25, again lowest first.
    std::uint32_t crc = ogg::page_crc(std::span(file).subspan(page.offset, page.length));
    for (int i = 0; i < 4; ++i)
        file[page.offset + 22 + std::size_t(i)] = std::uint8_t(crc >> (8 * i));
}

TEST(VorbisStream, FirstPageWithASmallerGranuleCutsTheBeginning)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    QUELVARA_REQUIRE_TOOL("oggdec");
    TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(1, 22050, 2.5, 3), 1, 22050, 3));
    auto file = read_file(dir / "a.ogg");
    auto clean = vorbis::decode(file);
    ASSERT_TRUE(clean.has_value());
    auto pages = ogg::read(file);
    ASSERT_TRUE(pages.has_value());
    // Page 2 is the first audio page of an oggenc file; pretend 500 samples
    // were trimmed from the start.
    ASSERT_GT(pages->pages.size(), 3u);
    // With more than three pages, page 2 is not the last one. That matters because a smaller
    // position on the last page of a Vorbis stream trims the end, not the beginning.
    std::int64_t granule = pages->pages[2].granule_position;
    set_granule(file, 2, granule - 500);
    // Written to disk so that oggdec can decode the same bytes at the end of the test.
    write_file(dir / "trimmed.ogg", file);
    auto trimmed = vorbis::decode(file);
    ASSERT_TRUE(trimmed.has_value());
    // The cut is what was counted beyond the new position (at most 500),
    // taken from the block of the page's last packet; what follows is unchanged.
    ASSERT_LT(trimmed->samples.size(), clean->samples.size());
    EXPECT_GE(trimmed->samples.size(), clean->samples.size() - 500);
    // Both decodes are lined up at their ends, since the cut is at the beginning. Of about 55125
    // samples (2.5 seconds at 22050) at most 500 go, so the trimmed decode is still longer than
    // this half.
    std::size_t tail = clean->samples.size() / 2;
    EXPECT_TRUE(std::equal(trimmed->samples.end() - std::ptrdiff_t(tail), trimmed->samples.end(),
                           clean->samples.end() - std::ptrdiff_t(tail)));
    expect_matches_oggdec(dir, "trimmed.ogg", 1, 22050);
}

// Appends a file to itself, so both copies carry the same serial number, unlike a chain of
// separately encoded files. The test asks for more samples than one copy gives, not for exactly
// twice as many.
TEST(VorbisStream, ReusedSerialIsNotANewLink)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(2, 11025, 0.5, 3), 2, 11025, 2));
    auto once = read_file(dir / "a.ogg");
    auto twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    auto single = vorbis::decode(once);
    auto doubled = vorbis::decode(twice);
    ASSERT_TRUE(single.has_value());
    ASSERT_TRUE(doubled.has_value());
    // The second copy's headers reach the decoder as packets that give no
    // block; its audio goes on in the same link.
    EXPECT_GT(doubled->samples.size(), single->samples.size());
    EXPECT_EQ(doubled->channels, 2u);
}

// Two streams built in turn over one shared, constant buffer must give the same samples: a stream
// keeps its position to itself, and starting over means making a new one from the same bytes.
TEST(VorbisStream, RestartOverSharedBytes)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(2, 16000, 0.4, 8), 2, 16000, 5));
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read_file(dir / "a.ogg"));
    std::vector<std::vector<std::int16_t>> runs;
    for (int run = 0; run < 2; ++run) {
        vorbis::VorbisStream stream(bytes);
        std::vector<std::int16_t> out;
        EXPECT_EQ(stream.read(out, 100), 0u); // no link yet
        // A stream made by this constructor has no link until open_link succeeds, so this comes
        // before channels, rate and the reads that should give sound.
        ASSERT_TRUE(stream.open_link(true).has_value());
        EXPECT_EQ(stream.channels(), 2u);
        EXPECT_EQ(stream.rate(), 16000u);
        while (stream.read(out, 4096) != 0) {
        }
        runs.push_back(std::move(out));
    }
    EXPECT_EQ(runs[0], runs[1]);
    // 0.4 seconds at 16000 is 6400 frames, times two interleaved channels. The total also shows
    // that read appends to out, as the loop does not empty it between calls.
    EXPECT_EQ(runs[0].size(), 2u * 6400u);
}

} // namespace

} // namespace vorbis_stream_test
