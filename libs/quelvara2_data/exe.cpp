// Game 2's executables: PE checks, reads at virtual addresses, and the table
// of known builds.
#include "quelvara2_data/exe.h"

#include "quelvara_base/byte_reader.h"

#include <fmt/format.h>
#include <nettle/md5.h>

namespace quelvara2_data {

using quelvara_base::read_u16le;
using quelvara_base::read_u32le;

std::string message(ExeError const& error)
{
    switch (error.kind) {
    case ExeErrorKind::NotPe:
        return "the game's executable is not a Windows executable";
    case ExeErrorKind::UnlistedBuild:
        return fmt::format("the game's executable is not a known build of Quelvara II ({} bytes, PE timestamp 0x{:08x}, MD5 {})",
            error.size, error.timestamp, error.md5);
    }
    return "unknown executable error";
}

// ---------------------------------------------------------------------------
// PE reads

namespace {

// The PE header's offset after the checks every read shares.
std::optional<std::uint64_t> pe_header(Bytes image)
{
    if (image.size() < 64)
        return std::nullopt;
    std::uint64_t p = *read_u32le(image, 60);
    if (image.size() < p + 4 || image[0] != 'M' || image[1] != 'Z')
        return std::nullopt;
    if (image.size() < p + 12 || image[p] != 'P' || image[p + 1] != 'E' || image[p + 2] != 0 || image[p + 3] != 0)
        return std::nullopt;
    return p;
}

} // namespace

std::optional<std::uint32_t> pe_timestamp(Bytes image)
{
    auto p = pe_header(image);
    if (!p)
        return std::nullopt;
    return read_u32le(image, *p + 8);
}

std::optional<std::vector<std::uint8_t>> bytes_at(Bytes image, std::uint32_t address, std::uint32_t length)
{
    auto p = pe_header(image);
    if (!p || image.size() < *p + 56)
        return std::nullopt;
    std::uint32_t image_base = *read_u32le(image, *p + 52);
    if (address < image_base)
        return std::nullopt;
    std::uint64_t rva = address - image_base;
    std::uint64_t table = *p + 24 + *read_u16le(image, *p + 20);
    std::uint16_t count = *read_u16le(image, *p + 6);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint64_t entry = table + std::uint64_t(i) * 40;
        if (!quelvara_base::range_fits(image.size(), entry, 40))
            return std::nullopt;
        std::uint64_t virtual_size = *read_u32le(image, entry + 8);
        std::uint64_t virtual_address = *read_u32le(image, entry + 12);
        std::uint64_t raw_size = *read_u32le(image, entry + 16);
        std::uint64_t raw_offset = *read_u32le(image, entry + 20);
        std::uint64_t span = std::max(virtual_size, raw_size);
        if (rva < virtual_address || rva >= virtual_address + span)
            continue;
        std::uint64_t into = rva - virtual_address;
        if (raw_size < std::uint64_t(length) + into)
            return std::nullopt;
        std::uint64_t offset = raw_offset + into;
        if (!quelvara_base::range_fits(image.size(), offset, length))
            return std::nullopt;
        return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
            image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    return std::nullopt;
}

std::string hex(Bytes bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

Md5 md5(Bytes bytes)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), bytes.data());
    Md5 digest;
    md5_digest(&ctx, digest.size(), digest.data());
    return digest;
}

std::optional<Md5> md5_from_hex(std::string_view text)
{
    if (text.size() != 32)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Md5 out;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = nibble(text[2 * i]);
        int lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The build table

namespace {

Build row(std::string_view md5_text, std::string id, std::string label, std::string version, std::uint64_t size, std::uint32_t timestamp,
    std::uint32_t names, std::uint32_t from, std::uint32_t to, std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return Build { *md5_from_hex(md5_text), std::move(id), std::move(label), std::move(version), size, timestamp, names, from, to, a, b, c };
}

constexpr char kV315[] = "Quelvara 2 - Version 3.15 - 8/10/1999";
constexpr char kV318[] = "Quelvara 2 - Version 3.18 - 8/10/1999";

BuildTable make_shipped()
{
    BuildTable t;
    // French CD: the first release.
    t.add(row("5e218f7fa9754532ae1d7a4275443fef", "quelvara2-cd-fr-2199552", "Quelvara II, French CD (1999)", kV315, 2199552, 0x38030926,
        0x5dd2c0, 0x5dd370, 0x5de954, 0, 0, 0));
    // Patch 1.01 over the CD editions.
    t.add(row("255310e7d6bd7f823f680e2bd3be8b7f", "quelvara2-patch101-2183168", "Quelvara II, patch 1.01 (1999)", kV318, 2183168, 0x38328ed1,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    // Store builds of patch 1.01: same size and time stamp, told apart by digest.
    t.add(row("254ecd84046d75c20a685e7d7f91d1d8", "quelvara2-shelfmark-fr-2183168", "Quelvara II, Shelfmark Store (patch 1.01)", kV318, 2183168,
        0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    t.add(row("8c24ad437d9e994f657ad7751b626718", "quelvara2-shelfmark-w10-2183168", "Quelvara II, Shelfmark Store (patch 1.01, June 2022 build)",
        kV318, 2183168, 0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    t.add(row("f8340e5a011fd2207c5bb78b4c2a9636", "quelvara2-shelfmark-2018-2183168", "Quelvara II, Shelfmark Store (patch 1.01, 2018 build)", kV318,
        2183168, 0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    // The American CD.
    t.add(row("0f634c4620680dfea6782645c79dc84c", "quelvara2-cd-us-2199552", "Quelvara II, CD (Nightloom, 2000)", kV318, 2199552, 0x38eb4fb3,
        0x5dd370, 0x5dd420, 0x5dea04, 1, 0, 1));
    // The collection.
    t.add(row("4534c355a9be896c3507b475e4b5a570", "quelvara2-collection-it-2183168", "Quelvara II, Quelvara Collection (patch 1.01)", kV318,
        2183168, 0x38328ed1, 0x5dc360, 0x5dc410, 0x5dd9f4, 1, 1, 0));
    // The localised CDs.
    t.add(row("f2b6f7bfa3c1952dceddfa1a662ebb84", "quelvara2-cd-pl-2183168", "Quelvara II, Polish CD (1999)", kV315, 2183168, 0x3815d8ef,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    t.add(row("8550d510492f7f992a15a623bbefd322", "quelvara2-cd-de-2432347", "Quelvara II, German CD (1999)", kV315, 2432347, 0x38030926,
        0x5dd2c0, 0x5dd370, 0x5de954, 0, 0, 0));
    t.add(row("881e461cc4d0f765cb2942bd826aba8d", "quelvara2-cd-es-2415963", "Quelvara II, Spanish CD (1999)", kV315, 2415963, 0x3815d8ef,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    t.add(row("d879726ab178570b5ab5069be98f0570", "quelvara2-cd-sv-2183168", "Quelvara II, Swedish CD (1999)", kV318, 2183168, 0x382834c1,
        0x5dc360, 0x5dc410, 0x5dd9f4, 1, 0, 0));
    return t;
}

} // namespace

BuildTable const& BuildTable::shipped()
{
    static BuildTable const table = make_shipped();
    return table;
}

std::expected<Build, ExeError> BuildTable::identify(Bytes image) const
{
    auto timestamp = pe_timestamp(image);
    if (!timestamp)
        return std::unexpected(ExeError { ExeErrorKind::NotPe });
    auto digest = md5(image);
    for (auto const& r : m_rows) {
        if (r.exe_size == image.size() && r.pe_timestamp == *timestamp && r.md5 == digest)
            return r;
    }
    return std::unexpected(ExeError { ExeErrorKind::UnlistedBuild, hex(digest), image.size(), *timestamp });
}

std::expected<Build, ExeError> identify(Bytes image) { return BuildTable::shipped().identify(image); }

Build default_build() { return BuildTable::shipped().rows().front(); }

} // namespace quelvara2_data
