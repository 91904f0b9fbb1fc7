// Game 2 from the command line, over the installations of tools/g2world: the
// rows QUELVARA_BRISEL_EXTRA_BUILDS adds to the identification, the start
// options and the opening.
#include "quelvara_app/extra_builds.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

namespace fs = std::filesystem;
using program_run::run_program;
using quelvara_testing::shell_quote;
using quelvara_testing::TempDir;

struct Generated {
    fs::path folder;
    fs::path builds;
};

// Each variant is generated once for the test program; all share one rows file.
Generated const& generated(std::string const& variant)
{
    static TempDir dir;
    static std::map<std::string, Generated> made;
    if (auto it = made.find(variant); it != made.end())
        return it->second;
    Generated g { dir.path() / variant, dir.path() / "builds.txt" };
    auto tool = quelvara_testing::source_dir() / "tools/g2world/g2world.py";
    auto r = quelvara_testing::run("python3 " + shell_quote(tool.string()) + " --variant " + variant + " --out " + shell_quote(g.folder.string())
        + " --builds " + shell_quote(g.builds.string()) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return made.emplace(variant, g).first->second;
}

// The environment of a run that identifies the generated programs.
std::string rows_env(Generated const& g, std::string_view log = "off")
{
    return "QUELVARA_LOG=" + std::string(log) + " QUELVARA_BRISEL_EXTRA_BUILDS=" + shell_quote(g.builds.string());
}

// Sets the variable for this process while the object lives.
struct ScopedVariable {
    explicit ScopedVariable(std::string const& value) { ::setenv(quelvara_app::extra_builds::kVariable, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(quelvara_app::extra_builds::kVariable); }
};

TEST(ExtraBuilds, RowsOfTheNamedFileAreAddedAfterTheShippedOnes)
{
    auto const& g = generated("normal");
    auto const shipped = quelvara2_data::Editions {};
    {
        ScopedVariable v("");
        EXPECT_FALSE(quelvara_app::extra_builds::file());
        EXPECT_EQ(quelvara_app::extra_builds::quelvara2_editions().builds.rows().size(), shipped.builds.rows().size());
    }
    ScopedVariable v(g.builds.string());
    EXPECT_EQ(quelvara_app::extra_builds::file(), g.builds);
    auto editions = quelvara_app::extra_builds::quelvara2_editions();
    ASSERT_EQ(editions.builds.rows().size(), shipped.builds.rows().size() + 1);
    EXPECT_EQ(editions.builds.rows().back().id, "g2world-16384");
    EXPECT_EQ(editions.menus.rows().size(), shipped.menus.rows().size() + 1);
    // Game 3's table takes only its own kind of row.
    EXPECT_EQ(quelvara_app::extra_builds::quelvara3_builds().rows().size(), quelvara3_data::exe::BuildTable::shipped().rows().size());
}

TEST(ExtraBuilds, AFileThatDoesNotReadAddsNothing)
{
    TempDir dir;
    struct Case {
        std::string name;
        std::string text;
    };
    Case const cases[] = {
        { "missing", "" },
        { "broken", "quelvara2-menu\tsize=1\tmd5=00\tlanguage=0\n" },
        { "not key=value", "quelvara2-menu\tsize\n" },
    };
    for (auto const& c : cases) {
        auto path = dir.path() / c.name;
        if (!c.text.empty())
            quelvara_testing::write_file(path, c.text);
        ScopedVariable v(path.string());
        EXPECT_EQ(quelvara_app::extra_builds::quelvara2_editions().menus.rows().size(), quelvara2_data::MenuTable::shipped().rows().size()) << c.name;
    }
}

TEST(ExtraBuilds, TheProgramIdentifiesTheGeneratedGameWithTheRows)
{
    auto const& g = generated("normal");
    TempDir data;
    auto dd = "--data-dir=" + data.path().string();
    auto without = run_program({ dd, "--headless", g.folder.string(), "0" });
    EXPECT_EQ(without.code, 1);
    EXPECT_NE(without.err.find("is not a known build of Quelvara II"), std::string::npos) << without.err;

    // With the rows the game is identified, and the log warns that made-up rows were added.
    auto with = run_program({ dd, "--headless", g.folder.string(), "0" }, rows_env(g, "warn"));
    EXPECT_EQ(with.err.find("is not a known build"), std::string::npos) << with.err;
    EXPECT_NE(with.err.find("2 made-up Quelvara II build rows added (QUELVARA_BRISEL_EXTRA_BUILDS)"), std::string::npos) << with.err;
}

} // namespace
