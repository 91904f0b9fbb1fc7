// The documents browser, the diary and the puzzle timer, and their save
// elements.
#include "quelvara4_engine/gui/documents.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <utility>

namespace quelvara4_engine::documents {

namespace {

// Keeps three small pieces of game state and turns each into a save element and back. Names are
// held as windows-1252 bytes: saving writes them with attr_bytes, and loading re-encodes the
// reader's decoded text through file_bytes, so a name survives a round trip unchanged. Documents
// and PuzzleTimer load in place, while the diary's loader only returns a list that the caller has
// to hand to replace. Unknown child elements are skipped on loading.
constexpr std::string_view kDocumentsLog = "quelvara4_engine::documents";

namespace xml = quelvara4_data::xml;

// The bytes a save held: the reader gives text decoded from windows-1252.
Bytes file_bytes(std::string_view text)
{
    auto bytes = xml::to_cp1252(text);
    return Bytes(bytes.begin(), bytes.end());
}

// A missing id gives an empty name, not a skipped entry. A place holding one empty name still
// counts as taken for Documents::add.
Bytes id_of(xml::Element const& element) { return file_bytes(element.attr("id").value_or("")); }

} // namespace

Documents::Documents(std::span<const std::size_t> slot_counts)
{
    m_pages.reserve(slot_counts.size());
    for (auto count : slot_counts)
        m_pages.emplace_back(count);
}

bool Documents::add(std::string_view name)
{
    for (auto& page : m_pages) {
        for (auto& place : page) {
            if (place.empty()) {
                place.emplace_back(name);
                return true;
            }
        }
    }
    return false;
}

void Documents::show(std::string_view name, std::int32_t page, std::string_view picture)
{
    m_last_name = Bytes(name);
    m_shown = Shown { std::nullopt, Bytes(name), Bytes(picture), page, 0 };
}

Bytes Documents::show_missing(std::string_view name)
{
    m_shown.reset();
    m_last_name.clear();
    return Bytes(name);
}

Bytes Documents::take_last_name() { return std::exchange(m_last_name, Bytes {}); }

savexml::XmlNode Documents::to_xml() const
{
    savexml::XmlNode browser("DocumentsBrowser");
    for (auto const& page : m_pages) {
        savexml::XmlNode page_node("Page");
        for (auto const& place : page) {
            savexml::XmlNode slot_node("Slot");
            for (auto const& name : place)
                slot_node.child(savexml::XmlNode("Document").attr_bytes("id", name));
            // Empty places are written too, because load_xml matches slots by position and a
            // dropped one would shift the documents after it.
            page_node.child(std::move(slot_node));
        }
        browser.child(std::move(page_node));
    }
    return browser;
}

void Documents::load_xml(xml::Element const& element)
{
    // Only the names go; the pages and places stay, as their number comes from the constructor.
    // The shown document and the last name are not touched.
    for (auto& page : m_pages)
        for (auto& place : page)
            place.clear();
    std::size_t page_number = 0;
    for (auto const& page : element.children) {
        if (page.name != "Page")
            continue;
        if (page_number >= m_pages.size())
            break;
        // The number advances on Page elements only, so other children between them do not shift
        // the pages.
        auto& target_page = m_pages[page_number++];
        std::size_t place_number = 0;
        for (auto const& slot : page.children) {
            if (slot.name != "Slot")
                continue;
            if (place_number >= target_page.size())
                break;
            auto& place = target_page[place_number++];
            for (auto const& document : slot.children)
                if (document.name == "Document")
                    place.push_back(id_of(document));
        }
    }
}

bool Diary::set_page(std::size_t index, std::string_view name)
{
    if (index >= kMaxDiaryPages) {
        quelvara_base::log::warn(kDocumentsLog, "diary page {} is past the last page {}: not set", index, kMaxDiaryPages - 1);
        return false;
    }
    // Each filler's side follows from the size before it is added. With 2 pages and index 2,
    // EmptyLeft goes to 2 and, as 3 is odd, EmptyRight to 3; the name then replaces the left one.
    // An index already inside an even list adds nothing.
    while (m_pages.size() <= index || m_pages.size() % 2 != 0)
        m_pages.emplace_back(m_pages.size() % 2 == 0 ? kEmptyLeft : kEmptyRight);
    m_pages[index] = Bytes(name);
    return true;
}

savexml::XmlNode Diary::to_xml() const
{
    savexml::XmlNode diary("Diary");
    for (auto const& page : m_pages)
        diary.child(savexml::XmlNode("Page").attr_bytes("id", page));
    return diary;
}

std::vector<Bytes> Diary::load_xml(xml::Element const& element)
{
    std::vector<Bytes> pages;
    for (auto const& page : element.children)
        if (page.name == "Page")
            pages.push_back(id_of(page));
    return pages;
}

std::optional<std::int32_t> lenient_int(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r' || text[i] == ' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Unsigned, because overflow wraps there but would be undefined in a signed type. For example,
    // "4294967295" ends as -1 and "-12abc" as -12.
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (digits == 0)
        return std::nullopt;
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

savexml::XmlNode PuzzleTimer::to_xml() const
{
    return savexml::XmlNode("PuzzleTimer")
        .child(savexml::XmlNode("PuzzleEnCours").attr("value", fmt::format("{}", puzzle)))
        .child(savexml::XmlNode("TimeLeft").attr("value", fmt::format("{}", time_left)));
}

void PuzzleTimer::load_xml(xml::Element const& element)
{
    // A missing child, a missing value or one without digits keeps the field's current number, so
    // loading into a used timer can mix old and new values.
    auto read = [&](std::string_view name, std::int32_t& field) {
        auto const* child = element.child(name);
        if (!child)
            return;
        auto value = child->attr("value");
        if (!value)
            return;
        if (auto number = lenient_int(*value))
            field = *number;
    };
    read("PuzzleEnCours", puzzle);
    read("TimeLeft", time_left);
    // Tested after both reads so that the warning shows the loaded time; a negative puzzle number
    // also counts as running.
    if (puzzle != 0)
        quelvara_base::log::warn(kDocumentsLog, "!save: a puzzle timer is running ({} left): not done", time_left);
}

} // namespace quelvara4_engine::documents
