// Damaged files: thousands of deterministic byte mutations of small real
// files; every reader must return a picture of the declared size or an
// error, never crash, hang or read out of range (run under sanitizers too).
#include "quelvara4_data/image.h"
#include "quelvara4_data/jpeg.h"
#include "quelvara4_data/xml.h"

#include "pnm_support.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <random>

namespace mutation_test {

namespace {

using namespace quelvara4_data;
using quelvara_testing::run;
using quelvara_testing::shell_quote;
using Bytes = std::vector<std::uint8_t>;

constexpr int kMutations = 3000;

// Calls `check` on kMutations copies of `file`, each with one to four bytes
// replaced (interesting values or random ones) or the tail cut.
void mutate(Bytes const& file, std::function<void(Bytes const&)> const& check)
{
    // The seed is fixed and the generator restarts on every call, so a given file gets the same
    // mutations on each run and a failing copy can be reproduced.
    std::mt19937 rng(12345);
    constexpr std::uint8_t kInteresting[] = { 0x00, 0xFF, 0x7F, 0x80, 0x01, 0xD9, 0xDA, 0xC4, 0xDB, '<', '>', '&', '"' };
    for (int i = 0; i < kMutations; ++i) {
        Bytes copy = file;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The remainder needs a file that is not empty, which the callers ensure beforehand.
            // Two edits may hit the same byte or write the value already there, so a copy can
            // equal the original.
            std::size_t at = rng() % copy.size();
            copy[at] = (rng() & 1) ? kInteresting[rng() % std::size(kInteresting)] : static_cast<std::uint8_t>(rng());
        }
        // The cut comes on top of the edits, for about one copy in eight. The new length runs from
        // 0 to size - 1, so `check` must cope with empty input. Cutting before the edits could
        // leave no byte to pick from.
        if (rng() % 8 == 0)
            copy.resize(rng() % copy.size());
        check(copy);
    }
}

// `command` is a fmt pattern in which {0} is the source picture and {1} the output, both already
// quoted for the shell. A failed tool is only recorded here, because gtest's ASSERT macros need a
// void function; callers stop on an empty result instead.
Bytes tool_file(quelvara_testing::TempDir const& dir, std::string const& command, std::string const& name)
{
    auto src = dir / "src.ppm";
    auto out = dir / name;
    quelvara_testing::write_file(src, quelvara4_data_test::make_ppm(19, 13, 3));
    // The group with 2>&1 puts the tool's error text into r.out, which the check below prints.
    auto r = run(fmt::format("( {} ) 2>&1", fmt::format(fmt::runtime(command), shell_quote(src.string()), shell_quote(out.string()))));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return quelvara_testing::read_file(out);
}

TEST(quelvara4_data_mutation, JpegSurvivesDamage)
{
    QUELVARA_REQUIRE_TOOL("cjpeg");
    quelvara_testing::TempDir dir;
    for (char const* args : { "-sample 2x2 -restart 1B", "-grayscale -optimize", "-sample 2x1 -quality 2" }) {
        // The doubled braces survive this first formatting as {1} and {0}, which tool_file then
        // fills in.
        auto file = tool_file(dir, fmt::format("cjpeg {} -outfile {{1}} {{0}}", args), "m.jpg");
        ASSERT_FALSE(file.empty());
        mutate(file, [](Bytes const& b) {
            auto r = jpeg::decode(b);
            if (r) {
                // A failed ASSERT leaves only the lambda, so the remaining mutations still run.
                ASSERT_EQ(r->pixels.size(), std::size_t(r->width) * r->height * r->components);
            }
        });
    }
}

TEST(quelvara4_data_mutation, PngSurvivesDamage)
{
    QUELVARA_REQUIRE_TOOL("pnmtopng");
    quelvara_testing::TempDir dir;
    for (char const* command : { "pnmtopng -interlace {0} > {1}", "pnmtopng {0} > {1}" }) {
        auto file = tool_file(dir, command, "m.png");
        ASSERT_FALSE(file.empty());
        mutate(file, [](Bytes const& b) {
            auto r = image::decode_png(b);
            if (r) {
                ASSERT_EQ(r->pixels.size(), std::size_t(r->width) * r->height * r->channels);
            } else {
                ASSERT_TRUE(r.error().message.starts_with("PNG: "));
            }
        });
    }
}

TEST(quelvara4_data_mutation, TgaSurvivesDamage)
{
    QUELVARA_REQUIRE_TOOL("convert");
    quelvara_testing::TempDir dir;
    for (char const* command : { "convert {0} -compress RLE {1}", "convert {0} -compress None {1}" }) {
        auto file = tool_file(dir, command, "m.tga");
        ASSERT_FALSE(file.empty());
        mutate(file, [](Bytes const& b) {
            auto r = image::decode_tga(b);
            if (r) {
                // Four bytes per pixel are expected whatever depth the file declares.
                ASSERT_EQ(r->pixels.size(), std::size_t(r->width) * r->height * 4);
            } else {
                ASSERT_TRUE(r.error().message.starts_with("TGA: "));
            }
        });
    }
}

TEST(quelvara4_data_mutation, XmlSurvivesDamage)
{
    // Mixes a byte order mark, both quote styles, an unquoted value, references, CDATA and a
    // two-byte character. Nothing here requires the undamaged text to parse.
    std::string const doc = "\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><root a=\"1\" b='&lt;&#65;'><item n=x>t&amp;u</item>"
                            "<![CDATA[raw]]><e/><f>\xC3\xA9&#x20AC;</f></root>";
    Bytes file(doc.begin(), doc.end());
    mutate(file, [](Bytes const& b) {
        for (bool utf8 : { true, false }) {
            auto r = xml::parse_in(b, utf8);
            if (!r) {
                // Equality is allowed: an error may lie at the very end of the input.
                ASSERT_LE(r.error().position, b.size());
            }
        }
    });
}

} // namespace

} // namespace mutation_test
