// Game 2's languages, the known "Menu.txt" files and the edition labels.
#include "quelvara2_data/edition.h"

#include "quelvara_base/try.h"

#include <array>
#include <cstdint>
#include <fmt/format.h>

namespace quelvara2_data {

using quelvara_data::TextCodePage;

namespace {

// language_info uses the language index as the position in this array, so row n must carry index n
// and new rows go at the end. The name is also what edition_label looks for inside a build's
// label, and the installer number is compared with a disc's "setup.lid" when two sources hold the
// same disc.
constexpr std::array<LanguageInfo, 9> kLanguages = { {
    { 0, "English", 0x9, TextCodePage::Windows1252 },
    { 1, "French", 0xC, TextCodePage::Windows1252 },
    { 2, "German", 0x7, TextCodePage::Windows1252 },
    { 3, "Spanish", 0xA, TextCodePage::Windows1252 },
    { 4, "Italian", 0x10, TextCodePage::Windows1252 },
    { 5, "Polish", 0x15, TextCodePage::Windows1250 },
    { 6, "Swedish", 0x1D, TextCodePage::Windows1252 },
    { 7, "Czech", 0x5, TextCodePage::Windows1250 },
    { 8, "Traditional Chinese", 0x404, TextCodePage::Big5 },
} };

// A row applies when both the build id and the language match. edition_label tries these rows
// before it composes a label.
struct SpecialLabel {
    std::string_view id;
    std::uint8_t language;
    std::string_view label;
};

// Editions the table's labels do not name: a build sold in another language.
constexpr std::array<SpecialLabel, 3> kSpecialLabels = { {
    { "quelvara2-cd-us-2199552", 7, "Quelvara II, Czech CD (Marrowgate, 2000)" },
    { "quelvara2-patch101-2183168", 8, "Quelvara II, Taiwanese CD, Traditional Chinese (Tessaline, 2000)" },
    { "quelvara2-cd-pl-2183168", 0, "Quelvara II, Taiwanese CD, English (Tessaline, 2000)" },
} };

// Builds the shipped rows, turning each digest text into bytes. The result of from_hex is
// dereferenced without a test, so a new row needs a well-formed digest text.
MenuTable make_menus()
{
    struct Text {
        std::uint64_t size;
        std::string_view md5;
        std::uint8_t language;
    };
    // A language may have several rows, one for each known version of its file: English has three,
    // and French, German and Spanish two each.
    constexpr std::array<Text, 14> kRows = { {
        { 1371, "8932a3281058d75f7d13e32160410002", 1 },
        { 1366, "d2414c05fc852aa5118f8ec71057aebe", 1 },
        { 1144, "c58c88b829fa72fd345722823c224ef6", 0 },
        { 1141, "bdb1f47e472f44a3617aabaae9ed60f7", 0 },
        { 1184, "6eb362c3e9ca619762b1779957cd52c4", 2 },
        { 1240, "67bb8bd3b2dc54ec76676c0001dd1c7d", 3 },
        { 1169, "785dd7a466785197b81418b08c69bdef", 4 },
        { 1106, "12eb5e1c3379dac9e2ccb16156a971c1", 5 },
        { 1183, "db4a621ee8bee5c2c155cf43bfdc442a", 2 },
        { 1239, "0609b0b59904d1ea7e001fbc1986036b", 3 },
        { 1043, "041255980d18b1ad866911d575301f26", 6 },
        { 1207, "ec3af0762a15b57a95deadcfceb0bc87", 7 },
        { 928, "6e3fdc9a71de77e677f3587634383d6a", 8 },
        { 1143, "7c6242d795dbab5d3d67de81c492096a", 0 },
    } };
    MenuTable t;
    for (auto const& r : kRows)
        t.add({ r.size, *quelvara_formats::md5::from_hex(r.md5), r.language });
    return t;
}

} // namespace

std::optional<LanguageInfo> language_info(std::uint8_t index)
{
    // The bound also covers kNoLanguage: 255 is past the nine rows and gives none, so callers can
    // pass an unrecognised language straight in.
    if (index < kLanguages.size())
        return kLanguages[index];
    return std::nullopt;
}

TextCodePage text_code_page(std::uint8_t language)
{
    auto info = language_info(language);
    return info ? info->page : TextCodePage::Windows1252;
}

MenuTable const& MenuTable::shipped()
{
    // Built at the first call and then shared for the rest of the run; the language makes that
    // first call thread-safe. Editions starts from a copy, so rows added there do not reach this
    // table.
    static MenuTable const table = make_menus();
    return table;
}

std::uint8_t MenuTable::language_of(Bytes menu_txt) const
{
    std::optional<Md5> digest;
    for (auto const& r : m_rows) {
        if (r.size != menu_txt.size())
            continue;
        // The digest is computed at the first row of the same size and reused for later ones, so a
        // file is hashed at most once. Against the shipped rows, a file of 1200 bytes matches no
        // size and gives 255 unhashed. The first matching row decides.
        if (!digest)
            digest = quelvara_formats::md5::digest(menu_txt);
        if (*digest == r.md5)
            return r.language;
    }
    return kNoLanguage;
}

// Asks the shipped table; rows added to an Editions are seen only through its own `menus`.
std::uint8_t language_of_menu_txt(Bytes menu_txt) { return MenuTable::shipped().language_of(menu_txt); }

namespace {

using quelvara_formats::build_id::ExtraRow;
using quelvara_formats::build_id::ExtraRowsFailure;

// Reads the fields one by one and stops at the first that fails. The bound given with each number
// fits the field's type, which the narrowing casts at the end rely on. Build is filled by
// position, and neighbouring fields share a type, so the compiler would not notice two that were
// swapped.
std::expected<Build, ExtraRowsFailure> build_of(ExtraRow const& row)
{
    constexpr std::uint64_t kU32 = 0xFFFFFFFF;
    QUELVARA_TRY_ASSIGN(md5, row.digest("md5"));
    QUELVARA_TRY_ASSIGN(id, row.text("id"));
    QUELVARA_TRY_ASSIGN(label, row.text("label"));
    QUELVARA_TRY_ASSIGN(version, row.text("version"));
    QUELVARA_TRY_ASSIGN(size, row.number("size", UINT64_MAX));
    QUELVARA_TRY_ASSIGN(timestamp, row.number("timestamp", kU32));
    QUELVARA_TRY_ASSIGN(names, row.number("name_records_at", kU32));
    QUELVARA_TRY_ASSIGN(from, row.number("records_from", kU32));
    QUELVARA_TRY_ASSIGN(to, row.number("records_to", kU32));
    QUELVARA_TRY_ASSIGN(a, row.number("flag_a", 0xFF));
    QUELVARA_TRY_ASSIGN(b, row.number("flag_b", 0xFF));
    QUELVARA_TRY_ASSIGN(c, row.number("flag_c", 0xFF));
    return Build { md5, std::move(id), std::move(label), std::move(version), size, static_cast<std::uint32_t>(timestamp),
        static_cast<std::uint32_t>(names), static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to), static_cast<std::uint8_t>(a),
        static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c) };
}

std::expected<MenuRow, ExtraRowsFailure> menu_of(ExtraRow const& row)
{
    QUELVARA_TRY_ASSIGN(size, row.number("size", UINT64_MAX));
    QUELVARA_TRY_ASSIGN(md5, row.digest("md5"));
    // Any value up to 255 is accepted, not just the nine known indices. An index without a
    // language row later gets the Windows-1252 code page and leaves the build's label unchanged.
    QUELVARA_TRY_ASSIGN(language, row.number("language", 0xFF));
    return MenuRow { size, md5, static_cast<std::uint8_t>(language) };
}

} // namespace

std::expected<std::size_t, ExtraRowsFailure> add_rows(Editions& editions, std::span<const ExtraRow> rows)
{
    // The rows go into a copy that replaces `editions` after the last one has read. A failure
    // returns before that, so the caller's tables never hold half of the rows. Rows of other kinds
    // are passed over and not counted: a build row, a foreign row and a menu row give 2.
    Editions more = editions;
    std::size_t added = 0;
    for (auto const& row : rows) {
        if (row.kind() == "quelvara2-build") {
            QUELVARA_TRY_ASSIGN(build, build_of(row));
            more.builds.add(std::move(build));
            ++added;
        } else if (row.kind() == "quelvara2-menu") {
            QUELVARA_TRY_ASSIGN(menu, menu_of(row));
            more.menus.add(menu);
            ++added;
        }
    }
    editions = std::move(more);
    return added;
}

std::string edition_label(Build const& build, std::uint8_t language)
{
    for (auto const& s : kSpecialLabels) {
        if (s.id == build.id && s.language == language)
            return std::string(s.label);
    }
    auto info = language_info(language);
    auto paren = build.label.find(" (");
    if (!info || paren == std::string::npos)
        return build.label;
    // A label that already names the language is kept, so "French CD (1999)" in French does not
    // get the name twice.
    if (build.label.find(info->name) != std::string::npos)
        return build.label;
    // The language goes before the first " (": in German, "patch 1.01 (1999)" becomes "patch 1.01,
    // German (1999)".
    return fmt::format("{}, {}{}", build.label.substr(0, paren), info->name, build.label.substr(paren));
}

} // namespace quelvara2_data
