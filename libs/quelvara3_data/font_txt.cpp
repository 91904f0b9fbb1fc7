// Reading the three layouts of "font.txt".
#include "quelvara3_data/font_txt.h"

#include "quelvara3_data/tokens.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quelvara3_data::font_txt {

namespace {

// Turns the bytes of a font list into FontDef records and the names in them into GDI numbers.
// One-line fonts go straight through FontTxt::parse, while both block layouts share parse_blocks,
// which a flag switches between the two. Parsing stores the weight and character set as text;
// weight and charset_in look them up only when asked, so an unknown name survives parsing and gets
// its fallback there. Lookups by name run from the back of the list, which makes a later
// definition win over an earlier one.
constexpr std::string_view kFontTxtLog = "quelvara3_data::font_txt";

using tokens::Bytes;

// Any other word, such as "1" or "yes", counts as false.
bool flag(Bytes word) { return tokens::equals(tokens::lower(word), "true"); }

// The next word of a block line; in game 5's layout a word that begins
// with a double quote runs to the next one (or the line's end).
Bytes block_word(Bytes line, std::size_t& pos, bool quoted)
{
    while (pos < line.size() && tokens::is_separator(line[pos]))
        ++pos;
    // With quoting on, the line `Type "Arial Narrow"` gives the value Arial Narrow; with it off,
    // the word would stop at the first separator and keep its opening quote.
    if (quoted && pos < line.size() && line[pos] == '"') {
        std::size_t const start = pos + 1;
        std::size_t end = start;
        while (end < line.size() && line[end] != '"')
            ++end;
        // Steps past the closing quote; when that is missing, end is already line.size(), and the
        // min keeps pos inside the line for the next call.
        pos = std::min(end + 1, line.size());
        return line.subspan(start, end - start);
    }
    std::size_t const start = pos;
    while (pos < line.size() && !tokens::is_separator(line[pos]))
        ++pos;
    return line.subspan(start, pos - start);
}

FontTxt parse_blocks(Bytes bytes, bool quelvara5)
{
    FontTxt out;
    std::optional<FontDef> open;
    auto close = [&] {
        // Game 5 keeps the first block of a name, so a repeat is dropped here, unnamed blocks
        // after the first included; the 2004 layout stores repeats and leaves font() to pick the
        // last.
        if (quelvara5 && out.font(open->name)) {
            quelvara_base::log::debug(kFontTxtLog, "font.txt: {} made already", open->name);
        } else {
            out.fonts.push_back(std::move(*open));
        }
        open.reset();
    };
    std::size_t at = 0;
    while (auto line = tokens::next_line(bytes, at)) {
        if (line->front() == '\'')
            continue;
        std::size_t pos = 0;
        Bytes const key = block_word(*line, pos, quelvara5);
        // Lines outside a block are ignored until "[Font]" opens one. Inside a block a second
        // "[Font]" matches no key and changes nothing, so the lines after it keep filling the same
        // font.
        if (!open) {
            if (tokens::equals(key, "[Font]")) {
                open.emplace();
                open->weight_name = "FW_NORMAL";
                open->charset_name = "DEFAULT_CHARSET";
                // Final in the 2004 layout, where the "Antialias" key is not read; in game 5's it
                // is the value of a block without that key.
                open->antialias = true;
            }
            continue;
        }
        if (tokens::equals(key, "[EndFont]")) {
            close();
            continue;
        }
        Bytes const value = block_word(*line, pos, quelvara5);
        if (tokens::equals(key, "Type"))
            open->face = con::text(value);
        else if (tokens::equals(key, "Width"))
            open->width = tokens::atoi_word(value);
        else if (tokens::equals(key, "Height"))
            open->height = tokens::atoi_word(value);
        else if (tokens::equals(key, "Italic"))
            open->italic = flag(value);
        else if (tokens::equals(key, "NameID"))
            open->name = con::text(value);
        else if (tokens::equals(key, "Weight"))
            open->weight_name = con::text(value);
        else if (tokens::equals(key, "Charset"))
            open->charset_name = con::text(value);
        else if (quelvara5 && tokens::equals(key, "Antialias"))
            open->antialias = flag(value);
    }
    // Goes through close as well, so game 5's rule on repeated names also applies to an unfinished
    // block.
    if (open) {
        out.ends_in_block = true;
        close();
    }
    return out;
}

struct Named {
    std::string_view name;
    std::int32_t value;
};

constexpr std::array kWeights = {
    Named { "FW_DONTCARE", 0 }, Named { "FW_THIN", 100 }, Named { "FW_EXTRALIGHT", 200 }, Named { "FW_ULTRALIGHT", 200 },
    Named { "FW_LIGHT", 300 }, Named { "FW_NORMAL", 400 }, Named { "FW_MEDIUM", 500 }, Named { "FW_SEMIBOLD", 600 },
    Named { "FW_DEMIBOLD", 600 }, Named { "FW_BOLD", 700 }, Named { "FW_EXTRABOLD", 800 }, Named { "FW_ULTRABOLD", 800 },
    Named { "FW_HEAVY", 900 }, Named { "FW_BLACK", 900 },
};

constexpr std::array kCharsets = {
    Named { "DEFAULT_CHARSET", 1 }, Named { "SYMBOL_CHARSET", 2 }, Named { "MAC_CHARSET", 77 }, Named { "SHIFTJIS_CHARSET", 128 },
    Named { "HANGEUL_CHARSET", 129 }, Named { "JOHAB_CHARSET", 130 }, Named { "GB2312_CHARSET", 134 },
    Named { "CHINESEBIG5_CHARSET", 136 }, Named { "GREEK_CHARSET", 161 }, Named { "TURKISH_CHARSET", 162 },
    Named { "VIETNAMESE_CHARSET", 163 }, Named { "HEBREW_CHARSET", 177 }, Named { "ARABIC_CHARSET", 178 },
    Named { "BALTIC_CHARSET", 186 }, Named { "RUSSIAN_CHARSET", 204 }, Named { "THAI_CHARSET", 222 },
    Named { "EASTEUROPE_CHARSET", 238 }, Named { "OEM_CHARSET", 255 },
};

// Compares byte for byte, so "fw_bold" is not found and weight falls back to 400, while "FW_BOLD"
// gives 700.
template<std::size_t N>
std::optional<std::int32_t> lookup(std::array<Named, N> const& table, std::string_view name)
{
    for (auto const& row : table)
        if (row.name == name)
            return row.value;
    return std::nullopt;
}

} // namespace

FontTxt FontTxt::parse(std::span<const std::uint8_t> bytes)
{
    FontTxt out;
    std::size_t at = 0;
    while (auto line = tokens::next_line(bytes, at)) {
        tokens::Reader reader(*line);
        FontDef font;
        font.name = con::text(reader.word());
        font.face = con::text(reader.word());
        font.height = qvl::atoi(reader.word());
        font.width = qvl::atoi(reader.word());
        font.weight_name = con::text(reader.word());
        font.italic = flag(reader.word());
        font.charset_name = con::text(reader.word());
        out.fonts.push_back(std::move(font));
    }
    return out;
}

FontTxt FontTxt::parse_2004(std::span<const std::uint8_t> bytes) { return parse_blocks(bytes, false); }
FontTxt FontTxt::parse_quelvara5(std::span<const std::uint8_t> bytes) { return parse_blocks(bytes, true); }

FontDef const* FontTxt::font(std::string_view name) const
{
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

std::int32_t FontDef::weight() const { return lookup(kWeights, weight_name).value_or(400); }

std::uint8_t FontDef::charset_in(std::string_view language, bool central_european) const
{
    // A known name settles it before the language is looked at: DEFAULT_CHARSET gives 1 whatever
    // the language. Only an unknown name reaches the codes below, where "CHI" gives 136 and "fra"
    // gives 0.
    if (auto number = lookup(kCharsets, charset_name))
        return static_cast<std::uint8_t>(*number);
    if (language.size() != 3)
        return 0;
    auto const code = tokens::lower(tokens::bytes_of(language));
    auto const is = [&](std::string_view c) { return tokens::equals(code, c); };
    if (is("chi"))
        return 136;
    if (is("gre"))
        return 161;
    if (is("isr"))
        return 177;
    if (is("rus"))
        return 204;
    if (is("tch"))
        return central_european ? 238 : 0;
    return 0;
}

} // namespace quelvara3_data::font_txt
