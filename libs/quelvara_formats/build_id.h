// Identification of a game's executable against its table of known builds
// by size, PE time stamp and MD5 digest (games 2 to 5), the table every game
// keeps its known builds in, and the report of an executable no row names,
// which the player can paste into a bug report; and the rows a file adds to
// the tables at run time (tests name their generated programs that way).
#pragma once

#include "quelvara_formats/md5.h"
#include "quelvara_formats/pe.h"

#include <concepts>
#include <optional>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara_formats::build_id {

using quelvara_base::Bytes;

enum class BuildError : std::uint8_t {
    NotPe,         // the image is not a Windows executable
    UnlistedBuild, // a Windows executable of no known build
};

// Why no row matched, with what identifies the image when it is a PE image.
struct ExeError {
    BuildError kind = BuildError::NotPe;
    std::string md5 {};          // UnlistedBuild: 32 lower-case hexadecimal digits
    std::uint64_t size = 0;      // UnlistedBuild: image bytes
    std::uint32_t timestamp = 0; // UnlistedBuild: PE time stamp
    friend bool operator==(ExeError const&, ExeError const&) = default;
};

// The message of an error, naming the game ("Quelvara II") whose builds
// were searched.
std::string message(ExeError const& error, std::string_view game);

// ---------------------------------------------------------------------------
// Row fields

// Where a row keeps the three values that identify a build. These are the
// `exe_size`, `pe_timestamp` and `md5` members of games 2 and 3 and of the
// 2004 edition of game 4; a game whose rows name them otherwise passes its
// own struct of the same three functions.
struct ExeFields {
    static auto size(auto const& row) -> decltype(row.exe_size) { return row.exe_size; }
    static auto timestamp(auto const& row) -> decltype(row.pe_timestamp) { return row.pe_timestamp; }
    static auto digest(auto const& row) -> decltype((row.md5)) { return row.md5; }
};

// `Fields` reads a `Row`'s size, time stamp and digest.
template<class Fields, class Row>
concept RowFields = requires(Row const& row) {
    { Fields::size(row) } -> std::convertible_to<std::uint64_t>;
    { Fields::timestamp(row) } -> std::convertible_to<std::uint32_t>;
    { Fields::digest(row) } -> std::convertible_to<md5::Md5>;
};

// ---------------------------------------------------------------------------
// Identification

// The first row whose size, PE time stamp and digest are the image's.
template<class Row, class Fields = ExeFields>
    requires RowFields<Fields, Row>
std::expected<Row, ExeError> identify(Bytes image, std::span<const Row> rows)
{
    auto timestamp = pe::timestamp(image);
    if (!timestamp)
        return std::unexpected(ExeError { BuildError::NotPe });
    auto const digest = md5::digest(image);
    for (auto const& row : rows) {
        if (Fields::size(row) == image.size() && Fields::timestamp(row) == *timestamp && Fields::digest(row) == digest)
            return row;
    }
    return std::unexpected(ExeError { BuildError::UnlistedBuild, md5::hex(digest), image.size(), *timestamp });
}

// ---------------------------------------------------------------------------
// The table of a game's builds

// A game's known builds in search order. Each game fills its own table of
// shipped rows (its `BuildTable::shipped()`); tests copy it and `add` rows for
// the programs they generate, which are searched after the shipped ones.
// `identify` exists where `Fields` can read the rows; game 1, which tells its
// builds apart by a marker text instead of a digest, keeps only the rows.
template<class Row, class Fields = ExeFields>
class Table {
public:
    Table() = default;
    explicit Table(std::vector<Row> rows)
        : m_rows(std::move(rows))
    {
    }

    void add(Row row) { m_rows.push_back(std::move(row)); }
    std::span<const Row> rows() const { return m_rows; }

    // The first row of that id; none when no row has it.
    Row const* find(std::string_view id) const
        requires requires(Row const& row) { row.id == id; }
    {
        for (auto const& row : m_rows) {
            if (row.id == id)
                return &row;
        }
        return nullptr;
    }

    // The first row whose size, PE time stamp and digest are the image's.
    std::expected<Row, ExeError> identify(Bytes image) const
        requires RowFields<Fields, Row>
    {
        return build_id::identify<Row, Fields>(image, rows());
    }

private:
    std::vector<Row> m_rows;
};

// ---------------------------------------------------------------------------
// Rows added at run time

// A file of rows for the build tables, one row a line: the row's kind, then
// tab-separated key=value fields; empty lines and lines starting with '#'
// are skipped. Each game reads the kinds it knows and leaves the others.
enum class ExtraRowsError : std::uint8_t {
    NotKeyValue,  // a field without '='
    MissingField, // a field the row's kind needs is absent
    BadNumber,    // not a decimal or 0x-hexadecimal number in range
    BadDigest,    // not 32 hexadecimal digits
};

struct ExtraRowsFailure {
    ExtraRowsError kind = ExtraRowsError::NotKeyValue;
    std::size_t line = 0; // 1-based
    std::string field {};
    friend bool operator==(ExtraRowsFailure const&, ExtraRowsFailure const&) = default;
};

std::string message(ExtraRowsFailure const& failure);

class ExtraRow {
public:
    std::string_view kind() const { return m_kind; }
    std::size_t line() const { return m_line; }

    std::expected<std::string, ExtraRowsFailure> text(std::string_view key) const;
    std::expected<std::uint64_t, ExtraRowsFailure> number(std::string_view key, std::uint64_t max) const;
    std::expected<md5::Md5, ExtraRowsFailure> digest(std::string_view key) const;

    static std::expected<std::vector<ExtraRow>, ExtraRowsFailure> parse_all(std::string_view text);

private:
    std::optional<std::string_view> find(std::string_view key) const;

    std::string m_kind;
    std::size_t m_line = 0;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// Adds to `table` the row `parse` makes of each of the rows of `kind`,
// passing over the other kinds: the number added, or the first row's failure
// with the table left as it was.
template<class Table, class Parse>
std::expected<std::size_t, ExtraRowsFailure> add_rows_of(Table& table, std::span<const ExtraRow> rows, std::string_view kind, Parse parse)
{
    Table more = table;
    std::size_t added = 0;
    for (auto const& r : rows) {
        if (r.kind() != kind)
            continue;
        auto row = parse(r);
        if (!row)
            return std::unexpected(std::move(row.error()));
        more.add(std::move(*row));
        ++added;
    }
    table = std::move(more);
    return added;
}

} // namespace quelvara_formats::build_id
