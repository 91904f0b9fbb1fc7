// The fonts of the HD text tests, found in the folders of the packages that
// tools/deps/hd.test.debian installs, never through the machine's own lists.
#pragma once

#include "quelvara_engine/hd/subtitle_fonts.h"

#include "quelvara_data/system_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace hd_test {

inline std::vector<std::filesystem::path> font_folders()
{
    return { "/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/droid" };
}

// Points the font finder at the test folders while it lives.
class TestFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        quelvara_engine::hd::set_font_finder([](std::string_view name) {
            auto folders = font_folders();
            return quelvara_data::system_fonts::font_in(folders, name);
        });
        ASSERT_TRUE(quelvara_engine::hd::FontFace::bundled(0).bytes)
            << "LiberationSans-Regular.ttf missing: install the packages of tools/deps/hd.test.debian";
    }
    void TearDown() override { quelvara_engine::hd::set_font_finder({}); }
};

} // namespace hd_test
