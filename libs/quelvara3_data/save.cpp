// Reading and writing game 3's text saves.
#include "quelvara3_data/save.h"

#include "quelvara3_data/game_name.h"
#include "quelvara3_data/save_fields.h"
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
    // The lines are views into the given bytes, not copies, so those bytes must outlive this
    // object. "a\n\nb\n" gives three lines, the middle one empty: blank lines count, because the
    // reader finds fields by their place.
    explicit Lines(Bytes text) : m_text(text)
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                m_lines.push_back(text.subspan(start, i - start));
                start = i + 1;
            }
        }
        // Only text after the last line feed remains here. A text cut inside its last line still
        // yields that piece, and `fields::check_whole` is what notes the cut.
        if (start < text.size())
            m_lines.push_back(text.subspan(start));
    }

    // The next line; past the end an empty one.
    Bytes next() { return m_next < m_lines.size() ? m_lines[m_next++] : Bytes(); }
    std::size_t left() const { return m_lines.size() - std::min(m_next, m_lines.size()); }
    // The text from the next line on.
    Bytes rest() const
    {
        // With no line left there is no element whose address could be taken below.
        if (m_next >= m_lines.size())
            return {};
        // Each stored line points into `m_text`, an empty one too, so the difference of the two
        // addresses is the line's offset in the text.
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
    // For "Vue = 12" the '=' is at 4, so the value starts at 6 and is "12". Exactly one byte is
    // skipped after the '=', whatever it is: "Vue=12" gives "2". A start past the line's end gives
    // an empty value.
    auto const eq = std::ranges::find(line, std::uint8_t('='));
    std::size_t const start = eq == line.end() ? 1 : static_cast<std::size_t>(eq - line.begin()) + 2;
    return start < line.size() ? line.subspan(start) : Bytes();
}

bool is_name_byte(std::uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}

bool is_c_space(std::uint8_t b) { return (b >= 9 && b <= 13) || b == ' '; }

void append(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    // The single blank after '=' is part of the format, since `value_of` skips one byte there
    // without looking at it.
    out += " = ";
    out += value;
    out += '\n';
}

// A byte string as one line of the file: a line feed inside it would move
// every later item to another line, so the text stops before it.
std::string_view one_line(tokens::ByteString const& bytes)
{
    std::string_view const text = tokens::view_of(bytes);
    // Without a line feed `find` gives `npos`, and `substr` then keeps the whole text.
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
    case SaveError::Truncated:
        return "the save is cut short";
    case SaveError::NotANumber:
        return "a number of the save holds other bytes";
    case SaveError::BadCount:
        return "a count of the save is more than the save holds";
    case SaveError::BadValue:
        return "a field of the save holds a value the game never writes";
    }
    // Reached only by a value that is none of the enumerators, as the cases above name them all.
    return "unknown save error";
}

// ---- Checking fields -------------------------------------------------------

namespace fields {

namespace {

// Narrower than `is_c_space`: a vertical tab or form feed around a number makes the field damaged.
// The CR is included so that a number before a CR LF line end still passes.
bool is_blank(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; }

// The bytes without the blanks around them.
Bytes trimmed(Bytes value)
{
    while (!value.empty() && is_blank(value.front()))
        value = value.subspan(1);
    while (!value.empty() && is_blank(value.back()))
        value = value.first(value.size() - 1);
    return value;
}

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The value of a number field, when it is one.
std::optional<std::int64_t> integer(Bytes value)
{
    Bytes text = trimmed(value);
    bool negative = false;
    // At most one sign, directly before the digits: "-5" passes, while "--5" and "- 5" fail the
    // digit test below.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.subspan(1);
    }
    // Ten digits are enough for every 32-bit value and keep the sum below 10^10, so the 64-bit
    // arithmetic cannot overflow. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10 || !std::ranges::all_of(text, is_digit))
        return std::nullopt;
    std::int64_t n = 0;
    for (std::uint8_t b : text)
        n = n * 10 + (b - '0');
    n = negative ? -n : n;
    // Tested after the sign is applied, because the range is not symmetric: "-2147483648" passes
    // and "2147483648" does not.
    if (n < INT32_MIN || n > INT32_MAX)
        return std::nullopt;
    return n;
}

// The decimal floats the C library reads in full, and "%f"'s texts of NaN
// and the infinities.
bool is_float(Bytes value)
{
    Bytes const text = trimmed(value);
    // These are the texts `format_f` writes for values that are not finite; the two lists must
    // stay the same, or a save just written would be refused. They are compared whole because the
    // digit scan below stops at the '#'.
    for (std::string_view special : { "1.#QNAN0", "-1.#IND00", "1.#INF00", "-1.#INF00" })
        if (tokens::equals(text, special))
            return true;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && is_digit(text[i]); ++i)
            ++digits;
    // The digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // and "-" do not.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        std::size_t const start = i;
        while (i < text.size() && is_digit(text[i]))
            ++i;
        // An exponent mark needs at least one digit: "1e5" and "1e-5" pass, "1e" and "1e+" fail.
        if (i == start)
            return false;
    }
    // Anything left over after the number, as in "1.5x", makes the field no float.
    return i == text.size();
}

} // namespace

void check_whole(Damage& damage, Bytes text)
{
    if (text.empty() || text.back() != '\n')
        damage.note(SaveError::Truncated);
}

void check_number(Damage& damage, Bytes value, std::int64_t min, std::int64_t max)
{
    auto const n = integer(value);
    if (!n)
        damage.note(SaveError::NotANumber);
    else if (*n < min || *n > max)
        damage.note(SaveError::BadValue);
}

void check_count(Damage& damage, Bytes value, std::size_t lines_each, std::size_t lines_left, std::size_t limit)
{
    auto const n = integer(value);
    if (!n) {
        damage.note(SaveError::NotANumber);
        return;
    }
    // The sign is tested first, so the casts only see values from 0 up. `lines_left` must be taken
    // after the count's own line was read: 3 entries of 3 lines need 9 lines below it, and with 8
    // left the count is refused.
    if (*n < 0 || static_cast<std::uint64_t>(*n) > limit || static_cast<std::uint64_t>(*n) * lines_each > lines_left)
        damage.note(SaveError::BadCount);
}

void check_world(Damage& damage, Bytes name)
{
    if (name.empty())
        return;
    // Tested before the name's path so that a control byte is reported as `BadValue`. A CR kept
    // from a CR LF line end is such a byte. Bytes from 0x80 up pass this test.
    if (std::ranges::any_of(name, [](std::uint8_t b) { return b < 0x20 || b == 0x7f; }))
        damage.note(SaveError::BadValue);
    else if (!check_game_name(name))
        damage.note(SaveError::UnsafeName);
}

void check_dialog_header(Damage& damage, Bytes line)
{
    // Only the two slashes are compared; the wording after them is free.
    if (line.size() < 2 || line[0] != '/' || line[1] != '/')
        damage.note(SaveError::BadValue);
}

void check_quaternion(Damage& damage, Bytes line, std::size_t k)
{
    qvl::TextCursor cursor(line);
    // The key must carry this very number, so the four lines have to stand in order here, although
    // `read_quaternions` takes them in any order.
    if (!tokens::equals(cursor.token(), fmt::format("Quaternion{}", k)))
        damage.note(SaveError::BadValue);
    else if (!is_float(value_of(line)))
        damage.note(SaveError::NotANumber);
}

} // namespace fields

// ---- Reading ---------------------------------------------------------------

ByteString object_name(Bytes line)
{
    // "  Cle 2" skips the two blanks and stops at the next one, giving "Cle". A line with no name
    // byte after its blanks gives an empty name.
    auto it = std::ranges::find_if_not(line, is_c_space);
    auto const end = std::find_if_not(it, line.end(), is_name_byte);
    return ByteString(it, end);
}

namespace {

// Game 3's reader, noting the damage it meets as it goes: what is read is
// the same whether or not the caller wants the damage.
class Reader {
public:
    // The missing final line feed is looked for before any field is read. As `Damage` keeps the
    // first error, such a text reports `Truncated` whatever else is wrong in it.
    explicit Reader(Bytes text) : m_lines(text) { fields::check_whole(m_damage, text); }

    Bytes line()
    {
        // Noted before the empty line is handed out, so the field check that then fails on the
        // empty value does not hide the real cause.
        if (m_lines.left() == 0)
            m_damage.note(SaveError::Truncated);
        return m_lines.next();
    }
    std::int32_t number(std::int64_t min = INT32_MIN, std::int64_t max = INT32_MAX)
    {
        Bytes const value = value_of(line());
        fields::check_number(m_damage, value, min, max);
        // The check only notes damage and never changes the result; `parse` therefore gets the
        // same number that `read` would have refused.
        return qvl::atoi(value);
    }
    // Entries of `lines_each` lines; the reading stops at the text's end.
    std::size_t count(std::size_t lines_each, std::size_t limit = SIZE_MAX)
    {
        // The count's line must be consumed before `left()` is asked, since the entries can only
        // fill the lines below it.
        Bytes const value = value_of(line());
        fields::check_count(m_damage, value, lines_each, m_lines.left(), limit);
        std::int32_t const n = qvl::atoi(value);
        // A negative count means no entries. A count that is too large is returned as it is, so
        // each loop over it must also test `more()`.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bool more() const { return m_lines.left() > 0; }
    Bytes rest() const { return m_lines.rest(); }
    fields::Damage& damage() { return m_damage; }

private:
    Lines m_lines;
    fields::Damage m_damage;
};

SaveGame read_game(Reader& in)
{
    SaveGame save;
    // The order of these calls is the file format: keys are not looked at here, and each call
    // takes the next line. It must match the order in `SaveGame::write`, as one call added or
    // moved shifts every field after it.
    save.current_cd = in.number(0);
    auto const date = value_of(in.line());
    save.date_and_time.assign(date.begin(), date.end());
    auto const wam = value_of(in.line());
    fields::check_world(in.damage(), wam);
    save.wam.assign(wam.begin(), wam.end());
    save.monde = in.number(0);
    save.vue = in.number();
    save.chapitre = in.number();

    // `more()` stops a count that promises too much: with a count of 1000 and 3 lines left, three
    // rounds run.
    for (std::size_t n = in.count(1, kFlags); n > 0 && in.more(); --n) {
        Bytes const line = in.line();
        // A flag line has its index where others have a key, so it is split at the '=' itself: "12
        // = 5" gives "12 " and " 5", and the number check trims the blanks. Without '=' the second
        // part is empty and is noted as `NotANumber`.
        auto const eq = std::ranges::find(line, std::uint8_t('='));
        Bytes const before = line.first(static_cast<std::size_t>(eq - line.begin()));
        Bytes const after = eq == line.end() ? Bytes() : line.subspan(before.size() + 1);
        fields::check_number(in.damage(), before, 0, kFlags - 1);
        fields::check_number(in.damage(), after);
        save.flags.push_back({ qvl::atoi(before), qvl::atoi(after) });
    }
    for (std::size_t n = in.count(1); n > 0 && in.more(); --n)
        save.objects.push_back(object_name(in.line()));

    fields::check_dialog_header(in.damage(), in.line());
    // Two lines is the least a character takes, its number and its subject count. The subjects'
    // own lines are checked by the inner count, three for each.
    for (std::size_t n = in.count(2, kCharacters); n > 0 && in.more(); --n) {
        Perso perso;
        perso.perso = in.number(0, kCharacters - 1);
        for (std::size_t m = in.count(3, kSubjects); m > 0 && in.more(); --m) {
            Subject subject;
            // Any number but 1 reads as false; those other than 0 are also noted as `BadValue`.
            subject.etat = in.number(0, 1) == 1;
            subject.id = in.number();
            subject.nb_sprite = in.number();
            perso.subjects.push_back(subject);
        }
        save.persos.push_back(std::move(perso));
    }

    // The values come from a search of all the remaining text, which moves no line. It has to run
    // before the loop below, whose `line()` calls consume the lines that `rest()` starts from.
    // That loop only checks the lines and stores nothing.
    read_quaternions(in.rest(), save.quaternion);
    for (std::size_t k = 0; k < save.quaternion.size(); ++k)
        fields::check_quaternion(in.damage(), in.line(), k);
    return save;
}

} // namespace

SaveGame SaveGame::parse(Bytes text)
{
    Reader in(text);
    // The damage noted on the way is dropped with the reader.
    return read_game(in);
}

std::expected<SaveGame, SaveError> SaveGame::read(Bytes text)
{
    Reader in(text);
    SaveGame save = read_game(in);
    // Looked at only after the whole text was read; the record is given up even if just its last
    // line was damaged.
    if (auto const& damage = in.damage().error())
        return std::unexpected(*damage);
    return save;
}

void read_quaternions(Bytes text, std::array<std::optional<float>, 4>& quaternion)
{
    tokens::ContentLines rest(text);
    // Entries whose key does not appear keep what the array held before the call.
    while (auto line = rest.next()) {
        qvl::TextCursor cursor(*line);
        auto const key = cursor.token();
        for (std::size_t k = 0; k < quaternion.size(); ++k) {
            if (tokens::equals(key, fmt::format("Quaternion{}", k))) {
                // Steps over the '=' that stands as a token of its own between the key and the
                // number.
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
        // Every other way the opening or reading can fail is told to the caller as one error.
        default:
            return std::unexpected(SaveError::Unreadable);
        }
    }
    return std::move(*bytes);
}

std::expected<SaveGame, SaveError> load(std::filesystem::path const& path)
{
    QUELVARA_TRY_ASSIGN(bytes, read_save_file(path));
    return SaveGame::read(bytes);
}

// ---- Writing ---------------------------------------------------------------

std::string SaveGame::write() const
{
    // The lines must come in the order `read_game` takes them. For `read` to accept the text, the
    // record has to respect its limits: 2048 flags, 256 characters and 16 subjects for each.
    std::string out;
    append(out, "CurrentCD", current_cd);
    append(out, "DateAndTime", one_line(date_and_time));
    append(out, "Wam", one_line(wam));
    append(out, "Monde", monde);
    append(out, "Vue", vue);
    append(out, "Chapitre", chapitre);
    // Each count is taken from the list written right after it, so the two always agree.
    append(out, "NBFlag", static_cast<std::int32_t>(flags.size()));
    for (auto const& flag : flags)
        out += fmt::format("{} = {}\n", flag.index, flag.value);
    append(out, "NBObjet", static_cast<std::int32_t>(objects.size()));
    for (auto const& object : objects) {
        // An object's line has no key. An empty name still writes its line, which keeps the number
        // of lines equal to the count.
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
    // All four lines are written because `read` asks for all four. An absent component becomes
    // "0.000000", so after reading it back it is present with the value 0.
    for (std::size_t k = 0; k < quaternion.size(); ++k)
        append(out, fmt::format("Quaternion{}", k), format_f(static_cast<double>(quaternion[k].value_or(0.0f))));
    return out;
}

void SaveGame::set_flags_from_table(std::span<const std::int32_t> values)
{
    // The old flags are dropped first. A table of {0, 5, 0, -1} leaves the pairs (1, 5) and (3,
    // -1), in rising order of index.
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
    // The modulo keeps every part at two digits and so the text at a fixed length: 9 March 2004
    // begins "03/09/04".
    return fmt::format("{:02}/{:02}/{:02} {:02}:{:02}:{:02}", month % 100, day % 100, year % 100, hour % 100,
        minute % 100, second % 100);
}

bool has_thumbnail(std::string_view file_name)
{
    // Digits, '_', '.' and the backslash drop out, so the two numbers in a name do not matter:
    // "quick1_2.sav" becomes "savequicksav" and "game1_2.sav" becomes "savegamesav". Case counts:
    // "Quick1_2.sav" is not taken for a quick save.
    std::string letters;
    for (char c : "save\\" + std::string(file_name))
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            letters += c;
    return letters != "savequicksav";
}

std::string game_save_name(std::int32_t a, std::int32_t b) { return fmt::format("game{}_{}.sav", a, b); }
// `has_thumbnail` recognises quick saves by the letters of this pattern, so the two must change
// together.
std::string quick_save_name(std::int32_t a, std::int32_t b) { return fmt::format("quick{}_{}.sav", a, b); }

std::string format_f(double x)
{
    // The sign bit is read directly because a NaN compares false with everything, so `x < 0` could
    // not tell the two texts apart.
    if (std::isnan(x))
        return std::signbit(x) ? "-1.#IND00" : "1.#QNAN0";
    if (std::isinf(x))
        return x < 0 ? "-1.#INF00" : "1.#INF00";

    // The shortest digits d.ddd × 10^e that read back as |x|.
    std::string digits = "0";
    // The power of ten of the first digit. Zero skips the conversion and keeps "0" with exponent
    // 0, which is padded to "0.000000" below.
    int e = 0;
    if (x != 0) {
        char buffer[64];
        // A double's shortest form has at most 17 significant digits, so the buffer cannot be too
        // small. The sign is left out here and put back at the end.
        auto const [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
        std::string_view const text(buffer, static_cast<std::size_t>(end - buffer));
        auto const marker = text.find('e');
        digits.clear();
        for (char c : text.substr(0, marker))
            if (c != '.')
                digits += c;
        // `from_chars` does not accept a leading '+', which `to_chars` writes for exponents from 0
        // up. Left in place, it would leave `e` at 0.
        std::string_view exponent = text.substr(marker + 1);
        if (!exponent.empty() && exponent.front() == '+')
            exponent.remove_prefix(1);
        std::from_chars(exponent.data(), exponent.data() + exponent.size(), e);
    }

    // Keep the integer digits and six decimals, rounding half up on the
    // first digit dropped.
    int const keep = e + 7;
    std::string kept;
    // A negative `keep` means a value below 0.0000001, which rounds to zero: `kept` stays empty.
    // At exactly 0 no digit is kept, but the first one still decides the rounding: 0.0000006
    // becomes "0.000001".
    if (keep >= 0) {
        auto const k = static_cast<std::size_t>(keep);
        if (k < digits.size()) {
            kept = digits.substr(0, k);
            if (digits[k] >= '5') {
                std::size_t i = kept.size();
                // The carry runs left through the nines. 0.9999996 keeps "999999" and drops a 6:
                // all six turn to '0', a '1' goes in front, and "1000000" is later split as
                // "1.000000".
                while (i > 0 && kept[i - 1] == '9')
                    kept[--i] = '0';
                if (i == 0)
                    kept.insert(kept.begin(), '1');
                else
                    ++kept[i - 1];
            }
        } else {
            // Fewer digits than places: "125" with 8 to keep becomes "12500000", which is
            // 12.500000.
            kept = digits + std::string(k - digits.size(), '0');
        }
    }

    std::string out = x < 0 ? "-" : "";
    // The point is placed by counting six digits from the end, so the extra digit a carry may have
    // added falls to the integer part by itself.
    if (kept.size() > 6) {
        out += kept.substr(0, kept.size() - 6);
        kept.erase(0, kept.size() - 6);
    } else {
        out += '0';
    }
    out += '.';
    // Small values have fewer than six digits and need their zeros after the point: 0.00125 keeps
    // "1250", gets "00" in front and gives "0.001250".
    out += std::string(6 - kept.size(), '0');
    out += kept;
    return out;
}

} // namespace quelvara3_data::save
