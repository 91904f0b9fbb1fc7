// The #COMPOSITIONS# section of the 2004 edition's definitions file.
#include "quelvara3_data/tidefall2004/compositions.h"

#include "quelvara_base/text.h"

#include <string_view>

namespace quelvara3_data::tidefall2004_compositions {

namespace {

// parse walks the text line by line with a flag that lines starting with # switch on or off, and
// makes a rule of each usable line while the flag is on. find searches those rules from the front,
// so the earlier of two rules for the same pair wins. Its result points into the caller's rules
// and lasts only as long as they do.
constexpr std::string_view kHeader = "#COMPOSITIONS#";

std::string_view skip_blanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// A piece of an entry line: its leading blanks skipped, cut before the first
// byte that ends a name.
std::string piece(std::string_view s)
{
    s = skip_blanks(s);
    // The length is explicit because the set starts with a NUL, where a view made from the bare
    // literal would end, leaving it empty.
    auto const end = s.find_first_of(std::string_view("\0\t\n\r )/,", 9));
    return std::string(s.substr(0, end));
}

} // namespace

std::vector<Composition> parse(std::span<const std::uint8_t> bytes)
{
    std::string const text = quelvara_base::utf8_lossy(quelvara_base::as_text(bytes));
    std::vector<Composition> rules;
    bool inside = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto const lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        // Without the npos test, npos + 1 would wrap to 0 and a last line lacking its line feed
        // would be read forever.
        rest = lf == std::string_view::npos ? std::string_view {} : rest.substr(lf + 1);
        line = skip_blanks(line);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '#') {
            // Any other # line ends the section, and a later header opens it again. Text after the
            // header is ignored.
            inside = line.substr(0, kHeader.size()) == kHeader;
            continue;
        }
        if (!inside || line.empty() || line.starts_with("//"))
            continue;
        std::vector<std::string> pieces;
        for (;;) {
            auto const comma = line.find(',');
            // Pieces are copies, so the rules outlive the local text. "a, b, c, , d" gives the
            // pair a and b with results c and d.
            pieces.push_back(piece(line.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            line.remove_prefix(comma + 1);
        }
        if (pieces.size() < 2)
            continue;
        // Empty names are kept here because position gives the first two pieces their role; only
        // empty results are dropped.
        Composition rule { std::move(pieces[0]), std::move(pieces[1]), {} };
        for (std::size_t i = 2; i < pieces.size(); ++i) {
            if (!pieces[i].empty())
                rule.results.push_back(std::move(pieces[i]));
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

Composition const* find(std::span<const Composition> rules, std::string_view a, std::string_view b)
{
    using quelvara_base::ascii_iequals;
    for (auto const& rule : rules) {
        if ((ascii_iequals(rule.first, a) && ascii_iequals(rule.second, b)) || (ascii_iequals(rule.first, b) && ascii_iequals(rule.second, a)))
            return &rule;
    }
    return nullptr;
}

} // namespace quelvara3_data::tidefall2004_compositions
