// The token readers of game 3's text files: words, lines, content lines,
// byte conversions and numbers, with Python's float as the decimal oracle.
#include "quelvara3_data/tokens.h"

#include "quelvara_testing.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <random>
#include <sstream>

namespace tokens_test {

namespace {

using namespace quelvara3_data;
using tokens::Bytes;
using tokens::bytes_of;

// Copies the bytes out, so an expectation compares and prints ordinary strings instead of views
// into the test data.
std::string str(Bytes b) { return std::string(tokens::view_of(b)); }
std::string str(tokens::ByteString const& b) { return std::string(b.begin(), b.end()); }

// Reads until the reader gives an empty word, its sign for the end of the data. This works because
// a run of separators never yields an empty word in between; a reader that gave one would cut the
// list short here.
std::vector<std::string> words(std::string_view text)
{
    tokens::Reader reader(bytes_of(text));
    std::vector<std::string> out;
    for (auto w = reader.word(); !w.empty(); w = reader.word())
        out.push_back(str(w));
    return out;
}

std::vector<std::string> content_lines(std::string_view text)
{
    tokens::ContentLines lines(bytes_of(text));
    std::vector<std::string> out;
    while (auto line = lines.next())
        out.push_back(str(*line));
    return out;
}

TEST(Q3Tokens, Words)
{
    EXPECT_THAT(words("a,b;c(d)e"), ::testing::ElementsAre("a", "b", "c", "d", "e"));
    EXPECT_THAT(words(" \t\r\n(),;"), ::testing::IsEmpty());
    // Vertical tab and form feed are word bytes; every byte value is data.
    EXPECT_THAT(words("x\vy\fz \xFF\x01"), ::testing::ElementsAre("x\vy\fz", "\xFF\x01"));
    // The positions traced: a and b are bytes 0 and 1, the blank at 2 ends the word and is
    // consumed, which leaves 3. The second call skips the last blank, finds nothing and rests at
    // 4, the size of the data.
    tokens::Reader reader(bytes_of("ab  "));
    EXPECT_EQ(str(reader.word()), "ab");
    EXPECT_EQ(reader.position(), 3u); // one past the separator that ended the word
    EXPECT_TRUE(reader.word().empty());
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_TRUE(reader.word().empty()); // at the end: empty, no move
    EXPECT_EQ(reader.position(), 4u);
}

TEST(Q3Tokens, ContentLines)
{
    // Semicolons before a line's first content byte are skipped like blanks and line ends.
    EXPECT_THAT(content_lines(" \t\r\n;;"), ::testing::IsEmpty());
    // Only a line that starts with // is left out. Once a line has begun with content, a later //
    // belongs to it.
    EXPECT_THAT(content_lines("  // a note\nx // kept\n"), ::testing::ElementsAre("x // kept"));
    // One expectation serves CR LF, LF and lone CR. The blank after "two" stays, since only the
    // start of a line is trimmed.
    auto const expected = std::vector<std::string> { "one two ", "three" };
    EXPECT_EQ(content_lines("one two \r\nthree\r\n"), expected);
    EXPECT_EQ(content_lines("one two \nthree"), expected);
    EXPECT_EQ(content_lines("one two \rthree\r"), expected);
    EXPECT_THAT(content_lines("//only\r\n//comments"), ::testing::IsEmpty());
    // The comment line takes 6 bytes with its CR LF and the two blanks 2 more, so x is at 8. The
    // offset counts from the start of the data, not of the line.
    tokens::ContentLines lines(bytes_of("// c\r\n  x\n"));
    auto line = lines.next();
    ASSERT_TRUE(line);
    EXPECT_EQ(lines.offset_of(*line), 8u);
}

TEST(Q3Tokens, TextCursor)
{
    // The token abc fills bytes 2 to 4. Skipping it leaves the cursor on the separator, and the
    // next read steps over leading blanks by itself.
    qvl::TextCursor cursor(bytes_of("  abc def"));
    cursor.skip_token();
    EXPECT_EQ(cursor.position(), 5u); // on the blank before def
    EXPECT_EQ(str(cursor.token()), "def");
    EXPECT_TRUE(cursor.at_end());
    EXPECT_TRUE(cursor.token().empty());

    // raw_line passes over empty lines but keeps a line's leading blanks. An empty result can
    // therefore stand for the end of the data.
    qvl::TextCursor raw(bytes_of("\n\n  x\r\ny"));
    EXPECT_EQ(str(raw.raw_line()), "  x");
    EXPECT_EQ(str(raw.raw_line()), "y");
    EXPECT_TRUE(raw.raw_line().empty());
    // A CR before another byte is dropped, that byte kept (a CR too); a
    // final CR is dropped.
    qvl::TextCursor crs(bytes_of("a\rb\r\rc\r"));
    // Traced: the first CR goes and b stays, the second CR goes and the third stays as the byte
    // after it, then c, and the final CR goes.
    EXPECT_EQ(str(crs.raw_line()), "ab\rc");
    EXPECT_TRUE(crs.at_end());

    // Unlike raw_line, line also drops the leading blanks. The comma and the trailing blank
    // remain.
    qvl::TextCursor lines(bytes_of("\r\n  first, line \r\nsecond"));
    EXPECT_EQ(str(lines.line()), "first, line ");
    EXPECT_EQ(str(lines.line()), "second");
    EXPECT_TRUE(lines.line().empty());

    struct Case {
        char const* text;
        bool on;
    };
    // Only the exact lowercase word switches a key on. "onx" shows that the whole token is
    // compared and not just its start.
    for (auto c : { Case { " on", true }, Case { "ON", false }, Case { "1", false }, Case { "yes", false }, Case { "", false },
             Case { "onx", false } }) {
        qvl::TextCursor key(bytes_of(c.text));
        EXPECT_EQ(qvl::read_key::on(key), c.on) << c.text;
    }
}

TEST(Q3Tokens, ByteConversions)
{
    // Only ASCII capitals change: 0xC9 is a capital letter in Latin-1 yet stays, and so does [,
    // the byte right after Z.
    EXPECT_EQ(str(tokens::lower(bytes_of("AbZ\xC9["))), "abz\xC9[");
    EXPECT_EQ(str(tokens::strip_letters(bytes_of("[TabWeight3]"))), "[3]");
    EXPECT_EQ(str(tokens::strip_digits(bytes_of("[TabWeight3]"))), "[TabWeight]");
    EXPECT_EQ(str(tokens::keep_letters(bytes_of("Perso12_\xE9"))), "Perso");
    // The single byte 0xE9 becomes the character U+00E9, so the result need not have as many bytes
    // as the input.
    EXPECT_EQ(con::text(bytes_of("caf\xE9")), "caf\u00E9");
    EXPECT_EQ(con::text(bytes_of("")), "");
}

TEST(Q3Tokens, Integers)
{
    struct Case {
        char const* text;
        std::int32_t value;
    };
    // A sign counts only right before a digit, and only one is taken. Values wrap to 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1, 2147483648 is 2^31 and gives the lowest value. Vertical
    // tab and form feed are blanks here, though the word reader takes them as data.
    for (auto c : { Case { " \t-12abc", -12 }, Case { "- 5", 0 }, Case { "", 0 }, Case { "+-5", 0 }, Case { "--5", 0 }, Case { "12px", 12 },
             Case { "4294967297", 1 }, Case { "2147483648", INT32_MIN }, Case { "\v\f+7", 7 } }) {
        EXPECT_EQ(qvl::atoi(bytes_of(c.text)), c.value) << c.text;
    }
    // The separators of the word reader, brackets and semicolons included, are skipped before the
    // number, and the next one ends it.
    for (auto c : { Case { "(12,34)", 12 }, Case { "  -7;", -7 }, Case { "  ;(42)", 42 }, Case { "", 0 }, Case { "x1", 0 } })
        EXPECT_EQ(tokens::atoi_word(bytes_of(c.text)), c.value) << c.text;
}

TEST(Q3Tokens, Decimals)
{
    struct Case {
        char const* text;
        double value;
    };
    double const inf = std::numeric_limits<double>::infinity();
    // D and d mark an exponent just as e does. An exponent without digits is ignored, so "1e+" is
    // 1, and text with no leading number, the names inf and nan included, gives 0.
    for (auto c : { Case { "-.5", -0.5 }, Case { "  +3.", 3.0 }, Case { "2.5e-1", 0.25 }, Case { "1.5D2", 150.0 }, Case { "1.5d+2x", 150.0 },
             Case { "1e400", inf }, Case { "-1D400", -inf }, Case { "0x10", 0.0 }, Case { "", 0.0 }, Case { ".", 0.0 }, Case { "+", 0.0 },
             Case { "-.", 0.0 }, Case { "abc", 0.0 }, Case { "e5", 0.0 }, Case { "1e", 1.0 }, Case { "1e+", 1.0 }, Case { "1D", 1.0 },
             Case { "1.5x", 1.5 }, Case { "inf", 0.0 }, Case { "nan", 0.0 } }) {
        EXPECT_EQ(tokens::atof_f64(bytes_of(c.text)), c.value) << c.text;
    }
    // Negative zero equals zero, so a plain comparison would miss a lost sign; the value
    // underflows but must stay negative.
    EXPECT_TRUE(std::signbit(tokens::atof_f64(bytes_of("-1e-400"))));
    EXPECT_EQ(tokens::atof_f32(bytes_of("0.1")), 0.1f);
}

// Python's float reads the same decimal strings (with the D marker turned
// into e) correctly rounded; every bit must agree.
TEST(Q3Tokens, DecimalsAgreeWithPython)
{
    QUELVARA_REQUIRE_TOOL("/usr/bin/python3");
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(20261215);
    // Texts at rounding edges: the subnormal limit, either side of half the smallest subnormal,
    // the largest double and a value that rounds past it. 9007199254740993 is 2^53 + 1, a tie that
    // goes to the even 9007199254740992.
    std::vector<std::string> texts = { "0.1", "2.2250738585072011e-308", "4.9406564584124654e-324", "2.4703282292062328e-324",
        "1.7976931348623157e308", "1.7976931348623159e308", "9007199254740993", "0.30000000000000004441", "123456789012345678901234567890" };
    char const digits[] = "0123456789";
    for (int k = 0; k < 300; ++k) {
        std::string t;
        if (rng() % 4 == 0)
            t += "-";
        for (unsigned n = 1 + rng() % 20; n > 0; --n)
            t += digits[rng() % 10];
        if (rng() % 2) {
            t += '.';
            for (unsigned n = rng() % 25; n > 0; --n)
                t += digits[rng() % 10];
        }
        // The std::string around the sign makes the plus a concatenation; a char added to a
        // literal would move a pointer. Exponents up to 329 reach both overflow and underflow.
        if (rng() % 2)
            t += (rng() % 2 ? 'e' : 'D') + std::string(rng() % 2 ? "-" : "") + std::to_string(rng() % 330);
        texts.push_back(t);
    }
    quelvara_testing::TempDir dir;
    std::string list;
    for (auto const& t : texts)
        list += t + "\n";
    quelvara_testing::write_file(dir / "numbers.txt", list);
    // Python prints each double's 64 bits as an unsigned integer. Packing and unpacking use the
    // same byte order, so the number does not depend on the machine's.
    auto result = quelvara_testing::run("/usr/bin/python3 -c "
        + quelvara_testing::shell_quote("import sys, struct\n"
                                        "for line in open(sys.argv[1]):\n"
                                        "    v = float(line.strip().replace('D', 'e'))\n"
                                        "    print(struct.unpack('<Q', struct.pack('<d', v))[0])\n")
        + " " + quelvara_testing::shell_quote((dir / "numbers.txt").string()));
    ASSERT_EQ(result.exit_code, 0);
    std::istringstream in(result.out);
    // Answers come back in the order of the texts, one each. Comparing bits also tells -0.0 from
    // 0.0.
    for (auto const& t : texts) {
        std::uint64_t bits = 0;
        ASSERT_TRUE(in >> bits) << t;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tokens::atof_f64(bytes_of(t))), bits) << t;
    }
}

} // namespace

} // namespace tokens_test
