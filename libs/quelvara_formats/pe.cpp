// Reads of the PE headers and the section table, each checked against the
// image's end.
#include "quelvara_formats/pe.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace quelvara_formats::pe {

using quelvara_base::range_fits;
using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

namespace {

// This offset counts from the image's start and the other fields count from the "PE\0\0"
// signature. ImageBase at 52 is 24 + 28, its place in a 32-bit (PE32) optional header.
constexpr std::size_t kPeOffsetField = 60;
constexpr std::size_t kTimestampField = 8;
constexpr std::size_t kSectionCountField = 6;
constexpr std::size_t kOptionalSizeField = 20;
constexpr std::size_t kCoffHeaderEnd = 24;
constexpr std::size_t kImageBaseField = 52;
constexpr std::size_t kSectionEntrySize = 40;

} // namespace

std::string_view message(PeError error)
{
    switch (error) {
    case PeError::NotPe: return "PE: not a Windows executable";
    case PeError::Truncated: return "PE: truncated header";
    case PeError::NotMapped: return "PE: no section holds the address";
    case PeError::PastSection: return "PE: bytes past the section's end";
    }
    return "PE: unknown error";
}

std::expected<std::uint32_t, PeError> header_offset(Bytes image)
{
    // The size test comes first: it covers the two letters and the four bytes at 60 to 63, so the
    // read below can be dereferenced unchecked.
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z')
        return std::unexpected(PeError::NotPe);
    std::uint32_t const p = *read_u32le(image, kPeOffsetField);
    // Twelve bytes reach from the signature to the end of the time stamp (8 to 11). With the
    // header at 128, the image must hold at least 140 bytes.
    if (!range_fits(image.size(), p, 12) || std::memcmp(image.data() + p, "PE\0\0", 4) != 0)
        return std::unexpected(PeError::NotPe);
    return p;
}

std::expected<std::uint32_t, PeError> timestamp(Bytes image)
{
    auto p = header_offset(image);
    if (!p)
        return std::unexpected(p.error());
    // No check is needed here, because header_offset has already made sure of these four bytes.
    return *read_u32le(image, std::size_t(*p) + kTimestampField);
}

std::expected<std::uint32_t, PeError> image_base(Bytes image)
{
    auto p = header_offset(image);
    if (!p)
        return std::unexpected(p.error());
    // ImageBase ends 56 bytes after the signature, well past the 12 that header_offset vouches
    // for.
    if (!range_fits(image.size(), *p, kImageBaseField + 4))
        return std::unexpected(PeError::Truncated);
    return *read_u32le(image, std::size_t(*p) + kImageBaseField);
}

namespace {

// Where the section table starts and how many entries the header gives it
// (the entries themselves may lie past the end).
struct SectionTable {
    std::uint64_t offset = 0;
    std::uint16_t count = 0;
};

std::expected<SectionTable, PeError> section_table(Bytes image)
{
    auto p = header_offset(image);
    if (!p)
        return std::unexpected(p.error());
    // The section count at 6 lies within the 12 bytes already checked, but the optional header's
    // size at 20 does not.
    if (!range_fits(image.size(), *p, kCoffHeaderEnd))
        return std::unexpected(PeError::Truncated);
    std::uint16_t const count = *read_u16le(image, std::size_t(*p) + kSectionCountField);
    std::uint16_t const optional_size = *read_u16le(image, std::size_t(*p) + kOptionalSizeField);
    // The table follows the optional header, whose size varies. A header at 128 with an optional
    // size of 224 puts it at 128 + 24 + 224 = 376.
    return SectionTable { std::uint64_t(*p) + kCoffHeaderEnd + optional_size, count };
}

} // namespace

std::expected<Section, PeError> section_of(Bytes image, std::uint32_t rva)
{
    auto const located = section_table(image);
    if (!located)
        return std::unexpected(located.error());
    auto const [table, count] = *located;
    // Entries are checked one at a time, so a table that runs past the end still answers for an
    // address found in an earlier entry.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t const entry = table + std::uint64_t(i) * kSectionEntrySize;
        if (!range_fits(image.size(), entry, kSectionEntrySize))
            return std::unexpected(PeError::Truncated);
        Section s;
        // The first 8 bytes of an entry are the section's name, which plays no part here.
        s.virtual_size = *read_u32le(image, entry + 8);
        s.virtual_address = *read_u32le(image, entry + 12);
        s.raw_size = *read_u32le(image, entry + 16);
        s.raw_offset = *read_u32le(image, entry + 20);
        // The sum below is made in 64 bits so that a section near the top of the address space
        // does not wrap. Address 0x2000 with sizes 0x1000 and 0x1200 holds 0x2000 to 0x31FF; two
        // zero sizes hold nothing.
        std::uint64_t const span = std::max(s.virtual_size, s.raw_size);
        if (rva >= s.virtual_address && std::uint64_t(rva) < std::uint64_t(s.virtual_address) + span)
            return s;
    }
    return std::unexpected(PeError::NotMapped);
}

std::expected<std::uint64_t, PeError> stored_end(Bytes image)
{
    auto const located = section_table(image);
    if (!located)
        return std::unexpected(located.error());
    auto const [table, count] = *located;
    std::uint64_t end = table + std::uint64_t(count) * kSectionEntrySize;
    // Leaving here keeps the unchecked entry reads below inside the image. The value returned is
    // already larger than the image, which is how cut_short recognises a missing table.
    if (end > image.size())
        return end;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t const entry = table + std::uint64_t(i) * kSectionEntrySize;
        std::uint32_t const raw_size = *read_u32le(image, entry + 16);
        std::uint32_t const raw_offset = *read_u32le(image, entry + 20);
        // A section with nothing stored (uninitialised data) names no bytes.
        if (raw_size != 0)
            end = std::max(end, std::uint64_t(raw_offset) + raw_size);
    }
    return end;
}

std::optional<std::string> cut_short(Bytes image)
{
    if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z')
        return std::nullopt;
    if (image.size() < 64)
        return fmt::format("its DOS header needs 64 bytes, the file has {}", image.size());
    std::uint32_t const p = *read_u32le(image, kPeOffsetField);
    // header_offset reports both this and a wrong signature as NotPe. They are told apart here
    // because only a header past the end means a cut file; a wrong signature means another kind of
    // file.
    if (!range_fits(image.size(), p, 12))
        return fmt::format("its PE header at byte {} lies past the file's {} bytes", p, image.size());
    if (std::memcmp(image.data() + p, "PE\0\0", 4) != 0)
        return std::nullopt;
    // The signature has been found by now, so the one failure left is a header shorter than its 24
    // bytes.
    auto const end = stored_end(image);
    if (!end)
        return fmt::format("its PE header at byte {} lies past the file's {} bytes", p, image.size());
    // Bytes after the last section are allowed; only a shortfall is reported.
    if (*end > image.size())
        return fmt::format("its sections need {} bytes, the file has {}", *end, image.size());
    return std::nullopt;
}

std::expected<std::uint64_t, PeError> file_offset(Bytes image, std::uint32_t rva)
{
    auto s = section_of(image, rva);
    if (!s)
        return std::unexpected(s.error());
    // With rva 0x2010, section address 0x2000 and raw offset 0x600 the result is 0x610. It is not
    // compared with raw_size or the image's size.
    return std::uint64_t(rva) - s->virtual_address + s->raw_offset;
}

std::expected<std::vector<std::uint8_t>, PeError> bytes_at(Bytes image, std::uint32_t address, std::uint32_t length)
{
    auto base = image_base(image);
    if (!base)
        return std::unexpected(base.error());
    // An address below the base would wrap round in the unsigned subtraction and come out as a
    // large rva.
    if (address < *base)
        return std::unexpected(PeError::NotMapped);
    std::uint32_t const rva = address - *base;
    auto section = section_of(image, rva);
    if (!section)
        return std::unexpected(section.error());
    std::uint64_t const into = rva - section->virtual_address;
    // section_of also accepts addresses beyond the stored bytes when the virtual size is larger,
    // so the stored size is tested here. With raw_size 512 and into 500, a length of 12 passes and
    // 13 fails.
    if (section->raw_size < std::uint64_t(length) + into)
        return std::unexpected(PeError::PastSection);
    std::uint64_t const offset = section->raw_offset + into;
    // The section's own raw offset and size come from the file and may point past its end.
    if (!range_fits(image.size(), offset, length))
        return std::unexpected(PeError::PastSection);
    return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
        image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

} // namespace quelvara_formats::pe
