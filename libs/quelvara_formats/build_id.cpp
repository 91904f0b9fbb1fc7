// The messages of executable identification and the reader of the rows
// a file adds to the build tables.
#include "quelvara_formats/build_id.h"

#include "quelvara_base/text.h"

#include <fmt/format.h>

namespace quelvara_formats::build_id {

// Puts build lookup and extra-row failures into words, and reads a tab-separated text into rows
// whose values are converted only when asked for. parse_all makes the rows and gives each its line
// number. text, number and digest then look a key up through find and copy that line number into
// any failure, which lets the second message name the line.
std::string message(ExeError const& error, std::string_view game)
{
    switch (error.kind) {
    case BuildError::NotPe:
        return "the game's executable is not a Windows executable";
    case BuildError::UnlistedBuild:
        return fmt::format("the game's executable is not a known build of {} ({} bytes, PE timestamp 0x{:08x}, MD5 {})", game, error.size,
            error.timestamp, error.md5);
    }
    // Reached only when kind holds a value outside the enumerators, since each case returns.
    return "unknown executable error";
}

// ---------------------------------------------------------------------------
// Rows added at run time

std::string message(ExtraRowsFailure const& failure)
{
    // For NotKeyValue, field is the whole offending text; for the other kinds it is the key that
    // was asked for.
    switch (failure.kind) {
    case ExtraRowsError::NotKeyValue:
        return fmt::format("line {}: \"{}\" is not key=value", failure.line, failure.field);
    case ExtraRowsError::MissingField:
        return fmt::format("line {}: no {}", failure.line, failure.field);
    case ExtraRowsError::BadNumber:
        return fmt::format("line {}: {} is not a number in range", failure.line, failure.field);
    case ExtraRowsError::BadDigest:
        return fmt::format("line {}: {} is not an MD5 digest", failure.line, failure.field);
    }
    return "extra rows error";
}

// The first match wins when a key is repeated. The view points into this row's own string, so it
// must not outlive the row.
std::optional<std::string_view> ExtraRow::find(std::string_view key) const
{
    for (auto const& [k, v] : m_fields) {
        if (k == key)
            return std::string_view(v);
    }
    return std::nullopt;
}

// A field written "key=" is present and gives an empty string, not MissingField.
std::expected<std::string, ExtraRowsFailure> ExtraRow::text(std::string_view key) const
{
    auto value = find(key);
    if (!value)
        return std::unexpected(ExtraRowsFailure { ExtraRowsError::MissingField, m_line, std::string(key) });
    return std::string(*value);
}

// max is inclusive. Signs and blanks are not digits, so they give BadNumber.
std::expected<std::uint64_t, ExtraRowsFailure> ExtraRow::number(std::string_view key, std::uint64_t max) const
{
    auto value = find(key);
    if (!value)
        return std::unexpected(ExtraRowsFailure { ExtraRowsError::MissingField, m_line, std::string(key) });
    auto bad = std::unexpected(ExtraRowsFailure { ExtraRowsError::BadNumber, m_line, std::string(key) });
    std::string_view digits = *value;
    std::uint64_t base = 10;
    // A bare "0x" is too short for this test and fails below as a decimal, at its 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        return bad;
    std::uint64_t result = 0;
    for (char c : digits) {
        int d = quelvara_base::hex_digit(c);
        if (d < 0 || static_cast<std::uint64_t>(d) >= base)
            return bad;
        // A digit above the limit would wrap the subtraction below.
        if (static_cast<std::uint64_t>(d) > max || result > (max - static_cast<std::uint64_t>(d)) / base)
            return bad;
        // Cannot overflow after the check above. With max 255, "255" passes at its last digit as
        // 25 <= (255 - 5) / 10 = 25, while "256" fails as 25 > (255 - 6) / 10 = 24.
        result = result * base + static_cast<std::uint64_t>(d);
    }
    return result;
}

std::expected<md5::Md5, ExtraRowsFailure> ExtraRow::digest(std::string_view key) const
{
    auto value = find(key);
    if (!value)
        return std::unexpected(ExtraRowsFailure { ExtraRowsError::MissingField, m_line, std::string(key) });
    auto digest = md5::from_hex(*value);
    if (!digest)
        return std::unexpected(ExtraRowsFailure { ExtraRowsError::BadDigest, m_line, std::string(key) });
    return *digest;
}

// One malformed field fails the whole text, and the rows already read are discarded.
std::expected<std::vector<ExtraRow>, ExtraRowsFailure> ExtraRow::parse_all(std::string_view text)
{
    std::vector<ExtraRow> rows;
    auto lines = quelvara_base::split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto const line = lines[i];
        auto fields = quelvara_base::split_words_if(line, [](char c) { return c == '\t'; });
        // The emptiness test comes first because front() on an empty line is undefined.
        if (fields.empty() || line.front() == '#')
            continue;
        ExtraRow row;
        // Skipped lines count too, so the number matches the text.
        row.m_line = i + 1;
        row.m_kind = std::string(fields.front());
        for (std::size_t f = 1; f < fields.size(); ++f) {
            // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
            auto eq = fields[f].find('=');
            if (eq == std::string_view::npos)
                return std::unexpected(ExtraRowsFailure { ExtraRowsError::NotKeyValue, row.m_line, std::string(fields[f]) });
            row.m_fields.emplace_back(std::string(fields[f].substr(0, eq)), std::string(fields[f].substr(eq + 1)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace quelvara_formats::build_id
