// Tests of the InstallShield set reader against unshield's listing and
// extraction of sets from our writer, of damaged headers and volumes, and of
// a layered source over a set.
#include "quelvara_data/installshield.h"
#include "quelvara_data/layered.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/text.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace installshield_test {

namespace {

using namespace quelvara_data;
using namespace quelvara_data::installshield;
using quelvara_testing::TempDir;
namespace fs = std::filesystem;

// The standard fixes mt19937's output, so the same seed and size give the same bytes on every
// platform. Tests rely on this when they call it again instead of keeping a copy. The literal
// holds 12 characters, so "% 12" never picks its terminating zero, and the small alphabet leaves
// the data well compressible.
ByteVec text_bytes(std::uint32_t seed, std::size_t size)
{
    std::mt19937 rng(seed);
    ByteVec out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>("abcdefgh ij\n"[rng() % 12]);
    return out;
}

// Takes the low eight bits of each draw. Such bytes hardly compress, so their size in a volume is
// predictable. The sets here use them for stored entries.
ByteVec noise(std::uint32_t seed, std::size_t size)
{
    std::mt19937 rng(seed);
    ByteVec out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

// "prefix" followed by the number; written out because GCC 12 warns falsely
// about string concatenation here.
std::string numbered(char const* prefix, int n) { return fmt::format("{}{}", prefix, n); }

// Does no bounds check: offset + length must not exceed v.size(), or the iterators run past the
// end.
ByteVec slice(ByteVec const& v, std::size_t offset, std::size_t length)
{
    return ByteVec(v.begin() + static_cast<std::ptrdiff_t>(offset), v.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Escapes only the backslash and the quote, so Data\Levels is written as Data\\Levels. UTF-8 bytes
// pass through unchanged. A control character in a name would make the JSON invalid.
std::string json_string(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A set for our writer (tools/installshield_fixtures/make_set.py).
struct SetFile {
    std::string name;
    // Index into SetSpec::dirs.
    int dir = 0;
    // Ignored when link is set, because write_set then writes no source file for the entry.
    ByteVec bytes;
    bool compressed = false;
    // The reader reports the size of such an entry but refuses to read it.
    bool obfuscated = false;
    // The reader leaves such an entry out of its tree, so even size() finds nothing.
    bool invalid = false;
    int link = -1; // shares the bytes of that earlier entry
    bool cut_final_block = false; // chunks end "00 00 FF FF 03"
};

// first and last are indexes into SetSpec::files and both are included: { 0, 3 } covers four
// files.
struct SetGroup {
    std::string name;
    std::uint32_t first;
    std::uint32_t last;
};

struct SetSpec {
    // Bits 12 to 15 carry the major version for a top byte of 1, here 6.
    std::uint32_t version = 0x0100600C;
    std::string header_name = "data1.hdr";
    std::uint64_t capacity = 0; // 0: one volume
    // Entry 0 is the root, so a SetFile that leaves dir at 0 lies at the top of the set.
    std::vector<std::string> dirs { "" };
    std::vector<SetFile> files;
    std::vector<SetGroup> groups;
};

// Turns the spec into JSON plus one source file per unlinked entry, runs the Python writer on it
// and then has unshield list the result. The ASSERT macros need a void function and leave only
// this one, so a caller carries on after a failure and has to notice it by itself, usually when
// opening the set.
void write_set(SetSpec const& spec, fs::path const& out)
{
    TempDir work;
    std::ostringstream json;
    json << "{\"version\": " << spec.version << ", \"header_name\": " << json_string(spec.header_name);
    if (spec.capacity)
        json << ", \"volume_capacity\": " << spec.capacity;
    json << ", \"directories\": [";
    for (std::size_t i = 0; i < spec.dirs.size(); ++i)
        json << (i ? ", " : "") << json_string(spec.dirs[i]);
    json << "], \"files\": [";
    for (std::size_t i = 0; i < spec.files.size(); ++i) {
        auto const& f = spec.files[i];
        json << (i ? ", " : "") << "{\"name\": " << json_string(f.name) << ", \"dir\": " << f.dir;
        if (f.link >= 0) {
            json << ", \"link\": " << f.link;
        } else {
            // Named by index, so entry names such as "a/b.txt" or "..\evil.txt" never turn into
            // paths on the host.
            auto path = work / ("src" + std::to_string(i));
            quelvara_testing::write_file(path, f.bytes);
            json << ", \"source\": " << json_string(path.string());
        }
        if (f.cut_final_block)
            json << ", \"cut_final_block\": true";
        json << ", \"compressed\": " << (f.compressed ? "true" : "false") << ", \"obfuscated\": "
             << (f.obfuscated ? "true" : "false") << ", \"invalid\": " << (f.invalid ? "true" : "false") << "}";
    }
    json << "], \"groups\": [";
    for (std::size_t i = 0; i < spec.groups.size(); ++i) {
        auto const& g = spec.groups[i];
        json << (i ? ", " : "") << "{\"name\": " << json_string(g.name) << ", \"first\": " << g.first
             << ", \"last\": " << g.last << "}";
    }
    json << "]}";
    quelvara_testing::write_file(work / "spec.json", json.str());
    auto script = quelvara_testing::source_dir() / "tools/installshield_fixtures/make_set.py";
    std::string cmd = "python3 ";
    cmd += quelvara_testing::shell_quote(script.string());
    cmd += ' ';
    cmd += quelvara_testing::shell_quote((work / "spec.json").string());
    cmd += ' ';
    cmd += quelvara_testing::shell_quote(out.string());
    // Joins stderr to the output, so that a Python traceback shows up in the failure message
    // below.
    cmd += " 2>&1";
    auto r = quelvara_testing::run(cmd);
    ASSERT_EQ(r.exit_code, 0) << r.out;

    // unshield must read what we wrote: every entry of the table listed.
#if !defined(__linux__)
    if (!quelvara_testing::have_tool("unshield"))
        return;
#endif
    // On Linux this runs unconditionally, so a missing unshield fails the test there. Elsewhere
    // the listing is skipped when the tool is absent.
    std::string list_cmd = "unshield l ";
    list_cmd += quelvara_testing::shell_quote((out / spec.header_name).string());
    list_cmd += " 2>&1";
    auto listing = quelvara_testing::run(list_cmd);
    ASSERT_EQ(listing.exit_code, 0) << listing.out;
    // "rror" matches both "Error" and "error". The text is checked as well as the exit code, so a
    // complaint printed by a run that ends with 0 still counts.
    EXPECT_EQ(listing.out.find("rror"), std::string::npos) << listing.out;
}

SharedSource folder(fs::path const& dir) { return std::make_shared<StdDir>(dir); }

// Records a non-fatal failure with the reader's message and returns null. A caller has to stop on
// null, with ASSERT_TRUE, before it uses the set.
std::shared_ptr<InstallShield> open_ok(SharedSource source)
{
    auto set = InstallShield::open(std::move(source));
    if (!set) {
        ADD_FAILURE() << message(set.error());
        return nullptr;
    }
    return *set;
}

// The game's set: files spanning volumes, compressed and stored, a link, an
// empty file, a support group that is not installed, directories.
SetSpec game_set(std::uint64_t capacity)
{
    // Tests address these entries by position, for example files[2] for levels.dat, or record 3
    // for copy.txt when patching the header. Inserting or reordering entries means changing those
    // tests too.
    SetSpec s;
    s.capacity = capacity;
    s.dirs = { "", "Movies", "Data\\Levels", "Caf\xC3\xA9" };
    // The fields follow SetFile's order, so the last 0 of copy.txt is its link: it shares the 3000
    // bytes of entry 0, intro.txt. The entry has no bytes of its own here.
    s.files = {
        { "intro.txt", 0, text_bytes(1, 3000), true },
        { "big.bin", 1, noise(2, 180000), false },
        { "levels.dat", 2, text_bytes(3, 260000), true },
        { "copy.txt", 1, {}, false, false, false, 0 },
        { "empty.dat", 0, {}, false },
        { "tail.txt", 2, text_bytes(4, 5000), false },
        { "setup.dll", 0, text_bytes(5, 4000), true },
        { "menu.txt", 3, text_bytes(6, 70000), true },
        { "support.dll", 0, text_bytes(7, 2000), true },
    };
    // Entries 0 to 7 count as installed. Entry 8 lies in a group whose name starts with "<", which
    // the reader leaves out.
    s.groups = { { "Program Files", 0, 3 }, { "Game Data", 4, 7 }, { "<Support>Files", 8, 8 } };
    return s;
}

// ---------------------------------------------------------------------------
// unshield as the second opinion

struct Extracted {
    // The text before the first backslash of a listed line.
    std::string group;
    std::string path; // directory '\' name, as the set installs it
    // The size from the listing. It is kept apart from the extracted bytes, so the reader's size()
    // and read() are checked against separate results.
    std::uint64_t size;
    ByteVec bytes;
};

// Lists and extracts a set with unshield; entries in table order.
std::vector<Extracted> unshield_extract(fs::path const& header, fs::path const& out)
{
    // Listing and extraction are two runs whose output is joined by position: the n-th listed file
    // gets the n-th extracted path. This needs both runs to go through the set in the same order,
    // and the count check at the end catches a file missing from either.
    std::vector<Extracted> result;
    std::string list_cmd = "unshield l ";
    list_cmd += quelvara_testing::shell_quote(header.string());
    list_cmd += " 2>&1";
    auto listing = quelvara_testing::run(list_cmd);
    EXPECT_EQ(listing.exit_code, 0) << listing.out;
    std::string extract_cmd = "unshield -d ";
    extract_cmd += quelvara_testing::shell_quote(out.string());
    extract_cmd += " x ";
    extract_cmd += quelvara_testing::shell_quote(header.string());
    extract_cmd += " 2>&1";
    auto extraction = quelvara_testing::run(extract_cmd);
    EXPECT_EQ(extraction.exit_code, 0) << extraction.out;
    EXPECT_EQ(extraction.out.find("Failed"), std::string::npos) << extraction.out;
    std::istringstream list_lines(listing.out), extract_lines(extraction.out);
    std::vector<std::string> extracted_paths;
    std::string line;
    while (std::getline(extract_lines, line)) {
        // "extracting: " is 12 characters long, so the path starts 12 past the match. Other lines
        // are ignored.
        auto at = line.find("extracting: ");
        if (at != std::string::npos)
            extracted_paths.push_back(line.substr(at + 12));
    }
    std::size_t i = 0;
    while (std::getline(list_lines, line)) {
        std::istringstream fields(line);
        std::uint64_t size;
        // Only lines that start with a number describe a file, so headings drop out here.
        if (!(fields >> size))
            continue;
        std::string full;
        std::getline(fields, full);
        full.erase(0, full.find_first_not_of(' '));
        // A closing line such as "9 files" also starts with a number and would otherwise be taken
        // for a 9-byte file called "files".
        if (full == "files") // the closing count
            continue;
        // Only the first backslash separates the group: "Game Data\Data\Levels\levels.dat" gives
        // the group "Game Data" and the path "Data\Levels\levels.dat".
        auto slash = full.find('\\');
        std::string path; // unshield prints the set's Latin-1 names as they are
        // Each Latin-1 byte is its own code point: 0xE9 becomes the UTF-8 pair C3 A9. The loop
        // variable must be unsigned, since a signed char would turn 0xE9 into a negative number.
        for (unsigned char c : full.substr(slash + 1))
            quelvara_base::append_utf8(path, c);
        Extracted e { full.substr(0, slash), path, size, {} };
        // With fewer extracted paths than listed files, the bytes stay empty here and the check
        // after the loop reports the difference.
        if (i < extracted_paths.size())
            e.bytes = quelvara_testing::read_file(extracted_paths[i]);
        ++i;
        result.push_back(std::move(e));
    }
    EXPECT_EQ(i, extracted_paths.size());
    return result;
}

// The parameters are the volume capacity, 0 for a single volume, and the raw version word of the
// header.
class IsOracle : public ::testing::TestWithParam<std::tuple<std::uint64_t, std::uint32_t>> { };

TEST_P(IsOracle, ReaderMatchesUnshield)
{
    QUELVARA_REQUIRE_TOOL("unshield");
    auto [capacity, version] = GetParam();
    TempDir t;
    auto spec = game_set(capacity);
    spec.version = version;
    write_set(spec, t / "disc");
    auto extracted = unshield_extract(t / "disc/data1.hdr", t / "out");
    // unshield lists the support file too, so the count is that of the whole table and not just of
    // the installed entries.
    ASSERT_EQ(extracted.size(), spec.files.size());

    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    EXPECT_GE(set->major_version(), 6u);
    EXPECT_TRUE(set->missing_volumes().empty());
    auto files = std::make_shared<IsFiles>(set);
    for (auto const& e : extracted) {
        SCOPED_TRACE(e.group + " / " + e.path);
        // unshield extracts groups in angle brackets as well, while IsFiles hides them.
        // support.dll must therefore have no size at all.
        if (e.group.starts_with("<")) {
            EXPECT_FALSE(files->size(e.path));
            continue;
        }
        // The path still has backslashes and its original letter case, so the lookup's normalising
        // is tested along with the data.
        EXPECT_EQ(files->size(e.path), e.size);
        EXPECT_EQ(files->read(e.path), e.bytes);
    }
    // Random ranges, backward and forward, of a compressed file that spans
    // volumes.
    auto const& levels = spec.files[2].bytes;
    std::mt19937 rng(9);
    for (int i = 0; i < 40; ++i) {
        // The length is at most 50000 and the file has 260000 bytes, so the modulus below stays
        // positive. A range ends at least one byte before the end of the file; the last byte is
        // covered by the whole read above.
        std::size_t length = 1 + rng() % 50000;
        std::size_t offset = rng() % (levels.size() - length);
        ASSERT_EQ(files->read_at("data/levels/levels.dat", offset, length), slice(levels, offset, length));
    }
    // big.bin alone stores 180000 bytes, which takes at least two volumes at the largest capacity
    // used, 100000, and levels.dat adds more than 100000 even when compressed. Volume numbers
    // start at 1.
    if (capacity) {
        EXPECT_GE(set->volumes_needed().size(), 3u);
        EXPECT_EQ(set->volumes_needed().front(), 1u);
    }
}

// Covers one volume and three split sizes, and three ways of writing the version. With a top byte
// of 2 or 4 the low part is the major version times 100, so 1200 means 12 and 600 means 6.
// GoogleTest allows only letters, digits and underscores in the generated names, and each must be
// unique.
INSTANTIATE_TEST_SUITE_P(Layouts, IsOracle,
    ::testing::Values(std::tuple { std::uint64_t(0), std::uint32_t(0x0100600C) },
        std::tuple { std::uint64_t(100000), std::uint32_t(0x0100600C) },
        std::tuple { std::uint64_t(30000), std::uint32_t(0x02000000 | 1200) },
        std::tuple { std::uint64_t(65536), std::uint32_t(0x04000000 | 600) }),
    [](auto const& info) { return fmt::format("capacity{}_version{:08X}", std::get<0>(info.param), std::get<1>(info.param)); });

TEST(IsFilesTree, ListsFoldersAndServesPaths)
{
    TempDir t;
    write_set(game_set(100000), t / "disc");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    IsFiles files(set);
    // The order is that of first appearance in the file table, not alphabetical: Movies enters
    // with entry 1, Data with entry 2, and empty.dat, entry 4, follows them. support.dll is absent
    // because of its group.
    EXPECT_EQ(files.list(""), (std::vector<std::string> { "intro.txt", "Movies", "Data", "empty.dat", "setup.dll", "Caf\xC3\xA9" }));
    EXPECT_EQ(files.list("data\\LEVELS"), (std::vector<std::string> { "levels.dat", "tail.txt" }));
    EXPECT_EQ(files.list("movies/"), (std::vector<std::string> { "big.bin", "copy.txt" }));
    // The root can be listed but does not count as a folder, so has_dir("") is false.
    EXPECT_FALSE(files.has_dir(""));
    // A leading or trailing slash and a "." component are dropped before the lookup.
    EXPECT_TRUE(files.has_dir("/Data/./Levels/"));
    EXPECT_FALSE(files.has_dir("intro.txt"));
    EXPECT_EQ(files.file_index("CAF\xC3\xA9/menu.txt"), 7u);
    // game_set(0) yields the same file contents as game_set(100000), since only the capacity
    // differs and the generators are seeded.
    EXPECT_EQ(files.read("Movies\\copy.txt"), game_set(0).files[0].bytes);
    EXPECT_EQ(files.read("empty.dat"), ByteVec {});
    // 2990 + 11 is 3001, one past the 3000 bytes. Such a range fails as a whole instead of
    // returning a short result, while an empty range exactly at the end succeeds.
    EXPECT_FALSE(files.read_at("intro.txt", 2990, 11));
    EXPECT_EQ(files.read_at("intro.txt", 3000, 0), ByteVec {});
    EXPECT_EQ(files.read_at("intro.txt", 10, 20), slice(game_set(0).files[0].bytes, 10, 20));
    EXPECT_EQ(set->installed_files(), (std::vector<std::uint32_t> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST(IsVolumes, MissingVolumeFailsOnlyItsFiles)
{
    TempDir t;
    auto spec = game_set(100000);
    write_set(spec, t / "disc");
    // Checks that the layout really reaches volumes 3 and 4. If a change to game_set made the set
    // smaller, removing data3.cab would prove nothing.
    ASSERT_TRUE(fs::exists(t / "disc/data3.cab"));
    ASSERT_TRUE(fs::exists(t / "disc/data4.cab"));
    fs::remove(t / "disc/data3.cab");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->missing_volumes(), (std::vector<std::string> { "data3.cab" }));
    IsFiles files(set);
    EXPECT_EQ(files.read("intro.txt"), spec.files[0].bytes);
    EXPECT_EQ(files.read("movies/big.bin"), spec.files[1].bytes); // volumes 1 and 2
    EXPECT_FALSE(files.read("data/levels/levels.dat"));          // volumes 2 to 4
    // The size comes from the header, so it is known even though the data cannot be read.
    EXPECT_TRUE(files.size("data/levels/levels.dat"));
}

TEST(IsVolumes, FileOverManyVolumesNeedsThemAll)
{
    TempDir t;
    SetSpec s;
    // The three files hold 90200 bytes, so at 20000 per volume they need five volumes. long.bin
    // runs through the middle ones, in which no file starts, and those must still be counted as
    // needed.
    s.capacity = 20000;
    s.files = { { "a.bin", 0, noise(1, 100), false }, { "long.bin", 0, noise(2, 90000), false },
        { "z.bin", 0, noise(3, 100), false } };
    s.groups = { { "All", 0, 2 } };
    write_set(s, t / "disc");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->volumes_needed(), (std::vector<std::uint32_t> { 1, 2, 3, 4, 5 }));
    fs::remove(t / "disc/data4.cab");
    // The set is opened again after the removal, so nothing the first one may have looked up
    // earlier can hide the missing volume.
    auto without = open_ok(folder(t / "disc"));
    EXPECT_EQ(without->missing_volumes(), (std::vector<std::string> { "data4.cab" }));
    EXPECT_FALSE(IsFiles(without).read("long.bin"));
    EXPECT_EQ(IsFiles(without).read("a.bin"), s.files[0].bytes);
}

TEST(IsVolumes, VolumeHeaderChecks)
{
    TempDir t;
    write_set(game_set(100000), t / "disc");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    auto v2 = quelvara_testing::read_file(t / "disc/data2.cab");
    // 84 bytes is the least that volume_header() accepts here; the same bytes cut to 83 are
    // refused below.
    ASSERT_GE(v2.size(), 84u);
    ByteVec head(v2.begin(), v2.begin() + 84);
    EXPECT_TRUE(set->volume_header(2, head));
    EXPECT_FALSE(set->volume_header(1, head)); // another volume's files
    EXPECT_FALSE(set->volume_header(2, ByteVec(head.begin(), head.begin() + 83)));
    auto wrong = head;
    wrong[0] = 'X';
    EXPECT_FALSE(set->volume_header(2, wrong));
    VolumeHeader h;
    // A reversed range, first 3 and last 2, does not fit.
    h.first_file = 3;
    h.last_file = 2;
    EXPECT_FALSE(set->fits(9, h));
    // last_file is inclusive, so with 9 files the index 9 is one too far and 8, set below, is the
    // highest that fits.
    h.last_file = static_cast<std::uint32_t>(set->files().size());
    EXPECT_FALSE(set->fits(9, h));
    h.last_file -= 1;
    EXPECT_TRUE(set->fits(9, h)); // no file starts in volume 9
    auto vol = set->volume(2);
    ASSERT_TRUE(vol);
    EXPECT_EQ(vol->name, "data2.cab");
    EXPECT_EQ(vol->size, v2.size());
}

// ---------------------------------------------------------------------------
// Opening

void patch_u32(ByteVec& bytes, std::size_t at, std::uint32_t v)
{
    // Writes little-endian whatever the host's byte order: 0x01005000 becomes 00 50 00 01. The
    // four bytes must already exist, since the vector is not grown.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where a header's file records (87 bytes each) start.
std::uint32_t file_records(ByteVec const& header)
{
    // Follows three offsets: the word at 12 locates the descriptor, the one at descriptor + 12 the
    // file table relative to the descriptor, and the one at descriptor + 44 the records relative
    // to the table. The reads are dereferenced unchecked, so pass an undamaged header.
    std::uint32_t descriptor = *quelvara_base::read_u32le(header, 12);
    std::uint32_t table = descriptor + *quelvara_base::read_u32le(header, descriptor + 12);
    return table + *quelvara_base::read_u32le(header, descriptor + 44);
}

TEST(IsOpen, HeaderErrors)
{
    using K = IsError::Kind;
    TempDir t;
    write_set(game_set(0), t / "disc");
    auto header = quelvara_testing::read_file(t / "disc/data1.hdr");
    std::uint32_t descriptor = *quelvara_base::read_u32le(header, 12);
    std::uint32_t table = descriptor + *quelvara_base::read_u32le(header, descriptor + 12);
    // Each case damages one spot of a valid header. The offsets captured by value come from the
    // undamaged copy. The limits are hit closely: a descriptor at size - 47 leaves 47 bytes where
    // 48 are needed. 550 after a top byte of 2 gives major version 5 and is refused, while 600
    // after a top byte of 4 gives 6 and opens; a top byte of 3 is reported as version 0.
    struct Case {
        char const* what;
        std::function<void(ByteVec&)> damage;
        std::optional<IsError> expected; // none: opens
    } cases[] = {
        { "19 bytes", [](ByteVec& h) { h.resize(19); }, IsError { K::NotInstallShield } },
        { "signature", [](ByteVec& h) { h[3] = '['; }, IsError { K::NotInstallShield } },
        { "version 5 in bits 12 to 15", [](ByteVec& h) { patch_u32(h, 4, 0x01005000); }, IsError { K::Version, 5 } },
        { "top byte 4, 600", [](ByteVec& h) { patch_u32(h, 4, 0x04000000 | 600); }, std::nullopt },
        { "top byte 2, 550", [](ByteVec& h) { patch_u32(h, 4, 0x02000000 | 550); }, IsError { K::Version, 5 } },
        { "top byte 3", [](ByteVec& h) { patch_u32(h, 4, 0x03000000 | 900); }, IsError { K::Version, 0 } },
        { "descriptor past the end", [](ByteVec& h) { patch_u32(h, 12, static_cast<std::uint32_t>(h.size() + 1)); }, IsError { K::Truncated } },
        { "descriptor under 48 bytes", [](ByteVec& h) { patch_u32(h, 12, static_cast<std::uint32_t>(h.size() - 47)); }, IsError { K::Truncated } },
        { "file table past the descriptor", [=](ByteVec& h) { patch_u32(h, descriptor + 12, 0x7FFFFFFF); }, IsError { K::Truncated } },
        { "huge directory count", [=](ByteVec& h) { patch_u32(h, descriptor + 28, 0x40000000); }, IsError { K::Truncated } },
        { "huge file count", [=](ByteVec& h) { patch_u32(h, descriptor + 40, 0xFFFFFFFF); }, IsError { K::Truncated } },
        { "records past the end", [=](ByteVec& h) { patch_u32(h, descriptor + 44, 0xFFFFFF00); }, IsError { K::Truncated } },
        { "directory name past the end", [=](ByteVec& h) { patch_u32(h, table, 0x00FFFFFF); }, IsError { K::Truncated } },
        { "group chain past the end", [=](ByteVec& h) { patch_u32(h, descriptor + 62, 0x00FFFFFF); }, IsError { K::Truncated } },
        { "file name past the table", [=](ByteVec& h) { patch_u32(h, table + *quelvara_base::read_u32le(h, descriptor + 44) + 58, 0x00FFFFFF); }, IsError { K::Truncated } },
        { "header cut inside the records", [](ByteVec& h) { h.resize(h.size() - 10); }, IsError { K::Truncated } },
    };
    for (auto const& c : cases) {
        // A new copy for each case, so that damage does not add up.
        auto bytes = header;
        c.damage(bytes);
        auto mem = std::make_shared<MemFiles>();
        // Only the header is supplied. The case expected to open shows that opening needs no
        // volume.
        mem->insert("data1.hdr", bytes);
        auto set = InstallShield::open(mem);
        if (c.expected) {
            ASSERT_FALSE(set) << c.what;
            EXPECT_EQ(set.error(), *c.expected) << c.what;
        } else {
            // The streamed text is evaluated only when the check fails, so set.error() is not
            // called on a set that opened.
            EXPECT_TRUE(set) << c.what << ": " << message(set.error());
        }
    }
    EXPECT_EQ(message(IsError { K::Version, 5 }), "InstallShield cabinets of version 5 are not read");
    EXPECT_EQ(message(IsError { K::Truncated }), "the InstallShield header is truncated");
    EXPECT_EQ(message(IsError { K::NotInstallShield }), "not an InstallShield cabinet");
    auto none = InstallShield::open(std::make_shared<MemFiles>());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, K::NotInstallShield);
}

TEST(IsOpen, ChainedGroupsAndSelfLoopsEnd)
{
    TempDir t;
    SetSpec s;
    // One file per group gives eight separate groups, so a reader that missed any of them would
    // show fewer than eight here.
    for (int i = 0; i < 8; ++i)
        s.files.push_back({ numbered("f", i), 0, text_bytes(i, 10), false });
    for (std::uint32_t i = 0; i < 8; ++i)
        s.groups.push_back({ numbered("G", static_cast<int>(i)), i, i });
    write_set(s, t / "disc");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->groups().size(), 8u);
    EXPECT_EQ(IsFiles(set).list("").size(), 8u);

    // A chain entry pointing at itself is followed a bounded number of times.
    auto header = quelvara_testing::read_file(t / "disc/data1.hdr");
    std::uint32_t descriptor = *quelvara_base::read_u32le(header, 12);
    // The word at descriptor + 62 is the offset of a chain entry, relative to the descriptor. The
    // word 8 bytes into that entry leads to the next one, so writing the entry's own offset there
    // closes the loop.
    std::uint32_t entry = *quelvara_base::read_u32le(header, descriptor + 62);
    patch_u32(header, descriptor + entry + 8, entry);
    auto mem = std::make_shared<MemFiles>();
    mem->insert("data1.hdr", header);
    auto looped = InstallShield::open(mem);
    ASSERT_TRUE(looped);
    // The loop must end and the set still open. Only an upper limit is checked, so repeated groups
    // are allowed up to that bound.
    EXPECT_LE((*looped)->groups().size(), 1024u + 8u);
}

TEST(IsOpen, HeaderNameFallsBackToTheShortest)
{
    TempDir t;
    SetSpec s;
    s.header_name = "Game1.HDR";
    s.files = { { "a.txt", 0, text_bytes(1, 100), true } };
    s.groups = { { "All", 0, 0 } };
    write_set(s, t / "disc");
    // A second set goes into the same folder with other contents for a.txt, so the read below
    // shows which header was chosen. "Game1.HDR" has 9 characters and "Setup1.hdr" has 10.
    s.header_name = "Setup1.hdr";
    s.files[0].bytes = text_bytes(2, 100);
    write_set(s, t / "disc");
    auto source = folder(t / "disc");
    EXPECT_EQ(header_name(*source), "Game1.HDR");
    auto set = open_ok(source);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->volume_prefix(), "Game");
    // Volume names are built from the header's prefix, the number and a lower-case ".cab",
    // although the header's own extension is in capitals.
    EXPECT_EQ(set->volume_name(2), "Game2.cab");
    EXPECT_EQ(IsFiles(set).read("A.TXT"), text_bytes(1, 100));
    // The parent folder holds only the disc folder, so this shows that subfolders are not searched
    // for a header.
    EXPECT_FALSE(header_name(*folder(t.path())));
}

// ---------------------------------------------------------------------------
// Entries

TEST(IsEntries, FlagsLinksAndCaseRepeats)
{
    TempDir t;
    SetSpec s;
    // Sub and sub differ only in letter case and must merge into one folder under the first
    // spelling.
    s.dirs = { "", "Sub", "sub" };
    s.files = {
        { "secret.bin", 0, text_bytes(1, 100), true, true },
        { "broken.bin", 0, text_bytes(2, 100), false, false, true },
        { "A.txt", 1, text_bytes(3, 100), true },
        { "a.TXT", 2, text_bytes(4, 100), true },
        { "support.txt", 0, text_bytes(5, 100), false },
        { "shared.txt", 0, {}, false, false, false, 2 },
        { "..\\evil.txt", 0, text_bytes(6, 10), false },
        { "up.txt", 0, text_bytes(7, 10), false },
        { "a/b.txt", 0, text_bytes(8, 10), false },
    };
    // This becomes directory 3, and up.txt is moved into it so that its folder, not its name,
    // leads out of the set.
    s.dirs.push_back("..\\..");
    s.files[7].dir = 3;
    s.groups = { { "Main", 0, 3 }, { "<Hidden>", 4, 4 }, { "Links", 5, 8 } };
    write_set(s, t / "disc");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    IsFiles files(set);
    EXPECT_EQ(files.size("secret.bin"), 100u);
    EXPECT_FALSE(files.read("secret.bin"));
    EXPECT_FALSE(files.size("broken.bin"));
    EXPECT_FALSE(files.size("support.txt"));
    // A.txt and a.TXT both map to this path. The earlier entry, index 2, wins.
    EXPECT_EQ(files.read("sub/a.txt"), s.files[2].bytes);
    EXPECT_EQ(files.list(""), (std::vector<std::string> { "secret.bin", "Sub", "shared.txt" }));
    EXPECT_EQ(files.list("sub"), (std::vector<std::string> { "A.txt" }));
    EXPECT_EQ(files.read("shared.txt"), s.files[2].bytes);
    // An entry with ".." in its name or folder is left out altogether. It is not shortened to
    // "evil.txt" either, as the next check shows.
    EXPECT_FALSE(files.size("../evil.txt"));
    EXPECT_FALSE(files.size("evil.txt"));
    EXPECT_FALSE(files.size("up.txt"));
    EXPECT_FALSE(files.has_dir(".."));
    EXPECT_FALSE(files.size("a/b.txt")); // '/' is no folder separator inside a set
    EXPECT_FALSE(files.has_dir("a"));
}

TEST(IsEntries, ManyCompressedFilesKeepAtMost256States)
{
    TempDir t;
    SetSpec s;
    // One file more than the limit of 256 states, each compressed so that reading it creates a
    // state.
    for (int i = 0; i < 257; ++i)
        s.files.push_back({ numbered("f", i), 0, text_bytes(i, 50), true });
    s.groups = { { "All", 0, 256 } };
    write_set(s, t / "disc");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    IsFiles files(set);
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(files.read(numbered("f", i)), s.files[i].bytes) << i;
    // 129 is what remains when half of 256 states are dropped to admit the 257th: 128 kept plus
    // the new one. A change to how states are dropped changes this number.
    EXPECT_EQ(set->state_count(), 129u);
    // An entry must still read correctly after states have been dropped.
    EXPECT_EQ(files.read("f0"), s.files[0].bytes);
}

TEST(IsEntries, DamagedChunksFailTheirFileOnly)
{
    TempDir t;
    SetSpec s;
    s.files = { { "good.txt", 0, text_bytes(1, 5000), true }, { "bad.txt", 0, text_bytes(2, 70000), true } };
    s.groups = { { "All", 0, 1 } };
    write_set(s, t / "disc");
    auto volume = quelvara_testing::read_file(t / "disc/data1.cab");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    // Where bad.txt's first chunk starts in the volume: two bytes of length, then the deflate
    // data. good.txt comes earlier, so cutting the volume after this point leaves it whole.
    auto bad_at = set->files()[1].data_offset;
    // 0xFF as the first deflate byte sets both block type bits, a reserved type that inflate
    // rejects at once. The length cases overwrite both length bytes, giving 65535 and 0.
    struct Case {
        char const* what;
        std::function<void(ByteVec&)> damage;
    } cases[] = {
        { "deflate data", [&](ByteVec& v) { v[bad_at + 2] = 0xFF; } },
        { "chunk length past the end", [&](ByteVec& v) { v[bad_at] = 0xFF; v[bad_at + 1] = 0xFF; } },
        { "zero chunk length", [&](ByteVec& v) { v[bad_at] = 0; v[bad_at + 1] = 0; } },
        { "volume cut short", [&](ByteVec& v) { v.resize(bad_at + 100); } },
    };
    for (auto const& c : cases) {
        auto damaged = volume;
        c.damage(damaged);
        quelvara_testing::write_file(t / "disc/data1.cab", damaged);
        // Opened anew for each case, so no chunk kept from the previous round can answer the read.
        auto opened = open_ok(folder(t / "disc"));
        ASSERT_TRUE(opened) << c.what;
        IsFiles files(opened);
        EXPECT_EQ(files.read("good.txt"), s.files[0].bytes) << c.what;
        EXPECT_FALSE(files.read("bad.txt")) << c.what;
        EXPECT_FALSE(files.read_at("bad.txt", 40000, 10)) << c.what;
    }
}

TEST(IsEntries, HugeSizesInTheHeaderFailSoftly)
{
    TempDir t;
    SetSpec s;
    s.files = { { "a.bin", 0, noise(1, 1000), false }, { "b.bin", 0, text_bytes(2, 1000), true } };
    s.groups = { { "All", 0, 1 } };
    write_set(s, t / "disc");
    auto header = quelvara_testing::read_file(t / "disc/data1.hdr");
    std::uint32_t records = file_records(header);
    // Offsets of three eight-byte fields within a file record; the one at 2 is the expanded size.
    for (std::size_t field : { 2u, 10u, 18u }) {
        for (std::size_t record : { 0u, 1u }) {
            auto damaged = header;
            // Seven bytes of 0xFF and a top byte of 0x7F make 0x7FFFFFFFFFFFFFFF, the largest
            // signed 64-bit value, so adding even one to it overflows signed arithmetic.
            for (int i = 0; i < 8; ++i)
                damaged[records + record * 87 + field + i] = i == 7 ? 0x7F : 0xFF;
            quelvara_testing::write_file(t / "disc/data1.hdr", damaged);
            auto set = open_ok(folder(t / "disc"));
            ASSERT_TRUE(set);
            IsFiles files(set);
            auto name = record == 0 ? "a.bin" : "b.bin";
            // The files have 1000 bytes. With the expanded size damaged, 2000 bytes pass as within
            // the file, so the read has to fail on the data instead.
            EXPECT_FALSE(files.read_at(name, 0, 2000)) << field << " " << record;
            EXPECT_FALSE(files.read_at(name, 0x7FFFFFFFFFFF, 16)) << field << " " << record;
        }
    }
}

TEST(IsEntries, LinksAreFollowedOnlyBackward)
{
    TempDir t;
    auto spec = game_set(0);
    write_set(spec, t / "disc");
    auto header = quelvara_testing::read_file(t / "disc/data1.hdr");
    // copy.txt is entry 3 and records are 87 bytes each.
    std::uint32_t copy_record = file_records(header) + 3 * 87;
    struct Case {
        std::uint32_t link;
        ByteVec expected;
    } cases[] = {
        { 1, slice(spec.files[1].bytes, 0, 3000) }, // copy.txt now shares big.bin's bytes
        { 5, spec.files[0].bytes },                 // a forward link is not followed
        { 3, spec.files[0].bytes },                 // nor a link to itself
    };
    for (auto const& c : cases) {
        auto patched = header;
        // The link index lies 76 bytes into a record. When the new link is not followed,
        // copy.txt's own record still leads to intro.txt's bytes. With link 1 the entry keeps its
        // own size, so only the first 3000 of big.bin's 180000 bytes appear.
        patch_u32(patched, copy_record + 76, c.link);
        quelvara_testing::write_file(t / "disc/data1.hdr", patched);
        auto set = open_ok(folder(t / "disc"));
        ASSERT_TRUE(set);
        EXPECT_EQ(IsFiles(set).read("movies/copy.txt"), c.expected) << c.link;
    }
}

TEST(IsEntries, LinkedEntriesReadWithinTheirOwnSize)
{
    // copy.txt shares intro.txt's 3000 bytes. Its own expanded size is
    // patched smaller and larger: the entry reads exactly what its size
    // says, never a byte past it.
    TempDir t;
    auto spec = game_set(0);
    write_set(spec, t / "disc");
    auto header = quelvara_testing::read_file(t / "disc/data1.hdr");
    std::uint32_t copy_record = file_records(header) + 3 * 87;
    struct Case {
        std::uint32_t own_size;
        std::uint64_t size; // what size() reports and reads are bounded by
    } const cases[] = {
        { 1000, 1000 }, // smaller than the target: the entry's own size
        { 3000, 3000 },
        { 9000, 3000 }, // larger: only the target's bytes exist
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.own_size);
        auto patched = header;
        // Changes only the low half of the eight-byte expanded size. The upper half is already
        // zero for a file this small.
        patch_u32(patched, copy_record + 2, c.own_size);
        quelvara_testing::write_file(t / "disc/data1.hdr", patched);
        auto set = open_ok(folder(t / "disc"));
        ASSERT_TRUE(set);
        IsFiles files(set);
        // The smaller of the two sizes wins: 1000 against 3000 gives 1000, and 9000 against 3000
        // gives 3000.
        EXPECT_EQ(files.size("movies/copy.txt"), c.size);
        EXPECT_EQ(set->entry_size(3), c.size);
        EXPECT_EQ(files.read("movies/copy.txt"), slice(spec.files[0].bytes, 0, c.size));
        EXPECT_EQ(files.read_at("movies/copy.txt", c.size - 2, 2), slice(spec.files[0].bytes, c.size - 2, 2));
        // For a size of 1000 this asks for bytes 999 and 1000, and the second is outside. The
        // range above, 998 and 999, is the last one that fits.
        EXPECT_FALSE(files.read_at("movies/copy.txt", c.size - 1, 2));
        EXPECT_FALSE(files.read_at("movies/copy.txt", c.size, 1));
        // The target itself keeps its whole size.
        EXPECT_EQ(files.read("intro.txt"), spec.files[0].bytes);
    }
}

TEST(IsEntries, ChunksEndingInACutFinalBlockInflate)
{
    // Each chunk ends "00 00 FF FF 03": a sync flush, then a final empty
    // block whose last zero byte is missing.
    TempDir t;
    SetSpec s;
    s.files = { { "cut.txt", 0, text_bytes(1, 70000), true }, { "plain.txt", 0, text_bytes(2, 5000), true } };
    s.files[0].cut_final_block = true;
    s.groups = { { "All", 0, 1 } };
    write_set(s, t / "disc");
    auto volume = quelvara_testing::read_file(t / "disc/data1.cab");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    auto const& cut = set->files()[0];
    // A chunk is a little-endian 16-bit length followed by that many bytes, so its last five start
    // at data_offset + 2 + length - 5. This confirms that the writer really produced the cut
    // ending before the reader is tested on it.
    std::uint16_t first_chunk = *quelvara_base::read_u16le(volume, cut.data_offset);
    EXPECT_EQ(slice(volume, cut.data_offset + 2 + first_chunk - 5, 5), (ByteVec { 0, 0, 0xFF, 0xFF, 0x03 }));
    IsFiles files(set);
    EXPECT_EQ(files.read("cut.txt"), s.files[0].bytes);
    // 65000 + 5000 is exactly the file's size, so this range depends on the last chunk ending
    // properly.
    EXPECT_EQ(files.read_at("cut.txt", 65000, 5000), slice(s.files[0].bytes, 65000, 5000));
    EXPECT_EQ(files.read("plain.txt"), s.files[1].bytes);

    // Damage before the cut block still fails the file.
    auto damaged = volume;
    damaged[cut.data_offset + 2] = 0xFF;
    quelvara_testing::write_file(t / "disc/data1.cab", damaged);
    auto broken = open_ok(folder(t / "disc"));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(IsFiles(broken).read("cut.txt"));
}

TEST(IsEntries, ThreadsShareTheSet)
{
    TempDir t;
    auto spec = game_set(100000);
    write_set(spec, t / "disc");
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    auto files = std::make_shared<IsFiles>(set);
    // The threads only count mismatches; the check itself runs on the main thread after they have
    // finished.
    std::atomic<int> bad { 0 };
    auto reader = [&](std::uint32_t seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 40; ++i) {
            // Must stay a reference: the next line tells the two files apart by address, and a
            // copy would never match.
            auto const& f = spec.files[rng() % 2 == 0 ? 2 : 7];
            std::string path = &f == &spec.files[2] ? "data/levels/levels.dat" : "caf\xC3\xA9/menu.txt";
            // At most 30000, below the 70000 bytes of the smaller file, so the modulus for the
            // offset stays positive.
            std::size_t length = 1 + rng() % 30000;
            std::size_t offset = rng() % (f.bytes.size() - length);
            if (files->read_at(path, offset, length) != slice(f.bytes, offset, length))
                ++bad;
        }
    };
    std::vector<std::thread> threads;
    for (std::uint32_t i = 0; i < 4; ++i)
        threads.emplace_back(reader, i);
    // Joining comes before the count is read and before the locals that the lambda refers to go
    // away.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(IsEntries, RandomMutationsNeverCrash)
{
    TempDir t;
    SetSpec s;
    // Small volumes split the data, so damage can also hit volume headers and the joins between
    // volumes.
    s.capacity = 3000;
    s.dirs = { "", "Sub" };
    s.files = { { "a.txt", 1, text_bytes(1, 4000), true }, { "b.bin", 0, noise(2, 5000), false },
        { "c.txt", 0, {}, false, false, false, 0 } };
    s.groups = { { "All", 0, 2 } };
    write_set(s, t / "disc");
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(t / "disc"))
        names.push_back(entry.path().filename().string());
    std::map<std::string, ByteVec> original;
    for (auto const& n : names)
        original[n] = quelvara_testing::read_file(t / "disc" / n);
    std::mt19937 rng(5);
    int opened = 0;
    for (int i = 0; i < 300; ++i) {
        auto mem = std::make_shared<MemFiles>();
        auto victim = names[rng() % names.size()];
        // Every round starts from the original bytes and damages a single file, the header or one
        // volume.
        for (auto const& [n, bytes] : original) {
            auto copy = bytes;
            if (n == victim) {
                int changes = 1 + static_cast<int>(rng() % 4);
                for (int k = 0; k < changes; ++k) {
                    // About half of the changes land in the first 700 bytes, where the headers at
                    // the start of each file are. The min keeps the index inside a shorter file.
                    std::size_t at = rng() % 2 ? rng() % std::min<std::size_t>(copy.size(), 700) : rng() % copy.size();
                    // One change in three writes 0xFF, which tends to make sizes and offsets huge.
                    copy[at] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
                }
                // One damaged file in eight is also cut to a random shorter length, possibly to
                // nothing.
                if (rng() % 8 == 0)
                    copy.resize(rng() % copy.size());
            }
            mem->insert(n, std::move(copy));
        }
        auto set = InstallShield::open(mem);
        // Refusing a damaged header is a valid outcome.
        if (!set)
            continue;
        ++opened;
        (*set)->missing_volumes();
        IsFiles files(*set);
        for (auto const& name : { "sub/a.txt", "b.bin", "c.txt" }) {
            // The results are ignored on purpose: data may be wrong or missing, but each call has
            // to return.
            files.read(name);
            files.read_at(name, 1000, 100);
        }
    }
    // Without one set that opened, the reads above would never have run.
    EXPECT_GT(opened, 0);
}

// ---------------------------------------------------------------------------
// Helpers of the interface

TEST(IsHelpers, KeyCStringAndRecentChunks)
{
    // Lower-cases the path, turns backslashes into slashes and drops empty and "." components.
    // ".." is kept, as the next check shows, so the caller can still see it.
    EXPECT_EQ(key("\\Data\\.\\Levels//A.DAT/"), "data/levels/a.dat");
    EXPECT_EQ(key("..\\x"), "../x");
    EXPECT_EQ(key(""), "");
    ByteVec bytes = { 'a', 'b', 0, 0xE9, 0, 'c' };
    // The second argument is the limit for the search and the third the start. The string ends at
    // the zero at index 2, which is why a limit of 2 fails below.
    EXPECT_EQ(c_string(bytes, bytes.size(), 0), "ab");
    // Latin-1 0xE9 comes back as UTF-8.
    EXPECT_EQ(c_string(bytes, bytes.size(), 3), "\xC3\xA9");
    // 'c' at index 5 has no terminator before the end, so there is no string, not a partial one.
    EXPECT_FALSE(c_string(bytes, bytes.size(), 5));
    EXPECT_FALSE(c_string(bytes, bytes.size(), 6));
    EXPECT_FALSE(c_string(bytes, 2, 0));
    RecentChunks recent;
    for (std::uint64_t i = 0; i < 6; ++i)
        keep(recent, i, std::make_shared<const ByteVec>());
    // Only the four newest chunks stay. After keeping 0 to 5, entries 0 and 1 are gone, with the
    // oldest at the front.
    ASSERT_EQ(recent.size(), 4u);
    EXPECT_EQ(recent.front().first, 2u);
    EXPECT_EQ(recent.back().first, 5u);
}

// ---------------------------------------------------------------------------
// A layered source over an installer set

TEST(LayeredSource, FolderOverInstallerSet)
{
    TempDir t;
    auto spec = game_set(0);
    write_set(spec, t / "disc");
    quelvara_testing::write_file(t / "patch/intro.txt", std::string_view("patched"));
    auto set = open_ok(folder(t / "disc"));
    ASSERT_TRUE(set);
    // The first source that has a path answers it, so the patch folder must come before the set.
    // The lookup ignores letter case: INTRO.TXT finds the patched file.
    Layered layered({ { folder(t / "patch"), "" }, { std::make_shared<IsFiles>(set), "" } });
    auto intro = layered.read("INTRO.TXT");
    ASSERT_TRUE(intro);
    EXPECT_EQ(std::string(intro->begin(), intro->end()), "patched");
    // The patch folder lacks this file, so the read falls through to the set.
    EXPECT_EQ(layered.read("data/levels/tail.txt"), spec.files[5].bytes);
}

} // namespace

} // namespace installshield_test
