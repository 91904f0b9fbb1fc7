// The string library's pattern matcher and find, match, gmatch and gsub built on it.
#include "brinevm/stdlib/string_lib.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fmt/format.h>

namespace brinevm::stdlib {

namespace {

// Matches Lua patterns by recursive backtracking and builds find, match, gmatch and gsub on the
// result. Each function sets up a MatchState with the subject and the pattern minus its leading
// "^", then calls reset and match for one start offset after another. match returns the end
// offset, and the captures left in the state are turned into Lua values by capture_value and
// push_captures, or into replacement text by add_value. A plain mismatch makes the caller try
// another way, while kFailed passes through every level and ends the call with an error. Offsets
// are zero-based inside and become one-based when they are pushed.
constexpr std::uint32_t kMaxMatchDepth = 200;
constexpr std::size_t kMaxCaptures = 32;
constexpr std::int64_t kNoMatch = -1;
constexpr std::int64_t kFailed = -2;
// These two are values of Capture::len, while the two above are results of match. The numbers
// coincide, so the two sets must not be mixed.
constexpr std::int64_t kUnfinished = -1;
constexpr std::int64_t kPosition = -2;

struct Capture {
    // Zero-based offset into the subject. For a position capture it is the whole content.
    std::size_t init = 0;
    std::int64_t len = kUnfinished; // >= 0 when closed
};

// One match attempt. Results of match(): an end offset, kNoMatch, or
// kFailed with the message in `error`.
struct MatchState {
    // Both are views and own nothing, so the strings behind them must outlive the state and stay
    // in place.
    std::string_view src;
    std::string_view pat;
    std::vector<Capture> captures;
    // Counts nested calls of match, not steps, so a long subject alone does not use it up.
    std::uint32_t depth = 0;
    std::string error;

    std::int64_t fail(std::string message)
    {
        error = std::move(message);
        return kFailed;
    }

    unsigned char pb(std::size_t i) const { return static_cast<unsigned char>(pat[i]); }

    // Returns the offset just past the single-character item at p, which must lie inside the
    // pattern: "%a" takes two bytes, "[a-z]" five, a plain byte one. An item cut off by the end of
    // the pattern gives the pattern's length.
    std::size_t class_end(std::size_t p) const
    {
        std::size_t len = pat.size();
        if (pat[p] == '%')
            return p + 1 >= len ? len : p + 2;
        if (pat[p] == '[') {
            std::size_t q = p + 1;
            if (q < len && pat[q] == '^')
                ++q;
            // The first member is taken whatever it is, so "[]]" holds "]".
            do {
                if (q >= len)
                    return len;
                char c = pat[q++];
                // An escaped byte is skipped, so the first "]" in "[%]]" does not close the set.
                if (c == '%' && q < len)
                    ++q;
            } while (q < len && pat[q] != ']');
            return q >= len ? len : q + 1;
        }
        return p + 1;
    }

    // Tests c against the set whose "[" is at p and whose last byte is at ec, which is why callers
    // pass the end offset minus one. The loop steps p before reading, so it begins with the first
    // member.
    bool match_bracket(unsigned char c, std::size_t p, std::size_t ec) const
    {
        bool sig = true;
        if (p + 1 < pat.size() && pat[p + 1] == '^') {
            sig = false;
            ++p;
        }
        while (++p < ec) {
            if (pat[p] == '%' && p + 1 < ec) {
                ++p;
                if (match_class(c, pb(p)))
                    return sig;
            } else if (p + 2 < ec && pat[p + 1] == '-') {
                p += 2;
                if (pb(p - 2) <= c && c <= pb(p))
                    return sig;
            } else if (pb(p) == c) {
                return sig;
            }
        }
        return !sig;
    }

    // Tests one byte against one item and ignores any repeat sign after it. The caller makes sure
    // there is a subject byte to test.
    bool single_match(unsigned char c, std::size_t p, std::size_t ep) const
    {
        switch (pat[p]) {
        case '.': return true;
        case '%': return p + 1 < pat.size() && match_class(c, pb(p + 1));
        case '[': return match_bracket(c, p, ep - 1);
        default: return pb(p) == c;
        }
    }

    static bool match_class(unsigned char c, unsigned char cl)
    {
        // Lower-case classes on ASCII bytes are decided by direct comparisons. Other combinations
        // use the C library's functions and so follow its locale. Setting bit 0x20 folds upper
        // case to lower: "Q" is 0x51 and becomes 0x71, "q".
        bool ascii = c < 0x80 && std::islower(cl);
        bool res;
        switch (std::tolower(cl)) {
        case 'a': res = ascii ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : std::isalpha(c) != 0; break;
        case 'c': res = ascii ? (c < 0x20 || c == 0x7F) : std::iscntrl(c) != 0; break;
        case 'd': res = c >= '0' && c <= '9'; break;
        case 'l': res = ascii ? (c >= 'a' && c <= 'z') : std::islower(c) != 0; break;
        case 'p': res = ascii ? ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E)) : std::ispunct(c) != 0; break;
        case 's': res = ascii ? ((c >= 0x09 && c <= 0x0D) || c == 0x20) : std::isspace(c) != 0; break;
        case 'u': res = ascii ? (c >= 'A' && c <= 'Z') : std::isupper(c) != 0; break;
        case 'w': res = ascii ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') : std::isalnum(c) != 0; break;
        case 'x': res = ascii ? ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) : std::isxdigit(c) != 0; break;
        case 'z': res = c == 0; break;
        default:
            // Other lower-case letters name no class and match nothing.
            return std::islower(cl) ? false : cl == c;
        }
        // An upper-case class letter is the complement: "%D" matches whatever "%d" does not.
        return std::isupper(cl) ? !res : res;
    }

    // All recursion passes through here, so the limit bounds the native stack. The counter goes
    // down on both ways out, which keeps it equal to the current nesting when the matcher
    // backtracks.
    std::int64_t match(std::size_t s, std::size_t p)
    {
        if (++depth > kMaxMatchDepth) {
            --depth;
            return fail("pattern too complex");
        }
        std::int64_t r = do_match(s, p);
        --depth;
        return r;
    }

    // Matches the pattern from p at subject offset s. Items without a repeat sign are handled in
    // the loop, without recursion, so a long literal pattern costs no depth. Recursion is used
    // where the rest of the pattern may have to be tried again or a capture undone.
    std::int64_t do_match(std::size_t s, std::size_t p)
    {
        std::size_t plen = pat.size();
        while (true) {
            if (p == plen)
                return static_cast<std::int64_t>(s);
            char pc = pat[p];
            if (pc == '(') {
                // An empty pair of parentheses records the offset, so both are skipped and no
                // closing step follows.
                if (p + 1 < plen && pat[p + 1] == ')')
                    return open_capture(s, p + 2, kPosition);
                return open_capture(s, p + 1, kUnfinished);
            }
            if (pc == ')')
                return close_capture(s, p + 1);
            // Only a "$" at the very end of the pattern is an anchor. Elsewhere it falls through
            // and matches itself.
            if (pc == '$' && p + 1 == plen)
                return s == src.size() ? static_cast<std::int64_t>(s) : kNoMatch;
            if (pc == '%' && p + 1 < plen) {
                char n = pat[p + 1];
                if (n == 'b')
                    return match_balance(s, p + 2);
                if (n == 'f') {
                    p += 2;
                    if (p >= plen || pat[p] != '[')
                        return fail("missing '[' after '%f' in pattern");
                    std::size_t ep = class_end(p);
                    // The subject is treated as if a zero byte stood before and after it, so a
                    // frontier can be found at either end. With "%f[%a]" on " ab", offset 1 fits:
                    // the space is outside the set and "a" is inside.
                    unsigned char prev = s == 0 ? 0 : static_cast<unsigned char>(src[s - 1]);
                    unsigned char cur = s < src.size() ? static_cast<unsigned char>(src[s]) : 0;
                    if (!match_bracket(prev, p, ep - 1) && match_bracket(cur, p, ep - 1))
                        return match(s, ep);
                    return kNoMatch;
                }
                if (n >= '0' && n <= '9')
                    return match_backref(s, p, static_cast<unsigned>(n - '0'));
            }
            std::size_t ep = class_end(p);
            bool m = s < src.size() && single_match(static_cast<unsigned char>(src[s]), p, ep);
            if (ep < plen) {
                char q = pat[ep];
                if (q == '?') {
                    // The way with the optional item is tried first. If the rest does not match
                    // after it, the loop goes on as if the item were absent. An error is returned
                    // at once and not retried.
                    if (m) {
                        std::int64_t r = match(s + 1, ep + 1);
                        if (r != kNoMatch)
                            return r;
                    }
                    p = ep + 1;
                    continue;
                }
                if (q == '*')
                    return max_expand(s, p, ep);
                // One occurrence is required here, and what follows it is treated like "*".
                if (q == '+')
                    return m ? max_expand(s + 1, p, ep) : kNoMatch;
                if (q == '-')
                    return min_expand(s, p, ep);
            }
            if (!m)
                return kNoMatch;
            ++s;
            p = ep;
        }
    }

    // Takes as many repeats as there are, then gives them back one by one until the rest fits. For
    // "a*ab" on "aaab" it counts three, fails on the rest at offset 3, and succeeds at offset 2
    // with end 4. Each attempt returns before the next begins, so the depth does not add up.
    std::int64_t max_expand(std::size_t s, std::size_t p, std::size_t ep)
    {
        std::size_t i = 0;
        while (s + i < src.size() && single_match(static_cast<unsigned char>(src[s + i]), p, ep))
            ++i;
        while (true) {
            std::int64_t r = match(s + i, ep + 1);
            if (r != kNoMatch)
                return r;
            if (i == 0)
                return kNoMatch;
            --i;
        }
    }

    // Tries the rest first and takes one more byte only when that fails. With "<.->" on "<a><b>"
    // it starts at offset 1, steps over "a", and ends at offset 3, after the first ">".
    std::int64_t min_expand(std::size_t s, std::size_t p, std::size_t ep)
    {
        while (true) {
            std::int64_t r = match(s, ep + 1);
            if (r != kNoMatch)
                return r;
            if (s < src.size() && single_match(static_cast<unsigned char>(src[s]), p, ep))
                ++s;
            else
                return kNoMatch;
        }
    }

    std::int64_t open_capture(std::size_t s, std::size_t p, std::int64_t what)
    {
        if (captures.size() >= kMaxCaptures)
            return fail("too many captures");
        captures.push_back({ s, what });
        std::int64_t r = match(s, p);
        // A mismatch removes the capture, so a caller that backtracks finds the list as it was
        // before. After a match it stays for the caller to read.
        if (r == kNoMatch)
            captures.pop_back();
        return r;
    }

    std::int64_t close_capture(std::size_t s, std::size_t p)
    {
        std::size_t l = captures.size();
        // Closes the most recent capture still open, which gives proper nesting: in "((a)b)" the
        // first ")" closes the inner one. Position captures have a length of their own and are
        // passed over.
        while (l > 0 && captures[l - 1].len != kUnfinished)
            --l;
        if (l == 0)
            return fail("invalid pattern capture");
        Capture& c = captures[l - 1];
        c.len = static_cast<std::int64_t>(s - c.init);
        std::int64_t r = match(s, p);
        // Reopened on a mismatch, since another attempt may close the capture at a different
        // offset.
        if (r == kNoMatch)
            captures[l - 1].len = kUnfinished;
        return r;
    }

    // p is at the two delimiters after "%b". On "(a(b))" with "()" the count goes 1, 2, 1, 0 and
    // the rest of the pattern is tried at offset 6.
    std::int64_t match_balance(std::size_t s, std::size_t p)
    {
        if (p + 1 >= pat.size())
            return fail("unbalanced pattern");
        if (s >= src.size() || src[s] != pat[p])
            return kNoMatch;
        char b = pat[p], e = pat[p + 1];
        int cont = 1;
        for (std::size_t i = s + 1; i < src.size(); ++i) {
            // The closing byte is tested before the opening one, so with two equal delimiters the
            // next occurrence closes.
            if (src[i] == e) {
                if (--cont == 0)
                    return match(i + 1, p + 2);
            } else if (src[i] == b) {
                ++cont;
            }
        }
        return kNoMatch;
    }

    std::int64_t match_backref(std::size_t s, std::size_t p, unsigned d)
    {
        // The pattern's numbers start at 1, so "%0" is refused. The length test also refuses
        // captures that are still open and position captures, which have no text.
        if (d == 0 || d > captures.size() || captures[d - 1].len < 0)
            return fail("invalid capture index");
        Capture const& c = captures[d - 1];
        auto len = static_cast<std::size_t>(c.len);
        // s is at most the subject's length, so the subtraction cannot wrap.
        if (src.size() - s >= len && src.substr(c.init, len) == src.substr(s, len))
            return match(s + len, p + 2);
        return kNoMatch;
    }

    // Must run before each new start offset, because the captures of an attempt that matched would
    // otherwise be counted with the next one's.
    void reset()
    {
        captures.clear();
        depth = 0;
    }
};

// The byte a pattern (without its anchor) must start with, or -1. A pattern
// that starts with a plain byte which must be there (no "?", "*" or "-"
// after it) cannot match where the subject holds another byte, and trying
// there fails at once without reading further: the searches skip such
// positions.
int required_first_byte(std::string_view pat)
{
    if (pat.empty() || std::string_view("^$*+?.()[%-").find(pat[0]) != std::string_view::npos)
        return -1;
    // A "+" is not listed, because "a+" still needs one "a" and can be searched for by that byte.
    if (pat.size() > 1 && std::string_view("?*-").find(pat[1]) != std::string_view::npos)
        return -1;
    return static_cast<unsigned char>(pat[0]);
}

// The first position from `pos` where the subject holds `first`, or npos.
std::size_t next_candidate(std::string_view src, std::size_t pos, int first)
{
    // A required byte cannot be found at the end of the subject, so the empty tail is no
    // candidate.
    if (pos >= src.size())
        return std::string_view::npos;
    void const* hit = std::memchr(src.data() + pos, first, src.size() - pos);
    return hit ? static_cast<std::size_t>(static_cast<char const*>(hit) - src.data()) : std::string_view::npos;
}

// The value of capture i (or the whole match when there are none and i is 0).
LuaResult<Val> capture_value(LuaState& L, MatchState const& ms, std::size_t i, std::size_t s, std::size_t e)
{
    if (i >= ms.captures.size()) {
        if (i == 0)
            return L.new_string(ms.src.substr(s, e - s));
        return std::unexpected(LuaError::rt("invalid capture index"));
    }
    Capture const& c = ms.captures[i];
    if (c.len == kUnfinished)
        return std::unexpected(LuaError::rt("unfinished capture"));
    // The one-based position is pushed as a number, so "()" at the start of the subject gives 1.
    if (c.len == kPosition)
        return Val::number(static_cast<double>(c.init + 1));
    return L.new_string(ms.src.substr(c.init, static_cast<std::size_t>(c.len)));
}

// Pushes the captures (or the whole match when `whole` and there are none).
LuaResult<std::uint32_t> push_captures(LuaState& L, MatchState const& ms, std::size_t s, std::size_t e, bool whole)
{
    std::size_t n = ms.captures.empty() && whole ? 1 : ms.captures.size();
    // Room is reserved for all values before the first push.
    L.ensure_stack(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto v = capture_value(L, ms, i, s, e);
        if (!v)
            return std::unexpected(v.error());
        L.push(*v);
    }
    return static_cast<std::uint32_t>(n);
}

// Shared by find and match, which differ in what they push: find gives the two positions followed
// by the captures, match gives the captures or else the whole match.
Ret find_aux(LuaState& L, bool find)
{
    // Handed to check_str_view along with each argument; they are declared out here so that they
    // live as long as the views.
    std::string s_scratch, p_scratch;
    auto s = check_str_view(L, 1, s_scratch);
    if (!s)
        return std::unexpected(s.error());
    auto p = check_str_view(L, 2, p_scratch);
    if (!p)
        return std::unexpected(p.error());
    auto init = opt_int(L, 3, 1);
    if (!init)
        return std::unexpected(init.error());
    std::int64_t len = static_cast<std::int64_t>(s->size());
    // A negative start counts from the end: -3 with length 5 gives 3, which is offset 2. The clamp
    // turns 0 into the first byte and lets a start past the end still try the empty tail.
    std::int64_t st = *init < 0 ? *init + len + 1 : *init;
    std::int64_t off = std::clamp<std::int64_t>(st - 1, 0, len);
    // A true fourth argument makes find search for the text as it is, with no pattern characters.
    // "lo" in "hello" is at offset 3 and gives 4 and 5.
    if (find && !is_absent(L, 4) && L.arg(4).truthy()) {
        auto k = s->find(*p, static_cast<std::size_t>(off));
        if (k == std::string_view::npos) {
            push_nil(L);
            return 1;
        }
        push_num(L, static_cast<double>(k + 1));
        push_num(L, static_cast<double>(k + p->size()));
        return 2;
    }
    MatchState ms;
    ms.src = *s;
    std::string_view pat = *p;
    bool anchor = !pat.empty() && pat[0] == '^';
    if (anchor)
        pat.remove_prefix(1);
    ms.pat = pat;
    auto pos = static_cast<std::size_t>(off);
    // An anchored pattern may be tried only at the start offset, so skipping ahead to a likely
    // byte is not allowed.
    int first = anchor ? -1 : required_first_byte(pat);
    do {
        if (first >= 0) {
            pos = next_candidate(ms.src, pos, first);
            if (pos == std::string_view::npos)
                break;
        }
        ms.reset();
        std::int64_t e = ms.match(pos, 0);
        if (e == kFailed)
            return rt(ms.error);
        if (e != kNoMatch) {
            auto end = static_cast<std::size_t>(e);
            if (find) {
                push_num(L, static_cast<double>(pos + 1));
                // The end offset is exclusive and zero-based, which makes it equal to the
                // one-based position of the last matched byte.
                push_num(L, static_cast<double>(end));
                auto n = push_captures(L, ms, pos, end, false);
                if (!n)
                    return std::unexpected(n.error());
                return *n + 2;
            }
            return push_captures(L, ms, pos, end, true);
        }
    } while (pos++ < ms.src.size() && !anchor);
    push_nil(L);
    return 1;
}

// One step of the iteration. Its closure holds the subject, the pattern and the offset to continue
// from as upvalues 0 to 2. If they do not have the expected types, it returns no value, as at the
// end.
Ret gmatch_aux(LuaState& L)
{
    Val self = L.stack_get(L.frames[L.ci].func);
    Closure* c = L.gc.closure(self);
    if (self.is_function() && !c)
        return rt("gmatch: invalid closure");
    if (!c || c->is_lua || c->host->upvals.size() < 3 || !c->host->upvals[0].is_string() || !c->host->upvals[1].is_string() || !c->host->upvals[2].is_number())
        return 0;
    // The closure's upvalues keep both strings alive.
    std::string_view src = L.string_bytes(c->host->upvals[0]);
    std::string_view pat = L.string_bytes(c->host->upvals[1]);
    std::uint64_t pos = to_u64(c->host->upvals[2].n);
    if (pos > src.size())
        return 0;
    MatchState ms;
    ms.src = src;
    std::string_view p = pat;
    bool anchor = !p.empty() && p[0] == '^';
    if (anchor)
        p.remove_prefix(1);
    ms.pat = p;
    for (std::size_t s = pos; s <= src.size(); ++s) {
        ms.reset();
        std::int64_t e = ms.match(s, 0);
        if (e == kFailed)
            return rt(ms.error);
        if (e != kNoMatch) {
            auto end = static_cast<std::size_t>(e);
            // An empty match stores one offset further on, or the next call would find it again.
            // With "a*" on "ba" the stored offsets are 1, 2 and 3, and 3 is past the end, which
            // stops the iteration.
            set_self_upvalue(L, 2, Val::number(static_cast<double>(end == s ? end + 1 : end)));
            return push_captures(L, ms, s, end, true);
        }
        if (anchor)
            break;
    }
    return 0;
}

// Appends the replacement of one match to `out`.
LuaResult<> add_value(LuaState& L, MatchState const& ms, std::size_t s, std::size_t e, Val repl, std::string& out)
{
    std::string_view whole = ms.src.substr(s, e - s);
    if (repl.is_string() || repl.is_number()) {
        std::string number_text;
        if (repl.is_number())
            number_text = format_number(repl.n);
        std::string_view r = repl.is_string() ? L.string_bytes(repl) : std::string_view(number_text);
        // Text without a percent sign is appended whole, with no scan byte by byte.
        if (r.find('%') == std::string_view::npos) {
            out.append(r);
            return {};
        }
        for (std::size_t i = 0; i < r.size(); ++i) {
            // A percent sign that is the last byte has nothing to refer to and is copied.
            if (r[i] != '%' || i + 1 >= r.size()) {
                out += r[i];
                continue;
            }
            char d = r[i + 1];
            if (d == '%') {
                out += '%';
                ++i;
            } else if (d == '0') {
                out += whole;
                ++i;
            } else if (d >= '1' && d <= '9') {
                auto idx = static_cast<std::size_t>(d - '1');
                ++i;
                if (idx >= ms.captures.size()) {
                    // When the pattern has no captures, "%1" means the whole match, like "%0". Any
                    // higher number is an error.
                    if (idx == 0 && ms.captures.empty()) {
                        out += whole;
                        continue;
                    }
                    return std::unexpected(LuaError::rt(fmt::format("invalid capture index %{}", d)));
                }
                Capture const& c = ms.captures[idx];
                if (c.len == kUnfinished)
                    return std::unexpected(LuaError::rt("unfinished capture"));
                if (c.len == kPosition)
                    out += std::to_string(c.init + 1);
                else
                    out += ms.src.substr(c.init, static_cast<std::size_t>(c.len));
            } else {
                // Before any other byte the percent sign is kept, and the next round copies that
                // byte, so "%x" comes out as "%x".
                out += '%';
            }
        }
        return {};
    }
    Val v;
    if (repl.is_table()) {
        // The lookup key is the first capture, or the whole match when there are none; further
        // captures are not used.
        auto k = capture_value(L, ms, 0, s, e);
        if (!k)
            return std::unexpected(k.error());
        auto r = L.gettable(repl, *k);
        if (!r)
            return std::unexpected(r.error());
        v = *r;
    } else if (repl.is_function()) {
        // The function gets all captures as arguments, and its one result is read from the slot it
        // was called from.
        std::uint64_t func = L.top;
        L.push(repl);
        auto n = push_captures(L, ms, s, e, true);
        if (!n)
            return std::unexpected(n.error());
        if (auto r = L.call_function(func, 1); !r)
            return r;
        v = L.stack_get(func);
        L.top = func;
    } else {
        out += whole;
        return {};
    }
    // A nil or false result leaves the matched text unchanged.
    if (!v.truthy())
        out += whole;
    else
        out += L.to_display(v);
    return {};
}

} // namespace

Ret str_find(LuaState& L) { return find_aux(L, true); }
Ret str_match(LuaState& L) { return find_aux(L, false); }

Ret str_gmatch(LuaState& L)
{
    auto s = check_str(L, 1);
    if (!s)
        return std::unexpected(s.error());
    auto p = check_str(L, 2);
    if (!p)
        return std::unexpected(p.error());
    Val sv = L.new_string(*s);
    Val pv = L.new_string(*p);
    // Both strings are on the stack, and so reachable, while the closure is allocated. The order
    // of the upvalues is the one gmatch_aux reads, with the offset starting at 0.
    L.push(sv);
    L.push(pv);
    L.push(new_closure(L, gmatch_aux, "gmatch_aux", { sv, pv, Val::number(0) }));
    return 1;
}

// Builds the result in out from replaced matches and the untouched stretches between them, and
// returns it with the number of matches.
Ret str_gsub(LuaState& L)
{
    std::string s_scratch, p_scratch;
    auto s = check_str_view(L, 1, s_scratch);
    if (!s)
        return std::unexpected(s.error());
    auto p = check_str_view(L, 2, p_scratch);
    if (!p)
        return std::unexpected(p.error());
    if (L.nargs() < 3)
        return type_err(L, 3, "string/function/table");
    Val repl = L.arg(3);
    auto limit = opt_int(L, 4, std::numeric_limits<std::int64_t>::max());
    if (!limit)
        return std::unexpected(limit.error());
    // Keep the subject and the pattern alive and still while a replacement
    // function runs: their string objects (made from numbers' text when
    // they were numbers) sit above the arguments.
    Val keep = L.arg(1).is_string() ? L.arg(1) : L.new_string(*s);
    L.push(keep);
    std::string_view subject = L.string_bytes(keep);
    Val keep_pat = L.arg(2).is_string() ? L.arg(2) : L.new_string(*p);
    L.push(keep_pat);
    MatchState ms;
    ms.src = subject;
    std::string_view pat = L.string_bytes(keep_pat);
    bool anchor = !pat.empty() && pat[0] == '^';
    if (anchor)
        pat.remove_prefix(1);
    ms.pat = pat;
    // With a limit below 1 the subject is returned as it is, and the pattern is not run.
    if (*limit < 1) {
        L.push(keep);
        push_num(L, 0);
        return 2;
    }
    int first = anchor ? -1 : required_first_byte(pat);
    std::string out;
    std::size_t pos = 0, len = subject.size();
    // Subject bytes from `copied` up to `pos` still to be appended to `out`.
    std::size_t copied = 0;
    std::int64_t count = 0;
    while (pos <= len) {
        if (first >= 0) {
            pos = next_candidate(subject, pos, first);
            if (pos == std::string_view::npos) {
                // No further match is possible. Setting pos past the end makes the code after the
                // loop append the remainder from copied in one piece.
                pos = len + 1;
                break;
            }
        }
        ms.reset();
        std::int64_t e = ms.match(pos, 0);
        if (e == kFailed)
            return rt(ms.error);
        if (e != kNoMatch) {
            ++count;
            auto end = static_cast<std::size_t>(e);
            out.append(subject.substr(copied, pos - copied));
            // For an empty match the byte at pos is still owed to the output. Replacing "" with
            // "-" in "ab" gives "-a-b-" and a count of 3.
            copied = pos;
            if (auto r = add_value(L, ms, pos, end, repl, out); !r)
                return std::unexpected(r.error());
            // Tested after every replacement, so a result that keeps growing is stopped during the
            // loop.
            if (out.size() > kMaxBuiltString)
                return out_of_memory();
            if (end == pos) {
                // The byte after an empty match is kept.
                ++pos;
            } else {
                pos = end;
                copied = end;
            }
        } else {
            ++pos;
        }
        // An anchored pattern gets one attempt, whether it matched or not.
        if (anchor || count >= *limit)
            break;
    }
    // The loop can stop with pos inside the subject. Replacing "a" with "b" once in "aaa" stops
    // with both offsets at 1, so the second append adds "aa" and gives "baa". When pos is len + 1,
    // that append must be skipped, since substr throws for an offset past the end.
    out.append(subject.substr(copied, std::min(pos, len) - copied));
    if (pos <= len)
        out.append(subject.substr(pos));
    push_str(L, out);
    push_num(L, static_cast<double>(count));
    return 2;
}

} // namespace brinevm::stdlib
