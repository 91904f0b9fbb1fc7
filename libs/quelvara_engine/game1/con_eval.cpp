// The condition evaluator of game 1's scripts.
#include "quelvara_engine/game1/con_eval.h"

#include "quelvara_engine/game1/con_script.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <array>
#include <string>

namespace quelvara_engine::con_script {

namespace {

// Reads the parenthesised terms of script text in two ways: as a condition to be judged, and as
// one Set command to be taken apart. Both raise the name to upper case, end it at an operator, and
// treat names beginning with INVENT as object numbers before asking the names table. Neither
// changes a variable or the inventory: the evaluator gets values through the caller's lookup, and
// the Set parser returns what should be set. The one thing that can outlive a call is the caller's
// name buffer.
constexpr char kConEvalLog[] = "quelvara_engine::con_script::eval";

// These end a name. '#' and ',' end it without comparing anything, so a variable term with one of
// them neither fails nor settles the condition.
bool is_operator(char c) { return c == '!' || c == '#' || c == ',' || c == '<' || c == '=' || c == '>'; }

char at(std::string_view t, std::size_t i) { return i < t.size() ? t[i] : '\0'; }

} // namespace

// Terms are judged as they are met, and the first failure that no '|' excuses returns false.
// Reaching the line's end returns true, so an entry line without any term holds; running out of
// text before a line end returns false.
bool evaluate(ConVariableNames const& names, Lookup const& lookup, std::span<const std::int32_t> inventory,
    std::string_view text, std::size_t e, NameBuffer* buffer, UnknownName const& unknown)
{
    if (text.empty())
        return false;
    NameBuffer fresh {};
    NameBuffer& buf = buffer ? *buffer : fresh;
    bool or_set = false;
    std::size_t skipped = 0;

    for (;;) {
        // Term: the next '(' on this line.
        for (;;) {
            if (e >= text.size())
                return false;
            char c = text[e];
            if (c == '\r' || c == '\n')
                return true;
            if (++skipped >= text.size())
                return false;
            if (c == '(')
                break;
            ++e;
        }
        // Connector: the first of CR, '&', '(' and '|' after the '('.
        {
            // The search starts inside the current term, so it finds the connector behind it: in
            // "(a=1)|(b=2)" the first term gets or_set. A '(' met first, as in "(a=1)(b=2)",
            // leaves or_set as it was.
            std::size_t k = e + 1;
            while (k < text.size() && text[k] != '\r' && text[k] != '&' && text[k] != '(' && text[k] != '|')
                ++k;
            if (k >= text.size() || text[k] == '\r' || text[k] == '&')
                or_set = false;
            else if (text[k] == '|')
                or_set = true;
        }
        // Name: up to an operator within the 12 bytes after its first.
        std::size_t first = e + 1;
        buf[0] = static_cast<std::uint8_t>(at(text, first));
        std::size_t n = 1;
        // Past the text's end at() gives 0, which is no operator, so the length test is what stops
        // the loop there. Names of 1 to 12 bytes pass, which fits the 16-byte buffer.
        while (!is_operator(at(text, first + n))) {
            if (n > 12)
                return false;
            buf[n] = static_cast<std::uint8_t>(at(text, first + n));
            ++n;
        }
        if (n > 12)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (buf[i] >= 'a' && buf[i] <= 'z')
                buf[i] = static_cast<std::uint8_t>(buf[i] - 'a' + 'A');
        e = first + n;
        std::string name(reinterpret_cast<char const*>(buf.data()), n);

        // Inventory term: "INVENTnn".
        bool inventory_term = false;
        if (std::equal(buf.begin(), buf.begin() + 6, "INVENT")) {
            std::string digits;
            // The digits are read from the buffer up to a zero byte, not from the n bytes of this
            // name, so bytes of a longer earlier name count too: INVENT3 after INVENT12 reads as
            // 32.
            for (std::size_t i = 6; i < buf.size() && buf[i] != 0; ++i)
                digits.push_back(static_cast<char>(buf[i]));
            std::int32_t id = atoi_bytes(digits);
            if (id != 0) {
                inventory_term = true;
                std::size_t from = 0;
                bool failed = false;
                for (;;) {
                    // The value after the operator decides, not the operator. "INVENT12=1" needs
                    // object 12 in the inventory and "INVENT12=0" needs it absent. With '0', a
                    // copy that is found uses up the '|' excuse and the search goes on behind it,
                    // so a second copy fails the condition.
                    auto it = std::find(inventory.begin() + static_cast<std::ptrdiff_t>(std::min(from, inventory.size())),
                        inventory.end(), id);
                    if (it == inventory.end()) {
                        if (at(text, e + 1) != '0')
                            failed = true;
                        break;
                    }
                    if (number_at(text, e + 1) == 1)
                        break;
                    if (!or_set)
                        return false;
                    or_set = false;
                    from = static_cast<std::size_t>(it - inventory.begin()) + 1;
                }
                if (failed) {
                    if (!or_set)
                        return false;
                    or_set = false;
                }
            }
        }

        if (!inventory_term) {
            auto k = names.lookup(name, kConditionNameLength);
            if (!k) {
                quelvara_base::log::warn(kConEvalLog, "CON condition: unknown variable '{}'", name);
                if (unknown)
                    unknown(name);
                return false;
            }
            char op = at(text, e);
            if (op == '=' || op == '<' || op == '>' || op == '!') {
                // Both sides are compared as unsigned numbers, so a variable of -1 counts as
                // 4294967295 and is greater than 5.
                auto K = static_cast<std::uint32_t>(lookup(names.names[*k]));
                std::size_t d = e + 1;
                // The number may start up to 16 bytes after the operator, and whatever stands
                // before it is passed over, a minus sign included. Without a digit the term fails
                // for each operator, '!' too.
                while (d <= e + 16 && d < text.size() && !(text[d] >= '0' && text[d] <= '9'))
                    ++d;
                bool holds = false;
                if (d <= e + 16 && d < text.size()) {
                    std::uint32_t N = 0;
                    for (std::size_t i = d; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                        N = N * 10u + static_cast<std::uint32_t>(text[i] - '0');
                    holds = op == '=' ? K == N : op == '<' ? K < N : op == '>' ? K > N : K != N;
                }
                if (!holds) {
                    if (!or_set)
                        return false;
                } else if (or_set) {
                    // One true alternative: skip to the next '&' of the line.
                    std::size_t s = e;
                    while (s < text.size() && text[s] != '\r' && text[s] != '&')
                        ++s;
                    if (s >= text.size() || text[s] == '\r')
                        return true;
                    e = s + 1;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- Set commands

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits only, from `pos`, with 32-bit wrap-around.
std::int32_t digits_at(std::string_view text, std::size_t pos)
{
    std::uint32_t v = 0;
    for (std::size_t i = pos; i < text.size() && is_digit(text[i]); ++i)
        v = v * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return static_cast<std::int32_t>(v);
}

} // namespace

std::optional<ParsedSet> parse_con_set(ConVariableNames const& names, std::string_view text, std::size_t position,
    UnknownName const& unknown)
{
    std::size_t const open = text.find('(', std::min(position, text.size()));
    std::size_t const a = open == std::string_view::npos ? text.size() : open + 1;
    if (a >= text.size())
        return std::nullopt;
    // The name's first byte is taken without an operator test, so a name has at least one byte.
    std::size_t end = a + 1;
    while (end < text.size() && !is_operator(text[end]))
        ++end;

    std::array<char, kSetNameLength> buffer {};
    for (std::size_t i = 0; i < kSetNameLength && a + i < end; ++i) {
        char c = text[a + i];
        buffer[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::string_view name(buffer.data(), static_cast<std::size_t>(std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin()));

    ParsedSet out;
    out.op_pos = static_cast<std::int32_t>(end);
    // Handled before the names table is asked, so object commands need no entry there:
    // "INVENT12=1" gives object 12 and invent_value 1.
    if (name.starts_with("INVENT")) {
        out.is_invent = true;
        out.object = atoi_bytes(std::string_view(buffer.data() + 6, kSetNameLength - 6));
        out.invent_value = number_at(text, end + 1);
        return out;
    }
    auto full = names.resolve(name, kSetNameLength);
    if (!full) {
        quelvara_base::log::warn(kConEvalLog, "CON /set: unknown variable '{}'", name);
        if (unknown)
            unknown(name);
        return std::nullopt;
    }
    out.name = *full;
    // The argument is text and is taken up to the ')' or, without one, to the end of the text; the
    // digit search below would reject a name without digits.
    if (out.name == "changewam") {
        std::size_t close = text.find(')', std::min(end + 1, text.size()));
        std::size_t from = std::min(end + 1, text.size());
        out.arg = std::string(text.substr(from, (close == std::string_view::npos ? text.size() : close) - from));
        return out;
    }
    // The first digit within 15 bytes of the operator starts the value, so a sign before it is
    // dropped: "zoom=-5" gives 5.
    for (std::size_t i = end + 1; i <= end + 15 && i < text.size(); ++i) {
        if (is_digit(text[i])) {
            out.value_pos = static_cast<std::int32_t>(i);
            out.value = digits_at(text, i);
            return out;
        }
    }
    return std::nullopt;
}

} // namespace quelvara_engine::con_script
