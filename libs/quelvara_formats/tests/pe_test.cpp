// The PE header and section walk over generated programs: time stamps,
// reads at virtual addresses, and which error each damaged header gives.
#include "quelvara_formats/build_id.h"
#include "quelvara_formats/pe.h"

#include "quelvara_test_support/pe_programs.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace pe_test {

namespace {

using namespace quelvara_formats;
using pe::PeError;
using Vec = std::vector<std::uint8_t>;

// A build table row as the game libraries write them.
struct Row {
    md5::Md5 md5;
    std::uint64_t exe_size;
    std::uint32_t pe_timestamp;
    int id;
};


TEST(Pe, HeaderAndTimestamp)
{
    auto bytes = pe_programs::build({ .size = 4096, .timestamp = 0x38328ed1 });
    EXPECT_EQ(pe::header_offset(bytes), 0x80u);
    EXPECT_EQ(pe::timestamp(bytes), 0x38328ed1u);
    EXPECT_EQ(pe::image_base(bytes), 0x400000u);
    auto section = pe::section_of(bytes, 0x1000);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->virtual_address, 0x1000u);
    EXPECT_EQ(section->raw_offset, 0x200u);
    EXPECT_EQ(pe::file_offset(bytes, 0x1010), 0x210u);
}

TEST(Pe, DamagedHeadersSayWhy)
{
    Vec header(128, 0);
    header[0] = 'M';
    header[1] = 'Z';
    header[60] = 0xF0; // the PE header would lie past the end
    struct Case {
        char const* what;
        Vec image;
        PeError error;
    };
    auto with = [&](auto change) {
        Vec copy = header;
        copy[60] = 0x40;
        std::copy_n("PE\0\0", 4, copy.begin() + 0x40);
        change(copy);
        return copy;
    };
    Case const cases[] = {
        { "empty", {}, PeError::NotPe },
        { "63 bytes", Vec(63, 'M'), PeError::NotPe },
        { "PE header past the end", header, PeError::NotPe },
        { "no MZ", with([](Vec& i) { i[0] = 'X'; }), PeError::NotPe },
        // A header offset of 0xFFFFFFFF must not wrap around.
        { "offset 0xFFFFFFFF", with([](Vec& i) { i[60] = i[61] = i[62] = i[63] = 0xFF; }), PeError::NotPe },
        { "no PE signature", with([](Vec& i) { i[0x42] = 'x'; }), PeError::NotPe },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(pe::timestamp(c.image).error(), c.error) << c.what;
        EXPECT_EQ(pe::bytes_at(c.image, 0x400000, 1).error(), c.error) << c.what;
        EXPECT_EQ(build_id::identify(c.image, std::span<const Row> {}).error().kind, build_id::BuildError::NotPe) << c.what;
    }
    auto good = with([](Vec&) {});
    EXPECT_EQ(pe::timestamp(good), 0u);
    // 128 bytes hold the COFF header but not the image base at 0x40 + 52.
    good.resize(0x40 + 52);
    EXPECT_EQ(pe::image_base(good).error(), PeError::Truncated);
    EXPECT_EQ(pe::message(PeError::NotPe), "PE: not a Windows executable");
}

TEST(Pe, SectionTablePastTheImage)
{
    Vec image(0x40 + 24 + 40, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[60] = 0x40;
    std::copy_n("PE\0\0", 4, image.begin() + 0x40);
    image[0x40 + 6] = 0xFF; // 255 sections
    image[0x40 + 52 + 2] = 0x40; // image base 0x400000
    image.resize(0x40 + 56 + 10);
    EXPECT_EQ(pe::bytes_at(image, 0x400000, 1).error(), PeError::Truncated);
    EXPECT_EQ(pe::section_of(image, 0).error(), PeError::Truncated);
}

TEST(Pe, BytesAtVirtualAddresses)
{
    auto bytes = pe_programs::build({ .size = 8192,
        .puts = { { 0x1000, { 1, 2, 3, 4, 5 } }, { 0x13fc, { 0xa1, 0xa2, 0xa3, 0xa4 } } },
        .image_base = 0x500000,
        .raw_size = 0x400 });
    EXPECT_EQ(pe::bytes_at(bytes, 0x501000, 5), (Vec { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(pe::bytes_at(bytes, 0x5013fc, 4), (Vec { 0xa1, 0xa2, 0xa3, 0xa4 }));
    EXPECT_EQ(pe::bytes_at(bytes, 0x501000, 0), Vec {});
    // Past the section's raw data, though the file goes on.
    EXPECT_EQ(pe::bytes_at(bytes, 0x5013fc, 5).error(), PeError::PastSection);
    // Below the image base, and in no section.
    EXPECT_EQ(pe::bytes_at(bytes, 0x4ffff0, 4).error(), PeError::NotMapped);
    EXPECT_EQ(pe::bytes_at(bytes, 0x500010, 4).error(), PeError::NotMapped);
    EXPECT_EQ(pe::bytes_at(bytes, 0x510000, 4).error(), PeError::NotMapped);
    // A section whose raw bytes run past the file.
    bytes.resize(0x300);
    EXPECT_EQ(pe::bytes_at(bytes, 0x501200, 4).error(), PeError::PastSection);
}

// Random damage to a program's headers and section table: every read gives
// a value or an error, never a crash or a read past the image.
TEST(Pe, RandomlyDamagedHeaders)
{
    auto program = pe_programs::build({ .size = 4096, .puts = { { 0x1000, { 1, 2, 3, 4 } } } });
    std::mt19937 rng(7);
    int found = 0;
    for (int round = 0; round < 2000; ++round) {
        auto damaged = program;
        int flips = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < flips; ++i)
            damaged[rng() % 0x1A0] = static_cast<std::uint8_t>(rng());
        if (rng() % 4 == 0)
            damaged.resize(rng() % damaged.size());
        (void)pe::timestamp(damaged);
        for (std::uint32_t address : { 0x401000u, 0x400000u, 0xFFFFFFF0u, static_cast<std::uint32_t>(rng()) }) {
            auto bytes = pe::bytes_at(damaged, address, rng() % 64);
            if (bytes)
                ++found;
        }
    }
    EXPECT_GT(found, 0);
}

// ---------------------------------------------------------------------------
// Digests

TEST(Md5, DigestAndHex)
{
    EXPECT_EQ(md5::hex(md5::digest(Vec {})), "d41d8cd98f00b204e9800998ecf8427e");
    std::string_view abc = "abc";
    EXPECT_EQ(md5::hex(md5::digest(Vec(abc.begin(), abc.end()))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5::from_hex("900150983CD24FB0D6963F7D28E17F72"), md5::digest(Vec(abc.begin(), abc.end())));
    for (std::string_view bad : { "", "900150983cd24fb0d6963f7d28e17f7", "900150983cd24fb0d6963f7d28e17f7g", "900150983cd24fb0d6963f7d28e17f722" })
        EXPECT_EQ(md5::from_hex(bad).error(), md5::Md5Error::NotHexDigest) << bad;
}


// An image cut short says what it lacks; a whole one, one that is no
// executable and one whose MZ header points at no PE header say nothing.
TEST(PeCutShort, EachCutPointNamesWhatIsMissing)
{
    auto const whole = pe_programs::build({ .size = 4096 });
    auto cut_to = [&](std::size_t size) { return Vec(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)); };
    Vec not_pe = whole;
    not_pe[0x80] = 'X';
    Vec elsewhere = whole;
    elsewhere[0] = 'Z';
    struct Case {
        char const* what;
        Vec image;
        std::optional<std::string> missing;
    };
    Case const cases[] = {
        { "whole", whole, std::nullopt },
        { "one byte short", cut_to(4095), "its sections need 4096 bytes, the file has 4095" },
        { "inside the section", cut_to(1365), "its sections need 4096 bytes, the file has 1365" },
        { "inside the section table", cut_to(400), "its sections need 416 bytes, the file has 400" },
        { "inside the PE header", cut_to(130), "its PE header at byte 128 lies past the file's 130 bytes" },
        { "before the PE header", cut_to(100), "its PE header at byte 128 lies past the file's 100 bytes" },
        { "inside the DOS header", cut_to(40), "its DOS header needs 64 bytes, the file has 40" },
        { "no PE signature", not_pe, std::nullopt },
        { "no MZ", elsewhere, std::nullopt },
        { "empty", Vec {}, std::nullopt },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(pe::cut_short(c.image), c.missing) << c.what;
        if (c.missing && c.image.size() >= 376) {
            EXPECT_GT(*pe::stored_end(c.image), c.image.size()) << c.what;
        }
    }
    EXPECT_EQ(pe::stored_end(whole), 4096u);
    EXPECT_EQ(pe::stored_end(cut_to(200)), 416u); // the table itself runs past the end
    EXPECT_EQ(pe::stored_end(cut_to(145)), std::unexpected(PeError::Truncated));
}

} // namespace

} // namespace pe_test
