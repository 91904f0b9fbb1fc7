// The fixed file names of game 5's media that the source and the CD sets
// look for, compared without regard to case like every game path, and the
// test of whether a source holds one.
#pragma once

#include "quelvara_data/files.h"

#include <string_view>

namespace quelvara3_data::quelvara5::names {

inline constexpr std::string_view kMainCabinet = "DATAS.cab";
inline constexpr std::string_view kInstallerHeader = "data1.hdr";
inline constexpr std::string_view kDvdProgram = "hollowmere.exe";
inline constexpr std::string_view kCdProgram = "bin/Hollowmere.exe";
inline constexpr std::string_view kCdLogoFilm = "datas/videos/Logo_QZM.bik";

// True when the source holds a file at the path.
inline bool holds(quelvara_data::FileSource const& source, std::string_view path) { return source.size(path).has_value(); }

} // namespace quelvara3_data::quelvara5::names
