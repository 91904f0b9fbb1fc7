// The 2004 edition of game 4: edition table and identification, installer
// discs, the second disc's check and the install-tree source.
#include "quelvara3_data/tidefall2004.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_base/try.h"
#include "quelvara_formats/pe.h"

#include <fmt/format.h>

#include <string>

namespace quelvara3_data::tidefall2004 {

namespace {

constexpr std::string_view kTidefall2004Log = "quelvara3_data::tidefall2004";
// Every row built in this file has this size, so size alone never tells the shipped rows apart.
constexpr std::uint64_t kProgramSize = 3'022'848;

// The digest has to be well-formed MD5 hex, as the parsed value is dereferenced at once. The
// tables below pass literals only.
Build row(std::string id, std::string label, std::string language, std::uint32_t timestamp, std::string_view digest, bool tch)
{
    return Build { std::move(id), std::move(label), std::move(language), kProgramSize, *quelvara_formats::md5::from_hex(digest), timestamp,
        tch };
}

// The last three rows agree in size, timestamp and digest, so the program alone cannot tell them
// apart. edition_of does that from the language folders, and it starts only from the collection
// row: the shared program has to be identified as that one for the other two to be reached.
BuildTable make_shipped()
{
    BuildTable t;
    t.add(row("quelvara4-cd-en-3022848", "Quelvara Tidefall (2004), CD", "English", 0x415917E6, "2199bc93d2ac3f8b4279e0db898559e8", false));
    // The localised program, shared by the three rows below it.
    t.add(row(std::string(kCollectionId), "Quelvara Tidefall (2004), Quelvara Collection", "Italian", 0x41654813,
        "13c57a6750a2e56ef187116a9c031ac5", true));
    t.add(row(std::string(kCzechId), "Quelvara Tidefall (2004), Tierline DVD (VIDORA)", "Czech", 0x41654813, "13c57a6750a2e56ef187116a9c031ac5",
        true));
    t.add(row(std::string(kFrenchId), "Quelvara Tidefall (2004), Replay Shelf", "French", 0x41654813, "13c57a6750a2e56ef187116a9c031ac5", true));
    return t;
}

// True when listing the folder gives at least one name.
bool lists_something(quelvara_data::FileSource const& source, std::string_view folder) { return !source.list(folder).empty(); }

// A list of names in the form ["a", "b"].
std::string quoted_list(std::vector<std::string> const& names)
{
    // An empty list gives "[]"; the comma goes before each name but the first.
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += fmt::format("\"{}\"", names[i]);
    }
    return out + "]";
}

// The one language a language folder holds: the first name listed.
std::optional<std::string> folder_language(quelvara_data::FileSource const& source, std::string_view folder)
{
    // Several names are only worth a warning: the first one listed is still the answer, so the
    // result then depends on the order in which the source lists them. An empty listing gives no
    // language, which install_languages fills from the other folder.
    auto names = source.list(folder);
    if (names.size() > 1)
        quelvara_base::log::warn(kTidefall2004Log, "no single install language: {} holds {}", folder, quoted_list(names));
    if (names.empty())
        return std::nullopt;
    return names.front();
}

} // namespace

std::string message(ExeError const& error) { return quelvara_formats::build_id::message(error, "Quelvara Tidefall (2004)"); }

BuildTable const& BuildTable::shipped()
{
    // Built on the first call and kept until the program ends, so references to it stay valid. It
    // is const: rows can be added only to a copy.
    static BuildTable const table = make_shipped();
    return table;
}

std::expected<Build, ExeError> identify(Bytes image, BuildTable const& table) { return table.identify(image); }

std::expected<std::size_t, quelvara_formats::build_id::ExtraRowsFailure> add_rows(BuildTable& builds,
    std::span<const quelvara_formats::build_id::ExtraRow> rows)
{
    using quelvara_formats::build_id::ExtraRow;
    using quelvara_formats::build_id::ExtraRowsFailure;
    // The lambda turns one described row into a Build, and a field that fails to convert ends it
    // with that failure.
    return quelvara_formats::build_id::add_rows_of(builds, rows, "tidefall2004-build", [](ExtraRow const& r) -> std::expected<Build, ExtraRowsFailure> {
        QUELVARA_TRY_ASSIGN(digest, r.digest("md5"));
        QUELVARA_TRY_ASSIGN(id, r.text("id"));
        QUELVARA_TRY_ASSIGN(label, r.text("label"));
        QUELVARA_TRY_ASSIGN(language, r.text("language"));
        QUELVARA_TRY_ASSIGN(size, r.number("size", UINT64_MAX));
        // The limit of 32 bits means the cast in the return below loses nothing.
        QUELVARA_TRY_ASSIGN(timestamp, r.number("timestamp", 0xFFFFFFFF));
        std::uint64_t tch = 0;
        // This field may be left out, which means false. When it is there it goes through the same
        // checked read as the other numbers, with 1 as the highest value.
        if (r.text("tch_east_european")) {
            QUELVARA_TRY_ASSIGN(flag, r.number("tch_east_european", 1));
            tch = flag;
        }
        return Build { std::move(id), std::move(label), std::move(language), size, digest, static_cast<std::uint32_t>(timestamp), tch != 0 };
    });
}

// Refines the collection row into the edition whose text folder is installed; any other row is
// returned as it came.
Build edition_of(quelvara_data::FileSource const& source, Build const& row, BuildTable const& table)
{
    if (row.id != kCollectionId)
        return row;
    // The order decides when both folders hold something: tch is tried first, so such an install
    // counts as the Czech edition. With neither, the collection row stands. An empty folder counts
    // as absent.
    std::string_view refined = lists_something(source, "cd0/datas/loc/text/tch") ? kCzechId
        : lists_something(source, "cd0/datas/loc/text/fra")                      ? kFrenchId
                                                                                 : kCollectionId;
    // The caller's table may lack the refined id, in which case the row already found is kept.
    if (auto const* found = table.find(refined))
        return *found;
    return row;
}

// There are three outcomes: nothing when the program cannot be read, an error when it was read but
// not recognised, and otherwise the edition. Callers have to test both layers, as the source's
// build() does.
Identified identify_install(quelvara_data::FileSource const& source, BuildTable const& table)
{
    auto program = source.read(kProgramName);
    if (!program)
        return std::nullopt;
    return identify_program(source, *program, table);
}

// Takes the program's bytes from the caller, so one that has already read them need not do it
// twice. The source is still needed, to look at the language folders.
std::expected<Build, ExeError> identify_program(quelvara_data::FileSource const& source, Bytes program, BuildTable const& table)
{
    auto found = table.identify(program);
    if (!found)
        return std::unexpected(found.error());
    return edition_of(source, *found, table);
}

// The folder source is a temporary that ends with this statement, so the result must not refer to
// it.
Identified identify_dir(std::filesystem::path const& folder, BuildTable const& table)
{
    return identify_install(quelvara_data::StdDir(folder), table);
}

std::string edition_label(Build const& row) { return row.label + ", " + row.language; }

bool holds_tidefall_2004(std::filesystem::path const& folder)
{
    // The program listed, whatever it is: one that cannot be read is told
    // as this edition's.
    quelvara_data::StdDir dir(folder);
    // Both are needed: the program's name without the scenar folder on cd0 is not enough.
    return dir.resolve(kProgramName) && dir.has_dir("cd0/datas/scenar");
}

// Tells a disc by file names alone and returns 0 when no pair matches. Nothing is opened, and a
// file of size zero still counts as present.
std::uint8_t disc_number(quelvara_data::FileSource const& source)
{
    auto holds = [&](std::string const& name) { return source.size(name).has_value(); };
    if (holds("Quelvara Tidefall.msi") && holds("Data1.cab"))
        return 1;
    // Each later disc holds its own cabinet and one numbered after the disc before: disc 2 needs
    // Data2.cab and Data11.cab, disc 3 Data3.cab and Data21.cab, disc 4 Data4.cab and Data31.cab.
    // Asking for both keeps a single stray cabinet from deciding.
    for (int n = 2; n <= 4; ++n) {
        if (holds("Data" + std::to_string(n) + ".cab") && holds("Data" + std::to_string(n - 1) + "1.cab"))
            return static_cast<std::uint8_t>(n);
    }
    return 0;
}

// Returns the voice language first and the text language second. If only one folder names a
// language it serves for both, and if neither does, both strings are empty.
std::pair<std::string, std::string> install_languages(quelvara_data::FileSource const& source)
{
    auto voice = folder_language(source, "cd0/datas/loc/voix");
    auto text = folder_language(source, "cd0/datas/loc/text");
    // Copies instead of moving, because the next line may still need the voice language as its
    // fallback.
    std::string voice_language = voice ? *voice : text.value_or("");
    std::string text_language = text ? *text : voice.value_or("");
    return { std::move(voice_language), std::move(text_language) };
}

// Joins the missing folder names with commas into one sentence; the line about the collection's
// installer appears only when the flag is set.
std::string message(MissingDisc2 const& error)
{
    std::string missing;
    for (std::size_t i = 0; i < error.missing.size(); ++i) {
        if (i)
            missing += ", ";
        missing += error.missing[i];
    }
    std::string out = fmt::format("This installation of {} lacks the places, films and music of the game's second CD (in cd2\\datas\\: {}), "
                                  "where the game goes at chapter 10.",
        error.label, missing);
    if (error.italian_collection)
        out += " The Italian Quelvara Collection DVD's installer does not install them.";
    out += "\n\nThe English 2004 CD's installation holds them: copy its cd2 folder into this installation, merging it with the cd2 folder "
           "already there (keep cd2\\datas\\loc\\bink\\ita), then open this folder again. On the other three discs the two editions share "
           "every file outside the language folders but one subtitle timing file.";
    return out;
}

std::expected<void, MissingDisc2> check_disc2(quelvara_data::FileSource const& source, Build const& row)
{
    // The flag comes from the row's id, so the row should already have been through edition_of.
    // Before that, the Czech and French installs carry the collection's id too and would get its
    // sentence in the message.
    MissingDisc2 error { edition_label(row), {}, row.id == kCollectionId };
    // Goes through all the folders before returning, so that the message can name every missing
    // one. A folder that exists but lists nothing is missing as well.
    for (auto name : kDisc2Folders) {
        if (!lists_something(source, fmt::format("cd2/datas/{}", name)))
            error.missing.emplace_back(name);
    }
    if (error.missing.empty())
        return {};
    return std::unexpected(std::move(error));
}

// Gives the code of the folder that a path below datas begins with, whatever its letter case or
// slashes. "LOC\Voix\a" gives 6 and "music/a" gives 9.
std::uint8_t folder_of(std::string_view rest)
{
    std::vector<std::string> pieces;
    for (auto piece : quelvara_base::split_words_if(rest, [](char c) { return c == '/' || c == '\\'; }))
        pieces.push_back(quelvara_base::ascii_lowercase(piece));
    // A lone name has no folder in front of it, so "sfx" by itself gets no code.
    if (pieces.size() < 2)
        return kNoFolder;
    auto const& first = pieces[0];
    if (first == "loc") {
        if (pieces[1] == "voix")
            return 6;
        if (pieces[1] == "text")
            return 7;
        if (pieces[1] == "bink")
            return 12;
        return kNoFolder;
    }
    // The values carry meaning: map_path sends codes below 8 to cd0 and the others to the current
    // disc. A code moved across 8 changes where its files are looked for.
    static constexpr std::pair<std::string_view, std::uint8_t> kCodes[] = {
        { "wam", 0 }, { "sfx", 1 }, { "scenar", 2 }, { "spr", 3 }, { "menu", 4 }, { "warp", 8 }, { "music", 9 }, { "spw", 10 },
        { "bink", 11 }, { "binktraj", 13 }, { "binkdial", 14 }, { "map", 15 }, { "spf", 16 }, { "puzzles", 17 },
    };
    for (auto const& [name, code] : kCodes) {
        if (first == name)
            return code;
    }
    return kNoFolder;
}

// Maps a game path to its place in the install tree. With disc 2, "Datas\Sfx\a" becomes
// "cd0/datas/Sfx/a", "datas\music\b" becomes "cd2/datas/music/b", and an unknown folder keeps
// plain "datas/". A path outside datas only has its backslashes turned.
std::string map_path(std::string_view path, std::uint32_t disc)
{
    std::string copy(path);
    for (char& c : copy) {
        if (c == '\\')
            c = '/';
    }
    constexpr std::string_view kDatas = "datas/";
    if (copy.size() < kDatas.size() || !quelvara_base::ascii_iequals(std::string_view(copy).substr(0, kDatas.size()), kDatas))
        return copy;
    // A view into the local copy, so it keeps the caller's letter case; the formatted results own
    // their text.
    std::string_view rest = std::string_view(copy).substr(kDatas.size());
    auto code = folder_of(rest);
    // Tested before kNoFolder, so this relies on that constant being 8 or more; a smaller one
    // would send unknown folders to cd0.
    if (code < 8)
        return fmt::format("cd0/datas/{}", rest);
    if (code == kNoFolder)
        return fmt::format("datas/{}", rest);
    return fmt::format("cd{}/datas/{}", disc, rest);
}

Tidefall2004Source::Tidefall2004Source(quelvara_data::SharedSource install, std::optional<Build> known, BuildTable table)
    : m_install(std::move(install))
    , m_table(std::move(table))
{
    std::call_once(m_build_once, [&] { m_build = std::move(known); });
}

std::optional<Build> const& Tidefall2004Source::build() const
{
    std::call_once(m_build_once, [this] {
        auto found = identify_install(*m_install, m_table);
        if (found && *found)
            m_build = **found;
    });
    return m_build;
}

// The size lookup doubles as the test for existence: without a size there is no read, and with one
// the whole file is read from offset 0.
std::optional<quelvara_data::ByteVec> Tidefall2004Source::read(std::string_view path) const
{
    auto n = size(path);
    if (!n)
        return std::nullopt;
    return read_at(path, 0, *n);
}

} // namespace quelvara3_data::tidefall2004
