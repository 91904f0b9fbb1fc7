// Test builder of game-5 media for the data and program tests: DVD folders
// (a "DATAS.cab" and language cabinets written by tools/cab_fixtures/make_cab.py),
// installer sets (tools/installshield_fixtures/make_set.py) whole in one
// folder or spread over three CD folders, installed trees, and disc images
// made with genisoimage. Each test states through the options what it needs.
#pragma once

#include "quelvara_test_support/pe_programs.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace q5_media {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using quelvara_testing::TempDir;

// A file of the game: its path with '\' separators and its bytes.
struct Member {
    std::string name;
    std::string text;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The text each fixture file holds, named after the file so that reads can
// be checked.
inline std::string content(std::string_view name) { return fmt::format("contents of {} ", name) + std::string(64, '.'); }

inline Member member(std::string name) { return { name, content(name) }; }

// `size` bytes that differ from byte to byte and, by `seed`, from file to file.
inline std::string filler(std::size_t size, char seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return out;
}

// The game's common files, without any language.
inline std::vector<Member> common_members()
{
    return { member("datas\\scenes\\hall\\hall.jp6"), member("datas\\warps\\hall.wrp"), member("datas\\videos\\intro.bik"),
        member("datas\\scripts\\main.lua") };
}

// The string table of a language: its presence names the language.
inline Member string_table(std::string_view language)
{
    return member(fmt::format("datas\\texts\\menu\\{}\\string_resources.xml", language));
}

// A small Windows program of the given size and stamp, of no known build.
inline Bytes program(std::uint64_t size = 4096, std::uint32_t timestamp = 0x451d292a, std::string fill = "hollowmere")
{
    return pe_programs::build({ .size = size, .timestamp = timestamp, .fill = std::move(fill) });
}

// The program of the CD release's first disc ("bin/Hollowmere.exe").
inline Bytes cd_program(std::uint64_t size = 8192) { return program(size, 0x453f5758, "cd"); }

inline std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes an MSZIP cabinet of the members with our cabinet writer.
inline void write_cab(fs::path const& out, std::vector<Member> const& members)
{
    TempDir work;
    std::string cmd = fmt::format("python3 {} --compression mszip {}",
        quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/cab_fixtures/make_cab.py").string()),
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

// Language cabinets named "DATAS_<language>.cab", one per language.
inline std::vector<std::pair<std::string, std::string>> language_cabinets(std::vector<std::string> const& languages)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& language : languages)
        out.emplace_back("DATAS_" + language + ".cab", language);
    return out;
}

// A DVD folder: "DATAS.cab" with the common files and the string tables of
// `main_languages`; one cabinet per (file name, language) pair holding that
// language's string table and a sound; and "hollowmere.exe" when given.
struct Dvd {
    std::vector<std::string> main_languages {};
    std::vector<std::pair<std::string, std::string>> language_cabinets = q5_media::language_cabinets({ "english", "french" });
    std::optional<Bytes> program = q5_media::program();
};

inline void write_dvd(fs::path const& folder, Dvd const& dvd = {})
{
    auto main = common_members();
    for (auto const& language : dvd.main_languages)
        main.push_back(string_table(language));
    write_cab(folder / "DATAS.cab", main);
    for (auto const& [file, language] : dvd.language_cabinets)
        write_cab(folder / file, { string_table(language), member(fmt::format("datas\\sounds\\{}\\hello.ogg", language)) });
    if (dvd.program)
        quelvara_testing::write_file(folder / "hollowmere.exe", *dvd.program);
}

// An installed tree: the common files and the string tables of `languages`
// under the folder `datas` (the installers name it "datas" or "Datas"),
// optionally the CD release's logo film, and a program of the given name
// ("" for none).
struct Tree {
    std::vector<std::string> languages { "english" };
    std::string datas = "datas";
    bool cd_logo = false;
    std::string program_name = "hollowmere.exe";
    Bytes program = q5_media::program();
};

inline void write_tree(fs::path const& folder, Tree const& tree = {})
{
    auto files = common_members();
    for (auto const& language : tree.languages)
        files.push_back(string_table(language));
    if (tree.cd_logo)
        files.push_back(member("datas\\videos\\Logo_QZM.bik"));
    for (auto const& m : files) {
        auto path = tree.datas + m.name.substr(m.name.find('\\'));
        std::ranges::replace(path, '\\', '/');
        quelvara_testing::write_file(folder / path, m.text);
    }
    if (!tree.program_name.empty())
        quelvara_testing::write_file(folder / tree.program_name, tree.program);
}

// The CD release's installer set: the game's files (the scenes, warps, logo
// film and scripts, and the string table of each of `languages`) padded to
// one length, two a volume, so that three volumes hold them. `other_build`
// adds a file and puts three a volume: an installer of another build, whose
// volume headers do not fit ours. `game` false makes the set of another
// program (six files, no game folders). `program` goes to the first CD as
// "bin/Hollowmere.exe".
struct Cds {
    std::vector<std::string> languages { "english", "french" };
    bool other_build = false;
    bool game = true;
    std::optional<Bytes> program = cd_program();
};

// The length of every file of an installer set.
inline std::size_t installed_size() { return content("datas\\scenes\\hall\\hall.jp6").size(); }

// The bytes a file of an installer set holds.
inline std::string installed_content(std::string_view name)
{
    auto text = content(name);
    text.resize(installed_size(), '.');
    return text;
}

// The installer set whole in one folder: "data1.hdr" and "data1.cab" to "data3.cab".
inline void write_installer(fs::path const& out, Cds const& cds = {})
{
    TempDir work;
    std::vector<Member> files;
    if (cds.game) {
        files = { member("datas\\scenes\\hall\\hall.jp6"), member("datas\\warps\\hall.wrp"), member("datas\\videos\\Logo_QZM.bik") };
        for (auto const& language : cds.languages)
            files.push_back(string_table(language));
        files.push_back(member("datas\\scripts\\main.lua"));
    } else {
        for (int i = 0; i < 6; ++i)
            files.push_back(member(fmt::format("tools\\tool{}.txt", i)));
    }
    if (cds.other_build)
        files.push_back(member("datas\\scripts\\extra.lua"));
    std::string dirs, entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto const& name = files[i].name;
        auto cut = name.rfind('\\');
        auto source = work / fmt::format("f{}", i);
        // Every file the same length, so that volumes split between files.
        quelvara_testing::write_file(source, installed_content(name));
        dirs += fmt::format("{}{}", i ? ", " : "", json_string(name.substr(0, cut)));
        entries += fmt::format("{}{{\"name\": {}, \"dir\": {}, \"source\": {}}}", i ? ", " : "", json_string(name.substr(cut + 1)), i,
            json_string(source.string()));
    }
    auto spec = fmt::format(
        R"({{"volume_capacity": {}, "directories": [{}], "files": [{}], "groups": [{{"name": "Program", "first": 0, "last": {}}}]}})",
        (cds.other_build ? 3 : 2) * installed_size(), dirs, entries, files.size() - 1);
    quelvara_testing::write_file(work / "spec.json", spec);
    fs::create_directories(out);
    auto r = quelvara_testing::run(fmt::format("python3 {} {} {} 2>&1",
        quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/installshield_fixtures/make_set.py").string()),
        quelvara_testing::shell_quote((work / "spec.json").string()), quelvara_testing::shell_quote(out.string())));
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

// Three CD folders of one set: the first holds the header, the first volume
// and the program; the second and third one volume each.
inline void write_cds(fs::path const& cd1, fs::path const& cd2, fs::path const& cd3, Cds const& cds = {})
{
    TempDir set;
    write_installer(set.path(), cds);
    for (auto const& cd : { cd1, cd2, cd3 })
        fs::create_directories(cd);
    fs::copy_file(set / "data1.hdr", cd1 / "data1.hdr");
    fs::copy_file(set / "data1.cab", cd1 / "data1.cab");
    fs::copy_file(set / "data2.cab", cd2 / "data2.cab");
    fs::copy_file(set / "data3.cab", cd3 / "data3.cab");
    if (cds.program)
        quelvara_testing::write_file(cd1 / "bin" / "Hollowmere.exe", *cds.program);
}

// A Joliet image of a folder, by genisoimage.
inline void make_iso(fs::path const& tree, fs::path const& image)
{
    fs::create_directories(image.parent_path());
    auto r = quelvara_testing::run(fmt::format("genisoimage -quiet -J -joliet-long -D -o {} {} 2>&1",
        quelvara_testing::shell_quote(image.string()), quelvara_testing::shell_quote(tree.string())));
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

} // namespace q5_media
