// The bag's model: slots, selection, clicks, description and save element.
#include "quelvara4_engine/gui/inventory.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

namespace quelvara4_engine::inventory {

namespace {

// Keeps the bag as pages of slots whose number is fixed at construction, each slot being a list of
// objects that counts as free when empty. Adding, removing, moving and clicking work on that grid
// and keep the single selection in step with it, while clicks also share the time of the previous
// one. Names are read separately and joined to objects by key only when a description is built.
// Saving writes the grid by position and loading refills it the same way, so the order of pages
// and slots is part of the save format.
constexpr std::string_view kInventoryLog = "quelvara4_engine::inventory";

namespace xml = quelvara4_data::xml;

// The bytes a save held: the reader gives text decoded from windows-1252.
Bytes file_bytes(std::string_view text)
{
    auto bytes = xml::to_cp1252(text);
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace

std::string Lost::message() const { return fmt::format("{}: every slot is taken; the object is put nowhere (as the original's 0x0055adc0)", id); }

Inventory::Inventory(std::span<const std::size_t> slot_counts)
{
    // The inner vectors are made with their full count of empty slots and are not resized
    // afterwards; slot_at relies on this when it hands out pointers into them.
    m_pages.reserve(slot_counts.size());
    for (auto count : slot_counts)
        m_pages.emplace_back(count);
}

std::vector<Object>* Inventory::slot_at(SlotRef ref)
{
    // The page is tested first, since its slot count can only be read once the page is known to
    // exist.
    if (ref.page >= m_pages.size() || ref.slot >= m_pages[ref.page].size())
        return nullptr;
    return &m_pages[ref.page][ref.slot];
}

void Inventory::read_names(std::span<const std::uint8_t> bytes)
{
    auto names = quelvara4_data::texts::parse_labelled(bytes, "Object");
    if (!names) {
        quelvara_base::log::warn(kInventoryLog, "Objects.xml: {}", names.error().message());
        return;
    }
    // Reached only after a successful parse, and the new list replaces the old one whole; nothing
    // is merged.
    m_names = std::move(*names);
}

std::expected<SlotRef, Lost> Inventory::add(std::string_view id)
{
    for (std::size_t p = 0; p < m_pages.size(); ++p) {
        for (std::size_t s = 0; s < m_pages[p].size(); ++s) {
            if (m_pages[p][s].empty()) {
                // The new object has no content id, so its key is the id itself.
                m_pages[p][s].push_back(Object { Bytes(id), {} });
                return SlotRef { p, s };
            }
        }
    }
    // The id is both kept in the lost list and returned, so the loss stays on record even if the
    // caller ignores the result.
    m_lost.emplace_back(id);
    return std::unexpected(Lost { Bytes(id) });
}

std::optional<SlotRef> Inventory::remove_named(std::string_view key)
{
    for (std::size_t p = 0; p < m_pages.size(); ++p) {
        for (std::size_t s = 0; s < m_pages[p].size(); ++s) {
            auto& slot = m_pages[p][s];
            bool held = false;
            for (auto const& object : slot)
                held = held || object.key() == key;
            if (!held)
                continue;
            SlotRef const ref { p, s };
            // Cleared before the erase, so that the selection does not point to a slot that has
            // just been emptied.
            if (m_selection == ref)
                m_selection.reset();
            slot.erase(slot.begin());
            return ref;
        }
    }
    return std::nullopt;
}

std::optional<Object> Inventory::remove_selected()
{
    // The selection is gone even when nothing can be removed, so a second call in a row always
    // gives none.
    auto selection = std::exchange(m_selection, std::nullopt);
    if (!selection)
        return std::nullopt;
    auto* slot = slot_at(*selection);
    if (!slot || slot->empty())
        return std::nullopt;
    Object object = std::move(slot->front());
    slot->erase(slot->begin());
    return object;
}

bool Inventory::drop_on_slot(SlotRef from, SlotRef to)
{
    if (from == to)
        return false;
    auto* source = slot_at(from);
    auto* target = slot_at(to);
    // The null tests come first because the later ones read through the pointers. A refused move
    // leaves both slots and the selection untouched.
    if (!source || !target || source->empty() || !target->empty())
        return false;
    target->push_back(std::move(source->front()));
    source->erase(source->begin());
    if (m_selection == from)
        m_selection = to;
    return true;
}

std::optional<ObjectClick> Inventory::click(SlotRef ref, double time)
{
    auto* slot = slot_at(ref);
    if (!slot || slot->empty())
        return std::nullopt;
    // The time is shared by all slots: clicks at 1000000 and 1250000 are quick even on two
    // different slots, which gives SelectedQuickly. A gap of exactly 300000 is slow.
    bool const quick = m_last_click && time - *m_last_click < kQuickClick;
    // Must be read before the selection is overwritten on the next line, or every click would look
    // like a repeated one.
    bool const again = m_selection == ref;
    m_selection = ref;
    m_last_click = time;
    using Kind = ObjectClick::Kind;
    if (again)
        return ObjectClick { quick ? Kind::ReselectedQuickly : Kind::Reselected, slot->front().key() };
    return ObjectClick { quick ? Kind::SelectedQuickly : Kind::Selected, {} };
}

std::string Inventory::description(std::string_view templ) const
{
    if (!m_selection)
        return {};
    auto const& pages = m_pages;
    if (m_selection->page >= pages.size() || m_selection->slot >= pages[m_selection->page].size())
        return {};
    auto const& slot = pages[m_selection->page][m_selection->slot];
    if (slot.empty())
        return {};
    std::string_view name, text;
    for (auto const& entry : m_names) {
        // Object keys are windows-1252 bytes, so the decoded id is encoded back before comparing;
        // otherwise ids with accented letters would never match. With no matching entry both texts
        // stay empty.
        if (file_bytes(entry.id) == slot.front().key()) {
            name = entry.name;
            text = entry.description;
            break;
        }
    }
    std::string out;
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        // The template is read once and inserted text is not scanned again, so a "%s" inside a
        // name stays as it is. "%s: %s%s" with Key and Old gives "Key: Old", and a lone "%" at the
        // end is copied.
        if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's') {
            out += replaced == 0 ? name : replaced == 1 ? text : std::string_view {};
            ++replaced;
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

savexml::XmlNode Inventory::to_xml() const
{
    savexml::XmlNode inventory("Inventory");
    for (auto const& page : m_pages) {
        savexml::XmlNode page_node("Page");
        for (auto const& slot : page) {
            // Empty slots are written too, because load_xml finds a slot by counting; leaving one
            // out would shift those after it.
            savexml::XmlNode slot_node("Slot");
            for (auto const& object : slot) {
                savexml::XmlNode object_node("Object");
                object_node.attr_bytes("id", object.id);
                if (!object.content_id.empty())
                    object_node.attr_bytes("contentID", object.content_id);
                slot_node.child(std::move(object_node));
            }
            page_node.child(std::move(slot_node));
        }
        inventory.child(std::move(page_node));
    }
    return inventory;
}

void Inventory::load_xml(xml::Element const& element)
{
    // Everything is emptied first, so slots the save does not mention end up empty rather than
    // keeping old objects. The lost list and the names are left alone.
    for (auto& page : m_pages)
        for (auto& slot : page)
            slot.clear();
    m_selection.reset();
    std::size_t page_number = 0;
    for (auto const& page : element.children) {
        if (page.name != "Page")
            continue;
        std::size_t slot_number = 0;
        for (auto const& slot : page.children) {
            if (slot.name != "Slot")
                continue;
            auto* target = slot_at({ page_number, slot_number });
            if (!target) {
                quelvara_base::log::warn(kInventoryLog, "save: no slot {} on page {}", slot_number, page_number);
            } else {
                for (auto const& object : slot.children) {
                    if (object.name != "Object")
                        continue;
                    target->push_back(Object { file_bytes(object.attr("id").value_or("")), file_bytes(object.attr("contentID").value_or("")) });
                }
            }
            // Counts slots the bag lacks as well, but not foreign elements, so each remaining slot
            // keeps its place on the page.
            ++slot_number;
        }
        ++page_number;
    }
}

} // namespace quelvara4_engine::inventory
