// Every hostile input kept under tests/fixtures/hostile (written by
// tools/imaging_fixtures/make_hostile.py) gives its reader's error.
#include "quelvara4_data/image.h"
#include "quelvara4_data/jpeg.h"
#include "quelvara4_data/xml.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace hostile_test {

namespace {

using namespace quelvara4_data;

struct Expected {
    std::string message; // the error's text
    bool prefix_only;    // libpng's wording is not ours to fix
};

// Keys are bare file names. The test looks up each file it finds and then compares counts, so a
// row without a file fails just as a file without a row does.
std::map<std::string, Expected> const kExpected = {
    { "jpeg_frame_above_pixel_cap.jpg", { "JPEG: picture too large", false } },
    { "jpeg_truncated_frame_header.jpg", { "JPEG: truncated segment", false } },
    { "jpeg_overfull_huffman_table.jpg", { "JPEG: bad Huffman table", false } },
    { "png_frame_above_memory_limit.png", { "PNG: memory limit exceeded", false } },
    { "png_truncated_image_data.png", { "PNG: ", true } },
    { "tga_run_length_huge_header.tga", { "TGA: truncated", false } },
    { "tga_raw_huge_header.tga", { "TGA: truncated", false } },
    { "xml_nesting_past_limit.xml", { "XML error at byte 768: elements nested too deep", false } },
};

// Picks the reader by extension, matched exactly and in lower case. Success returns an empty
// string, which equals no expected message and lacks the "PNG: " prefix, so a fixture that decodes
// fails in the caller.
std::string error_of(std::filesystem::path const& path)
{
    auto bytes = quelvara_testing::read_file(path);
    auto ext = path.extension().string();
    if (ext == ".jpg") {
        auto r = image::decode_jpeg(bytes);
        return r ? "" : r.error().message;
    }
    if (ext == ".png") {
        auto r = image::decode_png(bytes);
        return r ? "" : r.error().message;
    }
    if (ext == ".tga") {
        auto r = image::decode_tga(bytes);
        return r ? "" : r.error().message;
    }
    if (ext == ".xml") {
        auto utf8 = xml::parse_utf8(bytes);
        // XML has two entry points and both must refuse the input, but only the error from
        // parse_utf8 is returned for the text comparison.
        auto cp = xml::parse(bytes);
        EXPECT_FALSE(cp);
        return utf8 ? "" : xml::to_string(utf8.error());
    }
    ADD_FAILURE() << "no reader for " << path;
    return "";
}

TEST(quelvara4_data_hostile, EveryFixtureGivesItsError)
{
    auto folder = quelvara_testing::source_dir() / "libs/quelvara4_data/tests/fixtures/hostile";
    std::size_t seen = 0;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto it = kExpected.find(name);
        // This must stop the test, because the lines below dereference the iterator.
        ASSERT_NE(it, kExpected.end()) << "fixture without an expected error";
        auto error = error_of(entry.path());
        if (it->second.prefix_only) {
            EXPECT_TRUE(error.starts_with(it->second.message)) << error;
            // A bare "PNG: " would pass the prefix check, so some description has to follow it.
            EXPECT_GT(error.size(), it->second.message.size());
        } else {
            EXPECT_EQ(error, it->second.message);
        }
        ++seen;
    }
    // Catches an expected fixture that has gone from the folder, and an empty folder, for which
    // the loop checks nothing.
    EXPECT_EQ(seen, kExpected.size());
}

} // namespace

} // namespace hostile_test
