// The shooter's level file: lines, words, sections and the two number
// readers.
#include "quelvara3_engine/puzzles2004/defender/level.h"

#include "quelvara_base/text.h"

#include <charconv>
#include <limits>

namespace quelvara3_engine::puzzles2004::defender {

namespace {

// ---- Lines and words ----

// The code point starting at `at` of valid UTF-8 text and its length.
std::pair<char32_t, std::size_t> code_point(std::string_view s, std::size_t at)
{
    auto const b = static_cast<unsigned char>(s[at]);
    auto const more = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[at + k]) & 0x3F); };
    // A character cut off by the end of the text falls back to a length of one byte. The length is
    // therefore at least 1 and the loop in words moves on.
    if (b < 0x80 || at + 1 >= s.size())
        return { b, 1 };
    if (b < 0xE0)
        return { (char32_t(b & 0x1F) << 6) | more(1), 2 };
    if (b < 0xF0 && at + 2 < s.size())
        return { (char32_t(b & 0x0F) << 12) | (more(1) << 6) | more(2), 3 };
    if (at + 3 < s.size())
        return { (char32_t(b & 0x07) << 18) | (more(1) << 12) | (more(2) << 6) | more(3), 4 };
    return { b, 1 };
}

// Unicode's White_Space property.
bool is_white(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The words are views into the line, so the text behind them has to outlive the result. start
// holds the offset of the word being read, and a run of blanks closes it once: "Pos  12 30" gives
// three words.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    std::optional<std::size_t> start;
    while (at < line.size()) {
        auto const [c, n] = code_point(line, at);
        if (is_white(c)) {
            if (start)
                out.push_back(line.substr(*start, at - *start));
            start.reset();
        } else if (!start) {
            start = at;
        }
        at += n;
    }
    if (start)
        out.push_back(line.substr(*start));
    return out;
}

// The lines of the text with every trailing carriage return removed.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

bool skipped(std::string_view line) { return line.empty() || line.front() == '\''; }

// Level::parse and section share one cursor: section begins on the line after the header and
// leaves at after the last line it has used. The vector is borrowed, not owned.
struct Cursor {
    std::vector<std::string_view> const& lines;
    std::size_t at = 0;
};

// The body lines of one section, split into words: up to an exact "[End]"
// line (consumed) or the end of the text.
std::vector<std::vector<std::string_view>> section(Cursor& cursor)
{
    std::vector<std::vector<std::string_view>> body;
    while (cursor.at < cursor.lines.size()) {
        auto const line = cursor.lines[cursor.at++];
        // The comparison takes the whole line, so "[End]" followed by a space is one more body
        // line, and so is another section's header while this section is still open.
        if (line == "[End]")
            break;
        if (skipped(line))
            continue;
        // A line of blanks has no words. Dropping it here is what lets the callers read w[0]
        // without a test.
        auto w = words(line);
        if (!w.empty())
            body.push_back(std::move(w));
    }
    return body;
}

// An absent word reads as empty, which both number readers turn into 0, so "Pos 12" sets x to 12
// and y to 0.
std::string_view word(std::vector<std::string_view> const& w, std::size_t k) { return k < w.size() ? w[k] : std::string_view {}; }

// "Pos", "Frame", "Frames", "VitesseAnim": the keys every placed thing has.
template<class T>
bool placed_key(T& t, std::vector<std::string_view> const& w)
{
    auto const key = w[0];
    if (key == "Pos") {
        t.x = atof(word(w, 1));
        t.y = atof(word(w, 2));
    } else if (key == "Frame") {
        t.frame = atof(word(w, 1));
    } else if (key == "Frames") {
        t.frames = atoi(word(w, 1));
    } else if (key == "VitesseAnim") {
        t.anim_speed = atof(word(w, 1));
    } else {
        return false;
    }
    return true;
}

} // namespace

// ---- Numbers ----

std::int32_t atoi(std::string_view w)
{
    // Reads the run of digits after an optional sign and ignores the rest: "12abc" gives 12, while
    // "abc", "-" and the empty word give 0.
    std::size_t n = 0;
    if (n < w.size() && (w[n] == '+' || w[n] == '-'))
        ++n;
    std::size_t const digits_from = n;
    while (n < w.size() && w[n] >= '0' && w[n] <= '9')
        ++n;
    if (n == digits_from)
        return 0;
    bool const negative = w[0] == '-';
    std::int64_t value = 0;
    for (std::size_t k = digits_from; k < n; ++k) {
        value = value * 10 + (w[k] - '0');
        // One above the maximum passes because the sign is still to come: "-2147483648" is valid,
        // and the positive 2147483648 becomes 0 in the check after the sign. Stopping here also
        // keeps a long row of digits from overflowing the 64-bit value.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return 0;
    return static_cast<std::int32_t>(value);
}

float atof(std::string_view w)
{
    if (w.empty())
        return 0.0f;
    auto const first = w[0];
    if (!((first >= '0' && first <= '9') || first == '.' || first == '+' || first == '-'))
        return 0.0f;
    // The first character is accepted above; from here on digits and points count and an exponent
    // does not, so "1e5" reads as 1.
    std::size_t n = 1;
    while (n < w.size() && ((w[n] >= '0' && w[n] <= '9') || w[n] == '.'))
        ++n;
    auto body = w.substr(0, n);
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    auto const point = body.find('.');
    if (point != std::string_view::npos && body.find('.', point + 1) != std::string_view::npos)
        return 0.0f;
    auto const whole = body.substr(0, point);
    auto const fraction = point == std::string_view::npos ? std::string_view {} : body.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return 0.0f;
    // from_chars gets digits on both sides of the point, ".5" as "0.5" and "7." as "7.0", and no
    // sign: it does not accept a leading plus, so the sign is put back at the end.
    std::string canonical;
    canonical.append(whole.empty() ? std::string_view("0") : whole);
    canonical.push_back('.');
    canonical.append(fraction.empty() ? std::string_view("0") : fraction);
    float value = 0.0f;
    auto const [end, error] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for f32: infinity when a non-zero digit
        // stands before the point, else zero.
        bool const large = whole.find_first_not_of('0') != std::string_view::npos;
        value = large ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (error != std::errc {}) {
        return 0.0f;
    }
    return negative ? -value : value;
}

// ---- The file ----

Level Level::parse(std::span<const std::uint8_t> bytes) { return parse(quelvara_base::as_text(bytes)); }

Level Level::parse(std::string_view raw)
{
    // The lines and words below are views into this text, so it stays in scope until the level is
    // built. code_point expects valid UTF-8, hence the conversion before the split.
    auto const text = quelvara_base::utf8_lossy(raw);
    auto const all = lines(text);
    Level level;
    Cursor cursor { all };
    while (cursor.at < all.size()) {
        auto const line = all[cursor.at++];
        if (skipped(line))
            continue;
        auto const head = words(line);
        if (head.empty())
            continue;
        if (head[0] == "[Dieu]") {
            std::optional<std::size_t> god;
            for (std::size_t k = 0; k < kGodNames.size(); ++k)
                if (word(head, 1) == kGodNames[k])
                    god = k;
            // The body of an unknown god is not consumed here; the outer loop reads its lines and
            // passes over them, since keys such as "Pos" match no header.
            if (!god)
                continue;
            // A second section for the same god adds to the first: keys it leaves out keep their
            // earlier values. A section without keys still marks the god as present.
            GodSetup setup = level.gods[*god].value_or(GodSetup {});
            // IntervalleTir is scaled from milliseconds here, 1500 to 1.5, and the product is
            // taken in double before it is rounded to float. A [Deviant] section stores the same
            // key unscaled.
            for (auto const& w : section(cursor)) {
                if (w[0] == "Pos")
                    setup.position = std::array { atof(word(w, 1)), atof(word(w, 2)) };
                else if (w[0] == "Probabilite")
                    setup.probability = atoi(word(w, 1));
                else if (w[0] == "IntervalleTir")
                    setup.interval = static_cast<float>(static_cast<double>(atof(word(w, 1))) * 0.001);
                else if (w[0] == "TempsDernierTir")
                    setup.since_shot = atof(word(w, 1));
            }
            level.gods[*god] = setup;
        } else if (head[0] == "[Deviant]") {
            // Absent keys keep the defaults of the type, and an enemy is added even when its
            // section is empty.
            Deviant d;
            for (auto const& w : section(cursor)) {
                if (placed_key(d, w))
                    continue;
                if (w[0] == "Probabilite")
                    d.probability = atoi(word(w, 1));
                else if (w[0] == "IntervalleTir")
                    d.interval = atof(word(w, 1));
                else if (w[0] == "TempsDernierTir")
                    d.since_shot = atof(word(w, 1));
            }
            level.deviants.push_back(d);
        } else if (head[0] == "[Energie]") {
            Energy e;
            for (auto const& w : section(cursor))
                placed_key(e, w);
            level.energies.push_back(e);
        } else if (head[0] == "[PowerUp]") {
            PowerUp p;
            for (auto const& w : section(cursor)) {
                if (placed_key(p, w) || w[0] != "Type")
                    continue;
                // An unknown type name leaves the kind as it was, kPowerBomb unless an earlier
                // Type line changed it.
                auto const kind = word(w, 1);
                if (kind == "Life")
                    p.kind = kPowerLife;
                else if (kind == "Bombe")
                    p.kind = kPowerBomb;
                else if (kind == "MegaBombe")
                    p.kind = kPowerMegaBomb;
            }
            level.power_ups.push_back(p);
        }
    }
    return level;
}

} // namespace quelvara3_engine::puzzles2004::defender
