// The fixed file names of game 5's media that the source and the CD sets
// look for, compared without regard to case like every game path.
#pragma once

#include <string_view>

namespace quelvara3_data::quelvara5::names {

inline constexpr std::string_view kMainCabinet = "DATAS.cab";
inline constexpr std::string_view kInstallerHeader = "data1.hdr";
inline constexpr std::string_view kDvdProgram = "hollowmere.exe";
inline constexpr std::string_view kCdProgram = "bin/Hollowmere.exe";
inline constexpr std::string_view kCdLogoFilm = "datas/videos/Logo_QZM.bik";

} // namespace quelvara3_data::quelvara5::names
