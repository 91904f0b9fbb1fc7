// Reading and writing game 3's text saves.
#include "quelvara3_data/save.h"

#include "quelvara3_data/game_name.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/try.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace quelvara3_data::save {

namespace {

using tokens::Bytes;
using tokens::ByteString;

// The text split at line feeds only; the empty piece after a final line
// feed is no line, so a written save has exactly the lines it wrote.
class Lines {
public:
    explicit Lines(Bytes text) : m_text(text)
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                m_lines.push_back(text.subspan(start, i - start));
                start = i + 1;
            }
        }
        if (start < text.size())
            m_lines.push_back(text.subspan(start));
    }

    // The next line; past the end an empty one.
    Bytes next() { return m_next < m_lines.size() ? m_lines[m_next++] : Bytes(); }
    std::size_t left() const { return m_lines.size() - std::min(m_next, m_lines.size()); }
    // The text from the next line on.
    Bytes rest() const
    {
        if (m_next >= m_lines.size())
            return {};
        return m_text.subspan(static_cast<std::size_t>(m_lines[m_next].data() - m_text.data()));
    }

private:
    Bytes m_text;
    std::vector<Bytes> m_lines;
    std::size_t m_next = 0;
};

// The text two bytes after a line's first '=', or from its second byte
// when it has none.
Bytes value_of(Bytes line)
{
    auto const eq = std::ranges::find(line, std::uint8_t('='));
    std::size_t const start = eq == line.end() ? 1 : static_cast<std::size_t>(eq - line.begin()) + 2;
    return start < line.size() ? line.subspan(start) : Bytes();
}

std::int32_t int_of(Bytes line) { return qvl::atoi(value_of(line)); }

// A count read from the file, as a number of entries to read (none when
// zero or negative).
std::size_t count_of(Bytes line)
{
    std::int32_t const n = int_of(line);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool is_name_byte(std::uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}

bool is_c_space(std::uint8_t b) { return (b >= 9 && b <= 13) || b == ' '; }

void append(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

// A byte string as one line of the file: a line feed inside it would move
// every later item to another line, so the text stops before it.
std::string_view one_line(tokens::ByteString const& bytes)
{
    std::string_view const text = tokens::view_of(bytes);
    return text.substr(0, text.find('\n'));
}

void append(std::string& out, std::string_view key, std::int32_t value) { append(out, key, fmt::format("{}", value)); }

} // namespace

std::string_view message(SaveError error)
{
    switch (error) {
    case SaveError::NotFound:
        return "no such save";
    case SaveError::Unreadable:
        return "the save cannot be read";
    case SaveError::TooLarge:
        return "the save is too large";
    case SaveError::UnsafeName:
        return "the save names a file outside the game's data";
    }
    return "unknown save error";
}

// ---- Reading ---------------------------------------------------------------

ByteString object_name(Bytes line)
{
    auto it = std::ranges::find_if_not(line, is_c_space);
    auto const end = std::find_if_not(it, line.end(), is_name_byte);
    return ByteString(it, end);
}

SaveGame SaveGame::parse(Bytes text)
{
    SaveGame save;
    Lines lines(text);
    save.current_cd = int_of(lines.next());
    auto const date = value_of(lines.next());
    save.date_and_time.assign(date.begin(), date.end());
    auto const wam = value_of(lines.next());
    save.wam.assign(wam.begin(), wam.end());
    save.monde = int_of(lines.next());
    save.vue = int_of(lines.next());
    save.chapitre = int_of(lines.next());

    for (std::size_t n = count_of(lines.next()); n > 0 && lines.left() > 0; --n) {
        Bytes const line = lines.next();
        auto const eq = std::ranges::find(line, std::uint8_t('='));
        Bytes const before = line.first(static_cast<std::size_t>(eq - line.begin()));
        Bytes const after = eq == line.end() ? Bytes() : line.subspan(before.size() + 1);
        save.flags.push_back({ qvl::atoi(before), qvl::atoi(after) });
    }
    for (std::size_t n = count_of(lines.next()); n > 0 && lines.left() > 0; --n)
        save.objects.push_back(object_name(lines.next()));

    (void)lines.next(); // the dialogue header
    for (std::size_t n = count_of(lines.next()); n > 0 && lines.left() > 0; --n) {
        Perso perso;
        perso.perso = int_of(lines.next());
        for (std::size_t m = count_of(lines.next()); m > 0 && lines.left() > 0; --m) {
            Subject subject;
            subject.etat = int_of(lines.next()) == 1;
            subject.id = int_of(lines.next());
            subject.nb_sprite = int_of(lines.next());
            perso.subjects.push_back(subject);
        }
        save.persos.push_back(std::move(perso));
    }

    read_quaternions(lines.rest(), save.quaternion);
    return save;
}

void read_quaternions(Bytes text, std::array<std::optional<float>, 4>& quaternion)
{
    tokens::ContentLines rest(text);
    while (auto line = rest.next()) {
        qvl::TextCursor cursor(*line);
        auto const key = cursor.token();
        for (std::size_t k = 0; k < quaternion.size(); ++k) {
            if (tokens::equals(key, fmt::format("Quaternion{}", k))) {
                cursor.skip_token();
                quaternion[k] = tokens::atof_f32(cursor.token());
            }
        }
    }
}

std::expected<void, SaveError> check_game_name(Bytes name)
{
    if (!is_safe_game_name(tokens::view_of(name)))
        return std::unexpected(SaveError::UnsafeName);
    return {};
}

std::expected<std::vector<std::uint8_t>, SaveError> read_save_file(std::filesystem::path const& path)
{
    auto bytes = quelvara_base::read_regular_file(path, kMaxSaveBytes);
    if (!bytes) {
        switch (bytes.error()) {
        case quelvara_base::OpenError::NotFound:
            return std::unexpected(SaveError::NotFound);
        case quelvara_base::OpenError::TooLarge:
            return std::unexpected(SaveError::TooLarge);
        default:
            return std::unexpected(SaveError::Unreadable);
        }
    }
    return std::move(*bytes);
}

std::expected<SaveGame, SaveError> load(std::filesystem::path const& path)
{
    QUELVARA_TRY_ASSIGN(bytes, read_save_file(path));
    SaveGame save = SaveGame::parse(bytes);
    // An empty name names no world and no file.
    if (!save.wam.empty()) {
        if (auto safe = check_game_name(save.wam); !safe)
            return std::unexpected(safe.error());
    }
    return save;
}

// ---- Writing ---------------------------------------------------------------

std::string SaveGame::write() const
{
    std::string out;
    append(out, "CurrentCD", current_cd);
    append(out, "DateAndTime", one_line(date_and_time));
    append(out, "Wam", one_line(wam));
    append(out, "Monde", monde);
    append(out, "Vue", vue);
    append(out, "Chapitre", chapitre);
    append(out, "NBFlag", static_cast<std::int32_t>(flags.size()));
    for (auto const& flag : flags)
        out += fmt::format("{} = {}\n", flag.index, flag.value);
    append(out, "NBObjet", static_cast<std::int32_t>(objects.size()));
    for (auto const& object : objects) {
        out += one_line(object);
        out += '\n';
    }
    out += "//== Sauvegarde des dialogues ==\n";
    append(out, "NBPersoAvecDial", static_cast<std::int32_t>(persos.size()));
    for (auto const& perso : persos) {
        append(out, "Perso", perso.perso);
        append(out, "NBSuj", static_cast<std::int32_t>(perso.subjects.size()));
        for (auto const& subject : perso.subjects) {
            append(out, "Etat", subject.etat ? "1" : "0");
            append(out, "ID", subject.id);
            append(out, "NBSprite", subject.nb_sprite);
        }
    }
    for (std::size_t k = 0; k < quaternion.size(); ++k)
        append(out, fmt::format("Quaternion{}", k), format_f(static_cast<double>(quaternion[k].value_or(0.0f))));
    return out;
}

void SaveGame::set_flags_from_table(std::span<const std::int32_t> values)
{
    flags.clear();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] != 0)
            flags.push_back({ static_cast<std::int32_t>(i), values[i] });
}

std::expected<void, std::error_code> store(std::filesystem::path const& path, SaveGame const& save)
{
    return quelvara_base::replace_file(path, save.write());
}

// ---- Names, dates and numbers ----------------------------------------------

std::string date_and_time(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
    std::uint32_t minute, std::uint32_t second)
{
    return fmt::format("{:02}/{:02}/{:02} {:02}:{:02}:{:02}", month % 100, day % 100, year % 100, hour % 100,
        minute % 100, second % 100);
}

bool has_thumbnail(std::string_view file_name)
{
    std::string letters;
    for (char c : "save\\" + std::string(file_name))
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            letters += c;
    return letters != "savequicksav";
}

std::string game_save_name(std::int32_t a, std::int32_t b) { return fmt::format("game{}_{}.sav", a, b); }
std::string quick_save_name(std::int32_t a, std::int32_t b) { return fmt::format("quick{}_{}.sav", a, b); }

std::string format_f(double x)
{
    if (std::isnan(x))
        return std::signbit(x) ? "-1.#IND00" : "1.#QNAN0";
    if (std::isinf(x))
        return x < 0 ? "-1.#INF00" : "1.#INF00";

    // The shortest digits d.ddd × 10^e that read back as |x|.
    std::string digits = "0";
    int e = 0;
    if (x != 0) {
        char buffer[64];
        auto const [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
        std::string_view const text(buffer, static_cast<std::size_t>(end - buffer));
        auto const marker = text.find('e');
        digits.clear();
        for (char c : text.substr(0, marker))
            if (c != '.')
                digits += c;
        std::string_view exponent = text.substr(marker + 1);
        if (!exponent.empty() && exponent.front() == '+')
            exponent.remove_prefix(1);
        std::from_chars(exponent.data(), exponent.data() + exponent.size(), e);
    }

    // Keep the integer digits and six decimals, rounding half up on the
    // first digit dropped.
    int const keep = e + 7;
    std::string kept;
    if (keep >= 0) {
        auto const k = static_cast<std::size_t>(keep);
        if (k < digits.size()) {
            kept = digits.substr(0, k);
            if (digits[k] >= '5') {
                std::size_t i = kept.size();
                while (i > 0 && kept[i - 1] == '9')
                    kept[--i] = '0';
                if (i == 0)
                    kept.insert(kept.begin(), '1');
                else
                    ++kept[i - 1];
            }
        } else {
            kept = digits + std::string(k - digits.size(), '0');
        }
    }

    std::string out = x < 0 ? "-" : "";
    if (kept.size() > 6) {
        out += kept.substr(0, kept.size() - 6);
        kept.erase(0, kept.size() - 6);
    } else {
        out += '0';
    }
    out += '.';
    out += std::string(6 - kept.size(), '0');
    out += kept;
    return out;
}

} // namespace quelvara3_data::save
