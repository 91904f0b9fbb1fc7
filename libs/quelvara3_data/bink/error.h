// The error of the Bink film reader: one value per failure, grouped in four kinds.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelvara3_data::bink {

// The broad kind of a Bink error: what a player of the film needs to know.
enum class ErrorKind {
    NotBink,   // not a Bink file of revision f to i
    BadHeader, // the file header fails a check
    BadFrame,  // a frame's bytes lie outside the file
    Corrupt,   // a frame's audio or video data are bad
};

enum class Error {
    NotBink,
    // Header checks, in the order they are made.
    CutShort,
    LargestFrameTooBig,
    InvalidFrameRate,
    InvalidSize,
    NoFrames,
    FrameIndexCutShort,
    TooLarge,             // the planes would exceed kMaxPlanePixels
    // Frame bytes outside the file.
    BadFrame,
    // Frame contents.
    AudioPacketTooBig,
    RepeatedHuffmanSymbol,
    TooManyBlockTypeValues,
    BlockTypeRunOutOfBounds,
    TooManyColorValues,
    TooManyPatternValues,
    TooManyMotionValues,
    TooManyDcValues,
    DcValueOutOfBounds,
    RunValueOutOfBounds,
    BlockOutsidePlane,
    UnknownBlockType,
    Invalid16x16BlockType,
    CopyOutOfBounds,
    RunOutOfBounds,
};

ErrorKind kind(Error error);

// The error's text ("invalid frame rate", "copy out of bounds", ...).
std::string_view message(Error error);

} // namespace quelvara3_data::bink
