// Test builder: a writer of small PE32 program images for the PE reader and
// the identification tests of games 2 and 3. A DOS header, the PE headers with a chosen time
// stamp, and one section holding the rest of the file, so that the file has
// exactly the size asked for. The images are never run; the tests check the
// writer with `objdump -p`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pe_programs {

struct Program {
    std::uint64_t size = 4096;                 // whole file, at least 1024 bytes
    std::uint32_t timestamp = 0x12345678;      // COFF TimeDateStamp
    std::string fill {};                       // repeated over the section: varies the digest
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> puts {}; // bytes at relative virtual addresses
    std::uint32_t image_base = 0x400000;       // optional header's ImageBase
    std::uint32_t section_rva = 0x1000;        // the section's virtual address
    std::optional<std::uint32_t> raw_size {};  // section raw size; default: the rest of the file
};

inline std::vector<std::uint8_t> build(Program const& p)
{
    constexpr std::uint32_t kFileAlign = 0x200;
    constexpr std::uint32_t kPe = 0x80;
    constexpr std::uint32_t kOptional = 224;
    std::vector<std::uint8_t> out(p.size, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'M';
    out[1] = 'Z';
    put32(60, kPe);
    std::copy_n("PE\0\0", 4, out.begin() + kPe);
    std::uint32_t raw = p.raw_size.value_or(static_cast<std::uint32_t>(p.size - kFileAlign));
    std::uint32_t virtual_size = (raw + 0xFFF) & ~0xFFFu;
    // COFF header: i386, one section, time stamp, optional header size, a 32-bit executable.
    put16(kPe + 4, 0x14C);
    put16(kPe + 6, 1);
    put32(kPe + 8, p.timestamp);
    put16(kPe + 20, kOptional);
    put16(kPe + 22, 0x0102);
    // Optional header (PE32).
    std::size_t o = kPe + 24;
    put16(o, 0x10B);
    out[o + 2] = 6;
    put32(o + 4, raw);                // SizeOfCode
    put32(o + 16, p.section_rva);     // AddressOfEntryPoint
    put32(o + 20, p.section_rva);     // BaseOfCode
    put32(o + 24, p.section_rva);     // BaseOfData
    put32(o + 28, p.image_base);      // ImageBase
    put32(o + 32, 0x1000);            // SectionAlignment
    put32(o + 36, kFileAlign);        // FileAlignment
    put16(o + 40, 4);                 // MajorOperatingSystemVersion
    put16(o + 48, 4);                 // MajorSubsystemVersion
    put32(o + 56, p.section_rva + virtual_size); // SizeOfImage
    put32(o + 60, kFileAlign);        // SizeOfHeaders
    put16(o + 68, 2);                 // Subsystem: Windows GUI
    put32(o + 72, 0x100000);          // stack reserve
    put32(o + 76, 0x1000);            // stack commit
    put32(o + 80, 0x100000);          // heap reserve
    put32(o + 84, 0x1000);            // heap commit
    put32(o + 92, 16);                // NumberOfRvaAndSizes
    // The section.
    std::size_t s = o + kOptional;
    std::copy_n(".data\0\0\0", 8, out.begin() + s);
    put32(s + 8, virtual_size);
    put32(s + 12, p.section_rva);
    put32(s + 16, raw);
    put32(s + 20, kFileAlign);
    put32(s + 36, 0xC0000040);
    if (!p.fill.empty()) {
        for (std::uint32_t i = 0; i < raw; ++i)
            out[kFileAlign + i] = static_cast<std::uint8_t>(p.fill[i % p.fill.size()]);
    }
    std::fill(out.begin() + kFileAlign + raw, out.end(), 0xEE);
    for (auto const& [rva, bytes] : p.puts)
        std::copy(bytes.begin(), bytes.end(), out.begin() + kFileAlign + (rva - p.section_rva));
    return out;
}

} // namespace pe_programs
