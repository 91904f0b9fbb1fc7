// JP6 cube panoramas of the 2004 edition of game 4 and of game 5: six faces
// of one size, each a JPEG file inside a list of tagged blocks. The parse
// cuts the faces out of the caller's bytes without copying them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara3_data::tidefall2004_jp6 {

enum class Jp6ErrorKind {
    NotJp6,    // no "JP6" magic
    Version,   // a version other than 0x20000 and 0x20001
    Truncated, // the header or a block passes the end of the file
};

struct Jp6Error {
    Jp6ErrorKind kind;
    std::uint32_t version = 0; // the version read, for Version
};

// The error's name, "Version(131074)" for a version.
std::string debug_text(Jp6Error const& error);

// The tag of the block that holds a face's JPEG file: "JPG" and a zero byte.
inline constexpr std::uint32_t kJpegTag = 0x0047504A;

struct Block {
    std::span<const std::uint8_t> data; // the payload, inside the parsed bytes
    std::uint32_t tag;
};

struct Face {
    std::vector<Block> blocks;
    std::uint32_t tag_a = 0;
    std::uint32_t tag_b = 0;

    // The payload of the first JPEG block, none without one.
    std::optional<std::span<const std::uint8_t>> jpeg() const;
};

struct Jp6 {
    std::vector<Face> faces; // exactly six, in the engine's order (table entries 2, 0, 5, 1, 3, 4)
    std::uint32_t version = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t extra = 0;

    // The bytes must outlive the result.
    static std::expected<Jp6, Jp6Error> parse(std::span<const std::uint8_t> bytes);
};

} // namespace quelvara3_data::tidefall2004_jp6
