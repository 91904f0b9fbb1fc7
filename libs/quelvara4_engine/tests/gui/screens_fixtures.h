// A small set of in-game screen scripts in memory for a 200 × 100 window,
// their pictures, and a canvas that records what it is asked to draw.
//
// Window rectangles (x from left, y from top):
//   HUD        inventoryButton 10..30 × 10..30, helpButton 40..60 × 10..30,
//              upButton 90..110 × 0..20, leftButton 0..20 × 40..60
//   bag        exit 170..190 × 10..30, page0Slot0..2 at x 30, 60, 90 (20 wide)
//              × 60..80, page1Slot0 30..50 × 60..80
//   menu       mainMenuButton 40..60, inventoryButton 70..90,
//              documentsButton 100..120, diaryButton 130..150,
//              quitButton 160..180, all × 0..20
//   diary      quit 170..190 × 10..30, nextPage 170..190 × 70..90 with a
//              hit zone 160..200 × 60..100, previousPage 10..30 × 70..90
//   banner     notify 50..150 × 70..90
#pragma once

#include "quelvara4_engine/gui/screens.h"

#include "text_fixtures.h"

#include "quelvara_data/files.h"
#include "quelvara_formats/png_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace q4_screens_fixtures {

namespace screens = quelvara4_engine::screens;
using quelvara4_engine::PixelBox;
using quelvara4_engine::layout::Rect;

// Script positions count from the window's centre, (100, 50) here, and name a node's own centre.
// The inventory button at (-80, -30) with size 20 × 20 starts at x = 100 - 80 - 10 = 10 and y = 50
// - 30 - 10 = 10. Changing either constant moves the rectangles that the tests spell out as plain
// numbers.
inline constexpr std::uint32_t kWidth = 200;
inline constexpr std::uint32_t kHeight = 100;

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return { s.begin(), s.end() }; }

// An opaque PNG of one colour (0x00RRGGBB).
inline std::vector<std::uint8_t> solid_png(std::uint32_t w, std::uint32_t h, std::uint32_t rgb)
{
    // The cast comes before the multiplication, so the pixel count is computed in size_t and not
    // in 32 bits.
    std::vector<std::uint32_t> pixels(std::size_t(w) * h, rgb);
    return quelvara_formats::png::encode_xrgb8888(pixels, w, h);
}

// An 8 × 8 frame of colour 0xC89664, opaque at its edge, clear inside.
inline std::vector<std::uint8_t> ring_png()
{
    // One alpha byte per pixel, row by row, starting clear. The loop sets the 28 edge pixels to
    // 255, so texel (0, 0), which the recorder reads, belongs to the opaque frame.
    q4_text_fixtures::Bytes alpha(64, 0);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            if (x == 0 || y == 0 || x == 7 || y == 7)
                alpha[y * 8 + x] = 255;
    return q4_text_fixtures::png(alpha, 8, 8, 6);
}

// A Lua node constructor at a pixel position from its parent's centre.
inline std::string at(char const* cls, char const* name, int cx, int cy, int w, int h, std::string extra = {})
{
    // Pasted together without escaping, so names must hold no quotes or backslashes. `extra` goes
    // in as it stands after the last field and can carry more fields or nested child nodes.
    // at("TeLayout", "video", 0, 0, 10, 10) gives TeLayout({ name = "video", size = {10, 10},
    // position = {0, 0}, positionType = Pixel }).
    return std::string(cls) + "({ name = \"" + name + "\", size = {" + std::to_string(w) + ", " + std::to_string(h)
        + "}, position = {" + std::to_string(cx) + ", " + std::to_string(cy) + "}, positionType = Pixel"
        + (extra.empty() ? "" : ", " + extra) + " })";
}

// `sprite_area` adds the "inGameSprites" node, 100 × 50 around (50, 25) from the centre. With it,
// loaded sprites are laid out against that node; without it, against the whole window.
inline std::string hud_script(bool sprite_area = false)
{
    return "TeLayout({ name = \"inGame\", size = {1, 1}, sizeType = Percent,\n  "
        + at("TeButtonLayout", "inventoryButton", -80, -30, 20, 20,
            at("TeSpriteLayout", "buttonFace", 0, 0, 20, 20, "image = \"GUI/button.png\"") + ", "
                + at("TeSpriteLayout", "currentObjectSprite", 0, 0, 12, 12))
        + ",\n  " + at("TeButtonLayout", "helpButton", -50, -30, 20, 20) + ",\n  "
        + at("TeButtonLayout", "upButton", 0, -40, 20, 20) + ",\n  " + at("TeButtonLayout", "leftButton", -90, 0, 20, 20)
        + ",\n  " + at("TeLayout", "video", 0, 0, 10, 10)
        + (sprite_area ? ",\n  " + at("TeLayout", "inGameSprites", 50, 25, 100, 50) : std::string()) + "\n})\n";
}

inline std::string inventory_script()
{
    // `textFormat` is a global beside the tree and is read back through text_format(). The first
    // slot of both pages has the same position, so the page number alone tells them apart, not the
    // rectangle.
    return "textFormat = \"%s\"\n"
           "TeLayout({ name = \"inventory\", size = {1, 1}, sizeType = Percent,\n  "
        + at("TeSpriteLayout", "back", 0, 20, 200, 30, "image = \"Inventory/back.png\"") + ",\n  "
        + at("TeButtonLayout", "exit", 80, -30, 20, 20) + ",\n  TeLayout({ name = \"page0\", "
        + at("TeLayout", "page0Slot0", -60, 20, 20, 20) + ", " + at("TeLayout", "page0Slot1", -30, 20, 20, 20) + ", "
        + at("TeLayout", "page0Slot2", 0, 20, 20, 20) + " }),\n  TeLayout({ name = \"page1\", "
        + at("TeLayout", "page1Slot0", -60, 20, 20, 20) + " }),\n  "
        + at("TeSpriteLayout", "selectionSprite", 0, 0, 20, 20, "image = \"Inventory/selection.png\"") + ",\n  "
        + at("TeTextLayout", "text", 0, -30, 100, 12) + "\n})\n";
}

inline std::string menu_script()
{
    // The inventory, documents and diary buttons have no validationSound on purpose of the release
    // test: their clicks must yield the tab action with no Sound before it. "inventoryButton" is
    // also a name in the HUD script, so a lookup has to go through the right tree.
    return "TeLayout({ name = \"inventoryMenu\", size = {1, 1}, sizeType = Percent,\n  "
        + at("TeButtonLayout", "mainMenuButton", -50, -40, 20, 20, "validationSound = \"Sounds/main.wav\"") + ",\n  "
        + at("TeButtonLayout", "inventoryButton", -20, -40, 20, 20) + ",\n  "
        + at("TeButtonLayout", "documentsButton", 10, -40, 20, 20) + ",\n  "
        + at("TeButtonLayout", "diaryButton", 40, -40, 20, 20) + ",\n  "
        + at("TeButtonLayout", "quitButton", 70, -40, 20, 20, "validationSound = \"Sounds/quit.wav\"") + "\n})\n";
}

inline std::string documents_script()
{
    // The root itself is the button and fills the window, so a press and a release at two distant
    // points still meet the same target.
    return "TeButtonLayout({ name = \"zoomed\", size = {1, 1}, sizeType = Percent, validationSound = \"Sounds/zoom.wav\",\n  "
        + at("TeSpriteLayout", "zoomedSprite", 0, 0, 40, 40) + "\n})\n";
}

// With `fade_out` false the third phase has no node to wait for, which the notification tests use
// to see how the banner ends without it.
inline std::string notify_script(bool fade_out = true)
{
    std::string s = "TeLayout({ name = \"notify\", size = {100, 20}, position = {0, 30}, positionType = Pixel,\n  "
        + at("TeSpriteLayout", "sprite", 0, 0, 100, 20, "image = \"GUI/banner.png\"") + ",\n  "
        + at("TeTextLayout", "text", 0, 0, 100, 20) + "\n})\n";
    // The animations name the banner; loading makes them fade its sprite.
    s += "TeColorLinearAnimation({ name = \"fadeIn\", layout = \"notify\", curve = {0, 1}, duration = 100, "
         "startValue = {255, 255, 255, 0}, endValue = {255, 255, 255, 255} })\n";
    // Start and end colour are equal, so nothing changes on screen; the animation serves as a
    // timer that holds the banner for its duration of 100.
    s += "TeColorLinearAnimation({ name = \"visible\", layout = \"notify\", curve = {0, 1}, duration = 100, "
         "startValue = {255, 255, 255, 255}, endValue = {255, 255, 255, 255} })\n";
    if (fade_out)
        s += "TeColorLinearAnimation({ name = \"fadeOut\", layout = \"notify\", curve = {0, 1}, duration = 100, "
             "startValue = {255, 255, 255, 255}, endValue = {255, 255, 255, 0} })\n";
    return s;
}

inline std::string diary_script()
{
    // The hit zone of "nextPage" is 40 × 40 around the 20 × 20 button. The point (165, 65) lies
    // outside the button, which starts at (170, 70), but inside the zone, which starts at (160,
    // 60).
    return "TeLayout({ name = \"diary\", size = {1, 1}, sizeType = Percent,\n  "
        + at("TeSpriteLayout", "leftPage", -40, 0, 60, 60) + ",\n  "
        + at("TeButtonLayout", "quit", 80, -30, 20, 20, "validationSound = \"Sounds/diaryquit.wav\"") + ",\n  "
        + at("TeButtonLayout", "nextPage", 80, 30, 20, 20,
            "validationSound = \"Sounds/next.wav\", hitZone = TeLayout({ name = \"nextZone\", size = {40, 40} })")
        + ",\n  " + at("TeButtonLayout", "previousPage", -80, 30, 20, 20, "validationSound = \"Sounds/previous.wav\"")
        + "\n})\n";
}

// The fraction in 12.9 matters: drag_threshold() must return it unchanged, while the drag test
// shows that a move is compared with 12.
inline constexpr char kObjectScript[] = "dragThreshold = 12.9\n"
                                        "TeButtonLayout({ name = \"object\", validationSound = \"Sounds/object.wav\" })\n";

// The game folder in memory; files may be added before `load`.
struct Folder {
    // Must stay declared before `files`, whose initializer uses it; members are initialized in
    // declaration order. Both refer to the same store, so a later `put` is seen through `files`.
    std::shared_ptr<quelvara_data::MemFiles> mem = std::make_shared<quelvara_data::MemFiles>();
    quelvara4_data::files::Q4Files files { mem };

    // Putting a path again replaces its content. Tests rely on this when they start from full()
    // and then swap in another HUD or banner script.
    void put(std::string_view path, std::string_view text) { mem->insert(path, bytes_of(text)); }
    void put(std::string_view path, std::vector<std::uint8_t> bytes) { mem->insert(path, std::move(bytes)); }

    // Every script and picture of the set.
    static Folder full(bool object_script = true)
    {
        Folder f;
        f.put("GUI/InGame.lua", hud_script());
        f.put("Inventory/Inventory.lua", inventory_script());
        f.put("InventoryMenu/InventoryMenu.lua", menu_script());
        f.put("DocumentsBrowser/DocumentsBrowser.lua", documents_script());
        f.put("GUI/Notify.lua", notify_script());
        f.put("Diary/DiaryGUI.lua", diary_script());
        // Left out, the bag falls back to a threshold of 25 and slot clicks have no sound.
        if (object_script)
            f.put("Inventory/InventoryObject.lua", kObjectScript);
        // The pictures differ in colour because the recorder tells them apart by their first
        // texel; a new picture needs a colour of its own.
        f.put("GUI/button.png", solid_png(4, 4, 0x3050A0));
        f.put("GUI/banner.png", solid_png(4, 4, 0xF0D070));
        f.put("Inventory/back.png", solid_png(4, 4, 0x604830));
        f.put("Inventory/selection.png", ring_png());
        f.put("Inventory/Objects/shell.png", solid_png(4, 4, 0xD02020));
        f.put("Inventory/Objects/key.png", solid_png(4, 4, 0x20A040));
        f.put("Inventory/Objects/rope.png", solid_png(4, 4, 0x2040D0));
        f.put("Common/Fonts/Arial_r_16.tef", q4_text_fixtures::tef({}));
        return f;
    }

    // Builds a new Screens on each call, so flags, queue and press state start fresh for every
    // caller.
    screens::Screens load() const { return screens::Screens::load(files, "en"); }
};

// A bag of two pages (3 slots, 1 slot) of the set's shape.
inline quelvara4_engine::inventory::Inventory bag_with(std::vector<char const*> const& ids)
{
    // Must match the slots in inventory_script(): three on page0, one on page1.
    std::vector<std::size_t> const counts { 3, 1 };
    quelvara4_engine::inventory::Inventory bag(counts);
    // Ids take the slots in order, so { "shell", "key" } lands in (0, 0) and (0, 1). A refused id
    // is reported by name and the loop goes on; ASSERT cannot be used here, as it needs a function
    // returning void.
    for (auto id : ids)
        EXPECT_TRUE(bag.add(id).has_value()) << id;
    return bag;
}

// What the canvas was asked to draw, in order; pictures are named by the
// colour of their first texel.
struct Drawn {
    // Holds red in the lowest byte with the top byte cut off, so compare it with texel_of(rgb) and
    // not with the plain colour. Text entries leave it 0 and their rectangle empty.
    std::uint32_t first_texel = 0;
    Rect rect;
    std::uint32_t colour = 0;
    bool text = false;
    friend bool operator==(Drawn const&, Drawn const&) = default;
    friend std::ostream& operator<<(std::ostream& os, Drawn const& d)
    {
        // std::hex stays set on a stream, so std::dec follows each use; otherwise later numbers in
        // the same test message would come out in hex.
        return os << (d.text ? "text" : "picture") << " " << std::hex << d.first_texel << std::dec << " at (" << d.rect.x
                  << ", " << d.rect.y << ", " << d.rect.width << ", " << d.rect.height << ") colour " << std::hex
                  << d.colour << std::dec;
    }
};

// Keeps pictures, rotated pictures and texts. The other calls have empty bodies, so anything drawn
// through them leaves no entry in `calls`.
struct Recorder final : quelvara4_engine::canvas::Canvas {
    std::uint32_t w = kWidth, h = kHeight;
    std::vector<Drawn> calls;

    std::pair<std::uint32_t, std::uint32_t> size() const override { return { w, h }; }
    // Does not empty `calls`; entries of several frames pile up unless the test clears the vector
    // itself.
    void clear() override { }
    void fill(Rect const&, std::uint32_t) override { }
    void background(quelvara4_engine::camera::Camera const&, quelvara4_engine::canvas::Faces const&, std::uint64_t) override { }
    void mesh(quelvara4_engine::camera::Camera const&, quelvara4_engine::canvas::Mesh const&,
        quelvara4_engine::package::Picture const&) override { }
    void sprite(quelvara4_engine::package::Picture const&, quelvara4_engine::canvas::Region const&, double, double) override { }
    // The clip box is not recorded, so a test cannot see from `calls` whether a picture was
    // clipped.
    void picture(quelvara4_engine::package::Picture const& p, Rect const& rect, std::optional<PixelBox> const&,
        std::uint32_t colour) override
    {
        calls.push_back({ p.texel_clamped(0, 0) & 0xFFFFFF, rect, colour, false });
    }
    // Recorded in the same form as an upright picture; the angle is dropped.
    void rotated(quelvara4_engine::package::Picture const& p, Rect const& rect, std::uint32_t colour, float) override
    {
        calls.push_back({ p.texel_clamped(0, 0) & 0xFFFFFF, rect, colour, false });
    }
    void stretched(quelvara4_engine::package::Picture const&, Rect const&, quelvara4_engine::canvas::Blend,
        quelvara4_engine::canvas::Around const&, std::optional<PixelBox> const&) override { }
    // Keeps the colour and the place in the order, but neither the string nor its position.
    void text(quelvara4_engine::gui::text::Font const&, quelvara4_engine::gui::text::TextLayout const&, std::int64_t,
        std::int64_t, std::optional<PixelBox> const&, std::uint32_t colour) override
    {
        calls.push_back({ 0, {}, colour, true });
    }
};

// The texel value (R in the lowest byte) of a 0x00RRGGBB colour, as the
// recorder names pictures.
constexpr std::uint32_t texel_of(std::uint32_t rgb)
{
    // Swaps the outer bytes and leaves green in place: 0x3050A0 becomes 0xA05030.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

} // namespace q4_screens_fixtures
