// Checked conversions, byte readers, UTF-8 repair and the log facade.
#include "quelvara_base/byte_reader.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/function_ref.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace base_test {

using namespace quelvara_base;

// Runs fixed inputs through the base helpers and compares the results with values written out by
// hand, so each table also states the contract of the helper it calls. The conversion tests set
// the clamping cast against the refusing one, and the reader tests push offsets past the end of a
// short buffer. The text tests mix ASCII, Latin-1 and malformed UTF-8, and the log tests fix the
// record layout and how a filter string picks a level. The tests share no state, so they can run
// in any order.
TEST(Checked, SaturatingCastTruncatesAndSaturates)
{
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // One input with its expected result for three targets, so the bounds can be compared across a
    // row: 256.0 fits both 32-bit types but clamps to 255 in the 8-bit one. The fraction is
    // dropped towards zero, so -0.9 gives 0 even for unsigned targets.
    struct Row {
        double in;
        std::int32_t i32;
        std::uint32_t u32;
        std::uint8_t u8;
    } const rows[] = {
        { 0.0, 0, 0, 0 },
        { -0.9, 0, 0, 0 },
        { 2.9, 2, 2, 2 },
        { -2.9, -2, 0, 0 },
        { 255.5, 255, 255, 255 },
        { 256.0, 256, 256, 255 },
        { 2147483647.9, 2147483647, 2147483647u, 255 },
        { 2147483648.0, 2147483647, 2147483648u, 255 },
        { -2147483648.5, std::numeric_limits<std::int32_t>::min(), 0, 0 },
        { 4294967296.0, 2147483647, 4294967295u, 255 },
        { inf, 2147483647, 4294967295u, 255 },
        { -inf, std::numeric_limits<std::int32_t>::min(), 0, 0 },
        { nan, 0, 0, 0 },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(saturate_cast<std::int32_t>(r.in), r.i32) << r.in;
        EXPECT_EQ(saturate_cast<std::uint32_t>(r.in), r.u32) << r.in;
        EXPECT_EQ(saturate_cast<std::uint8_t>(r.in), r.u8) << r.in;
    }
    // 9.3e18 lies above the int64 maximum of about 9.22e18, so it clamps.
    EXPECT_EQ(saturate_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_cast<std::int16_t>(-40000.0f), -32768);
}

TEST(Checked, CheckedCastRefusesWhatDoesNotFit)
{
    EXPECT_EQ(checked_cast<std::int32_t>(-3.7), -3);
    // The range is judged after truncation: 2147483647.5 drops to the largest int32 and is
    // accepted, while 2147483648.0 is one past it and is refused.
    EXPECT_EQ(checked_cast<std::int32_t>(2147483647.5), 2147483647);
    EXPECT_FALSE(checked_cast<std::int32_t>(2147483648.0));
    EXPECT_FALSE(checked_cast<std::uint8_t>(-1.0));
    EXPECT_EQ(checked_cast<std::uint8_t>(-0.5), 0);
    // NaN is refused here, whereas saturate_cast turns it into 0.
    EXPECT_FALSE(checked_cast<std::int32_t>(std::nan("")));
    EXPECT_FALSE(checked_cast<std::int32_t>(std::numeric_limits<float>::infinity()));
}

TEST(ByteReader, ReadsAreCheckedAgainstTheEnd)
{
    std::uint8_t const data[] = { 0x01, 0x02, 0x03, 0x04, 0x05 };
    Bytes b(data);
    EXPECT_EQ(read_u16le(b, 0), 0x0201);
    EXPECT_EQ(read_u32be(b, 1), 0x02030405u);
    // Four bytes from offset 2 would end at 6, past the 5 bytes there are.
    EXPECT_FALSE(read_u32le(b, 2));
    // Adding the two bytes to the largest offset wraps round to 1, so a plain "offset + size <=
    // length" test would wrongly pass.
    EXPECT_FALSE(read_u16le(b, std::numeric_limits<std::size_t>::max()));
    // An empty range that starts exactly at the end still fits.
    EXPECT_TRUE(range_fits(5, 5, 0));
    EXPECT_FALSE(range_fits(5, 4, std::numeric_limits<std::uint64_t>::max()));

    ByteCursor c(b);
    EXPECT_EQ(c.le<std::uint16_t>(), 0x0201);
    EXPECT_FALSE(c.le<std::uint32_t>());
    EXPECT_EQ(c.position(), 2u); // a failed read leaves the position alone
    EXPECT_EQ(c.take(3)->size(), 3u);
    EXPECT_EQ(c.remaining(), 0u);

    std::uint8_t const name[] = { 'A', 'b', 0, 'x' };
    EXPECT_EQ(read_fixed_string(Bytes(name), 0, 4), "Ab");
    // The whole fixed width must lie inside the buffer: 1 + 4 is past its 4 bytes, so the read
    // fails although a NUL comes earlier.
    EXPECT_FALSE(read_fixed_string(Bytes(name), 1, 4));
}

TEST(Text, Utf8LossyReplacesEachBadSubpart)
{
    // Some literals are split in two because a hex escape takes every hex digit after it: "\xFFb"
    // would be read as one escape.
    struct Row {
        std::string in, out;
    } const rows[] = {
        { "plain", "plain" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "a\xFF"
          "b",
            "a\xEF\xBF\xBD"
            "b" },
        { "\xE2\x82", "\xEF\xBF\xBD" }, // truncated 3-byte sequence: one replacement
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" }, // overlong: two
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" }, // surrogate
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(utf8_lossy(r.in), r.out);
    EXPECT_TRUE(ascii_iequals("SeTTings.INI", "settings.ini"));
    // The two bytes are the upper and lower case of an accented letter; only ASCII letters are
    // folded, so they differ.
    EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
    EXPECT_EQ(ascii_lowercase("ABC\xC3\x89z"), "abc\xC3\x89z");
}

TEST(Text, LinesWordsAndWhiteSpace)
{
    using SV = std::vector<std::string_view>;
    // One CR before the LF belongs to the line ending; a second one stays in the text, hence
    // "b\r".
    EXPECT_EQ(split_lines("a\r\n\nb\r\r\nc"), (SV { "a", "", "b\r", "c" }));
    EXPECT_EQ(split_lines("a\n"), (SV { "a" }));
    EXPECT_EQ(split_lines(""), SV {});
    EXPECT_EQ(split_lines("\n"), (SV { "" }));
    EXPECT_EQ(split_words_if("  one\x85two \xA0", is_latin1_space), (SV { "one", "two" }));
    EXPECT_EQ(split_words_if(" \t ", is_ascii_space), SV {});
    EXPECT_EQ(trim_if("\xA0\v x \x85", is_latin1_space), "x");
    // 0xA0 is not ASCII white space, so it stops the trim at the front and keeps the \v behind it.
    EXPECT_EQ(trim_ascii("\xA0\v x \f"), "\xA0\v x");
    // Covers each byte value. Where char is signed, values from 128 up arrive negative, and the
    // classifiers must still recognise 0x85 and 0xA0.
    for (int c = 0; c < 256; ++c) {
        bool const c_space = c == ' ' || (c >= '\t' && c <= '\r');
        EXPECT_EQ(is_ascii_space(static_cast<char>(c)), c_space) << c;
        EXPECT_EQ(is_latin1_space(static_cast<char>(c)), c_space || c == 0x85 || c == 0xA0) << c;
    }
    // The lengths are given because of the NUL inside. Four Latin-1 bytes become six, as 0xE9 and
    // 0xFF take two each.
    EXPECT_EQ(latin1_to_utf8(std::string_view("A\xE9\0\xFF", 4)), std::string_view("A\u00E9\0\u00FF", 6));
}

TEST(Log, RecordLayout)
{
    auto when = std::chrono::system_clock::from_time_t(1797099248); // 2026-12-12T18:14:08Z
    EXPECT_EQ(log::format_record(log::Level::Info, "quelvara_app::desktop", "hello", when),
        "[2026-12-12T18:14:08Z INFO  quelvara_app::desktop] hello\n");
    EXPECT_EQ(log::format_record(log::Level::Error, "t", "a\nb", when), "[2026-12-12T18:14:08Z ERROR t] a\n    b\n");
}

TEST(Log, FilterLevels)
{
    using log::Level;
    EXPECT_EQ(log::filter_level("", "x"), Level::Error);
    EXPECT_EQ(log::filter_level("info", "x"), Level::Info);
    EXPECT_EQ(log::filter_level("warn,quelvara_data::cab=debug", "quelvara_data::cab"), Level::Debug);
    EXPECT_EQ(log::filter_level("warn,quelvara_data::cab=debug", "quelvara_data::cab::index"), Level::Debug);
    // A target matches at a "::" boundary, not by shared letters, so "cabinet" falls back to the
    // general warn.
    EXPECT_EQ(log::filter_level("warn,quelvara_data::cab=debug", "quelvara_data::cabinet"), Level::Warn);
    EXPECT_EQ(log::filter_level("quelvara_data=trace,quelvara_data::cab=off", "quelvara_data::cab"), Level::Off);
    EXPECT_EQ(log::filter_level("bogus=loud", "x"), Level::Error);
}

// A borrowed callable reaches the very object it was made from: state the
// call changes is seen by the caller, references pass through, results return.
TEST(FunctionRef, CallsTheCallableItBorrows)
{
    int calls = 0;
    auto count = [&calls](int& out, int add) {
        out += add;
        return ++calls;
    };
    quelvara_base::FunctionRef<int(int&, int)> ref(count);
    int total = 1;
    EXPECT_EQ(ref(total, 4), 1);
    EXPECT_EQ(ref(total, 5), 2);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(calls, 2);
    auto twice = [](quelvara_base::FunctionRef<int(int)> f) { return f(f(3)); };
    // The temporary lambda lives until the full expression ends, which covers both calls: 3 * 7 =
    // 21, then 21 * 7 = 147.
    EXPECT_EQ(twice([](int v) { return v * 7; }), 147);
}

} // namespace base_test
