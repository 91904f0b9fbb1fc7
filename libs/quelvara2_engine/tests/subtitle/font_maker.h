// Small TrueType fonts made by fontTools (tools/q2fonts/make_font.py) for
// the tests of game 2's text font, layout and credits, and the font folders
// of the test packages for the program's own faces.
#pragma once

#include "quelvara2_engine/subtitle/font.h"

#include "quelvara_data/system_fonts.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q2font_test {

using namespace quelvara_testing;

// fontTools lives in the system's Python, which may not be the first on the
// path.
inline std::string python()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The font the generator makes with these options (JSON); empty on failure.
inline std::vector<std::uint8_t> make_font(std::string const& options = "{}")
{
    TempDir dir;
    auto const out = dir / "font.ttf";
    auto const script = source_dir() / "tools/q2fonts/make_font.py";
    auto const made = run(python() + " " + shell_quote(script.string()) + " " + shell_quote(out.string()) + " " + shell_quote(options) + " 2>&1");
    EXPECT_EQ(made.exit_code, 0) << made.out << "\n(install python3-fonttools: tools/deps/q2engine.test.debian)";
    if (made.exit_code != 0)
        return {};
    return read_file(out);
}

// A "Font.txt" with one font of that height.
inline quelvara2_engine::subtitle::FontTxt font_txt(std::int32_t height, std::vector<std::uint16_t> codes = { 0x20 },
    std::uint8_t charset = quelvara2_data::dialog::kCharsetSingleByte)
{
    quelvara2_engine::subtitle::FontTxt fonts;
    quelvara2_data::dialog::FontEntry entry;
    entry.name_id = "QvlFT_Default";
    entry.name = "test.ttf";
    entry.height = height;
    fonts.fonts.push_back(entry);
    fonts.partition_codes = std::move(codes);
    fonts.charset = charset;
    return fonts;
}

// The generator's default font as the bitmap font of a cell height, in
// Windows-1252; none when it cannot be made.
inline std::optional<quelvara2_engine::subtitle::SubtitleFont> latin_font(std::int32_t height = 16)
{
    static std::vector<std::uint8_t> const bytes = make_font();
    return quelvara2_engine::subtitle::SubtitleFont::named_in(bytes, font_txt(height), "QvlFT_POPUP", true,
        quelvara2_engine::subtitle::TextCodePage::Windows1252);
}

// Points the program's faces at the test packages' folders while it lives.
class ProgramFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        quelvara_engine::hd::set_font_finder([](std::string_view name) {
            std::vector<std::filesystem::path> folders = { "/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/droid" };
            return quelvara_data::system_fonts::font_in(folders, name);
        });
        ASSERT_TRUE(quelvara_engine::hd::FontFace::bundled(0).bytes)
            << "LiberationSans-Regular.ttf missing: install the packages of tools/deps/hd.test.debian";
    }
    void TearDown() override { quelvara_engine::hd::set_font_finder({}); }
};

} // namespace q2font_test
