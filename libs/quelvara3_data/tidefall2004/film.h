// The film table of the 2004 edition of game 4 (the #CINEMATIQUES# section
// of "scenar\defnames.con", whose reader also serves the #SONS# section),
// the options of the script's CINEMA= command, and the search for the files
// of one film: the Bink file, its captions, its cue file and its sound.
#pragma once

#include "quelvara_base/function_ref.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_data::tidefall2004_film {

using Bytes = std::span<const std::uint8_t>;
using ByteString = std::vector<std::uint8_t>;

// One section's entries in file order: the name in upper case, the file as written.
using Entries = std::vector<std::pair<std::string, ByteString>>;

class Cinematiques {
public:
    // The entries of every section of the text that begins with `header`.
    static Entries parse_section(Bytes text, std::string_view header);
    // The #CINEMATIQUES# section.
    static Cinematiques parse(Bytes text);
    // The file of the first entry of that name, in any ASCII case; none for
    // an empty or unknown name.
    static std::optional<ByteString> file_of(Entries const& entries, Bytes name);

    std::optional<ByteString> file_of(Bytes name) const { return file_of(m_entries, name); }
    Entries const& entries() const { return m_entries; }

private:
    Entries m_entries;
};

// The argument text of CINEMA=: the film and its options.
struct FilmOptions {
    std::string name;        // bytes up to the first ')', as written
    std::uint32_t fps = 25;  // frame rate the film must have
    std::int32_t traj = 0;   // the move whose transition this film is; 0 = a cinematic
    float percent = 100.0f;  // by how many percent the music is lowered
    bool nocinein = false;   // no letterbox fade-in
    bool nocineout = false;
    bool cineout = false;    // letterbox fade-out after the film

    static FilmOptions parse(Bytes text);
    // The leading run of ASCII letters, digits and '_' of `name`.
    std::string film_name() const;
    // `percent` within 0 to 100.
    float dial_percent() const;
};

// A film's caption and cue file name: the last three bytes replaced by "txt".
std::string txt_name(std::string_view film);

enum class Error {
    UnsafeName, // a name or language with "..", "\", NUL, a drive or a leading '/'
};

std::string_view message(Error error);

// The game paths of one film's files.
struct FilmFiles {
    std::string film;               // the Bink file
    std::string text;               // the captions (whether they exist or not)
    std::optional<std::string> cue; // present when the cue file exists
    std::optional<std::string> sound; // ".wav", else ".ogg" beside the film, when one exists

    using Exists = quelvara_base::FunctionRef<bool(std::string_view)>;

    // `as_path`: the film text is already a path under the game folder
    // (trajectory films); `localized`: the film lies in the voice language's
    // folder (opening logos). Names that could leave the game folder are refused.
    static std::expected<FilmFiles, Error> resolve_bink(std::string_view film, std::string_view txt, std::string_view voice_language,
        std::string_view text_language, bool as_path, bool localized, Exists exists);
};

} // namespace quelvara3_data::tidefall2004_film
