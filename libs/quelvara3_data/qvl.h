// Game 3's menu page files: the layout files ("Datas/menu/desc/{page}.qvl")
// with their elements, the per-language tooltip files that give the
// elements' balloon and longer texts, and the paths of both and of the menu
// sprite banks. Plain records; the menus turn them into page items.
#pragma once

#include "quelvara3_data/tokens.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::qvl {

// What an element is, by its type word (exact, case-sensitive).
enum class ElementKind : std::uint8_t {
    Img = 0,
    ImgAnime,
    BtAnime,
    BtAnime2,
    BtAnime3,
    BtImgAnime,
    BtLock,
    BtLock1,
    Slider,
    ClickText,
    ZoneText,
    RdmText,
    Other, // any other word, kept in `ElementType::word`
};

struct ElementType {
    ElementKind kind = ElementKind::Other;
    std::string word; // the word of an `Other`; empty otherwise

    static ElementType from_word(std::string_view word);
    friend bool operator==(ElementType const&, ElementType const&) = default;
};

// One page element. Texts hold the file's bytes unchanged.
struct Element {
    std::string nomref;
    std::string type_word;
    std::string font = "QvlFont_Default";
    std::optional<std::string> nomspr;
    std::optional<std::string> link;
    std::optional<std::string> sound_on_click_up;
    std::optional<std::string> sound_on_click_down;
    std::optional<std::string> bulle_text; // from the tooltip file
    std::optional<std::string> texte;      // from the tooltip file
    std::array<std::int32_t, 4> pos { INT32_MIN, 0, 0, 0 };
    std::array<std::int32_t, 4> textpos { 1, 1, 0, 0 }; // the last two default to the page's size
    std::int32_t xmin = 0;
    std::int32_t xmax = 0;
    std::int32_t ymin = 0;
    std::int32_t ymax = 0;
    float frame_time = 1.0f / 15.0f; // seconds per animation frame
    float zoom = 1.0f;
    std::array<std::int32_t, 3> color {}; // red, green, blue
    std::int32_t align = 0;
    std::int32_t valign = 0;
    bool displayed = true;
    bool selectable = true;
    bool clickable = true;
    bool permanent = false;
    bool bulle = false;
    bool loop = false;
    bool play_once = false;
    bool text = false; // the element has a text block

    ElementType element_type() const { return ElementType::from_word(type_word); }
    friend bool operator==(Element const&, Element const&) = default;
};

// A warning of the layout reader; the menus drop them.
struct LayoutError {
    enum class Kind : std::uint8_t {
        UnknownWord,      // a page line begins with another word (kept)
        MissingBrace,     // the line after "#ELEMENT" is no "{"
        UnknownKey,       // an element line begins with another word (kept)
        MissingTextBrace, // the line after "text on" is no "{"
        Unclosed,         // the text ends inside an element or its text block
    };
    Kind kind = Kind::Unclosed;
    std::string word {}; // UnknownWord, UnknownKey

    friend bool operator==(LayoutError const&, LayoutError const&) = default;
};

struct TooltipText {
    enum class Kind : std::uint8_t { Balloon, Block };
    Kind kind = Kind::Balloon;
    std::string bytes;
    friend bool operator==(TooltipText const&, TooltipText const&) = default;
};

// The tooltips of one element.
struct TooltipEntry {
    std::string name;
    std::vector<TooltipText> texts;
    friend bool operator==(TooltipEntry const&, TooltipEntry const&) = default;
};

struct Layout {
    std::vector<Element> elements;
    std::vector<LayoutError> errors;
    std::optional<std::string> sound_when_closed;
    std::optional<std::string> sound_when_opened;

    // Never fails: what it does not know becomes a warning. `width` and
    // `height` (the frame's) are the last two `textpos` defaults.
    static Layout parse(tokens::Bytes text, std::int32_t width, std::int32_t height);
    // Gives each entry's texts to the first element of its name; returns the
    // names that matched none, in entry order.
    std::vector<std::string> apply_tooltips(std::vector<TooltipEntry> const& entries);
};

// Never fails; what it does not know is skipped.
std::vector<TooltipEntry> parse_tooltips(tokens::Bytes text);

// The tooltips, and whether the text ended inside an element's block or a
// texte block: a file cut short, since every block closes with "}".
struct Tooltips {
    std::vector<TooltipEntry> entries;
    bool unclosed = false;
};
Tooltips read_tooltips(tokens::Bytes text);

// "i_langue_dvd" for the kind "DVD", else "i_langue_" and the name.
std::string langue_layout(std::string_view kind, std::string_view name);

enum class PathError : std::uint8_t {
    UnsafeName, // the name would leave the data folder
};
std::string_view message(PathError error);

// Game paths of a page's files: "Datas/menu/desc/{page}.qvl" and
// "Datas/loc/text/{language}/{page}.txt". The language comes from the
// configuration file and page names from it too: names that would leave the
// data folder are refused, as for the banks below.
std::expected<std::string, PathError> layout_path(std::string_view page);
std::expected<std::string, PathError> tooltip_path(std::string_view language, std::string_view page);
// "Datas/menu/spr_{width}/32bits/{bank}.spr" with every "\" of the bank
// name made "/"; a bank name that is empty, holds a NUL, is absolute or
// climbs with ".." is refused.
std::expected<std::string, PathError> menu_sprite_path(std::int32_t width, std::string_view bank);

} // namespace quelvara3_data::qvl
