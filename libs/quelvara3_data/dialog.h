// Game 3's dialogue text files: the spoken lines of a language ("dial.txt",
// and the 2004 edition's layout of them), the character table "info.txt"
// and the dialogue command table "com.txt".
#pragma once

#include "quelvara3_data/tokens.h"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data::dialog {

// "Datas/loc/text/" + language + "/dial.txt".
std::string dial_path(std::string_view language);

// One spoken line. Texts are the file's bytes one to a character.
struct DialLine {
    std::string perso;       // lower-cased in game 3, as written in the 2004 edition
    std::string voice;       // the voice file's name as written (empty in 2004)
    tokens::ByteString text; // the game's bytes
    std::int32_t group = 0;  // (group, line) names the line
    std::int32_t line = 0;
};

using DialTxt = std::vector<DialLine>;

// One weight row of a character: "[TabWeight<n>] value".
struct TabWeightLine {
    std::string word;
    std::int32_t index = 0;
    float value = 0;
};

// One character of info.txt.
struct Perso {
    std::string name; // lower-cased
    std::string mesh; // lower-cased
    std::vector<std::string> id_texts;
    std::vector<TabWeightLine> tab_weights;
    std::vector<float> focale1;
    std::vector<float> focale2;
    float smooth = 1.0f;
    float stretch = 1.0f;
    std::array<float, 9> weights { 1, 1, 1, 1, 1, 1, 1, 1, 1 }; // one per mouth shape
    float global_weight = 1.0f;

    // The focal length of column `column` (from 1) of kind 1 or 2; 76 otherwise.
    float focale(std::int32_t kind, std::int32_t column) const;
};

// One line of com.txt.
struct ComLine {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::string label;
    std::string perso; // lower-cased
    std::int32_t third = 0;
    std::int32_t fourth = 0;
    std::int32_t stand = 0;
};

// A character block of info.txt not closed by "[FinPerso]": its name.
struct UnclosedPerso {
    std::string name;
    friend bool operator==(UnclosedPerso const&, UnclosedPerso const&) = default;
};

std::string message(UnclosedPerso const& error);

// The "#NEW" lines of game 3's dial.txt.
DialTxt parse_dial(tokens::Bytes bytes);
// The 2004 edition's: every content line "group line perso text".
DialTxt parse_dial_2004(tokens::Bytes bytes);
std::expected<std::vector<Perso>, UnclosedPerso> parse_info(tokens::Bytes bytes);
std::vector<ComLine> parse_com(tokens::Bytes bytes);
// The numbers of the rest of the reader's line, as 32-bit floats.
std::vector<float> floats(tokens::Reader& reader);

} // namespace quelvara3_data::dialog
