// Small generated places of game 5 for the library's tests: an installed
// tree, a DVD's cabinets (one per language) and the three CDs' installer set.
#pragma once

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quelvara_app_test {

namespace q5fs = std::filesystem;

inline void run_tool(std::string const& command)
{
    auto r = quelvara_testing::run(command + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << command << "\n" << r.out;
}

inline std::string string_table(std::string const& language)
{
    return "<?xml version=\"1.0\"?><strings language=\"" + language + "\"><s id=\"1\">" + language + "</s></strings>";
}

// An installed game: "Datas" with scenes, warps and a string table per language.
inline void make_q5_tree(q5fs::path const& out, std::vector<std::string> const& languages)
{
    quelvara_testing::write_file(out / "Datas/scenes/hall.scn", "scene");
    quelvara_testing::write_file(out / "Datas/warps/hall.wrp", "warp");
    for (auto const& language : languages)
        quelvara_testing::write_file(out / "Datas/texts/menu" / language / "string_resources.xml", string_table(language));
}

// The DVD's files: "DATAS.cab" with the scenes and warps, and one cabinet
// "DATAS_<language>.cab" per language holding its string table.
inline void make_q5_dvd(q5fs::path const& out, std::vector<std::string> const& languages)
{
    quelvara_testing::TempDir work;
    q5fs::create_directories(out);
    quelvara_testing::write_file(work / "scene", "scene");
    quelvara_testing::write_file(work / "warp", "warp");
    auto script = quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/cab_fixtures/make_cab.py").string());
    auto member = [](std::string const& name, q5fs::path const& file) { return quelvara_testing::shell_quote(name + "=" + file.string()); };
    run_tool("python3 " + script + " " + quelvara_testing::shell_quote((out / "DATAS.cab").string()) + " --compression stored "
        + member("datas\\scenes\\hall.scn", work / "scene") + " " + member("datas\\warps\\hall.wrp", work / "warp"));
    for (auto const& language : languages) {
        auto table = work / ("table_" + language);
        quelvara_testing::write_file(table, string_table(language));
        run_tool("python3 " + script + " " + quelvara_testing::shell_quote((out / ("DATAS_" + language + ".cab")).string())
            + " --compression stored " + member("datas\\texts\\menu\\" + language + "\\string_resources.xml", table));
    }
}

// The CD release's installer set, whole, in one folder: "data1.hdr" and the
// volumes "data1.cab" to "data3.cab", over which the game's files are spread.
inline void make_q5_cd_set(q5fs::path const& out)
{
    quelvara_testing::TempDir work;
    struct File {
        char const* name;
        int dir;
        std::string bytes;
    };
    std::vector<std::string> dirs { "", "datas\\scenes", "datas\\warps", "datas\\videos", "datas\\texts\\menu\\english" };
    std::vector<File> files {
        { "hall.scn", 1, std::string(40, 's') },
        { "hall.wrp", 2, std::string(40, 'w') },
        { "Logo_QZM.bik", 3, std::string(40, 'b') },
        { "string_resources.xml", 4, string_table("english") },
    };
    std::string json = "{\"volume_capacity\": 60, \"directories\": [";
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::string escaped;
        for (char c : dirs[i])
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        json += (i ? ", \"" : "\"") + escaped + "\"";
    }
    json += "], \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto source = work / ("f" + std::to_string(i));
        quelvara_testing::write_file(source, files[i].bytes);
        json += (i ? ", " : "") + std::string("{\"name\": \"") + files[i].name + "\", \"dir\": " + std::to_string(files[i].dir)
            + ", \"source\": \"" + source.string() + "\"}";
    }
    json += "], \"groups\": [{\"name\": \"Game\", \"first\": 0, \"last\": 3}]}";
    quelvara_testing::write_file(work / "spec.json", json);
    auto script = quelvara_testing::source_dir() / "tools/installshield_fixtures/make_set.py";
    run_tool("python3 " + quelvara_testing::shell_quote(script.string()) + " " + quelvara_testing::shell_quote((work / "spec.json").string()) + " "
        + quelvara_testing::shell_quote(out.string()));
}

} // namespace quelvara_app_test
