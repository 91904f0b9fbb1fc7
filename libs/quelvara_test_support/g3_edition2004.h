// The made-up 2004 edition of tools/g3world (--edition 2004) opened as the
// game-3 engine opens it, and djpeg's decoding of a JPEG as the oracle of its
// cube faces.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_data/files.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace g3_edition2004 {

struct Generated {
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";

    Generated()
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g3world" / "g3world.py";
        auto result = quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --out "
            + quelvara_testing::shell_quote(folder.string()) + " --builds " + quelvara_testing::shell_quote((dir / "builds.txt").string())
            + " --edition 2004 2>&1");
        EXPECT_EQ(result.exit_code, 0) << result.out;
    }

    // The game-3 file access over the installed tree.
    quelvara3_data::Q3Files files() const
    {
        auto install = std::make_shared<quelvara_data::StdDir>(folder);
        auto source = std::make_shared<quelvara3_data::tidefall2004::Tidefall2004Source>(install);
        quelvara3_data::Q3Files files(source);
        files.set_tidefall_source(source);
        return files;
    }
};

// A picture as djpeg gives it: RGB bytes, top line first.
struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// djpeg's decoding (accurate integer transform) of a colour JPEG.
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

} // namespace g3_edition2004
