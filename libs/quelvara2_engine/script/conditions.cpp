// Condition lines: (NAME op VALUE) conditions joined by & and |, evaluated
// left to right against variables, flags, names, animation frames and the
// inventory.
#include "quelvara2_engine/script/script.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara2_engine::script {

namespace dn = quelvara2_data::defnames;

namespace {
// Evaluates one condition line of the loaded chapter, from a given offset, and returns whether it
// holds together with a position. Each bracketed condition is read in place: name, operator, then
// a value whose reading depends on the variable named. Reading some conditions also refreshes the
// variable compared, from the flags, the host or the bag, so evaluation changes script state. On
// success the position is the line's end, from which callers step over the line break into the
// section below.
constexpr char kConditionsLog[] = "quelvara2_engine::script";
constexpr std::string_view kNameStops = "!#+,-<=>";
constexpr std::size_t kMaxConditionName = 63;

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
} // namespace

Step Script::eval_condition(Host& host, std::size_t p)
{
    if (chapter_len == 0)
        return { false, 0 };
    bool or_mode = false;
    std::size_t k = p;
    // Every pass moves k forward, and the pass count is capped at the chapter length, so a line
    // without an end cannot loop for good; running out of passes counts as false.
    for (std::size_t steps = 0; steps < chapter_len; ++steps) {
        if (error)
            return { false, k };
        if (k >= kChapterBuffer) {
            ++k;
            continue;
        }
        auto c = at(k);
        // Reaching the line's end means that no condition decided against the line, as a failed
        // one in and-mode returns at once.
        if (c == '\r' || c == '\n')
            return { true, k };
        if (c != '(') {
            ++k;
            continue;
        }
        // The condition's mode, from the connector that follows it.
        for (std::size_t m = k + 1;; ++m) {
            if (m >= kChapterBuffer) {
                or_mode = false;
                break;
            }
            auto d = at(m);
            // The last member of an or-group has no | after it, so it runs in and-mode and decides
            // the group: in (A=1)|(B=2)&(C=3), a false A moves on to B, and a false B ends the
            // line.
            if (d == '|') {
                or_mode = true;
                break;
            }
            if (d == '\r' || d == '&') {
                or_mode = false;
                break;
            }
            // Another bracket before any connector leaves or_mode as the previous condition set
            // it.
            if (d == '(')
                break;
        }
        // The name, up to the operator.
        std::string name;
        std::size_t j = k + 1;
        while (true) {
            // A name of 63 characters passes if a stop character follows it; a 64th character
            // gives up on the line.
            if (name.size() == kMaxConditionName) {
                quelvara_base::log::warn(kConditionsLog, "script: Nom de Variable Trop long");
                return { false, k };
            }
            name.push_back(static_cast<char>(at(j)));
            ++j;
            if (kNameStops.find(static_cast<char>(at(j))) != std::string_view::npos)
                break;
        }
        auto o = j;
        auto upper = quelvara_base::ascii_uppercase(name);
        // FLAG12 is a numbered flag, while FLAGRECALAGE, with a letter after FLAG, is an ordinary
        // variable.
        bool is_flag = upper.size() >= 5 && upper.starts_with("FLAG") && is_digit(static_cast<std::uint8_t>(upper[4]));
        std::size_t slot = 0;
        if (is_flag) {
            slot = keys[key::Flag];
        } else {
            auto found = defnames.id(dn::kVariables, upper);
            if (!found) {
                fail(dn::message(found.error()));
                return { false, k };
            }
            slot = *found;
        }
        if (slot >= vars.size())
            slot = vars.size() - 1;
        auto op = at(o);
        // The name can also end at #, +, a comma or -. Such a bracket is no comparison and is
        // passed over without affecting the result.
        if (op != '=' && op != '<' && op != '>' && op != '!') {
            k = o;
            continue;
        }
        if (q3) {
            auto recal = defnames.find(dn::kVariables, "FLAGRECALAGE");
            if (recal && *recal == slot)
                vars[slot] = host.recalage_running() ? 1 : 0;
        }
        auto v = o + 1;
        std::int32_t value = 0;
        if (is_flag) {
            value = c_int(false, v);
            // Walks back to the opening bracket, since the flag number sits five characters after
            // it: in (FLAG12=3), 12 is the flag looked up and 3 the value compared.
            std::size_t open = v;
            while (open > 0 && at(open) != '(')
                --open;
            vars[slot] = flag_value(c_int(false, open + 5));
        } else {
            auto w = v;
            while (w < 64000 && (at(w) == ' ' || at(w) == '\t'))
                ++w;
            if (is_digit(at(w))) {
                value = c_int(false, w);
            } else if (slot == keys[key::NumFrameObjet] || slot == keys[key::NumFramePerso]) {
                bool object = slot == keys[key::NumFrameObjet];
                auto sprite = id(object ? dn::kObjects : dn::kCharacters, false, w);
                auto frame = host.anim_frame(sprite);
                vars[slot] = frame ? *frame : (object ? 0 : -1);
                std::size_t comma = w;
                while (comma < kChapterBuffer && at(comma) != ',')
                    ++comma;
                value = c_int(false, comma + 1);
            } else if (slot == keys[key::ClicPerso]) {
                value = id(dn::kCharacters, false, w);
            } else if (slot == keys[key::Sujet]) {
                value = param(dn::kSubjects, false, w);
            } else if (slot == keys[key::DeposeObj] || slot == keys[key::ClicObjet] || slot == keys[key::ObjetEnMain]) {
                value = id(dn::kObjects, false, w);
            } else if (slot == keys[key::Sacados]) {
                // With = and an object in the bag, the plain form compares its parameter with
                // itself and the negated form compares it with -1. The negation prefix is four
                // characters long.
                bool negated = at_ci(false, w);
                if (negated)
                    w += 4;
                auto first_param = param(dn::kObjects, false, w);
                auto object = id(dn::kObjects, false, w);
                bool held = std::ranges::any_of(bag, [&](BagEntry const& e) { return e.object == object; });
                if (held) {
                    vars[slot] = first_param;
                    value = negated ? -1 : first_param;
                } else if (negated) {
                    vars[slot] = first_param;
                    value = first_param;
                } else {
                    value = -1;
                }
            } else {
                value = id(dn::kClickZones, false, w);
            }
        }
        if (error)
            return { false, v };
        auto left = vars[slot];
        bool holds = op == '=' ? left == value : op == '<' ? left < value : op == '>' ? left > value : left != value;
        if (!or_mode && !holds)
            return { false, v };
        if (!or_mode || !holds) {
            k = o;
            continue;
        }
        // A true or-condition: the rest of its or-group is skipped.
        std::size_t m = o;
        // The skip stops at & because a true or-group settles that group and not the line.
        while (m < kChapterBuffer && at(m) != '&' && at(m) != '\r')
            ++m;
        if (m < kChapterBuffer && at(m) == '&') {
            k = m + 1;
            continue;
        }
        // With no further group the line holds, and its end is looked up for the caller.
        for (std::size_t r = v; r < kChapterBuffer; ++r)
            if (at(r) == '\r')
                return { true, r };
        return { false, kChapterBuffer - 1 };
    }
    return { false, k };
}

} // namespace quelvara2_engine::script
