// The text table of game 3's Simplified-Chinese edition ("REraAPI.res" and
// "REraKernel.dll" of the game folder): English game texts paired with their
// Chinese translations, kept as the edition ships them and searched in place.
#pragma once

#include "quelvara3_data/tokens.h"

#include "quelvara_data/files.h"

#include <cstddef>
#include <optional>

namespace quelvara3_data::rera {

// Where a text lies in the table.
struct Range {
    std::size_t position = 0;
    std::size_t length = 0;
    friend bool operator==(Range const&, Range const&) = default;
};

// What a tag resolves to.
struct Resolved {
    enum class Kind : std::uint8_t {
        Chinese,   // the tagged entry's Chinese text
        Kernel,    // the entry has no Chinese line: the kernel's text
        Malformed, // a Chinese line without its end
    };
    Kind kind = Kind::Chinese;
    tokens::Bytes text; // Chinese and Kernel: a view into the table
};

// The size REraKernel.dll must have, and where its text starts.
inline constexpr std::size_t kKernelSize = 24'576;
inline constexpr std::size_t kKernelTextAt = 12'872;

struct ReraTable {
    tokens::ByteString table;       // REraAPI.res up to its first zero byte
    tokens::ByteString kernel_text; // from REraKernel.dll, maybe empty

    // None when REraAPI.res cannot be read.
    static std::optional<ReraTable> load(quelvara_data::FileSource const& source);
    // The table from the two files' bytes (the kernel's none when unreadable).
    static ReraTable from_bytes(tokens::Bytes api, std::optional<tokens::Bytes> kernel);

    // Longer than 7 bytes and beginning with "REra_No.".
    static bool is_tag(tokens::Bytes text);
    // The Chinese text of the first entry whose English text is the first
    // `limit` bytes of the text (leading blanks dropped; 0: up to a zero byte).
    std::optional<Range> search(tokens::Bytes text, std::size_t limit) const;
    // "REra_No." and the entry number of the text's entry.
    std::optional<tokens::ByteString> tag(tokens::Bytes text) const;
    std::optional<Resolved> tag_chinese(tokens::Bytes tag) const;
    // Bytes of the table; the range must lie inside it (as `search` gives).
    tokens::Bytes text(Range range) const { return tokens::Bytes(table).subspan(range.position, range.length); }
};

} // namespace quelvara3_data::rera
