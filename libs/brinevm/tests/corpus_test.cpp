// Differential tests: corpus programs compiled by luac5.1 run on our VM and on lua5.1, and chunks round-trip byte for byte.
#include "lua_host.h"

#include "brinevm/dump.h"
#include "brinevm/undump.h"

#include "quelvara_testing.h"

#include <algorithm>
#include <filesystem>

namespace corpus_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_testing;

// Directory order is unspecified, so sorting keeps the test order stable. A directory that can't
// be opened sets ec and gives an empty list instead of an exception.
std::vector<std::string> corpus_names()
{
    std::vector<std::string> names;
    fs::path dir = source_dir() / "libs/brinevm/tests/corpus";
    std::error_code ec;
    for (auto const& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".lua")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The expected output is kept per variant because a stripped chunk has no line or variable
// information, so a program that prints its error messages can differ between the two.
struct Compiled {
    std::vector<std::uint8_t> full;
    std::vector<std::uint8_t> stripped;
    std::string expected;          // lua5.1 running the full chunk
    std::string expected_stripped; // lua5.1 running the stripped chunk
};

// The tools run inside the temporary directory with relative names, so the source name stored in
// the chunk is just name.lua and no temporary path reaches the compared output. Failures are
// recorded but don't stop the function, so the later reads still happen.
Compiled compile(TempDir const& tmp, std::string const& name)
{
    fs::copy_file(source_dir() / "libs/brinevm/tests/corpus" / (name + ".lua"), tmp / (name + ".lua"));
    std::string cd = "cd " + shell_quote(tmp.path().string()) + " && ";
    // Compiler diagnostics are folded into standard output so that a failed expectation can show
    // them. The interpreter runs below aren't redirected, because their output is the reference to
    // compare with.
    auto c1 = run(cd + "luac5.1 -o " + name + ".luac " + name + ".lua 2>&1");
    EXPECT_EQ(c1.exit_code, 0) << c1.out;
    auto c2 = run(cd + "luac5.1 -s -o " + name + ".s.luac " + name + ".lua 2>&1");
    EXPECT_EQ(c2.exit_code, 0) << c2.out;
    Compiled c;
    c.full = read_file(tmp / (name + ".luac"));
    c.stripped = read_file(tmp / (name + ".s.luac"));
    auto r1 = run(cd + "lua5.1 " + name + ".luac");
    EXPECT_EQ(r1.exit_code, 0) << "reference failed on " << name;
    c.expected = r1.out;
    auto r2 = run(cd + "lua5.1 " + name + ".s.luac");
    EXPECT_EQ(r2.exit_code, 0) << "reference failed on stripped " << name;
    c.expected_stripped = r2.out;
    return c;
}

class Corpus : public ::testing::TestWithParam<std::string> { };

// Each run_chunk call here gets a state of its own, so globals left by the full chunk can't affect
// the stripped one. The ok check comes before the output so that a failure shows our error text.
TEST_P(Corpus, OutputMatchesReferenceInterpreter)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    QUELVARA_REQUIRE_TOOL("lua5.1");
    TempDir tmp;
    Compiled c = compile(tmp, GetParam());

    // lua5.1 names the main function of a chunk without a source "=?".
    auto ours = brinevm_test::run_chunk(c.full, "=?");
    EXPECT_TRUE(ours.ok) << ours.error;
    EXPECT_EQ(ours.output, c.expected);

    auto ours_s = brinevm_test::run_chunk(c.stripped, "=?");
    EXPECT_TRUE(ours_s.ok) << ours_s.error;
    EXPECT_EQ(ours_s.output, c.expected_stripped);
}

// Loading and writing must lose nothing, for stripped chunks too. It is checked twice because
// string constants live in different places before and after they are bound to a state.
TEST_P(Corpus, ChunksRoundTripByteForByte)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    TempDir tmp;
    Compiled c = compile(tmp, GetParam());
    for (auto const* chunk : { &c.full, &c.stripped }) {
        // Pending strings, written back as read.
        auto p = brinevm::undump(*chunk, "");
        ASSERT_TRUE(p) << p.error().fmt();
        // The null arena fits constants that still carry their own bytes, and the final false asks
        // for debug information to be kept.
        EXPECT_EQ(brinevm::dump(**p, nullptr, false), *chunk);
        // Interned strings, written from the state's string arena.
        brinevm::LuaState L;
        brinevm::ProtoRef proto = *p;
        // Moves the constants into this state's strings, so from here on the dump needs
        // L.gc.strings to find their bytes.
        brinevm::patch_string_constants(L, proto);
        EXPECT_EQ(brinevm::dump(*proto, &L.gc.strings, false), *chunk);
    }
}

// Strips with our own dump instead of luac5.1 -s. The bytes aren't compared with luac's result;
// the chunk must load in the reference interpreter and print the same text in both.
TEST_P(Corpus, StrippedDumpRunsAlikeInReferenceAndHere)
{
    QUELVARA_REQUIRE_TOOL("luac5.1");
    QUELVARA_REQUIRE_TOOL("lua5.1");
    TempDir tmp;
    Compiled c = compile(tmp, GetParam());
    auto p = brinevm::undump(c.full, "=?");
    ASSERT_TRUE(p);
    auto bytes = brinevm::dump(**p, nullptr, true);
    write_file(tmp / "ours.luac", bytes);
    auto ref = run("cd " + shell_quote(tmp.path().string()) + " && lua5.1 ours.luac");
    EXPECT_EQ(ref.exit_code, 0);
    auto ours = brinevm_test::run_chunk(bytes, "=?");
    EXPECT_TRUE(ours.ok) << ours.error;
    EXPECT_EQ(ours.output, ref.out);
}

// The file stem becomes the test name, and googletest accepts just letters, digits and underscores
// there. A corpus file called a-b.lua would therefore be rejected at registration.
INSTANTIATE_TEST_SUITE_P(brinevm, Corpus, ::testing::ValuesIn(corpus_names()),
    [](auto const& info) { return info.param; });

} // namespace

} // namespace corpus_test
