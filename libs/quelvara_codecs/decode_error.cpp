// Messages of the codec error.
#include "quelvara_codecs/decode_error.h"

#include <fmt/format.h>

namespace quelvara_codecs {

namespace {

// One tag letter as it is printed inside the quotes of "unexpected chunk '…'".
void append_escaped(std::string& out, std::uint8_t c)
{
    // Tag letters come straight from a file and may be any byte. Quotes and the backslash get a
    // backslash in front, so the closing quote of the message stays unambiguous.
    switch (c) {
    case '\'':
    case '"':
    case '\\':
        out += '\\';
        out += char(c);
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\n':
        out += "\\n";
        return;
    default:
        break;
    }
    // Printable ASCII passes as it is; the rest becomes two lower-case hex digits, so byte 0
    // prints as \x00 and byte 0xE9 as \xe9.
    if (c >= 0x20 && c <= 0x7e)
        out += char(c);
    else
        out += fmt::format("\\x{:02x}", c);
}

} // namespace

std::string_view debug_name(DecodeErrorKind kind)
{
    // There is no default case, so a compiler can warn when a new enumerator lacks its name; a
    // value outside the enumeration ends at "Unknown".
    switch (kind) {
    case DecodeErrorKind::Truncated: return "Truncated";
    case DecodeErrorKind::NotHnm6: return "NotHnm6";
    case DecodeErrorKind::InvalidFileHeader: return "InvalidFileHeader";
    case DecodeErrorKind::InvalidSuperchunk: return "InvalidSuperchunk";
    case DecodeErrorKind::InvalidChunk: return "InvalidChunk";
    case DecodeErrorKind::UnexpectedChunk: return "UnexpectedChunk";
    case DecodeErrorKind::NoVideo: return "NoVideo";
    case DecodeErrorKind::InvalidFrameHeader: return "InvalidFrameHeader";
    case DecodeErrorKind::Bitstream: return "Bitstream";
    case DecodeErrorKind::Unsupported: return "Unsupported";
    case DecodeErrorKind::NotApc: return "NotApc";
    case DecodeErrorKind::NotUbb2: return "NotUbb2";
    }
    return "Unknown";
}

std::string DecodeError::message() const
{
    switch (kind) {
    case DecodeErrorKind::Truncated: return "truncated file";
    case DecodeErrorKind::NotHnm6: return "not an HNM6 file";
    case DecodeErrorKind::InvalidFileHeader: return "invalid HNM6 file header";
    case DecodeErrorKind::InvalidSuperchunk: return "invalid superchunk";
    case DecodeErrorKind::InvalidChunk: return "invalid chunk";
    case DecodeErrorKind::UnexpectedChunk: {
        std::string out = "unexpected chunk '";
        // The first letter sits in the high byte: tag 0x4100 gives "unexpected chunk 'A\x00'".
        append_escaped(out, std::uint8_t(tag >> 8));
        append_escaped(out, std::uint8_t(tag & 0xFF));
        out += '\'';
        return out;
    }
    case DecodeErrorKind::NoVideo: return "no video chunk";
    case DecodeErrorKind::InvalidFrameHeader: return "invalid frame header";
    // The text is a view, not a copy, so it must still be alive when the message is built. This
    // kind and `Unsupported` are the two that print it.
    case DecodeErrorKind::Bitstream: return fmt::format("corrupt frame: {}", text);
    case DecodeErrorKind::Unsupported: return fmt::format("unsupported: {}", text);
    case DecodeErrorKind::NotApc: return "not an APC file";
    case DecodeErrorKind::NotUbb2: return "not a UBB2 file";
    }
    return "unknown error";
}

} // namespace quelvara_codecs
