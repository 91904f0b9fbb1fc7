// The engine interface's values, their debug forms, and the engine handle.
#include "quelvara4_script/engine.h"

#include "quelvara_base/log.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quelvara4_script::engine {

namespace {

// Turns engine values and notices into readable one-line text and looks up the first text argument
// of a binding call. Two private helpers do the shared work: one quotes strings, escaping just
// quotes and backslashes, and one prints numbers. The describe overloads build on them, and
// Notice::describe combines those results with the notice's name. Nothing here changes the objects
// or keeps state between calls.
std::string in_quotes(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string number_form(double x)
{
    // Handled before to_chars so that NaN has one spelling, without a sign.
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    // Fixed notation has no exponent, so extreme doubles run to more than 300 characters; 400
    // holds the longest. With no precision given, to_chars writes the shortest digits that read
    // back as the same double: 3.0 gives "3", 0.1 gives "0.1".
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

std::string describe(Value const& v)
{
    switch (v.kind) {
    case Value::Kind::Text: return "Text(" + in_quotes(v.text) + ")";
    case Value::Kind::Number: return "Number(" + number_form(v.number) + ")";
    case Value::Kind::Bool: return std::string("Bool(") + (v.flag ? "true" : "false") + ")";
    }
    return {};
}

std::string describe(BootValue const& v)
{
    switch (v.kind) {
    case BootValue::Kind::Number: return "Number(" + number_form(v.number) + ")";
    case BootValue::Kind::Bool: return std::string("Bool(") + (v.flag ? "true" : "false") + ")";
    case BootValue::Kind::Text: return "Text(" + in_quotes(v.text) + ")";
    case BootValue::Kind::Other: return "Other(" + in_quotes(v.text) + ")";
    }
    return {};
}

} // namespace

std::optional<Bytes> Call::str() const
{
    // A text argument may itself be absent, so an empty result has three causes: no arguments,
    // another kind, or absent text. An empty string still counts as present.
    if (args.empty() || args.front().kind != Arg::Kind::Text)
        return std::nullopt;
    return args.front().text;
}

std::string SavedValue::text_form() const
{
    switch (kind) {
    case Kind::Bool: return flag ? "1" : "0";
    case Kind::Number: return number_form(number);
    case Kind::Text: return text;
    }
    return {};
}

std::string_view notice_name(NoticeKind kind)
{
    // Indexed by the enum's numeric value, so the order must match NoticeKind from 0 to 10.
    static constexpr std::string_view kNames[] = {
        "LoadFailed", "FileFailed", "CallbackFailed", "FileStarted", "FileMissing", "EngineReport",
        "CallbackStarted", "FunctionMissing", "GameStarting", "EnteringWarp", "BootValueRead",
    };
    auto i = static_cast<std::size_t>(kind);
    return i < std::size(kNames) ? kNames[i] : std::string_view("Unknown");
}

std::string Notice::describe() const
{
    std::string out(notice_name(kind));
    switch (kind) {
    case NoticeKind::LoadFailed:
    case NoticeKind::FileFailed:
    case NoticeKind::CallbackFailed:
    case NoticeKind::EngineReport: return out + "(" + in_quotes(name) + ", " + in_quotes(message) + ")";
    case NoticeKind::FileStarted:
    case NoticeKind::FileMissing:
    case NoticeKind::FunctionMissing:
    case NoticeKind::EnteringWarp: return out + "(" + in_quotes(name) + ")";
    case NoticeKind::CallbackStarted: {
        out += "(";
        out += in_quotes(name);
        out += ", [";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i)
                out += ", ";
            // Qualified because the member describe hides the free overloads.
            out += engine::describe(args[i]);
        }
        out += "])";
        return out;
    }
    case NoticeKind::GameStarting: return out;
    case NoticeKind::BootValueRead:
        return out + "(" + in_quotes(name) + ", " + (value ? "Some(" + engine::describe(*value) + ")" : std::string("None")) + ")";
    }
    return out;
}

} // namespace quelvara4_script::engine
