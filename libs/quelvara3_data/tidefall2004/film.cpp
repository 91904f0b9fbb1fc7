// The film table, CINEMA= options and the search for a film's files.
#include "quelvara3_data/tidefall2004/film.h"

#include "quelvara3_data/tokens.h"

#include <algorithm>

namespace quelvara3_data::tidefall2004_film {

namespace {

// Reads named entries from sections of a text, reads the argument of CINEMA=, and works out which
// paths a film uses. `parse_section` splits the text into lines and hands those inside a matching
// section to `entry_of`; `file_of` then searches the result. `FilmOptions::film_name` cuts its
// name by the same rule as the table's keys. `FilmFiles::resolve_bink` builds paths from names
// given by the caller and touches files only through the `exists` callback.
bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool is_name_byte(std::uint8_t b) { return is_digit(b) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_'; }
std::uint8_t upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? std::uint8_t(b - 'a' + 'A') : b; }

std::size_t name_run(Bytes bytes)
{
    std::size_t n = 0;
    while (n < bytes.size() && is_name_byte(bytes[n]))
        ++n;
    return n;
}

bool ends_value(std::uint8_t b)
{
    // The '/' ends a value before a trailing "//" comment, and so also cuts a path written with
    // forward slashes; a '\' is kept.
    return b == 0 || b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == ')' || b == ',' || b == '/';
}

// One line's entry inside a section; none for a line without a name.
std::optional<std::pair<std::string, ByteString>> entry_of(Bytes line)
{
    std::size_t const key_end = name_run(line);
    if (key_end == 0)
        return std::nullopt;
    std::string key;
    for (std::size_t i = 0; i < key_end; ++i)
        key.push_back(char(upper(line[i])));
    // Stays empty when the line has no comma, and the entry is still returned. "Intro, intro.bik
    // // x" gives the key "INTRO" and the value "intro.bik".
    ByteString value;
    auto comma = std::find(line.begin(), line.end(), std::uint8_t(','));
    if (comma != line.end()) {
        auto at = comma + 1;
        while (at != line.end() && (*at == ' ' || *at == '\t'))
            ++at;
        while (at != line.end() && !ends_value(*at))
            value.push_back(*at++);
    }
    return std::pair{std::move(key), std::move(value)};
}

// The word's ASCII digits, in order.
ByteString digits_of(Bytes word)
{
    ByteString out;
    std::copy_if(word.begin(), word.end(), std::back_inserter(out), is_digit);
    return out;
}

bool word_starts(Bytes word, std::string_view prefix) { return tokens::starts_with(word, prefix); }

// A name part of a game path: no NUL, no '\', no ':' (drives), no leading
// '/', no ".." part; '/' only where folders are allowed.
bool safe(std::string_view name, bool folders)
{
    if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.starts_with('/'))
        return false;
    if (!folders && name.find('/') != std::string_view::npos)
        return false;
    // Compares whole parts between slashes, so "a/../b" is refused while "a..b" passes. An empty
    // name passes too, which lets a film come without a caption name.
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t end = std::min(name.find('/', from), name.size());
        if (name.substr(from, end - from) == "..")
            return false;
        from = end + 1;
    }
    return true;
}

// The name without its last three bytes, followed by `extension`.
std::string with_extension(std::string_view name, std::string_view extension)
{
    // The dot stays, so `extension` comes without one: "intro.bik" becomes "intro." and then
    // "intro.txt". A name of three bytes or fewer leaves just the extension.
    std::string out(name.substr(0, name.size() > 3 ? name.size() - 3 : 0));
    out += extension;
    return out;
}

} // namespace

// ---- Section reader ----

Entries Cinematiques::parse_section(Bytes text, std::string_view header)
{
    Entries out;
    bool inside = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n')
            ++end;
        Bytes line = text.subspan(pos, end - pos);
        pos = end < text.size() ? end + 1 : end;
        if (!line.empty() && line.back() == '\r')
            line = line.first(line.size() - 1);
        std::size_t lead = 0;
        while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t'))
            ++lead;
        line = line.subspan(lead);
        if (line.empty())
            continue;
        if (line[0] == '#') {
            // Any '#' line ends the current section, and one starting with `header` opens it
            // again, so repeated sections add to the same list.
            inside = tokens::starts_with(line, header);
            continue;
        }
        if (!inside || tokens::starts_with(line, "//"))
            continue;
        if (auto entry = entry_of(line))
            out.push_back(std::move(*entry));
    }
    return out;
}

Cinematiques Cinematiques::parse(Bytes text)
{
    Cinematiques table;
    table.m_entries = parse_section(text, "#CINEMATIQUES#");
    return table;
}

std::optional<ByteString> Cinematiques::file_of(Entries const& entries, Bytes name)
{
    if (name.empty())
        return std::nullopt;
    for (auto const& [key, value] : entries) {
        // Equal sizes keep `name[i]` within bounds below. Only `name` is raised to upper case, as
        // the keys must already be.
        if (key.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::uint8_t(key[i]) == upper(name[i]);
        if (same)
            return value;
    }
    return std::nullopt;
}

// ---- CINEMA= options ----

FilmOptions FilmOptions::parse(Bytes text)
{
    FilmOptions options;
    std::size_t line_end = 0;
    while (line_end < text.size() && text[line_end] != 0 && text[line_end] != '\n' && text[line_end] != '\r')
        ++line_end;
    Bytes line = text.first(line_end);
    Bytes name = line;
    if (!name.empty() && name[0] == '=')
        name = name.subspan(1);
    // Without a ')' the whole line stays in the name, options included; `film_name` later keeps
    // just its leading run.
    name = name.first(std::size_t(std::find(name.begin(), name.end(), std::uint8_t(')')) - name.begin()));
    options.name.assign(name.begin(), name.end());

    tokens::Reader reader(line);
    for (Bytes word = reader.word(); !word.empty(); word = reader.word()) {
        // The tests are independent and a repeated option overwrites the earlier one. Digits are
        // picked out of the whole word, so "fps30" gives 30.
        if (word.size() >= 3 && word_starts(word, "fps"))
            options.fps = std::uint32_t(qvl::atoi(digits_of(word)));
        if (word.size() >= 4 && word_starts(word, "traj"))
            options.traj = qvl::atoi(digits_of(word));
        if (word.size() >= 8 && word_starts(word, "nocinein"))
            options.nocinein = true;
        if (word.size() >= 9 && word_starts(word, "nocineout"))
            options.nocineout = true;
        if (word.size() >= 7 && word_starts(word, "cineout"))
            options.cineout = true;
        if (word[0] == '%')
            options.percent = tokens::atof_f32(digits_of(word));
    }
    return options;
}

std::string FilmOptions::film_name() const
{
    return name.substr(0, name_run(tokens::bytes_of(name)));
}

float FilmOptions::dial_percent() const { return std::clamp(percent, 0.0f, 100.0f); }

std::string txt_name(std::string_view film) { return with_extension(film, "txt"); }

std::string_view message(Error error)
{
    switch (error) {
    case Error::UnsafeName:
        return "a film name or language leads outside the game folder";
    }
    return "unknown film error";
}

// ---- Film files ----

std::expected<FilmFiles, Error> FilmFiles::resolve_bink(std::string_view film, std::string_view txt, std::string_view voice_language,
    std::string_view text_language, bool as_path, bool localized, Exists exists)
{
    // Checked before a path is built or `exists` is called. Folders are allowed only in a film
    // that is itself a path, not in one placed under the language folder.
    if (!safe(film, as_path && !localized) || !safe(txt, false) || !safe(voice_language, false) || !safe(text_language, false))
        return std::unexpected(Error::UnsafeName);
    FilmFiles files;
    // The cue is looked up before the film path is chosen because finding one moves the film to
    // the voice language's folder, even with `as_path`. For "intro.bik" and voice "fr", a cue
    // gives "loc/bink/fr/intro.bik"; without one, and with both flags off, it is "bink/intro.bik".
    if (!txt.empty()) {
        std::string cue = "bink/" + std::string(txt);
        if (exists(cue))
            files.cue = std::move(cue);
    }
    if (files.cue || localized)
        files.film = "loc/bink/" + std::string(voice_language) + "/" + std::string(film);
    else if (as_path)
        files.film = std::string(film);
    else
        files.film = "bink/" + std::string(film);
    files.text = "loc/text/" + std::string(text_language) + "/" + std::string(txt);
    for (std::string_view extension : {"wav", "ogg"}) {
        // Derived from the chosen film path, so the sound is sought in the same folder; the break
        // makes "wav" win over "ogg".
        std::string sound = with_extension(files.film, extension);
        if (exists(sound)) {
            files.sound = std::move(sound);
            break;
        }
    }
    return files;
}

} // namespace quelvara3_data::tidefall2004_film
