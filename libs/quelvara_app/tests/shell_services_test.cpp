// The shell's small services: the icon as an ICO file, virtual-key codes
// and the system language from the locale variables.
#include "quelvara_app/dock_icon.h"
#include "quelvara_app/locale.h"
#include "quelvara_app/vk.h"

#include <gtest/gtest.h>

#include <map>

namespace shell_services_test {

namespace {

using namespace quelvara_app;

// Reads four bytes, lowest first. There is no bounds check, so callers assert the size of the file
// before they read from it.
std::uint32_t u32(std::vector<std::uint8_t> const& b, std::size_t at)
{
    // The top byte is widened before its shift: as a plain int, a value of 128 or more shifted by
    // 24 would run into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

TEST(DockIcon, OnePixelAtScaleOne)
{
    auto ico = dock_icon::to_ico({ { 10, 20, 30, 40 }, 1, 1 }, 1);
    // The 70 bytes are a 6-byte file header, a 16-byte entry, a 40-byte bitmap header, 4 bytes for
    // the one pixel and 4 for its mask row, which is padded to four bytes.
    ASSERT_EQ(ico.size(), 70u);
    std::vector<std::uint8_t> const header = { 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0,
        0, 1, 0, 32, 0 };
    EXPECT_EQ(std::vector<std::uint8_t>(ico.begin(), ico.begin() + 38), header);
    // Pixels go in as red, green, blue, alpha and are stored as blue, green, red, alpha, so 10,
    // 20, 30, 40 becomes 30, 20, 10, 40.
    EXPECT_EQ(std::vector<std::uint8_t>(ico.begin() + 62, ico.begin() + 66), (std::vector<std::uint8_t> { 30, 20, 10, 40 }));
    EXPECT_EQ(u32(ico, 66), 0u);
}

TEST(DockIcon, EnlargedIconIsBottomUpWithZeroSizesPast255)
{
    dock_icon::Icon icon { std::vector<std::uint8_t>(32 * 32 * 4), 32, 32 };
    // Top-left pixel red, bottom-right pixel blue.
    icon.rgba[0] = 255;
    icon.rgba[3] = 255;
    // Only the blue byte is set and alpha stays 0, which is why this pixel is later expected as
    // 255, 0, 0, 0.
    icon.rgba[(31 * 32 + 31) * 4 + 2] = 255;
    auto ico = dock_icon::to_ico(icon, 8);
    // At scale 8 the 32-pixel icon becomes 256 x 256: 22 bytes of file header and entry, 40 of
    // bitmap header, 262,144 of pixels and 256 mask rows of 32 bytes.
    ASSERT_EQ(ico.size(), 270'398u);
    // Width and height have one byte each in the entry, and the format writes 256 as 0.
    EXPECT_EQ(ico[6], 0);
    EXPECT_EQ(ico[7], 0);
    EXPECT_EQ(u32(ico, 14), 40u + 262'144u + 32u * 256u);
    EXPECT_EQ(u32(ico, 26), 256u);
    // The bitmap header counts the colour rows and the mask rows together, so its height is twice
    // the picture's.
    EXPECT_EQ(u32(ico, 30), 512u);
    // Pixel data starts at byte 62, after the 22 and 40 bytes of headers. Rows count upwards from
    // the bottom of the picture.
    auto pixel = [&](std::size_t x, std::size_t row_from_bottom) { return ico.begin() + 62 + (row_from_bottom * 256 + x) * 4; };
    // The first stored row is the picture's bottom row.
    EXPECT_EQ(std::vector<std::uint8_t>(pixel(255, 0), pixel(255, 0) + 4), (std::vector<std::uint8_t> { 255, 0, 0, 0 }));
    // One source pixel covers an 8 x 8 block: blue fills columns 248 to 255 of rows 0 to 7, so
    // column 247 is the first outside it. The red block is checked at its edges in the same way.
    EXPECT_EQ(std::vector<std::uint8_t>(pixel(248, 7), pixel(248, 7) + 4), (std::vector<std::uint8_t> { 255, 0, 0, 0 }));
    EXPECT_EQ(std::vector<std::uint8_t>(pixel(247, 7), pixel(247, 7) + 4), (std::vector<std::uint8_t> { 0, 0, 0, 0 }));
    EXPECT_EQ(std::vector<std::uint8_t>(pixel(7, 255), pixel(7, 255) + 4), (std::vector<std::uint8_t> { 0, 0, 255, 255 }));
    EXPECT_EQ(std::vector<std::uint8_t>(pixel(8, 248), pixel(8, 248) + 4), (std::vector<std::uint8_t> { 0, 0, 0, 0 }));
    // A mask row of a 33-pixel-wide image takes 8 bytes.
    EXPECT_EQ(dock_icon::to_ico({ std::vector<std::uint8_t>(33 * 4), 33, 1 }, 1).size(), 62u + 33 * 4 + 8);
    // Pixels the icon lacks read as zero instead of past its end.
    EXPECT_EQ(dock_icon::to_ico({ {}, 2, 2 }, 1).size(), 62u + 16 + 8);
}

TEST(VirtualKeys, Table)
{
    struct Case {
        SDL_Scancode key;
        std::optional<std::uint8_t> code;
    };
    // The rows sit at the ends of each run of keys. SDL places 0 after 9, on the main keys and the
    // keypad alike, while the virtual codes begin with 0, so one fixed offset cannot serve all
    // digits. Left and right modifiers share a code, and keys without one give an empty optional.
    Case const cases[] = {
        { SDL_SCANCODE_0, 0x30 }, { SDL_SCANCODE_1, 0x31 }, { SDL_SCANCODE_9, 0x39 }, { SDL_SCANCODE_A, 0x41 }, { SDL_SCANCODE_Z, 0x5A },
        { SDL_SCANCODE_RETURN, 0x0D }, { SDL_SCANCODE_KP_ENTER, 0x0D }, { SDL_SCANCODE_RSHIFT, 0x10 }, { SDL_SCANCODE_RCTRL, 0x11 },
        { SDL_SCANCODE_LALT, 0x12 }, { SDL_SCANCODE_ESCAPE, 0x1B }, { SDL_SCANCODE_DOWN, 0x28 }, { SDL_SCANCODE_DELETE, 0x2E },
        { SDL_SCANCODE_KP_0, 0x60 }, { SDL_SCANCODE_KP_1, 0x61 }, { SDL_SCANCODE_KP_9, 0x69 }, { SDL_SCANCODE_KP_MINUS, 0x6D },
        { SDL_SCANCODE_KP_DIVIDE, 0x6F }, { SDL_SCANCODE_F1, 0x70 }, { SDL_SCANCODE_F12, 0x7B }, { SDL_SCANCODE_NUMLOCKCLEAR, 0x90 },
        { SDL_SCANCODE_SCROLLLOCK, 0x91 }, { SDL_SCANCODE_F13, std::nullopt }, { SDL_SCANCODE_GRAVE, std::nullopt },
        { SDL_SCANCODE_LGUI, std::nullopt }, { SDL_SCANCODE_PRINTSCREEN, std::nullopt }, { SDL_SCANCODE_KP_EQUALS, std::nullopt },
        { SDL_SCANCODE_UNKNOWN, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(vk::virtual_key(c.key), c.code) << "scancode " << int(c.key);
}

TEST(SystemLanguage, EnvironmentRules)
{
    using Env = std::map<std::string, std::string>;
    struct Case {
        char const* name;
        Env env;
        std::optional<std::string> language;
    };
    // LC_ALL is asked first, then LC_MESSAGES, then LANG. An empty or non-UTF-8 value passes the
    // question on, but "C" or "POSIX" ends it with no language even if LANG names one. "Ca_ES"
    // shows that a leading C alone does not count.
    Case const cases[] = {
        { "lang_c_utf8", { { "LANG", "C.UTF-8" } }, std::nullopt },
        { "lc_all_wins", { { "LC_ALL", "fr_FR.UTF-8" }, { "LANG", "de_DE.UTF-8" } }, "fr_FR.UTF-8" },
        { "lc_all_c_stops", { { "LC_ALL", "C" }, { "LANG", "de_DE.UTF-8" } }, std::nullopt },
        { "posix", { { "LC_MESSAGES", "POSIX" }, { "LANG", "de_DE" } }, std::nullopt },
        { "empty_skipped", { { "LC_ALL", "" }, { "LC_MESSAGES", "it_IT" } }, "it_IT" },
        { "not_utf8_skipped", { { "LC_ALL", "\xFF" }, { "LANG", "es_ES" } }, "es_ES" },
        { "c_prefix_only", { { "LANG", "Ca_ES" } }, "Ca_ES" },
        { "nothing", {}, std::nullopt },
    };
    for (auto const& c : cases) {
        // The variables come through a callback, so the test reads its own map and leaves the
        // process's environment alone. An absent variable gives an empty optional, which differs
        // from one set to "".
        auto language = locale::language_from_environment([&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(std::string(name));
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        EXPECT_EQ(language, c.language) << c.name;
    }
}

} // namespace

} // namespace shell_services_test
