// Every hostile input kept under tests/fixtures (written by
// tools/codec_fixtures/make_hostile.py) goes through every entry point that
// reads its format and must give its one expected error, never a crash.
#include "quelvara_codecs/apc.h"
#include "quelvara_codecs/hnm.h"
#include "quelvara_codecs/ubb.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace hostile_test {

using namespace quelvara_codecs;

namespace {

std::filesystem::path fixtures() { return quelvara_testing::source_dir() / "libs/quelvara_codecs/tests/fixtures"; }

// Shorthand for the table below: a bitstream error is named by its text, where most other entries
// convert straight from a DecodeErrorKind.
DecodeError bits(std::string_view s) { return DecodeError::bitstream(s); }

// The first error of playing a film to its end, none when it ends cleanly.
template<class Pixel>
std::optional<DecodeError> play_hnm(std::vector<std::uint8_t> const& bytes)
{
    // A film refused on opening and one that fails while playing both come back as the same kind
    // of result, so the table need not say at which stage the error appears.
    auto v = hnm::HnmVideo<Pixel>::open(std::make_unique<hnm::HnmRange>(bytes), {}, false);
    if (!v)
        return v.error();
    // The bound turns a film that never ends into a test failure instead of a hang. The call that
    // reports the end counts too, so at most 999 frames may come before it.
    for (int i = 0; i < 1000; ++i) {
        auto f = v->next_frame();
        if (!f)
            return f.error();
        // Two levels are tested, in this order: a failed result holds an error and must not be
        // dereferenced, while a good result holding nothing marks the end of the film.
        if (!*f)
            return std::nullopt;
    }
    // ADD_FAILURE records the failure and goes on, so it can stand in a function that returns a
    // value, which gtest's fatal assertions cannot.
    ADD_FAILURE() << "film does not end";
    return std::nullopt;
}

std::optional<DecodeError> play_ubb(std::vector<std::uint8_t> const& bytes)
{
    auto v = ubb::UbbVideo::create_over(bytes);
    if (!v)
        return v.error();
    // There is no test for an end here: an error has to show within three calls, and an empty
    // result means only that those three gave none.
    for (int i = 0; i < 3; ++i) {
        auto f = v->next_frame();
        if (!f)
            return f.error();
    }
    return std::nullopt;
}

} // namespace

// The table and the directory are checked against each other both ways: a file without an entry
// stops the test at once, and an entry without a file shows up in the final count.
TEST(Hostile, EveryFixtureGivesItsError)
{
    std::optional<DecodeError> none;
    // Keys are bare file names with their extension, which later picks the decoder. A new fixture
    // needs its entry here.
    std::map<std::string, std::optional<DecodeError>> expected = {
        { "hnm_frame_65535_square.hnm", DecodeErrorKind::InvalidFileHeader },
        { "hnm_frame_65528_square.hnm", DecodeErrorKind::InvalidFileHeader },
        { "hnm_largest_frame_4gib.hnm", DecodeErrorKind::InvalidFileHeader },
        { "hnm_superchunk_past_end.hnm", DecodeErrorKind::Truncated },
        { "hnm_chunk_size_4gib.hnm", DecodeErrorKind::InvalidChunk },
        { "hnm_chunk_size_wraps_alignment.hnm", DecodeErrorKind::InvalidChunk },
        { "hnm_frame_offsets_beyond_length.hnm", DecodeErrorKind::InvalidFrameHeader },
        { "hnm_frame_length_beyond_payload.hnm", DecodeErrorKind::Truncated },
        { "hnm_frame_length_beyond_largest.hnm", DecodeErrorKind::InvalidFrameHeader },
        { "hnm_bits_exhausted.hnm", bits("bit buffer exhausted") },
        { "hnm_motion_exhausted.hnm", bits("motion buffer exhausted") },
        { "hnm_short_motion_exhausted.hnm", bits("short motion buffer exhausted") },
        { "hnm_coefficients_exhausted.hnm", bits("coefficient buffer exhausted") },
        { "hnm_too_many_coefficients.hnm", bits("too many coefficients in a block") },
        { "hnm_motion_index_minus_one.hnm", bits("motion source outside the frame") },
        { "hnm_short_motion_below_frame.hnm", bits("motion source outside the frame") },
        { "hnm_warp_motion_above_frame.hnm", bits("motion source outside the frame") },
        { "hnm_interframe_motion_far_right.hnm", bits("motion source outside the frame") },
        { "hnm_sound_header_short.hnm", DecodeErrorKind::Truncated },
        { "hnm_sound_not_apc.hnm", DecodeErrorKind::NotApc },
        { "hnm_unexpected_chunk.hnm", DecodeError::unexpected_chunk(0x0727) },
        { "ubb_picture_65535_square.ubb", DecodeErrorKind::InvalidFileHeader },
        { "ubb_negative_superchunk.ubb", DecodeErrorKind::InvalidSuperchunk },
        { "ubb_chunk_size_4gib.ubb", DecodeErrorKind::InvalidChunk },
        { "ubb_palette_past_256.ubb", bits("invalid palette chunk") },
        { "ubb_motion_before_buffer.ubb", bits("block outside the frame") },
        { "ubb_motion_after_buffer.ubb", bits("block outside the frame") },
        { "ubb_fill_past_buffer.ubb", bits("block outside the frame") },
        { "ubb_literal_block_short.ubb", bits("bad literal block") },
        { "apc_header_short.apc", DecodeErrorKind::Truncated },
        { "apc_count_4g_samples.apc", none },
    };
    std::size_t seen = 0;
    // The order of entries is unspecified and subdirectories are not entered, though one would
    // itself count as an entry and need an expectation.
    for (auto const& entry : std::filesystem::directory_iterator(fixtures())) {
        auto name = entry.path().filename().string();
        auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << "fixture without an expectation: " << name;
        ++seen;
        auto bytes = quelvara_testing::read_file(entry.path());
        auto want = it->second;
        auto ext = entry.path().extension().string();
        if (ext == ".hnm") {
            // Both pixel types must give the same error.
            EXPECT_EQ(play_hnm<std::uint16_t>(bytes), want) << name;
            EXPECT_EQ(play_hnm<std::uint32_t>(bytes), want) << name;
            auto first = decode_first_frame(bytes);
            // This holds whatever the table says, so an .hnm fixture must already fail by its
            // first frame; one listed with none could not pass.
            ASSERT_FALSE(first) << name;
            if (want) {
                EXPECT_EQ(first.error(), *want) << name << ": " << first.error().message();
            }
            // Every shorter prefix fails cleanly too.
            for (std::size_t n = 0; n < bytes.size(); n += 7) {
                // Lengths rise by seven from the empty input: a 20-byte file is cut to 0, 7 and 14
                // bytes. The results are dropped, as the error depends on where the cut falls.
                std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
                (void)play_hnm<std::uint16_t>(cut);
                (void)decode_first_frame(cut);
            }
        } else if (ext == ".ubb") {
            EXPECT_EQ(play_ubb(bytes), want) << name;
        } else {
            // Any extension other than the two above is decoded as APC.
            auto r = apc::decode_apc(bytes);
            EXPECT_EQ(r ? none : std::optional(r.error()), want) << name;
            if (r) {
                // Reached only when decoding succeeds, so another APC fixture listed with none
                // would also have to hold four samples.
                EXPECT_EQ(r->samples.size(), 4u);
            }
        }
    }
    // File names in one directory are unique and each was found in the map, so equal counts mean
    // that every entry was visited.
    EXPECT_EQ(seen, expected.size());
}

} // namespace hostile_test
