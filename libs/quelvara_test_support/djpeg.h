// djpeg (libjpeg-turbo-progs) as the oracle of the JPEG decoding tests: a
// JPEG file decoded with the accurate integer transform into RGB bytes.
#pragma once

#include "quelvara_testing.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace quelvara_test_support::jpeg_oracle {

// A picture as djpeg gives it: RGB bytes, top line first.
struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// djpeg's decoding (accurate integer transform) of a colour JPEG.
// `name` names its files in the folder.
inline Raster djpeg(quelvara_testing::TempDir const& dir, std::span<const std::uint8_t> jpeg, std::string const& name)
{
    auto const in = dir / (name + ".jpg");
    auto const out = dir / (name + ".ppm");
    quelvara_testing::write_file(in, jpeg);
    auto r = quelvara_testing::run(fmt::format("djpeg -dct int -ppm -outfile {} {} 2>&1", quelvara_testing::shell_quote(out.string()),
        quelvara_testing::shell_quote(in.string())));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    auto const file = quelvara_testing::read_file(out);
    std::string const text(file.begin(), file.end());
    std::istringstream head(text);
    std::string magic;
    int max = 0;
    Raster raster;
    head >> magic >> raster.width >> raster.height >> max;
    EXPECT_EQ(magic, "P6");
    if (!head)
        return raster;
    auto const start = static_cast<std::ptrdiff_t>(head.tellg()) + 1;
    raster.rgb.assign(file.begin() + start, file.end());
    EXPECT_EQ(raster.rgb.size(), std::size_t(raster.width) * raster.height * 3);
    return raster;
}

} // namespace quelvara_test_support::jpeg_oracle
