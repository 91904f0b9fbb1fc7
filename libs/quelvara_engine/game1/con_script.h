// Game 1's CON scenario scripts: the chapter's /INIT list, its numbered
// sections with their entry markers (/Con, /Sel, /tim1, /tim2), dialogue
// lines, Set commands, jumps and subject lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara_engine::con_script {

// A dialogue line: "[speaker,rest] text".
struct ConLine {
    std::string speaker;
    std::string rest;
    std::string line_text;
    std::string trailing; // blanks cut from the end of the line
    std::string raw;      // the whole line from '[' to its line end
    std::optional<std::pair<std::int32_t, std::int32_t>> numbers;
};

struct ConSet {
    std::string text;      // what stands between "/Set(" and ')'
    std::int32_t position; // of the '/'
};

using ConItem = std::variant<ConSet, ConLine>;

struct ConSection {
    std::vector<std::int32_t> subjects;
    std::vector<ConItem> items;
    std::optional<std::uint32_t> entry_pos; // where the entry condition is read
    std::int32_t number = 0;
    std::int32_t count = 0; // play limit: 0 for plain sections
    std::uint32_t timer = 0; // 0 none, 1 or 2
    std::int32_t go = 0;     // target of the body's /Go; 0 none
    std::uint32_t start = 0;
    std::uint32_t body = 0;
    bool is_entry = false;
    bool is_con = false;
    bool star = false; // "/Con*": no play limit
    bool is_timer = false;
};

// What the entry scanners find before the sections are built.
struct Entry {
    std::uint32_t pos = 0;
    std::int32_t section = 0;
    std::int32_t count = 0;
    std::uint8_t kind = 0; // 0 /Sel, 1 /Con, 2 /tim1, 3 /tim2
    bool star = false;
};

enum class CommandKind : std::uint8_t { Set = 0, Go = 1, None = 2 };

struct ConScript {
    std::string text; // the script's bytes, Latin-1
    std::vector<ConSection> sections;
    std::vector<std::pair<std::string, std::int32_t>> init; // Set text and position
    // The target of a /Go of the /INIT list that no section marker of the
    // text has: the list ends there (a script cut before that section).
    std::optional<std::int32_t> init_missing_go;

    // Parses any bytes; text that matches no rule is passed over.
    static ConScript parse(std::string_view bytes);

    // The plain section read from the first marker "/n" anywhere, or none.
    std::optional<ConSection> goto_section(std::int32_t n) const;

    // The first "/Con" entry section that may run on a click: under its play
    // limit (`counters`, one byte per section number), its condition true
    // (`condition` gets the entry position), and not a subject section.
    std::optional<std::size_t> find_con_click_entry(std::span<const std::uint8_t> counters,
        std::function<bool(std::uint32_t)> const& condition) const;
};

// The chapter script's file name: "SCENAR\CHAP" + letter + 3-digit number + ".CON".
std::string chapter_file_name(char letter, std::uint32_t chapter);

// The number rule of the scripts: blanks, one sign, decimal digits with
// 32-bit wrap-around; 0 without digits.
std::int32_t atoi_bytes(std::string_view bytes);
// The number rule from a position; 0 past the end.
std::int32_t number_at(std::string_view text, std::size_t pos);

// Each character's code point's low eight bits: our strings already hold
// Latin-1 bytes, so this is a copy.
std::string latin1_bytes(std::string_view text);

// One line of commands from `pos`: a Set (appended to the section), a /Go
// (stored in the section) or neither. Gives the kind and the next position.
std::pair<CommandKind, std::size_t> scan_command(std::string_view text, std::size_t pos, ConSection& section);
void scan_sel_con(std::string_view text, std::string_view which, std::vector<Entry>& entries);
void scan_timer(std::string_view text, int timer, std::vector<Entry>& entries);
void read_body(std::string_view text, std::size_t pos, ConSection& section);

} // namespace quelvara_engine::con_script
