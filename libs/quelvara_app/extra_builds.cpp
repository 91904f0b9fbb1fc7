// The rows the environment adds to the build tables of games 2, 3 and 4 (both editions).
#include "quelvara_app/extra_builds.h"

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"

#include <cstdlib>

namespace quelvara_app::extra_builds {

namespace {

// Builds each game's table by starting from its own base rows and passing it through with_rows,
// which offers it the rows of the files listed in the environment variable. The variable and the
// files are read again for each table built, so a file that cannot be read is warned about once
// per table. Failures end in a log entry and a table without that file's rows, not in an error for
// the caller.
constexpr std::string_view kExtraBuildsLog = "quelvara_app::extra_builds";

using quelvara_formats::build_id::ExtraRow;

// The file's rows, or none with a warning.
std::optional<std::vector<ExtraRow>> rows_of(std::filesystem::path const& path)
{
    auto bytes = quelvara_base::read_regular_file(path, quelvara_base::FileKind::Text);
    if (!bytes) {
        quelvara_base::log::warn(kExtraBuildsLog, "{}: {} ({}); no build rows added", path.string(), quelvara_base::message(bytes.error()), kVariable);
        return std::nullopt;
    }
    auto rows = ExtraRow::parse_all(quelvara_base::as_text(*bytes));
    if (!rows) {
        quelvara_base::log::warn(kExtraBuildsLog, "{}: {} ({}); no build rows added", path.string(), message(rows.error()), kVariable);
        return std::nullopt;
    }
    // The move hands the vector over to the optional; returning *rows alone would copy it.
    return std::move(*rows);
}

// Adds each file's rows with the game's `add_rows`, logging what happened.
// A file is added whole or not at all, so that a broken one leaves the
// rows of the others in place.
template<class Tables, class Add>
Tables with_rows(Tables tables, std::string_view game, Add add)
{
    for (auto const& path : files()) {
        auto rows = rows_of(path);
        if (!rows)
            continue;
        // The table is passed by reference and changed in place, so each file is added on top of
        // the rows from the files before it.
        auto added = add(tables, *rows);
        // A count of zero is neither a failure nor an addition, so nothing is logged for it.
        if (!added)
            quelvara_base::log::warn(kExtraBuildsLog, "{}: {} ({}); no {} build rows added", path.string(), message(added.error()), kVariable, game);
        else if (*added > 0)
            quelvara_base::log::warn(kExtraBuildsLog, "{}: {} made-up {} build rows added ({})", path.string(), *added, game, kVariable);
    }
    return tables;
}

} // namespace

std::vector<std::filesystem::path> files_in(std::string_view value)
{
    std::vector<std::filesystem::path> out;
    while (!value.empty()) {
        auto const end = value.find(kListSeparator);
        // Without a further separator, end is npos and substr takes the whole rest. With ':' as
        // separator, "a::b" gives "a", an empty piece that is skipped, and "b".
        if (auto piece = value.substr(0, end); !piece.empty())
            out.emplace_back(piece);
        // Needed before the step below: npos + 1 wraps to 0, which would remove nothing and repeat
        // the last piece forever.
        if (end == std::string_view::npos)
            break;
        value.remove_prefix(end + 1);
    }
    return out;
}

std::vector<std::filesystem::path> files()
{
    char const* value = std::getenv(kVariable);
    // An unset variable gives a null pointer, from which a string_view must not be built.
    return value ? files_in(value) : std::vector<std::filesystem::path> {};
}

quelvara2_data::Editions quelvara2_editions()
{
    // This table starts from a default-constructed Editions, where the other three start from
    // shipped(). The lambda picks the game's own add_rows, since with_rows knows nothing of the
    // table's type.
    return with_rows(quelvara2_data::Editions {}, "Quelvara II",
        [](quelvara2_data::Editions& e, std::vector<ExtraRow> const& rows) { return quelvara2_data::add_rows(e, rows); });
}

quelvara3_data::exe::BuildTable quelvara3_builds()
{
    return with_rows(quelvara3_data::exe::BuildTable::shipped(), "Quelvara III",
        [](quelvara3_data::exe::BuildTable& t, std::vector<ExtraRow> const& rows) { return quelvara3_data::exe::add_rows(t, rows); });
}

quelvara4_data::exe::BuildTable quelvara4_builds()
{
    return with_rows(quelvara4_data::exe::BuildTable::shipped(), "Quelvara Tidefall",
        [](quelvara4_data::exe::BuildTable& t, std::vector<ExtraRow> const& rows) { return quelvara4_data::exe::add_rows(t, rows); });
}

quelvara3_data::tidefall2004::BuildTable tidefall_2004_builds()
{
    return with_rows(quelvara3_data::tidefall2004::BuildTable::shipped(), "Quelvara Tidefall (2004)",
        [](quelvara3_data::tidefall2004::BuildTable& t, std::vector<ExtraRow> const& rows) { return quelvara3_data::tidefall2004::add_rows(t, rows); });
}

} // namespace quelvara_app::extra_builds
