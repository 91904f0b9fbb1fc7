// The library screen's fonts in tests: the P052 faces of the package that
// tools/deps/launcher.debian installs, found in that package's folder,
// never through the machine's own font lists.
#pragma once

#include "quelvara_app/library/library_art.h"

#include "quelvara_data/system_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace launcher_test {

inline std::vector<std::filesystem::path> font_folders() { return { "/usr/share/fonts/opentype/urw-base35" }; }

// Points the library fonts at the test folder while it lives.
class TestFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        quelvara_app::launcher_art::set_font_finder([](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
            if (name.starts_with("Liberation"))
                return std::nullopt; // only the P052 faces count here
            auto folders = font_folders();
            return quelvara_data::system_fonts::font_in(folders, name);
        });
        ASSERT_TRUE(quelvara_app::launcher_art::fonts_available())
            << "P052-Roman.otf missing: install the packages of tools/deps/launcher.debian";
    }
    void TearDown() override { quelvara_app::launcher_art::set_font_finder({}); }
};

} // namespace launcher_test
