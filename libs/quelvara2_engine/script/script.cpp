// The interpreter's record: construction from the definitions file, the
// variable and name accessors, the buffers' byte helpers and the first-error
// policy.
#include "quelvara2_engine/script/script.h"

#include "quelvara2_engine/script/precision.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/c_number.h"

#include <algorithm>

namespace quelvara2_engine::script {

namespace dn = quelvara2_data::defnames;

namespace {
// Turns the bytes of a definitions file into a Script whose keys map fixed variable names to slots
// in vars, then gives the rest of the interpreter small accessors over that record. Text is
// addressed by a byte position plus a flag that picks the command buffer or the chapter buffer, so
// a position means nothing without its flag. Single-byte reads past the end give zero, which lets
// scans look ahead without a check of their own. Failed lookups mostly end in fail(), whose stored
// error the walking loops test in order to stop.
constexpr char kScriptLog[] = "quelvara2_engine::script";
}

// Entry k is the name behind enumerator k of the key enum: "VUE" stands fifth in both, so key::Vue
// reaches the right slot. A name added or moved in one list only would shift the later keys
// without a compile error.
std::array<std::string_view, key::Count> const kKeyNames {
    "CHAPTER", "FLAG", "ARRIVEEVUE", "LASTVUE", "VUE", "NEXTVUE", "NextWarpInvalide", "CLICPERSO", "CLICOBJET",
    "CLICZONE", "SUJET", "OBJETENMAIN", "Objetenmain_NextWarp", "SACADOS", "DEPOSEOBJ", "NUMFRAMEOBJET",
    "NUMFRAMEPERSO", "ABORTDEPART", "DEPARTVUE", "LIMITEANGLEWARPX", "LIMITEANGLEWARPY", "ANGLEWARPX",
    "ANGLEWARPY", "AngleWarpXNow", "AngleWarpYNow", "ZoomStart", "ZoomPsychoStart", "CHANGEWAM", "CINEMA",
    "TrajSound", "DISABLE", "HIDEGUEST", "SHOWGUEST", "ENABLESUJ", "DISABLESUJ", "KILLSUJ", "CLEARSUJ", "DIAL",
    "CHANGECD", "NEWSOUND", "STOPSOUND", "LOADMUSIK", "DELMUSIK", "STARTMUSIK", "STOPMUSIK", "HIDEPERSO",
    "SHOWPERSO", "HIDEOBJET", "SHOWOBJET", "LOADANIM", "ChangeAnimGotoPerso", "PLAYANIMP", "PLAYANIMO",
    "CONTINUEANIM", "STOPANIM", "GOTOFRAMEPERSO", "GOTOFRAMEOBJET", "ANIM_THE_FRAME", "ADDFRAMEPERSO",
    "ADDFRAMEOBJET", "INCPERSO", "ADDGUEST", "SUBGUEST", "MONDE", "EXIT", "ChangeObjectWorld",
    "DisableZoneClicNWNZ", "EnableZoneClicNWNZ", "DisableZoneClicNWNameZ", "EnableZoneClicNWNameZ",
    "MESSAGE_CLIC", "ViewBigSpr", "CREDITS", "TESTTIME1", "TESTTIME2", "TIME1", "TIME2", "RANDOM",
    "TestSpecialEvent", "NEARW77", "GAMEOVER",
};

// ---- Construction ----

std::expected<Script, std::string> Script::create(std::span<const std::uint8_t> bytes)
{
    auto parsed = DefNames::parse(bytes);
    if (!parsed)
        return std::unexpected(dn::message(parsed.error()));
    std::array<std::size_t, key::Count> keys {};
    for (std::size_t k = 0; k < key::Count; ++k) {
        // Here one name absent from the definitions file refuses the whole script, unlike
        // create_q3, which gives it a spare slot.
        auto found = parsed->id(dn::kVariables, kKeyNames[k]);
        if (!found)
            return std::unexpected(dn::message(found.error()));
        keys[k] = *found;
    }
    return with_keys(std::move(*parsed), keys, false);
}

std::expected<Script, std::string> Script::create_q3(std::span<const std::uint8_t> bytes)
{
    auto parsed = DefNames::parse(bytes);
    if (!parsed)
        return std::unexpected(dn::message(parsed.error()));
    // vars has 300 slots and key_value and set_key index it unchecked, so a larger variables
    // section is refused before its ids are stored as keys.
    if (parsed->entries(dn::kVariables).size() > kVariableCount)
        return std::unexpected(std::string("LoadDefNames: plus de 300 variables"));
    std::array<std::size_t, key::Count> keys {};
    // Names the file lacks get slots from the top down: the first takes 299, the second 298. Reads
    // and writes through such a key then work like those of a declared variable. There are far
    // fewer keys than slots, so the count cannot pass zero.
    std::size_t spare = kVariableCount - 1;
    for (std::size_t k = 0; k < key::Count; ++k) {
        auto found = parsed->id(dn::kVariables, kKeyNames[k]);
        keys[k] = found ? *found : spare--;
    }
    auto script = with_keys(std::move(*parsed), keys, true);
    // with_keys sizes the flags to 1024 whatever its q3 argument; the larger table of 2048 is set
    // only here.
    script.flags.assign(kFlagsQ3, 0);
    return script;
}

// The keys are taken as they come, so a caller must pass indexes below kVariableCount.
Script Script::with_keys(DefNames defnames, std::array<std::size_t, key::Count> const& keys, bool q3)
{
    Script s;
    s.defnames = std::move(defnames);
    s.keys = keys;
    s.vars.assign(kVariableCount, 0);
    s.flags.assign(kFlagsQ2, 0);
    // The chapter buffer gets its full size once, because load_chapter copies into it without
    // resizing. It is one byte longer than the longest chapter accepted.
    s.chapter.assign(kChapterBuffer, 0);
    s.q3 = q3;
    return s;
}

// ---- Reports ----

void Script::fail(std::string const& message)
{
    quelvara_base::log::error(kScriptLog, "script: {}", message);
    // Only the first message is kept, since later ones may merely follow from it; the log still
    // receives them all.
    if (!error)
        error = message;
}

void Script::warn(std::string_view text, std::string_view detail)
{
    quelvara_base::log::warn(kScriptLog, "script: {} [{}]", text, detail);
    // The detail goes to the log alone; the stored list holds just the text. Unlike fail(), this
    // does not stop the walk.
    warnings.emplace_back(text);
}

// ---- Variables ----

std::optional<std::size_t> Script::var_id(std::string_view name) const
{
    auto found = defnames.id(dn::kVariables, name);
    // An id beyond vars counts as an unknown name, so var, set_var and add_var can index without a
    // further test.
    if (!found || *found >= vars.size())
        return std::nullopt;
    return *found;
}

bool Script::is_var(std::size_t id, std::string_view name) const
{
    auto found = defnames.find(dn::kVariables, name);
    return found && *found == id;
}

std::optional<std::int32_t> Script::var(std::string_view name) const
{
    auto id = var_id(name);
    if (!id)
        return std::nullopt;
    return vars[*id];
}

bool Script::set_var(std::string_view name, std::int32_t value)
{
    auto id = var_id(name);
    if (!id)
        return false;
    vars[*id] = value;
    return true;
}

bool Script::add_var(std::string_view name, std::int32_t delta)
{
    auto id = var_id(name);
    if (!id)
        return false;
    // The sum is made in unsigned arithmetic because signed overflow is undefined: 2147483647 plus
    // 1 wraps to -2147483648.
    vars[*id] = static_cast<std::int32_t>(static_cast<std::uint32_t>(vars[*id]) + static_cast<std::uint32_t>(delta));
    return true;
}

std::int32_t Script::flag_value(std::int64_t number) const
{
    // The number stays 64 bits wide until it is checked. With 1024 flags, -1 and 1024 both read as
    // 0, and set_flag ignores writes to them.
    if (number < 0 || static_cast<std::uint64_t>(number) >= flags.size())
        return 0;
    return flags[static_cast<std::size_t>(number)];
}

void Script::set_flag(std::int64_t number, std::int32_t value)
{
    if (number >= 0 && static_cast<std::uint64_t>(number) < flags.size())
        flags[static_cast<std::size_t>(number)] = value;
}

// ---- Buffers ----

std::span<const std::uint8_t> Script::buffer(bool in_cmd) const
{
    // The span points into the vector itself, so one taken on the command buffer must not be kept
    // across run_command, which refills that buffer.
    return in_cmd ? std::span<const std::uint8_t>(command) : std::span<const std::uint8_t>(chapter);
}

std::uint8_t Script::byte(bool in_cmd, std::size_t p) const
{
    auto b = buffer(in_cmd);
    return p < b.size() ? b[p] : 0;
}

bool Script::has(bool in_cmd, std::size_t p, std::string_view text) const
{
    auto b = buffer(in_cmd);
    // Testing p first keeps the subtraction from wrapping below zero. The comparison that follows
    // is case-sensitive.
    if (p > b.size() || b.size() - p < text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (b[p + i] != static_cast<std::uint8_t>(text[i]))
            return false;
    return true;
}

bool Script::chapter_has(std::size_t p, std::string_view text) const { return has(false, p, text); }

std::string_view Script::view(bool in_cmd, std::size_t p) const
{
    auto b = buffer(in_cmd);
    if (p >= b.size())
        return {};
    // The view runs to the end of the buffer, not of the word or line, so whatever reads it must
    // find its own stopping point.
    return std::string_view(reinterpret_cast<char const*>(b.data()) + p, b.size() - p);
}

std::int32_t Script::c_int(bool in_cmd, std::size_t p) const
{
    return quelvara_formats::c_number::atoi(view(in_cmd, p));
}

bool Script::label_at(std::size_t p) const
{
    // Only the first character after the slash is tested: "/12" is a label, "/set" is not.
    auto d = at(p + 1);
    return at(p) == '/' && p + 1 < chapter.size() && d >= '0' && d <= '9';
}

std::size_t Script::after_cr(bool in_cmd, std::size_t p) const
{
    auto b = buffer(in_cmd);
    // The answer is just past the '\r', so with "ab\r\ncd" and p = 0 it is 3, the '\n'. Zero bytes
    // do not stop the search, and without a '\r' the answer is the buffer size.
    for (std::size_t k = p; k < b.size(); ++k)
        if (b[k] == '\r')
            return std::min(k + 1, b.size());
    return b.size();
}

std::string Script::line_text(bool in_cmd, std::size_t p) const
{
    auto b = buffer(in_cmd);
    std::string raw;
    for (std::size_t k = p; k < b.size() && b[k] != 0 && b[k] != '\r'; ++k)
        raw.push_back(static_cast<char>(b[k]));
    // The converted text can be longer than the bytes read, so its length must not be used to
    // advance a position.
    return quelvara_base::latin1_to_utf8(raw);
}

std::string Script::text_until(bool in_cmd, std::size_t p, std::string_view stops) const
{
    auto b = buffer(in_cmd);
    std::string raw;
    // A zero byte ends the text as well as the stops do, but '\r' ends it only when listed in
    // stops.
    for (std::size_t k = p; k < b.size() && b[k] != 0 && stops.find(static_cast<char>(b[k])) == std::string_view::npos; ++k)
        raw.push_back(static_cast<char>(b[k]));
    return quelvara_base::latin1_to_utf8(raw);
}

std::size_t Script::after_comma(bool in_cmd, std::size_t p) const
{
    auto b = buffer(in_cmd);
    for (std::size_t k = p; k < b.size(); ++k)
        if (b[k] == ',')
            return k + 1;
    // With no comma left the answer lies past the buffer, where byte() gives zero: p = 3 in 10
    // bytes gives 11.
    return std::max(p, b.size()) + 1;
}

std::int32_t Script::parse_int(bool in_cmd, std::size_t& p) const
{
    auto b = buffer(in_cmd);
    // The sign is skipped with the other non-digits, so "-5" reads as 5. From " = 12 , 7" the
    // value is 12 and p ends on the comma, past the blank.
    while (p < b.size() && b[p] != 0 && b[p] != '\r' && (b[p] < '0' || b[p] > '9'))
        ++p;
    auto value = c_int(in_cmd, p);
    while (p < b.size() && b[p] >= '0' && b[p] <= '9')
        ++p;
    while (p < b.size() && (b[p] == ' ' || b[p] == '\t'))
        ++p;
    return value;
}

// ---- Names ----

std::int32_t Script::id(std::uint8_t section, bool in_cmd, std::size_t pos)
{
    auto found = defnames.id(section, view(in_cmd, pos));
    if (found)
        return static_cast<std::int32_t>(*found);
    // In game 3 an unknown name is only logged and the script goes on with 0; otherwise it becomes
    // the script's error. The returned 0 alone does not tell a caller which happened.
    if (q3)
        quelvara_base::log::warn(kScriptLog, "DefName_GetIdName: {}", dn::message(found.error()));
    else
        fail(dn::message(found.error()));
    return 0;
}

std::int32_t Script::param(std::uint8_t section, bool in_cmd, std::size_t pos)
{
    auto found = defnames.id(section, view(in_cmd, pos));
    if (!found) {
        // An unknown name is an error here in game 3 too, unlike in id().
        fail(dn::message(found.error()));
        return 0;
    }
    return defnames.param_of(section, *found);
}

std::optional<std::int32_t> Script::character(std::string_view name)
{
    auto found = defnames.id(dn::kCharacters, name);
    if (!found) {
        fail(fmt::format("DefName_GetIdName: {}", dn::message(found.error())));
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*found);
}

bool Script::at_ci(bool in_cmd, std::size_t pos) const
{
    auto b = buffer(in_cmd);
    if (pos > b.size() || b.size() - pos < 4)
        return false;
    // Matches the prefix "not_" with its letters in either case, so "NOT_" and "Not_" both pass.
    return quelvara_base::ascii_lower(static_cast<char>(b[pos])) == 'n'
        && quelvara_base::ascii_lower(static_cast<char>(b[pos + 1])) == 'o'
        && quelvara_base::ascii_lower(static_cast<char>(b[pos + 2])) == 't' && b[pos + 3] == '_';
}

std::optional<std::uint32_t> Script::world_slot(std::string_view where)
{
    auto w = q3_state.world;
    // The world comes back unchanged, counted from 1. The initial value 0 is refused with an
    // error.
    if (w >= 1 && w <= 5)
        return w;
    fail(fmt::format("Vous vous foutez de moi ? - {} (monde {})", where, w));
    return std::nullopt;
}

// Before "::" only namespaces and types are looked up, so the first "precision" is the namespace
// and the argument is the member.
std::int32_t Script::degrees(float radians) const { return precision::degrees(precision, radians); }

float q3::deg_to_rad_q3(std::uint8_t mode, std::int32_t degrees) { return precision::deg_to_rad_q3(mode, degrees); }

} // namespace quelvara2_engine::script
