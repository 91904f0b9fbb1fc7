// Test builders of game-5 media: DVD folders (a "DATAS.cab" and language
// cabinets written by tools/cab_fixtures/make_cab.py), CD sets (an installer
// set written by tools/installshield_fixtures/make_set.py, spread over three
// CD folders), installed trees and disc images made with genisoimage.
#pragma once

#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace q5_fixtures {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using quelvara_testing::TempDir;

// A file of the game: its path with '\' separators and its bytes.
struct Member {
    std::string name;
    std::string text;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The text each fixture file holds, so that reads can be checked.
inline std::string content(std::string_view name) { return fmt::format("contents of {} ", name) + std::string(64, '.'); }

inline Member member(std::string name) { return { name, content(name) }; }

// The game's common files, without any language.
inline std::vector<Member> common_members()
{
    return { member("datas\\scenes\\hall\\hall.jp6"), member("datas\\warps\\hall.wrp"), member("datas\\videos\\intro.bik"),
        member("datas\\scripts\\main.lua") };
}

// The string table of a language.
inline Member language_member(std::string_view language)
{
    return member(fmt::format("datas\\texts\\menu\\{}\\string_resources.xml", language));
}

// Writes a cabinet of the members through our cabinet writer.
inline void write_cab(fs::path const& out, std::vector<Member> const& members, std::string_view compression = "mszip")
{
    TempDir work;
    std::string cmd = fmt::format("python3 {} --compression {} {}",
        quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/cab_fixtures/make_cab.py").string()), compression,
        quelvara_testing::shell_quote(out.string()));
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto source = work / fmt::format("m{}", i);
        quelvara_testing::write_file(source, members[i].text);
        cmd += ' ';
        cmd += quelvara_testing::shell_quote(members[i].name + "=" + source.string());
    }
    fs::create_directories(out.parent_path());
    auto r = quelvara_testing::run(cmd + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

// A small Windows program of the given size and stamp.
inline Bytes program(std::uint64_t size = 4096, std::uint32_t timestamp = 0x451d292a, std::string fill = "hollowmere")
{
    return pe_programs::build({ .size = size, .timestamp = timestamp, .fill = std::move(fill) });
}

// A DVD folder: "DATAS.cab" with the common files and the string tables of
// `main_languages`; one cabinet per (file name, language) pair; and the
// program "hollowmere.exe" when asked.
struct Dvd {
    std::vector<std::string> main_languages {};
    std::vector<std::pair<std::string, std::string>> language_cabinets { { "DATAS_english.cab", "english" }, { "DATAS_french.cab", "french" } };
    bool with_program = true;
};

inline void write_dvd(fs::path const& folder, Dvd const& dvd = {})
{
    auto main = common_members();
    for (auto const& language : dvd.main_languages)
        main.push_back(language_member(language));
    write_cab(folder / "DATAS.cab", main);
    for (auto const& [file, language] : dvd.language_cabinets)
        write_cab(folder / file, { language_member(language), member(fmt::format("datas\\sounds\\{}\\hello.ogg", language)) });
    if (dvd.with_program)
        quelvara_testing::write_file(folder / "hollowmere.exe", program());
}

// An installed tree: "datas/..." files, optionally the CD release's logo film
// and a program file of the given name.
inline void write_tree(fs::path const& folder, std::string const& program_name = "hollowmere.exe", bool cd_logo = false,
    Bytes const& program_bytes = program())
{
    auto files = common_members();
    files.push_back(language_member("english"));
    if (cd_logo)
        files.push_back(member("datas\\videos\\Logo_QZM.bik"));
    for (auto const& m : files) {
        auto path = m.name;
        std::ranges::replace(path, '\\', '/');
        quelvara_testing::write_file(folder / path, m.text);
    }
    if (!program_name.empty())
        quelvara_testing::write_file(folder / program_name, program_bytes);
}

// An installer set: six files of about 100 bytes each, two a volume over
// three volumes ("other" adds a seventh file and puts three a volume, an
// installer of another build whose volume headers do not fit ours).
// `game` false makes the set of another program (no game folders).
inline void write_installer(fs::path const& out, bool other = false, bool game = true)
{
    TempDir work;
    std::vector<Member> files;
    if (game) {
        files = { member("datas\\scenes\\hall\\hall.jp6"), member("datas\\warps\\hall.wrp"), member("datas\\videos\\Logo_QZM.bik"),
            language_member("english"), language_member("french"), member("datas\\scripts\\main.lua") };
    } else {
        for (int i = 0; i < 6; ++i)
            files.push_back(member(fmt::format("tools\\tool{}.txt", i)));
    }
    if (other)
        files.push_back(member("datas\\scripts\\extra.lua"));
    std::ostringstream json;
    json << "{\"volume_capacity\": " << (other ? 3 : 2) * files[0].text.size() << ", \"directories\": [";
    std::vector<std::string> dirs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto const& name = files[i].name;
        dirs.push_back(name.substr(0, name.rfind('\\')));
    }
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::string escaped;
        for (char c : dirs[i])
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        json << (i ? ", " : "") << '"' << escaped << '"';
    }
    json << "], \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto const& name = files[i].name;
        auto source = work / fmt::format("f{}", i);
        // Every file the same length, so that volumes split between files.
        auto text = files[i].text;
        text.resize(files[0].text.size(), '.');
        quelvara_testing::write_file(source, text);
        json << (i ? ", " : "") << "{\"name\": \"" << name.substr(name.rfind('\\') + 1) << "\", \"dir\": " << i << ", \"source\": \""
             << source.string() << "\"}";
    }
    json << "], \"groups\": [{\"name\": \"Program\", \"first\": 0, \"last\": " << files.size() - 1 << "}]}";
    quelvara_testing::write_file(work / "spec.json", json.str());
    auto r = quelvara_testing::run(fmt::format("python3 {} {} {} 2>&1",
        quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/installshield_fixtures/make_set.py").string()),
        quelvara_testing::shell_quote((work / "spec.json").string()), quelvara_testing::shell_quote(out.string())));
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

// The text a file of an installer set holds (padded like `write_installer`).
inline std::string installed_content(std::string_view name)
{
    auto text = content(name);
    text.resize(content("datas\\scenes\\hall\\hall.jp6").size(), '.');
    return text;
}

// Three CD folders of one set: the first holds the header, the first volume
// and the program "bin/Hollowmere.exe"; the second and third one volume each.
inline void write_cds(fs::path const& cd1, fs::path const& cd2, fs::path const& cd3, bool other = false)
{
    TempDir set;
    write_installer(set.path(), other);
    fs::create_directories(cd1 / "bin");
    fs::create_directories(cd2);
    fs::create_directories(cd3);
    fs::copy_file(set / "data1.hdr", cd1 / "data1.hdr");
    fs::copy_file(set / "data1.cab", cd1 / "data1.cab");
    fs::copy_file(set / "data2.cab", cd2 / "data2.cab");
    fs::copy_file(set / "data3.cab", cd3 / "data3.cab");
    quelvara_testing::write_file(cd1 / "bin" / "Hollowmere.exe", program(8192, 0x453f5758, "cd"));
}

// A Joliet image of a folder, by genisoimage.
inline void make_iso(fs::path const& tree, fs::path const& image)
{
    fs::create_directories(image.parent_path());
    auto r = quelvara_testing::run(fmt::format("genisoimage -quiet -J -joliet-long -D -o {} {} 2>&1",
        quelvara_testing::shell_quote(image.string()), quelvara_testing::shell_quote(tree.string())));
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

} // namespace q5_fixtures
