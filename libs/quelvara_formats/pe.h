// The Windows executable (PE) header and section walk that the games'
// identification and resource readers share (games 1 to 3).
#pragma once

#include "quelvara_base/byte_reader.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_formats::pe {

using quelvara_base::Bytes;

enum class PeError : std::uint8_t {
    NotPe,       // no "MZ" header, or no "PE\0\0" header where it points
    Truncated,   // the optional header or the section table runs past the image's end
    NotMapped,   // no section holds the address
    PastSection, // the bytes asked for run past the section's stored bytes or the image
};

// The message of an error, beginning "PE: ".
std::string_view message(PeError error);

// One row of the section table.
struct Section {
    std::uint32_t virtual_address = 0; // relative virtual address of its first byte
    std::uint32_t virtual_size = 0;    // bytes in memory
    std::uint32_t raw_size = 0;        // bytes stored in the file
    std::uint32_t raw_offset = 0;      // file offset of the stored bytes
};

// The file offset of "PE\0\0" after the checks every read shares: "MZ", the
// offset at 60, and 12 bytes of header there.
std::expected<std::uint32_t, PeError> header_offset(Bytes image);

// The COFF header's TimeDateStamp.
std::expected<std::uint32_t, PeError> timestamp(Bytes image);

// The optional header's ImageBase.
std::expected<std::uint32_t, PeError> image_base(Bytes image);

// The first section whose span (the larger of its virtual and raw sizes)
// holds the relative virtual address.
std::expected<Section, PeError> section_of(Bytes image, std::uint32_t rva);

// The end of the bytes the section table says the file stores: the largest
// raw offset plus raw size, and at least the end of the table itself. An
// image shorter than that was cut short.
std::expected<std::uint64_t, PeError> stored_end(Bytes image);

// What an image that begins as a Windows executable lacks when it was cut
// short, in the player's words: its PE header, its section table or the
// bytes of its sections. None for a whole image and for one that is no
// executable at all.
std::optional<std::string> cut_short(Bytes image);

// The file offset of a relative virtual address.
std::expected<std::uint64_t, PeError> file_offset(Bytes image, std::uint32_t rva);

// The stored bytes that a virtual address (image base included) and a length
// cover, all within one section and the image.
std::expected<std::vector<std::uint8_t>, PeError> bytes_at(Bytes image, std::uint32_t address, std::uint32_t length);

} // namespace quelvara_formats::pe
