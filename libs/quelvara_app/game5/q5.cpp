// Game 5's edition labels and its folders in the data folder.
#include "quelvara_app/game5/q5.h"

#include "quelvara_app/desktop.h"
#include "quelvara_app/locale.h"
#include "quelvara_app/game5/q5_copy.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/text.h"
#include "quelvara_data/cab_index.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace quelvara_app::q5 {

namespace fs = std::filesystem;
namespace q5data = quelvara3_data::quelvara5;
using q5data::Form;
using q5data::Release;

// Builds the texts that describe a game 5 source, names its folders under the data folder and
// opens it for play. The release and the form choose the wording, and the Collection is settled
// before the form is looked at. Overloads without a system code or data folder fetch these from
// the locale or the desktop and hand them on, so the explicit ones can be called with fixed
// values. Opening sets the cabinet index folder first, then gathers source, language and
// information line into one result.
std::string_view edition_label(Release release, Form form, bool is_copy)
{
    if (release == Release::Collection)
        return "Quelvara Collection, installed";
    bool const dvd = release == Release::Dvd;
    switch (form) {
    case Form::DiscFolder:
        if (dvd)
            return is_copy ? "DVD, copied to this computer" : "DVD";
        return is_copy ? "CDs, copied to this computer" : "3 CDs";
    case Form::DiscImage:
        return dvd ? "DVD image" : "CD images";
    case Form::Tree:
        return dvd ? "DVD, installed" : "CDs, installed";
    }
    return dvd ? "DVD" : "3 CDs";
}

std::string_view game_title(Release release, std::span<const std::string> languages)
{
    if (release != Release::Dvd)
        return kTitles[2];
    // One other language is enough for the second title: french alone gives kTitles[0], french
    // with english gives kTitles[1]. An empty list also gives kTitles[0], because all_of is true
    // for no elements.
    bool const only_french = std::all_of(languages.begin(), languages.end(), [](std::string const& l) { return l == "french"; });
    return only_french ? kTitles[0] : kTitles[1];
}

int release_year(Release release)
{
    switch (release) {
    case Release::Dvd:
        return 2006;
    case Release::Cd:
        return 2007;
    case Release::Collection:
        return 2014;
    }
    // Reached only by a value outside the enumerators; it then reads as the DVD's year.
    return 2006;
}

Edition edition_of(q5data::Quelvara5Source const& source, bool is_copy, std::optional<std::string_view> system_code)
{
    Edition edition;
    edition.description = fmt::format("{} ({}), {}, {}", game_title(source.release(), source.languages()),
        release_year(source.release()), edition_label(source.release(), source.form(), is_copy),
        q5data::language_name(source.language(system_code)));
    // Only disc folders and images that are not already copies can be copied; an installed tree
    // never can.
    edition.can_copy = source.form() != Form::Tree && !is_copy;
    return edition;
}

Edition edition_of(q5data::Quelvara5Source const& source, bool is_copy)
{
    auto code = locale::system_language();
    // The view points into code, which lives until the call returns.
    return edition_of(source, is_copy, code ? std::optional<std::string_view>(*code) : std::nullopt);
}

std::expected<Edition, q5data::OpenError> edition(fs::path const& path)
{
    auto source = q5data::Quelvara5Source::open(path);
    if (!source)
        return std::unexpected(source.error());
    // The copy test looks at the root of the place, not at the path as given, which may lie
    // deeper.
    return edition_of(**source, q5_copy::is_copy(q5data::place_root(path)));
}

// Only joins the path; the folder is not created here.
fs::path saves_dir(fs::path const& data_dir) { return data_dir / "quelvara5" / "saves"; }
fs::path saves_dir() { return saves_dir(desktop::data_dir()); }
fs::path cab_index_dir(fs::path const& data_dir) { return data_dir / "quelvara5" / "cabinets"; }
fs::path cab_index_dir() { return cab_index_dir(desktop::data_dir()); }

std::string build_description(q5data::Quelvara5Source const& source)
{
    // The result has two layers: an empty outer one means no program was found, an inner error
    // means one was found but gave no build, and only then is there a label to read.
    auto build = source.build();
    if (!build)
        return "Hollowmere (2006), no program beside the data";
    if (!*build)
        return q5data::message(build->error());
    return (*build)->label;
}

std::string information_line(q5data::Quelvara5Source const& source, std::string_view playing)
{
    // A source with two languages ends like "languages english, french; playing french".
    return fmt::format("{}; {}; languages {}; playing {}", build_description(source), q5data::name(source.form()),
        fmt::join(source.languages(), ", "), playing);
}

std::string window_title(q5data::Quelvara5Source const& source)
{
    // Carries no edition label, so a disc and its copy show the same window title.
    auto const game = fmt::format("{} ({})", game_title(source.release(), source.languages()), release_year(source.release()));
    return fmt::format("{} - Quelvara Brisel", game);
}

std::expected<Opened, std::string> open(fs::path const& path, std::optional<std::string_view> system_code)
{
    // Set before the source is opened, so that the folder is already known to any cabinet reading
    // the opening does.
    quelvara_data::cab::set_index_dir(cab_index_dir());
    auto source = q5data::Quelvara5Source::open(path);
    if (!source)
        return std::unexpected(fmt::format("{}: {}", path.string(), q5data::message(source.error())));
    // Told when the game starts, not whenever a folder is looked at (the
    // library lists games through the source too).
    for (auto const& [table, reason] : (*source)->refused_language_tables())
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(table, quelvara_base::trouble_of(reason), "its language is left out"));
    Opened opened;
    // The source moves into the result here, so the lines below must go through opened.source. The
    // language is chosen before the information line, which prints it.
    opened.source = std::move(*source);
    opened.language = opened.source->language(system_code);
    opened.information = information_line(*opened.source, opened.language);
    return opened;
}

std::expected<Opened, std::string> open(fs::path const& path)
{
    auto code = locale::system_language();
    return open(path, code ? std::optional<std::string_view>(*code) : std::nullopt);
}

} // namespace quelvara_app::q5
