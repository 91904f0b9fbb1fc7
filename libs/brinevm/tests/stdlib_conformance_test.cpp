// Differential tests of the standard library: each script under stdlib/ runs in brine and in lua5.1, and the outputs must match.
#include "quelvara_testing.h"

#include <algorithm>
#include <filesystem>

namespace stdlib_conformance_test {

namespace {

namespace fs = std::filesystem;
using namespace quelvara_testing;

std::vector<std::string> script_names()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto const& e : fs::directory_iterator(source_dir() / "libs/brinevm/tests/stdlib", ec))
        if (e.path().extension() == ".lua")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class StdlibScript : public ::testing::TestWithParam<std::string> { };

TEST_P(StdlibScript, OutputMatchesReferenceInterpreter)
{
    QUELVARA_REQUIRE_TOOL("lua5.1");
    TempDir tmp;
    std::string file = GetParam() + ".lua";
    fs::copy_file(source_dir() / "libs/brinevm/tests/stdlib" / file, tmp / file);
    fs::path brine = fs::path(QUELVARA_BINARY_DIR) / "tools/brine";
    // Dates are compared in UTC; the module paths must not depend on the machine.
    std::string env = "cd " + shell_quote(tmp.path().string()) + " && TZ=UTC LUA_PATH='./?.lua' LUA_CPATH='./?.so' ";
    auto ref = run(env + "lua5.1 " + file + " 2>&1");
    ASSERT_EQ(ref.exit_code, 0) << ref.out;
    auto ours = run(env + shell_quote(brine.string()) + " " + file + " 2>&1");
    EXPECT_EQ(ours.exit_code, 0) << ours.out;
    EXPECT_EQ(ours.out, ref.out);
}

INSTANTIATE_TEST_SUITE_P(brinevm, StdlibScript, ::testing::ValuesIn(script_names()),
    [](auto const& info) { return info.param; });

} // namespace

} // namespace stdlib_conformance_test
