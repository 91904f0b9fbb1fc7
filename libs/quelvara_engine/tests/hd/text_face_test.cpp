// The program's text face: the default subtitle font when a face is found,
// the built-in box face when none is.
#include "quelvara_engine/hd/text_face.h"

#include "font_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hd_text_face_test {

using namespace quelvara_engine::hd;

namespace {

int ink(std::vector<std::uint16_t> const& frame, std::uint16_t colour)
{
    return static_cast<int>(std::count(frame.begin(), frame.end(), colour));
}

} // namespace

class ProgramFaceTest : public hd_test::TestFonts { };

TEST_F(ProgramFaceTest, TheSubtitleFontWhenAFaceIsFound)
{
    auto face = ProgramFace::make_default();
    ASSERT_TRUE(face.vector());
    auto font = SubtitleFont::make_default();
    EXPECT_EQ(face.width("Fichier introuvable"), font.width("Fichier introuvable"));
    std::vector<std::uint16_t> a(640 * 480, 0x1234), b = a;
    face.draw(a, 640, 480, "OK", 300, 200, 72, 0);
    font.draw(b, 640, 480, "OK", 300, 200, 72, 0);
    EXPECT_EQ(a, b);
    EXPECT_GT(ink(a, 0), 20);
}

TEST(ProgramFace, TheBoxFaceWhenNoFaceIsFound)
{
    set_font_finder([](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); });
    auto face = ProgramFace::make_default();
    set_font_finder({});
    EXPECT_FALSE(face.vector());
    quelvara_engine::options_menu::BoxFont box;
    EXPECT_EQ(face.width("Hi there"), box.width("Hi there"));
    std::vector<std::uint16_t> a(640 * 480, 0x1234), b = a;
    face.draw(a, 640, 480, "Hi there", 10, 10, 200, 0xFFE0);
    box.draw(b, 640, 480, "Hi there", 10, 10, 200, 0xFFE0);
    EXPECT_EQ(a, b);
    EXPECT_GT(ink(a, 0xFFE0), 10);
    // A frame shorter than its stated height is drawn only where it exists.
    std::vector<std::uint16_t> short_frame(640 * 5, 0);
    face.draw(short_frame, 640, 480, "Hi there", 10, 0, 200, 0xFFE0);
}

} // namespace hd_text_face_test
