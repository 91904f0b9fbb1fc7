// Game 1's script variables: the variable store, the variable-name file
// "SCENAR\VARIAS.CON" with its abbreviated lookups, the variables that
// outlive a chapter, and the characters' subject tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quelvara_engine::con_script {

// Named signed 32-bit values; an unset name reads 0.
class Vars {
public:
    std::int32_t get(std::string_view name) const;
    void set(std::string_view name, std::int32_t value);
    bool contains(std::string_view name) const { return m_values.count(std::string(name)) != 0; }
    std::size_t size() const { return m_values.size(); }
    std::unordered_map<std::string, std::int32_t> const& values() const { return m_values; }

    // "departvue" = 0, at the end of every move through an exit.
    void zone999_end() { set("departvue", 0); }
    // "departvue" = the view looked at.
    void place_looked_up(std::uint32_t view) { set("departvue", static_cast<std::int32_t>(view)); }
    // When "abortdepart" is set and not 0: clears "arriveevue", "abortdepart"
    // and "departvue" and gives true; otherwise changes nothing.
    bool take_abort();
    // Keeps only the persistent variables.
    void chapter_reset();

private:
    std::unordered_map<std::string, std::int32_t> m_values;
};

// True for the eight variables that survive a chapter change.
bool is_persistent(std::string_view name);

// The variable-name file: the names scripts may use, in file order.
struct ConVariableNames {
    std::string upper;              // the whole file with a..z raised
    std::vector<std::string> names; // one lower-case name per line
    std::vector<std::size_t> line_starts; // where line k begins in `upper`

    static ConVariableNames load(std::string_view bytes);

    // The index of the first line that begins with the first `max_length`
    // bytes of `name` raised to upper case; none when no line does.
    std::optional<std::size_t> lookup(std::string_view name, std::size_t max_length) const;
    // The full name that an abbreviated one stands for.
    std::optional<std::string> resolve(std::string_view name, std::size_t max_length) const;
};

inline constexpr std::size_t kSetNameLength = 13;
inline constexpr std::size_t kConditionNameLength = 12;

// The subjects each character 512..767 offers in its subject menu.
struct ConSubjects {
    static constexpr std::int32_t kFirstPerso = 512;
    std::array<std::vector<std::uint8_t>, 256> lists;

    std::vector<std::uint8_t> const& of(std::int32_t perso) const { return lists[static_cast<std::uint8_t>(perso - kFirstPerso)]; }

    // "enablesuj=ccc,s,s,...)" from the first digit of the value.
    void enable(std::string_view text, std::size_t pos);
    // "disablesuj=ccc,s,s,...)"; the character is taken modulo 256.
    void disable(std::string_view text, std::size_t pos);
};

// Runs "enablesuj" or "disablesuj" (by the Set command's variable name) from
// the value's position; false for any other name.
bool apply_con_subject_set(ConSubjects& table, std::string_view name, std::string_view text, std::size_t value_pos);

} // namespace quelvara_engine::con_script
