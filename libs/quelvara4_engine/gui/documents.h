// Three small models of the 3D edition's game state that the in-game screens
// show and saves keep: the documents browser (the documents held and the one
// shown zoomed), the diary's page pictures and the puzzle timer.
#pragma once

#include "quelvara4_data/xml.h"
#include "quelvara4_engine/saves/savexml.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_engine::documents {

using Bytes = std::string;

// The document shown zoomed.
struct Shown {
    // None while open; the time (microseconds of the game clock) of the
    // first click once clicked.
    std::optional<double> clicked_at;
    Bytes name;
    Bytes picture;         // the resolved picture path
    std::int32_t page = 0; // the document's page number
    std::uint32_t clicks = 0;

    friend bool operator==(Shown const&, Shown const&) = default;
};

// A place holds the names of its documents (in practice zero or one).
using Place = std::vector<Bytes>;
using Page = std::vector<Place>;

class Documents {
public:
    // One page per count, each with that many empty places; the shape never
    // changes afterwards.
    explicit Documents(std::span<const std::size_t> slot_counts);

    // The first empty place, pages and places in order, takes the name;
    // false (and nothing changed) when every place holds a name.
    bool add(std::string_view name);
    // Shows the document zoomed, open and with no clicks, replacing any
    // shown before; it becomes the last name.
    void show(std::string_view name, std::int32_t page, std::string_view picture);
    // No picture resolved for the document: nothing is shown, the last name
    // is emptied and the name is given back.
    Bytes show_missing(std::string_view name);

    // The "DocumentsBrowser" element of a save: Page, Slot and Document
    // children; the shown document is not saved.
    savexml::XmlNode to_xml() const;
    // Empties every place, then fills the places that exist from a save's
    // "DocumentsBrowser" element; pages and places the model lacks are
    // ignored.
    void load_xml(quelvara4_data::xml::Element const& element);

    std::vector<Page> const& pages() const { return m_pages; }
    std::optional<Shown> const& shown() const { return m_shown; }
    std::optional<Shown>& shown() { return m_shown; }
    Bytes const& last_name() const { return m_last_name; }
    // Gives the last name away (the game object hands it on when the shown
    // document closes) and leaves it empty.
    Bytes take_last_name();

private:
    std::optional<Shown> m_shown;
    std::vector<Page> m_pages;
    Bytes m_last_name;
};

// Filler names of diary pages without content.
inline constexpr std::string_view kEmptyLeft = "EmptyLeft";
inline constexpr std::string_view kEmptyRight = "EmptyRight";

// More pages than any diary has; `Diary::set_page` refuses indexes from here.
inline constexpr std::size_t kMaxDiaryPages = 4096;

// The diary: one page picture name per page, in left/right pairs (even
// indexes left, odd right).
class Diary {
public:
    Diary() = default;
    explicit Diary(std::vector<Bytes> pages) : m_pages(std::move(pages)) { }

    // Pads with "EmptyLeft"/"EmptyRight" up to whole spreads that hold the
    // index, then puts the name there. An index of kMaxDiaryPages or more
    // (a script's stray number, which would otherwise pad the diary until
    // memory runs out) is refused with a warning: false, nothing changed.
    bool set_page(std::size_t index, std::string_view name);

    // The "Diary" element of a save: one "Page" child with "id" per page.
    savexml::XmlNode to_xml() const;
    // The "id" of every "Page" child of a save's "Diary" element, in order
    // (empty when missing); the game object replaces the list with it.
    static std::vector<Bytes> load_xml(quelvara4_data::xml::Element const& element);

    std::vector<Bytes> const& pages() const { return m_pages; }
    void replace(std::vector<Bytes> pages) { m_pages = std::move(pages); }

    friend bool operator==(Diary const&, Diary const&) = default;

private:
    std::vector<Bytes> m_pages;
};

// The puzzle timer: nothing runs it; it only changes when a save is loaded.
struct PuzzleTimer {
    std::int32_t puzzle = 0;    // "PuzzleEnCours", 0 when none
    std::int32_t time_left = 0; // "TimeLeft"

    // The "PuzzleTimer" element: "PuzzleEnCours" and "TimeLeft" children
    // with "value" in decimal.
    savexml::XmlNode to_xml() const;
    // Reads both values leniently; a value without digits leaves its field
    // as it was. Warns when a puzzle is in progress.
    void load_xml(quelvara4_data::xml::Element const& element);

    friend bool operator==(PuzzleTimer const&, PuzzleTimer const&) = default;
};

// A number as the timer reads it: leading blanks (tab, line feed, form
// feed, carriage return, space), one optional sign, then decimal digits up
// to the first other character, accumulated in 32 bits with wrap-around;
// none without a digit.
std::optional<std::int32_t> lenient_int(std::string_view text);

} // namespace quelvara4_engine::documents
