// Small generated places of game 5 for the library's tests: an installed
// tree, a DVD's cabinets (one per language) and the three CDs' installer set.
#pragma once

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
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

// A Microsoft cabinet of one folder of stored (uncompressed) blocks, laid
// out as tools/cab_fixtures/make_cab.py writes it with "--compression
// stored"; members are (name with '\\' separators, bytes).
inline void write_stored_cab(q5fs::path const& out, std::vector<std::pair<std::string, std::string>> const& members)
{
    // Little-endian fields of n bytes.
    auto put = [](std::string& to, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            to += char((v >> (8 * i)) & 0xFF);
    };
    std::string data, table;
    for (auto const& [name, content] : members) {
        put(table, content.size(), 4), put(table, data.size(), 4), put(table, 0, 2), put(table, 0x5821, 2), put(table, 0x6000, 2), put(table, 0x20, 2);
        table += name + '\0';
        data += content;
    }
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < data.size() || blocks.empty(); at += 32768)
        blocks.push_back(data.substr(at, 32768));
    std::size_t const first_file = 36 + 8;
    std::size_t const data_start = first_file + table.size();
    std::size_t total = data_start;
    for (auto const& block : blocks)
        total += 8 + block.size();
    std::string bytes = "MSCF";
    put(bytes, 0, 4), put(bytes, total, 4), put(bytes, 0, 4), put(bytes, first_file, 4), put(bytes, 0, 4);
    put(bytes, 3, 1), put(bytes, 1, 1), put(bytes, 1, 2), put(bytes, members.size(), 2), put(bytes, 0, 2), put(bytes, 0x1234, 2), put(bytes, 0, 2);
    put(bytes, data_start, 4), put(bytes, blocks.size(), 2), put(bytes, 0, 2); // the folder: stored blocks
    bytes += table;
    for (auto const& block : blocks) {
        put(bytes, 0, 4), put(bytes, block.size(), 2), put(bytes, block.size(), 2);
        bytes += block;
    }
    quelvara_testing::write_file(out, bytes);
}

// The DVD's files: "DATAS.cab" with the scenes and warps, and one cabinet
// "DATAS_<language>.cab" per language holding its string table.
inline void make_q5_dvd(q5fs::path const& out, std::vector<std::string> const& languages)
{
    write_stored_cab(out / "DATAS.cab", { { "datas\\scenes\\hall.scn", "scene" }, { "datas\\warps\\hall.wrp", "warp" } });
    for (auto const& language : languages)
        write_stored_cab(out / ("DATAS_" + language + ".cab"),
            { { "datas\\texts\\menu\\" + language + "\\string_resources.xml", string_table(language) } });
}

// The CD release's installer set, whole, in one folder: "data1.hdr" and the
// volumes "data1.cab" to "data3.cab", over which the game's four files of 40
// bytes each are spread (60 bytes a volume).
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
        { "string_resources.xml", 4, std::string(40, 'x') }, // only its presence counts
    };
    std::string json = "{\"volume_capacity\": 60, \"directories\": [";
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::string escaped;
        for (char c : dirs[i])
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        json += fmt::format("{}\"{}\"", i ? ", " : "", escaped);
    }
    json += "], \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto source = work / fmt::format("f{}", i);
        quelvara_testing::write_file(source, files[i].bytes);
        json += fmt::format("{}{{\"name\": \"{}\", \"dir\": {}, \"source\": \"{}\"}}", i ? ", " : "", files[i].name, files[i].dir, source.string());
    }
    json += "], \"groups\": [{\"name\": \"Game\", \"first\": 0, \"last\": 3}]}";
    quelvara_testing::write_file(work / "spec.json", json);
    auto script = quelvara_testing::source_dir() / "tools/installshield_fixtures/make_set.py";
    run_tool("python3 " + quelvara_testing::shell_quote(script.string()) + " " + quelvara_testing::shell_quote((work / "spec.json").string()) + " "
        + quelvara_testing::shell_quote(out.string()));
}

} // namespace quelvara_app_test
