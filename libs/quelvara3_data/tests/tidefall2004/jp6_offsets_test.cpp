// JP6 face tables that point outside the file: every such offset or size
// fails the whole parse with Truncated, never reading past the bytes.
#include "quelvara3_data/tidefall2004_jp6.h"

#include "quelvara_test_support/q3_cube_files.h"

#include <gtest/gtest.h>

namespace tidefall2004_jp6_offsets_test {

namespace {

using namespace quelvara3_data::tidefall2004_jp6;
namespace cube = quelvara_test_support::q3cube;

// Writes v lowest byte first, the byte order of the table's numbers.
void set_u32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        file[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

TEST(Jp6Offsets, FaceTablePastTheFileIsTruncated)
{
    std::array<std::vector<cube::Jp6Block>, 6> faces;
    for (auto& f : faces)
        f = { { cube::kJpgTag, { 0xFF, 0xD8, 0xFF, 0xD9 }, std::nullopt } };
    auto const good = cube::jp6_file(0x20001, 8, 8, faces);
    // The untouched file has to parse, or the failures below would prove nothing about the changed
    // field.
    ASSERT_TRUE(Jp6::parse(good));
    auto const size = std::uint32_t(good.size());
    struct Case {
        char const* name;
        std::size_t entry;
        std::uint32_t offset;
        std::optional<std::uint32_t> area; // the entry's size field, when changed
    };
    // In the third row 0xFFFFFFFC + 4 is 0 in 32 bits, so a bound checked in that width would let
    // it through. Offset 110 is 14 + 16 × 6, just past the six table entries.
    Case const cases[] = {
        { "offset at the end", 0, size, std::nullopt },
        { "offset 7 bytes before the end", 3, size - 7, std::nullopt },
        { "offset whose +4 wraps 32 bits", 5, 0xFFFFFFFC, std::nullopt },
        { "largest offset", 2, 0xFFFFFFFF, std::nullopt },
        { "area running into a header that is no block", 1, 110, 0xFFFFFFFF },
        { "offset in the last block's payload", 5, size - 5, std::nullopt },
    };
    for (auto const& c : cases) {
        auto file = good;
        // The table starts at byte 14 with 16 bytes an entry, the offset at +4 and the size at +8:
        // for entry 3 the offset lies at 14 + 48 + 4 = 66.
        set_u32(file, 14 + 16 * c.entry + 4, c.offset);
        if (c.area)
            set_u32(file, 14 + 16 * c.entry + 8, *c.area);
        auto parsed = Jp6::parse(file);
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.error().kind, Jp6ErrorKind::Truncated) << c.name;
    }
}

} // namespace

} // namespace tidefall2004_jp6_offsets_test
