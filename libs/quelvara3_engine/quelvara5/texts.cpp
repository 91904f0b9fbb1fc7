// Reading game 5's three XML text files.
#include "quelvara3_engine/quelvara5/texts.h"

#include "quelvara_base/try.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quelvara3_engine::quelvara5_texts {

namespace {

TextError missing(std::string_view what) { return TextError { std::string(what) }; }

// The name without its namespace prefix.
std::string_view local(std::string_view name)
{
    // The cut is at the last colon, so "a:b:dialog" gives "dialog", and a name without a colon is
    // returned whole.
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children only and keeps document order, ignoring namespace prefixes. The
// pointers refer into the parent, which must outlive them unchanged.
std::vector<xml::Element const*> children(xml::Element const& parent, std::string_view name)
{
    std::vector<xml::Element const*> out;
    for (auto const& c : parent.children)
        if (local(c.name) == name)
            out.push_back(&c);
    return out;
}

// Returns a view into the same text, empty when there is nothing but blanks.
std::string_view trimmed(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decimal digits with an optional sign (a "-" only when allowed), no
// overflow of [low, high].
std::optional<std::int64_t> decimal(std::string_view text, bool minus, std::int64_t low, std::int64_t high)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    // When minus isn't allowed, a "-" stays in place and fails the digit check below. A lone sign
    // leaves nothing and is refused too.
    if (!s.empty() && (s.front() == '+' || (minus && s.front() == '-'))) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The extra one lets the lowest 32-bit value through: for "-2147483648" the digits reach
        // high + 1 and become valid once negated, while the same digits without the minus fail the
        // final range check. Stopping here also keeps long digit strings from overflowing the
        // 64-bit value, provided high is far below its limit.
        if (value > high + 1) // past every bound either sign allows
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// A missing language attribute gives an empty string instead of an error.
std::string language_of(xml::Element const& e) { return std::string(e.attr("language").value_or("")); }

} // namespace

std::string string_resources_path(std::string_view language)
{
    // The language is inserted as given: "fr" leads to datas/texts/menu/fr/string_resources.xml.
    return fmt::format("datas/texts/menu/{}/string_resources.xml", language);
}
std::string dialogs_path(std::string_view language) { return fmt::format("datas/texts/dialog/{}/dialogs.xml", language); }
std::string kinematic_subtitles_path(std::string_view language)
{
    return fmt::format("datas/texts/video/{}/kinematic_subtitles.xml", language);
}

// Parses the bytes and moves out the first top-level element if its name matches once the prefix
// is removed. The caller then owns the tree, and the pointers from children() stay valid as long
// as that element does.
std::expected<xml::Element, TextError> root(std::span<const std::uint8_t> bytes, std::string_view name)
{
    auto parsed = xml::parse_utf8(bytes);
    if (!parsed)
        return std::unexpected(TextError { parsed.error() });
    if (parsed->empty())
        return std::unexpected(missing(""));
    xml::Element& first = parsed->front();
    // The error carries the name that was found, prefix included, rather than the one expected.
    if (local(first.name) != name)
        return std::unexpected(missing(first.name));
    return std::move(first);
}

// Only the name is required. An absent or unknown picturing value matches neither comparison and
// stays None.
std::expected<Talker, TextError> talker(xml::Element const& element)
{
    auto name = element.attr("name");
    if (!name)
        return std::unexpected(missing("talker name"));
    Talker t { std::string(*name), Picturing::None };
    auto picturing = element.attr("picturing");
    if (picturing == "pict_3d")
        t.picturing = Picturing::Pict3d;
    else if (picturing == "pict_2d")
        t.picturing = Picturing::Pict2d;
    return t;
}

// ---------------------------------------------------------------------------
// Menu strings

std::expected<StringResources, TextError> StringResources::parse(std::span<const std::uint8_t> bytes)
{
    QUELVARA_TRY_ASSIGN(top, root(bytes, "STRING_RESOURCE_SET"));
    StringResources out;
    out.language = language_of(top);
    // A single entry without an id fails the whole file. Repeated ids are all kept, and get() then
    // answers with the first.
    for (auto const* e : children(top, "STRING_RESOURCE")) {
        auto id = e->attr("id");
        if (!id)
            return std::unexpected(missing("STRING_RESOURCE id"));
        out.entries.push_back({ std::string(*id), e->text });
    }
    return out;
}

// The view points into the stored entry, so it lasts only as long as the entries stay unchanged.
// An entry with empty text still returns a value, unlike an unknown id.
std::optional<std::string_view> StringResources::get(std::string_view id) const
{
    for (auto const& e : entries)
        if (e.id == id)
            return std::string_view(e.text);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Dialogues

std::expected<Dialogs, TextError> Dialogs::parse(std::span<const std::uint8_t> bytes)
{
    QUELVARA_TRY_ASSIGN(top, root(bytes, "dialog_set"));
    Dialogs out;
    out.language = language_of(top);
    // Talkers from all the sets go into one flat list in document order, so which set they came
    // from is not kept.
    for (auto const* set : children(top, "talker_set"))
        for (auto const* t : children(*set, "talker")) {
            QUELVARA_TRY_ASSIGN(one, talker(*t));
            out.talkers.push_back(std::move(one));
        }
    for (auto const* d : children(top, "dialog")) {
        auto id_text = d->attr("id");
        // An absent id and a malformed one end in the same error. No minus is accepted and the
        // upper bound is 4294967295, so the cast below loses nothing; " +7 " reads as 7.
        auto id = id_text ? decimal(*id_text, false, 0, std::numeric_limits<std::uint32_t>::max()) : std::nullopt;
        if (!id)
            return std::unexpected(missing("dialog id"));
        Dialog dialog;
        dialog.id = static_cast<std::uint32_t>(*id);
        // A dialogue's own talkers are kept apart from the file-wide list. Talkers and tirades are
        // gathered in separate passes, so each keeps its own order but not how the two were
        // interleaved.
        for (auto const* t : children(*d, "talker")) {
            QUELVARA_TRY_ASSIGN(one, talker(*t));
            dialog.talkers.push_back(std::move(one));
        }
        for (auto const* t : children(*d, "tirade")) {
            auto who = t->attr("talker");
            if (!who)
                return std::unexpected(missing("tirade talker"));
            // The speaker is stored by name only and isn't looked up among the talkers here.
            dialog.tirades.push_back({ std::string(*who), t->text });
        }
        out.dialogs.push_back(std::move(dialog));
    }
    return out;
}

// Returns the first dialogue with this id, or null. The pointer refers into dialogs and is
// invalidated if that list reallocates.
Dialog const* Dialogs::dialog(std::uint32_t id) const
{
    for (auto const& d : dialogs)
        if (d.id == id)
            return &d;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Film subtitles

std::expected<KinematicSubtitles, TextError> KinematicSubtitles::parse(std::span<const std::uint8_t> bytes)
{
    QUELVARA_TRY_ASSIGN(top, root(bytes, "KINEMATIC_SUBTITLES_SET"));
    KinematicSubtitles out;
    out.language = language_of(top);
    // These bounds make the narrowing casts of start and end exact.
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    for (auto const* k : children(top, "KINEMATIC_SUBTITLES")) {
        auto name = k->attr("name");
        if (!name)
            return std::unexpected(missing("KINEMATIC_SUBTITLES name"));
        FilmSubtitles film { std::string(*name), {} };
        for (auto const* s : children(*k, "SUBTITLE_TEXT")) {
            auto start_text = s->attr("start");
            // Unlike dialogue ids, times may be negative. An absent or malformed start or end
            // fails the whole file rather than dropping one subtitle.
            auto start = start_text ? decimal(*start_text, true, kLow, kHigh) : std::nullopt;
            if (!start)
                return std::unexpected(missing("start"));
            auto end_text = s->attr("end");
            auto end = end_text ? decimal(*end_text, true, kLow, kHigh) : std::nullopt;
            if (!end)
                return std::unexpected(missing("end"));
            film.subtitles.push_back({ s->text, static_cast<std::int32_t>(*start), static_cast<std::int32_t>(*end) });
        }
        out.entries.push_back(std::move(film));
    }
    return out;
}

// Names match without regard to ASCII case, so "INTRO.AVI" finds "intro.avi"; other bytes must be
// identical. The first match wins, and null means the film has no subtitles entry.
FilmSubtitles const* KinematicSubtitles::film(std::string_view name) const
{
    auto same = [](std::string_view a, std::string_view b) {
        // Sizes are compared first because std::equal reads as many characters from b as a has.
        // Adding 32 takes an ASCII capital to its small letter, as 65 to 97, without depending on
        // the locale.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
            return lower(x) == lower(y);
        });
    };
    for (auto const& e : entries)
        if (same(e.film, name))
            return &e;
    return nullptr;
}

} // namespace quelvara3_engine::quelvara5_texts
