// The errors of the Vorbis decoder: one value per refusal, each with the message the callers show.
#pragma once

#include <string_view>

namespace quelvara4_data::vorbis {

// Names the reasons why reading a Vorbis stream can stop and turns a reason into fixed English
// text. The floor and residue unpack functions hand such a value back as the error side of
// std::expected, and message() maps it to a literal without allocating or keeping state. A new
// enumerator needs a matching case there, or it falls through to the general text.
enum class Error {
    NoOggPage,
    HeadersCutShort,
    NotVorbis,
    UnknownVersion,
    BadIdentificationHeader,
    NoCommentHeader,
    NoSetupHeader,
    BadCodebook,
    BadTimeType,
    BadFloorType,
    BadFloor0,
    BadFloor1,
    BadResidueType,
    BadResidue,
    BadMappingType,
    BadCoupling,
    BadMapping,
    BadMode,
    BadSetupHeader,
    TooLong, // more samples than a whole-file decode holds; read it as a stream
};

// The views point at string literals, which live as long as the program, so a caller may keep one.
constexpr std::string_view message(Error error)
{
    switch (error) {
    case Error::NoOggPage: return "Vorbis: no Ogg page";
    case Error::HeadersCutShort: return "Vorbis: headers cut short";
    case Error::NotVorbis: return "Vorbis: not a Vorbis stream";
    case Error::UnknownVersion: return "Vorbis: unknown version";
    case Error::BadIdentificationHeader: return "Vorbis: bad identification header";
    case Error::NoCommentHeader: return "Vorbis: no comment header";
    case Error::NoSetupHeader: return "Vorbis: no set-up header";
    case Error::BadCodebook: return "Vorbis: bad codebook";
    case Error::BadTimeType: return "Vorbis: bad time type";
    case Error::BadFloorType: return "Vorbis: bad floor type";
    case Error::BadFloor0: return "Vorbis: bad floor 0";
    case Error::BadFloor1: return "Vorbis: bad floor 1";
    case Error::BadResidueType: return "Vorbis: bad residue type";
    case Error::BadResidue: return "Vorbis: bad residue";
    case Error::BadMappingType: return "Vorbis: bad mapping type";
    case Error::BadCoupling: return "Vorbis: bad coupling";
    case Error::BadMapping: return "Vorbis: bad mapping";
    case Error::BadMode: return "Vorbis: bad mode";
    case Error::BadSetupHeader: return "Vorbis: bad set-up header";
    case Error::TooLong: return "Vorbis: too long to decode whole";
    }
    // Reached by a value that matches no case, such as an integer cast to Error.
    return "Vorbis: error";
}

} // namespace quelvara4_data::vorbis
