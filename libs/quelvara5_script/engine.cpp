// Binding names, value traces, number texts and the engine handle's borrow guard.
#include "quelvara5_script/engine.h"

#include "quelvara_base/log.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quelvara5_script::engine {

namespace {

// Indexed by the number of a Binding, so the names must stand in the order of the enum. The last
// entry is also what binding_name falls back on, so a new binding goes before it.
constexpr std::array<std::string_view, kBindingCount> kBindingNames {
    "Qvl_Video_Play", "Qvl_Address_Go", "Qvl_Sprite_Play", "Qvl_Sprite_PlayRebound", "Qvl_Sprite_Stop",
    "Qvl_Sprite_GetFrame", "Qvl_Sprite_Randomize", "Qvl_Sprite_SetPriority", "Qvl_PersistantSprite_Play",
    "Qvl_PersistantSprite_Stop", "Qvl_PersistantSprite_StopAll", "Qvl_Camera_LimitYaw", "Qvl_Camera_LimitPitch",
    "Qvl_Camera_LookAt", "Qvl_Camera_SetFOV", "Qvl_Camera_ActivateFx", "Qvl_Dialog_Play",
    "Qvl_Display_GetScreenSize", "Qvl_Music_Play", "Qvl_Music_Stop", "Qvl_Music_StopAll", "Qvl_Music_Fade",
    "Qvl_Sound_Play", "Qvl_Sound_Stop", "Qvl_Timer_Create", "Qvl_Timer_Destroy", "Qvl_Timer_ClearAll",
    "Qvl_Timer_SetDuration", "Qvl_InitChapter", "Qvl_PuzzlePoker_Start", "Qvl_TerminateDialog",
    "Qvl_ExamineItem", "Qvl_GameOver", "Qvl_Save", "Qvl_Load", "Qvl_TerminateGame", "Qvl_PrintStack",
    "Qvl_PrintVars", "Qvl_PrintMessage",
};

} // namespace

std::string_view binding_name(Binding binding)
{
    auto i = static_cast<std::size_t>(binding);
    return i < kBindingCount ? kBindingNames[i] : kBindingNames.back();
}

std::string number_text(double x)
{
    // NaN and the infinities have to leave here: their %e text holds no 'e', so the search for the
    // exponent below would find nothing.
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    // Negative zero is kept out because the cast to an integer would lose its sign; the fixed form
    // below gives "-0" for it.
    if (x == std::trunc(x) && std::fabs(x) < 1e14 && !(x == 0 && std::signbit(x))) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(x)); // integral and below 1e14: exact
        return buf;
    }
    // The exponent that 14 significant digits give after rounding.
    char sci[64];
    // One digit before the point and 13 after it make 14. Reading the exponent from the rounded
    // text matters at the edges: 99999999999999.9 rounds up to 1.0000000000000e+14 and so comes
    // out as "1e+014".
    std::snprintf(sci, sizeof sci, "%.13e", x);
    std::string s = sci;
    auto e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    auto strip = [](std::string t) {
        // Without a point the zeros at the end are part of the number and must stay, as in
        // "12345678901230".
        if (t.find('.') != std::string::npos) {
            while (!t.empty() && t.back() == '0')
                t.pop_back();
            if (!t.empty() && t.back() == '.')
                t.pop_back();
        }
        return t;
    };
    if (exponent >= -4 && exponent <= 13) {
        char fixed[64];
        // 13 - exponent decimals keep the 14 significant digits: 0.1 has exponent -1, is printed
        // with 14 decimals and stripped to "0.1".
        std::snprintf(fixed, sizeof fixed, "%.*f", 13 - exponent, x);
        return strip(fixed);
    }
    std::string mantissa = strip(s.substr(0, e));
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return mantissa + exp_text;
}

std::string Value::trace() const
{
    switch (kind) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return boolean ? "true" : "false";
    case Kind::Num: return number_text(number);
    case Kind::Other: return text == "table" ? "{...}" : text + ": ?";
    case Kind::Str: break;
    }
    std::string out = "\"";
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case 0: out += "\\000"; break;
        // A newline becomes a backslash and a real newline, as in Lua's %q.
        case '\n': out += "\\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 0x80) {
                out += ch;
            } else {
                // A high byte is taken as the code point of the same number and written as two
                // bytes of UTF-8: 0xE9 becomes C3 A9.
                out += static_cast<char>(0xC0 | (b >> 6));
                out += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
    }
    out += '"';
    return out;
}

} // namespace quelvara5_script::engine
