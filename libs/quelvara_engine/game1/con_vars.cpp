// Game 1's script variables, variable names and subject tables.
#include "quelvara_engine/game1/con_vars.h"

#include "quelvara_engine/game1/con_script.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara_engine::con_script {

namespace {

// Holds the scripts' named values, expands abbreviated variable names against a name list, and
// edits the characters' subject lists from the text of Set commands. A subject command enters at
// apply_con_subject_set, goes on to enable or disable, and both read their values through
// walk_subjects. Name lookups compare upper-case text and give back lower-case names, while the
// value store and the command names compare exact spelling.
constexpr char kEvalTarget[] = "quelvara_engine::con_script::eval";

// Bytes outside a..z and the length stay as they are, so an offset into the file is also one into
// its raised copy.
char raise(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The number rule with an 8-bit accumulator (digits modulo 256, '-' negates).
std::uint8_t number8_at(std::string_view t, std::size_t p)
{
    while (p < t.size() && (t[p] == '\t' || t[p] == '\n' || t[p] == '\v' || t[p] == '\f' || t[p] == '\r' || t[p] == ' '))
        ++p;
    bool negative = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
        negative = t[p] == '-';
        ++p;
    }
    // Wrapping at each digit equals wrapping once at the end: "600" runs 6, 60, 88 and "-1" gives
    // 255.
    std::uint8_t v = 0;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
        v = static_cast<std::uint8_t>(v * 10 + (t[p] - '0'));
        ++p;
    }
    return negative ? static_cast<std::uint8_t>(0 - v) : v;
}

std::size_t digit_count(std::uint8_t s) { return 1 + (s > 9) + (s > 99); }

// Walks the subject values after the character number, calling `each`.
template<class F>
void walk_subjects(std::string_view text, std::size_t p, F&& each)
{
    // With "600,12,7)" the walk starts at 4, reads 12, steps to 7, reads 7, steps to 9 and finds
    // ')' at 8.
    p += 4; // past three digits and a separator
    for (;;) {
        // Values read before the text ran out have already been handed to `each` and stay applied.
        if (p >= text.size()) {
            quelvara_base::log::warn(kEvalTarget, "CON EnableSuj / DisableSuj: no ')' ends the subject list");
            return;
        }
        std::uint8_t s = number8_at(text, p);
        each(s);
        p += digit_count(s) + 1;
        if (p - 1 < text.size() && text[p - 1] == ')')
            return;
    }
}

} // namespace

// ---------------------------------------------------------------- Vars

std::int32_t Vars::get(std::string_view name) const
{
    // A find, not operator[], so that reading an unset name adds no entry.
    auto it = m_values.find(std::string(name));
    return it == m_values.end() ? 0 : it->second;
}

void Vars::set(std::string_view name, std::int32_t value) { m_values[std::string(name)] = value; }

bool Vars::take_abort()
{
    // The iterator is not used after the first set, which may insert a name and rehash the map.
    auto it = m_values.find("abortdepart");
    if (it == m_values.end() || it->second == 0)
        return false;
    set("arriveevue", 0);
    set("abortdepart", 0);
    set("departvue", 0);
    return true;
}

void Vars::chapter_reset()
{
    std::erase_if(m_values, [](auto const& kv) { return !is_persistent(kv.first); });
}

bool is_persistent(std::string_view name)
{
    static constexpr std::string_view kNames[] = { "zoom", "chapter", "flagchp8", "newsound", "gardecel", "nbstatues",
        "codetronevu", "bouclecreon" };
    return std::any_of(std::begin(kNames), std::end(kNames),
        [&](std::string_view n) { return quelvara_base::ascii_iequals(n, name); });
}

// ---------------------------------------------------------------- names file

ConVariableNames ConVariableNames::load(std::string_view bytes)
{
    ConVariableNames n;
    n.upper.reserve(bytes.size());
    for (char c : bytes)
        n.upper.push_back(raise(c));
    std::size_t start = 0;
    // A blank line still gets an entry, which keeps `names` and `line_starts` in step; a final
    // line feed adds none.
    while (start < bytes.size()) {
        auto lf = bytes.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        n.line_starts.push_back(start);
        n.names.push_back(quelvara_base::ascii_lowercase(line));
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    return n;
}

std::optional<std::size_t> ConVariableNames::lookup(std::string_view name, std::size_t max_length) const
{
    std::string key;
    for (char c : name.substr(0, std::min(name.size(), max_length)))
        key.push_back(raise(c));
    for (std::size_t k = 0; k < line_starts.size(); ++k)
        if (std::string_view(upper).substr(line_starts[k]).starts_with(key))
            return k;
    return std::nullopt;
}

std::optional<std::string> ConVariableNames::resolve(std::string_view name, std::size_t max_length) const
{
    auto k = lookup(name, max_length);
    if (!k)
        return std::nullopt;
    return names[*k];
}

// ---------------------------------------------------------------- subjects

void ConSubjects::enable(std::string_view text, std::size_t pos)
{
    std::int32_t c = number_at(text, pos);
    if (c < kFirstPerso || c > kFirstPerso + 255) {
        quelvara_base::log::warn(kEvalTarget, "CON EnableSuj: perso {} outside the subject table", c);
        return;
    }
    // Character 600 uses list 88.
    auto& list = lists[static_cast<std::size_t>(c - kFirstPerso)];
    walk_subjects(text, pos, [&](std::uint8_t s) {
        if (std::find(list.begin(), list.end(), s) == list.end())
            list.push_back(s);
    });
}

void ConSubjects::disable(std::string_view text, std::size_t pos)
{
    // 512 is a multiple of 256, so the wrapped number is the index enable uses: 600 gives 88 here
    // too.
    auto& list = lists[number8_at(text, pos)];
    walk_subjects(text, pos, [&](std::uint8_t s) {
        // One removal is enough, since enable adds no value twice.
        auto it = std::find(list.begin(), list.end(), s);
        if (it != list.end())
            list.erase(it);
    });
}

bool apply_con_subject_set(ConSubjects& table, std::string_view name, std::string_view text, std::size_t value_pos)
{
    // True means the name was recognised, even if enable then refused the character.
    if (name == "disablesuj") {
        table.disable(text, value_pos);
        return true;
    }
    if (name == "enablesuj") {
        table.enable(text, value_pos);
        return true;
    }
    return false;
}

} // namespace quelvara_engine::con_script
