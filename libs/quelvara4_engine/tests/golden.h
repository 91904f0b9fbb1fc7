// Small pictures that a person has looked at, kept as PNG files beside the
// tests: a drawn frame must equal its file pixel for pixel. With
// QUELVARA_UPDATE_GOLDENS=1 in the environment the files are written anew
// instead (look at them before committing).
#pragma once

#include "quelvara4_data/image.h"
#include "quelvara_formats/png_writer.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace q4_golden {

inline void expect_golden(std::string const& name, std::vector<std::uint32_t> const& frame, std::uint32_t width,
    std::uint32_t height)
{
    auto path = quelvara_testing::source_dir() / "libs/quelvara4_engine/tests/goldens" / name;
    if (char const* update = std::getenv("QUELVARA_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        quelvara_testing::write_file(path, quelvara_formats::png::encode_xrgb8888(frame, width, height));
        return;
    }
    auto bytes = quelvara_testing::read_file(path);
    ASSERT_FALSE(bytes.empty()) << "no golden " << path;
    auto image = quelvara4_data::image::decode_png(bytes);
    ASSERT_TRUE(image.has_value()) << path;
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    ASSERT_EQ(image->channels, 3);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        std::uint32_t golden = static_cast<std::uint32_t>(image->pixels[i * 3]) << 16
            | static_cast<std::uint32_t>(image->pixels[i * 3 + 1]) << 8 | image->pixels[i * 3 + 2];
        if (golden != frame[i] && differing++ < 5)
            ADD_FAILURE() << name << ": pixel " << i % width << "," << i / width << " is " << std::hex << frame[i]
                          << ", the golden has " << golden;
    }
    EXPECT_EQ(differing, 0u) << name;
}

} // namespace q4_golden
