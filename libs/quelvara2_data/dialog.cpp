// Game 2's dialogue files: line splitting, item tests and head descriptions.
#include "quelvara2_data/dialog.h"

#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace quelvara2_data::dialog {

namespace {

// Texts are worked on as ISO 8859-1 bytes (one byte, one character) and
// turned into UTF-8 when stored.
using Latin1 = std::string_view;

using quelvara_base::as_text;
using quelvara_base::is_latin1_space;
using quelvara_base::split_lines;

// Unicode white space within ISO 8859-1.
Latin1 trim(Latin1 s) { return quelvara_base::trim_if(s, is_latin1_space); }

std::string to_utf8(Latin1 s) { return quelvara_base::latin1_to_utf8(s); }

// An unsigned decimal: an optional '+', digits only, no overflow.
template<class T>
std::optional<T> strict_unsigned(Latin1 s)
{
    // A single '+' is dropped here. "+" alone is then empty and gives none, and "++5" fails on its
    // second '+', which is no digit.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    T value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        T const digit = T(c - '0');
        // The bound is tested before the multiplication, since an unsigned value would wrap
        // silently. For 32 bits with value 429496729, digit 5 passes and gives 4294967295, while
        // digit 6 lowers the bound to 429496728 and is refused.
        if (value > (std::numeric_limits<T>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The number after `prefix` in `item`, when the item starts with it.
std::optional<std::uint32_t> prefixed_number(Latin1 item, Latin1 prefix)
{
    // The whole rest after the prefix has to be a number: "humeur3" gives 3 for the prefix
    // "humeur", while "humeur" and "humeur3x" give none.
    if (!item.starts_with(prefix))
        return std::nullopt;
    return strict_unsigned<std::uint32_t>(item.substr(prefix.size()));
}

// Applies one comma-separated item of a com line. An item that matches nothing, or whose number
// does not read, leaves the line's defaults as they are; when an item comes twice, the later one
// wins. No numbered prefix here is the start of another, so the order of the tests does not change
// the result.
void apply_com_item(ComLine& line, Latin1 item)
{
    if (auto n = prefixed_number(item, "humeur"))
        line.humeur = *n;
    else if (auto n = prefixed_number(item, "stand"))
        line.stand = *n;
    else if (auto n = prefixed_number(item, "camera"))
        line.camera = *n;
    else if (auto n = prefixed_number(item, "from"))
        line.from = *n;
    else if (auto n = prefixed_number(item, "to"))
        line.to = *n;
    else if (item == "cinema")
        line.mode = ComMode::Cinema;
    else if (item == "voixoff0")
        line.mode = ComMode::VoixOff0;
    else if (item == "voixoff")
        line.mode = ComMode::VoixOff;
}

// A character being read from the INFO file.
struct OpenPerso {
    Perso perso;
    // Numbers gathered from every Matrice line of the character. They reach perso.matrice at
    // FinPerso, and only when there are exactly 70.
    std::vector<float> matrix;
};

// Stores one value line under the current key. IdText and Matrice add to what earlier lines gave;
// Mesh, Smooth, Offset and a Focale slot are replaced by the latest line. Keys are compared with
// their case, and an unknown key is ignored.
void apply_info_value(OpenPerso& open, Latin1 key, Latin1 value, bool toward_zero)
{
    Perso& p = open.perso;
    if (key == "Mesh") {
        p.mesh = to_utf8(value);
    } else if (key == "IdText") {
        p.id_text.push_back(to_utf8(value));
    } else if (key == "Smooth") {
        p.smooth = atof(value, toward_zero);
    } else if (key == "Offset") {
        p.offset = atof(value, toward_zero);
    } else if (key == "Matrice") {
        for (Latin1 word : quelvara_base::split_words_if(value, is_latin1_space))
            open.matrix.push_back(atof(word, toward_zero));
    } else if (key.starts_with("Focale")) {
        // The slot number follows the six letters of "Focale": "Focale3" fills focale[2]. A
        // missing number or one outside 1 to 4 is dropped before it can index past the four slots.
        auto slot = strict_unsigned<std::uint64_t>(key.substr(6));
        if (!slot || *slot < 1 || *slot > 4)
            return;
        std::vector<float> list;
        Latin1 rest = value;
        while (true) {
            auto comma = rest.find(',');
            // Each piece is trimmed first because atof accepts no leading space and would give 0.
            // An empty piece counts as 0, so "30,,45" becomes 30, 0, 45.
            list.push_back(atof(trim(rest.substr(0, comma)), toward_zero));
            if (comma == Latin1::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        p.focale[*slot - 1] = std::move(list);
    }
}

} // namespace

WorldFiles World::files(std::string_view world)
{
    std::string w(world);
    return WorldFiles { "dial" + w + ".txt", "com" + w + ".txt", "info" + w + ".txt" };
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> DialLine::numbers() const
{
    // The key is stored as UTF-8 made from ISO 8859-1: take its bytes back.
    std::string k;
    // UTF-8 stores the bytes 0x80 to 0xFF as two bytes led by 0xC2 or 0xC3. The pair C3 A9 becomes
    // (3 << 6) | 0x29 = 0xE9 again. Without this step, trim below would see the two halves of a
    // non-ASCII space instead of one space byte.
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto b = static_cast<unsigned char>(key[i]);
        if ((b == 0xC2 || b == 0xC3) && i + 1 < key.size()) {
            k.push_back(char(((b & 0x1F) << 6) | (static_cast<unsigned char>(key[i + 1]) & 0x3F)));
            ++i;
        } else {
            k.push_back(char(b));
        }
    }
    auto underscore = k.find('_');
    if (underscore == std::string::npos)
        return std::nullopt;
    // A view into k, so k must stay alive and unchanged until both numbers are read. The split is
    // at the first '_': "12_3" gives (12, 3), and "12_3_4" gives none because "3_4" is not a
    // number.
    Latin1 const whole = k;
    auto first = strict_unsigned<std::uint32_t>(trim(whole.substr(0, underscore)));
    auto second = strict_unsigned<std::uint32_t>(trim(whole.substr(underscore + 1)));
    if (!first || !second)
        return std::nullopt;
    return std::pair(*first, *second);
}

std::vector<DialLine> parse_dial(std::span<const std::uint8_t> bytes)
{
    std::vector<DialLine> out;
    Latin1 text = as_text(bytes);
    // Lines are cut by hand so that the text column keeps its exact bytes. One CR before the LF is
    // removed, while trailing spaces and further TABs stay in the text. The last piece needs no
    // LF; after a final LF it is empty, has no TABs and adds nothing.
    while (true) {
        auto lf = text.find('\n');
        Latin1 piece = text.substr(0, lf);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        auto tab1 = piece.find('\t');
        auto tab2 = tab1 == Latin1::npos ? Latin1::npos : piece.find('\t', tab1 + 1);
        if (tab2 != Latin1::npos) {
            Latin1 body = piece.substr(tab2 + 1);
            // With the line "1_2", TAB, "AB", TAB, "Hello ", the TABs are at 3 and 6: the key is
            // "1_2", the label is the 6 - 3 - 1 = 2 characters from position 4, and the text keeps
            // its last space.
            out.push_back(DialLine {
                to_utf8(trim(piece.substr(0, tab1))),
                to_utf8(trim(piece.substr(tab1 + 1, tab2 - tab1 - 1))),
                std::vector<std::uint8_t>(body.begin(), body.end()),
            });
        }
        if (lf == Latin1::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

std::vector<ComLine> parse_com(std::span<const std::uint8_t> bytes)
{
    std::vector<ComLine> out;
    for (Latin1 line : split_lines(as_text(bytes))) {
        auto tab = line.find('\t');
        if (tab == Latin1::npos)
            continue;
        ComLine com;
        com.key = to_utf8(trim(line.substr(0, tab)));
        Latin1 rest = trim(line.substr(tab + 1));
        auto comma = rest.find(',');
        com.perso = to_utf8(trim(rest.substr(0, comma)));
        // `comma` is a position in the current `rest`, so the part before it has to be removed
        // before the next search. For "NAME, humeur3, cinema" the loop applies "humeur3", then
        // "cinema"; a comma at the end yields an empty item, which changes nothing.
        while (comma != Latin1::npos) {
            rest.remove_prefix(comma + 1);
            comma = rest.find(',');
            apply_com_item(com, trim(rest.substr(0, comma)));
        }
        out.push_back(std::move(com));
    }
    return out;
}

// Reads the file as a small state machine: `key` is the last bracketed key and `open` the
// character being filled. A line without a bracket is a further value for the same key, so a value
// may stand on the line after its key. Values outside a character are ignored, and a character is
// returned once its FinPerso is met.
std::vector<Perso> parse_info_rounding(std::span<const std::uint8_t> bytes, bool toward_zero)
{
    std::vector<Perso> out;
    std::optional<OpenPerso> open;
    std::string key;
    for (Latin1 line : split_lines(as_text(bytes))) {
        auto comment = line.find("//");
        // Everything from "//" on is dropped, also after a value. With no "//", find gives npos
        // and substr keeps the whole line.
        line = trim(line.substr(0, comment));
        if (line.empty())
            continue;
        Latin1 value = line;
        if (line.front() == '[') {
            Latin1 inner = line.substr(1);
            auto close = inner.find(']');
            // Without a ']' the rest of the line is the key and the value is empty. The key is not
            // trimmed, so spaces inside the brackets keep it from matching.
            key = std::string(inner.substr(0, close));
            value = close == Latin1::npos ? Latin1() : trim(inner.substr(close + 1));
        }
        if (key == "Perso") {
            // A new Perso drops a character that was still open. When the name stands on the line
            // after "[Perso]", this runs twice, and the second run replaces the unnamed character.
            open.emplace();
            open->perso.name = to_utf8(value);
        } else if (key == "FinPerso") {
            if (open) {
                if (open->matrix.size() == 70)
                    open->perso.matrice = std::move(open->matrix);
                out.push_back(std::move(open->perso));
                open.reset();
            }
        } else if (open) {
            apply_info_value(*open, key, value, toward_zero);
        }
    }
    return out;
}

std::optional<std::string> lines_cut(std::span<const std::uint8_t> bytes)
{
    // back() needs at least one byte, so the empty case is tested first. A CR at the end is not
    // enough: a file whose lines all end in a lone CR is whole, which is why a CR LF must also
    // occur somewhere.
    if (bytes.empty() || bytes.back() != '\r')
        return std::nullopt;
    auto const text = as_text(bytes);
    if (text.find("\r\n") == std::string_view::npos)
        return std::nullopt;
    return std::string("its last line stops inside its line end");
}

std::optional<std::string> info_cut(std::span<const std::uint8_t> bytes)
{
    if (auto cut = lines_cut(bytes))
        return cut;
    // The same walk as parse_info's over the bracketed keys.
    std::optional<std::string> open;
    // Comments are cut as in the parser, so a commented-out "[FinPerso]" closes nothing. `open` is
    // an optional and not a plain string because a character with an empty name still has to count
    // as open.
    for (Latin1 line : split_lines(as_text(bytes))) {
        line = trim(line.substr(0, line.find("//")));
        if (line.empty() || line.front() != '[')
            continue;
        Latin1 inner = line.substr(1);
        auto const close = inner.find(']');
        Latin1 const key = inner.substr(0, close);
        if (key == "Perso")
            open = to_utf8(close == Latin1::npos ? Latin1() : trim(inner.substr(close + 1)));
        else if (key == "FinPerso")
            open.reset();
    }
    if (open)
        return fmt::format("its character \"{}\" has no [FinPerso]", *open);
    return std::nullopt;
}

float atof(std::string_view text, bool toward_zero)
{
    std::size_t n = 0;
    if (n < text.size() && (text[n] == '+' || text[n] == '-'))
        ++n;
    bool const negative = n == 1 && text[0] == '-';
    std::size_t const digits_at = n;
    std::size_t dots = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) {
        dots += text[n] == '.';
        ++n;
    }
    std::string_view number = text.substr(digits_at, n - digits_at);
    double value = 0;
    // Two dots make the whole text 0, so "1.2.3" is 0 and not 1.2. Other characters just end the
    // number: "12abc" is 12 and "1e5" is 1, as no exponent is read.
    if (dots > 1 || number.empty() || number == ".")
        return 0.0f;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Too many digits for a double: infinite when the integer part is
        // not zero, else below the smallest double.
        std::string_view integer = number.substr(0, number.find('.'));
        bool const big = integer.find_first_not_of('0') != std::string_view::npos;
        value = big ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != number.data() + number.size()) {
        return 0.0f;
    }
    if (negative)
        value = -value;
    float f = static_cast<float>(value);
    // The cast may have rounded away from zero; then the next float toward zero is taken. 0.1
    // casts to about 0.10000000149, which is larger, so 0.09999999404 is returned, while 0.5 is
    // exact and stays. Comparing magnitudes covers negative numbers too, and infinity is left
    // alone because nextafter would make it finite.
    if (toward_zero && std::isfinite(f) && f != 0.0f && std::fabs(double(f)) > std::fabs(value))
        f = std::nextafter(f, 0.0f);
    return f;
}

} // namespace quelvara2_data::dialog
