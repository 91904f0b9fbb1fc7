// Kinds and texts of the Bink reader's errors.
#include "quelvara3_data/bink/error.h"

namespace quelvara3_data::bink {

// Turns an Error into what callers act on and show: kind sorts it into one of four broad groups,
// and message gives its fixed English text. Both are pure lookups that keep no state. A new
// enumerator needs a look at both: kind's default quietly takes it in as Corrupt, while message
// has no default and falls through to its last return.
ErrorKind kind(Error error)
{
    switch (error) {
    case Error::NotBink:
        return ErrorKind::NotBink;
    case Error::CutShort:
    case Error::LargestFrameTooBig:
    case Error::InvalidFrameRate:
    case Error::InvalidSize:
    case Error::NoFrames:
    case Error::FrameIndexCutShort:
    case Error::TooLarge:
        return ErrorKind::BadHeader;
    case Error::BadFrame:
        return ErrorKind::BadFrame;
    // What is left here are the frame-content errors, from AudioPacketTooBig on. A new header
    // error must get its own case above, or it is reported as Corrupt.
    default:
        return ErrorKind::Corrupt;
    }
}

std::string_view message(Error error)
{
    // Without a default, compilers that warn on unhandled enumerators can point out an Error that
    // has no text yet.
    switch (error) {
    case Error::NotBink: return "not a Bink file";
    case Error::CutShort: return "cut short";
    case Error::LargestFrameTooBig: return "largest frame size greater than file size";
    case Error::InvalidFrameRate: return "invalid frame rate";
    case Error::InvalidSize: return "invalid size";
    case Error::NoFrames: return "no frames";
    case Error::FrameIndexCutShort: return "frame index cut short";
    case Error::TooLarge: return "picture too large";
    case Error::BadFrame: return "frame outside the file";
    case Error::AudioPacketTooBig: return "audio packet too big for the frame";
    case Error::RepeatedHuffmanSymbol: return "repeated Huffman symbol";
    case Error::TooManyBlockTypeValues: return "too many block type values";
    case Error::BlockTypeRunOutOfBounds: return "block type run out of bounds";
    case Error::TooManyColorValues: return "too many color values";
    case Error::TooManyPatternValues: return "too many pattern values";
    case Error::TooManyMotionValues: return "too many motion values";
    case Error::TooManyDcValues: return "too many DC values";
    case Error::DcValueOutOfBounds: return "DC value went out of bounds";
    case Error::RunValueOutOfBounds: return "run value went out of bounds";
    case Error::BlockOutsidePlane: return "block outside the plane";
    case Error::UnknownBlockType: return "unknown block type";
    case Error::Invalid16x16BlockType: return "invalid 16x16 block type";
    case Error::CopyOutOfBounds: return "copy out of bounds";
    case Error::RunOutOfBounds: return "run went out of bounds";
    }
    // Reached just for a value that matches no case, such as an integer cast to Error.
    return "unknown error";
}

} // namespace quelvara3_data::bink
