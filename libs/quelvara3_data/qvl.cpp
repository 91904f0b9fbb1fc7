// Reading game 3's menu layout and tooltip files.
#include "quelvara3_data/qvl.h"

#include "quelvara3_data/game_name.h"
#include "quelvara_base/checked.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara3_data::qvl {

namespace {

using tokens::Bytes;

// Turns menu page text into records and builds the game paths of a page's files. Layout::parse
// runs one LayoutReader, whose nested steps all advance the same cursor, so an inner block takes
// its own lines and the outer one goes on after it. Oddities in a layout are added to its errors
// while reading continues. read_tooltips makes the entries that Layout::apply_tooltips then copies
// into a layout parsed before, matched by nomref.
std::string text_of(Bytes bytes) { return std::string(tokens::view_of(bytes)); }

// The words of one line, read one after the other.
class LineWords {
public:
    explicit LineWords(Bytes line) : m_cursor(line) { }
    Bytes next() { return m_cursor.token(); }
    std::string next_text() { return text_of(next()); }
    bool on() { return read_key::on(m_cursor); }

private:
    TextCursor m_cursor;
};

// The order must follow ElementKind, because from_word casts the index found here: "SLIDER" is at
// 8, the value of ElementKind::Slider. The assert below checks only the count, so two swapped
// words would still compile.
constexpr std::array<std::string_view, 12> kTypeWords { "IMG", "IMG_ANIME", "BT_ANIME", "BT_ANIME2", "BT_ANIME3",
    "BT_IMG_ANIME", "BT_LOCK", "BT_LOCK1", "SLIDER", "CLICK_TEXT", "ZONE_TEXT", "RDM_TEXT" };
static_assert(kTypeWords.size() == std::size_t(ElementKind::Other));

// "pos" values: truncated toward zero; NaN and values out of range give the
// smallest integer.
std::int32_t position_of(Bytes word)
{
    return quelvara_base::checked_cast<std::int32_t>(tokens::atof_f64(word)).value_or(INT32_MIN);
}

// The words of the horizontal and the vertical alignments ("judtify" as the
// files spell it).
struct WordValue {
    std::string_view word;
    std::int32_t value;
};
// No word here gives 0, which is the align an Element starts with; in the vertical table 0 is
// "top".
constexpr std::array<WordValue, 4> kAligns { { { "left", 4 }, { "right", 1 }, { "center", 2 }, { "judtify", 3 } } };
constexpr std::array<WordValue, 4> kValigns { { { "top", 0 }, { "bottom", 1 }, { "center", 2 }, { "judtify", 3 } } };

// Sets `field` to the value of the word in the table; another word leaves it.
void set_from(std::span<const WordValue> table, Bytes word, std::int32_t& field)
{
    // The match is exact. An unknown word keeps the value the element already has, which may be
    // the one taken over from the element before it.
    auto const found = std::ranges::find(table, tokens::view_of(word), &WordValue::word);
    if (found != table.end())
        field = found->value;
}

// The reader of one layout file: the text's cursor and the layout made.
class LayoutReader {
public:
    // Keeps a reference to the layout, which must outlive the reader.
    LayoutReader(Bytes text, Layout& layout) : m_cursor(text), m_layout(layout) { }

    void read(std::int32_t width, std::int32_t height)
    {
        // An empty line from the cursor is taken as the end of the text, here and in the nested
        // loops.
        for (Bytes line = m_cursor.line(); !line.empty(); line = m_cursor.line()) {
            LineWords words(line);
            Bytes const word = words.next();
            if (tokens::equals(word, "#ELEMENT")) {
                // False means the text ran out inside the element, so there is nothing left to
                // read.
                if (!element(width, height))
                    return;
            } else if (tokens::equals(word, "#SOUND_WHEN_CLOSED")) {
                m_layout.sound_when_closed = words.next_text();
            } else if (tokens::equals(word, "#SOUND_WHEN_OPENED")) {
                m_layout.sound_when_opened = words.next_text();
            } else {
                m_layout.errors.push_back({ LayoutError::Kind::UnknownWord, text_of(word) });
            }
        }
    }

private:
    // element := "{" line, key lines, "}" line. False when the text ended
    // inside it (the element is kept all the same).
    bool element(std::int32_t width, std::int32_t height)
    {
        Element element;
        // For a frame of 800 by 600 this is 1, 1, 800, 600, until a "textpos" line in the text
        // block replaces all four.
        element.textpos = { 1, 1, width, height };
        // Color and both alignments carry over from the previous element in its final state, so
        // the order of elements matters: after one with color 255 0 0, the next is red too unless
        // it sets its own. The font is not carried over and starts from its default.
        if (!m_layout.elements.empty()) {
            Element const& last = m_layout.elements.back();
            element.color = last.color;
            element.align = last.align;
            element.valign = last.valign;
        }
        Bytes const brace = m_cursor.line();
        if (brace.empty())
            return unclosed(std::move(element));
        // The line is used up even when it is no "{": a key line in this place is not read as a
        // key, and only the warning tells of it.
        if (!tokens::equals(LineWords(brace).next(), "{"))
            m_layout.errors.push_back({ LayoutError::Kind::MissingBrace });

        for (;;) {
            Bytes const line = m_cursor.line();
            if (line.empty())
                return unclosed(std::move(element));
            LineWords words(line);
            Bytes const key = words.next();
            if (tokens::equals(key, "}")) {
                m_layout.elements.push_back(std::move(element));
                return true;
            }
            if (!key_line(element, key, words))
                return unclosed(std::move(element));
        }
    }

    // Keeps what was read of the element. The false goes up through element to read, which stops,
    // so a layout gets at most one Unclosed error.
    bool unclosed(Element element)
    {
        m_layout.errors.push_back({ LayoutError::Kind::Unclosed });
        m_layout.elements.push_back(std::move(element));
        return false;
    }

    // One key of an element; false when its text block ran to the end.
    bool key_line(Element& e, Bytes key, LineWords& words)
    {
        // Keys are compared exactly and applied in file order, so a repeated key overwrites the
        // earlier value. "fps" is stored inverted, as seconds per frame: 25 becomes 0.04.
        std::string_view const k = tokens::view_of(key);
        if (k == "nomref")
            e.nomref = words.next_text();
        else if (k == "nomspr")
            e.nomspr = words.next_text();
        else if (k == "link")
            e.link = words.next_text();
        else if (k == "soundOnClickUp")
            e.sound_on_click_up = words.next_text();
        else if (k == "soundOnClickDown")
            e.sound_on_click_down = words.next_text();
        else if (k == "type") {
            e.type_word = words.next_text();
            // These types switch both flags off at this point only. A "selectable" line after the
            // type line still wins, while one before it is undone.
            if (e.type_word == "IMG" || e.type_word == "RDM_TEXT" || e.type_word == "ZONE_TEXT")
                e.selectable = e.clickable = false;
        } else if (k == "displayed")
            e.displayed = words.on();
        else if (k == "selectable")
            e.selectable = words.on();
        else if (k == "clickable")
            e.clickable = words.on();
        else if (k == "permanent")
            e.permanent = words.on();
        else if (k == "bulle")
            e.bulle = words.on();
        else if (k == "loop")
            e.loop = words.on();
        else if (k == "playOnce")
            e.play_once = words.on();
        else if (k == "xmin")
            e.xmin = atoi(words.next());
        else if (k == "xmax")
            e.xmax = atoi(words.next());
        else if (k == "ymin")
            e.ymin = atoi(words.next());
        else if (k == "ymax")
            e.ymax = atoi(words.next());
        else if (k == "zoom")
            e.zoom = static_cast<float>(tokens::atof_f64(words.next()));
        else if (k == "fps")
            e.frame_time = static_cast<float>(1.0 / tokens::atof_f64(words.next()));
        else if (k == "pos") {
            for (auto& v : e.pos)
                v = position_of(words.next());
        } else if (k == "text") {
            // The block is read only when the text is switched on. Otherwise a "{" on the next
            // line would count as an unknown key, and the "}" after it would end the whole
            // element.
            e.text = words.on();
            if (e.text)
                return text_block(e);
        } else
            m_layout.errors.push_back({ LayoutError::Kind::UnknownKey, std::string(k) });
        return true;
    }

    // text block := "{" line, text key lines, "}" line. False when the text
    // ended inside it.
    bool text_block(Element& e)
    {
        Bytes const brace = m_cursor.line();
        if (brace.empty())
            return false;
        // As with the element's brace, the line is used up whatever it holds.
        if (!tokens::equals(LineWords(brace).next(), "{"))
            m_layout.errors.push_back({ LayoutError::Kind::MissingTextBrace });
        for (;;) {
            Bytes const line = m_cursor.line();
            if (line.empty())
                return false;
            LineWords words(line);
            Bytes const key = words.next();
            if (tokens::equals(key, "}"))
                return true;
            // Unknown keys in a text block are passed over without a warning, unlike those of the
            // element itself.
            if (tokens::equals(key, "font")) {
                e.font = words.next_text();
            } else if (tokens::equals(key, "color")) {
                for (auto& v : e.color)
                    v = atoi(words.next());
            } else if (tokens::equals(key, "align")) {
                // The horizontal word comes first, then the vertical one: "align center top" gives
                // align 2 and valign 0.
                set_from(kAligns, words.next(), e.align);
                set_from(kValigns, words.next(), e.valign);
            } else if (tokens::equals(key, "textpos")) {
                for (auto& v : e.textpos)
                    v = atoi(words.next());
            }
        }
    }

    TextCursor m_cursor;
    Layout& m_layout;
};

} // namespace

ElementType ElementType::from_word(std::string_view word)
{
    // Case counts: "BT_LOCK1" is at index 7 and gives BtLock1, while "bt_lock1" gives Other. The
    // word is stored for Other alone, so two different unknown words compare unequal.
    auto const found = std::ranges::find(kTypeWords, word);
    if (found != kTypeWords.end())
        return { static_cast<ElementKind>(found - kTypeWords.begin()), {} };
    return { ElementKind::Other, std::string(word) };
}

Layout Layout::parse(Bytes text, std::int32_t width, std::int32_t height)
{
    Layout layout;
    // The layout's strings are copies, so the text need not outlive this call.
    LayoutReader(text, layout).read(width, height);
    return layout;
}

std::vector<std::string> Layout::apply_tooltips(std::vector<TooltipEntry> const& entries)
{
    std::vector<std::string> unmatched;
    for (auto const& entry : entries) {
        // Only the first element with the name gets the texts; later ones with the same nomref
        // stay without.
        auto const element = std::ranges::find(elements, entry.name, &Element::nomref);
        if (element == elements.end()) {
            unmatched.push_back(entry.name);
            continue;
        }
        // A later text of the same kind replaces the earlier one, within an entry and across
        // entries of one name. A kind that no entry brings leaves its field unset.
        for (auto const& text : entry.texts)
            (text.kind == TooltipText::Kind::Balloon ? element->bulle_text : element->texte) = text.bytes;
    }
    return unmatched;
}

// ---- Tooltips ---------------------------------------------------------------

namespace {

// texte block := raw "{" line, raw lines, raw "}" line. The lines joined by
// LF; empty when the first line is no "{". `unclosed` is set when the text
// ends before the "}" line.
std::string texte_block(TextCursor& cursor, bool& unclosed)
{
    // A first line that is no "{" is used up as well, and `unclosed` is left as it was.
    auto const brace = cursor.raw_line();
    if (!tokens::equals(LineWords(brace).next(), "{"))
        return {};
    std::string out;
    bool first = true;
    for (;;) {
        // The end is asked for before the line is read, because an empty raw line is part of the
        // text here and cannot mark the end.
        if (cursor.at_end()) {
            unclosed = true;
            break;
        }
        auto const line = cursor.raw_line();
        // Only a line of exactly one byte closes the block; "}" with a space beside it is kept as
        // text.
        if (line.size() == 1 && line[0] == '}')
            break;
        // The flag, and not an empty `out`, decides about the LF, so a leading blank line
        // survives: a blank line and "b" give LF and "b".
        if (!first)
            out += '\n';
        out.append(line.begin(), line.end());
        first = false;
    }
    return out;
}

} // namespace

// Drops the `unclosed` flag; callers that must notice a cut file use read_tooltips.
std::vector<TooltipEntry> parse_tooltips(Bytes text) { return read_tooltips(text).entries; }

Tooltips read_tooltips(Bytes text)
{
    Tooltips out;
    auto& entries = out.entries;
    TextCursor cursor(text);
    for (Bytes line = cursor.line(); !line.empty(); line = cursor.line()) {
        LineWords words(line);
        if (!tokens::equals(words.next(), "#ELEMENT"))
            continue;
        TooltipEntry entry { words.next_text(), {} };
        (void)cursor.line(); // the "{" line, whatever it holds
        bool closed = false;
        for (Bytes key_line = cursor.line(); !key_line.empty(); key_line = cursor.line()) {
            Bytes const key = LineWords(key_line).next();
            if (tokens::equals(key, "}")) {
                closed = true;
                break;
            }
            // The text starts at byte 6 of the line, five for "bulle" and one for the separator:
            // "bulle Hello" gives "Hello", and further spaces stay in the text. A bare "bulle"
            // still adds an empty balloon.
            if (tokens::equals(key, "bulle")) {
                // The rest after the one separator that ends the word.
                Bytes const rest = key_line.size() > 6 ? key_line.subspan(6) : Bytes();
                entry.texts.push_back({ TooltipText::Kind::Balloon, text_of(rest) });
            } else if (tokens::equals(key, "texte")) {
                // The block is read from the same cursor, so its lines are never taken for keys by
                // this loop, even when one begins with "bulle".
                entry.texts.push_back({ TooltipText::Kind::Block, texte_block(cursor, out.unclosed) });
            }
        }
        // Once set, the flag stays set for the whole file. The cut entry is still kept with the
        // texts read so far.
        out.unclosed = out.unclosed || !closed;
        entries.push_back(std::move(entry));
    }
    return out;
}

// ---- Paths -----------------------------------------------------------------

std::string_view message(PathError error)
{
    // There is no default label, so a compiler that checks switches can point out a new enumerator
    // without a text.
    switch (error) {
    case PathError::UnsafeName:
        return "a menu file name leaves the game's data";
    }
    return "unknown menu path error";
}

std::expected<std::string, PathError> layout_path(std::string_view page)
{
    if (!is_safe_game_name(page))
        return std::unexpected(PathError::UnsafeName);
    return fmt::format("Datas/menu/desc/{}.qvl", page);
}

std::expected<std::string, PathError> tooltip_path(std::string_view language, std::string_view page)
{
    // Both names become parts of the path, so both must pass.
    if (!is_safe_game_name(language) || !is_safe_game_name(page))
        return std::unexpected(PathError::UnsafeName);
    return fmt::format("Datas/loc/text/{}/{}.txt", language, page);
}

std::string langue_layout(std::string_view kind, std::string_view name)
{
    // The result is a page name and not a path, and nothing is checked here; layout_path checks
    // the page it is given. The name is ignored for "DVD".
    return kind == "DVD" ? std::string("i_langue_dvd") : "i_langue_" + std::string(name);
}

std::expected<std::string, PathError> menu_sprite_path(std::int32_t width, std::string_view bank)
{
    if (!is_safe_game_name(bank))
        return std::unexpected(PathError::UnsafeName);
    // Works on a copy, as the view cannot be changed. Width 800 and bank "a\b" give
    // "Datas/menu/spr_800/32bits/a/b.spr".
    std::string name(bank);
    std::ranges::replace(name, '\\', '/');
    return fmt::format("Datas/menu/spr_{}/32bits/{}.spr", width, name);
}

} // namespace quelvara3_data::qvl
