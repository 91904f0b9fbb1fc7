// The 3D edition's fix switches and their lines in settings.ini.
#include "quelvara4_engine/saves/fixes.h"

#include "quelvara_base/text.h"
#include "quelvara_engine/services/settings.h"

#include <fmt/format.h>

namespace quelvara4_engine::fixes {

// Turns a settings line into a switch change, and writes the switches back as lines in the same
// key and value form. The key is checked before the value, so a line that belongs to someone else
// is never reported as a bad value. A value that is not understood leaves skip_films as it was.
SetOutcome Fixes::set(std::string_view key, std::string_view value)
{
    auto const k = quelvara_base::ascii_lowercase(quelvara_base::trim_ascii(key));
    if (k.empty() || k != kSkipFilmsKey)
        return SetOutcome::NotASwitch;
    auto const on = quelvara_engine::settings_value::boolean(quelvara_base::trim_ascii(value));
    if (!on)
        return SetOutcome::Unrecognised;
    skip_films = *on;
    return SetOutcome::Set;
}

std::string Fixes::lines() const
{
    std::string out;
    out += "# Bug fixes (1 = on, 0 = the original's behaviour; --original turns them all off)\n";
    out += "# fix_skip_films: Escape or Space skips a film, as its skip button does\n";
    out += fmt::format("{} = {}\n", kSkipFilmsKey, skip_films ? 1 : 0);
    return out;
}

std::string Fixes::describe() const { return fmt::format("Fixes {{ skip_films: {} }}", skip_films); }

} // namespace quelvara4_engine::fixes
