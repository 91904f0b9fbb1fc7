// Searching the Simplified-Chinese edition's text table.
#include "quelvara3_data/rera.h"

#include <algorithm>
#include <string_view>

namespace quelvara3_data::rera {

namespace {

// Looks up English text in one flat table and returns the Chinese text that follows it, or a short
// tag that stands for the entry. An entry is expected as a blank line, "No." with eight bytes,
// later the English marker and text, then CR LF, the Chinese marker and its text up to CR LF.
// search and tag share find_entry, and tag_chinese leads from a tag back to the Chinese text.
// Nothing is indexed: each lookup scans the table.
constexpr std::string_view kEng = "REra_Eng:";
constexpr std::string_view kChi = "REra_Chi:";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEnglishEnd = "\r\nREra_Chi:";
constexpr std::string_view kHeader = "\r\n\r\nNo.";
constexpr std::string_view kTagPrefix = "REra_";
// The five bytes of "REra_" and the eleven of the numbered part.
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kNumberedSize = 11; // "No." and the 8-byte number

// The bytes before the first zero byte.
tokens::Bytes up_to_zero(tokens::Bytes bytes)
{
    auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t(0));
    return bytes.first(static_cast<std::size_t>(zero - bytes.begin()));
}

// The Chinese text after a "REra_Chi:" at `at`: at least two bytes must
// follow the marker, and a CR LF must end the text.
std::optional<Range> chinese_at(std::string_view table, std::size_t at)
{
    // The caller must pass the place of a marker; it is not checked here. With the marker at 100
    // the text starts at 109, and a CR LF at 115 gives a length of 6.
    std::size_t const start = at + kChi.size();
    if (table.size() < start + 2)
        return std::nullopt;
    std::size_t const end = table.find(kCrLf, start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return Range { start, end - start };
}

struct Found {
    std::size_t english = 0; // where the accepted English text starts
    Range chinese;
};

std::optional<Found> find_entry(std::string_view table, tokens::Bytes text, std::size_t limit)
{
    // Each skipped space also shortens a limit above zero, so that it still ends at the same byte:
    // "  Play" with limit 6 becomes "Play" with 4.
    while (!text.empty() && text.front() == ' ') {
        text = text.subspan(1);
        if (limit > 0)
            --limit;
    }
    std::size_t n = limit == 0 ? up_to_zero(text).size() : limit;
    // An empty needle would match everywhere without moving the search on, and the loop below
    // would not end.
    if (n > text.size() || n == 0)
        return std::nullopt;
    std::string_view const needle = tokens::view_of(text.first(n));
    std::size_t from = 0;
    while (true) {
        std::size_t const at = table.find(needle, from);
        if (at == std::string_view::npos)
            return std::nullopt;
        // Markers on both sides make this a match of the whole text: "Play" is not found in an
        // entry for "Player". The size test keeps the subtraction from wrapping near the table's
        // start.
        bool const english = at >= kEng.size() && table.substr(at - kEng.size(), kEng.size()) == kEng;
        std::size_t const after = at + n;
        bool const chinese = table.substr(after).starts_with(kEnglishEnd);
        if (english && chinese) {
            // Skips the CR LF to land on the Chinese marker. If its text is malformed the search
            // ends here, without trying later entries.
            auto range = chinese_at(table, after + kCrLf.size());
            if (!range)
                return std::nullopt;
            return Found { at, *range };
        }
        from = after;
    }
}

} // namespace

ReraTable ReraTable::from_bytes(tokens::Bytes api, std::optional<tokens::Bytes> kernel)
{
    ReraTable out;
    auto table = up_to_zero(api);
    out.table.assign(table.begin(), table.end());
    // The kernel file counts only at its exact expected size, and its text only when a zero byte
    // ends it before the end of the file.
    if (kernel && kernel->size() == kKernelSize) {
        auto rest = kernel->subspan(kKernelTextAt);
        auto text = up_to_zero(rest);
        if (text.size() < rest.size())
            out.kernel_text.assign(text.begin(), text.end());
    }
    return out;
}

std::optional<ReraTable> ReraTable::load(quelvara_data::FileSource const& source)
{
    // The table file is required, while a missing kernel file only leaves the kernel text out.
    auto api = source.read("REraAPI.res");
    if (!api)
        return std::nullopt;
    auto kernel = source.read("REraKernel.dll");
    return from_bytes(*api, kernel ? std::optional<tokens::Bytes>(*kernel) : std::nullopt);
}

// Looks at the prefix alone; tag_chinese also needs the full 16 bytes and gives nothing for a
// shorter tag.
bool ReraTable::is_tag(tokens::Bytes text) { return text.size() > 7 && tokens::starts_with(text, "REra_No."); }

std::optional<Range> ReraTable::search(tokens::Bytes text, std::size_t limit) const
{
    auto found = find_entry(tokens::view_of(table), text, limit);
    if (!found)
        return std::nullopt;
    return found->chinese;
}

std::optional<tokens::ByteString> ReraTable::tag(tokens::Bytes text) const
{
    std::size_t const n = up_to_zero(text).size();
    // Shorter texts get no tag, so a tag is never longer than the text it stands for. A text that
    // is already a tag is refused too.
    if (n < kTagSize || tokens::starts_with(text, "REra_No."))
        return std::nullopt;
    std::string_view const t = tokens::view_of(table);
    auto found = find_entry(t, text, n);
    if (!found)
        return std::nullopt;
    // The last header before the English text is the one nearest above it.
    std::size_t const header = t.substr(0, found->english).rfind(kHeader);
    if (header == std::string_view::npos)
        return std::nullopt;
    // Steps over the two CR LF pairs to the "No." itself: a header at 200 gives 204.
    std::size_t const number = header + kHeader.size() - 3;
    if (number + kNumberedSize > t.size())
        return std::nullopt;
    tokens::ByteString out(kTagPrefix.begin(), kTagPrefix.end());
    out.insert(out.end(), table.begin() + static_cast<std::ptrdiff_t>(number),
        table.begin() + static_cast<std::ptrdiff_t>(number + kNumberedSize));
    return out;
}

std::optional<Resolved> ReraTable::tag_chinese(tokens::Bytes tag) const
{
    if (tag.size() < kTagSize || table.size() < kNumberedSize)
        return std::nullopt;
    std::string_view const t = tokens::view_of(table);
    // Searches for "No." and its eight bytes without the "REra_", which the table does not have in
    // front of the number. An unknown number gives no result at all, unlike the Kernel and
    // Malformed results below.
    std::size_t const entry = t.find(tokens::view_of(tag.subspan(kTagPrefix.size(), kNumberedSize)));
    if (entry == std::string_view::npos)
        return std::nullopt;
    std::size_t const marker = t.find(kChi, entry);
    if (marker == std::string_view::npos)
        return Resolved { Resolved::Kind::Kernel, kernel_text };
    auto range = chinese_at(t, marker);
    if (!range)
        return Resolved { Resolved::Kind::Malformed, {} };
    return Resolved { Resolved::Kind::Chinese, text(*range) };
}

} // namespace quelvara3_data::rera
