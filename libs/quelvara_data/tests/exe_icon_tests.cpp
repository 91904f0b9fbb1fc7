// The executable's icon against icoutils' reading of the same resources,
// and resource directories that lie, loop or run past the image.
#include "quelvara_data/exe_icon.h"

#include "quelvara_data/exe.h"
#include "quelvara_formats/pe.h"

#include "g1_fixture.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace exe_icon_tests_file {

using namespace quelvara_data;
using quelvara_testing::run;
using quelvara_testing::shell_quote;

namespace {

namespace fs = std::filesystem;

// The reference side of each comparison: four bytes per pixel in rgba, row after row with no
// header, so the buffer means nothing without the width and height kept beside it.
struct Picture {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The icon group as wrestool extracts it, decoded by icotool and ImageMagick.
Picture oracle_icon(fs::path const& exe, fs::path const& work)
{
    Picture p;
    auto ico = work / "oracle.ico";
    auto png = work / "oracle.png";
    auto raw = work / "oracle.rgba";
    // A function that returns a value can't use ASSERT_*, so a failing tool is only recorded here
    // and the later steps still run. The size checks in expect_same_pixels then stop the
    // comparison.
    EXPECT_EQ(run("wrestool -x -t14 " + shell_quote(exe.string()) + " -o " + shell_quote(ico.string())).exit_code, 0);
    EXPECT_EQ(run("icotool -x -o " + shell_quote(png.string()) + " " + shell_quote(ico.string())).exit_code, 0);
    // The raw file written below has no header, so its dimensions have to be read from the PNG.
    auto size = run("identify -format '%w %h' " + shell_quote(png.string()));
    EXPECT_EQ(size.exit_code, 0);
    // If identify printed nothing usable, width and height keep their initial 0.
    std::sscanf(size.out.c_str(), "%u %u", &p.width, &p.height);
    // Eight bits for each of four channels: a 16×16 icon gives 16 * 16 * 4 = 1024 bytes.
    EXPECT_EQ(run("convert " + shell_quote(png.string()) + " -depth 8 rgba:" + shell_quote(raw.string())).exit_code, 0);
    p.rgba = quelvara_testing::read_file(raw);
    return p;
}

// Colours of fully transparent pixels carry no meaning: only alpha is compared there.
void expect_same_pixels(Icon const& ours, Picture const& oracle)
{
    // These must be ASSERTs: the loop indexes the oracle's pixels with offsets taken from ours, so
    // unequal buffers would be read past the end.
    ASSERT_EQ(ours.width, oracle.width);
    ASSERT_EQ(ours.height, oracle.height);
    ASSERT_EQ(ours.rgba.size(), oracle.rgba.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < ours.rgba.size(); i += 4) {
        bool same = ours.rgba[i + 3] == oracle.rgba[i + 3];
        // The range ends before the alpha byte, which was compared above. For i = 8 it covers
        // bytes 8, 9 and 10, and byte 11 is the alpha.
        if (same && ours.rgba[i + 3] != 0)
            same = std::equal(&ours.rgba[i], &ours.rgba[i + 3], &oracle.rgba[i]);
        wrong += same ? 0 : 1;
    }
    // Mismatches are counted and reported once, since a wrong 256×8 picture could otherwise print
    // 2048 failures.
    EXPECT_EQ(wrong, 0u);
}

// GoogleTest builds a new fixture for each test, so every test gets its own temporary folder and
// file names can't clash between tests.
class IconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUELVARA_REQUIRE_TOOL("wrestool");
        QUELVARA_REQUIRE_TOOL("icotool");
        QUELVARA_REQUIRE_TOOL("convert");
    }

    // A program of row 7 whose resources hold the icon made by `command`
    // (run with $OUT naming the .ico to write).
    std::vector<std::uint8_t> program_with(std::string const& command, std::string const& name)
    {
        auto ico = dir / (name + ".ico");
        // The cd lets commands use plain names such as p.png inside the temporary folder. OUT
        // needs no export because the same shell expands it in the command.
        auto r = run("cd " + shell_quote(dir.path().string()) + " && OUT=" + shell_quote(ico.string()) + " && " + command + " 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        auto image = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104", "--icon " + shell_quote(ico.string()));
        exe_path = dir / (name + ".exe");
        quelvara_testing::write_file(exe_path, image);
        return image;
    }

    quelvara_testing::TempDir dir;
    fs::path exe_path;
};

// A 16×16 picture with an opaque quarter of another colour and a
// transparent corner, for the palette and 24-bit forms.
constexpr char kPng[] = "convert -size 16x16 xc:red -fill blue -draw 'rectangle 0,0 7,7' -alpha set -region 5x4+11+12 -alpha transparent p.png";

} // namespace

TEST_F(IconTest, MatchesIcoutilsInEveryForm)
{
    // Each command must leave its icon at $OUT. The last case has the greatest width that is
    // accepted: RejectedFormsAndLyingDirectories expects 257 to be refused.
    struct Case {
        char const* name;
        std::string command;
        std::uint16_t bits;
    } const cases[] = {
        { "alpha32", "convert -size 32x32 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel \"$OUT\"", 32 },
        { "rgb24", std::string(kPng) + " && icotool -c -b 24 -o \"$OUT\" p.png", 24 },
        { "pal8", std::string(kPng) + " && icotool -c -b 8 -o \"$OUT\" p.png", 8 },
        { "pal4", std::string(kPng) + " && icotool -c -b 4 -o \"$OUT\" p.png", 4 },
        { "mono", "convert -size 16x16 xc:black -fill white -draw 'rectangle 0,0 7,3' -alpha set -region 3x3+13+13 -alpha transparent m.png && icotool -c -b 1 -o \"$OUT\" m.png", 1 },
        { "wide256", "convert -size 256x8 gradient:green-yellow w.png && icotool -c -b 32 -o \"$OUT\" w.png", 32 },
    };
    // Icons first (one shell), then the programs (one generator run).
    std::string icons = "cd " + shell_quote(dir.path().string());
    g1_fixture::Batch batch(dir.path());
    for (auto const& c : cases) {
        auto ico = (dir / (std::string(c.name) + ".ico")).string();
        // Joined with &&, the first failing command ends the chain, so the single exit code
        // checked below answers for every icon.
        icons += " && OUT=" + shell_quote(ico) + " && " + c.command;
        // The .ico does not exist yet at this point; only its path is handed over.
        batch.exe(std::string(c.name) + ".exe", "quelvara-cd-en-687104", "--icon " + shell_quote(ico));
    }
    auto made = run(icons + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    // Has to come after the shell run, because the programs embed the icons it wrote.
    batch.make();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / (std::string(c.name) + ".exe");
        auto image = quelvara_testing::read_file(path);
        auto icon = exe_icon(image);
        ASSERT_TRUE(icon);
        // The oracle reads the same file from disk. It reuses its three work file names, so the
        // cases can't run side by side in one folder.
        expect_same_pixels(*icon, oracle_icon(path, dir.path()));
        // The generated program is still the build it was made as.
        EXPECT_EQ(build_of(image)->number, 7);
    }
}

TEST_F(IconTest, TransparentMaskPixels)
{
    // A 24-bit icon has no alpha channel, so its transparency can come only from the one-bit mask
    // stored after the colours.
    auto image = program_with(std::string(kPng) + " && icotool -c -b 24 -o \"$OUT\" p.png", "mask");
    auto icon = exe_icon(image);
    ASSERT_TRUE(icon);
    // Row 12, column 11 lies in the transparent corner; row 0 column 0 is blue.
    auto px = [&](unsigned x, unsigned y) { return &icon->rgba[(y * icon->width + x) * 4]; };
    // The region 5x4+11+12 starts exactly here. The index is (12 * 16 + 11) * 4 = 812, with the
    // alpha in byte 815.
    EXPECT_EQ(px(11, 12)[3], 0);
    // Bitmaps store the bottom row first and blue before red. Unflipped rows would show red here,
    // and so would unswapped channels.
    EXPECT_EQ(px(0, 0)[0], 0);
    EXPECT_EQ(px(0, 0)[2], 255);
    EXPECT_EQ(px(0, 0)[3], 255);
    EXPECT_EQ(px(15, 0)[0], 255);
}

namespace {

// The icon's bitmap header inside the image, found through the directories.
std::uint64_t icon_data_offset(std::vector<std::uint8_t> const& image)
{
    // Every optional in this walk is dereferenced unchecked, so it may be given only an intact
    // image.
    auto p = *quelvara_formats::pe::header_offset(image);
    // From the PE signature: 4 bytes of signature, 20 of file header, 96 of PE32 optional header
    // and two 8-byte directory entries make 136, the resource table's address.
    auto root = *rva_to_offset(image, *quelvara_base::read_u32le(image, p + 136));
    auto type = *first_resource(image, root, 3);
    // The tree goes from type to name to language. The top bit of an offset marks a subdirectory
    // and is masked off; the rest counts from the root, not from the current directory.
    auto name = *first_resource(image, root + (type.offset & 0x7fffffff));
    auto lang = *first_resource(image, root + (name.offset & 0x7fffffff));
    // The language entry leads to a data entry whose first field is an image address, unlike the
    // root-relative offsets above, so it needs converting.
    return *rva_to_offset(image, *quelvara_base::read_u32le(image, root + lang.offset));
}

std::uint64_t resource_root(std::vector<std::uint8_t> const& image)
{
    auto p = *quelvara_formats::pe::header_offset(image);
    return *rva_to_offset(image, *quelvara_base::read_u32le(image, p + 136));
}

// Writes little-endian without a bounds check: 257 becomes 01 01 00 00. The caller must keep all
// four bytes inside the image.
void put_u32(std::vector<std::uint8_t>& image, std::uint64_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u16(std::vector<std::uint8_t>& image, std::uint64_t at, std::uint16_t v)
{
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

TEST_F(IconTest, RejectedFormsAndLyingDirectories)
{
    auto good = program_with(std::string(kPng) + " && icotool -c -b 8 -o \"$OUT\" p.png", "base");
    // The unchanged program must give an icon, or the refusals below would prove nothing.
    ASSERT_TRUE(exe_icon(good));
    // These offsets hold for every copy because the changes overwrite bytes in place and never
    // resize the image.
    auto const p = *quelvara_formats::pe::header_offset(good);
    auto const root = resource_root(good);
    auto const data = icon_data_offset(good);
    struct Case {
        char const* what;
        std::function<void(std::vector<std::uint8_t>&)> change;
    };
    // In the bitmap header, width is at 4, height at 8, bit depth at 14 and palette count at 32;
    // the full header is 40 bytes, so 39 is one short. In a directory, the two entry counts are at
    // 12 and 14 and the first entry at 16, its offset field 4 bytes on. An offset of 0x80000000 is
    // a subdirectory at 0, the root itself. Two counts of 0xFFFF claim 131070 entries of 8 bytes,
    // more than the whole image.
    Case const cases[] = {
        { "16-bit colour", [&](auto& i) { put_u16(i, data + 14, 16); } },
        { "257 pixels wide", [&](auto& i) { put_u32(i, data + 4, 257); } },
        { "zero wide", [&](auto& i) { put_u32(i, data + 4, 0); } },
        { "negative height", [&](auto& i) { put_u32(i, data + 8, 0xFFFFFFF0u); } },
        { "huge height", [&](auto& i) { put_u32(i, data + 8, 0x7FFFFFFEu); } },
        { "huge palette", [&](auto& i) { put_u32(i, data + 32, 0x40000000u); } },
        { "short header", [&](auto& i) { put_u32(i, data, 39); } },
        { "PE32+ magic", [&](auto& i) { put_u16(i, p + 24, 0x20B); } },
        { "no resource table", [&](auto& i) { put_u32(i, p + 136, 0); } },
        { "resource table in no section", [&](auto& i) { put_u32(i, p + 136, 0x7FFFFFF0u); } },
        { "section table past the end", [&](auto& i) { put_u16(i, p + 6, 0xFFFF); put_u16(i, p + 20, 0xFFF0); } },
        { "directory pointing at itself", [&](auto& i) { put_u32(i, root + 16 + 4, 0x80000000u); } },
        { "entry counts past the end", [&](auto& i) { put_u16(i, root + 12, 0xFFFF); put_u16(i, root + 14, 0xFFFF); put_u32(i, p + 136, *quelvara_base::read_u32le(i, p + 136) + 0); } },
        { "data size past the end", [&](auto& i) {
             auto type = *first_resource(i, root, 3);
             auto name = *first_resource(i, root + (type.offset & 0x7fffffff));
             auto lang = *first_resource(i, root + (name.offset & 0x7fffffff));
             // The size is the data entry's second field. Added in 32 bits to an offset of 0x100
             // or more, this value wraps round to a small number.
             put_u32(i, root + lang.offset + 4, 0xFFFFFF00u);
         } },
        { "data entry as a directory", [&](auto& i) {
             auto type = *first_resource(i, root, 3);
             auto name = *first_resource(i, root + (type.offset & 0x7fffffff));
             auto lang_dir = root + (name.offset & 0x7fffffff);
             // Only the top bit changes, so the leaf claims to be one more directory level at the
             // same place.
             put_u32(i, lang_dir + 16 + 4, 0x80000000u | *quelvara_base::read_u32le(i, lang_dir + 16 + 4));
         } },
        { "no icon type", [&](auto& i) { put_u32(i, root + 16, 4); } },
    };
    for (auto const& c : cases) {
        // A new copy each time, so that each refusal comes from one change alone.
        auto image = good;
        c.change(image);
        EXPECT_FALSE(exe_icon(image)) << c.what;
    }
    // A program cut anywhere before the icon's data ends gives none.
    for (std::size_t keep : { std::size_t(0), std::size_t(64), std::size_t(200), std::size_t(0x400), std::size_t(root + 20), std::size_t(data + 20) }) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::min(keep, good.size()));
        EXPECT_FALSE(exe_icon(cut)) << keep;
    }
}

// A plain TEST, since without an icon none of the tools that IconTest asks for are needed.
TEST(Icon, NoResourcesNoIcon)
{
    quelvara_testing::TempDir dir;
    auto image = g1_fixture::exe(dir.path(), "quelvara-cd-en-687104");
    EXPECT_FALSE(exe_icon(image));
}

} // namespace exe_icon_tests_file
