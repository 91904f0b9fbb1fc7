// Game 2's dialogue files: subtitle lines, command lines (who speaks and
// how) and the description of the talking heads ("INFO" file).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_data::dialog {

// The three file names of a world's dialogues.
struct WorldFiles {
    std::string dial; // "dial" + world + ".txt", in the localised texts
    std::string com;  // "com" + world + ".txt", in the scenario folder
    std::string info; // "info" + world + ".txt", in the scenario folder
};

struct World {
    static WorldFiles files(std::string_view world);
};

// One line of the dial file.
struct DialLine {
    std::string key;                // dialogue number and line number joined by '_'
    std::string label;              // second column
    std::vector<std::uint8_t> text; // after the second TAB, as the file's bytes

    // (dialogue number, line number), or none when the key does not read.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> numbers() const;
};

enum class ComMode : std::uint8_t {
    Normal = 0,
    VoixOff = 1,
    VoixOff0 = 2,
    Cinema = 3,
};

// One line of the com file.
struct ComLine {
    std::string key;   // the dial line it belongs to
    std::string perso; // the speaking character, as named in the INFO file
    std::optional<std::uint32_t> camera;
    std::uint32_t humeur = 1; // mood, 1 to 5 in the engine
    std::uint32_t stand = 1;  // stance, 1 to 8 in the engine
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    ComMode mode = ComMode::Normal;
};

// One character of the INFO file.
struct Perso {
    std::string name;
    std::string mesh;
    std::vector<std::string> id_text;
    std::array<std::vector<float>, 4> focale; // slots 1 to 4
    std::optional<std::vector<float>> matrice; // exactly 70 numbers when present
    float smooth = 0;
    float offset = 0;
};

// Texts are ISO 8859-1: each byte is the character of the same code; the
// text fields come back as UTF-8. None of these fails: bad lines are skipped.
std::vector<DialLine> parse_dial(std::span<const std::uint8_t> bytes);
std::vector<ComLine> parse_com(std::span<const std::uint8_t> bytes);
// `toward_zero`: numbers round toward zero (the game's precision mode 2).
std::vector<Perso> parse_info_rounding(std::span<const std::uint8_t> bytes, bool toward_zero);

// How a dialogue file shows that it was cut, in the player's words, or none.
// Every kind: a text of CR LF lines that ends between a CR and its LF. The
// INFO file besides: a last character whose "[Perso]" has no "[FinPerso]"
// (parse_info leaves it out). The dial and com files are plain lists of
// lines: one cut after a line's end, or inside a line's text, reads as a
// shorter whole file, and nothing in them can tell it.
std::optional<std::string> lines_cut(std::span<const std::uint8_t> bytes);
std::optional<std::string> info_cut(std::span<const std::uint8_t> bytes);

// The prefix of digits and '.' (a sign first allowed) read as a 32-bit
// float; 0 when it is not a number.
float atof(std::string_view text, bool toward_zero);

} // namespace quelvara2_data::dialog
