// .wpa packages: the directory, its growing read window, entries that end
// at or past the file's end, and which entries serve a tile.
#include "quelvara4_data/wpa.h"

#include "quelvara_test_support/g4_world.h"

namespace wpa_test {

namespace {

using quelvara4_data::wpa::Package;
using quelvara4_data::wpa::TileSource;
using quelvara4_data::wpa::WpaError;
using Bytes = std::vector<std::uint8_t>;

void u32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A directory of entries; the file is padded to `size` bytes.
Bytes package(std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> const& entries, std::size_t size)
{
    // The version byte and the 32-bit count make 5 bytes before the first entry. Each entry then
    // takes 12 bytes plus its name, which is stored with a length and no terminator.
    Bytes b { 1 };
    u32(b, static_cast<std::uint32_t>(entries.size()));
    for (auto const& [name, offset, length] : entries) {
        u32(b, static_cast<std::uint32_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        u32(b, offset);
        u32(b, length);
    }
    // Only ever grows the file, so a size of 0 leaves the bare directory, as TileSources uses it.
    if (b.size() < size)
        b.resize(size, 0xAA);
    return b;
}

// A file source that records the length of every read.
class Recording final : public quelvara_data::FileSource {
public:
    quelvara_data::MemFiles files;
    // Mutable because read_at is const in the interface yet has to add to the list.
    mutable std::vector<std::uint64_t> reads;

    std::optional<std::uint64_t> size(std::string_view path) const override { return files.size(path); }
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        // Noted before the read is passed on, so a read that fails is counted too. Calls to size
        // are not recorded.
        reads.push_back(length);
        return files.read_at(path, offset, length);
    }
    bool has_dir(std::string_view path) const override { return files.has_dir(path); }
    std::vector<std::string> list(std::string_view dir) const override { return files.list(dir); }
};

TEST(Q4Wpa, DirectoryErrors)
{
    struct Case {
        Bytes bytes;
        WpaError::Kind kind;
        char const* text;
    };
    // The version is judged before the length: { 2, 0 } is too short for a count but still reports
    // its version. Only an empty file, which has no version byte, is reported as truncated
    // instead. The last case has a count of 1 and a name length of 9, with one byte of name
    // present.
    Case const cases[] = {
        { { 1, 0, 0 }, WpaError::Kind::Truncated, "package directory truncated" },
        { { 2, 0, 0 }, WpaError::Kind::Version, "package version 2, only 1 is read" },
        { { 2, 0 }, WpaError::Kind::Version, "package version 2, only 1 is read" },
        { {}, WpaError::Kind::Truncated, "package directory truncated" },
        { { 1, 1, 0, 0, 0, 9, 0, 0, 0, 'a' }, WpaError::Kind::Truncated, "package directory truncated" },
    };
    for (Case const& c : cases) {
        auto p = Package::parse_directory(c.bytes);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().kind, c.kind);
        EXPECT_EQ(quelvara4_data::wpa::message(p.error()), c.text);
    }
}

TEST(Q4Wpa, CountZero)
{
    auto p = Package::parse_directory(Bytes { 1, 0, 0, 0, 0 });
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->entries().empty());
    // One version byte and four count bytes.
    EXPECT_EQ(p->directory_length(), 5u);
}

TEST(Q4Wpa, WindowGrowsFromFirstReadToTheWholeFile)
{
    // 300 entries of 4-byte names take 5 + 300 * 16 = 4805 bytes.
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back(fmt::format("e{:03}", i), 9000, 10);
    Recording source;
    source.files.insert("p.wpa", package(entries, 10000));
    auto p = Package::open(source, "p.wpa");
    // The result has two layers. The outer one is empty when the file is missing; the inner one
    // holds either the package or the error found in its directory. Both must be tested before the
    // package is used.
    ASSERT_TRUE(p && *p);
    EXPECT_EQ((*p)->entries().size(), 300u);
    // The first 4096 bytes do not hold the 4805-byte directory, so a second read takes all 10000
    // bytes.
    EXPECT_EQ(source.reads, (std::vector<std::uint64_t> { 4096, 10000 }));
    // A short directory costs one small read.
    Recording small;
    // The directory is 18 bytes long, so the first window is enough even though the file has 1
    // MiB.
    small.files.insert("s.wpa", package({ { "a", 100, 5 } }, 1 << 20));
    ASSERT_TRUE(Package::open(small, "s.wpa"));
    EXPECT_EQ(small.reads, (std::vector<std::uint64_t> { 4096 }));
}

TEST(Q4Wpa, EntriesEndingAtAndPastTheEnd)
{
    quelvara_data::MemFiles files;
    // 90 + 10 is exactly the file size of 100, which is still inside.
    files.insert("at.wpa", package({ { "a", 90, 10 } }, 100));
    // 90 + 11 = 101 is one byte too far. One bad entry refuses the whole package, although the
    // entry before it is fine.
    files.insert("past.wpa", package({ { "ok", 20, 1 }, { "bad", 90, 11 } }, 100));
    auto at = Package::open(files, "at.wpa");
    ASSERT_TRUE(at && *at);
    // The source and path are passed again for the read; entry gives something to dereference, so
    // the name must exist in the directory.
    auto bytes = (*at)->read(files, "at.wpa", *(*at)->entry("a"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 10u);
    auto past = Package::open(files, "past.wpa");
    ASSERT_TRUE(past);
    ASSERT_FALSE(*past);
    EXPECT_EQ(quelvara4_data::wpa::message(past->error()), "package entry bad outside the file");
    EXPECT_FALSE(Package::open(files, "missing.wpa"));
}

TEST(Q4Wpa, TileSources)
{
    // Every offset and length is zero because resolve is given only the directory and decides by
    // names.
    auto p = Package::parse_directory(package({ { "tile.jpg", 0, 0 }, { "tile.rgb.jpg", 0, 0 }, { "tile.alpha.jpg", 0, 0 },
                                                  { "pair.rgb.jpg", 0, 0 }, { "pair.alpha.jpg", 0, 0 }, { "half.rgb.jpg", 0, 0 },
                                                  { "clip.ogv", 0, 0 }, { "clip.alpha.ogv", 0, 0 }, { "lone.ogv", 0, 0 } },
        0));
    ASSERT_TRUE(p);
    using K = TileSource::Kind;
    // The plain file wins even though tile.rgb.jpg and tile.alpha.jpg are there as well.
    EXPECT_EQ(TileSource::resolve(*p, "tile.jpg"), (TileSource { K::Single, "tile.jpg", "" }));
    // pair.jpg is not an entry itself; it is served by the two entries made by putting .rgb and
    // .alpha before the extension.
    EXPECT_EQ(TileSource::resolve(*p, "pair.jpg"), (TileSource { K::JpegPair, "pair.rgb.jpg", "pair.alpha.jpg" }));
    EXPECT_EQ(TileSource::resolve(*p, "clip.ogv"), (TileSource { K::VideoPair, "clip.ogv", "clip.alpha.ogv" }));
    // A colour half without its alpha half serves nothing.
    EXPECT_EQ(TileSource::resolve(*p, "half.jpg"), std::nullopt);
    // Names inside a package are matched with their case, unlike the folder paths in
    // GeneratedPackage.
    EXPECT_EQ(TileSource::resolve(*p, "tile.JPG"), std::nullopt);
    // A video needs its alpha partner; there is no single form for .ogv as there is for .jpg.
    EXPECT_EQ(TileSource::resolve(*p, "lone.ogv"), std::nullopt);
    EXPECT_EQ(TileSource::resolve(*p, "noext"), std::nullopt);
    EXPECT_EQ(TileSource::resolve(*p, "x.jpeg"), std::nullopt);
}

TEST(Q4Wpa, GeneratedPackage)
{
    G4_WORLD_OR_SKIP();
    quelvara_data::StdDir dir(world.folder);
    // The path is spelled here with other capitals than in the read below, so StdDir has to find
    // the file whatever the case of the path.
    auto p = Package::open(dir, "3D/harbour/quay/pc-macosx/BACKGROUND.wpa");
    ASSERT_TRUE(p && *p);
    std::vector<std::string> names;
    for (auto const& e : (*p)->entries())
        names.push_back(e.name);
    // Compared as a list, so the entries must also keep the order of the directory.
    EXPECT_EQ(names, (std::vector<std::string> { "anim.anim", "tile.jpg", "pair.rgb.jpg", "pair.alpha.jpg", "clip.ogv", "clip.alpha.ogv" }));
    auto jpg = (*p)->read(dir, "3D/Harbour/Quay/PC-MacOSX/background.wpa", *(*p)->entry("tile.jpg"));
    ASSERT_TRUE(jpg);
    // A JPEG file starts with the bytes FF D8, which shows that the entry's offset was applied
    // correctly.
    EXPECT_EQ((*jpg)[0], 0xFF);
    EXPECT_EQ((*jpg)[1], 0xD8);
}

} // namespace

} // namespace wpa_test
