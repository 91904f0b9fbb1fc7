// Game 3's installed language and edition labels.
#include "quelvara3_data/install.h"

#include "quelvara3_data/files.h"
#include "quelvara3_data/font_txt.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace quelvara3_data {

namespace {

// Works out the language and edition of an installed copy and builds the label that names it.
// install_registry takes a code from the store's description files or, failing that, from the text
// folders; Language::from_code turns such a code into a number, and edition_label joins that
// number's name to the build's label. The JSON helpers search plain text for keys rather than
// parse a document, so install_registry must cut the script into pieces before it uses them. Two
// further checks look for marks in the font list and in a resource file.
constexpr char kInstallLog[] = "quelvara3_data::install";

struct LanguageRow {
    std::uint8_t value;
    std::string_view name;
    std::array<std::string_view, 2> codes; // store codes; empty when none
};

// Language::name uses the value as an index, so each row's value must equal its position. Rows 8
// and 9 have no store code, so from_code can't return them.
constexpr std::array<LanguageRow, 10> kLanguages = { {
    { 0, "English", { "gbr", "usa" } },
    { 1, "French", { "fra", "" } },
    { 2, "German", { "ger", "" } },
    { 3, "Spanish", { "esp", "" } },
    { 4, "Italian", { "ita", "" } },
    { 5, "Portuguese", { "por", "" } },
    { 6, "Swedish", { "swe", "" } },
    { 7, "Czech", { "cze", "" } },
    { 8, "Traditional Chinese", { "", "" } },
    { 9, "Simplified Chinese", { "", "" } },
} };

struct SpecialLabel {
    std::string_view id;
    std::uint8_t language;
    std::string_view label;
};

// Editions that share a build with others and are named for themselves.
constexpr std::array<SpecialLabel, 4> kSpecialLabels = { {
    { "quelvara3-cd-zh-cn-3682370", 9, "Quelvara III, Chinese CD, Simplified Chinese (2002)" },
    { "quelvara3-cd-pt-3424256", 5, "Quelvara III, Portuguese CD, Portuguese (Funderly, 2002)" },
    { "quelvara3-cd-pt-3424256", 6, "Quelvara III, Swedish CD, Swedish (Brightmesh, 2002)" },
    { "quelvara3-cd-pt-3424256", 8, "Quelvara III, Taiwanese CD, Traditional Chinese (Tessaline, 2002)" },
} };

constexpr std::string_view kRowWithReraTexts = "quelvara3-cd-zh-cn-3682370";


std::string text_of(quelvara_data::ByteVec const& bytes)
{
    return quelvara_base::utf8_lossy(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

} // namespace

Language Language::from_code(std::string_view code)
{
    if (code.size() == 3) {
        for (auto const& row : kLanguages) {
            for (auto c : row.codes) {
                if (!c.empty() && quelvara_base::ascii_iequals(c, code))
                    return { row.value };
            }
        }
    }
    return {};
}

std::optional<std::string_view> Language::name() const
{
    if (value < kLanguages.size())
        return kLanguages[value].name;
    return std::nullopt;
}

namespace install {

// Tries only the first occurrence of the key and gives up unless a colon and an opening quote
// follow, with nothing but white space between. For `"valueName" : "Language"` it returns
// Language; an unquoted value or a missing end quote gives none.
std::optional<std::string> json_string_after(std::string_view text, std::string_view quoted_key)
{
    auto at = text.find(quoted_key);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto rest = text.substr(at + quoted_key.size());
    while (!rest.empty() && quelvara_base::is_ascii_space(rest.front()))
        rest.remove_prefix(1);
    if (!rest.starts_with(':'))
        return std::nullopt;
    rest.remove_prefix(1);
    while (!rest.empty() && quelvara_base::is_ascii_space(rest.front()))
        rest.remove_prefix(1);
    if (!rest.starts_with('"'))
        return std::nullopt;
    rest.remove_prefix(1);
    auto end = rest.find('"');
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(rest.substr(0, end));
}

std::vector<std::string> json_strings_after(std::string_view text)
{
    std::vector<std::string> out;
    auto at = text.find("\"languages\"");
    if (at == std::string_view::npos)
        return out;
    auto rest = text.substr(at);
    auto open = rest.find('[');
    auto close = rest.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return out;
    auto inside = rest.substr(open + 1, close - open - 1);
    while (true) {
        auto comma = inside.find(',');
        // The last piece has no comma, and substr(0, npos) then takes all that is left. From
        // `"fra", "*"` the loop yields fra and *; a piece without an opening quote is skipped, so
        // an empty array gives no strings.
        auto piece = quelvara_base::trim_ascii(inside.substr(0, comma));
        if (piece.starts_with('"')) {
            piece.remove_prefix(1);
            out.emplace_back(piece.substr(0, piece.find('"')));
        }
        if (comma == std::string_view::npos)
            break;
        inside.remove_prefix(comma + 1);
    }
    return out;
}

std::pair<std::string, std::string> install_registry(Q3Files const& files)
{
    auto const& source = *files.source();
    std::optional<std::string> info_name, script_name;
    for (auto const& name : source.list("")) {
        auto lowered = quelvara_base::ascii_lowercase(name);
        if (!lowered.starts_with("shelfmarkgame-"))
            continue;
        if (!info_name && lowered.ends_with(".info"))
            info_name = name;
        if (!script_name && lowered.ends_with(".script"))
            script_name = name;
    }
    auto read_text = [&](std::optional<std::string> const& name) -> std::string {
        // A missing or unreadable file becomes empty text, in which the searches below find
        // nothing, and the folder fallback takes over.
        if (!name)
            return {};
        auto bytes = source.read(*name);
        return bytes ? text_of(*bytes) : std::string {};
    };
    auto info = read_text(info_name);
    auto script = read_text(script_name);
    auto accepted = json_strings_after(info);

    std::optional<std::string> code;
    std::optional<std::string> install_text;
    constexpr std::string_view kSplit = "\"setRegistry\"";
    // Each piece runs from one marker to the next, so a valueName is paired with the valueData of
    // its own action and not of a later one. The views point into script, which has to outlive the
    // loop.
    std::string_view rest(script);
    while (true) {
        auto at = rest.find(kSplit);
        auto piece = rest.substr(0, at);
        auto name = json_string_after(piece, "\"valueName\"");
        auto data = json_string_after(piece, "\"valueData\"");
        if (name && data) {
            auto languages = json_strings_after(piece);
            bool matches = false;
            for (auto const& l : languages) {
                if (l == "*" || (!accepted.empty() && std::find(accepted.begin(), accepted.end(), l) != accepted.end()))
                    matches = true;
            }
            // The first Language entry is kept as a stopgap, and a later one replaces it only if
            // it matches. With entries eng (no match), fra (match) and ger (no match), the result
            // is fra.
            if (*name == "Install")
                install_text = *data;
            else if (*name == "Language" && (!code || matches))
                code = *data;
        }
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + kSplit.size());
    }

    if (!code) {
        // A single text folder decides silently; with several, the first listed is used after a
        // warning, and with none the code stays empty, which from_code maps to unknown.
        auto folders = source.list("Datas/loc/text");
        if (folders.size() == 1) {
            code = folders.front();
        } else {
            std::vector<std::string> quoted;
            for (auto const& f : folders)
                quoted.push_back(fmt::format("\"{}\"", f));
            quelvara_base::log::warn(kInstallLog, "no install language: loc\\text\\ holds [{}]", fmt::join(quoted, ", "));
            code = folders.empty() ? std::string {} : folders.front();
        }
    }
    return { *code, install_text.value_or("CD") };
}

std::string named_label(std::string_view label, Language language)
{
    auto name = language.name();
    if (!name)
        return std::string(label);
    // The language goes between "CD" and the bracket, 2 being the length of "CD": "X CD (2002)"
    // with French becomes "X CD, French (2002)". A label without "CD (" gets it at the end.
    auto cd = label.find("CD (");
    if (cd != std::string_view::npos)
        return fmt::format("{}, {}{}", label.substr(0, cd + 2), *name, label.substr(cd + 2));
    return fmt::format("{}, {}", label, *name);
}

std::string edition_label(exe::Build const& build, Language language)
{
    // Both id and language must match, since one id has three labels here: language 6 gives the
    // Swedish one, while language 0 finds none and gets the build's own label with "English"
    // added.
    for (auto const& s : kSpecialLabels) {
        if (s.id == build.id && s.language == language.value)
            return std::string(s.label);
    }
    return named_label(build.label, language);
}

bool has_big5_fonts(quelvara_data::FileSource const& source)
{
    auto bytes = source.read("Datas/font/font.txt");
    if (!bytes)
        return false;
    // Reads the one-line layout and compares the stored name exactly; one font with it is enough.
    auto fonts = font_txt::FontTxt::parse(*bytes);
    return std::any_of(fonts.fonts.begin(), fonts.fonts.end(), [](auto const& f) { return f.charset_name == "CHINESEBIG5_CHARSET"; });
}

bool has_rera_texts(Q3Files const& files)
{
    auto row = files.build();
    return row && row->id == kRowWithReraTexts && files.source()->size("REraAPI.res");
}

} // namespace install

} // namespace quelvara3_data
