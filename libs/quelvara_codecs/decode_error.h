// The error value shared by every film, sound and face codec of the earlier games.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvara_codecs {

// What went wrong, in a fixed order; the names are also the debug form.
enum class DecodeErrorKind : std::uint8_t {
    Truncated,
    NotHnm6,
    InvalidFileHeader,
    InvalidSuperchunk,
    InvalidChunk,
    UnexpectedChunk,
    NoVideo,
    InvalidFrameHeader,
    Bitstream,
    Unsupported,
    NotApc,
    NotUbb2,
};

// A codec failure: its kind, plus the chunk tag of `UnexpectedChunk` (first
// letter in the high byte) or the fixed text of `Bitstream` and `Unsupported`.
struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::Truncated;
    std::uint16_t tag = 0;
    std::string_view text;

    constexpr DecodeError() = default;
    constexpr DecodeError(DecodeErrorKind k)
        : kind(k)
    {
    }

    // `text` must outlive the error: every caller passes a string literal.
    static constexpr DecodeError bitstream(std::string_view text)
    {
        DecodeError e(DecodeErrorKind::Bitstream);
        e.text = text;
        return e;
    }
    static constexpr DecodeError unsupported(std::string_view text)
    {
        DecodeError e(DecodeErrorKind::Unsupported);
        e.text = text;
        return e;
    }
    static constexpr DecodeError unexpected_chunk(std::uint16_t tag)
    {
        DecodeError e(DecodeErrorKind::UnexpectedChunk);
        e.tag = tag;
        return e;
    }

    // The message shown to the player and written to the log.
    std::string message() const;

    friend constexpr bool operator==(DecodeError const& a, DecodeError const& b)
    {
        return a.kind == b.kind && a.tag == b.tag && a.text == b.text;
    }
};

// The variant's name, e.g. "InvalidChunk".
std::string_view debug_name(DecodeErrorKind kind);

} // namespace quelvara_codecs
