// The model of the player's bag in the 3D edition: pages of object slots,
// the selection and its double click, moving objects, the selected object's
// description and the bag's element in saves.
#pragma once

#include "quelvara4_data/texts.h"
#include "quelvara4_data/xml.h"
#include "quelvara4_engine/saves/savexml.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_engine::inventory {

using Bytes = std::string;

struct Object {
    Bytes id;
    Bytes content_id; // empty when not set

    // What lookups use and the scripts are told: the contentID when set,
    // else the id.
    Bytes const& key() const { return content_id.empty() ? id : content_id; }
    friend bool operator==(Object const&, Object const&) = default;
};

// Where an object lies: page, then slot within the page.
struct SlotRef {
    std::size_t page = 0;
    std::size_t slot = 0;
    friend bool operator==(SlotRef const&, SlotRef const&) = default;
};

// What a click on an occupied slot did.
struct ObjectClick {
    enum class Kind : std::uint8_t {
        Selected = 0,          // a slot that was not selected became the selection
        Reselected = 1,        // the selected slot, clicked again slowly
        SelectedQuickly = 2,   // as Selected, soon after the previous click
        ReselectedQuickly = 3, // the selected slot clicked again soon: a double click
    };
    Kind kind = Kind::Selected;
    Bytes key; // Reselected and ReselectedQuickly: the object's key

    friend bool operator==(ObjectClick const&, ObjectClick const&) = default;
};

// Two clicks less than this many microseconds apart are quick.
inline constexpr double kQuickClick = 300000.0;

// `add` found every slot taken; the object went to the lost list.
struct Lost {
    Bytes id;
    // "{id}: every slot is taken; the object is put nowhere (as the original's 0x0055adc0)".
    std::string message() const;
    friend bool operator==(Lost const&, Lost const&) = default;
};

class Inventory {
public:
    // One page per count, each with that many empty slots.
    explicit Inventory(std::span<const std::size_t> slot_counts);

    // Replaces the object names with the "Object" elements of Objects.xml;
    // on an error the old names stay and "Objects.xml: {error}" is logged.
    void read_names(std::span<const std::uint8_t> bytes);

    // The first empty slot, pages and slots in order, takes the object.
    std::expected<SlotRef, Lost> add(std::string_view id);
    // Empties the first slot holding an object of that key (its first
    // object); clears the selection when it was that slot.
    std::optional<SlotRef> remove_named(std::string_view key);
    // Takes the selection away and removes its slot's first object.
    std::optional<Object> remove_selected();
    // Moves the source slot's first object into an empty target slot; the
    // selection follows it. Objects are never swapped.
    bool drop_on_slot(SlotRef from, SlotRef to);
    // A click at `time` (microseconds of the game clock) on a slot; none on a
    // slot that does not exist or is empty.
    std::optional<ObjectClick> click(SlotRef slot, double time);
    // The template with its first "%s" the selected object's name, its
    // second the description and later ones nothing; empty without a
    // selected object.
    std::string description(std::string_view templ) const;

    // The "Inventory" element of a save: Page, Slot and Object children.
    savexml::XmlNode to_xml() const;
    // Restores the slots from a save's "Inventory" element; objects of slots
    // this bag does not have are dropped with "save: no slot {} on page {}".
    void load_xml(quelvara4_data::xml::Element const& element);

    std::vector<std::vector<std::vector<Object>>> const& pages() const { return m_pages; }
    std::optional<SlotRef> selection() const { return m_selection; }
    std::vector<Bytes> const& lost() const { return m_lost; }
    std::vector<quelvara4_data::texts::Labelled> const& names() const { return m_names; }

private:
    std::vector<Object>* slot_at(SlotRef ref);

    std::vector<std::vector<std::vector<Object>>> m_pages;
    std::optional<SlotRef> m_selection;
    std::optional<double> m_last_click;
    std::vector<Bytes> m_lost;
    std::vector<quelvara4_data::texts::Labelled> m_names;
};

} // namespace quelvara4_engine::inventory
