// Game 1's CON script parser.
#include "quelvara_engine/game1/con_script.h"

#include "quelvara_base/log.h"
#include "quelvara_formats/c_number.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace quelvara_engine::con_script {

namespace {

// Turns a script's text into an init list and a list of sections in text order. Entries (/Sel,
// /Con and the two timers) are collected by separate scans and sorted by position, then merged
// with the plain numbered lines whose number no entry uses. read_body() fills a section through
// read_line() and scan_command() until a /Go or the next numbered marker. Sections keep offsets
// into the script's own copy of the text, and goto_section() and find_con_click_entry() go back to
// that copy, so it must not change after parsing.
constexpr char kConScriptLog[] = "quelvara_engine::con_script";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char at(std::string_view t, std::size_t i) { return i < t.size() ? t[i] : '\0'; }

bool starts(std::string_view t, std::size_t i, std::string_view word)
{
    // The bound comes first because substr() throws for a start beyond the text; a start exactly
    // at the end is allowed and gives an empty view.
    return i <= t.size() && t.substr(i).substr(0, word.size()) == word;
}

// First carriage return or line feed at or after `i`, or the text's end.
std::size_t line_end(std::string_view t, std::size_t i)
{
    if (i >= t.size())
        return t.size();
    auto k = t.find_first_of("\r\n", i);
    return k == std::string_view::npos ? t.size() : k;
}

std::size_t find_byte(std::string_view t, char c, std::size_t from)
{
    if (from >= t.size())
        return std::string_view::npos;
    return t.find(c, from);
}

// The first "/n" marker (a '/' then digits) whose number is n.
std::optional<std::size_t> find_marker(std::string_view t, std::int32_t n)
{
    // The whole number is compared, so a search for 1 passes over "/12". A marker in the middle of
    // a line counts as well.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '/' && is_digit(t[i + 1]) && number_at(t, i + 1) == n)
            return i;
    return std::nullopt;
}

ConLine read_line(std::string_view t, std::size_t s)
{
    // Splits one bracketed line. "[A,12,15] Hello" gives speaker "A", rest "12,15", text "Hello"
    // and the numbers 12 and 15.
    std::string_view line = t.substr(s, line_end(t, s) - s);
    std::size_t L = line.size();
    while (L > 0 && (line[L - 1] == '\t' || line[L - 1] == '\r' || line[L - 1] == ' '))
        --L;
    // Without a ']' the closing position stays at the trimmed end, so the whole line after the '['
    // is read as bracket content and no text is left.
    std::size_t c = L;
    if (L <= 1) {
        c = 1;
    } else {
        for (std::size_t i = 1; i < L; ++i) {
            if (line[i] == ']') {
                c = i;
                break;
            }
        }
    }
    ConLine out;
    std::size_t content_end = std::min(c, L);
    std::string_view content = content_end > 1 ? line.substr(1, content_end - 1) : std::string_view {};
    auto comma = content.find(',');
    if (comma == std::string_view::npos) {
        out.speaker = std::string(content);
    } else {
        out.speaker = std::string(content.substr(0, comma));
        out.rest = std::string(content.substr(comma + 1));
    }
    if (c + 1 < L) {
        std::string_view after = line.substr(c + 1, L - c - 1);
        if (!after.empty() && after[0] == ' ')
            after.remove_prefix(1);
        out.line_text = std::string(after);
    }
    // The blanks cut off above are kept apart for a line that has text, and raw keeps the line
    // uncut.
    if (!out.line_text.empty())
        out.trailing = std::string(line.substr(L));
    out.raw = std::string(line);

    auto first = line.find(',');
    // Numbers count when a digit directly follows a comma inside the brackets. A single one fills
    // both halves of the pair: "[A,12]" gives 12 and 12.
    if (first != std::string_view::npos && first < c && first < L && is_digit(at(line, first + 1))) {
        std::int32_t a = number_at(line, first + 1);
        std::int32_t b = a;
        auto second = line.find(',', first + 1);
        if (second != std::string_view::npos && second < c && second < L && is_digit(at(line, second + 1)))
            b = number_at(line, second + 1);
        out.numbers = std::pair { a, b };
    }
    return out;
}

void read_subjects(std::string_view t, ConSection& section)
{
    std::size_t b = section.body;
    if (!(at(t, b) == '/' && (at(t, b + 1) == 'S' || at(t, b + 1) == 's') && at(t, b + 2) == 'u' && at(t, b + 3) == 'j'))
        return;
    std::size_t p = b + 4;
    // Each turn moves on by at least two bytes, so the walk ends at the text's end.
    while (p < t.size()) {
        std::int32_t f = number_at(t, p);
        section.subjects.push_back(f);
        // The width follows from the value: 7 takes one byte, 42 two and 520 three. The step below
        // adds one for the separator, so in "520,7" the second read starts at the 7.
        std::size_t d = 1 + (f > 9) + (f >= 100);
        if (at(t, p + d + 1) == '\r')
            break;
        if (at(t, p + d) == '\r' || p + d + 1 >= t.size())
            break;
        p = p + d + 1;
    }
}

} // namespace

// ---------------------------------------------------------------- numbers and names

std::int32_t atoi_bytes(std::string_view b) { return quelvara_formats::c_number::atoi(b); }

std::int32_t number_at(std::string_view text, std::size_t pos)
{
    return pos < text.size() ? atoi_bytes(text.substr(pos)) : 0;
}

std::string latin1_bytes(std::string_view text) { return std::string(text); }

std::string chapter_file_name(char letter, std::uint32_t chapter)
{
    // The number is padded to three digits: letter A and chapter 7 give CHAPA007.CON in the SCENAR
    // folder.
    return fmt::format("SCENAR\\CHAP{}{:03}.CON", letter, chapter);
}

// ---------------------------------------------------------------- scanners

std::pair<CommandKind, std::size_t> scan_command(std::string_view t, std::size_t pos, ConSection& section)
{
    // The search stays on the current line, up to its carriage return, and stops at the first
    // command or '#'. The section receives the command, and the returned position tells the caller
    // where to go on.
    std::size_t end = t.size();
    if (pos < t.size()) {
        auto cr = t.find('\r', pos);
        if (cr != std::string_view::npos)
            end = cr;
    }
    for (std::size_t i = pos; i < end; ++i) {
        if (t[i] == '/' && (starts(t, i + 1, "Set") || starts(t, i + 1, "set"))) {
            std::size_t le = line_end(t, i);
            std::string_view kept = t.substr(i, le - i);
            while (!kept.empty() && (kept.back() == '\t' || kept.back() == '\n' || kept.back() == '\r' || kept.back() == ' '))
                kept.remove_suffix(1);
            std::string text;
            // The first five bytes are "/Set(", so "/Set(zoom=1)" is kept as "zoom=1". The rest of
            // the line belongs to the command, so one line yields one Set.
            if (kept.size() > 5) {
                std::string_view inner = kept.substr(5);
                if (!inner.empty() && inner.back() == ')')
                    inner.remove_suffix(1);
                text = std::string(inner);
            }
            section.items.emplace_back(ConSet { std::move(text), static_cast<std::int32_t>(i) });
            // After a Set on the last line the position lies beyond the text; callers test it
            // against the size before they index with it.
            std::size_t next = le < t.size() ? le + 1 : t.size() + 1;
            return { CommandKind::Set, next };
        }
        if (t[i] == '/' && (starts(t, i + 1, "Go") || starts(t, i + 1, "go"))) {
            section.go = number_at(t, i + 3);
            return { CommandKind::Go, i + 3 };
        }
        if (t[i] == '#')
            return { CommandKind::None, i };
    }
    return { CommandKind::None, end };
}

void scan_sel_con(std::string_view t, std::string_view which, std::vector<Entry>& entries)
{
    bool con = which == "/Con";
    // The last "/n" number passed so far; an entry found later belongs to that section, and one
    // before any marker gets 0.
    std::int32_t e = 0;
    std::size_t p = 0;
    while (p < t.size()) {
        if (t[p] == '/' && p + 1 < t.size()) {
            if (is_digit(t[p + 1]))
                e = number_at(t, p + 1);
            if (con && (starts(t, p + 1, "Con") || starts(t, p + 1, "con"))) {
                std::int32_t n = number_at(t, p + 4);
                // The number after /Con says how often the entry may run: 0, 1 or none gives 1,
                // "/Con3" gives 3, and a negative number is kept.
                std::int32_t count = n >= 2 ? n : (n >= 0 ? 1 : n);
                entries.push_back({ static_cast<std::uint32_t>(p + 4), e, count, 1, at(t, p + 4) == '*' });
                p += 5;
            } else if (!con && (starts(t, p + 1, "Sel") || starts(t, p + 1, "sel"))) {
                entries.push_back({ static_cast<std::uint32_t>(p), e, 1, 0, false });
                p += 1;
            }
        }
        // A '#' hides the rest of its line, so no entry is taken from it. Without a carriage
        // return after it the scan is over.
        if (p < t.size() && t[p] == '#') {
            auto cr = find_byte(t, '\r', p);
            if (cr == std::string_view::npos)
                break;
            p = cr + 2;
        }
        ++p;
    }
}

void scan_timer(std::string_view t, int timer, std::vector<Entry>& entries)
{
    std::string lower = timer == 1 ? "/tim1" : "/tim2";
    std::string upper = timer == 1 ? "/Tim1" : "/Tim2";
    std::int32_t e = 0;
    std::size_t p = 0;
    while (p < t.size()) {
        if (t[p] == '/' && p + 1 < t.size() && is_digit(t[p + 1]))
            e = number_at(t, p + 1);
        if (starts(t, p, lower) || starts(t, p, upper)) {
            // The kind is the timer's number plus one, 2 or 3, which ConScript::parse() turns back
            // into timer 1 or 2.
            entries.push_back({ static_cast<std::uint32_t>(p + 5), e, 1, static_cast<std::uint8_t>(timer + 1), false });
            p += 7;
        } else {
            p += 1;
        }
    }
}

void read_body(std::string_view t, std::size_t q, ConSection& section)
{
    while (q < t.size()) {
        // A line in brackets is stored whole and q moves to its carriage return, so commands
        // written inside the line are not run.
        if (t[q] == '[') {
            section.items.emplace_back(read_line(t, q));
            auto cr = find_byte(t, '\r', q);
            q = cr == std::string_view::npos ? t.size() : cr;
        }
        auto [kind, next] = scan_command(t, q, section);
        // The target is already in section.go; what follows a /Go is not part of this section.
        if (kind == CommandKind::Go)
            return;
        if (kind == CommandKind::Set)
            q = next;
        if (q < t.size() && t[q] == '#') {
            auto lf = find_byte(t, '\n', q);
            q = lf == std::string_view::npos ? t.size() : lf + 2;
        } else {
            q += 1;
        }
        // The marker test comes after the step forward. A plain section starts at its own "/n",
        // which would end the body at once if it were tested first.
        if (q >= t.size() || (t[q] == '/' && is_digit(at(t, q + 1))))
            return;
    }
}

// ---------------------------------------------------------------- the script

ConScript ConScript::parse(std::string_view bytes)
{
    ConScript s;
    s.text = std::string(bytes);
    // The view refers to the copy inside s, not to the caller's bytes, which may go away after the
    // call.
    std::string_view t = s.text;

    // The /INIT list.
    std::optional<std::size_t> list;
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == '#') {
            auto cr = find_byte(t, '\r', i);
            if (cr == std::string_view::npos)
                break;
            i = cr + 3;
        } else if (t[i] == '/' && starts(t, i + 1, "INIT")) {
            list = i + 7;
            break;
        } else {
            ++i;
        }
    }
    if (list) {
        std::size_t pos = *list;
        std::set<std::size_t> jumped_to;
        for (std::size_t turn = 0; turn < t.size(); ++turn) {
            // The scratch section takes what scan_command() finds; its Sets are moved to the init
            // list and its Go number is used for the jump.
            ConSection scratch;
            auto [kind, next] = scan_command(t, pos, scratch);
            for (auto const& item : scratch.items)
                if (auto const* set = std::get_if<ConSet>(&item))
                    s.init.emplace_back(set->text, set->position);
            if (kind == CommandKind::Set) {
                pos = next;
            } else if (kind == CommandKind::Go) {
                // A target that does not exist is recorded for the caller and ends the list; the
                // Sets collected before it stay.
                auto target = find_marker(t, scratch.go);
                if (!target)
                    s.init_missing_go = scratch.go;
                if (!target || *target == 0)
                    break;
                // A jump back to a line already jumped to would run the same
                // commands again and again: the list ends there.
                if (!jumped_to.insert(*target).second) {
                    quelvara_base::log::error(kConScriptLog, "CON /INIT: /Go {} loops; the list ends", scratch.go);
                    break;
                }
                pos = *target;
            } else {
                // The first line without a command ends the list.
                break;
            }
        }
    }

    // Entry sections and plain numbered sections.
    std::vector<Entry> entries;
    scan_sel_con(t, "/Sel", entries);
    scan_sel_con(t, "/Con", entries);
    scan_timer(t, 1, entries);
    scan_timer(t, 2, entries);
    // The scans ran one kind after another; sorting by offset restores the text order that the
    // merge below depends on.
    std::stable_sort(entries.begin(), entries.end(), [](Entry const& a, Entry const& b) { return a.pos < b.pos; });

    std::vector<std::pair<std::size_t, std::int32_t>> plain;
    for (std::size_t ls = 0; ls < t.size(); ++ls) {
        if (ls != 0 && t[ls - 1] != '\r' && t[ls - 1] != '\n')
            continue;
        if (t[ls] == '/' && is_digit(at(t, ls + 1))) {
            std::int32_t n = number_at(t, ls + 1);
            // The test covers the whole entry list, also entries further down, so a number used by
            // an entry anywhere gets no plain section.
            bool taken = std::any_of(entries.begin(), entries.end(), [n](Entry const& e) { return e.section == n; });
            if (n != 0 && !taken)
                plain.emplace_back(ls, n);
        }
    }

    std::size_t pi = 0, ei = 0;
    while (pi < plain.size() || ei < entries.size()) {
        // Both lists are in text order, so taking the smaller offset each time keeps the sections
        // in that order too.
        bool take_plain = pi < plain.size() && (ei >= entries.size() || plain[pi].first <= entries[ei].pos);
        ConSection section;
        if (take_plain) {
            section.number = plain[pi].second;
            section.start = section.body = static_cast<std::uint32_t>(plain[pi].first);
            read_body(t, section.body, section);
            ++pi;
        } else {
            Entry const& e = entries[ei++];
            section.is_entry = true;
            section.entry_pos = e.pos;
            section.number = e.section;
            section.count = e.count;
            section.timer = e.kind == 2 ? 1 : e.kind == 3 ? 2 : 0;
            section.is_con = e.kind == 1;
            section.star = e.star;
            section.is_timer = e.kind >= 2;
            std::size_t start = 0;
            for (std::size_t k = std::min<std::size_t>(e.pos, t.size()); k > 0; --k) {
                if (t[k - 1] == '\r' || t[k - 1] == '\n') {
                    start = k;
                    break;
                }
            }
            section.start = static_cast<std::uint32_t>(start);
            // Two bytes pass the line's CR and LF, so the body starts on the next line. For an
            // entry on the last line this lies beyond the text, and read_body() and
            // read_subjects() then find nothing.
            section.body = static_cast<std::uint32_t>(line_end(t, e.pos) + 2);
            read_body(t, section.body, section);
            if (section.is_con)
                read_subjects(t, section);
        }
        s.sections.push_back(std::move(section));
    }
    return s;
}

// Reads the section anew from the text at the first marker with this number, without looking in
// the parsed list. That also reaches numbers that belong to entries; the result is a separate
// section that the caller owns.
std::optional<ConSection> ConScript::goto_section(std::int32_t n) const
{
    auto i = find_marker(text, n);
    if (!i)
        return std::nullopt;
    ConSection section;
    section.number = n;
    section.start = section.body = static_cast<std::uint32_t>(*i);
    read_body(text, *i, section);
    return section;
}

// Returns the index of the first /Con section, in text order, that is under its limit, whose
// condition holds and that has no subject list.
std::optional<std::size_t> ConScript::find_con_click_entry(std::span<const std::uint8_t> counters,
    std::function<bool(std::uint32_t)> const& condition) const
{
    std::string_view t = text;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        auto const& s = sections[k];
        if (!s.is_entry || !s.is_con)
            continue;
        bool under_limit = s.star;
        if (!under_limit) {
            // The counter at the section's number holds the uses so far: with a count of 3, a
            // counter of 2 still passes and 3 does not. A number without a counter is treated as
            // unused.
            if (s.number >= 0 && static_cast<std::size_t>(s.number) < counters.size())
                under_limit = s.count > counters[static_cast<std::size_t>(s.number)];
            else
                under_limit = s.count > 0;
        }
        if (!under_limit)
            continue;
        // The condition gets the offset just behind "/Con", where the terms are looked for, and is
        // asked only for entries still under their limit.
        if (s.entry_pos && !condition(*s.entry_pos))
            continue;
        if (starts(t, s.body, "/Suj") || starts(t, s.body, "/suj"))
            continue;
        return k;
    }
    return std::nullopt;
}

} // namespace quelvara_engine::con_script
