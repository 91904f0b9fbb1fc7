// Game 3's installed language: the store's install description files, the
// installed text folder, and the marks of the Chinese editions; and the
// edition labels made from build and language.
#pragma once

#include "quelvara3_data/exe.h"

#include "quelvara_data/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_data {

class Q3Files;

// A language of game 3's editions; 255 when unknown.
struct Language {
    static constexpr std::uint8_t kUnknown = 255;
    std::uint8_t value = kUnknown;

    // The language of a store code ("fra", "gbr", ...; ASCII case ignored).
    static Language from_code(std::string_view code);
    // The name used in labels; none for an unknown language.
    std::optional<std::string_view> name() const;
    friend bool operator==(Language, Language) = default;
};

namespace install {

// The language code and the install text learnt from the store files.
std::pair<std::string, std::string> install_registry(Q3Files const& files);

// The string after a quoted key and a colon, up to the next double quote.
std::optional<std::string> json_string_after(std::string_view text, std::string_view quoted_key);
// The strings of the first "languages" array.
std::vector<std::string> json_strings_after(std::string_view text);

std::string named_label(std::string_view label, Language language);
std::string edition_label(exe::Build const& build, Language language);

bool has_big5_fonts(quelvara_data::FileSource const& source);
bool has_rera_texts(Q3Files const& files);

} // namespace install

} // namespace quelvara3_data
