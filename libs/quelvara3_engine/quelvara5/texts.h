// Game 5's translatable texts: the menu strings, the dialogues (who is on
// screen, who speaks which line) and the subtitles of the films, each read
// from its XML file of the language.
#pragma once

#include "quelvara4_data/texts.h"
#include "quelvara4_data/xml.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::quelvara5_texts {

using quelvara4_data::texts::TextError;
using quelvara4_data::texts::trouble_of;
namespace xml = quelvara4_data::xml;

// The files of a language folder.
std::string string_resources_path(std::string_view language);
std::string dialogs_path(std::string_view language);
std::string kinematic_subtitles_path(std::string_view language);

class StringResources {
public:
    struct Entry {
        std::string id;
        std::string text;
    };

    static std::expected<StringResources, TextError> parse(std::span<const std::uint8_t> bytes);
    // The first entry of exactly that id.
    std::optional<std::string_view> get(std::string_view id) const;

    std::string language;        // the root's "language", empty when absent
    std::vector<Entry> entries;  // in file order
};

enum class Picturing : std::uint8_t { None, Pict3d, Pict2d };

struct Talker {
    std::string name;
    Picturing picturing = Picturing::None;
};

struct Tirade {
    std::string talker; // the speaking talker's name
    std::string text;   // the line's subtitle
};

struct Dialog {
    std::uint32_t id = 0;
    std::vector<Talker> talkers; // on screen in this dialogue
    std::vector<Tirade> tirades; // spoken in this order
};

class Dialogs {
public:
    static std::expected<Dialogs, TextError> parse(std::span<const std::uint8_t> bytes);
    // The first dialogue of that id.
    Dialog const* dialog(std::uint32_t id) const;

    std::string language;
    std::vector<Talker> talkers; // of every "talker_set"
    std::vector<Dialog> dialogs; // in file order
};

struct Subtitle {
    std::string text;
    std::int32_t start = 0; // film frame numbers
    std::int32_t end = 0;
};

struct FilmSubtitles {
    std::string film; // matched without regard to ASCII case
    std::vector<Subtitle> subtitles;
};

class KinematicSubtitles {
public:
    static std::expected<KinematicSubtitles, TextError> parse(std::span<const std::uint8_t> bytes);
    // The subtitles of a film, its name compared without regard to ASCII case.
    FilmSubtitles const* film(std::string_view name) const;

    std::string language;
    std::vector<FilmSubtitles> entries;
};

// The document's first top-level element, which must bear the root name
// (a namespace prefix ignored).
std::expected<xml::Element, TextError> root(std::span<const std::uint8_t> bytes, std::string_view name);
std::expected<Talker, TextError> talker(xml::Element const& element);

} // namespace quelvara3_engine::quelvara5_texts
