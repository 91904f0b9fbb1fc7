// Floor 0, residue 0 and lookup type 1 codebooks: files from our generator, decoded by us and by oggdec.
#include "quelvara4_data/vorbis_stream.h"

#include "quelvara_test_support/vorbis_oracle.h"

#include <fmt/format.h>

namespace vorbis_generated_test {

namespace {

using namespace quelvara4_data;
using namespace quelvara_testing;

// Checks our decoder against oggdec on files built by a Python script. The suite's set-up runs the
// script once into a shared temporary directory and keeps its outcome and log in static members.
// Each parameterized case then asserts that outcome, decodes one file both ways and compares the
// samples pair by pair. The directory is deleted when the suite ends.
struct GeneratedCase {
    char const* name; // a file of the generator's batch
    std::size_t channels;
};

class VorbisGenerated : public ::testing::TestWithParam<GeneratedCase> {
protected:
    // The generator writes the whole batch in one run.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        auto script = source_dir() / "tools" / "vorbis_gen" / "make_vorbis.py";
        auto made = run("python3 " + shell_quote(script.string()) + " --batch " + shell_quote(s_dir->path().string()) + " 2>&1");
        s_log = made.out;
        // Nothing is asserted here: the outcome is kept and asserted in each case, after the tool
        // checks, with the script's own output as the message.
        s_made = made.exit_code == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static inline TempDir* s_dir = nullptr;
    static inline bool s_made = false;
    static inline std::string s_log;
};

TEST_P(VorbisGenerated, MatchesOggdec)
{
    QUELVARA_REQUIRE_TOOL("python3");
    QUELVARA_REQUIRE_TOOL("oggdec");
    ASSERT_TRUE(s_made) << s_log;
    auto c = GetParam();
    TempDir const& dir = *s_dir;
    auto reference = vorbis_oracle::oggdec(dir, c.name);
    ASSERT_FALSE(reference.empty());
    auto decoded = vorbis::decode(read_file(dir / c.name));
    ASSERT_TRUE(decoded.has_value()) << vorbis::message(decoded.error());
    EXPECT_EQ(decoded->channels, c.channels);
    // Has to end the case on a mismatch, as the loop below indexes both vectors by the reference's
    // length.
    ASSERT_EQ(decoded->samples.size(), reference.size());
    std::size_t within_one = 0, exact = 0;
    int largest = 0, loudest = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        int diff = std::abs(int(decoded->samples[i]) - int(reference[i]));
        within_one += diff <= 1;
        exact += diff == 0;
        largest = std::max(largest, diff);
        loudest = std::max(loudest, std::abs(int(reference[i])));
    }
    // Of 10,000 samples at most 10 may be off by more than one step; the next check holds those to
    // two.
    EXPECT_GE(double(within_one) / double(reference.size()), 0.999);
    EXPECT_LE(largest, 2);
    // Two silent outputs would pass both checks above, so the reference must have some level.
    EXPECT_GT(loudest, 30) << "the generated sound should not be near silence";
    std::printf("generated %s: %zu samples, peak %d, %.3f%% equal to oggdec, largest difference %d\n", c.name,
                reference.size(), loudest, 100.0 * double(exact) / double(reference.size()), largest);
}

INSTANTIATE_TEST_SUITE_P(Streams, VorbisGenerated,
                         ::testing::Values(GeneratedCase { "mono.ogg", 1 }, GeneratedCase { "stereo_44100.ogg", 2 },
                                           GeneratedCase { "stereo_residue2_trimmed.ogg", 2 },
                                           GeneratedCase { "mono_8000_trimmed.ogg", 1 }),
                         [](auto const& info) {
                             // GoogleTest names allow letters, digits and underscores, so the name
                             // is cut at its first dot: stereo_44100.ogg becomes stereo_44100.
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

} // namespace

} // namespace vorbis_generated_test
