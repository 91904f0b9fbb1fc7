// The credits roll of game 3 and of the 2004 edition: the layout page
// "i_credit" shown page by page ("PAGE0", then each page's link) over
// background pictures "IMGFOND1" to "IMGFOND10" that change on every second
// page turn. A page stays at least 3 s, or until a click.
#pragma once

#include "quelvara3_data/files.h"
#include "quelvara3_data/qvl.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_engine/core/surface.h"
#include "quelvara3_engine/text/layout.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::menu::credits {

// How long a page stays without a click, in seconds of the game's clock.
inline constexpr double kPageSeconds = 3.0;
// The backgrounds cycle through "IMGFOND1" to "IMGFOND10".
inline constexpr std::int32_t kBackgrounds = 10;

// One element of the credits page.
struct Item {
    quelvara3_data::qvl::Element element;
    std::shared_ptr<const quelvara3_data::spr::Bank> bank; // none when named none, missing or unreadable
    std::array<std::int32_t, 4> text_box {};               // top, left, right, bottom
    double start = 0.0;                                    // when the timer started
    double added = 0.0;                                    // timer terms, 0 whenever it starts
    float subtracted = 0.0f;
    bool active = false;

    double elapsed(double now) const { return now - start + added - static_cast<double>(subtracted); }
};

// One text of a frame.
struct Print {
    std::string font;
    std::string text;
    text::TextBox box;
    std::array<std::int32_t, 3> colour {}; // red, green, blue

    // 0xRRGGBB
    std::uint32_t rgb() const;
    friend bool operator==(Print const&, Print const&) = default;
};

// The font kind of a font name: "QvlFont_Bulle" 1, "QvlFont_Special" 2,
// "QvlFont_Titre" 3, "QvlFont_Credit" 4, any other 0.
std::uint8_t font_kind(std::string_view font);

class Credits {
public:
    // The page of the game files for a screen size; none without its layout.
    static std::optional<Credits> load_depth(
        quelvara3_data::Q3Files const& files, std::string_view language, std::int32_t width, std::int32_t height, bool is32);

    // Shows the first background and "PAGE0".
    void start(std::int32_t width, std::int32_t height, double now);
    // Once a frame: turns the page on a click or when the background has
    // been shown long enough.
    void turn(bool clicked, double now);
    // Draws the active sprites into the picture.
    void draw(std::int32_t width, std::int32_t height);
    // The texts of the active items that carry one, in item order.
    std::vector<Print> texts(std::int32_t width, std::int32_t height) const;
    // Whether a click at (x, y) counts: over an opaque pixel of the first
    // sprite of an active, clickable item with a bank.
    bool clicked_at(std::int32_t x, std::int32_t y) const;

    std::optional<std::size_t> page() const { return m_page; }
    std::int32_t background() const { return m_background; }
    bool swap_background() const { return m_swap_background; }
    std::vector<Item> const& items() const { return m_items; }
    // One line per sprite drawn by the last `draw`: "{bank}#0@{x},{y}", or
    // "{bank}#0@def" for an element without a position.
    std::vector<std::string> const& draws() const { return m_draws; }
    core::px::Surface const& surface() const { return m_surface; }
    // The warnings since the last call.
    std::vector<std::string> take_warnings();

private:
    std::optional<std::size_t> find(std::string_view name) const;
    std::optional<std::size_t> find_background(std::int32_t n) const;
    void warn(std::string text);

    std::optional<std::size_t> m_page;
    core::px::Surface m_surface;
    std::vector<Item> m_items;
    std::vector<std::string> m_draws;
    std::vector<std::string> m_warnings;
    std::int32_t m_background = 1;
    bool m_swap_background = false;
};

} // namespace quelvara3_engine::menu::credits
