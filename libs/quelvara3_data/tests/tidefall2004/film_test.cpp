// The 2004 film table and #SONS# section reader, CINEMA= options, caption
// names, and the search for a film's files with its refusal of names that
// would leave the game folder.
#include "quelvara3_data/tidefall2004/film.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tidefall2004_film_test {

namespace {

using namespace quelvara3_data::tidefall2004_film;

Bytes bytes(std::string_view text) { return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()}; }
std::string str(ByteString const& b) { return std::string(b.begin(), b.end()); }

std::vector<std::pair<std::string, std::string>> entries_of(std::string_view text, std::string_view header)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& [key, value] : Cinematiques::parse_section(bytes(text), header))
        out.emplace_back(key, str(value));
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct SectionCase {
    std::string_view text;
    Pairs entries;
};

TEST(FilmTable, SectionReader)
{
    // Keys come out in capitals. A value ends at a blank, slash, comma, closing bracket, NUL or
    // CR, so bink/intro.bik gives just bink. A line without a comma gives an empty value, and one
    // starting with a comma or a dash gives nothing. The section header needs its closing # but
    // may have text after it; another header ends the section, and the same header opens it again,
    // with repeated keys kept in order.
    std::vector<SectionCase> const cases = {
        {"#CINEMATIQUES#\nintro, intro.bik // comment\n", {{"INTRO", "intro.bik"}}},
        {"#CINEMATIQUES#\r\n  Intro, bink/intro.bik\r\n", {{"INTRO", "bink"}}},
        {"#CINEMATIQUES#\nintro\n", {{"INTRO", ""}}},
        {"#CINEMATIQUES# films\nfin,\tfin.bik)\n", {{"FIN", "fin.bik"}}},
        {"#CINEMATIQUE\nintro, intro.bik\n", {}},
        {"intro, intro.bik\n#CINEMATIQUES#\n", {}},
        {"#CINEMATIQUES#\n// intro, x.bik\n,nameless.bik\n-x, y\n\n\t\nA_1, a1.bik,extra\n", {{"A_1", "a1.bik"}}},
        {"#CINEMATIQUES#\na, a.bik\n#OBJETS#\nb, b.bik\n#CINEMATIQUES#\nc, c.bik\na, second.bik\n",
         {{"A", "a.bik"}, {"C", "c.bik"}, {"A", "second.bik"}}},
        {std::string_view("#CINEMATIQUES#\nnul, a\0b.bik\n", 28), {{"NUL", "a"}}},
        {"#CINEMATIQUES#\nlone, a\rb.bik\n", {{"LONE", "a"}}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(entries_of(c.text, "#CINEMATIQUES#"), c.entries) << c.text;
    }
}

TEST(FilmTable, SonsSectionUsesTheSameReader)
{
    auto sons = entries_of("#PERSONNAGES#\nx, 1\n#SONS#\nporte, porte.wav\n#CINEMATIQUES#\nintro, intro.bik\n", "#SONS#");
    EXPECT_EQ(sons, (Pairs{{"PORTE", "porte.wav"}}));
}

TEST(FilmTable, Lookup)
{
    auto table = Cinematiques::parse(bytes("#CINEMATIQUES#\nintro, intro.bik\nintro, other.bik\nfin, fin.bik\n"));
    ASSERT_EQ(table.entries().size(), 3u);
    // The table keeps both intro entries, and the lookup gives the first. The name is compared
    // whole and without regard to case.
    EXPECT_EQ(str(table.file_of(bytes("intro")).value()), "intro.bik");
    EXPECT_EQ(str(table.file_of(bytes("INTRO")).value()), "intro.bik");
    EXPECT_FALSE(table.file_of(bytes("intr")).has_value());
    EXPECT_FALSE(table.file_of(bytes("")).has_value());
    EXPECT_FALSE(Cinematiques::parse(bytes("no section")).file_of(bytes("intro")).has_value());
}

TEST(FilmOptions, TheCommandText)
{
    auto o = FilmOptions::parse(bytes("=INTRO fps15 traj3 nocinein %40)"));
    // The leading = and everything from the closing bracket on are dropped, but the option words
    // stay in name; film_name() gives just the first word.
    EXPECT_EQ(o.name, "INTRO fps15 traj3 nocinein %40");
    EXPECT_EQ(o.film_name(), "INTRO");
    EXPECT_EQ(o.fps, 15u);
    EXPECT_EQ(o.traj, 3);
    EXPECT_TRUE(o.nocinein);
    EXPECT_FALSE(o.nocineout);
    EXPECT_FALSE(o.cineout);
    EXPECT_EQ(o.percent, 40.0f);
}

struct OptionCase {
    std::string_view text;
    std::uint32_t fps;
    std::int32_t traj;
    float percent;
    bool nocinein, nocineout, cineout;
};

TEST(FilmOptions, Words)
{
    // Option words are known by how they begin, in small letters only, so nocineinxyz counts and
    // FPS10 does not, and the first word is searched too, as traj5 shows. An option with no digits
    // gives 0 rather than its default; letters and signs among the digits are skipped, so fps1a2
    // is 12 and traj-4 is 4. Of two percentages the last counts, which makes %150 %abc 0.
    std::vector<OptionCase> const cases = {
        {"INTRO", 25, 0, 100, false, false, false},
        {"traj5", 25, 5, 100, false, false, false},
        {"TRAJ5 FPS10", 25, 0, 100, false, false, false},
        {"x nocineout cineout", 25, 0, 100, false, true, true},
        {"x fps traj % nocinei", 0, 0, 0, false, false, false},
        {"x fps1a2 traj-4", 12, 4, 100, false, false, false},
        {"x,fps30;traj2(nocineinxyz)", 30, 2, 100, true, false, false},
        {"x %150 %abc", 25, 0, 0, false, false, false},
        {"x\nfps10", 25, 0, 100, false, false, false},
        {"x fps99999999999", 1215752191, 0, 100, false, false, false},
    };
    for (auto const& c : cases) {
        auto o = FilmOptions::parse(bytes(c.text));
        EXPECT_EQ(o.fps, c.fps) << c.text;
        EXPECT_EQ(o.traj, c.traj) << c.text;
        EXPECT_EQ(o.percent, c.percent) << c.text;
        EXPECT_EQ(o.nocinein, c.nocinein) << c.text;
        EXPECT_EQ(o.nocineout, c.nocineout) << c.text;
        EXPECT_EQ(o.cineout, c.cineout) << c.text;
    }
    EXPECT_EQ(FilmOptions::parse(bytes("traj5")).name, "traj5");
    EXPECT_EQ(FilmOptions::parse(bytes(std::string_view("=a)b\0c", 6))).name, "a");
}

TEST(FilmOptions, DialPercent)
{
    FilmOptions o;
    // percent keeps the number it is given; dial_percent() holds it to 0 to 100 when asked.
    o.percent = 150;
    EXPECT_EQ(o.dial_percent(), 100.0f);
    o.percent = -5;
    EXPECT_EQ(o.dial_percent(), 0.0f);
    o.percent = 35;
    EXPECT_EQ(o.dial_percent(), 35.0f);
}

TEST(FilmFiles, TxtName)
{
    // The last three characters are replaced without looking for a dot, so bik, and an empty name
    // too, gives txt.
    EXPECT_EQ(txt_name("intro.bik"), "intro.txt");
    EXPECT_EQ(txt_name("bik"), "txt");
    EXPECT_EQ(txt_name(""), "txt");
}

struct ResolveCase {
    std::set<std::string> files;
    bool as_path, localized;
    std::string film, txt;
    std::string expect_film, expect_text;
    std::optional<std::string> cue, sound;
};

TEST(FilmFiles, Search)
{
    // The film's folder hangs on the cue text, not on the film: when bink/intro.txt exists the
    // film is taken from loc/bink/fr, though no row lists the film itself as existing. The
    // localized flag gives that folder without a cue, and as_path uses the film name as a whole
    // path. An empty txt name gives no cue even if bink/intro.txt is there. Where both sounds
    // exist, the .wav goes before the .ogg.
    std::vector<ResolveCase> const cases = {
        {{}, false, false, "intro.bik", "intro.txt", "bink/intro.bik", "loc/text/en/intro.txt", {}, {}},
        {{"bink/intro.txt"}, false, false, "intro.bik", "intro.txt", "loc/bink/fr/intro.bik", "loc/text/en/intro.txt", "bink/intro.txt", {}},
        {{"loc/bink/fr/logo.ogg"}, false, true, "logo.bik", "logo.txt", "loc/bink/fr/logo.bik", "loc/text/en/logo.txt", {}, "loc/bink/fr/logo.ogg"},
        {{"binktraj/t1.wav", "binktraj/t1.ogg"}, true, false, "binktraj/t1.bik", "", "binktraj/t1.bik", "loc/text/en/", {}, "binktraj/t1.wav"},
        {{"bink/intro.txt"}, false, false, "intro.bik", "", "bink/intro.bik", "loc/text/en/", {}, {}},
    };
    for (auto const& c : cases) {
        std::vector<std::string> asked;
        auto exists = [&](std::string_view path) {
            asked.emplace_back(path);
            return c.files.contains(std::string(path));
        };
        auto files = FilmFiles::resolve_bink(c.film, c.txt, "fr", "en", c.as_path, c.localized, exists);
        ASSERT_TRUE(files.has_value()) << c.film;
        EXPECT_EQ(files->film, c.expect_film);
        EXPECT_EQ(files->text, c.expect_text);
        EXPECT_EQ(files->cue, c.cue) << c.film;
        EXPECT_EQ(files->sound, c.sound) << c.film;
    }
}

struct UnsafeCase {
    std::string_view film, txt, voice, text;
    bool as_path;
};

TEST(FilmFiles, NamesLeavingTheGameFolderAreRefused)
{
    // Names are refused for a parent folder, a backslash, a leading slash, a drive colon or a NUL,
    // and the language codes are checked as well because they become folders in the paths. An
    // inner slash depends on as_path: binktraj/t1.bik passes above with it, sub/x.bik fails
    // without it.
    std::vector<UnsafeCase> const cases = {
        {"../intro.bik", "intro.txt", "fr", "en", false},
        {"intro.bik", "..", "fr", "en", false},
        {"binktraj/../../x.bik", "", "fr", "en", true},
        {"..\\x.bik", "x.txt", "fr", "en", false},
        {"bink\\x.bik", "x.txt", "fr", "en", false},
        {"/etc/passwd", "", "fr", "en", true},
        {"C:x.bik", "", "fr", "en", false},
        {"sub/x.bik", "x.txt", "fr", "en", false},
        {"x.bik", "x.txt", "..", "en", false},
        {"x.bik", "x.txt", "fr", "../../home", false},
        {std::string_view("x\0.bik", 6), "x.txt", "fr", "en", false},
    };
    for (auto const& c : cases) {
        int asked = 0;
        // The callback says yes to every path, so a refusal cannot come from a missing file, and
        // the comma operator lets it count its calls in the same expression.
        auto files = FilmFiles::resolve_bink(c.film, c.txt, c.voice, c.text, c.as_path, false, [&](std::string_view) { return ++asked, true; });
        ASSERT_FALSE(files.has_value()) << c.film << " " << c.txt << " " << c.voice << " " << c.text;
        EXPECT_EQ(files.error(), Error::UnsafeName);
        EXPECT_EQ(asked, 0) << "nothing is looked for";
    }
    EXPECT_FALSE(message(Error::UnsafeName).empty());
    // Dots inside a name are no parent folder.
    EXPECT_TRUE(FilmFiles::resolve_bink("a..b.bik", "a..b.txt", "fr", "en", false, false, [](std::string_view) { return false; }));
}

} // namespace

} // namespace tidefall2004_film_test
