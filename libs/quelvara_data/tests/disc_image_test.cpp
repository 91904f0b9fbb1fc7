// Disc images against genisoimage, xorriso, isoinfo and bchunk, and against
// hand-built hostile images.
#include "quelvara_data/disc_image.h"

#include "quelvara_base/text.h"
#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace disc_image_test {

namespace {

using namespace quelvara_data;
using quelvara_testing::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// The standard fixes the output sequence of mt19937, so the same n and seed give the same bytes on
// every platform; each byte is the low 8 bits of one 32-bit draw.
ByteVec pattern_bytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    ByteVec out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

ByteVec text_bytes(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// The tree every tool-made image is built from.
//   Readme                      no extension ("README.;1")
//   a.txt
//   Big File.bin                2.3 MiB, past the 2 MiB chunk of raw reads
//   Long Mixed Case Name For Joliet.TXT
//   many/entry NNN ...dat       enough names for a folder over one sector
//   d1/d2/.../d10               f.txt in d8 (nine levels), g.txt in d9
void write_tree(fs::path const& root)
{
    quelvara_testing::write_file(root / "Readme", "read me\n");
    quelvara_testing::write_file(root / "a.txt", "alpha\n");
    // 2'400'000 bytes are 1171 full sectors of 2048 and a last one holding 1792 bytes, so this
    // file tests both a read past 2'097'152 bytes and a partly filled final sector.
    quelvara_testing::write_file(root / "Big File.bin", pattern_bytes(2'400'000, 7));
    quelvara_testing::write_file(root / "Long Mixed Case Name For Joliet.TXT", "long\n");
    // A directory record takes at least 34 bytes, so 90 of them need 3060 or more, whatever names
    // the tool chooses. That forces the folder past 2048 bytes and makes a reader cross a sector
    // boundary inside it.
    for (int i = 0; i < 90; ++i)
        quelvara_testing::write_file(root / "many" / fmt::format("entry {:03} with a longer name.dat", i), fmt::format("entry {}\n", i));
    fs::path deep = root;
    // The path grows by one folder per round, so at i == 8 the file is d1/.../d8/f.txt, nine
    // components, and at i == 9 g.txt has ten. The depth tests rely on these two lying on either
    // side of the walk's limit.
    for (int i = 1; i <= 10; ++i) {
        deep /= fmt::format("d{}", i);
        fs::create_directories(deep);
        if (i == 8)
            quelvara_testing::write_file(deep / "f.txt", "nine levels\n");
        if (i == 9)
            quelvara_testing::write_file(deep / "g.txt", "ten levels\n");
    }
}

// The name rule of the index, applied to a name an oracle printed.
std::string index_name(std::string name)
{
    // The version has to go before the dots: "README.;1" becomes "readme.;1", then "readme.", then
    // "readme". Stripping dots first would find '1' at the end and leave the dot behind.
    name = quelvara_base::ascii_lowercase(name);
    if (auto semi = name.find(';'); semi != std::string::npos)
        name.resize(semi);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// One line of isoinfo output in the form DiscImage is expected to report it. The sector is counted
// in 2048-byte units, and key() joins dir and name without a leading slash, so root entries have
// the bare name as their key.
struct OracleEntry {
    std::string dir;  // key of the folder holding it ("" for the root)
    std::string name; // index name
    bool folder;
    std::uint64_t size;
    std::uint64_t sector;
    std::string key() const { return dir.empty() ? name : dir + "/" + name; }
};

// Counts path components: "" gives 0, "many" gives 1 and "d1/d2" gives 2. The empty key needs its
// own case because the slash count plus one would make the root 1.
std::size_t depth_of(std::string const& key) { return key.empty() ? 0 : std::count(key.begin(), key.end(), '/') + 1; }

// The entries of `isoinfo -l` (or `-J -l`), "." and ".." left out.
std::vector<OracleEntry> isoinfo_listing(fs::path const& image, bool joliet)
{
    // The checks in this function are EXPECT rather than ASSERT because a fatal assertion returns
    // without a value, which a function returning a vector cannot do.
    auto result = quelvara_testing::run(fmt::format("isoinfo {} -l -i {}", joliet ? "-J" : "", quelvara_testing::shell_quote(image.string())));
    EXPECT_EQ(result.exit_code, 0);
    std::vector<OracleEntry> entries;
    std::regex heading("^Directory listing of /(.*)$");
    // The groups are the type letter, the size, the start sector from the bracketed pair, and the
    // name. regex_match must cover the whole line, so the blank that isoinfo prints after each
    // name is matched outside the last group and does not become part of the name.
    std::regex line(R"(^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+) \w+ +\d+ +\d+ \[\s*(\d+) +\d+\]  (.*) $)");
    std::istringstream in(result.out);
    std::string text, dir;
    // The listing is a series of headings, each followed by its entries, so dir keeps the last
    // heading seen and applies to every entry line until the next one. Lines that match neither
    // pattern are ignored.
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, heading)) {
            // Folder names carry no version, so lowering is their whole rule.
            dir = quelvara_base::ascii_lowercase(m[1].str());
            // Headings end in a slash, while keys do not: "/many/" has to become "many" for key()
            // to give "many/entry...". The root heading ends up as the empty string.
            while (!dir.empty() && dir.back() == '/')
                dir.pop_back();
        } else if (std::regex_match(text, m, line)) {
            auto name = m[4].str();
            if (name == "." || name == "..")
                continue;
            entries.push_back({ dir, index_name(name), m[1].str() == "d", std::stoull(m[2].str()), std::stoull(m[3].str()) });
        }
    }
    // With no entries the comparison loops of the callers would have nothing to check and would
    // pass, so a listing that could not be parsed is reported here with its text.
    EXPECT_FALSE(entries.empty()) << result.out;
    return entries;
}

// The first word of command is also used by ToolImage as the name of the program that must be
// present, so the command has to begin with the program and not with an option or a variable.
struct Tool {
    std::string name;
    std::string command; // the image maker, before "-o"
    bool joliet;
};

// The result becomes part of the test's name, where googletest accepts only letters, digits and
// underscores and wants each name to be unique within the suite.
std::string tool_name(::testing::TestParamInfo<Tool> const& info) { return info.param.name; }

fs::path make_image(Tool const& tool, fs::path const& tree, fs::path const& image)
{
    // -D keeps the tool from relocating deep folders, which would move d8 and those below it away
    // from the paths the depth tests look up. Standard error is folded into the output so that a
    // failure message shows what the tool complained about.
    auto cmd = fmt::format("{} {} -D -o {} {} 2>&1", tool.command, tool.joliet ? "-J -joliet-long" : "", quelvara_testing::shell_quote(image.string()),
        quelvara_testing::shell_quote(tree.string()));
    auto result = quelvara_testing::run(cmd);
    EXPECT_EQ(result.exit_code, 0) << cmd << "\n" << result.out;
    return image;
}

// Copies the bytes in [offset, offset + length). Nothing is clamped, so the caller must make sure
// the range ends inside the buffer.
ByteVec slice(ByteVec const& bytes, std::uint64_t offset, std::uint64_t length)
{
    return ByteVec(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// ---------------------------------------------------------------------------
// Images made by real tools

class ToolImage : public ::testing::TestWithParam<Tool> {
protected:
    void SetUp() override
    {
        // Cuts the command at its first blank, so "xorriso -as mkisofs" asks for "xorriso". Both
        // tool checks stand before any file is written, and each test gets its own tree and image.
        QUELVARA_REQUIRE_TOOL(GetParam().command.substr(0, GetParam().command.find(' ')));
        QUELVARA_REQUIRE_TOOL("isoinfo");
        write_tree(m_dir / "tree");
        m_image = make_image(GetParam(), m_dir / "tree", m_dir / "disc.iso");
    }

    TempDir m_dir;
    fs::path m_image;
};

TEST_P(ToolImage, ListingsSizesAndBytesMatchIsoinfo)
{
    auto image = DiscImage::open(m_image);
    ASSERT_TRUE(image) << message(image.error());
    auto const& disc = **image;
    EXPECT_EQ(disc.layout(), kSectorLayouts[0]);
    EXPECT_EQ(disc.joliet(), GetParam().joliet);
    // The raw file can serve as the reference for file contents because layout 0 was just checked:
    // its sectors are plain 2048-byte blocks, so sector s starts at byte s * 2048.
    auto cooked = quelvara_testing::read_file(m_image);

    auto entries = isoinfo_listing(m_image, GetParam().joliet);
    std::map<std::string, std::vector<std::string>> expected_lists;
    // The root has to be seeded by hand, since isoinfo prints it as a heading and as "." but not
    // as a named entry.
    std::set<std::string> dirs { "" };
    for (auto const& e : entries) {
        // Folders are noted before the depth check, so those below the limit are included too.
        // They get no expected names, and the loop at the end then demands that the disc lists
        // them as empty.
        if (e.folder)
            dirs.insert(e.key());
        // What counts is the depth of the folder holding the entry, not that of the entry. d9 sits
        // in a folder of depth 8 and is still expected; g.txt and d10 sit in d9, of depth 9, and
        // are not.
        if (depth_of(e.dir) > DiscImage::kMaxDepth) {
            // Below the walk's depth: neither listed nor found.
            EXPECT_FALSE(disc.has_file(e.key())) << e.key();
            continue;
        }
        expected_lists[e.dir].push_back(e.name);
        if (e.folder) {
            EXPECT_TRUE(disc.has_dir(e.key())) << e.key();
            EXPECT_FALSE(disc.size(e.key())) << e.key();
            continue;
        }
        // The start sector and size are compared first, so a wrong lookup shows up apart from a
        // wrong read. The bytes are then checked against the same place in the raw image.
        auto extent = disc.extent(e.key());
        ASSERT_TRUE(extent) << e.key();
        EXPECT_EQ(extent->sector, e.sector) << e.key();
        EXPECT_EQ(extent->size, e.size) << e.key();
        auto bytes = disc.read(e.key());
        ASSERT_TRUE(bytes) << e.key();
        EXPECT_TRUE(*bytes == slice(cooked, e.sector * 2048, e.size)) << e.key();
    }
    for (auto const& dir : dirs) {
        // operator[] creates an empty list for a folder without entries, which makes an empty
        // folder an expectation instead of a gap. Sorting is needed because isoinfo prints disc
        // order, while list() is expected in byte order of the index names.
        auto& want = expected_lists[dir];
        std::sort(want.begin(), want.end());
        EXPECT_EQ(disc.list(dir), want) << "folder '" << dir << "'";
    }
    // Guards the loops above against a listing that was parsed only in part: "many" holds 90
    // files, more than one sector of records can name.
    EXPECT_GT(expected_lists["many"].size(), 80u);
}

TEST_P(ToolImage, DeepTreesStopAtNineLevels)
{
    auto image = DiscImage::open(m_image);
    ASSERT_TRUE(image);
    auto const& disc = **image;
    // The mixed case of D1 and F.TXT also checks that lookups ignore letter case on every
    // component, not just on the last one.
    EXPECT_EQ(disc.read("D1/d2/d3/d4/d5/d6/d7/d8/F.TXT"), text_bytes("nine levels\n"));
    // d9 is recorded as an entry of d8, so it exists, but its own records are not walked. Its list
    // is therefore empty, and both g.txt and d10 are unknown.
    EXPECT_TRUE(disc.has_dir("d1/d2/d3/d4/d5/d6/d7/d8/d9"));
    EXPECT_THAT(disc.list("d1/d2/d3/d4/d5/d6/d7/d8/d9"), IsEmpty());
    EXPECT_FALSE(disc.size("d1/d2/d3/d4/d5/d6/d7/d8/d9/g.txt"));
    EXPECT_FALSE(disc.has_dir("d1/d2/d3/d4/d5/d6/d7/d8/d9/d10"));
}

TEST_P(ToolImage, NamesFollowTheTreeThatWasRead)
{
    auto image = DiscImage::open(m_image);
    ASSERT_TRUE(image);
    auto const& disc = **image;
    // "README.;1" and "A.TXT;1" lose their version and final dot.
    EXPECT_EQ(disc.read("readme"), text_bytes("read me\n"));
    // A leading backslash and a trailing slash are dropped by the lookup, so this reaches the same
    // entry as "a.txt".
    EXPECT_EQ(disc.read("\\A.TXT/"), text_bytes("alpha\n"));
    auto primary = isoinfo_listing(m_image, false);
    // The primary tree shortens "Big File.bin" and the result depends on the tool, so the name is
    // taken from isoinfo by its prefix instead of being spelled out here.
    auto big = std::find_if(primary.begin(), primary.end(), [](auto const& e) { return e.name.starts_with("big"); });
    ASSERT_NE(big, primary.end());
    if (GetParam().joliet) {
        auto tree = m_dir / "tree";
        EXPECT_EQ(disc.read("big file.bin"), quelvara_testing::read_file(tree / "Big File.bin"));
        EXPECT_EQ(disc.read("LONG MIXED CASE NAME FOR JOLIET.txt"), text_bytes("long\n"));
        EXPECT_EQ(disc.read("many/entry 042 with a longer name.dat"), text_bytes("entry 42\n"));
        // The 8.3 names of the primary tree are not known.
        EXPECT_FALSE(disc.has_file(big->name));
    } else {
        EXPECT_TRUE(disc.has_file(big->name));
        EXPECT_EQ(disc.size(big->name), 2'400'000u);
    }
}

TEST_P(ToolImage, RangesAtTheEndOfAFile)
{
    auto image = DiscImage::open(m_image);
    ASSERT_TRUE(image);
    auto const& disc = **image;
    // a.txt is "alpha\n", 6 bytes. Offset 1 plus 6 ends at 7 and fails as a whole instead of
    // returning fewer bytes, while 1 plus 5 ends exactly at 6 and succeeds.
    EXPECT_FALSE(disc.read_at("a.txt", 1, 6));
    EXPECT_EQ(disc.read_at("a.txt", 1, 5), text_bytes("lpha\n"));
    // An empty range is valid at the very end of the file (offset 6) but not beyond it (offset 7),
    // and a missing file fails even for zero bytes.
    EXPECT_EQ(disc.read_at("a.txt", 6, 0), ByteVec {});
    EXPECT_FALSE(disc.read_at("a.txt", 7, 0));
    EXPECT_FALSE(disc.read_at("missing", 0, 0));
    // The root can be listed under the empty name, yet has_dir does not report it as a folder.
    EXPECT_FALSE(disc.has_dir(""));
    EXPECT_FALSE(disc.has_dir("a.txt"));
    EXPECT_THAT(disc.list(""), ::testing::IsSupersetOf({ "a.txt", "d1", "many", "readme" }));
}

// Each tool appears with and without Joliet, so both the primary and the Joliet tree of each one
// are compared. The first field becomes the suffix of the test name.
std::vector<Tool> tools()
{
    return {
        { "genisoimage", "genisoimage -quiet", false },
        { "genisoimage_joliet", "genisoimage -quiet", true },
        { "xorriso", "xorriso -as mkisofs", false },
        { "xorriso_joliet", "xorriso -as mkisofs", true },
    };
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolImage, ::testing::ValuesIn(tools()), tool_name);

// ---------------------------------------------------------------------------
// Sector layouts

struct LayoutFile {
    std::string file;
    std::size_t layout; // index into kSectorLayouts
};

class Layouts : public ::testing::Test {
protected:
    // Runs once for the suite: one Joliet image is made from the tree and the converter script
    // writes the other layouts into "out". The tests share these files through s_dir, so a test
    // must not alter the images it finds there.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        write_tree(*s_dir / "tree");
        auto& dir = *s_dir;
        make_image({ "genisoimage", "genisoimage -quiet", true }, dir / "tree", dir / "cooked.iso");
        auto cmd = fmt::format("python3 {} {} {} 2>&1", quelvara_testing::shell_quote((quelvara_testing::source_dir() / "tools/disc_layouts/iso_layouts.py").string()),
            quelvara_testing::shell_quote((dir / "cooked.iso").string()), quelvara_testing::shell_quote((dir / "out").string()));
        auto result = quelvara_testing::run(cmd);
        ASSERT_EQ(result.exit_code, 0) << result.out;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        // The static pointer outlives the suite, which can be set up again in the same process
        // when tests are repeated. Clearing it avoids a dangling pointer between runs.
        s_dir = nullptr;
    }
    void SetUp() override
    {
        QUELVARA_REQUIRE_TOOL("genisoimage");
        QUELVARA_REQUIRE_TOOL("python3");
    }

    // An empty name yields the folder itself, which is how tests pass the whole output folder to a
    // shell command or a folder source.
    static fs::path out(std::string const& name) { return *s_dir / "out" / name; }
    static inline TempDir* s_dir = nullptr;
};

// The converter is checked by bchunk: every layout it can read gives the
// cooked image back. bchunk cannot read 2336-byte or 2048-byte-with-header
// files, so those two are checked against the layouts bchunk vouched for.
TEST_F(Layouts, ConverterAgreesWithBchunk)
{
    QUELVARA_REQUIRE_TOOL("bchunk");
    auto cooked = quelvara_testing::read_file(*s_dir / "cooked.iso");
    for (auto name : { "mode1.bin", "mode2.bin", "image.mdf" }) {
        std::string base = fs::path(name).stem().string();
        std::string cue = name == std::string("image.mdf") ? "image.mdf.cue" : base + ".cue";
        auto cmd = fmt::format("cd {} && bchunk {} {} check_{} >/dev/null 2>&1", quelvara_testing::shell_quote(out("").string()), name, cue, base);
        // bchunk adds the two-digit track number and an extension to the base name it is given, so
        // track 1 of "check_mode1" is read back as check_mode101.iso.
        ASSERT_EQ(quelvara_testing::run(cmd).exit_code, 0) << cmd;
        EXPECT_TRUE(quelvara_testing::read_file(out("check_" + base + "01.iso")) == cooked) << name;
    }
    // A raw sector of 2352 bytes starts with 12 bytes of sync pattern and a 4-byte header.
    // Dropping those 16 leaves 2336 bytes per sector, which is what the 2336-byte layout stores.
    auto mode2 = quelvara_testing::read_file(out("mode2.bin"));
    ByteVec stripped;
    for (std::size_t i = 0; i < mode2.size(); i += 2352)
        stripped.insert(stripped.end(), mode2.begin() + i + 16, mode2.begin() + i + 2352);
    EXPECT_TRUE(stripped == quelvara_testing::read_file(out("form2336.img")));
    auto nrg = quelvara_testing::read_file(out("image.nrg"));
    // The size check must come first because slice does not test its range. The cooked image
    // begins 307'200 bytes in, which is 150 sectors of 2048, and the last 12 bytes of the file
    // start with the mark "NER5".
    ASSERT_GE(nrg.size(), 307'200 + cooked.size() + 12);
    EXPECT_TRUE(slice(nrg, 307'200, cooked.size()) == cooked);
    EXPECT_TRUE(slice(nrg, nrg.size() - 12, 4) == text_bytes("NER5"));
}

TEST_F(Layouts, EveryLayoutGivesTheSameFiles)
{
    auto cooked = DiscImage::open(*s_dir / "cooked.iso");
    ASSERT_TRUE(cooked);
    auto tree = *s_dir / "tree";
    std::vector<std::string> paths;
    for (auto const& e : fs::recursive_directory_iterator(tree)) {
        auto rel = fs::relative(e.path(), tree).string();
        // d1/.../d8/f.txt has eight slashes and stays; g.txt in d9 has nine and is left out
        // because the index does not reach it. That leaves 95 paths: four at the top, 90 in "many"
        // and f.txt.
        if (e.is_regular_file() && std::count(rel.begin(), rel.end(), '/') < 9)
            paths.push_back(rel);
    }
    ASSERT_GT(paths.size(), 90u);
    for (LayoutFile lf : std::initializer_list<LayoutFile> {
             { "mode1.bin", 1 }, { "mode2.bin", 2 }, { "form2336.img", 3 }, { "image.nrg", 4 }, { "image.mdf", 5 } }) {
        SCOPED_TRACE(lf.file);
        auto image = DiscImage::open(out(lf.file));
        ASSERT_TRUE(image);
        EXPECT_EQ((*image)->layout(), kSectorLayouts[lf.layout]);
        EXPECT_TRUE((*image)->joliet());
        EXPECT_EQ((*image)->list("many"), (*cooked)->list("many"));
        // The paths keep the spelling of the source tree. That works because the image was made
        // with Joliet, which preserves the long names, and because lookups ignore letter case.
        for (auto const& path : paths) {
            auto bytes = (*image)->read(path);
            ASSERT_TRUE(bytes) << path;
            EXPECT_TRUE(*bytes == quelvara_testing::read_file(tree / path)) << path;
        }
    }
}

TEST_F(Layouts, ImagesInsideAnotherSourceReadAsFromTheirFile)
{
    // Each layout's image, held by a folder source and by files in memory
    // (under another letter case), opens as its file does.
    auto folder = std::make_shared<StdDir>(out(""));
    auto memory = std::make_shared<MemFiles>();
    // cooked.iso lies beside the "out" folder while the converted images lie inside it, hence the
    // choice of path. They are stored under "Images/" and opened below as "images/".
    for (auto file : { "cooked.iso", "mode2.bin", "image.nrg" })
        memory->insert(fmt::format("Images/{}", file), quelvara_testing::read_file(file == std::string("cooked.iso") ? *s_dir / file : out(file)));
    // Both pointers refer to the same object, so a file inserted through memory later on is
    // visible to opens that go through shared_memory.
    SharedSource shared_memory = memory;
    auto from_file = DiscImage::open(*s_dir / "cooked.iso");
    ASSERT_TRUE(from_file);
    auto original = quelvara_testing::read_file(*s_dir / "tree" / "Big File.bin");
    struct Case {
        SharedSource source;
        char const* path;
        std::size_t layout;
    };
    for (auto const& c : { Case { folder, "MODE1.BIN", 1 }, Case { folder, "image.mdf", 5 }, Case { shared_memory, "images/COOKED.ISO", 0 },
             Case { shared_memory, "images/mode2.bin", 2 }, Case { shared_memory, "images/image.nrg", 4 } }) {
        SCOPED_TRACE(c.path);
        auto image = DiscImage::open(c.source, c.path);
        ASSERT_TRUE(image);
        EXPECT_EQ((*image)->layout(), kSectorLayouts[c.layout]);
        EXPECT_EQ((*image)->path(), fs::path(c.path));
        EXPECT_EQ((*image)->list("many"), (*from_file)->list("many"));
        auto bytes = (*image)->read("big file.bin");
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(*bytes == original);
        // Sectors hold 2048 bytes of file data, so this takes the last 8 bytes of the first sector
        // and the first 8 of the second. In the raw layouts those pieces are not adjacent in the
        // image file.
        auto range = (*image)->read_at("big file.bin", 2040, 16);
        ASSERT_TRUE(range);
        EXPECT_TRUE(*range == slice(original, 2040, 16));
    }
    EXPECT_EQ(DiscImage::open(shared_memory, "images/missing.iso").error(), DiscImageError::CannotOpen);
    EXPECT_EQ(DiscImage::open(nullptr, "x.iso").error(), DiscImageError::CannotOpen);
    // 40'000 zero bytes are enough to contain sector 16 both with 2048-byte sectors (up to byte
    // 34'816) and with 2352-byte ones (up to 39'984). The open therefore fails for want of a
    // descriptor, not because the file is too short to look.
    memory->insert("short.iso", ByteVec(40'000, 0));
    EXPECT_EQ(DiscImage::open(shared_memory, "short.iso").error(), DiscImageError::NoFileSystem);
}

TEST_F(Layouts, RangesAcrossSectorsAndChunks)
{
    auto original = quelvara_testing::read_file(*s_dir / "tree" / "Big File.bin");
    std::mt19937 rng(11);
    for (auto file : { "mode1.bin", "mode2.bin", "form2336.img", "image.mdf" }) {
        SCOPED_TRACE(file);
        auto image = DiscImage::open(out(file));
        ASSERT_TRUE(image);
        auto const& disc = **image;
        // Ranges straddling a sector boundary, the 2 MiB chunk of one read,
        // and the whole file in one read.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
            { 2040, 16 }, { 0, original.size() }, { 2048 * 1024 - 5, 10 }, { 100, 2048 * 1024 + 100 }, { original.size() - 1, 1 }
        };
        for (int i = 0; i < 20; ++i) {
            // The offset is drawn first and the length is then limited to what remains after it,
            // so every range is valid. The + 1 lets a range reach the exact end of the file; a
            // length of 0 is possible too.
            std::uint64_t off = rng() % original.size();
            ranges.emplace_back(off, rng() % (original.size() - off + 1));
        }
        for (auto [off, len] : ranges) {
            auto bytes = disc.read_at("big file.bin", off, len);
            ASSERT_TRUE(bytes) << off << "+" << len;
            EXPECT_TRUE(*bytes == slice(original, off, len)) << off << "+" << len;
        }
        EXPECT_FALSE(disc.read_at("big file.bin", original.size() - 1, 2));
        EXPECT_EQ(disc.read_at("big file.bin", original.size(), 0), ByteVec {});
        // The request runs 10 bytes past the end of the file. Nothing is returned to check; the
        // call just has to cope with such a range.
        disc.read_ahead("big file.bin", 0, original.size() + 10);
    }
}

// ---------------------------------------------------------------------------
// Hand-built images

// A cooked image: the primary descriptor at sector 16, an optional Joliet
// descriptor at 17, a terminator after them, folders from sector 20 on.
class IsoBuilder {
public:
    // Everything starts as zero, and the builder relies on it: a record length of zero means that
    // the sector holds no further records, so a folder ends by itself after the last record
    // appended.
    explicit IsoBuilder(std::size_t sectors = 40)
        : m_bytes(sectors * 2048, 0)
    {
    }

    void descriptor(std::size_t sector, std::uint8_t type, std::uint32_t root, std::uint32_t root_size, char joliet_level = 0)
    {
        // The sector must lie inside the buffer. Type, "CD001" and version 1 identify the
        // descriptor, and an escape sequence of '%', '/' and the level character at offset 88
        // marks it as Joliet.
        auto* d = &m_bytes[sector * 2048];
        d[0] = type;
        std::copy_n("CD001", 5, d + 1);
        d[6] = 1;
        if (joliet_level) {
            d[88] = '%';
            d[89] = '/';
            d[90] = static_cast<std::uint8_t>(joliet_level);
        }
        // The root folder's own directory record is embedded at offset 156, with its start sector
        // at +2 and its length at +10. ISO 9660 stores both numbers in two byte orders; just the
        // little-endian copies are filled in here.
        put32(d + 156 + 2, root);
        put32(d + 156 + 10, root_size);
    }
    void primary(std::uint32_t root, std::uint32_t root_size) { descriptor(16, 1, root, root_size); }
    void terminator(std::size_t sector) { descriptor(sector, 255, 0, 0); }

    // Appends one directory record to the folder at `sector`.
    void record(std::uint32_t sector, ByteVec const& name, std::uint32_t location, std::uint32_t size, bool folder)
    {
        auto& used = m_used[sector];
        // A record is 33 fixed bytes plus the name, padded to an even length. "GOOD.TXT;1" has 10
        // characters and needs a pad byte, giving 44; "A.TXT;1" has 7 and gives 40 without one.
        std::size_t length = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
        // Records may not straddle sectors, so one that does not fit moves to the next: with 2030
        // bytes used, a 40-byte record starts at 2048. A folder that grows this way runs on into
        // the following sector of the image.
        if (used % 2048 + length > 2048)
            used = (used / 2048 + 1) * 2048;
        auto* r = &m_bytes[sector * 2048 + used];
        r[0] = static_cast<std::uint8_t>(length);
        put32(r + 2, location);
        put32(r + 10, size);
        // Bit 1 of the flags byte marks a folder. The name length at offset 32 is written
        // separately from the record length, which lets tests make the two disagree.
        r[25] = folder ? 2 : 0;
        r[32] = static_cast<std::uint8_t>(name.size());
        std::copy(name.begin(), name.end(), r + 33);
        used += length;
    }
    void record(std::uint32_t sector, std::string_view name, std::uint32_t location, std::uint32_t size, bool folder)
    {
        record(sector, text_bytes(name), location, size, folder);
    }
    // Leaves bytes of the folder for records written by hand.
    void pad(std::uint32_t sector, std::size_t n) { m_used[sector] += n; }
    // The "." and ".." records every folder starts with.
    void dots(std::uint32_t sector, std::uint32_t parent)
    {
        // The one-byte names 0 and 1 are how the format spells "." and "..". Each record takes 34
        // bytes, so the next one in the folder starts at offset 68.
        record(sector, ByteVec { 0 }, sector, 2048, true);
        record(sector, ByteVec { 1 }, parent, 2048, true);
    }
    // Copies the text without a terminator and without touching any record, so the size in the
    // file's record has to be given to match. The text must fit between the sector's start and the
    // end of the buffer.
    void data(std::uint32_t sector, std::string_view text) { std::copy(text.begin(), text.end(), &m_bytes[sector * 2048]); }
    ByteVec& bytes() { return m_bytes; }

    fs::path write(fs::path const& path) const
    {
        quelvara_testing::write_file(path, m_bytes);
        return path;
    }

    // Joliet names are big-endian, high byte first. The units are copied as they come without
    // checking surrogate pairs, which lets a test write a lone surrogate.
    static ByteVec utf16be(std::u16string_view s)
    {
        ByteVec out;
        for (char16_t c : s) {
            out.push_back(static_cast<std::uint8_t>(c >> 8));
            out.push_back(static_cast<std::uint8_t>(c));
        }
        return out;
    }

private:
    static void put32(std::uint8_t* p, std::uint32_t v)
    {
        // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    ByteVec m_bytes;
    // Bytes already taken in each folder, keyed by its first sector. This is independent of the
    // folder size written in descriptors or parent records, so the two can be set to differ on
    // purpose.
    std::map<std::uint32_t, std::size_t> m_used;
};

// An image whose primary descriptor (sector 16) names a one-sector root
// folder at sector 20, with the terminator at sector 17.
IsoBuilder plain_image()
{
    IsoBuilder b;
    b.primary(20, 2048);
    b.terminator(17);
    return b;
}

TEST(DiscImageHostile, NotAnImage)
{
    TempDir dir;
    EXPECT_EQ(DiscImage::open(dir / "missing.iso").error(), DiscImageError::CannotOpen);
    // A folder counts as something that cannot be opened, whereas an empty regular file opens and
    // then turns out to hold no file system.
    EXPECT_EQ(DiscImage::open(dir.path()).error(), DiscImageError::CannotOpen);
    quelvara_testing::write_file(dir / "empty.iso", "");
    EXPECT_EQ(DiscImage::open(dir / "empty.iso").error(), DiscImageError::NoFileSystem);
    IsoBuilder b(17);
    b.primary(20, 2048);
    // Truncated in the middle of the primary descriptor.
    b.bytes().resize(16 * 2048 + 100);
    EXPECT_EQ(DiscImage::open(b.write(dir / "cut.iso")).error(), DiscImageError::NoFileSystem);
    EXPECT_FALSE(message(DiscImageError::NoFileSystem).empty());
}

TEST(DiscImageHostile, SpecialFilesWithImageNames)
{
    // A FIFO without a writer named like an image would block a plain open
    // for ever; it is refused at once, alone or among the images of a folder.
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "a.iso").c_str(), 0600), 0);
    EXPECT_EQ(DiscImage::open(dir / "a.iso").error(), DiscImageError::CannotOpen);
    EXPECT_EQ(DiscImage::open("/dev/null").error(), DiscImageError::CannotOpen);
    EXPECT_EQ(DiscSet::open_folder(dir.path()).error(), DiscImageError::NoImages);
    // The FIFO stays in the folder. The second open_folder call has to pass over it and still find
    // b.iso, so the set ends up with one image.
    auto b = plain_image();
    b.record(20, "F.TXT;1", 30, 1, false);
    b.data(30, "f");
    b.write(dir / "b.iso");
    auto set = DiscSet::open_folder(dir.path());
    ASSERT_TRUE(set);
    EXPECT_EQ((*set)->images().size(), 1u);
    EXPECT_EQ((*set)->read("f.txt"), text_bytes("f"));
}

TEST(DiscImageHostile, TruncatedTreeOpensEmpty)
{
    TempDir dir;
    auto b = plain_image();
    b.dots(20, 20);
    b.record(20, "A.TXT;1", 30, 5, false);
    // The root claims 2048 bytes and 100 remain. The dot records end at 68, so the 40-byte record
    // of A.TXT is cut, and the folder comes out empty while the intact descriptor still lets the
    // image open.
    b.bytes().resize(20 * 2048 + 100);
    auto image = DiscImage::open(b.write(dir / "cut.iso"));
    ASSERT_TRUE(image);
    EXPECT_THAT((*image)->list(""), IsEmpty());
}

TEST(DiscImageHostile, FoldersPointingBackAtTheirParents)
{
    TempDir dir;
    auto b = plain_image();
    b.dots(20, 20);
    // LOOP names the root's own sector, UP leads from SUB back to the root and SELF to SUB itself.
    // Following any of them without remembering visited sectors would go round until the depth
    // limit.
    b.record(20, "LOOP", 20, 2048, true);
    b.record(20, "SUB", 21, 2048, true);
    b.dots(21, 20);
    b.record(21, "UP", 20, 2048, true);
    b.record(21, "SELF", 21, 2048, true);
    b.record(21, "F.TXT;1", 30, 3, false);
    b.data(30, "abc");
    auto image = DiscImage::open(b.write(dir / "loop.iso"));
    ASSERT_TRUE(image);
    auto const& disc = **image;
    // The folders are entered in the index under their names, but a sector already walked is not
    // walked again. "loop" therefore exists and is empty, while "sub" still lists its own three
    // entries.
    EXPECT_TRUE(disc.has_dir("loop"));
    EXPECT_TRUE(disc.has_dir("sub/up"));
    EXPECT_TRUE(disc.has_dir("sub/self"));
    EXPECT_THAT(disc.list("loop"), IsEmpty());
    EXPECT_THAT(disc.list("sub"), ElementsAre("f.txt", "self", "up"));
    EXPECT_EQ(disc.read("sub/f.txt"), text_bytes("abc"));
}

TEST(DiscImageHostile, SharedFoldersDoNotMultiplyTheWalk)
{
    // Eight folders of sixteen records each, all pointing at the next folder:
    // walked naively, that is 16^8 visits.
    TempDir dir;
    auto b = plain_image();
    for (std::uint32_t s = 20; s < 29; ++s) {
        for (int i = 0; i < 16; ++i)
            b.record(s, fmt::format("D{}", i), s + 1, 2048, true);
    }
    auto image = DiscImage::open(b.write(dir / "fan.iso"));
    ASSERT_TRUE(image);
    // Sector 21 is walked once, for d0, the first record that leads to it. d1 points at the same
    // sector, so it is known as a folder but has no contents of its own.
    EXPECT_EQ((*image)->list("").size(), 16u);
    EXPECT_EQ((*image)->list("d0").size(), 16u);
    EXPECT_THAT((*image)->list("d1"), IsEmpty());
}

TEST(DiscImageHostile, ExtentsOutsideTheImage)
{
    TempDir dir;
    auto b = plain_image();
    b.dots(20, 20);
    // The image has 40 sectors. FAR.BIN would start near byte 8.8 * 10^12, an offset that does not
    // fit in 32 bits, so its position has to be computed in a wider type for the range check to
    // hold.
    b.record(20, "FAR.BIN;1", 0xFFFFFFF0u, 100, false);
    b.record(20, "HUGE.BIN;1", 30, 0xFFFFFFFFu, false);
    // Sector 39 is the last one, so 2048 of the 4096 bytes exist. Below, reading the whole file
    // fails while a range that stays within the first sector succeeds.
    b.record(20, "TAIL.BIN;1", 39, 4096, false);
    b.record(20, "GONE", 5000, 2048, true);
    b.record(20, "BIGDIR", 21, 0xFFFFFFFFu, true);
    b.record(21, "IN.TXT;1", 30, 2, false);
    auto image = DiscImage::open(b.write(dir / "far.iso"));
    ASSERT_TRUE(image);
    auto const& disc = **image;
    // Sizes come straight from the records, so they are reported even where the data does not
    // exist. The range is checked against the image when bytes are asked for.
    EXPECT_EQ(disc.size("far.bin"), 100u);
    EXPECT_FALSE(disc.read("far.bin"));
    EXPECT_EQ(disc.size("huge.bin"), 0xFFFFFFFFu);
    EXPECT_FALSE(disc.read("huge.bin"));
    EXPECT_EQ(disc.read_at("huge.bin", 0, 4), ByteVec(4, 0));
    EXPECT_FALSE(disc.read("tail.bin"));
    EXPECT_EQ(disc.read_at("tail.bin", 0, 2048), ByteVec(2048, 0));
    EXPECT_TRUE(disc.has_dir("gone"));
    EXPECT_THAT(disc.list("gone"), IsEmpty());
    // A folder longer than the image is skipped as a whole.
    EXPECT_THAT(disc.list("bigdir"), IsEmpty());
}

TEST(DiscImageHostile, AnImageCutShortOpensButSaysSo)
{
    TempDir dir;
    auto b = plain_image();
    b.dots(20, 20);
    b.record(20, "A.TXT;1", 30, 3000, false);
    b.record(20, "EMPTY.TXT;1", 9000, 0, false); // nothing to hold
    // A.TXT ends at 30 * 2048 + 3000 = 64'440, and 32 sectors are 65'536 bytes, so nothing is
    // missing. EMPTY.TXT names sector 9000 but has no bytes, so it must not make the image count
    // as cut.
    b.bytes().resize(32 * 2048);
    auto whole = DiscImage::open(b.write(dir / "whole.iso"));
    ASSERT_TRUE(whole);
    EXPECT_FALSE((*whole)->cut_short());
    b.bytes().resize(30 * 2048 + 2999); // one byte of A.TXT missing
    auto cut = DiscImage::open(b.write(dir / "cut.iso"));
    ASSERT_TRUE(cut);
    EXPECT_TRUE((*cut)->cut_short());
    EXPECT_EQ(message(DiscImageError::Truncated),
        "The disc image is damaged: it is shorter than the files it lists, as when a copy stopped half way.");
}

TEST(DiscImageHostile, NamesNeverClimbOrSplit)
{
    TempDir dir;
    // The first round has no Joliet descriptor; the other three use the level characters '@', 'C'
    // and 'E', which must all be recognised. The same names then go through both decoders.
    for (char level : { char(0), '@', 'C', 'E' }) {
        SCOPED_TRACE(int(level));
        IsoBuilder b;
        b.primary(20, 2048);
        if (level) {
            b.descriptor(17, 2, 22, 2048, level);
            b.terminator(18);
        } else {
            b.terminator(17);
        }
        // Gives the name in the encoding of the tree under test: UTF-16 for Joliet, one byte per
        // character otherwise. The narrowing is lossless because the names used here are ASCII.
        auto name = [&](std::u16string_view s) { return level ? IsoBuilder::utf16be(s) : text_bytes(std::string(s.begin(), s.end())); };
        // In the Joliet rounds the primary root at sector 20 stays empty, so the expected name can
        // come only from the tree at sector 22.
        std::uint32_t root = level ? 22 : 20;
        b.dots(root, root);
        // Some of these are bad as written, with separators or nothing at all. Others become empty
        // through the name rule: "...;1" loses its version and then every dot.
        for (auto bad : { u"..", u".", u"...;1", u"../../etc/passwd", u"a/b", u"..\\x", u"" })
            b.record(root, name(bad), 30, 3, false);
        b.record(root, name(u".."), 23, 2048, true);
        b.record(root, name(u"x/y"), 23, 2048, true);
        // Leading dots alone are no reason to refuse a name: this one keeps them, loses its
        // version and is listed as "..ok".
        b.record(root, name(u"..OK;1"), 30, 3, false);
        b.data(30, "abc");
        auto image = DiscImage::open(b.write(dir / "names.iso"));
        ASSERT_TRUE(image);
        EXPECT_EQ((*image)->joliet(), level != 0);
        EXPECT_THAT((*image)->list(""), ElementsAre("..ok"));
        EXPECT_FALSE((*image)->has_dir("x"));
        EXPECT_FALSE((*image)->has_file("a/b"));
        EXPECT_FALSE((*image)->has_file("etc/passwd"));
    }
}

TEST(DiscImageHostile, DamagedRecords)
{
    TempDir dir;
    auto b = plain_image();
    b.record(20, "GOOD.TXT;1", 30, 1, false); // 44 bytes
    auto& bytes = b.bytes();
    // A record of 20 bytes, then one whose name runs past its 40 bytes.
    bytes[20 * 2048 + 44] = 20;
    bytes[20 * 2048 + 64] = 40;
    bytes[20 * 2048 + 64 + 32] = 30;
    // The two bad records cover 20 + 40 = 60 bytes, so LATE.TXT begins at 104. A reader that steps
    // over each bad record by its length byte arrives exactly there.
    b.pad(20, 60);
    b.record(20, "LATE.TXT;1", 30, 1, false);
    auto image = DiscImage::open(b.write(dir / "damaged.iso"));
    ASSERT_TRUE(image);
    EXPECT_THAT((*image)->list(""), ElementsAre("good.txt", "late.txt"));
}

TEST(DiscImageHostile, RecordRunningPastTheFolderEndsIt)
{
    TempDir dir;
    IsoBuilder b;
    b.primary(20, 100);
    b.terminator(17);
    // The three records end at bytes 38, 76 and 116 of the folder. The third is complete in the
    // image, but the root's length of 100 decides how much of it belongs to the folder.
    b.record(20, "ONE;1", 30, 1, false);
    b.record(20, "TWO;1", 30, 1, false);
    b.record(20, "THREE;1", 30, 1, false);
    auto image = DiscImage::open(b.write(dir / "short.iso"));
    ASSERT_TRUE(image);
    // Records are 40 bytes: two fit into the 100 bytes, the third passes it.
    EXPECT_THAT((*image)->list(""), ElementsAre("one", "two"));
}

TEST(DiscImageHostile, ShortRecordAtTheEndOfAFolder)
{
    // The root's data is 44 bytes of a good record and then a record whose
    // length byte says 10: its name-length byte (offset 32) lies past the end
    // of the folder's data and must not be read. Each case puts the short
    // record at the very end of the bytes read for the folder.
    for (std::uint8_t short_length : { 1, 10, 32, 33 }) {
        SCOPED_TRACE(int(short_length));
        TempDir dir;
        IsoBuilder b;
        // The root's length ends exactly where the short record ends. For 1, 10 and 32 the
        // name-length byte at offset 32 is outside the folder; for 33 it is the last byte inside
        // and the name itself would lie outside.
        b.primary(20, 44 + short_length);
        b.terminator(17);
        b.record(20, "GOOD.TXT;1", 30, 1, false); // 44 bytes
        auto& bytes = b.bytes();
        bytes[20 * 2048 + 44] = short_length;
        // What an unchecked read would take for the name length and name.
        std::fill_n(&bytes[20 * 2048 + 45], 2048 - 45, std::uint8_t('X'));
        b.data(30, "g");
        auto image = DiscImage::open(b.write(dir / "short_record.iso"));
        ASSERT_TRUE(image);
        EXPECT_THAT((*image)->list(""), ElementsAre("good.txt"));
        EXPECT_EQ((*image)->read("good.txt"), text_bytes("g"));
    }
}

// Random damage to the descriptors and folders of a small image: every
// damaged image opens or is refused, and every file it lists reads or fails,
// without a crash, a hang or a large allocation.
TEST(DiscImageHostile, RandomlyDamagedImages)
{
    TempDir dir;
    IsoBuilder b;
    b.primary(20, 2048);
    b.descriptor(17, 2, 24, 4096, 'E');
    b.terminator(18);
    b.dots(20, 20);
    b.record(20, "SUB", 21, 2048, true);
    b.record(20, "A.TXT;1", 30, 100, false);
    b.dots(21, 20);
    b.record(21, "B.TXT;1", 31, 3000, false);
    b.record(24, IsoBuilder::utf16be(u"Folder"), 25, 2048, true);
    b.record(24, IsoBuilder::utf16be(u"file.txt"), 30, 100, false);
    b.record(25, IsoBuilder::utf16be(u"inner.txt"), 31, 3000, false);
    // The fixed seed repeats the same 300 images on each run, so a failure can be reproduced. Each
    // round damages a fresh copy, so damage does not add up between rounds.
    std::mt19937 rng(2026);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        auto damaged = b.bytes();
        int flips = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < flips; ++i) {
            // Sectors 16 to 25 take in the descriptors and the folders of both trees. One hit in
            // three, on average, lands at offsets 150 to 189, around the root record at 156, where
            // damage changes the root's place and length; the rest fall in the first 256 bytes.
            std::size_t sector = 16 + rng() % 10;
            std::size_t at = sector * 2048 + (rng() % 3 == 0 ? 150 + rng() % 40 : rng() % 256);
            damaged[at] = static_cast<std::uint8_t>(rng());
        }
        auto path = dir / "damaged.iso";
        quelvara_testing::write_file(path, damaged);
        auto image = DiscImage::open(path);
        // Being refused is a valid outcome for a damaged image, so it is not counted as a failure.
        if (!image)
            continue;
        ++opened;
        // Walks the tree with a stack of folder keys, beginning at the root. The limit of 1000
        // folders bounds the work of a round even if damage makes the index large.
        std::vector<std::string> pending { "" };
        for (std::size_t walked = 0; !pending.empty() && walked < 1000; ++walked) {
            auto folder = pending.back();
            pending.pop_back();
            for (auto const& name : (*image)->list(folder)) {
                auto path_in_image = folder.empty() ? name : folder + "/" + name;
                EXPECT_EQ(name.find('/'), std::string::npos);
                EXPECT_FALSE(name.empty());
                if ((*image)->has_dir(path_in_image))
                    pending.push_back(path_in_image);
                if (auto size = (*image)->size(path_in_image)) {
                    // A damaged size can be close to 4 GiB, so at most 65'536 bytes are requested.
                    // The read may fail, but if it succeeds it must return exactly the number
                    // asked for.
                    auto bytes = (*image)->read_at(path_in_image, 0, std::min<std::uint64_t>(*size, 65536));
                    if (bytes) {
                        EXPECT_EQ(bytes->size(), std::min<std::uint64_t>(*size, 65536));
                    }
                }
            }
        }
    }
    // If nearly all images were refused, the checks inside the loop would hardly run, so more than
    // a third of the 300 have to open.
    EXPECT_GT(opened, 100);
}

TEST(DiscImage, JolietNamesDecodeUtf16)
{
    TempDir dir;
    IsoBuilder b;
    b.primary(20, 2048);
    b.descriptor(17, 2, 22, 2048, 'E');
    b.terminator(18);
    b.record(20, "PRIMARY.TXT;1", 30, 1, false);
    // The second character beyond ASCII is stored as a surrogate pair and must come back as one
    // code point. Lowering touches ASCII alone: "TXT" becomes "txt" while the accented capital
    // stays as it is.
    b.record(22, IsoBuilder::utf16be(u"Caf\u00C9 \U0001F600.TXT;1"), 30, 1, false);
    // A surrogate without its partner has no valid UTF-8 form, so it is replaced by U+FFFD and the
    // rest of the name is kept.
    b.record(22, IsoBuilder::utf16be(u"lone\xD800.txt"), 30, 1, false);
    // Seven bytes are three whole units and a stray half, which is dropped, leaving "odd".
    b.record(22, ByteVec { 0, 'O', 0, 'd', 0, 'd', 0 }, 30, 1, false);
    auto image = DiscImage::open(b.write(dir / "joliet.iso"));
    ASSERT_TRUE(image);
    EXPECT_THAT((*image)->list(""), ElementsAre("caf\u00C9 \U0001F600.txt", "lone\uFFFD.txt", "odd"));
    EXPECT_FALSE((*image)->has_file("primary.txt"));
}

TEST(DiscImage, FirstMatchingLayoutWins)
{
    TempDir dir;
    auto b = plain_image();
    b.record(20, "A;1", 30, 1, false);
    // A descriptor where raw Mode 1 would look for one, inside sector 18.
    auto& bytes = b.bytes();
    // With 2352-byte sectors the descriptor's data would start at 16 * 2352 + 16 = 37'648. Both
    // places now look like a primary descriptor, and the 2048-byte layout, first in
    // kSectorLayouts, has to be chosen.
    bytes[37'648] = 1;
    std::copy_n("CD001", 5, &bytes[37'649]);
    auto image = DiscImage::open(b.write(dir / "two.iso"));
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->layout(), kSectorLayouts[0]);
    EXPECT_THAT((*image)->list(""), ElementsAre("a"));
}

// ---------------------------------------------------------------------------
// Sets of images

fs::path small_image(fs::path const& path, std::string_view file, std::string_view text)
{
    // SHARED.TXT is in every image built here and holds that image's text, so reading it from a
    // set tells which image answered. DIR points at an empty sector and gives each image the same
    // empty folder.
    auto b = plain_image();
    b.dots(20, 20);
    b.record(20, file, 30, static_cast<std::uint32_t>(text.size()), false);
    b.record(20, "SHARED.TXT;1", 31, static_cast<std::uint32_t>(text.size()), false);
    b.record(20, "DIR", 21, 2048, true);
    b.data(30, text);
    b.data(31, text);
    return b.write(path);
}

TEST(DiscSet, FirstImageInPathOrderWins)
{
    TempDir dir;
    small_image(dir / "b.iso", "ONLY_B.TXT;1", "bbb");
    small_image(dir / "A.ISO", "ONLY_A.TXT;1", "aaa");
    // This is a valid image under a name that is not an image name, whereas broken.nrg has a
    // fitting name but no file system and folder.iso is a directory. None of the three may join
    // the set or stop it from opening.
    small_image(dir / "c.txt", "ONLY_C.TXT;1", "ccc");
    quelvara_testing::write_file(dir / "broken.nrg", "not an image");
    quelvara_testing::write_file(dir / "setup.ini", "beside");
    fs::create_directory(dir / "folder.iso");
    auto set = DiscSet::open_folder(dir.path());
    ASSERT_TRUE(set);
    auto const& discs = **set;
    ASSERT_EQ(discs.images().size(), 2u);
    EXPECT_EQ(discs.images()[0]->path().filename(), "A.ISO");
    EXPECT_EQ(discs.read("shared.txt"), text_bytes("aaa"));
    // The first image does not have this file, so the lookup moves on to the next one.
    EXPECT_EQ(discs.read("only_b.txt"), text_bytes("bbb"));
    EXPECT_FALSE(discs.size("only_c.txt"));
    EXPECT_TRUE(discs.has_dir("dir"));
    EXPECT_FALSE(discs.has_dir(""));
    // The root listing merges both images: names present in each, such as "dir" and "shared.txt",
    // appear once, and the result is sorted.
    EXPECT_THAT(discs.list(""), ElementsAre("dir", "only_a.txt", "only_b.txt", "shared.txt"));
    // read_beside looks at the folder holding the images, ignoring letter case, and does not
    // search the images themselves, so shared.txt is not found this way.
    EXPECT_EQ(discs.read_beside("SETUP.INI"), text_bytes("beside"));
    EXPECT_FALSE(discs.read_beside("shared.txt"));
}

TEST(DiscSet, NoImageGivesNone)
{
    TempDir dir;
    EXPECT_EQ(DiscSet::open_folder(dir.path()).error(), DiscImageError::NoImages);
    // A file with an image name that holds no file system is passed over, so the folder gives the
    // same error as an empty one.
    quelvara_testing::write_file(dir / "bad.iso", "nothing here");
    EXPECT_EQ(DiscSet::open_folder(dir.path()).error(), DiscImageError::NoImages);
    EXPECT_FALSE(DiscSet::open_folder(dir / "missing"));
}

TEST(DiscSet, ImageNames)
{
    // What decides is the last extension, in any letter case: "g.iso.txt" fails because it ends in
    // .txt, and "iso" fails because it has no extension at all.
    for (auto [name, image] : std::initializer_list<std::pair<char const*, bool>> {
             { "a.iso", true }, { "b.BIN", true }, { "c.Img", true }, { "d.mdf", true }, { "e.NRG", true }, { "f.cue", false }, { "iso", false }, { "g.iso.txt", false } })
        EXPECT_EQ(is_disc_image_name(name), image) << name;
}

} // namespace

} // namespace disc_image_test
