// QUELVARA_TRY and QUELVARA_TRY_ASSIGN, and that no module keeps an error
// passing macro of its own beside them.
#include "quelvara_base/try.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace try_test {

namespace {

// Checks the error-passing macros from both sides: how they behave in small functions, and where
// such macros are defined. The helpers hand out successes or a chosen error, and a counter shows
// whether code after a failed step ran. The last test reads the sources under libs line by line,
// joins each macro definition with its continuation lines, and fails with a list of those that
// return an unexpected value. It therefore depends on the source tree being present when the tests
// run.
enum class Error { First, Second };

std::expected<int, Error> give(int value, bool ok, Error error = Error::First)
{
    if (!ok)
        return std::unexpected(error);
    return value;
}

std::expected<int, Error> sum(bool first_ok, bool second_ok)
{
    QUELVARA_TRY_ASSIGN(a, give(2, first_ok, Error::First));
    QUELVARA_TRY_ASSIGN(b, give(3, second_ok, Error::Second));
    return a + b;
}

std::expected<void, Error> check(bool ok, int& reached)
{
    QUELVARA_TRY(give(1, ok, Error::Second));
    ++reached;
    return {};
}

TEST(Try, PassesTheFirstErrorUp)
{
    EXPECT_EQ(sum(true, true), 5);
    EXPECT_EQ(sum(false, true), std::unexpected(Error::First));
    EXPECT_EQ(sum(true, false), std::unexpected(Error::Second));
    // Both steps would fail here, with different errors; getting First shows that the first
    // failure ended the function.
    EXPECT_EQ(sum(false, false), std::unexpected(Error::First));

    int reached = 0;
    EXPECT_TRUE(check(true, reached));
    EXPECT_EQ(check(false, reached), std::unexpected(Error::Second));
    // The successful call counted once; the failed one left before its increment.
    EXPECT_EQ(reached, 1);
}

TEST(Try, MovesValuesThatCannotBeCopied)
{
    // A unique_ptr cannot be copied, so a macro that copied the value out of the expected would
    // not compile here.
    auto const make = [](bool ok) -> std::expected<std::unique_ptr<int>, Error> {
        if (!ok)
            return std::unexpected(Error::Second);
        return std::make_unique<int>(7);
    };
    auto const take = [&](bool ok) -> std::expected<int, Error> {
        QUELVARA_TRY_ASSIGN(p, make(ok));
        return *p;
    };
    EXPECT_EQ(take(true), 7);
    EXPECT_EQ(take(false), std::unexpected(Error::Second));
}

// A macro that returns std::unexpected out of its caller is an error-passing
// helper; try.h is the one place that defines such helpers.
TEST(Try, IsTheOnlyErrorPassingMacro)
{
    namespace fs = std::filesystem;
    auto const libs = quelvara_testing::source_dir() / "libs";
    // Stops here if the directory is missing, since the iterator below would throw on it.
    ASSERT_TRUE(fs::is_directory(libs)) << libs;
    std::regex const define(R"(^\s*#\s*define\s+(\w+))");
    std::vector<std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(libs)) {
        auto const ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        if (entry.path() == libs / "quelvara_base" / "try.h")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        std::string name;
        std::string body;
        auto const finish = [&] {
            auto const where = fs::relative(entry.path(), libs).string() + ": " + name;
            // The Lua interpreter's slow comparison saves and reloads the
            // program counter around its call: more than passing an error up.
            bool const allowed = where == "brinevm/interpreter.cpp: COMPARE_SLOW";
            // Only macro bodies are collected, so an ordinary function that returns an unexpected
            // value is not reported.
            if (!name.empty() && !allowed && body.find("return std::unexpected") != std::string::npos)
                found.push_back(where);
            name.clear();
            body.clear();
        };
        while (std::getline(in, line)) {
            std::smatch m;
            // A name is looked for only while no macro is open, so a continuation line that looks
            // like a define stays in the current body.
            if (name.empty() && std::regex_search(line, m, define))
                name = m[1];
            if (name.empty())
                continue;
            // The define line itself is added too, so a macro written on one line is also checked.
            body += line;
            if (line.empty() || line.back() != '\\')
                finish();
        }
        // Closes a macro whose last line ends the file with a backslash; with no macro open it
        // records nothing.
        finish();
    }
    std::ostringstream list;
    for (auto const& f : found)
        list << f << '\n';
    EXPECT_TRUE(found.empty()) << "error-passing macros beside quelvara_base/try.h:\n" << list.str();
}

} // namespace

} // namespace try_test
