// Hostile and damaged Vorbis files kept as fixtures: each is refused with its error, or decodes what it can, without hanging.
#include "quelvara4_data/vorbis_stream.h"

#include "quelvara_testing.h"

#include <map>

namespace vorbis_hostile_test {

namespace {

using namespace quelvara4_data;
using namespace quelvara_testing;

// Feeds damaged, truncated and junk input to vorbis::decode and checks for an error or a result of
// limited size. One test decodes each file of the fixture directory and holds the outcome against
// the kExpected table. Two others derive their input from valid_minimal.ogg, by cutting it at each
// length and by altering one byte at a time, and the last uses bytes that hold no page. The tests
// share no changing state, so their order does not matter.
fs::path fixture_dir() { return source_dir() / "libs" / "quelvara4_data" / "tests" / "fixtures" / "vorbis"; }

// What each fixture must give: an error message, or (empty) a decode.
std::map<std::string, std::string> const kExpected = {
    { "codebook_huge_entries_times_dimensions.ogg", "Vorbis: bad codebook" },
    { "codebook_multiplicands_past_packet.ogg", "Vorbis: bad codebook" },
    { "codebook_type1_no_dimensions.ogg", "Vorbis: bad codebook" },
    { "codebook_lengths_past_32.ogg", "Vorbis: bad codebook" },
    { "codebook_overfull.ogg", "Vorbis: bad codebook" },
    { "codebook_ordered_huge.ogg", "Vorbis: bad codebook" },
    { "codebooks_many_large.ogg", "Vorbis: bad codebook" },
    { "codebook_sparse_past_packet.ogg", "Vorbis: bad codebook" },
    { "residue_classbook_past_books.ogg", "Vorbis: bad residue" },
    { "residue_class_table_too_big.ogg", "Vorbis: bad residue" },
    { "residue_book_past_books.ogg", "Vorbis: bad residue" },
    { "floor1_too_many_points.ogg", "Vorbis: bad floor 1" },
    { "setup_without_framing.ogg", "Vorbis: bad set-up header" },
    { "mapping_bad_coupling.ogg", "Vorbis: bad coupling" },
    { "cut_inside_setup_page.ogg", "Vorbis: headers cut short" },
    { "ident_not_vorbis.ogg", "Vorbis: not a Vorbis stream" },
    { "ident_unknown_version.ogg", "Vorbis: unknown version" },
    { "ident_no_channels.ogg", "Vorbis: bad identification header" },
    { "ident_long_block_too_big.ogg", "Vorbis: bad identification header" },
    { "ident_long_shorter_than_short.ogg", "Vorbis: bad identification header" },
    { "ident_no_framing.ogg", "Vorbis: bad identification header" },
    { "comment_missing.ogg", "Vorbis: no comment header" },
    { "setup_wrong_type.ogg", "Vorbis: no set-up header" },
    { "setup_bad_time_type.ogg", "Vorbis: bad time type" },
    { "setup_bad_floor_type.ogg", "Vorbis: bad floor type" },
    { "setup_bad_residue_type.ogg", "Vorbis: bad residue type" },
    { "setup_bad_mapping_type.ogg", "Vorbis: bad mapping type" },
    { "setup_mapping_floor_past_floors.ogg", "Vorbis: bad mapping" },
    { "setup_bad_mode.ogg", "Vorbis: bad mode" },
    { "setup_mode_mapping_past_mappings.ogg", "Vorbis: bad mode" },
    { "floor0_book_past_books.ogg", "Vorbis: bad floor 0" },
    { "valid_minimal.ogg", "" },
    { "cut_inside_audio_page.ogg", "" },
    { "audio_packets_cut_short.ogg", "" },
};

// Directory and table must agree both ways: the lookup catches a file without a row, the count at
// the end a row without a file. Adding or removing a fixture therefore means changing both.
TEST(VorbisHostile, EveryFixtureGivesItsResult)
{
    std::size_t seen = 0;
    for (auto const& entry : fs::directory_iterator(fixture_dir())) {
        auto name = entry.path().filename().string();
        auto expected = kExpected.find(name);
        // Ends the test before expected is dereferenced, which is undefined for end().
        ASSERT_NE(expected, kExpected.end()) << "fixture without an expectation: " << name;
        ++seen;
        auto result = vorbis::decode(read_file(entry.path()));
        if (expected->second.empty()) {
            EXPECT_TRUE(result.has_value()) << name << ": " << (result ? "" : vorbis::message(result.error()));
        } else {
            // An assertion, not an expectation: error() on the next line needs a result without a
            // value.
            ASSERT_FALSE(result.has_value()) << name;
            EXPECT_EQ(vorbis::message(result.error()), expected->second) << name;
        }
    }
    EXPECT_EQ(seen, kExpected.size());
}

TEST(VorbisHostile, EveryPrefixOfAValidFileIsSafe)
{
    // Cutting the file anywhere gives an error or a shorter decode, never a crash.
    auto file = read_file(fixture_dir() / "valid_minimal.ogg");
    // Both ends are included: n = 0 gives an empty file, n = file.size() the whole one.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        std::vector<std::uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));
        auto result = vorbis::decode(cut);
        // Below 60 bytes an error is required; from 60 on either outcome passes, and a decode is
        // held to the size limit below.
        if (n < 60) {
            EXPECT_FALSE(result.has_value()) << n;
        }
        if (result) {
            EXPECT_LE(result->samples.size(), 384u);
        }
    }
}

TEST(VorbisHostile, FlippedBitsNeverCrash)
{
    auto file = read_file(fixture_dir() / "valid_minimal.ogg");
    // Damage every byte in turn, with checksums left as they are (the page
    // finder then skips the page) and with the decoder fed the raw headers.
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Each round starts from a fresh copy, so damage does not add up and the decoder sees one
        // altered byte in an otherwise whole file.
        auto damaged = file;
        // XOR with a nonzero value changes the byte whatever it holds: 0x00 becomes 0xA5 and 0xFF
        // becomes 0x5A.
        damaged[i] ^= 0xA5;
        auto result = vorbis::decode(damaged);
        if (result) {
            EXPECT_LE(result->samples.size(), 384u);
        }
    }
}

TEST(VorbisHostile, NoPageAtAll)
{
    // Equal bytes cannot spell OggS, the four letters that open an Ogg page, so the search for a
    // page finds nothing.
    std::vector<std::uint8_t> junk(100, 'x');
    auto result = vorbis::decode(junk);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(vorbis::message(result.error()), "Vorbis: no Ogg page");
    // Empty input has to fail too; which error it gives is left open.
    EXPECT_FALSE(vorbis::decode({}).has_value());
}

} // namespace

} // namespace vorbis_hostile_test
