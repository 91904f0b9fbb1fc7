// Small game-5 discs for the tests of the disc copy and the edition labels: a
// DVD folder of cabinets (tools/cab_fixtures), its image (genisoimage), and
// the three installer CDs (tools/installshield_fixtures).
#pragma once

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace q5_fixtures {

namespace fs = std::filesystem;

// A stored member: its name inside the archive ('\' separated) and its bytes.
using Member = std::pair<std::string, std::string>;

// The bytes of a file of `size` bytes that differ from file to file.
inline std::string filler(std::size_t size, char seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return out;
}

inline void write_cab(fs::path const& out, std::vector<Member> const& members)
{
    quelvara_testing::TempDir work;
    std::string cmd = "python3 " + quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/cab_fixtures/make_cab.py").string());
    cmd += ' ';
    cmd += quelvara_testing::shell_quote(out.string());
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto path = work / ("member" + std::to_string(i));
        quelvara_testing::write_file(path, members[i].second);
        std::string member = members[i].first;
        member += '=';
        member += path.string();
        cmd += ' ';
        cmd += quelvara_testing::shell_quote(member);
    }
    fs::create_directories(out.parent_path());
    auto r = quelvara_testing::run(cmd + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

// The string table of one language, as its cabinet holds it.
inline Member string_table(std::string const& language)
{
    return { "datas\\texts\\menu\\" + language + "\\string_resources.xml", "<strings language=\"" + language + "\"/>" };
}

// A DVD: "DATAS.cab" with the common data, one "DATAS_<language>.cab" per
// language and, when asked, "hollowmere.exe" (no known build).
inline void write_dvd(fs::path const& dir, std::vector<std::string> const& languages, bool program = true,
    std::size_t common_size = 4000)
{
    write_cab(dir / "DATAS.cab",
        { { "datas\\scenes\\start.txt", filler(common_size, 'a') }, { "datas\\warps\\start.txt", filler(300, 'w') } });
    for (auto const& language : languages)
        write_cab(dir / ("DATAS_" + language + ".cab"), { string_table(language) });
    if (program)
        quelvara_testing::write_file(dir / "hollowmere.exe", filler(700, 'x'));
}

// An ISO image of the folder, with Joliet and Rock Ridge names.
inline void write_iso(fs::path const& tree, fs::path const& iso)
{
    auto r = quelvara_testing::run("genisoimage -quiet -J -R -o " + quelvara_testing::shell_quote(iso.string()) + " "
        + quelvara_testing::shell_quote(tree.string()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

inline std::string json_string(std::string const& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The CD release: an installer set of three volumes, each 1000 data bytes:
// CD 1 holds "data1.hdr", "data1.cab" and "bin/Hollowmere.exe", CD 2
// "data2.cab", CD 3 "data3.cab".
inline void write_cds(fs::path const& cd1, fs::path const& cd2, fs::path const& cd3)
{
    quelvara_testing::TempDir work;
    std::vector<std::pair<std::string, std::pair<int, std::string>>> files {
        { "a.bin", { 1, filler(1000, 'a') } },
        { "b.bin", { 2, filler(1000, 'b') } },
        { "Logo_QZM.bik", { 3, filler(500, 'l') } },
        { "string_resources.xml", { 4, "<strings language=\"english\"/>" } },
    };
    std::ostringstream json;
    json << R"({"volume_capacity": 1000, "directories": ["", "datas\\scenes", "datas\\warps", "datas\\videos", "datas\\texts\\menu\\english"], "files": [)";
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto path = work / ("src" + std::to_string(i));
        quelvara_testing::write_file(path, files[i].second.second);
        json << (i ? ", " : "") << "{\"name\": " << json_string(files[i].first) << ", \"dir\": " << files[i].second.first
             << ", \"source\": " << json_string(path.string()) << ", \"compressed\": false}";
    }
    json << R"(], "groups": [{"name": "Program", "first": 0, "last": 3}]})";
    quelvara_testing::write_file(work / "spec.json", json.str());
    auto out = work / "set";
    auto r = quelvara_testing::run("python3 "
        + quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/installshield_fixtures/make_set.py").string()) + " "
        + quelvara_testing::shell_quote((work / "spec.json").string()) + " " + quelvara_testing::shell_quote(out.string()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    for (auto const& dir : { cd1, cd2, cd3 })
        fs::create_directories(dir);
    fs::copy_file(out / "data1.hdr", cd1 / "data1.hdr");
    fs::copy_file(out / "data1.cab", cd1 / "data1.cab");
    fs::copy_file(out / "data2.cab", cd2 / "data2.cab");
    fs::copy_file(out / "data3.cab", cd3 / "data3.cab");
    quelvara_testing::write_file(cd1 / "bin" / "Hollowmere.exe", filler(600, 'e'));
}

} // namespace q5_fixtures
